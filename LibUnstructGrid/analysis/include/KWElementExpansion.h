#pragma once

// Expansion of line elements (beams) into surfaces: the expansion objects and
// the per-part holder that a part's element store owns.

#include "KWIntArray.h"
#include "KWTypes.h"
#include "KWVector.h"
#include "KWVectorArray.h"

#include <vector>

// The expansion of one kind of line element. Plain heap object, deleted by
// its owner through the virtual destructor.
class KWElementExpansion
{
public:
    KWElementExpansion(int expansionKind, int sectionType) : m_expansionKind(expansionKind), m_sectionType(sectionType) {}
    virtual ~KWElementExpansion() {}

    int GetExpansionKind() const { return m_expansionKind; }
    int GetSectionType() const { return m_sectionType; }

protected:
    // 0 for every beam cross section.
    int m_expansionKind;
    int m_sectionType;
};

// The expansions of one part's elements: the expansion objects (owned), the
// element-to-expansion map, one vector per element and an optional table of
// expanded coordinates.
class KWElementExpansionData
{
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
