/*
 * Keeps a set of polygons as one flat array of node numbers, with optional parallel arrays for
 * offsets, sizes, IDs and face numbers. A polygon's place comes from its offset and size or, in a
 * uniform set, from the polygon type, whose code is the node count. Sets are filled either by
 * Allocate and the index-based Add calls, which refuse when room runs out, or by AddPolygons and
 * the Append calls, which make room. Edits move the later offsets, and the Compute methods derive
 * sizes, offsets or type from the other arrays.
 */
#include "KWIFS.h"

#include "KWBoundingBox.h"
#include "KWGeometricPrimitives.h"
#include "KWNodes.h"
#include "KWPolygon.h"

#include "wvk/Assert.h"

#include <climits>
#include <memory>
#include <new>

namespace {

// In this range the type code is also the number of nodes per polygon, so offsets and sizes can be
// calculated without arrays.
bool IsUniform(int type)
{
    return type >= KWIFS::POLYGON_TYPE_POINTS && type <= KWIFS::POLYGON_TYPE_QUADS;
}

template <class A>
A* CopyOf(const A* array)
{
    return array ? new A(*array) : nullptr;
}

template <class A>
void Drop(A*& array)
{
    // Deleting null is harmless, and the pointer is nulled through the reference, so the array can
    // be dropped again or tested later.
    delete array;
    array = nullptr;
}

// Room for n entries, keeping count and contents.
template <class A>
void MakeRoom(A* array, int n)
{
    // Optional arrays can be passed unchecked: null, or an array that already has the room, is
    // left alone.
    if (array && array->GetCapacity() < n)
        array->Realloc(n, array->GetGrowBy(), false);
}

// Parallel arrays may be shorter than the polygon list (a negative id
// appends none): removals clamp to each array's own count.
template <class A>
void RemoveClamped(A* array, int start, int n)
{
    if (!array || start >= array->GetNum())
        return;
    // With 5 entries, start 3 and n 4, only the 2 entries that exist are removed.
    if (n > array->GetNum() - start)
        n = array->GetNum() - start;
    array->Remove(start, n);
}

// Node numbers come from files: offsets wrap instead of overflowing.
inline int WrappingAdd(int a, int b)
{
    return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b));
}

// Speaks up in debug builds only; otherwise the caller learns of the refusal from the false return
// alone.
void ReportNoRoom()
{
#ifndef NDEBUG
    WVK_FAIL_MSG("No room for the polygon: the face set must be sized by Allocate");
#endif
}

// Whether a polygon record can be stored: node indices (or no nodes at all)
// and at most 255 of them.
bool IsStorable(const KWPolygon& polygon)
{
    // The limit is 255 because each size is stored in one byte.
    if (polygon.m_nodeIndices)
        return polygon.m_nodeIndices->GetNum() <= 255;
    // A polygon that has nodes but no index array cannot be stored, since the set keeps node
    // numbers only.
    return polygon.GetNodeCount() == 0;
}

int RecordSize(const KWPolygon& polygon)
{
    return polygon.m_nodeIndices ? polygon.m_nodeIndices->GetNum() : 0;
}

} // namespace

KWIFS::KWIFS()
    : m_numPolygons(0), m_polygonType(POLYGON_TYPE_UNDETERMINED), m_polygonOffsets(nullptr), m_polygonSizes(nullptr),
      m_polygonIds(nullptr), m_faceNumbers(nullptr), m_elementFlags(nullptr)
{
}

KWIFS::KWIFS(const KWIFS& other) : KWIFS()
{
    *this = other;
}

KWIFS& KWIFS::operator=(const KWIFS& other)
{
    if (&other == this)
        return *this;
    // The copies come first: when one cannot be had this set is unchanged.
    std::unique_ptr<KWIntArray> offsets(CopyOf(other.m_polygonOffsets));
    // Sizes are copied only together with offsets, and face numbers only together with IDs.
    std::unique_ptr<KWUbyteArray> sizes(other.m_polygonOffsets ? CopyOf(other.m_polygonSizes) : nullptr);
    std::unique_ptr<KWIntArray> ids(CopyOf(other.m_polygonIds));
    std::unique_ptr<KWUbyteArray> faceNumbers(other.m_polygonIds ? CopyOf(other.m_faceNumbers) : nullptr);
    std::unique_ptr<KWUbyteArray> elementFlags(CopyOf(other.m_elementFlags));
    // A local copy, because ReplaceArrays strips the array it is given of its buffer.
    KWIntArray connectivity(other.m_connectivity);

    ReleaseOptionalArrays();
    ReplaceArrays(connectivity, offsets.release(), sizes.release(), ids.release(), faceNumbers.release());
    m_elementFlags = elementFlags.release();
    m_polygonType = other.m_polygonType;
    m_numPolygons = other.m_numPolygons;
    return *this;
}

