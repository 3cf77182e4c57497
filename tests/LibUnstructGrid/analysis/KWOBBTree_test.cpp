/*
 * Exercises the box trees on inputs small enough to work out by hand: single boxes, the node
 * array, hierarchies over given boxes, and trees over hexahedral elements. BoxTree and HexGrid
 * supply the input. A tree is then switched to use leaf groups or not, built, and only after that
 * queried for points, overlaps or statistics, since the leaves and the root come into being in the
 * build. Overlap results arrive as two parallel node arrays, which IndexPairs turns into a set of
 * index pairs, so that answers found in a different order can be compared.
 */
#include "KWOBBTree.h"

#include "KWBoundingBox.h"
#include "KWElementType.h"
#include "KWMatrix4.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWVectorArray.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kwobb_tree_test {
namespace {

using Pairs = std::set<std::pair<int, int>>;

// A tree over given boxes (centre, half extents); leaf i is box i.
class BoxTree : public KWAABBTree {
public:
    explicit BoxTree(std::vector<KWAABBTreeBox> boxes) : m_boxes(std::move(boxes)) {}

    // Hands the build one heap-allocated leaf per box. With no boxes it leaves m_leaves and
    // m_numLeaves as they were, and the build then ends with a null root, as
    // EmptyTreeAnswersNothing checks. BoxTree has no destructor of its own, so freeing the array
    // and the leaves is left to the base class.
    void CreateLeaves() override
    {
        const int n = static_cast<int>(m_boxes.size());
        if (n < 1)
            return;
        m_leaves = new KWAABBTreeNode*[n];
        m_numLeaves = n;
        for (int i = 0; i < n; ++i) {
            KWAABBTreeNodeLeaf* leaf = new KWAABBTreeNodeLeaf;
            // The build reorders m_leaves, so the box number has to travel with the leaf.
            // LeafOrder and IndexPairs read it back from here.
            leaf->m_index = i;
            leaf->m_box = m_boxes[static_cast<size_t>(i)];
            m_leaves[i] = leaf;
        }
    }

