#include "KWPlanarConvexHull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kw_planar_convex_hull_test {
namespace {

std::vector<int> Hull(const std::vector<KWPoint2D>& points)
{
    const KWIntArray hull = KWConvexHull2D(points);
    std::vector<int> out;
    for (int i = 0; i < hull.GetNum(); ++i)
        out.push_back(hull[i]);
    return out;
}

TEST(KWConvexHull2D, DegenerateSetsGiveNoHull)
{
    EXPECT_TRUE(Hull({}).empty());
    EXPECT_TRUE(Hull({{0, 1.0, 1.0}}).empty());
    EXPECT_TRUE(Hull({{0, 0.0, 0.0}, {1, 1.0, 1.0}}).empty());
    EXPECT_TRUE(Hull({{0, 0.0, 0.0}, {1, 1.0, 1.0}, {2, 2.0, 2.0}, {3, 0.5, 0.5}}).empty());
    EXPECT_TRUE(Hull({{0, 3.0, 3.0}, {1, 3.0, 3.0}, {2, 3.0, 3.0}}).empty());
}

TEST(KWConvexHull2D, TriangleEndsWithTheLowestPoint)
{
    EXPECT_EQ(Hull({{7, 1.0, 2.0}, {8, 0.0, 0.0}, {9, 2.0, 0.5}}), (std::vector<int>{7, 9, 8}));
}

TEST(KWConvexHull2D, SquareDropsSidePointsInteriorPointsAndDuplicates)
{
    // Middle of the side through the pivot, of the far side, an inner point
    // and a repeated corner.
    const std::vector<KWPoint2D> points = {{0, 1.0, 1.0}, {1, 0.5, 0.0}, {2, 0.0, 0.0}, {3, 1.0, 0.5},
                                           {4, 1.0, 0.0}, {5, 0.5, 0.5}, {6, 0.0, 1.0}, {7, 1.0, 1.0}};
    const std::vector<int> hull = Hull(points);
    ASSERT_EQ(hull.size(), 4u);
    EXPECT_EQ(hull.back(), 2);
    EXPECT_EQ(hull[0], 6);
    EXPECT_EQ(hull[2], 4);
    EXPECT_TRUE(hull[1] == 0 || hull[1] == 7);
}

TEST(KWConvexHull2D, NearlyEqualLowPointsPickTheSmallerU)
{
    // v differs by far less than 1e-4 of the set's size: the left one is the pivot.
    const std::vector<int> hull = Hull({{0, 2.0, 1e-7}, {1, 0.0, 2e-7}, {2, 1.0, 2.0}});
    EXPECT_EQ(hull, (std::vector<int>{2, 0, 1}));
    // A clearly lower v wins regardless of u.
    EXPECT_EQ(Hull({{0, 2.0, 0.0}, {1, 0.0, 0.5}, {2, 1.0, 2.0}}), (std::vector<int>{1, 2, 0}));
}

TEST(KWComputePlanarConvexHull, ProjectsIntoThePlane)
{
    // A square in the plane x = 1 with its centre, seen along +x.
    const KWVector points[5] = {KWVector(1, 0, 0), KWVector(1, 1, 1), KWVector(1, 0.5, 0.5), KWVector(1, 1, 0),
                                KWVector(1, 0, 1)};
    const KWIntArray hull = KWComputePlanarConvexHull(points, 5, KWVector(1, 0, 0));
    ASSERT_EQ(hull.GetNum(), 4);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i)
        seen.push_back(hull[i]);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 2), 0);
    // Neighbours on the hull are square sides, never diagonals.
    for (int i = 0; i < 4; ++i) {
        const KWVector d = points[seen[i]] - points[seen[(i + 1) % 4]];
        EXPECT_DOUBLE_EQ(d.Dot(d), 1.0);
    }
    const KWVector same[3] = {KWVector(1, 1, 1), KWVector(1, 1, 1), KWVector(1, 1, 1)};
    EXPECT_EQ(KWComputePlanarConvexHull(same, 3, KWVector(0, 0, 1)).GetNum(), 0);
}

} // namespace
} // namespace kw_planar_convex_hull_test
