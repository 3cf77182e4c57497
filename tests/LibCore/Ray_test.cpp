/*
 * Exercises ray picking against triangles, quads, boxes, planes, points and lines, together with
 * the distance filter that accepts or rejects a hit. Distances are filtered as squares, so a
 * filter built from 2 to 3 holds 4 to 9. Point and line tests also need pixel size information on
 * the ray, which turns a size in pixels into a pick radius; without it they miss. Several tests
 * reuse one ray and change its origin, filter or pixel information between checks, so the order of
 * those calls matters. Output vectors are preset to 9 where a miss must leave them unwritten.
 */
#include "wvk/Ray.h"

#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace ray_test {
namespace {

using wvk::BoundingBox;
using wvk::DistanceFilter;
using wvk::Mat4d;
using wvk::Plane;
using wvk::Ray;
using wvk::Vec3d;
using Ranges = std::vector<DistanceFilter::Range>;

// The setter normalises the direction, so callers may pass a vector of another length; (3, 0, 4)
// ends up as (0.6, 0, 0.8).
Ray makeRay(const Vec3d& origin, const Vec3d& direction) {
    Ray ray;
    ray.setOrigin(origin);
    ray.setDirection(direction);
    return ray;
}

// Leaves isPerspective, nearDistance and viewDirection at their defaults, so the pick radius is
// the same at every depth: pixelSize * sizeInPixels / 2.
Ray::PixelSizeInfo orthographic(double pixelSize, double sizeInPixels) {
    Ray::PixelSizeInfo info;
    info.pixelSize = pixelSize;
    info.pointAndLineSizeInPixels = sizeInPixels;
    return info;
}

// A right triangle in the plane z = 0 with its right angle at the origin; its hypotenuse is the
// line x + y = 1.
const Vec3d A(0, 0, 0), B(1, 0, 0), C(0, 1, 0);

TEST(DistanceFilter, ClampValue) {
    // Values from 1e308 upwards snap to DBL_MAX, which stands for an open end, while 9.9e307 is
    // kept. Negative values and NaN become 0, so a clamped bound is a usable number.
    const std::pair<double, double> cases[] = {
        {0.0, 0.0},       {2.5, 2.5},         {9.9e307, 9.9e307},
        {1e308, DBL_MAX}, {DBL_MAX, DBL_MAX}, {HUGE_VAL, DBL_MAX},
        {-1.0, 0.0},      {-HUGE_VAL, 0.0},   {std::numeric_limits<double>::quiet_NaN(), 0.0}};
    for (const auto& c : cases) EXPECT_EQ(DistanceFilter::clampValue(c.first), c.second) << c.first;
}

TEST(DistanceFilter, RangesAreSquaredAndClamped) {
    EXPECT_EQ(DistanceFilter::fromDistanceRange(2, 3).ranges(), (Ranges{{4, 9}}));
    // The lower bound is clamped before it is squared: -1 gives 0, not 1.
    EXPECT_EQ(DistanceFilter::fromDistanceRange(-1, DBL_MAX).ranges(), (Ranges{{0, DBL_MAX}}));
    // Squaring overflows into the open end.
    EXPECT_EQ(DistanceFilter::fromDistanceRange(1e200, 1e300).ranges(), (Ranges{{DBL_MAX, DBL_MAX}}));
    // A range whose end lies before its start yields no range at all, which is a filter that
    // accepts nothing.
    EXPECT_TRUE(DistanceFilter::fromDistanceRange(3, 2).ranges().empty());

    DistanceFilter f;
    EXPECT_FALSE(f.contains(0));
    // The pair {5, 4} is dropped as reversed, -3 is raised to 0 and HUGE_VAL becomes DBL_MAX. The
    // remaining ranges keep the order given and are not sorted. These bounds are taken as squared
    // already, so nothing is squared here.
    f.setRanges({{1, 2}, {5, 4}, {-3, 0.5}, {7, HUGE_VAL}});
    EXPECT_EQ(f.ranges(), (Ranges{{1, 2}, {0, 0.5}, {7, DBL_MAX}}));
    // Both ends of a range belong to it, as 1 and 2 show for the range {1, 2}; 3 falls in a gap.
    EXPECT_TRUE(f.contains(1));
    EXPECT_TRUE(f.contains(2));
    EXPECT_FALSE(f.contains(3));
    EXPECT_TRUE(f.contains(1e300));
    // Feeding a filter its own ranges must leave them intact, so the setter has to cope with an
    // argument that may refer to the data it replaces.
    f.setRanges(f.ranges());
    EXPECT_EQ(f.ranges(), (Ranges{{1, 2}, {0, 0.5}, {7, DBL_MAX}}));

    // The same holds for one element of the filter's own list: it must survive the list being cut
    // down to it.
    f.setRange(f.ranges()[2]);
    EXPECT_EQ(f.ranges(), (Ranges{{7, DBL_MAX}}));
    f.setRange({2, 1});
    EXPECT_TRUE(f.ranges().empty());
}

TEST(DistanceFilter, IntersectionAndScale) {
    DistanceFilter f;
    f.setRanges({{0, 4}, {9, 16}, {25, DBL_MAX}});
    // Each range is cut against 3 to 30: {0, 4} leaves {3, 4}, {9, 16} lies inside, and the open
    // end of the last one is cut at 30.
    EXPECT_EQ(f.intersection(DistanceFilter::Range(3, 30)).ranges(), (Ranges{{3, 4}, {9, 16}, {25, 30}}));
    // 5 to 8 lies wholly in the gap between 4 and 9.
    EXPECT_EQ(f.intersection(DistanceFilter::Range(5, 8)).ranges(), Ranges{});

    DistanceFilter g;
    g.setRanges({{10, 26}, {1, 2}});
    // The result follows the order of f, although g lists its upper range first. {0, 4} meets {1,
    // 2}; {9, 16} and {25, DBL_MAX} both meet {10, 26}.
    EXPECT_EQ(f.intersection(g).ranges(), (Ranges{{1, 2}, {10, 16}, {25, 26}}));
    // A default filter has no ranges, so intersecting with it from either side leaves nothing. It
    // does not act as "accept everything".
    EXPECT_TRUE(f.intersection(DistanceFilter()).ranges().empty());
    EXPECT_TRUE(DistanceFilter().intersection(g).ranges().empty());

    // The factor applies to distances, so the squared bounds grow by 2 * 2 = 4: 9 becomes 36 and
    // 25 becomes 100. The open end stays at DBL_MAX.
    f.scale(2);
    EXPECT_EQ(f.ranges(), (Ranges{{0, 16}, {36, 64}, {100, DBL_MAX}}));
}

TEST(Ray, Defaults) {
    const Ray ray;
    expectVec(ray.origin(), 0, 0, 0);
    expectVec(ray.direction(), 0, 0, -1);
    // Negative zero compares equal to zero, so the sign bit has to be tested apart. It matters
    // because the debug text below prints it as -0.
    EXPECT_TRUE(std::signbit(ray.direction().x()));
    EXPECT_TRUE(std::signbit(ray.direction().y()));
    EXPECT_EQ(ray.distanceFilter(), nullptr);
    EXPECT_EQ(ray.pixelSizeInfo(), nullptr);
    EXPECT_EQ(ray.debugString().toStdWString(), L"Ray:  origin: x=0 y=0 z=0 direction: x=-0 y=-0 z=-1");
    EXPECT_EQ(makeRay(Vec3d(1.5, -2, 1e7), Vec3d(3, 0, 4)).debugString().toStdWString(),
              L"Ray:  origin: x=1.5 y=-2 z=1e+07 direction: x=0.6 y=0 z=0.8");

    const Ray::PixelSizeInfo info;
    EXPECT_FALSE(info.isPerspective);
    EXPECT_EQ(info.pixelSize, 1.0);
    EXPECT_EQ(info.nearDistance, 0.0);
    EXPECT_TRUE(info.viewDirection.isZero());
    EXPECT_EQ(info.pointAndLineSizeInPixels, 1.0);
}

TEST(Ray, DirectionIsNormalised) {
    Ray ray;
    ray.setDirection(Vec3d(0, 0, 2));
    expectVec(ray.direction(), 0, 0, 1);
    // A zero vector cannot be normalised; it has to stay zero rather than turn into NaN.
    ray.setDirection(Vec3d(0, 0, 0));
    expectVec(ray.direction(), 0, 0, 0);

    // With no direction nothing is hit.
    ray.setOrigin(Vec3d(0.2, 0.2, 5));
    ray.setPixelSizeInfo(orthographic(1, 1));
    EXPECT_FALSE(ray.triangleIntersect(A, B, C));
    EXPECT_FALSE(ray.quadIntersect(A, B, Vec3d(1, 1, 0), C));
    EXPECT_FALSE(ray.boxIntersect(BoundingBox(Vec3d(0, 0, 0), Vec3d(1, 1, 1))));
    EXPECT_FALSE(ray.planeIntersect(Plane(0, 0, 1, 0)));
    // This segment runs straight through the ray's origin at (0.2, 0.2, 5) and is still a miss.
    EXPECT_FALSE(ray.lineIntersect(Vec3d(-1, 0.2, 5), Vec3d(1, 0.2, 5)));
}

TEST(Ray, CopiesOwnTheirAttachments) {
    Ray ray = makeRay(Vec3d(1, 2, 3), Vec3d(1, 0, 0));
    ray.setDistanceFilter(DistanceFilter::fromDistanceRange(0, 2));
    ray.setPixelSizeInfo(orthographic(0.5, 3));

    Ray copy(ray);
    // The reference count belongs to the object and is not copied with its contents.
    EXPECT_EQ(copy.refCount(), 0);
    // Both attachments of the original are replaced after the copy, so the checks below fail if
    // the copy shares them. The copy must still show 0 to 2 squared, {0, 4}.
    ray.setDistanceFilter(DistanceFilter::fromDistanceRange(0, 3));
    ray.setPixelSizeInfo(orthographic(2, 5));
    ASSERT_NE(copy.distanceFilter(), nullptr);
    EXPECT_NE(copy.distanceFilter(), ray.distanceFilter());
    EXPECT_EQ(copy.distanceFilter()->ranges(), (Ranges{{0, 4}}));
    EXPECT_EQ(copy.pixelSizeInfo()->pixelSize, 0.5);
    expectVec(copy.origin(), 1, 2, 3);
    expectVec(copy.direction(), 1, 0, 0);

    copy = ray;
    EXPECT_EQ(copy.distanceFilter()->ranges(), (Ranges{{0, 9}}));
    EXPECT_EQ(copy.pixelSizeInfo()->pointAndLineSizeInPixels, 5.0);
    // Self-assignment must not release the attachments before they have been copied.
    copy = copy;
    EXPECT_EQ(copy.distanceFilter()->ranges(), (Ranges{{0, 9}}));

    // Assigning from a ray without attachments has to remove the ones the target held.
    copy = Ray();
    EXPECT_EQ(copy.distanceFilter(), nullptr);
    EXPECT_EQ(copy.pixelSizeInfo(), nullptr);
    ray.removeDistanceFilter();
    EXPECT_EQ(ray.distanceFilter(), nullptr);
}

TEST(Ray, TriangleNormalFacesTheRay) {
    Vec3d hit, normal;
    Ray down = makeRay(Vec3d(0, 0, 5), Vec3d(0, 0, -1));
    // The ray passes through the corner A, which counts as a hit. The returned normal is turned
    // against the ray direction, here +z for a ray going down.
    ASSERT_TRUE(down.triangleIntersect(A, B, C, &hit, &normal));
    expectVec(hit, 0, 0, 0);
    expectVec(normal, 0, 0, 1);
    // The winding does not matter.
    ASSERT_TRUE(down.triangleIntersect(A, C, B, &hit, &normal));
    expectVec(normal, 0, 0, 1);

    const Ray up = makeRay(Vec3d(0, 0, -5), Vec3d(0, 0, 1));
    ASSERT_TRUE(up.triangleIntersect(A, B, C, &hit, &normal));
    expectVec(normal, 0, 0, -1);
    ASSERT_TRUE(up.triangleIntersect(A, C, B, &hit, &normal));
    expectVec(normal, 0, 0, -1);

    // Points on an edge count.
    down.setOrigin(Vec3d(0.5, 0, 5));
    EXPECT_TRUE(down.triangleIntersect(A, B, C, &hit));
    expectVec(hit, 0.5, 0, 0);
    down.setOrigin(Vec3d(0.5, 0.5, 5));
    // (0.5, 0.5) is the middle of the hypotenuse, on the edge x + y = 1.
    EXPECT_TRUE(down.triangleIntersect(A, B, C));

    // These marker values survive only if a miss writes to neither output.
    hit.set(9, 9, 9);
    normal.set(9, 9, 9);
    const Ray misses[] = {
        makeRay(Vec3d(0, 0, -1), Vec3d(0, 0, -1)), // beyond the triangle
        makeRay(Vec3d(0.6, 0.6, 5), Vec3d(0, 0, -1)), // past the hypotenuse
        makeRay(Vec3d(-0.1, 0.2, 5), Vec3d(0, 0, -1)),
        makeRay(Vec3d(0.2, 0.2, 0), Vec3d(1, 0, 0)), // in the triangle's plane
    };
    for (const Ray& ray : misses) EXPECT_FALSE(ray.triangleIntersect(A, B, C, &hit, &normal));
    // The three corners lie on one line, so the triangle has no area and cannot be hit.
    EXPECT_FALSE(down.triangleIntersect(A, B, Vec3d(2, 0, 0)));
    expectVec(hit, 9, 9, 9);
    expectVec(normal, 9, 9, 9);

    // A slanted ray: t is measured along the unit direction.
    const Ray slanted = makeRay(Vec3d(0, 0, 1), Vec3d(0.25, 0.25, -1));
    ASSERT_TRUE(slanted.triangleIntersect(A, B, C, &hit));
    // The direction has length sqrt(1.125), about 1.06, before normalising. Travelling that far
    // along the unit vector brings the ray from z = 1 down to z = 0 at (0.25, 0.25).
    expectVec(hit, 0.25, 0.25, 0, 1e-15);
}

TEST(Ray, QuadIntersect) {
    const Vec3d q[4] = {Vec3d(0, 0, 1), Vec3d(2, 0, 1), Vec3d(2, 1, 1), Vec3d(0, 1, 1)};
    Vec3d hit;
    EXPECT_TRUE(makeRay(Vec3d(1.5, 0.9, 4), Vec3d(0, 0, -1)).quadIntersect(q[0], q[1], q[2], q[3], &hit));
    expectVec(hit, 1.5, 0.9, 1);
    // Corners in reverse order and a ray from below: winding does not matter for a quad either.
    EXPECT_TRUE(makeRay(Vec3d(1.5, 0.9, -4), Vec3d(0, 0, 1)).quadIntersect(q[3], q[2], q[1], q[0]));
    EXPECT_TRUE(makeRay(Vec3d(2, 1, 4), Vec3d(0, 0, -1)).quadIntersect(q[0], q[1], q[2], q[3]));
    // Inside the triangle of the first three corners is not enough: the fourth edge counts.
    const Vec3d d(1.5, 0.2, 1);
    EXPECT_TRUE(makeRay(Vec3d(1.9, 0.2, 4), Vec3d(0, 0, -1)).quadIntersect(q[0], q[1], q[2], d));
    // With d as fourth corner the edge from d to q[0] has height 0.133 at x = 1. The point at y =
    // 0.3 is above it, hence outside, although it lies in the triangle of the first three corners.
    EXPECT_FALSE(makeRay(Vec3d(1.0, 0.3, 4), Vec3d(0, 0, -1)).quadIntersect(q[0], q[1], q[2], d));
    EXPECT_FALSE(makeRay(Vec3d(2.1, 0.5, 4), Vec3d(0, 0, -1)).quadIntersect(q[0], q[1], q[2], q[3]));
}

TEST(Ray, DistanceFilterOnSquaredDistances) {
    Ray ray = makeRay(Vec3d(0.2, 0.2, 3), Vec3d(0, 0, -1));
    ray.setDistanceFilter(DistanceFilter::fromDistanceRange(0, 4));
    // Without pixel information the point and line checks below would miss for that reason, and
    // say nothing about the filter.
    ray.setPixelSizeInfo(orthographic(1, 1));
    const Plane z0(0, 0, 1, 0);
    // Distances 3 and 4 pass, 5 does not.
    EXPECT_TRUE(ray.triangleIntersect(A, B, C));
    EXPECT_TRUE(ray.planeIntersect(z0));
    ray.setOrigin(Vec3d(0.2, 0.2, 4));
    EXPECT_TRUE(ray.triangleIntersect(A, B, C));
    EXPECT_TRUE(ray.quadIntersect(A, B, Vec3d(1, 1, 0), C));
    EXPECT_TRUE(ray.planeIntersect(z0));
    ray.setOrigin(Vec3d(0.2, 0.2, 5));
    EXPECT_FALSE(ray.triangleIntersect(A, B, C));
    EXPECT_FALSE(ray.quadIntersect(A, B, Vec3d(1, 1, 0), C));
    EXPECT_FALSE(ray.planeIntersect(z0));
    EXPECT_FALSE(ray.pointIntersect(Vec3d(0.2, 0.2, 0)));
    EXPECT_FALSE(ray.lineIntersect(Vec3d(-1, 0.2, 0), Vec3d(1, 0.2, 0)));
    // A lower bound works the same way.
    ray.setDistanceFilter(DistanceFilter::fromDistanceRange(6, 10));
    // The origin is still at distance 5, and 25 is below the squared lower bound 36.
    EXPECT_FALSE(ray.triangleIntersect(A, B, C));
    ray.setOrigin(Vec3d(0.2, 0.2, 6));
    EXPECT_TRUE(ray.triangleIntersect(A, B, C));

    // An empty filter lets nothing through, except the box test, which ignores it.
    ray.setDistanceFilter(DistanceFilter());
    ray.setOrigin(Vec3d(0.2, 0.2, 3));
    EXPECT_FALSE(ray.triangleIntersect(A, B, C));
    EXPECT_FALSE(ray.quadIntersect(A, B, Vec3d(1, 1, 0), C));
    EXPECT_FALSE(ray.planeIntersect(z0));
    EXPECT_FALSE(ray.pointIntersect(Vec3d(0.2, 0.2, 0)));
    EXPECT_FALSE(ray.lineIntersect(Vec3d(-1, 0.2, 0), Vec3d(1, 0.2, 0)));
    EXPECT_TRUE(ray.boxIntersect(BoundingBox(Vec3d(0, 0, 0), Vec3d(1, 1, 1))));
    ray.removeDistanceFilter();
    // No filter is different from an empty one: without a filter the same point at distance 3 is
    // picked.
    EXPECT_TRUE(ray.pointIntersect(Vec3d(0.2, 0.2, 0)));
}

TEST(Ray, BoxIntersect) {
    const BoundingBox box(Vec3d(0, 0, 0), Vec3d(1, 1, 1));
    Vec3d hit;
    ASSERT_TRUE(makeRay(Vec3d(-1, 0.5, 0.5), Vec3d(1, 0, 0)).boxIntersect(box, &hit));
    expectVec(hit, 0, 0.5, 0.5);
    ASSERT_TRUE(makeRay(Vec3d(0.5, 3, 0.25), Vec3d(0, -1, 0)).boxIntersect(box, &hit));
    expectVec(hit, 0.5, 1, 0.25);

    // The origin inside is its own hit point, whatever the direction.
    Ray inside = makeRay(Vec3d(0.3, 1, 0), Vec3d(0, 0, 0));
    ASSERT_TRUE(inside.boxIntersect(box, &hit));
    expectVec(hit, 0.3, 1, 0);

    hit.set(9, 9, 9);
    // The five misses are: pointing away, parallel to the box's face, passing beside the box, no
    // direction with the origin outside, and an empty default box.
    EXPECT_FALSE(makeRay(Vec3d(-1, 0.5, 0.5), Vec3d(-1, 0, 0)).boxIntersect(box, &hit));
    EXPECT_FALSE(makeRay(Vec3d(-1, 0.5, 0.5), Vec3d(0, 1, 0)).boxIntersect(box, &hit));
    EXPECT_FALSE(makeRay(Vec3d(-1, 2.5, 0.5), Vec3d(1, 0, 0)).boxIntersect(box, &hit));
    EXPECT_FALSE(makeRay(Vec3d(-1, -1, 0.5), Vec3d(0, 0, 0)).boxIntersect(box, &hit));
    EXPECT_FALSE(makeRay(Vec3d(0.5, 0.5, 0.5), Vec3d(1, 0, 0)).boxIntersect(BoundingBox(), &hit));
    expectVec(hit, 9, 9, 9);

    // Equal distances to two candidate planes: x is chosen before y, and the
    // other coordinate is computed (here a rounding below 0 makes it a miss).
    ASSERT_TRUE(makeRay(Vec3d(-2, -0.75, 0.5), Vec3d(2, 0.75, 0)).boxIntersect(box, &hit));
    // Both x = 0 and y = 0 are reached at the same distance, and the comparison is exact, without
    // a tolerance. The mirrored ray below swaps the roles of x and y and ends as a miss.
    EXPECT_EQ(hit.x(), 0.0);
    EXPECT_EQ(hit.y(), 0.0);
    EXPECT_FALSE(makeRay(Vec3d(-0.75, -2, 0.5), Vec3d(0.75, 2, 0)).boxIntersect(box, &hit));
}

TEST(Ray, PlaneIntersect) {
    Vec3d hit;
    // The plane satisfies z - 2 = 0, so the last coefficient is the negated height for a unit
    // normal.
    const Plane z2(0, 0, 1, -2);
    ASSERT_TRUE(makeRay(Vec3d(1, 1, 5), Vec3d(0, 0, -1)).planeIntersect(z2, &hit));
    expectVec(hit, 1, 1, 2);
    // From behind the normal as well.
    ASSERT_TRUE(makeRay(Vec3d(1, 1, -5), Vec3d(0, 0, 1)).planeIntersect(z2, &hit));
    expectVec(hit, 1, 1, 2);
    // The normal here has length 4 and need not be a unit vector: 4z - 8 = 0 also means z = 2. The
    // unit direction is (0, 0.6, 0.8), so the ray travels 2 / 0.8 = 2.5 and arrives at y = 1.5.
    ASSERT_TRUE(makeRay(Vec3d(0, 0, 0), Vec3d(0, 3, 4)).planeIntersect(Plane(0, 0, 4, -8), &hit));
    expectVec(hit, 0, 1.5, 2, 1e-15);
    hit.set(9, 9, 9);
    // A plane behind the origin and a plane parallel to the ray are both misses.
    EXPECT_FALSE(makeRay(Vec3d(1, 1, 5), Vec3d(0, 0, 1)).planeIntersect(z2, &hit));
    EXPECT_FALSE(makeRay(Vec3d(1, 1, 5), Vec3d(1, 0, 0)).planeIntersect(z2, &hit));
    expectVec(hit, 9, 9, 9);
}

TEST(Ray, PointIntersect) {
    Ray ray = makeRay(Vec3d(0, 0, 10), Vec3d(0, 0, -1));
    // The ray goes straight through this point, but without pixel information there is no pick
    // radius and so no hit.
    EXPECT_FALSE(ray.pointIntersect(Vec3d(0, 0, 0)));
    ray.setPixelSizeInfo(orthographic(1, 1));
    // The radius is 1 * 1 / 2 = 0.5, so an offset of 0.4 is picked and 0.6 is not.
    EXPECT_TRUE(ray.pointIntersect(Vec3d(0.4, 0, 0)));
    EXPECT_FALSE(ray.pointIntersect(Vec3d(0.6, 0, 0)));
    EXPECT_FALSE(ray.pointIntersect(Vec3d(0, 0.6, 0)));
    // Behind the origin counts too.
    EXPECT_TRUE(ray.pointIntersect(Vec3d(0, 0.3, 20)));

    // The hit is where the ray enters the pick sphere around the point.
    Vec3d hit;
    ASSERT_TRUE(ray.pointIntersect(Vec3d(0.3, 0, 0), &hit));
    // The sphere has radius 0.5 and its centre is 0.3 off the ray, so the ray enters sqrt(0.25 -
    // 0.09) = 0.4 before the closest point.
    expectVec(hit, 0, 0, 0.4, 1e-14);

    // In perspective the pick size grows with depth along the view.
    Ray::PixelSizeInfo info = orthographic(0.1, 2);
    info.isPerspective = true;
    info.nearDistance = 1;
    info.viewDirection = Vec3d(0, 0, -1);
    ray.setPixelSizeInfo(info);
    // Pick radius at depth 9 is 0.1 * 2 * 10 / 2 = 1.
    EXPECT_TRUE(ray.pointIntersect(Vec3d(0.95, 0, 1)));
    EXPECT_FALSE(ray.pointIntersect(Vec3d(1.05, 0, 1)));
    // At z = 9 the depth is 1, and the radius shrinks to 0.1 * 2 * 2 / 2 = 0.2, far less than the
    // offset 0.95.
    EXPECT_FALSE(ray.pointIntersect(Vec3d(0.95, 0, 9)));
}

TEST(Ray, LineIntersect) {
    Ray ray = makeRay(Vec3d(0, 0, 10), Vec3d(0, 0, -1));
    const Vec3d p1(-1, 0.3, 2), p2(1, 0.3, 2);
    EXPECT_FALSE(ray.lineIntersect(p1, p2));
    ray.setPixelSizeInfo(orthographic(1, 1));
    Vec3d hit;
    ASSERT_TRUE(ray.lineIntersect(p1, p2, &hit));
    // The hit is the closest point on the ray, not the one on the segment, which would be (0, 0.3,
    // 2).
    expectVec(hit, 0, 0, 2);
    EXPECT_FALSE(ray.lineIntersect(Vec3d(-1, 0.6, 2), Vec3d(1, 0.6, 2)));
    // The closest point must lie within the segment.
    EXPECT_FALSE(ray.lineIntersect(Vec3d(0.2, 0.3, 2), Vec3d(1, 0.3, 2)));
    // The segment above starts about 0.36 from the ray, within the radius of 0.5, and still misses
    // because its closest point falls before its start. Here the closest point is the start
    // itself, which counts.
    EXPECT_TRUE(ray.lineIntersect(Vec3d(0, 0.3, 2), Vec3d(1, 0.3, 2)));
    // Parallel to the ray, or degenerate.
    EXPECT_FALSE(ray.lineIntersect(Vec3d(0.1, 0, 0), Vec3d(0.1, 0, 5)));
    EXPECT_FALSE(ray.lineIntersect(Vec3d(0, 0, 2), Vec3d(0, 0, 2)));
    // Behind the origin counts.
    ASSERT_TRUE(ray.lineIntersect(Vec3d(-1, 0.3, 20), Vec3d(1, 0.3, 20), &hit));
    expectVec(hit, 0, 0, 20);

    ray.setDistanceFilter(DistanceFilter::fromDistanceRange(0, 8));
    EXPECT_TRUE(ray.lineIntersect(p1, p2));
    // z = 18 is 8 behind the origin. The filter sees the squared distance 64, so the direction
    // makes no difference, while z = 1 gives 81 and fails.
    EXPECT_TRUE(ray.lineIntersect(Vec3d(-1, 0.3, 18), Vec3d(1, 0.3, 18)));
    EXPECT_FALSE(ray.lineIntersect(Vec3d(-1, 0.3, 1), Vec3d(1, 0.3, 1)));
}

TEST(Ray, ClosestPointsSegmentLine) {
    Vec3d onSegment, onLine;
    double sigma = 0, tau = 0;
    ASSERT_TRUE(Ray::closestPointsSegmentLine(Vec3d(0, -1, 1), Vec3d(0, 3, 1), Vec3d(-5, 0, 0), Vec3d(2, 0, 0),
                                              &onSegment, &onLine, &sigma, &tau));
    expectVec(onSegment, 0, 0, 1);
    expectVec(onLine, 0, 0, 0);
    // sigma is the fraction along the segment: y = 0 is one quarter of the way from -1 to 3. tau
    // counts multiples of the direction as passed, not normalised: -5 + 2.5 * 2 = 0.
    EXPECT_EQ(sigma, 0.25);
    EXPECT_EQ(tau, 2.5);
    // No range test on the segment parameter.
    ASSERT_TRUE(Ray::closestPointsSegmentLine(Vec3d(0, 1, 1), Vec3d(0, 3, 1), Vec3d(-5, 0, 0), Vec3d(2, 0, 0),
                                              &onSegment, &onLine, &sigma));
    // The closest point y = 0 lies half a segment length before the start at y = 1, so callers
    // must check for 0 to 1 themselves.
    EXPECT_EQ(sigma, -0.5);
    // Segment and line are parallel, so no single closest pair exists and the call fails.
    EXPECT_FALSE(Ray::closestPointsSegmentLine(Vec3d(0, 1, 1), Vec3d(4, 1, 1), Vec3d(-5, 0, 0), Vec3d(2, 0, 0),
                                               &onSegment, &onLine));

    // The degeneracy threshold is 1e-30 in single precision.
    const Vec3d seg1(0, -1e20, 0), seg2(0, 1e20, 0);
    // The double 1e-30 is slightly smaller than the float nearest to it. It counts as degenerate,
    // while the call below passes that float's value and succeeds.
    EXPECT_FALSE(Ray::closestPointsSegmentLine(seg1, seg2, Vec3d(0, 0, 0), Vec3d(1e-30, 0, 0), &onSegment, &onLine));
    EXPECT_TRUE(Ray::closestPointsSegmentLine(seg1, seg2, Vec3d(0, 0, 0), Vec3d(1.0000000031710769e-30, 0, 0),
                                              &onSegment, &onLine, &sigma));
    EXPECT_EQ(sigma, 0.5);
    // The segment is about 1.41e-30 long but has no component larger than 1e-30 in size, and the
    // call still has to fail.
    EXPECT_FALSE(Ray::closestPointsSegmentLine(Vec3d(0, 0, 0), Vec3d(1e-30, -1e-30, 0), Vec3d(0, 0, 0), Vec3d(0, 0, 1),
                                               &onSegment, &onLine));
}

TEST(Ray, TransformScalesTheFilter) {
    Ray ray = makeRay(Vec3d(1, 0, 0), Vec3d(0, 0, -1));
    DistanceFilter filter;
    filter.setRanges({{1, 4}, {9, DBL_MAX}});
    ray.setDistanceFilter(filter);
    Ray::PixelSizeInfo info = orthographic(0.5, 3);
    info.viewDirection = Vec3d(0, 0, -1);
    info.nearDistance = 2;
    ray.setPixelSizeInfo(info);

    Mat4d m = Mat4d::fromScaling(Vec3d(2, 2, 2));
    m.setTranslation(Vec3d(0, 5, 0));
    const Ray moved = ray.transformed(m);
    expectVec(moved.origin(), 2, 5, 0);
    expectVec(moved.direction(), 0, 0, -1);
    // A uniform scale of 2 multiplies squared bounds by 4, and the open end stays open. The pixel
    // size and near distance checked below are not scaled.
    EXPECT_EQ(moved.distanceFilter()->ranges(), (Ranges{{4, 16}, {36, DBL_MAX}}));
    expectVec(moved.pixelSizeInfo()->viewDirection, 0, 0, -1);
    EXPECT_EQ(moved.pixelSizeInfo()->pixelSize, 0.5);
    EXPECT_EQ(moved.pixelSizeInfo()->nearDistance, 2.0);
    // The original is untouched.
    EXPECT_EQ(ray.distanceFilter()->ranges(), (Ranges{{1, 4}, {9, DBL_MAX}}));

    // transform() changes the ray itself, where transformed() returned a new one. A quarter turn
    // about y takes +x to -z and -z to -x.
    ray.transform(Mat4d::fromRotation(Vec3d(0, 1, 0), 3.141592653589793 / 2));
    expectVec(ray.origin(), 0, 0, -1, 1e-15);
    expectVec(ray.direction(), -1, 0, 0, 1e-15);
    expectVec(ray.pixelSizeInfo()->viewDirection, -1, 0, 0, 1e-15);
}

TEST(Ray, PickBoundingBox) {
    const BoundingBox box(Vec3d(0, 0, 0), Vec3d(2, 2, 2));
    Ray ray = makeRay(Vec3d(1, 1, 10), Vec3d(0, 0, -1));
    // Without pixel information the box comes back unchanged.
    BoundingBox picked = ray.pickBoundingBox(box);
    expectVec(picked.minimum(), 0, 0, 0);
    expectVec(picked.maximum(), 2, 2, 2);

    // The margin is half the pick size, 0.5 * 4 / 2 = 1, on every side.
    ray.setPixelSizeInfo(orthographic(0.5, 4));
    picked = ray.pickBoundingBox(box);
    expectVec(picked.minimum(), -1, -1, -1);
    expectVec(picked.maximum(), 3, 3, 3);

    Ray::PixelSizeInfo info = orthographic(0.5, 4);
    info.isPerspective = true;
    info.nearDistance = 1;
    info.viewDirection = Vec3d(0, 0, -1);
    ray.setPixelSizeInfo(info);
    // Far side at depth 10 - (1 - sqrt(3)): grow by 2 * (depth + 1).
    const double depth = 9 + std::sqrt(3.0);
    picked = ray.pickBoundingBox(box);
    // The margin is about 11.73, so the minimum moves from 0 to about -11.73 and the maximum from
    // 2 to about 13.73.
    EXPECT_NEAR(picked.minimum().x(), -(depth + 1), 1e-12);
    EXPECT_NEAR(picked.maximum().z(), 2 + depth + 1, 1e-12);
    // A box behind the viewer grows only by the size at the near distance.
    ray.setOrigin(Vec3d(1, 1, -30));
    picked = ray.pickBoundingBox(box);
    expectVec(picked.minimum(), -1, -1, -1);
}

TEST(Ray, PointWithinDistanceSquared) {
    const Ray ray = makeRay(Vec3d(0, 0, 0), Vec3d(1, 0, 0));
    // The squared distance from the x axis is 9 + 16 = 25, and the limit itself is included.
    EXPECT_TRUE(ray.isPointWithinDistanceSquared(Vec3d(5, 3, 4), 25));
    EXPECT_FALSE(ray.isPointWithinDistanceSquared(Vec3d(5, 3, 4), 24.9));
    // The point lies behind the origin. Its distance is measured to the infinite line, which gives
    // 1; from the origin it would be 26.
    EXPECT_TRUE(ray.isPointWithinDistanceSquared(Vec3d(-5, 0, 1), 1));
}

} // namespace
} // namespace ray_test
