/*
 * Evaluates scalar and vector part results against small hand-built element stores and compares
 * them with numbers worked out by hand. A test builds a store, wraps a value array and a mapping
 * in a result, then asks that result for element, face, node or element-node values. The mapping
 * decides how the flat value array is indexed, so the same numbers mean different things under
 * different mappings. DBL_MAX, or KW_VECTOR_UNDEFINED for vectors, stands for an undefined value
 * both on input and output. Node averages form a second array inside the result, which has to be
 * computed before it can be read.
 */
#include "KWDataPartResults.h"

#include "KWODataFEMGeometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

namespace kw_data_part_result_evaluation_test {
namespace {

using Ints = std::vector<int>;

struct Elem {
    int type;
    Ints nodes;
};

// Element indices follow the order of the list, which the tests rely on when they index value
// arrays. A rejected element is reported as a non-fatal failure, so the store is still returned
// and later expectations run on it.
std::unique_ptr<KWDataFEMElements> MakeStore(const std::vector<Elem>& elems)
{
    std::unique_ptr<KWDataFEMElements> store(new KWDataFEMElements());
    for (const Elem& e : elems)
        EXPECT_TRUE(store->AddElement(e.type, e.nodes.data(), static_cast<int>(e.nodes.size()), -1, -1));
    return store;
}

// Two hexahedra sharing the face 4-5-6-7 (nodes 0 .. 11).
std::unique_ptr<KWDataFEMElements> TwoHexahedra()
{
    return MakeStore({{KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}}, {KWFEM_HEXAHEDRON, {4, 5, 6, 7, 8, 9, 10, 11}}});
}

// Two shells sharing nodes 1 and 2 (nodes 0 .. 5).
std::unique_ptr<KWDataFEMElements> TwoShells()
{
    return MakeStore({{KWFEM_SHELL, {0, 1, 2, 3}}, {KWFEM_SHELL, {1, 4, 5, 2}}});
}

// Ties one reference to a scope: AddRef on construction is matched by Release on destruction, so a
// result stays alive for the whole test without an explicit delete.
template <class T>
struct Held {
    Held() : p(new T()) { p->AddRef(); }
    ~Held() { p->Release(); }
    T* operator->() { return p; }
    T* p;
};

// Builds a result whose mapping is set before its values. The array is allocated here but not
// deleted, because SetValues hands it over to the result.
Held<KWDataPartScalarResult> Scalars(int mapping, const std::vector<double>& values)
{
    Held<KWDataPartScalarResult> r;
    r->SetMapping(mapping);
    KWRealArray* array = new KWRealArray();
    for (double v : values)
        array->Add(v);
    r->SetValues(array);
    return r;
}

// Consecutive values make a result traceable to its index: Ramp(16, 0.0) holds 8 at position 8,
// the first corner of the second hexahedron under the element-node mapping.
std::vector<double> Ramp(int n, double first)
{
    std::vector<double> values;
    for (int i = 0; i < n; ++i)
        values.push_back(first + i);
    return values;
}

// A face-mapped value array stores the faces of element 0, then those of element 1, and so on, so
// an element's start is the sum of the face counts before it. An index outside the store gives -1,
// not a usable offset.
TEST(KWFaceValueStart, SumsTheFaceCountsOfEarlierElements)
{
    auto single = TwoHexahedra();
    EXPECT_EQ(single->GetFaceValueStart(0), 0);
    EXPECT_EQ(single->GetFaceValueStart(1), 6);
    EXPECT_EQ(single->GetFaceValueStart(2), -1);
    EXPECT_EQ(single->GetFaceValueStart(-1), -1);

    // Beams and points have no faces; nothing about neighbours is needed.
    auto mixed = MakeStore({{KWFEM_BEAM, {0, 1}},
                            {KWFEM_SHELL, {0, 1, 2, 3}},
                            {KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}},
                            {KWFEM_POINT, {4}},
                            {KWFEM_TETRAHEDRON, {0, 1, 2, 4}}});
    ASSERT_FALSE(mixed->HasNeighbourInformation());
    // Running sum of the face counts 0, 1, 6 and 0 for beam, shell, hexahedron and point. The
    // tetrahedron therefore starts at 7, the same as the point, which adds nothing.
    const int expected[] = {0, 0, 1, 7, 7};
    for (int e = 0; e < 5; ++e)
        EXPECT_EQ(mixed->GetFaceValueStart(e), expected[e]) << e;

