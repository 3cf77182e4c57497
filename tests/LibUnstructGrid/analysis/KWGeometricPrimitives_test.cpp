/*
 * Checks free geometry functions for lines, rays, polygons, discs, spheres and cylinders, followed
 * by nearest searches and the clean-up of node lists. Outputs are often preset to 7 before a call,
 * since the functions differ in what they write on a miss, and callers depend on that. Polygons
 * come either as points in order or as node indices into a point array, and where both forms exist
 * they share the same cases. The inputs are small numbers worked out by hand, so results are
 * mostly compared exactly.
 */
#include "KWGeometricPrimitives.h"

#include "KWPlane.h"
#include "KWVectorArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kw_geometric_primitives_test {
namespace {

constexpr double kFar = 1.0000000150474662e30;
// A value that the calls below do not produce, so finding it afterwards shows that an output was
// left alone.
const KWVector kUntouched(7, 7, 7);

// The unit square in the xy plane, counter-clockwise.
const KWVector kSquare[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
// Lists the corners in storage order, so indexed functions see the same square as those that take
// the points directly.
const int kSquareNodes[4] = {0, 1, 2, 3};

TEST(KWGeometricPrimitives, IntersectLinePlane)
{
    KWVector hit = kUntouched;
    double t = 7;
    // The normal comes first and a point of the plane second, so this plane is z = 1. From z = 5
    // with direction -2 the parameter is (1 - 5) / -2 = 2: it counts in lengths of the direction,
    // and the normal need not have unit length.
    EXPECT_TRUE(KWIntersectLinePlane({0, 0, 2}, {0, 0, 1}, {1, 1, 5}, {0, 0, -2}, &hit, &t));
    EXPECT_EQ(hit, KWVector(1, 1, 1));
    EXPECT_EQ(t, 2.0);
    // The line is infinite: a crossing behind the point counts.
    EXPECT_TRUE(KWIntersectLinePlane({0, 0, 1}, {0, 0, 1}, {0, 0, 5}, {0, 0, 1}, nullptr, &t));
    EXPECT_EQ(t, -4.0);

    hit = kUntouched;
    t = 7;
    // The direction is almost parallel to the plane. Its part along the normal, 1e-61, is treated
    // as zero and nothing is written, while 1e-59 further down still gives a crossing. Null
    // outputs are accepted.
    EXPECT_FALSE(KWIntersectLinePlane({0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1e-61}, &hit, &t));
    EXPECT_EQ(hit, kUntouched);
    EXPECT_EQ(t, 7.0);
    EXPECT_TRUE(KWIntersectLinePlane({0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1e-59}, nullptr, nullptr));
}

TEST(KWGeometricPrimitives, IsSamePlane)
{
    // Here each point comes before its normal, the reverse of KWIntersectLinePlane. Both points
    // have z = 3, and neither length nor sign of the normals matters.
    EXPECT_TRUE(KWIsSamePlane({1, 2, 3}, {0, 0, 2}, {5, 5, 3}, {0, 0, -1})) << "opposite normals";
    EXPECT_FALSE(KWIsSamePlane({1, 2, 3.5}, {0, 0, 1}, {5, 5, 3}, {0, 0, 1})) << "offset";
    EXPECT_FALSE(KWIsSamePlane({0, 0, 0}, {0, 1, 1}, {0, 0, 0}, {0, 0, 1})) << "tilted";
}

TEST(KWGeometricPrimitives, PointInPolygon)
{
    struct Case {
        const char* name;
        KWVector point;
        bool inside;
    };
    const Case cases[] = {
        {"centre", {0.5, 0.5, 0}, true},
        {"outside", {1.5, 0.5, 0}, false},
        // A vertex level with the point counts as above it, so the top edge
        // belongs to the polygon and the bottom edge does not.
        {"on the top edge", {0.5, 1, 0}, true},
        {"on the bottom edge", {0.5, 0, 0}, false},
        {"off the plane: projected", {0.5, 0.5, 9}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWPointInPolygon({0, 0, 1}, kSquare, 4, c.point), c.inside) << c.name;
        // The indexed form gets a normal of opposite sign and another length and must agree with
        // the direct form, so only the direction of its axis matters.
        EXPECT_EQ(KWPointInIndexedPolygon({0, 0, -3}, kSquare, kSquareNodes, 4, c.point), c.inside) << c.name;
    }
    // A count of zero or less means no polygon, and every point is outside.
    EXPECT_FALSE(KWPointInPolygon({0, 0, 1}, kSquare, 0, {0.5, 0.5, 0}));
    EXPECT_FALSE(KWPointInIndexedPolygon({0, 0, 1}, kSquare, kSquareNodes, -1, {0.5, 0.5, 0}));

    // The dominant axis of the normal is dropped: a square in the plane x = 2
    // is tested in (y, z).
    const KWVector wall[4] = {{2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}};
    // The x part of the normal is the largest in size although it is negative. With x dropped, the
    // point at x = 0 is tested as (0.5, 0.5) against the unit square and lies inside.
    EXPECT_TRUE(KWPointInPolygon({-1, 0.5, 0.5}, wall, 4, {0, 0.5, 0.5}));
    EXPECT_FALSE(KWPointInPolygon({-1, 0.5, 0.5}, wall, 4, {0, 1.5, 0.5}));
    // The same wall listed backwards: the winding of the corners does not change the answer.
    const int reversed[4] = {3, 2, 1, 0};
    EXPECT_TRUE(KWPointInIndexedPolygon({1, 0, 0}, wall, reversed, 4, {2, 0.25, 0.75}));
}

TEST(KWGeometricPrimitives, PointInPolygonInterceptTakesTheOddEnd)
{
    // One triangle in two vertex orders, and a point on its slanted edge where
    // the two ways of computing the edge's crossing differ in the last bit:
    // 2.2948910000000002 from (2.742, 1), 2.294891 from (0.623, 0).
    const KWVector q(2.2948910000000002, 0.789, 0);
    // Edge (p0, p1): the end at the odd position, p1, gives the larger value,
    // which reaches q: two crossings, outside.
    const KWVector first[3] = {{0.623, 0, 0}, {2.742, 1, 0}, {5, 0.5, 0}};
    // At the height of q, 0.789, the edge from (2.742, 1) to (5, 0.5) crosses near x = 3.695, to
    // the right of q, and counts in both orders. The edge between (5, 0.5) and (0.623, 0) stays
    // below that height. The last bit on the slanted edge therefore decides between two crossings
    // and one.
    EXPECT_FALSE(KWPointInPolygon({0, 0, 1}, first, 3, q));
    // Closing edge (p2, p0): the last point, p2, gives the smaller value,
    // short of q: one crossing, inside.
    const KWVector second[3] = {{2.742, 1, 0}, {5, 0.5, 0}, {0.623, 0, 0}};
    EXPECT_TRUE(KWPointInPolygon({0, 0, 1}, second, 3, q));
}

TEST(KWGeometricPrimitives, IsPointOnSegment)
{
    struct Case {
        const char* name;
        KWVector start, end, point;
        bool on;
    };
    // On the line, the parameter must lie between 0 and 1: (3, 3) gives 1.5 and (-1, -1) gives
    // -0.5, so both fail. When the x extent is zero the parameter has to come from another axis to
    // avoid dividing by zero, here 3 / 4 = 0.75.
    const Case cases[] = {
        {"start", {0, 0, 0}, {2, 2, 0}, {0, 0, 0}, true},
        {"end within 1e-12", {0, 0, 0}, {2, 2, 0}, {2 * (1 + 1e-13), 2, 0}, true},
        {"middle", {0, 0, 0}, {2, 2, 0}, {1, 1, 0}, true},
        {"beyond the end", {0, 0, 0}, {2, 2, 0}, {3, 3, 0}, false},
        {"before the start", {0, 0, 0}, {2, 2, 0}, {-1, -1, 0}, false},
        {"off the line", {0, 0, 0}, {2, 2, 0}, {1, 1.1, 0}, false},
        {"parameter from y when x is zero", {1, 0, 0}, {1, 4, 0}, {1, 3, 0}, true},
        {"zero length, its point", {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, true},
        {"zero length, another point", {1, 1, 1}, {1, 1, 1}, {1, 1, 2}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWIsPointOnSegment(c.start, c.end, c.point), c.on) << c.name;
}

TEST(KWGeometricPrimitives, IntersectRayTriangle)
{
    const KWVector tri[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    const int corners[3] = {0, 1, 2};
    // The caller supplies the normal, so it has to fit the triangle, which lies in the plane z =
    // 0.
    const KWVector n(0, 0, 1);
    struct Case {
        const char* name;
        KWVector origin, direction;
        bool hit;
        bool written;
        KWVector point;
        double t;
    };
    // Hit and written are separate because the outputs are filled once the ray's line meets the
    // plane, before it is known whether this is a hit. The point (1.5, 1.5) is outside since 1.5 +
    // 1.5 exceeds 2, yet it is written with t = 1. Callers must go by the return value.
    const Case cases[] = {
        {"hit", {0.5, 0.5, 4}, {0, 0, -2}, true, true, {0.5, 0.5, 0}, 2.0},
        {"hit at t = 0 counts", {0.5, 0.5, 0}, {0, 0, 1}, true, true, {0.5, 0.5, 0}, 0.0},
        {"behind the origin: written, no hit", {0.5, 0.5, 1}, {0, 0, 1}, false, true, {0.5, 0.5, 0}, -1.0},
        {"plane hit outside the triangle", {1.5, 1.5, 1}, {0, 0, -1}, false, true, {1.5, 1.5, 0}, 1.0},
        {"parallel", {0.5, 0.5, 1}, {1, 0, 0}, false, false, {}, 0},
    };
    for (const Case& c : cases) {
        // Runs each row through the direct and the indexed form, which must agree in the result
        // and in both outputs.
        for (int indexed = 0; indexed < 2; ++indexed) {
            KWVector point = kUntouched;
            double t = 7;
            const bool hit = indexed ? KWIntersectRayIndexedTriangle(tri, corners, n, c.origin, c.direction, &point, &t)
                                     : KWIntersectRayTriangle(tri, n, c.origin, c.direction, &point, &t);
            EXPECT_EQ(hit, c.hit) << c.name;
            EXPECT_EQ(point, c.written ? c.point : kUntouched) << c.name;
            EXPECT_EQ(t, c.written ? c.t : 7.0) << c.name;
        }
        EXPECT_EQ(KWIntersectRayTriangle(tri, n, c.origin, c.direction), c.hit) << c.name << " without outputs";
    }
}

TEST(KWGeometricPrimitives, IntersectRayPolygon)
{
    // Node 1 repeats node 0, so the first fan triangle is degenerate and is
    // skipped; the hit lies in a later fan triangle.
    const KWVector points[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    const int nodes[5] = {0, 0, 1, 2, 3};
    KWVector hit = kUntouched;
    double t = 7;
    // The fan from the first node gives the triangles (0, 0, 1), (0, 1, 2) and (0, 2, 3). The
    // first has no area. The point (0.5, 1.5) lies above the diagonal and so belongs to the last
    // one.
    EXPECT_TRUE(KWIntersectRayPolygon(points, nodes, 5, {0.5, 1.5, 3}, {0, 0, -1}, &hit, &t));
    EXPECT_EQ(hit, KWVector(0.5, 1.5, 0));
    EXPECT_EQ(t, 3.0);

    hit = kUntouched;
    t = 7;
    EXPECT_FALSE(KWIntersectRayPolygon(points, nodes, 5, {3, 3, 3}, {0, 0, -1}, &hit, &t));
    EXPECT_FALSE(KWIntersectRayPolygon(points, nodes, 5, {0.5, 0.5, 3}, {0, 0, 1}, &hit, &t)) << "behind";
    // Starting at the third entry with a count of 2 leaves too few nodes for a triangle, so there
    // is no hit.
    EXPECT_FALSE(KWIntersectRayPolygon(points, nodes + 2, 2, {0.5, 0.5, 3}, {0, 0, -1}, &hit, &t));
    EXPECT_EQ(hit, kUntouched) << "outputs are written on a hit only";
    EXPECT_EQ(t, 7.0);
}

TEST(KWGeometricPrimitives, FindPolygonEdgeCrossing)
{
    const KWVector sweep(0, 0, 1);
    struct Case {
        const char* name;
        KWVector origin, direction;
        bool found;
        KWVector point;
        int start, end;
    };
    // From (-1, 0.5) the ray meets the wall x = 0 after 1 and the wall x = 1 after 2; the larger
    // one is reported, with the edge from node 1 to node 2. In the row with origin z = 4 the point
    // is brought down onto the edge, so it comes back with z = 0.
    const Case cases[] = {
        {"from inside", {0.5, 0.25, 0}, {1, 0, 0}, true, {1, 0.25, 0}, 1, 2},
        {"the farthest wall wins", {-1, 0.5, 0}, {1, 0, 0}, true, {1, 0.5, 0}, 1, 2},
        {"the closing edge ends at 0", {0.5, 0.5, 0}, {-1, 0, 0}, true, {0, 0.5, 0}, 3, 0},
        {"off the plane: projected onto the edge", {0.5, 0.5, 4}, {0, -1, 0}, true, {0.5, 0, 0}, 0, 1},
        {"pointing away", {2, 0.5, 0}, {1, 0, 0}, false, {}, 0, 0},
    };
    for (const Case& c : cases) {
        KWVector point = kUntouched;
        int start = -7;
        int end = -7;
        EXPECT_EQ(
            KWFindPolygonEdgeCrossing(c.origin, c.direction, sweep, kSquareNodes, 4, kSquare, &point, &start, &end),
            c.found)
            << c.name;
        // The outputs are compared only when a crossing is found; nothing is required of them
        // otherwise.
        if (c.found) {
            EXPECT_EQ(point, c.point) << c.name;
            EXPECT_EQ(start, c.start) << c.name;
            EXPECT_EQ(end, c.end) << c.name;
        }
    }
    KWVector point;
    int start;
    // The same ray would cross the edge from 1 to 2, but a missing output pointer makes the call
    // fail. A node count of 0 fails too.
    EXPECT_FALSE(
        KWFindPolygonEdgeCrossing({0.5, 0.5, 0}, {1, 0, 0}, sweep, kSquareNodes, 4, kSquare, &point, &start, nullptr));
    EXPECT_FALSE(
        KWFindPolygonEdgeCrossing({0.5, 0.5, 0}, {1, 0, 0}, sweep, kSquareNodes, 0, kSquare, &point, &start, &start));
}

TEST(KWGeometricPrimitives, IntersectLineDisc)
{
    KWVector hit = kUntouched;
    double t = 7;
    // The disc lies in the plane z = 1, so the parameter is (1 - 3) / 1 = -2. The crossing is 0.5
    // from the centre, within the radius of 1.
    EXPECT_TRUE(KWIntersectLineDisc({0, 0, 1}, {0, 0, 1}, {0.5, 0, 3}, {0, 0, 1}, &hit, &t, 1.0));
    EXPECT_EQ(hit, KWVector(0.5, 0, 1));
    EXPECT_EQ(t, -2.0) << "any parameter counts";

    hit = kUntouched;
    EXPECT_FALSE(KWIntersectLineDisc({0, 0, 1}, {0, 0, 1}, {1.5, 0, 3}, {0, 0, 1}, &hit, &t, 1.0));
    EXPECT_EQ(hit, kUntouched);
    EXPECT_EQ(t, -2.0) << "t is written before the radius test";

    t = 7;
    // The line runs parallel to the disc's plane, so no parameter exists and t keeps its preset
    // value.
    EXPECT_FALSE(KWIntersectLineDisc({0, 0, 1}, {0, 0, 1}, {0.5, 0, 3}, {1, 0, 0}, &hit, &t, 1.0));
    EXPECT_EQ(t, 7.0);
    // The crossing lies exactly 1.0 from the centre, so the radius itself is included.
    EXPECT_TRUE(KWIntersectLineDisc({0, 0, 1}, {0, 0, 1}, {1, 0, 3}, {0, 0, 1}, nullptr, nullptr, 1.0)) << "rim";
}

TEST(KWGeometricPrimitives, IntersectRaySphere)
{
    struct Case {
        const char* name;
        KWVector origin, direction;
        double perDistance;
        bool hit;
        KWVector point;
        double t;
    };
    // The smaller of the two parameters is returned, even when negative. From x = -3 with
    // direction 2 the sphere is entered at x = -1, so t = 2 / 2 = 1. From the centre with
    // direction 4 it is the crossing behind, at -1 / 4 = -0.25.
    const Case cases[] = {
        {"from outside", {-3, 0, 0}, {2, 0, 0}, 0, true, {-1, 0, 0}, 1.0},
        {"from inside: the crossing behind", {0, 0, 0}, {0, 0, 4}, 0, true, {0, 0, -1}, -0.25},
        {"miss", {-3, 2, 0}, {1, 0, 0}, 0, false, {}, 0},
        {"missed without widening", {-4, 3, 0}, {2, 0, 0}, 0, false, {}, 0},
        // Radius 1 + 5 * 0.8 = 5 at the centre's distance of 5.
        {"widened by distance", {-4, 3, 0}, {2, 0, 0}, 0.8, true, {-4, 3, 0}, 0.0},
    };
    for (const Case& c : cases) {
        KWVector hit = kUntouched;
        double t = 7;
        EXPECT_EQ(KWIntersectRaySphere({0, 0, 0}, c.origin, c.direction, &hit, &t, 1.0, c.perDistance), c.hit)
            << c.name;
        EXPECT_EQ(hit, c.hit ? c.point : kUntouched) << c.name;
        EXPECT_EQ(t, c.hit ? c.t : 7.0) << c.name;
        // Without outputs the answer must be the same, so neither pointer is required.
        EXPECT_EQ(KWIntersectRaySphere({0, 0, 0}, c.origin, c.direction, nullptr, nullptr, 1.0, c.perDistance), c.hit)
            << c.name;
    }
}

TEST(KWGeometricPrimitives, IntersectLineSphere)
{
    KWVectorArray points;
    // A leftover entry that has to be gone afterwards: the call empties the array before it
    // appends.
    points.Add(KWVector(9, 9, 9));
    // Secant: the point of larger parameter first.
    EXPECT_EQ(KWIntersectLineSphere({-2, 0, 0}, {2, 0, 0}, {0, 0, 0}, &points, 1.0), 2);
    ASSERT_EQ(points.GetNum(), 2);
    EXPECT_EQ(points[0], KWVector(1, 0, 0));
    EXPECT_EQ(points[1], KWVector(-1, 0, 0));
    // The line is infinite.
    EXPECT_EQ(KWIntersectLineSphere({5, 0, 0}, {6, 0, 0}, {0, 0, 0}, &points, 1.0), 2);
    ASSERT_EQ(points.GetNum(), 2);
    EXPECT_EQ(points[0], KWVector(1, 0, 0));

    // Tangent: 1, the array emptied and nothing appended.
    EXPECT_EQ(KWIntersectLineSphere({-2, 1, 0}, {2, 1, 0}, {0, 0, 0}, &points, 1.0), 1);
    EXPECT_EQ(points.GetNum(), 0);
    points.Add(KWVector(9, 9, 9));
    EXPECT_EQ(KWIntersectLineSphere({-2, 2, 0}, {2, 2, 0}, {0, 0, 0}, &points, 1.0), 0);
    EXPECT_EQ(points.GetNum(), 0);
    // With a null array the crossings are still counted.
    EXPECT_EQ(KWIntersectLineSphere({-2, 0, 0}, {2, 0, 0}, {0, 0, 0}, nullptr, 1.0), 2);

    // Two line points closer than the square's zero limit define no line:
    // no crossing, rather than points at infinity.
    EXPECT_EQ(KWIntersectLineSphere({0, 0, 0}, {1e-19, 0, 0}, {5, 0, 0}, &points, 1.0), 0);
    EXPECT_EQ(points.GetNum(), 0);
}

TEST(KWGeometricPrimitives, IntersectRayInfiniteCylinder)
{
    const KWVector axisPoint(0, 0, 0);
    const KWVector axis(0, 0, 1);
    double in = 7;
    double out = 7;
    // The ray starts at x = -3 and passes the surface at x = -1 and x = 1, hence 2 and 4. The
    // height z = 5 does not matter, as the cylinder has no ends.
    EXPECT_TRUE(KWIntersectRayInfiniteCylinder({-3, 0, 5}, {1, 0, 0}, axisPoint, axis, &in, &out, 1.0));
    EXPECT_EQ(in, 2.0);
    EXPECT_EQ(out, 4.0);

    in = out = 7;
    EXPECT_FALSE(KWIntersectRayInfiniteCylinder({-3, 2, 0}, {1, 0, 0}, axisPoint, axis, &in, &out, 1.0));
    EXPECT_EQ(in, 7.0);
    EXPECT_EQ(out, 7.0);

    // Parallel to the axis: the far values, single precision.
    EXPECT_TRUE(KWIntersectRayInfiniteCylinder({0.5, 0, 0}, {0, 0, -2}, axisPoint, axis, &in, &out, 1.0));
    EXPECT_EQ(in, -kFar);
    EXPECT_EQ(out, kFar);
    in = out = 7;
    // At distance 2 the parallel ray is outside and the result is false, but the outputs are
    // changed, unlike in the miss across the axis above.
    EXPECT_FALSE(KWIntersectRayInfiniteCylinder({2, 0, 0}, {0, 0, 1}, axisPoint, axis, &in, &out, 1.0));
    EXPECT_EQ(in, -kFar) << "the interval is written before the radius test";
}

TEST(KWGeometricPrimitives, ClipRayInterval)
{
    // Inside where a x + b y + c z + d < 0: the slab 0 < z < 1.
    const KWPlane bottom(0, 0, -1, 0);
    const KWPlane top(0, 0, 1, -1);
    struct Case {
        const char* name;
        KWVector origin, direction;
        double startIn, startOut;
        bool result;
        bool written;
        double in, out;
        int surfaceIn, surfaceOut;
    };
    // A surface number of 1 means the first plane, 2 the second, and 0 that the start value was
    // kept. In the first row z = -1 + t, so the ray enters through the bottom at 1 and leaves
    // through the top at 2. With a start interval of 1.25 to 1.5 neither plane narrows it further,
    // so both numbers are 0. An interval of zero length is written, yet the result is false.
    const Case cases[] = {
        {"through both planes", {0, 0, -1}, {0, 0, 1}, -kFar, kFar, true, true, 1, 2, 1, 2},
        {"downwards", {0, 0, 3}, {0, 0, -2}, -kFar, kFar, true, true, 1, 1.5, 2, 1},
        {"already inside the start", {0, 0, -1}, {0, 0, 1}, 1.25, 1.5, true, true, 1.25, 1.5, 0, 0},
        {"parallel inside", {0, 0, 0.5}, {1, 0, 0}, -3, 3, true, true, -3, 3, 0, 0},
        {"parallel outside", {0, 0, -1}, {1, 0, 0}, -3, 3, false, false, 0, 0, 0, 0},
        {"leaves before the start", {0, 0, -1}, {0, 0, 1}, 5, 10, false, false, 0, 0, 0, 0},
        {"empty start interval", {0, 0, 0.5}, {1, 0, 0}, 2, 2, false, true, 2, 2, 0, 0},
    };
    for (const Case& c : cases) {
        double in = 7;
        double out = 7;
        int surfaceIn = 7;
        int surfaceOut = 7;
        EXPECT_EQ(KWClipRayInterval(c.origin, c.direction, bottom, top, &in, &out, &surfaceIn, &surfaceOut, c.startIn,
                                    c.startOut),
                  c.result)
            << c.name;
        EXPECT_EQ(in, c.written ? c.in : 7.0) << c.name;
        EXPECT_EQ(out, c.written ? c.out : 7.0) << c.name;
        // Preset to 7 but expected as 0 in the failing rows: the surface numbers are reset even
        // when the interval itself is left alone.
        EXPECT_EQ(surfaceIn, c.surfaceIn) << c.name;
        EXPECT_EQ(surfaceOut, c.surfaceOut) << c.name;
    }
}

TEST(KWGeometricPrimitives, IntersectRayCylinder)
{
    const KWVector p0(0, 0, 0);
    const KWVector p1(0, 0, 2);
    struct Case {
        const char* name;
        KWVector origin, direction;
        bool hit;
        KWVector point;
        double t;
    };
    // The cylinder has radius 1 and reaches from z = 0 to z = 2. Along the axis from z = -5 the
    // bottom cap is met after 5. From the inside the entry lies behind the origin, so t is -1 and
    // still counts as a hit. At z = 3 the ray would meet the endless cylinder but passes above the
    // cap.
    const Case cases[] = {
        {"side", {-3, 0, 1}, {1, 0, 0}, true, {-1, 0, 1}, 2.0},
        {"above the top", {-3, 0, 3}, {1, 0, 0}, false, {}, 0},
        {"along the axis: the bottom cap", {0.5, 0, -5}, {0, 0, 1}, true, {0.5, 0, 0}, 5.0},
        {"from inside: a negative entry", {0, 0, 1}, {1, 0, 0}, true, {-1, 0, 1}, -1.0},
        {"beside", {-3, 3, 1}, {1, 0, 0}, false, {}, 0},
    };
    for (const Case& c : cases) {
        KWVector hit = kUntouched;
        double t = 7;
        EXPECT_EQ(KWIntersectRayCylinder(p0, p1, c.origin, c.direction, &hit, &t, 1.0), c.hit) << c.name;
        EXPECT_EQ(hit, c.hit ? c.point : kUntouched) << c.name;
        EXPECT_EQ(t, c.hit ? c.t : 7.0) << c.name;
    }
}

TEST(KWGeometricPrimitives, ClosestPointsOfLines)
{
    KWVector onA = kUntouched;
    KWVector onB = kUntouched;
    double sA = 7;
    double sB = 7;
    // Line A runs 2 units along x, so x = 3 has the parameter 1.5. Line B starts at y = 1 and runs
    // 2 units in y, so y = 0 has -0.5. Neither parameter is limited to the stretch between the
    // given points.
    EXPECT_TRUE(KWClosestPointsOfLines({0, 0, 0}, {2, 0, 0}, {3, 1, 1}, {3, 3, 1}, &onA, &onB, &sA, &sB));
    EXPECT_EQ(onA, KWVector(3, 0, 0));
    EXPECT_EQ(onB, KWVector(3, 0, 1));
    EXPECT_EQ(sA, 1.5);
    EXPECT_EQ(sB, -0.5);

    // The second line is now a point with a direction of length 4, so the same closest point has
    // the parameter -1 / 4 = -0.25. A negative value is accepted here as well.
    EXPECT_TRUE(KWClosestPointsOfLineAndRay({0, 0, 0}, {2, 0, 0}, {3, 1, 1}, {0, 4, 0}, &onA, &onB, nullptr, &sB));
    EXPECT_EQ(onB, KWVector(3, 0, 1));
    EXPECT_EQ(sB, -0.25);

    struct Case {
        const char* name;
        KWVector a1, a2, b1, b2;
    };
    // Parallel lines have no single closest pair, and a line whose two points coincide, or nearly
    // do, has no direction. All such rows fail without touching the outputs.
    const Case failing[] = {
        {"parallel", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-2, 1, 0}},
        {"A degenerate", {1, 1, 1}, {1, 1, 1}, {0, 1, 0}, {0, 2, 0}},
        {"B below the line tolerance", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1e-31, 1, 0}},
    };
    for (const Case& c : failing) {
        onA = onB = kUntouched;
        sA = 7;
        EXPECT_FALSE(KWClosestPointsOfLines(c.a1, c.a2, c.b1, c.b2, &onA, &onB, &sA, nullptr)) << c.name;
        EXPECT_EQ(onA, kUntouched) << c.name;
        EXPECT_EQ(sA, 7.0) << c.name;
    }
    // The ray form applies a length limit to the direction itself: 9e-31 is too short.
    EXPECT_FALSE(KWClosestPointsOfLineAndRay({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 9e-31}, &onA, &onB));
}

TEST(KWGeometricPrimitives, PickSegmentWithRay)
{
    const KWVector s(0, 0, 0);
    const KWVector e(2, 0, 0);
    struct Case {
        const char* name;
        KWVector origin;
        double radius, perDistance;
        bool picked;
        double t;
    };
    // Rays along +y, passing the segment's middle at distance 0.0625 after
    // 5 units (x = 3: beyond the end).
    const Case cases[] = {
        {"within the radius", {1, -5, 0.0625}, 0.125, 0, true, 5 - 0.125},
        {"outside the radius: t still written", {1, -5, 0.0625}, 0.03125, 0, false, 5},
        {"widened with distance", {1, -5, 0.0625}, 0.03125, 0.0078125, true, 5 - 0.0703125},
        {"beyond the segment end", {3, -5, 0}, 1, 0, false, 5},
    };
    for (const Case& c : cases) {
        KWVector point = kUntouched;
        double t = 7;
        // When the segment is picked, t is moved back by the radius in effect: 5 - 0.125. With
        // widening that radius is 0.03125 + 5 * 0.0078125 = 0.0703125, which now covers the gap of
        // 0.0625. Without a pick t stays at the plain 5. The values are sums of powers of two, so
        // they compare exactly.
        EXPECT_EQ(KWPickSegmentWithRay(s, e, c.origin, {0, 1, 0}, &point, &t, c.radius, c.perDistance), c.picked)
            << c.name;
        EXPECT_EQ(t, c.t) << c.name;
        EXPECT_EQ(point, c.picked ? KWVector(c.origin.x, 0, 0) : kUntouched) << c.name;
    }
    double t = 7;
    // A ray parallel to the segment gives no closest point, so here t is not written at all.
    EXPECT_FALSE(KWPickSegmentWithRay(s, e, {1, -5, 0}, {2, 0, 0}, nullptr, &t, 1, 0)) << "parallel";
    EXPECT_EQ(t, 7.0);
}

TEST(KWGeometricPrimitives, PolygonCentroid)
{
    const KWVector points[4] = {{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {0, 2, 6}};
    const int nodes[3] = {1, 2, 3};
    KWVector c;
    // The centroid is the plain mean of the listed points and not weighted by area: x is (4 + 4 +
    // 0) / 3 and z is (0 + 0 + 6) / 3 = 2.
    KWComputePolygonCentroid(nodes, 3, points, &c);
    EXPECT_EQ(c, KWVector(8.0 / 3, 4.0 / 3, 2));
    const int map[3] = {3, 2, 0}; // node 0 -> point 3, 1 -> 2, 2 -> 0
    const int mapped[2] = {0, 2};
    // With a map, a node number is first translated into a point number. Nodes 0 and 2 become
    // points 3 and 0, whose mean is (0, 1, 3).
    KWComputePolygonCentroid(mapped, 2, points, &c, map);
    EXPECT_EQ(c, KWVector(0, 1, 3));
    // Without nodes the result is set to zero; no division by the count may take place.
    KWComputePolygonCentroid(nodes, 0, points, &c);
    EXPECT_EQ(c, KWVector(0, 0, 0));
}

TEST(KWGeometricPrimitives, PolygonNormal)
{
    KWVector n;
    // A quadratic triangle face whose midside nodes stand off the plane: only
    // the corners 0, 2, 4 count.
    const KWVector quadratic[6] = {{0, 0, 0}, {1, 0, 5}, {2, 0, 0}, {1, 1, -5}, {0, 2, 0}, {0, 1, 5}};
    // A null node list means the points are taken in storage order. With six nodes every second
    // one is a corner.
    KWComputePolygonNormal(nullptr, 6, quadratic, &n);
    EXPECT_EQ(n, KWVector(0, 0, 1));
    // The corners are now 4, 2 and 0, the reverse turn, so the normal flips.
    const int backwards[6] = {4, 3, 2, 1, 0, 5};
    KWComputePolygonNormal(backwards, 6, quadratic, &n);
    EXPECT_EQ(n, KWVector(0, 0, -1));

    // The largest fan triangle decides: the first gives -y, the larger
    // second +y.
    const KWVector skewed[4] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0.01}, {0, 0, -3}};
    // Measured by the length of the cross product, the first fan triangle has 0.01 and the second
    // 3. Taking the first one would turn the normal round.
    KWComputePolygonNormal(nullptr, 4, skewed, &n);
    EXPECT_EQ(n, KWVector(0, 1, 0));

    const KWVector collinear[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    n = kUntouched;
    // Three points on one line have no area, so the z axis is written as a substitute, and the
    // same happens for two nodes. The function returns nothing, so callers cannot tell this from a
    // real normal.
    KWComputePolygonNormal(nullptr, 3, collinear, &n);
    EXPECT_EQ(n, KWVector(0, 0, 1));
    n = kUntouched;
    KWComputePolygonNormal(kSquareNodes, 2, kSquare, &n);
    EXPECT_EQ(n, KWVector(0, 0, 1));
}

TEST(KWGeometricPrimitives, TriangleNormal)
{
    KWVector n;
    // The last argument asks for unit length. Without it the cross product of (2, 0, 0) and (0, 3,
    // 0) comes back as it is, with length 6.
    EXPECT_TRUE(KWComputeTriangleNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0}, &n, false));
    EXPECT_EQ(n, KWVector(0, 0, 6)) << "the doubled area vector";
    const KWVector points[3] = {{0, 0, 0}, {0, 3, 0}, {2, 0, 0}};
    const int corners[3] = {0, 1, 2};
    // The indexed form with two corners swapped, which reverses the normal.
    EXPECT_TRUE(KWComputeTriangleNormal(corners, points, &n, true));
    EXPECT_EQ(n, KWVector(0, 0, -1));

    // Squared length 1.0000000099999999e-25: above the double 1e-25 but not
    // above the single-precision tolerance.
    EXPECT_FALSE(KWComputeTriangleNormal({0, 0, 0}, {1, 0, 0}, {0, 3.1622776759797675e-13, 0}, &n, true));
    EXPECT_EQ(n, KWVector(0, 0, 1));
    EXPECT_TRUE(KWComputeTriangleNormal({0, 0, 0}, {1, 0, 0}, {0, std::ldexp(1.0, -41), 0}, &n, true));
    EXPECT_EQ(n, KWVector(0, 0, 1));
}

TEST(KWGeometricPrimitives, NearestSearches)
{
    const KWVector points[5] = {{5, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 3, 0}, {1, 0, 0}};
    const int nodes[4] = {3, 4, 2, 1};
    // Node 4 and 2 tie with 1; the first listed wins.
    EXPECT_EQ(KWFindNearestNode(nodes, 4, points, {0, 0, 0}), 4);
    EXPECT_EQ(KWFindNearestNode(nodes, 0, points, {0, 0, 0}), -1);
    EXPECT_EQ(KWFindNearestPoint(points, 5, {0, 0, 0}), 1);
    EXPECT_EQ(KWFindNearestPoint(points, 5, {5, 0.5, 0}), 0);
    EXPECT_EQ(KWFindNearestPoint(points, 0, {0, 0, 0}), -1);
    // Nothing nearer than the far value: squared distances of 1e32.
    const KWVector far[2] = {{1e16, 0, 0}, {0, -1e16, 0}};
    // The search starts from the far value and accepts only something nearer, so -1 is possible
    // although there are points. Callers must check for it before indexing.
    EXPECT_EQ(KWFindNearestPoint(far, 2, {0, 0, 0}), -1);
    const int farNodes[2] = {0, 1};
    EXPECT_EQ(KWFindNearestNode(farNodes, 2, far, {0, 0, 0}), -1);
}

TEST(KWGeometricPrimitives, NearestPolygonEdge)
{
    // From the centre all four edges tie: the closing edge (position 3) wins.
    EXPECT_EQ(KWFindNearestPolygonEdge(kSquareNodes, 4, kSquare, {0.5, 0.5, 0}), 3);
    EXPECT_EQ(KWFindNearestPolygonEdge(kSquareNodes, 4, kSquare, {0.5, 0.25, 0}), 0);
    // The point is 0.1 from the line x = 1 and 0.5 from the top and bottom lines.
    EXPECT_EQ(KWFindNearestPolygonEdge(kSquareNodes, 4, kSquare, {0.9, 0.5, 0}), 1);
    // Lines, not segments: a point far out on the bottom edge's line is
    // nearest to that edge.
    EXPECT_EQ(KWFindNearestPolygonEdge(kSquareNodes, 4, kSquare, {9, 0.1, 0}), 0);
    EXPECT_EQ(KWFindNearestPolygonEdge(kSquareNodes, 2, kSquare, {9, 9, 9}), 0);
    // With one or two nodes the answer is 0 without any distances, so the null pointers are not
    // read. With no nodes it is -1.
    EXPECT_EQ(KWFindNearestPolygonEdge(nullptr, 1, nullptr, {0, 0, 0}), 0);
    EXPECT_EQ(KWFindNearestPolygonEdge(nullptr, 0, nullptr, {0, 0, 0}), -1);
}

TEST(KWGeometricPrimitives, MergeCoincidentNodes)
{
    const KWVector points[5] = {
        {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1 + 1e-13, 0, 0}, {0, 0, 0},
    };
    int nodes[6] = {4, 3, 2, 1, 0, 4};
    // Replaces each entry in place by the point that stands for its run. Point 3 differs from
    // points 0 and 2 by 1e-13 only and joins them, so the entries 3, 2 and 0 all become 0, and 4
    // becomes 1.
    KWMergeCoincidentNodes(nodes, 6, points, 5);
    // Runs in sorted order: (1, 4) and (0, 2, 3); the first of each run stays.
    const int expected[6] = {1, 0, 0, 1, 0, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(nodes[i], expected[i]) << i;

    int untouched[2] = {0, 2};
    // With a point count of 0 there is nothing to sort, and the list stays as it is.
    KWMergeCoincidentNodes(untouched, 2, points, 0);
    EXPECT_EQ(untouched[1], 2);
}

TEST(KWGeometricPrimitives, MergeNearbyNodes)
{
    // Sorted neighbours chain: 0.12 is within 0.1 of 0.05, which is within
    // 0.1 of 0, so all three share point 1.
    const KWVector points[4] = {{0.12, 0, 0}, {0, 0, 0}, {0.05, 0, 0}, {5, 0, 0}};
    int nodes[4] = {0, 1, 2, 3};
    const int xFirst[3] = {0, 1, 2};
    // The array of three axis numbers sets the sorting order: x first, then y, then z. The points
    // sort as 1, 2, 0, 3, and the run takes the number of its first member, 1.
    KWMergeNearbyNodes(nodes, 4, points, 4, xFirst, 0.1);
    EXPECT_EQ(nodes[0], 1);
    EXPECT_EQ(nodes[1], 1);
    EXPECT_EQ(nodes[2], 1);
    EXPECT_EQ(nodes[3], 3);

    // Only neighbours in the sorted order are compared: sorted by x, point 1
    // sits between the near pair 0 and 2; sorted by y first, it does not.
    const KWVector spread[3] = {{0, 0, 0}, {0.3, 5, 0}, {0.6, 0, 0}};
    int byX[3] = {0, 1, 2};
    // Points 0 and 2 are 0.6 apart, within 0.7, but sorting by x gives 0, 1, 2, and point 1 is far
    // from both because of its y. Sorting by y gives 0, 2, 1, which makes the pair neighbours. The
    // choice of axis therefore changes the result.
    KWMergeNearbyNodes(byX, 3, spread, 3, xFirst, 0.7);
    EXPECT_EQ(byX[2], 2);
    int byY[3] = {0, 1, 2};
    const int yFirst[3] = {1, 0, 2};
    KWMergeNearbyNodes(byY, 3, spread, 3, yFirst, 0.7);
    EXPECT_EQ(byY[2], 0);
    EXPECT_EQ(byY[1], 1);
    int strict[2] = {0, 1};
    const KWVector pair[2] = {{0, 0, 0}, {0.5, 0, 0}};
    KWMergeNearbyNodes(strict, 2, pair, 2, xFirst, 0.5);
    EXPECT_EQ(strict[1], 1) << "a distance equal to the tolerance is not near";
}

TEST(KWGeometricPrimitives, CompactPolygonIndices)
{
    struct Case {
        const char* name;
        std::vector<int> in;
        bool remove;
        std::vector<int> out;
    };
    // With removal, repeated neighbours are dropped, and so is a last node equal to the first,
    // since the polygon closes by itself. Without removal the list is kept, except that a polygon
    // whose nodes are all equal still becomes empty. A single node counts as all equal.
    const Case cases[] = {
        {"runs and a closing repeat", {1, 1, 2, 2, 3, 1}, true, {1, 2, 3}},
        {"all equal", {1, 1, 1}, true, {}},
        {"without removal unchanged", {1, 1, 2}, false, {1, 1, 2}},
        {"without removal, all equal", {4, 4}, false, {}},
        {"two different", {5, 6}, true, {5, 6}},
        {"one node", {5}, true, {}},
        {"a repeat inside stays", {1, 2, 1, 3}, true, {1, 2, 1, 3}},
    };
    for (const Case& c : cases) {
        // The output has one more slot than the input, and its content past the returned count
        // means nothing, so it is cut to that count before comparing.
        std::vector<int> out(c.in.size() + 1, -9);
        const int n = KWCompactPolygonIndices(c.in.data(), static_cast<int>(c.in.size()), c.remove, out.data());
        out.resize(static_cast<size_t>(n));
        EXPECT_EQ(out, c.out) << c.name;
        // In place gives the same.
        std::vector<int> inPlace(c.in);
        // Source and target are the same array here, so compacting must not overwrite a node
        // before it has been read.
        const int m =
            KWCompactPolygonIndices(inPlace.data(), static_cast<int>(inPlace.size()), c.remove, inPlace.data());
        inPlace.resize(static_cast<size_t>(m));
        EXPECT_EQ(inPlace, c.out) << c.name << " in place";
    }
}

TEST(KWGeometricPrimitives, CompactPolygonList)
{
    // The counts 1, 3, 6 and 2 split the twelve nodes. The single 7 and the run of 3s vanish, {1,
    // 1, 2, 2, 3, 1} shrinks to {1, 2, 3}, and {5, 6} stays. The survivors move to the front of
    // both arrays, leaving 5 nodes in 2 polygons.
    int nodes[] = {7, /**/ 3, 3, 3, /**/ 1, 1, 2, 2, 3, 1, /**/ 5, 6};
    KWubyte counts[] = {1, 3, 6, 2};
    int total = -1;
    int polygons = -1;
    EXPECT_TRUE(KWCompactPolygonList(nodes, 12, counts, 4, true, &total, &polygons));
    EXPECT_EQ(total, 5);
    EXPECT_EQ(polygons, 2);
    EXPECT_EQ(counts[0], 3);
    EXPECT_EQ(counts[1], 2);
    const int expected[5] = {1, 2, 3, 5, 6};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(nodes[i], expected[i]) << i;

    int clean[] = {1, 2, 3, 4, 5};
    KWubyte cleanCounts[] = {3, 2};
    // The return value tells whether anything was removed. Both totals are written either way, so
    // they can be used without looking at it.
    EXPECT_FALSE(KWCompactPolygonList(clean, 5, cleanCounts, 2, true, &total, &polygons));
    EXPECT_EQ(total, 5);
    EXPECT_EQ(polygons, 2);

    // Five nodes that belong to no polygon are dropped, which counts as a change. With no nodes to
    // begin with there is nothing to drop, and the result is false.
    EXPECT_TRUE(KWCompactPolygonList(clean, 5, cleanCounts, 0, true, &total, &polygons));
    EXPECT_EQ(total, 0);
    EXPECT_EQ(polygons, 0);
    EXPECT_FALSE(KWCompactPolygonList(clean, 0, cleanCounts, 0, true, &total, &polygons));
}

} // namespace
} // namespace kw_geometric_primitives_test
