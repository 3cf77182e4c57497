/*
 * Keeps per-element result data in three levels: a data element result holds reference-counted
 * parts, a part owns one scalar and one vector record slot per element, and a record keeps
 * parallel arrays of positions and values. Callers hand records over to a part, which deletes them
 * when they are replaced, cut off or removed, while parts are shared through AddRef and Release. A
 * null record stands for an element without values, so totals and range scans skip it. Element
 * insertions and removals treat the scalar and vector slots alike, which keeps both kinds in step
 * with the element numbering.
 */
#include "KWODataElementResult.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Returned by the position and vector getters for an index out of range; all three components
// carry the undefined marker, so the answer cannot be taken for a point at the origin.
const KWVector kUndefinedVector(UNDEFINED_DOUBLE, UNDEFINED_DOUBLE, UNDEFINED_DOUBLE);

// The single-precision 1e30 that open part ranges are bounded by.
const double kOpenBound = static_cast<double>(1e30f);

// One comparison covers both ends: as an unsigned number a negative index becomes very large, so
// -1 turns into 4294967295 and fails against every count. The count itself must not be negative.
bool InArray(int i, int count)
{
    return static_cast<unsigned>(i) < static_cast<unsigned>(count);
}

// Deletes the owned records from index `from` on and shrinks the array to it.
template <class T>
void TruncateOwned(KWOArray<T*>& array, int from)
{
    for (int i = from; i < array.GetSize(); ++i) {
        // The slot is nulled before its record is deleted, so the array never holds a pointer to a
        // deleted record while the loop runs.
        T* record = array[i];
        array[i] = nullptr;
        delete record;
    }
    // The array shrinks only after the loop; shrinking first would lose the pointers that still
    // have to be deleted.
    array.SetSize(from);
}

// Puts a record into slot i and deletes the one it replaces. Ownership passes with the call
// whatever the index is, so the caller must not use or delete the pointer after a bad index.
template <class T>
void StoreOwned(KWOArray<T*>& array, int i, T* record)
{
    if (!InArray(i, array.GetSize())) {
        // The caller handed the record over; it cannot be kept.
        delete record;
        return;
    }
    // Storing the record that is already in the slot has to do nothing, because the delete below
    // would destroy the very record being stored.
    if (array[i] == record)
        return;
    T* old = array[i];
    array[i] = record;
    delete old;
}

// n null entries at position at; beyond the end the array grows to at + n.
// An empty array stays empty.
template <class T>
void OpenNullEntries(KWOArray<T*>& array, int at, int n)
{
    const int count = array.GetSize();
    if (count == 0)
        return;
    // Nothing has to move here. With 5 entries, at = 7 and n = 2 the array grows to 9, and slots 5
    // to 8 are new; they count as null only because SetSize supplies them so.
    if (at >= count) {
        array.SetSize(at + n);
        return;
    }
    array.SetSize(count + n);
    // The data pointer is fetched after SetSize, since growing may move the storage.
    T** data = array.GetData();
    // Source and target overlap when the tail is longer than n, which memmove allows. With 5
    // entries, at = 2 and n = 1, entries 2 to 4 move to 3 to 5 and slot 2 is then nulled, so no
    // record is listed twice.
    std::memmove(static_cast<void*>(data + at + n), data + at, sizeof(T*) * static_cast<size_t>(count - at));
    for (int i = at; i < at + n; ++i)
        data[i] = nullptr;
}

// Removes the entries at the sorted, distinct indices in one pass.
template <class T>
void RemoveOwnedEntries(KWOArray<T*>& array, const std::vector<int>& sorted)
{
    const int count = array.GetSize();
    if (count == 0)
        return;
    T** data = array.GetData();
    // The position in the sorted list advances along with i, so the cost is one walk over both
    // lists instead of a search per entry.
    size_t next = 0;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        // Passes over listed indices below i, such as negative ones. Indices at or past the count
        // are never reached and so have no effect.
        while (next < sorted.size() && sorted[next] < i)
            ++next;
        if (next < sorted.size() && sorted[next] == i) {
            delete data[i];
            data[i] = nullptr;
            continue;
        }
        // Compacts in place: kept never exceeds i, so no unread entry is overwritten. Removing 1
        // and 3 from five entries leaves the old entries 0, 2 and 4 in slots 0 to 2.
        data[kept++] = data[i];
    }
    // The slots behind the kept ones still hold pointers that were moved down; nulling them leaves
    // one owner slot per record before the array shrinks.
    for (int i = kept; i < count; ++i)
        data[i] = nullptr;
    array.SetSize(kept);
}

} // namespace