    // It follows edits of types and elements.
    mixed->SetElementType(0, KWFEM_TRIANGLE);
    // The former beam now contributes one face as a triangle: 1 + 1 + 6 + 0 = 8. A start cached
    // before the type change would still give 7.
    EXPECT_EQ(mixed->GetFaceValueStart(4), 8);
    mixed->RemoveElement(1);
    // Removing the shell shifts the tetrahedron from index 4 to 3 and takes one face away: 1 + 6 +
    // 0 = 7.
    EXPECT_EQ(mixed->GetFaceValueStart(3), 7);
    const int beam[] = {2, 3};
    mixed->AddElement(KWFEM_BEAM, beam, 2, -1, -1);
    mixed->AddElement(KWFEM_QUAD, beam, 2, -1, -1);
    // The tetrahedron adds four faces and the new beam none, so the quad starts at 7 + 4 + 0 = 11.
    EXPECT_EQ(mixed->GetFaceValueStart(5), 11);

    // Where neighbour information exists the face slots agree.
    mixed->ComputeNeighbourInformation();
    // Only elements with faces are compared, which leaves out the point and the added beam.
    for (int e = 0; e < mixed->GetNumElements(); ++e) {
        if (mixed->GetNumFaces(e) > 0) {
            EXPECT_EQ(mixed->GetFaceValueStart(e), mixed->GetFirstFaceSlot(e)) << e;
        }
    }
}

// A polyhedron's face count comes from its own description, not from a fixed number per type. The
// hexahedron behind it must therefore start at 4, the count given for this polyhedron.
TEST(KWFaceValueStart, CountsPolyhedronFaces)
{
    // A tetrahedron described as a polyhedron of four faces, then a hexahedron.
    auto store = MakeStore({{KWFEM_POLYHEDRON, {0, 1, 2, 3}}, {KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}}});
    store->AllocatePolyhedra(1);
    store->SetPolyhedronIndex(0, 0);
    const KWubyte counts[] = {4};
    const KWubyte sizes[] = {3, 3, 3, 3};
    // Four triangles laid end to end. The sizes 3, 3, 3, 3 split these 12 entries into faces, so
    // counts, sizes and nodes have to agree with each other.
    const KWubyte faceNodes[] = {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2};
    store->SetPolyhedronFaceCounts(counts, 1);
    store->SetPolyhedronFaceSizes(sizes, 4);
    store->SetPolyhedronFaceNodes(faceNodes, 12);
    ASSERT_TRUE(store->BuildPolyhedronEdges());
    EXPECT_EQ(store->GetFaceValueStart(1), 4);
}

// Under the element mapping the stored value is returned as it is, whatever reduction is asked
// for, and a face query gives the value of its element.
TEST(KWDataPartResultEvaluation, ElementMappingReturnsTheElementValue)
{
    auto store = TwoHexahedra();
    auto r = Scalars(KWFEM_RESMAPPING_ELEMENT, {3, 8});
    // Output arguments start with values the call should not produce: the flag starts true to show
    // that it is cleared, and 42 shows that the node is left alone when no node supplied the
    // value.
    KWbool averaged = true;
    int node = 42;
    EXPECT_EQ(r->GetElementValue(1, store.get(), &averaged, KW_RESULT_ELEMENT_VALUE_MINIMUM, &node), 8);
    EXPECT_FALSE(averaged);
    EXPECT_EQ(node, 42);
    EXPECT_EQ(r->GetElementValue(2, store.get(), nullptr, 0, nullptr), DBL_MAX);
    EXPECT_EQ(r->GetFaceValue(0, 3, store.get(), &averaged), 3);
    EXPECT_FALSE(averaged);

    // One value for two elements: the second has none.
    auto shortValues = Scalars(KWFEM_RESMAPPING_ELEMENT, {3});
    EXPECT_EQ(shortValues->GetElementValue(1, store.get(), nullptr, 0, nullptr), DBL_MAX);
    EXPECT_EQ(shortValues->GetFaceValue(1, 0, store.get(), nullptr), DBL_MAX);
}