KWIFS::~KWIFS()
{
    ReleaseOptionalArrays();
}

void KWIFS::ReleaseOptionalArrays()
{
    Drop(m_polygonOffsets);
    Drop(m_polygonSizes);
    Drop(m_polygonIds);
    Drop(m_faceNumbers);
    Drop(m_elementFlags);
}

// Takes over the connectivity's buffer and the given arrays (null: none);
// the element flags stay.
void KWIFS::ReplaceArrays(KWIntArray& connectivity, KWIntArray* offsets, KWUbyteArray* sizes, KWIntArray* ids,
                          KWUbyteArray* faceNumbers)
{
    const int count = connectivity.GetNum();
    const int capacity = connectivity.GetCapacity();
    int* buffer = connectivity.DetachDataPtr();
    m_connectivity.TakeDataPtr(buffer, capacity);
    // The buffer was handed over at its full capacity, so the slots behind the real entries are
    // cut off again: 10 entries in a buffer of 16 mean 6 to remove.
    if (count < capacity)
        m_connectivity.Remove(count, -1);
    // A caller may pass a current member back in to keep it; only arrays that are really replaced
    // are deleted, here and below.
    if (offsets != m_polygonOffsets)
        delete m_polygonOffsets;
    if (sizes != m_polygonSizes)
        delete m_polygonSizes;
    if (ids != m_polygonIds)
        delete m_polygonIds;
    if (faceNumbers != m_faceNumbers)
        delete m_faceNumbers;
    m_polygonOffsets = offsets;
    m_polygonSizes = sizes;
    m_polygonIds = ids;
    m_faceNumbers = faceNumbers;
}

void KWIFS::SetConnectivity(const KWIntArray& connectivity)
{
    m_connectivity = connectivity;
}

// Takes ownership of the array. The polygon count becomes the number of offsets, or 0 for null,
// while sizes and type stay as they were; ComputePolygonSizes and ComputePolygonType bring them
// into line.
void KWIFS::SetPolygonOffsets(KWIntArray* offsets)
{
    if (offsets != m_polygonOffsets)
        delete m_polygonOffsets;
    m_polygonOffsets = offsets;
    m_numPolygons = offsets ? offsets->GetNum() : 0;
}

void KWIFS::SetPolygonIdArray(KWIntArray* ids)
{
    if (ids != m_polygonIds)
        delete m_polygonIds;
    m_polygonIds = ids;
}

int KWIFS::GetPolygonOffset(int i) const
{
    if (m_polygonOffsets)
        return (*m_polygonOffsets)[i];
    // Without offsets the start follows from the type code: polygon 5 of a set with code 3 starts
    // at 15.
    if (IsUniform(m_polygonType))
        return i * m_polygonType;
    WVK_FAIL_MSG("Unhandled polygon type");
    return 0;
}

int KWIFS::GetPolygonNodeCount(int i) const
{
    // Stored sizes come first, then the type code, and the distance between offsets is the last
    // resort.
    if (m_polygonSizes)
        return (*m_polygonSizes)[i];
    if (IsUniform(m_polygonType))
        return m_polygonType;
    if (!m_polygonOffsets)
        return 0;
    // The offsets are the only layout there is: the polygon runs to the next
    // start, kept within the connectivity.
    const int length = m_connectivity.GetNum();
    const int start = (*m_polygonOffsets)[i];
    // The last polygon has no next start and runs to the end: offsets 0, 4, 7 with 10 node numbers
    // give sizes 4, 3 and 3. Starts that are negative or out of order give 0.
    int end = i + 1 < m_numPolygons && i + 1 < m_polygonOffsets->GetNum() ? (*m_polygonOffsets)[i + 1] : length;
    if (end > length)
        end = length;
    return start >= 0 && end > start ? end - start : 0;
}

// The ID array may be shorter than the polygon list, so an index beyond it is answered with -1, as
// is a set without IDs.
int KWIFS::GetPolygonId(int i) const
{
    if (!m_polygonIds || i < 0 || i >= m_polygonIds->GetNum())
        return -1;
    return (*m_polygonIds)[i];
}

int KWIFS::GetFaceNumber(int i) const
{
    if (!m_faceNumbers || i < 0 || i >= m_faceNumbers->GetNum())
        return -1;
    return (*m_faceNumbers)[i];
}

