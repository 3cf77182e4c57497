// Whole-set rebuilds of the indexed face set, and its drawing index arrays.

#include "KWIFS.h"

#include "KWGeometricPrimitives.h"
#include "KWIntHashTable.h"
#include "KWNodes.h"

#include "wvk/Assert.h"

#include <memory>
#include <vector>

namespace {

// The range test relies on the uniform type constants being consecutive from points to quads, with
// the mixed and undetermined types outside that range.
bool IsUniform(int type)
{
    return type >= KWIFS::POLYGON_TYPE_POINTS && type <= KWIFS::POLYGON_TYPE_QUADS;
}

// Drops entry i from an optional parallel array. A null array, or one too short to reach i, is
// left alone.
template <class A>
void RemoveAt(A* array, int i)
{
    if (array && i < array->GetNum())
        array->Remove(i, 1);
}

// A null result stands for an array the set does not have, so callers test the pointer before
// adding to it. With false as the last argument the array gets room for n values but keeps a count
// of zero, ready for Add.
template <class A>
std::unique_ptr<A> NewWithRoom(bool wanted, int n)
{
    std::unique_ptr<A> array;
    if (wanted) {
        array.reset(new A);
        array->Alloc(n, -1, false);
    }
    return array;
}

// Maps a negative face number to the byte 255, since the array is unsigned: -1 is stored as 255,
// while 7 stays 7.
KWubyte FaceByte(int face)
{
    return face >= 0 ? static_cast<KWubyte>(face) : KWubyte(255);
}

} // namespace

// Packs the compacted polygons to the front of the connectivity in one forward pass and drops
// those left without nodes. Offsets, sizes and the polygon type are rebuilt afterwards, and only
// if a polygon was dropped or changed its size.
KWbool KWIFS::Compact(KWbool removeDuplicates)
{
    const int n = m_numPolygons;
    if (n <= 0)
        return true;
    // The new sizes are gathered apart from m_polygonSizes because the loop still asks for offsets
    // and node counts of the old layout. For the same reason m_numPolygons changes only after the
    // loop.
    std::unique_ptr<KWUbyteArray> sizes(new KWUbyteArray);
    sizes->Alloc(n, -1, false);
    int* data = m_connectivity.GetDataPtr();
    int written = 0;
    int kept = 0;
    bool dropped = false;
    bool resized = false;
    for (int i = 0; i < n; ++i) {
        const int start = GetPolygonOffset(i);
        const int size = GetPolygonNodeCount(i);
        // In place: the output never runs ahead of the polygon being read.
        const int r = size > 0 ? KWCompactPolygonIndices(data + start, size, removeDuplicates, data + written) : 0;
        if (r > 0) {
            sizes->Add(static_cast<KWubyte>(r));
            resized = resized || r != size;
            written += r;
            ++kept;
        } else {
            // Earlier removals have already shifted these arrays, so the entry of the current
            // polygon sits at kept, not at i. If polygon 1 of three is dropped, entry 1 goes and
            // the entry of polygon 2 moves to index 1, where the next pass expects it.
            RemoveAt(m_polygonIds, kept);
            RemoveAt(m_faceNumbers, kept);
            dropped = true;
        }
    }
    // With no polygon dropped and no size changed, the stored offsets and sizes still fit.
    if (!dropped && !resized)
        return true;
    m_numPolygons = kept;
    m_connectivity.Remove(written, -1);
    delete m_polygonSizes;
    m_polygonSizes = sizes.release();
    if (!m_polygonOffsets)
        m_polygonOffsets = new KWIntArray;
    // Passing true sets the count to kept, so the loop below can assign by index.
    m_polygonOffsets->Alloc(kept, -1, true);
    // Offsets are running sums of the sizes: sizes 3, 4, 3 give offsets 0, 3, 7.
    int start = 0;
    for (int i = 0; i < kept; ++i) {
        (*m_polygonOffsets)[i] = start;
        start += (*m_polygonSizes)[i];
    }
    // Compacting can turn a quad into a triangle or drop the odd polygon out of a mixed set, so
    // the old type may no longer hold.
    ComputePolygonType();
    return true;
}

