/*
 * Keeps a set of grid nodes as a coordinate array with two optional parallel arrays, ids and user
 * ids, matched by index. The set owns the three array objects; their contents can be copied in,
 * adopted as whole arrays, or handed over or shared as raw buffers. Node edits go to the
 * coordinates first and then to whichever id arrays exist, and many of them report through
 * Changed. A bounding box is held beside the arrays and is recomputed by UpdateBoundingBox when it
 * is marked dirty.
 */
#include "KWNodes.h"

#include "KWNode.h"
#include "KWWvkConvert.h"

namespace {

// Parallel arrays adopted from callers may be shorter than the coordinates:
// edits clamp to each array's own count instead of writing past it.
template <class Array, class T>
void InsertClamped(Array* array, int index, const T& value)
{
    if (!array)
        return;
    // An index past the end appends instead: with 3 ids, a value meant for index 5 lands at index
    // 3.
    array->Insert(index < array->GetNum() ? index : array->GetNum(), value);
}

// Returns how many entries were really removed. With 5 entries, start 3 and n 10, it removes 2; a
// null array or a start past the end gives 0.
template <class Array>
int RemoveClamped(Array* array, int start, int n)
{
    if (!array || start >= array->GetNum())
        return 0;
    if (n > array->GetNum() - start)
        n = array->GetNum() - start;
    array->Remove(start, n);
    return n;
}

// Reads -1 where the id array is missing or too short, so callers need no test of their own.
inline int IdAt(const KWIntArray* ids, int index)
{
    return (ids && index < ids->GetNum()) ? (*ids)[index] : -1;
}

KWIntArray* CopyOf(const KWIntArray* array)
{
    return array ? new KWIntArray(*array) : nullptr;
}

} // namespace

KWNodes::KWNodes(KWbool withIds, KWbool withUserIds)
    : m_coordinates(new KWVectorArray()), m_ids(withIds ? new KWIntArray() : nullptr),
      m_userIds(withUserIds ? new KWIntArray() : nullptr), m_boundingBox(), m_changeCounter(0)
{
}

// Adopts the arrays: the destructor deletes them, so they must come from new and have no other
// owner. Missing coordinates become an empty array, while missing ids stay null.
KWNodes::KWNodes(KWVectorArray* coordinates, KWIntArray* ids, KWIntArray* userIds)
    : m_coordinates(coordinates ? coordinates : new KWVectorArray()), m_ids(ids), m_userIds(userIds), m_boundingBox(),
      m_changeCounter(0)
{
}

// The one count n applies to the three buffers, so ids and userIds, where given, must hold as many
// values as coordinates. A negative n is taken as 0.
KWNodes::KWNodes(KWVector* coordinates, int n, int* ids, int* userIds)
    : m_coordinates(new KWVectorArray()), m_ids(nullptr), m_userIds(nullptr), m_boundingBox(), m_changeCounter(0)
{
    if (n < 0)
        n = 0;
    m_coordinates->TakeDataPtr(coordinates, n);
    if (ids) {
        m_ids = new KWIntArray();
        m_ids->TakeDataPtr(ids, n);
    }
    if (userIds) {
        m_userIds = new KWIntArray();
        m_userIds->TakeDataPtr(userIds, n);
    }
}

// Copies the arrays themselves, so the two sets can be edited apart. The reference counting base
// starts afresh instead of taking over the state of other.
KWNodes::KWNodes(const KWNodes& other)
    : KWRefCountClass(), m_coordinates(new KWVectorArray(*other.m_coordinates)), m_ids(CopyOf(other.m_ids)),
      m_userIds(CopyOf(other.m_userIds)), m_boundingBox(), m_changeCounter(other.m_changeCounter)
{
    m_boundingBox = other.m_boundingBox;
}