void KWIFS::TakeElementFlags(KWubyte* flags, int n)
{
    if (!m_elementFlags)
        m_elementFlags = new KWUbyteArray;
    // The buffer passes to the array, so the caller must not free it afterwards.
    m_elementFlags->TakeDataPtr(flags, n);
}

void KWIFS::GetPolygon(int i, KWPolygon* polygon) const
{
    if (!polygon)
        return;
    const int n = GetPolygonNodeCount(i);
    // An empty polygon is handed over as null with count 0, without asking for the address of its
    // nodes.
    polygon->SetNodeIndices(n > 0 ? GetPolygonNodes(i) : nullptr, static_cast<KWubyte>(n));
    polygon->SetId(GetPolygonId(i));
}

// Prepares the arrays for n polygons. A uniform set gets neither offsets nor sizes and so depends
// on m_polygonType, which is not set here.
KWbool KWIFS::Allocate(int n, int connectivityCapacity, KWbool withIds, int numElements, KWbool withFaceNumbers,
                       KWbool uniform, KWbool setCount)
{
    if (n < 0 || connectivityCapacity < 0)
        return false;
    // With setCount the set counts n polygons at once, for a caller that fills the arrays itself;
    // otherwise the count starts at 0 and the Add calls raise it.
    m_numPolygons = setCount ? n : 0;
    if (uniform)
        Drop(m_polygonOffsets);
    else if (!m_polygonOffsets)
        m_polygonOffsets = new KWIntArray;
    if (withIds) {
        if (!m_polygonIds)
            m_polygonIds = new KWIntArray;
    } else {
        Drop(m_polygonIds);
    }
    m_connectivity.Alloc(connectivityCapacity, -1, false);
    if (m_polygonOffsets)
        m_polygonOffsets->Alloc(n, -1, false);
    if (uniform) {
        Drop(m_polygonSizes);
    } else {
        if (!m_polygonSizes)
            m_polygonSizes = new KWUbyteArray;
        m_polygonSizes->Alloc(n, -1, false);
    }
    if (withIds) {
        m_polygonIds->Alloc(n, -1, false);
        // New face numbers are made only along with IDs.
        if (withFaceNumbers) {
            Drop(m_faceNumbers);
            m_faceNumbers = new KWUbyteArray;
            m_faceNumbers->Alloc(n, -1, false);
        }
    }
    if (numElements > 0) {
        Drop(m_elementFlags);
        m_elementFlags = new KWUbyteArray;
        // The flags get their full count at once and are cleared, while the arrays above start
        // empty with room reserved for Add.
        m_elementFlags->Alloc(numElements, -1, true);
        m_elementFlags->SetAllZero();
    }
    return true;
}

// Gives a set its own offsets and sizes, so that polygons of another size can join it. Three
// polygons with type code 3 get offsets 0, 3, 6 and sizes 3, 3, 3. Arrays already present are
// kept.
void KWIFS::MakeExplicitLayout()
{
    const int n = m_numPolygons > 0 ? m_numPolygons : 0;
    const bool uniform = IsUniform(m_polygonType);
    if (!m_polygonOffsets) {
        if (n > 0 && !uniform && !m_polygonSizes)
            WVK_FAIL_MSG("Unhandled polygon type");
        std::unique_ptr<KWIntArray> offsets(new KWIntArray);
        offsets->Alloc(n, -1, true);
        int start = 0;
        for (int i = 0; i < n; ++i) {
            (*offsets)[i] = start;
            start += GetPolygonNodeCount(i);
        }
        // Installed only when complete, so GetPolygonNodeCount cannot read half-filled offsets
        // during the loop.
        m_polygonOffsets = offsets.release();
    }
    if (!m_polygonSizes) {
        std::unique_ptr<KWUbyteArray> sizes(new KWUbyteArray);
        sizes->Alloc(n, -1, true);
        for (int i = 0; i < n; ++i)
            (*sizes)[i] = static_cast<KWubyte>(GetPolygonNodeCount(i));
        m_polygonSizes = sizes.release();
    }
}

// n is the total number of polygons wanted, not the number to add. Room for node numbers is not
// reserved here; AppendPolygonsOf sees to that.
void KWIFS::Reserve(int n)
{
    if (m_numPolygons == n)
        return;
    // The polygons to come may differ in size, so a layout that rests on the type code alone is
    // written out first.
    if (!m_polygonOffsets && !m_polygonSizes)
        MakeExplicitLayout();
    MakeRoom(m_polygonOffsets, n);
    MakeRoom(m_polygonSizes, n);
    MakeRoom(m_polygonIds, n);
    if (m_polygonIds)
        MakeRoom(m_faceNumbers, n);
}

