/*
 * Exercises the buffers that hold clipped cells and the polygon helpers for face triangulation,
 * projection to a plane, sorting by angle and turn tests. AddCell fills a KWClippedCells with
 * unshared points, a test merges or appends them into an Output, and Values turns the arrays into
 * vectors that can be compared whole. The hash table and the Output carry state from one merge to
 * the next and have to stay paired: corner indices found through the table refer to points already
 * in that output.
 */
#include "KWODataFEMGeometry.h"

#include "KWFEMResultTypes.h"
#include "KWIntHashTable.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <stack>
#include <vector>

namespace kw_clipped_cells_test {
namespace {

using Ints = std::vector<int>;

// Copies by entry count, so spare capacity does not enter a comparison, and an array without
// entries gives an empty vector.
Ints Values(const KWIntArray& a)
{
    return Ints(a.GetDataPtr(), a.GetDataPtr() + a.GetNum());
}

std::vector<double> Values(const KWRealArray& a)
{
    return std::vector<double>(a.GetDataPtr(), a.GetDataPtr() + a.GetNum());
}

std::vector<KWVector> Values(const KWVectorArray& a)
{
    return std::vector<KWVector>(a.GetDataPtr(), a.GetDataPtr() + a.GetNum());
}

// Receives the results of a merge or an append. Tests reuse one instance over several calls to
// show that new cells go behind the existing entries.
struct Output {
    KWVectorArray points;
    KWIntArray corners;
    KWUbyteArray sizes;
    KWIntArray tags;
    KWRealArray scalars;
    KWVectorArray vectors;
    KWRealArray scalars2;
};

// Appends a cell whose corners each get a point of their own, as the cut
// of an element produces them: key, position and one value per value set.
void AddCell(KWClippedCells* cells, const std::vector<KWVector>& points, const Ints& keys, int tag,
             const std::vector<double>& values)
{
    for (size_t k = 0; k < points.size(); ++k) {
        // The index is read before the point is added, so it names the point that the next line
        // appends.
        cells->m_corners.Add(cells->m_points.GetNum());
        cells->m_points.Add(points[k]);
        cells->m_pointKeys.Add(keys[k]);
        // The value arrays are optional. With a null pointer the set is skipped, which lets tests
        // without values pass dummy numbers.
        if (cells->m_pScalars)
            cells->m_pScalars->Add(values[k]);
        // The offset of 0.5 tells the second scalars from the first, so a merge that mixed up the
        // two sets would fail.
        if (cells->m_pScalars2)
            cells->m_pScalars2->Add(values[k] + 0.5);
        if (cells->m_pVectors)
            cells->m_pVectors->Add(KWVector(values[k], 0, 0));
    }
    // The size is narrowed to KWubyte, so a cell built here must keep its corner count within one
    // byte.
    cells->m_cellSizes.Add(static_cast<KWubyte>(points.size()));
    cells->m_cellTags.Add(tag);
}

// Two triangles over the square (0,0)-(1,1) that share the diagonal
// (1,0)-(0,1); keys are node numbers 0..3 of the square's corners.
void AddTwoTriangles(KWClippedCells* cells)
{
    // The tens digit names the triangle and the units digit the node: 11 and 21 both belong to
    // node 1. A merged value therefore reveals which corner supplied it.
    AddCell(cells, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 3}, 7, {10, 11, 13});
    AddCell(cells, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {1, 2, 3}, 8, {21, 22, 23});
}

TEST(KWClippedCells, MergeSharesPointsAndCarriesValuesByMapping)
{
    KWClippedCells cells;
    cells.AllocateValueArrays(true, true, true);
    AddTwoTriangles(&cells);
    KWIntHashTable table;
    // The second argument bounds the keys: with 4, keys 0 to 3 are accepted, and
    // MergeRefusesInconsistentBuffers expects key 4 to be refused.
    table.Init(16, 4);
    Output out;
    // Three different mappings in one call show that each value set follows its own.
    ASSERT_TRUE(cells.MergeClippedPoints(&table, &out.points, &out.corners, &out.sizes, &out.tags,
                                         KWFEM_RESMAPPING_NODES, &out.scalars, KWFEM_RESMAPPING_ELEMENT, &out.vectors,
                                         KWFEM_RESMAPPING_ELEMENT_NODES, &out.scalars2, 1e-12));
    // Six corners shrink to four points. The second triangle finds (1,0,0) and (0,1,0) under keys
    // 1 and 3 as points 1 and 2 and adds (1,1,0) as point 3, hence its corners 1, 3, 2.
    EXPECT_EQ(Values(out.points), (std::vector<KWVector>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
    EXPECT_EQ(Values(out.corners), (Ints{0, 1, 2, 1, 3, 2}));
    // Per point: the value of the corner that brought the point in.
    EXPECT_EQ(Values(out.scalars), (std::vector<double>{10, 11, 13, 22}));
    // Per cell: the value at the cell's first corner.
    EXPECT_EQ(Values(out.vectors), (std::vector<KWVector>{{10, 0, 0}, {21, 0, 0}}));
    // Per corner.
    EXPECT_EQ(Values(out.scalars2), (std::vector<double>{10.5, 11.5, 13.5, 21.5, 22.5, 23.5}));
    EXPECT_EQ(out.sizes.GetNum(), 2);
    EXPECT_EQ(out.sizes[1], 3);
    EXPECT_EQ(Values(out.tags), (Ints{7, 8}));

    // A second chunk merges with what the table already holds.
    cells.Reset();
    // (1,1,0) under key 2 is found again as point 3. (2,1,0) reuses key 0, whose stored point
    // (0,0,0) lies at squared distance 5, far beyond 1e-12, so it becomes point 4.
    AddCell(&cells, {{1, 1, 0}, {2, 1, 0}}, {2, 0}, 9, {30, 31});
    ASSERT_TRUE(cells.MergeClippedPoints(&table, &out.points, &out.corners, &out.sizes, &out.tags,
                                         KWFEM_RESMAPPING_ELEMENT, &out.scalars, KWFEM_RESMAPPING_ELEMENT_NODES,
                                         &out.vectors, KWFEM_RESMAPPING_ELEMENT, &out.scalars2, 1e-12));
    // The mappings are swapped against the first call. One new cell adds one scalar, 30 from its
    // first corner, and two vectors, one per corner.
    EXPECT_EQ(out.points.GetNum(), 5);
    EXPECT_EQ(Values(out.corners), (Ints{0, 1, 2, 1, 3, 2, 3, 4}));
    EXPECT_EQ(out.scalars.GetNum(), 5);
    EXPECT_EQ(out.scalars[4], 30);
    EXPECT_EQ(out.vectors.GetNum(), 4);
    EXPECT_EQ(out.vectors[3], KWVector(31, 0, 0));
    // The second scalars have no per-cell form.
    EXPECT_EQ(out.scalars2.GetNum(), 6);
}

TEST(KWClippedCells, ToleranceIsComparedWithTheSquaredDistance)
{
    const struct {
        double offset;
        int key;
        double tolerance;
        int expectedPoints;
    } cases[] = {
        {0.05, 0, 0.01, 1}, // squared 0.0025
        {0.2, 0, 0.01, 2}, // squared 0.04
        {0.5, 0, 0.25, 1}, // squared 0.25: the limit counts
        {0.0, 1, 0.01, 2}, // equal points under another key stay apart
    };
    // Two points form one cell, so a merge has to happen inside a single call, without an earlier
    // chunk in the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        KWClippedCells cells;
        AddCell(&cells, {{0, 0, 0}, {c.offset, 0, 0}}, {0, c.key}, 0, {0, 0});
        KWIntHashTable table;
        table.Init(4, 2);
        Output out;
        ASSERT_TRUE(cells.MergeClippedPoints(&table, &out.points, &out.corners, &out.sizes, &out.tags, 1, nullptr, 1,
                                             nullptr, 1, nullptr, c.tolerance));
        EXPECT_EQ(out.points.GetNum(), c.expectedPoints);
        // Merging points drops no corners: when both points become one, the cell still has two
        // entries that refer to it.
        EXPECT_EQ(out.corners.GetNum(), 2);
    }
}

TEST(KWClippedCells, MergeRefusesInconsistentBuffers)
{
    KWIntHashTable table;
    table.Init(8, 4);
    Output out;
    // A marker that must survive the refusals below, which shows that output is not touched before
    // the input has passed the checks.
    out.corners.Add(42);
    const auto merge = [&](const KWClippedCells& cells) {
        return cells.MergeClippedPoints(&table, &out.points, &out.corners, &out.sizes, &out.tags, 1, nullptr, 1,
                                        nullptr, 1, nullptr, 0.0);
    };
    KWClippedCells badCorner;
    AddCell(&badCorner, {{0, 0, 0}}, {0}, 0, {0});
    // Corner 1 is out of range, since the buffer holds just point 0.
    badCorner.m_corners[0] = 1;
    KWClippedCells badKey;
    AddCell(&badKey, {{0, 0, 0}}, {4}, 0, {0});
    KWClippedCells missingKey;
    AddCell(&missingKey, {{0, 0, 0}}, {0}, 0, {0});
    // Leaves two points facing one key.
    missingKey.m_points.Add(KWVector());
    EXPECT_FALSE(merge(badCorner));
    EXPECT_FALSE(merge(badKey));
    EXPECT_FALSE(merge(missingKey));
    EXPECT_FALSE(badCorner.MergeClippedPoints(nullptr, &out.points, &out.corners, &out.sizes, &out.tags, 1, nullptr, 1,
                                              nullptr, 1, nullptr, 0.0));
    EXPECT_EQ(Values(out.corners), (Ints{42}));
    EXPECT_EQ(out.points.GetNum(), 0);
    // The same table served the three refused merges that received one, so zero entries means that
    // none left keys behind.
    EXPECT_EQ(table.GetNumEntries(), 0);
}

TEST(KWClippedCells, AppendToCopiesEverythingOnce)
{
    KWClippedCells cells;
    cells.AllocateValueArrays(true, false, true);
    AddTwoTriangles(&cells);
    Output out;
    // An entry already present. The appended corners still start at 0, because they count from the
    // points in the output, of which there are none, and not from the corner entries.
    out.corners.Add(-1);
    cells.AppendTo(&out.points, &out.corners, &out.sizes, &out.tags, &out.scalars, &out.vectors, nullptr);
    EXPECT_EQ(Values(out.corners), (Ints{-1, 0, 1, 2, 3, 4, 5}));
    // Unlike a merge, appending keeps the duplicates on the shared diagonal: two triangles give
    // six points.
    EXPECT_EQ(out.points.GetNum(), 6);
    EXPECT_EQ(Values(out.scalars), (std::vector<double>{10, 11, 13, 21, 22, 23}));
    // The source was allocated without vectors, so the output array offered for them stays empty.
    EXPECT_EQ(out.vectors.GetNum(), 0);
    EXPECT_EQ(out.sizes.GetNum(), 2);
    EXPECT_EQ(Values(out.tags), (Ints{7, 8}));

    const int capacity = cells.m_points.GetCapacity();
    cells.Reset();
    EXPECT_EQ(cells.m_points.GetNum(), 0);
    EXPECT_EQ(cells.m_corners.GetNum(), 0);
    EXPECT_EQ(cells.m_cellSizes.GetNum(), 0);
    EXPECT_EQ(cells.m_pScalars->GetNum(), 0);
    // Reset empties the buffers but keeps their memory for the next chunk.
    EXPECT_EQ(cells.m_points.GetCapacity(), capacity);
    // Allocating again keeps what exists.
    KWRealArray* scalars = cells.m_pScalars;
    cells.AllocateValueArrays(true, true, false);
    EXPECT_EQ(cells.m_pScalars, scalars);
    EXPECT_NE(cells.m_pVectors, nullptr);
}

// Six nodes give four triangles: three at the corners and 1, 3, 5 in the middle. Eight nodes give
// six. Other counts use a fan (0, i+1, i+2), so triangle 4 of 7 nodes is 0, 5, 6.
TEST(KWTriangulateFace, PatternsAndFans)
{
    const struct {
        int i;
        int n;
        Ints expected;
    } cases[] = {
        {0, 6, {0, 1, 5}}, {1, 6, {1, 3, 5}}, {2, 6, {1, 2, 3}}, {3, 6, {5, 3, 4}}, {0, 8, {0, 1, 7}},
        {1, 8, {1, 2, 3}}, {2, 8, {3, 4, 5}}, {3, 8, {5, 6, 7}}, {4, 8, {1, 3, 7}}, {5, 8, {3, 5, 7}},
        {1, 4, {0, 2, 3}}, {0, 3, {0, 1, 2}}, {4, 7, {0, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + "/" + std::to_string(c.i));
        Ints got(3, -1);
        EXPECT_TRUE(KWTriangulateFace(c.i, c.n, &got[0], &got[1], &got[2]));
        EXPECT_EQ(got, c.expected);
    }
    int a = -1, b = -1, c = -1;
    // One past the last triangle of each pattern is refused, and the outputs keep their old
    // values.
    EXPECT_FALSE(KWTriangulateFace(4, 6, &a, &b, &c));
    EXPECT_FALSE(KWTriangulateFace(6, 8, &a, &b, &c));
    EXPECT_EQ(a, -1);
}

std::vector<std::vector<double>> Records(const std::vector<KWPoint2D>& points)
{
    std::vector<std::vector<double>> r;
    for (const KWPoint2D& p : points)
        r.push_back({static_cast<double>(p.index), p.x, p.y});
    return r;
}

TEST(KWProjectPolygonTo2D, FramesFromTheFirstUsableEdge)
{
    const double normal[3] = {0, 0, 1};
    const double square[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::vector<KWPoint2D> out;
    ASSERT_TRUE(KWProjectPolygonTo2D(square, 4, normal, &out));
    // The first edge gives the x axis and its cross product with the normal the y axis: (1,0,0) x
    // (0,0,1) = (0,-1,0). Hence (1,1,0) lands at (1,-1).
    EXPECT_EQ(Records(out), (std::vector<std::vector<double>>{{0, 0, 0}, {1, 1, 0}, {2, 1, -1}, {3, 0, -1}}));

    // The first two points coincide: the edge to point 2 gives the axis.
    const double repeated[] = {0, 0, 0, 0, 0, 0, 0, 2, 0, -1, 0, 0};
    // The same vector is passed again, so four records also show that old ones are replaced.
    ASSERT_TRUE(KWProjectPolygonTo2D(repeated, 4, normal, &out));
    EXPECT_EQ(Records(out), (std::vector<std::vector<double>>{{0, 0, 0}, {1, 0, 0}, {2, 2, 0}, {3, 0, -1}}));

    const double collapsed[] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(KWProjectPolygonTo2D(collapsed, 3, normal, &out));
    // A normal along the first edge leaves no second axis.
    const double alongX[3] = {1, 0, 0};
    EXPECT_FALSE(KWProjectPolygonTo2D(square, 4, alongX, &out));
}

TEST(KWSortPointsByAngle, CounterClockwiseAroundTheFirstRecord)
{
    // Pivot at the origin; the others at 90, 0, 45 and 135 degrees, and one
    // more at 45 degrees nearer the pivot.
    std::vector<KWPoint2D> points = {{0, 0, 0}, {1, 0, 2}, {2, 2, 0}, {3, 2, 2}, {4, -1, 1}, {5, 1, 1}};
    KWSortPointsByAngle(&points, 1e-9);
    std::vector<int64_t> order;
    for (const KWPoint2D& p : points)
        order.push_back(p.index);
    // At 45 degrees the nearer point 5 comes before point 3.
    EXPECT_EQ(order, (std::vector<int64_t>{0, 2, 5, 3, 1, 4}));

    std::vector<KWPoint2D> two = {{0, 0, 0}, {1, -1, 0}};
    KWSortPointsByAngle(&two, 1e-9);
    EXPECT_EQ(two[1].index, 1);
}

TEST(KWPoint2D, TurnsComparisonsAndStackAccess)
{
    const KWPoint2D o{0, 0, 0}, x{1, 1, 0}, y{2, 0, 1}, far{3, 2, 0};
    // 2 stands for a counter-clockwise turn, 1 for a clockwise one and 0 for collinear points.
    EXPECT_EQ(KWGetTurnDirection(o, x, y, 1e-9), 2);
    EXPECT_EQ(KWGetTurnDirection(o, y, x, 1e-9), 1);
    EXPECT_EQ(KWGetTurnDirection(o, x, far, 1e-9), 0);
    EXPECT_EQ(KWComparePointsByAngle(o, x, y, 1e-9), -1);
    EXPECT_EQ(KWComparePointsByAngle(o, y, x, 1e-9), 1);
    // Collinear: by distance.
    EXPECT_EQ(KWComparePointsByAngle(o, x, far, 1e-9), 1);
    EXPECT_EQ(KWComparePointsByAngle(o, far, x, 1e-9), -1);
    EXPECT_EQ(KWGetSquaredDistance2D(x, y), 2.0);

    KWPoint2D a = x, b = y;
    KWSwapPoint2D(a, b);
    EXPECT_EQ(a.index, 2);
    EXPECT_EQ(b.index, 1);

    std::stack<KWPoint2D> stack;
    stack.push(o);
    // With fewer than two entries there is nothing below the top, which index -1 reports.
    EXPECT_EQ(KWGetNextToTop(stack).index, -1);
    stack.push(x);
    stack.push(y);
    EXPECT_EQ(KWGetNextToTop(stack).index, 1);
    // std::stack exposes just its top, so size and top are checked to show that looking below it
    // left the stack unchanged.
    EXPECT_EQ(stack.size(), 3u);
    EXPECT_EQ(stack.top().index, 2);
}

} // namespace
} // namespace kw_clipped_cells_test