    // Leaf order after the build (-1 for absorbed leaves).
    std::vector<int> LeafOrder() const
    {
        std::vector<int> order;
        // A leaf taken into a group leaves a null entry behind, so the pointer is tested before
        // the cast.
        for (int i = 0; i < m_numLeaves; ++i)
            order.push_back(m_leaves[i] ? static_cast<KWAABBTreeNodeLeaf*>(m_leaves[i])->m_index : -1);
        return order;
    }
    // Gives the root as a non-const pointer, so that a test can put it into a KWAABBTreeNodeArray.
    KWAABBTreeNode* Root() { return m_root; }

protected:
    // Looks the box up by the same index that CreateLeaves stores in m_index. The index is not
    // range-checked, so it must lie between 0 and the number of boxes less one.
    KWbool ComputeLeafBox(int index, KWAABBTreeBox* box) const override
    {
        *box = m_boxes[static_cast<size_t>(index)];
        return true;
    }

private:
    std::vector<KWAABBTreeBox> m_boxes;
};

KWAABBTreeBox Box(double cx, double cy, double cz, double hx = 0.5, double hy = 0.5, double hz = 0.5)
{
    KWAABBTreeBox box;
    box.m_center = KWVector(cx, cy, cz);
    box.m_halfExtents = KWVector(hx, hy, hz);
    return box;
}

// Unit cubes centred at x = 0, 1, .. n - 1. Neighbours share a face, for example cubes 0 and 1 at
// x = 0.5, so tests that count touching as overlap see them as pairs.
std::vector<KWAABBTreeBox> CubesAlongX(int n)
{
    std::vector<KWAABBTreeBox> boxes;
    for (int i = 0; i < n; ++i)
        boxes.push_back(Box(i, 0, 0));
    return boxes;
}

// Cuts the height line out of the statistics text, without its line break. The text must contain
// "Tree height:", because substr throws std::out_of_range when find has returned npos.
std::string HeightLine(const KWAABBTree& tree)
{
    KWString stats = tree.GetStatistics();
    const std::string text = stats.GetNarrowChars();
    const size_t at = text.find("Tree height:");
    return text.substr(at, text.find('\n', at) - at);
}

// A grid of unit hexahedra, nx * ny * nz, element (i, j, k) numbered
// i + nx (j + ny k), with its node set.
struct HexGrid {
    HexGrid(int nx, int ny, int nz, const KWVector& origin = KWVector())
        : nodes(new KWNodes()), elements(new KWDataFEMElements())
    {
        // The grid holds one reference on each object for its whole life and gives it back in the
        // destructor. The tests declare a grid before the trees that use it, so the trees are
        // destroyed first.
        nodes->AddRef();
        elements->AddRef();
        // Nodes are added with x running fastest, then y, then z. The node lambda below repeats
        // this order, so the two must change together. In a 4 x 3 x 2 grid, node (1, 1, 1) is 1 +
        // 5 * (1 + 4 * 1) = 26.
        for (int k = 0; k <= nz; ++k)
            for (int j = 0; j <= ny; ++j)
                for (int i = 0; i <= nx; ++i)
                    nodes->AddNode(origin + KWVector(i, j, k));
        const int n = nx * ny * nz;
        elements->Allocate(n, 8 * n, false, false, false, 0, false);
        elements->SetSingleElementType(KWFEM_HEXAHEDRON);
        auto node = [&](int i, int j, int k) { return i + (nx + 1) * (j + (ny + 1) * k); };
        int e = 0;
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i, ++e) {
                    // The four corners of the lower face in turn round the face, then the four
                    // above them in the same order.
                    const int hex[8] = {
                        node(i, j, k),     node(i + 1, j, k),     node(i + 1, j + 1, k),     node(i, j + 1, k),
                        node(i, j, k + 1), node(i + 1, j, k + 1), node(i + 1, j + 1, k + 1), node(i, j + 1, k + 1)};
                    // Each hexahedron uses exactly 8 node indices, so element e starts at 8 * e,
                    // which matches the 8 * n indices allocated above.
                    elements->SetElementStart(e, 8 * e);
                    elements->SetElementNodes(e, 8, hex);
                }
        elements->SetNumElements(n);
    }
    ~HexGrid()
    {
        elements->Release();
        nodes->Release();
    }
    // A copy would share both pointers without adding references, and the two destructors would
    // then release the same objects twice.
    HexGrid(const HexGrid&) = delete;
    HexGrid& operator=(const HexGrid&) = delete;

    KWNodes* nodes;
    KWDataFEMElements* elements;
};

// Element tree whose leaf test is the box test itself, writing the other
// leaf's carried centre, so that the brute-force form has a reference to
// be compared with.
class TestingElementsTree : public KWAABBFEMElementsTree {
public:
    using KWAABBFEMElementsTree::KWAABBFEMElementsTree;

    // The matrix m carries b's frame into a's frame, so the point written is in a's frame.
    // Bringing it to the world frame is left to the caller. One point is added per overlapping
    // pair, and points may be null when only the yes or no matters.
    KWbool IntersectLeaves(KWAABBTreeNode* a, KWAABBTreeNode* b, const KWMatrix4& m, KWVectorArray* points) override
    {
        if (!a->m_box.IntersectsTransformed(b->m_box, m))
            return false;
        if (points) {
            KWVector c = b->m_box.m_center;
            c.TransformPoint(m);
            points->Add(c);
        }
        return true;
    }
};

// Reads the arrays in step, entry i of a belonging with entry i of b, so b must be at least as
// long as a. The set drops repeated pairs, which is why the overlap test also compares the array
// length with the size of the set.
Pairs IndexPairs(const KWAABBTreeNodeArray& a, const KWAABBTreeNodeArray& b)
{
    Pairs pairs;
    for (int i = 0; i < a.GetNum(); ++i) {
        EXPECT_EQ(a[i]->m_type, KW_AABB_NODE_LEAF);
        EXPECT_EQ(b[i]->m_type, KW_AABB_NODE_LEAF);
        pairs.insert(
            {static_cast<KWAABBTreeNodeLeaf*>(a[i])->m_index, static_cast<KWAABBTreeNodeLeaf*>(b[i])->m_index});
    }
    return pairs;
}

KWMatrix4 Translation(double x, double y, double z)
{
    KWMatrix4 m;
    m.SetIdentity();
    m.Translate(x, y, z);
    return m;
}

