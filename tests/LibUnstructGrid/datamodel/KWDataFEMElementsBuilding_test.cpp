/*
 * Checks how a KWDataFEMElements store is filled, edited, copied and emptied, and how it derives
 * neighbours and polyhedron edges. Most tests build a store with AddAll, or with Allocate and the
 * bulk setters, add polyhedron descriptions through DescribeCubes and then compute neighbours.
 * That order matters, because the face search needs the descriptions and adding or removing
 * elements drops the neighbour information. Small helpers read the store back as integer vectors,
 * so that whole arrays are compared at once. The hexahedra kHexA, kHexB and kHexC are shared by
 * many tests, whose expected numbers follow from their node lists.
 */
#include "KWODataFEMGeometry.h"

#include "KWElement.h"
#include "KWElementExpansion.h"
#include "KWIFS.h"
#include "KWNodes.h"

#include "AssertRecorder.h"
#include "RecordingDestination.h"

#include "wvk/LogManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kw_data_fem_elements_building_test {
namespace {

using Ints = std::vector<int>;
using Store = std::unique_ptr<KWDataFEMElements>;

// Takes the entries up to the count, so reserved but unused room does not show in comparisons.
Ints Values(const KWIntArray& array)
{
    return Ints(array.GetDataPtr(), array.GetDataPtr() + array.GetNum());
}

Ints Connectivity(const KWDataFEMElements& store)
{
    return Values(store.GetConnectivity());
}

// One offset into the connectivity per element, without a closing entry. The length of the last
// element follows from the connectivity count, which the setter test below makes use of.
Ints Starts(const KWDataFEMElements& store)
{
    return Values(store.GetElementStarts());
}

// Asks element by element, so the result is the same whether the store keeps one common type or an
// array of types.
Ints Types(const KWDataFEMElements& store)
{
    Ints types;
    for (int i = 0; i < store.GetNumElements(); ++i)
        types.push_back(store.GetElementType(i));
    return types;
}

// Passes -1 for id and user id, so these stores have no id arrays until a test adds an element
// with an id. A refused element is reported as a test failure, but the store is still returned.
Store AddAll(const std::vector<std::pair<int, Ints>>& elements)
{
    Store store(new KWDataFEMElements());
    for (const auto& e : elements)
        EXPECT_TRUE(store->AddElement(e.first, e.second.data(), static_cast<int>(e.second.size()), -1, -1));
    return store;
}

// The attribute list must hold three entries, because the loop below reads three whatever the
// store keeps later.
KWElement Record(int type, const Ints& nodes, int id = -1, int userId = -1, Ints attributes = {-1, -1, -1})
{
    KWElement element;
    EXPECT_TRUE(element.Set(type, nodes.data(), static_cast<int>(nodes.size()), id, userId));
    for (int k = 0; k < 3; ++k)
        element.SetAttribute(k, attributes[k]);
    return element;
}

// Records what one logger passes at a chosen level; restores the logger.
class LogCapture {
public:
    // The old level and destination are saved in the initialiser list, before the body replaces
    // them.
    LogCapture(const char* name, int level)
        : m_logger(wvk::LogManager::instance()->logger(name)), m_previousLevel(m_logger->level()),
          m_previousDestination(m_logger->destination()), m_recorder(new RecordingDestination)
    {
        m_logger->setLevel(level);
        m_logger->setDestination(m_recorder.p());
    }
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT, so
    // that later tests find the logger as it was.
    ~LogCapture()
    {
        m_logger->setLevel(m_previousLevel);
        m_logger->setDestination(m_previousDestination.p());
    }
    std::vector<wvk::LogEvent> events() { return m_recorder->events(); }

private:
    // Declared first because members are initialised in declaration order and the two saved values
    // are read through this pointer.
    wvk::Logger* m_logger;
    int m_previousLevel;
    wvk::ref<wvk::LogDestination> m_previousDestination;
    wvk::ref<RecordingDestination> m_recorder;
};

// Hexahedron 0 is the unit cube (nodes 0-7); hexahedron 1 lies beside it
// at x = 1 .. 2 and shares the cube's face 3 (1, 2, 6, 5) as its face 5.
const Ints kHexA = {0, 1, 2, 3, 4, 5, 6, 7};
// Face 5 uses local nodes 0, 4, 7, 3, here 1, 5, 6, 2: the nodes of the cube's face 3 in the
// opposite sense, as two solids that touch see their common face.
const Ints kHexB = {1, 8, 9, 2, 5, 10, 11, 6};
// A third hexahedron with the same face 5, as crafted file data may have.
const Ints kHexC = {1, 12, 13, 2, 5, 14, 15, 6};

Ints NeighboursOf(const KWDataFEMElements& store, int i)
{
    Ints result;
    for (int j = 0; j < store.GetNumFaces(i); ++j) {
        // Starts at a number that no test store uses as an element index, so an output left
        // unwritten would show up in the comparison.
        int element = 99;
        EXPECT_TRUE(store.GetNeighbour(i, j, &element, nullptr));
        result.push_back(element);
    }
    return result;
}

TEST(KWDataFEMElementsNeighbours, TwoHexahedraShareOneFace)
{
    Store store = AddAll({{KWFEM_HEXAHEDRON, kHexA}, {KWFEM_HEXAHEDRON, kHexB}});
    // Both outputs start at 5 to show that a failed query sets them to -1 and does not leave them
    // alone.
    int element = 5;
    int face = 5;
    EXPECT_FALSE(store->HasNeighbourInformation());
    EXPECT_FALSE(store->GetNeighbour(0, 3, &element, &face)) << "not computed yet";
    EXPECT_EQ(element, -1);
    EXPECT_EQ(face, -1);
    EXPECT_EQ(store->GetFirstFaceSlot(1), -1);

    LogCapture log("qen.wvk.unstruct", 4);
    store->ComputeNeighbourInformation();
    ASSERT_TRUE(store->HasNeighbourInformation());
    // Each list has one entry per local face, with -1 where no element adjoins. The one shared
    // face appears at position 3 of the cube and at position 5 of its partner.
    EXPECT_EQ(NeighboursOf(*store, 0), (Ints{-1, -1, -1, 1, -1, -1}));
    EXPECT_EQ(NeighboursOf(*store, 1), (Ints{-1, -1, -1, -1, -1, 0}));
    EXPECT_TRUE(store->GetNeighbour(0, 3, &element, &face));
    EXPECT_EQ(element, 1);
    EXPECT_EQ(face, 5) << "the partner's local face";
    EXPECT_TRUE(store->GetNeighbour(1, 5, &element, &face));
    EXPECT_EQ(face, 3);
    // An outer face of an existing element is a valid question: the call succeeds and reports -1
    // for both values. Failure is kept for faces or elements that do not exist.
    EXPECT_TRUE(store->GetNeighbour(1, 0, &element, &face));
    EXPECT_EQ(element, -1);
    EXPECT_EQ(face, -1);
    EXPECT_FALSE(store->GetNeighbour(1, 6, &element, &face)) << "no face 6";
    EXPECT_FALSE(store->GetNeighbour(1, -1, &element, &face)) << "face 255";
    EXPECT_FALSE(store->GetNeighbour(2, 0, &element, &face)) << "no element 2";
    // Face slots run through the store element by element, so the second hexahedron starts after
    // the six faces of the first.
    EXPECT_EQ(store->GetFirstFaceSlot(1), 6);

    // The shared faces fall into one bucket for any bucket count.
    for (int buckets : {1, 6, 7, 1000})
        EXPECT_EQ(store->GetFaceHashKey(0, 3, buckets), store->GetFaceHashKey(1, 5, buckets)) << buckets;
    // The key is the sum of the global node numbers modulo the bucket count, here 14. A sum
    // ignores order, so both elements reach the same bucket although they list the face in
    // opposite senses.
    EXPECT_EQ(store->GetFaceHashKey(0, 3, 1000), (1 + 2 + 6 + 5) % 1000);
    EXPECT_EQ(store->GetFaceHashKey(0, -1, 1000), 0);

    // External faces, also when the neighbour is hidden.
    const KWubyte visible[2] = {1, 1};
    // One byte per element, where 0 hides it. Hiding element 1 turns face 3 of element 0 into an
    // external face, though the neighbour itself is still recorded.
    const KWubyte hidden[2] = {1, 0};
    EXPECT_TRUE(store->IsExternalFace(0, 0, nullptr, 1, 1));
    EXPECT_FALSE(store->IsExternalFace(0, 3, nullptr, 1, 1));
    EXPECT_FALSE(store->IsExternalFace(0, 3, visible, 1, 1));
    EXPECT_TRUE(store->IsExternalFace(0, 3, hidden, 1, 1));

    const std::vector<wvk::LogEvent> events = log.events();
    ASSERT_EQ(events.size(), 1u);
    const std::string prefix = "ComputeNeighbourInformation(): time used: ";
    const std::string message = events[0].message().toStdString();
    EXPECT_EQ(events[0].level(), 4);
    // The time differs from run to run, so the text is compared up to the number, and the number
    // just has to parse and not be negative.
    ASSERT_EQ(message.compare(0, prefix.size(), prefix), 0) << message;
    EXPECT_GE(std::stod(message.substr(prefix.size())), 0.0);
    EXPECT_NE(std::string(events[0].location().functionName()).find("ComputeNeighbourInformation"), std::string::npos);

    // Present information is kept; a change of the elements drops it.
    store->ComputeNeighbourInformation();
    // The count of log events stays at one, which shows that the repeated call returned without
    // searching again.
    EXPECT_EQ(log.events().size(), 1u);
    const int counter = store->GetChangeCounter();
    EXPECT_TRUE(store->AddElement(KWFEM_HEXAHEDRON, kHexC.data(), 8, -1, -1));
    EXPECT_FALSE(store->HasNeighbourInformation());
    EXPECT_EQ(store->GetChangeCounter(), counter + 1);
}

TEST(KWDataFEMElementsNeighbours, ThirdIdenticalFaceRepairsWithTheFirst)
{
    // The bucket's chain lists C's face, B's, then A's: C pairs with B, then
    // again with A and keeps A; B and A both point to C.
    Store store = AddAll({{KWFEM_HEXAHEDRON, kHexA}, {KWFEM_HEXAHEDRON, kHexB}, {KWFEM_HEXAHEDRON, kHexC}});
    store->ComputeNeighbourInformation();
    // Follows the chain step by step: C first pairs with B, which sets B to C. It then pairs with
    // A, which sets A to C and overwrites C's own entry with A.
    EXPECT_EQ(NeighboursOf(*store, 0)[3], 2);
    EXPECT_EQ(NeighboursOf(*store, 1)[5], 2);
    EXPECT_EQ(NeighboursOf(*store, 2)[5], 0);

    // B's neighbour C does not list B: legitimate data, answered without a
    // failed check even when failed checks abort the process.
    AssertRecorder asserts(1);
    int element = 9;
    int face = 9;
    EXPECT_TRUE(store->GetNeighbour(1, 5, &element, &face));
    EXPECT_EQ(element, 2);
    // The partner's face is the one that leads back to the asking element. C's face 5 leads to A,
    // so for B there is none, and the call still succeeds with the element alone.
    EXPECT_EQ(face, -1);
    EXPECT_TRUE(store->GetNeighbour(0, 3, &element, &face));
    EXPECT_EQ(face, 5);
    EXPECT_TRUE(asserts.take().empty());
}

// Surface and line elements take no part in the face search. The store still counts as computed,
// so queries succeed and report no neighbour, and callers need no special case for shells.
TEST(KWDataFEMElementsNeighbours, StoresWithoutVolumeElementsOnlySetTheFlag)
{
    Store shells = AddAll({{KWFEM_QUAD, {0, 1, 2, 3}}, {KWFEM_TRIANGLE, {1, 2, 4}}, {KWFEM_BEAM, {0, 4}}});
    shells->ComputeNeighbourInformation();
    EXPECT_TRUE(shells->HasNeighbourInformation());
    int element = 5;
    int face = 5;
    EXPECT_TRUE(shells->GetNeighbour(1, 0, &element, &face));
    EXPECT_EQ(element, -1);
    EXPECT_EQ(face, -1);
    EXPECT_EQ(shells->GetFirstFaceSlot(2), 2);
    EXPECT_TRUE(shells->IsExternalFace(0, 0, nullptr, 1, 1));
    shells->ClearNeighbourInformation();
    EXPECT_FALSE(shells->HasNeighbourInformation());

    // A store without elements also ends with the flag set, so code that waits for neighbour
    // information does not ask for it again and again.
    KWDataFEMElements empty(true, false, false, 0);
    empty.ComputeNeighbourInformation();
    EXPECT_TRUE(empty.HasNeighbourInformation());

    // An empty store of a volume type gets empty arrays.
    KWDataFEMElements hexes;
    hexes.SetSingleElementType(KWFEM_HEXAHEDRON);
    hexes.ComputeNeighbourInformation();
    EXPECT_TRUE(hexes.HasNeighbourInformation());
    // There is no element 0, so it has no first slot even though the arrays exist.
    EXPECT_EQ(hexes.GetFirstFaceSlot(0), -1);
}

TEST(KWDataFEMElementsNeighbours, MixedStoreSkipsSurfaceFacesButCountsTheirSlots)
{
    // A quad lying on the shared face of the two hexahedra is no neighbour
    // of either, but its face takes slot 6.
    Store store = AddAll(
        {{KWFEM_HEXAHEDRON, kHexA}, {KWFEM_QUAD, {1, 2, 6, 5}}, {KWFEM_BEAM, {0, 1}}, {KWFEM_HEXAHEDRON, kHexB}});
    store->ComputeNeighbourInformation();
    // The slots are 0 to 5 for the first hexahedron, 6 for the quad, none for the beam and 7 to 12
    // for the second hexahedron.
    EXPECT_EQ(store->GetFirstFaceSlot(1), 6);
    EXPECT_EQ(store->GetFirstFaceSlot(2), -1) << "a beam has no faces";
    EXPECT_EQ(store->GetFirstFaceSlot(3), 7);
    EXPECT_EQ(NeighboursOf(*store, 0)[3], 3);
    EXPECT_EQ(NeighboursOf(*store, 1), Ints{-1});
    EXPECT_EQ(NeighboursOf(*store, 3)[5], 0);

    // One lookup from a slot back to element and face, the inverse of GetFirstFaceSlot. Slots 5,
    // 6, 7 and 12 lie at the edges of the elements' ranges, while 13 and -1 lie outside them.
    struct SlotCase {
        int slot;
        int element;
        int face;
    };
    for (const SlotCase& c : {SlotCase{5, 0, 5}, SlotCase{6, 1, 0}, SlotCase{7, 3, 0}, SlotCase{12, 3, 5},
                              SlotCase{13, -1, 255}, SlotCase{-1, -1, 255}}) {
        // Both outputs start at 7, so the failing cases also show that they are overwritten, with
        // -1 for the element and 255 for the face.
        int element = 7;
        KWubyte face = 7;
        EXPECT_EQ(store->GetElementFaceFromSlot(c.slot, &element, &face), c.element >= 0) << c.slot;
        EXPECT_EQ(element, c.element) << c.slot;
        EXPECT_EQ(face, c.face) << c.slot;
    }
    Store hexes = AddAll({{KWFEM_HEXAHEDRON, kHexA}, {KWFEM_HEXAHEDRON, kHexB}});
    Store beams = AddAll({{KWFEM_BEAM, {0, 1}}});
    KWDataFEMElements empty;
    int element = 0;
    KWubyte face = 0;
    // With one type throughout, slot 7 is 1 * 6 + 1: element 1, face 1. Two hexahedra have slots 0
    // to 11, which makes 12 the first invalid one.
    EXPECT_TRUE(hexes->GetElementFaceFromSlot(7, &element, &face));
    EXPECT_EQ(element, 1);
    EXPECT_EQ(face, 1);
    EXPECT_FALSE(hexes->GetElementFaceFromSlot(12, &element, &face));
    EXPECT_FALSE(beams->GetElementFaceFromSlot(0, &element, &face));
    EXPECT_FALSE(empty.GetElementFaceFromSlot(0, &element, &face));
    EXPECT_EQ(element, -1);
    EXPECT_EQ(face, 255);
}

// The unit cube as one polyhedron: the hexahedron's faces, outwards.
const std::vector<KWubyte> kCubeFaces = {0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6, 0, 4, 7, 3};

// Gives every polyhedral element of the store the faces of a cube. numCubes has to equal the
// number of such elements, because the loop below hands out one index for each of them.
void DescribeCubes(KWDataFEMElements* store, int numCubes)
{
    // Face nodes are positions in the element's own node list and not global numbers, so one table
    // serves every cube. Face 3 (1, 2, 6, 5) means nodes 8, 9, 11, 10 in kHexB.
    std::vector<KWubyte> faceNodes;
    for (int c = 0; c < numCubes; ++c)
        faceNodes.insert(faceNodes.end(), kCubeFaces.begin(), kCubeFaces.end());
    const std::vector<KWubyte> sizes(6 * numCubes, 4);
    const std::vector<KWubyte> counts(numCubes, 6);
    store->AllocatePolyhedra(numCubes);
    // Counts polyhedra apart from elements, since other types may stand between them. For a
    // tetrahedron followed by two polyhedra the map becomes -1, 0, 1.
    int p = 0;
    for (int i = 0; i < store->GetNumElements(); ++i) {
        if (store->GetElementType(i) == KWFEM_POLYHEDRON)
            store->SetPolyhedronIndex(i, p++);
    }
    store->SetPolyhedronFaceCounts(counts.data(), numCubes);
    store->SetPolyhedronFaceSizes(sizes.data(), static_cast<int>(sizes.size()));
    store->SetPolyhedronFaceNodes(faceNodes.data(), static_cast<int>(faceNodes.size()));
    // Edges are derived from the counts, sizes and node lists set above, so this call comes last.
    EXPECT_TRUE(store->BuildPolyhedronEdges());
}

struct CubeNodes {
    CubeNodes() : nodes(new KWNodes())
    {
        // This reference is given back by Release in the destructor. The struct must not be
        // copied, because a copy would hold the same pointer without a reference of its own and
        // release it a second time.
        nodes->AddRef();
        // Coordinates for nodes 0 to 11, which covers kHexA and kHexB. The nodes 12 to 15 of kHexC
        // have none, so geometry queries on that element do not fit here.
        const double points[12][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1},
                                      {1, 1, 1}, {0, 1, 1}, {2, 0, 0}, {2, 1, 0}, {2, 0, 1}, {2, 1, 1}};
        for (const auto& p : points)
            nodes->AddNode(KWVector(p[0], p[1], p[2]));
    }
    ~CubeNodes() { nodes->Release(); }
    KWNodes* nodes;
};

