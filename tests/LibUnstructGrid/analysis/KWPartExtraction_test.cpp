/*
 * Cuts small hand-built meshes with planes and iso-surfaces and checks the triangles, lines and
 * results that come out. A Part wraps nodes and elements in a data part, whose ComputeCutPlane or
 * ComputeIsoSurface returns a new result that the test owns through a unique_ptr; null means that
 * nothing was extracted. The helpers read such a result back: index arrays may be absent, several
 * triangles may share a vertex, and the winding carries the surface direction. Inputs are chosen
 * so that counts, positions and interpolated values can be worked out by hand.
 */
#include "KWPartExtraction.h"

#include "KWDataPartResults.h"
#include "KWElementType.h"
#include "KWFEMResultTypes.h"
#include "KWNodes.h"
#include "KWOCutPlaneParameters.h"
#include "KWODataFEMGeometry.h"
#include "KWOFeatureExtractionResult.h"
#include "KWOIsoSurfaceParameters.h"
#include "KWRealArray.h"
#include "KWVectorArray.h"

#include <wvk/Assert.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace kw_part_extraction_test {
namespace {

// A part over the given points and elements (all of one type or listed).
struct Part {
    // The node and element objects are handed to the part and not released here. The struct takes
    // one reference on the part and gives it back in the destructor, so the raw members are for
    // use during its lifetime and a copy would give the reference back twice.
    Part(const std::vector<KWVector>& points, const std::vector<std::pair<int, std::vector<int>>>& elems)
    {
        KWVectorArray* coordinates = new KWVectorArray();
        for (const KWVector& p : points)
            coordinates->Add(p);
        nodes = new KWNodes(coordinates);
        elements = new KWDataFEMElements();
        for (const auto& e : elems)
            elements->AddElement(e.first, e.second.data(), static_cast<int>(e.second.size()), -1, -1);
        part = new KWDataFEMPart();
        part->AddRef();
        // This ID comes back as partId in the item specification of a result.
        part->SetID(7);
        part->SetNodes(nodes);
        part->SetElements(elements);
    }
    ~Part() { part->Release(); }

    KWNodes* nodes;
    KWDataFEMElements* elements;
    KWDataFEMPart* part;
};

// Edge length 2, the lower ring first and then the upper ring in the same order, so that the
// numbers 0 to 7 can be used directly as a hexahedron's node list.
const std::vector<KWVector> kCube = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0},
                                     {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}};

// Two cubes side by side along x, sharing nodes 1, 2, 5, 6.
Part TwoHexahedra()
{
    std::vector<KWVector> points = kCube;
    // These become nodes 8 to 11. The second cube lists them as lower ring 1, 8, 9, 2 and upper
    // ring 5, 10, 11, 6, the same winding as the first.
    for (const KWVector& p : {KWVector(4, 0, 0), KWVector(4, 2, 0), KWVector(4, 0, 2), KWVector(4, 2, 2)})
        points.push_back(p);
    return Part(points, {{KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}}, {KWFEM_HEXAHEDRON, {1, 8, 9, 2, 5, 10, 11, 6}}});
}

// Callers may pass a normal of any length, such as (1, 1, 1), so checks on direction use signs
// instead of unit vectors.
KWCutPlaneParameters Plane(const KWVector& point, const KWVector& normal)
{
    KWCutPlaneParameters p;
    p.SetPlanePoint(point);
    p.SetPlaneNormal(normal);
    p.SetTolerance(1e-6);
    return p;
}

// Vertices are stored in single precision. Values such as 0.5 survive the way back to double
// exactly, others need a float-sized tolerance.
KWVector Vertex(const KWFeatureExtractionResult& r, unsigned int i)
{
    const wvk::Vec3f& v = (*r.m_vertices)[i];
    return KWVector(v.x(), v.y(), v.z());
}

// An array that was never created counts as empty, so tests can ask for lines or triangles without
// a null check first.
size_t Count(const wvk::ref<wvk::Array<unsigned int>>& a)
{
    return a.p() ? a->size() : 0;
}

// Distinct vertex indices that the triangles use.
std::set<unsigned int> UsedVertices(const KWFeatureExtractionResult& r)
{
    std::set<unsigned int> used;
    for (size_t i = 0; i < Count(r.m_triangleIndices); ++i)
        used.insert((*r.m_triangleIndices)[i]);
    return used;
}

