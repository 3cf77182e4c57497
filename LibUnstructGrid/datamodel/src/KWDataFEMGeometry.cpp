/*
 * Keeps the parts of a geometry in a growable array of slots, holding one reference on each stored
 * part and setting that part's owner pointer to this geometry. A slot may be null, so loops over
 * the slots skip empty ones. Space comes from ResizeSlots, and a part that leaves before
 * destruction goes through DetachPart, which clears its owner and drops the reference. The other
 * methods run over the parts in slot order to combine boxes, select elements, move nodes, add up
 * totals or look up ids.
 */
#include "KWODataFEMGeometry.h"

#include "KWBoundingBox.h"
#include "KWIFS.h"
#include "KWMatrix4.h"
#include "KWNodes.h"
#include "KWNodesCurrentBox.h"

#include "wvk/Assert.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

const char* const kAssertSource = "LibUnstructGrid/KWODataFEMGeometry";

// A part entering a geometry must have an id and no owner yet.
void CheckNewPart(const KWDataFEMPart* part)
{
    if (!(part->GetID() >= 0))
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "pPart->GetID() >= 0", nullptr);
    if (!(part->GetOwnerGeometry() == nullptr))
        wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "pPart->GetOwnerGeometry() == NULL", nullptr);
}

// Totals are summed in 64 bits and saturate here: two parts of 2000000000 nodes each give
// 2147483647, not a negative number.
int ClampToInt(long long sum)
{
    return sum > INT_MAX ? INT_MAX : static_cast<int>(sum);
}

} // namespace

KWDataFEMGeometry::KWDataFEMGeometry() : m_iID(-1), m_ppParts(nullptr), m_iNumParts(0), m_iCapacity(0), m_iGrowBy(0) {}

KWDataFEMGeometry::~KWDataFEMGeometry()
{
    // All owner pointers are cleared before the first release. A part that lives on through
    // another reference then reports geometry id -1 instead of reaching into a destroyed geometry.
    for (int i = 0; i < m_iNumParts; ++i) {
        KWDataFEMPart* part = m_ppParts[i];
        if (!part)
            continue;
        if (!(part->GetOwnerGeometry() == this))
            wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, "pPart->GetOwnerGeometry() == this", nullptr);
        part->SetOwnerGeometry(nullptr);
    }
    for (int i = 0; i < m_iNumParts; ++i)
        KWRefCountClass::SafeRelease(m_ppParts[i]);
    delete[] m_ppParts;
}

// The owner is cleared first because Release may destroy the part. The slot still holds the old
// pointer afterwards, so the caller has to overwrite it or set it to null.
void KWDataFEMGeometry::DetachPart(KWDataFEMPart* part)
{
    if (!part)
        return;
    part->SetOwnerGeometry(nullptr);
    part->Release();
}

// Sets the slot count to n, which callers keep above zero, and reallocates only when the capacity
// is too small. It releases no parts: a caller that shrinks the array has to detach the surplus
// parts beforehand.
void KWDataFEMGeometry::ResizeSlots(int n)
{
    if (!m_ppParts) {
        m_ppParts = new KWDataFEMPart*[static_cast<size_t>(n)]();
        m_iNumParts = m_iCapacity = n;
        return;
    }
    if (n <= m_iCapacity) {
        // Spare slots are set to null as they come into use, because the slot loops treat a
        // non-null pointer as a live part.
        for (int i = m_iNumParts; i < n; ++i)
            m_ppParts[i] = nullptr;
        m_iNumParts = n;
        return;
    }
    long long step = m_iGrowBy;
    // Without a fixed step the array grows by an eighth, held between 4 and 1024. A full array of
    // 100 slots asked for 101 gets 112, one of 10 gets 14, and one of 20000 gets 21024.
    if (step == 0) {
        step = m_iNumParts / 8;
        step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
    }
    long long capacity = static_cast<long long>(m_iCapacity) + step;
    if (capacity < n)
        capacity = n;
    if (capacity > INT_MAX)
        capacity = INT_MAX;
    // The new array is allocated before any member changes, so an allocation that throws leaves
    // the old slots intact. It starts zeroed, which makes the slots behind the copied ones null.
    KWDataFEMPart** slots = new KWDataFEMPart*[static_cast<size_t>(capacity)]();
    std::memcpy(slots, m_ppParts, sizeof(KWDataFEMPart*) * static_cast<size_t>(m_iNumParts));
    delete[] m_ppParts;
    m_ppParts = slots;
    m_iCapacity = static_cast<int>(capacity);
    m_iNumParts = n;
}

