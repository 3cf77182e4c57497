// The quicksort template (direct and index mode), the binary searches and
// the plain sorts.

#include "KWSorter.h"
#include "KWString.h"
#include "KWValueSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace kw_sorter_test {
namespace {

// A key whose comparisons are counted, to see which passes a sort runs.
struct Counted {
    // The value that both comparisons look at; the counting happens in the KWSortCompare
    // specialisation below.
    int v;
};
// Globals, because the comparison functions are static and have no object to keep a tally in. A
// test sets both to 0 right before the sort it measures.
int g_greater = 0;
int g_less = 0;

} // namespace
} // namespace kw_sorter_test

// The comparison traits are specialised where the template lives.
template <>
struct KWSortCompare<kw_sorter_test::Counted> {
    using Counted = kw_sorter_test::Counted;
    // Used by the insertion pass, so its count measures that pass. The unnamed pointer carries the
    // component order for vector keys and has no meaning for this type.
    static bool Greater(const Counted& a, const Counted& b, const int*)
    {
        ++kw_sorter_test::g_greater;
        return a.v > b.v;
    }
    // Used while partitioning. A count of 0 after a sort therefore means that no partition ran.
    static bool Less(const Counted& a, const Counted& b, const int*)
    {
        ++kw_sorter_test::g_less;
        return a.v < b.v;
    }
};

