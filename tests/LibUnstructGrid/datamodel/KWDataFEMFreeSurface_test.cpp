// Free surfaces of element stores, point location and the element face at a
// point.

#include "KWDataFEMPartTestUtil.h"

#include "KWIFS.h"
#include "KWMatrix4.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace kw_data_fem_free_surface_test {
namespace {

using femparttest::Held;
using femparttest::MakeElements;
using femparttest::MakeNodes;
using femparttest::TestElement;

// Two unit cubes side by side along x, sharing the face at x = 1 (nodes 1,
// 2, 5, 6); hexahedron 0's face 3 and hexahedron 1's face 5 lie on it.
std::vector<KWVector> TwoCubePoints()
{
    return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1},
            {1, 1, 1}, {0, 1, 1}, {2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {2, 1, 1}};
}
const std::vector<int> kLeftHex = {0, 1, 2, 3, 4, 5, 6, 7};
const std::vector<int> kRightHex = {1, 8, 9, 2, 5, 10, 11, 6};

std::set<std::pair<int, int>> ElementFaces(const KWIFS& ifs)
{
    std::set<std::pair<int, int>> faces;
    for (int i = 0; i < ifs.GetNumPolygons(); ++i)
        faces.insert({ifs.GetPolygonId(i), ifs.GetFaceNumber(i)});
    return faces;
}

std::vector<int> Flags(const KWIFS& ifs)
{
    const KWubyte* flags = ifs.GetElementFlags();
    return flags ? std::vector<int>(flags, flags + ifs.GetNumElementFlags()) : std::vector<int>();
}

std::vector<int> Sizes(const KWIFS& ifs)
{
    std::vector<int> sizes;
    for (int i = 0; i < ifs.GetNumPolygons(); ++i)
        sizes.push_back(ifs.GetPolygonNodeCount(i));
    return sizes;
}

// A tetrahedron described as a polyhedron with a fifth face of the given
// local nodes.
void DescribeTetrahedronPolyhedron(KWDataFEMElements* store, const std::vector<KWubyte>& extraFace)
{
    std::vector<KWubyte> nodes = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
    std::vector<KWubyte> sizes = {3, 3, 3, 3};
    nodes.insert(nodes.end(), extraFace.begin(), extraFace.end());
    sizes.push_back(static_cast<KWubyte>(extraFace.size()));
    const KWubyte count = static_cast<KWubyte>(sizes.size());
    store->AllocatePolyhedra(1);
    store->SetPolyhedronIndex(0, 0);
    store->SetPolyhedronFaceCounts(&count, 1);
    store->SetPolyhedronFaceSizes(sizes.data(), static_cast<int>(sizes.size()));
    store->SetPolyhedronFaceNodes(nodes.data(), static_cast<int>(nodes.size()));
    store->BuildPolyhedronEdges();
}

// ---------------------------------------------------------------------------
// Free surface