// ---------------------------------------------------------------------------
// KWElementScalarValues

KWElementScalarValues::KWElementScalarValues(const KWElementScalarValues& source)
    : m_positions(source.m_positions), m_values(source.m_values), m_bOption1(source.m_bOption1), m_bOption2(false)
{
}

// Returns a success flag instead of a reference, so assignments cannot be chained for their
// object. m_bOption2 stays as the target has it, whereas the copy constructor starts it at false.
KWbool KWElementScalarValues::operator=(const KWElementScalarValues& source)
{
    if (&source != this) {
        m_positions = source.m_positions;
        m_values = source.m_values;
        m_bOption1 = source.m_bOption1;
    }
    return true;
}

double KWElementScalarValues::GetValue(int i) const
{
    return InArray(i, m_values.GetNum()) ? m_values[i] : UNDEFINED_DOUBLE;
}

void KWElementScalarValues::SetValue(int i, double value)
{
    if (InArray(i, m_values.GetNum()))
        m_values[i] = value;
}

KWVector KWElementScalarValues::GetPosition(int i) const
{
    return InArray(i, m_positions.GetNum()) ? m_positions[i] : kUndefinedVector;
}

void KWElementScalarValues::SetPosition(int i, const KWVector& position)
{
    if (InArray(i, m_positions.GetNum()))
        m_positions[i] = position;
}

// Appends to both arrays in one call, which keeps entry k of the positions belonging to entry k of
// the values.
void KWElementScalarValues::AddValue(const KWVector& position, float value)
{
    m_positions.Add(position);
    m_values.Add(static_cast<double>(value));
}

// Sizes both arrays to n and resets each entry, so earlier values are lost even when n stays the
// same. A count below 1 releases both arrays.
void KWElementScalarValues::SetNumValues(int n)
{
    if (n < 1) {
        m_positions.Free();
        m_values.Free();
        return;
    }
    m_positions.Alloc(n, m_positions.GetGrowBy(), true);
    m_values.Alloc(n, m_values.GetGrowBy(), true);
    // Fresh positions are zero vectors; fresh values would be indeterminate.
    for (int i = 0; i < n; ++i) {
        m_positions[i] = KWVector();
        m_values[i] = UNDEFINED_DOUBLE;
    }
}

// With skipUndefined set, entries of 1e308 and more stay as they are, so a huge marker value is
// not scaled down into an ordinary-looking number. NaN fails the comparison too and is left alone;
// large negative values are scaled.
void KWElementScalarValues::Scale(KWbool skipUndefined, double factor)
{
    if (factor == 1.0)
        return;
    double* values = m_values.GetDataPtr();
    const int n = m_values.GetNum();
    for (int i = 0; i < n; ++i) {
        if (!skipUndefined || values[i] < 1e308)
            values[i] *= factor;
    }
}

// ---------------------------------------------------------------------------
// KWElementVectorValues

KWElementVectorValues::KWElementVectorValues(const KWElementVectorValues& source)
    : m_positions(source.m_positions), m_vectors(source.m_vectors), m_bOption1(source.m_bOption1),
      m_bOption2(source.m_bOption2), m_bOption3(source.m_bOption3), m_pointFlags(source.m_pointFlags)
{
}

KWbool KWElementVectorValues::operator=(const KWElementVectorValues& source)
{
    if (&source != this) {
        m_positions = source.m_positions;
        m_vectors = source.m_vectors;
        m_bOption1 = source.m_bOption1;
        m_bOption2 = source.m_bOption2;
        m_bOption3 = source.m_bOption3;
        m_pointFlags = source.m_pointFlags;
    }
    return true;
}