TEST(KWDataFEMElementsPolyhedra, CubeAsOnePolyhedron)
{
    Store store = AddAll({{KWFEM_POLYHEDRON, kHexA}});
    DescribeCubes(store.get(), 1);
    EXPECT_EQ(store->GetSingleElementType(), KWFEM_POLYHEDRON);
    EXPECT_EQ(store->GetNumPolyhedra(), 1);
    EXPECT_EQ(store->GetNumFaces(0), 6);
    EXPECT_EQ(store->GetNumFaces(-1), 6);
    ASSERT_EQ(store->GetNumEdges(0), 12);
    EXPECT_EQ(store->GetNumEdges(-1), 12);
    // Six faces with four sides give 24 sides. Each edge of the cube belongs to two faces, which
    // leaves 12 edges with two nodes each.
    EXPECT_EQ(store->GetPolyhedronEdgeNodes()->size(), 24u);
    EXPECT_EQ((*store->GetPolyhedronFirstFaceNodes())[0], 0u);

    // Each edge of the cube once, from the smaller global node.
    const KWIntArray pairs = store->GetEdgeNodePairs(0);
    std::set<std::pair<int, int>> edges;
    for (int e = 0; e < 12; ++e) {
        // Storing the smaller node first gives an edge one form, whichever of its two faces it was
        // met in. The set below then has 12 members only if no edge was listed twice.
        EXPECT_LT(pairs[2 * e], pairs[2 * e + 1]);
        edges.insert({pairs[2 * e], pairs[2 * e + 1]});
    }
    const std::set<std::pair<int, int>> cube = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {4, 5}, {5, 6},
                                                {6, 7}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    EXPECT_EQ(edges, cube);

    KWIntArray face;
    ASSERT_TRUE(store->GetFaceNodes(0, 3, &face));
    EXPECT_EQ(Values(face), (Ints{1, 2, 6, 5}));

    CubeNodes nodes;
    double centre[3] = {};
    ASSERT_TRUE(store->GetElementCenter(0, nodes.nodes, centre));
    EXPECT_EQ(centre[0], 0.5);
    EXPECT_EQ(centre[1], 0.5);
    EXPECT_EQ(centre[2], 0.5);
    ASSERT_TRUE(store->GetFaceCenter(0, 1, nodes.nodes, centre, nullptr));
    // Face 1 is made of nodes 4 to 7, the side of the cube at z = 1.
    EXPECT_EQ(centre[2], 1.0);
    EXPECT_DOUBLE_EQ(store->GetElementVolume(0, nodes.nodes), 1.0);
}

