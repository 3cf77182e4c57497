/*
 * Tests an array of four-number items, mainly its search. Two flags decide whether the third and
 * fourth numbers must match, and a last flag lets -1 stand for any geometry or part. The search
 * returns the first matching position or -1, so the order of the Add calls decides the results.
 * The storage test covers count, capacity, copying and release.
 */
#include "KWItemSpecArray.h"

#include <gtest/gtest.h>

namespace kw_item_spec_array_test {
namespace {

TEST(KWItemSpecArray, Find)
{
    KWItemSpecArray array;
    EXPECT_EQ(array.Find(KWItemSpec(7, 7, 1, -1), false, false, true), -1);
    // (third, fourth, geometry, part)
    array.Add(KWItemSpec(0, 0, 2, 5));
    array.Add(KWItemSpec(3, 4, 1, 5));
    array.Add(KWItemSpec(8, 9, 1, -1));
    array.Add(KWItemSpec(7, 7, 1, 6));
    EXPECT_EQ(array.GetNum(), 4);
    EXPECT_EQ(array.Get(1), KWItemSpec(3, 4, 1, 5));

    const KWItemSpec s(7, 7, 1, -1);
    // Item 0 fails on geometry 2. Item 1 has geometry 1, and the unset part of s accepts its part
    // 5.
    EXPECT_EQ(array.Find(s, false, false, true), 1);
    // Without the wildcard, part -1 must be matched literally, which skips item 1 and finds item
    // 2.
    EXPECT_EQ(array.Find(s, false, false, false), 2);
    EXPECT_EQ(array.Find(s, true, true, false), -1);
    EXPECT_EQ(array.Find(KWItemSpec(7, 7, 1, 6), true, true, false), 3);
    // Fourth number 8 differs from the stored 7. Clearing the second flag on the next line makes
    // item 3 match again.
    EXPECT_EQ(array.Find(KWItemSpec(7, 8, 1, 6), true, true, false), -1);
    EXPECT_EQ(array.Find(KWItemSpec(7, 8, 1, 6), true, false, false), 3);
    // An unset geometry id in the array matches any with wildcard.
    array.Add(KWItemSpec(0, 0, -1, 9));
    EXPECT_EQ(array.Find(KWItemSpec(0, 0, 4, 9), false, false, true), 4);
}

TEST(KWItemSpecArray, Storage)
{
    KWItemSpecArray array;
    array.Alloc(10, -1, true);
    EXPECT_EQ(array.GetAllocatedNum(), 10);
    EXPECT_EQ(array.GetNum(), 10);
    // Alloc with true has set the count to 10, so it must return to zero for Add to write at
    // position 0.
    array.SetCount(0);
    array.Add(KWItemSpec(1, 2, 3, 4));
    EXPECT_EQ(array.GetNum(), 1);
    EXPECT_EQ(array.Get(0), KWItemSpec(1, 2, 3, 4));

    KWItemSpecArray copy(array);
    EXPECT_EQ(copy.GetAllocatedNum(), 10);
    EXPECT_EQ(copy.Get(0), KWItemSpec(1, 2, 3, 4));
    // Shrinking from 10 slots to 3 must keep the one value in use.
    array.Realloc(3, 2, false);
    EXPECT_EQ(array.GetAllocatedNum(), 3);
    EXPECT_EQ(array.Get(0), KWItemSpec(1, 2, 3, 4));
    copy = array;
    EXPECT_EQ(copy.GetAllocatedNum(), 3);
    array.Free();
    EXPECT_EQ(array.GetAllocatedNum(), 0);
    EXPECT_EQ(array.Find(KWItemSpec(1, 2, 3, 4), true, true, false), -1);
}

} // namespace
} // namespace kw_item_spec_array_test
