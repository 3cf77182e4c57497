#pragma once

// Indexed face set: a list of polygons, each a ring of node numbers into a
// node set. A polygon has one node (a point), two (a line), three or more.
//
// Layout. Polygon i starts at offsets[i] when the set keeps offsets, else at
// i * type for the uniform type codes 1 to 4; it has sizes[i] nodes when the
// set keeps sizes, else type nodes. Uniform sets keep neither array. For any
// other code without offsets the start cannot be found: that reports
// "Unhandled polygon type" and gives 0.
//
// The optional per-polygon arrays (offsets, sizes, ids, face numbers) hold
// one entry per polygon; the element flags hold one byte per element of the
// element container the set was built from.
//
// The fast appends (AddPolygon, AddPolygonIndices, AddCompactedPolygon) never
// grow an array: Allocate makes the room once, from counts the caller
// computed beforehand. A polygon without room is refused (false, set
// unchanged).

#include "KWIntArray.h"
#include "KWRefCountClass.h"
#include "KWTypes.h"
#include "KWUbyteArray.h"

#include "wvk/Array.h"
#include "wvk/Object.h"

class KWBoundingBox;
class KWNodes;
class KWPolygon;

class KWIFS : public KWRefCountClass {
public:
    // Layout codes.
    enum : int {
        POLYGON_TYPE_UNDETERMINED = 0,
        POLYGON_TYPE_POINTS = 1,
        POLYGON_TYPE_LINES = 2,
        POLYGON_TYPE_TRIANGLES = 3,
        POLYGON_TYPE_QUADS = 4,
        POLYGON_TYPE_MIXED = 255
    };

    KWIFS();
    KWIFS(const KWIFS& other);
    // Sizes are copied only with offsets, face numbers only with ids.
    KWIFS& operator=(const KWIFS& other);
    ~KWIFS() override;

    int GetNumPolygons() const { return m_numPolygons; }
    // Touches no array.
    void SetNumPolygons(int n) { m_numPolygons = n; }
    int GetConnectivityLength() const { return m_connectivity.GetNum(); }
    KWIntArray& GetConnectivity() { return m_connectivity; }
    const KWIntArray& GetConnectivity() const { return m_connectivity; }
    void SetConnectivity(const KWIntArray& connectivity);

    // Null when absent.
    KWIntArray* GetPolygonOffsets() { return m_polygonOffsets; }
    const KWIntArray* GetPolygonOffsets() const { return m_polygonOffsets; }
    KWUbyteArray* GetPolygonSizes() { return m_polygonSizes; }
    const KWUbyteArray* GetPolygonSizes() const { return m_polygonSizes; }
    KWIntArray* GetPolygonIds() { return m_polygonIds; }
    const KWIntArray* GetPolygonIds() const { return m_polygonIds; }
    // Adopt the array (null: none); the polygon count becomes the offsets'
    // count.
    void SetPolygonOffsets(KWIntArray* offsets);
    void SetPolygonIdArray(KWIntArray* ids);

    // Start of polygon i by the layout rule.
    int GetPolygonOffset(int i) const;
    // Node count of polygon i: its size entry, else the uniform type code;
    // for other codes the distance to the next offset (0 without offsets).
    int GetPolygonNodeCount(int i) const;
    int* GetPolygonNodes(int i) { return m_connectivity.GetDataPtr() + GetPolygonOffset(i); }
    const int* GetPolygonNodes(int i) const { return m_connectivity.GetDataPtr() + GetPolygonOffset(i); }
    // -1 without an id for the polygon.
    int GetPolygonId(int i) const;
    // -1 without a face number for the polygon.
    int GetFaceNumber(int i) const;
    KWubyte* GetFaceNumbers() { return m_faceNumbers ? m_faceNumbers->GetDataPtr() : nullptr; }
    const KWubyte* GetFaceNumbers() const { return m_faceNumbers ? m_faceNumbers->GetDataPtr() : nullptr; }
    int GetNumElementFlags() const { return m_elementFlags ? m_elementFlags->GetNum() : 0; }
    KWubyte* GetElementFlags() { return m_elementFlags ? m_elementFlags->GetDataPtr() : nullptr; }
    const KWubyte* GetElementFlags() const { return m_elementFlags ? m_elementFlags->GetDataPtr() : nullptr; }
    // Adopts n bytes made with array new as the element flags.
    void TakeElementFlags(KWubyte* flags, int n);
    int GetPolygonType() const { return m_polygonType; }
    void SetPolygonType(int type) { m_polygonType = type; }
    // The record gets the node numbers (node records dropped) and the id.
    void GetPolygon(int i, KWPolygon* polygon) const;