TEST(KWDataFEMElementsPolyhedra, PolyhedralCubesFindTheirSharedFace)
{
    // The tetrahedron in the middle makes element and polyhedron numbers differ: element 2 is
    // polyhedron 1. A search that confused the two would read the wrong face list.
    Store store = AddAll({{KWFEM_POLYHEDRON, kHexA}, {KWFEM_TETRAHEDRON, {0, 1, 3, 4}}, {KWFEM_POLYHEDRON, kHexB}});
    DescribeCubes(store.get(), 2);
    store->ComputeNeighbourInformation();
    EXPECT_EQ(NeighboursOf(*store, 0), (Ints{-1, -1, -1, 2, -1, -1}))
        << "face 2 (0, 1, 5, 4) is not the tetrahedron's (0, 1, 4)";
    EXPECT_EQ(NeighboursOf(*store, 2), (Ints{-1, -1, -1, -1, -1, 0}));

    // One face in the whole store: one bucket, and the lone face has no
    // neighbour.
    Store single = AddAll({{KWFEM_POLYHEDRON, {4, 5, 6}}});
    // A single triangular face, described with one count, one size and three local nodes. This
    // does not close a volume, but it is the smallest description with a face to search.
    const KWubyte one[1] = {1};
    const KWubyte three[1] = {3};
    const KWubyte triangle[3] = {0, 1, 2};
    single->AllocatePolyhedra(1);
    single->SetPolyhedronIndex(0, 0);
    single->SetPolyhedronFaceCounts(one, 1);
    single->SetPolyhedronFaceSizes(three, 1);
    single->SetPolyhedronFaceNodes(triangle, 3);
    single->BuildPolyhedronEdges();
    // Any sum modulo 1 is 0, so the bucket is valid whatever the node numbers are.
    EXPECT_EQ(single->GetFaceHashKey(0, 0, 1), 0);
    single->ComputeNeighbourInformation();
    EXPECT_EQ(single->GetFirstFaceSlot(0), 0);
    EXPECT_EQ(NeighboursOf(*single, 0), Ints{-1});
}