KWMatrix4 Identity()
{
    return Translation(0, 0, 0);
}

TEST(KWAABBTreeBox, EmptyValueAddAndContains)
{
    KWAABBTreeBox box;
    EXPECT_TRUE(box.IsEmpty());
    // The float literal is widened to double before the comparison, because 1e30f and the double
    // 1e30 are different values.
    EXPECT_EQ(box.m_halfExtents.x, -static_cast<double>(1e30f));

    box.Add(Box(1, 1, 1));
    EXPECT_FALSE(box.IsEmpty());
    EXPECT_EQ(box.m_center, KWVector(1, 1, 1));
    box.Add(KWAABBTreeBox()); // an empty box adds nothing
    EXPECT_EQ(box.m_halfExtents, KWVector(0.5, 0.5, 0.5));
    // The boxes reach from 0.5 to 1.5 and from 3.5 to 4.5 in x. Their union is 0.5 to 4.5, so the
    // centre is 2.5 and the half extent 2, with the gap between them included.
    box.Add(Box(4, 1, 1));
    EXPECT_EQ(box.m_center, KWVector(2.5, 1, 1));
    EXPECT_EQ(box.m_halfExtents, KWVector(2, 0.5, 0.5));

    double tol = 0.0;
    // The point lies on the upper x and y faces and the lower z face: the border belongs to the
    // box even with zero tolerance.
    EXPECT_TRUE(box.Contains(KWVector(4.5, 1.5, 0.5), tol));
    EXPECT_FALSE(box.Contains(KWVector(4.6, 1, 1), tol));
    tol = 0.1;
    EXPECT_TRUE(box.Contains(KWVector(4.6, 1, 1), tol));

    KWBoundingBox bounds;
    box.GetBoundingBox(&bounds);
    EXPECT_EQ(bounds.m_min, KWVector(0.5, 0.5, 0.5));
    EXPECT_EQ(bounds.m_max, KWVector(4.5, 1.5, 1.5));
}

// On a tie x wins over y, but z wins over both x and y. The axis chosen decides how equal-sided
// boxes are treated, so a change of comparison from strict to non-strict shows up here.
TEST(KWAABBTreeBox, LongestAxisTies)
{
    struct Case {
        KWVector half;
        int axis;
    };
    const Case cases[] = {
        {{2, 1, 1}, 0}, {{1, 2, 1}, 1}, {{1, 1, 2}, 2}, {{2, 2, 1}, 0}, {{2, 1, 2}, 2}, {{1, 2, 2}, 2}, {{1, 1, 1}, 2},
    };
    for (const Case& c : cases) {
        KWAABBTreeBox box = Box(0, 0, 0, c.half.x, c.half.y, c.half.z);
        EXPECT_EQ(box.GetLongestAxis(), c.axis) << c.half.x << " " << c.half.y << " " << c.half.z;
    }
}

TEST(KWAABBTreeBox, TransformedTestUsesTheCarriedAxes)
{
    const KWAABBTreeBox a = Box(0, 0, 0, 1, 1, 1);
    // A thin long box along its own x, placed by a quarter turn about z.
    const KWAABBTreeBox thin = Box(0, 0, 0, 3, 0.1, 0.1);
    KWMatrix4 turn;
    turn.SetIdentity();
    // The rotation goes in before the translation, so that the shift acts along the outer y axis
    // and the centre of the thin box lands at y = 3.5.
    turn.RotateTransposed(0, 0, 1, 1.5707963267948966);
    turn.Translate(0, 3.5, 0);
    // Turned, it reaches from y = 0.5 to 6.5: it overlaps a.
    EXPECT_TRUE(a.IntersectsTransformed(thin, turn));
    // Not turned, at the same place it lies along x at y = 3.5: apart.
    EXPECT_FALSE(a.IntersectsTransformed(thin, Translation(0, 3.5, 0)));
    // Touching counts.
    EXPECT_TRUE(a.IntersectsTransformed(Box(0, 0, 0), Translation(1.5, 0, 0)));
    // The small box has half extent 0.5, so at 1.5 its face meets a's face at x = 1. A further
    // 1e-9 already separates them, which leaves no room for a wider tolerance in the box test.
    EXPECT_FALSE(a.IntersectsTransformed(Box(0, 0, 0), Translation(1.5 + 1e-9, 0, 0)));
    EXPECT_TRUE(a.Intersects(Box(1.5, 0, 0)));
}