namespace kw_sorter_test {
namespace {

typedef std::vector<int> V;

// Values n down to 1: each pair is in the wrong order, which makes the number of comparisons in an
// insertion sort predictable.
std::vector<Counted> Reversed(int n)
{
    std::vector<Counted> c(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        c[static_cast<size_t>(i)].v = n - i;
    return c;
}

TEST(KWSorter, ShortRangesGoStraightToInsertionPass)
{
    std::vector<Counted> c = Reversed(32);
    g_greater = g_less = 0;
    KWSorterTemplate<Counted> sorter;
    sorter.SetData(c.data());
    // Both bounds are inclusive, so this sorts 32 elements, the longest range that is not
    // partitioned.
    sorter.Sort(0, 31);
    EXPECT_EQ(0, g_less); // no partition
    // In reversed input each element is compared with all those before it: 0 + 1 + ... + 31 = 496.
    EXPECT_EQ(32 * 31 / 2, g_greater);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(i + 1, c[static_cast<size_t>(i)].v);

    // One element more crosses the threshold. The vector now has different storage, so the sorter
    // must be given the new pointer before it sorts again.
    c = Reversed(33);
    g_greater = g_less = 0;
    sorter.SetData(c.data());
    sorter.Sort(0, 32);
    EXPECT_GT(g_less, 0); // partitioned first
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(i + 1, c[static_cast<size_t>(i)].v);
}

TEST(KWSorter, HoarePartitionAroundMiddleElement)
{
    int data[3] = {3, 1, 2};
    KWSorterTemplate<int> sorter;
    sorter.SetData(data);
    // The pivot is the middle element, 1. The scans stop at 3 and 1 and swap them, then cross, and
    // the last index of the left part is returned: 0..0 on the left, 1..2 on the right.
    EXPECT_EQ(0, sorter.Partition(0, 2));
    EXPECT_EQ((V{1, 3, 2}), V(data, data + 3));

    int more[7] = {5, 9, 1, 4, 8, 2, 7};
    sorter.SetData(more);
    // Swapping 5 with 2 and then 9 with 4 gives 2, 4, 1 | 9, 8, 5, 7, so the left part ends at
    // index 2.
    const int split = sorter.Partition(0, 6); // pivot 4
    EXPECT_EQ(2, split);
    // Elements equal to the pivot may end up on either side, so both halves are checked with a
    // bound that includes 4. The pivot itself need not stand at the split.
    for (int i = 0; i <= split; ++i)
        EXPECT_LE(more[i], 4);
    for (int i = split + 1; i < 7; ++i)
        EXPECT_GE(more[i], 4);
}

TEST(KWSorter, InsertionSortKeepsEqualOrderInsideRange)
{
    double keys[5] = {2.0, 1.0, 2.0, 1.0, 0.0};
    int index[5] = {0, 1, 2, 3, 4};
    KWSorterTemplate<double> sorter;
    // In index mode the keys are read through the index array, and just the index entries move.
    sorter.SetIndex(keys, index);
    sorter.InsertionSort(1, 4); // position 0 is outside the range
    // Positions 1 to 4 refer to the keys 1, 2, 1, 0. Sorted that gives 4, then 1 before 3 because
    // equal keys keep their order, then 2.
    EXPECT_EQ((V{0, 4, 1, 3, 2}), V(index, index + 5));
    EXPECT_EQ(2.0, keys[0]); // keys untouched
}

TEST(KWSorter, SortIndicesLeavesKeys)
{
    const int keys[3] = {30, 10, 20};
    // The initial -1 entries show that the function fills in the starting indices itself; callers
    // need not prepare them.
    int idx[3] = {-1, -1, -1};
    KWSortIndices(keys, idx, 3);
    // Entry k is the index of the k-th smallest key: 10 is at 1, 20 at 2, 30 at 0.
    EXPECT_EQ((V{1, 2, 0}), V(idx, idx + 3));
    EXPECT_EQ(30, keys[0]);
    const float fk[4] = {2.5f, -1.0f, 0.0f, 2.0f};
    int fidx[4];
    KWSortIndices(fk, fidx, 4);
    EXPECT_EQ((V{1, 2, 3, 0}), V(fidx, fidx + 4));
    int untouched[1] = {7};
    KWSortIndices(keys, untouched, 0);
    EXPECT_EQ(7, untouched[0]);
}

// Input patterns that are hard on a quicksort in different ways. ReversedShape carries the longer
// name because Reversed is already a function in this namespace.
enum Shape { Sorted, ReversedShape, AllEqual, Random, FewValues, Organ };

std::vector<int> Make(Shape shape, int n)
{
    std::vector<int> v(static_cast<size_t>(n));
    // Seeded with a constant, so each call with the same shape and length returns the same data.
    std::mt19937 rng(99);
    for (int i = 0; i < n; ++i) {
        int x = 0;
        switch (shape) {
        case Sorted:
            x = i;
            break;
        case ReversedShape:
            x = n - i;
            break;
        case AllEqual:
            x = 5;
            break;
        case Random:
            // Shifts the range to -500000..499999 so that negative keys are covered.
            x = static_cast<int>(rng() % 1000000) - 500000;
            break;
        case FewValues:
            x = static_cast<int>(rng() % 3);
            break;
        case Organ:
            // Rises to the middle and falls again, so most values occur twice: with n = 10000,
            // 4999 stands at 4999 and at 5001.
            x = i < n / 2 ? i : n - i;
            break;
        }
        v[static_cast<size_t>(i)] = x;
    }
    return v;
}

class QuickSortShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(QuickSortShapes, BothQuicksortsAndIndexMode)
{
    // Far above the 32 elements handled by insertion alone, so partitioning really takes place.
    const int n = 10000;
    const std::vector<int> input = Make(GetParam(), n);
    std::vector<int> expect = input;
    std::sort(expect.begin(), expect.end());

    std::vector<int> a = input;
    KWQuickSort(a.data(), n);
    EXPECT_EQ(expect, a);

    std::vector<int> b = input;
    KWSorterTemplate<int> sorter;
    sorter.SetData(b.data());
    sorter.Sort(0, n - 1);
    EXPECT_EQ(expect, b);

    std::vector<double> d(input.begin(), input.end());
    std::vector<int> idx(static_cast<size_t>(n));
    KWSortIndices(d.data(), idx.data(), n);
    // Walks the keys in index order; the keys themselves must still be where they were.
    for (int i = 1; i < n; ++i)
        ASSERT_LE(d[static_cast<size_t>(idx[static_cast<size_t>(i - 1)])],
                  d[static_cast<size_t>(idx[static_cast<size_t>(i)])]);
    // The order check alone would pass if one index were repeated, so the sorted indices are also
    // compared with 0..n-1.
    std::vector<int> seen = idx;
    std::sort(seen.begin(), seen.end());
    std::vector<int> identity(static_cast<size_t>(n));
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(identity, seen); // a permutation

    std::vector<long> l(input.begin(), input.end());
    KWSortLongs(l.data(), n);
    EXPECT_TRUE(std::is_sorted(l.begin(), l.end()));
}

INSTANTIATE_TEST_SUITE_P(Shapes, QuickSortShapes,
                         ::testing::Values(Sorted, ReversedShape, AllEqual, Random, FewValues, Organ));

TEST(KWSorter, QuickSortRangeStaysInsideRange)
{
    std::vector<int> v = Make(Random, 200);
    // Make yields at most 499999, so this value would be moved if the sort reached to the left of
    // its first index.
    v[0] = 1000000; // greater than everything after it
    std::vector<int> expect = v;
    // std::sort excludes its end, while KWQuickSortRange includes its last index: 150 here and 149
    // below describe the same range.
    std::sort(expect.begin() + 10, expect.begin() + 150);
    KWQuickSortRange(v.data(), 10, 149);
    EXPECT_EQ(expect, v);
}

TEST(KWSorter, NaNsDoNotBreakTheSort)
{
    std::vector<float> v(500);
    std::mt19937 rng(3);
    // Each seventh element is a NaN. All ordered comparisons with it are false, so there is no
    // defined result to compare with; the test passes when the calls return.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = (i % 7 == 0) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(rng() % 100);
    KWSorterTemplate<float> sorter;
    sorter.SetData(v.data());
    sorter.Sort(0, 499); // terminates and stays in bounds
    std::vector<int> idx(500);
    KWSortIndices(v.data(), idx.data(), 500);
    SUCCEED();
}

TEST(KWSorter, EmptyAndSingleRanges)
{
    int one[1] = {4};
    KWQuickSort(one, 1);
    KWQuickSort(nullptr, 0);
    KWSortLongs(nullptr, 0);
    KWSorterTemplate<int> sorter;
    sorter.SetData(one);
    sorter.Sort(0, 0);
    // A last index below the first is an empty range, and the array behind it is not touched.
    sorter.Sort(3, 1);
    EXPECT_EQ(4, one[0]);
}

// One search: the inclusive range, the index expected or -1, and the position expected. On a miss
// the position is where the value would be inserted.
struct SearchCase {
    double value;
    int first;
    int last;
    int expect;
    int position;
};

TEST(KWSorter, BinarySearchTable)
{
    const double data[3] = {1.0, 2.0, 4.0};
    // The range limits the position too: 9 in 1..1 gives 2, one past the range, and 1 in 1..1
    // gives 1 although the array holds it at index 0.
    const SearchCase cases[] = {
        {3.0, 0, 2, -1, 2}, {4.0, 0, 2, 2, 2},  {0.5, 0, 2, -1, 0}, {1.0, 0, 2, 0, 0},
        {2.0, 0, 2, 1, 1},  {5.0, 0, 2, -1, 3}, {1.5, 2, 1, -1, 2}, // empty range: position = first
        {9.0, 1, 1, -1, 2}, {1.0, 1, 1, -1, 1},
    };
    for (const SearchCase& c : cases) {
        // No row expects -99, so a position that was not written is noticed.
        int pos = -99;
        EXPECT_EQ(c.expect, KWBinarySearch(data, c.value, c.first, c.last, &pos)) << c.value;
        EXPECT_EQ(c.position, pos) << c.value;
        const float fdata[3] = {1.0f, 2.0f, 4.0f};
        pos = -99;
        EXPECT_EQ(c.expect, KWBinarySearch(fdata, static_cast<float>(c.value), c.first, c.last, &pos)) << c.value;
        EXPECT_EQ(c.position, pos) << c.value;
    }
    int pos = -99;
    // Null data counts as a miss but still writes position 0, whatever the last index says. The
    // indexed search below behaves differently.
    EXPECT_EQ(-1, KWBinarySearch(static_cast<const double*>(nullptr), 1.0, 0, 5, &pos));
    EXPECT_EQ(0, pos);
    // The position pointer is optional.
    EXPECT_EQ(2, KWBinarySearch(data, 4.0, 0, 2, nullptr));
}

TEST(KWSorter, BinarySearchReturnsFirstMatchMet)
{
    const int v[7] = {1, 2, 2, 2, 2, 2, 3};
    int pos = -1;
    // The first probe, (0 + 6) / 2 = 3, already hits. The result is therefore a matching index but
    // not the lowest one, which would be 1.
    EXPECT_EQ(3, KWBinarySearch(v, 2, 0, 6, &pos));
    EXPECT_EQ(3, pos);
    EXPECT_EQ(-1, KWBinarySearch(v, 0, 0, 6, &pos));
    EXPECT_EQ(0, pos);
    EXPECT_EQ(-1, KWBinarySearch(v, 4, 0, 6, &pos));
    EXPECT_EQ(7, pos);
}

TEST(KWSorter, BinarySearchIndexed)
{
    const int values[5] = {10, 20, 30, 40, 50};
    const int identity[5] = {0, 1, 2, 3, 4};
    int pos = -99;
    // 35 belongs before 40, which stands at position 3.
    EXPECT_EQ(-1, KWBinarySearchIndexed(values, identity, 35, 0, 4, &pos));
    EXPECT_EQ(3, pos);
    EXPECT_EQ(2, KWBinarySearchIndexed(values, identity, 30, 0, 4, &pos));
    EXPECT_EQ(2, pos);

    const int unsorted[4] = {40, 10, 30, 20};
    // Read through this permutation the values are 10, 20, 30, 40, which is the ascending order
    // the search needs.
    const int perm[4] = {1, 3, 2, 0};
    // The value 40 is stored at index 0, but the search answers 3, its place in the permutation;
    // perm[3] leads back to the value.
    EXPECT_EQ(3, KWBinarySearchIndexed(unsorted, perm, 40, 0, 3, &pos)); // permutation position
    EXPECT_EQ(-1, KWBinarySearchIndexed(unsorted, perm, 25, 0, 3, &pos));
    EXPECT_EQ(2, pos);
    // With last = -1 the range is empty and the position is the first index.
    EXPECT_EQ(-1, KWBinarySearchIndexed(unsorted, perm, 5, 0, -1, &pos));
    EXPECT_EQ(0, pos);

    pos = -99;
    EXPECT_EQ(-1, KWBinarySearchIndexed(nullptr, perm, 1, 0, 3, &pos));
    EXPECT_EQ(-1, KWBinarySearchIndexed(values, nullptr, 1, 0, 3, &pos));
    EXPECT_EQ(-99, pos); // null arrays write no position
}

TEST(KWSorter, PlainSorts)
{
    const std::vector<int> input = {5, -1, 3, 3, 9, 0, -7, 2};
    std::vector<int> expect = input;
    std::sort(expect.begin(), expect.end());
    std::vector<int> a = input;
    KWBubbleSort(a.data(), 8);
    EXPECT_EQ(expect, a);
    // Starts again from the unsorted input, so that the insertion sort is not handed the result of
    // the bubble sort.
    a = input;
    KWInsertionSort(a.data(), 8);
    EXPECT_EQ(expect, a);
    std::vector<float> f = {2.5f, -1.0f, 0.0f, 2.5f, -3.0f};
    std::vector<float> g = f;
    KWBubbleSort(f.data(), 5);
    KWInsertionSort(g.data(), 5);
    EXPECT_EQ((std::vector<float>{-3.0f, -1.0f, 0.0f, 2.5f, 2.5f}), f);
    EXPECT_EQ(f, g);
    // Lengths of 1 and 0 have to leave the sorted values as they are.
    KWBubbleSort(a.data(), 1);
    KWInsertionSort(a.data(), 0);
    EXPECT_EQ(expect, a);
}

TEST(KWSorter, VectorOrderPicksComponentPriority)
{
    const KWVector keys[5] = {KWVector(1, 0, 2), KWVector(0, 5, 2), KWVector(9, 9, 1), KWVector(0, 1, 2),
                              KWVector(0, 5, 2)};
    int idx[5];
    // Component numbers in order of priority: z decides first, then x, then y.
    const int zxy[3] = {2, 0, 1};
    KWSortVectorIndices(keys, idx, 5, zxy);
    EXPECT_EQ(2, idx[0]); // smallest z
    EXPECT_EQ(3, idx[1]); // then x 0, y 1
    // The sort does not promise an order between equal keys, so both arrangements are accepted.
    EXPECT_TRUE((idx[2] == 1 && idx[3] == 4) || (idx[2] == 4 && idx[3] == 1)); // equal vectors
    EXPECT_EQ(0, idx[4]);
    // With x first, the vector with x = 9 moves from first to last, and the one with x = 1 stands
    // just before it.
    const int xyz[3] = {0, 1, 2};
    KWSortVectorIndices(keys, idx, 5, xyz);
    EXPECT_EQ(3, idx[0]);
    EXPECT_EQ(0, idx[3]);
    EXPECT_EQ(2, idx[4]);

    // many vectors in index mode against a reference ordering
    std::mt19937 rng(11);
    std::vector<KWVector> many(3000);
    // At most 4 * 4 * 50 = 800 different vectors for 3000 places, so duplicates and ties in z and
    // x are certain and the later components must decide.
    for (KWVector& v : many)
        v = KWVector(static_cast<double>(rng() % 4), static_cast<double>(rng() % 4), static_cast<double>(rng() % 50));
    std::vector<int> order(many.size());
    KWSortVectorIndices(many.data(), order.data(), static_cast<int>(many.size()), zxy);
    for (size_t i = 1; i < order.size(); ++i) {
        const KWVector& a = many[static_cast<size_t>(order[i - 1])];
        const KWVector& b = many[static_cast<size_t>(order[i])];
        // The trait is tested first and then the same order written out by hand, so an error in
        // the comparison itself cannot hide.
        ASSERT_FALSE(KWSortCompare<KWVector>::Greater(a, b, zxy)) << i;
        ASSERT_TRUE(a.z < b.z || (a.z == b.z && (a.x < b.x || (a.x == b.x && a.y <= b.y)))) << i;
    }
}

TEST(KWSorter, CoordinatePairs)
{
    const KWIntCoord2D keys[3] = {KWIntCoord2D(5, 1), KWIntCoord2D(1, 2), KWIntCoord2D(3, 1)};
    int idx[3];
    // With false y comes first and x breaks ties: (3,1), (5,1), (1,2).
    KWSortIntCoord2DIndices(keys, idx, 3, false); // y decides
    EXPECT_EQ((V{2, 0, 1}), V(idx, idx + 3));
    KWSortIntCoord2DIndices(keys, idx, 3, true);
    EXPECT_EQ((V{1, 2, 0}), V(idx, idx + 3));

    std::mt19937 rng(4);
    std::vector<KWIntCoord2D> many;
    for (int i = 0; i < 2000; ++i)
        many.emplace_back(static_cast<int>(rng() % 20), static_cast<int>(rng() % 20));
    std::vector<int> order(many.size());
    // With true the order is that of the type's own operator<, which the loop below uses as
    // reference. Only 400 different pairs exist, so equal keys occur.
    KWSortIntCoord2DIndices(many.data(), order.data(), static_cast<int>(many.size()), true);
    for (size_t i = 1; i < order.size(); ++i)
        ASSERT_FALSE(many[static_cast<size_t>(order[i])] < many[static_cast<size_t>(order[i - 1])]) << i;
}

TEST(KWSorter, StringsNullAndEmptyFirst)
{
    KWString s[6] = {KWString(L"pear"), KWString(),       KWString(L"apple"),
                     KWString(L""),     KWString(L"Zoo"), KWString(L"apple")};
    int idx[6];
    KWSortStringIndices(s, idx, 6);
    // The order between the null and the empty string is left open, so each of the first two
    // places may hold either.
    EXPECT_TRUE(s[idx[0]].IsNull() || s[idx[0]].IsEmpty());
    EXPECT_TRUE(s[idx[1]].IsNull() || s[idx[1]].IsEmpty());
    EXPECT_TRUE(s[idx[2]] == L"Zoo"); // upper case sorts before lower case
    EXPECT_EQ(4, idx[2]);
    EXPECT_EQ(0, idx[5]);
    EXPECT_TRUE(s[1].IsNull()); // keys untouched

    // Sorts the strings themselves this time, and the two equal ones must both survive.
    KWSortStrings(s, 6);
    EXPECT_TRUE(s[0].IsNull() || s[0].IsEmpty());
    EXPECT_TRUE(s[1].IsNull() || s[1].IsEmpty());
    EXPECT_TRUE(s[2] == L"Zoo");
    EXPECT_TRUE(s[3] == L"apple");
    EXPECT_TRUE(s[4] == L"apple");
    EXPECT_TRUE(s[5] == L"pear");

    std::vector<KWString> many;
    std::mt19937 rng(2);
    for (int i = 0; i < 500; ++i)
        many.push_back(KWString::FromInt(static_cast<int>(rng() % 1000)));
    KWSortStrings(many.data(), static_cast<int>(many.size()));
    for (size_t i = 1; i < many.size(); ++i)
        ASSERT_FALSE(many[i - 1] > many[i]) << i;
    // A single element needs no comparison, so the null pointer must not be read.
    KWSortStrings(nullptr, 1);
}

TEST(KWValueSet, IsSorted)
{
    const int a[3] = {1, 1, 2};
    const int b[2] = {2, 1};
    EXPECT_TRUE(KWIsSorted(a, 3));
    EXPECT_FALSE(KWIsSorted(b, 2));
    EXPECT_TRUE(KWIsSorted(b, 1));
    EXPECT_TRUE(KWIsSorted(nullptr, 0));
    // Read through the permutation, {2, 1} becomes 1, 2 and counts as sorted, although the plain
    // check above refuses it.
    const int perm[2] = {1, 0};
    EXPECT_TRUE(KWIsSortedIndexed(b, perm, 2));
    // Gives 2, 1, 1, so sorted values are reported as unsorted when the indices are out of order.
    const int backwards[3] = {2, 0, 1};
    EXPECT_FALSE(KWIsSortedIndexed(a, backwards, 3));
    // One element is sorted by definition, so neither null array may be read.
    EXPECT_TRUE(KWIsSortedIndexed(nullptr, nullptr, 1));
}

} // namespace
} // namespace kw_sorter_test