// Asked before the first array is touched, so a refused polygon leaves no entry in one parallel
// array that is missing in another.
bool KWIFS::HasRoom(int nodes, bool withId, bool withFace) const
{
    auto full = [](const KWArray* array) { return array && array->GetNum() >= array->GetCapacity(); };
    if (full(m_polygonOffsets) || full(m_polygonSizes))
        return false;
    if (withId && full(m_polygonIds))
        return false;
    if (withFace && full(m_faceNumbers))
        return false;
    // Summed in 64 bits, since the int sum could overflow near the limit.
    return static_cast<long long>(m_connectivity.GetNum()) + nodes <= m_connectivity.GetCapacity();
}

KWbool KWIFS::AddPolygon(const int* nodeList, const KWubyte* localNodes, KWubyte count, int id, KWubyte faceNumber)
{
    // A negative id, or a set without an ID array, means that no ID is stored; the polygon itself
    // is still added.
    const bool withId = id >= 0 && m_polygonIds;
    if (!HasRoom(count, withId, m_faceNumbers != nullptr)) {
        ReportNoRoom();
        return false;
    }
    if (m_polygonOffsets)
        m_polygonOffsets->Add(m_connectivity.GetNum());
    if (m_polygonSizes)
        m_polygonSizes->Add(count);
    if (withId)
        m_polygonIds->Add(id);
    if (m_faceNumbers)
        m_faceNumbers->Add(faceNumber);
    // 255 is the largest count a byte can hold, so the buffer always suffices. The local numbers
    // pick from nodeList: 10, 11, 12, 13 with local 0, 2, 3 stores 10, 12, 13.
    int nodes[255];
    for (int k = 0; k < count; ++k)
        nodes[k] = nodeList[localNodes[k]];
    m_connectivity.AppendValuesNoGrow(nodes, count);
    ++m_numPolygons;
    return true;
}

// Takes the node numbers as they are, without a local table, and writes no face number.
KWbool KWIFS::AddPolygonIndices(const int* nodes, KWubyte count, int id)
{
    const bool withId = id >= 0 && m_polygonIds;
    if (!HasRoom(count, withId, false)) {
        ReportNoRoom();
        return false;
    }
    if (m_polygonOffsets)
        m_polygonOffsets->Add(m_connectivity.GetNum());
    if (m_polygonSizes)
        m_polygonSizes->Add(count);
    if (withId)
        m_polygonIds->Add(id);
    m_connectivity.AppendValuesNoGrow(nodes, count);
    ++m_numPolygons;
    return true;
}

KWbool KWIFS::AddCompactedPolygon(KWbool removeDuplicates, KWbool keepCollapsedLines, const int* nodes, KWubyte count,
                                  int id)
{
    const bool withId = id >= 0 && m_polygonIds;
    // Room is asked for the full count, before it is known how many nodes remain after compaction.
    if (!HasRoom(count, withId, false)) {
        ReportNoRoom();
        return false;
    }
    int compacted[255];
    const int r = KWCompactPolygonIndices(nodes, count, removeDuplicates, compacted);
    // Fewer than two remaining nodes are never stored. A triangle collapsed to two is kept only
    // with keepCollapsedLines, while a polygon given with two nodes from the start passes either
    // way. The false return is the same as for missing room.
    if (r < 2 || (r == 2 && !keepCollapsedLines && count > 2))
        return false;
    if (m_polygonOffsets)
        m_polygonOffsets->Add(m_connectivity.GetNum());
    if (m_polygonSizes)
        m_polygonSizes->Add(static_cast<KWubyte>(r));
    if (withId)
        m_polygonIds->Add(id);
    m_connectivity.AppendValuesNoGrow(compacted, r);
    ++m_numPolygons;
    return true;
}

KWbool KWIFS::AppendPolygon(const int* nodes, KWubyte count, int id)
{
    // The first polygon creates offsets and sizes, so Allocate is not needed beforehand and later
    // polygons may have any byte-sized count. The type code is not updated; ComputePolygonType
    // does that.
    if (m_numPolygons == 0) {
        if (!m_polygonOffsets)
            m_polygonOffsets = new KWIntArray;
        if (!m_polygonSizes)
            m_polygonSizes = new KWUbyteArray;
    }
    if (m_polygonOffsets)
        m_polygonOffsets->Add(m_connectivity.GetNum());
    if (m_polygonSizes)
        m_polygonSizes->Add(count);
    if (id >= 0 && m_polygonIds)
        m_polygonIds->Add(id);
    m_connectivity.AppendValues(nodes, count);
    ++m_numPolygons;
    return true;
}

