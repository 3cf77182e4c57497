/*
 * Stores scalar, vector, tensor and visibility values and displaced nodes for a part, and
 * maintains ranges for scalars, vectors and displacements. Missing values are marked undefined and
 * stay out of the ranges. Scalars and vectors each have a value array with a mapping plus an
 * optional node-averaged array, and both arrays have a range; changing one value updates the range
 * in place where possible, while replacing the values rescans it. Arrays passed by pointer become
 * the result's property. Displacements instead share a counted node set and remember the scale
 * factor in it, which rescaling divides by.
 */
#include "KWDataPartResults.h"

#include "KWMath.h"
#include "KWNodes.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// The widened single-precision 2.99e38: float input above it was undefined.
constexpr double kFloatUndefinedLimit = static_cast<double>(2.99e38f);

// NaN fails the comparison too, so it counts as undefined and stays out of the ranges.
inline bool IsDefinedScalar(double v)
{
    return v < 1e308;
}

inline bool IsDefinedVector(const KWVector& v)
{
    return !KWVectorArray::IsUndefined(v);
}

inline bool InRange(int i, int count)
{
    return static_cast<unsigned>(i) < static_cast<unsigned>(count);
}

// Count 0, buffer kept.
template <class Array>
void Empty(Array* array)
{
    if (array->GetNum() > 0)
        array->Remove(0, array->GetNum());
}

// Rebuilds the range with the positions of its extremes. Undefined values are left out, as DBL_MAX
// would otherwise become the maximum; a null array leaves the range reset.
void ScanScalars(KWRealIndexedRange& range, const KWRealArray* values)
{
    range.Reset();
    if (!values)
        return;
    const double* p = values->GetDataPtr();
    const int n = values->GetNum();
    for (int i = 0; i < n; ++i) {
        if (IsDefinedScalar(p[i]))
            range.Include(i, p[i], false);
    }
}

// On squared lengths, then the roots of a valid, non-negative range.
void ScanLengths(KWRealIndexedRange& range, const KWVectorArray* values)
{
    range.Reset();
    if (!values)
        return;
    const KWVector* p = values->GetDataPtr();
    const int n = values->GetNum();
    for (int i = 0; i < n; ++i) {
        if (IsDefinedVector(p[i]))
            range.Include(i, p[i].GetSquaredLength(), false);
    }
    // Roots are taken at the end for the two extremes instead of for each vector: squares 9 and 25
    // become 3 and 5, and the positions remain right because the root keeps the order.
    if (range.min <= range.max && range.min >= 0.0) {
        range.min = std::sqrt(range.min);
        range.max = std::sqrt(range.max);
    }
}

// Keeps range exact after position i changes to v (defined or not) where it
// can, else rescans. store writes v; rescan recomputes the whole range.
template <class Store, class Rescan>
void UpdateRange(KWRealIndexedRange& range, int i, double v, bool defined, Store store, Rescan rescan)
{
    // With values 1, 5, 9, changing the 1 to 0 just moves the minimum, but changing it to 3 needs
    // a rescan, as another value might now be smaller. The maximum works the same way: 9 to 12
    // moves it, 9 to 4 rescans and finds 5.
    bool rescanLater = false;
    if (i == range.minIndex) {
        if (defined && v <= range.min)
            range.min = v;
        else
            rescanLater = true;
    }
    if (i == range.maxIndex) {
        if (!defined || v < range.max) {
            // The value must be stored before the rescan, which reads the array. It covers the
            // minimum as well, so nothing is left to do.
            store();
            rescan();
            return;
        }
        range.max = v;
    }
    store();
    // A position that held neither extreme can just widen the range, so including the new value is
    // enough.
    if (rescanLater)
        rescan();
    else if (defined)
        range.Include(i, v, false);
}

// Exactly n values, the first min(count, n) kept, new ones fill; automatic
// growth.
template <class Array, class T>
void Resize(Array* array, int n, const T& fill)
{
    // Read before Realloc changes it. Growing from 3 to 5 fills positions 3 and 4; shrinking fills
    // nothing.
    const int old = array->GetNum();
    array->Realloc(n, -1, true);
    if (n > old)
        array->Fill(old, n - old, fill);
}

// out = a + (b - a) t sized to a, undefined where either is; entries b lacks
// (or all, for a missing b) count as undefined.
template <class Array, class T>
void InterpolateArrays(Array* out, const Array& a, const Array* b, double t, const T& undefined)
{
    // The output follows a's size. If a has 5 values and b has 3, positions 3 and 4 become
    // undefined. The padding goes into a copy, so b is not changed.
    const int n = a.GetNum();
    if (b && b->GetNum() >= n) {
        out->Interpolate(a, *b, true, true, t);
        return;
    }
    Array padded;
    if (b)
        padded = *b;
    Resize(&padded, n, undefined);
    out->Interpolate(a, padded, true, true, t);
}

} // namespace

