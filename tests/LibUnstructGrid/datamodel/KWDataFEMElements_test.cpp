/*
 * Tests an element store, KWDataFEMElements, from bulk filling through face, edge and triangle
 * queries to volumes, point tests and ownership of expansion data. MakeStore turns a list of Elem
 * records into a filled store, and NodesHolder keeps the matching coordinates alive for the
 * geometric queries. VolumeNodes derives coordinates from the same KWElementTypeTable the results
 * are compared with, while expected volumes and counts are written out by hand. Polyhedra builds a
 * shared mixed model whose faces are given as explicit lists instead of coming from that table. In
 * many queries an element index of -1 stands for the whole store, and refused calls are checked
 * for what they leave in their output arguments.
 */
#include "KWODataFEMGeometry.h"

#include "KWBoundingBox.h"
#include "KWElement.h"
#include "KWElementExpansion.h"
#include "KWNodes.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace kw_data_fem_elements_test {
namespace {

using Ints = std::vector<int>;

// One element to put into a store: its type number and its global node indices in local order. The
// node count comes from the list and not from the type, so a test can build a hexahedron that
// holds just four nodes.
struct Elem {
    int type;
    Ints nodes;
};

// Filled the way the element block fills a store: allocate, set types,
// starts and node lists ahead of the count, then set the count.
std::unique_ptr<KWDataFEMElements> MakeStore(const std::vector<Elem>& elems, bool perElementTypes, bool ids = false,
                                             int attributes = 0)
{
    std::unique_ptr<KWDataFEMElements> store(new KWDataFEMElements());
    int connectivity = 0;
    // The connectivity size is needed before allocation, so the node lists are summed first: a
    // tetrahedron, a quad and a beam give 4 + 4 + 2 = 10 entries.
    for (const Elem& e : elems)
        connectivity += static_cast<int>(e.nodes.size());
    const int n = static_cast<int>(elems.size());
    store->Allocate(n, connectivity, perElementTypes, ids, false, attributes, false);
    // With one shared type, the first element supplies it and the types of later elements are not
    // looked at. The list must therefore hold at least one element when perElementTypes is false.
    if (!perElementTypes)
        store->SetSingleElementType(elems[0].type);
    int start = 0;
    for (int i = 0; i < n; ++i) {
        if (perElementTypes)
            store->SetElementType(i, elems[i].type);
        // Starts are running sums of the node counts, so the lists lie end to end: counts 4, 4, 2
        // give starts 0, 4, 8.
        store->SetElementStart(i, start);
        store->SetElementNodes(i, static_cast<int>(elems[i].nodes.size()), elems[i].nodes.data());
        start += static_cast<int>(elems[i].nodes.size());
    }
    store->SetNumElements(n);
    return store;
}

// Holds one reference to a node set, taken in the constructor and given back in the destructor.
// One holder stands for one reference, so it is used as a local or through a unique_ptr and not
// copied. The raw pointer is handed to store queries and must not be used after the holder is
// gone.
struct NodesHolder {
    explicit NodesHolder(const std::vector<KWVector>& points) : nodes(new KWNodes())
    {
        nodes->AddRef();
        for (const KWVector& p : points)
            nodes->AddNode(p);
    }
    ~NodesHolder() { nodes->Release(); }
    KWNodes* nodes;
};

// Nodes 0-3 go round the bottom at z = 0 and node k + 4 lies directly above node k. Nodes 1, 2, 5
// and 6 have x = 1, which makes hexahedron face 3 the +x side in the tests below.
std::vector<KWVector> UnitCube()
{
    return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
}

// Gives n consecutive node numbers, so Range(8, 8) is 8 to 15.
Ints Range(int first, int n)
{
    Ints v;
    for (int k = 0; k < n; ++k)
        v.push_back(first + k);
    return v;
}

// Copies the array into a vector so that whole lists can be compared and printed on failure. An
// empty array gives an empty vector.
Ints Values(const KWIntArray& array)
{
    return Ints(array.GetDataPtr(), array.GetDataPtr() + array.GetNum());
}

// Corner positions of the linear volume kinds; the quadratic kinds take the
// same corners and place each mid node halfway along its face edge.
std::vector<KWVector> VolumeCorners(int type)
{
    switch (type) {
    case KWFEM_TETRAHEDRON:
    case KWFEM_TETRAHEDRON_10:
        // The corner tetrahedron: base area 1/2 and height 1 give a volume of 1/6.
        return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    case KWFEM_PENTAHEDRON:
    case KWFEM_PENTAHEDRON_15:
        // The same base triangle at z = 0 and z = 1, giving a volume of 1/2.
        return {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    case KWFEM_PYRAMID:
    case KWFEM_PYRAMID_13:
        // A unit square base with the apex at height 1 above its middle, giving a volume of 1/3.
        return {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 1}};
    // The hexahedra, the brick and the thick shell all land here and share the cube's corners.
    default:
        return UnitCube();
    }
}

// Returns coordinates for the full node list of a volume type. Quadratic face lists alternate
// corner and mid node, so an odd position k gets the mean of its two neighbours in the list.
// Hexahedron_20 face 1 reads 4, 12, 5, 13, 6, 14, 7, 15, so node 12 becomes the middle of (0,0,1)
// and (1,0,1), which is (0.5,0,1).
std::vector<KWVector> VolumeNodes(int type)
{
    const KWElementTypeInfo& row = KWElementTypeTable[type];
    std::vector<KWVector> points = VolumeCorners(type);
    // Makes room for the mid nodes behind the corners; the loop below then fills these places
    // through the face lists.
    points.resize(row.numNodes);
    for (int f = 0; f < row.numFaces; ++f) {
        const KWElementFace& face = row.faces[f];
        // A face list no longer than its corner list has no mid nodes, so linear types keep their
        // corners as they are.
        if (face.numNodes <= row.cornerFaces[f].numNodes)
            continue;
        for (int k = 1; k < face.numNodes; k += 2) {
            const KWVector& a = points[face.nodes[k - 1]];
            // The modulo closes the ring: for the last mid node, k = 7 of 8, position 8 wraps to
            // 0, the first corner. A mid node shared by two faces is written twice with the same
            // value.
            const KWVector& b = points[face.nodes[(k + 1) % face.numNodes]];
            points[face.nodes[k]] = (a + b) * 0.5;
        }
    }
    return points;
}

TEST(KWDataFEMElements, BulkFilledMixedStoreAnswersElementQueries)
{
    // A tetrahedron, a quad and a beam listing node 3 twice.
    auto store =
        MakeStore({{KWFEM_TETRAHEDRON, {0, 1, 2, 3}}, {KWFEM_QUAD, {4, 5, 6, 7}}, {KWFEM_BEAM, {3, 3}}}, true, true, 2);
    ASSERT_EQ(store->GetNumElements(), 3);
    // With a type per element there is no single type to report, so the answer is KWFEM_NULL.
    EXPECT_EQ(store->GetSingleElementType(), KWFEM_NULL);
    EXPECT_EQ(store->GetElementType(1), KWFEM_QUAD);
    EXPECT_EQ(store->GetNumElementNodes(0), 4);
    EXPECT_EQ(store->GetNumElementNodes(2), 2);
    EXPECT_EQ(store->GetNumElementNodes(-1), 10);
    EXPECT_EQ(store->GetNumNodesInRange(1, 1), 4);
    // A negative first index starts at element 0 and a negative last index runs to the end. So
    // (-5, 0) covers the tetrahedron's 4 nodes, and (1, -1) covers the quad and the beam, 4 + 2 =
    // 6.
    EXPECT_EQ(store->GetNumNodesInRange(-5, 0), 4);
    EXPECT_EQ(store->GetNumNodesInRange(1, -1), 6);
    EXPECT_EQ(store->GetNumNodesInRange(0, 2), 10);
    EXPECT_EQ(store->GetElementNodes(1)[0], 4);
    // Node 6 is the quad's local node 2, so the result 6 is not a local number. Node 3 is used by
    // the two other elements but not by this one, which gives -1.
    EXPECT_EQ(store->FindElementNode(1, 6), 6);
    EXPECT_EQ(store->FindElementNode(1, 3), -1);
    EXPECT_EQ(store->GetNumCornerNodes(0), 4);
    EXPECT_EQ(store->GetNumCornerNodes(2), 2);

    EXPECT_EQ(store->GetNumFaces(-1), 5);
    EXPECT_EQ(store->GetNumEdges(-1), 11);
    EXPECT_TRUE(store->HasVolumeElements());
    EXPECT_TRUE(store->HasElementType(KWFEM_QUAD));
    EXPECT_FALSE(store->HasElementType(KWFEM_HEXAHEDRON));

    KWIntArray users;
    EXPECT_TRUE(store->FindElementsUsingNode(3, &users));
    EXPECT_EQ(Values(users), (Ints{0, 2, 2})) << "once per occurrence";

    // Ids and attributes.
    for (int i = 0; i < 3; ++i) {
        (*store->GetElementIds())[i] = 10 + i;
        // The first argument picks the attribute array and the second the element. The bases 100
        // and 200 make a mix-up of the two arrays visible in the value read back.
        store->SetAttribute(0, i, 100 + i);
        store->SetAttribute(1, i, 200 + i);
    }
    EXPECT_EQ(store->GetNumAttributeArrays(), 2);
    EXPECT_EQ(store->GetAttributeArray(2), nullptr);
    EXPECT_EQ(store->GetAttributeArrayData(1)[2], 202);
    EXPECT_EQ(store->FindElementById(11), 1);
    EXPECT_EQ(store->FindElementById(99), -1);
    int value = 0;
    // The lookup goes from id 12 to element 2 and then to array 1, hence 200 + 2. An unknown id or
    // an array number past the last makes the call return false.
    EXPECT_TRUE(store->GetAttributeById(1, 12, &value));
    EXPECT_EQ(value, 202);
    EXPECT_FALSE(store->GetAttributeById(1, 99, &value));
    EXPECT_FALSE(store->GetAttributeById(2, 12, &value)) << "no third attribute array";

    KWElement record;
    // GetElement gathers type, nodes, ids and attributes into one record. What the store does not
    // hold gets a default, and the defaults differ: -1 for the user id but 0 for an attribute.
    ASSERT_TRUE(store->GetElement(1, &record));
    EXPECT_EQ(record.m_type, KWFEM_QUAD);
    EXPECT_EQ(Values(*record.m_nodeIndices), (Ints{4, 5, 6, 7}));
    EXPECT_EQ(record.m_id, 11);
    EXPECT_EQ(record.m_userId, -1) << "no user-id array";
    EXPECT_EQ(record.GetAttribute(0), 101);
    EXPECT_EQ(record.GetAttribute(2), 0) << "absent attribute array";

    // Without an id array the lookup by id finds nothing, not even id 0 for the existing element
    // 0.
    auto plain = MakeStore({{KWFEM_QUAD, {0, 1, 2, 3}}}, false);
    EXPECT_EQ(plain->FindElementById(0), -1);
    EXPECT_FALSE(plain->GetAttributeById(0, 0, &value));
    EXPECT_EQ(plain->GetNumAttributeArrays(), 0);
}

// Compares totals of a store that keeps one type for all its elements with the answers of two
// stores that hold no elements at all.
TEST(KWDataFEMElements, SingleTypeTotalsAndEmptyStores)
{
    auto hexes = MakeStore({{KWFEM_HEXAHEDRON, Range(0, 8)}, {KWFEM_HEXAHEDRON, Range(8, 8)}}, false);
    EXPECT_EQ(hexes->GetElementTypes(), nullptr);
    // With a single type the total is the type's count times the number of elements: 2 x 6 faces,
    // and 2 x 12 edges on the next line.
    EXPECT_EQ(hexes->GetNumFaces(-1), 12);
    EXPECT_EQ(hexes->GetNumEdges(-1), 24);
    EXPECT_EQ(hexes->GetNumFaces(1), 6);
    // In a single-type store, -1 gives the corner count of the type, 8, and not a sum over both
    // elements, which would be 16. The face-node entries on the next line are summed: 2 x 24 = 48.
    EXPECT_EQ(hexes->GetNumCornerNodes(-1), 8);
    EXPECT_EQ(hexes->GetNumFaceNodeEntries(-1), 48);
    EXPECT_TRUE(hexes->HasElementType(KWFEM_HEXAHEDRON));

    KWDataFEMElements perElement(true, false, false, 0);
    EXPECT_FALSE(perElement.HasElementType(KWFEM_NULL)) << "empty store with per-element types";
    EXPECT_FALSE(perElement.HasVolumeElements());
    EXPECT_EQ(perElement.GetNumFaces(-1), 0);
    // The array comes in with contents, so the check shows that it is emptied and not merely left
    // without additions.
    KWIntArray offsets(5, 6);
    perElement.ComputeFaceNodeOffsets(&offsets);
    EXPECT_EQ(offsets.GetNum(), 0);

    KWDataFEMElements single;
    // Here no element is looked at: a store without per-element types answers from its single
    // type, which starts as KWFEM_NULL. The store with per-element types above answers false to
    // the same question.
    EXPECT_TRUE(single.HasElementType(KWFEM_NULL));
}

// Per type: faces, edges, corners and face-node slots as the kernel's
// element kinds define them, and every face, edge and triangle query
// reaching exactly the element's own nodes.
TEST(KWDataFEMElements, EveryTableTypeFacesEdgesAndTriangles)
{
    // Expected counts for one type. faceNodeSlots is a separate per-type figure and can exceed the
    // nodes the faces list: Triangle_6 has 12 slots for one face of 6 nodes, and a beam has slots
    // although it has no face.
    struct Expect {
        int type;
        int faces;
        int edges;
        int corners;
        int faceNodeSlots;
    };
    const Expect expects[] = {
        {KWFEM_BEAM, 0, 1, 2, 2},
        {KWFEM_BEAM_3, 0, 1, 2, 4},
        {KWFEM_TRIANGLE, 1, 3, 3, 3},
        {KWFEM_TRIANGLE_6, 1, 3, 3, 12},
        {KWFEM_QUAD, 1, 4, 4, 4},
        {KWFEM_QUAD_8, 1, 4, 4, 18},
        {KWFEM_QUAD_9, 1, 4, 4, 24},
        {KWFEM_TETRAHEDRON, 4, 6, 4, 12},
        {KWFEM_TETRAHEDRON_10, 4, 6, 4, 24},
        {KWFEM_HEXAHEDRON, 6, 12, 8, 24},
        {KWFEM_HEXAHEDRON_20, 6, 12, 8, 48},
        {KWFEM_PENTAHEDRON, 5, 9, 6, 18},
        {KWFEM_PENTAHEDRON_15, 5, 9, 6, 36},
        {KWFEM_BRICK, 6, 12, 8, 24},
        {KWFEM_THICK_SHELL, 6, 12, 8, 24},
        {KWFEM_SHELL, 1, 4, 4, 4},
        {KWFEM_RIGID_SHELL, 1, 4, 4, 4},
        {KWFEM_POINT, 0, 0, 1, 1},
        {KWFEM_PYRAMID, 5, 8, 5, 16},
        {KWFEM_PYRAMID_13, 5, 8, 5, 32},
        {KWFEM_UNKNOWN, 0, 0, 0, 0},
        {KWFEM_NULL, 0, 0, 0, 0},
    };
    for (const Expect& x : expects) {
        SCOPED_TRACE(KWElementTypeTable[x.type].name);
        const KWElementTypeInfo& row = KWElementTypeTable[x.type];
        // A first element shifts the second's nodes: every global index is
        // 100 + local number.
        auto store = MakeStore({{KWFEM_POINT, {7}}, {x.type, Range(100, row.numNodes)}}, true);
        EXPECT_EQ(store->GetNumFaces(1), x.faces);
        EXPECT_EQ(store->GetNumEdges(1), x.edges);
        EXPECT_EQ(store->GetNumCornerNodes(1), x.corners);
        EXPECT_EQ(store->GetNumFaceNodeEntries(1), x.faceNodeSlots);
        // The point contributes its single slot to the total over the store.
        EXPECT_EQ(store->GetNumFaceNodeEntries(-1), 1 + x.faceNodeSlots);

        KWElement record;
        EXPECT_TRUE(store->GetElement(1, &record));
        EXPECT_EQ(record.m_type, x.type);

        KWIntArray offsets;
        store->ComputeFaceNodeOffsets(&offsets);
        // The point adds no face, so the offsets array has one entry per face of the second
        // element and begins at 0.
        ASSERT_EQ(offsets.GetNum(), x.faces);
        int position = 0;
        for (int f = 0; f < x.faces; ++f) {
            const KWElementFace& face = row.faces[f];
            Ints expected;
            for (int k = 0; k < face.numNodes; ++k)
                expected.push_back(100 + face.nodes[k]);
            KWIntArray nodes;
            ASSERT_TRUE(store->GetFaceNodes(1, f, &nodes));
            EXPECT_EQ(Values(nodes), expected) << "face " << f;
            int buffer[100];
            int count = 0;
            // The last argument asks for the corner nodes alone. The count must then match the
            // table's corner face, which for a quadratic type is shorter than the full face read
            // above.
            ASSERT_TRUE(store->GetFaceNodes(1, f, buffer, 100, &count, true));
            EXPECT_EQ(count, row.cornerFaces[f].numNodes);
            // Offsets advance by the full face size, mid nodes included, whichever form of a face
            // was fetched: Hexahedron_20 gives 0, 8, 16 and so on.
            EXPECT_EQ(store->GetFaceNodeOffset(1, f), position);
            EXPECT_EQ(offsets[f], position);
            position += face.numNodes;

            int triangles[3 * 64];
            int numIndices = -1;
            // The index count starts at -1 so that a call that left it unset would show. The
            // triangles must agree with the polygon count, three indices to a triangle, and with
            // the list returned by GetFaceTriangleNodes.
            ASSERT_TRUE(store->GetSurfaceTriangles(1, f, triangles, 3 * 64, &numIndices));
            int polygons = 0;
            int polygonNodes = 0;
            store->GetFacePolygonCount(1, x.type, f, &polygons, &polygonNodes, false);
            EXPECT_EQ(numIndices, 3 * polygons);
            for (int k = 0; k < numIndices; ++k) {
                // Triangle indices are global numbers, so they must fall within the 100-based
                // block given to this element.
                EXPECT_GE(triangles[k], 100);
                EXPECT_LT(triangles[k], 100 + row.numNodes);
            }
            EXPECT_EQ(Values(store->GetFaceTriangleNodes(1, f)), Ints(triangles, triangles + numIndices));
        }
        KWIntArray nodes;
        // Face numbers run from 0 to the count less one. For types without faces this asks for
        // face 0, which is refused as well.
        EXPECT_FALSE(store->GetFaceNodes(1, x.faces, &nodes)) << "one past the last face";

        const KWIntArray pairs = store->GetEdgeNodePairs(1);
        ASSERT_EQ(pairs.GetNum(), 2 * x.edges);
        for (int e = 0; e < x.edges; ++e) {
            KWubyte a = 0;
            KWubyte b = 0;
            // GetEdgeNodes gives local numbers as bytes, while GetEdgeNodePairs gives global ones
            // in the same edge order, hence the added 100.
            ASSERT_TRUE(store->GetEdgeNodes(1, e, &a, &b));
            EXPECT_EQ(pairs[2 * e], 100 + a);
            EXPECT_EQ(pairs[2 * e + 1], 100 + b);
            EXPECT_LT(a, row.numNodes);
            EXPECT_LT(b, row.numNodes);
        }
        KWubyte a = 0;
        KWubyte b = 0;
        EXPECT_FALSE(store->GetEdgeNodes(1, x.edges, &a, &b));
    }
}

// Face numbers -1 and 255 name no face of a hexahedron. The sentinels 42, 77 and 9 show that a
// refused face number leaves list, count and buffer alone, unlike a buffer that is too small,
// where the count is set.
TEST(KWDataFEMElements, FaceNumberMinusOneIsNoFace)
{
    auto store = MakeStore({{KWFEM_HEXAHEDRON, Range(0, 8)}}, false);
    KWIntArray nodes(42);
    EXPECT_FALSE(store->GetFaceNodes(0, -1, &nodes));
    EXPECT_FALSE(store->GetFaceNodes(0, 255, &nodes));
    EXPECT_EQ(Values(nodes), Ints{42}) << "nothing written";
    int buffer[4] = {9, 9, 9, 9};
    int count = 77;
    EXPECT_FALSE(store->GetFaceNodes(0, -1, buffer, 4, &count, false));
    EXPECT_EQ(count, 77);
    EXPECT_EQ(buffer[0], 9);
    // The offset query reports no face as -1, but accepts a face number equal to the face count
    // and returns the end position: 6 faces of 4 nodes end at 24.
    EXPECT_EQ(store->GetFaceNodeOffset(0, -1), -1);
    EXPECT_EQ(store->GetFaceNodeOffset(0, 6), 24) << "end of the last face";

    // Beams list their line primitives under face 255.
    auto beam = MakeStore({{KWFEM_BEAM_3, {5, 6, 7}}}, false);
    int indices[12];
    int numIndices = 0;
    EXPECT_TRUE(beam->GetSurfaceTriangles(0, -1, indices, 12, &numIndices));
    EXPECT_EQ(numIndices, 6);
    // Face 0 of a beam succeeds with zero indices, so a true result does not mean that there is
    // something to draw.
    EXPECT_TRUE(beam->GetSurfaceTriangles(0, 0, indices, 12, &numIndices));
    EXPECT_EQ(numIndices, 0);
}

TEST(KWDataFEMElements, SurfaceTrianglesOfAFace)
{
    // Hexahedron face 3 gives local (1, 2, 6) and (1, 6, 5).
    auto hex = MakeStore({{KWFEM_HEXAHEDRON, {10, 11, 12, 13, 14, 15, 16, 17}}}, false);
    int indices[6] = {};
    int numIndices = 0;
    ASSERT_TRUE(hex->GetSurfaceTriangles(0, 3, indices, 6, &numIndices));
    // The element's nodes are 10 to 17, so each global index is the local one plus 10.
    EXPECT_EQ(Ints(indices, indices + numIndices), (Ints{11, 12, 16, 11, 16, 15}));
    EXPECT_EQ(Values(hex->GetFaceTriangleNodes(0, 3)), (Ints{11, 12, 16, 11, 16, 15}));

    auto quad8 = MakeStore({{KWFEM_QUAD_8, Range(0, 8)}}, false);
    int quadIndices[18];
    ASSERT_TRUE(quad8->GetSurfaceTriangles(0, 0, quadIndices, 18, &numIndices));
    EXPECT_EQ(numIndices, 18);

    // Too small a buffer: refused, nothing written.
    int small[17];
    small[0] = -5;
    numIndices = 3;
    EXPECT_FALSE(quad8->GetSurfaceTriangles(0, 0, small, 17, &numIndices));
    EXPECT_EQ(small[0], -5);
    // The earlier 3 is replaced by 0, so a caller that reads the count after a refusal sees no
    // indices. The needed size is not reported here, whereas GetFaceNodes does report it.
    EXPECT_EQ(numIndices, 0);

    // Collects assertion texts from here on, so it must exist before the two calls with a null
    // argument. Each call adds one entry, and take() returns them in order.
    AssertRecorder rec;
    EXPECT_FALSE(hex->GetSurfaceTriangles(0, 3, nullptr, 6, &numIndices));
    EXPECT_FALSE(hex->GetSurfaceTriangles(0, 3, indices, 6, nullptr));
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"surfaceTriangleIndices && numIndices",
                                                    "surfaceTriangleIndices && numIndices"}));
}

