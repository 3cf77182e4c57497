// Int array with a cached sorted index, and the value-to-position lookup.

#include "KWArrayTestUtil.h"
#include "KWIntIndexArray.h"
#include "KWIntValueIndex.h"

#include <gtest/gtest.h>

#include <random>

namespace kw_int_index_array_test {
namespace {

// The capacity matters to the callers: when it equals the number of values, the next Add must
// reallocate, and when it is larger, Add leaves the storage where it is.
void Fill(KWIntIndexArray& a, std::initializer_list<int> values, int capacity)
{
    a.Alloc(capacity, -1, false);
    int i = 0;
    for (int v : values)
        a.SetAtGrow(i++, v);
}

TEST(KWIntIndexArray, LookupsThroughTheIndex)
{
    KWIntIndexArray a;
    // An empty array has nothing to index, so the build reports false and lookups give -1.
    EXPECT_FALSE(a.BuildIndex());
    EXPECT_EQ(-1, a.FindIndexed(3));
    Fill(a, {30, 10, 20, 10}, 4);
    EXPECT_EQ(-1, a.FindIndexedIfBuilt(20)); // present, but no index yet
    // FindIndexed builds the index when it is absent, which is why the IfBuilt form succeeds on
    // the next line.
    EXPECT_EQ(2, a.FindIndexed(20));
    EXPECT_EQ(2, a.FindIndexedIfBuilt(20));
    EXPECT_EQ(0, a.FindIndexed(30));
    // 10 is stored at positions 1 and 3. Sorting doesn't promise which of the two is met first, so
    // either is accepted.
    const int at = a.FindIndexed(10);
    EXPECT_TRUE(at == 1 || at == 3);
    EXPECT_EQ(-1, a.FindIndexed(25));
    EXPECT_TRUE(a.BuildIndex());
    EXPECT_EQ(2, a.FindIndexedIfBuilt(20));
}

TEST(KWIntIndexArray, StorageSlotsDropTheIndex)
{
    KWIntIndexArray a;
    Fill(a, {3, 1, 2}, 3);
    a.BuildIndex();
    a.Add(7); // reallocates
    EXPECT_EQ(-1, a.FindIndexedIfBuilt(1));
    EXPECT_EQ(1, a.FindIndexed(1));
    a.Realloc(10, -1, false);
    EXPECT_EQ(-1, a.FindIndexedIfBuilt(1));
    a.BuildIndex();
    a.Free();
    EXPECT_EQ(-1, a.FindIndexedIfBuilt(1));
    Fill(a, {5, 4}, 2);
    a.BuildIndex();
    // Even an Alloc with the same capacity must drop the index, because the old values no longer
    // count.
    a.Alloc(2, -1, true);
    EXPECT_EQ(-1, a.FindIndexedIfBuilt(5));

    // operations that go through the slots drop it too
    Fill(a, {2, 1, 2}, 3);
    a.BuildIndex();
    // Removing duplicates moves values to other positions, so positions held in an old index could
    // be wrong.
    a.RemoveDuplicates(false);
    EXPECT_EQ(-1, a.FindIndexedIfBuilt(1));
}

TEST(KWIntIndexArray, StaleIndexStaysInsideItsEntries)
{
    KWIntIndexArray a;
    Fill(a, {5, 3}, 8);
    a.BuildIndex();
    a.Add(9); // no reallocation: the index is stale, covering two values
    a.Add(1);
    // The stale index still answers for the two values it covers. 9 is in the array but not in the
    // index, so it is reported as absent until the next build.
    EXPECT_EQ(0, a.FindIndexedIfBuilt(5));
    EXPECT_EQ(-1, a.FindIndexedIfBuilt(9));
    a.BuildIndex();
    EXPECT_EQ(2, a.FindIndexedIfBuilt(9));
    EXPECT_EQ(3, a.FindIndexedIfBuilt(1));
}

TEST(KWIntIndexArray, CopiesTakeValuesAndIndex)
{
    KWIntIndexArray a;
    Fill(a, {30, 10, 20}, 6);
    a.BuildIndex();
    KWIntIndexArray copy(a);
    EXPECT_EQ(3, copy.GetNum());
    // The copy takes the capacity of 6 as well as the three values, and its index works without a
    // build of its own.
    EXPECT_EQ(6, copy.GetCapacity());
    EXPECT_EQ(2, copy.FindIndexedIfBuilt(20));
    KWIntIndexArray target;
    Fill(target, {1}, 1);
    target.BuildIndex();
    target = a;
    EXPECT_EQ(0, target.FindIndexedIfBuilt(30));
    KWIntIndexArray plain;
    Fill(plain, {4}, 1);
    // The target's index from the previous assignment describes three other values, so it has to
    // go when the source brings none.
    target = plain; // source without an index
    EXPECT_EQ(-1, target.FindIndexedIfBuilt(4));
    EXPECT_EQ(0, target.FindIndexed(4));
}

TEST(KWIntValueIndex, FindOverArray)
{
    KWIntArray none;
    KWIntValueIndex emptyIndex(&none);
    EXPECT_EQ(-1, emptyIndex.Find(1));

    KWIntArray a;
    FillArray(a, {30, 10, 20});
    KWIntValueIndex index(&a);
    EXPECT_EQ(2, index.Find(20));
    EXPECT_EQ(0, index.Find(30));
    EXPECT_EQ(-1, index.Find(15));

    // The stored order of positions is 1, 2, 0. It now reads 10, 20, 5, which is no longer sorted,
    // so 5 is missed until Rebuild.
    a.Set(0, 5);
    EXPECT_EQ(-1, index.Find(5)); // kept until rebuilt
    index.Rebuild();
    EXPECT_EQ(0, index.Find(5));

    a.Add(50); // grows after the build: the old permutation is still used safely
    EXPECT_EQ(-1, index.Find(50));
    index.Rebuild();
    EXPECT_EQ(3, index.Find(50));
}

TEST(KWIntValueIndex, FindOverRawValues)
{
    const int values[5] = {7, 3, 9, 1, 3};
    {
        // The inner scope destroys the index before the values are read again, so the last check
        // also covers the destructor.
        KWIntValueIndex index(values, 5); // nothing copied, nothing freed
        EXPECT_EQ(2, index.Find(9));
        EXPECT_EQ(3, index.Find(1));
        const int at = index.Find(3);
        EXPECT_TRUE(at == 1 || at == 4);
        EXPECT_EQ(-1, index.Find(4));
    }
    EXPECT_EQ(7, values[0]);
    // A null pointer is accepted together with a count of zero.
    KWIntValueIndex none(nullptr, 0);
    EXPECT_EQ(-1, none.Find(0));
}

TEST(KWIntValueIndex, AgreesWithLinearSearch)
{
    std::mt19937 rng(5);
    KWIntArray a;
    for (int i = 0; i < 2000; ++i)
        a.Add(static_cast<int>(rng() % 5000));
    KWIntValueIndex index(&a);
    // Starts below the smallest possible value, so the search is also tried off the low end.
    for (int v = -1; v < 5001; v += 7) {
        const int at = index.Find(v);
        if (a.Find(v) < 0)
            EXPECT_EQ(-1, at) << v;
        else
            ASSERT_TRUE(at >= 0 && a.Get(at) == v) << v;
    }
}

} // namespace
} // namespace kw_int_index_array_test
