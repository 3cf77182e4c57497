/*
 * Tests a chained hash table of ints, filled through a bucket number given by the caller, and the
 * duplicate remover that groups values by remainder. The table tests set sizes with Init, fill
 * with Add and then walk the bucket chains, checking page sizes and entry counts along the way.
 * The duplicate remover is checked first on small hand-computed inputs, then against a plain
 * vector-based version on random data. Because results come out bucket by bucket, the order of the
 * output depends on the bucket count and is part of what is checked.
 */
#include "KWIntArray.h"
#include "KWIntHashTable.h"
#include "KWSorter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kw_int_hash_table_test {
namespace {

// Follows the links from the bucket's head to the null end, so the vector has the chain's own
// order: the most recently added value comes first.
std::vector<int> Chain(const KWIntHashTable& table, int bucket)
{
    std::vector<int> values;
    for (const KWIntHashTableEntry* entry = table.GetBucket(bucket); entry; entry = entry->next)
        values.push_back(entry->value);
    return values;
}

TEST(KWIntHashTable, InitPreparesPagesAndBuckets)
{
    KWIntHashTable table;
    EXPECT_EQ(table.GetNumBuckets(), 0);
    EXPECT_TRUE(table.GetPageSizes().empty());

    table.Init(25000, 100);
    // Entries live in pages of at most 10000, so 25000 gives two full pages and a last one of
    // 5000.
    EXPECT_EQ(table.GetPageSizes(), (std::vector<int>{10000, 10000, 5000}));
    EXPECT_EQ(table.GetNumBuckets(), 100);
    EXPECT_EQ(table.GetMaxEntries(), 25000);
    EXPECT_EQ(table.GetNumEntries(), 0);
    for (int b = 0; b < 100; ++b)
        EXPECT_EQ(table.GetBucket(b), nullptr);

    // Init on a table already in use replaces its pages and buckets. An exact multiple of the page
    // size must not leave an empty page behind.
    table.Init(10000, 1);
    EXPECT_EQ(table.GetPageSizes(), (std::vector<int>{10000}));
    // With no announced entries there is no page, yet the three buckets must exist and be empty.
    table.Init(0, 3);
    EXPECT_TRUE(table.GetPageSizes().empty());
    EXPECT_EQ(table.GetBucket(2), nullptr);

    table.Free();
    EXPECT_EQ(table.GetNumBuckets(), 0);
    EXPECT_EQ(table.GetMaxEntries(), 0);
    EXPECT_TRUE(table.GetPageSizes().empty());
}

TEST(KWIntHashTable, ChainsGrowAtTheHead)
{
    KWIntHashTable table;
    table.Init(10, 8);
    table.Add(5, 1);
    table.Add(5, 2);
    // Adding to another bucket between two additions to bucket 5 shows that the chains don't mix.
    table.Add(3, 9);
    table.Add(5, 3);
    EXPECT_EQ(Chain(table, 5), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(Chain(table, 3), (std::vector<int>{9}));
    EXPECT_TRUE(Chain(table, 0).empty());
    EXPECT_EQ(table.GetNumEntries(), 4);

    // The output is emptied first, keeping its buffer.
    KWIntArray out;
    // Sixteen slots are more than the three values need, so the buffer address and the grow step
    // of 5 must both survive the call.
    out.Alloc(16, 5, true);
    const int* buffer = out.GetDataPtr();
    ASSERT_TRUE(table.GetBucketValues(5, &out));
    EXPECT_EQ(out.GetNum(), 3);
    EXPECT_EQ(out.GetDataPtr(), buffer);
    EXPECT_EQ(out.GetGrowBy(), 5);
    EXPECT_EQ(std::vector<int>(buffer, buffer + 3), (std::vector<int>{3, 2, 1}));
    ASSERT_TRUE(table.GetBucketValues(0, &out));
    EXPECT_EQ(out.GetNum(), 0);
    // A null output is refused with false, even though bucket 5 has values.
    EXPECT_FALSE(table.GetBucketValues(5, nullptr));

    // A new Init starts again.
    table.Init(10, 8);
    EXPECT_TRUE(Chain(table, 5).empty());
    EXPECT_EQ(table.GetNumEntries(), 0);
    table.Add(5, 4);
    EXPECT_EQ(Chain(table, 5), (std::vector<int>{4}));
}

// More values than announced: the short last page is not overrun (the
// sanitizer build would report it); a new full page takes the rest.
TEST(KWIntHashTable, AddingPastTheAnnouncedCountStaysInBounds)
{
    KWIntHashTable table;
    table.Init(3, 2);
    // Pages of 3 and 10000 hold 10003 entries, fewer than 12005, so a third page is needed. Odd
    // values 1 to 12003 go to bucket 1, which makes 6002 of them with 12003 at the head.
    for (int i = 0; i < 12005; ++i)
        table.Add(i % 2, i);
    EXPECT_EQ(table.GetPageSizes(), (std::vector<int>{3, 10000, 10000}));
    EXPECT_EQ(table.GetNumEntries(), 12005);
    const std::vector<int> odd = Chain(table, 1);
    ASSERT_EQ(odd.size(), 6002u);
    EXPECT_EQ(odd.front(), 12003);
    EXPECT_EQ(odd.back(), 1);

    // Without any announced entries the table makes its own pages.
    table.Init(0, 1);
    table.Add(0, 42);
    EXPECT_EQ(table.GetPageSizes(), (std::vector<int>{10000}));
    EXPECT_EQ(Chain(table, 0), (std::vector<int>{42}));
}

TEST(KWIntHashTable, GetUniqueValues)
{
    const int values[] = {12, 2, 7, 2, 12};
    int out[5] = {};
    // 3 buckets: 12 -> 0, 7 -> 1, 2 -> 2.
    EXPECT_EQ(KWGetUniqueValues(values, 5, 3, out), 3);
    EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{12, 7, 2}));
    // 5 buckets (n): all in bucket 2, ascending.
    for (int buckets : {0, 5, 9, -1}) {
        // 12, 7 and 2 all leave remainder 2 when divided by 5. Bucket counts of 0, 9 and -1 must
        // act like n, which is 5 here.
        int all[5] = {};
        EXPECT_EQ(KWGetUniqueValues(values, 5, buckets, all), 3) << buckets;
        EXPECT_EQ(std::vector<int>(all, all + 3), (std::vector<int>{2, 7, 12})) << buckets;
    }
    // A null output asks for the count alone.
    EXPECT_EQ(KWGetUniqueValues(values, 5, 3, nullptr), 3);
    EXPECT_EQ(KWGetUniqueValues(values, 0, 3, out), 0);

