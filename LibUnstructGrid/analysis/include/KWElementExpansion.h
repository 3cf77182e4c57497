#pragma once

// Expansion of line elements (beams) into surfaces: the expansion objects,
// the beam cross sections and the per-part holder that a part's element
// store owns.

#include "KWFloatArray.h"
#include "KWIntArray.h"
#include "KWStringArray.h"
#include "KWTypes.h"
#include "KWVector.h"
#include "KWVectorArray.h"

#include "wvk/Vector3.h"

#include <vector>

namespace wvk {
class GeometryBuilder;
}

// The expansion of one kind of line element. Plain heap object, deleted by
// its owner through the virtual destructor.
class KWElementExpansion {
public:
    KWElementExpansion(int expansionKind, int sectionType) : m_expansionKind(expansionKind), m_sectionType(sectionType)
    {
    }
    virtual ~KWElementExpansion() {}

    // The expansion's own parameters, in its fixed order.
    virtual KWFloatArray GetSectionParameters() const = 0;
    // Appends the names and values of all parameters; the lists are not
    // cleared first.
    virtual void GetParameters(KWStringArray& names, KWFloatArray& values) const = 0;
    // Takes the parameters in the order GetParameters lists them.
    virtual void SetParameters(const KWFloatArray& values) = 0;
    virtual void Scale(float factor) = 0;

    int GetExpansionKind() const { return m_expansionKind; }
    int GetSectionType() const { return m_sectionType; }

protected:
    // 0 for every beam cross section.
    int m_expansionKind;
    int m_sectionType;
};

// Section type codes of KWBeamCrossSection::Create.
enum KWBeamCrossSectionType {
    KW_BEAM_SECTION_IORH = 0,
    KW_BEAM_SECTION_PIPE = 1,
    KW_BEAM_SECTION_BOX = 2,
    KW_BEAM_SECTION_CYLINDER = 3,
    KW_BEAM_SECTION_L = 4,
    KW_BEAM_SECTION_CHANNEL = 5,
    KW_BEAM_SECTION_BAR = 6,
    KW_BEAM_SECTION_UNSYMMETRIC_I = 7,
    KW_BEAM_SECTION_CONE = 8
};

// A beam's cross section: its dimensions (after the two offsets) and the
// surface of a beam element that carries it.
class KWBeamCrossSection : public KWElementExpansion {
public:
    explicit KWBeamCrossSection(int sectionType);

    // A new section of the type with the given list (offsets first); null
    // for an unknown type or a list too short for the type.
    static KWBeamCrossSection* Create(int type, const KWFloatArray& parameters);

    void SetOffset(float offsetY, float offsetZ)
    {
        m_fOffsetY = offsetY;
        m_fOffsetZ = offsetZ;
    }
    float GetOffsetY() const { return m_fOffsetY; }
    float GetOffsetZ() const { return m_fOffsetZ; }

    // The base forms handle the two offsets only.
    void GetParameters(KWStringArray& names, KWFloatArray& values) const override;
    // A list shorter than the section needs leaves the section unchanged.
    void SetParameters(const KWFloatArray& values) override;
    void Scale(float factor) override;
    // The diameter that a circular section reports; -1 for the others.
    virtual float GetCircularSize() const { return -1.0f; }

    // Appends the surface of the beam element from start to end (each
    // displaced by scale x its displacement) to the output lists: vertices,
    // three indices per triangle (offset by the vertices there before) and
    // per vertex startId or endId. The orientation vector sets the profile's
    // height direction across the element. The base builds nothing.
    virtual void BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                              const KWVector& startDisplacement, const KWVector& endDisplacement, unsigned int startId,
                              unsigned int endId, std::vector<unsigned int>& triangleIndices,
                              std::vector<wvk::Vec3f>& vertices, std::vector<unsigned int>& vertexTags, bool quads,
                              float displacementScale) const;

    // The slice count that new circular sections take.
    static int GetDefaultSliceCount();

protected:
    // Appends the section's names, in list order.
    virtual void AppendSectionParameterNames(KWStringArray& names) const = 0;

    // Common parts of the section classes over their float parameters.
    static KWFloatArray MakeParameterList(const float* values, int n);
    static void ScaleValues(float* values, int n, float factor);
    // Truncated toward zero; values beyond the int range are clamped and
    // not-a-number gives 0.
    static int TruncateToInt(float value);

    float m_fOffsetY;
    float m_fOffsetZ;
};

