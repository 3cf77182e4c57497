/*
 * Exercises the sorted item set and the manager that numbers, owns and releases such sets. Items
 * go in through AddItem or AppendItem and come back as tuples, so a set's whole content and order
 * is compared at once. The manager tests hand over sets made with new and then follow reference
 * counts and a shared deletion counter to see who still holds them. They keep raw pointers after
 * the hand-over, so a set may be touched only while the manager or an extra AddRef keeps it alive.
 */
#include "KWODataSet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <tuple>
#include <vector>

namespace kwo_data_set_test {
namespace {

typedef std::tuple<int, int, int> T3;

// Reads the set in its stored order and does not sort, so a comparison with the result also
// catches a wrong order or a repeat.
std::vector<T3> Items(const KWDataSet& set)
{
    std::vector<T3> v;
    for (const KWDataSetItem& item : set.GetItems())
        v.emplace_back(item.geometryId, item.partId, item.index);
    return v;
}

// Goes through AddItem and drops its result, so the list may come in any order and a repeated item
// is silently left out.
void Fill(KWDataSet& set, std::initializer_list<T3> items)
{
    for (const T3& t : items)
        set.AddItem(KWDataSetItem(std::get<0>(t), std::get<1>(t), std::get<2>(t)));
}

// A set that counts its deletions.
struct TrackedSet : KWDataSet {
    // The counter is only pointed at and must outlive the set, which is why the tests declare it
    // before the manager. The default ID of -1 leaves the choice of an ID to the manager.
    explicit TrackedSet(int* deleted, int id = -1) : m_deleted(deleted) { SetID(id); }
    ~TrackedSet() override { ++*m_deleted; }
    int* m_deleted;
};

// The IDs come in slot order, not by value, so the result also shows where a set was placed.
std::vector<int> Ids(const KWDataSetManager& manager)
{
    KWIntArray ids;
    manager.GetSetIds(&ids);
    return std::vector<int>(ids.GetDataPtr(), ids.GetDataPtr() + ids.GetNum());
}

TEST(KWDataSet, ItemsStaySortedWithoutRepeats)
{
    KWDataSet set;
    EXPECT_TRUE(set.AddItem(KWDataSetItem(1, 2, 5)));
    EXPECT_TRUE(set.AddItem(KWDataSetItem(1, 2, 3)));
    EXPECT_TRUE(set.AddItem(KWDataSetItem(0, 9, 9)));
    EXPECT_TRUE(set.AddItem(KWDataSetItem(-1, 9, 9))); // signed order
    EXPECT_FALSE(set.AddItem(KWDataSetItem(1, 2, 3)));
    EXPECT_EQ(Items(set), (std::vector<T3>{{-1, 9, 9}, {0, 9, 9}, {1, 2, 3}, {1, 2, 5}}));
    // The result is a position in the sorted order: (1, 2, 5) is last of four, hence 3.
    EXPECT_EQ(set.FindItem(KWDataSetItem(1, 2, 5)), 3);
    EXPECT_EQ(set.FindItem(KWDataSetItem(1, 2, 4)), -1);
    EXPECT_TRUE(set.RemoveItem(KWDataSetItem(0, 9, 9)));
    EXPECT_FALSE(set.RemoveItem(KWDataSetItem(0, 9, 9)));
    EXPECT_EQ(set.GetNumItems(), 3);
    EXPECT_EQ(set.GetItem(1)->GetPartID(), KWFEMPartID(1, 2));

    // Appending keeps the order given, repeats too, until sorted.
    set.AppendItem(KWDataSetItem(0, 0, 0));
    set.AppendItem(KWDataSetItem(0, 0, 0));
    // The last item is still the appended (0, 0, 0), behind (1, 2, 5), which shows that AppendItem
    // did not sort.
    EXPECT_EQ(std::get<0>(Items(set).back()), 0);
    set.SortItems();
    EXPECT_EQ(Items(set), (std::vector<T3>{{-1, 9, 9}, {0, 0, 0}, {0, 0, 0}, {1, 2, 3}, {1, 2, 5}}));
}

TEST(KWDataSet, SetAlgebra)
{
    KWDataSet a, b;
    Fill(a, {{0, 0, 1}, {0, 0, 3}});
    Fill(b, {{0, 0, 2}, {0, 0, 3}});
    const struct {
        void (KWDataSet::*op)(const KWDataSet&);
        std::vector<T3> expected;
    } cases[] = {
        {&KWDataSet::Union, {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}}},
        {&KWDataSet::Intersect, {{0, 0, 3}}},
        {&KWDataSet::Subtract, {{0, 0, 1}}},
        {&KWDataSet::AddItems, {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}}},
        {&KWDataSet::RemoveItems, {{0, 0, 1}}},
    };
    for (const auto& c : cases) {
        // Each operation changes its target in place, so every row starts from a fresh copy of a.
        KWDataSet target(a);
        (target.*c.op)(b);
        EXPECT_EQ(Items(target), c.expected);
    }