KWbool KWIFS::AddPolygon(const KWPolygon& polygon)
{
    return AddPolygons(&polygon, 1);
}

KWbool KWIFS::AddPolygons(const KWPolygon* polygons, int n)
{
    // Adding nothing succeeds, even with a null list; a negative n, or a null list with n above 0,
    // fails.
    if (n <= 0 || !polygons)
        return n == 0;
    // The whole list is checked and summed before anything is changed, so one polygon that cannot
    // be stored refuses them all. The 64-bit total cannot wrap before the INT_MAX test.
    long long totalNodes = 0;
    for (int k = 0; k < n; ++k) {
        if (!IsStorable(polygons[k]))
            return false;
        totalNodes += RecordSize(polygons[k]);
    }
    if (static_cast<long long>(m_numPolygons) + n > INT_MAX ||
        static_cast<long long>(m_connectivity.GetNum()) + totalNodes > INT_MAX)
        return false;

    // Must happen before the count and type change, because the old sizes are still derived from
    // them.
    if (!m_polygonOffsets && !m_polygonSizes)
        MakeExplicitLayout();
    const int polygonsAfter = m_numPolygons + n;
    MakeRoom(&m_connectivity, m_connectivity.GetNum() + static_cast<int>(totalNodes));
    MakeRoom(m_polygonOffsets, polygonsAfter);
    MakeRoom(m_polygonSizes, polygonsAfter);
    if (!m_polygonIds && polygons[0].m_id >= 0) {
        // Polygons already in the set get no id.
        m_polygonIds = new KWIntArray;
        // Allocated at full length, filled with -1 for the old polygons and cut back to them. A
        // set of 4 whose first new polygon has ID 9 ends with -1, -1, -1, -1, 9. Only the first
        // polygon's ID decides whether the array is created.
        m_polygonIds->Alloc(polygonsAfter, -1, true);
        m_polygonIds->Fill(0, m_numPolygons, -1);
        m_polygonIds->Remove(m_numPolygons, -1);
    }
    for (int k = 0; k < n; ++k) {
        const KWPolygon& polygon = polygons[k];
        const int size = RecordSize(polygon);
        if (m_polygonOffsets)
            m_polygonOffsets->Add(m_connectivity.GetNum());
        if (m_polygonSizes)
            m_polygonSizes->Add(static_cast<KWubyte>(size));
        // A negative ID is stored as well, which keeps the IDs in step with the polygons.
        if (m_polygonIds)
            m_polygonIds->Add(polygon.m_id);
        if (size > 0)
            m_connectivity.AppendValues(polygon.m_nodeIndices->GetDataPtr(), size);
        // The type survives only while each new size equals its code: a polygon of 4 nodes added
        // to a set with code 3 makes it mixed.
        if (m_polygonType != size)
            m_polygonType = POLYGON_TYPE_MIXED;
    }
    m_numPolygons = polygonsAfter;
    return true;
}

// The callers have checked the totals against INT_MAX and pass another set than this one, since
// its arrays are read while these grow. Type and explicit layout are left to the callers too.
void KWIFS::AppendPolygonsOf(const KWIFS& other, int nodeOffset)
{
    const int n = other.m_numPolygons;
    int nodes = 0;
    for (int p = 0; p < n; ++p)
        nodes += other.GetPolygonNodeCount(p);
    MakeRoom(&m_connectivity, m_connectivity.GetNum() + nodes);
    MakeRoom(m_polygonOffsets, m_numPolygons + n);
    MakeRoom(m_polygonSizes, m_numPolygons + n);
    MakeRoom(m_polygonIds, m_numPolygons + n);
    MakeRoom(m_faceNumbers, m_numPolygons + n);

    int start = m_connectivity.GetNum();
    const bool bothFaces = m_faceNumbers && other.m_faceNumbers;
    for (int p = 0; p < n; ++p) {
        const int size = other.GetPolygonNodeCount(p);
        if (m_polygonOffsets)
            m_polygonOffsets->Add(start);
        if (m_polygonSizes)
            m_polygonSizes->Add(static_cast<KWubyte>(size));
        // GetPolygonId gives -1 where the other set has no ID, so the array still gains one entry
        // per polygon.
        if (m_polygonIds)
            m_polygonIds->Add(other.GetPolygonId(p));
        if (m_faceNumbers) {
            // A polygon from a set without face numbers belongs to no face.
            const int face = bothFaces ? other.GetFaceNumber(p) : -1;
            m_faceNumbers->Add(face >= 0 ? static_cast<KWubyte>(face) : KWubyte(255));
        }
        // nodeOffset shifts the node numbers to where the other set's nodes begin in a joint list:
        // 0, 1, 2 with offset 100 become 100, 101, 102.
        if (size > 0) {
            const int* in = other.GetPolygonNodes(p);
            for (int k = 0; k < size; ++k)
                m_connectivity.Add(WrappingAdd(in[k], nodeOffset));
        }
        start += size;
    }
    m_numPolygons += n;
}

