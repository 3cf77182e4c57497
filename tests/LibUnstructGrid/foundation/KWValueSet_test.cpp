/*
 * Checks the helpers that treat plain int arrays as sorted sets: inserting in order, removing
 * duplicates, splitting into runs of equal values, and searching. KWInsertSorted is tested first
 * and then serves as the reference for KWSortUnique, so an error in it can surface in both places.
 * The array functions return a count, and tests with oversized, pre-filled outputs verify that
 * nothing behind that count is written. The indexed variants read the values through a
 * permutation, and two lookups, for loop edges and for the nth match, close the file.
 */
#include "KWValueSet.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <random>
#include <vector>

namespace kw_value_set_test {
namespace {

TEST(KWValueSet, InsertSorted)
{
    struct Case {
        std::vector<int> before; // count = size, capacity = size + 1 unless full
        int value;
        // With this flag a value already present is refused; without it the copy is inserted next
        // to its equal.
        bool unique;
        bool full;
        bool result;
        std::vector<int> after;
    };
    const Case cases[] = {
        {{10, 20, 30}, 25, false, false, true, {10, 20, 25, 30}},
        {{10, 20, 30}, 25, false, true, false, {10, 20, 30}},
        {{10, 20, 30}, 20, true, false, false, {10, 20, 30}},
        {{10, 20, 30}, 20, false, false, true, {10, 20, 20, 30}},
        {{10, 20, 30}, 5, true, false, true, {5, 10, 20, 30}},
        {{10, 20, 30}, 35, true, false, true, {10, 20, 30, 35}},
        {{10, 20, 30}, 30, true, false, false, {10, 20, 30}},
        {{10, 20, 30}, 10, true, false, false, {10, 20, 30}},
        {{10, 20, 30, 40}, 35, true, false, true, {10, 20, 30, 35, 40}},
        {{10, 20, 30, 40}, 15, true, false, true, {10, 15, 20, 30, 40}},
        {{10}, 10, false, false, true, {10, 10}},
        {{10}, 3, true, false, true, {3, 10}},
        {{}, 7, true, false, true, {7}},
    };
    for (const Case& c : cases) {
        std::vector<int> values = c.before;
        const int count = static_cast<int>(values.size());
        // The vector always has one physical slot more than count, even when the case claims a
        // full array through capacity. The slot either takes the shifted last element or is cut
        // off by the resize.
        values.push_back(-99);
        const int capacity = c.full ? count : count + 1;
        EXPECT_EQ(KWInsertSorted(values.data(), c.value, count, capacity, c.unique), c.result) << c.value;
        values.resize(static_cast<size_t>(c.result ? count + 1 : count));
        EXPECT_EQ(values, c.after) << c.value;
    }
    int one = 5;
    // A negative count is refused before anything is written.
    EXPECT_FALSE(KWInsertSorted(&one, 1, -1, 4, false));
    EXPECT_EQ(one, 5);
}

TEST(KWValueSet, InsertSortedBuildsASortedSet)
{
    std::vector<int> values(64);
    int count = 0;
    for (int i = 0; i < 200; ++i) {
        // 37 and 61 share no factor, so the first 61 steps produce each value from 0 to 60 once
        // and the other 139 are duplicates. The buffer of 64 never fills, so a refusal here can
        // only mean a duplicate.
        if (KWInsertSorted(values.data(), (i * 37) % 61, count, 64, true))
            ++count;
    }
    ASSERT_EQ(count, 61);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(values[i], i);
}

TEST(KWValueSet, SortUnique)
{
    const int values[] = {5, 3, 5, 1, 3};
    int out[5] = {};
    EXPECT_EQ(KWSortUnique(values, 5, out), 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{1, 3, 5}));
    // A null output asks for the number of distinct values alone.
    EXPECT_EQ(KWSortUnique(values, 5, nullptr), 3);
    EXPECT_EQ(KWSortUnique(values, 0, out), 0);
    EXPECT_EQ(KWSortUnique(nullptr, -1, out), 0);

    std::vector<int> reversed;
    for (int i = 449; i >= 0; --i)
        reversed.push_back(i);
    // -3 is new and 200 is a repeat, so 452 inputs leave 451 values. The last slot must keep its
    // -1.
    reversed.push_back(-3);
    reversed.push_back(200);
    std::vector<int> sorted(reversed.size(), -1);
    ASSERT_EQ(KWSortUnique(reversed.data(), static_cast<int>(reversed.size()), sorted.data()), 451);
    EXPECT_EQ(sorted[0], -3);
    for (int i = 0; i < 450; ++i)
        EXPECT_EQ(sorted[i + 1], i);
    EXPECT_EQ(sorted[451], -1);
}

// The buffer-growing insertion that KWSortUnique's result is defined by.
int ReferenceSortUnique(const int* values, int n, int* out)
{
    if (n < 1)
        return 0;
    std::vector<int> buffer(200);
    int count = 0;
    for (int i = 0; i < n; ++i) {
        // Growing has to come before the insertion: a full buffer would make KWInsertSorted return
        // false, which the loop takes for a duplicate.
        if (count == static_cast<int>(buffer.size()))
            buffer.resize(buffer.size() + 200);
        if (KWInsertSorted(buffer.data(), values[i], count, static_cast<int>(buffer.size()), true))
            ++count;
    }
    if (out)
        std::copy(buffer.begin(), buffer.begin() + count, out);
    return count;
}

TEST(KWValueSet, SortUniqueMatchesInsertingOneByOne)
{
    // The fixed seed makes each run test the same arrays, so a failing round can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 500; ++round) {
        const int n = static_cast<int>(random() % 700);
        // Small ranges give many duplicates and large ones few. Subtracting a third of the range
        // brings in negative values, and the cast to int has to happen before that subtraction.
        const int range = 1 + static_cast<int>(random() % 1000);
        std::vector<int> values(static_cast<size_t>(n));
        for (int& v : values)
            v = static_cast<int>(random() % static_cast<unsigned>(range)) - range / 3;
        // The extra slot and the fill value, which lies below any generated number, let the
        // whole-vector comparison also catch writes behind the result. The extra slot keeps data()
        // usable when n is 0.
        std::vector<int> expected(static_cast<size_t>(n) + 1, -12345);
        std::vector<int> actual(expected);
        ASSERT_EQ(KWSortUnique(values.data(), n, actual.data()),
                  ReferenceSortUnique(values.data(), n, expected.data()));
        ASSERT_EQ(actual, expected);
    }
}