TEST(KWDataFEMElementsPolyhedra, FacesIntoAnIndexedFaceSet)
{
    Store store = AddAll({{KWFEM_HEXAHEDRON, kHexA}, {KWFEM_POLYHEDRON, kHexB}});
    DescribeCubes(store.get(), 1);
    struct Face {
        int element;
        int face;
    };
    // The last entry asks for face -1 of the polyhedron, which has to count as no polygons and
    // later add none.
    const std::vector<Face> faces = {{0, 3}, {1, 5}, {1, -1}};
    int polygons = 0;
    int polygonNodes = 0;
    for (const Face& f : faces) {
        int n = 0;
        int nodes = 0;
        // Counting comes first because the set is allocated once with exactly these totals. The
        // count and AddFaceToIFS have to agree: two triangles for each of the two quadrilateral
        // faces, four in all.
        store->GetFacePolygonCount(f.element, store->GetElementType(f.element), f.face, &n, &nodes, false);
        polygons += n;
        polygonNodes += nodes;
    }
    EXPECT_EQ(polygons, 4);
    KWIFS ifs;
    ASSERT_TRUE(ifs.Allocate(polygons, polygonNodes, true, 0, true, false, false));
    for (const Face& f : faces) {
        EXPECT_TRUE(store->AddFaceToIFS(f.element, store->GetElementType(f.element), store->GetElementNodes(f.element),
                                        &ifs, f.face, false));
    }
    // The hexahedron's face 3 as the table's triangles, the polyhedron's
    // face 5 (1, 5, 6, 2) as a fan; its face -1 adds nothing.
    ASSERT_EQ(ifs.GetNumPolygons(), 4);
    EXPECT_EQ(Values(ifs.GetConnectivity()), (Ints{1, 2, 6, 1, 6, 5, 1, 5, 6, 1, 6, 2}));
    // The polygon id is the index of the element that the triangle came from, so both halves of a
    // face carry the same id.
    EXPECT_EQ(Values(*ifs.GetPolygonIds()), (Ints{0, 0, 1, 1}));
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(ifs.GetFaceNumber(p), p < 2 ? 3 : 5);

    // A face the polyhedron does not have, and a set without room.
    EXPECT_FALSE(store->AddFaceToIFS(1, KWFEM_POLYHEDRON, store->GetElementNodes(1), &ifs, 6, false));
    // The set now holds four of four polygons. The two calls below name valid faces and fail for
    // lack of room, and the count afterwards shows that neither left a partial face behind.
    AssertRecorder asserts(0);
    EXPECT_FALSE(store->AddFaceToIFS(1, KWFEM_POLYHEDRON, store->GetElementNodes(1), &ifs, 0, false));
    EXPECT_FALSE(store->AddFaceToIFS(0, KWFEM_HEXAHEDRON, store->GetElementNodes(0), &ifs, 0, false));
    EXPECT_EQ(ifs.GetNumPolygons(), 4);
}

TEST(KWDataFEMElementsPolyhedra, MapFollowsTheElementCount)
{
    Store store = AddAll({{KWFEM_TETRAHEDRON, {0, 1, 3, 4}}, {KWFEM_POLYHEDRON, kHexA}, {KWFEM_POLYHEDRON, kHexB}});
    DescribeCubes(store.get(), 2);
    // The map has one entry per element, with -1 for an element that is not a polyhedron.
    ASSERT_EQ(*store->GetPolyhedronIndices(), (Ints{-1, 0, 1}));

    // A new polyhedral element without a description has no faces; it never
    // reads as polyhedron 0.
    EXPECT_TRUE(store->AddElement(KWFEM_POLYHEDRON, kHexC.data(), 8, -1, -1));
    EXPECT_EQ(*store->GetPolyhedronIndices(), (Ints{-1, 0, 1, -1}));
    EXPECT_EQ(store->GetNumFaces(3), 0);
    EXPECT_TRUE(store->AddElement(Record(KWFEM_TETRAHEDRON, {0, 1, 3, 4})));
    // The record form of AddElement extends the map as well, also for an element that needs no
    // description.
    EXPECT_EQ(store->GetPolyhedronIndices()->size(), 5u);

    // Removing an element before the polyhedra keeps their descriptions.
    EXPECT_TRUE(store->RemoveElement(0));
    // The entries shift with their elements while the polyhedron numbers stay, so the description
    // arrays need no rewriting.
    EXPECT_EQ(*store->GetPolyhedronIndices(), (Ints{0, 1, -1, -1}));
    EXPECT_EQ(store->GetNumFaces(0), 6);
    EXPECT_EQ(store->GetNumEdges(1), 12);
    KWIntArray face;
    ASSERT_TRUE(store->GetFaceNodes(1, 5, &face));
    // Local face 5 (0, 4, 7, 3) of kHexB gives 1, 5, 6, 2, so the element still finds its own
    // description after the move.
    EXPECT_EQ(Values(face), (Ints{1, 5, 6, 2}));

    store->SetNumElements(2);
    EXPECT_EQ(*store->GetPolyhedronIndices(), (Ints{0, 1}));
    // Growing again fills the new place with -1. The description dropped by the shrink to two
    // elements does not come back.
    store->SetNumElements(3);
    EXPECT_EQ(*store->GetPolyhedronIndices(), (Ints{0, 1, -1}));

    // Bulk filling: the map covers the allocated elements ahead of the count.
    KWDataFEMElements bulk;
    bulk.Allocate(2, 16, false, false, false, 0, false);
    bulk.SetSingleElementType(KWFEM_POLYHEDRON);
    for (int i = 0; i < 2; ++i) {
        // Eight nodes per element put the starts at 0 and 8 and fill the 16 connectivity entries
        // allocated above.
        bulk.SetElementStart(i, 8 * i);
        bulk.SetElementNodes(i, 8, i == 0 ? kHexA.data() : kHexB.data());
    }
    bulk.AllocatePolyhedra(2);
    bulk.SetPolyhedronIndex(0, 0);
    bulk.SetPolyhedronIndex(1, 1);
    // Setting the count last must not reset the map entries written before it, which is what the
    // next check shows.
    bulk.SetNumElements(2);
    EXPECT_EQ(*bulk.GetPolyhedronIndices(), (Ints{0, 1}));
}