// A face of Hexahedron_20 has 8 nodes, 4 of them corners. The buffer needed depends on the last
// argument: 4 slots suffice for the corner form, while 7 are too few for the full one.
TEST(KWDataFEMElements, FaceNodeBufferMustHoldTheFace)
{
    auto hex20 = MakeStore({{KWFEM_HEXAHEDRON_20, Range(0, 20)}}, false);
    int buffer[8];
    for (int& b : buffer)
        b = -1;
    int count = 0;
    EXPECT_FALSE(hex20->GetFaceNodes(0, 1, buffer, 7, &count, false));
    // A refusal for lack of room still sets the count, so a caller can size its buffer from it and
    // call again.
    EXPECT_EQ(count, 8) << "the size needed";
    EXPECT_EQ(buffer[0], -1) << "nothing written";
    EXPECT_TRUE(hex20->GetFaceNodes(0, 1, buffer, 4, &count, true)) << "the corner face fits";
    EXPECT_EQ(Ints(buffer, buffer + count), (Ints{4, 5, 6, 7}));
    EXPECT_TRUE(hex20->GetFaceNodes(0, 1, buffer, 8, &count, false));
    // Corners and mid nodes alternate around the face; VolumeNodes relies on this order.
    EXPECT_EQ(Ints(buffer, buffer + count), (Ints{4, 12, 5, 13, 6, 14, 7, 15}));
}

