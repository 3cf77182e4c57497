/*
 * Builds and queries a binary tree of axis-aligned boxes over indexed leaves, with a concrete tree
 * whose leaves are finite elements. BuildTree has CreateLeaves fill m_leaves, then splits that
 * array in place, range by range, to form internal nodes and, when enabled, leaf groups that
 * replace small runs of leaves. Point queries walk down through boxes that contain the point;
 * tree-against-tree queries walk two trees together, using matrices that carry one tree's frame
 * into the other's. Results hold pointers to nodes the trees own, so they last until the next
 * Clear or BuildTree.
 */
#include "KWOBBTree.h"

#include "KWBoundingBox.h"
#include "KWMatrix4.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWVectorArray.h"

#include "wvk/Assert.h"

#include <climits>
#include <cmath>

namespace {

const char* const kAssertSource = "LibUnstructGrid/KWOBBTree";

// The float 1e30 widened, as the other kernel boxes use for "empty".
constexpr double kEmptyHalfExtent = -static_cast<double>(1e30f);

inline double Component(const KWVector& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The overlap walks stop on this test and not on IsTerminal, because a leaf group still has to be
// expanded into single leaves before a pair can be tested.
inline bool IsLeaf(const KWAABBTreeNode* node)
{
    return node->m_type == KW_AABB_NODE_LEAF;
}

inline bool IsTerminal(const KWAABBTreeNode* node)
{
    return node->m_type == KW_AABB_NODE_LEAF || node->m_type == KW_AABB_NODE_LEAF_GROUP;
}

// M1 = inverse(A)·B carries the other tree's frame into this one's; M2 the
// reverse.
bool PlacementMatrices(const KWMatrix4& a, const KWMatrix4& b, KWMatrix4* m1, KWMatrix4* m2)
{
    KWMatrix4 inverseA(a);
    if (!inverseA.Invert())
        return false;
    KWMatrix4::Multiply(m1, inverseA, b);
    if (m2) {
        KWMatrix4 inverseB(b);
        if (!inverseB.Invert())
            return false;
        KWMatrix4::Multiply(m2, inverseB, a);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// KWAABBTreeBox

void KWAABBTreeBox::Reset()
{
    m_center = KWVector(0.0, 0.0, 0.0);
    m_halfExtents = KWVector(kEmptyHalfExtent, kEmptyHalfExtent, kEmptyHalfExtent);
}

void KWAABBTreeBox::SetFromBoundingBox(const KWBoundingBox& box)
{
    m_halfExtents = (box.m_max - box.m_min) * 0.5;
    m_center = box.m_min + m_halfExtents;
}

void KWAABBTreeBox::GetBoundingBox(KWBoundingBox* box) const
{
    box->m_min = m_center - m_halfExtents;
    box->m_max = m_center + m_halfExtents;
}

void KWAABBTreeBox::Add(const KWAABBTreeBox& other)
{
    if (IsEmpty()) {
        *this = other;
        return;
    }
    const KWVector aMin = m_center - m_halfExtents;
    const KWVector aMax = m_center + m_halfExtents;
    // A box from Reset needs no test on this side: its corners are inverted, so the comparisons
    // below keep this box's own corners.
    const KWVector bMin = other.m_center - other.m_halfExtents;
    const KWVector bMax = other.m_center + other.m_halfExtents;
    const KWVector lo(aMin.x < bMin.x ? aMin.x : bMin.x, aMin.y < bMin.y ? aMin.y : bMin.y,
                      aMin.z < bMin.z ? aMin.z : bMin.z);
    const KWVector hi(aMax.x > bMax.x ? aMax.x : bMax.x, aMax.y > bMax.y ? aMax.y : bMax.y,
                      aMax.z > bMax.z ? aMax.z : bMax.z);
    m_halfExtents = (hi - lo) * 0.5;
    m_center = lo + m_halfExtents;
}

// Both boxes must be in the same frame. Boxes that just touch count as intersecting because the
// comparison includes equality.
KWbool KWAABBTreeBox::Intersects(const KWAABBTreeBox& other) const
{
    return std::fabs(m_center.x - other.m_center.x) <= m_halfExtents.x + other.m_halfExtents.x &&
           std::fabs(m_center.y - other.m_center.y) <= m_halfExtents.y + other.m_halfExtents.y &&
           std::fabs(m_center.z - other.m_center.z) <= m_halfExtents.z + other.m_halfExtents.z;
}

// Separating-axis test for two boxes in different frames, where m carries the other box's frame
// into this one's. It tries the three face directions of each box but not the nine
// edge-against-edge directions, so false proves separation while true can also be returned for
// boxes that pass close by each other. That suits a filter ahead of a finer test.
KWbool KWAABBTreeBox::IntersectsTransformed(const KWAABBTreeBox& other, const KWMatrix4& m) const
{
    KWVector carried = other.m_center;
    carried.TransformPoint(m);
    const KWVector t = carried - m_center;
    const KWVector& h = m_halfExtents;
    const KWVector& g = other.m_halfExtents;
    // Images of the other box's axes.
    const double* r0 = m[0];
    const double* r1 = m[1];
    const double* r2 = m[2];

    // The other box's reach along x is the sum of its half axes projected on x. With two unit
    // half-extent boxes, the other turned 45 degrees about z and centred at x = 2.5, the reach is
    // 1 + 0.707 + 0.707 = 2.414, which is less than 2.5, so they are apart.
    if (std::fabs(t.x) > std::fabs(h.x) + std::fabs(r0[0] * g.x) + std::fabs(r1[0] * g.y) + std::fabs(r2[0] * g.z))
        return false;
    if (std::fabs(t.y) > std::fabs(h.y) + std::fabs(r0[1] * g.x) + std::fabs(r1[1] * g.y) + std::fabs(r2[1] * g.z))
        return false;
    if (std::fabs(t.z) > std::fabs(h.z) + std::fabs(r0[2] * g.x) + std::fabs(r1[2] * g.y) + std::fabs(r2[2] * g.z))
        return false;
    const double* rows[3] = {r0, r1, r2};
    const double gs[3] = {g.x, g.y, g.z};
    for (int i = 0; i < 3; ++i) {
        const double* r = rows[i];
        const double projected = r[0] * t.x + r[1] * t.y + r[2] * t.z;
        // The other box's own half extent enters unscaled here, which is correct when the rows of
        // m have unit length. The placements should therefore be rotations and shifts without
        // scaling.
        if (std::fabs(projected) >
            std::fabs(r[0] * h.x) + std::fabs(r[1] * h.y) + std::fabs(r[2] * h.z) + std::fabs(gs[i]))
            return false;
    }
    return true;
}

KWbool KWAABBTreeBox::Contains(const KWVector& point, const double& tolerance) const
{
    for (int axis = 0; axis < 3; ++axis) {
        const double c = Component(m_center, axis);
        const double h = Component(m_halfExtents, axis);
        const double p = Component(point, axis);
        // Written as a negated conjunction so that a NaN coordinate, which fails every comparison,
        // is rejected instead of accepted.
        if (!(c - h <= p + tolerance && p - tolerance <= c + h))
            return false;
    }
    return true;
}

double KWAABBTreeBox::GetMaxHalfExtent() const
{
    double m = m_halfExtents.x;
    if (m_halfExtents.y > m)
        m = m_halfExtents.y;
    if (m_halfExtents.z > m)
        m = m_halfExtents.z;
    return m;
}

// On ties z is preferred over x and y, and x over y. A cube therefore gives 2, and extents (3, 3,
// 1) give 0.
int KWAABBTreeBox::GetLongestAxis() const
{
    const KWVector& h = m_halfExtents;
    if (h.y > h.x && h.y > h.z)
        return 1;
    if (h.z >= h.x && h.z >= h.y)
        return 2;
    return 0;
}

// ---------------------------------------------------------------------------
// Nodes and node arrays

KWAABBTreeNodeLeafGroup::~KWAABBTreeNodeLeafGroup()
{
    if (m_leafNodes) {
        const int n = m_indices.GetNum();
        for (int k = 0; k < n; ++k)
            delete m_leafNodes[k];
        delete[] m_leafNodes;
    }
}

// Stores the node at index, enlarging the array when needed. Passing GetNum() as the index
// appends. A negative index is ignored. The array holds plain pointers and does not delete nodes.
void KWAABBTreeNodeArray::SetAtGrow(int index, KWAABBTreeNode* node)
{
    if (index < 0)
        return;
    if (index >= m_capacity) {
        // Computed in 64 bits so that adding the step near INT_MAX cannot wrap before the clamp
        // below.
        long long capacity = index + 1LL;
        if (m_data) {
            // A nonzero m_growBy is a fixed step. Otherwise the step is an eighth of the count,
            // held between 4 and 1024: 16 entries give 2, raised to 4, and 100 entries give 12.
            // The first allocation skips this and takes exactly index + 1 slots.
            int step = m_growBy;
            if (step == 0) {
                step = m_count / 8;
                if (step < 4)
                    step = 4;
                else if (step > 1024)
                    step = 1024;
            }
            capacity = static_cast<long long>(m_capacity) + step;
            if (capacity < index + 1LL)
                capacity = index + 1LL;
            if (capacity > INT_MAX)
                capacity = INT_MAX;
        }
        KWAABBTreeNode** data = new KWAABBTreeNode*[static_cast<size_t>(capacity)];
        for (int k = 0; k < m_count; ++k)
            data[k] = m_data[k];
        delete[] m_data;
        m_data = data;
        m_capacity = static_cast<int>(capacity);
    }
    if (index >= m_count) {
        // Writing past the end leaves a gap, which is set to null so that readers can test the
        // skipped slots.
        for (int k = m_count; k < index; ++k)
            m_data[k] = nullptr;
        m_count = index + 1;
    }
    m_data[index] = node;
}

// Releases the pointer storage but not the nodes, which belong to their tree.
void KWAABBTreeNodeArray::Free()
{
    delete[] m_data;
    m_data = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// ---------------------------------------------------------------------------
// KWAABBTree: building and bookkeeping

KWAABBTree::KWAABBTree()
    : m_leaves(nullptr), m_numLeaves(0), m_root(nullptr), m_useLeafGroups(false), m_leafGroupThreshold(33),
      m_numLeafTests(0), m_numBoxTests(0), m_numBoxNodeTests(0)
{
}

KWAABBTree::~KWAABBTree()
{
    KWAABBTree::Clear();
}

void KWAABBTree::Clear()
{
    // Internal nodes and groups go first, while the leaves they point to still exist; the single
    // leaves are then deleted through m_leaves. Slots emptied by CreateLeafGroup are null, which
    // delete accepts.
    DeleteSubtree(m_root);
    m_root = nullptr;
    if (m_leaves) {
        for (int i = 0; i < m_numLeaves; ++i)
            delete m_leaves[i];
        delete[] m_leaves;
        m_leaves = nullptr;
    }
    m_numLeaves = 0;
}

// Deletes internal nodes and leaf groups but passes over single leaves, since m_leaves owns those.
// This also covers a tree whose root is its one leaf, which would otherwise be deleted twice by
// Clear.
void KWAABBTree::DeleteSubtree(KWAABBTreeNode* node)
{
    if (!node)
        return;
    if (node->m_type == KW_AABB_NODE_INTERNAL) {
        KWAABBTreeNodeInternal* internal = static_cast<KWAABBTreeNodeInternal*>(node);
        DeleteSubtree(internal->m_left);
        DeleteSubtree(internal->m_right);
        delete internal;
    } else if (node->m_type == KW_AABB_NODE_LEAF_GROUP) {
        delete node;
    }
}

// Can be called again to rebuild, as the old tree is cleared first. Having no leaves is a success
// that leaves m_root null, and the queries treat that as nothing found.
KWbool KWAABBTree::BuildTree()
{
    Clear();
    CreateLeaves();
    if (!m_leaves || m_numLeaves < 1)
        return true;
    KWAABBTreeBox box;
    ComputeRangeBox(&box, 0, m_numLeaves - 1);
    if (m_numLeaves == 1) {
        // The root is shared with m_leaves here, with no internal node above it. With two or more
        // leaves the root is an internal node, even when they would fit in one leaf group.
        m_root = m_leaves[0];
        return true;
    }
    KWAABBTreeNodeInternal* root = new KWAABBTreeNodeInternal;
    root->m_box = box;
    m_root = root;
    return BuildNode(root, 0, m_numLeaves - 1);
}

// Null slots are skipped. A leaf with an empty box does not enlarge the result.
void KWAABBTree::ComputeRangeBox(KWAABBTreeBox* box, int first, int last) const
{
    box->Reset();
    for (int i = first; i <= last; ++i) {
        if (m_leaves[i])
            box->Add(m_leaves[i]->m_box);
    }
}

// Splits the leaves first..last at the middle of the node's box along its longest axis and builds
// both halves. The range must hold at least two leaves, and node->m_box must already be set
// because it chooses the axis and the split.
KWbool KWAABBTree::BuildNode(KWAABBTreeNodeInternal* node, int first, int last)
{
    const int axis = node->m_box.GetLongestAxis();
    const double split = Component(node->m_box.m_center, axis);

    int i = first;
    int j = last;
    // Two-ended partition by box centre. With centres 1, 9, 2, 8 and split 5, 9 is swapped with 8,
    // then 8 with 2, giving 1, 2, 8, 9 and j = 1, so the left side takes slots 0 and 1. The slot
    // where i and j meet is not compared and goes to the left.
    while (i < j) {
        if (Component(m_leaves[i]->m_box.m_center, axis) < split) {
            ++i;
        } else {
            KWAABBTreeNode* swap = m_leaves[i];
            m_leaves[i] = m_leaves[j];
            m_leaves[j] = swap;
            --j;
        }
    }
    int m = j;
    // When the split leaves the cut at either end, for example because all centres coincide, the
    // range is halved by count. Either way m stays below last, so both sides are non-empty and the
    // recursion ends.
    if (m == first || m == last)
        m = (first + last) / 2;

    // The two ranges do not overlap. That matters because building the left side may delete its
    // leaves and null their slots, while the right side still reads its own.
    node->m_left = BuildSide(first, m);
    node->m_right = BuildSide(m + 1, last);
    return true;
}

KWAABBTreeNode* KWAABBTree::BuildSide(int first, int last)
{
    if (first == last)
        return m_leaves[first];
    // The comparison is strict: with the initial threshold of 33, ranges of 2 to 32 leaves become
    // a group.
    if (m_useLeafGroups && last - first + 1 < m_leafGroupThreshold)
        return CreateLeafGroup(first, last);
    KWAABBTreeNodeInternal* node = new KWAABBTreeNodeInternal;
    ComputeRangeBox(&node->m_box, first, last);
    BuildNode(node, first, last);
    return node;
}

// Replaces a range of leaves by one node holding just their indices, which saves a node per leaf.
// GetChildren recreates the leaves if an overlap query needs them.
KWAABBTreeNodeLeafGroup* KWAABBTree::CreateLeafGroup(int first, int last)
{
    KWAABBTreeNodeLeafGroup* group = new KWAABBTreeNodeLeafGroup;
    // The box has to be taken before the loop below, which deletes the leaves it is computed from.
    ComputeRangeBox(&group->m_box, first, last);
    group->m_indices.Alloc(last - first + 1, -1, false);
    for (int i = first; i <= last; ++i) {
        KWAABBTreeNode* leaf = m_leaves[i];
        if (!leaf)
            continue;
        if (IsLeaf(leaf))
            group->m_indices.Add(static_cast<KWAABBTreeNodeLeaf*>(leaf)->m_index);
        delete leaf;
        m_leaves[i] = nullptr;
    }
    group->m_indices.Sort(true);
    return group;
}

// Returns false and leaves box untouched when the tree has no root. A null box is allowed and
// makes this a plain check for a root.
KWbool KWAABBTree::GetBoundingBox(KWBoundingBox* box) const
{
    if (!m_root)
        return false;
    if (box)
        m_root->m_box.GetBoundingBox(box);
    return true;
}

void KWAABBTree::ResetCounters()
{
    m_numLeafTests = 0;
    m_numBoxTests = 0;
    m_numBoxNodeTests = 0;
}

int KWAABBTree::GetNodeSize(const KWAABBTreeNode* node) const
{
    if (!node)
        return 0;
    switch (node->m_type) {
    case KW_AABB_NODE_LEAF:
        return static_cast<int>(sizeof(KWAABBTreeNodeLeaf));
    case KW_AABB_NODE_INTERNAL:
        return static_cast<int>(sizeof(KWAABBTreeNodeInternal));
    case KW_AABB_NODE_LEAF_GROUP:
        // Counts the indices of a group at 4 bytes each. Leaves that GetChildren later creates for
        // the group are not included.
        return static_cast<int>(sizeof(KWAABBTreeNodeLeafGroup)) +
               4 * static_cast<const KWAABBTreeNodeLeafGroup*>(node)->m_indices.GetNum();
    default:
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr, "Unhandled node type");
        return 0;
    }
}

int KWAABBTree::GetTreeSize() const
{
    return m_root ? GetSubtreeSize(m_root) : 0;
}

int KWAABBTree::GetSubtreeSize(const KWAABBTreeNode* node) const
{
    if (!node)
        return 0;
    int size = GetNodeSize(node);
    if (node->m_type == KW_AABB_NODE_INTERNAL) {
        const KWAABBTreeNodeInternal* internal = static_cast<const KWAABBTreeNodeInternal*>(node);
        size += GetSubtreeSize(internal->m_left);
        size += GetSubtreeSize(internal->m_right);
    }
    return size;
}

// Returns the sum of the depths of all leaves and groups below node, d being the depth of node
// itself. The caller must seed min with a large value and max with a small one, since they are
// only moved outwards.
int KWAABBTree::GetLeafDepths(const KWAABBTreeNode* node, int d, int* min, int* max) const
{
    if (!node)
        return 0;
    if (IsTerminal(node)) {
        if (d < *min)
            *min = d;
        if (d > *max)
            *max = d;
        return d;
    }
    if (node->m_type != KW_AABB_NODE_INTERNAL)
        return 0;
    const KWAABBTreeNodeInternal* internal = static_cast<const KWAABBTreeNodeInternal*>(node);
    return GetLeafDepths(internal->m_left, d + 1, min, max) + GetLeafDepths(internal->m_right, d + 1, min, max);
}

KWString KWAABBTree::GetStatistics() const
{
    KWString text("Tree size: %d\n", GetTreeSize());
    text += KWString("Num leaves: %d\n", m_numLeaves);

    // Without a root there are no depths: every figure of the line is 0.
    int min = 0;
    int max = 0;
    int average = 0;
    int ideal = 0;
    if (m_root) {
        min = INT_MAX;
        max = -1;
        const int sum = GetLeafDepths(m_root, 1, &min, &max);
        average = m_numLeaves > 0 ? sum / m_numLeaves : 0;
        const float n = static_cast<float>(m_numLeaves);
        // The base-2 logarithm of the leaf count, rounded up: 100 leaves give 6.64, hence 7.
        ideal =
            m_numLeaves > 0 ? static_cast<int>(std::ceil(std::log(static_cast<double>(n)) / 0.6931471805599453)) : 0;
    }
    text += KWString("Tree height: Min: %d - Max: %d - Avg: %d - Ideal: %d\n", min, max, average, ideal);

    KWBoundingBox box;
    // Zeroed first because GetBoundingBox writes nothing when there is no root.
    box.m_min = KWVector(0.0, 0.0, 0.0);
    box.m_max = KWVector(0.0, 0.0, 0.0);
    GetBoundingBox(&box);
    text += KWString("Bounding box: %g %g %g -> %g %g %g", box.m_min.x, box.m_min.y, box.m_min.z, box.m_max.x,
                     box.m_max.y, box.m_max.z);
    return text;
}

// ---------------------------------------------------------------------------
// Point queries

KWbool KWAABBTree::FindLeavesContainingPoint(const KWVector& point, KWAABBTreeNodeArray* out,
                                             const double& tolerance) const
{
    if (!m_root || !out)
        return false;
    if (m_root->m_box.Contains(point, tolerance))
        CollectLeavesContainingPoint(point, m_root, out, tolerance);
    return out->GetNum() > 0;
}

// Expects that the caller has already tested node's own box; each child is tested here before
// descending. A leaf or group that is reached is therefore a match by box.
void KWAABBTree::CollectLeavesContainingPoint(const KWVector& point, KWAABBTreeNode* node, KWAABBTreeNodeArray* out,
                                              const double& tolerance) const
{
    if (!node)
        return;
    if (node->m_type == KW_AABB_NODE_INTERNAL) {
        KWAABBTreeNodeInternal* internal = static_cast<KWAABBTreeNodeInternal*>(node);
        if (internal->m_left && internal->m_left->m_box.Contains(point, tolerance))
            CollectLeavesContainingPoint(point, internal->m_left, out, tolerance);
        if (internal->m_right && internal->m_right->m_box.Contains(point, tolerance))
            CollectLeavesContainingPoint(point, internal->m_right, out, tolerance);
        return;
    }
    out->SetAtGrow(out->GetNum(), node);
}

// ---------------------------------------------------------------------------
// Tree against tree

KWbool KWAABBTree::IntersectLeaves(KWAABBTreeNode*, KWAABBTreeNode*, const KWMatrix4&, KWVectorArray*)
{
    return true;
}

KWbool KWAABBTree::IntersectBoxNode(const KWAABBTreeBox& box, const KWAABBTreeNode* node, const KWMatrix4& m)
{
    ++m_numBoxTests;
    return box.IntersectsTransformed(node->m_box, m);
}

// Yields the children of a node in one uniform form. For an internal node they are placed in the
// caller's pair, which must outlive the use of children; for a leaf group they come from the
// group's own array. A single leaf has none.
int KWAABBTree::GetChildren(KWAABBTreeNode* node, KWAABBTreeNode* pair[2], KWAABBTreeNode* const** children) const
{
    if (node->m_type == KW_AABB_NODE_LEAF_GROUP) {
        KWAABBTreeNodeLeafGroup* group = static_cast<KWAABBTreeNodeLeafGroup*>(node);
        const int n = group->m_indices.GetNum();
        // The leaves of a group are created on first use and kept, so later queries reuse them and
        // node pointers handed out stay valid while the group lives. The group is modified here
        // although the method is const.
        if (!group->m_leafNodes && n > 0) {
            KWAABBTreeNode** leaves = new KWAABBTreeNode*[static_cast<size_t>(n)];
            for (int k = 0; k < n; ++k) {
                KWAABBTreeNodeLeaf* leaf = new KWAABBTreeNodeLeaf;
                leaf->m_index = group->m_indices[k];
                ComputeLeafBox(leaf->m_index, &leaf->m_box);
                leaves[k] = leaf;
            }
            group->m_leafNodes = leaves;
        }
        *children = group->m_leafNodes;
        return group->m_leafNodes ? n : 0;
    }
    int count = 0;
    if (node->m_type == KW_AABB_NODE_INTERNAL) {
        KWAABBTreeNodeInternal* internal = static_cast<KWAABBTreeNodeInternal*>(node);
        if (internal->m_left)
            pair[count++] = internal->m_left;
        if (internal->m_right)
            pair[count++] = internal->m_right;
    }
    *children = pair;
    return count;
}

// Depth-first search that ends at the first leaf pair accepted by IntersectLeaves. Node a belongs
// to this tree and b to other; m1 carries b's frame into a's and m2 the reverse. The counters of
// both sides are added up in this tree.
KWbool KWAABBTree::FindFirstOverlap(KWAABBTree& other, KWAABBTreeNode* a, KWAABBTreeNode* b, const KWMatrix4& m1,
                                    const KWMatrix4& m2)
{
    ++m_numBoxTests;
    if (!a->m_box.IntersectsTransformed(b->m_box, m1))
        return false;
    const bool leafA = IsLeaf(a);
    const bool leafB = IsLeaf(b);
    if (leafA && leafB) {
        ++m_numLeafTests;
        return IntersectLeaves(a, b, m1, nullptr);
    }
    bool descendB;
    if (leafA) {
        ++m_numBoxNodeTests;
        // Tests again from the side of the larger node, in its frame, hence m2 here and m1 in the
        // mirrored case. It gives IntersectBoxNode a chance to reject the leaf before the node is
        // expanded.
        if (!IntersectBoxNode(b->m_box, a, m2))
            return false;
        descendB = true;
    } else if (leafB) {
        ++m_numBoxNodeTests;
        if (!IntersectBoxNode(a->m_box, b, m1))
            return false;
        descendB = false;
    } else {
        // Descends into the larger box, as that shrinks the tested volume fastest; on a tie a is
        // opened. With largest half extents of 2 for a and 5 for b, b is opened.
        descendB = b->m_box.GetMaxHalfExtent() > a->m_box.GetMaxHalfExtent();
    }

    KWAABBTreeNode* pair[2];
    KWAABBTreeNode* const* children = nullptr;
    // The children must come from the tree that owns the node, because expanding a group calls
    // that tree's ComputeLeafBox with its own indices.
    const int n = descendB ? other.GetChildren(b, pair, &children) : GetChildren(a, pair, &children);
    for (int k = 0; k < n; ++k) {
        const bool found = descendB ? FindFirstOverlap(other, a, children[k], m1, m2)
                                    : FindFirstOverlap(other, children[k], b, m1, m2);
        if (found)
            return true;
    }
    return false;
}

// Follows the same descent as FindFirstOverlap but visits every branch and records each accepted
// pair. Entry k of outA belongs with entry k of outB, provided both arrays had equal counts at the
// start.
KWbool KWAABBTree::CollectOverlaps(KWAABBTree& other, KWAABBTreeNode* a, KWAABBTreeNode* b, const KWMatrix4& m1,
                                   const KWMatrix4& m2, KWAABBTreeNodeArray* outA, KWAABBTreeNodeArray* outB)
{
    ++m_numBoxTests;
    if (!a->m_box.IntersectsTransformed(b->m_box, m1))
        return false;
    const bool leafA = IsLeaf(a);
    const bool leafB = IsLeaf(b);
    if (leafA && leafB) {
        ++m_numLeafTests;
        if (!IntersectLeaves(a, b, m1, nullptr))
            return false;
        outA->SetAtGrow(outA->GetNum(), a);
        outB->SetAtGrow(outB->GetNum(), b);
        return true;
    }
    bool descendB;
    if (leafA) {
        ++m_numBoxNodeTests;
        if (!IntersectBoxNode(b->m_box, a, m2))
            return false;
        descendB = true;
    } else if (leafB) {
        ++m_numBoxNodeTests;
        if (!IntersectBoxNode(a->m_box, b, m1))
            return false;
        descendB = false;
    } else {
        descendB = b->m_box.GetMaxHalfExtent() > a->m_box.GetMaxHalfExtent();
    }

    KWAABBTreeNode* pair[2];
    KWAABBTreeNode* const* children = nullptr;
    const int n = descendB ? other.GetChildren(b, pair, &children) : GetChildren(a, pair, &children);
    bool any = false;
    for (int k = 0; k < n; ++k) {
        const bool found = descendB ? CollectOverlaps(other, a, children[k], m1, m2, outA, outB)
                                    : CollectOverlaps(other, children[k], b, m1, m2, outA, outB);
        // The recursive call has already run at this point, so the short circuit of the or does
        // not skip any collecting.
        any = any || found;
    }
    return any;
}

// Here a and b place this tree and the other one in a common frame. False also covers a singular
// matrix and a tree without a root, so it does not by itself prove separation.
KWbool KWAABBTree::Overlaps(KWAABBTree& other, const KWMatrix4& a, const KWMatrix4& b)
{
    KWMatrix4 m1;
    KWMatrix4 m2;
    if (!PlacementMatrices(a, b, &m1, &m2) || !m_root || !other.m_root)
        return false;
    return FindFirstOverlap(other, m_root, other.m_root, m1, m2);
}

KWbool KWAABBTree::FindOverlappingLeaves(KWAABBTree& other, const KWMatrix4& a, const KWMatrix4& b,
                                         KWAABBTreeNodeArray* outA, KWAABBTreeNodeArray* outB)
{
    KWMatrix4 m1;
    KWMatrix4 m2;
    if (!outA || !outB || !PlacementMatrices(a, b, &m1, &m2) || !m_root || !other.m_root)
        return false;
    return CollectOverlaps(other, m_root, other.m_root, m1, m2, outA, outB);
}

// Compares leaves pair by pair without any box test, so the cost is the product of the two leaf
// counts. It reads m_leaves directly, where slots absorbed into a group are null and are skipped.
KWbool KWAABBTree::FindOverlappingLeavesBruteForce(KWAABBTree& other, const KWMatrix4& a, const KWMatrix4& b,
                                                   KWAABBTreeNodeArray* outA, KWAABBTreeNodeArray* outB)
{
    KWMatrix4 m1;
    if (!outA || !outB || !PlacementMatrices(a, b, &m1, nullptr))
        return false;
    for (int i = 0; i < m_numLeaves; ++i) {
        KWAABBTreeNode* leafA = m_leaves[i];
        if (!leafA)
            continue;
        for (int j = 0; j < other.m_numLeaves; ++j) {
            KWAABBTreeNode* leafB = other.m_leaves[j];
            if (!leafB)
                continue;
            ++m_numLeafTests;
            if (IntersectLeaves(leafA, leafB, m1, nullptr)) {
                outA->SetAtGrow(outA->GetNum(), leafA);
                outB->SetAtGrow(outB->GetNum(), leafB);
            }
        }
    }
    return outA->GetNum() > 0;
}

KWbool KWAABBTree::IntersectLeafPair(KWAABBTreeNode* a, KWAABBTreeNode* b, const KWMatrix4& ma, const KWMatrix4& mb,
                                     KWVectorArray* points)
{
    KWMatrix4 m1;
    if (!a || !b || !PlacementMatrices(ma, mb, &m1, nullptr))
        return false;
    if (!IntersectLeaves(a, b, m1, points))
        return false;
    // The leaf test works in the frame of a, so ma is needed to carry its points into the common
    // frame.
    if (points)
        points->TransformPoints(ma, 0, -1);
    return true;
}

// Takes the matched arrays that FindOverlappingLeaves fills and gathers the intersection points of
// all pairs. Arrays of different length are refused, and a pair with a null entry is skipped.
KWbool KWAABBTree::IntersectLeafPairs(const KWAABBTreeNodeArray& arrA, const KWAABBTreeNodeArray& arrB,
                                      const KWMatrix4& ma, const KWMatrix4& mb, KWVectorArray* points)
{
    if (arrA.GetNum() != arrB.GetNum() || !points)
        return false;
    for (int i = 0; i < arrA.GetNum(); ++i) {
        KWMatrix4 m1;
        if (!arrA[i] || !arrB[i] || !PlacementMatrices(ma, mb, &m1, nullptr))
            continue;
        // A separate array for each pair keeps ma from being applied a second time to points
        // already moved into the common frame.
        KWVectorArray pairPoints;
        if (IntersectLeaves(arrA[i], arrB[i], m1, &pairPoints)) {
            pairPoints.TransformPoints(ma, 0, -1);
            if (pairPoints.GetNum() > 0)
                points->Append(pairPoints);
        }
    }
    return points->GetNum() > 0;
}

// ---------------------------------------------------------------------------
// KWAABBFEMElementsTree

KWAABBFEMElementsTree::KWAABBFEMElementsTree(const KWDataFEMElements* elements, const KWNodes* nodes)
    : m_elements(elements), m_nodes(nodes)
{
    m_useLeafGroups = true;
}

KWbool KWAABBFEMElementsTree::ComputeLeafBox(int index, KWAABBTreeBox* box) const
{
    KWBoundingBox bounds;
    bounds.Reset();
    if (!m_elements || !m_nodes || !m_elements->AddElementToBox(index, m_nodes, &bounds)) {
        // An element that yields no box gets the empty one, so box has a defined value even on
        // failure.
        box->Reset();
        return false;
    }
    box->SetFromBoundingBox(bounds);
    return true;
}

void KWAABBFEMElementsTree::CreateLeaves()
{
    const int n = m_elements ? m_elements->GetNumElements() : 0;
    if (n < 1)
        return;
    m_leaves = new KWAABBTreeNode*[static_cast<size_t>(n)];
    m_numLeaves = n;
    for (int i = 0; i < n; ++i) {
        KWAABBTreeNodeLeaf* leaf = new KWAABBTreeNodeLeaf;
        leaf->m_index = i;
        // The result is ignored on purpose of keeping one leaf per element, so that slot and
        // element index agree before BuildNode reorders the array. An empty box adds nothing to
        // the boxes above it.
        ComputeLeafBox(i, &leaf->m_box);
        m_leaves[i] = leaf;
    }
}

// Box matches are only candidates; the exact test decides, and the first element that passes is
// returned. For a point on a face shared by two elements the answer thus depends on the order in
// which the tree is walked. A null element is allowed when just the yes or no matters.
KWbool KWAABBFEMElementsTree::FindElementContainingPoint(const KWVector& point, int* element,
                                                         const double& tolerance) const
{
    KWAABBTreeNodeArray candidates;
    if (!m_elements || !FindLeavesContainingPoint(point, &candidates, tolerance))
        return false;
    const double xyz[3] = {point.x, point.y, point.z};
    for (int k = 0; k < candidates.GetNum(); ++k) {
        const KWAABBTreeNode* node = candidates[k];
        const int* indices = nullptr;
        int count = 0;
        if (node->m_type == KW_AABB_NODE_LEAF) {
            // Pointing at the single index lets the loop below treat a leaf as a list of one, the
            // same way as a group.
            indices = &static_cast<const KWAABBTreeNodeLeaf*>(node)->m_index;
            count = 1;
        } else if (node->m_type == KW_AABB_NODE_LEAF_GROUP) {
            const KWIntArray& group = static_cast<const KWAABBTreeNodeLeafGroup*>(node)->m_indices;
            indices = group.GetDataPtr();
            count = group.GetNum();
        } else {
            wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr, "Unhandled node type");
            continue;
        }
        for (int e = 0; e < count; ++e) {
            int face = -1;
            // The elements of a group have no boxes of their own at this stage, so each one gets
            // the exact test until one passes.
            if (m_elements->IsPointInElement(indices[e], xyz, m_nodes, &face, &tolerance)) {
                if (element)
                    *element = indices[e];
                return true;
            }
        }
    }
    return false;
}
