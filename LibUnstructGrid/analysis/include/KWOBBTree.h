#pragma once

// Bounding-volume hierarchies of axis-aligned boxes, built top-down by
// splitting each range of leaves at the centre of its box's longest side.
//
// KWAABBTree holds the leaves, the hierarchy and the queries; a derived class
// supplies the leaves. KWAABBFEMElementsTree has one leaf per element of a
// part. With leaf groups on, ranges of fewer leaves than the threshold become
// one leaf-group node listing their leaf indices; the absorbed leaf nodes are
// deleted and their slots in the leaf array left null.
//
// The tree-against-tree queries place each tree with a matrix and carry the
// boxes of one tree into the frame of the other. They descend leaf groups
// through their leaves: the leaf nodes of a group are made on first use from
// the leaf boxes the derived class computes, and live as long as the group.
// Node pointers handed out by the queries stay valid until the next build or
// Clear.

#include "KWIntArray.h"
#include "KWString.h"
#include "KWTypes.h"
#include "KWVector.h"

class KWBoundingBox;
class KWDataFEMElements;
class KWMatrix4;
class KWNodes;
class KWVectorArray;

// Box as centre and half extents. Empty when the x half extent is negative.
class KWAABBTreeBox {
public:
    KWAABBTreeBox() { Reset(); }
    KWAABBTreeBox(const KWAABBTreeBox&) = default;
    KWAABBTreeBox& operator=(const KWAABBTreeBox&) = default;

    // Centre at the origin, all half extents at minus the float 1e30.
    void Reset();
    KWbool IsEmpty() const { return m_halfExtents.x < 0.0; }
    void SetFromBoundingBox(const KWBoundingBox& box);
    // Writes the corners only; the box's marker is left alone.
    void GetBoundingBox(KWBoundingBox* box) const;
    // Grows to enclose the other box; an empty box becomes a copy.
    void Add(const KWAABBTreeBox& other);
    // Touching boxes intersect.
    KWbool Intersects(const KWAABBTreeBox& other) const;
    // The other box carried by the matrix into this box's frame; tested on
    // this box's three axes and the carried box's three axes only (no
    // edge-edge axes), so it may report overlap for boxes that are apart.
    KWbool IntersectsTransformed(const KWAABBTreeBox& other, const KWMatrix4& m) const;
    // Borders and the tolerance included.
    KWbool Contains(const KWVector& point, const double& tolerance) const;
    double GetMaxHalfExtent() const;
    // 1 when y is strictly the longest; else 2 when z is at least as long as
    // x and y; else 0.
    int GetLongestAxis() const;

    KWVector m_center;
    KWVector m_halfExtents;
};

// Node types.
enum { KW_AABB_NODE_BASE = 0, KW_AABB_NODE_LEAF = 1, KW_AABB_NODE_INTERNAL = 2, KW_AABB_NODE_LEAF_GROUP = 3 };

class KWAABBTreeNode {
public:
    KWAABBTreeNode() : m_type(KW_AABB_NODE_BASE) {}
    virtual ~KWAABBTreeNode() {}
    KWAABBTreeNode(const KWAABBTreeNode&) = delete;
    KWAABBTreeNode& operator=(const KWAABBTreeNode&) = delete;

    int m_type;
    KWAABBTreeBox m_box;

protected:
    explicit KWAABBTreeNode(int type) : m_type(type) {}
};

class KWAABBTreeNodeLeaf : public KWAABBTreeNode {
public:
    KWAABBTreeNodeLeaf() : KWAABBTreeNode(KW_AABB_NODE_LEAF), m_index(-1) {}

    // Index of the leaf in the tree's source (an element number).
    int m_index;
};

class KWAABBTreeNodeInternal : public KWAABBTreeNode {
public:
    KWAABBTreeNodeInternal() : KWAABBTreeNode(KW_AABB_NODE_INTERNAL), m_left(nullptr), m_right(nullptr) {}

    KWAABBTreeNode* m_left;
    KWAABBTreeNode* m_right;
};

class KWAABBTreeNodeLeafGroup : public KWAABBTreeNode {
public:
    KWAABBTreeNodeLeafGroup() : KWAABBTreeNode(KW_AABB_NODE_LEAF_GROUP), m_leafNodes(nullptr) {}
    ~KWAABBTreeNodeLeafGroup() override;