    // Negative values land in a bucket of the table: -4 mod 3 -> bucket 2.
    const int mixed[] = {-4, 3, -4, 5, -1};
    int got[5] = {};
    EXPECT_EQ(KWGetUniqueValues(mixed, 5, 3, got), 4);
    // 3 is alone in bucket 0. -4, -1 and 5 share bucket 2 and come out sorted, so the negatives
    // precede 5.
    EXPECT_EQ(std::vector<int>(got, got + 4), (std::vector<int>{3, -4, -1, 5}));

    // Many values, including more than a page.
    std::vector<int> many;
    // 7919 shares no factor with 12000, so each run of 12000 steps visits every remainder once.
    // The largest product, 29999 * 7919, still fits an int.
    for (int i = 0; i < 30000; ++i)
        many.push_back((i * 7919) % 12000);
    std::vector<int> unique(many.size());
    EXPECT_EQ(KWGetUniqueValues(many.data(), static_cast<int>(many.size()), 64, unique.data()), 12000);
}

// The definition spelled out: chains per bucket (value mod B), newest first,
// each insertion-sorted and reduced to its runs, buckets in order.
int ReferenceGetUniqueValues(const int* values, int n, int bucketCount, int* out)
{
    if (n < 1)
        return 0;
    const int buckets = (bucketCount >= 1 && bucketCount < n) ? bucketCount : n;
    std::vector<std::vector<int>> chains(static_cast<size_t>(buckets));
    for (int i = 0; i < n; ++i) {
        // The remainder is used directly as an index, so this version needs non-negative values;
        // the random test draws no others.
        std::vector<int>& chain = chains[static_cast<size_t>(values[i] % buckets)];
        chain.insert(chain.begin(), values[i]);
    }
    int total = 0;
    for (std::vector<int>& chain : chains) {
        if (chain.empty())
            continue;
        KWInsertionSort(chain.data(), static_cast<int>(chain.size()));
        for (size_t i = 0; i < chain.size(); ++i) {
            // After sorting, equal values are neighbours, so a value is kept where it differs from
            // the one before it.
            if (i == 0 || chain[i] != chain[i - 1]) {
                if (out)
                    out[total] = chain[i];
                ++total;
            }
        }
    }
    return total;
}

TEST(KWIntHashTable, GetUniqueValuesMatchesItsDefinition)
{
    std::mt19937 random(99);
    for (int round = 0; round < 400; ++round) {
        const int n = static_cast<int>(random() % 300);
        const int range = 1 + static_cast<int>(random() % 500);
        // Gives -2 to 37, so zero, negative and too large counts occur as well as ordinary ones.
        const int bucketCount = static_cast<int>(random() % 40) - 2;
        std::vector<int> values(static_cast<size_t>(n));
        for (int& v : values)
            v = static_cast<int>(random() % static_cast<unsigned>(range));
        // The spare slot keeps the pointer non-null when n is 0. The -1 filling lets the full
        // comparison below detect writes past the unique values.
        std::vector<int> expected(static_cast<size_t>(n) + 1, -1);
        std::vector<int> actual(expected);
        ASSERT_EQ(KWGetUniqueValues(values.data(), n, bucketCount, actual.data()),
                  ReferenceGetUniqueValues(values.data(), n, bucketCount, expected.data()));
        ASSERT_EQ(actual, expected);
    }
}

} // namespace
} // namespace kw_int_hash_table_test