KWVector KWElementVectorValues::GetVector(int i) const
{
    return InArray(i, m_vectors.GetNum()) ? m_vectors[i] : kUndefinedVector;
}

void KWElementVectorValues::SetVector(int i, const KWVector& vector)
{
    if (InArray(i, m_vectors.GetNum()))
        m_vectors[i] = vector;
}

KWVector KWElementVectorValues::GetPosition(int i) const
{
    return InArray(i, m_positions.GetNum()) ? m_positions[i] : kUndefinedVector;
}

void KWElementVectorValues::SetPosition(int i, const KWVector& position)
{
    if (InArray(i, m_positions.GetNum()))
        m_positions[i] = position;
}

// Out of range reads as 0, which differs from the 1 that SetNumValues gives to new points.
int KWElementVectorValues::GetPointFlag(int i) const
{
    return InArray(i, m_pointFlags.GetNum()) ? m_pointFlags[i] : 0;
}

void KWElementVectorValues::SetPointFlag(int i, int flag)
{
    if (InArray(i, m_pointFlags.GetNum()))
        m_pointFlags[i] = flag;
}

// The three arrays grow together, so that one index addresses a point's position, vector and flag.
void KWElementVectorValues::AddValue(const KWVector& position, const KWVector& vector, int pointFlag)
{
    m_positions.Add(position);
    m_vectors.Add(vector);
    m_pointFlags.Add(pointFlag);
}

// Resizes the three arrays in step and discards what they held. New vectors start as zero vectors,
// unlike the values of a scalar record, which start undefined.
void KWElementVectorValues::SetNumValues(int n)
{
    if (n < 1) {
        m_positions.Free();
        m_vectors.Free();
        m_pointFlags.Free();
        return;
    }
    m_positions.Alloc(n, m_positions.GetGrowBy(), true);
    m_vectors.Alloc(n, m_vectors.GetGrowBy(), true);
    m_pointFlags.Alloc(n, m_pointFlags.GetGrowBy(), true);
    for (int i = 0; i < n; ++i) {
        m_positions[i] = KWVector();
        m_vectors[i] = KWVector();
        m_pointFlags[i] = 1;
    }
}

void KWElementVectorValues::Scale(KWbool skipUndefined, float factor)
{
    m_vectors.Scale(skipUndefined, static_cast<double>(factor));
}

// ---------------------------------------------------------------------------
// KWDataPartElementResult

KWDataPartElementResult::KWDataPartElementResult()
    : m_bOption(true), m_ranges{KWRealRange(-kOpenBound, kOpenBound), KWRealRange(-kOpenBound, kOpenBound),
                                KWRealRange(-kOpenBound, kOpenBound)},
      m_flags{255, 255, 255}, m_fFactor(1.0f)
{
}

// The part owns its records through plain pointers, so they are deleted one by one before the
// arrays themselves go.
KWDataPartElementResult::~KWDataPartElementResult()
{
    DeleteScalarValueSets(0);
    DeleteVectorValueSets(0);
}

void KWDataPartElementResult::DeleteScalarValueSets(int from)
{
    TruncateOwned(m_scalarValueSets, from);
}

void KWDataPartElementResult::DeleteVectorValueSets(int from)
{
    TruncateOwned(m_vectorValueSets, from);
}

// Replaces the records by deep copies, so that two parts never own the same record and delete it
// twice. Self-assignment must leave early, because the old records are deleted before the source
// is read.
KWDataPartElementResult& KWDataPartElementResult::operator=(const KWDataPartElementResult& source)
{
    if (&source == this)
        return *this;
    DeleteScalarValueSets(0);
    DeleteVectorValueSets(0);
    const int numScalar = source.m_scalarValueSets.GetSize();
    const int numVector = source.m_vectorValueSets.GetSize();
    // Slots whose source entry is null are not written by the loops below, so they depend on
    // SetSize supplying null entries to the emptied arrays.
    m_scalarValueSets.SetSize(numScalar);
    m_vectorValueSets.SetSize(numVector);
    for (int i = 0; i < numScalar; ++i) {
        const KWElementScalarValues* from = source.m_scalarValueSets[i];
        if (from) {
            KWElementScalarValues* copy = new KWElementScalarValues;
            *copy = *from;
            m_scalarValueSets[i] = copy;
        }
    }
    for (int i = 0; i < numVector; ++i) {
        const KWElementVectorValues* from = source.m_vectorValueSets[i];
        if (from)
            m_vectorValueSets[i] = new KWElementVectorValues(*from);
    }
    return *this;
}