// Removes polygons that match another one, both copies included, so what remains are those that
// occur once. Candidates are found by hash bucket, marked, and the survivors are then copied to
// new arrays in their old order. Returns false, with the set unchanged, if no polygon would
// survive.
KWbool KWIFS::RemoveSharedPolygons()
{
    const int n = m_numPolygons;
    if (n <= 1)
        return true;
    enum : KWubyte { SHARED = 0, UNIQUE = 1, UNDECIDED = 255 };
    std::vector<KWubyte> marks(static_cast<size_t>(n), UNDECIDED);
    // At least two polygons are present here, so there is at least one bucket: 2 or 3 polygons
    // give 1, 10 give 5.
    const int numBuckets = n / 2;
    KWIntHashTable table;
    table.Init(n, numBuckets);
    for (int i = 0; i < n; ++i)
        table.Add(GetPolygonHash(i, numBuckets), i);

    for (int bucket = 0; bucket < numBuckets; ++bucket) {
        const KWIntHashTableEntry* head = table.GetBucket(bucket);
        if (!head)
            continue;
        // A polygon alone in its bucket has nothing to be compared with. This needs GetPolygonHash
        // to give matching polygons the same bucket.
        if (!head->next) {
            marks[head->value] = UNIQUE;
            continue;
        }
        // Chains list the newest polygon first.
        for (const KWIntHashTableEntry* a = head; a; a = a->next) {
            if (marks[a->value] != UNDECIDED)
                continue;
            const int sizeA = GetPolygonNodeCount(a->value);
            for (const KWIntHashTableEntry* b = a->next; b; b = b->next) {
                // Comparing the sizes first spares the node comparison for pairs that cannot
                // match.
                if (marks[b->value] != UNDECIDED || b->value == a->value || GetPolygonNodeCount(b->value) != sizeA)
                    continue;
                if (PolygonNodesMatch(a->value, b->value)) {
                    // The search goes on after a match, so with three equal polygons the first one
                    // marks both others in the same pass.
                    marks[a->value] = SHARED;
                    marks[b->value] = SHARED;
                }
            }
        }
    }

    int kept = 0;
    int nodes = 0;
    for (int i = 0; i < n; ++i) {
        // Polygons still UNDECIDED found no match in their bucket and are kept just like the
        // UNIQUE ones.
        if (marks[i] != SHARED) {
            ++kept;
            nodes += GetPolygonNodeCount(i);
        }
    }
    if (kept == 0)
        return false;
    if (kept == n)
        return true;

    KWIntArray connectivity;
    connectivity.Alloc(nodes, -1, false);
    // Arrays the set lacks stay null here, so the rebuilt set stores the same kinds of data as
    // before.
    std::unique_ptr<KWIntArray> offsets = NewWithRoom<KWIntArray>(m_polygonOffsets != nullptr, kept);
    std::unique_ptr<KWUbyteArray> sizes = NewWithRoom<KWUbyteArray>(m_polygonSizes != nullptr, kept);
    std::unique_ptr<KWIntArray> ids = NewWithRoom<KWIntArray>(m_polygonIds != nullptr, kept);
    std::unique_ptr<KWUbyteArray> faces = NewWithRoom<KWUbyteArray>(m_faceNumbers != nullptr, kept);
    for (int i = 0; i < n; ++i) {
        if (marks[i] == SHARED)
            continue;
        const int size = GetPolygonNodeCount(i);
        if (offsets)
            offsets->Add(connectivity.GetNum());
        if (sizes)
            sizes->Add(static_cast<KWubyte>(size));
        if (ids)
            ids->Add(GetPolygonId(i));
        if (faces)
            faces->Add(FaceByte(GetFaceNumber(i)));
        // This append does not grow the array, so the room reserved above has to cover the node
        // counts of the kept polygons. The counting loop uses the same SHARED test for that
        // reason.
        if (size > 0)
            connectivity.AppendValuesNoGrow(GetPolygonNodes(i), size);
    }
    ReplaceArrays(connectivity, offsets.release(), sizes.release(), ids.release(), faces.release());
    m_numPolygons = kept;
    return true;
}

// Moves old polygon order[k] to position k: with order {2, 0, 1} the old polygon 2 comes first.
// The order is checked completely before the set is changed, so a refusal leaves it as it was.
KWbool KWIFS::ReorderPolygons(const KWIntArray& order)
{
    const int n = m_numPolygons;
    if (order.GetNum() != n)
        return false;
    if (n <= 0)
        return true;
    // Without stored offsets the start of a polygon can be derived from its number only when the
    // polygons share one size.
    if (!m_polygonOffsets && !IsUniform(m_polygonType)) {
        WVK_FAIL_MSG("Unhandled polygon type");
        return false;
    }
    // Anything but a permutation would lose or repeat polygons.
    std::vector<bool> seen(static_cast<size_t>(n), false);
    int nodes = 0;
    for (int k = 0; k < n; ++k) {
        const int o = order[k];
        // The range is tested before seen is indexed. With n entries, in range and without
        // repeats, the order must be a permutation; {0, 0, 2} fails at k = 1.
        if (o < 0 || o >= n || seen[o])
            return false;
        seen[o] = true;
        nodes += GetPolygonNodeCount(o);
    }

    KWIntArray connectivity;
    connectivity.Alloc(nodes, -1, false);
    std::unique_ptr<KWIntArray> offsets = NewWithRoom<KWIntArray>(m_polygonOffsets != nullptr, n);
    // A uniform set keeps its layout; sizes are recomputed from new offsets.
    std::unique_ptr<KWUbyteArray> sizes = NewWithRoom<KWUbyteArray>(!m_polygonOffsets && m_polygonSizes != nullptr, n);
    std::unique_ptr<KWIntArray> ids = NewWithRoom<KWIntArray>(m_polygonIds != nullptr, n);
    std::unique_ptr<KWUbyteArray> faces = NewWithRoom<KWUbyteArray>(m_faceNumbers != nullptr, n);
    for (int k = 0; k < n; ++k) {
        const int o = order[k];
        const int size = GetPolygonNodeCount(o);
        if (offsets)
            offsets->Add(connectivity.GetNum());
        if (sizes)
            sizes->Add(static_cast<KWubyte>(size));
        if (ids)
            ids->Add(GetPolygonId(o));
        if (faces)
            faces->Add(FaceByte(GetFaceNumber(o)));
        if (size > 0)
            connectivity.AppendValuesNoGrow(GetPolygonNodes(o), size);
    }
    // Noted now because release() below leaves the pointer null.
    const bool withOffsets = offsets != nullptr;
    ReplaceArrays(connectivity, offsets.release(), sizes.release(), ids.release(), faces.release());
    if (withOffsets)
        ComputePolygonSizes();
    return true;
}