// ---------------------------------------------------------------------------
// Scalar results

KWDataPartScalarResult::KWDataPartScalarResult()
    : m_values(new KWRealArray()), m_mapping(KWFEM_RESMAPPING_UNKNOWN), m_nodeAveraged(nullptr)
{
}

KWDataPartScalarResult::~KWDataPartScalarResult()
{
    delete m_values;
    delete m_nodeAveraged;
}

KWDataPartScalarResult& KWDataPartScalarResult::operator=(const KWDataPartScalarResult& source)
{
    if (&source == this)
        return *this;
    // Dropped first, so a source without averages leaves none behind.
    delete m_nodeAveraged;
    m_nodeAveraged = nullptr;
    *m_values = *source.m_values;
    if (source.m_nodeAveraged)
        m_nodeAveraged = new KWRealArray(*source.m_nodeAveraged);
    m_range = source.m_range;
    m_nodeAveragedRange = source.m_nodeAveragedRange;
    return *this;
}

void KWDataPartScalarResult::SetValues(KWRealArray* values)
{
    // Takes ownership of an array made with new. Null empties the present array instead of
    // dropping it, so the methods here can use m_values without a null check.
    if (!values) {
        Empty(m_values);
    } else if (values != m_values) {
        delete m_values;
        m_values = values;
    }
    // Also runs when the present array is handed back, which covers values edited in place.
    RecomputeRange();
}

void KWDataPartScalarResult::SetValues(const KWRealArray& values)
{
    *m_values = values;
    RecomputeRange();
}

void KWDataPartScalarResult::SetValues(const KWFloatArray& values)
{
    const int n = values.GetNum();
    m_values->Alloc(n, m_values->GetGrowBy(), true);
    if (n > 0)
        m_values->SetDataFromFloats(values.GetDataPtr(), n, 0);
    RecomputeRange();
}

KWbool KWDataPartScalarResult::SetNumValues(int n)
{
    if (n < 0)
        return false;
    m_range.Reset();
    if (n == 0) {
        m_values->Free();
        return true;
    }
    const int old = m_values->GetNum();
    Resize(m_values, n, DBL_MAX);
    // If there were no values before, the new ones are all undefined and the reset range already
    // fits.
    if (old >= 1)
        RecomputeRange();
    return true;
}

double KWDataPartScalarResult::GetValue(int i) const
{
    // Out-of-range indexes read as undefined, which lets callers pass on a failed lookup such as
    // -1.
    return InRange(i, m_values->GetNum()) ? (*m_values)[i] : DBL_MAX;
}

void KWDataPartScalarResult::SetValue(int i, double v)
{
    if (!InRange(i, m_values->GetNum()))
        return;
    UpdateRange(
        m_range, i, v, IsDefinedScalar(v), [&] { (*m_values)[i] = v; }, [&] { RecomputeRange(); });
}

void KWDataPartScalarResult::SetAllValues(double v)
{
    m_values->SetAll(v);
    if (m_nodeAveraged)
        m_nodeAveraged->SetAll(v);
    RecomputeRange();
    RecomputeNodeAveragedRange();
}

double KWDataPartScalarResult::GetNodeAveragedValue(int i) const
{
    return m_nodeAveraged && InRange(i, m_nodeAveraged->GetNum()) ? (*m_nodeAveraged)[i] : DBL_MAX;
}

void KWDataPartScalarResult::SetNodeAveragedValues(KWRealArray* values)
{
    if (values == m_nodeAveraged)
        return;
    delete m_nodeAveraged;
    m_nodeAveraged = values;
}

void KWDataPartScalarResult::ClearNodeAveragedValues()
{
    delete m_nodeAveraged;
    m_nodeAveraged = nullptr;
    m_nodeAveragedRange.Reset();
}

KWRealArray* KWDataPartScalarResult::GetValuesForMapping(int mapping)
{
    // The result's own mapping comes first, so node-mapped results give their values and not the
    // averages. Null means that the result has no values for this mapping.
    if (mapping == m_mapping)
        return m_values;
    return mapping == KWFEM_RESMAPPING_NODES ? m_nodeAveraged : nullptr;
}

const KWRealArray* KWDataPartScalarResult::GetValuesForMapping(int mapping) const
{
    return const_cast<KWDataPartScalarResult*>(this)->GetValuesForMapping(mapping);
}