// The direction follows the winding of the three indices and the length is twice the triangle's
// area.
KWVector TriangleNormal(const KWFeatureExtractionResult& r, size_t t)
{
    const KWVector a = Vertex(r, (*r.m_triangleIndices)[3 * t]);
    const KWVector b = Vertex(r, (*r.m_triangleIndices)[3 * t + 1]);
    const KWVector c = Vertex(r, (*r.m_triangleIndices)[3 * t + 2]);
    return (b - a).Cross(c - a);
}

TEST(KWCutPolygonEdgeOrder, RowsHoldTheirEdgesOnce)
{
    // A row number is a set of cut edges, one bit for each of the twelve edges, so 4096 rows cover
    // every combination.
    for (KWuint row = 0; row < 4096; ++row) {
        int seen = 0;
        int k = 0;
        // Walks the row up to its first -1. Each edge must belong to the set and appear once, and
        // equality of the collected bits with the row number then proves that none is missing.
        for (; k < 12 && KWCutPolygonEdgeOrder(row, k) >= 0; ++k) {
            const int e = KWCutPolygonEdgeOrder(row, k);
            ASSERT_TRUE(row & (1u << e)) << row;
            ASSERT_FALSE(seen & (1 << e)) << row;
            seen |= 1 << e;
        }
        ASSERT_EQ(static_cast<KWuint>(seen), row);
        for (; k < 12; ++k)
            ASSERT_EQ(KWCutPolygonEdgeOrder(row, k), -1) << row;
    }
    // The order goes round the polygon, not by edge number: 54 is 2 + 4 + 16 + 32, the edges 1, 2,
    // 4, 5, but it is listed as 1, 2, 5, 4. Likewise 549 holds 0, 2, 5, 9 and ends with 9, 5.
    const std::vector<std::pair<KWuint, std::vector<int>>> telling = {
        {14, {1, 2, 3}}, {54, {1, 2, 5, 4}}, {549, {0, 2, 9, 5}}, {4095, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}};
    for (const auto& row : telling)
        for (size_t k = 0; k < row.second.size(); ++k)
            EXPECT_EQ(KWCutPolygonEdgeOrder(row.first, static_cast<int>(k)), row.second[k]) << row.first;
}