TEST(KWDataFEMElements, FaceNodeOffsetsInAMixedStore)
{
    // Triangle_6 (one face of 6), Hexahedron (6 faces of 4), Beam (none),
    // Tetrahedron (4 faces of 3).
    auto store = MakeStore({{KWFEM_TRIANGLE_6, Range(0, 6)},
                            {KWFEM_HEXAHEDRON, Range(0, 8)},
                            {KWFEM_BEAM, {0, 1}},
                            {KWFEM_TETRAHEDRON, Range(0, 4)}},
                           true);
    KWIntArray offsets;
    store->ComputeFaceNodeOffsets(&offsets);
    // Faces are numbered through the whole store in element order. The triangle's face takes 0 to
    // 5, the hexahedron's start at 6 in steps of 4 and end at 30, the beam adds nothing, and the
    // tetrahedron continues from 30 in steps of 3. The faces list 6 + 24 + 12 = 42 nodes in total,
    // which is less than the slot total checked below.
    EXPECT_EQ(Values(offsets), (Ints{0, 6, 10, 14, 18, 22, 26, 30, 33, 36, 39}));
    EXPECT_EQ(store->GetFaceNodeOffset(1, 0), 6);
    EXPECT_EQ(store->GetFaceNodeOffset(3, 2), 36);
    // Slots per element type, not face nodes: 12 + 24 + 2 + 12.
    EXPECT_EQ(store->GetNumFaceNodeEntries(-1), 50);
}