TEST(KWDataFEMFreeSurface, TwoHexahedraLeaveOutTheSharedFace)
{
    struct Case {
        bool freeOnly;
        bool corners;
        int polygons;
        int nodesPerPolygon;
    };
    const Case cases[] = {{true, true, 10, 4}, {true, false, 20, 3}, {false, true, 12, 4}, {false, false, 24, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "free only " << c.freeOnly << ", corners " << c.corners);
        Held<KWDataFEMElements> store(
            MakeElements({{KWFEM_HEXAHEDRON, kLeftHex, 1}, {KWFEM_HEXAHEDRON, kRightHex, 2}}));
        Held<KWIFS> ifs(new KWIFS);
        ASSERT_TRUE(store->ExtractFreeSurface(ifs.get(), nullptr, 0, 0, c.freeOnly, c.corners));
        EXPECT_TRUE(store->HasNeighbourInformation());
        EXPECT_EQ(ifs->GetNumPolygons(), c.polygons);
        EXPECT_EQ(ifs->GetConnectivityLength(), c.polygons * c.nodesPerPolygon);
        EXPECT_EQ(Sizes(*ifs.get()), std::vector<int>(c.polygons, c.nodesPerPolygon));
        const auto faces = ElementFaces(*ifs.get());
        EXPECT_EQ(faces.count({0, 3}) + faces.count({1, 5}), c.freeOnly ? 0u : 2u);
        EXPECT_EQ(faces.size(), c.freeOnly ? 10u : 12u);
        EXPECT_EQ(Flags(*ifs.get()), (std::vector<int>{0, 0}));
    }
    // The corner quadrilateral of the left cube's top face, in face order.
    Held<KWDataFEMElements> store(MakeElements({{KWFEM_HEXAHEDRON, kLeftHex, 1}}));
    Held<KWIFS> ifs(new KWIFS);
    ASSERT_TRUE(store->ExtractFreeSurface(ifs.get(), nullptr, 0, 0, true, true));
    ASSERT_EQ(ifs->GetNumPolygons(), 6);
    const int* top = ifs->GetPolygonNodes(1);
    EXPECT_EQ(std::vector<int>(top, top + 4), (std::vector<int>{4, 5, 6, 7}));
}

TEST(KWDataFEMFreeSurface, VisibilityFilterAndElementFlags)
{
    // Element 1 fails the filter (4 & 1 != 1): it adds nothing, so the shared
    // face of element 0 becomes free. Flags are OR-ed with the visibility.
    Held<KWDataFEMElements> store(MakeElements({{KWFEM_HEXAHEDRON, kLeftHex, 1}, {KWFEM_HEXAHEDRON, kRightHex, 2}}));
    const KWubyte visibility[2] = {1, 4};
    Held<KWIFS> ifs(new KWIFS);
    ASSERT_TRUE(store->ExtractFreeSurface(ifs.get(), visibility, 1, 1, true, true));
    EXPECT_EQ(ifs->GetNumPolygons(), 6);
    const auto faces = ElementFaces(*ifs.get());
    EXPECT_EQ(faces.size(), 6u);
    EXPECT_EQ(faces.count({0, 3}), 1u);
    EXPECT_EQ(faces.begin()->first, 0);
    EXPECT_EQ(faces.rbegin()->first, 0);
    EXPECT_EQ(Flags(*ifs.get()), (std::vector<int>{1, 5}));

    // Both pass: the shared face is not free again.
    const KWubyte both[2] = {3, 1};
    ASSERT_TRUE(store->ExtractFreeSurface(ifs.get(), both, 1, 1, true, true));
    EXPECT_EQ(ifs->GetNumPolygons(), 10);
    EXPECT_EQ(Flags(*ifs.get()), (std::vector<int>{3, 1}));
}

TEST(KWDataFEMFreeSurface, ElementWithoutFreeFaceIsFlagged)
{
    // Two hexahedra on the same nodes share every face; the shell beside
    // them is free.
    Held<KWDataFEMElements> store(MakeElements(
        {{KWFEM_HEXAHEDRON, kLeftHex, 1}, {KWFEM_HEXAHEDRON, kLeftHex, 2}, {KWFEM_QUAD, {8, 9, 11, 10}, 3}}));
    Held<KWIFS> ifs(new KWIFS);
    ASSERT_TRUE(store->ExtractFreeSurface(ifs.get(), nullptr, 0, 0, true, true));
    EXPECT_EQ(ElementFaces(*ifs.get()), (std::set<std::pair<int, int>>{{2, 0}}));
    EXPECT_EQ(Flags(*ifs.get()), (std::vector<int>{1, 1, 0}));

    // Nothing free at all: true, and the set is left as it was.
    Held<KWDataFEMElements> twins(MakeElements({{KWFEM_HEXAHEDRON, kLeftHex, 1}, {KWFEM_HEXAHEDRON, kLeftHex, 2}}));
    EXPECT_TRUE(twins->ExtractFreeSurface(ifs.get(), nullptr, 0, 0, true, true));
    EXPECT_EQ(ifs->GetNumPolygons(), 1);
    EXPECT_EQ(Flags(*ifs.get()), (std::vector<int>{1, 1, 0}));
}

