#include "KWElementExpansion.h"

#include <gtest/gtest.h>

namespace {

struct CountedExpansion : KWElementExpansion {
    explicit CountedExpansion(int* deleted) : KWElementExpansion(0, 3), m_deleted(deleted) {}
    ~CountedExpansion() override { ++*m_deleted; }
    int* m_deleted;
};

TEST(KWElementExpansionData, HoldsExpansionsAndSizesItsTables)
{
    int deleted = 0;
    {
        KWElementExpansionData data(2);
        EXPECT_EQ(data.AddExpansion(new CountedExpansion(&deleted)), 0);
        EXPECT_EQ(data.AddExpansion(nullptr), 1);
        EXPECT_EQ(data.AddExpansion(new CountedExpansion(&deleted)), 2);
        EXPECT_EQ(data.GetNumExpansions(true), 3);
        EXPECT_EQ(data.GetNumExpansions(false), 2) << "null entries only with includeEmpty";
        EXPECT_EQ(data.GetExpansion(2)->GetSectionType(), 3);
        EXPECT_EQ(data.GetExpansion(3), nullptr);
        EXPECT_EQ(data.GetExpandedCoordinates(), nullptr) << "no table before Allocate";

        EXPECT_TRUE(data.Allocate(4, true));
        ASSERT_NE(data.GetExpandedCoordinates(), nullptr);
        EXPECT_EQ(data.GetExpandedCoordinates()->GetNum(), 8);
        EXPECT_EQ((*data.GetExpandedCoordinates())[7], KWVector(0, 0, 0));
        EXPECT_EQ(data.GetElementVectors()->GetNum(), 4);
        EXPECT_EQ((*data.GetElementVectors())[3], KWVector(0, 0, 0));
        EXPECT_EQ((*data.GetElementExpansionIndices())[3], -1);

        // A second call replaces the table (ASan reports a leaked first one).
        EXPECT_TRUE(data.Allocate(2, false));
        EXPECT_EQ(data.GetExpandedCoordinates()->GetNum(), 4);
    }
    EXPECT_EQ(deleted, 2) << "the destructor deletes every expansion";

    KWElementExpansionData noTable(0);
    EXPECT_TRUE(noTable.Allocate(3, true));
    EXPECT_EQ(noTable.GetExpandedCoordinates(), nullptr);

    KWElementExpansionData huge(1 << 16);
    EXPECT_FALSE(huge.Allocate(1 << 16, true)) << "a table past the array limit";
    EXPECT_EQ(huge.GetExpandedCoordinates(), nullptr);
}

} // namespace