TEST(KWDataFEMElements, VolumesAndCentresOfEveryVolumeType)
{
    // A type with the exact volume of the shape that VolumeNodes builds for it.
    struct Case {
        int type;
        double volume;
    };
    const Case cases[] = {
        {KWFEM_TETRAHEDRON, 1.0 / 6.0},
        {KWFEM_TETRAHEDRON_10, 1.0 / 6.0},
        {KWFEM_HEXAHEDRON, 1.0},
        {KWFEM_HEXAHEDRON_20, 1.0},
        {KWFEM_PENTAHEDRON, 0.5},
        {KWFEM_PENTAHEDRON_15, 0.5},
        {KWFEM_BRICK, 1.0},
        {KWFEM_THICK_SHELL, 1.0},
        {KWFEM_PYRAMID, 1.0 / 3.0},
        {KWFEM_PYRAMID_13, 1.0 / 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(KWElementTypeTable[c.type].name);
        const int n = KWElementTypeTable[c.type].numNodes;
        NodesHolder nodes(VolumeNodes(c.type));
        auto store = MakeStore({{c.type, Range(0, n)}}, false);
        // Fractions such as 1/6 cannot be held exactly, hence the tiny margin. The cube is checked
        // for exact equality further down.
        EXPECT_NEAR(store->GetElementVolume(0, nodes.nodes), c.volume, 1e-15);

        // The mean of the corners lies inside every corner face plane.
        const int corners = KWElementTypeTable[c.type].numCorners;
        double inner[3] = {0, 0, 0};
        // Corners come first in the node numbering, so the first numCorners nodes are enough. The
        // tetrahedron's mean, for example, is (0.25, 0.25, 0.25).
        for (int k = 0; k < corners; ++k) {
            inner[0] += nodes.nodes->GetCoordinate(k).x / corners;
            inner[1] += nodes.nodes->GetCoordinate(k).y / corners;
            inner[2] += nodes.nodes->GetCoordinate(k).z / corners;
        }
        int face = 5;
        // Zero tolerance asks for a point strictly within the planes; a point lying on a face
        // would fail.
        const double tolerance = 0.0;
        EXPECT_TRUE(store->IsPointInElement(0, inner, nodes.nodes, &face, &tolerance));
        EXPECT_EQ(face, -1);
        // Each shape has its lowest nodes at z = 0, so a point at z = -0.5 is outside whatever the
        // type.
        const double outside[3] = {inner[0], inner[1], -0.5};
        EXPECT_FALSE(store->IsPointInElement(0, outside, nodes.nodes, &face, &tolerance));
    }

    // The unit cube exactly; surface types have no volume.
    NodesHolder cube(UnitCube());
    auto hex = MakeStore({{KWFEM_HEXAHEDRON, Range(0, 8)}, {KWFEM_QUAD, {0, 1, 2, 3}}}, true);
    EXPECT_EQ(hex->GetElementVolume(0, cube.nodes), 1.0);
    // A surface type yields 0.0, which differs from the DBL_MAX given for unusable node
    // references.
    EXPECT_EQ(hex->GetElementVolume(1, cube.nodes), 0.0);

    double centre[3];
    ASSERT_TRUE(hex->GetElementCenter(0, cube.nodes, centre));
    EXPECT_EQ(centre[0], 0.5);
    EXPECT_EQ(centre[1], 0.5);
    EXPECT_EQ(centre[2], 0.5);
    ASSERT_TRUE(hex->GetElementCenter(-1, cube.nodes, centre)) << "every connectivity entry";
    EXPECT_EQ(centre[0], 0.5);
    // The mean runs over connectivity entries, so the nodes shared with the quad count twice: 4 of
    // the 12 entries have z = 1.
    EXPECT_EQ(centre[2], 4.0 / 12.0);

    ASSERT_TRUE(hex->GetFaceCenter(0, 3, cube.nodes, centre, nullptr));
    EXPECT_EQ(centre[0], 1.0);
    EXPECT_EQ(centre[1], 0.5);
    EXPECT_EQ(centre[2], 0.5);
    // A shrink factor of 0.5 moves the face centre halfway to the element centre: x goes from 1 to
    // 0.75, while y is 0.5 at both ends and stays.
    const double shrink = 0.5;
    ASSERT_TRUE(hex->GetFaceCenter(0, 3, cube.nodes, centre, &shrink));
    EXPECT_EQ(centre[0], 0.75);
    EXPECT_EQ(centre[1], 0.5);
    ASSERT_TRUE(hex->GetFaceCenter(0, -1, cube.nodes, centre, &shrink)) << "face 255: the element centre";
    EXPECT_EQ(centre[0], 0.5);

    KWBoundingBox box;
    // The box starts empty and grows with each call: the quad reaches z = 0 at most, and adding
    // the whole store lifts the maximum to z = 1.
    box.Reset();
    EXPECT_TRUE(hex->AddElementToBox(1, cube.nodes, &box));
    EXPECT_EQ(box.m_max, KWVector(1, 1, 0));
    EXPECT_TRUE(hex->AddElementToBox(-1, cube.nodes, &box));
    EXPECT_EQ(box.m_max, KWVector(1, 1, 1));
}

// Runs the same points through the raw form, the face-plane form and the element form of the test,
// which must agree on inside or outside. The forms differ in how they take coordinates and
// tolerance.
TEST(KWDataFEMElements, FacePlaneTestOnTheUnitCube)
{
    NodesHolder cube(UnitCube());
    auto store = MakeStore({{KWFEM_HEXAHEDRON, Range(0, 8)}}, false);
    // The raw forms read the node coordinates as one run of doubles starting at node 0, so the
    // pointer is valid just as long as the node set keeps its array.
    const double* xyz = &cube.nodes->GetCoordinate(0).x;
    const int* nodes = store->GetElementNodes(0);

    // A point with the expected answer. The face is the one the point lies farthest beyond and the
    // distance is how far; a point within all planes gives -1 and 0.
    struct Case {
        const char* name;
        double point[3];
        double tolerance;
        bool inside;
        int face;
        double distance;
    };
    // A face may be reported even when the point counts as inside: 0.1 beyond +x passes with
    // tolerance 0.2 but still names face 3. The comparison is strict, so distance 0 fails
    // tolerance 0. In the tie both planes are 0.5 away, and the earlier face 3 is kept over face
    // 4. The distance 1.1 - 1.0 is left as an expression because it does not round to the literal
    // 0.1.
    const Case cases[] = {
        {"centre", {0.5, 0.5, 0.5}, 0.0, true, -1, 0.0},
        {"0.1 beyond +x, tolerance 0.2", {1.1, 0.5, 0.5}, 0.2, true, 3, 1.1 - 1.0},
        {"0.1 beyond +x, tolerance 0.05", {1.1, 0.5, 0.5}, 0.05, false, 3, 1.1 - 1.0},
        {"on the +x face: strict tolerance", {1.0, 0.5, 0.5}, 0.0, false, 3, 0.0},
        {"tie of +x and +y: the first face", {1.5, 1.5, 0.5}, 1.0, true, 3, 0.5},
        {"below", {0.5, 0.5, -0.25}, 0.0, false, 0, 0.25},
    };
    for (const Case& c : cases) {
        int face = 9;
        double distance = -1.0;
        EXPECT_EQ(store->IsPointInElement(c.point, xyz, nodes, 8, KWFEM_HEXAHEDRON, 0, &face, c.tolerance, &distance),
                  c.inside)
            << c.name;
        EXPECT_EQ(face, c.face) << c.name;
        EXPECT_EQ(distance, c.distance) << c.name;

        // Resets both outputs so that values left by the first form cannot pass for results of the
        // second.
        face = 9;
        distance = -1.0;
        EXPECT_EQ(store->IsPointInsideFaces(c.point, xyz, nodes, KWFEM_HEXAHEDRON, 0, &face, &c.tolerance, &distance),
                  c.inside)
            << c.name;
        EXPECT_EQ(face, c.face) << c.name;

        // The element form: the box first, then the same planes.
        EXPECT_EQ(store->IsPointInElement(0, c.point, cube.nodes, &face, &c.tolerance), c.inside) << c.name;
    }

    // Fewer than 3 nodes.
    int face = 0;
    const double centre[3] = {0.5, 0.5, 0.5};
    // The node count is checked before the position matters: the centre is refused despite a
    // tolerance of 1. The distance pointer may be null.
    EXPECT_FALSE(store->IsPointInElement(centre, xyz, nodes, 2, KWFEM_HEXAHEDRON, 0, &face, 1.0, nullptr));
    EXPECT_EQ(face, -1);

    // The box widened by the tolerance rejects before any plane: a point
    // within tolerance of the +x face but 0.5 above the box.
    const double above[3] = {1.05, 0.5, 1.5};
    const double tolerance = 0.1;
    // The box check ends the test before a face is found, so the face is -1 here too. A face of -1
    // thus goes with both outcomes, and the return value has to tell them apart.
    EXPECT_FALSE(store->IsPointInElement(0, above, cube.nodes, &face, &tolerance));
    EXPECT_EQ(face, -1);
}

TEST(KWDataFEMElements, FacePlaneTestOfBentAndDegenerateFaces)
{
    // Corner 6 pulled out to (2, 1, 1): face 3 (1, 2, 6, 5) is no longer
    // flat. Its plane through 1, 2, 6 is x - z = 1, its fan plane through 1,
    // 6, 5 is x - y = 1; the face counts with the nearer one.
    std::vector<KWVector> bent = UnitCube();
    bent[6] = KWVector(2, 1, 1);
    NodesHolder nodes(bent);
    auto store = MakeStore({{KWFEM_HEXAHEDRON, Range(0, 8)}}, false);
    // The point is 0.75 / sqrt(2), about 0.53, beyond the first plane but 0.5 / sqrt(2), about
    // 0.354, beyond the fan plane. With tolerance 0.4 it passes because the nearer plane counts;
    // the first plane alone would refuse it.
    const double point[3] = {2.0, 0.5, 0.25};
    int face = 0;
    double distance = 0.0;
    const double* xyz = &nodes.nodes->GetCoordinate(0).x;
    EXPECT_TRUE(
        store->IsPointInElement(point, xyz, store->GetElementNodes(0), 8, KWFEM_HEXAHEDRON, 0, &face, 0.4, &distance));
    EXPECT_EQ(face, 3);
    EXPECT_EQ(distance, 0.5 / std::sqrt(2.0));

    // Three collinear corners on face 3: its plane is degenerate, so its
    // distance is the largest double and the test fails even inside.
    std::vector<KWVector> flat = UnitCube();
    // Corners 1, 2 and 6 now lie on the line x = 1, y = 0, and corner 6 coincides with corner 5,
    // so no three corners of face 3 span a plane.
    flat[2] = KWVector(1, 0, 0.5);
    flat[6] = KWVector(1, 0, 1);
    NodesHolder flatNodes(flat);
    const double inside[3] = {0.25, 0.1, 0.5};
    const double* flatXyz = &flatNodes.nodes->GetCoordinate(0).x;
    // Even a tolerance of 1e300 is smaller than the distance given to a degenerate face, so no
    // ordinary tolerance lets the point through.
    EXPECT_FALSE(store->IsPointInElement(inside, flatXyz, store->GetElementNodes(0), 8, KWFEM_HEXAHEDRON, 0, &face,
                                         1e300, &distance));
    EXPECT_EQ(face, 3);
    EXPECT_EQ(distance, 1.7976931348623157e308);
}

TEST(KWDataFEMElements, PointTestRefusesSurfacesAndUnknownTypes)
{
    NodesHolder cube(UnitCube());
    auto store = MakeStore({{KWFEM_SHELL, {0, 1, 2, 3}}, {KWFEM_HEXAHEDRON, Range(0, 8)}, {KWFEM_BEAM, {0, 1}}}, true);
    // The point lies on the shell and the tolerance is generous, so the refusals below come from
    // the element's type or node count and not from the position.
    const double point[3] = {0.5, 0.5, 0.0};
    const double tolerance = 1.0;
    int face = 7;
    EXPECT_FALSE(store->IsPointInElement(0, point, cube.nodes, &face, &tolerance)) << "no volume";
    EXPECT_EQ(face, -1);
    EXPECT_FALSE(store->IsPointInElement(2, point, cube.nodes, &face, &tolerance)) << "two nodes";
    // Changes the type alone; the element keeps its eight nodes. A type number beyond the table is
    // treated as having no faces and a volume of 0.0, instead of being used to index the table.
    store->SetElementType(1, 30);
    EXPECT_FALSE(store->IsPointInElement(1, point, cube.nodes, &face, &tolerance)) << "type outside the table";
    EXPECT_EQ(store->GetNumFaces(1), 0);
    EXPECT_EQ(store->GetElementVolume(1, cube.nodes), 0.0);
}

TEST(KWDataFEMElements, NodeReferencesOutsideTheNodeSetAreRefused)
{
    NodesHolder cube(UnitCube());
    // Element 1 refers to node 8 of an 8-node set, element 2 to node -1.
    auto store = MakeStore({{KWFEM_HEXAHEDRON, Range(0, 8)},
                            {KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 8}},
                            {KWFEM_HEXAHEDRON, {-1, 1, 2, 3, 4, 5, 6, 7}}},
                           false);
    const double point[3] = {0.5, 0.5, 0.5};
    const double tolerance = 1.0;
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        double centre[3] = {0, 0, 0};
        EXPECT_FALSE(store->GetElementCenter(i, cube.nodes, centre));
        // A failed centre query overwrites the output with DBL_MAX, so the earlier zeros cannot be
        // taken for a centre at the origin.
        EXPECT_EQ(centre[0], DBL_MAX);
        // Face 0 of element 1 uses nodes 0-3, which all exist, yet it is refused: one bad
        // reference anywhere in the element is enough.
        EXPECT_FALSE(store->GetFaceCenter(i, 0, cube.nodes, centre, nullptr));
        EXPECT_EQ(store->GetElementVolume(i, cube.nodes), DBL_MAX);
        int face = 0;
        EXPECT_FALSE(store->IsPointInElement(i, point, cube.nodes, &face, &tolerance));
        KWBoundingBox box(0, 0, 0, 0, 0, 0);
        EXPECT_FALSE(store->AddElementToBox(i, cube.nodes, &box));
        // A refused element adds nothing to the box, not even its valid nodes.
        EXPECT_EQ(box.m_max, KWVector(0, 0, 0));
    }
    double centre[3];
    // Element index -1 takes in the bad entries of elements 1 and 2, so it fails although element
    // 0 on its own succeeds on the next line.
    EXPECT_FALSE(store->GetElementCenter(-1, cube.nodes, centre)) << "the whole connectivity";
    EXPECT_TRUE(store->GetElementCenter(0, cube.nodes, centre));
    EXPECT_FALSE(store->GetElementCenter(0, nullptr, centre));
}