// Runs the average, minimum and maximum over the values that belong to one element, for the three
// mappings that give an element several values or a face value. Each case also names the node
// where the extreme was found, or -1 where values belong to faces and no node can be named.
TEST(KWDataPartResultEvaluation, ReductionsOverTheElementsValuesPerMapping)
{
    auto hexa = TwoHexahedra();
    auto shells = TwoShells();
    struct Case {
        const char* what;
        KWDataFEMElements* store;
        int mapping;
        std::vector<double> values;
        int element;
        double average, minimum, maximum;
        int minimumNode, maximumNode;
    };
    // The second hexahedron uses nodes 4 to 11. With node 11 undefined, the mean is (4 + ... + 10)
    // / 7 = 7, so undefined values must be left out of the divisor as well as the sum.
    std::vector<double> nodeValues = Ramp(12, 0.0);
    nodeValues[11] = DBL_MAX;
    // Eight corners per hexahedron put the second one at positions 8 to 15. Position 8 is its
    // corner 0, which is node 4, and position 15 is corner 7, which is node 11; the reported node
    // is the part's node, not the corner number.
    std::vector<double> elementNodeValues = Ramp(16, 100.0);
    elementNodeValues[8] = -5;
    // The second hexahedron's faces occupy positions 6 to 11. An entry of 1e308 already counts as
    // undefined for scalars, which leaves five faces and a mean of 42 / 5 = 8.4.
    std::vector<double> faceValues = Ramp(12, 0.0);
    faceValues[9] = 1e308;
    const Case cases[] = {
        {"nodes of the second hexahedron", hexa.get(), KWFEM_RESMAPPING_NODES, nodeValues, 1, 7, 4, 10, 4, 10},
        {"element nodes of the second hexahedron", hexa.get(), KWFEM_RESMAPPING_ELEMENT_NODES, elementNodeValues, 1,
         (-5 + 109 + 110 + 111 + 112 + 113 + 114 + 115) / 8.0, -5, 115, 4, 11},
        {"faces of the second hexahedron", hexa.get(), KWFEM_RESMAPPING_ELEMENT_FACES, faceValues, 1,
         (6 + 7 + 8 + 10 + 11) / 5.0, 6, 11, -1, -1},
        {"nodes of a shell", shells.get(), KWFEM_RESMAPPING_NODES, {1, 2, 3, 4, 5, 6}, 1, 4, 2, 6, 1, 5},
        {"element nodes of a shell", shells.get(), KWFEM_RESMAPPING_ELEMENT_NODES, Ramp(8, 0.0), 1, 5.5, 4, 7, 1, 2},
        {"face of a shell", shells.get(), KWFEM_RESMAPPING_ELEMENT_FACES, {4, 9}, 1, 9, 9, 9, -1, -1},
    };
    // Operations 0, 1 and 2 are average, minimum and maximum; 3 is outside that set and gives
    // undefined. So do a null store and element 5, which neither two-element store holds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = Scalars(c.mapping, c.values);
        KWbool averaged = false;
        EXPECT_DOUBLE_EQ(r->GetElementValue(c.element, c.store, &averaged, 0, nullptr), c.average);
        EXPECT_TRUE(averaged);
        int node = 42;
        EXPECT_EQ(r->GetElementValue(c.element, c.store, nullptr, 1, &node), c.minimum);
        EXPECT_EQ(node, c.minimumNode);
        // Reset so that a node left over from the minimum query cannot pass for the answer of the
        // maximum query.
        node = 42;
        EXPECT_EQ(r->GetElementValue(c.element, c.store, nullptr, 2, &node), c.maximum);
        EXPECT_EQ(node, c.maximumNode);
        EXPECT_EQ(r->GetElementValue(c.element, c.store, nullptr, 3, nullptr), DBL_MAX);
        EXPECT_EQ(r->GetElementValue(c.element, nullptr, nullptr, 0, nullptr), DBL_MAX);
        EXPECT_EQ(r->GetElementValue(5, c.store, nullptr, 0, nullptr), DBL_MAX);
    }
}