TEST(KWDataFEMFreeSurface, ShellsAndBeamsGiveEverything)
{
    // No volume element: every face is free; the beam gives its line.
    Held<KWDataFEMElements> store(
        MakeElements({{KWFEM_QUAD, {0, 1, 2, 3}, 1}, {KWFEM_QUAD, {1, 8, 9, 2}, 2}, {KWFEM_BEAM, {0, 4}, 3}}));
    for (const bool corners : {true, false}) {
        Held<KWIFS> ifs(new KWIFS);
        ASSERT_TRUE(store->ExtractFreeSurface(ifs.get(), nullptr, 0, 0, true, corners));
        EXPECT_EQ(ElementFaces(*ifs.get()), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 255}}));
        EXPECT_EQ(Sizes(*ifs.get()), corners ? (std::vector<int>{4, 4, 2}) : (std::vector<int>{3, 3, 3, 3, 2}));
        EXPECT_EQ(Flags(*ifs.get()), (std::vector<int>{0, 0, 0}));
    }
    // Without elements nothing happens.
    Held<KWDataFEMElements> empty(new KWDataFEMElements());
    Held<KWIFS> ifs(new KWIFS);
    EXPECT_TRUE(empty->ExtractFreeSurface(ifs.get(), nullptr, 0, 0, true, true));
    EXPECT_EQ(ifs->GetNumPolygons(), 0);
    EXPECT_EQ(ifs->GetElementFlags(), nullptr);
    EXPECT_FALSE(empty->ExtractFreeSurface(nullptr, nullptr, 0, 0, true, true));
}

TEST(KWDataFEMFreeSurface, PolyhedronFacesOfFewerThanThreeNodesAddNothing)
{
    // A one-node face counted as -1 triangles would leave the set a triangle
    // short.
    for (const std::vector<KWubyte>& extra : {std::vector<KWubyte>{0}, std::vector<KWubyte>{0, 1}}) {
        SCOPED_TRACE(extra.size());
        Held<KWDataFEMElements> store(MakeElements({{KWFEM_POLYHEDRON, {0, 1, 3, 4}, 1}}));
        DescribeTetrahedronPolyhedron(store.get(), extra);
        Held<KWIFS> ifs(new KWIFS);
        ASSERT_TRUE(store->ExtractFreeSurface(ifs.get(), nullptr, 0, 0, true, false));
        EXPECT_EQ(ElementFaces(*ifs.get()), (std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}, {0, 3}}));
        EXPECT_EQ(Sizes(*ifs.get()), std::vector<int>(4, 3));
    }
}

TEST(KWDataFEMFreeSurface, FailedAddClearsTheSet)
{
    // The fifth face names local node 7 of a four-node polyhedron.
    Held<KWDataFEMElements> store(MakeElements({{KWFEM_POLYHEDRON, {0, 1, 3, 4}, 1}}));
    DescribeTetrahedronPolyhedron(store.get(), {0, 1, 7});
    Held<KWIFS> ifs(new KWIFS);
    EXPECT_FALSE(store->ExtractFreeSurface(ifs.get(), nullptr, 0, 0, true, false));
    EXPECT_EQ(ifs->GetNumPolygons(), 0);
    EXPECT_EQ(ifs->GetConnectivityLength(), 0);
    EXPECT_EQ(ifs->GetElementFlags(), nullptr);

    // A node list shorter than its type's is refused before anything is
    // read past it.
    Held<KWDataFEMElements> shortHex(MakeElements({{KWFEM_HEXAHEDRON, {0, 1, 2, 3}, 1}}));
    ASSERT_EQ(shortHex->GetNumElements(), 1);
    EXPECT_FALSE(shortHex->ExtractFreeSurface(ifs.get(), nullptr, 0, 0, false, true));
}