    // With itself: union and intersection keep the items, the rest empties
    // them or changes nothing.
    KWDataSet self(a);
    // Source and target are one object here; an operation that cleared or rewrote its target while
    // still reading the argument would lose items.
    self.Union(self);
    self.Intersect(self);
    self.AddItems(self);
    EXPECT_EQ(Items(self), Items(a));
    self.Subtract(self);
    EXPECT_EQ(self.GetNumItems(), 0);
    // The set self is empty by now, so the removal needs a new copy with items in it.
    KWDataSet other(a);
    other.RemoveItems(other);
    EXPECT_EQ(other.GetNumItems(), 0);

    // Unsorted input to AddItems and RemoveItems (filled by AppendItem).
    KWDataSet appended;
    appended.AppendItem(KWDataSetItem(0, 0, 3));
    appended.AppendItem(KWDataSetItem(0, 0, 0));
    appended.AppendItem(KWDataSetItem(0, 0, 3));
    // Traced on the last number: {1, 3} plus the unsorted {3, 0, 3} gives {0, 1, 3}, and removing
    // the same list leaves {1}.
    KWDataSet target(a);
    target.AddItems(appended);
    EXPECT_EQ(Items(target), (std::vector<T3>{{0, 0, 0}, {0, 0, 1}, {0, 0, 3}}));
    target.RemoveItems(appended);
    EXPECT_EQ(Items(target), (std::vector<T3>{{0, 0, 1}}));
}

TEST(KWDataSet, TypeCopyAndEquality)
{
    KWDataSet set;
    Fill(set, {{0, 0, 1}});
    // Type 0 keeps the item while the change to 4 empties the set, so a type has to be set before
    // filling.
    set.SetItemType(0);
    EXPECT_EQ(set.GetNumItems(), 1);
    set.SetItemType(4);
    EXPECT_EQ(set.GetNumItems(), 0);
    EXPECT_EQ(set.GetItemType(), 4);

    Fill(set, {{0, 0, 1}, {0, 0, 2}});
    set.SetID(7);
    set.SetTag(3);
    KWDataSetManager manager(nullptr);
    // The owner is set by hand, without adding the set to the manager, so that copying has a
    // non-null owner to leave behind.
    set.SetOwner(&manager);

    KWDataSet copy(set);
    EXPECT_EQ(copy.GetID(), 7);
    EXPECT_EQ(copy.GetOwner(), nullptr);
    EXPECT_EQ(copy.GetItemType(), 0);
    EXPECT_EQ(copy.GetTag(), 0);
    EXPECT_EQ(copy.GetRefCount(), 0);
    EXPECT_TRUE(copy == set);

    KWDataSet assigned;
    // Values that differ from both the source (4 and 3) and the defaults (0) show that assignment
    // neither copies nor resets them.
    assigned.SetItemType(2);
    assigned.SetTag(9);
    assigned = set;
    EXPECT_EQ(assigned.GetID(), 7);
    EXPECT_EQ(assigned.GetItemType(), 2);
    EXPECT_EQ(assigned.GetTag(), 9);
    EXPECT_EQ(assigned.GetOwner(), nullptr);

    // Equality looks at the items only.
    assigned.SetID(8);
    EXPECT_TRUE(assigned == set);
    assigned.RemoveItem(KWDataSetItem(0, 0, 2));
    EXPECT_TRUE(assigned != set);
}