TEST(KWDataFEMPartCutPlane, NeighbouringHexahedraShareTheirCrossings)
{
    Part part = TwoHexahedra();
    // Using the height as the nodal scalar makes the right answer obvious: each vertex of the cut
    // at z = 1 must carry the value 1.
    KWRealArray z;
    for (int i = 0; i < part.nodes->GetNumNodes(); ++i)
        z.Add(part.nodes->GetCoordinate(i).z);
    std::unique_ptr<KWFeatureExtractionResult> r(part.part->ComputeCutPlane(
        Plane(KWVector(0, 0, 1), KWVector(0, 0, 1)), KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES, part.nodes,
        nullptr, &z, nullptr, KWFEM_RESMAPPING_NODES, nullptr));
    ASSERT_TRUE(r);
    // Each cube gives a square of two triangles, so four triangles with three indices each.
    EXPECT_EQ(Count(r->m_triangleIndices), 12u);
    EXPECT_EQ(Count(r->m_lineIndices), 0u);
    // The cut crosses six vertical edges in all. Two of them belong to both cubes and must give
    // one vertex each; without sharing there would be eight.
    EXPECT_EQ(r->m_vertices->size(), 6u);
    ASSERT_EQ(Count(r->m_triangleElements), 4u);
    // One element index per triangle, in element order: the first triangle comes from cube 0 and
    // the last from cube 1.
    EXPECT_EQ((*r->m_triangleElements)[0], 0u);
    EXPECT_EQ((*r->m_triangleElements)[3], 1u);
    for (size_t t = 0; t < 4; ++t)
        EXPECT_GT(TriangleNormal(*r, t).z, 0.0);
    ASSERT_TRUE(r->m_scalarResult);
    ASSERT_EQ(r->m_scalarResult->GetNumValues(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ((*r->m_scalarResult->GetValues())[i], 1.0);
    EXPECT_EQ(r->m_itemSpec.partId, 7);

    // Missing the part, or filtered out: nothing.
    EXPECT_FALSE(part.part->ComputeCutPlane(Plane(KWVector(0, 0, 5), KWVector(0, 0, 1)), 1, 1, part.nodes, nullptr,
                                            nullptr, nullptr, 1, nullptr));
    const KWubyte hidden[2] = {1, 1};
    KWCutPlaneParameters filtered = Plane(KWVector(0, 0, 1), KWVector(0, 0, 1));
    // With both elements flagged 1, the criterion (1, 0) leaves nothing to cut. The call after it
    // shows that missing nodes also end in a null result.
    filtered.SetElementVisibleCriterion(1, 0);
    EXPECT_FALSE(part.part->ComputeCutPlane(filtered, 1, 1, part.nodes, hidden, nullptr, nullptr, 1, nullptr));
    EXPECT_FALSE(part.part->ComputeCutPlane(filtered, 1, 1, nullptr, nullptr, nullptr, nullptr, 1, nullptr));
}

TEST(KWDataFEMPartCutPlane, ObliqueCutOfACubeIsAnOrderedHexagon)
{
    Part part(kCube, {{KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}}});
    // The plane x + y + z = 3 goes through the cube's centre and cuts six edges in their middles,
    // for example at (2, 1, 0). The corners form a regular hexagon with side sqrt(2), split into
    // four triangles.
    std::unique_ptr<KWFeatureExtractionResult> r(part.part->ComputeCutPlane(
        Plane(KWVector(1, 1, 1), KWVector(1, 1, 1)), 1, 1, part.nodes, nullptr, nullptr, nullptr, 1, nullptr));
    ASSERT_TRUE(r);
    ASSERT_EQ(Count(r->m_triangleIndices), 12u);
    EXPECT_EQ(UsedVertices(*r).size(), 6u);
    // A fan over hull-ordered corners: every triangle faces along the normal
    // and they add up to the hexagon's area (3 sqrt(3)).
    double area = 0.0;
    for (size_t t = 0; t < 4; ++t) {
        const KWVector n = TriangleNormal(*r, t);
        EXPECT_GT(n.Dot(KWVector(1, 1, 1)), 0.0);
        // Summing the sizes alone would not notice overlapping triangles that happen to be wound
        // backwards, so the sign check above and the total area belong together.
        area += 0.5 * n.GetLength();
    }
    EXPECT_NEAR(area, 3.0 * std::sqrt(3.0), 1e-5);
}

TEST(KWDataFEMPartCutPlane, CutsThroughNodesEdgesAndShells)
{
    // Tetrahedron cut through two of its corners and an edge middle.
    {
        // The plane y = z contains nodes 0 and 1 and halves the edge between nodes 2 and 3.
        // Several edges meet the plane at the same node, yet only one triangle may come out.
        Part part({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{KWFEM_TETRAHEDRON, {0, 1, 2, 3}}});
        std::unique_ptr<KWFeatureExtractionResult> r(part.part->ComputeCutPlane(
            Plane(KWVector(0, 0, 0), KWVector(0, 1, -1)), 1, 1, part.nodes, nullptr, nullptr, nullptr, 1, nullptr));
        ASSERT_TRUE(r);
        ASSERT_EQ(Count(r->m_triangleIndices), 3u);
        // A set of coordinates makes the check independent of vertex order. Exact comparison works
        // because 0, 0.5 and 1 are exact in single precision.
        std::set<std::vector<double>> corners;
        for (unsigned int i : UsedVertices(*r)) {
            const KWVector v = Vertex(*r, i);
            corners.insert({v.x, v.y, v.z});
        }
        EXPECT_EQ(corners, (std::set<std::vector<double>>{{0, 0, 0}, {1, 0, 0}, {0, 0.5, 0.5}}));
        EXPECT_GT(TriangleNormal(*r, 0).Dot(KWVector(0, 1, -1)), 0.0);
    }
    // Pentahedron cut between its triangles, per-element scalar: one value per triangle.
    {
        Part part({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}},
                  {{KWFEM_PENTAHEDRON, {0, 1, 2, 3, 4, 5}}});
        KWRealArray perElement;
        perElement.Add(42.0);
        std::unique_ptr<KWFeatureExtractionResult> r(
            part.part->ComputeCutPlane(Plane(KWVector(0, 0, 0.5), KWVector(0, 0, 1)), KWFEM_RESMAPPING_ELEMENT, 1,
                                       part.nodes, nullptr, &perElement, nullptr, 1, nullptr));
        ASSERT_TRUE(r);
        EXPECT_EQ(Count(r->m_triangleIndices), 3u);
        ASSERT_TRUE(r->m_scalarResult);
        // The value belongs to the whole triangle, so there is one and not three, and it is passed
        // on without interpolation.
        ASSERT_EQ(r->m_scalarResult->GetNumValues(), 1);
        EXPECT_EQ((*r->m_scalarResult->GetValues())[0], 42.0);
    }
    // A shell is cut into a line; per-corner scalars give two values.
    {
        Part part({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{KWFEM_QUAD, {0, 1, 2, 3}}});
        KWRealArray perCorner;
        for (double v : {10.0, 20.0, 30.0, 40.0})
            perCorner.Add(v);
        std::unique_ptr<KWFeatureExtractionResult> r(
            part.part->ComputeCutPlane(Plane(KWVector(0.5, 0, 0), KWVector(1, 0, 0)), KWFEM_RESMAPPING_ELEMENT_NODES, 1,
                                       part.nodes, nullptr, &perCorner, nullptr, 1, nullptr));
        ASSERT_TRUE(r);
        EXPECT_EQ(Count(r->m_triangleIndices), 0u);
        EXPECT_EQ(Count(r->m_lineIndices), 2u);
        EXPECT_EQ(Count(r->m_lineElements), 1u);
        ASSERT_TRUE(r->m_scalarResult);
        ASSERT_EQ(r->m_scalarResult->GetNumValues(), 2);
        const double a = (*r->m_scalarResult->GetValues())[0];
        const double b = (*r->m_scalarResult->GetValues())[1];
        // The cut halves the edges with values 10, 20 and 30, 40, which gives 15 and 35. The sum
        // is checked because the direction of the line is not fixed.
        EXPECT_DOUBLE_EQ(a + b, 50.0);
    }
}

