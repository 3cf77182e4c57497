#include "KWODataFEMGeometry.h"

#include "KWBoundingBox.h"
#include "KWElement.h"
#include "KWElementExpansion.h"
#include "KWNodes.h"
#include "KWPlane.h"
#include "KWVector.h"

#include "wvk/Assert.h"

#include <algorithm>

namespace {

// Types outside the table read as the NULL row: no nodes, faces or edges.
const KWElementTypeInfo& Row(int type)
{
    return (type >= 0 && type < KWFEM_NUM_ELEMENT_TYPES) ? KWElementTypeTable[type] : KWElementTypeTable[KWFEM_NULL];
}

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

inline bool InRange(int value, int count)
{
    return static_cast<unsigned>(value) < static_cast<unsigned>(count);
}

// Reads points from the three doubles per node of a raw coordinate array.
struct RawCoordinates {
    const double* xyz;
    KWVector operator()(int node) const
    {
        const double* p = xyz + 3 * static_cast<long long>(node);
        return KWVector(p[0], p[1], p[2]);
    }
};

struct VectorCoordinates {
    const KWVector* points;
    const KWVector& operator()(int node) const { return points[node]; }
};

} // namespace

// ---------------------------------------------------------------------------
// Construction and bulk filling

KWDataFEMElements::KWDataFEMElements()
    : m_pElementIds(nullptr)
    , m_pUserIds(nullptr)
    , m_piElementTypes(nullptr)
    , m_iSingleElementType(KWFEM_NULL)
    , m_pFaceNeighbours(nullptr)
    , m_pFirstFaceSlots(nullptr)
    , m_bNoVolumeElements(false)
    , m_apAttributes{nullptr, nullptr, nullptr}
    , m_iChangeCounter(0)
    , m_pExpansionData(nullptr)
{
}

KWDataFEMElements::KWDataFEMElements(KWbool perElementTypes, KWbool elementIds, KWbool userIds,
                                     int numAttributeArrays)
    : KWDataFEMElements()
{
    if (perElementTypes)
        m_piElementTypes = new int[1]{KWFEM_NULL};
    if (elementIds)
        m_pElementIds = new KWIntArray();
    if (userIds)
        m_pUserIds = new KWIntArray();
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
    delete m_pExpansionData;
}

void KWDataFEMElements::DeleteAttributeArrays()
{
    for (KWIntArray*& attributes : m_apAttributes) {
        delete attributes;
        attributes = nullptr;
    }
}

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
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::Clear()
{
    ClearContents();
    ++m_iChangeCounter;
}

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
    if (elementIds) {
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
    for (int k = 0; k < numAttributeArrays && k < 3; ++k) {
        m_apAttributes[k] = new KWIntArray();
        m_apAttributes[k]->Alloc(numElements, -1, setCount);
        m_apAttributes[k]->SetAll(-1);
    }
    ++m_iChangeCounter;
    return true;
}