KWNodes& KWNodes::operator=(const KWNodes& other)
{
    if (&other == this)
        return *this;
    // The copies come first: when one cannot be had this set is unchanged.
    KWVectorArray* coordinates = new KWVectorArray(*other.m_coordinates);
    KWIntArray* ids = nullptr;
    KWIntArray* userIds = nullptr;
    // If the second copy throws, ids and coordinates are already allocated and are freed here.
    // userIds is still null at that point, so it needs no delete.
    try {
        ids = CopyOf(other.m_ids);
        userIds = CopyOf(other.m_userIds);
    } catch (...) {
        delete ids;
        delete coordinates;
        throw;
    }
    ReleaseArrays();
    m_coordinates = coordinates;
    m_ids = ids;
    m_userIds = userIds;
    m_boundingBox = other.m_boundingBox;
    m_changeCounter = other.m_changeCounter;
    return *this;
}

KWNodes::~KWNodes()
{
    ReleaseArrays();
}

// The pointers are set to null after the delete, so a second call does no harm. Apart from the
// destructor, a caller has to put a coordinate array back at once, since other methods use
// m_coordinates without a test.
void KWNodes::ReleaseArrays()
{
    delete m_coordinates;
    delete m_ids;
    delete m_userIds;
    m_coordinates = nullptr;
    m_ids = nullptr;
    m_userIds = nullptr;
}

// Brings the arrays that exist to the same count n, which also evens out id arrays that were
// shorter. A negative n is refused before anything changes.
KWbool KWNodes::Resize(int n)
{
    if (n < 0)
        return false;
    KWArray* arrays[3] = {m_coordinates, m_ids, m_userIds};
    for (KWArray* array : arrays) {
        if (!array)
            continue;
        if (n > 0)
            array->Realloc(n, -1, true);
        else
            array->Free();
    }
    return true;
}

// Appends to the arrays that exist and returns the index of the new node. An id given while there
// is no id array is dropped.
int KWNodes::AddNode(const KWVector& where, int id, int userId)
{
    // A copy: the caller's vector may live in the buffer that grows.
    const KWVector position(where);
    m_coordinates->Add(position);
    if (m_ids)
        m_ids->Add(id);
    if (m_userIds)
        m_userIds->Add(userId);
    m_boundingBox.Add(position);
    Changed(1);
    return m_coordinates->GetNum() - 1;
}

void KWNodes::AddNodes(const KWNode* nodes, int n)
{
    for (int i = 0; i < n; ++i)
        AddNode(nodes[i].m_position, nodes[i].m_id, nodes[i].m_userId);
    Changed(1);
}

// An index equal to the node count is accepted and appends; beyond that the call returns false and
// changes nothing.
KWbool KWNodes::InsertNode(int index, const KWVector& where, int id, int userId)
{
    if (index < 0 || index > GetNumNodes())
        return false;
    const KWVector position(where);
    m_coordinates->Insert(index, position);
    InsertClamped(m_ids, index, id);
    InsertClamped(m_userIds, index, userId);
    m_boundingBox.Add(position);
    return true;
}

KWbool KWNodes::InsertNode(int index, const KWNode& node)
{
    return InsertNode(index, node.m_position, node.m_id, node.m_userId);
}

KWbool KWNodes::RemoveNode(int index)
{
    if (!IsValidIndex(index))
        return false;
    m_coordinates->Remove(index, 1);
    RemoveClamped(m_ids, index, 1);
    RemoveClamped(m_userIds, index, 1);
    Changed(1);
    return true;
}

KWbool KWNodes::RemoveNodes(int start, int n)
{
    // The count comes from the coordinates, not the id arrays, which may lose fewer entries. A
    // range running past the end is cut short, and the call returns true even if nothing was
    // removed.
    int removed = 0;
    if (n > 0 && IsValidIndex(start)) {
        removed = RemoveClamped(m_coordinates, start, n);
        RemoveClamped(m_ids, start, n);
        RemoveClamped(m_userIds, start, n);
    }
    Changed(removed + 1);
    return true;
}