TEST(KWAABBTreeNodeArray, SetAtGrowFillsGapsWithNull)
{
    KWAABBTreeNodeLeaf leaf;
    KWAABBTreeNodeArray array;
    // Writing past the end of an empty array allocates exactly the 3 slots needed. The array must
    // not delete what it holds, as its filled slots point to one leaf on the stack.
    array.SetAtGrow(2, &leaf);
    EXPECT_EQ(array.GetNum(), 3);
    EXPECT_EQ(array.m_capacity, 3);
    EXPECT_EQ(array[0], nullptr);
    EXPECT_EQ(array[1], nullptr);
    EXPECT_EQ(array[2], &leaf);
    array.SetAtGrow(3, &leaf);
    EXPECT_EQ(array.m_capacity, 7); // grown by the smallest automatic step, 4
    for (int i = 4; i < 40; ++i)
        array.Add(&leaf);
    EXPECT_EQ(array.GetNum(), 40);
    EXPECT_EQ(array[39], &leaf);
}

// The root splits the cubes into {0, 1, 3} and {2}. Counting the root as level 1, leaf 2 sits at
// level 2, one of the others at 3 and the last two at 4. The average 13 / 4 = 3.25 is reported as
// 3.
TEST(KWAABBTree, FourCubesSplitThreePlusOne)
{
    BoxTree tree(CubesAlongX(4));
    tree.SetUseLeafGroups(false);
    ASSERT_TRUE(tree.BuildTree());
    EXPECT_EQ(tree.LeafOrder(), (std::vector<int>{0, 1, 3, 2}));
    EXPECT_EQ(HeightLine(tree), "Tree height: Min: 2 - Max: 4 - Avg: 3 - Ideal: 2");

    // A binary tree over 4 leaves has 3 inner nodes. The size is the plain sum of the node sizes,
    // without the leaf pointer array.
    const int size =
        3 * static_cast<int>(sizeof(KWAABBTreeNodeInternal)) + 4 * static_cast<int>(sizeof(KWAABBTreeNodeLeaf));
    EXPECT_EQ(tree.GetTreeSize(), size);
    KWString stats = tree.GetStatistics();
    EXPECT_EQ(std::string(stats.GetNarrowChars()),
              "Tree size: " + std::to_string(size) +
                  "\nNum leaves: 4\nTree height: Min: 2 - Max: 4 - Avg: 3 - Ideal: 2\n"
                  "Bounding box: -0.5 -0.5 -0.5 -> 3.5 0.5 0.5");
}

TEST(KWAABBTree, HeightStatistics)
{
    struct Case {
        std::vector<KWAABBTreeBox> boxes;
        const char* line;
    };
    // The ideal height is the base-2 logarithm of the leaf count, rounded up: 5 boxes give 2.32
    // and so 3. It does not count the root level, so a single leaf has height 1 but ideal 0.
    const Case cases[] = {
        {CubesAlongX(8), "Tree height: Min: 3 - Max: 5 - Avg: 4 - Ideal: 3"},
        // Equal centres: every partition falls back to the middle.
        {std::vector<KWAABBTreeBox>(5, Box(1, 1, 1)), "Tree height: Min: 3 - Max: 4 - Avg: 3 - Ideal: 3"},
        {CubesAlongX(1), "Tree height: Min: 1 - Max: 1 - Avg: 1 - Ideal: 0"},
        {{}, "Tree height: Min: 0 - Max: 0 - Avg: 0 - Ideal: 0"},
    };
    for (const Case& c : cases) {
        BoxTree tree(c.boxes);
        tree.SetUseLeafGroups(false);
        tree.BuildTree();
        EXPECT_EQ(HeightLine(tree), c.line) << c.boxes.size() << " boxes";
    }
}