// I or rectangular hollow section built from two flanges and a web.
class KWBeamCrossSectionIORH : public KWBeamCrossSection {
public:
    enum { HEIGHT, WIDTH_TOP, THICKNESS_TOP, THICKNESS_WEB, WIDTH_BOTTOM, THICKNESS_BOTTOM, NUM_PARAMETERS };
    KWBeamCrossSectionIORH();
    KWFloatArray GetSectionParameters() const override;
    void SetParameters(const KWFloatArray& values) override;
    void Scale(float factor) override;
    void BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                      const KWVector& startDisplacement, const KWVector& endDisplacement, unsigned int startId,
                      unsigned int endId, std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                      std::vector<unsigned int>& vertexTags, bool quads, float displacementScale) const override;
    float GetValue(int i) const { return m_afValues[i]; }

protected:
    void AppendSectionParameterNames(KWStringArray& names) const override;

private:
    float m_afValues[NUM_PARAMETERS];
};

class KWBeamCrossSectionPipe : public KWBeamCrossSection {
public:
    enum { OUTER_DIAMETER, THICKNESS, NUM_PARAMETERS };
    KWBeamCrossSectionPipe();
    KWFloatArray GetSectionParameters() const override;
    void SetParameters(const KWFloatArray& values) override;
    void Scale(float factor) override;
    float GetCircularSize() const override { return m_afValues[OUTER_DIAMETER]; }
    void BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                      const KWVector& startDisplacement, const KWVector& endDisplacement, unsigned int startId,
                      unsigned int endId, std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                      std::vector<unsigned int>& vertexTags, bool quads, float displacementScale) const override;
    float GetValue(int i) const { return m_afValues[i]; }
    unsigned int GetSliceCount() const { return m_uSliceCount; }

protected:
    void AppendSectionParameterNames(KWStringArray& names) const override;

private:
    float m_afValues[NUM_PARAMETERS];
    unsigned int m_uSliceCount;
};

class KWBeamCrossSectionBox : public KWBeamCrossSection {
public:
    enum { HEIGHT, WIDTH, THICKNESS_TOP, THICKNESS_WEBS, THICKNESS_BOTTOM, NUM_PARAMETERS };
    KWBeamCrossSectionBox();
    KWFloatArray GetSectionParameters() const override;
    void SetParameters(const KWFloatArray& values) override;
    void Scale(float factor) override;
    void BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                      const KWVector& startDisplacement, const KWVector& endDisplacement, unsigned int startId,
                      unsigned int endId, std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                      std::vector<unsigned int>& vertexTags, bool quads, float displacementScale) const override;
    float GetValue(int i) const { return m_afValues[i]; }

protected:
    void AppendSectionParameterNames(KWStringArray& names) const override;

private:
    float m_afValues[NUM_PARAMETERS];
};

// Solid round section; its surface is the side only.
class KWBeamCrossSectionCylinder : public KWBeamCrossSection {
public:
    enum { OUTER_DIAMETER, NUM_PARAMETERS };
    KWBeamCrossSectionCylinder();
    KWFloatArray GetSectionParameters() const override;
    void SetParameters(const KWFloatArray& values) override;
    void Scale(float factor) override;
    float GetCircularSize() const override { return 0.5f * m_afValues[OUTER_DIAMETER]; }
    void BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                      const KWVector& startDisplacement, const KWVector& endDisplacement, unsigned int startId,
                      unsigned int endId, std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                      std::vector<unsigned int>& vertexTags, bool quads, float displacementScale) const override;
    float GetValue(int i) const { return m_afValues[i]; }
    unsigned int GetSliceCount() const { return m_uSliceCount; }

protected:
    void AppendSectionParameterNames(KWStringArray& names) const override;

private:
    float m_afValues[NUM_PARAMETERS];
    unsigned int m_uSliceCount;
};

