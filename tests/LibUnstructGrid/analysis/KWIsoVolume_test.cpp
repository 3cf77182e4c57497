/*
 * Checks how a KWDataFEMPart cuts out the region of a mesh whose iso value lies between two
 * bounds. The first group of tests calls ComputeIsoVolumeHull directly, which clips the boundary
 * faces and writes plain triangle arrays. The second calls ComputeIsoVolume, which joins that hull
 * with the iso-surfaces at the two bounds and returns a result object. Small meshes with values
 * simple enough to clip by hand are built first, then the output is compared by position, area,
 * count or log line. Tests share no mesh, so neighbour information computed in one cannot reach
 * another.
 */
#include "../datamodel/KWDataFEMPartTestUtil.h"
#include "AssertRecorder.h"

#include "KWDataPartResults.h"
#include "KWElementType.h"
#include "KWFEMResultTypes.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWOFeatureExtractionResult.h"
#include "KWOIsoVolumeParameters.h"
#include "KWRealArray.h"
#include "KWVectorArray.h"

#include "wvk/CodeLocation.h"
#include "wvk/LogEvent.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kw_iso_volume_test {
namespace {

using femparttest::LogCapture;

// A part over the given points and elements; the part holds the only
// references.
struct Part {
    // Each element is given as a type and its node indices. The node indices refer to positions in
    // points, so the order of points matters to the callers.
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
        // The part starts life on the heap and takes one reference here, which the destructor
        // gives back. The raw nodes and elements pointers are usable only while that reference is
        // held.
        part->AddRef();
        // The id shows up in the final log line, which the tests expect to read "Part 7".
        part->SetID(7);
        part->SetNodes(nodes);
        part->SetElements(elements);
    }
    ~Part() { part->Release(); }
    // A copy would call Release a second time for the single AddRef, so copying is ruled out and
    // helpers return the struct through a unique_ptr.
    Part(const Part&) = delete;
    Part& operator=(const Part&) = delete;

    KWNodes* nodes;
    KWDataFEMElements* elements;
    KWDataFEMPart* part;
};

// A right triangle with unit legs, so a crossing at fraction t along a leg shows up directly as a
// coordinate.
const std::vector<KWVector> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// A row of n unit hexahedra along x; each shares its face at x = i + 1 with
// the next.
std::unique_ptr<Part> HexahedraRow(int n)
{
    std::vector<KWVector> points;
    // Node (i, y, z) gets index 4 * i + y + 2 * z, for instance (1, 1, 0) is node 5. Neighbouring
    // elements use the same four nodes of a layer, which is what makes their common face
    // recognisable as shared.
    for (int i = 0; i <= n; ++i)
        for (const KWVector& p : {KWVector(i, 0, 0), KWVector(i, 1, 0), KWVector(i, 0, 1), KWVector(i, 1, 1)})
            points.push_back(p);
    std::vector<std::pair<int, std::vector<int>>> elements;
    for (int i = 0; i < n; ++i) {
        const int a = 4 * i;
        const int b = 4 * (i + 1);
        // The z = 0 loop comes first and the z = 1 loop second, both running in the same
        // direction. For i = 0 this gives 0, 4, 5, 1 and then 2, 6, 7, 3.
        elements.push_back({KWFEM_HEXAHEDRON, {a, b, b + 1, a + 1, a + 2, b + 2, b + 3, a + 3}});
    }
    return std::unique_ptr<Part>(new Part(points, elements));
}

KWRealArray Values(const std::vector<double>& values)
{
    KWRealArray a;
    for (double v : values)
        a.Add(v);
    return a;
}

// One value per node: the chosen coordinate (0 x, 1 y, 2 z).
KWRealArray CoordinateValues(const KWNodes& nodes, int axis)
{
    KWRealArray a;
    for (int i = 0; i < nodes.GetNumNodes(); ++i) {
        const KWVector& p = nodes.GetCoordinate(i);
        a.Add(axis == 0 ? p.x : axis == 1 ? p.y : p.z);
    }
    return a;
}

// Ten times the position, so a carried vector can be checked against its vertex and cannot be
// mistaken for the position itself.
KWVectorArray NodeVectors(const KWNodes& nodes)
{
    KWVectorArray a;
    for (int i = 0; i < nodes.GetNumNodes(); ++i)
        a.Add(nodes.GetCoordinate(i) * 10.0);
    return a;
}

// Collects what one hull run writes. Points come three to a triangle without sharing, while
// elements has one entry per triangle.
struct Hull {
    KWVectorArray points;
    KWRealArray scalars;
    KWVectorArray vectors;
    KWIntArray elements;
    bool ok = false;
};

// Runs the hull computation into fresh, empty outputs, so the counts seen by a test come from this
// run alone. Tests on how existing output is treated, or on missing iso values, call the part
// directly instead.
Hull RunHull(const Part& p, double lower, double upper, int isoMapping, const KWRealArray& iso,
             const KWRealArray* scalars = nullptr, int scalarMapping = KWFEM_RESMAPPING_NODES,
             const KWVectorArray* vectors = nullptr, int vectorMapping = KWFEM_RESMAPPING_NODES,
             const KWubyte* visibility = nullptr)
{
    Hull h;
    h.ok = p.part->ComputeIsoVolumeHull(lower, upper, *p.nodes, isoMapping, &iso, scalarMapping, scalars, vectorMapping,
                                        vectors, visibility, 1, 1, &h.points, &h.scalars, &h.vectors, &h.elements);
    return h;
}