KWvoid KWDataFEMElements::SetCapacity(int n)
{
    const int capacity = GetElementCapacity();
    if (n == capacity || n < 0)
        return;
    if (m_piElementTypes) {
        int* types = new int[n > 0 ? n : 1];
        // Types may be set ahead of the count, like the start offsets.
        const int keep = std::min(capacity, n);
        std::copy(m_piElementTypes, m_piElementTypes + keep, types);
        std::fill(types + keep, types + (n > 0 ? n : 1), static_cast<int>(KWFEM_NULL));
        delete[] m_piElementTypes;
        m_piElementTypes = types;
    }
    // New slots start as empty elements without ids and attributes.
    auto grow = [capacity, n](KWIntArray* array, int value) {
        if (!array)
            return;
        array->Realloc(n, array->GetGrowBy(), false);
        if (n > capacity)
            array->Fill(capacity, n - capacity, value);
    };
    grow(&m_elementStarts, m_connectivity.GetNum());
    grow(m_pElementIds, -1);
    grow(m_pUserIds, -1);
    for (KWIntArray* attributes : m_apAttributes)
        grow(attributes, -1);
    // New elements describe no polyhedron until the caller says otherwise.
    if (!m_polyhedronIndex.empty())
        m_polyhedronIndex.resize(static_cast<size_t>(n), -1);
}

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
    SetCapacity(n);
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
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetSingleElementType(int type)
{
    m_iSingleElementType = type;
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetElementType(int i, int type)
{
    if (m_piElementTypes && InRange(i, GetElementCapacity()))
        m_piElementTypes[i] = type;
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetElementTypes(int* types)
{
    if (types != m_piElementTypes)
        delete[] m_piElementTypes;
    m_piElementTypes = types;
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetElementStart(int i, int start)
{
    if (InRange(i, GetElementCapacity()))
        m_elementStarts[i] = start;
}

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

// ---------------------------------------------------------------------------
// Polyhedra

KWvoid KWDataFEMElements::AllocatePolyhedra(int n)
{
    const size_t count = static_cast<size_t>(n > 0 ? n : 0);
    m_polyhedronIndex.assign(static_cast<size_t>(GetNumElements()), -1);
    m_polyFaceCounts.resize(count, 0);
    m_polyFirstFaceNode.resize(count, 0);
    m_polyFirstFace.resize(count, 0);
    m_polyEdgeCounts.resize(count, 0);
    m_polyFirstEdge.resize(count, 0);
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetPolyhedronIndex(int i, int p)
{
    if (InRange(i, static_cast<int>(m_polyhedronIndex.size())))
        m_polyhedronIndex[static_cast<size_t>(i)] = p;
    ++m_iChangeCounter;
}

namespace {

template <class T>
void CopyList(std::vector<T>& list, const T* values, int n)
{
    if (values && n > 0)
        list.assign(values, values + n);
    else
        list.clear();
}

} // namespace

KWvoid KWDataFEMElements::SetPolyhedronIndices(const int* indices, int n)
{
    CopyList(m_polyhedronIndex, indices, n);
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetPolyhedronFaceCounts(const KWubyte* counts, int n)
{
    CopyList(m_polyFaceCounts, counts, n);
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetPolyhedronFaceSizes(const KWubyte* sizes, int n)
{
    CopyList(m_polyFaceSizes, sizes, n);
    ++m_iChangeCounter;
}

KWvoid KWDataFEMElements::SetPolyhedronFaceNodes(const KWubyte* localNodes, int n)
{
    CopyList(m_polyFaceNodes, localNodes, n);
    ++m_iChangeCounter;
}

int KWDataFEMElements::GetPolyhedronIndex(int i) const
{
    return InRange(i, static_cast<int>(m_polyhedronIndex.size())) ? m_polyhedronIndex[static_cast<size_t>(i)] : -1;
}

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
                const KWubyte b = locals[k + 1 < n ? k + 1 : 0];
                // A local number outside the element's list has no node.
                if (a >= numNodes || b >= numNodes)
                    continue;
                if (element[a] < element[b]) {
                    edges.push_back(a);
                    edges.push_back(b);
                    edgeOffset += 2;
                }
            }
            faceNodeOffset += n;
        }
        m_polyEdgeCounts[pp] = static_cast<KWubyte>((edgeOffset - m_polyFirstEdge[pp]) / 2);
    }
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
    const int end = i + 1 < count ? m_elementStarts[i + 1] : connectivityCount;
    if (first < 0 || end < first || end > connectivityCount)
        return false;
    *start = first;
    *n = end - first;
    return true;
}

const int* KWDataFEMElements::GetElementNodes(int i) const
{
    int start = 0;
    int n = 0;
    if (!NodeSpan(i, &start, &n) || !m_connectivity.GetDataPtr())
        return nullptr;
    return m_connectivity.GetDataPtr() + start;
}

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
    const int end = (last < 0 || last >= count - 1) ? connectivityCount : m_elementStarts[last + 1];
    if (begin < 0 || end < begin || end > connectivityCount)
        return 0;
    return end - begin;
}

int KWDataFEMElements::GetNumCornerNodes(int i) const
{
    const int type = GetElementType(i);
    if (type == KWFEM_POLYHEDRON)
        return GetNumElementNodes(i);
    return Row(type).numCorners;
}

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
    return index < GetNumElements() ? index : -1;
}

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

int KWDataFEMElements::GetNumAttributeArrays() const
{
    int n = 0;
    while (n < 3 && m_apAttributes[n])
        ++n;
    return n;
}

KWvoid KWDataFEMElements::SetExpansionData(KWElementExpansionData* data)
{
    if (data != m_pExpansionData)
        delete m_pExpansionData;
    m_pExpansionData = data;
}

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
    if (!InRange(i, GetNumElements()) || static_cast<size_t>(i) >= m_polyhedronIndex.size())
        return -1;
    const int p = m_polyhedronIndex[static_cast<size_t>(i)];
    return InRange(p, static_cast<int>(m_polyFaceCounts.size())) ? p : -1;
}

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
    for (int f = 0; f < j; ++f)
        offset += sizes[f];
    const size_t size = sizes[j];
    if (offset + size > m_polyFaceNodes.size())
        return false;
    *locals = m_polyFaceNodes.data() + offset;
    *n = static_cast<int>(size);
    return true;
}

int KWDataFEMElements::PolyhedronFaceSize(int p, int j) const
{
    if (p < 0 || static_cast<size_t>(p) >= m_polyFirstFace.size())
        return 0;
    const size_t f = m_polyFirstFace[static_cast<size_t>(p)] + static_cast<size_t>(j);
    return f < m_polyFaceSizes.size() ? m_polyFaceSizes[f] : 0;
}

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

