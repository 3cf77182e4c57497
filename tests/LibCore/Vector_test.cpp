/*
 * Pins down the memory layout, constants, arithmetic and normalisation of the vector types with
 * two, three and four components. Layout sizes are settled at compile time, the rest at run time.
 * Arithmetic can be compared exactly because small whole numbers and halves have exact binary
 * forms. Zero and NaN vectors get cases of their own, as they have no direction to normalise.
 */
#include "wvk/Matrix4.h"
#include "wvk/Vector2.h"
#include "wvk/Vector3.h"
#include "wvk/Vector4.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <type_traits>

namespace vector_test {
namespace {

using wvk::Vec2f;
using wvk::Vec3d;
using wvk::Vec3f;
using wvk::Vec4f;

TEST(Vector, ContiguousLayout) {
    static_assert(sizeof(Vec3f) == 3 * sizeof(float), "plain three floats");
    static_assert(sizeof(Vec3d) == 3 * sizeof(double), "plain three doubles");
    static_assert(sizeof(Vec2f) == 2 * sizeof(float), "plain two floats");
    static_assert(sizeof(Vec4f) == 4 * sizeof(float), "plain four floats");
    static_assert(sizeof(wvk::Vec2i) == 2 * sizeof(int) && sizeof(wvk::Vec2ui) == 2 * sizeof(unsigned), "pairs");
    static_assert(std::is_trivially_copyable<Vec3d>::value, "copied as bytes by arrays");
    Vec3f v[2] = {Vec3f(1, 2, 3), Vec3f(4, 5, 6)};
    EXPECT_EQ(v[0].ptr()[2], 3.0f);
    // Three floats past the first vector begins the second, so an array of vectors can be read as
    // one flat run of floats.
    EXPECT_EQ(v[0].ptr() + 3, v[1].ptr());
}

TEST(Vector, Constants) {
    EXPECT_EQ(Vec3f::ZERO, Vec3f(0, 0, 0));
    EXPECT_EQ(Vec3f::Z_AXIS, Vec3f(0, 0, 1));
    EXPECT_EQ(Vec3d::ZERO, Vec3d(0, 0, 0));
    // The marker is the largest finite value rather than NaN, so it can be found with ==.
    EXPECT_EQ(Vec3d::UNDEFINED, Vec3d(DBL_MAX, DBL_MAX, DBL_MAX));
    EXPECT_EQ(Vec3f::UNDEFINED.x(), FLT_MAX);
}

TEST(Vector, Arithmetic) {
    const Vec3d a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, Vec3d(5, 7, 9));
    EXPECT_EQ(b - a, Vec3d(3, 3, 3));
    EXPECT_EQ(a * 2.0, Vec3d(2, 4, 6));
    EXPECT_EQ(2.0 * a, Vec3d(2, 4, 6));
    EXPECT_EQ(b / 2.0, Vec3d(2, 2.5, 3));
    EXPECT_EQ(-a, Vec3d(-1, -2, -3));
    // Between two vectors * is the dot product, 4 + 10 + 18 = 32, and ^ is the cross product,
    // whose x is 2*6 - 3*5 = -3.
    EXPECT_EQ(a * b, 32.0);
    EXPECT_EQ(a ^ b, Vec3d(-3, 6, -3));
    EXPECT_EQ(Vec3d::cross(a, b), Vec3d(-3, 6, -3));
    EXPECT_EQ(Vec3d::X_AXIS ^ Vec3d::Y_AXIS, Vec3d::Z_AXIS);
    // c runs through (5, 7, 9), (4, 6, 8), (8, 12, 16) and ends at (2, 3, 4).
    Vec3d c = a;
    c += b;
    c -= Vec3d(1, 1, 1);
    c *= 2.0;
    c /= 4.0;
    EXPECT_EQ(c, Vec3d(2, 3, 4));
    EXPECT_EQ(Vec3d(3, 0, 4).length(), 5.0);
    EXPECT_EQ(Vec3d(3, 0, 4).lengthSquared(), 25.0);
    EXPECT_EQ(Vec3d(1, 1, 1).pointDistance(Vec3d(4, 1, 5)), 5.0);
    EXPECT_EQ(Vec2f(3, 4).length(), 5.0f);
    EXPECT_EQ(Vec2f(1, 2) * Vec2f(3, 4), 11.0f);
    EXPECT_EQ(Vec4f(1, 2, 3, 4) * Vec4f(1, 1, 1, 1), 10.0f);
    EXPECT_EQ(Vec4f(Vec3f(1, 2, 3), 1).xyz(), Vec3f(1, 2, 3));
    EXPECT_EQ(Vec3d(Vec3f(0.1f, 0, 0)).x(), static_cast<double>(0.1f));
}

TEST(Vector, NormalizeZeroesWhatHasNoDirection) {
    Vec3d v(3, 0, 4);
    EXPECT_TRUE(v.normalize());
    EXPECT_DOUBLE_EQ(v.x(), 0.6); // 3 * (1 / 5): multiplied by the reciprocal
    EXPECT_EQ(v.y(), 0.0);
    EXPECT_DOUBLE_EQ(v.z(), 0.8);
    Vec3d zero;
    EXPECT_FALSE(zero.normalize());
    EXPECT_EQ(zero, Vec3d::ZERO);
    // A test for zero length alone would let this through, because NaN compares unequal to 0.
    Vec3f nan(std::nanf(""), 1, 0);
    EXPECT_FALSE(nan.normalize());
    EXPECT_EQ(nan, Vec3f::ZERO);
    Vec2f v2(0, 2);
    EXPECT_TRUE(v2.normalize());
    EXPECT_EQ(v2, Vec2f(0, 1));
    // Starts as true so that the false afterwards proves the call wrote to it.
    bool ok = true;
    EXPECT_EQ(Vec3d().getNormalized(&ok), Vec3d::ZERO);
    EXPECT_FALSE(ok);
}

TEST(Vector, NaNNeverEqual) {
    const Vec3d v(std::nan(""), 0, 0);
    EXPECT_FALSE(v == v);
    EXPECT_TRUE(v != v);
    EXPECT_EQ(Vec3d(0.0, 0, 0), Vec3d(-0.0, 0, 0));
}

} // namespace
} // namespace vector_test