// Shrinking detaches the parts behind the new end; growing adds empty slots. A negative count is
// refused with nothing changed.
KWbool KWDataFEMGeometry::SetNumParts(int n)
{
    if (n < 0)
        return false;
    for (int i = n; i < m_iNumParts; ++i) {
        DetachPart(m_ppParts[i]);
        m_ppParts[i] = nullptr;
    }
    // Zero frees the array as well, returning to the null pointer from which ResizeSlots starts
    // afresh.
    if (n == 0) {
        delete[] m_ppParts;
        m_ppParts = nullptr;
        m_iNumParts = m_iCapacity = 0;
        return true;
    }
    ResizeSlots(n);
    return true;
}

KWDataFEMPart* KWDataFEMGeometry::GetPart(int i) const
{
    return (i >= 0 && i < m_iNumParts) ? m_ppParts[i] : nullptr;
}

KWDataFEMPart* KWDataFEMGeometry::GetPartById(int id) const
{
    const int i = GetPartIndexById(id);
    return i >= 0 ? m_ppParts[i] : nullptr;
}

// A linear search in which the first slot with the id wins. AddPart refuses an id that is already
// present, but SetPart does not check for one.
int KWDataFEMGeometry::GetPartIndexById(int id) const
{
    for (int i = 0; i < m_iNumParts; ++i) {
        if (m_ppParts[i] && m_ppParts[i]->GetID() == id)
            return i;
    }
    return -1;
}

KWbool KWDataFEMGeometry::SetPart(int i, KWDataFEMPart* part)
{
    if (i < 0 || i >= m_iNumParts)
        return false;
    if (part)
        CheckNewPart(part);
    if (m_ppParts[i] != part) {
        // Referenced first: the old part may be the last holder of the new.
        KWRefCountClass::SafeAddRef(part);
        DetachPart(m_ppParts[i]);
        m_ppParts[i] = part;
    }
    if (part)
        part->SetOwnerGeometry(this);
    return true;
}

// Appends a part and returns its slot, or -1 if its id is already taken. A null part is accepted
// and adds an empty slot.
int KWDataFEMGeometry::AddPart(KWDataFEMPart* part)
{
    if (part) {
        CheckNewPart(part);
        if (GetPartById(part->GetID()))
            return -1;
    }
    // At this count index + 1 would overflow int.
    if (m_iNumParts == INT_MAX)
        throw std::bad_alloc();
    const int index = m_iNumParts;
    // The slot is made before the part is referenced, so a failed allocation leaves the part's
    // count and owner as they were.
    ResizeSlots(index + 1);
    if (part) {
        part->AddRef();
        part->SetOwnerGeometry(this);
    }
    m_ppParts[index] = part;
    return index;
}

// Closes the gap, so the slot index of each later part drops by one and indices kept elsewhere go
// stale. An empty slot is not removed but reported as false.
KWbool KWDataFEMGeometry::RemovePart(int i)
{
    if (i < 0 || i >= m_iNumParts || !m_ppParts[i])
        return false;
    // The pointer is saved because the move overwrites its slot. Removing slot 1 of 5 moves three
    // pointers down and clears slot 4, which is then past the end.
    KWDataFEMPart* part = m_ppParts[i];
    std::memmove(m_ppParts + i, m_ppParts + i + 1, sizeof(KWDataFEMPart*) * static_cast<size_t>(m_iNumParts - i - 1));
    m_ppParts[--m_iNumParts] = nullptr;
    DetachPart(part);
    return true;
}

// Joins the boxes of the parts, each after its own transformation. Returns false, with the box
// freshly reset, when no part yields a box.
KWbool KWDataFEMGeometry::GetBoundingBox(KWBoundingBox* box) const
{
    if (!box)
        return false;
    box->Reset();
    bool any = false;
    for (int i = 0; i < m_iNumParts; ++i) {
        const KWDataFEMPart* part = m_ppParts[i];
        KWBoundingBox partBox;
        if (!part || !KWGetCurrentNodesBox(part->GetNodes(), &partBox))
            continue;
        if (const KWMatrix4* transformation = part->GetTransformation())
            partBox.Transform(*transformation);
        box->Add(partBox);
        any = true;
    }
    return any;
}