int KWDataFEMElements::GetNumFaces(int i) const
{
    if (i >= 0)
        return InRange(i, GetNumElements()) ? GetNumFacesOfType(i, GetElementType(i)) : 0;
    const int count = GetNumElements();
    if (!m_piElementTypes) {
        if (m_iSingleElementType != KWFEM_POLYHEDRON)
            return Row(m_iSingleElementType).numFaces * count;
        int total = 0;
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

KWbool KWDataFEMElements::GetFaceNodes(int i, int j, KWIntArray* nodes) const
{
    int start = 0;
    int numNodes = 0;
    const KWubyte* locals = nullptr;
    int n = 0;
    if (!nodes || !NodeSpan(i, &start, &numNodes) || !FaceLocals(i, GetElementType(i), j, false, &locals, &n))
        return false;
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
    if (n > capacity)
        return false;
    const int* element = m_connectivity.GetDataPtr() + start;
    for (int k = 0; k < n; ++k)
        nodes[k] = element[locals[k]];
    return true;
}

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
        for (int k = 1; k + 1 < polyFaceSize; ++k) {
            triples[count][0] = polyFace[0];
            triples[count][1] = polyFace[k];
            triples[count][2] = polyFace[k + 1];
            ++count;
        }
        return count;
    }
    const KWubyte face = FaceByte(j);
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

int KWDataFEMElements::GetPolyhedronFaceTriangles(std::vector<unsigned int>* triangles,
                                                  const unsigned int* valuesByLocalNode, int i, int j) const
{
    const KWubyte* locals = nullptr;
    int n = 0;
    if (!triangles || !valuesByLocalNode || !PolyhedronFace(PolyhedronOf(i), FaceByte(j), &locals, &n))
        return 0;
    const int numNodes = GetNumElementNodes(i);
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

int KWDataFEMElements::FaceNodeSum(int i, int type) const
{
    if (type != KWFEM_POLYHEDRON)
        return TableFaceNodeSum(Row(type));
    const int p = PolyhedronOf(i);
    if (p < 0 || static_cast<size_t>(p) >= m_polyFirstFace.size())
        return 0;
    const size_t first = m_polyFirstFace[static_cast<size_t>(p)];
    const size_t end = std::min(first + m_polyFaceCounts[static_cast<size_t>(p)], m_polyFaceSizes.size());
    int sum = 0;
    for (size_t f = first; f < end; ++f)
        sum += m_polyFaceSizes[f];
    return sum;
}

int KWDataFEMElements::GetFaceNodeOffset(int i, int j) const
{
    if (!InRange(i, GetNumElements()))
        return -1;
    const int type = GetElementType(i);
    const int numFaces = GetNumFacesOfType(i, type);
    const KWubyte face = FaceByte(j);
    if (face > numFaces)
        return -1;
    int offset = 0;
    if (!m_piElementTypes && type != KWFEM_POLYHEDRON) {
        offset = i * TableFaceNodeSum(Row(type));
    } else {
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

KWvoid KWDataFEMElements::ComputeFaceNodeOffsets(KWIntArray* offsets) const
{
    if (!offsets)
        return;
    const int count = GetNumElements();
    int numFaces = 0;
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

KWbool KWDataFEMElements::GetElementCenter(int i, const KWNodes* nodes, double* center) const
{
    if (!center)
        return false;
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

KWbool KWDataFEMElements::GetFaceCenter(int i, int j, const KWNodes* nodes, double* center,
                                        const double* shrink) const
{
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
            sum += area.Dot((p0 + p1 + p2) / 3.0);
        }
    }
    return sum / 3.0;
}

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
    if (maximum < 0.0) {
        if (face)
            *face = -1;
        if (distance)
            *distance = 0.0;
        return true;
    }
    const double reported = minimum > 0.0 ? minimum : maximum;
    if (distance)
        *distance = reported;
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
    return FacePlaneTest(KWVector(point[0], point[1], point[2]), RawCoordinates{coordinates}, elementNodes, -1, type,
                         i, face, tolerance ? *tolerance : 0.0, distance);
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
    if (!box.Contains(p, tol))
        return false;
    const int type = GetElementType(i);
    if (n < 3 || type < 0 || type > KWFEM_NULL || !Row(type).isVolume)
        return false;
    return FacePlaneTest(p, VectorCoordinates{points}, element, n, type, i, face, tol, nullptr);
}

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
            if (connectivity[k] == node)
                elements->Add(e);
        }
    }
    return true;
}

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
                const int l1 = locals[k + 1 < n ? k + 1 : 0];
                if (l0 >= numNodes || l1 >= numNodes)
                    continue;
                const int g0 = element[l0];
                const int g1 = element[l1];
                found = (g0 == a && g1 == b) || (g0 == b && g1 == a);
            }
        }
        if (found)
            elements->Add(e);
    }
    return true;
}
