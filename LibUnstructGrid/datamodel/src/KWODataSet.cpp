/*
 * Keeps sets of mesh items as sorted vectors and lets a manager find them by ID for a database.
 * Lookups and merges in KWDataSet use binary search and the standard set algorithms, so a list
 * filled out of order has to pass through SortItems first. Filling a set by result range or
 * property value runs from the set to its manager, on to the database and down to the models,
 * which are handed the set to fill. The manager's list may hold null slots, which its searches and
 * totals step over.
 */
#include "KWODataSet.h"

#include "KWODataFEMModel.h"
#include "KWODataState.h"
#include "KWODatabase.h"

#include <algorithm>
#include <iterator>

namespace {

typedef std::vector<KWDataSetItem> Items;

// Sorted, without repeats.
Items SortedUnique(const Items& items)
{
    // The copy leaves the caller's list alone, and unique drops equal neighbours, so sorting has
    // to come first: 3, 1, 3 becomes 1, 3, 3 and then 1, 3.
    Items sorted(items);
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

} // namespace

// ---------------------------------------------------------------------------
// KWDataSet

KWDataSet::~KWDataSet() = default;

void KWDataSet::SetItemType(int type)
{
    // A change of type empties the set, so items entered under the old type can't be read as the
    // new one.
    if (type != m_iItemType)
        m_items.clear();
    m_iItemType = type;
}

bool KWDataSet::IsStrictlySorted() const
{
    // Looks for a neighbouring pair that doesn't rise. In 1, 2, 2 the pair 2, 2 is found, so
    // repeats fail the test as well as disorder; an empty list passes.
    return std::adjacent_find(m_items.begin(), m_items.end(),
                              [](const KWDataSetItem& a, const KWDataSetItem& b) { return !(a < b); }) == m_items.end();
}

int KWDataSet::FindItem(const KWDataSetItem& item) const
{
    const Items::const_iterator it = std::lower_bound(m_items.begin(), m_items.end(), item);
    if (it == m_items.end() || *it != item)
        return -1;
    return static_cast<int>(it - m_items.begin());
}

bool KWDataSet::AddItem(const KWDataSetItem& item)
{
    // Inserting at the lower bound keeps a sorted list sorted and adds no repeats. The items
    // behind it are shifted, which is why AddItems merges when it can.
    const Items::iterator it = std::lower_bound(m_items.begin(), m_items.end(), item);
    if (it != m_items.end() && *it == item)
        return false;
    m_items.insert(it, item);
    return true;
}

void KWDataSet::SortItems()
{
    // Restores the order the searches and merges need. Repeats stay in, so IsStrictlySorted can
    // still be false afterwards.
    std::sort(m_items.begin(), m_items.end());
}

bool KWDataSet::RemoveItem(const KWDataSetItem& item)
{
    const int i = FindItem(item);
    if (i < 0)
        return false;
    m_items.erase(m_items.begin() + i);
    return true;
}

void KWDataSet::RemoveItems(const KWDataSet& other)
{
    // Settled first, because the item-by-item path below would erase from the vector it is walking
    // over.
    if (&other == this) {
        m_items.clear();
        return;
    }
    if (!IsStrictlySorted()) {
        for (const KWDataSetItem& item : other.m_items)
            RemoveItem(item);
        return;
    }
    // One merge instead of an erase per item.
    const Items removed = SortedUnique(other.m_items);
    Items result;
    result.reserve(m_items.size());
    std::set_difference(m_items.begin(), m_items.end(), removed.begin(), removed.end(), std::back_inserter(result));
    m_items.swap(result);
}

void KWDataSet::AddItems(const KWDataSet& other)
{
    if (&other == this)
        return;
    if (!IsStrictlySorted()) {
        for (const KWDataSetItem& item : other.m_items)
            AddItem(item);
        return;
    }
    // One merge instead of an insertion per item.
    const Items added = SortedUnique(other.m_items);
    Items result;
    result.reserve(m_items.size() + added.size());
    std::set_union(m_items.begin(), m_items.end(), added.begin(), added.end(), std::back_inserter(result));
    m_items.swap(result);
}

void KWDataSet::Union(const KWDataSet& other)
{
    // Unlike AddItems, this reads both lists as they are, so both must be sorted beforehand; the
    // same holds for Intersect and Subtract. The result is built aside and swapped in, so the
    // inputs stay whole while they are read, even when other is this set.
    Items result;
    result.reserve(m_items.size() + other.m_items.size());
    std::set_union(m_items.begin(), m_items.end(), other.m_items.begin(), other.m_items.end(),
                   std::back_inserter(result));
    m_items.swap(result);
}

void KWDataSet::Intersect(const KWDataSet& other)
{
    Items result;
    std::set_intersection(m_items.begin(), m_items.end(), other.m_items.begin(), other.m_items.end(),
                          std::back_inserter(result));
    m_items.swap(result);
}

void KWDataSet::Subtract(const KWDataSet& other)
{
    Items result;
    std::set_difference(m_items.begin(), m_items.end(), other.m_items.begin(), other.m_items.end(),
                        std::back_inserter(result));
    m_items.swap(result);
}

namespace {

bool IsListed(const KWIntArray& ids, int id)
{
    return ids.GetNum() == 0 || ids.Find(id) >= 0;
}

// Calls select for every listed model of every listed state of the
// database that owns the set; false without one.
template <class Select>
bool ForListedModels(const KWDataSet& set, const KWIntArray& stateIds, const KWIntArray& modelIds, Select select)
{
    // A set reaches the states through its owner, so it must belong to a manager with a database.
    // True says that the walk took place, even if no model matched.
    const KWDataSetManager* manager = set.GetOwner();
    const KWDatabase* database = manager ? manager->GetDatabase() : nullptr;
    if (!database)
        return false;
    for (int s = 0; s < database->GetNumStates(); ++s) {
        const KWDataState* state = database->GetState(s);
        if (!state || !IsListed(stateIds, state->GetId()))
            continue;
        for (int m = 0; m < state->GetNumModels(); ++m) {
            const KWDataFEMModel* model = state->GetModel(m);
            if (model && IsListed(modelIds, model->GetId()))
                select(*model);
        }
    }
    return true;
}

} // namespace

KWbool KWDataSet::AddElementsInScalarRange(const KWIntCoord2D& scalarResultId, const KWIntArray& stateIds,
                                           const KWIntArray& modelIds, int partId, const KWRealRange& range)
{
    return ForListedModels(*this, stateIds, modelIds, [&](const KWDataFEMModel& model) {
        model.AddElementsInScalarRange(this, scalarResultId, partId, range);
    });
}

KWbool KWDataSet::AddElementsWithPropertyValues(int propertyIndex, const KWIntArray& stateIds,
                                                const KWIntArray& modelIds, int partId, const KWIntArray& values)
{
    // A set of another item type is refused before a model is asked.
    if (m_iItemType != KW_ITEMTYPE_ELEMENT)
        return false;
    return ForListedModels(*this, stateIds, modelIds, [&](const KWDataFEMModel& model) {
        model.AddElementsWithPropertyValues(this, propertyIndex, partId, values);
    });
}

// ---------------------------------------------------------------------------
// KWDataSetManager

KWDataSetManager::KWDataSetManager(KWDatabase* database) : m_sets(this), m_iReserved(0), m_pDatabase(database) {}

KWDataSetManager::~KWDataSetManager() = default;

void KWDataSetManager::SetNumSets(int n)
{
    if (n < 0)
        return;
    for (int i = n; i < m_sets.GetSize(); ++i) {
        KWDataSet* set = m_sets[i];
        // The slot is cleared before the release, so the list holds no pointer to a set that the
        // release deletes.
        m_sets[i] = nullptr;
        KWRefCountClass::SafeRelease(set);
    }
    m_sets.SetSize(n);
}

const KWDataSet* KWDataSetManager::GetSetById(int id) const
{
    const int i = FindSetIndex(id);
    return i >= 0 ? m_sets[i] : nullptr;
}

KWDataSet* KWDataSetManager::GetSetById(int id)
{
    const int i = FindSetIndex(id);
    return i >= 0 ? m_sets[i] : nullptr;
}

int KWDataSetManager::FindSetIndex(int id) const
{
    for (int i = 0; i < m_sets.GetSize(); ++i) {
        if (m_sets[i] && m_sets[i]->GetID() == id)
            return i;
    }
    return -1;
}

int KWDataSetManager::GetFreeSetId() const
{
    // Among count + 1 candidates one is always free.
    const int count = m_sets.GetSize();
    // With IDs 0, 1 and 7 in three slots, the flags cover 0 to 3; 7 lies outside and is left out,
    // and the first unset flag gives 2.
    std::vector<bool> used(static_cast<size_t>(count) + 1, false);
    for (int i = 0; i < count; ++i) {
        const KWDataSet* set = m_sets[i];
        if (set && set->GetID() >= 0 && set->GetID() <= count)
            used[static_cast<size_t>(set->GetID())] = true;
    }
    int id = 0;
    while (used[static_cast<size_t>(id)])
        ++id;
    return id;
}

int KWDataSetManager::AddSet(KWDataSet* set)
{
    if (!set)
        return -1;
    // A negative ID asks for a free one, which is written into the set; an ID already in the list
    // is refused.
    if (set->GetID() < 0)
        set->SetID(GetFreeSetId());
    else if (FindSetIndex(set->GetID()) >= 0)
        return -1;
    return m_sets.Add(set);
}

bool KWDataSetManager::SetSet(int index, KWDataSet* set)
{
    if (index < 0 || index >= m_sets.GetSize())
        return false;
    KWDataSet* old = m_sets[index];
    if (old == set)
        return true;
    if (set) {
        if (set->GetID() < 0)
            set->SetID(GetFreeSetId());
        else if (FindSetIndex(set->GetID()) >= 0)
            return false;
        // The reference is taken after the ID check, so a refusal leaves the list and both counts
        // untouched. A null set skips this and empties the slot.
        set->AddRef();
    }
    m_sets[index] = set;
    KWRefCountClass::SafeRelease(old);
    return true;
}

bool KWDataSetManager::RemoveSet(int index)
{
    return m_sets.RemoveAt(index);
}

bool KWDataSetManager::RemoveSetById(int id)
{
    const int i = FindSetIndex(id);
    return i >= 0 && RemoveSet(i);
}

bool KWDataSetManager::RemoveSets(const KWIntArray* ids)
{
    // A null list removes everything, while an empty list removes nothing.
    if (!ids) {
        m_sets.RemoveAll();
        return true;
    }
    for (int i = 0; i < ids->GetNum(); ++i)
        RemoveSetById((*ids)[i]);
    return true;
}

void KWDataSetManager::GetSetIds(KWIntArray* ids) const
{
    for (int i = 0; i < m_sets.GetSize(); ++i) {
        if (m_sets[i])
            ids->Add(m_sets[i]->GetID());
    }
}

int KWDataSetManager::GetTotalNumItems() const
{
    int total = 0;
    for (int i = 0; i < m_sets.GetSize(); ++i) {
        if (m_sets[i])
            total += m_sets[i]->GetNumItems();
    }
    return total;
}

int KWDataSetManager::FindSetIdContainingItem(const KWDataSetItem& item, const KWIntArray* setIndices) const
{
    const int count = m_sets.GetSize();
    const int n = setIndices ? setIndices->GetNum() : count;
    for (int k = 0; k < n; ++k) {
        // setIndices holds positions, not IDs. They are tried in the order given, and the first
        // set with the item decides.
        const int i = setIndices ? (*setIndices)[k] : k;
        if (i < 0 || i >= count)
            continue;
        const KWDataSet* set = m_sets[i];
        if (set && set->FindItem(item) >= 0)
            return set->GetID();
    }
    return -1;
}

void KWDataSetManager::MarkElementsInSets(const KWFEMPartID& part, const KWIntArray& setIds, KWubyte* flags,
                                          int numFlags) const
{
    std::vector<int> ids(setIds.GetDataPtr(), setIds.GetDataPtr() + setIds.GetNum());
    std::sort(ids.begin(), ids.end());
    // The search starts at index 0 of the part and the loop ends at the first item of another
    // part, so a large set costs a binary search plus the part's own run of items. This needs the
    // set's items in sorted order.
    const KWDataSetItem first(part, 0);
    for (int i = 0; i < m_sets.GetSize(); ++i) {
        const KWDataSet* set = m_sets[i];
        if (!set || set->GetItemType() != KW_ITEMTYPE_ELEMENT)
            continue;
        if (!std::binary_search(ids.begin(), ids.end(), set->GetID()))
            continue;
        const Items& items = set->GetItems();
        // Set items come from outside readers: an index beyond the flags is
        // skipped, not written.
        for (Items::const_iterator it = std::lower_bound(items.begin(), items.end(), first);
             it != items.end() && it->geometryId == part.geometryId && it->partId == part.partId; ++it) {
            // The bit is or-ed in, so other bits already in the caller's array survive.
            if (it->index >= 0 && it->index < numFlags)
                flags[it->index] |= 4;
        }
    }
}