void KWNodes::GetNode(int index, KWNode* node) const
{
    // On a bad index node keeps its old content, so the caller cannot tell from the call that
    // nothing was read.
    if (!IsValidIndex(index))
        return;
    node->m_position = (*m_coordinates)[index];
    node->m_id = IdAt(m_ids, index);
    node->m_userId = IdAt(m_userIds, index);
}

void KWNodes::SetNode(int index, const KWNode& node)
{
    if (!IsValidIndex(index))
        return;
    (*m_coordinates)[index] = node.m_position;
    // A negative id means "leave the stored one", so this method cannot reset an id to -1.
    if (node.m_id >= 0 && m_ids && index < m_ids->GetNum())
        (*m_ids)[index] = node.m_id;
    if (node.m_userId >= 0 && m_userIds && index < m_userIds->GetNum())
        (*m_userIds)[index] = node.m_userId;
    Changed(2);
}

int KWNodes::FindNode(int id) const
{
    if (!m_ids || GetNumNodes() == 0)
        return -1;
    const int index = m_ids->Find(id, 0, true);
    // The id array can be longer than the coordinates; a hit beyond the last node is reported as
    // -1 because no such node exists.
    return index < GetNumNodes() ? index : -1;
}

KWbool KWNodes::SetCoordinates(const KWVectorArray& coordinates)
{
    m_coordinates->SetDataFromArray(coordinates, -1, 0, 0);
    Changed(1);
    return true;
}

void KWNodes::SetCoordinateArray(KWVectorArray* coordinates)
{
    // Setting the array already held must not delete it. Null is replaced by an empty array
    // because m_coordinates is used elsewhere without a null test.
    if (coordinates != m_coordinates) {
        delete m_coordinates;
        m_coordinates = coordinates ? coordinates : new KWVectorArray();
    }
    Changed(1);
}

void KWNodes::TakeCoordinates(KWVector* coordinates, int n)
{
    m_coordinates->TakeDataPtr(coordinates, n < 0 ? 0 : n);
    Changed(1);
}

void KWNodes::SetSharedCoordinates(KWVector* coordinates, int n)
{
    m_coordinates->SetSharedDataPtr(coordinates, n < 0 ? 0 : n);
    // New coordinates as much as TakeCoordinates gives: the held box and the
    // consumers' caches are out of date.
    Changed(1);
}

// Copies the values into the set's own array, creating it on first use. SetIdArray adopts the
// caller's array object instead.
KWbool KWNodes::SetIds(const KWIntArray& ids)
{
    if (!m_ids)
        m_ids = new KWIntArray();
    *m_ids = ids;
    return true;
}

KWbool KWNodes::SetUserIds(const KWIntArray& userIds)
{
    if (!m_userIds)
        m_userIds = new KWIntArray();
    *m_userIds = userIds;
    return true;
}

// Takes ownership of ids, and null removes the ids from the set. The comparison keeps the array
// from being deleted when it is passed back in.
void KWNodes::SetIdArray(KWIntArray* ids)
{
    if (ids != m_ids) {
        delete m_ids;
        m_ids = ids;
    }
}

void KWNodes::SetUserIdArray(KWIntArray* userIds)
{
    if (userIds != m_userIds) {
        delete m_userIds;
        m_userIds = userIds;
    }
}

void KWNodes::TakeIds(int* ids, int n)
{
    if (!m_ids)
        m_ids = new KWIntArray();
    m_ids->TakeDataPtr(ids, n < 0 ? 0 : n);
}

void KWNodes::TakeUserIds(int* userIds, int n)
{
    if (!m_userIds)
        m_userIds = new KWIntArray();
    m_userIds->TakeDataPtr(userIds, n < 0 ? 0 : n);
}

void KWNodes::SetSharedIds(int* ids, int n)
{
    if (!m_ids)
        m_ids = new KWIntArray();
    m_ids->SetSharedDataPtr(ids, n < 0 ? 0 : n);
}

