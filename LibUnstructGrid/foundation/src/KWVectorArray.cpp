/*
 * Implements bulk operations on an array of double vectors: filling from raw coordinates,
 * searching, sorting through indices, transforming, summing and interpolating. Raw input is packed
 * as x, y, z triples, and n counts vectors, not numbers. The loops work directly on the buffer and
 * count held by the array, and several take a range whose bounds the caller must keep inside the
 * count. Vectors marked undefined are skipped or passed on only where a flag asks for it.
 */
#include "KWVectorArray.h"

#include "KWArrayOverlap.h"
#include "KWFloatArray.h"
#include "KWMatrix4.h"
#include "KWSorter.h"

#include <vector>

bool KWVectorArray::operator==(const KWVectorArray& other) const
{
    return EqualValues(other, [](const KWVector& a, const KWVector& b) { return a == b; });
}

void KWVectorArray::AppendValues(const double* xyz, int n)
{
    if (n <= 0)
        return;
    // Components read from the own buffer are copied first: growth would
    // free them, and even within the capacity the vectors written could
    // overwrite components not yet read.
    if (KWBytesOverlap(xyz, sizeof(double) * 3 * static_cast<size_t>(n), m_pData,
                       sizeof(KWVector) * static_cast<size_t>(m_iCapacity))) {
        const std::vector<double> copy(xyz, xyz + 3 * static_cast<size_t>(n));
        // The second call reads from separate storage, so it does not come back to this branch.
        AppendValues(copy.data(), n);
        return;
    }
    GrowForAppend(n);
    AppendValuesNoGrow(xyz, n);
}

// The caller must have made room for n more vectors. The count is raised after the loop, since the
// write position is based on the old count.
void KWVectorArray::AppendValuesNoGrow(const double* xyz, int n)
{
    for (int i = 0; i < n; ++i) {
        const double* c = xyz + 3 * static_cast<size_t>(i);
        KWVector& v = m_pData[m_iCount + i];
        v.x = c[0];
        v.y = c[1];
        v.z = c[2];
    }
    if (n > 0)
        m_iCount += n;
}

void KWVectorArray::SetData(const double* xyz, int n, int at)
{
    SetConverted<3>(xyz, n, at, KWPutXyz());
}

void KWVectorArray::SetDataFromFloats(const float* xyz, int n, int at)
{
    SetConverted<3>(xyz, n, at, KWPutXyz());
}

// Overwrites one component of existing vectors and never grows the array. An n of -1 means the
// rest of source after from; then n is cut to what fits, so at = 8 with n = 5 in an array of 10
// writes 2 values.
void KWVectorArray::SetComponent(int component, const KWFloatArray& source, int n, int at, int from)
{
    if (n == -1)
        n = source.GetNum() - from;
    // Added in 64 bits so that a large at plus n cannot overflow.
    if (static_cast<long long>(at) + n > m_iCount)
        n = m_iCount - at;
    if (component < 0 || component > 2)
        return;
    const float* values = source.GetDataPtr();
    for (int i = 0; i < n; ++i) {
        KWVector& v = m_pData[at + i];
        const double value = static_cast<double>(values[from + i]);
        if (component == 0)
            v.x = value;
        else if (component == 1)
            v.y = value;
        else
            v.z = value;
    }
}

// exact uses operator==, otherwise the tolerance of IsEqual applies to each component.
int KWVectorArray::Find(const KWVector& v, bool exact, int start) const
{
    return FindFirst(start, [&v, exact](const KWVector& w) { return exact ? w == v : w.IsEqual(v); });
}

int KWVectorArray::FindUndefined(int start) const
{
    return FindFirst(start, [](const KWVector& w) { return IsUndefined(w); });
}

// Sorts indices and leaves the vectors in place. The block comes from new[] and passes to the
// caller, who must release it with delete[]. It has room for the full capacity, but just the first
// m_iCount entries are sorted indices. Without an order, x is compared first, then y, then z.
int* KWVectorArray::GetSortedIndices(const int* order) const
{
    if (m_iCapacity == 0)
        return nullptr;
    static const int kXyz[3] = {0, 1, 2};
    int* indices = new int[m_iCapacity];
    KWSortVectorIndices(m_pData, indices, m_iCount, order ? order : kXyz);
    return indices;
}

