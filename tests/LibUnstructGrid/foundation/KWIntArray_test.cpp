// The int array's own operations: construction, searching, sorted and unique
// insertion, set operations, renumbering and statistics.

#include "KWArrayTestUtil.h"
#include "KWIntArray.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <vector>

namespace kw_int_array_test {
namespace {

typedef std::vector<int> V;

TEST(KWIntArray, EightValueConstructor)
{
    // UNDEFINED_INT marks an argument as not given and is skipped, even between two real values.
    // One stored value needs a capacity of 1; with a second one the capacity is 10, which is 1
    // plus the growth step of 9.
    KWIntArray a(3, UNDEFINED_INT, 7);
    EXPECT_EQ((V{3, 7}), ValuesOf(a));
    EXPECT_EQ(10, a.GetCapacity());
    EXPECT_EQ(9, a.GetGrowBy());

    KWIntArray one(UNDEFINED_INT); // the first value is always stored
    EXPECT_EQ((V{UNDEFINED_INT}), ValuesOf(one));
    EXPECT_EQ(1, one.GetCapacity());

    KWIntArray eight(1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_EQ((V{1, 2, 3, 4, 5, 6, 7, 8}), ValuesOf(eight));
    EXPECT_EQ(10, eight.GetCapacity());
}

TEST(KWIntArray, Equality)
{
    KWIntArray a(1, 2, 3);
    KWIntArray b;
    // The third argument is the capacity. It differs from that of the other array, so equality
    // must depend on the values alone.
    FillArray(b, {1, 2, 3}, 50);
    EXPECT_TRUE(a == b);
    b.Set(2, 4);
    EXPECT_FALSE(a == b);
    // This leaves {1, 2}, a prefix of the other array, so only the count can tell them apart.
    b.Remove(2, 1);
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(KWIntArray() == KWIntArray());
}

// One search for the value 5: the index to start from, the direction, and the index expected, or
// -1 for not found.
struct FindCase {
    int start;
    bool forward;
    int expect;
};

TEST(KWIntArray, Find)
{
    KWIntArray a;
    FillArray(a, {5, 7, 5, 9, 5, 2});
    // The value 5 sits at 0, 2 and 4. A backward search from 3 passes the 9 and stops at 2, and a
    // backward start of -1 means the last element, so it finds 4. A start of 6 equals the count
    // and finds nothing.
    const FindCase cases[] = {
        {0, true, 0},   {1, true, 2},   {5, true, -1},
        {6, true, -1},  {-1, true, -1}, // start -1 forward looks at the last element only
        {-1, false, 4}, {3, false, 2},  {0, false, 0},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(c.expect, a.Find(5, c.start, c.forward)) << c.start << " " << c.forward;
    EXPECT_EQ(5, a.Find(2, -1, true));
    EXPECT_EQ(-1, KWIntArray().Find(5));
    KWIntArray spare;
    // Alloc with false as its last argument reserves four elements but leaves the count at 0.
    spare.Alloc(4, -1, false);
    spare.SetAll(5);
    EXPECT_EQ(-1, spare.Find(5)); // spare elements are not values
    EXPECT_EQ(-1, spare.Find(5, -1, false));
    // start -1 forward on no values: nothing before the buffer is read
    EXPECT_EQ(-1, spare.Find(5, -1, true));
}

// One lookup in a sorted array: the index where the value is found, or -1, and the position
// reported through the pointer. That position is the index itself on a hit, and otherwise the
// place where an insertion would keep the order.
struct FindSortedCase {
    int value;
    int expect;
    int insertPos;
};

TEST(KWIntArray, FindSorted)
{
    KWIntArray a;
    FillArray(a, {1, 3, 5});
    // For 4 in {1, 3, 5} the result is -1 with position 2, between 3 and 5. For 6 the position is
    // 3, one past the last element.
    const FindSortedCase cases[] = {{4, -1, 2}, {0, -1, 0}, {6, -1, 3}, {1, 0, 0}, {5, 2, 2}, {3, 1, 1}};
    for (const FindSortedCase& c : cases) {
        int pos = -99;
        EXPECT_EQ(c.expect, a.FindSorted(c.value, 0, -1, &pos)) << c.value;
        EXPECT_EQ(c.insertPos, pos) << c.value;
    }
    // The sentinel -99 proves that the position is written even when there is nothing to search.
    int pos = -99;
    EXPECT_EQ(-1, KWIntArray().FindSorted(4, 0, -1, &pos));
    EXPECT_EQ(0, pos);
    KWIntArray spare;
    spare.Alloc(3, -1, false);
    pos = -99;
    EXPECT_EQ(-1, spare.FindSorted(4, 0, -1, &pos));
    EXPECT_EQ(0, pos);
    // a sub-range
    EXPECT_EQ(-1, a.FindSorted(1, 1, 2, &pos));
    // The value 1 lies at index 0, outside the range, so it is not found and the position is the
    // start of the range.
    EXPECT_EQ(1, pos);
}

TEST(KWIntArray, SortedInsertion)
{
    KWIntArray a;
    FillArray(a, {1, 3, 5});
    a.InsertSorted(4);
    EXPECT_EQ((V{1, 3, 4, 5}), ValuesOf(a));
    a.InsertSorted(3); // duplicates allowed
    a.InsertSorted(9);
    a.InsertSorted(0);
    EXPECT_EQ((V{0, 1, 3, 3, 4, 5, 9}), ValuesOf(a));

    // The flag starts as true so that the false expected below must come from the call.
    bool added = true;
    int at = -99;
    a.AddSortedUnique(4, &added, &at);
    EXPECT_FALSE(added);
    EXPECT_EQ(-99, at); // not written when nothing is added
    a.AddSortedUnique(2, &added, &at);
    EXPECT_TRUE(added);
    EXPECT_EQ(2, at);
    a.AddSortedUnique(10);
    EXPECT_EQ((V{0, 1, 2, 3, 3, 4, 5, 9, 10}), ValuesOf(a));
}

// The array forms give what the single operations give one after the other,
// capacity included; checked against those on random data of several sizes.
class BulkTest : public ::testing::TestWithParam<int> {
protected:
    // Adds n values from 0 to range, both included. Adding them one at a time lets the capacity
    // follow the growth step the array already has.
    void Random(KWIntArray& a, int n, int range, bool sorted)
    {
        std::uniform_int_distribution<int> d(0, range);
        for (int i = 0; i < n; ++i)
            a.Add(d(rng));
        if (sorted)
            a.Sort(false);
    }
    // The seed is fixed and gtest builds a new fixture for each test instance, so each size sees
    // the same numbers on every run.
    std::mt19937 rng{12345};
};

// Comparing capacity and growth step as well as values catches an array form that reserves memory
// differently from the single operations.
void ExpectSame(const KWIntArray& expect, const KWIntArray& got)
{
    EXPECT_EQ(ValuesOf(expect), ValuesOf(got));
    EXPECT_EQ(expect.GetCapacity(), got.GetCapacity());
    EXPECT_EQ(expect.GetGrowBy(), got.GetGrowBy());
}

TEST_P(BulkTest, ArrayFormsMatchSingleOperations)
{
    const int n = GetParam();
    // Both growth modes are run, automatic with -1 and a fixed step of 3, since the resulting
    // capacity depends on the mode.
    for (int growBy : {-1, 3}) {
        KWIntArray base;
        // The growth step has to be set before the values are added, or it would not shape the
        // capacity.
        base.Alloc(0, growBy, false);
        Random(base, n, n, true);
        KWIntArray other;
        // The values reach up to one and a half times the range of the base, so some can match and
        // others are new. For n = 40 that is 21 values from 0 to 60. They stay unsorted because
        // the array forms must accept any order.
        Random(other, n / 2 + 1, n + n / 2, false);

        KWIntArray got(base), expect(base);
        got.InsertSortedArray(other);
        for (int i = 0; i < other.GetNum(); ++i)
            expect.InsertSorted(other.Get(i));
        ExpectSame(expect, got);

        got = base;
        expect = base;
        bool any = false, anyExpect = false;
        got.AddSortedUniqueArray(other, &any);
        // The single call stands apart from the || below, so it runs for each value even once the
        // flag is true.
        for (int i = 0; i < other.GetNum(); ++i) {
            bool added = false;
            expect.AddSortedUnique(other.Get(i), &added);
            anyExpect = anyExpect || added;
        }
        ExpectSame(expect, got);
        EXPECT_EQ(anyExpect, any);

        got = base;
        expect = base;
        got.AddUniqueArray(other, &any);
        anyExpect = false;
        for (int i = 0; i < other.GetNum(); ++i) {
            bool added = false;
            expect.AddUnique(other.Get(i), &added);
            anyExpect = anyExpect || added;
        }
        ExpectSame(expect, got);
        EXPECT_EQ(anyExpect, any);

        got = base;
        expect = base;
        // RemoveValue is the left operand in the loop below. With the operands swapped, || would
        // skip the remaining removals after the first success.
        any = got.RemoveValues(other);
        anyExpect = false;
        for (int i = 0; i < other.GetNum(); ++i)
            anyExpect = expect.RemoveValue(other.Get(i)) || anyExpect;
        ExpectSame(expect, got);
        EXPECT_EQ(anyExpect, any);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, BulkTest, ::testing::Values(1, 5, 40, 3000));

TEST(KWIntArray, UniqueAdditions)
{
    KWIntArray a;
    bool added = false;
    a.AddUnique(4, &added);
    EXPECT_TRUE(added);
    a.AddUnique(4, &added);
    EXPECT_FALSE(added);
    bool any = true;
    // KWIntArray(4) is an array holding the one value 4, not an empty array with room for four.
    a.AddUniqueArray(KWIntArray(4), &any);
    EXPECT_FALSE(any);
    // New values keep the order of their first appearance, and repeats inside the argument are
    // dropped as well: 1, 2, 3 and 5 follow the 4.
    a.AddUniqueArray(KWIntArray(1, 2, 2, 4, 3, 1, 5), &any);
    EXPECT_TRUE(any);
    EXPECT_EQ((V{4, 1, 2, 3, 5}), ValuesOf(a));
    EXPECT_EQ(8, a.GetCapacity());

    KWIntArray b;
    // The forms without growth need the room beforehand. One value plus the three added below fit
    // into the capacity of 5.
    FillArray(b, {1}, 5);
    b.AddUniqueNoGrow(1, &added);
    EXPECT_FALSE(added);
    b.AddUniqueNoGrow(2, &added);
    EXPECT_TRUE(added);
    b.AddUniqueArrayNoGrow(KWIntArray(3, 2, 4), &any);
    EXPECT_TRUE(any);
    EXPECT_EQ((V{1, 2, 3, 4}), ValuesOf(b));
    EXPECT_EQ(5, b.GetCapacity());
}

TEST(KWIntArray, RemoveValues)
{
    KWIntArray a;
    EXPECT_FALSE(a.RemoveValue(1));
    FillArray(a, {1, 2, 1, 3});
    // One call removes both occurrences of 1, and the capacity stays at 4.
    EXPECT_TRUE(a.RemoveValue(1));
    EXPECT_EQ((V{2, 3}), ValuesOf(a));
    EXPECT_FALSE(a.RemoveValue(7));
    EXPECT_EQ(4, a.GetCapacity());
    FillArray(a, {1, 2, 3, 2, 4});
    // A single match is enough for true, so the absent 9 does not matter.
    EXPECT_TRUE(a.RemoveValues(KWIntArray(2, 4, 9)));
    EXPECT_EQ((V{1, 3}), ValuesOf(a));
    EXPECT_FALSE(a.RemoveValues(KWIntArray(9)));
}

TEST(KWIntArray, Intersect)
{
    KWIntArray a;
    FillArray(a, {4, 1, 4, 9});
    // The receiver keeps its own order and its duplicates: both 4s stay in front of the 9,
    // although the argument lists 9 first.
    a.Intersect(KWIntArray(9, 4));
    EXPECT_EQ((V{4, 4, 9}), ValuesOf(a));
    EXPECT_EQ(4, a.GetCapacity());
    // The array is its own argument here, so it must not be changed in a way that spoils the
    // lookup.
    a.Intersect(a);
    EXPECT_EQ((V{4, 4, 9}), ValuesOf(a));
    KWIntArray empty;
    empty.Alloc(5, -1, false); // capacity but no values
    a.Intersect(empty);
    // An empty result gives up the storage, unlike the partial result above, which kept its
    // capacity of 4.
    EXPECT_EQ(nullptr, a.GetDataPtr());
    EXPECT_EQ(0, a.GetCapacity());
}

TEST(KWIntArray, CopyRangeTo)
{
    KWIntArray a;
    FillArray(a, {1, 2, 3, 4, 5});
    KWIntArray dest;
    // The target starts with capacity 20 and growth step 6 to show that both are replaced, by the
    // exact size and by automatic growth.
    FillArray(dest, {9}, 20, 6);
    a.CopyRangeTo(dest, 1, 3);
    EXPECT_EQ((V{2, 3, 4}), ValuesOf(dest));
    EXPECT_EQ(3, dest.GetCapacity());
    EXPECT_EQ(-1, dest.GetGrowBy());
    // A count of -1 means up to the end, here the elements at 3 and 4.
    a.CopyRangeTo(dest, 3, -1);
    EXPECT_EQ((V{4, 5}), ValuesOf(dest));
    a.CopyRangeTo(a, 2, 2); // onto itself
    EXPECT_EQ((V{3, 4}), ValuesOf(a));
}

TEST(KWIntArray, SortingAndPermutations)
{
    KWIntArray a;
    FillArray(a, {30, 10, 20}, 6);
    EXPECT_FALSE(a.IsSorted());
    // The caller owns the index array and must release it with delete[], which unique_ptr<int[]>
    // does. Entry k is the position of the k-th smallest value: 10 is at 1, 20 at 2 and 30 at 0.
    std::unique_ptr<int[]> idx(a.GetSortedIndices(false));
    EXPECT_EQ((V{1, 2, 0}), V(idx.get(), idx.get() + 3));
    a.Sort(true);
    EXPECT_EQ((V{10, 20, 30}), ValuesOf(a));
    EXPECT_TRUE(a.IsSorted());
    idx.reset(a.GetSortedIndices(true));
    EXPECT_EQ((V{0, 1, 2}), V(idx.get(), idx.get() + 3));
    // An empty array yields null, so there is nothing to release.
    EXPECT_EQ(nullptr, KWIntArray().GetSortedIndices(true));
    KWIntArray empty;
    empty.Sort(true);
    EXPECT_EQ(nullptr, empty.GetDataPtr());

    std::mt19937 rng(7);
    KWIntArray big;
    // The values run from -500 to 499. Drawing 5000 of them forces many duplicates, which is why
    // neighbours are compared with less-or-equal below.
    for (int i = 0; i < 5000; ++i)
        big.Add(static_cast<int>(rng() % 1000) - 500);
    idx.reset(big.GetSortedIndices(true));
    for (int i = 1; i < 5000; ++i)
        ASSERT_LE(big.Get(idx[i - 1]), big.Get(idx[i]));
    big.Sort(false);
    EXPECT_TRUE(big.IsSorted());
}

TEST(KWIntArray, CopySortedUnique)
{
    KWIntArray a;
    FillArray(a, {5, 1, 5, 3, 1}, 9);
    KWIntArray dest;
    FillArray(dest, {7}, 30, 4);
    // The source keeps its order and duplicates, while the target loses its old contents, capacity
    // and growth step.
    a.CopySortedUnique(dest);
    EXPECT_EQ((V{1, 3, 5}), ValuesOf(dest));
    EXPECT_EQ(3, dest.GetCapacity());
    EXPECT_EQ(-1, dest.GetGrowBy());
    EXPECT_EQ((V{5, 1, 5, 3, 1}), ValuesOf(a));
    KWIntArray().CopySortedUnique(dest);
    EXPECT_EQ(0, dest.GetCapacity());
    // Copying onto itself sorts the array in place and drops its duplicates.
    a.CopySortedUnique(a);
    EXPECT_EQ((V{1, 3, 5}), ValuesOf(a));
}

TEST(KWIntArray, RemoveDuplicates)
{
    KWIntArray a;
    FillArray(a, {3, 1, 3, 2}, 4, 9);
    // Passing false sorts first, so the original order is lost. The 3 occurs twice, so the storage
    // is replaced: capacity 4 is the old count, and the growth step 9 becomes -1.
    a.RemoveDuplicates(false);
    EXPECT_EQ((V{1, 2, 3}), ValuesOf(a));
    EXPECT_EQ(4, a.GetCapacity());
    EXPECT_EQ(-1, a.GetGrowBy());

    FillArray(a, {1, 2, 3}, 8, 9);
    // Without duplicates the storage is left alone, including its spare room and growth step.
    a.RemoveDuplicates(false);
    EXPECT_EQ((V{1, 2, 3}), ValuesOf(a));
    EXPECT_EQ(8, a.GetCapacity());
    EXPECT_EQ(9, a.GetGrowBy());

    // the capacity becomes the old count
    FillArray(a, {1, 1, 2, 2, 2}, 12, 9);
    a.RemoveDuplicates(true);
    EXPECT_EQ((V{1, 2}), ValuesOf(a));
    EXPECT_EQ(5, a.GetCapacity());

    // alreadySorted skips the sort: only neighbours are compared
    FillArray(a, {2, 1, 2}, 3);
    a.RemoveDuplicates(true);
    EXPECT_EQ((V{2, 1, 2}), ValuesOf(a));
    KWIntArray empty;
    empty.RemoveDuplicates(false);
    EXPECT_EQ(0, empty.GetNum());
}

TEST(KWIntArray, MakeConsecutive)
{
    KWIntArray a;
    FillArray(a, {10, 3, 10, 7});
    KWIntArray scratch;
    int newMax = -5;
    // Equal values get equal new numbers in ascending order: 3 becomes 0, 7 becomes 1 and 10
    // becomes 2. With -1 the largest value is found by the call. The scratch array is a table
    // indexed by old value, so it needs 10 + 1 entries, and values that do not occur hold -1.
    EXPECT_TRUE(a.MakeConsecutive(-1, scratch, &newMax));
    EXPECT_EQ((V{2, 0, 2, 1}), ValuesOf(a));
    EXPECT_EQ(2, newMax);
    EXPECT_EQ(11, scratch.GetCapacity());
    EXPECT_EQ(11, scratch.GetNum());
    EXPECT_EQ(0, scratch.Get(3));
    EXPECT_EQ(1, scratch.Get(7));
    EXPECT_EQ(2, scratch.Get(10));
    EXPECT_EQ(-1, scratch.Get(5));

    FillArray(a, {4, 0}, 2);
    // The given maximum of 20 sizes the table, 21 entries, although the largest value is only 4.
    EXPECT_TRUE(a.MakeConsecutive(20, scratch, &newMax));
    EXPECT_EQ((V{1, 0}), ValuesOf(a));
    EXPECT_EQ(21, scratch.GetCapacity());

    KWIntArray empty;
    newMax = -5;
    // With no values the call returns false and leaves the new maximum unwritten.
    EXPECT_FALSE(empty.MakeConsecutive(-1, scratch, &newMax));
    EXPECT_EQ(-5, newMax);
}

TEST(KWIntArray, GetNextUnusedValue)
{
    KWIntArray a;
    FillArray(a, {1, 2, 3, 7});
    // The result is the smallest number, not below the start, that is missing from the array. From
    // 1 the run 1, 2, 3 is taken, so 4 is next. The flag tells the call that the values are
    // already sorted.
    EXPECT_EQ(4, a.GetNextUnusedValue(1, true));
    EXPECT_EQ(5, a.GetNextUnusedValue(5, true));
    EXPECT_EQ(8, a.GetNextUnusedValue(7, true));
    // UNDEFINED_INT is the largest int, so it may stand last in a sorted array.
    FillArray(a, {1, 2, UNDEFINED_INT});
    EXPECT_EQ(3, a.GetNextUnusedValue(1, true));
    FillArray(a, {7, 3, 2, 1, 4, 4});
    // Unsorted values with a duplicate: 2, 3 and 4 are taken, so the answer is 5.
    EXPECT_EQ(5, a.GetNextUnusedValue(2, false));
    EXPECT_EQ(8, a.GetNextUnusedValue(7, false));
    EXPECT_EQ(6, a.GetNextUnusedValue(6, false));
    EXPECT_EQ(9, KWIntArray().GetNextUnusedValue(9, true));
}

// One range given by start and count, whether undefined values are skipped, and the expected
// return value, minimum and maximum. Both results are 0 where the call returns false.
struct MinMaxCase {
    int start;
    int n;
    bool skip;
    bool result;
    int min;
    int max;
};

TEST(KWIntArray, GetMinMax)
{
    KWIntArray a;
    FillArray(a, {4, -2, UNDEFINED_INT, 9, 1});
    // Unless it is skipped, UNDEFINED_INT takes part as an ordinary number and wins as the
    // maximum. A count of -1 reaches to the end.
    const MinMaxCase cases[] = {
        {0, -1, false, true, -2, UNDEFINED_INT},
        {0, -1, true, true, -2, 9},
        {0, 2, false, true, -2, 4},
        {3, 10, false, true, 1, 9}, // clipped to the count
        {2, 1, true, false, 0, 0}, // only undefined values
        {5, -1, false, false, 0, 0},
        {1, 0, false, false, 0, 0},
    };
    for (const MinMaxCase& c : cases) {
        int mn = 0, mx = 0;
        EXPECT_EQ(c.result, a.GetMinMax(&mn, &mx, c.start, c.n, c.skip)) << c.start << "," << c.n;
        EXPECT_EQ(c.min, mn) << c.start << "," << c.n;
        EXPECT_EQ(c.max, mx) << c.start << "," << c.n;
    }
    int mx = 0;
    // Either result may be left out; here the minimum pointer is null.
    EXPECT_TRUE(a.GetMinMax(nullptr, &mx, 0, -1, false));
    EXPECT_EQ(UNDEFINED_INT, mx);
    EXPECT_FALSE(KWIntArray().GetMinMax(&mx, &mx));
    // the empty maximum of the skipping search is -2147483646
    FillArray(a, {INT_MIN, UNDEFINED_INT});
    int mn = 0;
    EXPECT_TRUE(a.GetMinMax(&mn, &mx, 0, -1, true));
    EXPECT_EQ(INT_MIN, mn);
    EXPECT_EQ(-2147483646, mx);
}

TEST(KWIntArray, SumMeanAddToAll)
{
    KWIntArray a;
    FillArray(a, {1, UNDEFINED_INT});
    // With true, one undefined value makes the whole sum undefined. The next call covers only the
    // first element and so gives 1.
    EXPECT_EQ(UNDEFINED_INT, a.Sum(0, -1, true));
    EXPECT_EQ(1, a.Sum(0, 1, true));
    EXPECT_EQ(INT_MIN, a.Sum(0, -1, false)); // wraps
    FillArray(a, {1, 2});
    EXPECT_FLOAT_EQ(1.5f, a.Mean(0, -1));
    EXPECT_FLOAT_EQ(2.0f, a.Mean(1, 1));
    // A start at or past the count leaves nothing to average, and the result is 0 rather than a
    // division by zero.
    EXPECT_EQ(0.0f, a.Mean(2, -1));
    EXPECT_EQ(0.0f, KWIntArray().Mean());
    EXPECT_EQ(0, KWIntArray().Sum());
    EXPECT_EQ(0, a.Sum(1, 0));

    FillArray(a, {1, UNDEFINED_INT, -3});
    // With true the undefined value is left as it is. With false it is treated as a number, so
    // adding 1 below turns it into INT_MIN.
    a.AddToAll(5, true);
    EXPECT_EQ((V{6, UNDEFINED_INT, 2}), ValuesOf(a));
    a.AddToAll(0, false);
    EXPECT_EQ((V{6, UNDEFINED_INT, 2}), ValuesOf(a));
    a.AddToAll(1, false);
    EXPECT_EQ((V{7, INT_MIN, 3}), ValuesOf(a));
}

TEST(KWIntArray, SetConsecutive)
{
    KWIntArray a;
    FillArray(a, {9, 9, 9, 9, 9}, 6);
    // Only the first three elements are overwritten; the count stays at 5, so the last two 9s
    // remain.
    a.SetConsecutive(3, 10);
    EXPECT_EQ((V{10, 11, 12, 9, 9}), ValuesOf(a));
    EXPECT_EQ(6, a.GetCapacity());
    // More values than the capacity of 6 raise the count and the capacity to exactly 8.
    a.SetConsecutive(8, 0);
    EXPECT_EQ(8, a.GetNum());
    EXPECT_EQ(8, a.GetCapacity());
    EXPECT_EQ(7, a.Get(7));
}

} // namespace
} // namespace kw_int_array_test