void KWNodes::SetSharedUserIds(int* userIds, int n)
{
    if (!m_userIds)
        m_userIds = new KWIntArray();
    m_userIds->SetSharedDataPtr(userIds, n < 0 ? 0 : n);
}

void KWNodes::Translate(const KWVector& offset)
{
    m_coordinates->Translate(false, offset.x, offset.y, offset.z);
    Changed(1);
}

void KWNodes::Scale(double factor)
{
    m_coordinates->Scale(false, factor);
    Changed(1);
}

void KWNodes::Scale(double sx, double sy, double sz)
{
    m_coordinates->ScaleComponents(false, sx, sy, sz);
    Changed(1);
}

// Fills this set from a and b at parameter t, with the node count and ids of a. b may have more
// nodes, whose surplus is ignored, but with fewer the call returns false before changing anything.
KWbool KWNodes::Interpolate(const KWNodes& a, const KWNodes& b, KWbool withIds, double t)
{
    const int n = a.GetNumNodes();
    if (b.GetNumNodes() < n)
        return false;
    Changed(1);
    // Makes this set hold the same id arrays as a: one that a has is created if missing, one that
    // a lacks is deleted. This comes before Resize so that new arrays get the count as well.
    if (withIds) {
        if (a.m_ids && !m_ids)
            m_ids = new KWIntArray();
        else if (!a.m_ids)
            SetIdArray(nullptr);
        if (a.m_userIds && !m_userIds)
            m_userIds = new KWIntArray();
        else if (!a.m_userIds)
            SetUserIdArray(nullptr);
    } else {
        SetIdArray(nullptr);
        SetUserIdArray(nullptr);
    }
    Resize(n);
    if (n == 0)
        return true;
    m_coordinates->Interpolate(*a.m_coordinates, *b.m_coordinates, false, false, t);
    // When a is this set its ids are already in place, so there is nothing to copy.
    if (withIds && &a != this) {
        if (a.m_ids)
            *m_ids = *a.m_ids;
        if (a.m_userIds)
            *m_userIds = *a.m_userIds;
    }
    ComputeBoundingBox();
    return true;
}

void KWNodes::ComputeBoundingBox()
{
    // The reset is needed because adding points can only widen the box, not shrink it after nodes
    // were moved or removed.
    m_boundingBox.Reset();
    m_boundingBox.Add(m_coordinates->GetDataPtr(), m_coordinates->GetNum());
    m_boundingBox.m_dirty = false;
}

// Recomputes only a dirty box, so repeated calls are cheap. The returned pointer refers to the
// member, which later edits change; pass box to get a copy. An empty set gives null and leaves box
// untouched.
const KWBoundingBox* KWNodes::UpdateBoundingBox(KWBoundingBox* box)
{
    if (GetNumNodes() == 0)
        return nullptr;
    if (m_boundingBox.m_dirty)
        ComputeBoundingBox();
    if (box)
        *box = m_boundingBox;
    return &m_boundingBox;
}

// Being const, this returns the box as it stands, even when dirty. Use UpdateBoundingBox where the
// box has to be current.
const KWBoundingBox* KWNodes::GetBoundingBox(KWBoundingBox* box) const
{
    if (GetNumNodes() == 0)
        return nullptr;
    if (box)
        *box = m_boundingBox;
    return &m_boundingBox;
}

void KWNodes::SetBoundingBox(const KWBoundingBox& box)
{
    m_boundingBox = box;
    // Clearing the flag makes UpdateBoundingBox return the given box instead of computing one,
    // until it is marked dirty again.
    m_boundingBox.m_dirty = false;
}

// Converts one coordinate per call straight from the node set, so the values follow later edits of
// the nodes.
wvk::Vec3f KWNodesValueArray::val(size_t i) const
{
    return KWToWvkVec3f(m_nodes->GetCoordinate(static_cast<int>(i)));
}