TEST(KWDataFEMElements, InconsistentLayoutsReadNothingOutside)
{
    // A hexahedron holding only four nodes, then an element whose start lies
    // past the connectivity.
    auto store = MakeStore({{KWFEM_HEXAHEDRON, {0, 1, 2, 3}}, {KWFEM_QUAD, {4, 5, 6, 7}}}, true);
    // An element's end depends on the start of the next one, so this single change affects both
    // elements. The connectivity has 8 entries; with a start of 50 both elements count as empty,
    // and the node pointer of element 1 is null.
    store->SetElementStart(1, 50);
    EXPECT_EQ(store->GetNumElementNodes(0), 0) << "its end lies before its start";
    EXPECT_EQ(store->GetElementNodes(1), nullptr);
    EXPECT_EQ(store->GetNumNodesInRange(1, 1), 0);
    // Restores the true start, leaving an element with four nodes whose type calls for eight.
    store->SetElementStart(1, 4);

    KWIntArray nodes;
    // Face queries check the nodes of the requested face, so one that fits still works on a short
    // element. The edge pairs, by contrast, come back empty as a whole and not as a partial list.
    EXPECT_TRUE(store->GetFaceNodes(0, 0, &nodes)) << "face 0 uses nodes 0-3";
    EXPECT_FALSE(store->GetFaceNodes(0, 1, &nodes)) << "face 1 uses nodes 4-7";
    int indices[6];
    int numIndices = 0;
    EXPECT_FALSE(store->GetSurfaceTriangles(0, 1, indices, 6, &numIndices));
    EXPECT_EQ(store->GetFaceTriangleNodes(0, 1).GetNum(), 0);
    EXPECT_EQ(store->GetEdgeNodePairs(0).GetNum(), 0);
    KWElement record;
    EXPECT_FALSE(store->GetElement(0, &record));
    EXPECT_EQ(record.m_type, KWFEM_NULL);

    // Indices outside the store.
    EXPECT_EQ(store->GetNumFaces(2), 0);
    EXPECT_FALSE(store->GetFaceNodes(2, 0, &nodes));
    EXPECT_EQ(store->FindElementNode(5, 0), -1);
    // For counts, -1 means the whole store, but a single record has no such meaning and the call
    // is refused.
    EXPECT_FALSE(store->GetElement(-1, &record));
}