    // Building.
    // Sizes the arrays for n polygons and the connectivity for capacity node
    // numbers, all with count 0 (the polygon count becomes n with setCount).
    // Uniform sets drop offsets and sizes. Face numbers only come with ids;
    // an element count above 0 replaces the element flags by that many zero
    // bytes. False, set unchanged, for negative counts.
    KWbool Allocate(int n, int connectivityCapacity, KWbool withIds, int numElements, KWbool withFaceNumbers,
                    KWbool uniform, KWbool setCount);
    // Room for n polygons in every per-polygon array the set keeps; a set
    // that keeps neither offsets nor sizes gets both first.
    void Reserve(int n);
    // Appends nodeList[localNodes[k]] for k < count, within the room that
    // Allocate made. A negative id appends no id.
    KWbool AddPolygon(const int* nodeList, const KWubyte* localNodes, KWubyte count, int id, KWubyte faceNumber);
    // The node numbers taken directly; no face number.
    KWbool AddPolygonIndices(const int* nodes, KWubyte count, int id);
    // Compacts the nodes (KWCompactPolygonIndices) straight into the
    // connectivity. Rejected: fewer than two nodes left, or a polygon of more
    // than two nodes collapsed to a line unless keepCollapsedLines.
    KWbool AddCompactedPolygon(KWbool removeDuplicates, KWbool keepCollapsedLines, const int* nodes, KWubyte count,
                               int id);
    // Grows as needed; the type code is not changed.
    KWbool AppendPolygon(const int* nodes, KWubyte count, int id);
    // The record's node indices; false, set unchanged, for a record that
    // carries node records only or more than 255 node indices.
    KWbool AddPolygon(const KWPolygon& polygon);
    KWbool AddPolygons(const KWPolygon* polygons, int n);
    // Every polygon of other with nodeOffset added to its node numbers; the
    // type is derived again from the offsets.
    KWbool Append(const KWIFS& other, int nodeOffset);
    // Each non-null set with its own node offset; false for an empty list or
    // a node-offset count that differs from the list's.
    KWbool Append(const KWIFS* const* sets, int numSets, const KWIntArray& nodeOffsets);
    // Frees every array; the type code stays.
    void Clear();

    // Editing; false, set unchanged, for polygon indices out of range.
    KWbool SetPolygon(int i, const KWPolygon& polygon);
    KWbool RemovePolygon(int i);
    KWbool RemovePolygons(int start, int n);

    // Derived data.
    // Sizes from the offsets. False, sizes unchanged, without offsets or for
    // offsets that do not start at 0, fall, run past the connectivity or give
    // a polygon of more than 255 nodes.
    KWbool ComputePolygonSizes();
    KWbool ComputePolygonOffsets();
    // The code from the offsets alone: 1 to 4 when every polygon has that
    // many nodes, else 255. False (code 255) for polygons without offsets.
    KWbool ComputePolygonType();
    // ComputePolygonType for an undetermined code only.
    KWbool UpdatePolygonType();
    // False, box untouched, for a node number outside the node set.
    KWbool ComputeBoundingBox(const KWNodes& nodes, KWBoundingBox* box) const;
    // Whether the box grew.
    KWbool AddPolygonToBoundingBox(int i, const KWNodes& nodes, KWBoundingBox* box) const;
    // histogram[s] = number of polygons of s nodes; length largest size + 1.
    void GetPolygonSizeHistogram(KWIntArray* histogram) const;
    // Node-number sum (unsigned 32-bit) modulo the modulus; 0 for a modulus
    // below 1.
    int GetPolygonHash(int i, int modulus) const;
    // Same size, and every node of i occurs among those of j.
    KWbool PolygonNodesMatch(int i, int j) const;

