/*
 * Checks the cutting of flat polygons into counter-clockwise triangles by clipping ears, whichever
 * way round the corners run. The triangles arrive as three points each, appended to the caller's
 * vector. Small polygons are compared point by point, concave ones by triangle count, orientation
 * and total area, and the last tests fix what the vector holds after a failure.
 */
#include "wvk/PolygonTriangulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace polygon_triangulator_test {
namespace {

using wvk::Vec2d;
using Points = std::vector<Vec2d>;

// Does not clear out, so that the tests can see what a call appends to earlier content.
bool triangulate(const Points& corners, Points* out) {
    wvk::ref<wvk::Array<Vec2d>> polygon(new wvk::Array<Vec2d>(corners));
    return wvk::PolygonTriangulator(polygon.p()).triangulate(out);
}

// Cross product of the edges from a, positive for counter-clockwise corners: (0, 0), (2, 0), (0,
// 1) gives 2 * 1 - 0 * 0 = 2.
double doubledArea(const Vec2d& a, const Vec2d& b, const Vec2d& c) {
    return (b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x());
}

double polygonArea(const Points& p) {
    double sum = 0.0;
    // Starting prev at the last corner brings in the closing edge. For an empty polygon its index
    // wraps round, but the loop body is not entered.
    for (size_t prev = p.size() - 1, cur = 0; cur < p.size(); prev = cur++) {
        sum += p[prev].x() * p[cur].y() - p[prev].y() * p[cur].x();
    }
    return std::abs(sum) / 2.0;
}

Points reversed(Points p) {
    return Points(p.rbegin(), p.rend());
}

TEST(PolygonTriangulator, ExactTrianglesOfSmallPolygons) {
    const Vec2d p0(0, 0), p1(2, 0), p2(0, 1);
    struct Case {
        const char* name;
        Points corners;
        Points triangles;
    };
    // The order of the points counts too: each triangle reads corner before, ear, corner after.
    // The square loses its ear at (0, 0) first, which leaves the triangle around (1, 1).
    const Case cases[] = {
        {"counter-clockwise triangle", {p0, p1, p2}, {p2, p0, p1}},
        {"clockwise triangle", {p0, p2, p1}, {p0, p1, p2}},
        {"unit square",
         {Vec2d(0, 0), Vec2d(1, 0), Vec2d(1, 1), Vec2d(0, 1)},
         {Vec2d(0, 1), Vec2d(0, 0), Vec2d(1, 0), Vec2d(1, 0), Vec2d(1, 1), Vec2d(0, 1)}},
    };
    for (const Case& c : cases) {
        Points out;
        EXPECT_TRUE(triangulate(c.corners, &out)) << c.name;
        EXPECT_EQ(out, c.triangles) << c.name;
    }
}

TEST(PolygonTriangulator, ConcavePolygonsInBothOrientations) {
    // An L shape, an arrow head with a reflex tip, and a comb with three teeth.
    const Points polygons[] = {
        {Vec2d(0, 0), Vec2d(2, 0), Vec2d(2, 1), Vec2d(1, 1), Vec2d(1, 2), Vec2d(0, 2)},
        {Vec2d(0, 0), Vec2d(2, 1), Vec2d(4, 0), Vec2d(2, 4)},
        {Vec2d(0, 0), Vec2d(5, 0), Vec2d(5, 3), Vec2d(4, 3), Vec2d(4, 1), Vec2d(3, 1), Vec2d(3, 3), Vec2d(2, 3),
         Vec2d(2, 1), Vec2d(1, 1), Vec2d(1, 3), Vec2d(0, 3)},
    };
    for (const Points& polygon : polygons) {
        for (const Points& corners : {polygon, reversed(polygon)}) {
            Points out;
            ASSERT_TRUE(triangulate(corners, &out));
            // Each clipped ear removes one corner until three are left, so the L shape with 6
            // corners gives 4 triangles, or 12 points.
            ASSERT_EQ(out.size(), 3 * (corners.size() - 2));
            double area = 0.0;
            for (size_t t = 0; t < out.size(); t += 3) {
                const double a = doubledArea(out[t], out[t + 1], out[t + 2]);
                EXPECT_GT(a, 0.0) << "triangle " << t / 3 << " not counter-clockwise";
                area += a / 2.0;
            }
            // Triangles inside a simple polygon that sum to its area cover it without overlap.
            EXPECT_DOUBLE_EQ(area, polygonArea(corners));
        }
    }
}

TEST(PolygonTriangulator, FailuresAndAppending) {
    Points out{Vec2d(9, 9)};
    EXPECT_FALSE(triangulate({Vec2d(0, 0), Vec2d(1, 1), Vec2d(2, 2)}, &out));
    EXPECT_FALSE(triangulate({Vec2d(0, 0), Vec2d(1, 1)}, &out));
    EXPECT_FALSE(triangulate({}, &out));
    // A sliver thinner than the minimum ear area.
    EXPECT_FALSE(triangulate({Vec2d(0, 0), Vec2d(1e-6, 0), Vec2d(0, 1e-5)}, &out));
    // None of the failures above touched the earlier point. The sliver's doubled area is just 1e-6
    // * 1e-5 = 1e-11.
    EXPECT_EQ(out, (Points{Vec2d(9, 9)}));
    EXPECT_FALSE(wvk::PolygonTriangulator(nullptr).triangulate(&out));

    ASSERT_TRUE(triangulate({Vec2d(0, 0), Vec2d(1, 0), Vec2d(0, 1)}, &out));
    EXPECT_EQ(out, (Points{Vec2d(9, 9), Vec2d(0, 1), Vec2d(0, 0), Vec2d(1, 0)}));
}

TEST(PolygonTriangulator, SelfCrossingPolygonsFailAfterTheEarsFound) {
    // A bow tie: one ear is clipped, then the rest has none.
    Points out;
    EXPECT_FALSE(triangulate({Vec2d(0, 0), Vec2d(1, 1), Vec2d(1, 0), Vec2d(0, 1)}, &out));
    // The two lobes cancel to a signed area of 0, and the corners are taken in reverse. After the
    // ear at (1, 0) the rest, (0, 1), (1, 1), (0, 0), runs clockwise.
    EXPECT_EQ(out, (Points{Vec2d(0, 1), Vec2d(1, 0), Vec2d(1, 1)}));
    // A pentagram drawn in one stroke.
    Points star;
    for (int k = 0; k < 5; ++k) {
        // Steps of 144 degrees from the top visit every second corner of a regular pentagon.
        const double angle = 3.141592653589793 / 2 + k * 4 * 3.141592653589793 / 5;
        star.push_back(Vec2d(std::cos(angle), std::sin(angle)));
    }
    // Drops the bow tie's triangle, which would otherwise be counted below.
    out.clear();
    EXPECT_FALSE(triangulate(star, &out));
    // A full result would have 3 * (5 - 2) = 9 points.
    EXPECT_LT(out.size(), 9u);
}

} // namespace
} // namespace polygon_triangulator_test
