/*
 * Pins down the growth, shrinking and ownership rules of the array templates, from the plain
 * KWOArray to an owning list and a reference-counting list. Record and Counted add one to an
 * integer of the test when they are destroyed, so that integer has to outlive the lists and
 * elements that report to it. Plain lists are judged by size, capacity and contents. The other two
 * are judged by deletion count, reference count and owner pointer, both while the list lives and
 * after its scope has ended.
 */
#include "KWOArray.h"

#include <gtest/gtest.h>

#include <vector>

namespace kwo_array_test {
namespace {

// Counts its deletions.
struct Record {
    Record(int id, int* deleted) : m_id(id), m_deleted(deleted) {}
    ~Record() { ++*m_deleted; }
    int GetID() const { return m_id; }

    int m_id;
    int* m_deleted;
};

struct Owner;

// Counted element that records its owner.
struct Counted : KWRefCountClass {
    explicit Counted(int* deleted) : m_deleted(deleted) {}
    ~Counted() override { ++*m_deleted; }
    void SetOwner(Owner* owner) { m_owner = owner; }

    int* m_deleted;
    // Filled in through SetOwner when a CountedList takes the element; null until then.
    Owner* m_owner = nullptr;
};

typedef KWAIP<Counted*, KWARC<Counted*>, Owner*, KWAP<Counted*, Owner*>> CountedList;

struct Owner {
    // The list receives the address of the Owner it is a member of and hands it on to its
    // elements.
    Owner() : list(this) {}
    CountedList list;
};

TEST(KWOArray, AutomaticGrowthAddsAnEighthOfTheCountWithoutUpperLimit)
{
    KWOArray<int*> list;
    EXPECT_TRUE(list.SetSize(1));
    EXPECT_EQ(list.GetCapacity(), 1);

    // Capacity after each growth of an append-only list.
    std::vector<int> capacities;
    int last = list.GetCapacity();
    // The list starts with one entry, so this ends at size 20000, far enough for the step to pass
    // 1024.
    for (int i = 1; i < 20000; ++i) {
        list.Add(nullptr);
        if (list.GetCapacity() != last) {
            // Appends always fill the list before it grows.
            EXPECT_EQ(list.GetSize(), last + 1);
            last = list.GetCapacity();
            capacities.push_back(last);
        }
    }
    ASSERT_GE(capacities.size(), 4u);
    EXPECT_EQ(capacities[0], 5); // 1 + 4
    EXPECT_EQ(capacities[1], 9); // 5 + 4
    EXPECT_EQ(capacities[2], 13); // 9 + 4
    EXPECT_EQ(capacities[3], 17); // 13 + 4
    EXPECT_EQ(capacities[4], 21); // 17 + 17 / 8 = 2 -> 4
    // Every growth adds count / 8 (at least 4), also far above 8192.
    for (size_t i = 1; i < capacities.size(); ++i) {
        const int before = capacities[i - 1];
        // The minimum of 4 applies up to capacity 37, where 37 / 8 is 4 anyway. From 41 the eighth
        // takes over: 41 / 8 = 5 leads to 46.
        const int step = before / 8 < 4 ? 4 : before / 8;
        EXPECT_EQ(capacities[i], before + step) << "after capacity " << before;
    }
    // A step above 1024 needs a capacity of at least 8200, so a step capped at 1024 would fail
    // here.
    EXPECT_GT(capacities.back() - capacities[capacities.size() - 2], 1024);
}

TEST(KWOArray, ExplicitStepAndJumpsBeyondTheStep)
{
    KWOArray<int*> list;
    list.SetSize(9000);
    // The step given here already applies to this call: 9000 + 16 = 9016, although only one more
    // entry was asked for.
    list.SetSize(9001, 16);
    EXPECT_EQ(list.GetGrowBy(), 16);
    EXPECT_EQ(list.GetCapacity(), 9016);
    // A size beyond capacity + step is taken exactly.
    list.SetSize(20000);
    EXPECT_EQ(list.GetCapacity(), 20000);
    // -1 keeps the step, any other negative one means automatic.
    list.SetSize(20001, -1);
    EXPECT_EQ(list.GetCapacity(), 20016);
    list.SetSize(20017, -7);
    EXPECT_EQ(list.GetGrowBy(), 0);
    // 20001 / 8 = 2500, which gives 22516. Taking an eighth of the capacity 20016 would add 2502
    // instead.
    EXPECT_EQ(list.GetCapacity(), 20016 + 20001 / 8); // an eighth of the count
    EXPECT_FALSE(list.SetSize(-1));
    EXPECT_EQ(list.GetSize(), 20017);
}

TEST(KWOArray, ShrinkingKeepsTheBufferAndRegrowingShowsNullEntries)
{
    int values[10] = {};
    KWOArray<int*> list;
    list.SetSize(10);
    for (int i = 0; i < 10; ++i)
        list[i] = &values[i];
    list.SetSize(3);
    EXPECT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list.GetCapacity(), 10);
    list.SetSize(10);
    // Entry 2 outlives the trip through size 3, while the slots given up come back as null instead
    // of showing their old pointers.
    EXPECT_EQ(list[2], &values[2]);
    for (int i = 3; i < 10; ++i)
        EXPECT_EQ(list[i], nullptr) << i;