    // Indices of the absorbed leaves, ascending.
    KWIntArray m_indices;
    // Leaf nodes for the indices, in the same order; made on first use by
    // the tree-against-tree queries, owned by the group.
    KWAABBTreeNode** m_leafNodes;
};

// Growable array of node pointers filled by the queries. The nodes are not
// owned; the pointer storage is, and is freed with the array.
class KWAABBTreeNodeArray {
public:
    KWAABBTreeNodeArray() : m_data(nullptr), m_count(0), m_capacity(0), m_growBy(0) {}
    ~KWAABBTreeNodeArray() { delete[] m_data; }
    KWAABBTreeNodeArray(const KWAABBTreeNodeArray&) = delete;
    KWAABBTreeNodeArray& operator=(const KWAABBTreeNodeArray&) = delete;

    int GetNum() const { return m_count; }
    KWAABBTreeNode* operator[](int i) const { return m_data[i]; }
    // Stores the node at the index; an index at or beyond the count raises
    // the count to index + 1, new slots null. Growth: exactly index + 1 the
    // first time, later by the step (0: count / 8 held to 4 .. 1024) and at
    // least to index + 1.
    void SetAtGrow(int index, KWAABBTreeNode* node);
    void Add(KWAABBTreeNode* node) { SetAtGrow(m_count, node); }
    // Empties the array and frees its storage.
    void Free();

    KWAABBTreeNode** m_data;
    int m_count;
    int m_capacity;
    int m_growBy;
};

class KWAABBTree {
public:
    KWAABBTree();
    virtual ~KWAABBTree();
    KWAABBTree(const KWAABBTree&) = delete;
    KWAABBTree& operator=(const KWAABBTree&) = delete;

    // Deletes the hierarchy and all leaves.
    virtual void Clear();
    // Fills m_leaves and m_numLeaves.
    virtual void CreateLeaves() = 0;
    // Storage size of a node; a leaf group counts 4 bytes per index.
    virtual int GetNodeSize(const KWAABBTreeNode* node) const;
    // Leaf of this tree against a leaf of the other under the matrix that
    // carries the other's boxes into this tree's frame; may write
    // intersection points. The base accepts every pair and writes nothing.
    virtual KWbool IntersectLeaves(KWAABBTreeNode* a, KWAABBTreeNode* b, const KWMatrix4& m, KWVectorArray* points);
    // The box against the node's box carried by the matrix; counts a box test.
    virtual KWbool IntersectBoxNode(const KWAABBTreeBox& box, const KWAABBTreeNode* node, const KWMatrix4& m);
    // A new leaf-group node over the leaves first .. last of m_leaves, which
    // it absorbs.
    virtual KWAABBTreeNodeLeafGroup* CreateLeafGroup(int first, int last);

    // Clears, creates the leaves and builds the hierarchy.
    KWbool BuildTree();
    void FreeAll() { KWAABBTree::Clear(); }
    // Deletes an internal node with its subtrees, or a leaf group; a leaf is
    // left to the leaf array.
    void DeleteSubtree(KWAABBTreeNode* node);

    KWbool GetUseLeafGroups() const { return m_useLeafGroups; }
    void SetUseLeafGroups(KWbool use) { m_useLeafGroups = use; }
    int GetLeafGroupThreshold() const { return m_leafGroupThreshold; }
    void SetLeafGroupThreshold(int threshold) { m_leafGroupThreshold = threshold; }
    int GetNumLeaves() const { return m_numLeaves; }
    const KWAABBTreeNode* GetRoot() const { return m_root; }
    // False without a root.
    KWbool GetBoundingBox(KWBoundingBox* box) const;

    void ResetCounters();
    int GetNumLeafTests() const { return m_numLeafTests; }
    int GetNumBoxTests() const { return m_numBoxTests; }
    int GetNumBoxNodeTests() const { return m_numBoxNodeTests; }

    int GetTreeSize() const;
    int GetSubtreeSize(const KWAABBTreeNode* node) const;
    // Updates min and max with the depths of the leaf and leaf-group nodes
    // below the node (at depth d) and returns the sum of those depths.
    int GetLeafDepths(const KWAABBTreeNode* node, int d, int* min, int* max) const;
    // Size, leaf count, heights and box, four lines.
    KWString GetStatistics() const;