KWRealIndexedRange KWDataPartScalarResult::GetRangeForMapping(int mapping) const
{
    if (mapping == m_mapping)
        return m_range;
    if (mapping == KWFEM_RESMAPPING_NODES)
        return m_nodeAveragedRange;
    return KWRealIndexedRange();
}

void KWDataPartScalarResult::RecomputeRange()
{
    ScanScalars(m_range, m_values);
}

void KWDataPartScalarResult::RecomputeNodeAveragedRange()
{
    ScanScalars(m_nodeAveragedRange, m_nodeAveraged);
}

void KWDataPartScalarResult::Interpolate(const KWDataPartScalarResult& a, const KWDataPartScalarResult& b, double t)
{
    // This result ends up with averages exactly when a has them, so the second interpolation below
    // can read a's array without a null check.
    if (!a.m_nodeAveraged) {
        ClearNodeAveragedValues();
    } else if (!m_nodeAveraged) {
        m_nodeAveraged = new KWRealArray();
    }
    InterpolateArrays(m_values, *a.m_values, b.m_values, t, DBL_MAX);
    if (m_nodeAveraged)
        InterpolateArrays(m_nodeAveraged, *a.m_nodeAveraged, b.m_nodeAveraged, t, DBL_MAX);
    m_mapping = a.m_mapping;
    RecomputeRange();
    RecomputeNodeAveragedRange();
}

void KWDataPartScalarResult::ConvertFloatUndefinedValues()
{
    double* p = m_values->GetDataPtr();
    const int n = m_values->GetNum();
    bool replaced = false;
    for (int i = 0; i < n; ++i) {
        // A value of 3e38 becomes DBL_MAX, 2e38 stays. Left alone, it would pass the 1e308 test
        // and could become the maximum of the range.
        if (p[i] > kFloatUndefinedLimit) {
            p[i] = DBL_MAX;
            replaced = true;
        }
    }
    if (replaced)
        RecomputeRange();
}

// ---------------------------------------------------------------------------
// Vector results

KWDataPartVectorResult::KWDataPartVectorResult()
    : m_values(new KWVectorArray()), m_mapping(KWFEM_RESMAPPING_NODES), m_nodeAveraged(nullptr)
{
}

KWDataPartVectorResult::~KWDataPartVectorResult()
{
    delete m_values;
    delete m_nodeAveraged;
}

KWDataPartVectorResult& KWDataPartVectorResult::operator=(const KWDataPartVectorResult& source)
{
    if (&source == this)
        return *this;
    if (source.m_values) {
        // Copied before the old array is deleted, so a failed allocation leaves this result with
        // its array.
        KWVectorArray* copy = new KWVectorArray(*source.m_values);
        delete m_values;
        m_values = copy;
    }
    m_range = source.m_range;
    m_mapping = source.m_mapping;
    m_nodeAveragedRange = source.m_nodeAveragedRange;
    if (source.m_nodeAveraged) {
        KWVectorArray* copy = new KWVectorArray(*source.m_nodeAveraged);
        delete m_nodeAveraged;
        m_nodeAveraged = copy;
    }
    return *this;
}

void KWDataPartVectorResult::SetValues(KWVectorArray* values)
{
    // Null is stored as it is, unlike in the scalar version, so the methods of this class must
    // test m_values before they use it.
    if (values == m_values)
        return;
    delete m_values;
    m_values = values;
    RecomputeRange();
}

void KWDataPartVectorResult::SetValues(const KWVectorArray& values)
{
    if (!m_values)
        m_values = new KWVectorArray();
    *m_values = values;
    RecomputeRange();
}

void KWDataPartVectorResult::CopyValuesFrom(const KWDataPartVectorResult& source, int sourceStart, int at, int n)
{
    if (!m_values)
        m_values = new KWVectorArray();
    const KWVectorArray* from = source.m_values;
    // Copies nothing unless the whole source span exists. The sum is widened because, for example,
    // 2000000000 + 500000000 does not fit a 32-bit int.
    if (from && n > 0 && sourceStart >= 0 && at >= 0 && static_cast<long long>(sourceStart) + n <= from->GetNum())
        m_values->SetData(from->GetDataPtr() + sourceStart, n, at);
    RecomputeRange();
}

KWbool KWDataPartVectorResult::SetNumValues(int n)
{
    if (n < 0)
        return false;
    m_range.Reset();
    if (n == 0) {
        // No values means no array here, where the scalar version keeps an empty one.
        delete m_values;
        m_values = nullptr;
        return true;
    }
    if (!m_values)
        m_values = new KWVectorArray();
    const int old = m_values->GetNum();
    Resize(m_values, n, KW_VECTOR_UNDEFINED);
    if (old >= 1)
        RecomputeRange();
    return true;
}

