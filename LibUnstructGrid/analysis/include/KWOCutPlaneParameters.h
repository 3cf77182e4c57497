#pragma once

// Settings of one cutting plane: the plane, the results to carry onto the cut,
// display settings (not read by the extraction), an element visibility filter
// and a change counter.
//
// Fields are public for the extraction drivers and intersectors, which read
// them directly; write them through the setters so that the change counter
// stays right. Every setter but SetUntrackedFlag counts a change when the
// stored value changes; SetTransformations counts one on every call.

#include "KWIntCoord2D.h"
#include "KWMatrix4Array.h"
#include "KWRefCountClass.h"
#include "KWString.h"
#include "KWTypes.h"
#include "KWVector.h"

class KWCutPlaneParameters : public KWRefCountClass {
public:
    // The plane z = 0 with normal (0, 0, 1), tolerance 1e-10.
    KWCutPlaneParameters();
    // Copies every field, the change counter included.
    KWCutPlaneParameters(const KWCutPlaneParameters& other);
    KWCutPlaneParameters& operator=(const KWCutPlaneParameters& other);
    ~KWCutPlaneParameters() override;

    // Change counters first; the planes compare as planes (the point of one
    // on the other, parallel normals); doubles with relative tolerance 1e-12.
    KWbool operator==(const KWCutPlaneParameters& other) const;
    KWbool operator!=(const KWCutPlaneParameters& other) const { return !(*this == other); }

    void SetID(int id);
    int GetID() const { return m_id; }
    void SetName(const KWString& name);
    const KWString& GetName() const { return m_name; }

    void SetPlanePoint(const KWVector& point);
    const KWVector& GetPlanePoint() const { return m_planePoint; }
    // Not normalised.
    void SetPlaneNormal(const KWVector& normal);
    const KWVector& GetPlaneNormal() const { return m_planeNormal; }

    void SetScalarResultId(const KWIntCoord2D& id);
    const KWIntCoord2D& GetScalarResultId() const { return m_scalarResultId; }
    void SetScalarFlag(KWubyte flag);
    KWubyte GetScalarFlag() const { return m_scalarFlag; }
    void SetContourResultId(const KWIntCoord2D& id);
    const KWIntCoord2D& GetContourResultId() const { return m_contourResultId; }
    void SetContourFlag(KWubyte flag);
    KWubyte GetContourFlag() const { return m_contourFlag; }
    void SetVectorResultId(const KWIntCoord2D& id);
    const KWIntCoord2D& GetVectorResultId() const { return m_vectorResultId; }
    void SetVectorFlag(KWubyte flag);
    KWubyte GetVectorFlag() const { return m_vectorFlag; }

    // One change for the pair.
    void SetPairedValue(KWubyte mode, double value);
    KWubyte GetPairedMode() const { return m_pairedMode; }
    double GetPairedValue() const { return m_pairedValue; }

    void SetDisplayValue1(double value);
    double GetDisplayValue1() const { return m_displayValue1; }
    void SetDisplayValue2(double value);
    double GetDisplayValue2() const { return m_displayValue2; }
    void SetDisplayValue3(double value);
    double GetDisplayValue3() const { return m_displayValue3; }
    void SetDisplayFlag1(KWubyte flag);
    KWubyte GetDisplayFlag1() const { return m_displayFlag1; }
    void SetDisplayFlag2(KWubyte flag);
    KWubyte GetDisplayFlag2() const { return m_displayFlag2; }
    void SetDisplayFlag3(KWubyte flag);
    KWubyte GetDisplayFlag3() const { return m_displayFlag3; }

    // Element e takes part when (visibility[e] & mask) == criterion. One
    // change for the pair.
    void SetElementVisibleCriterion(KWubyte mask, KWubyte criterion);
    // A null output is skipped.
    void GetElementVisibleCriterion(KWubyte* mask, KWubyte* criterion) const;

    // Relative merge tolerance of the plane intersector.
    void SetTolerance(double tolerance);
    double GetTolerance() const { return m_tolerance; }

    // Never counts a change.
    void SetUntrackedFlag(KWubyte flag) { m_untrackedFlag = flag; }
    KWubyte GetUntrackedFlag() const { return m_untrackedFlag; }

    // Always counts a change.
    void SetTransformations(const KWMatrix4Array& transformations);
    const KWMatrix4Array& GetTransformations() const { return m_transformations; }
    KWMatrix4Array& GetTransformations() { return m_transformations; }

    int GetChangeCount() const { return m_changeCount; }

    // Position of the first record with that id; -1 for none. Null entries
    // are skipped.
    static int FindParametersByID(const KWCutPlaneParameters* const* list, int count, int id);

    int m_id;
    KWString m_name;
    KWVector m_planePoint;
    KWVector m_planeNormal;
    KWIntCoord2D m_scalarResultId;
    KWubyte m_scalarFlag;
    KWIntCoord2D m_contourResultId;
    KWubyte m_contourFlag;
    KWIntCoord2D m_vectorResultId;
    KWubyte m_vectorFlag;
    double m_pairedValue;
    KWubyte m_pairedMode;
    double m_displayValue1;
    double m_displayValue2;
    double m_displayValue3;
    KWubyte m_displayFlag1;
    KWubyte m_displayFlag2;
    KWubyte m_elementVisibleMask;
    KWubyte m_elementVisibleCriterion;
    double m_tolerance;
    KWubyte m_displayFlag3;
    KWubyte m_untrackedFlag;
    KWMatrix4Array m_transformations;
    int m_changeCount;
};