TEST(KWAABBTree, EmptyTreeAnswersNothing)
{
    BoxTree tree({});
    tree.BuildTree();
    EXPECT_EQ(tree.GetRoot(), nullptr);
    KWBoundingBox box;
    EXPECT_FALSE(tree.GetBoundingBox(&box));
    EXPECT_EQ(tree.GetTreeSize(), 0);
    KWAABBTreeNodeArray out;
    EXPECT_FALSE(tree.FindLeavesContainingPoint(KWVector(), &out, 1.0));
    BoxTree other(CubesAlongX(2));
    other.BuildTree();
    // The empty tree is tried on both sides of the query, since either root may be null.
    EXPECT_FALSE(tree.Overlaps(other, Identity(), Identity()));
    EXPECT_FALSE(other.Overlaps(tree, Identity(), Identity()));
    KWString stats = tree.GetStatistics();
    EXPECT_NE(std::string(stats.GetNarrowChars()).find("Bounding box: 0 0 0 -> 0 0 0"), std::string::npos);
}

// Pins the group size from both sides: a range of 32 leaves becomes one group, a range of 33 does
// not. The centres of 62 cubes have their middle at 30.5, so cubes 0 to 30 go left, and one more
// leaf stays there, which makes 32.
TEST(KWAABBTree, LeafGroupsFormBelowTheThreshold)
{
    // 62 cubes: the leaf at the final partition index stays left, so the
    // root's ranges hold 32 and 30 leaves, each one group.
    BoxTree small(CubesAlongX(62));
    // Grouping happens during the build, so the switch has to be set before BuildTree.
    small.SetUseLeafGroups(true);
    small.BuildTree();
    auto root = static_cast<const KWAABBTreeNodeInternal*>(small.GetRoot());
    ASSERT_EQ(root->m_type, KW_AABB_NODE_INTERNAL);
    ASSERT_EQ(root->m_left->m_type, KW_AABB_NODE_LEAF_GROUP);
    ASSERT_EQ(root->m_right->m_type, KW_AABB_NODE_LEAF_GROUP);
    EXPECT_EQ(static_cast<const KWAABBTreeNodeLeafGroup*>(root->m_left)->m_indices.GetNum(), 32);
    EXPECT_EQ(static_cast<const KWAABBTreeNodeLeafGroup*>(root->m_right)->m_indices.GetNum(), 30);
    for (int index : small.LeafOrder())
        EXPECT_EQ(index, -1); // every leaf absorbed
    // The size counts 4 bytes for each index held by a group, on top of the nodes themselves. The
    // absorbed leaves no longer count.
    EXPECT_EQ(small.GetTreeSize(), static_cast<int>(sizeof(KWAABBTreeNodeInternal)) +
                                       2 * static_cast<int>(sizeof(KWAABBTreeNodeLeafGroup)) + 4 * 62);

    // 64 cubes: 33 + 31; the range of 33 is split again.
    BoxTree large(CubesAlongX(64));
    large.SetUseLeafGroups(true);
    large.BuildTree();
    root = static_cast<const KWAABBTreeNodeInternal*>(large.GetRoot());
    EXPECT_EQ(root->m_left->m_type, KW_AABB_NODE_INTERNAL);
    EXPECT_EQ(root->m_right->m_type, KW_AABB_NODE_LEAF_GROUP);

    // Leaves given right to left: the partition reorders them, the group
    // still lists them ascending.
    std::vector<KWAABBTreeBox> reversed = CubesAlongX(4);
    // Box i now sits at x = 3 - i, so the left half holds boxes 3 and 2, in that order along x.
    std::reverse(reversed.begin(), reversed.end());
    BoxTree tree(reversed);
    tree.SetUseLeafGroups(true);
    tree.BuildTree();
    root = static_cast<const KWAABBTreeNodeInternal*>(tree.GetRoot());
    ASSERT_EQ(root->m_left->m_type, KW_AABB_NODE_LEAF_GROUP);
    const KWIntArray& indices = static_cast<const KWAABBTreeNodeLeafGroup*>(root->m_left)->m_indices;
    ASSERT_EQ(indices.GetNum(), 2);
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 3);
}

TEST(KWAABBTree, UnknownNodeTypeIsReported)
{
    // The recorder has to exist before the call that asserts, so that take can return the message.
    // The size of a node of unknown type is then 0.
    AssertRecorder recorder(0);
    BoxTree tree({});
    KWAABBTreeNode plain;
    EXPECT_EQ(tree.GetNodeSize(&plain), 0);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"ASSERT:  'Unhandled node type'"});
}