KWbool KWIFS::Append(const KWIFS& other, int nodeOffset)
{
    // Appending to itself works from a copy, because the loops would otherwise read arrays they
    // are extending.
    if (&other == this) {
        const KWIFS copy(*this);
        return Append(copy, nodeOffset);
    }
    // Nothing to append is a success and leaves even the polygon type as it was.
    if (other.m_numPolygons <= 0 || other.m_connectivity.GetNum() == 0)
        return true;
    if (static_cast<long long>(m_numPolygons) + other.m_numPolygons > INT_MAX ||
        static_cast<long long>(m_connectivity.GetNum()) + other.m_connectivity.GetNum() > INT_MAX)
        return false;
    Reserve(m_numPolygons + other.m_numPolygons);
    AppendPolygonsOf(other, nodeOffset);
    // Recomputed from the offsets, since both sets may be uniform with different sizes.
    ComputePolygonType();
    return true;
}

KWbool KWIFS::Append(const KWIFS* const* sets, int numSets, const KWIntArray& nodeOffsets)
{
    // Each set has its own node offset at the same index; a null set is skipped but still needs
    // its entry.
    if (!sets || numSets <= 0 || nodeOffsets.GetNum() != numSets)
        return false;
    long long polygons = 0;
    long long nodes = 0;
    bool containsSelf = false;
    for (int k = 0; k < numSets; ++k) {
        if (!sets[k])
            continue;
        polygons += sets[k]->m_numPolygons;
        nodes += sets[k]->m_connectivity.GetNum();
        containsSelf = containsSelf || sets[k] == this;
    }
    if (polygons == 0 || nodes == 0)
        return true;
    if (m_numPolygons + polygons > INT_MAX || m_connectivity.GetNum() + nodes > INT_MAX)
        return false;
    // This set may be listed too: it is appended as it was before the call.
    std::unique_ptr<KWIFS> before(containsSelf ? new KWIFS(*this) : nullptr);
    // Reserving once for the grand total spares the per-polygon arrays from growing again with
    // each set.
    Reserve(m_numPolygons + static_cast<int>(polygons));
    for (int k = 0; k < numSets; ++k) {
        if (sets[k])
            AppendPolygonsOf(sets[k] == this ? *before : *sets[k], nodeOffsets[k]);
    }
    ComputePolygonType();
    return true;
}

void KWIFS::Clear()
{
    // The polygon type is not reset here, although count and arrays go.
    m_connectivity.Free();
    ReleaseOptionalArrays();
    m_numPolygons = 0;
}

KWbool KWIFS::SetPolygon(int i, const KWPolygon& polygon)
{
    if (i < 0 || i >= m_numPolygons || !IsStorable(polygon))
        return false;
    // A polygon without nodes counts as size 0 and empties slot i without removing it.
    const int newSize = RecordSize(polygon);
    if (!m_polygonOffsets && newSize != GetPolygonNodeCount(i))
        MakeExplicitLayout(); // a uniform layout cannot hold the new size
    // Start and old size are read before any change, because offsets and sizes are altered below
    // and GetPolygonNodeCount may rely on either.
    const int start = GetPolygonOffset(i);
    const int oldSize = GetPolygonNodeCount(i);
    if (m_polygonOffsets && newSize != oldSize) {
        const int delta = newSize - oldSize;
        // Later polygons move by the difference in size: replacing 3 nodes by 5 adds 2 to each
        // offset after i, while the start of i itself stays.
        for (int k = i + 1; k < m_polygonOffsets->GetNum(); ++k)
            (*m_polygonOffsets)[k] += delta;
    }
    m_connectivity.Remove(start, oldSize);
    if (newSize > 0)
        m_connectivity.InsertArray(start, *polygon.m_nodeIndices);
    if (m_polygonSizes && i < m_polygonSizes->GetNum())
        (*m_polygonSizes)[i] = static_cast<KWubyte>(newSize);
    if (m_polygonIds && i < m_polygonIds->GetNum())
        (*m_polygonIds)[i] = polygon.m_id;
    if (m_polygonType != newSize)
        m_polygonType = POLYGON_TYPE_MIXED;
    return true;
}