    // Size 0 frees; the next append allocates one slot again.
    list.SetSize(0);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.GetData(), nullptr);
    EXPECT_EQ(list.Add(&values[0]), 0);
    EXPECT_EQ(list.GetCapacity(), 1);
}

TEST(KWOArray, SetAtGrowAndDetach)
{
    int a = 1, b = 2, c = 3;
    KWOArray<int*> list;
    EXPECT_TRUE(list.SetAtGrow(4, &a));
    EXPECT_EQ(list.GetSize(), 5);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_TRUE(list.SetAtGrow(1, &b));
    EXPECT_TRUE(list.SetAtGrow(4, &c));
    EXPECT_EQ(list.GetSize(), 5);
    EXPECT_FALSE(list.SetAtGrow(-1, &a));

    // Detach hands the entry back and closes the gap, so c moves from index 4 to 3, and index 4 is
    // then out of range.
    EXPECT_EQ(list.Detach(1), &b);
    EXPECT_EQ(list.GetSize(), 4);
    EXPECT_EQ(list[3], &c);
    EXPECT_EQ(list.Detach(4), nullptr);
    EXPECT_EQ(list.Detach(-1), nullptr);
}

TEST(KWOArray, OwningListDeletesNonNullEntriesOnce)
{
    int deleted = 0;
    {
        KWTemplateINPArray_NRP<Record*> list;
        list.Add(new Record(7, &deleted));
        list.SetSize(4); // null entries at 1..3
        list.SetAtGrow(2, new Record(8, &deleted));
        list.Add(new Record(7, &deleted));
        EXPECT_EQ(list.FindByID(7), list[0]);
        EXPECT_EQ(list.FindPositionByID(8), 2);
        EXPECT_EQ(list.FindByID(9), nullptr);

        // The entries were 7, null, 8, null, 7 and become null, 8, null, 7, so the second record
        // with id 7 is now the first match, at index 3.
        EXPECT_TRUE(list.RemoveAt(0));
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(list.GetSize(), 4);
        EXPECT_EQ(list.FindPositionByID(7), 3);
        EXPECT_TRUE(list.RemoveAt(0)); // a null entry
        EXPECT_FALSE(list.RemoveAt(3));
        EXPECT_EQ(deleted, 1);
    }
    // Leaving the scope deletes the two records still listed: 1 + 2 = 3.
    EXPECT_EQ(deleted, 3);

    deleted = 0;
    KWTemplateINPArray_NRP<Record*> list;
    list.Add(new Record(1, &deleted));
    list.Add(nullptr);
    list.RemoveAll();
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(list.GetCapacity(), 0);
}

TEST(KWOArray, CountedListHoldsOneReferenceAndSetsTheOwner)
{
    int deleted = 0;
    Counted* kept = new Counted(&deleted);
    // This reference belongs to the test. It keeps the element readable after the list is gone and
    // is given back by the Release at the end.
    kept->AddRef();
    {
        Owner owner;
        EXPECT_EQ(owner.list.GetParent(), &owner);
        owner.list.Add(kept);
        owner.list.Add(nullptr);
        owner.list.Add(new Counted(&deleted));
        Counted* removed = new Counted(&deleted);
        owner.list.SetAtGrow(5, removed);
        EXPECT_EQ(kept->GetRefCount(), 2);
        owner.list.SetAtGrow(0, kept); // already there: no second reference
        EXPECT_EQ(kept->GetRefCount(), 2);
        EXPECT_EQ(kept->m_owner, &owner);
        EXPECT_EQ(removed->m_owner, &owner);
        EXPECT_EQ(removed->GetRefCount(), 1);

        EXPECT_TRUE(owner.list.RemoveAt(5));
        EXPECT_EQ(deleted, 1);
    }
    // The list released its references: the unshared element is gone, the
    // shared one is still held by us.
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(kept->GetRefCount(), 1);
    kept->Release();
    EXPECT_EQ(deleted, 3);
}

} // namespace
} // namespace kwo_array_test
