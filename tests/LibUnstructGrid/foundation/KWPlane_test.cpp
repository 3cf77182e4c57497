/*
 * Checks KWPlane, which holds a plane as a*x + b*y + c*z + d = 0, against results worked out by
 * hand. Planes are built from a point and a normal, from three points or from a polygon, then
 * measured, normalised, transformed, projected and intersected. The stored normal need not have
 * unit length, so Evaluate scales with it while GetDistance does not. Outputs are often filled
 * with 5, 7 or 9 beforehand, which shows whether a call has written them.
 */
#include "KWPlane.h"

#include "KWMatrix4.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace kw_plane_test {
namespace {

static_assert(KW_PLANE_XY.c == 1.0 && KW_PLANE_XY.a == 0.0, "compile-time constant");
// Rules out padding and a virtual table pointer, so a further data member or a first virtual
// function stops the build.
static_assert(sizeof(KWPlane) == 4 * sizeof(double), "four doubles");

const double kPi = 3.141592653589793;

// The default tolerance of 0 demands equal values, but -0.0 still equals 0.0, so the sign of a
// zero is not checked.
void expectPlane(const KWPlane& p, double a, double b, double c, double d, double tol = 0.0)
{
    EXPECT_NEAR(p.a, a, tol);
    EXPECT_NEAR(p.b, b, tol);
    EXPECT_NEAR(p.c, c, tol);
    EXPECT_NEAR(p.d, d, tol);
}

void expectNear(const KWVector& v, const KWVector& expected, double tol = 1e-15)
{
    EXPECT_NEAR(v.x, expected.x, tol);
    EXPECT_NEAR(v.y, expected.y, tol);
    EXPECT_NEAR(v.z, expected.z, tol);
}

TEST(KWPlane, Constants)
{
    expectPlane(KW_PLANE_XY, 0, 0, 1, 0);
    expectPlane(KW_PLANE_YZ, 1, 0, 0, 0);
    expectPlane(KW_PLANE_XZ, 0, 1, 0, 0);
}

TEST(KWPlane, SetAndDistances)
{
    KWPlane p;
    // The point comes first, then the normal. The normal of length 2 is stored with length 1, and
    // d is minus its dot product with the point: -(1 * 5) = -5.
    p.Set(KWVector(0, 0, 5), KWVector(0, 0, 2));
    expectPlane(p, 0, 0, 1, -5);
    EXPECT_EQ(p.GetDistance(KWVector(0, 0, 7)), 2.0);
    EXPECT_EQ(p.GetDistance(KWVector(0, 0, 0)), -5.0);
    // The offset has the opposite sign to d: the plane z = 5 has d = -5 and offset 5.
    EXPECT_EQ(p.GetOffset(), 5.0);
    KWVector foot;
    p.GetPointOnPlane(&foot);
    EXPECT_TRUE(foot == KWVector(0, 0, 5));

    KWPlane q;
    q.SetFromPoints(KWVector(0, 0, 0), KWVector(1, 0, 0), KWVector(0, 1, 0));
    expectPlane(q, 0, 0, 1, 0);
    // SetFromPoints keeps the raw cross product of the two edges, (2, 0, 0) x (0, 2, 0) = (0, 0,
    // 4). At height 1 Evaluate therefore gives 4, and GetDistance divides by the length 4 and
    // gives 1.
    q.SetFromPoints(KWVector(0, 0, 0), KWVector(2, 0, 0), KWVector(0, 2, 0));
    expectPlane(q, 0, 0, 4, 0);
    EXPECT_EQ(q.Evaluate(KWVector(0, 0, 1)), 4.0);
    EXPECT_EQ(q.GetDistance(KWVector(0, 0, 1)), 1.0);
    q.SetFromPoints(KWVector(1, 1, 3), KWVector(2, 1, 3), KWVector(1, 2, 3));
    expectPlane(q, 0, 0, 1, -3);

    // The points differ by (5, 5, 3), and the dot product with the stored normal (0, 0, 2) is 6.
    // The normal is not scaled to unit length first, and d has no effect.
    EXPECT_EQ(KWPlane(0, 0, 2, -4).GetNormalDisplacement(KWVector(0, 0, 1), KWVector(5, 5, 4)), 6.0);
    KWVector n;
    KWPlane(0, 3, 4, 1).GetNormal(&n);
    EXPECT_DOUBLE_EQ(n.y, 0.6);
    EXPECT_DOUBLE_EQ(n.z, 0.8);
}

TEST(KWPlane, ZeroNormal)
{
    // A zero normal describes no plane. Distances then come back as DBL_MAX, points and normals as
    // the zero vector, so callers can recognise the case without meeting a NaN.
    const KWPlane zero(0, 0, 0, 3);
    EXPECT_FALSE(zero.IsValid());
    EXPECT_EQ(zero.GetDistance(KWVector(1, 2, 3)), DBL_MAX);
    EXPECT_EQ(zero.GetOffset(), DBL_MAX);
    KWVector out(9, 9, 9);
    zero.GetPointOnPlane(&out);
    EXPECT_TRUE(out == KWVector(0, 0, 0));
    out = KWVector(9, 9, 9);
    zero.ProjectPoint(KWVector(1, 2, 3), &out);
    EXPECT_TRUE(out == KWVector(0, 0, 0));
    zero.GetNormal(&out);
    EXPECT_TRUE(out == KWVector(0, 0, 0));

    // Validity asks whether the normal differs from zero, not whether it is usable. The square of
    // 1e-300 underflows to 0, so a test on the squared length would reject this plane; NaN
    // compares unequal to zero and passes.
    EXPECT_TRUE(KWPlane(0, 0, 1e-300, 0).IsValid());
    EXPECT_TRUE(KWPlane(std::numeric_limits<double>::quiet_NaN(), 0, 0, 0).IsValid());
}

TEST(KWPlane, NormalizeFlipEqual)
{
    KWPlane p(0, 0, 2, -4);
    p.Normalize();
    expectPlane(p, 0, 0, 1, -2);
    // A zero normal cannot be scaled, so all four values stay, d included.
    KWPlane zero(0, 0, 0, 3);
    zero.Normalize();
    expectPlane(zero, 0, 0, 0, 3);
    p.Flip();
    expectPlane(p, -0.0, -0.0, -1, 2);

    // Planes compare as if scaled to unit normals: (3, 0, 4, 10) divided by 5 is (0.6, 0, 0.8, 2).
    // Orientation counts, so a flipped plane is a different one.
    EXPECT_TRUE(KWPlane(0, 0, 2, -4).IsEqual(KWPlane(0, 0, 1, -2)));
    EXPECT_FALSE(KWPlane(0, 0, 1, -2).IsEqual(KWPlane(0, 0, -1, 2)));
    EXPECT_FALSE(KWPlane(0, 0, 1, -2).IsEqual(KWPlane(0, 0, 1, -2.001)));
    EXPECT_TRUE(KWPlane(3, 0, 4, 10).IsEqual(KWPlane(0.6, 0, 0.8, 2)));
}

TEST(KWPlane, SetFromPolygon)
{
    const KWVector square[4] = {KWVector(0, 0, 1), KWVector(1, 0, 1), KWVector(1, 1, 1), KWVector(0, 1, 1)};
    KWPlane p(5, 5, 5, 5);
    EXPECT_TRUE(p.SetFromPolygon(square, 4));
    expectPlane(p, 0, 0, 1, -1);

    // Clockwise seen from +Z: the normal points away.
    const KWVector reversed[4] = {square[3], square[2], square[1], square[0]};
    EXPECT_TRUE(p.SetFromPolygon(reversed, 4));
    expectPlane(p, 0, 0, -1, 1);

    // Through the centroid of a tilted triangle.
    const KWVector tri[3] = {KWVector(1, 0, 0), KWVector(0, 1, 0), KWVector(0, 0, 1)};
    EXPECT_TRUE(p.SetFromPolygon(tri, 3));
    // The three normal components equal s, and the centroid is (1/3, 1/3, 1/3), so their dot
    // product is s and d is -s.
    const double s = 1.0 / std::sqrt(3.0);
    expectPlane(p, s, s, s, -s, 1e-15);

    const KWVector line[3] = {KWVector(0, 0, 0), KWVector(1, 1, 1), KWVector(2, 2, 2)};
    // Collinear points span no area and give no normal. The plane is refilled with 5 because a
    // refused polygon must clear all four values rather than keep earlier ones.
    p = KWPlane(5, 5, 5, 5);
    EXPECT_FALSE(p.SetFromPolygon(line, 3));
    expectPlane(p, 0, 0, 0, 0);

    p = KWPlane(5, 5, 5, 5);
    EXPECT_FALSE(p.SetFromPolygon(square, 0));
    expectPlane(p, 0, 0, 0, 0);
    EXPECT_FALSE(p.SetFromPolygon(nullptr, 3));
}

TEST(KWPlane, Transform)
{
    KWMatrix4 shift;
    shift.SetIdentity();
    shift.Translate(0, 0, 3);
    KWPlane p(0, 0, 1, -5);
    EXPECT_TRUE(p.Transform(shift));
    expectPlane(p, 0, 0, 1, -8);

    // +90° about Y maps Z to X.
    KWMatrix4 turn;
    turn.SetIdentity();
    turn.RotateTransposed(0, 1, 0, kPi / 2);
    KWPlane q(0, 0, 1, -5);
    // The plane z = 5 becomes x = 5. The tolerance is needed because the cosine of the rounded kPi
    // / 2 is not exactly zero.
    EXPECT_TRUE(q.Transform(turn));
    expectPlane(q, 1, 0, 0, -5, 1e-15);

    // A non-unit normal comes out normalised.
    KWPlane r(0, 0, 2, -10);
    EXPECT_TRUE(r.Transform(shift));
    expectPlane(r, 0, 0, 1, -8);

    KWMatrix4 flatten;
    flatten.SetIdentity();
    flatten.Scale(1, 1, 0);
    KWPlane collapsed(0, 0, 1, -5);
    // Scaling z by 0 leaves nothing of the normal (0, 0, 1), so the call returns false and clears
    // the plane.
    EXPECT_FALSE(collapsed.Transform(flatten));
    expectPlane(collapsed, 0, 0, 0, 0);
}

TEST(KWPlane, Projections)
{
    const KWPlane p(0, 0, 1, -5);
    KWVector out;
    p.ProjectPoint(KWVector(3, 4, 9), &out);
    expectNear(out, KWVector(3, 4, 5));
    p.ProjectPoint(KWVector(0, 0, 9), &out); // straight above the foot point
    EXPECT_TRUE(out == KWVector(0, 0, 5));

    out = KWVector(7, 7, 7);
    // A vector along the normal has no part within the plane. The call then returns false and
    // leaves the output alone, unlike ProjectPoint, which writes zeros for a zero normal.
    EXPECT_FALSE(p.ProjectVector(KWVector(0, 0, 3), &out));
    EXPECT_TRUE(out == KWVector(7, 7, 7));
    EXPECT_FALSE(p.ProjectVector(KWVector(0, 0, 0), &out));
    EXPECT_TRUE(p.ProjectVector(KWVector(1, 2, 3), &out));
    expectNear(out, KWVector(1, 2, 0));

    // Where the X axis is the normal itself, its projection vanishes and the Y axis takes its
    // place. For (1, 1, 0) the projection is (1, 0, 0) - 0.5 * (1, 1, 0) = (0.5, -0.5, 0), which
    // is not scaled to unit length.
    KWPlane(1, 0, 0, 0).GetProjectedXAxis(&out);
    EXPECT_TRUE(out == KWVector(0, 1, 0));
    KWPlane(0, 0, 1, 0).GetProjectedXAxis(&out);
    expectNear(out, KWVector(1, 0, 0));
    KWPlane(1, 1, 0, 0).GetProjectedXAxis(&out);
    expectNear(out, KWVector(0.5, -0.5, 0));
    KWPlane(0, 0, 0, 0).GetProjectedXAxis(&out);
    EXPECT_TRUE(out == KWVector(0, 1, 0));
    // A normal almost along X whose y is not zero by itself: nothing written.
    out = KWVector(7, 7, 7);
    KWPlane(1e10, 1e-55, 0, 0).GetProjectedXAxis(&out);
    EXPECT_TRUE(out == KWVector(7, 7, 7));
}

TEST(KWPlane, Intersect)
{
    KWVector point;
    KWVector direction;
    // The direction follows the cross product of the normals in call order: (0, 0, 1) x (1, 0, 0)
    // = (0, 1, 0).
    EXPECT_TRUE(KWPlane(0, 0, 1, 0).Intersect(KWPlane(1, 0, 0, -2), &point, &direction));
    expectNear(point, KWVector(2, 0, 0));
    EXPECT_TRUE(direction == KWVector(0, 1, 0));

    // The other two branches (direction along Z, along X).
    EXPECT_TRUE(KWPlane(1, 0, 0, -1).Intersect(KWPlane(0, 1, 0, -2), &point, nullptr));
    expectNear(point, KWVector(1, 2, 0));
    EXPECT_TRUE(KWPlane(0, 1, 0, -1).Intersect(KWPlane(0, 0, 1, -2), &point, &direction));
    expectNear(point, KWVector(0, 1, 2));
    EXPECT_TRUE(direction == KWVector(1, 0, 0));

    point = KWVector(7, 7, 7);
    direction = KWVector(7, 7, 7);
    // The normals (0, 0, 1) and (0, 0, 2) are parallel, so there is no single line and both
    // outputs must keep their 7s.
    EXPECT_FALSE(KWPlane(0, 0, 1, 0).Intersect(KWPlane(0, 0, 2, -3), &point, &direction));
    EXPECT_TRUE(point == KWVector(7, 7, 7));
    EXPECT_TRUE(direction == KWVector(7, 7, 7));

    // Unit-normal planes in general position: the point lies on both.
    KWPlane a;
    KWPlane b;
    a.Set(KWVector(1, 2, 3), KWVector(1, -2, 0.5));
    b.Set(KWVector(-4, 0, 1), KWVector(0.3, 1, 2));
    EXPECT_TRUE(a.Intersect(b, &point, &direction));
    // Set stores unit normals, so Evaluate gives the true distance here and one small bound suits
    // both planes.
    EXPECT_NEAR(a.Evaluate(point), 0.0, 1e-14);
    EXPECT_NEAR(b.Evaluate(point), 0.0, 1e-14);
    EXPECT_NEAR(direction.GetLength(), 1.0, 1e-15);
    EXPECT_NEAR(direction.Dot(KWVector(a.a, a.b, a.c)), 0.0, 1e-15);
    EXPECT_NEAR(direction.Dot(KWVector(b.a, b.b, b.c)), 0.0, 1e-15);
}

} // namespace
} // namespace kw_plane_test