TEST(KWDataFEMPartIsoSurface, NodeMappedIsoSurfaceCarriesTheIsoValue)
{
    Part part = TwoHexahedra();
    KWRealArray z;
    for (int i = 0; i < part.nodes->GetNumNodes(); ++i)
        z.Add(part.nodes->GetCoordinate(i).z);
    KWIsoSurfaceParameters p;
    // The scalar is the height, so this surface is the flat cut at z = 0.5, with the same counts
    // as the plane cut of these cubes.
    p.SetIsoValue(0.5);
    // Computing on and colouring by the same result means a single value over the whole surface,
    // which is what m_uniformScalar reports.
    p.SetComputeResultId(KWIntCoord2D(1, -1));
    p.SetScalarResultId(KWIntCoord2D(1, -1));
    std::unique_ptr<KWFeatureExtractionResult> r(part.part->ComputeIsoSurface(
        p, KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES, 1, part.nodes, &z, nullptr, nullptr, nullptr, 1, nullptr));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->m_uniformScalar);
    EXPECT_EQ(Count(r->m_triangleIndices), 12u);
    EXPECT_EQ(r->m_vertices->size(), 6u);
    for (size_t t = 0; t < 4; ++t)
        EXPECT_GT(TriangleNormal(*r, t).z, 0.0); // towards higher values
    ASSERT_TRUE(r->m_scalarResult);
    for (int i = 0; i < r->m_scalarResult->GetNumValues(); ++i)
        EXPECT_NEAR((*r->m_scalarResult->GetValues())[i], 0.5, 1e-12);
    // The nodal values run from 0 to 2, so 9 is never reached and the result is null, as it is
    // when the values themselves are missing.
    p.SetIsoValue(9.0);
    EXPECT_FALSE(part.part->ComputeIsoSurface(p, 1, 1, 1, part.nodes, &z, nullptr, nullptr, nullptr, 1, nullptr));
    EXPECT_FALSE(part.part->ComputeIsoSurface(p, 1, 1, 1, part.nodes, nullptr, nullptr, nullptr, nullptr, 1, nullptr));
}

TEST(KWDataFEMPartIsoSurface, ContourMappedPerElementCarriesNoContours)
{
    // The report mode is shared by the whole test program. It is saved here and restored before
    // the first check, because a failing ASSERT_TRUE returns at once and would otherwise leave it
    // changed for later tests.
    const int mode = wvk::Assert::reportMode();
    wvk::Assert::setReportMode(0);
    Part part(kCube, {{KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}}});
    KWRealArray perElement;
    perElement.Add(3.0);
    // Contours need values that vary within an element; with a single value per element the
    // geometry is still cut, but no contour result is attached.
    std::unique_ptr<KWFeatureExtractionResult> r(part.part->ComputeCutPlane(Plane(KWVector(0, 0, 1), KWVector(0, 0, 1)),
                                                                            1, 1, part.nodes, nullptr, nullptr, nullptr,
                                                                            KWFEM_RESMAPPING_ELEMENT, &perElement));
    wvk::Assert::setReportMode(mode);
    ASSERT_TRUE(r);
    EXPECT_EQ(Count(r->m_triangleIndices), 6u);
    EXPECT_FALSE(r->m_contourResult);
}

