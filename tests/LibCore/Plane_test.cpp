/*
 * Checks planes given by Ax + By + Cz + D = 0, whose normal (A, B, C) keeps the length it was
 * given. Many cases use normals of length 2 or 3, so a missing division by the length shows up.
 * Degenerate input is followed through each query: the return value, the untouched output and the
 * assertion reported. AssertRecorder collects the text of failed assertions, and take() hands over
 * those since the previous call, so the order of queries and takes matters.
 */
#include "wvk/Plane.h"

#include "AssertRecorder.h"
#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace plane_test {
namespace {

using wvk::Mat4d;
using wvk::Plane;
using wvk::Vec3d;
using Exprs = std::vector<std::string>;

TEST(Plane, Construction) {
    expectPlane(Plane(), 0, 0, 0, 0);
    EXPECT_FALSE(Plane().isValid());
    // The components themselves are tested: the square of 1e-300 underflows to 0, so a test of the
    // squared length would call this plane invalid.
    EXPECT_TRUE(Plane(0, 0, 1e-300, 0).isValid());
    // D is minus the dot product of normal and point: -(2 * 2) = -4.
    expectPlane(Plane(Vec3d(1, 2, 3), Vec3d(0, 2, 0)), 0, 2, 0, -4);
    expectPlane(Plane(Vec3d(1, 2, 3), Vec3d(0, 0, 0)), 0, 0, 0, 0);
    // The order of the points sets the facing: (1, 0, 0) x (0, 1, 0) gives +z, and swapping the
    // last two would give -z.
    expectPlane(Plane(Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(0, 1, 0)), 0, 0, 1, 0);
    expectPlane(Plane(Vec3d(0, 0, 0), Vec3d(1, 1, 1), Vec3d(2, 2, 2)), 0, 0, 0, 0);

    Plane p(1, 2, 3, 4);
    // Unlike the constructors, which end up with a zero plane, the setters refuse collinear points
    // or a zero normal and keep the old coefficients.
    EXPECT_FALSE(p.setFromPoints(Vec3d(0, 0, 0), Vec3d(1, 1, 1), Vec3d(3, 3, 3)));
    EXPECT_FALSE(p.setFromPointAndNormal(Vec3d(1, 1, 1), Vec3d(0, 0, 0)));
    expectPlane(p, 1, 2, 3, 4);
    EXPECT_TRUE(p.setFromPoints(Vec3d(0, 0, 1), Vec3d(1, 0, 1), Vec3d(0, 1, 1)));
    expectPlane(p, 0, 0, 1, -1);

    const Plane copy(p);
    EXPECT_TRUE(copy == p);
    EXPECT_EQ(copy.refCount(), 0);
    Plane other;
    other = p;
    EXPECT_FALSE(other != p);
    other.flip();
    expectPlane(other, -0.0, -0.0, -1, 1);
    // Equality compares coefficients: the flipped plane covers the same points but faces the other
    // way, so it is unequal.
    EXPECT_TRUE(other != p);
    p.flip();
    EXPECT_TRUE(other == p);
}

TEST(Plane, SetWithZeroNormalReportsAndStores) {
    AssertRecorder rec;
    Plane p(1, 2, 3, 4);
    p.set(5, 6, 7, 8);
    expectPlane(p, 5, 6, 7, 8);
    EXPECT_TRUE(rec.take().empty());
    // The assertion reports the zero normal, yet the values are stored all the same.
    p.set(0, 0, 0, 5);
    EXPECT_EQ(rec.take(), Exprs{"!(A == 0.0 && B == 0.0 && C == 0.0)"});
    expectPlane(p, 0, 0, 0, 5);
}

TEST(Plane, Distances) {
    const Plane p(0, 0, 2, -4);
    EXPECT_EQ(p.distance(Vec3d(0, 0, 5)), 3.0);
    // Distances are signed and divided by the normal's length: (2 * 0 - 4) / 2 = -2, behind the
    // plane.
    EXPECT_EQ(p.distance(Vec3d(7, -3, 0)), -2.0);
    // Despite its name this is the plain value of the plane equation, 2 * 5 - 4 = 6, not the
    // square of the distance 3.
    EXPECT_EQ(p.distanceSquared(Vec3d(0, 0, 5)), 6.0);
    // The sign differs from distance(), which gives -2 for the origin.
    EXPECT_EQ(p.distanceToOrigin(), 2.0);
    expectVec(p.pointInPlane(), 0, 0, 2);
    expectVec(p.normal(), 0, 0, 2);
    // The point is the normal times -D / |n|^2: (3, 0, 4) * (-10 / 25).
    expectVec(Plane(3, 0, 4, 10).pointInPlane(), -1.2, 0, -1.6, 1e-15);
}

TEST(Plane, ZeroNormalReports) {
    AssertRecorder rec;
    // Constructing with a zero normal reports nothing, unlike set(); the first report below comes
    // from normal().
    const Plane p(0, 0, 0, 3);
    expectVec(p.normal(), 0, 0, 0);
    EXPECT_EQ(rec.take(), Exprs{"!normal.isZero()"});
    EXPECT_EQ(p.distanceToOrigin(), 0.0);
    EXPECT_EQ(p.distance(Vec3d(1, 1, 1)), 0.0);
    EXPECT_EQ(rec.take(), (Exprs{"factor > 0.0", "factor > 0.0"}));
    expectVec(p.pointInPlane(), 0, 0, 0);
    EXPECT_EQ(rec.take(), Exprs{"factor > 0.0"});
    // Nothing is divided here, so nothing is reported: the value is D = 3, and its sign alone puts
    // every point in front.
    EXPECT_EQ(p.distanceSquared(Vec3d(1, 1, 1)), 3.0);
    EXPECT_EQ(p.side(Vec3d(1, 1, 1)), Plane::FRONT);
    EXPECT_TRUE(rec.take().empty());

    Vec3d out(9, 9, 9);
    EXPECT_FALSE(p.projectVector(Vec3d(1, 0, 0), &out));
    expectVec(out, 9, 9, 9);
    EXPECT_EQ(rec.take(), Exprs{"!normal.isZero()"});
    EXPECT_FALSE(p.intersectLineSegment(Vec3d(0, 0, -1), Vec3d(0, 0, 1), &out));
    EXPECT_EQ(rec.take(), Exprs{"!normal.isZero()"});

    Plane moved(p);
    // Without a normal the plane cannot be mapped, so it stays as it was after two reports, the
    // same ones that normal() and pointInPlane() give.
    moved.transform(Mat4d::fromTranslation(Vec3d(1, 2, 3)));
    EXPECT_TRUE(moved == p);
    EXPECT_EQ(rec.take(), (Exprs{"!normal.isZero()", "factor > 0.0"}));
}

TEST(Plane, Side) {
    const Plane p(0, 0, 2, -4);
    EXPECT_EQ(p.side(Vec3d(0, 0, 2)), Plane::ON);
    EXPECT_EQ(p.side(Vec3d(0, 0, 3)), Plane::FRONT);
    EXPECT_EQ(p.side(Vec3d(0, 0, 1)), Plane::BACK);
    // NaN is neither above nor below 0, so it falls through to ON.
    EXPECT_EQ(p.side(Vec3d(0, 0, std::nan(""))), Plane::ON);

    // Wraps the points in a reference-counted array, kept alive by the handle until side() has
    // returned.
    const auto sideOf = [&p](const std::vector<Vec3d>& points) {
        const wvk::ref<wvk::Array<Vec3d>> array(new wvk::Array<Vec3d>(points));
        return p.side(*array);
    };
    EXPECT_EQ(sideOf({}), Plane::ON);
    EXPECT_EQ(sideOf({Vec3d(5, 5, 2), Vec3d(0, 0, 2)}), Plane::ON);
    // Points on the plane do not count towards a side; the others decide. Without any others, as
    // for an empty array, the answer is ON.
    EXPECT_EQ(sideOf({Vec3d(0, 0, 2), Vec3d(0, 0, 3)}), Plane::FRONT);
    EXPECT_EQ(sideOf({Vec3d(0, 0, 1), Vec3d(0, 0, 2)}), Plane::BACK);
    EXPECT_EQ(sideOf({Vec3d(0, 0, 1), Vec3d(0, 0, 2), Vec3d(0, 0, 3)}), Plane::BOTH);
    // The numeric values are pinned too, so reordering the enumerators fails here.
    EXPECT_EQ(Plane::FRONT, 0);
    EXPECT_EQ(Plane::BACK, 1);
    EXPECT_EQ(Plane::ON, 2);
    EXPECT_EQ(Plane::BOTH, 3);
}

TEST(Plane, IntersectPlanes) {
    struct Case {
        Plane a, b;
        // The direction is the cross product of the normals, a x b, so swapping the planes would
        // reverse it.
        Vec3d point, direction;
    };
    // One case for each coordinate that can be fixed to 0.
    const Case cases[] = {
        {Plane(0, 0, 1, 0), Plane(1, 0, 0, -1), Vec3d(1, 0, 0), Vec3d(0, 1, 0)},
        {Plane(1, 0, 0, -1), Plane(0, 1, 0, -2), Vec3d(1, 2, 0), Vec3d(0, 0, 1)},
        {Plane(0, 1, 0, -2), Plane(0, 0, 1, -3), Vec3d(0, 2, 3), Vec3d(1, 0, 0)},
    };
    for (const Case& c : cases) {
        Vec3d point, direction;
        ASSERT_TRUE(c.a.intersect(c.b, &point, &direction));
        expectVec(point, c.point.x(), c.point.y(), c.point.z());
        expectVec(direction, c.direction.x(), c.direction.y(), c.direction.z());
    }

    // An oblique pair: the point lies on both planes, the direction along both.
    const Plane a(1, 2, -1, 3), b(-2, 0.5, 4, -1);
    Vec3d point, direction;
    ASSERT_TRUE(a.intersect(b, &point));
    ASSERT_TRUE(a.intersect(b, &point, &direction));
    // distanceSquared() gives the value of the plane equation, which is 0 for a point on the
    // plane.
    EXPECT_NEAR(a.distanceSquared(point), 0, 1e-12);
    EXPECT_NEAR(b.distanceSquared(point), 0, 1e-12);
    EXPECT_NEAR(direction.length(), 1, 1e-15);
    EXPECT_NEAR(direction * a.normal(), 0, 1e-15);
    EXPECT_NEAR(direction * b.normal(), 0, 1e-15);

    point.set(7, 7, 7);
    // Parallel planes have no line in common, and identical ones no single line; both return false
    // and leave the point alone.
    EXPECT_FALSE(Plane(0, 0, 1, 0).intersect(Plane(0, 0, 2, -5), &point, &direction));
    EXPECT_FALSE(Plane(0, 0, 1, 0).intersect(Plane(0, 0, 1, 0), &point));
    expectVec(point, 7, 7, 7);

    AssertRecorder rec;
    // The point is required even when just the direction is wanted; the direction may be left out.
    EXPECT_FALSE(a.intersect(b, nullptr, &direction));
    EXPECT_EQ(rec.take(), Exprs{"point"});
}

TEST(Plane, IntersectLineSegment) {
    const Plane z0(0, 0, 1, 0);
    Vec3d hit(9, 9, 9);
    EXPECT_TRUE(z0.intersectLineSegment(Vec3d(0, 0, -1), Vec3d(0, 0, 1), &hit));
    expectVec(hit, 0, 0, 0);
    EXPECT_TRUE(z0.intersectLineSegment(Vec3d(1, 2, 4), Vec3d(3, 2, -4)));
    hit.set(9, 9, 9);
    // The segment ends before it reaches the plane; its extension beyond the ends does not count.
    EXPECT_FALSE(z0.intersectLineSegment(Vec3d(0, 0, 1), Vec3d(0, 0, 3), &hit));
    EXPECT_FALSE(z0.intersectLineSegment(Vec3d(0, 0, 1), Vec3d(5, 0, 1), &hit));
    // A segment lying in the plane has no single hit and is refused like any parallel one.
    EXPECT_FALSE(z0.intersectLineSegment(Vec3d(0, 0, 0), Vec3d(5, 0, 0), &hit));
    expectVec(hit, 9, 9, 9);
    // An end point on the plane counts as a hit, whether it is the end, as here, or the start, as
    // in the next case.
    EXPECT_TRUE(z0.intersectLineSegment(Vec3d(1, 1, 2), Vec3d(1, 2, 0), &hit));
    expectVec(hit, 1, 2, 0);
    EXPECT_TRUE(z0.intersectLineSegment(Vec3d(4, 1, 0), Vec3d(1, 2, 3), &hit));
    expectVec(hit, 4, 1, 0);
}

TEST(Plane, Projections) {
    const Plane z0(0, 0, 3, 0);
    Vec3d out(9, 9, 9);
    // With a normal of length 3 the part to remove is (3 / 9) * (0, 0, 3) = (0, 0, 1), which
    // leaves (1, 1, 0).
    EXPECT_TRUE(z0.projectVector(Vec3d(1, 1, 1), &out));
    expectVec(out, 1, 1, 0, 1e-15);
    out.set(9, 9, 9);
    // A vector along the normal would project to zero, which has no direction: the call fails and
    // the output keeps its value.
    EXPECT_FALSE(z0.projectVector(Vec3d(0, 0, 5), &out));
    EXPECT_FALSE(z0.projectVector(Vec3d(0, 0, 0), &out));
    expectVec(out, 9, 9, 9);

    const Plane p(0, 0, 2, -4);
    // The equation gives 2 * 10 - 4 = 16; divided by |n|^2 = 4 and times the normal, it moves the
    // point by 8 from z = 10 to 2.
    expectVec(p.projectPoint(Vec3d(3, -4, 10)), 3, -4, 2, 1e-15);
    expectVec(p.projectPoint(Vec3d(0, 0, 10)), 0, 0, 2);
    const Plane oblique(1, 1, 0, -2);
    expectVec(oblique.projectPoint(Vec3d(0, 0, 5)), 1, 1, 5, 1e-15);

    AssertRecorder rec;
    EXPECT_FALSE(z0.projectVector(Vec3d(1, 1, 1), nullptr));
    EXPECT_EQ(rec.take(), Exprs{"projectedVector"});
}

TEST(Plane, TransformAppliesTheMatrixItself) {
    Plane p(0, 0, 1, 0);
    p.transform(Mat4d::fromTranslation(Vec3d(0, 0, 3)));
    // The plane z = 0 moves up to z = 3, so D becomes -3.
    expectPlane(p, 0, 0, 1, -3);

    p = Plane(0, 0, 1, -1);
    p.transform(Mat4d::fromRotation(Vec3d(1, 0, 0), 3.141592653589793 / 2));
    // The quarter turn about x takes +z to -y: the normal becomes (0, -1, 0) and the point (0, 0,
    // 1) becomes (0, -1, 0), so D = -1.
    EXPECT_NEAR(p.A(), 0, 1e-15);
    EXPECT_NEAR(p.B(), -1, 1e-15);
    EXPECT_NEAR(p.C(), 0, 1e-15);
    EXPECT_NEAR(p.D(), -1, 1e-15);

    // A non-uniform scaling tilts the normal by the scaling, not its inverse.
    p = Plane(1, 1, 0, 0);
    p.transform(Mat4d::fromScaling(Vec3d(2, 1, 1)));
    // The normal (1, 1, 0) is multiplied by the scaling to (2, 1, 0); the inverse scaling would
    // give (0.5, 1, 0).
    expectPlane(p, 2, 1, 0, -0.0);

    // A normal mapped to zero leaves the plane as it was.
    p = Plane(0, 0, 1, -1);
    p.transform(Mat4d::fromScaling(Vec3d(1, 1, 0)));
    expectPlane(p, 0, 0, 1, -1);
}

} // namespace
} // namespace plane_test