TEST(KWDataFEMElements, ElementsWithAnEdge)
{
    // Two hexahedra sharing the face 1-2-6-5 of the first.
    auto store = MakeStore(
        {{KWFEM_HEXAHEDRON, Range(0, 8)}, {KWFEM_HEXAHEDRON, {1, 8, 9, 2, 5, 10, 11, 6}}, {KWFEM_BEAM, {1, 2}}}, true);
    struct Case {
        int a;
        int b;
        Ints found;
    };
    // Direction does not matter, so 1-2 and 2-1 find the same elements. Pairs 1-6 and 8-11 are
    // face diagonals: both nodes belong to one face but are not neighbours on it. The beam also
    // joins nodes 1 and 2 but is not listed.
    const Case cases[] = {
        {1, 2, {0, 1}}, {2, 1, {0, 1}}, {6, 5, {0, 1}}, {1, 6, {}}, {0, 1, {0}}, {8, 11, {}},
    };
    for (const Case& c : cases) {
        KWIntArray found;
        // The call returns true even when no element has the edge, so callers must look at the
        // list.
        EXPECT_TRUE(store->FindElementsWithEdge(c.a, c.b, &found));
        EXPECT_EQ(Values(found), c.found) << c.a << "-" << c.b;
    }
}

// Adds one to a counter on destruction, which makes deletion by the store visible. The counter
// belongs to the test and must outlive the object.
struct CountedExpansion : KWBeamCrossSectionPipe {
    explicit CountedExpansion(int* deleted) : m_deleted(deleted) {}
    ~CountedExpansion() override { ++*m_deleted; }
    int* m_deleted;
};