TEST(KWDataFEMPartIsoSurface, ElementMappedSurfaceIsTheSharedFace)
{
    Part part = TwoHexahedra();
    // Must come before the extraction: with one value per element the surface consists of faces
    // between neighbours whose values lie on either side of the iso value.
    part.elements->ComputeNeighbourInformation();
    KWRealArray values;
    values.Add(1.0);
    values.Add(3.0);
    KWIsoSurfaceParameters p;
    p.SetIsoValue(2.0);
    p.SetComputeResultId(KWIntCoord2D(1, -1));
    p.SetScalarResultId(KWIntCoord2D(1, -1));
    std::unique_ptr<KWFeatureExtractionResult> r(
        part.part->ComputeIsoSurface(p, KWFEM_RESMAPPING_ELEMENT, KWFEM_RESMAPPING_ELEMENT, 1, part.nodes, &values,
                                     nullptr, &values, nullptr, 1, nullptr));
    ASSERT_TRUE(r);
    ASSERT_EQ(Count(r->m_triangleIndices), 6u);
    // The vertex array holds six entries, but the two triangles of the shared face use only four
    // of them, all at x = 2.
    EXPECT_EQ(r->m_vertices->size(), 6u);
    EXPECT_EQ(UsedVertices(*r).size(), 4u);
    for (unsigned int i : UsedVertices(*r))
        EXPECT_FLOAT_EQ(Vertex(*r, i).x, 2.0f);
    ASSERT_TRUE(r->m_scalarResult);
    ASSERT_EQ(r->m_scalarResult->GetNumValues(), 2);
    // The surface carries the iso value 2, not the 1 or 3 of the elements beside it.
    EXPECT_EQ((*r->m_scalarResult->GetValues())[1], 2.0);

    // Strict comparisons: an iso value equal to one side gives nothing.
    p.SetIsoValue(3.0);
    std::unique_ptr<KWFeatureExtractionResult> none(part.part->ComputeIsoSurface(
        p, KWFEM_RESMAPPING_ELEMENT, 1, 1, part.nodes, &values, nullptr, nullptr, nullptr, 1, nullptr));
    // Here the result object exists but its arrays were never created, unlike the node-mapped case
    // above, which returns null when nothing is found.
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->m_vertices.p());
    EXPECT_EQ(Count(none->m_triangleIndices), 0u);
}

TEST(KWDataFEMPartCutPlane, ChunksMergeAcrossTheirBoundaries)
{
    // 1002 unit cubes in a row: more than one chunk of elements.
    const int n = 1002;
    std::vector<KWVector> points;
    // Each slice adds four nodes, so node 4 * i + k has y = 1 for odd k and z = 1 for k of 2 or 3.
    // There is one slice more than there are cubes.
    for (int i = 0; i <= n; ++i)
        for (const KWVector& p : {KWVector(i, 0, 0), KWVector(i, 1, 0), KWVector(i, 0, 1), KWVector(i, 1, 1)})
            points.push_back(p);
    std::vector<std::pair<int, std::vector<int>>> elems;
    for (int i = 0; i < n; ++i) {
        const int a = 4 * i;
        const int b = 4 * (i + 1);
        // Lower ring first, then the upper ring: cube 0 becomes 0, 4, 5, 1 and 2, 6, 7, 3.
        elems.push_back({KWFEM_HEXAHEDRON, {a, b, b + 1, a + 1, a + 2, b + 2, b + 3, a + 3}});
    }
    Part part(points, elems);
    std::unique_ptr<KWFeatureExtractionResult> r(part.part->ComputeCutPlane(
        Plane(KWVector(0, 0, 0.5), KWVector(0, 0, 1)), 1, 1, part.nodes, nullptr, nullptr, nullptr, 1, nullptr));
    ASSERT_TRUE(r);
    // Two vertical edges are cut in each of the 1003 slices, so 2006 vertices. A slice between two
    // chunks would add its two vertices twice if the chunks were not merged.
    EXPECT_EQ(r->m_vertices->size(), static_cast<size_t>(2 * (n + 1)));
    ASSERT_EQ(Count(r->m_triangleElements), static_cast<size_t>(2 * n));
    // The last triangle must name element 1001, so element indices count over the whole part and
    // do not start again in each chunk.
    EXPECT_EQ((*r->m_triangleElements)[2 * n - 1], static_cast<unsigned int>(n - 1));
}

} // namespace
} // namespace kw_part_extraction_test