TEST(KWDataFEMElementsBuilding, AddingSwitchesToPerElementTypesAndCreatesIdsLate)
{
    KWDataFEMElements store;
    const int triangle[3] = {0, 1, 2};
    const int quad[4] = {1, 3, 4, 2};
    EXPECT_TRUE(store.AddElement(KWFEM_TRIANGLE, triangle, 3, -1, -1));
    EXPECT_TRUE(store.AddElement(KWFEM_TRIANGLE, triangle, 3, -1, 4));
    EXPECT_EQ(store.GetElementTypes(), nullptr);
    EXPECT_EQ(store.GetSingleElementType(), KWFEM_TRIANGLE);
    EXPECT_EQ(store.GetElementIds(), nullptr) << "id -1 creates no id array";
    ASSERT_NE(store.GetUserIds(), nullptr);
    // The array appears with the first user id, given to the second element, and the element
    // before it is filled in with -1.
    EXPECT_EQ(Values(*store.GetUserIds()), (Ints{-1, 4}));

    EXPECT_TRUE(store.AddElement(KWFEM_QUAD, quad, 4, 7, -1));
    // A second type replaces the common type by an array. The earlier elements get their old type
    // written into it, and KWFEM_NULL marks that no single type holds any more.
    EXPECT_EQ(store.GetSingleElementType(), KWFEM_NULL);
    EXPECT_EQ(Types(store), (Ints{KWFEM_TRIANGLE, KWFEM_TRIANGLE, KWFEM_QUAD}));
    ASSERT_NE(store.GetElementIds(), nullptr);
    EXPECT_EQ(Values(*store.GetElementIds()), (Ints{-1, -1, 7}));
    EXPECT_EQ(Values(*store.GetUserIds()), (Ints{-1, 4, -1}));
    EXPECT_EQ(Starts(store), (Ints{0, 3, 6}));
    EXPECT_EQ(Connectivity(store), (Ints{0, 1, 2, 0, 1, 2, 1, 3, 4, 2}));
    EXPECT_EQ(store.FindElementById(7), 2);

    // A type out of range and a negative node count are both refused before anything is stored, so
    // the element count stays at three.
    EXPECT_FALSE(store.AddElement(23, quad, 4, -1, -1)) << "no such type";
    EXPECT_FALSE(store.AddElement(KWFEM_QUAD, quad, -1, -1, -1));
    EXPECT_EQ(store.GetNumElements(), 3);

    // An element without nodes takes its start at the connectivity's end.
    EXPECT_TRUE(store.AddElement(KWFEM_POINT, nullptr, 1, -1, -1));
    // The lists so far take 3 + 3 + 4 = 10 entries. The null node pointer adds nothing to them,
    // although the call names one node, so the element's length is 0.
    EXPECT_EQ(store.GetElementStarts()[3], 10);
    EXPECT_EQ(store.GetNumElementNodes(3), 0);

    // Records carry their attributes; attribute arrays of earlier elements
    // take -1 from the type form.
    KWDataFEMElements withAttributes(false, false, false, 2);
    EXPECT_TRUE(withAttributes.AddElement(KWFEM_TRIANGLE, triangle, 3, -1, -1));
    const KWElement records[2] = {Record(KWFEM_QUAD, {1, 3, 4, 2}, 5, -1, {10, 11, 12}),
                                  Record(KWFEM_TRIANGLE, {4, 5, 6}, -1, 8, {20, 21, 22})};
    const int counter = withAttributes.GetChangeCounter();
    EXPECT_TRUE(withAttributes.AddElements(records, 2));
    EXPECT_EQ(withAttributes.GetChangeCounter(), counter) << "the record forms do not count";
    EXPECT_EQ(Types(withAttributes), (Ints{KWFEM_TRIANGLE, KWFEM_QUAD, KWFEM_TRIANGLE}));
    EXPECT_EQ(Values(*withAttributes.GetAttributeArray(0)), (Ints{-1, 10, 20}));
    EXPECT_EQ(Values(*withAttributes.GetAttributeArray(1)), (Ints{-1, 11, 21}));
    // Records carry three attributes, but a store made with two arrays keeps the first two and
    // does not create a third.
    EXPECT_EQ(withAttributes.GetAttributeArray(2), nullptr);
    EXPECT_EQ(Values(*withAttributes.GetElementIds()), (Ints{-1, 5, -1}));
    EXPECT_EQ(Values(*withAttributes.GetUserIds()), (Ints{-1, -1, 8}));
    KWElement back;
    ASSERT_TRUE(withAttributes.GetElement(1, &back));
    EXPECT_EQ(Values(*back.m_nodeIndices), (Ints{1, 3, 4, 2}));
    EXPECT_EQ(back.m_id, 5);
}

TEST(KWDataFEMElementsBuilding, SingleElementGrowthHasNoUpperLimit)
{
    KWDataFEMElements store;
    Ints capacities;
    const int beam[2] = {0, 1};
    for (int k = 0; k < 10; ++k) {
        store.AddElement(KWFEM_BEAM, beam, 2, -1, -1);
        capacities.push_back(store.GetElementCapacity());
    }
    // Room runs out when count + 1 reaches the capacity.
    EXPECT_EQ(capacities, (Ints{5, 5, 5, 5, 9, 9, 9, 9, 13, 13}));

    KWDataFEMElements big;
    big.Allocate(16384, 0, false, false, false, 0, true);
    big.SetSingleElementType(KWFEM_BEAM);
    big.AddElement(KWFEM_BEAM, beam, 2, -1, -1);
    // For a large store the reserve grows with the count: 2048 is an eighth of 16384. A fixed step
    // would make long runs of single additions copy the arrays far too often.
    EXPECT_EQ(big.GetElementCapacity(), 16384 + 1 + 2048);

    KWDataFEMElements records;
    const KWElement three[3] = {Record(KWFEM_BEAM, {0, 1}), Record(KWFEM_BEAM, {1, 2}), Record(KWFEM_BEAM, {2, 3})};
    records.AddElements(three, 3);
    // Adding the records one at a time would have ended with a capacity of 5, as in the list
    // above.
    EXPECT_EQ(records.GetElementCapacity(), 3 + 4) << "one growth for all";
}