TEST(KWAABBFEMElementsTree, FindsTheElementContainingAPoint)
{
    HexGrid grid(4, 3, 2);
    struct Case {
        bool groups;
        KWVector point;
        bool found;
        int element;
    };
    // Expected numbers follow i + 4 * (j + 3 * k). The point (2.25, 1.75, 0.5) lies in cell (2, 1,
    // 0), element 6, and (3.5, 2.5, 1.5) in cell (3, 2, 1), element 23.
    const Case cases[] = {
        {true, {0.5, 0.5, 0.5}, true, 0},
        {true, {3.5, 2.5, 1.5}, true, 23},
        {false, {3.5, 2.5, 1.5}, true, 23},
        {true, {2.25, 1.75, 0.5}, true, 6},
        {true, {4.5, 0.5, 0.5}, false, -1},
        {true, {-1e-3, 0.5, 0.5}, false, -1},
        // On the face shared by elements 0 and 1: within one group the lower
        // element comes first.
        {true, {1.0, 0.5, 0.5}, true, 0},
    };
    for (const Case& c : cases) {
        KWAABBFEMElementsTree tree(grid.elements, grid.nodes);
        EXPECT_TRUE(tree.GetUseLeafGroups());
        tree.SetUseLeafGroups(c.groups);
        ASSERT_TRUE(tree.BuildTree());
        EXPECT_EQ(tree.GetNumLeaves(), 24);
        // Starts at -1 so that a miss can be told from element 0, which is a valid answer.
        int element = -1;
        const double tol = 1e-12;
        EXPECT_EQ(tree.FindElementContainingPoint(c.point, &element, tol), c.found)
            << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_EQ(element, c.element);
    }
}

TEST(KWAABBFEMElementsTree, BorderPointsPreferTheLeftSubtree)
{
    // Two elements without groups: the root's children are the two leaves.
    HexGrid grid(2, 1, 1);
    KWAABBFEMElementsTree tree(grid.elements, grid.nodes);
    tree.SetUseLeafGroups(false);
    tree.BuildTree();
    KWAABBTreeNodeArray candidates;
    const double tol = 1e-12;
    ASSERT_TRUE(tree.FindLeavesContainingPoint(KWVector(1, 0.5, 0.5), &candidates, tol));
    // The point lies on the shared face, so both leaves are candidates. They are listed left
    // subtree first, and the element search below settles on the first one.
    ASSERT_EQ(candidates.GetNum(), 2);
    EXPECT_EQ(static_cast<KWAABBTreeNodeLeaf*>(candidates[0])->m_index, 0);
    int element = -1;
    EXPECT_TRUE(tree.FindElementContainingPoint(KWVector(1, 0.5, 0.5), &element, tol));
    EXPECT_EQ(element, 0);

    // One element: the root is its leaf, tested within the widened box.
    HexGrid single(1, 1, 1);
    KWAABBFEMElementsTree one(single.elements, single.nodes);
    one.BuildTree();
    ASSERT_NE(one.GetRoot(), nullptr);
    // A lone leaf stays a plain leaf although groups are on by default for this tree, so the
    // search has to handle a root that is not an inner node.
    EXPECT_EQ(one.GetRoot()->m_type, KW_AABB_NODE_LEAF);
    const double wide = 1e-3;
    // The element ends at x = 1. With a tolerance of 0.001 the point at 1.0005 is still accepted,
    // while 1.002 is out of reach.
    EXPECT_TRUE(one.FindElementContainingPoint(KWVector(1.0005, 0.5, 0.5), &element, wide));
    EXPECT_FALSE(one.FindElementContainingPoint(KWVector(1.002, 0.5, 0.5), &element, wide));
}

TEST(KWAABBFEMElementsTree, ElementsOutsideTheNodeSetGetEmptyLeaves)
{
    // Node set too small for the element: no crash, and no element found.
    HexGrid grid(1, 1, 1);
    KWNodes few;
    // The element refers to nodes 0 to 7, but only node 0 exists. The query point is that very
    // node, a corner that would count as inside if the leaf had a proper box.
    few.AddNode(KWVector(0, 0, 0));
    KWAABBFEMElementsTree tree(grid.elements, &few);
    tree.BuildTree();
    int element = -1;
    const double tol = 1e-12;
    EXPECT_FALSE(tree.FindElementContainingPoint(KWVector(0, 0, 0), &element, tol));
}

