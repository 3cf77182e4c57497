#pragma once

// Data sets: sorted selections of FEM items (geometry id, part id, index),
// and the manager in which a database keeps them.

#include "KWFEMResultTypes.h"
#include "KWIntArray.h"
#include "KWIntCoord2D.h"
#include "KWOArray.h"
#include "KWRefCountClass.h"
#include "KWValueTypes.h"

#include <vector>

class KWDatabase;
class KWDataSetManager;

class KWDataSetItem {
public:
    KWDataSetItem() : geometryId(-1), partId(-1), index(-1) {}
    KWDataSetItem(int geometry, int part, int itemIndex) : geometryId(geometry), partId(part), index(itemIndex) {}
    KWDataSetItem(const KWFEMPartID& part, int itemIndex)
        : geometryId(part.geometryId), partId(part.partId), index(itemIndex)
    {
    }

    void Set(int geometry, int part, int itemIndex)
    {
        geometryId = geometry;
        partId = part;
        index = itemIndex;
    }
    void Set(const KWFEMPartID& part, int itemIndex) { Set(part.geometryId, part.partId, itemIndex); }
    void SetIndex(int itemIndex) { index = itemIndex; }
    KWFEMPartID GetPartID() const { return KWFEMPartID(geometryId, partId); }

    // Lexicographic on (geometryId, partId, index).
    bool operator<(const KWDataSetItem& o) const
    {
        if (geometryId != o.geometryId)
            return geometryId < o.geometryId;
        if (partId != o.partId)
            return partId < o.partId;
        return index < o.index;
    }
    bool operator==(const KWDataSetItem& o) const
    {
        return geometryId == o.geometryId && partId == o.partId && index == o.index;
    }
    bool operator!=(const KWDataSetItem& o) const { return !(*this == o); }

    int geometryId;
    int partId;
    int index;
};

// Items are kept ascending without repeats by every operation except
// AppendItem and SortItems.
class KWDataSet : public KWRefCountClass {
public:
    KWDataSet() : m_pOwner(nullptr), m_iID(-1), m_iItemType(0), m_iTag(0) {}
    // A copy takes the ID and the items; it has no owner, type or tag.
    KWDataSet(const KWDataSet& other)
        : KWRefCountClass(), m_pOwner(nullptr), m_items(other.m_items), m_iID(other.m_iID), m_iItemType(0), m_iTag(0)
    {
    }
    // Takes the ID and the items; owner, type and tag stay.
    KWDataSet& operator=(const KWDataSet& other)
    {
        if (&other != this) {
            m_iID = other.m_iID;
            m_items = other.m_items;
        }
        return *this;
    }
    ~KWDataSet() override;

    KWDataSetManager* GetOwner() const { return m_pOwner; }
    void SetOwner(KWDataSetManager* owner) { m_pOwner = owner; }
    int GetID() const { return m_iID; }
    void SetID(int id) { m_iID = id; }
    int GetItemType() const { return m_iItemType; }
    // A change of type drops the items.
    void SetItemType(int type);
    int GetTag() const { return m_iTag; }
    void SetTag(int tag) { m_iTag = tag; }

    const std::vector<KWDataSetItem>& GetItems() const { return m_items; }
    int GetNumItems() const { return static_cast<int>(m_items.size()); }
    // No range check.
    KWDataSetItem* GetItem(int i) { return &m_items[static_cast<size_t>(i)]; }
    const KWDataSetItem* GetItem(int i) const { return &m_items[static_cast<size_t>(i)]; }
    void ClearItems() { m_items.clear(); }

    // Binary search; -1 when absent.
    int FindItem(const KWDataSetItem& item) const;
    // Inserts at the sorted place; false when present.
    bool AddItem(const KWDataSetItem& item);
    // At the end, unordered; SortItems restores the order.
    void AppendItem(const KWDataSetItem& item) { m_items.push_back(item); }
    void SortItems();
    bool RemoveItem(const KWDataSetItem& item);
    void RemoveItems(const KWDataSet& other);
    void AddItems(const KWDataSet& other);

