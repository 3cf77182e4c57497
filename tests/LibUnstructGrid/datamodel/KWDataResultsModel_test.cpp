/*
 * Runs model-wide results against a small three-slot geometry and compares the outcome with
 * hand-computed numbers. Results and geometry are matched by position: entry i of a result belongs
 * to slot i of the geometry, and either side may be empty or longer than the other. The first test
 * spreads element values to nodes and then unites the part ranges. The second displaces copies of
 * the geometry's nodes, rescales them, and follows the range and bounding box. Scaling comes
 * before the range computation, because the stored range does not follow by itself.
 */
#include "KWDataResults.h"

#include "KWNodes.h"
#include "KWODataFEMGeometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace kw_data_results_model_test {
namespace {

// Keeps one reference for the length of a scope, so the object goes away even when an ASSERT
// leaves the test early. Copying is disabled because a copied holder would release the same
// reference twice.
template <class T>
struct Owned {
    explicit Owned(T* object) : p(object) { p->AddRef(); }
    ~Owned() { p->Release(); }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    T* operator->() const { return p; }
    T* p;
};

KWNodes* NodesOf(const std::vector<KWVector>& points)
{
    KWNodes* nodes = new KWNodes();
    for (const KWVector& p : points)
        nodes->AddNode(p);
    return nodes;
}

// Builds a part whose elements all have one type. Element numbers are positions in the point list,
// starting at 0. The node and element stores are handed to the part without a reference being
// taken here, so they live and die with it.
KWDataFEMPart* MakePart(int id, const std::vector<KWVector>& points, int type,
                        const std::vector<std::vector<int>>& elems)
{
    KWDataFEMPart* part = new KWDataFEMPart();
    part->SetID(id);
    part->SetNodes(NodesOf(points));
    KWDataFEMElements* store = new KWDataFEMElements();
    for (const std::vector<int>& e : elems)
        store->AddElement(type, e.data(), static_cast<int>(e.size()), -1, -1);
    part->SetElements(store);
    return part;
}

// Part 0: one hexahedron on the unit cube; part 1: two shells sharing nodes
// 1 and 2; slot 2 empty.
KWDataFEMGeometry* MakeGeometry()
{
    KWDataFEMGeometry* geometry = new KWDataFEMGeometry();
    geometry->AddPart(MakePart(10,
                               {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                               KWFEM_HEXAHEDRON, {{0, 1, 2, 3, 4, 5, 6, 7}}));
    geometry->AddPart(MakePart(20, {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}, {2, 0, 5}, {2, 1, 5}}, KWFEM_SHELL,
                               {{0, 1, 2, 3}, {1, 4, 5, 2}}));
    geometry->AddPart(nullptr);
    return geometry;
}

// Makes one value per element, in element order. The returned object has no reference yet; the
// container it is added to takes the first one.
KWDataPartScalarResult* ElementScalars(const std::vector<double>& values)
{
    KWDataPartScalarResult* part = new KWDataPartScalarResult();
    part->SetMapping(KWFEM_RESMAPPING_ELEMENT);
    KWRealArray* array = new KWRealArray();
    for (double v : values)
        array->Add(v);
    part->SetValues(array);
    return part;
}

// Averaging works slot by slot: a node receives the mean of the values of the elements that use
// it. Slots without geometry get no averaged array.
TEST(KWDataResultsModel, NodeAveragingPerGeometryPart)
{
    Owned<KWDataFEMGeometry> geometry(MakeGeometry());
    Owned<KWDataScalarResult> result(new KWDataScalarResult());
    result->SetResultID(KWIntCoord2D(3, 0));
    result->AddPart(ElementScalars({-2}));
    result->AddPart(ElementScalars({5, 7}));
    // This entry has a value, but the geometry's slot 2 is empty, so there are no elements to
    // average over and its averaged array stays null.
    result->AddPart(ElementScalars({1}));
    // A fourth entry beyond the geometry's parts is left alone.
    result->AddPart(ElementScalars({9}));
    EXPECT_EQ(result->GetResultID(), KWIntCoord2D(3, 0));
    result->ComputeNodeAveragedValues(geometry.p);
    EXPECT_EQ(result->GetPart(0)->GetNumNodeAveragedValues(), 8);
    ASSERT_EQ(result->GetPart(1)->GetNumNodeAveragedValues(), 6);
    // Node 1 belongs to both shells, so it gets (5 + 7) / 2 = 6.
    EXPECT_EQ(result->GetPart(1)->GetNodeAveragedValue(1), 6);
    EXPECT_EQ(result->GetPart(2)->GetNodeAveragedValues(), nullptr);
    EXPECT_EQ(result->GetPart(3)->GetNodeAveragedValues(), nullptr);

    // The range for nodes is taken from the averaged values. Minimum -2 comes from the hexahedron.
    // Maximum 7 sits on nodes 4 and 5, which only the second shell uses, and the first of them
    // supplies the index 4.
    const KWRealIndexedRange averaged = result->GetRangeForMapping(KWFEM_RESMAPPING_NODES);
    EXPECT_EQ(averaged.min, -2);
    EXPECT_EQ(averaged.max, 7);
    EXPECT_EQ(averaged.maxIndex, 4);
    // The plain range still unites the element values of all entries, including the 9 that has no
    // geometry part.
    EXPECT_EQ(result->GetRange().max, 9);

    Owned<KWDataVectorResult> vectors(new KWDataVectorResult());
    KWDataPartVectorResult* part = new KWDataPartVectorResult();
    part->SetMapping(KWFEM_RESMAPPING_ELEMENT);
    KWVectorArray* values = new KWVectorArray();
    values->Add(KWVector(0, 0, 1));
    values->Add(KWVector(0, 0, 3));
    part->SetValues(values);
    // The empty entry keeps the positions aligned: the vectors must land in slot 1, beside the two
    // shells. It is skipped without making the call fail.
    vectors->AddPart(nullptr);
    vectors->AddPart(part);
    EXPECT_TRUE(vectors->ComputeNodeAveragedValues(geometry.p));
    ASSERT_EQ(part->GetNumNodeAveragedValues(), 6);
    // Vectors are averaged by component: node 2 is shared, so z becomes (1 + 3) / 2 = 2.
    EXPECT_EQ(part->GetNodeAveragedValues()->Get(2), KWVector(0, 0, 2));
}

// The matrix list is checked on its own and plays no part in the displacement numbers below, which
// come from the geometry, the vectors and the scale factor.
TEST(KWDataResultsModel, TwoPartsWithATransformationAndRescaledDisplacements)
{
    Owned<KWDataFEMGeometry> geometry(MakeGeometry());

    Owned<KWDataTransformations> transformations(new KWDataTransformations());
    // Sizing the list fills it with identity matrices, so entry 0 can be checked without having
    // been set.
    transformations->SetNumTransformations(geometry->GetNumParts());
    // Part 1 lifted by 5 along z.
    const double values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    KWMatrix4 lift;
    lift.SetFromArray(values);
    transformations->SetTransformation(1, lift);
    EXPECT_TRUE(transformations->GetTransformation(0)->IsIdentity());
    EXPECT_EQ(*transformations->GetTransformation(1), lift);

    // Displacement vectors: the hexahedron's top moves up by 1, the shells
    // move along x by their node number.
    Owned<KWDataVectorResult> vectors(new KWDataVectorResult());
    KWDataPartVectorResult* hexVectors = new KWDataPartVectorResult();
    KWVectorArray* hexValues = new KWVectorArray();
    for (int i = 0; i < 8; ++i)
        hexValues->Add(KWVector(0, 0, i < 4 ? 0 : 1));
    hexVectors->SetValues(hexValues);
    KWDataPartVectorResult* shellVectors = new KWDataPartVectorResult();
    KWVectorArray* shellValues = new KWVectorArray();
    for (int i = 0; i < 6; ++i)
        shellValues->Add(KWVector(i, 0, 0));
    shellVectors->SetValues(shellValues);
    vectors->AddPart(hexVectors);
    vectors->AddPart(shellVectors);

    Owned<KWDataDisplacements> displacements(new KWDataDisplacements());
    for (int p = 0; p < 2; ++p) {
        KWDataPartDisplacements* part = new KWDataPartDisplacements();
        // The nodes are copied because scaling overwrites them, while the geometry's own nodes
        // must stay as the undeformed reference.
        part->SetNodes(new KWNodes(*geometry->GetPart(p)->GetNodes()));
        displacements->AddPart(part);
    }
    // An entry without nodes, opposite the empty geometry slot; scaling, range and box all have to
    // pass over it.
    displacements->AddPart(new KWDataPartDisplacements());

    // New position = geometry position + factor * vector. Hexahedron node 6 goes from z = 1 to 1 +
    // 2 * 1 = 3; shell node 5 has the longest vector, 5, which gives the range maximum 2 * 5 = 10.
    displacements->ApplyScaleFactor(geometry.p, vectors.p, 2.0);
    displacements->ComputeRange(geometry.p, true);
    EXPECT_EQ(displacements->GetRange().min, 0);
    EXPECT_EQ(displacements->GetRange().max, 10);
    EXPECT_EQ(displacements->GetRange().maxIndex, 5);
    EXPECT_EQ(displacements->GetPart(0)->GetNodes()->GetCoordinate(6), KWVector(1, 1, 3));

    // Rescaled from the stored factor without the vectors.
    displacements->ApplyScaleFactor(geometry.p, nullptr, 0.5);
    EXPECT_EQ(displacements->GetPart(0)->GetScaleFactor(), 0.5);
    // The current offset is multiplied by new factor / old factor: the offset 2 in z becomes 2 *
    // 0.5 / 2 = 0.5, hence 1.5. Shell node 5 likewise goes from x = 2 + 10 to 2 + 2.5.
    EXPECT_EQ(displacements->GetPart(0)->GetNodes()->GetCoordinate(6), KWVector(1, 1, 1.5));
    EXPECT_EQ(displacements->GetPart(1)->GetNodes()->GetCoordinate(5), KWVector(4.5, 1, 5));
    // The model range follows only when recomputed.
    EXPECT_EQ(displacements->GetRange().max, 10);
    // With false the range found before the rescale is kept; with true it is worked out again and
    // drops to 5 * 0.5 = 2.5.
    displacements->ComputeRange(geometry.p, false);
    EXPECT_EQ(displacements->GetRange().max, 10);
    displacements->ComputeRange(geometry.p, true);
    EXPECT_EQ(displacements->GetRange().max, 2.5);

    KWBoundingBox box;
    ASSERT_TRUE(displacements->GetBoundingBox(&box));
    EXPECT_EQ(box.m_min, KWVector(0, 0, 0));
    // The box encloses the displaced nodes of both parts: x reaches 4.5 at shell node 5, and z = 5
    // is the plane of the shells.
    EXPECT_EQ(box.m_max, KWVector(4.5, 1, 5));

    // Fewer geometry parts than entries: the later entries are left alone.
    Owned<KWDataFEMGeometry> smaller(new KWDataFEMGeometry());
    smaller->AddPart(MakePart(10, {{0, 0, 0}}, KWFEM_POINT, {{0}}));
    displacements->ApplyScaleFactor(smaller.p, nullptr, 1.0);
    displacements->ComputeRange(smaller.p, true);
    // Entry 1 has no partner in the smaller geometry, so it keeps the factor of the earlier call.
    EXPECT_EQ(displacements->GetPart(1)->GetScaleFactor(), 0.5);
}

} // namespace
} // namespace kw_data_results_model_test