// Seen from the first block, the second starts at z = 0.25 + 1.75 = 2, exactly on its upper face.
// The pairs therefore exist only because touching counts. The offsets are multiples of a quarter,
// which doubles hold exactly, so the contact is not lost to rounding.
TEST(KWAABBFEMElementsTree, OverlapOfTwoPartTreesMatchesBruteForce)
{
    // Two 6 x 5 x 2 blocks, the second shifted by (2.5, 1.5, 0.25) in its
    // local frame and placed by a matrix that moves it back by (0, 0, 1.75).
    HexGrid first(6, 5, 2);
    HexGrid second(6, 5, 2, KWVector(2.5, 1.5, 0.25));
    const KWMatrix4 a = Translation(0.5, -1, 0);
    const KWMatrix4 b = Translation(0.5, -1, 1.75);

    TestingElementsTree flatA(first.elements, first.nodes);
    TestingElementsTree flatB(second.elements, second.nodes);
    flatA.SetUseLeafGroups(false);
    flatB.SetUseLeafGroups(false);
    flatA.BuildTree();
    flatB.BuildTree();
    KWAABBTreeNodeArray bruteA;
    KWAABBTreeNodeArray bruteB;
    ASSERT_TRUE(flatA.FindOverlappingLeavesBruteForce(flatB, a, b, &bruteA, &bruteB));
    const Pairs expected = IndexPairs(bruteA, bruteB);
    // Without groups the brute-force form tests each of the 60 leaves against each of the other
    // 60, with no box test to cut the number down.
    EXPECT_EQ(flatA.GetNumLeafTests(), 60 * 60);

    // Reference by hand: x ranges 2.5 + i2 .. 3.5 + i2 against i1 .. i1 + 1,
    // y 1.5 + j2 .. against j1 .., z 2 + k2 .. against k1 .. (touching counts).
    Pairs byHand;
    // Recovers the grid cell from the element number, the reverse of the numbering in HexGrid. In
    // z only layer 1 of the first block meets layer 0 of the second. There are 7 matching column
    // pairs in x and 7 in y, so 49 pairs in all.
    for (int e1 = 0; e1 < 60; ++e1) {
        for (int e2 = 0; e2 < 60; ++e2) {
            const int i1 = e1 % 6, j1 = (e1 / 6) % 5, k1 = e1 / 30;
            const int i2 = e2 % 6, j2 = (e2 / 6) % 5, k2 = e2 / 30;
            const bool x = 2.5 + i2 <= i1 + 1 && i1 <= 3.5 + i2;
            const bool y = 1.5 + j2 <= j1 + 1 && j1 <= 2.5 + j2;
            const bool z = 2.0 + k2 <= k1 + 1 && k1 <= 3.0 + k2;
            if (x && y && z)
                byHand.insert({e1, e2});
        }
    }
    EXPECT_EQ(expected, byHand);

    // The same pairs must come out with and without groups. With groups on, the results are still
    // single leaves, which IndexPairs checks, not the group nodes.
    for (bool groups : {false, true}) {
        TestingElementsTree treeA(first.elements, first.nodes);
        TestingElementsTree treeB(second.elements, second.nodes);
        treeA.SetUseLeafGroups(groups);
        treeB.SetUseLeafGroups(groups);
        treeA.BuildTree();
        treeB.BuildTree();
        EXPECT_TRUE(treeA.Overlaps(treeB, a, b));
        KWAABBTreeNodeArray outA;
        KWAABBTreeNodeArray outB;
        ASSERT_TRUE(treeA.FindOverlappingLeaves(treeB, a, b, &outA, &outB)) << groups;
        EXPECT_EQ(IndexPairs(outA, outB), expected) << groups;
        EXPECT_EQ(outA.GetNum(), static_cast<int>(expected.size()));
        EXPECT_GT(treeA.GetNumBoxTests(), 0);

        // Lifted clear of the first block: no overlap.
        const KWMatrix4 lifted = Translation(0.5, -1, 3.0);
        EXPECT_FALSE(treeA.Overlaps(treeB, a, lifted));
        KWAABBTreeNodeArray noneA;
        KWAABBTreeNodeArray noneB;
        EXPECT_FALSE(treeA.FindOverlappingLeaves(treeB, a, lifted, &noneA, &noneB));
        EXPECT_EQ(noneA.GetNum(), 0);

        // The pairs' points come back in the world frame: the centre of the
        // second tree's leaf placed by b.
        KWVectorArray points;
        ASSERT_TRUE(treeA.IntersectLeafPairs(outA, outB, a, b, &points));
        ASSERT_EQ(points.GetNum(), outA.GetNum());
        // IntersectLeaves gives the centre in the first tree's frame, shifted by (0, 0, 1.75).
        // Placing it by a adds (0.5, -1, 0), and the sum is the translation of b that the checks
        // below expect.
        const KWVector local = outB[0]->m_box.m_center;
        EXPECT_NEAR(points[0].x, local.x + 0.5, 1e-12);
        EXPECT_NEAR(points[0].y, local.y - 1, 1e-12);
        EXPECT_NEAR(points[0].z, local.z + 1.75, 1e-12);
        KWVectorArray one;
        ASSERT_TRUE(treeA.IntersectLeafPair(outA[0], outB[0], a, b, &one));
        ASSERT_EQ(one.GetNum(), 1);
        EXPECT_NEAR(one[0].z, points[0].z, 1e-12);
    }
}