TEST(KWDataSetManager, IdsReferencesAndOwnership)
{
    // Declared outside the inner block, so the count can still be read after the manager's
    // destructor has released its sets.
    int deleted = 0;
    {
        KWDataSetManager manager(nullptr);
        EXPECT_EQ(manager.GetFreeSetId(), 0);
        TrackedSet* first = new TrackedSet(&deleted);
        TrackedSet* second = new TrackedSet(&deleted);
        EXPECT_EQ(manager.AddSet(first), 0);
        EXPECT_EQ(manager.AddSet(second), 1);
        EXPECT_EQ(Ids(manager), (std::vector<int>{0, 1}));
        EXPECT_EQ(first->GetOwner(), &manager);
        EXPECT_EQ(first->GetRefCount(), 1);

        // A taken ID, or the same set twice, is refused.
        TrackedSet* clash = new TrackedSet(&deleted, 1);
        EXPECT_EQ(manager.AddSet(clash), -1);
        EXPECT_EQ(clash->GetOwner(), nullptr);
        // A refused set stays with the caller, who must delete it; this is the first deletion
        // counted.
        delete clash;
        EXPECT_EQ(manager.AddSet(first), -1);
        EXPECT_EQ(manager.AddSet(nullptr), -1);

        EXPECT_TRUE(manager.RemoveSetById(0));
        EXPECT_EQ(deleted, 2);
        // ID 0 is free again and is reused, but the set goes into the last slot: index 1, ID order
        // {1, 0}.
        EXPECT_EQ(manager.AddSet(new TrackedSet(&deleted)), 1);
        EXPECT_EQ(Ids(manager), (std::vector<int>{1, 0}));
        EXPECT_EQ(manager.AddSet(new TrackedSet(&deleted, 5)), 2);
        // IDs 1, 0 and 5 are taken, so the smallest free one is 2.
        EXPECT_EQ(manager.GetFreeSetId(), 2);
        EXPECT_EQ(manager.GetSetById(5), manager.GetSet(2));
        EXPECT_EQ(manager.FindSetIndex(4), -1);
        EXPECT_EQ(manager.GetSetById(4), nullptr);

        EXPECT_FALSE(manager.RemoveSet(-1));
        EXPECT_FALSE(manager.RemoveSet(manager.GetNumSets()));
        EXPECT_FALSE(manager.RemoveSetById(4));
    }
    // Five in all: clash and first earlier, and the three sets still listed when the manager goes.
    EXPECT_EQ(deleted, 5);
}

TEST(KWDataSetManager, SetSetReplacesAndReleases)
{
    int deleted = 0;
    KWDataSetManager manager(nullptr);
    TrackedSet* kept = new TrackedSet(&deleted);
    // The extra reference keeps this set alive after SetSet drops it, so its count can still be
    // read.
    kept->AddRef();
    manager.AddSet(kept);
    manager.AddSet(new TrackedSet(&deleted));

    TrackedSet* replacement = new TrackedSet(&deleted);
    EXPECT_TRUE(manager.SetSet(0, replacement));
    EXPECT_EQ(replacement->GetID(), 2); // the old set still has 0 when the ID is chosen
    EXPECT_EQ(kept->GetRefCount(), 1);
    EXPECT_EQ(replacement->GetRefCount(), 1);
    // Unlike AddSet, SetSet leaves the owner as it was.
    EXPECT_EQ(replacement->GetOwner(), nullptr);
    // Putting a set into the slot it already holds must not release it first, as the slot has the
    // only reference.
    EXPECT_TRUE(manager.SetSet(0, replacement));
    EXPECT_EQ(replacement->GetRefCount(), 1);

    // An ID another listed set has is refused, as is a slot outside.
    TrackedSet* clash = new TrackedSet(&deleted, 1);
    EXPECT_FALSE(manager.SetSet(0, clash));
    EXPECT_FALSE(manager.SetSet(2, clash));
    delete clash;

    kept->Release();
    EXPECT_EQ(deleted, 2);
    manager.SetNumSets(1);
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(manager.GetNumSets(), 1);
    // Growing adds null slots, which the item total has to skip.
    manager.SetNumSets(3);
    EXPECT_EQ(manager.GetSet(1), nullptr);
    EXPECT_EQ(manager.GetTotalNumItems(), 0);
    manager.SetNumSets(0);
    EXPECT_EQ(deleted, 4);
}

