/*
 * Stores the elements of an unstructured mesh as one flat list of node indices cut up by start
 * offsets, with optional types, ids and attributes per element and shared lists that describe
 * polyhedra. Queries typically go through NodeSpan, which turns an element number into a checked
 * stretch of that list, and FaceLocals, which gives a face's local node numbers. Neighbours and
 * face value starts are derived data that edits to elements or types drop or mark stale. Bulk
 * filling allocates first, then writes offsets, types and nodes, and sets the counts last;
 * polyhedra need BuildPolyhedronEdges once their lists are complete.
 */
#include "KWODataFEMGeometry.h"

#include "KWBoundingBox.h"
#include "KWElement.h"
#include "KWElementExpansion.h"
#include "KWIFS.h"
#include "KWIntHashTable.h"
#include "KWNodes.h"
#include "KWPlane.h"
#include "KWVector.h"

#include "wvk/Assert.h"
#include "wvk/LogManager.h"
#include "wvk/TBBControl.h"
#include "wvk/Timer.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

// Types outside the table read as the NULL row: no nodes, faces or edges.
const KWElementTypeInfo& Row(int type)
{
    return (type >= 0 && type < KWFEM_NUM_ELEMENT_TYPES) ? KWElementTypeTable[type] : KWElementTypeTable[KWFEM_NULL];
}

// Face and edge numbers are compared as bytes, so values wrap at 256: -1 becomes 255 and 256
// becomes 0.
inline KWubyte FaceByte(int j)
{
    return static_cast<KWubyte>(j);
}

// Node counts of all faces of a table type.
int TableFaceNodeSum(const KWElementTypeInfo& row)
{
    int sum = 0;
    for (int f = 0; f < row.numFaces; ++f)
        sum += row.faces[f].numNodes;
    return sum;
}

// The most triangles one face gives: a polyhedron face of 255 nodes.
constexpr int kMaxFaceTriangles = 253;

// A negative value turns into a large unsigned number and fails, so one comparison checks both
// ends. The count must not be negative.
inline bool InRange(int value, int count)
{
    return static_cast<unsigned>(value) < static_cast<unsigned>(count);
}

// Reads points from the three doubles per node of a raw coordinate array.
struct RawCoordinates {
    const double* xyz;
    KWVector operator()(int node) const
    {
        // The product is formed in 64 bits because three times a valid node number can exceed an
        // int: node 800000000 starts at double 2400000000.
        const double* p = xyz + 3 * static_cast<long long>(node);
        return KWVector(p[0], p[1], p[2]);
    }
};

// Offers the same call as RawCoordinates for points already held as vectors, so FacePlaneTest can
// be compiled for either kind of coordinates.
struct VectorCoordinates {
    const KWVector* points;
    const KWVector& operator()(int node) const { return points[node]; }
};

} // namespace

// ---------------------------------------------------------------------------
// Construction and bulk filling

KWDataFEMElements::KWDataFEMElements()
    : m_pElementIds(nullptr), m_pUserIds(nullptr), m_piElementTypes(nullptr), m_iSingleElementType(KWFEM_NULL),
      m_pFaceNeighbours(nullptr), m_pFirstFaceSlots(nullptr),
      m_bNoVolumeElements(false), m_apAttributes{nullptr, nullptr, nullptr}, m_iChangeCounter(0),
      m_pExpansionData(nullptr), m_faceValueStartsValid(false)
{
}

KWDataFEMElements::KWDataFEMElements(KWbool perElementTypes, KWbool elementIds, KWbool userIds, int numAttributeArrays)
    : KWDataFEMElements()
{
    // The presence of this array, not its contents, switches the store to per-element types. It
    // has one entry even without elements, because CopyFrom reads at least one.
    if (perElementTypes)
        m_piElementTypes = new int[1]{KWFEM_NULL};
    if (elementIds)
        m_pElementIds = new KWIntArray();
    if (userIds)
        m_pUserIds = new KWIntArray();
    // There are three attribute slots; a larger request is cut to three.
    for (int k = 0; k < numAttributeArrays && k < 3; ++k)
        m_apAttributes[k] = new KWIntArray();
}

KWDataFEMElements::~KWDataFEMElements()
{
    delete m_pElementIds;
    delete m_pUserIds;
    delete[] m_piElementTypes;
    delete m_pFaceNeighbours;
    delete m_pFirstFaceSlots;
    DeleteAttributeArrays();
    // The expansion data is owned here unless DetachExpansionData has handed it out.
    delete m_pExpansionData;
}

void KWDataFEMElements::DeleteAttributeArrays()
{
    for (KWIntArray*& attributes : m_apAttributes) {
        delete attributes;
        attributes = nullptr;
    }
}