// A counting sort: count the groups, turn the counts into start positions, then place the polygon
// numbers and let ReorderPolygons move the data. A set with a uniform type has nothing to sort and
// returns at once.
KWbool KWIFS::SortPolygonsBySize()
{
    if (m_polygonType != POLYGON_TYPE_MIXED && m_polygonType != POLYGON_TYPE_UNDETERMINED)
        return true;
    const int n = m_numPolygons > 0 ? m_numPolygons : 0;
    // Group 0 to 3: one to four nodes; group 4: more. Polygons without nodes
    // fit none, which makes the order short and the reorder refuse it.
    std::vector<int> group(static_cast<size_t>(n));
    int counts[5] = {0, 0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const int size = GetPolygonNodeCount(i);
        group[i] = size <= 0 ? -1 : (size > 4 ? 4 : size - 1);
        if (group[i] >= 0)
            ++counts[group[i]];
    }
    // Start position of each group in the order. Counts 1, 0, 3, 2, 0 give starts 0, 1, 1, 4, 6
    // and a total of 6.
    int first[5];
    int total = 0;
    for (int g = 0; g < 5; ++g) {
        first[g] = total;
        total += counts[g];
    }
    KWIntArray order;
    order.Alloc(total, -1, true);
    // Going through the polygons in their old order keeps those of one group in that order. Group
    // 4 is therefore not sorted further: a polygon of nine nodes may stay ahead of one with five.
    for (int i = 0; i < n; ++i) {
        if (group[i] >= 0)
            order[first[group[i]]++] = i;
    }
    return ReorderPolygons(order);
}

// Renumbers the connectivity without gaps and copies the nodes in use from source to target, which
// may be the same object. Afterwards the connectivity refers to the numbering of target, so an
// unchanged source no longer fits it.
KWbool KWIFS::CompactNodes(KWNodes* source, KWNodes* target)
{
    if (!source || !target)
        return false;
    if (m_numPolygons <= 0) {
        target->Resize(0);
        return true;
    }
    const int length = m_connectivity.GetNum();
    if (length == 0)
        return false;
    // Node numbers may come from a file: each must name a node of source
    // before it indexes the renumbering table.
    const int numNodes = source->GetNumNodes();
    const int* values = m_connectivity.GetDataPtr();
    for (int k = 0; k < length; ++k) {
        if (values[k] < 0 || values[k] >= numNodes)
            return false;
    }
    KWIntArray map;
    int newMax = -1;
    if (!m_connectivity.MakeConsecutive(numNodes - 1, map, &newMax))
        return false;
    // newMax is the highest new number: if nodes 2, 5 and 9 are in use it is 2, and three nodes
    // are kept.
    const int used = newMax + 1;

    const KWIntArray* sourceIds = source->GetIds();
    const KWIntArray* sourceUserIds = source->GetUserIds();
    std::unique_ptr<KWNodes> temporary;
    // Compacting into source itself goes through a temporary set, because resizing source first
    // would lose nodes still to be read.
    if (target == source)
        temporary.reset(new KWNodes(sourceIds != nullptr, sourceUserIds != nullptr));
    KWNodes* out = temporary ? temporary.get() : target;
    out->Resize(used);
    KWIntArray* outIds = sourceIds ? out->GetIds() : nullptr;
    KWIntArray* outUserIds = sourceUserIds ? out->GetUserIds() : nullptr;
    for (int i = 0; i < numNodes; ++i) {
        // A negative entry means that no polygon uses this node, so it is not copied.
        const int m = map[i];
        if (m < 0)
            continue;
        out->SetCoordinate(m, source->GetCoordinate(i));
        if (outIds && i < sourceIds->GetNum() && m < outIds->GetNum())
            (*outIds)[m] = (*sourceIds)[i];
        if (outUserIds && i < sourceUserIds->GetNum() && m < outUserIds->GetNum())
            (*outUserIds)[m] = (*sourceUserIds)[i];
    }
    if (temporary)
        *source = *temporary;
    return true;
}