// ---------------------------------------------------------------------------
// Point location

TEST(KWDataFEMPointLocation, CodesForInsideGapAndOutsidePoints)
{
    // Cubes at x 0..1 and 1..2 (sharing a face) and a third at x 3..4.
    std::vector<KWVector> points = TwoCubePoints();
    for (const KWVector& p : femparttest::UnitCubePoints(KWVector(3, 0, 0)))
        points.push_back(p);
    Held<KWNodes> nodes(MakeNodes(points));
    struct Case {
        const char* name;
        KWVector point;
        int code;
    };
    const Case cases[] = {
        {"inside the first", {0.5, 0.5, 0.5}, 0},         {"inside the second", {1.5, 0.25, 0.75}, 1},
        {"on the shared face", {1.0, 0.5, 0.5}, 0},       {"on a corner node", {2.0, 1.0, 1.0}, 1},
        {"inside the third", {3.5, 0.5, 0.5}, 2},         {"in the gap", {2.5, 0.5, 0.5}, -1},
        {"outside the box", {0.5, 0.5, 1.5}, -999},       {"just outside the box", {-1e-9, 0.5, 0.5}, -999},
        {"not a number", {std::nan(""), 0.5, 0.5}, -999},
    };
    KWVectorArray probe;
    for (const Case& c : cases)
        probe.Add(c.point);
    Held<KWDataFEMElements> store(MakeElements({{KWFEM_HEXAHEDRON, kLeftHex, 1},
                                                {KWFEM_HEXAHEDRON, kRightHex, 2},
                                                {KWFEM_HEXAHEDRON, {12, 13, 14, 15, 16, 17, 18, 19}, 3}}));
    KWIntArray codes;
    store->FindElementsContainingPoints(probe, nullptr, *nodes.get(), &codes);
    ASSERT_EQ(codes.GetNum(), probe.GetNum());
    for (int i = 0; i < codes.GetNum(); ++i)
        EXPECT_EQ(codes[i], cases[i].code) << cases[i].name;

    // Element order decides on the shared face.
    Held<KWDataFEMElements> swapped(MakeElements({{KWFEM_HEXAHEDRON, kRightHex, 2}, {KWFEM_HEXAHEDRON, kLeftHex, 1}}));
    swapped->FindElementsContainingPoints(probe, nullptr, *nodes.get(), &codes);
    EXPECT_EQ(codes[2], 0);
    EXPECT_EQ(codes[0], 1);
}

TEST(KWDataFEMPointLocation, TransformationMovesThePoints)
{
    Held<KWNodes> nodes(MakeNodes(TwoCubePoints()));
    Held<KWDataFEMElements> store(MakeElements({{KWFEM_HEXAHEDRON, kLeftHex, 1}, {KWFEM_HEXAHEDRON, kRightHex, 2}}));
    KWMatrix4 shift;
    shift.SetIdentity();
    shift[3][0] = 1.0;
    KWVectorArray probe;
    probe.Add(KWVector(0.5, 0.5, 0.5));
    probe.Add(KWVector(1.5, 0.5, 0.5));
    KWIntArray codes;
    store->FindElementsContainingPoints(probe, &shift, *nodes.get(), &codes);
    EXPECT_EQ(codes[0], 1);
    EXPECT_EQ(codes[1], -999);
    EXPECT_EQ(probe[0], KWVector(0.5, 0.5, 0.5)) << "the caller's points stay";

    // No points: the codes stay as they were.
    store->FindElementsContainingPoints(KWVectorArray(), nullptr, *nodes.get(), &codes);
    EXPECT_EQ(codes.GetNum(), 2);
}