// With no defined value to reduce, the result must be undefined rather than a zero sum or the
// start value of a minimum search, and the node argument keeps its 42.
TEST(KWDataPartResultEvaluation, NothingDefinedGivesUndefinedForEveryOp)
{
    auto store = TwoHexahedra();
    auto r = Scalars(KWFEM_RESMAPPING_NODES, std::vector<double>(12, DBL_MAX));
    for (int op = 0; op < 3; ++op) {
        int node = 42;
        EXPECT_EQ(r->GetElementValue(0, store.get(), nullptr, op, &node), DBL_MAX);
        EXPECT_EQ(node, 42);
    }
    auto unknown = Scalars(KWFEM_RESMAPPING_UNKNOWN, {1, 2});
    EXPECT_EQ(unknown->GetElementValue(0, store.get(), nullptr, 0, nullptr), DBL_MAX);
    auto empty = Scalars(KWFEM_RESMAPPING_NODES, {});
    KWbool averaged = false;
    EXPECT_EQ(empty->GetElementValue(0, store.get(), &averaged, 0, nullptr), DBL_MAX);
    // The flag follows from the mapping, not from success: a node-mapped element value counts as
    // averaged even when there was nothing to average.
    EXPECT_TRUE(averaged);
}

// The arrays here end in the middle of an element. Positions past the end count as undefined, so
// reductions use the values that are there and single lookups give DBL_MAX.
TEST(KWDataPartResultEvaluation, ShortValueArraysAreNeverReadPastTheirEnd)
{
    // Face values after a beam: the beam has none, so the shell's face value is
    // the first one.
    auto mixed =
        MakeStore({{KWFEM_BEAM, {0, 1}}, {KWFEM_SHELL, {0, 1, 2, 3}}, {KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}}});
    // The shell owns position 0 and the hexahedron positions 1 to 6, of which 1 to 3 exist. Its
    // face 2 reads position 1 + 2 = 3, while face 3 would need position 4.
    auto faces = Scalars(KWFEM_RESMAPPING_ELEMENT_FACES, {7, 1, 2, 3});
    EXPECT_EQ(faces->GetFaceValue(1, 0, mixed.get(), nullptr), 7);
    EXPECT_EQ(faces->GetFaceValue(2, 2, mixed.get(), nullptr), 3);
    EXPECT_EQ(faces->GetFaceValue(2, 3, mixed.get(), nullptr), DBL_MAX);
    // A shell has one face. Position 1 does exist but belongs to the hexahedron, so the face
    // number must be checked against the element and not just against the array length.
    EXPECT_EQ(faces->GetFaceValue(1, 1, mixed.get(), nullptr), DBL_MAX);
    EXPECT_EQ(faces->GetFaceValue(1, 255, mixed.get(), nullptr), DBL_MAX);
    EXPECT_EQ(faces->GetElementValue(0, mixed.get(), nullptr, 0, nullptr), DBL_MAX);
    EXPECT_EQ(faces->GetElementValue(2, mixed.get(), nullptr, 2, nullptr), 3);

    auto hexa = TwoHexahedra();
    // Ten values reach only corners 0 and 1 of the second hexahedron, at positions 8 and 9. Face 0
    // contains both and averages to 8.5; face 1 contains neither and is undefined.
    auto elementNodes = Scalars(KWFEM_RESMAPPING_ELEMENT_NODES, Ramp(10, 0.0));
    EXPECT_EQ(elementNodes->GetElementValue(1, hexa.get(), nullptr, 2, nullptr), 9);
    EXPECT_EQ(elementNodes->GetElementNodeValue(1, 2, hexa.get(), nullptr), DBL_MAX);
    EXPECT_EQ(elementNodes->GetFaceValue(1, 0, hexa.get(), nullptr), 8.5);
    EXPECT_EQ(elementNodes->GetFaceValue(1, 1, hexa.get(), nullptr), DBL_MAX);

    // Six values cover nodes 4 and 5 of the second hexahedron, giving (4 + 5) / 2 = 4.5. Its
    // corner 4 is node 8, which has no value.
    auto nodes = Scalars(KWFEM_RESMAPPING_NODES, Ramp(6, 0.0));
    EXPECT_EQ(nodes->GetElementValue(1, hexa.get(), nullptr, 0, nullptr), 4.5);
    EXPECT_EQ(nodes->GetElementNodeValue(1, 4, hexa.get(), nullptr), DBL_MAX);
}