// Gathers the nodes of polygons with exactly size nodes, along with one id per polygon rather than
// per index. With no match the result is null and polygonIds is left untouched.
wvk::ref<wvk::Array<unsigned int>> KWIFSIndexBuilder::GetSmallPolygons(int size,
                                                                       wvk::Array<unsigned int>* polygonIds) const
{
    if (!m_ifs)
        return nullptr;
    std::vector<unsigned int> indices;
    std::vector<unsigned int> ids;
    const int n = m_ifs->GetNumPolygons();
    for (int i = 0; i < n; ++i) {
        if (m_ifs->GetPolygonNodeCount(i) != size)
            continue;
        const int* nodes = m_ifs->GetPolygonNodes(i);
        for (int k = 0; k < size; ++k)
            indices.push_back(static_cast<unsigned int>(nodes[k]));
        if (polygonIds)
            ids.push_back(static_cast<unsigned int>(m_ifs->GetPolygonId(i)));
    }
    if (indices.empty())
        return nullptr;
    if (polygonIds)
        polygonIds->assign(ids);
    return new wvk::Array<unsigned int>(indices);
}

wvk::ref<wvk::Array<unsigned int>> KWIFSIndexBuilder::GetPointIndices(wvk::Array<unsigned int>* polygonIds) const
{
    return GetSmallPolygons(1, polygonIds);
}

wvk::ref<wvk::Array<unsigned int>> KWIFSIndexBuilder::GetLineIndices(wvk::Array<unsigned int>* polygonIds) const
{
    return GetSmallPolygons(2, polygonIds);
}

// Splits polygons of three or more nodes into a fan around their first node: {4, 7, 9, 12} gives
// 4, 7, 9 and 4, 9, 12. If there is no triangle the result is null and both output arrays stay
// untouched.
wvk::ref<wvk::Array<unsigned int>>
KWIFSIndexBuilder::GetTriangleIndices(wvk::Array<unsigned int>* triangleIds,
                                      wvk::Array<unsigned int>* triangleCorners) const
{
    if (!m_ifs)
        return nullptr;
    const int n = m_ifs->GetNumPolygons();
    size_t numTriangles = 0;
    for (int i = 0; i < n; ++i) {
        const int size = m_ifs->GetPolygonNodeCount(i);
        // A fan over size nodes has size - 2 triangles, so a pentagon adds 3. The total is used to
        // reserve the vectors up front.
        if (size >= 3)
            numTriangles += static_cast<size_t>(size - 2);
    }
    if (numTriangles == 0)
        return nullptr;
    std::vector<unsigned int> indices;
    std::vector<unsigned int> ids;
    std::vector<unsigned int> corners;
    indices.reserve(3 * numTriangles);
    if (triangleIds)
        ids.reserve(numTriangles);
    if (triangleCorners)
        corners.reserve(3 * numTriangles);
    const bool withIds = m_ifs->GetPolygonIds() != nullptr;
    // Corner numbers run over every polygon, points and lines included.
    unsigned int corner = 0;
    for (int i = 0; i < n; ++i) {
        const int size = m_ifs->GetPolygonNodeCount(i);
        if (size >= 3) {
            const int* nodes = m_ifs->GetPolygonNodes(i);
            // Without stored ids the polygon's own index takes their place. Triangles cut from one
            // polygon share its id.
            const unsigned int id = static_cast<unsigned int>(withIds ? m_ifs->GetPolygonId(i) : i);
            for (int k = 2; k < size; ++k) {
                indices.push_back(static_cast<unsigned int>(nodes[0]));
                indices.push_back(static_cast<unsigned int>(nodes[k - 1]));
                indices.push_back(static_cast<unsigned int>(nodes[k]));
                if (triangleIds)
                    ids.push_back(id);
                if (triangleCorners) {
                    // Corners are positions in the running node count, not node numbers: a point
                    // followed by a quad gives 1, 2, 3 and 1, 3, 4.
                    corners.push_back(corner);
                    corners.push_back(corner + static_cast<unsigned int>(k - 1));
                    corners.push_back(corner + static_cast<unsigned int>(k));
                }
            }
        }
        if (size > 0)
            corner += static_cast<unsigned int>(size);
    }
    if (triangleIds)
        triangleIds->assign(ids);
    if (triangleCorners)
        triangleCorners->assign(corners);
    return new wvk::Array<unsigned int>(indices);
}