TEST(KWDataFEMPointLocation, SkipsElementsItCannotTest)
{
    // A beam (2 nodes) is never tested; an element naming a node the set
    // lacks is skipped; a shell holds points on its plane.
    Held<KWNodes> nodes(MakeNodes(TwoCubePoints()));
    Held<KWDataFEMElements> store(MakeElements({{KWFEM_BEAM, {0, 6}, 1},
                                                {KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 70}, 2},
                                                {KWFEM_QUAD, {0, 1, 2, 3}, 3},
                                                {KWFEM_HEXAHEDRON, kLeftHex, 4}}));
    KWVectorArray probe;
    probe.Add(KWVector(0.5, 0.5, 0.5));
    probe.Add(KWVector(0.5, 0.5, 0.0));
    KWIntArray codes;
    store->FindElementsContainingPoints(probe, nullptr, *nodes.get(), &codes);
    EXPECT_EQ(codes[0], 3);
    EXPECT_EQ(codes[1], 2);
}

// ---------------------------------------------------------------------------
// Element face at a point

// Tetrahedron over the unit corner; its face 0 lies in z = 0.
const std::vector<KWVector> kTetPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST(KWDataFEMFaceAtPoint, ContainmentReportsTheInsideTest)
{
    Held<KWNodes> nodes(MakeNodes(TwoCubePoints()));
    Held<KWDataFEMElements> store(MakeElements({{KWFEM_HEXAHEDRON, kLeftHex, 1}, {KWFEM_HEXAHEDRON, kRightHex, 2}}));
    struct Case {
        KWVector point;
        bool found;
        int element;
        int face;
        double distance;
    };
    const Case cases[] = {
        {{0.5, 0.5, 0.5}, true, 0, -1, 0.0}, // strictly inside: no face
        {{1.5, 0.5, 1.0 + 1e-4}, true, 1, 1, 1e-4}, // just above the top face
        {{1.5, 0.0, 0.5}, true, 1, 2, 0.0}, // on the front face
        {{0.5, 0.5, 1.1}, false, -1, -1, DBL_MAX}, // beyond the tolerance
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
        int element = 7;
        int face = 7;
        double distance = 7.0;
        EXPECT_EQ(store->FindElementFaceAtPoint(c.point, *nodes.get(), &element, &face, &distance, 1e-3), c.found);
        EXPECT_EQ(element, c.element);
        EXPECT_EQ(face, c.face);
        EXPECT_NEAR(distance, c.distance, 1e-12);
    }
}

