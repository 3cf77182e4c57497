#include "KWBoundingBox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace {

static_assert(std::is_trivially_copyable<KWBoundingBox>::value, "plain value type");
static_assert(offsetof(KWBoundingBox, m_min) < offsetof(KWBoundingBox, m_max), "min before max");

TEST(KWBoundingBox, ConstructedAtOriginAndValid)
{
    KWBoundingBox box;
    EXPECT_TRUE(box.m_dirty);
    EXPECT_EQ(box.m_min, KWVector(0.0, 0.0, 0.0));
    EXPECT_EQ(box.m_max, KWVector(0.0, 0.0, 0.0));
    EXPECT_TRUE(box.IsValid());
}

TEST(KWBoundingBox, ResetGivesTheFloatEmptyValue)
{
    KWBoundingBox box;
    box.m_dirty = false;
    box.Reset();
    // The single-precision 1e30, not the double one.
    EXPECT_EQ(box.m_min.x, 1.0000000150474662e30);
    EXPECT_NE(box.m_min.x, 1e30);
    EXPECT_EQ(box.m_min, KWVector(1.0000000150474662e30, 1.0000000150474662e30, 1.0000000150474662e30));
    EXPECT_EQ(box.m_max, KWVector(-1.0000000150474662e30, -1.0000000150474662e30, -1.0000000150474662e30));
    EXPECT_FALSE(box.m_dirty) << "Reset leaves the marker alone";
    EXPECT_FALSE(box.IsValid());
}

TEST(KWBoundingBox, ValidityPerAxis)
{
    struct Case {
        KWVector min, max;
        bool valid;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{0, 0, 0}, {1, 2, 3}, true},
        {{1, 1, 1}, {1, 1, 1}, true}, // a point box
        {{2, 0, 0}, {1, 1, 1}, false},
        {{0, 2, 0}, {1, 1, 1}, false},
        {{0, 0, 2}, {1, 1, 1}, false},
        {{nan, 0, 0}, {1, 1, 1}, true}, // NaN compares false, so it passes
    };
    for (const Case& c : cases) {
        KWBoundingBox box;
        box.m_min = c.min;
        box.m_max = c.max;
        EXPECT_EQ(box.IsValid(), c.valid) << c.min.x << "," << c.min.y << "," << c.min.z;
    }
}

} // namespace