TEST(KWDataFEMElements, ExpansionDataIsOwned)
{
    int deleted = 0;
    auto* first = new KWElementExpansionData(2);
    // Adding an expansion hands it to the data object, which deletes it later. A null entry is
    // accepted too, which is why the total reaches 2 and not 3 when this object goes.
    first->AddExpansion(new CountedExpansion(&deleted));
    first->AddExpansion(nullptr);
    first->AddExpansion(new CountedExpansion(&deleted));
    first->Allocate(4, true);

    auto store = MakeStore({{KWFEM_BEAM, {0, 1}}}, false);
    store->SetExpansionData(first);
    EXPECT_EQ(store->GetExpansionData(), first);
    // Setting the pointer already held must not delete it first, or the store would be left with a
    // dead object.
    store->SetExpansionData(first);
    EXPECT_EQ(deleted, 0) << "the data held already";

    // Replacing the data deletes the old object together with its two counted expansions.
    store->SetExpansionData(new KWElementExpansionData(0));
    EXPECT_EQ(deleted, 2) << "the old data and its expansions";

    // Detaching passes ownership back to the caller and leaves the store without data, hence the
    // explicit delete further down.
    KWElementExpansionData* detached = store->DetachExpansionData();
    EXPECT_EQ(store->GetExpansionData(), nullptr);
    EXPECT_EQ(detached->GetExpandedCoordinates(), nullptr);
    detached->AddExpansion(new CountedExpansion(&deleted));
    store.reset();
    EXPECT_EQ(deleted, 2) << "detached data belongs to the caller";
    delete detached;
    EXPECT_EQ(deleted, 3);

    auto last = MakeStore({{KWFEM_BEAM, {0, 1}}}, false);
    auto* held = new KWElementExpansionData(1);
    held->AddExpansion(new CountedExpansion(&deleted));
    last->SetExpansionData(held);
    last.reset();
    EXPECT_EQ(deleted, 4) << "deleted with the store";
}

// Follows the change counter and the arrays through construction, allocation, growth and clearing.
// The counter is compared with exact steps, so a change in how often these calls raise it will
// fail here.
TEST(KWDataFEMElements, BulkSizingAndChangeCounter)
{
    KWDataFEMElements store(false, true, false, 1);
    EXPECT_EQ(store.GetChangeCounter(), 0);
    ASSERT_NE(store.GetElementIds(), nullptr);
    EXPECT_EQ(store.GetNumAttributeArrays(), 1);

    store.Allocate(2, 8, true, true, true, 3, false);
    // Allocate raises the counter by 2 and sets the capacity; the count stays 0 until
    // SetNumElements.
    EXPECT_EQ(store.GetChangeCounter(), 2);
    EXPECT_EQ(store.GetNumElements(), 0);
    EXPECT_EQ(store.GetElementCapacity(), 2);
    EXPECT_EQ(store.GetNumAttributeArrays(), 3);

    const int quad[4] = {0, 1, 2, 3};
    store.SetElementType(0, KWFEM_QUAD);
    store.SetElementStart(0, 0);
    store.SetElementNodes(0, 4, quad);
    store.SetElementType(1, KWFEM_QUAD);
    store.SetElementStart(1, 4);
    store.SetElementNodes(1, 4, quad);
    store.SetNumElements(2);
    EXPECT_EQ(store.GetElementType(1), KWFEM_QUAD) << "types set ahead of the count stay";
    EXPECT_EQ(store.GetNumElementNodes(1), 4);
    // Ids that were never assigned read -1 once the elements are counted.
    EXPECT_EQ((*store.GetElementIds())[1], -1);
    const int counter = store.GetChangeCounter();
    // Setting the same count again still counts as a change.
    store.SetNumElements(2);
    EXPECT_EQ(store.GetChangeCounter(), counter + 1);

    // Growing: new elements are empty, of type NULL, without ids.
    store.SetNumElements(3);
    EXPECT_EQ(store.GetElementCapacity(), 3);
    EXPECT_EQ(store.GetElementType(2), KWFEM_NULL);
    EXPECT_EQ(store.GetNumElementNodes(2), 0);
    EXPECT_EQ(store.GetAttribute(2, 2), -1);
    EXPECT_EQ(store.GetElementType(0), KWFEM_QUAD);

    // A count of zero drops the types, user ids and attribute arrays as well as the elements, so
    // they must be allocated again before reuse. The id array is the exception.
    store.SetNumElements(0);
    EXPECT_EQ(store.GetNumElements(), 0);
    EXPECT_NE(store.GetElementIds(), nullptr) << "the id array object stays";
    EXPECT_EQ(store.GetUserIds(), nullptr);
    EXPECT_EQ(store.GetElementTypes(), nullptr);
    EXPECT_EQ(store.GetNumAttributeArrays(), 0);
    const int cleared = store.GetChangeCounter();
    store.Clear();
    EXPECT_EQ(store.GetChangeCounter(), cleared + 2);
}

// A tetrahedron, the unit cube as a polyhedron (nodes 0-7) and a prism over
// the pentagon (0,0) (2,0) (2,1) (1,2) (0,1) of height 1 (nodes 8-17, the
// top face above the bottom one), all faces oriented outwards.
struct Polyhedra {
    // The face lists are set in dependent steps: element to polyhedron number, faces per
    // polyhedron, nodes per face, then the nodes themselves. Edges are built last because they are
    // derived from those lists.
    Polyhedra()
    {
        std::vector<KWVector> points = UnitCube();
        const double pentagon[5][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 2}, {0, 1}};
        for (int z = 0; z < 2; ++z) {
            for (const auto& xy : pentagon)
                points.push_back(KWVector(xy[0], xy[1], z));
        }
        nodes.reset(new NodesHolder(points));

        store = MakeStore(
            {{KWFEM_TETRAHEDRON, {0, 1, 3, 4}}, {KWFEM_POLYHEDRON, Range(0, 8)}, {KWFEM_POLYHEDRON, Range(8, 10)}},
            true);
        // Cube: the hexahedron's corner faces.
        std::vector<KWubyte> faceNodes = {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 0, 4, 7, 3};
        std::vector<KWubyte> sizes(6, 4);
        // Prism: bottom, top, then one side per bottom edge.
        for (KWubyte k : {0, 4, 3, 2, 1, 5, 6, 7, 8, 9})
            faceNodes.push_back(k);
        sizes.push_back(5);
        sizes.push_back(5);
        for (int k = 0; k < 5; ++k) {
            // The last side wraps round to the first edge: k = 4 gives 4, 0, 5, 9. Adding 5 moves
            // from a bottom node to the one above it.
            const KWubyte next = static_cast<KWubyte>((k + 1) % 5);
            for (KWubyte local :
                 {static_cast<KWubyte>(k), next, static_cast<KWubyte>(next + 5), static_cast<KWubyte>(k + 5)})
                faceNodes.push_back(local);
            sizes.push_back(4);
        }
        const KWubyte faceCounts[2] = {6, 7};
        store->AllocatePolyhedra(2);
        // The tetrahedron in front makes element and polyhedron numbers differ: elements 1 and 2
        // are polyhedra 0 and 1, and element 0 reports -1.
        store->SetPolyhedronIndex(1, 0);
        store->SetPolyhedronIndex(2, 1);
        store->SetPolyhedronFaceCounts(faceCounts, 2);
        store->SetPolyhedronFaceSizes(sizes.data(), static_cast<int>(sizes.size()));
        store->SetPolyhedronFaceNodes(faceNodes.data(), static_cast<int>(faceNodes.size()));
        store->BuildPolyhedronEdges();
    }

    std::unique_ptr<NodesHolder> nodes;
    std::unique_ptr<KWDataFEMElements> store;
};