// Compares order as well as position, so a changed winding or a different split of a quadrilateral
// fails too. The size check is fatal only for this helper: it returns here to avoid reading past
// the end, and the calling test goes on.
void ExpectPoints(const KWVectorArray& points, const std::vector<KWVector>& expected, const std::string& what)
{
    ASSERT_EQ(points.GetNum(), static_cast<int>(expected.size())) << what;
    for (int i = 0; i < points.GetNum(); ++i) {
        const KWVector& e = expected[static_cast<size_t>(i)];
        EXPECT_NEAR(points[i].x, e.x, 1e-12) << what << " point " << i;
        EXPECT_NEAR(points[i].y, e.y, 1e-12) << what << " point " << i;
        EXPECT_NEAR(points[i].z, e.z, 1e-12) << what << " point " << i;
    }
}

// A negative id leaves the id of a newly constructed record in place. The bounds are taken as
// given, and callers pass the lower one first.
KWIsoVolumeParameters Range(double lower, double upper, int id = 3)
{
    KWIsoVolumeParameters p;
    if (id >= 0)
        p.SetID(id);
    p.SetIsoValue1(lower);
    p.SetIsoValue2(upper);
    return p;
}

// A null array counts as zero entries, so results lacking triangles or lines can be measured
// without a separate check.
size_t Count(const wvk::ref<wvk::Array<unsigned int>>& a)
{
    return a.notNull() ? a->size() : 0;
}

// Result vertices are stored as floats and widened here. That is why tests on the result object
// allow errors around 1e-6, where the hull tests allow 1e-12.
KWVector Vertex(const KWFeatureExtractionResult& r, unsigned int i)
{
    const wvk::Vec3f& v = (*r.m_vertices)[i];
    return KWVector(v.x(), v.y(), v.z());
}

// Sums half the cross product length of the triangles. Orientation does not matter, but a face
// written twice is counted twice, which is how surplus inner faces become visible.
double Area(const KWFeatureExtractionResult& r)
{
    double area = 0.0;
    // Written as t + 2 < count because the count is unsigned: with no indices, count - 2 would
    // wrap to a huge number.
    for (size_t t = 0; t + 2 < Count(r.m_triangleIndices); t += 3) {
        const KWVector a = Vertex(r, (*r.m_triangleIndices)[t]);
        const KWVector b = Vertex(r, (*r.m_triangleIndices)[t + 1]);
        const KWVector c = Vertex(r, (*r.m_triangleIndices)[t + 2]);
        area += 0.5 * (b - a).Cross(c - a).GetLength();
    }
    return area;
}

// The carried values line up with the vertices (node mapping) or the
// triangles (element mapping), and every triangle has its element.
void ExpectConsistentLayout(const KWFeatureExtractionResult& r)
{
    const size_t triangles = Count(r.m_triangleIndices) / 3;
    EXPECT_EQ(Count(r.m_triangleElements), triangles);
    // Checks that the indices stay within the vertex array; a failure leaves this helper only.
    for (size_t i = 0; i < Count(r.m_triangleIndices); ++i)
        ASSERT_LT((*r.m_triangleIndices)[i], r.m_vertices->size());
    // Gives the number of values a mapping calls for. With 12 triangles and 36 vertices, element
    // mapping needs 12 values, element node mapping 36 by corners, and any other mapping 36 by
    // vertices.
    auto expected = [&](int mapping) {
        return mapping == KWFEM_RESMAPPING_ELEMENT         ? triangles
               : mapping == KWFEM_RESMAPPING_ELEMENT_NODES ? 3 * triangles
                                                           : r.m_vertices->size();
    };
    if (r.m_scalarResult) {
        EXPECT_EQ(static_cast<size_t>(r.m_scalarResult->GetNumValues()), expected(r.m_scalarResult->GetMapping()));
    }
    if (r.m_vectorResult) {
        EXPECT_EQ(static_cast<size_t>(r.m_vectorResult->GetNumValues()), expected(r.m_vectorResult->GetMapping()));
    }
}