    // Replace the items by the union, intersection or difference of the two
    // sorted lists.
    void Union(const KWDataSet& other);
    void Intersect(const KWDataSet& other);
    void Subtract(const KWDataSet& other);

    // Selections from the loaded states of the database whose set manager
    // owns the set: the listed models (a null or empty list restricts
    // nothing) of the listed states, parts with the part id (all for -1).
    // Elements whose value of the scalar result lies in the range:
    KWbool AddElementsInScalarRange(const KWIntCoord2D& scalarResultId, const KWIntArray& stateIds,
                                    const KWIntArray& modelIds, int partId, const KWRealRange& range);
    // Elements whose element attribute propertyIndex is one of the values;
    // false for a set whose item type is not 4. Both are false for a set
    // without a manager or database.
    KWbool AddElementsWithPropertyValues(int propertyIndex, const KWIntArray& stateIds, const KWIntArray& modelIds,
                                         int partId, const KWIntArray& values);

    // Same items in the same order; ID, type and owner are not compared.
    bool operator==(const KWDataSet& other) const { return m_items == other.m_items; }
    bool operator!=(const KWDataSet& other) const { return !(*this == other); }

private:
    bool IsStrictlySorted() const;

    KWDataSetManager* m_pOwner;
    std::vector<KWDataSetItem> m_items;
    int m_iID;
    int m_iItemType;
    int m_iTag;
};

typedef KWAIP<KWDataSet*, KWARC<KWDataSet*>, KWDataSetManager*, KWAP<KWDataSet*, KWDataSetManager*>> KWDataSetIPArray;

// Holds one reference per set and gives the sets unique IDs.
class KWDataSetManager {
public:
    explicit KWDataSetManager(KWDatabase* database);
    virtual ~KWDataSetManager();

    KWDataSetManager(const KWDataSetManager&) = delete;
    KWDataSetManager& operator=(const KWDataSetManager&) = delete;

    KWDatabase* GetDatabase() const { return m_pDatabase; }
    const KWDataSetIPArray& GetSets() const { return m_sets; }

    int GetNumSets() const { return m_sets.GetSize(); }
    // Releases the sets from n on.
    void SetNumSets(int n);
    // No range check.
    KWDataSet* GetSet(int index) { return m_sets[index]; }
    const KWDataSet* GetSet(int index) const { return m_sets[index]; }

    KWDataSet* GetSetById(int id);
    const KWDataSet* GetSetById(int id) const;
    int FindSetIndex(int id) const;
    // The smallest non-negative ID no set has.
    int GetFreeSetId() const;

    // A set with a negative ID gets a free one; a set whose ID is taken is
    // refused (-1). Else the set is referenced, owned and appended; returns
    // its index.
    int AddSet(KWDataSet* set);
    // Replaces the set at index (the old one released); false when the index
    // lies outside or the set's ID is taken. The owner is not set.
    bool SetSet(int index, KWDataSet* set);
    bool RemoveSet(int index);
    bool RemoveSetById(int id);
    // Null removes every set.
    bool RemoveSets(const KWIntArray* ids);

    // Appends the ID of every set.
    void GetSetIds(KWIntArray* ids) const;
    int GetTotalNumItems() const;
    // The ID of the first set (of the listed indices, or of all) holding
    // the item; -1 when none does.
    int FindSetIdContainingItem(const KWDataSetItem& item, const KWIntArray* setIndices = nullptr) const;
    // Sets bit 4 in flags[index] for each element of the part that an
    // element set with one of the IDs holds; indices outside [0, numFlags)
    // are skipped.
    void MarkElementsInSets(const KWFEMPartID& part, const KWIntArray& setIds, KWubyte* flags, int numFlags) const;

private:
    KWDataSetIPArray m_sets;
    int m_iReserved;
    KWDatabase* m_pDatabase;
};
