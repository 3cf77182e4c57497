/*
 * Checks the double and float vectors of two and three components: memory layout, sentinel
 * constants, arithmetic, normalizing, angles and transforms by a 4x4 matrix. Most comparisons are
 * exact, so the tests also fix the order of operations and the rounding, not just the mathematical
 * result. Special inputs such as NaN, zero length and negative zero have defined results that are
 * pinned here too.
 */
#include "qen/Mat4d.h"
#include "qen/Undefined.h"
#include "qen/Vec2d.h"
#include "qen/Vec2f.h"
#include "qen/Vec3d.h"
#include "qen/Vec3f.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace vector_test {
namespace {

using qen::Mat4d;
using qen::Vec2d;
using qen::Vec2f;
using qen::Vec3d;
using qen::Vec3f;

TEST(PublicVector, PlainContiguousValues) {
    static_assert(sizeof(Vec3d) == 24 && sizeof(Vec3f) == 12 && sizeof(Vec2d) == 16 && sizeof(Vec2f) == 8,
                  "no padding, no heap data");
    static_assert(std::is_trivially_copyable<Vec3d>::value && std::is_trivially_copyable<Vec2f>::value, "values");
    std::vector<Vec3f> nodes(2, Vec3f(1, 2, 3));
    // Three floats lie between the x of one element and the x of the next, so a vector of nodes
    // can be read as one flat float array.
    EXPECT_EQ(&nodes[1].x() - &nodes[0].x(), 3);
    EXPECT_EQ(Vec3d(), Vec3d(0, 0, 0));
    EXPECT_EQ(Vec2f(), Vec2f(0, 0));
}

TEST(PublicVector, Sentinels) {
    EXPECT_EQ(qen::UNDEFINED_INT, 2147483647);
    EXPECT_EQ(qen::UNDEFINED_SIZE_T, SIZE_MAX);
    EXPECT_EQ(qen::UNDEFINED_DOUBLE, 1.7976931348623157e308);
    EXPECT_EQ(qen::UNDEFINED_FLOAT, 3.4028235e38f);
    // The undefined vector has the largest double in each component, so test against it rather
    // than against zero, which is a valid point.
    EXPECT_EQ(qen::UNDEFINED_VECTOR, Vec3d(DBL_MAX, DBL_MAX, DBL_MAX));
}

TEST(PublicVector, Arithmetic) {
    const Vec3d a(1, 2, 3), b(4, 5, 6);
    EXPECT_EQ(a + b, Vec3d(5, 7, 9));
    EXPECT_EQ(b - a, Vec3d(3, 3, 3));
    EXPECT_EQ(a * 2.0, Vec3d(2, 4, 6));
    EXPECT_EQ(b / 2.0, Vec3d(2, 2.5, 3));
    // Between two vectors * is the dot product, 4 + 10 + 18 = 32, and ^ is the cross product.
    EXPECT_EQ(a * b, 32.0);
    EXPECT_EQ(Vec3d::dot(a, b), 32.0);
    EXPECT_EQ(a ^ b, Vec3d(-3, 6, -3));
    EXPECT_EQ(Vec3d::cross(a, b), Vec3d(-3, 6, -3));
    EXPECT_EQ(Vec3f::cross(Vec3f(1, 2, 3), Vec3f(4, 5, 6)), Vec3f(-3, 6, -3));
    Vec3d c = a;
    (c += b) -= Vec3d(1, 1, 1);
    c *= 2.0;
    c /= 4.0;
    // From a + b: (5, 7, 9), less one is (4, 6, 8), doubled (8, 12, 16), divided by 4 (2, 3, 4).
    EXPECT_EQ(c, Vec3d(2, 3, 4));
    EXPECT_EQ(Vec3d(1, 2, 2).length(), 3.0);
    EXPECT_EQ(Vec3d(1, 2, 2).lengthSquared(), 9.0);
    Vec2d v(1, 1);
    v += Vec2d(2, 3);
    v *= 2.0;
    EXPECT_EQ(v, Vec2d(6, 8));
    EXPECT_EQ(v.length(), 10.0);
    EXPECT_EQ(v * Vec2d(1, 0), 6.0);
    EXPECT_EQ(Vec2f(3, 4) / 2.0f, Vec2f(1.5f, 2));
    EXPECT_EQ(Vec2f(3, 4) - Vec2f(1, 1), Vec2f(2, 3));
    // Division by zero is not tested: IEEE results follow.
    EXPECT_TRUE(std::isinf((Vec3d(1, 0, 0) / 0.0).x()));
    Vec3f s;
    s.set(1, 2, 3);
    s.z() = 9;
    EXPECT_EQ(s, Vec3f(1, 2, 9));
    EXPECT_NE(s, Vec3f(1, 2, 3));
}

TEST(PublicVector, Normalize) {
    Vec3d zero;
    EXPECT_FALSE(zero.normalize());
    EXPECT_EQ(zero, Vec3d(0, 0, 0));
    Vec3d nan(std::nan(""), 1, 2);
    EXPECT_FALSE(nan.normalize());
    // A NaN does not survive a failed normalize(): the vector is reset to zero, so the return
    // value is the only sign of failure.
    EXPECT_EQ(nan, Vec3d(0, 0, 0));
    Vec3d v(3, 0, 4);
    EXPECT_TRUE(v.normalize());
    EXPECT_EQ(v, Vec3d(3 * (1 / 5.0), 0, 4 * (1 / 5.0))); // times the reciprocal
    // Multiplying by the reciprocal gives 0.6000000000000001 here, not the 0.6 of a direct
    // division, so this line needs a tolerance.
    EXPECT_DOUBLE_EQ(v.x(), 0.6);
    Vec3f f(0, 0, -2);
    EXPECT_TRUE(f.normalize());
    EXPECT_EQ(f, Vec3f(0, 0, -1));
    Vec2f g(std::nanf(""), 0);
    EXPECT_FALSE(g.normalize());
    EXPECT_EQ(g, Vec2f(0, 0));
    Vec2d h(0, 5);
    EXPECT_TRUE(h.normalize());
    EXPECT_EQ(h, Vec2d(0, 1));
}

TEST(PublicVector, NaNNeverEqual) {
    const Vec3d v(std::nan(""), 0, 0);
    // Even one object compared with itself is unequal, so == cannot serve as an identity test.
    EXPECT_FALSE(v == v);
    EXPECT_TRUE(v != v);
    EXPECT_FALSE(Vec2f(std::nanf(""), 0) == Vec2f(std::nanf(""), 0));
}

TEST(PublicVector, Angle) {
    const double pi = 3.141592653589793;
    Vec3d x(1, 0, 0);
    EXPECT_EQ(x.angle(Vec3d(-2, 0, 0)), pi);
    EXPECT_EQ(x.angle(Vec3d(5, 0, 0)), 0.0);
    // A zero length gives the angle 0 instead of the NaN that dividing by it would produce.
    EXPECT_EQ(x.angle(Vec3d(0, 0, 0)), 0.0);
    EXPECT_EQ(x.angle(Vec3d(0, 1, 0)), std::acos(0.0));
    EXPECT_DOUBLE_EQ(x.angle(Vec3d(1, 1, 0)), pi / 4);

    Vec3f xf(1, 0, 0);
    EXPECT_EQ(xf.angle(Vec3f(-2, 0, 0)), 3.1415927f);
    EXPECT_EQ(xf.angle(Vec3f(5, 0, 0)), 0.0f);
    EXPECT_EQ(xf.angle(Vec3f()), 0.0f);
    EXPECT_EQ(xf.angle(Vec3f(0, 1, 0)), std::acos(0.0f));
    // Nearly parallel: k above the threshold gives exactly 0.
    EXPECT_EQ(x.angle(Vec3d(1, 1e-4, 0)), 0.0);
    // The cosine is about 0.99995 here against 0.999999995 above, so the threshold lies between
    // the two.
    EXPECT_GT(x.angle(Vec3d(1, 1e-2, 0)), 0.0);
    // Nearly opposite (k about -0.9999995): the constant pi, not the arc cosine.
    EXPECT_EQ(x.angle(Vec3d(-1, 1e-3, 0)), pi);
    EXPECT_EQ(xf.angle(Vec3f(-1, 1e-3f, 0)), 3.1415927f);
    EXPECT_EQ(xf.angle(Vec3f(1, 1e-3f, 0)), 0.0f);
    // At a cosine of about -0.99995 the arc cosine is used again, so the result falls below pi.
    EXPECT_LT(xf.angle(Vec3f(-1, 1e-2f, 0)), 3.1415927f);
}

TEST(PublicVector, Transforms) {
    const Mat4d t = Mat4d::fromTranslation(Vec3d(5, 6, 7));
    Vec3d p(1, 1, 1);
    p.transformPoint(t);
    EXPECT_EQ(p, Vec3d(6, 7, 8));
    Vec3d d(1, 1, 1);
    d.transformVector(t);
    EXPECT_EQ(d, Vec3d(1, 1, 1));

    // Row 3 is never read: no homogeneous division.
    Mat4d m(0, 1, 0, 10, -1, 0, 0, 20, 0, 0, 2, 30, 9, 9, 9, 9);
    Vec3d q(1, 2, 3);
    q.transformPoint(m);
    // With translation: 2 + 10 = 12, -1 + 20 = 19, 6 + 30 = 36. The vector below uses the same
    // rows without the last column and gives (2, -1, 6).
    EXPECT_EQ(q, Vec3d(12, 19, 36));
    Vec3d r(1, 2, 3);
    r.transformVector(m);
    EXPECT_EQ(r, Vec3d(2, -1, 6));

    // The float vector computes in double and narrows once per component.
    const Mat4d s = Mat4d::fromScaling(Vec3d(0.1, 0.1, 0.1));
    Vec3f f(3, 3, 3);
    f.transformPoint(s);
    EXPECT_EQ(f.x(), static_cast<float>(0.1 * 3.0));
    Vec3f g(1, 2, 3);
    g.transformVector(m);
    EXPECT_EQ(g, Vec3f(2, -1, 6));

    // No translation term at all, not an added zero: -0 stays -0.
    Vec3d nz(-0.0, -0.0, -0.0);
    nz.transformVector(Mat4d());
    // Adding +0 to -0 gives +0, which == cannot tell from -0; only the sign bit shows whether a
    // translation term crept in.
    EXPECT_TRUE(std::signbit(nz.x()) && std::signbit(nz.y()) && std::signbit(nz.z()));
    Vec3f nzf(-0.0f, -0.0f, -0.0f);
    nzf.transformVector(Mat4d());
    EXPECT_TRUE(std::signbit(nzf.x()) && std::signbit(nzf.y()) && std::signbit(nzf.z()));
}

} // namespace
} // namespace vector_test