void KWVectorArray::Translate(bool skipUndefined, double dx, double dy, double dz)
{
    for (int i = 0; i < m_iCount; ++i) {
        KWVector& v = m_pData[i];
        // Shifting an undefined vector could make it look like a real one, hence the skip.
        if (skipUndefined && IsUndefined(v))
            continue;
        v.x += dx;
        v.y += dy;
        v.z += dz;
    }
}

void KWVectorArray::ScaleComponents(bool skipUndefined, double sx, double sy, double sz)
{
    for (int i = 0; i < m_iCount; ++i) {
        KWVector& v = m_pData[i];
        if (skipUndefined && IsUndefined(v))
            continue;
        v.x *= sx;
        v.y *= sy;
        v.z *= sz;
    }
}

void KWVectorArray::Scale(bool skipUndefined, double factor)
{
    ScaleComponents(skipUndefined, factor, factor, factor);
}

void KWVectorArray::TransformPoints(const KWMatrix4& m, int start, int n)
{
    // An n below 1 means everything from start on, so 0 does not mean no vectors here, unlike in
    // Sum.
    if (n < 1)
        n = m_iCount - start;
    for (int i = start; i < start + n; ++i)
        m_pData[i].TransformPoint(m);
}

void KWVectorArray::TransformVectors(const KWMatrix4& m, int start, int n)
{
    if (n < 1)
        n = m_iCount - start;
    for (int i = start; i < start + n; ++i)
        m_pData[i].TransformVector(m);
}

// A negative n sums from start to the end. With checkUndefined a single undefined vector makes the
// whole result undefined.
KWVector KWVectorArray::Sum(int start, int n, bool checkUndefined) const
{
    if (m_iCount == 0)
        return KW_VECTOR_ZERO;
    if (n < 0)
        n = m_iCount - start;
    KWVector sum(0.0, 0.0, 0.0);
    for (int i = start; i < start + n; ++i) {
        const KWVector& v = m_pData[i];
        if (checkUndefined && IsUndefined(v))
            return KW_VECTOR_UNDEFINED;
        sum.x += v.x;
        sum.y += v.y;
        sum.z += v.z;
    }
    return sum;
}

KWVector KWVectorArray::Mean(int start, int n) const
{
    if (m_iCount == 0 || n == 0)
        return KW_VECTOR_ZERO;
    if (n < 0)
        n = m_iCount - start;
    // The rest after start can be empty, for example with start equal to the count; this avoids
    // dividing by zero.
    if (n <= 0)
        return KW_VECTOR_ZERO;
    KWVector mean = Sum(start, n, false);
    mean.x /= n;
    mean.y /= n;
    mean.z /= n;
    return mean;
}

// t = 0 gives a and t = 1 gives b: from 10 to 20, t = 0.25 gives 12.5. The length comes from a
// when resize is set and otherwise from this array; both operands must hold at least that many
// vectors.
void KWVectorArray::Interpolate(const KWVectorArray& a, const KWVectorArray& b, bool checkUndefined, bool resize,
                                double t)
{
    if (resize) {
        if (a.m_iCount == 0) {
            Free();
            return;
        }
        Realloc(a.m_iCount, -1, true);
    }
    // The operands are read after the resize: either may be this array.
    const KWVector* pa = a.m_pData;
    const KWVector* pb = b.m_pData;
    for (int i = 0; i < m_iCount; ++i) {
        const KWVector& va = pa[i];
        const KWVector& vb = pb[i];
        KWVector& r = m_pData[i];
        if (checkUndefined && (IsUndefined(va) || IsUndefined(vb))) {
            r.SetUndefined();
            continue;
        }
        // Each component is read before it is written, so r may be the same vector as va or vb.
        r.x = (vb.x - va.x) * t + va.x;
        r.y = (vb.y - va.y) * t + va.y;
        r.z = (vb.z - va.z) * t + va.z;
    }
}

KWVectorArray KWVectorArrayFromVector(const KWVector& v)
{
    KWVectorArray array;
    array.Add(v);
    return array;
}