TEST(KWDataFEMElementsBuilding, SetElementReplacesNodesTypesAndIds)
{
    Store store = AddAll({{KWFEM_TRIANGLE, {0, 1, 2}}, {KWFEM_TRIANGLE, {2, 1, 3}}, {KWFEM_TRIANGLE, {3, 4, 5}}});
    store->SetNumAttributeArrays(1);
    EXPECT_TRUE(store->SetElement(1, Record(KWFEM_TRIANGLE, {7, 8, 9}, -1, -1, {3, 0, 0})));
    EXPECT_EQ(store->GetElementTypes(), nullptr) << "same type: no switch";
    EXPECT_EQ(store->GetElementIds(), nullptr);

    // Going from three to four nodes moves the list of element 2 back by one entry, so its start
    // changes from 6 to 7. The new type also forces the switch to per-element types.
    EXPECT_TRUE(store->SetElement(1, Record(KWFEM_QUAD, {10, 11, 12, 13}, 9, -1, {4, 0, 0})));
    EXPECT_EQ(Types(*store), (Ints{KWFEM_TRIANGLE, KWFEM_QUAD, KWFEM_TRIANGLE}));
    EXPECT_EQ(store->GetSingleElementType(), KWFEM_NULL);
    EXPECT_EQ(Connectivity(*store), (Ints{0, 1, 2, 10, 11, 12, 13, 3, 4, 5}));
    EXPECT_EQ(Starts(*store), (Ints{0, 3, 7}));
    // The id 9 creates the array and fills the other elements with -1. The user id is negative, so
    // no array is made for it.
    EXPECT_EQ(Values(*store->GetElementIds()), (Ints{-1, 9, -1}));
    EXPECT_EQ(store->GetUserIds(), nullptr);
    EXPECT_EQ(Values(*store->GetAttributeArray(0)), (Ints{0, 4, 0}));

    // A negative id keeps the old one; shrinking moves later lists back.
    EXPECT_TRUE(store->SetElement(1, Record(KWFEM_BEAM, {20, 21})));
    EXPECT_EQ(Values(*store->GetElementIds()), (Ints{-1, 9, -1}));
    EXPECT_EQ(Connectivity(*store), (Ints{0, 1, 2, 20, 21, 3, 4, 5}));
    EXPECT_EQ(Starts(*store), (Ints{0, 3, 5}));
    // Index 3 is one past the last element. Replacing does not append.
    EXPECT_FALSE(store->SetElement(3, Record(KWFEM_BEAM, {0, 1})));
}