TEST(KWDataSetManager, RemoveSetsAndItemQueries)
{
    KWDataSetManager manager(nullptr);
    for (int id : {4, 2, 9}) {
        KWDataSet* set = new KWDataSet;
        set->SetID(id);
        // Each set gets one item with its ID as the part and one with it as the index, so 3 sets
        // hold 6 items.
        Fill(*set, {{0, id, 1}, {0, 0, id}});
        manager.AddSet(set);
    }
    EXPECT_EQ(manager.GetTotalNumItems(), 6);
    EXPECT_EQ(manager.FindSetIdContainingItem(KWDataSetItem(0, 0, 9)), 9);
    EXPECT_EQ(manager.FindSetIdContainingItem(KWDataSetItem(0, 2, 1)), 2);
    EXPECT_EQ(manager.FindSetIdContainingItem(KWDataSetItem(0, 3, 1)), -1);

    KWIntArray indices;
    // An empty list searches no set at all, whereas leaving the list out searches them all.
    EXPECT_EQ(manager.FindSetIdContainingItem(KWDataSetItem(0, 0, 9), &indices), -1);
    // The list holds slot indices, not IDs: 7 is outside and skipped, 0 and 2 are sets 4 and 9.
    // Set 2 in slot 1 is therefore not searched.
    indices.Add(7);
    indices.Add(0);
    indices.Add(2);
    EXPECT_EQ(manager.FindSetIdContainingItem(KWDataSetItem(0, 0, 9), &indices), 9);
    EXPECT_EQ(manager.FindSetIdContainingItem(KWDataSetItem(0, 2, 1), &indices), -1);

    KWIntArray ids;
    ids.Add(2);
    ids.Add(3); // no such set
    EXPECT_TRUE(manager.RemoveSets(&ids));
    EXPECT_EQ(Ids(manager), (std::vector<int>{4, 9}));
    EXPECT_TRUE(manager.RemoveSets(nullptr));
    EXPECT_EQ(manager.GetNumSets(), 0);
}

TEST(KWDataSetManager, MarkElementsInSetsTouchesOnlyElementSetsOfThePart)
{
    KWDataSetManager manager(nullptr);
    auto add = [&](int id, int type, std::initializer_list<T3> items) {
        KWDataSet* set = new KWDataSet;
        set->SetID(id);
        // The type comes before the items because changing it empties the set.
        set->SetItemType(type);
        Fill(*set, items);
        manager.AddSet(set);
    };
    // Indices outside the flags (from an outside reader) are skipped.
    add(1, KW_ITEMTYPE_ELEMENT, {{1, 2, 0}, {1, 2, 3}, {1, 2, -1}, {1, 2, 6}, {1, 3, 1}, {0, 2, 2}});
    add(2, 3, {{1, 2, 1}});
    add(3, KW_ITEMTYPE_ELEMENT, {{1, 2, 2}});
    add(4, KW_ITEMTYPE_ELEMENT, {{1, 2, 4}});

    KWubyte flags[6] = {1, 0, 0, 0, 0, 0};
    KWIntArray ids;
    ids.Add(4);
    ids.Add(2);
    ids.Add(1);
    manager.MarkElementsInSets(KWFEMPartID(1, 2), ids, flags, 6);
    // Marking ORs in 4 whatever the set, so element 0 goes from 1 to 5. Elements 3 and 4 come from
    // sets 1 and 4; set 2 has another type and set 3 is not listed.
    const KWubyte expected[6] = {5, 0, 0, 4, 4, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(flags[i], expected[i]) << i;
}

} // namespace
} // namespace kwo_data_set_test
