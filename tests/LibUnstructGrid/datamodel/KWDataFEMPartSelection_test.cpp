#include "KWODataFEMGeometry.h"

#include "KWBoundingBox.h"
#include "KWNodes.h"
#include "KWOBBTree.h"
#include "KWODataSet.h"
#include "KWPartitioner.h"

#include "KWDataFEMPartTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kw_data_fem_part_selection_test {
namespace {

using namespace femparttest;

// Three unit hexahedra in a row along x (x = 0 .. 3), a quad on the end
// face x = 3 and a beam from (3, 0, 0) to (5, 0.5, 0.5).
int GridNode(int x, int y, int z)
{
    return 4 * x + 2 * y + z;
}

std::vector<KWVector> RowPoints(double dx = 0.0)
{
    std::vector<KWVector> points;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            for (int z = 0; z < 2; ++z)
                points.push_back(KWVector(x + dx, y, z));
    points.push_back(KWVector(5 + dx, 0.5, 0.5));
    return points;
}

KWDataFEMElements* RowElements()
{
    std::vector<TestElement> elements;
    for (int x = 0; x < 3; ++x) {
        elements.push_back({KWFEM_HEXAHEDRON,
                            {GridNode(x, 0, 0), GridNode(x + 1, 0, 0), GridNode(x + 1, 1, 0), GridNode(x, 1, 0),
                             GridNode(x, 0, 1), GridNode(x + 1, 0, 1), GridNode(x + 1, 1, 1), GridNode(x, 1, 1)},
                            -1});
    }
    elements.push_back({KWFEM_QUAD, {GridNode(3, 0, 0), GridNode(3, 1, 0), GridNode(3, 1, 1), GridNode(3, 0, 1)}, -1});
    elements.push_back({KWFEM_BEAM, {GridNode(3, 0, 0), 16}, -1});
    return MakeElements(elements);
}

struct Row {
    explicit Row(int id = 5) : nodes(MakeNodes(RowPoints())), elements(RowElements()), part(new KWDataFEMPart())
    {
        part->SetID(id);
        part->SetNodes(nodes.get());
        part->SetElements(elements.get());
    }
    Held<KWNodes> nodes;
    Held<KWDataFEMElements> elements;
    Held<KWDataFEMPart> part;
};

// Region x >= at, accepting only the positive side.
KWPartitionerPlanes HalfSpace(double at)
{
    KWPartitionerPlanes planes;
    KWPartitionerPlane plane;
    plane.SetPlane(KWPlane(1, 0, 0, -at));
    plane.SetAcceptMask(KW_PARTITION_POSITIVE);
    planes.AddPlane(plane);
    return planes;
}

// A partitioner of another kind: accepts polygons and point sets whose
// points all have x >= limit, and records the polygon sizes it is asked.
class XLimitPartitioner : public KWPartitioner {
public:
    explicit XLimitPartitioner(double limit) : m_limit(limit) {}
    KWPartitioner* Clone() const override { return new XLimitPartitioner(*this); }
    void Transform(const KWMatrix4&) override {}
    KWbool IsPointAccepted(const KWVector& p) const override { return p.x >= m_limit; }
    KWbool IsPointSetAccepted(const KWVectorArray& points) const override
    {
        for (int i = 0; i < points.GetNum(); ++i)
            if (!IsPointAccepted(points[i]))
                return false;
        return points.GetNum() > 0;
    }
    KWbool IsPolygonAccepted(const KWVectorArray& coordinates, const int* indices, int n) const override
    {
        m_sizes.push_back(n);
        for (int i = 0; i < n; ++i)
            if (indices[i] < 0 || indices[i] >= coordinates.GetNum() || !IsPointAccepted(coordinates[indices[i]]))
                return false;
        return n > 0;
    }
    KWbool IsPolygonOutlineAccepted(const KWVectorArray& coordinates, const int* indices, int n) const override
    {
        return IsPolygonAccepted(coordinates, indices, n);
    }
    mutable std::vector<int> m_sizes;

private:
    double m_limit;
};

std::vector<int> Indices(const KWDataSet& set)
{
    std::vector<int> v;
    for (const KWDataSetItem& item : set.GetItems())
        v.push_back(item.index);
    return v;
}

TEST(KWDataFEMPartSelection, PlanesSelectTouchingElementsWithoutChangingThePartitioner)
{
    Row row;
    const KWPartitionerPlanes planes = HalfSpace(1.5);
    Held<KWDataSet> set(new KWDataSet());
    ASSERT_TRUE(row.part->SelectElements(&planes, set.get()));
    // Hexahedron 0 lies wholly on the negative side; hexahedron 1 crosses.
    EXPECT_EQ(Indices(*set.get()), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(set->GetItem(0)->GetPartID(), KWFEMPartID(-1, 5));
    EXPECT_EQ(planes.GetPlane(0).GetAcceptMask(), KW_PARTITION_POSITIVE);

    // A second run with the same partitioner selects the same elements.
    Held<KWDataSet> again(new KWDataSet());
    row.part->SelectElements(&planes, again.get());
    EXPECT_EQ(Indices(*again.get()), Indices(*set.get()));

    // The box of the nodes lies on the negative side: nothing at all.
    const KWPartitionerPlanes beyond = HalfSpace(10);
    Held<KWDataSet> none(new KWDataSet());
    EXPECT_TRUE(row.part->SelectElements(&beyond, none.get()));
    EXPECT_EQ(none->GetNumItems(), 0);

    // The same part moved by the given node set.
    Held<KWNodes> moved(MakeNodes(RowPoints(-1.0)));
    Held<KWDataSet> shifted(new KWDataSet());
    row.part->SelectElements(&planes, shifted.get(), nullptr, 0, 0, moved.get());
    EXPECT_EQ(Indices(*shifted.get()), (std::vector<int>{2, 3, 4}));

    // Without coordinates there is neither a box nor an element to accept.
    Held<KWNodes> empty(new KWNodes());
    Held<KWDataSet> nothing(new KWDataSet());
    EXPECT_TRUE(row.part->SelectElements(&planes, nothing.get(), nullptr, 0, 0, empty.get()));
    EXPECT_EQ(nothing->GetNumItems(), 0);
}

TEST(KWDataFEMPartSelection, OtherPartitionersTestFacesAndSmallElementsAsPolygons)
{
    Row row;
    const XLimitPartitioner partitioner(1.5);
    Held<KWDataSet> set(new KWDataSet());
    ASSERT_TRUE(row.part->SelectElements(&partitioner, set.get()));
    // Hexahedron 1 has its face at x = 2 wholly beyond the limit.
    EXPECT_EQ(Indices(*set.get()), (std::vector<int>{1, 2, 3, 4}));
    // Hexahedra are tested face by face, the beam as its two nodes.
    EXPECT_EQ(std::count(partitioner.m_sizes.begin(), partitioner.m_sizes.end(), 8), 0);
    EXPECT_EQ(partitioner.m_sizes.back(), 2);
    // Hexahedron 0: six faces; hexahedron 1: up to its face 3 (x = 2);
    // hexahedron 2: its first face; quad; beam.
    EXPECT_EQ(partitioner.m_sizes.size(), 6u + 4u + 1u + 1u + 1u);

    // Visibility: element e takes part when (visibility[e] & 3) == 1.
    const XLimitPartitioner all(-100);
    const KWubyte visibility[5] = {1, 3, 5, 0, 1};
    Held<KWDataSet> visible(new KWDataSet());
    row.part->SelectElements(&all, visible.get(), visibility, 3, 1, nullptr);
    EXPECT_EQ(Indices(*visible.get()), (std::vector<int>{0, 2, 4}));
}

TEST(KWDataFEMPartSelection, GeometrySelectsPartByPartWithItsIds)
{
    Row first(5);
    Row second(6);
    Held<KWDataFEMPart> bare(new KWDataFEMPart());
    bare->SetID(7);
    Held<KWDataFEMGeometry> geometry(new KWDataFEMGeometry());
    geometry->SetID(3);
    geometry->AddPart(first.part.get());
    geometry->AddPart(nullptr);
    geometry->AddPart(bare.get());
    geometry->AddPart(second.part.get());

    const XLimitPartitioner all(-100);
    Held<KWDataSet> set(new KWDataSet());
    ASSERT_TRUE(geometry->SelectElements(&all, set.get()));
    ASSERT_EQ(set->GetNumItems(), 10);
    EXPECT_EQ(*set->GetItem(0), KWDataSetItem(3, 5, 0));
    EXPECT_EQ(*set->GetItem(9), KWDataSetItem(3, 6, 4));
    EXPECT_FALSE(geometry->SelectElements(&all, nullptr));
}

TEST(KWDataFEMPartTree, RebuildsOnlyForAnotherNodeSetOrChangedCounters)
{
    Row row;
    Held<KWNodes> other(MakeNodes(RowPoints(10.0)));
    EXPECT_EQ(row.part->GetAABBTree(), nullptr);

    ASSERT_TRUE(row.part->UpdateAABBTree(row.nodes.get()));
    KWAABBFEMElementsTree* tree = row.part->GetAABBTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->GetUseLeafGroups());
    EXPECT_EQ(tree->GetNumLeaves(), 5);
    KWBoundingBox box;
    ASSERT_TRUE(tree->GetBoundingBox(&box));
    EXPECT_EQ(box, KWBoundingBox(0, 0, 0, 5, 1, 1));
    EXPECT_EQ(row.nodes->GetRefCount(), 3);

    // A mark on the tree tells a rebuilt tree from the kept one.
    const auto mark = [&] { row.part->GetAABBTree()->SetLeafGroupThreshold(99); };
    const auto kept = [&] { return row.part->GetAABBTree()->GetLeafGroupThreshold() == 99; };
    mark();
    row.part->UpdateAABBTree(row.nodes.get());
    EXPECT_TRUE(kept());
    EXPECT_EQ(row.nodes->GetRefCount(), 3);

    row.part->IncrementNodesChangeCounter();
    row.part->UpdateAABBTree(row.nodes.get());
    EXPECT_FALSE(kept());
    mark();
    row.part->IncrementElementsChangeCounter();
    row.part->UpdateAABBTree(row.nodes.get());
    EXPECT_FALSE(kept());

    mark();
    row.part->UpdateAABBTree(other.get());
    EXPECT_FALSE(kept());
    EXPECT_EQ(row.nodes->GetRefCount(), 2);
    EXPECT_EQ(other->GetRefCount(), 2);
    ASSERT_TRUE(row.part->GetAABBTree()->GetBoundingBox(&box));
    EXPECT_EQ(box.m_min.x, 10.0);

    // Deleting keeps the reference; a new build over the same set reuses it.
    row.part->DeleteAABBTree();
    EXPECT_EQ(row.part->GetAABBTree(), nullptr);
    EXPECT_EQ(other->GetRefCount(), 2);
    row.part->UpdateAABBTree(other.get());
    ASSERT_NE(row.part->GetAABBTree(), nullptr);
    EXPECT_EQ(other->GetRefCount(), 2);

    // Replacing the element store drops the tree that reads it.
    Held<KWDataFEMElements> replacement(RowElements());
    row.part->SetElements(replacement.get());
    EXPECT_EQ(row.part->GetAABBTree(), nullptr);
}

TEST(KWDataFEMPartTree, PartReleasesTheTreeNodeSet)
{
    Held<KWNodes> nodes(MakeNodes(RowPoints()));
    Held<KWDataFEMElements> elements(RowElements());
    KWDataFEMPart* part = new KWDataFEMPart();
    part->AddRef();
    part->SetElements(elements.get());
    part->UpdateAABBTree(nodes.get());
    EXPECT_EQ(nodes->GetRefCount(), 2);
    part->Release();
    EXPECT_EQ(nodes->GetRefCount(), 1);
    EXPECT_EQ(elements->GetRefCount(), 1);
}

} // namespace
} // namespace kw_data_fem_part_selection_test
