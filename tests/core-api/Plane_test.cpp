/*
 * Checks qen::Plane, held as A, B, C, D with A*x + B*y + C*z + D = 0 and a normal (A, B, C) that
 * need not have unit length. The tests cover building planes, distances and projections, ray hits
 * and transforms, and what happens when the normal is or becomes zero. expectPlane and expectVec
 * compare the results, and AssertRecorder collects the reported checks.
 */
#include "qen/Mat4d.h"
#include "qen/Plane.h"
#include "qen/Ray.h"
#include "qen/Vec3d.h"

#include "AssertRecorder.h"
#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace plane_test {
namespace {

using qen::Plane;
using qen::Ray;
using qen::Vec3d;
using Exprs = std::vector<std::string>;

Ray makeRay(const Vec3d& origin, const Vec3d& direction) {
    Ray ray;
    ray.setOrigin(origin);
    ray.setDirection(direction);
    return ray;
}

TEST(PublicPlane, ZeroNormalConstructorKeepsDSetDropsIt) {
    AssertRecorder rec;
    const Plane constructed(0, 0, 0, 5);
    expectPlane(constructed, 0, 0, 0, 5);
    EXPECT_FALSE(constructed.isValid());

    Plane p(1, 2, 3, 4);
    p.set(0, 0, 0, 5);
    // Setting a zero normal clears D too, where the constructor kept the 5; neither is reported.
    expectPlane(p, 0, 0, 0, 0);
    EXPECT_TRUE(rec.take().empty());
    p.set(0, 0, 2, -4);
    expectPlane(p, 0, 0, 2, -4);
    EXPECT_TRUE(p.isValid());
    expectPlane(Plane(), 0, 0, 0, 0);
}

TEST(PublicPlane, FactoriesAndComparison) {
    // D is minus normal times point: -(0*1 + 0*2 + 2*3) = -6.
    expectPlane(Plane::createFromPointAndNormal(Vec3d(1, 2, 3), Vec3d(0, 0, 2)), 0, 0, 2, -6);
    expectPlane(Plane::createFromPointAndNormal(Vec3d(1, 2, 3), Vec3d(0, 0, 0)), 0, 0, 0, 0);
    expectPlane(Plane::createFromPoints(Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(0, 1, 0)), 0, 0, 1, 0);
    expectPlane(Plane::createFromPoints(Vec3d(0, 0, 0), Vec3d(1, 1, 1), Vec3d(2, 2, 2)), 0, 0, 0, 0);

    Plane p(1, 2, 3, 4);
    // Unlike the factories, which return an all-zero plane, the failing setters leave the plane as
    // it was.
    EXPECT_FALSE(p.setFromPoints(Vec3d(0, 0, 0), Vec3d(1, 1, 1), Vec3d(2, 2, 2)));
    EXPECT_FALSE(p.setFromPointAndNormal(Vec3d(0, 0, 0), Vec3d(0, 0, 0)));
    expectPlane(p, 1, 2, 3, 4);

    Plane copy(p);
    EXPECT_TRUE(copy == p);
    p.set(1, 2, 3, 5);
    EXPECT_TRUE(copy != p);
    copy = p;
    EXPECT_TRUE(copy == p);
}

TEST(PublicPlane, Queries) {
    const Plane p(0, 0, 2, -4);
    // The normal has length 2: (2*5 - 4) / 2 = 3. The 6 below equals 2*5 - 4 without that
    // division.
    EXPECT_EQ(p.distance(Vec3d(0, 0, 5)), 3.0);
    EXPECT_EQ(p.distanceSquared(Vec3d(0, 0, 5)), 6.0);
    expectVec(p.normal(), 0, 0, 2);
    expectVec(p.pointInPlane(), 0, 0, 2);
    expectVec(p.projectPoint(Vec3d(3, 4, -7)), 3, 4, 2, 1e-15);

    Vec3d out(9, 9, 9);
    EXPECT_TRUE(p.projectVector(Vec3d(1, 1, 1), &out));
    expectVec(out, 1, 1, 0, 1e-15);
    // No in-plane part: the zero vector is written.
    out.set(9, 9, 9);
    EXPECT_FALSE(p.projectVector(Vec3d(0, 0, 5), &out));
    expectVec(out, 0, 0, 0);

    AssertRecorder rec;
    EXPECT_FALSE(p.projectVector(Vec3d(1, 1, 1), nullptr));
    EXPECT_EQ(rec.take(), Exprs{"projectedVector"});
}

TEST(PublicPlane, RayIntersect) {
    const Plane z2(0, 0, 1, -2);
    double t = 0;
    Vec3d point;
    const Ray fromAbove = makeRay(Vec3d(0, 0, 5), Vec3d(0, 0, -1));
    ASSERT_TRUE(z2.rayIntersect(fromAbove, &t));
    EXPECT_EQ(t, 3.0);
    ASSERT_TRUE(z2.rayIntersect(fromAbove, &point));
    expectVec(point, 0, 0, 2);

    // Behind the origin counts, with a negative distance.
    const Ray away = makeRay(Vec3d(0, 0, 0), Vec3d(0, 0, -1));
    ASSERT_TRUE(z2.rayIntersect(away, &t));
    // From z = 0 heading down, z = 2 lies 2 behind the start.
    EXPECT_EQ(t, -2.0);
    ASSERT_TRUE(z2.rayIntersect(away, &point));
    expectVec(point, 0, 0, 2);
    // The cast picks the overload, as a plain nullptr would fit both pointer types. The hit is
    // still answered when no distance is wanted.
    EXPECT_TRUE(z2.rayIntersect(away, static_cast<double*>(nullptr)));

    // Parallel: the distance stays unwritten, the point lies at DBL_MAX along the ray.
    const Ray parallel = makeRay(Vec3d(0, 1, 0), Vec3d(1, 0, 0));
    t = 7;
    EXPECT_FALSE(z2.rayIntersect(parallel, &t));
    EXPECT_EQ(t, 7.0);
    EXPECT_FALSE(z2.rayIntersect(parallel, &point));
    expectVec(point, DBL_MAX, 1, 0);

    // The normal need not be of unit length; the distance is along the unit direction.
    ASSERT_TRUE(Plane(0, 0, 4, -8).rayIntersect(makeRay(Vec3d(0, 0, 0), Vec3d(0, 3, 4)), &t));
    // The direction has length 5; its unit z is 0.8, and z = 2 is reached at 2 / 0.8 = 2.5.
    EXPECT_DOUBLE_EQ(t, 2.5);

    AssertRecorder rec;
    EXPECT_FALSE(Plane(0, 0, 0, 1).rayIntersect(fromAbove, &t));
    EXPECT_EQ(rec.take(), Exprs{"!normal.isZero()"});
}

TEST(PublicPlane, TransformUsesTheMatrixItself) {
    Plane p(0, 0, 1, 0);
    EXPECT_TRUE(p.transform(qen::Mat4d::fromTranslation(Vec3d(0, 0, 3))));
    expectPlane(p, 0, 0, 1, -3);

    p = Plane(1, 1, 0, -2);
    EXPECT_TRUE(p.transform(qen::Mat4d::fromScaling(Vec3d(2, 1, 1))));
    // The normal (1, 1, 0) goes through the matrix as a plain vector and becomes (2, 1, 0); D is
    // then -(2*2 + 1*1) = -5.
    EXPECT_EQ(p.A(), 2.0);
    EXPECT_EQ(p.B(), 1.0);
    EXPECT_EQ(p.C(), 0.0);
    // Through the transformed point (2, 1, 0).
    EXPECT_NEAR(p.D(), -5.0, 1e-14);

    p = Plane(0, 0, 1, -1);
    // Flattening z turns the normal (0, 0, 1) into zero, so the transform is refused and the plane
    // kept.
    EXPECT_FALSE(p.transform(qen::Mat4d::fromScaling(Vec3d(1, 1, 0))));
    expectPlane(p, 0, 0, 1, -1);
}

} // namespace
} // namespace plane_test
