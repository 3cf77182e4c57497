/*
 * Checks an array of integer pairs that keeps its x and y values in two parallel columns. The
 * columns must agree in count after each operation, and the order is by x first, then by y.
 * Sorting and the removal of unset pairs are also run on random data against simple reference
 * versions that work on two plain int arrays. That comparison covers capacity, growth step and
 * spare elements as well as the pairs, so a change in how storage is handled fails too.
 */
#include "KWIntCoord2DArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

namespace kw_int_coord2_d_array_test {
namespace {

// std::pair compares its first member and then its second, the same order the array sorts by, so
// std::sort can produce the expected result.
typedef std::vector<std::pair<int, int>> Pairs;

KWIntCoord2DArray Make(std::initializer_list<std::pair<int, int>> pairs)
{
    KWIntCoord2DArray array;
    for (const auto& p : pairs)
        array.Add(KWIntCoord2D(p.first, p.second));
    return array;
}

// Each use also checks that both columns hold the same number of values.
Pairs Contents(const KWIntCoord2DArray& array)
{
    EXPECT_EQ(array.GetXArray().GetNum(), array.GetYArray().GetNum());
    Pairs pairs;
    for (int i = 0; i < array.GetNum(); ++i)
        pairs.emplace_back(array.Get(i).x, array.Get(i).y);
    return pairs;
}

TEST(KWIntCoord2DArray, Sort)
{
    KWIntCoord2DArray array = Make({{2, 1}, {1, 5}, {1, 3}});
    array.Sort(false);
    EXPECT_EQ(Contents(array), (Pairs{{1, 3}, {1, 5}, {2, 1}}));
    // The sorted columns are exact-size with automatic growth.
    EXPECT_EQ(array.GetAllocatedNum(), 3);
    EXPECT_EQ(array.GetYArray().GetCapacity(), 3);
    EXPECT_EQ(array.GetXArray().GetGrowBy(), -1);

    // Long runs of equal x with y in every order.
    KWIntCoord2DArray many;
    Pairs expected;
    // (i * 7) % 3 cycles through 0, 1, 2, so each x gets 100 pairs whose y values arrive
    // scattered.
    for (int i = 0; i < 300; ++i) {
        many.Add(KWIntCoord2D((i * 7) % 3, (i * 37) % 101));
        expected.emplace_back((i * 7) % 3, (i * 37) % 101);
    }
    std::sort(expected.begin(), expected.end());
    many.Sort(true);
    EXPECT_EQ(Contents(many), expected);
    EXPECT_TRUE(many.IsSorted());

    KWIntCoord2DArray one = Make({{4, 4}});
    // Alloc with false starts again at a count of 0, so the pair has to be added once more. A
    // single pair is never moved to new storage, which is why the capacity of 5 survives the sort.
    one.Alloc(5, 3, false);
    one.Add(KWIntCoord2D(4, 4));
    one.Sort(false);
    EXPECT_EQ(Contents(one), (Pairs{{4, 4}}));
    EXPECT_EQ(one.GetAllocatedNum(), 5);

    // Already sorted and checked first: left alone, capacity kept.
    KWIntCoord2DArray sorted;
    sorted.Alloc(8, -1, false);
    sorted.Add(KWIntCoord2D(1, 1));
    sorted.Add(KWIntCoord2D(1, 2));
    sorted.Sort(true);
    EXPECT_EQ(sorted.GetAllocatedNum(), 8);
    // Without the check the same sorted data goes through the full sort, and its capacity shrinks
    // from 8 to the count of 2.
    sorted.Sort(false);
    EXPECT_EQ(sorted.GetAllocatedNum(), 2);
    EXPECT_EQ(Contents(sorted), (Pairs{{1, 1}, {1, 2}}));

    KWIntCoord2DArray empty;
    empty.Sort(false);
    EXPECT_EQ(empty.GetNum(), 0);
    EXPECT_EQ(empty.GetAllocatedNum(), 0);
}

// Straightforward forms of Sort and RemoveUnset on the two columns: sort by x
// through a permutation, assign, then bubble equal-x neighbours into y order;
// remove unset pairs one by one from the end.
void ReferenceSort(KWIntArray& x, KWIntArray& y, bool checkFirst)
{
    const int n = x.GetNum();
    if (n == 0)
        return;
    if (checkFirst) {
        bool sorted = true;
        // The scan ends at the first pair that is greater than its successor; equal neighbours
        // count as sorted.
        for (int i = 1; i < n && sorted; ++i)
            sorted = KWIntCoord2D(x[i - 1], y[i - 1]) < KWIntCoord2D(x[i], y[i]) ||
                     KWIntCoord2D(x[i - 1], y[i - 1]) == KWIntCoord2D(x[i], y[i]);
        if (sorted)
            return;
    }
    // This return is needed for termination as well: with one element the pass loop below would
    // not run, everyPassExchanged would stay true and the outer loop would never end. It also
    // leaves the capacity untouched.
    if (n == 1)
        return;
    // The index array belongs to this function and is released below, once both columns are
    // rearranged.
    int* order = x.GetSortedIndices(true);
    KWIntArray sx;
    KWIntArray sy;
    // The last argument sets the count to n, so the elements can be assigned by index.
    sx.Alloc(n, -1, true);
    sy.Alloc(n, -1, true);
    for (int i = 0; i < n; ++i) {
        sx[i] = x[order[i]];
        sy[i] = y[order[i]];
    }
    x = sx;
    y = sy;
    delete[] order;
    // Each pass settles the largest y of a run further back, so k can shrink. A pass without an
    // exchange ends the work. If all passes exchanged, another round confirms the order: y values
    // 3, 2, 1 under one x become 2, 1, 3, then 1, 2, 3, and the next round finds nothing to swap.
    for (;;) {
        bool everyPassExchanged = true;
        for (int k = n - 1; k >= 1; --k) {
            bool exchanged = false;
            for (int j = 0; j < k; ++j) {
                // The x values are already in order, so swapping y between equal x is enough to
                // exchange whole pairs.
                if (x[j] == x[j + 1] && y[j] > y[j + 1]) {
                    std::swap(y[j], y[j + 1]);
                    exchanged = true;
                }
            }
            if (!exchanged) {
                everyPassExchanged = false;
                break;
            }
        }
        if (!everyPassExchanged)
            return;
    }
}

void ReferenceRemoveUnset(KWIntArray& x, KWIntArray& y)
{
    // Going from the end keeps the indices still to be visited valid, since Remove shifts only
    // later elements. Both columns lose the same index, which keeps the pairs together.
    for (int i = x.GetNum() - 1; i >= 0; --i) {
        if (x[i] < 0) {
            x.Remove(i, 1);
            y.Remove(i, 1);
        }
    }
}

// Count, capacity, growth step and every element of the capacity.
void ExpectSameColumn(const KWIntArray& actual, const KWIntArray& expected, const char* what)
{
    ASSERT_EQ(actual.GetNum(), expected.GetNum()) << what;
    // The capacities must match before the whole buffers are compared. A failed ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_EQ(actual.GetCapacity(), expected.GetCapacity()) << what;
    EXPECT_EQ(actual.GetGrowBy(), expected.GetGrowBy()) << what;
    const int* a = actual.GetDataPtr();
    const int* e = expected.GetDataPtr();
    EXPECT_EQ(std::vector<int>(a, a + actual.GetCapacity()), std::vector<int>(e, e + expected.GetCapacity())) << what;
}

// Random arrays with spare room, run both ways.
TEST(KWIntCoord2DArray, SortAndRemoveUnsetMatchTheStepwiseForms)
{
    std::mt19937 random(20240611);
    for (int round = 0; round < 3000; ++round) {
        // Small sizes, 0 to 11 pairs with 0 to 3 spare elements, and few distinct values make
        // empty arrays, full arrays and equal pairs frequent.
        const int n = static_cast<int>(random() % 12);
        const int spare = static_cast<int>(random() % 4);
        const int range = 1 + static_cast<int>(random() % 4);
        KWIntCoord2DArray array;
        array.Alloc(n + spare, round % 2 ? 3 : -1, false);
        // Both fill values lie outside the generated data, where x runs from -1 to 3 at most and y
        // from 0 to 5, so spare elements can be recognised. The fill has to come before the pairs
        // are added, or it would overwrite them.
        array.GetXArray().SetAll(-9);
        array.GetYArray().SetAll(90);
        for (int i = 0; i < n; ++i)
            array.AddNoGrow(
                KWIntCoord2D(static_cast<int>(random() % (range + 1)) - 1, static_cast<int>(random() % (range + 2))));

        for (bool checkFirst : {false, true}) {
            // Both versions start from their own copies, so the source array is unchanged for the
            // second setting and for the removal below.
            KWIntCoord2DArray sorted(array);
            KWIntArray x(array.GetXArray());
            KWIntArray y(array.GetYArray());
            sorted.Sort(checkFirst);
            ReferenceSort(x, y, checkFirst);
            ExpectSameColumn(sorted.GetXArray(), x, "sort x");
            ExpectSameColumn(sorted.GetYArray(), y, "sort y");
        }

        KWIntCoord2DArray cleaned(array);
        KWIntArray x(array.GetXArray());
        KWIntArray y(array.GetYArray());
        cleaned.RemoveUnset();
        ReferenceRemoveUnset(x, y);
        ExpectSameColumn(cleaned.GetXArray(), x, "remove x");
        ExpectSameColumn(cleaned.GetYArray(), y, "remove y");
        // Stopping after the first failing round keeps the output short.
        if (HasFailure())
            return;
    }
}

TEST(KWIntCoord2DArray, IsSorted)
{
    EXPECT_FALSE(Make({{1, 5}, {1, 3}}).IsSorted());
    // Equal pairs do not break the order, and y matters only where x is equal.
    EXPECT_TRUE(Make({{1, 3}, {1, 3}}).IsSorted());
    EXPECT_TRUE(Make({{1, 9}, {2, 0}}).IsSorted());
    EXPECT_FALSE(Make({{2, 0}, {1, 9}}).IsSorted());
    EXPECT_TRUE(Make({{5, 5}}).IsSorted());
    EXPECT_TRUE(KWIntCoord2DArray().IsSorted());
}

TEST(KWIntCoord2DArray, RemoveUnsetAndRemove)
{
    KWIntCoord2DArray array = Make({{-1, 0}, {3, 4}, {-1, -1}, {5, 6}});
    array.RemoveUnset();
    EXPECT_EQ(Contents(array), (Pairs{{3, 4}, {5, 6}}));
    // Only x decides.
    array = Make({{0, -1}, {-5, 2}});
    array.RemoveUnset();
    EXPECT_EQ(Contents(array), (Pairs{{0, -1}}));

    array = Make({{1, 1}, {2, 2}, {3, 3}, {4, 4}});
    array.Remove(1, 2);
    EXPECT_EQ(Contents(array), (Pairs{{1, 1}, {4, 4}}));
    // A count of -1 removes everything from index 1 on.
    array.Remove(1, -1);
    EXPECT_EQ(Contents(array), (Pairs{{1, 1}}));
}

TEST(KWIntCoord2DArray, UniqueAdditionsAndFind)
{
    KWIntCoord2DArray array = Make({{1, 2}});
    bool added = true;
    array.AddUnique(KWIntCoord2D(1, 2), &added);
    EXPECT_FALSE(added);
    EXPECT_EQ(array.GetNum(), 1);
    // (2, 1) and (1, 2) are different pairs, because x and y are not interchangeable.
    array.AddUnique(KWIntCoord2D(2, 1), &added);
    EXPECT_TRUE(added);
    array.AddUnique(KWIntCoord2D(2, 1));
    EXPECT_EQ(Contents(array), (Pairs{{1, 2}, {2, 1}}));

    bool anyAdded = true;
    // Both pairs are present already, yet the flag stays true. A caller who wants to learn whether
    // something was added has to set it to false first, as is done for the next call.
    array.AddUniqueArray(Make({{1, 2}, {2, 1}}), &anyAdded);
    EXPECT_TRUE(anyAdded);
    anyAdded = false;
    // The second (7, 7) meets the first one already added, so the argument's own repeats are
    // dropped too.
    array.AddUniqueArray(Make({{1, 2}, {7, 7}, {7, 7}}), &anyAdded);
    EXPECT_TRUE(anyAdded);
    EXPECT_EQ(Contents(array), (Pairs{{1, 2}, {2, 1}, {7, 7}}));
    // The array is its own argument; nothing is new, so it is not extended while it is being read.
    array.AddUniqueArray(array);
    EXPECT_EQ(array.GetNum(), 3);

    KWIntCoord2DArray roomy;
    roomy.Alloc(4, -1, false);
    roomy.AddNoGrow(KWIntCoord2D(3, 4));
    roomy.AddUniqueNoGrow(KWIntCoord2D(3, 4), &added);
    EXPECT_FALSE(added);
    anyAdded = false;
    roomy.AddUniqueArrayNoGrow(Make({{5, 6}, {3, 4}}), &anyAdded);
    EXPECT_TRUE(anyAdded);
    // The plain addition does not look for duplicates. It creates the second (3, 4) that the
    // searches below rely on.
    roomy.AddNoGrow(KWIntCoord2D(3, 4));
    EXPECT_EQ(Contents(roomy), (Pairs{{3, 4}, {5, 6}, {3, 4}}));
    EXPECT_EQ(roomy.GetAllocatedNum(), 4);

    EXPECT_EQ(roomy.Find(KWIntCoord2D(3, 4), 0), 0);
    // The start index itself is included, so a start of 1 or 2 finds the pair at 2, while a start
    // at or past the count of 3 gives -1.
    EXPECT_EQ(roomy.Find(KWIntCoord2D(3, 4), 1), 2);
    EXPECT_EQ(roomy.Find(KWIntCoord2D(3, 4), 2), 2);
    EXPECT_EQ(roomy.Find(KWIntCoord2D(3, 4), 3), -1);
    EXPECT_EQ(roomy.Find(KWIntCoord2D(3, 4), 10), -1);
    EXPECT_EQ(roomy.Find(KWIntCoord2D(4, 3), 0), -1);
    EXPECT_EQ(KWIntCoord2DArray().Find(KWIntCoord2D(3, 4), 0), -1);
}

TEST(KWIntCoord2DArray, ColumnsStorageAndCopies)
{
    KWIntCoord2DArray array;
    array.Alloc(10, -1, true);
    EXPECT_EQ(array.GetNum(), 10);
    EXPECT_EQ(array.GetXArray().GetCapacity(), 10);
    EXPECT_EQ(array.GetYArray().GetCapacity(), 10);
    EXPECT_EQ(array.GetYArray().GetNum(), 10);
    array.Set(3, KWIntCoord2D(30, 31));
    EXPECT_EQ(array.Get(3), KWIntCoord2D(30, 31));
    // Lowering the count affects both columns but keeps the capacity of 10.
    array.SetCount(4);
    EXPECT_EQ(array.GetNum(), 4);
    EXPECT_EQ(array.GetYArray().GetNum(), 4);

    // Changes through a column change the array.
    array.GetXArray()[0] = 99;
    EXPECT_EQ(array.Get(0).x, 99);

    KWIntCoord2DArray copy(array);
    EXPECT_TRUE(copy == array);
    // Changing the copy must leave the source alone, which shows that the columns are not shared.
    copy.Set(0, KWIntCoord2D(1, 1));
    EXPECT_FALSE(copy == array);
    EXPECT_TRUE(copy != array);
    copy = array;
    EXPECT_TRUE(copy == array);
    // Assignment takes over the capacity of 10 and not just the four pairs in use.
    EXPECT_EQ(copy.GetAllocatedNum(), 10);

    // The new size is below the count of 4, so the count is cut to 2 and the first pairs keep
    // their values.
    array.Realloc(2, -1, false);
    EXPECT_EQ(array.GetNum(), 2);
    EXPECT_EQ(array.GetYArray().GetCapacity(), 2);
    EXPECT_EQ(array.Get(0).x, 99);

    // Assigning an array without storage frees the target.
    copy = KWIntCoord2DArray();
    EXPECT_EQ(copy.GetNum(), 0);
    EXPECT_EQ(copy.GetAllocatedNum(), 0);
    array.Free();
    EXPECT_EQ(array.GetNum(), 0);
    EXPECT_EQ(array.GetYArray().GetCapacity(), 0);
}

} // namespace
} // namespace kw_int_coord2_d_array_test