KWElementScalarValues* KWDataPartElementResult::GetScalarValueSet(int element)
{
    return InArray(element, m_scalarValueSets.GetSize()) ? m_scalarValueSets[element] : nullptr;
}

const KWElementScalarValues* KWDataPartElementResult::GetScalarValueSet(int element) const
{
    return InArray(element, m_scalarValueSets.GetSize()) ? m_scalarValueSets[element] : nullptr;
}

KWElementVectorValues* KWDataPartElementResult::GetVectorValueSet(int element)
{
    return InArray(element, m_vectorValueSets.GetSize()) ? m_vectorValueSets[element] : nullptr;
}

const KWElementVectorValues* KWDataPartElementResult::GetVectorValueSet(int element) const
{
    return InArray(element, m_vectorValueSets.GetSize()) ? m_vectorValueSets[element] : nullptr;
}

// Takes ownership of values through StoreOwned; null is accepted and leaves the element without a
// scalar record.
void KWDataPartElementResult::SetScalarValueSet(int element, KWElementScalarValues* values)
{
    StoreOwned(m_scalarValueSets, element, values);
}

void KWDataPartElementResult::SetVectorValueSet(int element, KWElementVectorValues* values)
{
    StoreOwned(m_vectorValueSets, element, values);
}

// Growing adds slots without records. When shrinking, the surplus records are deleted first, since
// the array holds only pointers and does not own what they point to.
KWbool KWDataPartElementResult::SetNumScalarValueSets(int n)
{
    if (n < 0)
        return false;
    if (n < m_scalarValueSets.GetSize())
        DeleteScalarValueSets(n);
    return m_scalarValueSets.SetSize(n);
}

KWbool KWDataPartElementResult::SetNumVectorValueSets(int n)
{
    if (n < 0)
        return false;
    if (n < m_vectorValueSets.GetSize())
        DeleteVectorValueSets(n);
    return m_vectorValueSets.SetSize(n);
}

// The record becomes the entry of the next element, so records have to arrive in element order;
// null can be added as a placeholder. The part owns the record from here on.
KWbool KWDataPartElementResult::AddScalarValueSet(KWElementScalarValues* values)
{
    m_scalarValueSets.Add(values);
    return true;
}

KWbool KWDataPartElementResult::AddVectorValueSet(KWElementVectorValues* values)
{
    m_vectorValueSets.Add(values);
    return true;
}

int KWDataPartElementResult::GetTotalNumScalarValues() const
{
    int total = 0;
    for (int i = 0; i < m_scalarValueSets.GetSize(); ++i) {
        if (m_scalarValueSets[i])
            total += m_scalarValueSets[i]->GetNumValues();
    }
    return total;
}

int KWDataPartElementResult::GetTotalNumVectorValues() const
{
    int total = 0;
    for (int i = 0; i < m_vectorValueSets.GetSize(); ++i) {
        if (m_vectorValueSets[i])
            total += m_vectorValueSets[i]->GetNumValues();
    }
    return total;
}

// Shifts the records so that they follow their elements after n elements are inserted before
// element at. A count below 1 or a negative position changes nothing and still returns true, and a
// kind without records stays empty.
KWbool KWDataPartElementResult::InsertElements(int at, int n)
{
    if (n < 1 || at < 0)
        return true;
    // One shift by n gives what n single insertions at the same place give.
    OpenNullEntries(m_scalarValueSets, at, n);
    OpenNullEntries(m_vectorValueSets, at, n);
    return true;
}