TEST(KWDataFEMFaceAtPoint, NearestFacePlaneAmongCandidates)
{
    // Above the z = 0 plane near (0.8, 0.8), outside every tetrahedron: only
    // the face planes in z can be near. The second tetrahedron lies below
    // its top face at z = top (nodes ordered for outward faces).
    struct Case {
        const char* name;
        double top;
        bool secondFirst;
        int element;
        double distance;
    };
    const Case cases[] = {
        {"the nearer plane wins", 0.0002, false, 1, 0.0003},
        {"a tie keeps the first", 0.0, false, 0, 0.0005},
        {"a tie keeps the first, order swapped", 0.0, true, 0, 0.0005},
        {"the other plane is too far", -0.002, false, 0, 0.0005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KWVector> points = kTetPoints;
        for (const KWVector& p :
             {KWVector(0, 0, c.top), KWVector(0, 1, c.top), KWVector(1, 0, c.top), KWVector(0, 0, -1)})
            points.push_back(p);
        Held<KWNodes> nodes(MakeNodes(points));
        const TestElement upper = {KWFEM_TETRAHEDRON, {0, 1, 2, 3}, 1};
        const TestElement lower = {KWFEM_TETRAHEDRON, {4, 5, 6, 7}, 2};
        Held<KWDataFEMElements> store(MakeElements(c.secondFirst ? std::vector<TestElement>{lower, upper}
                                                                 : std::vector<TestElement>{upper, lower}));
        int element = -5;
        int face = -5;
        double distance = 0.0;
        EXPECT_TRUE(
            store->FindElementFaceAtPoint(KWVector(0.8, 0.8, 0.0005), *nodes.get(), &element, &face, &distance, 1e-3));
        EXPECT_EQ(element, c.element);
        EXPECT_EQ(face, 0);
        EXPECT_NEAR(distance, c.distance, 1e-12);
    }
}

TEST(KWDataFEMFaceAtPoint, QuadraticFacesUseTheirCornerPlane)
{
    // Tetrahedron_10: its full face list starts corner, mid-side, corner.
    std::vector<KWVector> points = kTetPoints;
    for (const KWVector& p : {KWVector(0.5, 0, 0), KWVector(0.5, 0.5, 0), KWVector(0, 0.5, 0), KWVector(0, 0, 0.5),
                              KWVector(0.5, 0, 0.5), KWVector(0, 0.5, 0.5)})
        points.push_back(p);
    Held<KWNodes> nodes(MakeNodes(points));
    Held<KWDataFEMElements> store(MakeElements({{KWFEM_TETRAHEDRON_10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 1}}));
    int element = -1;
    int face = -1;
    double distance = 0.0;
    EXPECT_TRUE(
        store->FindElementFaceAtPoint(KWVector(0.8, 0.8, 0.0005), *nodes.get(), &element, &face, &distance, 1e-3));
    EXPECT_EQ(element, 0);
    EXPECT_EQ(face, 0);
    EXPECT_NEAR(distance, 0.0005, 1e-12);
}

TEST(KWDataFEMFaceAtPoint, OnlyVolumeElementsAndWellFormedFaces)
{
    Held<KWNodes> nodes(MakeNodes(kTetPoints));
    int element = 3;
    int face = 3;
    double distance = 0.0;
    // Shells and beams are never returned, even with the point on them.
    Held<KWDataFEMElements> flat(MakeElements({{KWFEM_TRIANGLE, {0, 1, 2}, 1}, {KWFEM_BEAM, {0, 1}, 2}}));
    EXPECT_FALSE(flat->FindElementFaceAtPoint(KWVector(0.5, 0, 0), *nodes.get(), &element, &face, &distance, 1e-3));
    EXPECT_EQ(element, -1);
    EXPECT_EQ(face, -1);
    EXPECT_EQ(distance, DBL_MAX);

    // A candidate with a face of two nodes ends the search.
    Held<KWDataFEMElements> poly(MakeElements({{KWFEM_POLYHEDRON, {0, 1, 2, 3}, 1}}));
    DescribeTetrahedronPolyhedron(poly.get(), {0, 1});
    EXPECT_FALSE(
        poly->FindElementFaceAtPoint(KWVector(0.8, 0.8, 0.0005), *nodes.get(), &element, &face, &distance, 1e-3));
    EXPECT_EQ(element, -1);
    EXPECT_EQ(face, -1);

    // The same polyhedron without it finds its bottom face; null outputs
    // are allowed.
    Held<KWDataFEMElements> tet(MakeElements({{KWFEM_POLYHEDRON, {0, 1, 2, 3}, 1}}));
    DescribeTetrahedronPolyhedron(tet.get(), {0, 1, 3});
    EXPECT_TRUE(tet->FindElementFaceAtPoint(KWVector(0.8, 0.8, 0.0005), *nodes.get(), &element, &face, nullptr, 1e-3));
    EXPECT_EQ(element, 0);
    EXPECT_EQ(face, 0);
    EXPECT_TRUE(tet->FindElementFaceAtPoint(KWVector(0.1, 0.1, 0.1), *nodes.get(), nullptr, nullptr, nullptr, 1e-3));
    EXPECT_FALSE(
        tet->FindElementFaceAtPoint(KWVector(std::nan(""), 0, 0), *nodes.get(), &element, &face, nullptr, 1e-3));
}

} // namespace
} // namespace kw_data_fem_free_surface_test