    // Appends the leaf and leaf-group nodes whose boxes contain the point,
    // depth first, left before right. True when the output holds any node.
    KWbool FindLeavesContainingPoint(const KWVector& point, KWAABBTreeNodeArray* out, const double& tolerance) const;
    void CollectLeavesContainingPoint(const KWVector& point, KWAABBTreeNode* node, KWAABBTreeNodeArray* out,
                                      const double& tolerance) const;

    // Tree-against-tree: a places this tree, b the other. False when either
    // matrix cannot be inverted or either tree has no root.
    KWbool Overlaps(KWAABBTree& other, const KWMatrix4& a, const KWMatrix4& b);
    // The pairs of overlapping leaves, appended pairwise to outA and outB.
    KWbool FindOverlappingLeaves(KWAABBTree& other, const KWMatrix4& a, const KWMatrix4& b, KWAABBTreeNodeArray* outA,
                                 KWAABBTreeNodeArray* outB);
    // Every leaf of m_leaves against every leaf of the other's; absorbed
    // (null) entries are skipped.
    KWbool FindOverlappingLeavesBruteForce(KWAABBTree& other, const KWMatrix4& a, const KWMatrix4& b,
                                           KWAABBTreeNodeArray* outA, KWAABBTreeNodeArray* outB);
    // One leaf pair; the intersection points come back in the world frame.
    KWbool IntersectLeafPair(KWAABBTreeNode* a, KWAABBTreeNode* b, const KWMatrix4& ma, const KWMatrix4& mb,
                             KWVectorArray* points);
    // Pairs i of the two arrays in order; false when their counts differ.
    KWbool IntersectLeafPairs(const KWAABBTreeNodeArray& arrA, const KWAABBTreeNodeArray& arrB, const KWMatrix4& ma,
                              const KWMatrix4& mb, KWVectorArray* points);

    // The recursive steps of Overlaps and FindOverlappingLeaves: node a of
    // this tree, node b of the other; m1 carries the other's boxes into this
    // tree's frame, m2 the reverse.
    KWbool FindFirstOverlap(KWAABBTree& other, KWAABBTreeNode* a, KWAABBTreeNode* b, const KWMatrix4& m1,
                            const KWMatrix4& m2);
    KWbool CollectOverlaps(KWAABBTree& other, KWAABBTreeNode* a, KWAABBTreeNode* b, const KWMatrix4& m1,
                           const KWMatrix4& m2, KWAABBTreeNodeArray* outA, KWAABBTreeNodeArray* outB);

protected:
    // The box of source leaf index; false when it cannot be computed (the
    // box is then empty). Used by the leaf-group descent of the
    // tree-against-tree queries.
    virtual KWbool ComputeLeafBox(int index, KWAABBTreeBox* box) const = 0;

    // The box of the leaves first .. last of m_leaves.
    void ComputeRangeBox(KWAABBTreeBox* box, int first, int last) const;
    KWbool BuildNode(KWAABBTreeNodeInternal* node, int first, int last);
    // The subtree over a range: the leaf itself, a leaf group, or a new
    // internal node built further.
    KWAABBTreeNode* BuildSide(int first, int last);

    // The children of a node in descent order: an internal node's two, or a
    // leaf group's leaves (made on first use). Returns their count.
    int GetChildren(KWAABBTreeNode* node, KWAABBTreeNode* pair[2], KWAABBTreeNode* const** children) const;

    KWAABBTreeNode** m_leaves;
    int m_numLeaves;
    KWAABBTreeNode* m_root;
    KWbool m_useLeafGroups;
    int m_leafGroupThreshold;
    int m_numLeafTests;
    int m_numBoxTests;
    int m_numBoxNodeTests;
};

// One leaf per element; the element and node sets are not owned and must
// outlive the tree's use of them. Leaf groups are on.
class KWAABBFEMElementsTree : public KWAABBTree {
public:
    KWAABBFEMElementsTree(const KWDataFEMElements* elements, const KWNodes* nodes);

    void CreateLeaves() override;
    // The first element, in candidate order (leaf groups ascending), whose
    // face-plane test admits the point within the tolerance.
    KWbool FindElementContainingPoint(const KWVector& point, int* element, const double& tolerance) const;

    const KWDataFEMElements* GetElements() const { return m_elements; }
    const KWNodes* GetNodes() const { return m_nodes; }

protected:
    KWbool ComputeLeafBox(int index, KWAABBTreeBox* box) const override;

private:
    const KWDataFEMElements* m_elements;
    const KWNodes* m_nodes;
};