// Angle section; Orientation 1 puts the web on the +W side, any other value
// on the -W side.
class KWBeamCrossSectionL : public KWBeamCrossSection {
public:
    enum { HEIGHT, WIDTH, THICKNESS_WEB, THICKNESS_FLANGE, NUM_FLOAT_PARAMETERS };
    KWBeamCrossSectionL();
    KWFloatArray GetSectionParameters() const override;
    void SetParameters(const KWFloatArray& values) override;
    void Scale(float factor) override;
    void BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                      const KWVector& startDisplacement, const KWVector& endDisplacement, unsigned int startId,
                      unsigned int endId, std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                      std::vector<unsigned int>& vertexTags, bool quads, float displacementScale) const override;
    float GetValue(int i) const { return m_afValues[i]; }
    int GetOrientation() const { return m_iOrientation; }

protected:
    void AppendSectionParameterNames(KWStringArray& names) const override;

private:
    float m_afValues[NUM_FLOAT_PARAMETERS];
    int m_iOrientation;
};

// Channel (U) section; Orientation as for the L section.
class KWBeamCrossSectionChannel : public KWBeamCrossSection {
public:
    enum { HEIGHT, WIDTH, THICKNESS_WEB, THICKNESS_FLANGE, NUM_FLOAT_PARAMETERS };
    KWBeamCrossSectionChannel();
    KWFloatArray GetSectionParameters() const override;
    void SetParameters(const KWFloatArray& values) override;
    void Scale(float factor) override;
    void BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                      const KWVector& startDisplacement, const KWVector& endDisplacement, unsigned int startId,
                      unsigned int endId, std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                      std::vector<unsigned int>& vertexTags, bool quads, float displacementScale) const override;
    float GetValue(int i) const { return m_afValues[i]; }
    int GetOrientation() const { return m_iOrientation; }

protected:
    void AppendSectionParameterNames(KWStringArray& names) const override;

private:
    float m_afValues[NUM_FLOAT_PARAMETERS];
    int m_iOrientation;
};

// Solid trapezoid.
class KWBeamCrossSectionBar : public KWBeamCrossSection {
public:
    enum { HEIGHT, WIDTH_TOP, WIDTH_BOTTOM, NUM_PARAMETERS };
    KWBeamCrossSectionBar();
    KWFloatArray GetSectionParameters() const override;
    void SetParameters(const KWFloatArray& values) override;
    void Scale(float factor) override;
    void BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                      const KWVector& startDisplacement, const KWVector& endDisplacement, unsigned int startId,
                      unsigned int endId, std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                      std::vector<unsigned int>& vertexTags, bool quads, float displacementScale) const override;
    float GetValue(int i) const { return m_afValues[i]; }

protected:
    void AppendSectionParameterNames(KWStringArray& names) const override;

private:
    float m_afValues[NUM_PARAMETERS];
};

// I section whose flanges sit at their own positions along W.
class KWBeamCrossSectionUnsymmetricI : public KWBeamCrossSection {
public:
    enum {
        HEIGHT,
        THICKNESS_WEB,
        WIDTH_TOP,
        WIDTH_TOP_POS,
        THICKNESS_TOP,
        WIDTH_BOTTOM,
        WIDTH_BOTTOM_POS,
        THICKNESS_BOTTOM,
        NUM_PARAMETERS
    };
    KWBeamCrossSectionUnsymmetricI();
    KWFloatArray GetSectionParameters() const override;
    void SetParameters(const KWFloatArray& values) override;
    void Scale(float factor) override;
    void BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                      const KWVector& startDisplacement, const KWVector& endDisplacement, unsigned int startId,
                      unsigned int endId, std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                      std::vector<unsigned int>& vertexTags, bool quads, float displacementScale) const override;
    float GetValue(int i) const { return m_afValues[i]; }

protected:
    void AppendSectionParameterNames(KWStringArray& names) const override;

private:
    float m_afValues[NUM_PARAMETERS];
};

// Pointed cone from the start node (base) to the end node (apex); only the
// first diameter shapes the surface.
class KWBeamCrossSectionCone : public KWBeamCrossSection {
public:
    enum { OUTER_DIAMETER_1, OUTER_DIAMETER_2, NUM_PARAMETERS };
    KWBeamCrossSectionCone();
    KWFloatArray GetSectionParameters() const override;
    void SetParameters(const KWFloatArray& values) override;
    void Scale(float factor) override;
    float GetCircularSize() const override;
    void BuildSurface(const KWVector& start, const KWVector& end, const KWVector& orientation,
                      const KWVector& startDisplacement, const KWVector& endDisplacement, unsigned int startId,
                      unsigned int endId, std::vector<unsigned int>& triangleIndices, std::vector<wvk::Vec3f>& vertices,
                      std::vector<unsigned int>& vertexTags, bool quads, float displacementScale) const override;
    float GetValue(int i) const { return m_afValues[i]; }
    unsigned int GetSliceCount() const { return m_uSliceCount; }

protected:
    void AppendSectionParameterNames(KWStringArray& names) const override;

private:
    float m_afValues[NUM_PARAMETERS];
    unsigned int m_uSliceCount;
};