// The indices refer to the numbering before the call, in whatever order and with repeats allowed.
KWbool KWDataPartElementResult::RemoveElements(const KWIntArray& elements)
{
    if (elements.GetNum() == 0)
        return true;
    std::vector<int> sorted(elements.GetDataPtr(), elements.GetDataPtr() + elements.GetNum());
    std::sort(sorted.begin(), sorted.end());
    // RemoveOwnedEntries needs a rising list without repeats: 4, 1, 4 becomes 1, 4. The caller's
    // array stays untouched because the sorting happens on a copy.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    RemoveOwnedEntries(m_scalarValueSets, sorted);
    RemoveOwnedEntries(m_vectorValueSets, sorted);
    return true;
}

// Widens the range it is given and does not reset it, so calls for several parts can accumulate;
// for this part alone the caller must pass in an empty range. The result tells whether the range
// is valid afterwards.
KWbool KWDataPartElementResult::GetScalarRange(KWRealRange& range) const
{
    for (int i = 0; i < m_scalarValueSets.GetSize(); ++i) {
        const KWElementScalarValues* record = m_scalarValueSets[i];
        if (!record)
            continue;
        const KWRealArray& values = record->GetValues();
        const int n = values.GetNum();
        for (int k = 0; k < n; ++k)
            range.Include(values[k], true);
    }
    return range.IsValid(false);
}

// Works like GetScalarRange but includes the length of each vector, not its components.
KWbool KWDataPartElementResult::GetVectorLengthRange(KWRealRange& range) const
{
    for (int i = 0; i < m_vectorValueSets.GetSize(); ++i) {
        const KWElementVectorValues* record = m_vectorValueSets[i];
        if (!record)
            continue;
        const KWVectorArray& vectors = record->GetVectors();
        const int n = vectors.GetNum();
        for (int k = 0; k < n; ++k)
            range.Include(vectors[k].GetLength(), true);
    }
    return range.IsValid(false);
}

// Null keeps the present flags; otherwise flags must point to at least as many bytes as m_flags
// holds, which is three.
void KWDataPartElementResult::SetFlags(const KWubyte* flags)
{
    if (flags)
        std::memcpy(m_flags, flags, sizeof(m_flags));
}

// ---------------------------------------------------------------------------
// KWDataElementResult

KWDataElementResult::~KWDataElementResult()
{
    // Gives back the reference held on each part. A part that is also held elsewhere lives on.
    SetNumParts(0);
}

KWbool KWDataElementResult::SetNumParts(int n)
{
    if (n < 0)
        return false;
    // Runs only when the count falls: each part cut off loses this object's reference, and its
    // slot is cleared before the release, which may destroy the part.
    for (int i = n; i < m_parts.GetSize(); ++i) {
        KWDataPartElementResult* old = m_parts[i];
        m_parts[i] = nullptr;
        KWRefCountClass::SafeRelease(old);
    }
    return m_parts.SetSize(n);
}

KWDataPartElementResult* KWDataElementResult::GetPart(int i)
{
    return InArray(i, m_parts.GetSize()) ? m_parts[i] : nullptr;
}

const KWDataPartElementResult* KWDataElementResult::GetPart(int i) const
{
    return InArray(i, m_parts.GetSize()) ? m_parts[i] : nullptr;
}

KWbool KWDataElementResult::SetPart(int i, KWDataPartElementResult* part)
{
    if (!InArray(i, m_parts.GetSize()))
        return false;
    if (m_parts[i] == part)
        return true;
    // The new part gets its reference and its slot before the old one is released, so the array
    // never points to a part that may already be gone.
    KWRefCountClass::SafeAddRef(part);
    KWDataPartElementResult* old = m_parts[i];
    m_parts[i] = part;
    KWRefCountClass::SafeRelease(old);
    return true;
}

// The array takes a reference of its own; the caller's reference is not used up and must still be
// released by the caller.
KWbool KWDataElementResult::AddPart(KWDataPartElementResult* part)
{
    m_parts.Add(part);
    KWRefCountClass::SafeAddRef(part);
    return true;
}