KWVector KWDataPartVectorResult::GetValue(int i) const
{
    return m_values && InRange(i, m_values->GetNum()) ? (*m_values)[i] : KW_VECTOR_UNDEFINED;
}

void KWDataPartVectorResult::SetValue(int i, const KWVector& v)
{
    if (!m_values || !InRange(i, m_values->GetNum()))
        return;
    // The range holds lengths, so the new length is compared. For an undefined vector UpdateRange
    // ignores the number, and DBL_MAX merely fills the argument.
    const bool defined = IsDefinedVector(v);
    UpdateRange(
        m_range, i, defined ? v.GetLength() : DBL_MAX, defined, [&] { (*m_values)[i] = v; }, [&] { RecomputeRange(); });
}

void KWDataPartVectorResult::ClearNodeAveragedValues()
{
    delete m_nodeAveraged;
    m_nodeAveraged = nullptr;
    m_nodeAveragedRange.Reset();
}

KWVectorArray* KWDataPartVectorResult::GetValuesForMapping(int mapping)
{
    if (mapping == m_mapping)
        return m_values;
    return mapping == KWFEM_RESMAPPING_NODES ? m_nodeAveraged : nullptr;
}

const KWVectorArray* KWDataPartVectorResult::GetValuesForMapping(int mapping) const
{
    return const_cast<KWDataPartVectorResult*>(this)->GetValuesForMapping(mapping);
}

void KWDataPartVectorResult::RecomputeRange()
{
    ScanLengths(m_range, m_values);
}

void KWDataPartVectorResult::RecomputeNodeAveragedRange()
{
    ScanLengths(m_nodeAveragedRange, m_nodeAveraged);
}

void KWDataPartVectorResult::Interpolate(const KWDataPartVectorResult& a, const KWDataPartVectorResult& b, double t)
{
    m_range.Reset();
    if (!a.m_values) {
        delete m_values;
        m_values = nullptr;
        return;
    }
    // A new array, so that a or b may be this result.
    KWVectorArray* values = new KWVectorArray();
    InterpolateArrays(values, *a.m_values, b.m_values, t, KW_VECTOR_UNDEFINED);
    // The old array goes last, since the interpolation may just have read from it.
    delete m_values;
    m_values = values;
    RecomputeRange();
}

void KWDataPartVectorResult::ConvertFloatUndefinedValues()
{
    if (!m_values)
        return;
    KWVector* p = m_values->GetDataPtr();
    const int n = m_values->GetNum();
    bool replaced = false;
    for (int i = 0; i < n; ++i) {
        // One oversized component is enough: (1, 3e38, 0) becomes undefined as a whole, so that no
        // half-valid vector enters the range.
        if (p[i].x > kFloatUndefinedLimit || p[i].y > kFloatUndefinedLimit || p[i].z > kFloatUndefinedLimit) {
            p[i] = KW_VECTOR_UNDEFINED;
            replaced = true;
        }
    }
    if (replaced)
        RecomputeRange();
}

// ---------------------------------------------------------------------------
// Tensor and visibility results

KWDataPartTensorResult::KWDataPartTensorResult() : m_values(new KWRealArray()), m_mapping(KWFEM_RESMAPPING_UNKNOWN) {}

KWDataPartTensorResult::~KWDataPartTensorResult()
{
    delete m_values;
}

void KWDataPartTensorResult::SetValues(KWRealArray* values)
{
    if (!values) {
        Empty(m_values);
    } else if (values != m_values) {
        delete m_values;
        m_values = values;
    }
}

KWbool KWDataPartTensorResult::SetNumValues(int n)
{
    // A tensor takes 6 values, so with a 32-bit int n is limited to 357913941; beyond that 6 * n
    // would overflow.
    if (n < 0 || n > INT_MAX / 6)
        return false;
    if (n == 0) {
        m_values->Free();
        return true;
    }
    Resize(m_values, 6 * n, DBL_MAX);
    return true;
}

KWDataPartVisibilityResult::KWDataPartVisibilityResult() : m_values(new KWUbyteArray()) {}

KWDataPartVisibilityResult::~KWDataPartVisibilityResult()
{
    delete m_values;
}

void KWDataPartVisibilityResult::SetValues(KWUbyteArray* values)
{
    // Ownership passes to this result as for the scalars; null empties the array and keeps the
    // object.
    if (!values) {
        Empty(m_values);
    } else if (values != m_values) {
        delete m_values;
        m_values = values;
    }
}