// A face value under these mappings is the mean over the corners of that face. The expected means
// take the corners from the element type table, so the test does not repeat the table's corner
// order.
TEST(KWDataPartResultEvaluation, FaceValuesUnderNodeAndElementNodeMappings)
{
    auto hexa = TwoHexahedra();
    const KWElementFace& face = KWElementTypeTable[KWFEM_HEXAHEDRON].faces[1];
    double nodeMean = 0.0;
    double elementNodeMean = 0.0;
    // Corner c of the second hexahedron is node 4 + c and element-node position 8 + c. Both ramps
    // start at 0, so each value equals its position and the two means differ by 4.
    for (int k = 0; k < face.numNodes; ++k) {
        nodeMean += 4 + face.nodes[k];
        elementNodeMean += 8 + face.nodes[k];
    }
    nodeMean /= face.numNodes;
    elementNodeMean /= face.numNodes;

    KWbool averaged = false;
    auto nodes = Scalars(KWFEM_RESMAPPING_NODES, Ramp(12, 0.0));
    EXPECT_DOUBLE_EQ(nodes->GetFaceValue(1, 1, hexa.get(), &averaged), nodeMean);
    EXPECT_TRUE(averaged);
    EXPECT_EQ(nodes->GetFaceValue(1, 6, hexa.get(), nullptr), DBL_MAX);
    EXPECT_EQ(nodes->GetFaceValue(1, 255, hexa.get(), nullptr), DBL_MAX);

    averaged = false;
    auto elementNodes = Scalars(KWFEM_RESMAPPING_ELEMENT_NODES, Ramp(16, 0.0));
    EXPECT_DOUBLE_EQ(elementNodes->GetFaceValue(1, 1, hexa.get(), &averaged), elementNodeMean);
    EXPECT_TRUE(averaged);

    auto shells = TwoShells();
    // The second shell's corners are nodes 1, 4, 5 and 2. Node 4 is undefined, so the face mean
    // divides by three.
    auto shellNodes = Scalars(KWFEM_RESMAPPING_NODES, {0, 10, 20, 30, DBL_MAX, 50});
    EXPECT_EQ(shellNodes->GetFaceValue(1, 0, shells.get(), nullptr), (10 + 50 + 20) / 3.0);
}