KWbool KWIFS::RemovePolygon(int i)
{
    return RemovePolygons(i, 1);
}

KWbool KWIFS::RemovePolygons(int start, int n)
{
    // Written as a subtraction because start + n could overflow; with both values not negative,
    // m_numPolygons - n cannot.
    if (start < 0 || n < 0 || start > m_numPolygons - n)
        return false;
    if (n == 0)
        return true;
    // The place and length of the block are taken first, while sizes and offsets still describe
    // it.
    const int first = GetPolygonOffset(start);
    int total = 0;
    for (int k = start; k < start + n; ++k)
        total += GetPolygonNodeCount(k);
    RemoveClamped(m_polygonSizes, start, n);
    m_connectivity.Remove(first, total);
    if (m_polygonOffsets) {
        // Offsets behind the block are lowered before its own entries go, as k still counts in old
        // positions. Removing the middle one of sizes 3, 4, 3 turns offsets 0, 3, 7 into 0, 3.
        for (int k = start + n; k < m_polygonOffsets->GetNum(); ++k)
            (*m_polygonOffsets)[k] -= total;
        RemoveClamped(m_polygonOffsets, start, n);
    }
    RemoveClamped(m_polygonIds, start, n);
    RemoveClamped(m_faceNumbers, start, n);
    m_numPolygons -= n;
    return true;
}

KWbool KWIFS::ComputePolygonSizes()
{
    const int n = m_numPolygons;
    if (n <= 0)
        return true;
    // Offsets may come from a file: a polygon that would reach outside the
    // connectivity, or not fit its size byte, refuses the whole array.
    if (!m_polygonOffsets || m_polygonOffsets->GetNum() < n)
        return false;
    const int* offsets = m_polygonOffsets->GetDataPtr();
    const int length = m_connectivity.GetNum();
    // The first polygon must start at 0, or leading node numbers would belong to no polygon.
    if (offsets[0] != 0)
        return false;
    for (int i = 0; i < n; ++i) {
        const int end = i + 1 < n ? offsets[i + 1] : length;
        if (end < offsets[i] || end > length || end - offsets[i] > 255)
            return false;
    }
    std::unique_ptr<KWUbyteArray> sizes(new KWUbyteArray);
    sizes->Alloc(n, -1, true);
    KWubyte* out = sizes->GetDataPtr();
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<KWubyte>((i + 1 < n ? offsets[i + 1] : length) - offsets[i]);
    // The old sizes are replaced only after all checks have passed, so a refusal leaves them in
    // place.
    delete m_polygonSizes;
    m_polygonSizes = sizes.release();
    return true;
}

// Rebuilds the offsets as a running sum: sizes 3, 4, 3 give 0, 3, 7. Stored sizes take precedence
// over the type code, and a polygon beyond the end of the size array counts as empty.
KWbool KWIFS::ComputePolygonOffsets()
{
    const int n = m_numPolygons > 0 ? m_numPolygons : 0;
    if (!m_polygonSizes && !IsUniform(m_polygonType)) {
        // Without sizes or a uniform code the offsets are all the layout
        // there is.
        if (m_polygonOffsets)
            return true;
        if (n > 0)
            WVK_FAIL_MSG("Unhandled polygon type");
    }
    if (!m_polygonOffsets)
        m_polygonOffsets = new KWIntArray;
    m_polygonOffsets->Alloc(n, -1, true);
    int* offsets = m_polygonOffsets->GetDataPtr();
    int start = 0;
    for (int i = 0; i < n; ++i) {
        offsets[i] = start;
        if (m_polygonSizes)
            start += i < m_polygonSizes->GetNum() ? (*m_polygonSizes)[i] : 0;
        else if (IsUniform(m_polygonType))
            start += m_polygonType;
    }
    return true;
}