// ---------------------------------------------------------------------------
// Displacements

KWDataPartDisplacements::KWDataPartDisplacements() : m_scaleFactor(1.0), m_nodes(nullptr) {}

KWDataPartDisplacements::~KWDataPartDisplacements()
{
    KWRefCountClass::SafeRelease(m_nodes);
}

KWbool KWDataPartDisplacements::operator=(const KWDataPartDisplacements& source)
{
    if (&source == this)
        return true;
    m_scaleFactor = source.m_scaleFactor;
    m_range = source.m_range;
    // Gets a new node set made from the source's, while SetNodes shares the caller's.
    KWNodes* copy = source.m_nodes ? new KWNodes(*source.m_nodes) : nullptr;
    KWRefCountClass::SafeAddRef(copy);
    KWRefCountClass::SafeRelease(m_nodes);
    m_nodes = copy;
    return true;
}

void KWDataPartDisplacements::SetNodes(KWNodes* nodes)
{
    if (nodes == m_nodes)
        return;
    // The caller's set is shared and counted, so changes to it show here and ApplyScaleFactor
    // moves the nodes for its other holders as well.
    KWRefCountClass::SafeAddRef(nodes);
    KWRefCountClass::SafeRelease(m_nodes);
    m_nodes = nodes;
}

void KWDataPartDisplacements::ComputeRange(const KWNodes* undeformed)
{
    if (!m_nodes || !undeformed)
        return;
    m_range.Reset();
    const KWVector* displaced = m_nodes->GetCoordinates()->GetDataPtr();
    const KWVector* original = undeformed->GetCoordinates()->GetDataPtr();
    // Node sets from outside may disagree in size: only common nodes count.
    const int n = std::min(m_nodes->GetNumNodes(), undeformed->GetNumNodes());
    for (int i = 0; i < n; ++i)
        m_range.Include(i, displaced[i].GetSquaredDistance(original[i]), false);
    // Distances are compared squared, and the roots come last. With no common node the range
    // becomes 0 to 0.
    if (m_range.min <= m_range.max && m_range.min >= 0.0) {
        m_range.min = std::sqrt(m_range.min);
        m_range.max = std::sqrt(m_range.max);
    } else {
        m_range.min = 0.0;
        m_range.max = 0.0;
    }
}

void KWDataPartDisplacements::ApplyScaleFactor(const KWNodes* undeformed, const KWDataPartVectorResult* vectors,
                                               double factor)
{
    if (!m_nodes || !undeformed)
        return;
    KWVector* displaced = m_nodes->GetCoordinates()->GetDataPtr();
    const KWVector* original = undeformed->GetCoordinates()->GetDataPtr();
    int n = std::min(m_nodes->GetNumNodes(), undeformed->GetNumNodes());
    if (vectors) {
        const KWVectorArray* values = vectors->GetValues();
        // The loop must fit both node sets and the vectors; a missing array counts as zero values.
        n = std::min(n, values ? values->GetNum() : 0);
        const KWVector* d = n > 0 ? values->GetDataPtr() : nullptr;
        for (int i = 0; i < n; ++i) {
            displaced[i].x = original[i].x + factor * d[i].x;
            displaced[i].y = original[i].y + factor * d[i].y;
            displaced[i].z = original[i].z + factor * d[i].z;
        }
    } else {
        const double stored = m_scaleFactor;
        // A stored factor of 0 leaves nothing to divide out; after that a call with vectors is
        // needed. An equal factor would change nothing.
        if (KWIsZero(stored) || KWIsEqual(stored, factor, 1e-12))
            return;
        // The coordinates still contain the old factor. Stored 2, new 3, original 10, displaced
        // 14: the ratio 1.5 turns the offset 4 into 6 and gives 16, which is 3 times the unscaled
        // 2.
        const double ratio = factor / stored;
        for (int i = 0; i < n; ++i) {
            displaced[i].x = original[i].x + (displaced[i].x - original[i].x) * ratio;
            displaced[i].y = original[i].y + (displaced[i].y - original[i].y) * ratio;
            displaced[i].z = original[i].z + (displaced[i].z - original[i].z) * ratio;
        }
    }
    // Must match the factor now in the coordinates, because the next rescaling divides by it.
    m_scaleFactor = factor;
    // Setting the coordinates onto themselves copies nothing but tells the
    // set's holders that they moved.
    m_nodes->SetCoordinates(*m_nodes->GetCoordinates());
    m_nodes->ComputeBoundingBox();
}