// Compares direct lookups, which leave the averaged flag false, with values that had to be derived
// from another mapping, which set it.
TEST(KWDataPartResultEvaluation, NodeAndElementNodeValues)
{
    auto shells = TwoShells();
    KWbool averaged = true;
    auto nodes = Scalars(KWFEM_RESMAPPING_NODES, {0, 10, 20, 30, 40, 50});
    EXPECT_EQ(nodes->GetNodeValue(4, &averaged), 40);
    EXPECT_FALSE(averaged);
    EXPECT_EQ(nodes->GetNodeValue(6, nullptr), DBL_MAX);
    averaged = true;
    // Corner 1 of the second shell is node 4, so the value is looked up through the connectivity.
    EXPECT_EQ(nodes->GetElementNodeValue(1, 1, shells.get(), &averaged), 40);
    EXPECT_FALSE(averaged);
    // A node-mapped result computes no node-averaged values.
    nodes->ComputeNodeAveragedValues(shells.get(), 6);
    EXPECT_EQ(nodes->GetNodeAveragedValues(), nullptr);

    averaged = true;
    auto elementNodes = Scalars(KWFEM_RESMAPPING_ELEMENT_NODES, Ramp(8, 0.0));
    // Position 4 + 3 = 7, after the four corners of the first shell. Corner 4 does not exist on a
    // shell and is undefined.
    EXPECT_EQ(elementNodes->GetElementNodeValue(1, 3, shells.get(), &averaged), 7);
    EXPECT_FALSE(averaged);
    EXPECT_EQ(elementNodes->GetElementNodeValue(1, 4, shells.get(), nullptr), DBL_MAX);
    EXPECT_EQ(elementNodes->GetElementNodeValue(2, 0, shells.get(), nullptr), DBL_MAX);
    EXPECT_EQ(elementNodes->GetElementNodeValue(0, 0, nullptr, nullptr), DBL_MAX);

    averaged = false;
    auto elements = Scalars(KWFEM_RESMAPPING_ELEMENT, {5, 7});
    // An element-mapped result has no node value until the averages are computed. Afterwards node
    // 1, shared by both shells, gives (5 + 7) / 2 = 6.
    EXPECT_EQ(elements->GetNodeValue(1, &averaged), DBL_MAX);
    EXPECT_TRUE(averaged);
    elements->ComputeNodeAveragedValues(shells.get(), 6);
    EXPECT_EQ(elements->GetNodeValue(1, nullptr), 6);
    averaged = false;
    EXPECT_EQ(elements->GetElementNodeValue(1, 1, shells.get(), &averaged), 7);
    EXPECT_TRUE(averaged);
}