// Reduces the captured log to the lines of ComputeIsoVolume, with the measured seconds replaced by
// a fixed mark so that whole lines can be compared. Level, source and code location are checked on
// the way.
std::vector<std::string> IsoVolumeLines(LogCapture& capture)
{
    std::vector<std::string> lines;
    for (const wvk::LogEvent& e : capture.events()) {
        // Other functions may log to the same source during the call, so events are picked by the
        // function that wrote them.
        if (std::string(e.location().shortFunctionName()) != "ComputeIsoVolume")
            continue;
        EXPECT_EQ(e.level(), 4);
        EXPECT_EQ(e.source().toStdString(), "qen.wvk.unstruct");
        EXPECT_STREQ(e.location().fileName(), "LibUnstructGrid/KWODataFEMGeometry");
        EXPECT_NE(std::string(e.location().functionName()).find("KWDataFEMPart::ComputeIsoVolume("), std::string::npos);
        std::string text = e.message().toStdString();
        // The seconds are a number; the rest is fixed.
        const size_t at = text.rfind(": ");
        if (at != std::string::npos) {
            char* end = nullptr;
            const std::string number = text.substr(at + 2);
            std::strtod(number.c_str(), &end);
            // The number must be read to its end, so a trailing unit would fail. The test for an
            // empty string is needed because strtod stops at the terminator there as well and
            // would seem to have succeeded.
            EXPECT_TRUE(end && *end == '\0' && !number.empty()) << text;
            text = text.substr(0, at + 2) + "<s>";
        }
        lines.push_back(text);
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Hull: clipping one triangle

TEST(KWDataFEMPartIsoVolumeHull, ClipTableRowsWithTheirVertexOrders)
{
    const KWVector a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case {
        const char* row;
        std::vector<double> values;
        double lower, upper;
        std::vector<KWVector> points;
    };
    // In row 1-1-1 the band cuts edge ac at both bounds, at y = 0.2 and y = 0.8, and the other two
    // edges once. With the inside corner b that makes a pentagon, fanned from b into three
    // triangles. Rows with no inside corner but values on both sides leave a strip of four
    // crossings.
    const std::vector<Case> cases = {
        {"3 inside", {1, 1, 1}, 0, 2, {a, b, c}},
        {"3 inside on the bounds", {2, 8, 2}, 2, 8, {a, b, c}},
        {"2-1-0, below node is corner 1", {5, 0, 5}, 2, 8, {a, {0.6, 0, 0}, {0.6, 0.4, 0}, a, {0.6, 0.4, 0}, c}},
        {"2-1-0, below node is corner 0", {0, 5, 5}, 2, 8, {b, {0, 0.4, 0}, {0.4, 0, 0}, b, c, {0, 0.4, 0}}},
        {"2-0-1, above node is corner 1", {5, 10, 5}, 0, 8, {a, {0.6, 0, 0}, {0.6, 0.4, 0}, a, {0.6, 0.4, 0}, c}},
        {"2-0-1, above node is corner 2", {5, 5, 10}, 0, 8, {a, {0.4, 0.6, 0}, {0, 0.6, 0}, a, b, {0.4, 0.6, 0}}},
        {"1-2-0, inside node in position 1", {0, 5, 0}, 2, 8, {{0.4, 0, 0}, b, {0.4, 0.6, 0}}},
        {"1-2-0, inside node in position 0", {5, 0, 0}, 2, 8, {{0.6, 0, 0}, {0, 0.6, 0}, a}},
        {"1-0-2, inside node in position 2", {10, 10, 5}, 0, 8, {{0, 0.4, 0}, {0.6, 0.4, 0}, c}},
        {"1-1-1",
         {0, 5, 10},
         2,
         8,
         {b, {0.4, 0.6, 0}, {0, 0.8, 0}, b, {0, 0.8, 0}, {0, 0.2, 0}, b, {0, 0.2, 0}, {0.4, 0, 0}}},
        {"0-1-2", {0, 10, 10}, 2, 8, {{0.2, 0, 0}, {0.8, 0, 0}, {0, 0.2, 0}, {0.8, 0, 0}, {0, 0.8, 0}, {0, 0.2, 0}}},
        {"0-2-1", {10, 0, 0}, 2, 8, {{0.8, 0, 0}, {0.2, 0, 0}, {0, 0.8, 0}, {0.2, 0, 0}, {0, 0.2, 0}, {0, 0.8, 0}}},
        {"0-3-0", {0, 1, 0}, 2, 8, {}},
        {"0-0-3", {9, 10, 10}, 2, 8, {}},
        {"undefined corner", {5, DBL_MAX, 5}, 0, 8, {}},
        {"undefined corner in an unbounded range", {5, DBL_MAX, 5}, 0, DBL_MAX, {}},
    };
    Part p(kTriangle, {{KWFEM_TRIANGLE, {0, 1, 2}}});
    for (const Case& k : cases) {
        const KWRealArray iso = Values(k.values);
        const Hull h = RunHull(p, k.lower, k.upper, KWFEM_RESMAPPING_NODES, iso);
        // The outputs start empty, so the return value must be true exactly for the rows that
        // expect points.
        EXPECT_EQ(h.ok, !k.points.empty()) << k.row;
        ExpectPoints(h.points, k.points, k.row);
        // Three points make one triangle, and the mesh has the single element 0, which must be
        // recorded for each of them.
        ASSERT_EQ(h.elements.GetNum(), static_cast<int>(k.points.size() / 3)) << k.row;
        for (int i = 0; i < h.elements.GetNum(); ++i)
            EXPECT_EQ(h.elements[i], 0) << k.row;
    }
}

// Guards the choice of the cut corner on a face with more than four nodes, where the triangles do
// not simply fan out from the first face node.
TEST(KWDataFEMPartIsoVolumeHull, HexagonalFaceTestsTheFaceNodeNotTheCorner)
{
    // A polyhedron of one flat hexagonal face: its triangles (0, 1, 5),
    // (1, 3, 5), (1, 2, 3), (5, 3, 4) all meet node 3, the only node above.
    std::vector<KWVector> points;
    for (int j = 0; j < 6; ++j)
        points.push_back(KWVector(std::cos(j * M_PI / 3), std::sin(j * M_PI / 3), 0));
    Part p(points, {{KWFEM_POLYHEDRON, {0, 1, 2, 3, 4, 5}}});
    const KWubyte one[1] = {1};
    const KWubyte six[1] = {6};
    // Node indices and positions in the element's connectivity are the same numbers here, so the
    // face reads the same either way.
    const KWubyte hexagon[6] = {0, 1, 2, 3, 4, 5};
    // The polyhedron has to be described by its faces, not just its node list. The edges are built
    // last, after counts, sizes and face nodes have been set.
    p.elements->AllocatePolyhedra(1);
    p.elements->SetPolyhedronIndex(0, 0);
    p.elements->SetPolyhedronFaceCounts(one, 1);
    p.elements->SetPolyhedronFaceSizes(six, 1);
    p.elements->SetPolyhedronFaceNodes(hexagon, 6);
    p.elements->BuildPolyhedronEdges();
    const KWRealArray iso = Values({5, 5, 5, 10, 5, 5});
    const Hull h = RunHull(p, 0, 8, KWFEM_RESMAPPING_NODES, iso);
    const auto n = [&](int j) { return points[static_cast<size_t>(j)]; };
    // The iso value runs from 5 at node j to 10 at node 3, so the upper bound 8 is met at (8 - 5)
    // / (10 - 5) = 0.6 of the way.
    const auto cut = [&](int j) { return n(j) + (n(3) - n(j)) * 0.6; };
    // Only in (1, 2, 3) is node 3 face node t + 1; in (1, 3, 5) and (5, 3, 4)
    // it is the middle corner but not face node t + 1.
    ExpectPoints(h.points, {n(0), n(1),   n(5), // t = 0: inside
                            n(1), cut(5), cut(1), n(1), n(5),   cut(5), // t = 1
                            n(1), cut(1), cut(2), n(1), cut(2), n(2), // t = 2
                            n(5), cut(4), cut(5), n(5), n(4),   cut(4)}, // t = 3
                 "hexagon");
}

// Covers how values travel with the clipped triangles under node, element and element node
// mapping.
TEST(KWDataFEMPartIsoVolumeHull, CarriedValuesFollowTheVerticesOrTheTriangles)
{
    Part p(kTriangle, {{KWFEM_TRIANGLE, {0, 1, 2}}});
    const KWRealArray iso = Values({0, 5, 10});
    // Carrying the iso result itself: crossings carry their level.
    {
        const Hull h = RunHull(p, 2, 8, KWFEM_RESMAPPING_NODES, iso, &iso, KWFEM_RESMAPPING_NODES);
        // Follows the 1-1-1 row of the clip table: the inside corner keeps 5, crossings with the
        // upper bound give 8 and those with the lower bound 2. Any wrong pairing of value and
        // point breaks the sequence.
        const std::vector<double> expected = {5, 8, 8, 5, 8, 2, 5, 2, 2};
        ASSERT_EQ(h.scalars.GetNum(), 9);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(h.scalars[i], expected[static_cast<size_t>(i)], 1e-12) << i;
    }
    // Per element: one value per triangle.
    {
        const KWRealArray perElement = Values({42});
        KWVectorArray vectors;
        vectors.Add(KWVector(1, 2, 3));
        // The same 1-1-1 cut yields three triangles from one element, so its single value has to
        // appear three times, not nine.
        const Hull h = RunHull(p, 2, 8, KWFEM_RESMAPPING_NODES, iso, &perElement, KWFEM_RESMAPPING_ELEMENT, &vectors,
                               KWFEM_RESMAPPING_ELEMENT);
        ASSERT_EQ(h.scalars.GetNum(), 3);
        ASSERT_EQ(h.vectors.GetNum(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(h.scalars[i], 42.0);
            EXPECT_EQ(h.vectors[i], KWVector(1, 2, 3));
        }
    }
    // Per element node: face nodes read their own connectivity position.
    {
        // The unused node 0 and the leading point element make node index and connectivity
        // position differ. Node 1 sits at position 2, so its value is 100; looking it up by node
        // index would give 300, and so would ignoring the point element in front.
        Part shifted({{5, 5, 5}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{KWFEM_POINT, {0}}, {KWFEM_TRIANGLE, {3, 1, 2}}});
        const KWRealArray isoByNode = Values({0, 5, 5, 10});
        // Positions: 0 the point, 1..3 the triangle's nodes 3, 1, 2.
        const KWRealArray byPosition = Values({-1, 300, 100, 200});
        KWVectorArray vectors;
        for (double v : {-1.0, 300.0, 100.0, 200.0})
            vectors.Add(KWVector(v, 0, 0));
        const Hull h = RunHull(shifted, 0, 8, KWFEM_RESMAPPING_NODES, isoByNode, &byPosition,
                               KWFEM_RESMAPPING_ELEMENT_NODES, &vectors, KWFEM_RESMAPPING_ELEMENT_NODES);
        // Face (3, 1, 2): node 3 above, crossings at 8 on (1, 3) and (2, 3).
        ASSERT_EQ(h.points.GetNum(), 6);
        ASSERT_EQ(h.scalars.GetNum(), 6);
        ASSERT_EQ(h.vectors.GetNum(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(h.vectors[i].x, h.scalars[i]) << i;
        EXPECT_EQ(h.elements[0], 1);
        // (i0, P1, P0), (i0, i1, P1) with i0 = node 1, i1 = node 2.
        EXPECT_EQ(h.scalars[0], 100.0);
        // The second point lies on the edge from node 2 to node 3 at 0.6, so it carries 260. The
        // third lies on the edge from node 1 to node 3 and carries 220.
        EXPECT_NEAR(h.scalars[1], 200 + 0.6 * (300 - 200), 1e-12);
        EXPECT_NEAR(h.scalars[2], 100 + 0.6 * (300 - 100), 1e-12);
        EXPECT_EQ(h.scalars[4], 200.0);
    }
}

TEST(KWDataFEMPartIsoVolumeHull, UnsupportedMappingsReportAndGiveUndefinedValues)
{
    Part p(kTriangle, {{KWFEM_TRIANGLE, {0, 1, 2}}});
    // Collects the assertion reports so that the test can go on and look at the values produced
    // after them.
    AssertRecorder recorder(0);
    // An unknown carried mapping: face nodes read by node, crossings undefined.
    const KWRealArray iso = Values({5, 5, 10});
    const KWRealArray scalars = Values({1, 2, 3});
    Hull h = RunHull(p, 0, 8, KWFEM_RESMAPPING_NODES, iso, &scalars, KWFEM_RESMAPPING_UNKNOWN);
    ASSERT_EQ(h.scalars.GetNum(), 6);
    EXPECT_EQ(h.scalars[0], 1.0);
    // Corner 2 is above, so the points are a, a crossing on bc, a crossing on ac, then a, b and
    // the crossing on bc again. Entries 0 and 4 are therefore face nodes and entry 1 is a
    // crossing, marked undefined by DBL_MAX.
    EXPECT_EQ(h.scalars[1], DBL_MAX);
    EXPECT_EQ(h.scalars[4], 2.0);
    std::vector<std::string> reports = recorder.take();
    ASSERT_FALSE(reports.empty());
    for (const std::string& r : reports)
        EXPECT_NE(r.find("Mapping not supported"), std::string::npos) << r;

    // An unknown iso mapping: every value undefined, nothing survives.
    h = RunHull(p, 0, 8, KWFEM_RESMAPPING_UNKNOWN, iso);
    EXPECT_FALSE(h.ok);
    EXPECT_EQ(h.points.GetNum(), 0);
    reports = recorder.take();
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(reports[0].find("Mapping not supported"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Hull: faces and neighbours

TEST(KWDataFEMPartIsoVolumeHull, QuadInsideIsTheFaceTriangulation)
{
    Part p({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{KWFEM_QUAD, {0, 1, 2, 3}}});
    const KWRealArray iso = Values({1, 1, 1, 1});
    // Both bounds equal the value, so this also shows that the bounds are inclusive and a range of
    // zero width still keeps the face. The two triangles share the diagonal from corner 0 to
    // corner 2.
    const Hull h = RunHull(p, 1, 1, KWFEM_RESMAPPING_NODES, iso);
    EXPECT_TRUE(h.ok);
    ExpectPoints(h.points, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, "quad");
}

TEST(KWDataFEMPartIsoVolumeHull, InnerFacesDependOnTheNeighbourInformation)
{
    std::unique_ptr<Part> p = HexahedraRow(2);
    const KWRealArray iso = CoordinateValues(*p->nodes, 2);
    // Without neighbour information every face counts as boundary.
    Hull h = RunHull(*p, -1, 2, KWFEM_RESMAPPING_NODES, iso);
    // The range covers the mesh entirely, so nothing is clipped: 2 elements with 6 faces of 2
    // triangles each make 24. Once neighbours are known, the shared face drops out on both sides
    // and 4 triangles go.
    EXPECT_EQ(h.elements.GetNum(), 24);
    p->elements->ComputeNeighbourInformation();
    h = RunHull(*p, -1, 2, KWFEM_RESMAPPING_NODES, iso);
    EXPECT_EQ(h.elements.GetNum(), 20);
    for (int i = 0; i < h.points.GetNum(); i += 3) {
        // A triangle lies in the shared face only if its three corners have x = 1. One or two such
        // corners also occur on the outer sides, where they touch that plane.
        const bool onInnerFace = h.points[i].x == 1 && h.points[i + 1].x == 1 && h.points[i + 2].x == 1;
        EXPECT_FALSE(onInnerFace) << i;
    }
    // An invisible neighbour leaves the shared face to the visible element.
    const KWubyte visibility[2] = {1, 0};
    h = RunHull(*p, -1, 2, KWFEM_RESMAPPING_NODES, iso, nullptr, KWFEM_RESMAPPING_NODES, nullptr,
                KWFEM_RESMAPPING_NODES, visibility);
    // The visible element now contributes its six faces, the one at x = 1 included, which gives 12
    // triangles.
    EXPECT_EQ(h.elements.GetNum(), 12);
    for (int i = 0; i < h.elements.GetNum(); ++i)
        EXPECT_EQ(h.elements[i], 0);
}

// With one value per element no face is cut: an element is wholly inside or outside, and a face is
// written where the two meet or where the mesh ends.
TEST(KWDataFEMPartIsoVolumeHull, ElementMappedFacesSeparateInsideFromOutside)
{
    std::unique_ptr<Part> p = HexahedraRow(3);
    p->elements->ComputeNeighbourInformation();
    const KWRealArray iso = Values({1, 1, 5});
    const Hull h = RunHull(*p, 0, 2, KWFEM_RESMAPPING_ELEMENT, iso);
    // Elements 0 and 1 each lose the face they share; the face towards the
    // outside element 2 is written once, by element 1.
    ASSERT_EQ(h.elements.GetNum(), 20);
    int perElement[3] = {0, 0, 0};
    for (int i = 0; i < h.elements.GetNum(); ++i)
        ++perElement[h.elements[i]];
    EXPECT_EQ(perElement[0], 10);
    EXPECT_EQ(perElement[1], 10);
    EXPECT_EQ(perElement[2], 0);
    // The face at x = 2 must be there exactly once, as two triangles, while the one at x = 1
    // between two inside elements must be gone.
    int atTwo = 0;
    int atOne = 0;
    for (int i = 0; i < h.points.GetNum(); i += 3) {
        if (h.points[i].x == 2 && h.points[i + 1].x == 2 && h.points[i + 2].x == 2)
            ++atTwo;
        if (h.points[i].x == 1 && h.points[i + 1].x == 1 && h.points[i + 2].x == 1)
            ++atOne;
    }
    EXPECT_EQ(atTwo, 2);
    EXPECT_EQ(atOne, 0);
}

// Shows that output arrays keep earlier content when no triangle comes out, and lose it as soon as
// one does. Callers reusing arrays therefore cannot take a true return value as proof that this
// call wrote something.
TEST(KWDataFEMPartIsoVolumeHull, OutputsAreReplacedOnlyWhenSomethingIsWritten)
{
    Part p(kTriangle, {{KWFEM_TRIANGLE, {0, 1, 2}}});
    const KWRealArray iso = Values({1, 1, 1});
    const KWRealArray scalars = Values({4, 5, 6});
    Hull h;
    // The filler is a count no whole triangle can give, so leftover content would show in the
    // sizes checked below.
    for (int i = 0; i < 5; ++i) {
        h.points.Add(KWVector(9, 9, 9));
        h.scalars.Add(9);
        h.elements.Add(9);
    }
    // Nothing in range: all outputs as they were; true since points remain.
    EXPECT_TRUE(p.part->ComputeIsoVolumeHull(2, 3, *p.nodes, KWFEM_RESMAPPING_NODES, &iso, KWFEM_RESMAPPING_NODES,
                                             &scalars, KWFEM_RESMAPPING_NODES, nullptr, nullptr, 0, 0, &h.points,
                                             &h.scalars, &h.vectors, &h.elements));
    EXPECT_EQ(h.points.GetNum(), 5);
    EXPECT_EQ(h.scalars.GetNum(), 5);
    EXPECT_EQ(h.elements.GetNum(), 5);
    // A triangle written: each produced output holds exactly it; the vector
    // output, with no vector values given, keeps its content.
    h.vectors.Add(KWVector(7, 7, 7));
    EXPECT_TRUE(p.part->ComputeIsoVolumeHull(0, 3, *p.nodes, KWFEM_RESMAPPING_NODES, &iso, KWFEM_RESMAPPING_NODES,
                                             &scalars, KWFEM_RESMAPPING_NODES, nullptr, nullptr, 0, 0, &h.points,
                                             &h.scalars, &h.vectors, &h.elements));
    ExpectPoints(h.points, kTriangle, "replaced");
    ASSERT_EQ(h.scalars.GetNum(), 3);
    EXPECT_EQ(h.scalars[2], 6.0);
    EXPECT_EQ(h.elements.GetNum(), 1);
    EXPECT_EQ(h.vectors.GetNum(), 1);

    // Elements without faces, and missing iso values, write nothing.
    Part beams({{0, 0, 0}, {1, 0, 0}}, {{KWFEM_BEAM, {0, 1}}, {KWFEM_POINT, {0}}});
    // A beam and a point have no faces to clip, so the return value is false on the empty outputs.
    Hull none = RunHull(beams, 0, 3, KWFEM_RESMAPPING_NODES, iso);
    EXPECT_FALSE(none.ok);
    // The outputs for scalars, vectors and elements may be left out as null; the points array is
    // the one whose content decides the return value.
    EXPECT_FALSE(p.part->ComputeIsoVolumeHull(0, 3, *p.nodes, KWFEM_RESMAPPING_NODES, nullptr, 1, nullptr, 1, nullptr,
                                              nullptr, 0, 0, &none.points, nullptr, nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// Iso-volume

TEST(KWDataFEMPartIsoVolume, HexahedronBandIsClosedByTwoIsoSurfacesAndTheHull)
{
    std::unique_ptr<Part> p = HexahedraRow(1);
    const KWRealArray z = CoordinateValues(*p->nodes, 2);
    const KWRealArray x = CoordinateValues(*p->nodes, 0);
    const KWVectorArray vectors = NodeVectors(*p->nodes);
    KWIsoVolumeParameters parameters = Range(0.25, 0.75);
    // Coloured by its own result, yet not uniform.
    parameters.SetComputeResultId(KWIntCoord2D(4, -1));
    parameters.SetScalarResultId(KWIntCoord2D(4, -1));
    std::unique_ptr<KWFeatureExtractionResult> r(
        p->part->ComputeIsoVolume(parameters, KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES,
                                  *p->nodes, &z, nullptr, &x, &vectors));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->m_uniformScalar);
    EXPECT_TRUE(r->m_lineIndices.isNull());
    EXPECT_TRUE(r->m_lineElements.isNull());
    EXPECT_EQ(r->m_contourResult, nullptr);
    EXPECT_EQ(r->m_partIndex, -1);
    // Two caps of area 1 and four side bands of area 0.5.
    EXPECT_NEAR(Area(*r), 4.0, 1e-6);
    for (size_t i = 0; i < r->m_vertices->size(); ++i) {
        EXPECT_GE((*r->m_vertices)[i].z(), 0.25f - 1e-6f);
        EXPECT_LE((*r->m_vertices)[i].z(), 0.75f + 1e-6f);
    }
    ExpectConsistentLayout(*r);
    ASSERT_TRUE(r->m_scalarResult);
    ASSERT_TRUE(r->m_vectorResult);
    // Carried values match the positions they were interpolated at.
    for (size_t i = 0; i < r->m_vertices->size(); ++i) {
        // Scalars are the x coordinate and vectors ten times the position, so each value can be
        // checked against its own vertex, on the caps as well as on the hull.
        EXPECT_NEAR(r->m_scalarResult->GetValue(static_cast<int>(i)), (*r->m_vertices)[i].x(), 1e-6) << i;
        EXPECT_NEAR((*r->m_vectorResult->GetValues())[static_cast<int>(i)].z, 10.0 * (*r->m_vertices)[i].z(), 1e-5);
    }
    // The scalar range covers the hull's values too.
    EXPECT_NEAR(r->m_scalarResult->GetRange().min, 0.0, 1e-12);
    EXPECT_NEAR(r->m_scalarResult->GetRange().max, 1.0, 1e-12);
}

TEST(KWDataFEMPartIsoVolume, NeighbouringHexahedraHaveNoInnerHullFaces)
{
    std::unique_ptr<Part> p = HexahedraRow(2);
    // ComputeIsoVolume works out the neighbours itself when they are lacking, unlike the direct
    // hull call, which would then treat the shared face as boundary. The check before and after
    // the call pins this side effect on the elements.
    ASSERT_FALSE(p->elements->HasNeighbourInformation());
    const KWRealArray z = CoordinateValues(*p->nodes, 2);
    std::unique_ptr<KWFeatureExtractionResult> r(
        p->part->ComputeIsoVolume(Range(0.25, 0.75), KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES,
                                  KWFEM_RESMAPPING_NODES, *p->nodes, &z, nullptr, &z, nullptr));
    ASSERT_TRUE(r);
    EXPECT_TRUE(p->elements->HasNeighbourInformation());
    // Caps 2 + 2, sides 2 + 2 + 0.5 + 0.5: nothing at x = 1 but cap pieces.
    EXPECT_NEAR(Area(*r), 7.0, 1e-6);
    ExpectConsistentLayout(*r);
    for (size_t t = 0; t < Count(r->m_triangleIndices); t += 3) {
        const KWVector a = Vertex(*r, (*r->m_triangleIndices)[t]);
        const KWVector b = Vertex(*r, (*r->m_triangleIndices)[t + 1]);
        const KWVector c = Vertex(*r, (*r->m_triangleIndices)[t + 2]);
        EXPECT_FALSE(a.x == 1 && b.x == 1 && c.x == 1) << t;
    }
}

TEST(KWDataFEMPartIsoVolume, ElementMappedVolumeIsTheHullOfTheInsideElements)
{
    std::unique_ptr<Part> p = HexahedraRow(2);
    const KWRealArray iso = Values({1, 5});
    const KWRealArray perElement = Values({10, 20});
    const KWVectorArray vectors = NodeVectors(*p->nodes);
    // The capture has to exist before the call, since it is read afterwards for the lines that
    // call wrote.
    LogCapture capture("qen.wvk.unstruct", 4);
    std::unique_ptr<KWFeatureExtractionResult> r(
        p->part->ComputeIsoVolume(Range(0, 2), KWFEM_RESMAPPING_ELEMENT, KWFEM_RESMAPPING_ELEMENT,
                                  KWFEM_RESMAPPING_NODES, *p->nodes, &iso, nullptr, &perElement, &vectors));
    ASSERT_TRUE(r);
    // The six faces of the first element, no iso-surface.
    EXPECT_EQ(Count(r->m_triangleIndices), 36u);
    EXPECT_EQ(r->m_vertices->size(), 36u);
    EXPECT_NEAR(Area(*r), 6.0, 1e-6);
    ExpectConsistentLayout(*r);
    for (size_t i = 0; i < Count(r->m_triangleElements); ++i)
        EXPECT_EQ((*r->m_triangleElements)[i], 0u);
    for (int i = 0; i < r->m_scalarResult->GetNumValues(); ++i)
        EXPECT_EQ(r->m_scalarResult->GetValue(i), 10.0);
    // Equal hull points share one index: the cube's eight corners.
    std::vector<bool> used(r->m_vertices->size(), false);
    // Counts the vertices that are referred to at all, as opposed to the size of the array.
    // Merging makes the 36 indices meet in 8 of them.
    size_t distinct = 0;
    for (size_t i = 0; i < Count(r->m_triangleIndices); ++i) {
        const unsigned int v = (*r->m_triangleIndices)[i];
        if (!used[v])
            ++distinct;
        used[v] = true;
    }
    EXPECT_EQ(distinct, 8u);
    // Just the hull step and the total are logged; with element values the minimum and maximum
    // surface steps do not occur.
    EXPECT_EQ(IsoVolumeLines(capture),
              (std::vector<std::string>{"  - hull: time used: <s>", "IsoVol - Part 7, time used: <s>"}));
}

// The vectors handed in must be carried even though the record names no vector result. If the hull
// or the caps left them out, their number would fall short of the vertices or triangles.
TEST(KWDataFEMPartIsoVolume, VectorsAreCarriedOnTheHullWithoutAVectorResultId)
{
    std::unique_ptr<Part> p = HexahedraRow(1);
    const KWRealArray z = CoordinateValues(*p->nodes, 2);
    const KWVectorArray vectors = NodeVectors(*p->nodes);
    for (int mapping : {KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_ELEMENT}) {
        KWVectorArray given = vectors;
        // Element mapping needs one vector for the single hexahedron instead of the eight node
        // vectors.
        if (mapping == KWFEM_RESMAPPING_ELEMENT) {
            given = KWVectorArray();
            given.Add(KWVector(0, 0, 1));
        }
        KWIsoVolumeParameters parameters = Range(0.25, 0.75);
        ASSERT_LT(parameters.m_vectorResultId.x, 0);
        std::unique_ptr<KWFeatureExtractionResult> r(
            p->part->ComputeIsoVolume(parameters, KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES, mapping, *p->nodes,
                                      &z, nullptr, nullptr, &given));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->m_scalarResult, nullptr);
        ASSERT_TRUE(r->m_vectorResult);
        EXPECT_EQ(r->m_vectorResult->GetMapping(), mapping);
        ExpectConsistentLayout(*r);
    }
}

// A record with only its bounds set still has id -1. The run must finish with the usual band of
// area 4 and without raising an assertion report.
TEST(KWDataFEMPartIsoVolume, DefaultRecordRunsUnderTheAbortAction)
{
    std::unique_ptr<Part> p = HexahedraRow(1);
    const KWRealArray z = CoordinateValues(*p->nodes, 2);
    AssertRecorder recorder(1);
    KWIsoVolumeParameters parameters;
    parameters.SetIsoValue1(0.25);
    parameters.SetIsoValue2(0.75);
    ASSERT_EQ(parameters.m_id, -1);
    std::unique_ptr<KWFeatureExtractionResult> r(
        p->part->ComputeIsoVolume(parameters, KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES,
                                  *p->nodes, &z, nullptr, nullptr, nullptr));
    ASSERT_TRUE(r);
    EXPECT_NEAR(Area(*r), 4.0, 1e-6);
    EXPECT_TRUE(recorder.take().empty());
}

// Pins the order of the timing lines, that they are also written when the result is null, and that
// they depend on the log level.
TEST(KWDataFEMPartIsoVolume, DebugLinesAndEmptyOrMissingInput)
{
    std::unique_ptr<Part> p = HexahedraRow(1);
    const KWRealArray z = CoordinateValues(*p->nodes, 2);
    {
        LogCapture capture("qen.wvk.unstruct", 4);
        std::unique_ptr<KWFeatureExtractionResult> r(
            p->part->ComputeIsoVolume(Range(0.25, 0.75), KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES,
                                      KWFEM_RESMAPPING_NODES, *p->nodes, &z, nullptr, nullptr, nullptr));
        ASSERT_TRUE(r);
        EXPECT_EQ(IsoVolumeLines(capture),
                  (std::vector<std::string>{"  - min: time used: <s>", "  - max: time used: <s>",
                                            "  - hull: time used: <s>", "IsoVol - Part 7, time used: <s>"}));
    }
    // A range above every value: null after the two final lines.
    {
        LogCapture capture("qen.wvk.unstruct", 4);
        EXPECT_EQ(p->part->ComputeIsoVolume(Range(2, 3), KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES,
                                            KWFEM_RESMAPPING_NODES, *p->nodes, &z, nullptr, nullptr, nullptr),
                  nullptr);
        EXPECT_EQ(IsoVolumeLines(capture),
                  (std::vector<std::string>{"  - min: time used: <s>", "  - max: time used: <s>",
                                            "  - hull: time used: <s>", "IsoVol - Part 7, time used: <s>"}));
    }
    // Below debug: no line.
    {
        // One level lower the capture must stay empty, whatever function would have logged. The
        // range lies below the values this time, so null is returned on that side as well.
        LogCapture capture("qen.wvk.unstruct", 3);
        std::unique_ptr<KWFeatureExtractionResult> r(
            p->part->ComputeIsoVolume(Range(-3, -2), KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_NODES,
                                      KWFEM_RESMAPPING_NODES, *p->nodes, &z, nullptr, nullptr, nullptr));
        EXPECT_FALSE(r);
        EXPECT_TRUE(capture.events().empty());
    }
    // Missing input: null.
    const KWRealArray empty;
    EXPECT_EQ(p->part->ComputeIsoVolume(Range(0, 1), 1, 1, 1, *p->nodes, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(p->part->ComputeIsoVolume(Range(0, 1), 1, 1, 1, *p->nodes, &empty, nullptr, nullptr, nullptr), nullptr);
    // This part was given neither nodes nor elements; the nodes passed as an argument do not make
    // up for the missing elements.
    KWDataFEMPart bare;
    EXPECT_EQ(bare.ComputeIsoVolume(Range(0, 1), 1, 1, 1, *p->nodes, &z, nullptr, nullptr, nullptr), nullptr);
}

// The iso-surface steps yield values for line pieces on this quad, and these must go together with
// the lines. Leftovers would make the value counts exceed the triangles or their corners.
TEST(KWDataFEMPartIsoVolume, ShellLinesLeaveNoValuesBehind)
{
    // Iso-surfaces of a shell are lines; they are dropped with their values.
    Part p({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{KWFEM_QUAD, {0, 1, 2, 3}}});
    const KWRealArray x = CoordinateValues(*p.nodes, 0);
    const KWRealArray perElement = Values({3});
    KWVectorArray perCorner;
    for (int i = 0; i < 4; ++i)
        perCorner.Add(KWVector(i, 0, 0));
    // Scalars are per element and vectors per element corner, so two different value counts are
    // checked in one run: one and three per triangle.
    std::unique_ptr<KWFeatureExtractionResult> r(
        p.part->ComputeIsoVolume(Range(0.25, 0.75), KWFEM_RESMAPPING_NODES, KWFEM_RESMAPPING_ELEMENT,
                                 KWFEM_RESMAPPING_ELEMENT_NODES, *p.nodes, &x, nullptr, &perElement, &perCorner));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->m_lineIndices.isNull());
    // The strip between x = 0.25 and x = 0.75 of the unit square is 0.5 wide and 1 high.
    EXPECT_NEAR(Area(*r), 0.5, 1e-6);
    ExpectConsistentLayout(*r);
    for (int i = 0; i < r->m_scalarResult->GetNumValues(); ++i)
        EXPECT_EQ(r->m_scalarResult->GetValue(i), 3.0);
}

} // namespace
} // namespace kw_iso_volume_test