KWbool KWIFS::ComputePolygonType()
{
    // Set first, so each early return leaves the set marked as mixed. Offsets are required here; a
    // uniform set without them needs ComputePolygonOffsets beforehand.
    m_polygonType = POLYGON_TYPE_MIXED;
    const int n = m_numPolygons;
    if (n <= 0)
        return true;
    if (!m_polygonOffsets || m_polygonOffsets->GetNum() < n)
        return false;
    const int* offsets = m_polygonOffsets->GetDataPtr();
    // The last polygon's size, taken up to the end of the connectivity, is the measure the others
    // are compared with.
    const long long size = static_cast<long long>(m_connectivity.GetNum()) - offsets[n - 1];
    for (int i = 0; i + 1 < n; ++i) {
        if (static_cast<long long>(offsets[i + 1]) - offsets[i] != size)
            return true;
    }
    // Larger polygons have no code of their own, so a set of them stays mixed even if all sizes
    // agree.
    if (size >= POLYGON_TYPE_POINTS && size <= POLYGON_TYPE_QUADS)
        m_polygonType = static_cast<int>(size);
    return true;
}

KWbool KWIFS::UpdatePolygonType()
{
    // A type already known is trusted as it stands; after edits ComputePolygonType has to be
    // called directly.
    if (m_polygonType == POLYGON_TYPE_UNDETERMINED)
        ComputePolygonType();
    return true;
}

KWbool KWIFS::ComputeBoundingBox(const KWNodes& nodes, KWBoundingBox* box) const
{
    if (!box)
        return false;
    const int numNodes = nodes.GetNumNodes();
    const int* values = m_connectivity.GetDataPtr();
    const int length = m_connectivity.GetNum();
    // All node numbers are checked before the box is reset, so one outside the node set leaves the
    // caller's box as it was.
    for (int k = 0; k < length; ++k) {
        if (values[k] < 0 || values[k] >= numNodes)
            return false;
    }
    box->Reset();
    box->AddPoints(nodes.GetCoordinates()->GetDataPtr(), values, length);
    box->m_dirty = false;
    return true;
}

// Extends the box without resetting it, so it can be called for several polygons in turn. An empty
// polygon, or a node number outside the node set, gives false before anything is added.
KWbool KWIFS::AddPolygonToBoundingBox(int i, const KWNodes& nodes, KWBoundingBox* box) const
{
    if (!box || i < 0 || i >= m_numPolygons)
        return false;
    const int size = GetPolygonNodeCount(i);
    if (size <= 0)
        return false;
    const int* polygon = GetPolygonNodes(i);
    const int numNodes = nodes.GetNumNodes();
    for (int k = 0; k < size; ++k) {
        if (polygon[k] < 0 || polygon[k] >= numNodes)
            return false;
    }
    return box->AddPoints(nodes.GetCoordinates()->GetDataPtr(), polygon, size);
}

void KWIFS::GetPolygonSizeHistogram(KWIntArray* histogram) const
{
    if (!histogram)
        return;
    histogram->Free();
    int largest = 0;
    // A first pass finds the largest size, which fixes the length. Sizes 3, 3, 4 give 0, 0, 0, 2,
    // 1, where entry s counts the polygons with s nodes; an empty set gives a single 0.
    for (int i = 0; i < m_numPolygons; ++i) {
        const int size = GetPolygonNodeCount(i);
        if (size > largest)
            largest = size;
    }
    histogram->Alloc(largest + 1, -1, true);
    histogram->SetAll(0);
    for (int i = 0; i < m_numPolygons; ++i)
        ++(*histogram)[GetPolygonNodeCount(i)];
}

// A sum does not depend on order, so the same face listed from another start or in the other
// direction lands in the same bucket: nodes 4, 7, 9 with modulus 8 give 20 % 8 = 4. Different
// polygons can share a bucket, and PolygonNodesMatch tells them apart.
int KWIFS::GetPolygonHash(int i, int modulus) const
{
    if (modulus <= 0)
        return 0;
    const int size = GetPolygonNodeCount(i);
    if (size <= 0)
        return 0;
    // Unsigned: any node numbers, even from a broken file, give a bucket.
    const int* nodes = GetPolygonNodes(i);
    unsigned int sum = 0;
    for (int k = 0; k < size; ++k)
        sum += static_cast<unsigned int>(nodes[k]);
    return static_cast<int>(sum % static_cast<unsigned int>(modulus));
}

KWbool KWIFS::PolygonNodesMatch(int i, int j) const
{
    const int size = GetPolygonNodeCount(i);
    if (size != GetPolygonNodeCount(j))
        return false;
    if (size <= 0)
        return true;
    const int* a = GetPolygonNodes(i);
    const int* b = GetPolygonNodes(j);
    // Looks up each node of i among those of j, ignoring order and direction. As the sizes are
    // equal, this one-way search suffices for polygons that do not repeat a node.
    for (int k = 0; k < size; ++k) {
        bool found = false;
        for (int m = 0; m < size && !found; ++m)
            found = a[k] == b[m];
        if (!found)
            return false;
    }
    return true;
}