TEST(KWDataFEMElementsBuilding, RemoveElementsShiftsLaterElements)
{
    KWDataFEMElements store(false, true, false, 1);
    const std::vector<Ints> lists = {{0, 1}, {1, 2, 3}, {2, 3}, {3, 4, 5, 6}, {4, 5}, {5, 6, 7}};
    const int types[6] = {KWFEM_BEAM, KWFEM_TRIANGLE, KWFEM_BEAM, KWFEM_QUAD, KWFEM_BEAM, KWFEM_TRIANGLE};
    for (int i = 0; i < 6; ++i)
        store.AddElement(Record(types[i], lists[i], 100 + i, -1, {i, 0, 0}));
    store.ComputeNeighbourInformation();

    // The arguments are the first element and a count, so this removes elements 2, 3 and 4. Their
    // 2 + 4 + 2 nodes leave the connectivity, and the start of the last element falls from 13 to
    // 5.
    EXPECT_TRUE(store.RemoveElements(2, 3));
    EXPECT_FALSE(store.HasNeighbourInformation());
    EXPECT_EQ(Types(store), (Ints{KWFEM_BEAM, KWFEM_TRIANGLE, KWFEM_TRIANGLE}));
    EXPECT_EQ(Starts(store), (Ints{0, 2, 5}));
    EXPECT_EQ(Connectivity(store), (Ints{0, 1, 1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(Values(*store.GetElementIds()), (Ints{100, 101, 105}));
    EXPECT_EQ(Values(*store.GetAttributeArray(0)), (Ints{0, 1, 5}));

    // Three elements are left, so a range of two from index 2 would reach past the end. It is
    // refused as a whole, and element 2 stays.
    EXPECT_FALSE(store.RemoveElements(2, 2)) << "past the last element";
    EXPECT_FALSE(store.RemoveElement(-1));
    EXPECT_TRUE(store.RemoveElement(2));
    EXPECT_EQ(Connectivity(store), (Ints{0, 1, 1, 2, 3}));
    EXPECT_EQ(store.GetNumElements(), 2);
}

TEST(KWDataFEMElementsBuilding, SettersOfConnectivityAndAttributes)
{
    KWDataFEMElements store;
    store.Allocate(2, 6, false, true, false, 0, false);
    store.SetSingleElementType(KWFEM_TRIANGLE);
    store.SetElementStart(0, 0);
    store.SetElementStart(1, 3);
    // Element k / 3 and position k % 3 put the value 10 + k at entry k, given the starts 0 and 3
    // set above.
    for (int k = 0; k < 6; ++k)
        store.SetElementNode(k / 3, k % 3, 10 + k);
    store.SetConnectivityCount(6);
    store.SetNumElements(2);
    EXPECT_EQ(Connectivity(store), (Ints{10, 11, 12, 13, 14, 15}));
    store.SetConnectivityCount(7);
    EXPECT_EQ(store.GetConnectivity().GetNum(), 6) << "beyond the capacity";
    store.SetConnectivityCount(5);
    // The last element ends where the connectivity ends: a count of 5 minus its start at 3 leaves
    // two nodes.
    EXPECT_EQ(store.GetNumElementNodes(1), 2);
    store.SetConnectivityCount(6);
    EXPECT_EQ(store.GetElementNodes(1)[2], 15) << "the count moves, the values stay";

    (*store.GetElementIds())[0] = 40;
    (*store.GetElementIds())[1] = 41;
    // An attribute array needs one value per element. With a single value it is refused, and after
    // the second value it fits this store of two elements.
    KWIntArray attributes;
    attributes.Add(1);
    EXPECT_FALSE(store.AddAttributeArray(attributes)) << "wrong length";
    attributes.Add(2);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(store.AddAttributeArray(attributes));
    EXPECT_FALSE(store.AddAttributeArray(attributes)) << "a fourth array";
    // The id is looked up first: 41 belongs to element 1, while 42 is unknown and changes nothing.
    EXPECT_TRUE(store.SetAttributeById(2, 41, 9));
    EXPECT_FALSE(store.SetAttributeById(2, 42, 9));
    int value = 0;
    EXPECT_TRUE(store.GetAttributeById(2, 41, &value));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(attributes[1], 2) << "the store keeps a copy";

    // Changing the number of arrays does not keep their contents. Array 1 held 1 and 2 before, and
    // reads as zeros afterwards.
    store.SetNumAttributeArrays(2);
    EXPECT_EQ(store.GetNumAttributeArrays(), 2);
    EXPECT_EQ(Values(*store.GetAttributeArray(1)), (Ints{0, 0}));
    store.SetNumAttributeArrays(0);
    EXPECT_EQ(store.GetNumAttributeArrays(), 0);

    store.Reserve(10, 30);
    EXPECT_EQ(store.GetElementCapacity(), 10);
    EXPECT_EQ(store.GetConnectivity().GetCapacity(), 30);
    EXPECT_EQ(Connectivity(store), (Ints{10, 11, 12, 13, 14, 15}));
    store.Reserve(4, 2);
    EXPECT_EQ(store.GetElementCapacity(), 10) << "never shrinks the elements";

    // Bulk filling ahead of the count into more room than needed keeps the
    // types set so far.
    KWDataFEMElements over;
    over.Allocate(8, 6, true, false, false, 0, false);
    over.SetElementType(0, KWFEM_TRIANGLE);
    over.SetElementType(1, KWFEM_BEAM);
    over.SetElementStart(1, 3);
    over.SetNumElements(2);
    EXPECT_EQ(Types(over), (Ints{KWFEM_TRIANGLE, KWFEM_BEAM}));
    // Setting the count also trims the room from eight elements to two, and the types written
    // ahead of the count have to survive that move.
    EXPECT_EQ(over.GetElementCapacity(), 2);
}

TEST(KWDataFEMElementsBuilding, SharedConnectivityStaysTheCallers)
{
    // The store works on this memory without copying it, so the array has to outlive the store's
    // use of it.
    int buffer[6] = {0, 1, 2, 2, 1, 3};
    KWDataFEMElements store;
    store.Allocate(2, 0, false, false, false, 0, true);
    store.SetSingleElementType(KWFEM_TRIANGLE);
    store.SetElementStart(1, 3);
    store.SetSharedConnectivity(buffer, 6);
    EXPECT_EQ(store.GetElementNodes(1), buffer + 3);
    const int triangle[3] = {3, 4, 5};
    EXPECT_TRUE(store.AddElement(KWFEM_TRIANGLE, triangle, 3, -1, -1));
    // Six entries leave no space for a seventh, so the store moves its lists to memory of its own.
    // Later changes then no longer reach the caller's array.
    EXPECT_NE(store.GetElementNodes(0), buffer) << "grown into a buffer of its own";
    EXPECT_EQ(Connectivity(store), (Ints{0, 1, 2, 2, 1, 3, 3, 4, 5}));

    KWDataFEMElements view;
    view.SetSingleElementType(KWFEM_TRIANGLE);
    view.SetSharedConnectivity(buffer, 6);
    KWDataFEMElements copy;
    copy.CopyFrom(view);
    // Changed after the copy was made, so a copy that still pointed into the buffer would read 99.
    buffer[0] = 99;
    EXPECT_EQ(copy.GetConnectivity()[0], 0) << "a copy owns its values";
    // The buffer lives on the stack, so clearing a store that borrows it must let go of the
    // pointer and not free it.
    view.Clear();
    EXPECT_EQ(buffer[1], 1);
}

TEST(KWDataFEMElementsBuilding, CopyAndClone)
{
    Store source = AddAll({{KWFEM_HEXAHEDRON, kHexA}, {KWFEM_POLYHEDRON, kHexB}, {KWFEM_QUAD, {0, 1, 2, 3}}});
    source->AddElement(KWFEM_BEAM, kHexC.data(), 2, 5, 6);
    source->SetNumAttributeArrays(1);
    source->SetAttribute(0, 3, 8);
    // Comes after the last element has been added. Neighbours follow in turn, since adding an
    // element would drop them again.
    DescribeCubes(source.get(), 1);
    source->ComputeNeighbourInformation();
    source->SetExpansionData(new KWElementExpansionData(1));

    KWDataFEMElements copy;
    copy.SetExpansionData(new KWElementExpansionData(2));
    KWElementExpansionData* own = copy.GetExpansionData();
    ASSERT_TRUE(copy.CopyFrom(*source));
    EXPECT_EQ(copy.GetExpansionData(), own) << "expansion data is never copied";
    // The counter is taken over from the source, and the copy does not count as a change of its
    // own.
    EXPECT_EQ(copy.GetChangeCounter(), source->GetChangeCounter());

    std::unique_ptr<KWDataFEMElements> clone(source->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetExpansionData(), nullptr);
    EXPECT_EQ(clone->GetChangeCounter(), source->GetChangeCounter());

    // Both ways of copying have to yield the same contents, so one set of checks runs over the two
    // results.
    for (const KWDataFEMElements* c : {&copy, clone.get()}) {
        EXPECT_EQ(Connectivity(*c), Connectivity(*source));
        EXPECT_EQ(Starts(*c), Starts(*source));
        EXPECT_EQ(c->GetElementCapacity(), source->GetElementCapacity());
        EXPECT_EQ(Types(*c), Types(*source));
        EXPECT_EQ(Values(*c->GetElementIds()), (Ints{-1, -1, -1, 5}));
        EXPECT_EQ(Values(*c->GetUserIds()), (Ints{-1, -1, -1, 6}));
        EXPECT_EQ(c->GetAttribute(0, 3), 8);
        EXPECT_EQ(c->GetNumEdges(1), 12);
        EXPECT_EQ(*c->GetPolyhedronEdgeNodes(), *source->GetPolyhedronEdgeNodes());
        ASSERT_TRUE(c->HasNeighbourInformation());
        EXPECT_EQ(NeighboursOf(*c, 0), NeighboursOf(*source, 0));
        // Element 1 is the polyhedron and element 0 a hexahedron, so the copied neighbour also
        // links elements of two types.
        EXPECT_EQ(NeighboursOf(*c, 1)[5], 0);
    }

    // The copy is independent, and adding to it keeps room for the types.
    EXPECT_TRUE(clone->AddElement(KWFEM_BEAM, kHexA.data(), 2, -1, -1));
    EXPECT_EQ(source->GetNumElements(), 4);
    EXPECT_EQ(clone->GetElementType(4), KWFEM_BEAM);

    // Copying a store without optional arrays drops the target's.
    KWDataFEMElements plain;
    // The target still holds ids, attributes and neighbours from the first copy, so each of them
    // has to be removed and not merely left unwritten.
    ASSERT_TRUE(copy.CopyFrom(plain));
    EXPECT_EQ(copy.GetNumElements(), 0);
    EXPECT_EQ(copy.GetElementIds(), nullptr);
    EXPECT_EQ(copy.GetNumAttributeArrays(), 0);
    EXPECT_FALSE(copy.HasNeighbourInformation());
    EXPECT_EQ(copy.GetChangeCounter(), 0);
    // Copying a store onto itself succeeds. Emptying the target first would destroy the source.
    EXPECT_TRUE(copy.CopyFrom(copy));
}

TEST(KWDataFEMElementsBuilding, ChangeCounter)
{
    const int triangle[3] = {0, 1, 2};
    const KWubyte bytes[1] = {3};
    const int indices[2] = {-1, -1};
    KWIntArray twoAttributes;
    // One value for each of the two elements that every case starts with. The other array does not
    // fit that count and serves the refused case.
    twoAttributes.Add(0);
    twoAttributes.Add(0);
    const KWIntArray oneAttribute(0);
    // One operation with the exact number of steps by which it must raise the counter. The name is
    // printed when the number is wrong.
    struct Case {
        const char* name;
        std::function<void(KWDataFEMElements&)> change;
        int delta;
    };
    // The differences are compared exactly, so counting once too often fails as well. Some entries
    // with 0 do alter data, such as RemoveElement, SetElement and SetAttribute, so an equal
    // counter does not prove an unchanged store.
    const std::vector<Case> cases = {
        {"Allocate", [](KWDataFEMElements& s) { s.Allocate(3, 9, true, true, true, 3, false); }, 2},
        {"Allocate nothing", [](KWDataFEMElements& s) { s.Allocate(0, 9, true, true, true, 3, false); }, 1},
        {"Clear", [](KWDataFEMElements& s) { s.Clear(); }, 2},
        {"SetNumElements(0)", [](KWDataFEMElements& s) { s.SetNumElements(0); }, 2},
        {"SetNumElements(count)", [](KWDataFEMElements& s) { s.SetNumElements(2); }, 1},
        {"SetNumElements(more)", [](KWDataFEMElements& s) { s.SetNumElements(5); }, 1},
        {"AddElement", [&](KWDataFEMElements& s) { s.AddElement(KWFEM_TRIANGLE, triangle, 3, -1, -1); }, 1},
        {"AddElement record",
         [](KWDataFEMElements& s) {
             s.AddElement(Record(KWFEM_TRIANGLE, {0, 1, 2}));
         },
         0},
        {"SetElement",
         [](KWDataFEMElements& s) {
             s.SetElement(0, Record(KWFEM_QUAD, {0, 1, 2, 3}));
         },
         0},
        {"RemoveElement", [](KWDataFEMElements& s) { s.RemoveElement(0); }, 0},
        {"SetElementType", [](KWDataFEMElements& s) { s.SetElementType(0, KWFEM_TRIANGLE); }, 1},
        {"SetSingleElementType", [](KWDataFEMElements& s) { s.SetSingleElementType(KWFEM_TRIANGLE); }, 1},
        {"SetElementTypes",
         [](KWDataFEMElements& s) {
             // Five entries for two elements match the capacity that the growth test finds after
             // the second addition, which is more than the element count alone would need.
             s.SetElementTypes(new int[5]{2, 2, 2, 2, 2});
         },
         1},
        {"SetElementStart", [](KWDataFEMElements& s) { s.SetElementStart(1, 3); }, 0},
        {"SetElementNodes", [&](KWDataFEMElements& s) { s.SetElementNodes(1, 3, triangle); }, 1},
        {"SetElementNodes none", [&](KWDataFEMElements& s) { s.SetElementNodes(1, 0, triangle); }, 0},
        {"SetElementNode", [](KWDataFEMElements& s) { s.SetElementNode(1, 0, 4); }, 1},
        {"SetConnectivityCount", [](KWDataFEMElements& s) { s.SetConnectivityCount(5); }, 1},
        {"SetElementUserId", [](KWDataFEMElements& s) { s.SetElementUserId(0, 4); }, 1},
        {"SetAttribute", [](KWDataFEMElements& s) { s.SetAttribute(0, 0, 4); }, 0},
        {"AddAttributeArray", [&](KWDataFEMElements& s) { s.AddAttributeArray(twoAttributes); }, 1},
        {"AddAttributeArray refused", [&](KWDataFEMElements& s) { s.AddAttributeArray(oneAttribute); }, 0},
        {"AllocatePolyhedra", [](KWDataFEMElements& s) { s.AllocatePolyhedra(1); }, 1},
        {"SetPolyhedronIndex", [](KWDataFEMElements& s) { s.SetPolyhedronIndex(0, 0); }, 1},
        {"SetPolyhedronIndices", [&](KWDataFEMElements& s) { s.SetPolyhedronIndices(indices, 2); }, 1},
        {"SetPolyhedronFaceCounts", [&](KWDataFEMElements& s) { s.SetPolyhedronFaceCounts(bytes, 1); }, 1},
        {"SetPolyhedronFaceSizes", [&](KWDataFEMElements& s) { s.SetPolyhedronFaceSizes(bytes, 1); }, 1},
        {"SetPolyhedronFaceNodes", [&](KWDataFEMElements& s) { s.SetPolyhedronFaceNodes(bytes, 1); }, 1},
        {"BuildPolyhedronEdges", [](KWDataFEMElements& s) { s.BuildPolyhedronEdges(); }, 0},
        {"ComputeNeighbourInformation", [](KWDataFEMElements& s) { s.ComputeNeighbourInformation(); }, 0},
        {"SetNumAttributeArrays", [](KWDataFEMElements& s) { s.SetNumAttributeArrays(2); }, 0},
    };
    for (const Case& c : cases) {
        // A new store for each case keeps the cases independent of each other and of their order.
        KWDataFEMElements store(false, false, true, 0);
        store.AddElement(KWFEM_TRIANGLE, triangle, 3, -1, 0);
        store.AddElement(KWFEM_TRIANGLE, triangle, 3, -1, 0);
        const int before = store.GetChangeCounter();
        // The type form of AddElement counts once per call, which gives the common starting value
        // of 2.
        EXPECT_EQ(before, 2);
        c.change(store);
        EXPECT_EQ(store.GetChangeCounter() - before, c.delta) << c.name;
    }
}

TEST(KWDataFEMElementsBuilding, EmptyingDropsPolyhedraAndNeighbours)
{
    Store store = AddAll({{KWFEM_POLYHEDRON, kHexA}, {KWFEM_HEXAHEDRON, kHexB}});
    DescribeCubes(store.get(), 1);
    store->ComputeNeighbourInformation();
    ASSERT_TRUE(store->HasNeighbourInformation());
    // A count of zero clears the store instead of cutting it short: descriptions, neighbours,
    // connectivity and the common type go too, so elements added later do not meet remains of the
    // old ones.
    store->SetNumElements(0);
    EXPECT_EQ(store->GetNumElements(), 0);
    EXPECT_EQ(store->GetNumPolyhedra(), 0);
    // The vectors themselves still exist and are empty, so they can be read without a null check
    // here.
    EXPECT_TRUE(store->GetPolyhedronIndices()->empty());
    EXPECT_TRUE(store->GetPolyhedronEdgeNodes()->empty());
    EXPECT_FALSE(store->HasNeighbourInformation());
    EXPECT_EQ(store->GetSingleElementType(), KWFEM_NULL);
    EXPECT_EQ(store->GetConnectivity().GetNum(), 0);
}

} // namespace
} // namespace kw_data_fem_elements_building_test