// Adds one plate of a plate-built section to the builder: the prism between
// the quad s0..s3 at the start node and e0..e3 at the end node (24 vertices,
// 12 triangles), and per vertex startId or endId in the builder's order.
void KWAddPlatePrism(const KWVector& s0, const KWVector& s1, const KWVector& s2, const KWVector& s3, const KWVector& e0,
                     const KWVector& e1, const KWVector& e2, const KWVector& e3, wvk::GeometryBuilder* builder,
                     unsigned int startId, unsigned int endId, std::vector<unsigned int>& vertexTags);

// The expansions of one part's elements: the expansion objects (owned), the
// element-to-expansion map, one vector per element and an optional table of
// expanded coordinates.
class KWElementExpansionData {
public:
    explicit KWElementExpansionData(int coordinatesPerElement);
    // Deletes the expansions and releases the tables.
    ~KWElementExpansionData();
    KWElementExpansionData(const KWElementExpansionData&) = delete;
    KWElementExpansionData& operator=(const KWElementExpansionData&) = delete;

    // Sizes the map and the element vectors (zero) to n, and the coordinate
    // table to n x coordinates per element (zero); resetMap sets every map
    // entry to -1, else the caller sets them all. A repeated call replaces
    // the earlier table. False, without a table, when the table would pass
    // the array limit.
    KWbool Allocate(int numElements, KWbool resetMap);

    // The holder owns the expansion (null allowed); returns its index.
    int AddExpansion(KWElementExpansion* expansion);
    // Without includeEmpty only the entries that are not null.
    int GetNumExpansions(KWbool includeEmpty) const;
    // Null for an index outside the list.
    KWElementExpansion* GetExpansion(int index);
    const KWElementExpansion* GetExpansion(int index) const;

    // Element indices outside the allocated elements are ignored (setters)
    // or answered with null (getters).
    void SetElementExpansionIndex(int element, int expansionIndex);
    // With a shared expansion the first one for every element; otherwise
    // the element's mapped expansion, null for a negative map entry.
    KWElementExpansion* GetElementExpansion(int element);
    const KWElementExpansion* GetElementExpansion(int element) const;

    void SetElementVector(int element, const KWVector& vector);
    KWVector* GetElementVector(int element);

    // Coordinate j of the element; the zero vector when j is not below the
    // coordinates per element or there is no such entry in the table.
    void SetExpandedCoordinate(int element, int j, const KWVector& coordinate);
    const KWVector* GetExpandedCoordinate(int element, int j) const;

    KWbool IsSharedExpansion() const { return m_sharedExpansion; }
    void SetSharedExpansion(KWbool shared) { m_sharedExpansion = shared; }
    KWbool GetFlag1() const { return m_flag1; }
    void SetFlag1(KWbool flag) { m_flag1 = flag; }
    KWbool GetFlag2() const { return m_flag2; }
    void SetFlag2(KWbool flag) { m_flag2 = flag; }

    int GetNumCoordinatesPerElement() const { return m_coordinatesPerElement; }
    KWIntArray* GetElementExpansionIndices() { return &m_elementMap; }
    KWVectorArray* GetElementVectors() { return &m_elementVectors; }
    KWVectorArray* GetExpandedCoordinates() { return m_coordinates; }
    const KWVectorArray* GetExpandedCoordinates() const { return m_coordinates; }

private:
    // Position of coordinate j of the element in the table, -1 when none.
    int CoordinateIndex(int element, int j) const;

    std::vector<KWElementExpansion*> m_expansions;
    KWIntArray m_elementMap;
    KWVectorArray m_elementVectors;
    // Owned; null until allocated.
    KWVectorArray* m_coordinates;
    int m_coordinatesPerElement;
    KWbool m_sharedExpansion;
    KWbool m_flag1;
    KWbool m_flag2;
};