// Brings the store back to an empty one of single type NULL. The element id array object survives
// and is only emptied, while user ids, types and attributes are deleted, so their pointers are
// null afterwards. The expansion data is not touched.
void KWDataFEMElements::ClearContents()
{
    m_connectivity.Free();
    m_elementStarts.Free();
    if (m_pElementIds)
        m_pElementIds->Free();
    delete m_pUserIds;
    m_pUserIds = nullptr;
    delete[] m_piElementTypes;
    m_piElementTypes = nullptr;
    delete m_pFaceNeighbours;
    m_pFaceNeighbours = nullptr;
    delete m_pFirstFaceSlots;
    m_pFirstFaceSlots = nullptr;
    m_bNoVolumeElements = false;
    DeleteAttributeArrays();
    m_iSingleElementType = KWFEM_NULL;
    m_polyhedronIndex.clear();
    m_polyFaceCounts.clear();
    m_polyFaceNodes.clear();
    m_polyFirstFaceNode.clear();
    m_polyFaceSizes.clear();
    m_polyFirstFace.clear();
    m_polyEdgeCounts.clear();
    m_polyEdgeNodes.clear();
    m_polyFirstEdge.clear();
    FaceCountsChanged();
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::Clear()
{
    ClearContents();
    ++m_iChangeCounter;
}

// Replaces the contents by numElements unset elements. With setCount the arrays count as filled at
// once; without it they only have room, and the caller sets the counts after writing through
// SetNumElements and SetConnectivityCount. A count of 0 or less just empties the store and returns
// true.
KWbool KWDataFEMElements::Allocate(int numElements, int connectivitySize, KWbool perElementTypes, KWbool elementIds,
                                   KWbool userIds, int numAttributeArrays, KWbool setCount)
{
    ClearContents();
    if (numElements <= 0)
        return true;
    // Every slot starts defined, so an element the caller leaves unset
    // reads as an empty element of type NULL, never as stray memory.
    if (connectivitySize > 0) {
        m_connectivity.Alloc(connectivitySize, -1, setCount);
        m_connectivity.SetAll(0);
    }
    m_elementStarts.Alloc(numElements, -1, setCount);
    m_elementStarts.SetAll(0);
    if (perElementTypes) {
        m_piElementTypes = new int[numElements];
        std::fill(m_piElementTypes, m_piElementTypes + numElements, static_cast<int>(KWFEM_NULL));
    }
    // An id array object that Clear kept is sized as well, so that every
    // present per-element array keeps one entry per element.
    if (elementIds || m_pElementIds) {
        if (!m_pElementIds)
            m_pElementIds = new KWIntArray();
        m_pElementIds->Alloc(numElements, -1, setCount);
        m_pElementIds->SetAll(-1);
    }
    if (userIds) {
        m_pUserIds = new KWIntArray();
        m_pUserIds->Alloc(numElements, -1, setCount);
        m_pUserIds->SetAll(-1);
    }
    // Attributes start at -1 here, whereas SetNumAttributeArrays starts them at 0.
    for (int k = 0; k < numAttributeArrays && k < 3; ++k) {
        m_apAttributes[k] = new KWIntArray();
        m_apAttributes[k]->Alloc(numElements, -1, setCount);
        m_apAttributes[k]->SetAll(-1);
    }
    ++m_iChangeCounter;
    return true;
}

// Changes the room for elements in all per-element arrays together. Growing leaves the element
// count alone; a capacity below the count cuts elements off. The connectivity list keeps its size.
KWvoid KWDataFEMElements::SetCapacity(int n)
{
    const int capacity = GetElementCapacity();
    if (n == capacity || n < 0)
        return;
    FaceCountsChanged();
    const int count = GetNumElements();
    if (m_piElementTypes) {
        // At least one entry is allocated even for n = 0, since CopyFrom copies a minimum of one
        // type.
        int* types = new int[n > 0 ? n : 1];
        // Types may be set ahead of the count, like the start offsets.
        const int keep = std::min(capacity, n);
        // Copies up to the old capacity, not just the count, and gives the rest type NULL, so no
        // entry is left indeterminate.
        std::copy(m_piElementTypes, m_piElementTypes + keep, types);
        std::fill(types + keep, types + (n > 0 ? n : 1), static_cast<int>(KWFEM_NULL));
        delete[] m_piElementTypes;
        m_piElementTypes = types;
    }
    // New slots start as empty elements without ids and attributes.
    auto grow = [n](KWIntArray* array, int value) {
        if (!array)
            return;
        const int old = array->GetCapacity();
        array->Realloc(n, array->GetGrowBy(), false);
        if (n > old)
            array->Fill(old, n - old, value);
    };
    // New start slots point to the present end of the connectivity list, which makes them empty
    // elements: with 40 entries in the list they start at 40 and span 0 nodes.
    grow(&m_elementStarts, m_connectivity.GetNum());
    grow(m_pElementIds, -1);
    grow(m_pUserIds, -1);
    for (KWIntArray* attributes : m_apAttributes)
        grow(attributes, -1);
    // The map follows the element count, not the capacity: only cut it.
    if (m_polyhedronIndex.size() > static_cast<size_t>(n))
        m_polyhedronIndex.resize(static_cast<size_t>(n));
    // Elements cut off by a smaller capacity are elements removed.
    if (GetNumElements() < count)
        DropNeighbours();
}

// Fixes the number of elements after a bulk fill or resizes the store. A count below 1 empties
// everything, the type array included; an unchanged count only raises the change counter and keeps
// neighbour information.
KWvoid KWDataFEMElements::SetNumElements(int n)
{
    if (n == GetNumElements()) {
        ++m_iChangeCounter;
        return;
    }
    if (n < 1) {
        ClearContents();
        ++m_iChangeCounter;
        return;
    }
    // The capacity becomes exactly n, so adding elements one by one afterwards starts with a
    // reallocation in GrowFor.
    SetCapacity(n);
    FaceCountsChanged();
    // The capacity is n now: a same-size Realloc only sets the count, so the
    // values the caller wrote ahead of the count stay.
    auto setCount = [n](KWIntArray* array) {
        if (array)
            array->Realloc(n, array->GetGrowBy(), true);
    };
    setCount(&m_elementStarts);
    setCount(m_pElementIds);
    setCount(m_pUserIds);
    for (KWIntArray* attributes : m_apAttributes)
        setCount(attributes);
    // One map entry per element; new elements describe no polyhedron.
    if (!m_polyhedronIndex.empty())
        m_polyhedronIndex.resize(static_cast<size_t>(n), -1);
    DropNeighbours();
    ++m_iChangeCounter;
}

// Only ever enlarges. Both arrays keep their counts, so reserved room is not visible as elements
// or nodes.
KWvoid KWDataFEMElements::Reserve(int numElements, int connectivitySize)
{
    if (numElements > GetElementCapacity())
        SetCapacity(numElements);
    if (connectivitySize > 0 && m_connectivity.GetNum() < connectivitySize)
        m_connectivity.Realloc(connectivitySize, m_connectivity.GetGrowBy(), false);
}

// Takes effect in queries only while there is no per-element type array, because GetElementType
// looks at that array first.
KWvoid KWDataFEMElements::SetSingleElementType(int type)
{
    m_iSingleElementType = type;
    FaceCountsChanged();
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetElementType(int i, int type)
{
    // Checked against the capacity, not the count, so types can be written before SetNumElements.
    // Without a per-element array the type is not stored.
    if (m_piElementTypes && InRange(i, GetElementCapacity()))
        m_piElementTypes[i] = type;
    FaceCountsChanged();
    ++m_iChangeCounter;
}

// Takes ownership of the array, which must come from new int[] and have an entry for each element
// of the capacity, at least one. Passing null returns the store to its single type; passing the
// array already held keeps it.
KWvoid KWDataFEMElements::SetElementTypes(int* types)
{
    if (types != m_piElementTypes)
        delete[] m_piElementTypes;
    m_piElementTypes = types;
    FaceCountsChanged();
    ++m_iChangeCounter;
}

// Nothing is compared with the connectivity list here; NodeSpan does that on reading. An element
// ends where the next one starts, so the offsets must not fall from one element to the next.
KWvoid KWDataFEMElements::SetElementStart(int i, int start)
{
    if (InRange(i, GetElementCapacity()))
        m_elementStarts[i] = start;
}

// The nodes go to the place given by the element's start offset, so SetElementStart has to come
// first. n should equal the distance to the next start, as a longer list runs into the nodes of
// the next element.
KWvoid KWDataFEMElements::SetElementNodes(int i, int n, const int* nodes)
{
    if (n <= 0 || !nodes || !InRange(i, GetElementCapacity()) || m_elementStarts[i] < 0)
        return;
    m_connectivity.SetData(nodes, n, m_elementStarts[i]);
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetElementUserId(int i, int id)
{
    if (m_pUserIds && InRange(i, m_pUserIds->GetCapacity()))
        (*m_pUserIds)[i] = id;
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetAttribute(int k, int i, int value)
{
    KWIntArray* attributes = GetAttributeArray(k);
    if (attributes && InRange(i, attributes->GetCapacity()))
        (*attributes)[i] = value;
}

KWvoid KWDataFEMElements::SetElementNode(int i, int k, int node)
{
    if (InRange(i, GetElementCapacity()) && k >= 0) {
        // Added in 64 bits, since start plus k could pass the int range. The limit is the
        // capacity, which allows nodes to be written ahead of the count.
        const long long at = static_cast<long long>(m_elementStarts[i]) + k;
        if (m_elementStarts[i] >= 0 && at < m_connectivity.GetCapacity())
            m_connectivity[static_cast<int>(at)] = node;
    }
    ++m_iChangeCounter;
}

// Moves the end of the connectivity list without altering entries below the new end. With a count
// of 10 and a capacity of 40, n = 24 brings slots 10 to 23 into the count. A negative n or one
// beyond the capacity changes nothing.
KWvoid KWDataFEMElements::SetConnectivityCount(int n)
{
    const int count = m_connectivity.GetNum();
    if (n >= 0 && n < count) {
        m_connectivity.Remove(n, count - n);
    } else if (n > count && n <= m_connectivity.GetCapacity()) {
        // Copying the slots onto themselves only moves the count.
        m_connectivity.SetData(m_connectivity.GetDataPtr() + count, n - count, count);
    }
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetSharedConnectivity(int* buffer, int n)
{
    if (buffer && n > 0)
        m_connectivity.SetSharedDataPtr(buffer, n);
    else
        m_connectivity.Free();
}

// Stores a copy in the first free attribute slot. It is refused when all three slots are taken or
// when the array does not have exactly one entry per element.
KWbool KWDataFEMElements::AddAttributeArray(const KWIntArray& attributes)
{
    const int k = GetNumAttributeArrays();
    if (attributes.GetNum() != GetNumElements() || k >= 3)
        return false;
    m_apAttributes[k] = new KWIntArray(attributes);
    ++m_iChangeCounter;
    return true;
}

KWbool KWDataFEMElements::SetAttributeById(int k, int id, int value)
{
    KWIntArray* attributes = GetAttributeArray(k);
    const int i = FindElementById(id);
    if (!attributes || i < 0 || i >= attributes->GetNum())
        return false;
    (*attributes)[i] = value;
    return true;
}

// Leaves exactly the first n arrays, at most three. Arrays that existed before are reset to 0 as
// well, so their values do not survive the call.
KWvoid KWDataFEMElements::SetNumAttributeArrays(int n)
{
    const int count = GetNumElements();
    for (int k = 0; k < 3; ++k) {
        if (k >= n) {
            delete m_apAttributes[k];
            m_apAttributes[k] = nullptr;
            continue;
        }
        if (!m_apAttributes[k])
            m_apAttributes[k] = new KWIntArray();
        m_apAttributes[k]->Alloc(count, -1, true);
        m_apAttributes[k]->SetAll(0);
    }
}

// ---------------------------------------------------------------------------
// Polyhedra

KWvoid KWDataFEMElements::AllocatePolyhedra(int n)
{
    // n counts polyhedron descriptions, not elements; a negative n is taken as 0.
    const size_t count = static_cast<size_t>(n > 0 ? n : 0);
    // A bulk fill runs ahead of a count of 0: the map then covers the
    // allocated elements, and SetNumElements cuts it to the count.
    const int numElements = GetNumElements();
    // The map starts with -1 for each element, meaning no description, until SetPolyhedronIndex or
    // SetPolyhedronIndices links it.
    m_polyhedronIndex.assign(static_cast<size_t>(numElements > 0 ? numElements : GetElementCapacity()), -1);
    // Unlike the map, these lists keep the values they already have and only new entries start at
    // 0. The face size and face node lists are not touched.
    m_polyFaceCounts.resize(count, 0);
    m_polyFirstFaceNode.resize(count, 0);
    m_polyFirstFace.resize(count, 0);
    m_polyEdgeCounts.resize(count, 0);
    m_polyFirstEdge.resize(count, 0);
    FaceCountsChanged();
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetPolyhedronIndex(int i, int p)
{
    if (InRange(i, static_cast<int>(m_polyhedronIndex.size())))
        m_polyhedronIndex[static_cast<size_t>(i)] = p;
    FaceCountsChanged();
    ++m_iChangeCounter;
}

namespace {

// Replaces the whole list by a copy of the caller's values; null or a count below 1 empties it.
template <class T>
void CopyList(std::vector<T>& list, const T* values, int n)
{
    if (values && n > 0)
        list.assign(values, values + n);
    else
        list.clear();
}

} // namespace

// One entry per element, giving the number of its polyhedron description; -1 marks an element
// without one. Stale face value starts are marked because the links decide how many faces each
// element has.
KWvoid KWDataFEMElements::SetPolyhedronIndices(const int* indices, int n)
{
    CopyList(m_polyhedronIndex, indices, n);
    FaceCountsChanged();
    ++m_iChangeCounter;
}

// One byte per description, so a polyhedron has at most 255 faces. The face sizes and face nodes
// that follow must be listed in the same order as these counts.
KWvoid KWDataFEMElements::SetPolyhedronFaceCounts(const KWubyte* counts, int n)
{
    CopyList(m_polyFaceCounts, counts, n);
    FaceCountsChanged();
    ++m_iChangeCounter;
}

// Sizes of all faces of all descriptions in one run. The number of faces per element is not
// affected, so the cached face value starts stay valid.
KWvoid KWDataFEMElements::SetPolyhedronFaceSizes(const KWubyte* sizes, int n)
{
    CopyList(m_polyFaceSizes, sizes, n);
    ++m_iChangeCounter;
}

// The numbers are positions in the element's own node list, not global node indices, and fill the
// bytes of each face in the order of the face sizes.
KWvoid KWDataFEMElements::SetPolyhedronFaceNodes(const KWubyte* localNodes, int n)
{
    CopyList(m_polyFaceNodes, localNodes, n);
    ++m_iChangeCounter;
}

int KWDataFEMElements::GetPolyhedronIndex(int i) const
{
    return InRange(i, static_cast<int>(m_polyhedronIndex.size())) ? m_polyhedronIndex[static_cast<size_t>(i)] : -1;
}

// Derives the start offsets and the edges of all polyhedra from the face lists, and must run after
// those lists are set because PolyhedronFace relies on the offsets. It does nothing, yet returns
// true, while a list is empty; the edge counts are among them, so AllocatePolyhedra has to come
// before.
KWbool KWDataFEMElements::BuildPolyhedronEdges()
{
    if (m_polyhedronIndex.empty() || m_polyFaceCounts.empty() || m_polyFaceNodes.empty() || m_polyFaceSizes.empty() ||
        m_polyEdgeCounts.empty())
        return true;
    const size_t numPolyhedra = m_polyFaceCounts.size();
    m_polyFirstFace.resize(numPolyhedra, 0);
    m_polyFirstFaceNode.resize(numPolyhedra, 0);
    m_polyFirstEdge.resize(numPolyhedra, 0);
    m_polyEdgeCounts.resize(numPolyhedra, 0);
    const int count = GetNumElements();
    size_t faceIndex = 0;
    size_t faceNodeOffset = 0;
    size_t edgeOffset = 0;
    std::vector<KWubyte> edges;
    for (int e = 0; e < count; ++e) {
        const int p = PolyhedronOf(e);
        int start = 0;
        int numNodes = 0;
        if (p < 0 || !NodeSpan(e, &start, &numNodes))
            continue;
        const size_t pp = static_cast<size_t>(p);
        const int* element = m_connectivity.GetDataPtr() + start;
        // The running totals are the starts of this description, so the face lists must be in
        // element order. After a tetrahedron-shaped one with four faces of 3 nodes and 6 edges,
        // the next begins at face 4, face node 12 and edge byte 12.
        m_polyFirstFace[pp] = static_cast<KWuint>(faceIndex);
        m_polyFirstFaceNode[pp] = static_cast<KWuint>(faceNodeOffset);
        m_polyFirstEdge[pp] = static_cast<KWuint>(edgeOffset);
        for (int f = 0; f < m_polyFaceCounts[pp] && faceIndex < m_polyFaceSizes.size(); ++f, ++faceIndex) {
            const size_t n = m_polyFaceSizes[faceIndex];
            if (faceNodeOffset + n > m_polyFaceNodes.size())
                break;
            const KWubyte* locals = m_polyFaceNodes.data() + faceNodeOffset;
            for (size_t k = 0; k < n; ++k) {
                const KWubyte a = locals[k];
                // The last node of the face pairs with the first, which closes the outline.
                const KWubyte b = locals[k + 1 < n ? k + 1 : 0];
                // A local number outside the element's list has no node.
                if (a >= numNodes || b >= numNodes)
                    continue;
                // In a closed polyhedron with evenly turned faces each edge is walked twice, once
                // in each direction. Keeping only the rising direction of the global numbers
                // stores it once: 7 to 12 is kept from one face, 12 to 7 is passed over in the
                // other.
                if (element[a] < element[b]) {
                    edges.push_back(a);
                    edges.push_back(b);
                    edgeOffset += 2;
                }
            }
            faceNodeOffset += n;
        }
        // Each edge takes two bytes in the list, so the byte distance is halved.
        m_polyEdgeCounts[pp] = static_cast<KWubyte>((edgeOffset - m_polyFirstEdge[pp]) / 2);
    }
    // The old edge list is replaced only after the walk has collected the new one.
    m_polyEdgeNodes.swap(edges);
    return true;
}

// ---------------------------------------------------------------------------
// Element access

bool KWDataFEMElements::NodeSpan(int i, int* start, int* n) const
{
    const int count = GetNumElements();
    if (!InRange(i, count))
        return false;
    const int connectivityCount = m_connectivity.GetNum();
    const int first = m_elementStarts[i];
    // Only starts are stored: an element ends where the next begins, and the last one ends at the
    // connectivity count. Starts 0, 4, 10 with 14 entries give lengths 4, 6 and 4.
    const int end = i + 1 < count ? m_elementStarts[i + 1] : connectivityCount;
    // While a store is being filled its offsets may not fit together yet. A negative, falling or
    // too large offset makes the element unreadable instead of letting callers index outside the
    // list.
    if (first < 0 || end < first || end > connectivityCount)
        return false;
    *start = first;
    *n = end - first;
    return true;
}

// Points into the connectivity list, so the pointer holds only until that list is changed or
// reallocated. The number of entries comes from GetNumElementNodes.
const int* KWDataFEMElements::GetElementNodes(int i) const
{
    int start = 0;
    int n = 0;
    if (!NodeSpan(i, &start, &n) || !m_connectivity.GetDataPtr())
        return nullptr;
    return m_connectivity.GetDataPtr() + start;
}

// A negative index asks for the length of the whole connectivity list; an unreadable element
// counts as 0 nodes.
int KWDataFEMElements::GetNumElementNodes(int i) const
{
    if (i < 0)
        return m_connectivity.GetNum();
    int start = 0;
    int n = 0;
    return NodeSpan(i, &start, &n) ? n : 0;
}

int KWDataFEMElements::GetNumNodesInRange(int first, int last) const
{
    const int count = GetNumElements();
    const int connectivityCount = m_connectivity.GetNum();
    if (first < 0)
        first = 0;
    if (first >= count)
        return 0;
    const int begin = m_elementStarts[first];
    // The last element is included, and a negative one means up to the end. With starts 0, 4, 10
    // and 14 entries, first = 0 and last = 1 give 10, while last = 2 gives 14.
    const int end = (last < 0 || last >= count - 1) ? connectivityCount : m_elementStarts[last + 1];
    if (begin < 0 || end < begin || end > connectivityCount)
        return 0;
    return end - begin;
}

// A polyhedron has no table row for its corners, so all its nodes count as corners.
int KWDataFEMElements::GetNumCornerNodes(int i) const
{
    const int type = GetElementType(i);
    if (type == KWFEM_POLYHEDRON)
        return GetNumElementNodes(i);
    return Row(type).numCorners;
}

// The result is a position in the connectivity list, not a local node number; subtract the
// element's start to get the local one. -1 means the node is not in the element or the element is
// unreadable.
int KWDataFEMElements::FindElementNode(int i, int node) const
{
    int start = 0;
    int n = 0;
    if (!NodeSpan(i, &start, &n))
        return -1;
    const int* nodes = m_connectivity.GetDataPtr();
    for (int k = start; k < start + n; ++k) {
        if (nodes[k] == node)
            return k;
    }
    return -1;
}

// With a single type the index is not checked, so that type is returned even for an element that
// does not exist. With per-element types such an index reads as NULL.
int KWDataFEMElements::GetElementType(int i) const
{
    if (!m_piElementTypes)
        return m_iSingleElementType;
    return InRange(i, GetNumElements()) ? m_piElementTypes[i] : static_cast<int>(KWFEM_NULL);
}

KWbool KWDataFEMElements::HasElementType(int type) const
{
    if (!m_piElementTypes)
        return m_iSingleElementType == type;
    const int count = GetNumElements();
    for (int i = 0; i < count; ++i) {
        if (m_piElementTypes[i] == type)
            return true;
    }
    return false;
}

KWbool KWDataFEMElements::HasVolumeElements() const
{
    if (!m_piElementTypes)
        return Row(m_iSingleElementType).isVolume != 0;
    const int count = GetNumElements();
    for (int i = 0; i < count; ++i) {
        if (Row(m_piElementTypes[i]).isVolume)
            return true;
    }
    return false;
}

int KWDataFEMElements::FindElementById(int id) const
{
    if (!m_pElementIds)
        return -1;
    const int index = m_pElementIds->Find(id);
    // The id array can hold entries beyond the element count, and a hit there is no element of the
    // store.
    return index < GetNumElements() ? index : -1;
}

// Fills a record with the element's type, nodes, ids and attributes; ids that are not stored read
// as -1. The attributes are written before the length check, so after a false return the record
// may already carry them.
KWbool KWDataFEMElements::GetElement(int i, KWElement* element) const
{
    int start = 0;
    int n = 0;
    if (!element || !NodeSpan(i, &start, &n))
        return false;
    for (int k = 0; k < 3; ++k)
        element->SetAttribute(k, GetAttribute(k, i));
    const int type = GetElementType(i);
    const int numNodes = KWElement::NodeCountOfType(type);
    // An element shorter than its type cannot make a record.
    if (n < numNodes)
        return false;
    const int id = m_pElementIds && i < m_pElementIds->GetNum() ? (*m_pElementIds)[i] : -1;
    const int userId = m_pUserIds && i < m_pUserIds->GetNum() ? (*m_pUserIds)[i] : -1;
    // Only as many nodes as the type calls for are passed on, even if the element's span is
    // longer.
    return element->Set(type, numNodes > 0 ? m_connectivity.GetDataPtr() + start : nullptr, numNodes, id, userId);
}

KWIntArray* KWDataFEMElements::GetAttributeArray(int k) const
{
    return InRange(k, 3) ? m_apAttributes[k] : nullptr;
}

const int* KWDataFEMElements::GetAttributeArrayData(int k) const
{
    const KWIntArray* attributes = GetAttributeArray(k);
    return attributes ? attributes->GetDataPtr() : nullptr;
}

// A missing array or a bad index reads as 0, which cannot be told from a stored 0;
// GetAttributeById reports failure separately.
int KWDataFEMElements::GetAttribute(int k, int i) const
{
    const KWIntArray* attributes = GetAttributeArray(k);
    return attributes && InRange(i, attributes->GetNum()) ? (*attributes)[i] : 0;
}

KWbool KWDataFEMElements::GetAttributeById(int k, int id, int* value) const
{
    const KWIntArray* attributes = GetAttributeArray(k);
    const int i = FindElementById(id);
    if (!attributes || i < 0 || i >= attributes->GetNum() || !value)
        return false;
    *value = (*attributes)[i];
    return true;
}

// Counts up to the first empty slot, which is enough because the arrays are filled from slot 0
// without gaps.
int KWDataFEMElements::GetNumAttributeArrays() const
{
    int n = 0;
    while (n < 3 && m_apAttributes[n])
        ++n;
    return n;
}

// Takes ownership and deletes the former data, except when the same pointer is set again.
KWvoid KWDataFEMElements::SetExpansionData(KWElementExpansionData* data)
{
    if (data != m_pExpansionData)
        delete m_pExpansionData;
    m_pExpansionData = data;
}

// Gives up ownership: the caller has to delete the data, and the store has none afterwards.
KWElementExpansionData* KWDataFEMElements::DetachExpansionData()
{
    KWElementExpansionData* data = m_pExpansionData;
    m_pExpansionData = nullptr;
    return data;
}

// ---------------------------------------------------------------------------
// Faces and edges

int KWDataFEMElements::PolyhedronOf(int i) const
{
    // The map may be missing or shorter than the element count; elements beyond its end have no
    // description.
    if (!InRange(i, GetNumElements()) || static_cast<size_t>(i) >= m_polyhedronIndex.size())
        return -1;
    const int p = m_polyhedronIndex[static_cast<size_t>(i)];
    // An entry that points past the descriptions reads as -1, so callers can index the face counts
    // with the result directly.
    return InRange(p, static_cast<int>(m_polyFaceCounts.size())) ? p : -1;
}

// Finds face j of description p and returns a pointer into the shared face node list, valid until
// that list changes. The start offsets come from BuildPolyhedronEdges. The local numbers are not
// checked against an element's node count here; callers do that.
bool KWDataFEMElements::PolyhedronFace(int p, int j, const KWubyte** locals, int* n) const
{
    const size_t pp = static_cast<size_t>(p);
    if (p < 0 || pp >= m_polyFaceCounts.size() || pp >= m_polyFirstFace.size() || pp >= m_polyFirstFaceNode.size())
        return false;
    if (j < 0 || j >= m_polyFaceCounts[pp])
        return false;
    const size_t firstFace = m_polyFirstFace[pp];
    if (firstFace + static_cast<size_t>(j) >= m_polyFaceSizes.size())
        return false;
    // Face offsets are not stored: sum the sizes of the faces before j.
    size_t offset = m_polyFirstFaceNode[pp];
    const KWubyte* sizes = m_polyFaceSizes.data() + firstFace;
    // With face sizes 4, 3, 3 face 2 begins 4 + 3 = 7 bytes after the polyhedron's first face
    // node.
    for (int f = 0; f < j; ++f)
        offset += sizes[f];
    const size_t size = sizes[j];
    if (offset + size > m_polyFaceNodes.size())
        return false;
    *locals = m_polyFaceNodes.data() + offset;
    *n = static_cast<int>(size);
    return true;
}

// j is not compared with the polyhedron's face count, so callers must stay below it or they read
// the size of a later polyhedron's face.
int KWDataFEMElements::PolyhedronFaceSize(int p, int j) const
{
    if (p < 0 || static_cast<size_t>(p) >= m_polyFirstFace.size())
        return 0;
    const size_t f = m_polyFirstFace[static_cast<size_t>(p)] + static_cast<size_t>(j);
    return f < m_polyFaceSizes.size() ? m_polyFaceSizes[f] : 0;
}

// The common way to a face's local node numbers: table types read them from their row, polyhedra
// from the shared lists. cornerOnly chooses the table's corner faces and has no effect on
// polyhedra. The numbers may exceed the element's node count, so they must be checked before they
// index its nodes.
bool KWDataFEMElements::FaceLocals(int i, int type, int j, bool cornerOnly, const KWubyte** locals, int* n) const
{
    const KWubyte face = FaceByte(j);
    if (face == KW_ELEMENT_NO_FACE)
        return false;
    if (type == KWFEM_POLYHEDRON)
        return PolyhedronFace(PolyhedronOf(i), face, locals, n);
    const KWElementTypeInfo& row = Row(type);
    const KWElementFace* faces = cornerOnly ? row.cornerFaces : row.faces;
    if (!faces || face >= row.numFaces)
        return false;
    *locals = faces[face].nodes;
    *n = faces[face].numNodes;
    return true;
}

// The type is passed in so loops that already know it need not look it up again; i matters only
// for polyhedra.
int KWDataFEMElements::GetNumFacesOfType(int i, int type) const
{
    if (type == KWFEM_POLYHEDRON) {
        const int p = PolyhedronOf(i);
        return p >= 0 ? m_polyFaceCounts[static_cast<size_t>(p)] : 0;
    }
    return Row(type).numFaces;
}

int KWDataFEMElements::GetNumEdgesOfType(int i, int type) const
{
    if (type == KWFEM_POLYHEDRON) {
        const int p = PolyhedronOf(i);
        return p >= 0 && static_cast<size_t>(p) < m_polyEdgeCounts.size() ? m_polyEdgeCounts[static_cast<size_t>(p)]
                                                                          : 0;
    }
    return Row(type).numEdges;
}

// A negative index asks for the total over the store. With one table type this is a product, with
// per-element types a walk over the elements.
int KWDataFEMElements::GetNumFaces(int i) const
{
    if (i >= 0)
        return InRange(i, GetNumElements()) ? GetNumFacesOfType(i, GetElementType(i)) : 0;
    const int count = GetNumElements();
    if (!m_piElementTypes) {
        if (m_iSingleElementType != KWFEM_POLYHEDRON)
            return Row(m_iSingleElementType).numFaces * count;
        int total = 0;
        // A store of polyhedra only adds up the descriptions' face counts without visiting the
        // elements.
        for (KWubyte faces : m_polyFaceCounts)
            total += faces;
        return total;
    }
    int total = 0;
    for (int e = 0; e < count; ++e)
        total += GetNumFacesOfType(e, m_piElementTypes[e]);
    return total;
}

int KWDataFEMElements::GetNumEdges(int i) const
{
    if (i >= 0)
        return InRange(i, GetNumElements()) ? GetNumEdgesOfType(i, GetElementType(i)) : 0;
    const int count = GetNumElements();
    if (!m_piElementTypes) {
        if (m_iSingleElementType != KWFEM_POLYHEDRON)
            return Row(m_iSingleElementType).numEdges * count;
        int total = 0;
        for (KWubyte edges : m_polyEdgeCounts)
            total += edges;
        return total;
    }
    int total = 0;
    for (int e = 0; e < count; ++e)
        total += GetNumEdgesOfType(e, m_piElementTypes[e]);
    return total;
}

// Delivers global node indices of all nodes of the face, mid-side ones included where the type has
// them.
KWbool KWDataFEMElements::GetFaceNodes(int i, int j, KWIntArray* nodes) const
{
    int start = 0;
    int numNodes = 0;
    const KWubyte* locals = nullptr;
    int n = 0;
    if (!nodes || !NodeSpan(i, &start, &numNodes) || !FaceLocals(i, GetElementType(i), j, false, &locals, &n))
        return false;
    // Local numbers are checked before the output array is resized, so a failed call leaves nodes
    // as it was.
    for (int k = 0; k < n; ++k) {
        if (locals[k] >= numNodes)
            return false;
    }
    nodes->Alloc(n, nodes->GetGrowBy(), true);
    const int* element = m_connectivity.GetDataPtr() + start;
    for (int k = 0; k < n; ++k)
        (*nodes)[k] = element[locals[k]];
    return true;
}

KWbool KWDataFEMElements::GetFaceNodes(int i, int j, int* nodes, int capacity, int* count, KWbool cornerOnly) const
{
    int start = 0;
    int numNodes = 0;
    const KWubyte* locals = nullptr;
    int n = 0;
    if (!nodes || !count || !NodeSpan(i, &start, &numNodes) ||
        !FaceLocals(i, GetElementType(i), j, cornerOnly, &locals, &n))
        return false;
    for (int k = 0; k < n; ++k) {
        if (locals[k] >= numNodes)
            return false;
    }
    *count = n;
    // The count is written before this check, so a caller whose buffer is too small learns the
    // size to retry with.
    if (n > capacity)
        return false;
    const int* element = m_connectivity.GetDataPtr() + start;
    for (int k = 0; k < n; ++k)
        nodes[k] = element[locals[k]];
    return true;
}

// The results are local numbers within the element; GetEdgeNodePairs turns them into global ones.
KWbool KWDataFEMElements::GetEdgeNodes(int i, int j, KWubyte* a, KWubyte* b) const
{
    if (!a || !b || !InRange(i, GetNumElements()))
        return false;
    const KWubyte edge = FaceByte(j);
    const int type = GetElementType(i);
    if (type == KWFEM_POLYHEDRON) {
        const int p = PolyhedronOf(i);
        if (p < 0 || edge >= GetNumEdgesOfType(i, type) || static_cast<size_t>(p) >= m_polyFirstEdge.size())
            return false;
        // A polyhedron's edges are byte pairs in a shared list, so edge 3 begins 6 bytes after the
        // polyhedron's first edge.
        const size_t at = m_polyFirstEdge[static_cast<size_t>(p)] + 2 * static_cast<size_t>(edge);
        if (at + 1 >= m_polyEdgeNodes.size())
            return false;
        *a = m_polyEdgeNodes[at];
        *b = m_polyEdgeNodes[at + 1];
        return true;
    }
    const KWElementTypeInfo& row = Row(type);
    if (!row.edges || edge >= row.numEdges)
        return false;
    *a = row.edges[edge].nodes[0];
    *b = row.edges[edge].nodes[1];
    return true;
}

// Returns two global node indices per edge, one edge after the other. An element without edges
// gives an empty array.
KWIntArray KWDataFEMElements::GetEdgeNodePairs(int i) const
{
    KWIntArray pairs;
    int start = 0;
    int numNodes = 0;
    if (!NodeSpan(i, &start, &numNodes))
        return pairs;
    const int numEdges = GetNumEdges(i);
    if (numEdges < 1)
        return pairs;
    pairs.Alloc(2 * numEdges, -1, false);
    const int* element = m_connectivity.GetDataPtr() + start;
    for (int e = 0; e < numEdges; ++e) {
        KWubyte a = 0;
        KWubyte b = 0;
        // One unreadable edge empties the whole result, so that a caller never takes part of the
        // edges for all of them.
        if (!GetEdgeNodes(i, e, &a, &b) || a >= numNodes || b >= numNodes) {
            pairs.Free();
            return pairs;
        }
        pairs.Add(element[a]);
        pairs.Add(element[b]);
    }
    return pairs;
}

namespace {

// Local node triples of face j's surface triangles: the table's records of
// that face in table order, or the fan of a polyhedron face. Room for
// kMaxFaceTriangles triples; returns their number.
int FaceTriangleLocals(const KWElementTypeInfo& row, const KWubyte* polyFace, int polyFaceSize, int j,
                       KWubyte (*triples)[3])
{
    int count = 0;
    if (polyFace) {
        // A face of n nodes gives n - 2 triangles that all share its first node: five nodes give
        // 0-1-2, 0-2-3 and 0-3-4. They keep the turning direction of the face, on which the sign
        // of the volume depends. Fewer than three nodes give none.
        for (int k = 1; k + 1 < polyFaceSize; ++k) {
            triples[count][0] = polyFace[0];
            triples[count][1] = polyFace[k];
            triples[count][2] = polyFace[k + 1];
            ++count;
        }
        return count;
    }
    const KWubyte face = FaceByte(j);
    // The records of all faces are in one list, so each is matched by its face byte. The limit
    // keeps the loop inside the caller's triples buffer.
    for (int r = 0; r < row.numPrimitives && count < kMaxFaceTriangles; ++r) {
        const KWElementPrimitive& primitive = row.primitives[r];
        if (primitive.face != face)
            continue;
        triples[count][0] = primitive.nodes[0];
        triples[count][1] = primitive.nodes[1];
        triples[count][2] = primitive.nodes[2];
        ++count;
    }
    return count;
}

} // namespace

// Gives the triangles of one face as local numbers that are already checked against the element's
// node count. A result of -1 marks an unreadable element or face, while 0 means a face without
// triangles; GetElementVolume depends on the difference.
int KWDataFEMElements::FaceTriangles(int i, int j, int* start, KWubyte (*triples)[3]) const
{
    int numNodes = 0;
    if (!NodeSpan(i, start, &numNodes))
        return -1;
    const int type = GetElementType(i);
    const KWubyte* polyFace = nullptr;
    int polyFaceSize = 0;
    if (type == KWFEM_POLYHEDRON && !PolyhedronFace(PolyhedronOf(i), FaceByte(j), &polyFace, &polyFaceSize))
        return -1;
    const int count = FaceTriangleLocals(Row(type), polyFace, polyFaceSize, j, triples);
    for (int t = 0; t < count; ++t) {
        if (triples[t][0] >= numNodes || triples[t][1] >= numNodes || triples[t][2] >= numNodes)
            return -1;
    }
    return count;
}

// Writes global node indices, three per triangle. On failure the reported number is 0.
KWbool KWDataFEMElements::GetSurfaceTriangles(int i, int j, int* surfaceTriangleIndices, int capacity,
                                              int* numIndices) const
{
    WVK_ASSERT(surfaceTriangleIndices && numIndices);
    if (!surfaceTriangleIndices || !numIndices)
        return false;
    *numIndices = 0;
    KWubyte triples[kMaxFaceTriangles][3];
    int start = 0;
    const int count = FaceTriangles(i, j, &start, triples);
    // The capacity counts indices, not triangles, so a four-sided face split into two triangles
    // needs 6.
    if (count < 0 || 3 * count > capacity)
        return false;
    const int* element = m_connectivity.GetDataPtr() + start;
    for (int t = 0; t < count; ++t) {
        for (int c = 0; c < 3; ++c)
            surfaceTriangleIndices[3 * t + c] = element[triples[t][c]];
    }
    *numIndices = 3 * count;
    return true;
}

// Same indices as GetSurfaceTriangles but in an array of its own; a face that cannot be read and
// one without triangles both give an empty array.
KWIntArray KWDataFEMElements::GetFaceTriangleNodes(int i, int j) const
{
    KWIntArray indices;
    KWubyte triples[kMaxFaceTriangles][3];
    int start = 0;
    const int count = FaceTriangles(i, j, &start, triples);
    if (count < 1)
        return indices;
    indices.Alloc(3 * count, -1, true);
    const int* element = m_connectivity.GetDataPtr() + start;
    for (int t = 0; t < count; ++t) {
        for (int c = 0; c < 3; ++c)
            indices[3 * t + c] = element[triples[t][c]];
    }
    return indices;
}

// Appends the fan of a polyhedron face using the caller's value for each local node, for example a
// vertex number. The table of values needs an entry for each node of the element, and the return
// value counts triangles, not entries.
int KWDataFEMElements::GetPolyhedronFaceTriangles(std::vector<unsigned int>* triangles,
                                                  const unsigned int* valuesByLocalNode, int i, int j) const
{
    const KWubyte* locals = nullptr;
    int n = 0;
    if (!triangles || !valuesByLocalNode || !PolyhedronFace(PolyhedronOf(i), FaceByte(j), &locals, &n))
        return 0;
    const int numNodes = GetNumElementNodes(i);
    // Checked before the first push_back, so a bad face leaves no partial triangles in the
    // caller's list.
    for (int k = 0; k < n; ++k) {
        if (locals[k] >= numNodes)
            return 0;
    }
    int count = 0;
    for (int k = 1; k + 1 < n; ++k) {
        triangles->push_back(valuesByLocalNode[locals[0]]);
        triangles->push_back(valuesByLocalNode[locals[k]]);
        triangles->push_back(valuesByLocalNode[locals[k + 1]]);
        ++count;
    }
    return count;
}

// The returned numbers are local to the element and stay in the shared list, so the pointer ends
// with the next change to it.
const KWubyte* KWDataFEMElements::GetPolyhedronFaceNodes(int i, int j, KWubyte* count) const
{
    const KWubyte* locals = nullptr;
    int n = 0;
    if (!PolyhedronFace(PolyhedronOf(i), FaceByte(j), &locals, &n))
        return nullptr;
    if (count)
        *count = static_cast<KWubyte>(n);
    return locals;
}

KWvoid KWDataFEMElements::GetFacePolygonCount(int i, int type, int j, int* numPolygons, int* numPolygonNodes,
                                              KWbool cornerOnly) const
{
    int polygons = 0;
    int polygonNodes = 0;
    if (type == KWFEM_POLYHEDRON) {
        const KWubyte* locals = nullptr;
        int n = 0;
        if (PolyhedronFace(PolyhedronOf(i), j, &locals, &n) && n >= 3) {
            // Polyhedron faces are counted as the triangles AddFaceToIFS makes of them: a face of
            // 4 nodes gives 2 polygons and 6 node entries.
            polygons = n - 2;
            polygonNodes = 3 * (n - 2);
        }
    } else if (type >= 0 && type < KWFEM_NUM_ELEMENT_TYPES) {
        KWElementTypeFacePolygonCount(type, j, &polygons, &polygonNodes, cornerOnly);
    }
    if (numPolygons)
        *numPolygons = polygons;
    if (numPolygonNodes)
        *numPolygonNodes = polygonNodes;
}

// nodes must be the element's global node list, as local numbers index into it.
KWbool KWDataFEMElements::AddFaceToIFS(int i, int type, const int* nodes, KWIFS* ifs, int j, KWbool cornerOnly) const
{
    if (!nodes || !ifs)
        return false;
    if (type != KWFEM_POLYHEDRON)
        return KWElementTypeAddFacePolygons(type, nodes, ifs, i, j, cornerOnly);
    // For a polyhedron -1 names no single face: nothing is added, and the call still succeeds.
    if (j == -1)
        return true;
    const KWubyte* locals = nullptr;
    int n = 0;
    if (!PolyhedronFace(PolyhedronOf(i), j, &locals, &n))
        return false;
    const int numNodes = GetNumElementNodes(i);
    for (int k = 0; k < n; ++k) {
        if (locals[k] >= numNodes)
            return false;
    }
    for (int k = 1; k + 1 < n; ++k) {
        // Each triangle is tagged with the element and the face it came from. If one cannot be
        // added, those added before it stay in the set.
        const KWubyte triangle[3] = {locals[0], locals[k], locals[k + 1]};
        if (!ifs->AddPolygon(nodes, triangle, 3, i, FaceByte(j)))
            return false;
    }
    return true;
}

int KWDataFEMElements::FaceNodeSum(int i, int type) const
{
    if (type != KWFEM_POLYHEDRON)
        return TableFaceNodeSum(Row(type));
    const int p = PolyhedronOf(i);
    if (p < 0 || static_cast<size_t>(p) >= m_polyFirstFace.size())
        return 0;
    const size_t first = m_polyFirstFace[static_cast<size_t>(p)];
    // Cut off at the end of the size list, in case fewer sizes were set than the face counts call
    // for.
    const size_t end = std::min(first + m_polyFaceCounts[static_cast<size_t>(p)], m_polyFaceSizes.size());
    int sum = 0;
    for (size_t f = first; f < end; ++f)
        sum += m_polyFaceSizes[f];
    return sum;
}

// Gives the place of face j of element i in a list where the nodes of all faces of all elements
// follow one another.
int KWDataFEMElements::GetFaceNodeOffset(int i, int j) const
{
    if (!InRange(i, GetNumElements()))
        return -1;
    const int type = GetElementType(i);
    const int numFaces = GetNumFacesOfType(i, type);
    const KWubyte face = FaceByte(j);
    // A face number equal to the face count passes and gives the place just behind the element's
    // last face.
    if (face > numFaces)
        return -1;
    int offset = 0;
    if (!m_piElementTypes && type != KWFEM_POLYHEDRON) {
        // Elements of one table type all take the same room: with 12 face nodes each, element 5
        // begins at 60.
        offset = i * TableFaceNodeSum(Row(type));
    } else {
        // Otherwise the sizes of all earlier elements are added up, so the cost rises with i;
        // ComputeFaceNodeOffsets gives all places in one pass.
        for (int e = 0; e < i; ++e)
            offset += FaceNodeSum(e, GetElementType(e));
    }
    if (type == KWFEM_POLYHEDRON) {
        for (int f = 0; f < face; ++f)
            offset += PolyhedronFaceSize(PolyhedronOf(i), f);
    } else {
        const KWElementTypeInfo& row = Row(type);
        for (int f = 0; f < face; ++f)
            offset += row.faces[f].numNodes;
    }
    return offset;
}

int KWDataFEMElements::GetNumFaceNodeEntries(int i) const
{
    if (i >= 0) {
        if (!InRange(i, GetNumElements()))
            return 0;
        const int type = GetElementType(i);
        // Table types use the slot number stored in their row, not a sum over the faces.
        return type == KWFEM_POLYHEDRON ? FaceNodeSum(i, type) : Row(type).numFaceNodeSlots;
    }
    const int count = GetNumElements();
    if (!m_piElementTypes) {
        if (m_iSingleElementType == KWFEM_POLYHEDRON)
            return static_cast<int>(m_polyFaceNodes.size());
        return Row(m_iSingleElementType).numFaceNodeSlots * count;
    }
    int total = 0;
    bool polyhedra = false;
    for (int e = 0; e < count; ++e) {
        if (m_piElementTypes[e] == KWFEM_POLYHEDRON)
            polyhedra = true;
        else
            total += Row(m_piElementTypes[e]).numFaceNodeSlots;
    }
    // The polyhedron descriptions are shared lists: count them once.
    return polyhedra ? total + static_cast<int>(m_polyFaceNodes.size()) : total;
}

// Gives one entry per face over all elements, each holding the place of that face's first node.
// Four faces of 3 nodes give 0, 3, 6, 9, and the next element goes on at 12.
KWvoid KWDataFEMElements::ComputeFaceNodeOffsets(KWIntArray* offsets) const
{
    if (!offsets)
        return;
    const int count = GetNumElements();
    int numFaces = 0;
    // The first pass only counts faces, so the array has its full size before the second pass
    // writes into it.
    for (int e = 0; e < count; ++e)
        numFaces += GetNumFacesOfType(e, GetElementType(e));
    offsets->Alloc(numFaces, offsets->GetGrowBy(), true);
    int slot = 0;
    int position = 0;
    for (int e = 0; e < count; ++e) {
        const int type = GetElementType(e);
        const int faces = GetNumFacesOfType(e, type);
        const int p = type == KWFEM_POLYHEDRON ? PolyhedronOf(e) : -1;
        for (int f = 0; f < faces; ++f) {
            (*offsets)[slot++] = position;
            if (type == KWFEM_POLYHEDRON)
                position += PolyhedronFaceSize(p, f);
            else
                position += Row(type).faces[f].numNodes;
        }
    }
}

// ---------------------------------------------------------------------------
// Geometry

bool KWDataFEMElements::NodesInSet(int i, const KWNodes* nodes) const
{
    // Guards the geometry methods, which index the coordinates with the stored node numbers. A
    // negative element checks the whole connectivity list.
    if (!nodes)
        return false;
    int start = 0;
    int n = m_connectivity.GetNum();
    if (i >= 0 && !NodeSpan(i, &start, &n))
        return false;
    const int numNodes = nodes->GetNumNodes();
    const int* connectivity = m_connectivity.GetDataPtr();
    for (int k = start; k < start + n; ++k) {
        if (!InRange(connectivity[k], numNodes))
            return false;
    }
    return true;
}

// The mean of the element's node positions. A negative index averages over the whole connectivity
// list, where a node used by five elements counts five times.
KWbool KWDataFEMElements::GetElementCenter(int i, const KWNodes* nodes, double* center) const
{
    if (!center)
        return false;
    // Written before the checks, so a caller that ignores the result sees undefined coordinates
    // and no stale ones.
    center[0] = center[1] = center[2] = UNDEFINED_DOUBLE;
    int start = 0;
    int n = m_connectivity.GetNum();
    if (!NodesInSet(i, nodes) || (i >= 0 && !NodeSpan(i, &start, &n)) || n < 1)
        return false;
    const KWVector* points = nodes->GetCoordinates()->GetDataPtr();
    const int* connectivity = m_connectivity.GetDataPtr() + start;
    KWVector sum;
    for (int k = 0; k < n; ++k)
        sum += points[connectivity[k]];
    center[0] = sum.x / n;
    center[1] = sum.y / n;
    center[2] = sum.z / n;
    return true;
}

KWbool KWDataFEMElements::GetFaceCenter(int i, int j, const KWNodes* nodes, double* center, const double* shrink) const
{
    // The number that means no face asks for the element's own centre, and shrink then has no
    // effect.
    if (FaceByte(j) == KW_ELEMENT_NO_FACE)
        return GetElementCenter(i, nodes, center);
    if (!center)
        return false;
    center[0] = center[1] = center[2] = UNDEFINED_DOUBLE;
    int start = 0;
    int numNodes = 0;
    const KWubyte* locals = nullptr;
    int n = 0;
    if (!NodesInSet(i, nodes) || !NodeSpan(i, &start, &numNodes) ||
        !FaceLocals(i, GetElementType(i), j, false, &locals, &n) || n < 1)
        return false;
    for (int k = 0; k < n; ++k) {
        if (locals[k] >= numNodes)
            return false;
    }
    double elementCenter[3] = {0.0, 0.0, 0.0};
    if (shrink && !GetElementCenter(i, nodes, elementCenter))
        return false;
    const KWVector c(elementCenter[0], elementCenter[1], elementCenter[2]);
    const KWVector* points = nodes->GetCoordinates()->GetDataPtr();
    const int* element = m_connectivity.GetDataPtr() + start;
    KWVector sum;
    for (int k = 0; k < n; ++k) {
        const KWVector& p = points[element[locals[k]]];
        // Moves each node towards the element centre by the given share: 0 leaves it, 1 puts it on
        // the centre. A coordinate of 10 with the centre at 4 and a share of 0.5 becomes 7.
        sum += shrink ? p + (c - p) * *shrink : p;
    }
    center[0] = sum.x / n;
    center[1] = sum.y / n;
    center[2] = sum.z / n;
    return true;
}

double KWDataFEMElements::GetElementVolume(int i, const KWNodes* nodes) const
{
    if (!InRange(i, GetNumElements()))
        return UNDEFINED_DOUBLE;
    const int type = GetElementType(i);
    // Surface and line types have volume 0, which is a valid answer and distinct from the
    // undefined value for unreadable elements.
    if (!Row(type).isVolume)
        return 0.0;
    if (!NodesInSet(i, nodes))
        return UNDEFINED_DOUBLE;
    const KWVector* points = nodes->GetCoordinates()->GetDataPtr();
    const int numFaces = GetNumFacesOfType(i, type);
    double sum = 0.0;
    KWubyte triples[kMaxFaceTriangles][3];
    for (int f = 0; f < numFaces; ++f) {
        int start = 0;
        const int count = FaceTriangles(i, f, &start, triples);
        if (count < 0)
            return UNDEFINED_DOUBLE;
        const int* element = m_connectivity.GetDataPtr() + start;
        for (int t = 0; t < count; ++t) {
            const KWVector& p0 = points[element[triples[t][0]]];
            const KWVector& p1 = points[element[triples[t][1]]];
            const KWVector& p2 = points[element[triples[t][2]]];
            const KWVector area = (p1 - p0).Cross(p2 - p0) * 0.5;
            // By the divergence theorem the volume is a third of the sum of area vector times
            // triangle centre. For a unit cube at the origin, the three faces at 1 add 1 each, the
            // three at 0 add nothing, and 3 / 3 = 1. Faces turned inwards make the result
            // negative.
            sum += area.Dot((p0 + p1 + p2) / 3.0);
        }
    }
    return sum / 3.0;
}

// Extends the box and does not reset it, so boxes of several elements can be gathered. A negative
// index adds all nodes of the connectivity list, and an element without nodes succeeds without a
// change.
KWbool KWDataFEMElements::AddElementToBox(int i, const KWNodes* nodes, KWBoundingBox* box) const
{
    int start = 0;
    int n = m_connectivity.GetNum();
    if (!box || !NodesInSet(i, nodes) || (i >= 0 && !NodeSpan(i, &start, &n)))
        return false;
    if (n > 0)
        box->AddPoints(nodes->GetCoordinates()->GetDataPtr(), m_connectivity.GetDataPtr() + start, n);
    return true;
}

// Compares the point with the plane of each corner face, where a negative distance means the inner
// side, so the faces must all be turned alike. The largest distance decides, and face names the
// face it belongs to. A negative numNodes means the node count is unknown, and the local numbers
// then go unchecked.
template <class Coordinates>
bool KWDataFEMElements::FacePlaneTest(const KWVector& point, const Coordinates& coordinates, const int* elementNodes,
                                      int numNodes, int type, int i, int* face, double tolerance,
                                      double* distance) const
{
    if (face)
        *face = -1;
    const int numFaces = GetNumFacesOfType(i, type);
    if (numFaces < 1)
        return false;
    // The single-precision +-1e30 widened.
    double minimum = static_cast<double>(1e30f);
    double maximum = -static_cast<double>(1e30f);
    for (int f = 0; f < numFaces; ++f) {
        const KWubyte* locals = nullptr;
        int n = 0;
        // One face that cannot be read or has no plane fails the whole test.
        if (!FaceLocals(i, type, f, true, &locals, &n) || n < 3)
            return false;
        if (numNodes >= 0) {
            for (int k = 0; k < n; ++k) {
                if (locals[k] >= numNodes)
                    return false;
            }
        }
        const auto p0 = coordinates(elementNodes[locals[0]]);
        KWPlane plane;
        plane.SetFromPoints(p0, coordinates(elementNodes[locals[1]]), coordinates(elementNodes[locals[2]]));
        double d = plane.GetDistance(point);
        // A face of more nodes: the nearest of its fan planes.
        for (int k = 1; k <= n - 3; ++k) {
            // For a face of 4 nodes this runs once with local entries 0, 2, 3; together with 0, 1,
            // 2 above, both halves are covered. The smaller distance counts, so on a warped face
            // being behind one of its planes is enough.
            plane.SetFromPoints(p0, coordinates(elementNodes[locals[k + 1]]), coordinates(elementNodes[locals[k + 2]]));
            const double dk = plane.GetDistance(point);
            if (dk < d)
                d = dk;
        }
        if (d > maximum) {
            maximum = d;
            if (face)
                *face = f;
        }
        if (d < minimum)
            minimum = d;
    }
    // Behind all planes the point is inside whatever the tolerance; no face is named and the
    // distance is 0.
    if (maximum < 0.0) {
        if (face)
            *face = -1;
        if (distance)
            *distance = 0.0;
        return true;
    }
    // The largest distance is reported unless the point lies in front of all faces, where the
    // smallest is.
    const double reported = minimum > 0.0 ? minimum : maximum;
    if (distance)
        *distance = reported;
    // The comparison is strict, so a point lying exactly on a face, at distance 0, is outside with
    // a tolerance of 0. A point accepted by the tolerance still has its face reported.
    return tolerance > reported;
}

KWbool KWDataFEMElements::IsPointInsideFaces(const double* point, const double* coordinates, const int* elementNodes,
                                             int type, int i, int* face, const double* tolerance,
                                             double* distance) const
{
    if (face)
        *face = -1;
    if (!point || !coordinates || !elementNodes)
        return false;
    // -1 stands for the unknown node count: the caller vouches that elementNodes covers the local
    // numbers of the type.
    return FacePlaneTest(KWVector(point[0], point[1], point[2]), RawCoordinates{coordinates}, elementNodes, -1, type, i,
                         face, tolerance ? *tolerance : 0.0, distance);
}

KWbool KWDataFEMElements::IsPointInElement(int i, const double* point, const KWNodes* nodes, int* face,
                                           const double* tolerance) const
{
    if (face)
        *face = -1;
    int start = 0;
    int n = 0;
    if (!point || !NodeSpan(i, &start, &n) || !NodesInSet(i, nodes))
        return false;
    const KWVector p(point[0], point[1], point[2]);
    const double tol = tolerance ? *tolerance : 0.0;
    const KWVector* points = nodes->GetCoordinates()->GetDataPtr();
    const int* element = m_connectivity.GetDataPtr() + start;
    KWBoundingBox box;
    box.Reset();
    if (n > 0)
        box.AddPoints(points, element, n);
    // The box around the nodes rejects most distant points cheaply before the planes are computed;
    // face then stays -1.
    if (!box.Contains(p, tol))
        return false;
    const int type = GetElementType(i);
    // Only volume elements have an inside, so a point on a surface element is reported as not
    // contained.
    if (n < 3 || type < 0 || type > KWFEM_NULL || !Row(type).isVolume)
        return false;
    return FacePlaneTest(p, VectorCoordinates{points}, element, n, type, i, face, tol, nullptr);
}

// Works on raw arrays without a node set, so the global node numbers are not checked against the
// coordinates. Polyhedra still take their faces from this store through i.
KWbool KWDataFEMElements::IsPointInElement(const double* point, const double* coordinates, const int* elementNodes,
                                           int numNodes, int type, int i, int* face, double tolerance,
                                           double* distance) const
{
    if (face)
        *face = -1;
    if (numNodes < 3 || !point || !coordinates || !elementNodes)
        return false;
    return FacePlaneTest(KWVector(point[0], point[1], point[2]), RawCoordinates{coordinates}, elementNodes, numNodes,
                         type, i, face, tolerance, distance);
}

// ---------------------------------------------------------------------------
// Searches

KWbool KWDataFEMElements::FindElementsUsingNode(int node, KWIntArray* elements) const
{
    if (!elements)
        return false;
    const int count = GetNumElements();
    const int* connectivity = m_connectivity.GetDataPtr();
    for (int e = 0; e < count; ++e) {
        int start = 0;
        int n = 0;
        if (!NodeSpan(e, &start, &n))
            continue;
        for (int k = start; k < start + n; ++k) {
            // There is no early exit, so an element that lists the node twice is added twice. The
            // output array is added to and not emptied first.
            if (connectivity[k] == node)
                elements->Add(e);
        }
    }
    return true;
}

// Looks for a and b as neighbours on the outline of a corner face, so two nodes that are only
// joined by a diagonal do not match.
KWbool KWDataFEMElements::FindElementsWithEdge(int a, int b, KWIntArray* elements) const
{
    if (!elements)
        return false;
    const int count = GetNumElements();
    for (int e = 0; e < count; ++e) {
        int start = 0;
        int numNodes = 0;
        if (!NodeSpan(e, &start, &numNodes))
            continue;
        const int* element = m_connectivity.GetDataPtr() + start;
        const int type = GetElementType(e);
        const int numFaces = GetNumFacesOfType(e, type);
        bool found = false;
        for (int f = 0; f < numFaces && !found; ++f) {
            const KWubyte* locals = nullptr;
            int n = 0;
            if (!FaceLocals(e, type, f, true, &locals, &n))
                continue;
            for (int k = 0; k < n && !found; ++k) {
                const int l0 = locals[k];
                // The last node pairs with the first to close the outline.
                const int l1 = locals[k + 1 < n ? k + 1 : 0];
                if (l0 >= numNodes || l1 >= numNodes)
                    continue;
                const int g0 = element[l0];
                const int g1 = element[l1];
                // Direction does not count, as the two faces at an edge usually walk it in
                // opposite ways. The flag ends both loops, so an element is added once.
                found = (g0 == a && g1 == b) || (g0 == b && g1 == a);
            }
        }
        if (found)
            elements->Add(e);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Adding, replacing and removing elements

namespace {

// Entry i of a per-element array, which may hold fewer entries than there
// are elements when it was created late.
void PutAt(KWIntArray* array, int i, int value)
{
    if (array)
        array->SetAtGrow(i, value);
}

// Nodes of a record: its node-index list, when it has one.
void RecordNodes(const KWElement& element, const int** nodes, int* n)
{
    *nodes = element.m_nodeIndices ? element.m_nodeIndices->GetDataPtr() : nullptr;
    *n = element.m_nodeIndices ? element.m_nodeIndices->GetNum() : 0;
}

inline bool ValidType(int type)
{
    return type >= 0 && type < KWFEM_NUM_ELEMENT_TYPES;
}

} // namespace

void KWDataFEMElements::DropNeighbours()
{
    delete m_pFaceNeighbours;
    m_pFaceNeighbours = nullptr;
    delete m_pFirstFaceSlots;
    m_pFirstFaceSlots = nullptr;
    // The flag is itself a computed result, so it is reset too; otherwise
    // ComputeNeighbourInformation would return at once after a volume element had been added.
    m_bNoVolumeElements = false;
}

bool KWDataFEMElements::GrowFor(int added)
{
    const int count = GetNumElements();
    const int capacity = GetElementCapacity();
    // The strict comparison keeps one slot free after the addition. With 10 elements, a capacity
    // of 11 and one to add, 11 < 11 fails and the capacity becomes 11 + 4 = 15.
    if (static_cast<long long>(count) + added < capacity)
        return true;
    // An eighth of the capacity, at least 4, without an upper limit: a fixed
    // cap would make adding one element after another quadratic.
    const long long wanted = static_cast<long long>(count) + added + std::max(capacity / 8, 4);
    if (wanted > INT_MAX)
        return false;
    SetCapacity(static_cast<int>(wanted));
    return true;
}

// Gives each element the former single type in an array of its own, so one of them can then
// differ. The array spans the whole capacity, as AppendElement and SetElementType write up to
// there.
void KWDataFEMElements::SwitchToPerElementTypes()
{
    const int room = std::max(GetElementCapacity(), 1);
    int* types = new int[room];
    std::fill(types, types + room, m_iSingleElementType);
    delete[] m_piElementTypes;
    m_piElementTypes = types;
    m_iSingleElementType = KWFEM_NULL;
}

// Adds one element at the end without checks of its own: the type must be valid and GrowFor must
// have made room, because the type slot at count is written directly. Callers drop the neighbours
// afterwards, which spares doing it per element.
void KWDataFEMElements::AppendElement(int type, const int* nodes, int numNodes, int elementId, int userId,
                                      const int* attributes)
{
    const int count = GetNumElements();
    FaceCountsChanged();
    // The first element fixes the single type, and per-element types are set up only when a later
    // one differs.
    if (count == 0 && !m_piElementTypes)
        m_iSingleElementType = type;
    else if (!m_piElementTypes && type != m_iSingleElementType)
        SwitchToPerElementTypes();
    if (m_piElementTypes)
        m_piElementTypes[count] = type;

    // The start is the list length before the new nodes go in, so it has to be stored before they
    // are appended.
    m_elementStarts.Add(m_connectivity.GetNum());
    if (nodes && numNodes > 0)
        m_connectivity.AppendValues(nodes, numNodes);

    auto putId = [count](KWIntArray*& ids, int id) {
        // An id array is created only when the first real id arrives, with -1 for all earlier
        // elements. Once it exists, elements without an id store -1.
        if (!ids && id >= 0) {
            ids = new KWIntArray();
            ids->Alloc(count, -1, true);
            ids->SetAll(-1);
        }
        PutAt(ids, count, id);
    };
    putId(m_pElementIds, elementId);
    putId(m_pUserIds, userId);
    for (int k = 0; k < 3; ++k)
        PutAt(m_apAttributes[k], count, attributes ? attributes[k] : -1);

    // One map entry per element, so a new element never reads as the
    // description of polyhedron 0.
    if (!m_polyhedronIndex.empty()) {
        if (m_polyhedronIndex.size() <= static_cast<size_t>(count))
            m_polyhedronIndex.resize(static_cast<size_t>(count) + 1, -1);
        else
            m_polyhedronIndex[static_cast<size_t>(count)] = -1;
    }
}

KWbool KWDataFEMElements::AddElement(int type, const int* nodes, int numNodes, int elementId, int userId)
{
    // All checks come before the first change, so a refused element leaves the contents as they
    // were. Null nodes are accepted and give an element without nodes.
    if (!ValidType(type) || numNodes < 0 || !GrowFor(1))
        return false;
    AppendElement(type, nodes, numNodes, elementId, userId, nullptr);
    DropNeighbours();
    ++m_iChangeCounter;
    return true;
}

KWbool KWDataFEMElements::AddElement(const KWElement& element)
{
    return AddElements(&element, 1);
}

KWbool KWDataFEMElements::AddElements(const KWElement* elements, int n)
{
    if (n == 0)
        return true;
    if (!elements || n < 0)
        return false;
    // All types are checked first, so one bad record keeps the whole batch out.
    for (int r = 0; r < n; ++r) {
        if (!ValidType(elements[r].m_type))
            return false;
    }
    // Room is made once for the whole batch, not once per record.
    if (!GrowFor(n))
        return false;
    for (int r = 0; r < n; ++r) {
        const int* nodes = nullptr;
        int numNodes = 0;
        RecordNodes(elements[r], &nodes, &numNodes);
        AppendElement(elements[r].m_type, nodes, numNodes, elements[r].m_id, elements[r].m_userId,
                      elements[r].m_attributes);
    }
    DropNeighbours();
    return true;
}

// Replaces element i in place and keeps its number. Elements behind it keep their own nodes, even
// when the new node list has another length.
KWbool KWDataFEMElements::SetElement(int i, const KWElement& element)
{
    int start = 0;
    int oldCount = 0;
    if (!ValidType(element.m_type) || !NodeSpan(i, &start, &oldCount))
        return false;
    const int* nodes = nullptr;
    int newCount = 0;
    RecordNodes(element, &nodes, &newCount);

    // The element's own span, which is the type's node count for a table
    // type, keeps the later node lists where their offsets say.
    if (newCount == oldCount) {
        if (newCount > 0)
            m_connectivity.SetData(nodes, newCount, start);
    } else {
        // Another length means cutting out the old nodes and inserting the new ones at the same
        // place, which moves all later nodes.
        m_connectivity.Remove(start, oldCount);
        if (newCount > 0) {
            KWIntArray inserted;
            inserted.AppendValues(nodes, newCount);
            m_connectivity.InsertArray(start, inserted);
        }
        // Later starts move by the difference: replacing 4 nodes by 8 adds 4 to each. The
        // element's own start stays.
        const int delta = newCount - oldCount;
        const int count = GetNumElements();
        for (int e = i + 1; e < count; ++e)
            m_elementStarts[e] += delta;
    }

    const int count = GetNumElements();
    auto setId = [i, count](KWIntArray*& ids, int id) {
        // A negative id in the record keeps the id stored so far, unlike AppendElement, which
        // writes -1 once the array exists.
        if (id < 0)
            return;
        if (!ids) {
            ids = new KWIntArray();
            ids->Alloc(count, -1, true);
            ids->SetAll(-1);
        }
        PutAt(ids, i, id);
    };
    setId(m_pElementIds, element.m_id);
    setId(m_pUserIds, element.m_userId);

    if (m_piElementTypes) {
        m_piElementTypes[i] = element.m_type;
    } else if (element.m_type != m_iSingleElementType) {
        // The other elements first receive the old single type; only then is this one changed.
        SwitchToPerElementTypes();
        m_piElementTypes[i] = element.m_type;
    }
    for (int k = 0; k < 3; ++k) {
        if (m_apAttributes[k])
            PutAt(m_apAttributes[k], i, element.m_attributes[k]);
    }
    FaceCountsChanged();
    DropNeighbours();
    return true;
}

KWbool KWDataFEMElements::RemoveElement(int i)
{
    return RemoveElements(i, 1);
}

KWbool KWDataFEMElements::RemoveElements(int first, int n)
{
    const int count = GetNumElements();
    // The sum is formed in 64 bits, so a large first and n cannot wrap and pass the test.
    if (first < 0 || n < 0 || static_cast<long long>(first) + n > count)
        return false;
    if (n == 0)
        return true;
    // One pass gives what removing the elements one by one from the last
    // would, without moving the later elements n times.
    const int end = first + n;
    const int connectivityCount = m_connectivity.GetNum();
    const int begin = m_elementStarts[first];
    const int stop = end < count ? m_elementStarts[end] : connectivityCount;
    if (begin < 0 || stop < begin || stop > connectivityCount)
        return false;
    // Must be read from the offsets before they are removed below.
    const int removed = stop - begin;
    m_connectivity.Remove(begin, removed);
    m_elementStarts.Remove(first, n);
    // With starts 0, 4, 8, 12, removing elements 1 and 2 takes out 12 - 4 = 8 nodes; the starts
    // left are 0 and 12, and the latter becomes 4.
    for (int e = first; e < count - n; ++e)
        m_elementStarts[e] -= removed;
    // The types move down within their array, whose size follows the capacity and does not change.
    if (m_piElementTypes)
        std::copy(m_piElementTypes + end, m_piElementTypes + count, m_piElementTypes + first);
    auto removeEntries = [first, n](KWIntArray* array) {
        // Id arrays may hold fewer entries than there are elements, so only entries that exist are
        // removed.
        if (array && first < array->GetNum())
            array->Remove(first, std::min(n, array->GetNum() - first));
    };
    removeEntries(m_pElementIds);
    removeEntries(m_pUserIds);
    for (KWIntArray* attributes : m_apAttributes)
        removeEntries(attributes);
    // Later polyhedral elements keep their own descriptions.
    const size_t mapSize = m_polyhedronIndex.size();
    // The map can also be shorter than the element list, and its end is cut accordingly.
    if (static_cast<size_t>(first) < mapSize) {
        const size_t mapEnd = std::min(mapSize, static_cast<size_t>(end));
        m_polyhedronIndex.erase(m_polyhedronIndex.begin() + first,
                                m_polyhedronIndex.begin() + static_cast<std::ptrdiff_t>(mapEnd));
    }
    FaceCountsChanged();
    DropNeighbours();
    return true;
}

// ---------------------------------------------------------------------------
// Copying

namespace {

KWIntArray* CopyArray(const KWIntArray* source)
{
    return source ? new KWIntArray(*source) : nullptr;
}

} // namespace

// Makes deep copies of all arrays, neighbour information included, so it need not be computed
// again. Expansion data is not copied.
KWbool KWDataFEMElements::CopyFrom(const KWDataFEMElements& source)
{
    if (&source == this)
        return true;
    Clear();
    try {
        m_connectivity = source.m_connectivity;
        m_elementStarts = source.m_elementStarts;
        m_iSingleElementType = source.m_iSingleElementType;
        delete m_pElementIds;
        // Clear keeps the id array object, so it is deleted here. The pointer is nulled before the
        // copy because a failing allocation leads to Clear, which would otherwise use the deleted
        // array.
        m_pElementIds = nullptr;
        m_pElementIds = CopyArray(source.m_pElementIds);
        m_pUserIds = CopyArray(source.m_pUserIds);
        m_pFaceNeighbours = CopyArray(source.m_pFaceNeighbours);
        m_pFirstFaceSlots = CopyArray(source.m_pFirstFaceSlots);
        m_bNoVolumeElements = source.m_bNoVolumeElements;
        if (source.m_piElementTypes) {
            const int room = std::max(source.GetElementCapacity(), 1);
            m_piElementTypes = new int[room];
            // Copies the whole capacity, as types may be set ahead of the element count.
            std::copy(source.m_piElementTypes, source.m_piElementTypes + room, m_piElementTypes);
        }
        for (int k = 0; k < 3; ++k)
            m_apAttributes[k] = CopyArray(source.m_apAttributes[k]);
        m_polyhedronIndex = source.m_polyhedronIndex;
        m_polyFaceCounts = source.m_polyFaceCounts;
        m_polyFaceNodes = source.m_polyFaceNodes;
        m_polyFirstFaceNode = source.m_polyFirstFaceNode;
        m_polyFaceSizes = source.m_polyFaceSizes;
        m_polyFirstFace = source.m_polyFirstFace;
        m_polyEdgeCounts = source.m_polyEdgeCounts;
        m_polyEdgeNodes = source.m_polyEdgeNodes;
        m_polyFirstEdge = source.m_polyFirstEdge;
        FaceCountsChanged();
    } catch (const std::bad_alloc&) {
        // A store that ran out of memory halfway ends up empty, not half copied.
        Clear();
        return false;
    }
    // The counter is taken over last, after Clear has raised it, so both stores report the same
    // state.
    m_iChangeCounter = source.m_iChangeCounter;
    return true;
}

// The caller owns the copy. Null means that memory ran out, either for the object or, through
// CopyFrom, for its contents.
KWDataFEMElements* KWDataFEMElements::Clone() const
{
    KWDataFEMElements* copy = new (std::nothrow) KWDataFEMElements();
    if (!copy)
        return nullptr;
    if (!copy->CopyFrom(*this)) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// ---------------------------------------------------------------------------
// Face neighbours

bool KWDataFEMElements::FaceGlobals(int i, int type, int j, int* globals, int* n) const
{
    int start = 0;
    int numNodes = 0;
    const KWubyte* locals = nullptr;
    int size = 0;
    if (!NodeSpan(i, &start, &numNodes) || !FaceLocals(i, type, j, false, &locals, &size))
        return false;
    const int* element = m_connectivity.GetDataPtr() + start;
    // The output must hold the largest possible face: polyhedron face sizes are bytes, so the
    // callers' buffers of 256 are enough.
    for (int k = 0; k < size; ++k) {
        if (locals[k] >= numNodes)
            return false;
        globals[k] = element[locals[k]];
    }
    *n = size;
    return true;
}

namespace {

// The bucket of a face from its global nodes.
inline int FaceKey(const int* globals, int n, int buckets)
{
    // A sum does not depend on order, so a shared face gets the same key from both its elements,
    // though each lists it differently. Nodes 3, 7, 9 add up to 19, which with 8 buckets gives 3.
    // Unsigned wrap-around is the same on both sides.
    KWuint sum = 0;
    for (int k = 0; k < n; ++k)
        sum += static_cast<KWuint>(globals[k]);
    return static_cast<int>(sum % static_cast<KWuint>(buckets));
}

// Same node count, and every node of a among the nodes of b.
bool SameNodes(const int* a, int na, const int* b, int nb)
{
    if (na != nb)
        return false;
    // Order and starting node are ignored. One direction is enough because the counts are equal,
    // provided that no node occurs twice in a face.
    for (int k = 0; k < na; ++k) {
        if (std::find(b, b + nb, a[k]) == b + nb)
            return false;
    }
    return true;
}

} // namespace

// An unreadable face also gives 0, which is a regular bucket number as well.
int KWDataFEMElements::GetFaceHashKey(int i, int j, int buckets) const
{
    int globals[256];
    int n = 0;
    if (buckets < 1 || !FaceGlobals(i, GetElementType(i), j, globals, &n))
        return 0;
    return FaceKey(globals, n, buckets);
}

// Pairs up the faces of one bucket. A slot not yet matched holds -2 minus its element number, and
// a value of -1 or more is settled. Different faces can share a bucket, so the nodes are compared
// before a pair is made.
void KWDataFEMElements::MatchFacesInBucket(const KWIntHashTableEntry* chain)
{
    int* neighbours = m_pFaceNeighbours->GetDataPtr();
    const int* firstSlots = m_pFirstFaceSlots->GetDataPtr();
    // A face alone in its bucket has no partner and is an outer face.
    if (!chain->next) {
        neighbours[chain->value] = -1;
        return;
    }
    int nodesA[256];
    int nodesB[256];
    for (const KWIntHashTableEntry* e1 = chain; e1; e1 = e1->next) {
        const int slotA = e1->value;
        if (neighbours[slotA] >= -1)
            continue;
        // Turns the marker back into the element: -7 gives -2 + 7 = 5. It is read here because the
        // slot is overwritten as soon as a partner is found.
        const int a = -2 - neighbours[slotA];
        const int faceA = slotA - firstSlots[a];
        int na = 0;
        if (!FaceGlobals(a, GetElementType(a), faceA, nodesA, &na))
            continue;
        for (const KWIntHashTableEntry* e2 = e1->next; e2; e2 = e2->next) {
            const int slotB = e2->value;
            if (neighbours[slotB] >= -1)
                continue;
            const int b = -2 - neighbours[slotB];
            // Two faces of one element are never each other's neighbour, even with the same nodes.
            if (b == a)
                continue;
            int nb = 0;
            if (!FaceGlobals(b, GetElementType(b), slotB - firstSlots[b], nodesB, &nb) ||
                !SameNodes(nodesA, na, nodesB, nb))
                continue;
            // A further face with the same nodes pairs with this one again:
            // the last partner wins.
            neighbours[slotA] = b;
            neighbours[slotB] = a;
        }
    }
}

// Finds, for each face of the volume elements, the element on its other side. Faces are numbered
// in element order, and each face has one slot that ends up holding a neighbour's number or -1.
// Results already there are kept, so edits must have dropped them first.
KWvoid KWDataFEMElements::ComputeNeighbourInformation()
{
    wvk::Timer timer;
    if ((m_pFaceNeighbours && m_pFirstFaceSlots) || m_bNoVolumeElements)
        return;
    const int count = GetNumElements();
    if ((m_piElementTypes && count == 0) || !HasVolumeElements()) {
        // Remembers that there is nothing to compute, so later calls return at once and queries
        // treat each face as an outer one.
        m_bNoVolumeElements = true;
        return;
    }
    DropNeighbours();
    m_pFaceNeighbours = new KWIntArray();
    m_pFirstFaceSlots = new KWIntArray();

    long long total = 0;
    for (int e = 0; e < count; ++e)
        total += GetNumFacesOfType(e, GetElementType(e));
    // Slots are ints: a store beyond that keeps empty arrays.
    if (total < 1 || total > INT_MAX / 2)
        return;
    const int numFaces = static_cast<int>(total);

    m_pFaceNeighbours->Alloc(numFaces, -1, true);
    m_pFirstFaceSlots->Alloc(count, -1, true);
    int* neighbours = m_pFaceNeighbours->GetDataPtr();
    int* firstSlots = m_pFirstFaceSlots->GetDataPtr();
    int slot = 0;
    for (int e = 0; e < count; ++e) {
        const int n = GetNumFacesOfType(e, GetElementType(e));
        // Elements without faces get -1, so no slot of the next element is taken for theirs.
        firstSlots[e] = n > 0 ? slot : -1;
        // The marker starts at -2 because -1 already means no neighbour and 0 and up are elements;
        // element 0 is marked -2, element 5 is marked -7.
        for (int f = 0; f < n; ++f)
            neighbours[slot++] = -2 - e;
    }

    // Half as many buckets as faces gives two entries per bucket on average, the two sides of an
    // inner face.
    const int buckets = std::max(numFaces / 2, 1);
    KWIntHashTable table;
    table.Init(numFaces, buckets);
    int globals[256];
    slot = 0;
    for (int e = 0; e < count; ++e) {
        const int type = GetElementType(e);
        const int n = GetNumFacesOfType(e, type);
        if (!Row(type).isVolume) {
            // Faces of other elements do not take part, but their slots are counted on, or all
            // later slots would belong to the wrong faces.
            slot += n;
            continue;
        }
        for (int f = 0; f < n; ++f, ++slot) {
            int size = 0;
            // An unreadable face goes to bucket 0 and stays unmatched there, since
            // MatchFacesInBucket fails to read it as well.
            const int key = FaceGlobals(e, type, f, globals, &size) ? FaceKey(globals, size, buckets) : 0;
            table.Add(key, slot);
        }
    }

    if (!wvk::TBBControl::isEnabled()) {
        for (int b = 0; b < buckets; ++b) {
            if (const KWIntHashTableEntry* chain = table.GetBucket(b))
                MatchFacesInBucket(chain);
        }
    }
    // Markers that found no partner become the regular -1 for an outer face.
    for (int s = 0; s < numFaces; ++s) {
        if (neighbours[s] < 0)
            neighbours[s] = -1;
    }
    WVK_LOG_DEBUG("qen.wvk.unstruct", wvk::String("ComputeNeighbourInformation(): time used: %2").arg(timer.time()));
}

KWvoid KWDataFEMElements::ClearNeighbourInformation()
{
    DropNeighbours();
}

// A store known to have no volume elements counts as computed, although it has no arrays.
KWbool KWDataFEMElements::HasNeighbourInformation() const
{
    return (m_pFaceNeighbours && m_pFirstFaceSlots) || m_bNoVolumeElements;
}

int KWDataFEMElements::GetFirstFaceSlot(int i) const
{
    // Without volume elements there are no face slots, and the element number itself serves as the
    // slot.
    if (m_bNoVolumeElements)
        return i;
    if (!m_pFaceNeighbours || !m_pFirstFaceSlots || !InRange(i, m_pFirstFaceSlots->GetNum()))
        return -1;
    return (*m_pFirstFaceSlots)[i];
}

// Gives the index of an element's first face when all faces are numbered through in element order.
// It needs no neighbour information.
int KWDataFEMElements::GetFaceValueStart(int i) const
{
    const int count = GetNumElements();
    if (!InRange(i, count))
        return -1;
    if (!m_piElementTypes && m_iSingleElementType != KWFEM_POLYHEDRON) {
        // Equal face counts allow a product: element 10 with 6 faces each starts at 60. A start
        // beyond the int range gives -1.
        const long long start = static_cast<long long>(i) * Row(m_iSingleElementType).numFaces;
        return start <= INT_MAX ? static_cast<int>(start) : -1;
    }
    // Reading the flag with acquire pairs with the release in BuildFaceValueStarts, so a thread
    // that sees it set also sees the finished table, without taking the lock.
    if (!m_faceValueStartsValid.load(std::memory_order_acquire))
        BuildFaceValueStarts();
    return static_cast<size_t>(i) < m_faceValueStarts.size() ? m_faceValueStarts[static_cast<size_t>(i)] : -1;
}

void KWDataFEMElements::BuildFaceValueStarts() const
{
    std::lock_guard<std::mutex> lock(m_faceValueStartsLock);
    // Another thread may have built the table while this one waited for the lock. The lock already
    // orders the accesses, so a relaxed read is enough.
    if (m_faceValueStartsValid.load(std::memory_order_relaxed))
        return;
    const int count = GetNumElements();
    m_faceValueStarts.resize(static_cast<size_t>(count));
    long long start = 0;
    for (int e = 0; e < count; ++e) {
        m_faceValueStarts[static_cast<size_t>(e)] = start <= INT_MAX ? static_cast<int>(start) : -1;
        start += GetNumFacesOfType(e, GetElementType(e));
    }
    // Set only after the last entry is written, because readers use the table without the lock
    // once they see the flag.
    m_faceValueStartsValid.store(true, std::memory_order_release);
}

// Reports the element behind face j of element i and, on request, which of its faces touches i.
// True with an element of -1 means an outer face; false means that the information is missing or
// the face does not exist.
KWbool KWDataFEMElements::GetNeighbour(int i, int j, int* element, int* face) const
{
    if (element)
        *element = -1;
    if (face)
        *face = -1;
    if (m_bNoVolumeElements)
        return true;
    if (!element || !m_pFaceNeighbours || !m_pFirstFaceSlots)
        return false;
    const int numSlots = m_pFaceNeighbours->GetNum();
    const int first = GetFirstFaceSlot(i);
    const KWubyte localFace = FaceByte(j);
    if (first < 0 || localFace >= GetNumFaces(i) || first + localFace >= numSlots)
        return false;
    const int neighbour = (*m_pFaceNeighbours)[first + localFace];
    *element = neighbour;
    if (!face || neighbour < 0)
        return true;
    const int neighbourFirst = GetFirstFaceSlot(neighbour);
    const int neighbourFaces = GetNumFaces(neighbour);
    // The partner's face number is not stored, so its slots are searched for the one that names i.
    for (int k = 0; neighbourFirst >= 0 && k < neighbourFaces && neighbourFirst + k < numSlots; ++k) {
        if ((*m_pFaceNeighbours)[neighbourFirst + k] == i) {
            *face = k;
            return true;
        }
    }
    // Three or more elements on one face: the partner may list another one.
    return true;
}

// A face is external when nothing lies behind it or when the element behind it is not shown.
// Missing neighbour information also makes it external.
KWbool KWDataFEMElements::IsExternalFace(int i, int j, const KWubyte* visibility, KWubyte mask, KWubyte expected) const
{
    int neighbour = -1;
    if (m_bNoVolumeElements || !GetNeighbour(i, j, &neighbour, nullptr) || neighbour < 0)
        return true;
    if (visibility)
        return (visibility[neighbour] & mask) != expected;
    return false;
}

// The reverse of GetFaceValueStart: turns a running face number back into an element and its local
// face.
KWbool KWDataFEMElements::GetElementFaceFromSlot(int slot, int* element, KWubyte* face) const
{
    if (element)
        *element = -1;
    if (face)
        *face = KW_ELEMENT_NO_FACE;
    const int count = GetNumElements();
    if (!element || !face || slot < 0 || count == 0)
        return false;
    if (!m_piElementTypes && m_iSingleElementType != KWFEM_POLYHEDRON) {
        const int numFaces = Row(m_iSingleElementType).numFaces;
        // The division cannot overflow, and types without faces are turned away before it. With 6
        // faces each, slot 20 is face 2 of element 3.
        if (numFaces == 0 || slot / numFaces >= count)
            return false;
        *element = slot / numFaces;
        *face = static_cast<KWubyte>(slot % numFaces);
        return true;
    }
    int first = 0;
    // With mixed types or polyhedra the elements are walked from the start, adding up their faces,
    // so the cost rises with the slot number.
    for (int e = 0; e < count; ++e) {
        const int numFaces = GetNumFacesOfType(e, GetElementType(e));
        if (slot < first + numFaces) {
            *element = e;
            *face = static_cast<KWubyte>(slot - first);
            return true;
        }
        first += numFaces;
    }
    return false;
}