TEST(KWDataFEMElements, PolyhedronFacesEdgesAndTriangles)
{
    Polyhedra poly;
    KWDataFEMElements& store = *poly.store;
    EXPECT_EQ(store.GetNumPolyhedra(), 2);
    EXPECT_EQ(store.GetPolyhedronIndex(0), -1);
    EXPECT_EQ(store.GetNumFaces(2), 7);
    EXPECT_EQ(store.GetNumFaces(-1), 4 + 6 + 7);
    EXPECT_EQ(store.GetNumEdges(1), 12);
    // Five edges below, five above and five upright ones, although each appears in two faces.
    EXPECT_EQ(store.GetNumEdges(2), 15);
    EXPECT_EQ(store.GetNumCornerNodes(2), 10);

    KWIntArray nodes;
    ASSERT_TRUE(store.GetFaceNodes(2, 0, &nodes));
    // The local list 0, 4, 3, 2, 1 plus the prism's first node, 8.
    EXPECT_EQ(Values(nodes), (Ints{8, 12, 11, 10, 9}));
    EXPECT_FALSE(store.GetFaceNodes(2, 7, &nodes));
    EXPECT_FALSE(store.GetFaceNodes(2, -1, &nodes));
    KWubyte count = 0;
    // Unlike GetFaceNodes this returns local numbers. Face 3 is the side for k = 1, since faces 0
    // and 1 are bottom and top.
    const KWubyte* locals = store.GetPolyhedronFaceNodes(2, 3, &count);
    ASSERT_NE(locals, nullptr);
    EXPECT_EQ(Ints(locals, locals + count), (Ints{1, 2, 7, 6}));

    // A face of five nodes gives three fan triangles.
    int indices[9];
    int numIndices = 0;
    ASSERT_TRUE(store.GetSurfaceTriangles(2, 1, indices, 9, &numIndices));
    // The fan starts at the face's first node, so n nodes give n - 2 triangles: 5 give 3, which
    // takes 9 indices and makes the buffer of 8 below too small.
    EXPECT_EQ(Ints(indices, indices + numIndices), (Ints{13, 14, 15, 13, 15, 16, 13, 16, 17}));
    EXPECT_FALSE(store.GetSurfaceTriangles(2, 1, indices, 8, &numIndices));
    int polygons = 0;
    int polygonNodes = 0;
    store.GetFacePolygonCount(2, KWFEM_POLYHEDRON, 1, &polygons, &polygonNodes, false);
    EXPECT_EQ(polygons, 3);
    EXPECT_EQ(polygonNodes, 9);
    std::vector<unsigned int> fan;
    const unsigned int values[10] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
    // Each local node number is looked up in the caller's array, so the result can carry numbers
    // other than node indices. The bottom face starts with locals 0, 4, 3, giving 100, 104, 103.
    EXPECT_EQ(store.GetPolyhedronFaceTriangles(&fan, values, 2, 0), 3);
    EXPECT_EQ(fan, (std::vector<unsigned int>{100, 104, 103, 100, 103, 102, 100, 102, 101}));

    // Every edge once, as global nodes, each a side of some face.
    const KWIntArray pairs = store.GetEdgeNodePairs(2);
    ASSERT_EQ(pairs.GetNum(), 30);
    for (int e = 0; e < 15; ++e) {
        KWIntArray found;
        store.FindElementsWithEdge(pairs[2 * e], pairs[2 * e + 1], &found);
        EXPECT_EQ(Values(found), Ints{2}) << pairs[2 * e] << "-" << pairs[2 * e + 1];
    }

    KWElement record;
    EXPECT_TRUE(store.GetElement(2, &record));
    EXPECT_EQ(record.m_type, KWFEM_POLYHEDRON);
    // For a polyhedron the record carries the type but an empty node list, although the call
    // succeeds.
    EXPECT_EQ(record.m_nodeIndices->GetNum(), 0);

    // Face-node positions: the tetrahedron's 12, the cube's 24, then the
    // prism's faces of 5, 5, 4 ...
    EXPECT_EQ(store.GetFaceNodeOffset(2, 2), 12 + 24 + 10);
    KWIntArray offsets;
    store.ComputeFaceNodeOffsets(&offsets);
    ASSERT_EQ(offsets.GetNum(), 17);
    // Ten faces come before the prism, 4 + 6, and they hold 12 + 24 = 36 nodes. Its last face,
    // entry 16, follows the two pentagons and four sides: 36 + 10 + 16 = 62.
    EXPECT_EQ(offsets[10], 36);
    EXPECT_EQ(offsets[16], 62);
    EXPECT_EQ(store.GetNumFaceNodeEntries(2), 30);
    EXPECT_EQ(store.GetNumFaceNodeEntries(-1), 12 + 24 + 30);
}

TEST(KWDataFEMElements, PolyhedronGeometry)
{
    Polyhedra poly;
    KWDataFEMElements& store = *poly.store;
    KWNodes* nodes = poly.nodes->nodes;
    EXPECT_EQ(store.GetElementVolume(1, nodes), 1.0);
    // The pentagon has area 3: a 2 x 2 square less two corner triangles of 1/2 each. The height is
    // 1.
    EXPECT_DOUBLE_EQ(store.GetElementVolume(2, nodes), 3.0);

    const double tolerance = 0.0;
    int face = 9;
    // The two sloping sides run along x + y = 3 and y - x = 1; here x + y is 2.5 and y - x is 0.5,
    // so the point is within both.
    const double inside[3] = {1.0, 1.5, 0.5};
    EXPECT_TRUE(store.IsPointInElement(2, inside, nodes, &face, &tolerance));
    EXPECT_EQ(face, -1);
    // Inside the box, beyond the roof face from (2,1) to (1,2).
    const double roof[3] = {1.75, 1.75, 0.5};
    EXPECT_FALSE(store.IsPointInElement(2, roof, nodes, &face, &tolerance));
    // The side over the edge from (2,1) to (1,2) is the one for k = 2, which is face 2 + 2 = 4; at
    // this point x + y is 3.5.
    EXPECT_EQ(face, 4);

    double centre[3];
    ASSERT_TRUE(store.GetFaceCenter(2, 1, nodes, centre, nullptr));
    EXPECT_EQ(centre[2], 1.0);
    EXPECT_DOUBLE_EQ(centre[0], 1.0);
}

TEST(KWDataFEMElements, PolyhedronLocalNumbersOutsideTheElementAreRefused)
{
    Polyhedra poly;
    KWDataFEMElements& store = *poly.store;
    // Point the prism's first face at local node 12 of a 10-node list.
    std::vector<KWubyte> faceNodes(24 + 30, 0);
    // The cube's first face opens the shared list, so all 54 entries can be copied from this
    // pointer. The face size is not needed and its pointer may be null.
    const KWubyte* cube = store.GetPolyhedronFaceNodes(1, 0, nullptr);
    std::copy(cube, cube + 54, faceNodes.begin());
    // Entry 24 is the first one after the cube's, so it belongs to the prism's bottom face.
    faceNodes[24] = 12;
    store.SetPolyhedronFaceNodes(faceNodes.data(), 54);
    KWNodes* nodes = poly.nodes->nodes;

    KWIntArray list;
    EXPECT_FALSE(store.GetFaceNodes(2, 0, &list));
    int indices[9];
    int numIndices = 0;
    EXPECT_FALSE(store.GetSurfaceTriangles(2, 0, indices, 9, &numIndices));
    EXPECT_EQ(store.GetElementVolume(2, nodes), DBL_MAX);
    const double inside[3] = {1.0, 1.5, 0.5};
    const double tolerance = 0.0;
    int face = 0;
    EXPECT_FALSE(store.IsPointInElement(2, inside, nodes, &face, &tolerance));
    std::vector<unsigned int> fan;
    const unsigned int values[10] = {};
    // The caller's array has 10 values and local number 12 would read beyond it, so the whole face
    // is refused and no triangles are added.
    EXPECT_EQ(store.GetPolyhedronFaceTriangles(&fan, values, 2, 0), 0);
    EXPECT_TRUE(fan.empty());
    EXPECT_TRUE(store.GetFaceNodes(1, 0, &list)) << "the cube is untouched";

    // Lists shorter than the counts claim.
    const KWubyte sizes[3] = {4, 4, 4};
    // Sizes for 3 faces now stand against face counts that claim 13.
    store.SetPolyhedronFaceSizes(sizes, 3);
    EXPECT_FALSE(store.GetFaceNodes(1, 5, &list));
    // Faces without a size entry count as empty: the tetrahedron's 12 nodes plus three cube faces
    // of 4 give 24, where the full list would give 36.
    EXPECT_EQ(store.GetFaceNodeOffset(1, 6), 12 + 12);
}

} // namespace
} // namespace kw_data_fem_elements_test