// Each node averages the contributions of the elements that touch it, and the averaged range is
// brought up to date in the same call.
TEST(KWDataPartResultEvaluation, NodeAveragingPerMapping)
{
    auto shells = TwoShells();
    auto elements = Scalars(KWFEM_RESMAPPING_ELEMENT, {5, 7});
    elements->ComputeNodeAveragedValues(shells.get(), 6);
    // Nodes 1 and 2 belong to both shells and get 6; the others keep the value of their single
    // shell. The maximum 7 occurs at nodes 4 and 5, and the range names the first.
    const double expected[] = {5, 6, 6, 5, 7, 7};
    ASSERT_EQ(elements->GetNumNodeAveragedValues(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(elements->GetNodeAveragedValue(i), expected[i]) << i;
    EXPECT_EQ(elements->GetNodeAveragedRange().min, 5);
    EXPECT_EQ(elements->GetNodeAveragedRange().maxIndex, 4);

    // Element-node values stop after the first shell: the second's own nodes
    // stay undefined, the shared ones keep the first shell's values.
    auto elementNodes = Scalars(KWFEM_RESMAPPING_ELEMENT_NODES, {1, 2, 3, 4});
    elementNodes->ComputeNodeAveragedValues(shells.get(), 6);
    const double partial[] = {1, 2, 3, 4, DBL_MAX, DBL_MAX};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(elementNodes->GetNodeAveragedValue(i), partial[i]) << i;

    // Face values of two hexahedra: the shared face's nodes see one face of
    // each element, so every node averages the faces it lies on.
    auto hexa = TwoHexahedra();
    // Node 5 lies on three faces of each hexahedron, so its average is (3 * 1 + 3 * 4) / 6 = 2.5.
    // Nodes 0 and 11 touch one hexahedron each.
    std::vector<double> faceValues(12, 1.0);
    for (int f = 6; f < 12; ++f)
        faceValues[static_cast<size_t>(f)] = 4.0;
    auto faces = Scalars(KWFEM_RESMAPPING_ELEMENT_FACES, faceValues);
    faces->ComputeNodeAveragedValues(hexa.get(), 12);
    EXPECT_EQ(faces->GetNodeAveragedValue(0), 1);
    EXPECT_EQ(faces->GetNodeAveragedValue(5), 2.5);
    EXPECT_EQ(faces->GetNodeAveragedValue(11), 4);

    // No values, no nodes or no elements: no node-averaged values.
    auto empty = Scalars(KWFEM_RESMAPPING_ELEMENT, {});
    empty->ComputeNodeAveragedValues(shells.get(), 6);
    EXPECT_EQ(empty->GetNodeAveragedValues(), nullptr);
    // This result still holds the averages computed above, so a null array here shows that a call
    // without nodes drops the old ones.
    elements->ComputeNodeAveragedValues(shells.get(), 0);
    EXPECT_EQ(elements->GetNodeAveragedValues(), nullptr);
    elements->ComputeNodeAveragedValues(nullptr, 6);
    EXPECT_EQ(elements->GetNodeAveragedValues(), nullptr);
    EXPECT_EQ(elements->GetNodeAveragedRange().minIndex, -1);
}

TEST(KWDataPartResultEvaluation, NodeAveragingSkipsConnectivityOutsideThePart)
{
    // Node 9 and node -3 do not exist in a part of six nodes.
    auto store = MakeStore({{KWFEM_SHELL, {0, 1, 9, 3}}, {KWFEM_SHELL, {1, 4, 5, -3}}});
    auto elements = Scalars(KWFEM_RESMAPPING_ELEMENT, {5, 7});
    elements->ComputeNodeAveragedValues(store.get(), 6);
    // Node 2 appears in neither shell and stays undefined, while the valid nodes of both shells
    // are averaged as usual.
    const double expected[] = {5, 6, DBL_MAX, 5, 7, 7};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(elements->GetNodeAveragedValue(i), expected[i]) << i;

    // Skipping a bad node must not shift the corners after it. The second shell still starts at
    // position 4 with value 5, so node 1 gets (2 + 5) / 2 = 3.5.
    auto elementNodes = Scalars(KWFEM_RESMAPPING_ELEMENT_NODES, Ramp(8, 1.0));
    elementNodes->ComputeNodeAveragedValues(store.get(), 6);
    EXPECT_EQ(elementNodes->GetNodeAveragedValue(1), 3.5);

    auto faces = Scalars(KWFEM_RESMAPPING_ELEMENT_FACES, {5, 7});
    faces->ComputeNodeAveragedValues(store.get(), 6);
    EXPECT_EQ(faces->GetNodeAveragedValue(1), 6);
    EXPECT_EQ(faces->GetNodeAveragedValue(2), DBL_MAX);

    // Element mapping with fewer values than elements.
    auto shortValues = Scalars(KWFEM_RESMAPPING_ELEMENT, {5});
    // The second shell has no value and contributes nothing: node 4 stays undefined and the shared
    // node 1 takes 5 from the first shell alone.
    shortValues->ComputeNodeAveragedValues(store.get(), 6);
    EXPECT_EQ(shortValues->GetNodeAveragedValue(4), DBL_MAX);
    EXPECT_EQ(shortValues->GetNodeAveragedValue(1), 5);
}

// Vectors are averaged per component but compared by length. The test also reuses one value array
// under another mapping and covers the cases where vector averages are dropped, kept or filled
// with undefined.
TEST(KWDataPartResultEvaluation, VectorElementValuesAndAveraging)
{
    auto shells = TwoShells();
    Held<KWDataPartVectorResult> r;
    r->SetMapping(KWFEM_RESMAPPING_NODES);
    KWVectorArray* values = new KWVectorArray();
    values->Add(KWVector(9, 9, 9));
    values->Add(KWVector(0, 3, 4));
    values->Add(KWVector(1, 0, 0));
    values->Add(KWVector(9, 9, 9));
    values->Add(KW_VECTOR_UNDEFINED);
    values->Add(KWVector(0, 0, 2));
    r->SetValues(values);
    KWbool averaged = false;
    // Nodes 1, 5 and 2 are defined and node 4 is not, so the sum (1, 3, 6) is divided by three.
    // The lengths are 5, 2 and 1, which puts the minimum at node 2 and the maximum at node 1.
    EXPECT_EQ(r->GetElementValue(1, shells.get(), &averaged, 0, nullptr), KWVector(1.0 / 3.0, 1.0, 2.0));
    EXPECT_TRUE(averaged);
    int node = 42;
    EXPECT_EQ(r->GetElementValue(1, shells.get(), nullptr, 1, &node), KWVector(1, 0, 0));
    EXPECT_EQ(node, 2);
    EXPECT_EQ(r->GetElementValue(1, shells.get(), nullptr, 2, &node), KWVector(0, 3, 4));
    EXPECT_EQ(node, 1);
    EXPECT_EQ(r->GetElementValue(1, shells.get(), nullptr, 9, nullptr), KW_VECTOR_UNDEFINED);

    // The array is unchanged but now read per element: entry 0 belongs to the first shell, entry 1
    // to the second.
    r->SetMapping(KWFEM_RESMAPPING_ELEMENT);
    EXPECT_EQ(r->GetElementValue(1, shells.get(), &averaged, 1, nullptr), KWVector(0, 3, 4));
    EXPECT_FALSE(averaged);
    EXPECT_TRUE(r->ComputeNodeAveragedValues(shells.get(), 6));
    ASSERT_EQ(r->GetNumNodeAveragedValues(), 6);
    // Mean of (9, 9, 9) and (0, 3, 4) at a shared node. Nodes 4 and 5 see only the second vector,
    // whose length 5 is the smallest, and node 4 comes first.
    EXPECT_EQ(r->GetNodeAveragedValues()->Get(1), KWVector(4.5, 6, 6.5));
    EXPECT_EQ(r->GetNodeAveragedValues()->Get(4), KWVector(0, 3, 4));
    EXPECT_EQ(r->GetNodeAveragedRange().min, 5);
    EXPECT_EQ(r->GetNodeAveragedRange().minIndex, 4);

    // An empty value array gives one undefined vector per node.
    r->SetMapping(KWFEM_RESMAPPING_ELEMENT_NODES);
    // Scalars behave differently here: an empty scalar array leaves no node-averaged array at all.
    r->SetValues(new KWVectorArray());
    EXPECT_TRUE(r->ComputeNodeAveragedValues(shells.get(), 6));
    ASSERT_EQ(r->GetNumNodeAveragedValues(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(r->GetNodeAveragedValues()->Get(i), KW_VECTOR_UNDEFINED);
    EXPECT_EQ(r->GetNodeAveragedRange().minIndex, -1);

    // Without a value array the node-averaged vectors stay.
    r->SetValues(static_cast<KWVectorArray*>(nullptr));
    EXPECT_TRUE(r->ComputeNodeAveragedValues(shells.get(), 6));
    EXPECT_EQ(r->GetNumNodeAveragedValues(), 6);
    // Gives the result a value array again. With values present, a null store drops the averages,
    // and the call still reports success.
    r->SetNumValues(1);
    EXPECT_TRUE(r->ComputeNodeAveragedValues(nullptr, 6));
    EXPECT_EQ(r->GetNodeAveragedValues(), nullptr);
}

} // namespace
} // namespace kw_data_part_result_evaluation_test