TEST(KWAABBTree, TreeAgainstTreeEdgeCases)
{
    BoxTree left(CubesAlongX(3));
    BoxTree right({Box(3, 0, 0), Box(4, 0, 0)});
    left.BuildTree();
    right.BuildTree();
    // Root boxes touching at x = 2.5 overlap.
    EXPECT_TRUE(left.Overlaps(right, Identity(), Identity()));
    // The right tree starts at 3 - 0.5 = 2.5, where the left one ends, so the smallest shift along
    // x parts them.
    EXPECT_FALSE(left.Overlaps(right, Identity(), Translation(1e-9, 0, 0)));

    KWMatrix4 singular;
    // A zero matrix has no inverse, so neither tree can be brought into the other's frame. The
    // queries must answer false whichever side carries it.
    singular.SetZero();
    KWAABBTreeNodeArray outA;
    KWAABBTreeNodeArray outB;
    EXPECT_FALSE(left.Overlaps(right, singular, Identity()));
    EXPECT_FALSE(left.Overlaps(right, Identity(), singular));
    EXPECT_FALSE(left.FindOverlappingLeaves(right, Identity(), singular, &outA, &outB));
    EXPECT_FALSE(left.FindOverlappingLeavesBruteForce(right, singular, Identity(), &outA, &outB));

    KWAABBTreeNodeArray shorter;
    KWVectorArray points;
    // outA now holds at least one node and shorter none. Arrays of different length cannot be read
    // as pairs, so the call is refused.
    outA.Add(left.Root());
    EXPECT_FALSE(left.IntersectLeafPairs(outA, shorter, Identity(), Identity(), &points));

    // With groups the brute-force form skips the absorbed entries: of
    // these four leaves only leaf 2 stays outside the group {0, 1, 3}.
    BoxTree grouped(CubesAlongX(4));
    grouped.SetUseLeafGroups(true);
    grouped.BuildTree();
    EXPECT_EQ(grouped.LeafOrder(), (std::vector<int>{-1, -1, -1, 2}));
    KWAABBTreeNodeArray bruteA;
    KWAABBTreeNodeArray bruteB;
    ASSERT_TRUE(grouped.FindOverlappingLeavesBruteForce(grouped, Identity(), Identity(), &bruteA, &bruteB));
    EXPECT_EQ(IndexPairs(bruteA, bruteB), (Pairs{{2, 2}}));
    bruteA.Free();
    bruteB.Free();
    // The hierarchy still finds its pairs through the groups: each cube
    // against itself and its neighbours.
    EXPECT_TRUE(grouped.FindOverlappingLeaves(grouped, Identity(), Identity(), &bruteA, &bruteB));
    // Four cubes against themselves give 4 pairs. The 3 shared faces count twice, as (0, 1) and
    // (1, 0) for example, because the tree is tested against itself, so 10 in all.
    EXPECT_EQ(IndexPairs(bruteA, bruteB).size(), 4u + 2u * 3u);
}

} // namespace
} // namespace kwobb_tree_test