TEST(KWValueSet, UniqueSortedAndRuns)
{
    const int values[] = {1, 1, 2, 2, 2, 7};
    int out[6] = {};
    EXPECT_EQ(KWUniqueSorted(values, 6, out), 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{1, 2, 7}));
    EXPECT_EQ(KWUniqueSorted(values, 6, nullptr), 3);
    EXPECT_EQ(KWUniqueSorted(values, 0, out), 0);
    // Unsorted input counts changes between neighbours.
    const int unsorted[] = {1, 2, 1};
    EXPECT_EQ(KWUniqueSorted(unsorted, 3, nullptr), 3);

    KWValueRun runs[6] = {};
    ASSERT_EQ(KWGetValueRuns(values, 6, runs), 3);
    // Value, first and last position, with last included: the 2s occupy positions 2 to 4.
    const int expected[3][3] = {{1, 0, 1}, {2, 2, 4}, {7, 5, 5}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(runs[r].value, expected[r][0]);
        EXPECT_EQ(runs[r].first, expected[r][1]);
        EXPECT_EQ(runs[r].last, expected[r][2]);
    }
    EXPECT_EQ(KWGetValueRuns(values, 0, runs), 0);
    ASSERT_EQ(KWGetValueRuns(values, 1, runs), 1);
    EXPECT_EQ(runs[0].value, 1);
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_EQ(runs[0].last, 0);
}

TEST(KWValueSet, IndexedFormsFollowThePermutation)
{
    const int values[] = {7, 2, 9, 2, 7};
    const int order[] = {1, 3, 0, 4, 2}; // 2, 2, 7, 7, 9
    int out[5] = {};
    EXPECT_EQ(KWUniqueSortedIndexed(values, order, 5, out), 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{2, 7, 9}));

    KWValueRun runs[5] = {};
    // Run bounds are positions in order, not in values. The run of 7s is 2 to 3, which stands for
    // values[0] and values[4].
    ASSERT_EQ(KWGetValueRunsIndexed(values, order, 5, runs), 3);
    EXPECT_EQ(runs[1].value, 7);
    EXPECT_EQ(runs[1].first, 2);
    EXPECT_EQ(runs[1].last, 3);
    EXPECT_EQ(runs[2].value, 9);
    EXPECT_EQ(runs[2].first, 4);
    EXPECT_EQ(runs[2].last, 4);

    // Without a permutation: the plain sequence.
    ASSERT_EQ(KWGetValueRunsIndexed(values, nullptr, 5, runs), 5);
    EXPECT_EQ(runs[3].value, 2);
    EXPECT_EQ(runs[3].first, 3);
}

TEST(KWValueSet, FindLoopEdge)
{
    const int loop[] = {1, 2, 3, 4};
    // Edge i joins loop[i] to the next node, and the last edge closes back to the start, so 4-1 is
    // edge 3. Direction does not matter; 1-3 is a diagonal and gives -1.
    EXPECT_EQ(KWFindLoopEdge(4, 1, loop, 4), 3);
    EXPECT_EQ(KWFindLoopEdge(1, 4, loop, 4), 3);
    EXPECT_EQ(KWFindLoopEdge(2, 3, loop, 4), 1);
    EXPECT_EQ(KWFindLoopEdge(3, 2, loop, 4), 1);
    EXPECT_EQ(KWFindLoopEdge(1, 3, loop, 4), -1);
    EXPECT_EQ(KWFindLoopEdge(1, 2, nullptr, 4), -1);
    EXPECT_EQ(KWFindLoopEdge(1, 2, loop, 0), -1);
    // A one-node loop closes on itself.
    EXPECT_EQ(KWFindLoopEdge(1, 1, loop, 1), 0);
}

TEST(KWValueSet, FindNthOccurrence)
{
    const int values[] = {7, 1, 7, 7};
    // Occurrences count from 1 while the result is a position from 0. Asking for occurrence 0, or
    // for more than exist, gives -1.
    EXPECT_EQ(KWFindNthOccurrence(values, 4, 7, 1), 0);
    EXPECT_EQ(KWFindNthOccurrence(values, 4, 7, 2), 2);
    EXPECT_EQ(KWFindNthOccurrence(values, 4, 7, 3), 3);
    EXPECT_EQ(KWFindNthOccurrence(values, 4, 7, 4), -1);
    EXPECT_EQ(KWFindNthOccurrence(values, 4, 7, 0), -1);
    EXPECT_EQ(KWFindNthOccurrence(values, 0, 7, 1), -1);
    EXPECT_EQ(KWFindNthOccurrence(values, 4, 5, 1), -1);

    const unsigned char bytes[] = {255, 3, 255};
    EXPECT_EQ(KWFindNthOccurrence(bytes, 3, static_cast<unsigned char>(255), 2), 2);
    EXPECT_EQ(KWFindNthOccurrence(bytes, 3, static_cast<unsigned char>(3), 2), -1);
}

} // namespace
} // namespace kw_value_set_test