KWbool KWDataFEMGeometry::SelectElements(const KWPartitioner* partitioner, KWDataSet* dataSet) const
{
    // Stops at the first part that fails; what earlier parts appended to the data set stays there.
    for (int i = 0; i < m_iNumParts; ++i) {
        if (m_ppParts[i] && !m_ppParts[i]->SelectElements(partitioner, dataSet))
            return false;
    }
    return true;
}

void KWDataFEMGeometry::TranslateNodes(double dx, double dy, double dz)
{
    for (int i = 0; i < m_iNumParts; ++i) {
        KWDataFEMPart* part = m_ppParts[i];
        if (!part || !part->GetNodes())
            continue;
        // The coordinates change in place, so the node set pointer stays the same. The counter is
        // what tells UpdateAABBTree that a tree built earlier no longer fits.
        part->GetNodes()->Translate(KWVector(dx, dy, dz));
        part->IncrementNodesChangeCounter();
    }
}

void KWDataFEMGeometry::ScaleNodes(double factor)
{
    for (int i = 0; i < m_iNumParts; ++i) {
        KWDataFEMPart* part = m_ppParts[i];
        if (!part)
            continue;
        if (part->GetNodes())
            part->GetNodes()->Scale(factor);
        part->IncrementNodesChangeCounter();
    }
}

void KWDataFEMGeometry::ScaleNodesPerAxis(double sx, double sy, double sz)
{
    for (int i = 0; i < m_iNumParts; ++i) {
        KWDataFEMPart* part = m_ppParts[i];
        if (!part)
            continue;
        if (part->GetNodes())
            part->GetNodes()->Scale(sx, sy, sz);
        part->IncrementNodesChangeCounter();
    }
}

int KWDataFEMGeometry::GetTotalNumNodes() const
{
    long long sum = 0;
    for (int i = 0; i < m_iNumParts; ++i) {
        if (m_ppParts[i])
            sum += m_ppParts[i]->GetNumNodes();
    }
    return ClampToInt(sum);
}

int KWDataFEMGeometry::GetTotalNumElements() const
{
    long long sum = 0;
    for (int i = 0; i < m_iNumParts; ++i) {
        if (m_ppParts[i])
            sum += m_ppParts[i]->GetNumElements();
    }
    return ClampToInt(sum);
}

int KWDataFEMGeometry::GetTotalNumConnectivity() const
{
    long long sum = 0;
    for (int i = 0; i < m_iNumParts; ++i) {
        const KWDataFEMElements* elements = m_ppParts[i] ? m_ppParts[i]->GetElements() : nullptr;
        if (elements)
            sum += elements->GetConnectivity().GetNum();
    }
    return ClampToInt(sum);
}

int KWDataFEMGeometry::GetTotalNumSurfacePolygons() const
{
    long long sum = 0;
    for (int i = 0; i < m_iNumParts; ++i) {
        const KWIFS* surface = m_ppParts[i] ? m_ppParts[i]->GetSurface() : nullptr;
        if (surface)
            sum += surface->GetNumPolygons();
    }
    return ClampToInt(sum);
}

int KWDataFEMGeometry::GetTotalNumSurfaceConnectivity() const
{
    long long sum = 0;
    for (int i = 0; i < m_iNumParts; ++i) {
        const KWIFS* surface = m_ppParts[i] ? m_ppParts[i]->GetSurface() : nullptr;
        if (surface)
            sum += surface->GetConnectivityLength();
    }
    return ClampToInt(sum);
}

// The first part in slot order that knows the id wins, which matters when parts reuse ids. Both
// outputs may be null, and neither is written when the id is not found.
KWbool KWDataFEMGeometry::FindNodeById(int id, int* node, int* slot) const
{
    for (int i = 0; i < m_iNumParts; ++i) {
        const KWNodes* nodes = m_ppParts[i] ? m_ppParts[i]->GetNodes() : nullptr;
        const int index = nodes ? nodes->FindNode(id) : -1;
        if (index < 0)
            continue;
        if (node)
            *node = index;
        if (slot)
            *slot = i;
        return true;
    }
    return false;
}

KWbool KWDataFEMGeometry::FindElementById(int id, int* element, int* slot) const
{
    for (int i = 0; i < m_iNumParts; ++i) {
        const KWDataFEMElements* elements = m_ppParts[i] ? m_ppParts[i]->GetElements() : nullptr;
        const int index = elements ? elements->FindElementById(id) : -1;
        if (index < 0)
            continue;
        if (element)
            *element = index;
        if (slot)
            *slot = i;
        return true;
    }
    return false;
}