    // Restructuring.
    // Shortens polygons with repeated nodes and drops degenerate ones (points
    // always); the set then keeps offsets and sizes.
    KWbool Compact(KWbool removeDuplicates);
    // Removes both copies of every polygon whose nodes another polygon of the
    // same size also has; false, set unchanged, when none would remain.
    KWbool RemoveSharedPolygons();
    // New polygon k is old polygon order[k]; false, set unchanged, unless the
    // order is a permutation of the polygons.
    KWbool ReorderPolygons(const KWIntArray& order);
    // Points, lines, triangles, quadrilaterals, then larger polygons, each
    // group in index order; only for the codes 0 and 255.
    KWbool SortPolygonsBySize();
    // Keeps in target (which may be source) only the nodes the polygons use,
    // renumbered in ascending order. False, nothing changed, for an empty
    // connectivity or a node number outside source.
    KWbool CompactNodes(KWNodes* source, KWNodes* target);

private:
    void ReleaseOptionalArrays();
    // Gives a set without offsets and sizes both, filled for its polygons.
    void MakeExplicitLayout();
    // Room for one more polygon of that many nodes in the arrays a fast
    // append writes.
    bool HasRoom(int nodes, bool withId, bool withFace) const;
    void AppendPolygonsOf(const KWIFS& other, int nodeOffset);
    void ReplaceArrays(KWIntArray& connectivity, KWIntArray* offsets, KWUbyteArray* sizes, KWIntArray* ids,
                       KWUbyteArray* faceNumbers);

    int m_numPolygons;
    KWIntArray m_connectivity;
    int m_polygonType;
    KWIntArray* m_polygonOffsets;
    KWUbyteArray* m_polygonSizes;
    KWIntArray* m_polygonIds;
    KWUbyteArray* m_faceNumbers;
    KWUbyteArray* m_elementFlags;
};

// Index arrays of a face set for drawing. The set is neither owned nor
// counted: it must outlive the builder.
class KWIFSIndexBuilder {
public:
    explicit KWIFSIndexBuilder(const KWIFS* ifs) : m_ifs(ifs) {}

    // Each returns a new array, or null when there is nothing to put in it;
    // an output array is assigned only when it receives a value.
    // The node of every one-node polygon; ids: the polygon's id, all bits
    // set without ids.
    wvk::ref<wvk::Array<unsigned int>> GetPointIndices(wvk::Array<unsigned int>* polygonIds = nullptr) const;
    // The two nodes of every two-node polygon; ids as for points.
    wvk::ref<wvk::Array<unsigned int>> GetLineIndices(wvk::Array<unsigned int>* polygonIds = nullptr) const;
    // Polygons of three or more nodes as fans (node 0, node k-1, node k).
    // Ids: the polygon's id, or its index without ids. Corners: positions in
    // the connectivity, counted over all polygons, points and lines included.
    wvk::ref<wvk::Array<unsigned int>> GetTriangleIndices(wvk::Array<unsigned int>* triangleIds = nullptr,
                                                          wvk::Array<unsigned int>* triangleCorners = nullptr) const;

private:
    wvk::ref<wvk::Array<unsigned int>> GetSmallPolygons(int size, wvk::Array<unsigned int>* polygonIds) const;

    const KWIFS* m_ifs;
};
