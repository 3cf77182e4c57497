/*
 * Provides sorting, searching, statistics and arithmetic for arrays of float or double. Equality
 * and Find compare within a tolerance, while sorting and the binary search go to the sorter;
 * FindSorted and FindInterval need values in non-decreasing order. Values can carry an "undefined"
 * marker, and several methods take a flag that says whether to look for it. Without that flag,
 * markers are treated as ordinary numbers.
 */
#include "KWScalarArray.h"

#include "KWArrayOverlap.h"
#include "KWArrayRange.h"
#include "KWFloatArray.h"
#include "KWIntArray.h"
#include "KWMath.h"
#include "KWRealArray.h"
#include "KWSorter.h"

#include <vector>

namespace {

// Equal neighbours count as sorted, and so do arrays with fewer than two values.
template <class T>
bool NonDecreasing(const T* values, int n)
{
    for (int i = 1; i < n; ++i) {
        if (values[i - 1] > values[i])
            return false;
    }
    return true;
}

} // namespace

template <class T>
bool KWScalarArray<T>::operator==(const KWScalarArray& other) const
{
    return this->EqualValues(other, [](T a, T b) { return KWIsEqual(a, b, Traits::kTolerance); });
}

template <class T>
bool KWScalarArray<T>::IsSorted() const
{
    return NonDecreasing(m_pData, m_iCount);
}

template <class T>
void KWScalarArray<T>::Sort(bool checkFirst)
{
    if (m_iCount == 0)
        return;
    // The check costs one pass and saves the whole sort when the values are already in order.
    if (checkFirst && IsSorted())
        return;
    KWSorterTemplate<T> sorter;
    sorter.SetData(m_pData);
    sorter.Sort(0, m_iCount - 1);
}

// The caller owns the returned array and must release it with delete[]. It has room for the full
// capacity, but just the first m_iCount entries are filled in.
template <class T>
int* KWScalarArray<T>::GetSortedIndices(bool checkFirst) const
{
    if (m_iCapacity == 0)
        return nullptr;
    int* indices = new int[m_iCapacity];
    KWSortIndices(m_pData, indices, m_iCount, checkFirst && IsSorted());
    return indices;
}

template <class T>
void KWScalarArray<T>::GetSortedIndices(KWIntArray& dest, bool checkFirst) const
{
    const int n = m_iCount;
    if (n == 0) {
        dest.Free();
        return;
    }
    if (dest.GetCapacity() < n)
        dest.Alloc(n, -1, true);
    // Count exactly n without touching the capacity.
    if (dest.GetNum() < n)
        dest.SetAtGrow(n - 1, 0);
    else if (dest.GetNum() > n)
        dest.Remove(n, -1);
    KWSortIndices(m_pData, dest.GetDataPtr(), n, checkFirst && IsSorted());
}

// Returns the first value within tolerance, by a linear scan that needs no sorted data.
template <class T>
int KWScalarArray<T>::Find(T value) const
{
    if (!m_pData)
        return -1;
    for (int i = 0; i < m_iCount; ++i) {
        if (KWIsEqual(m_pData[i], value, Traits::kTolerance))
            return i;
    }
    return -1;
}

// Returns the index of the value or -1; insertPos receives the match, or else the position the
// search ended at. An empty array reports position 0, and last = -1 stands for the final element.
template <class T>
int KWScalarArray<T>::FindSorted(T value, bool exactOnly, int first, int last, int* insertPos) const
{
    if (m_iCount < 1) {
        if (insertPos)
            *insertPos = 0;
        return -1;
    }
    if (last == -1)
        last = m_iCount - 1;
    int position = -1;
    int found = KWBinarySearch(m_pData, value, first, last, &position);
    if (found >= 0) {
        position = found;
    } else if (!exactOnly) {
        // The binary search can miss a value that is equal just within tolerance, and such a value
        // would lie next to the search position. For position 5 in an array of 5, both limits
        // clamp to index 4.
        const int lo = position - 1 > 0 ? position - 1 : 0;
        const int hi = position + 1 < m_iCount - 1 ? position + 1 : m_iCount - 1;
        for (int i = lo; i <= hi; ++i) {
            if (KWIsEqual(m_pData[i], value, Traits::kTolerance)) {
                found = i;
                position = i;
                break;
            }
        }
    }
    if (insertPos)
        *insertPos = position;
    return found;
}

// Finds the neighbours that enclose value and how far it lies between them. For 15 in {0, 10, 20},
// a search position of 2 gives lower 1, upper 2 and fraction 0.5. Outside the data the result is
// false, with the indices at -1 and the fraction at 0.
template <class T>
bool KWScalarArray<T>::FindInterval(T value, int* lower, int* upper, T* fraction) const
{
    if (lower)
        *lower = -1;
    if (upper)
        *upper = -1;
    if (fraction)
        *fraction = 0;
    const int n = m_iCount;
    if (n < 1 || value < m_pData[0] || value > m_pData[n - 1])
        return false;
    int lo;
    int hi;
    // The end values are handled directly, which spares the search.
    if (value == m_pData[0]) {
        lo = hi = 0;
    } else if (value == m_pData[n - 1]) {
        lo = hi = n - 1;
    } else {
        int position = -1;
        const int found = KWBinarySearch(m_pData, value, 0, n - 1, &position);
        if (found >= 0) {
            lo = hi = found;
        } else if (position <= 0) {
            lo = hi = 0;
        } else if (position < n) {
            lo = position - 1;
            hi = position;
        } else {
            lo = hi = n - 1;
        }
    }
    if (lower)
        *lower = lo;
    if (upper)
        *upper = hi;
    if (fraction) {
        // On an exact hit both indices are the same and the span is zero, so the fraction is set
        // to 0 instead of dividing.
        const T span = m_pData[hi] - m_pData[lo];
        *fraction = span > 0 ? (value - m_pData[lo]) / span : T(0);
    }
    return true;
}

// Either output may be null. False means that the requested range holds no values or, when
// skipping, is whatever KWDefinedMinMax reports.
template <class T>
bool KWScalarArray<T>::GetMinMax(T* min, T* max, int start, int n, bool skipUndefined) const
{
    n = this->RangeCount(start, n);
    if (n < 1)
        return false;
    const T* p = m_pData + start;
    if (!skipUndefined) {
        T lo = p[0];
        T hi = p[0];
        for (int i = 1; i < n; ++i) {
            if (p[i] < lo)
                lo = p[i];
            if (p[i] > hi)
                hi = p[i];
        }
        if (min)
            *min = lo;
        if (max)
            *max = hi;
        return true;
    }
    return KWDefinedMinMax(
        p, n, Traits::kEmptyMin, Traits::kEmptyMax, [](T v) { return IsUndefined(v); }, min, max);
}

template <class T>
typename KWScalarArray<T>::IndexedRange KWScalarArray<T>::GetIndexedRange() const
{
    IndexedRange range;
    for (int i = 0; i < m_iCount; ++i) {
        const T v = m_pData[i];
        // The strict comparisons keep the index of the first among equal extremes. The two tests
        // are independent, because one value can be both minimum and maximum.
        if (range.min > v) {
            range.min = v;
            range.minIndex = i;
        }
        if (v > range.max) {
            range.max = v;
            range.maxIndex = i;
        }
    }
    return range;
}

// A negative n means everything from start to the end. start and n are not checked against the
// array, so the caller must keep them inside it.
template <class T>
T KWScalarArray<T>::Sum(int start, int n, bool checkUndefined) const
{
    if (m_iCount == 0)
        return 0;
    if (n < 0)
        n = m_iCount - start;
    const T* p = m_pData + start;
    T sum = 0;
    if (checkUndefined) {
        for (int i = 0; i < n; ++i) {
            // One undefined value makes the whole sum undefined, rather than being left out.
            if (!IsDefined(p[i]))
                return Traits::kUndefinedValue;
            sum += p[i];
        }
    } else {
        for (int i = 0; i < n; ++i)
            sum += p[i];
    }
    return sum;
}

template <class T>
T KWScalarArray<T>::Mean(int start, int n) const
{
    if (m_iCount == 0)
        return 0;
    if (n < 0)
        n = m_iCount - start;
    // Guards the division below, for instance when start equals the number of values.
    if (n <= 0)
        return 0;
    return Sum(start, n, false) / static_cast<T>(n);
}

// Shared loop of the three methods below. With skipUndefined the markers stay intact; otherwise
// the arithmetic would turn them into ordinary-looking numbers.
template <class T>
template <class Op>
void KWScalarArray<T>::ApplyToValues(bool skipUndefined, Op op)
{
    T* p = m_pData;
    const int n = m_iCount;
    if (skipUndefined) {
        for (int i = 0; i < n; ++i) {
            if (IsDefined(p[i]))
                op(p[i]);
        }
    } else {
        for (int i = 0; i < n; ++i)
            op(p[i]);
    }
}

template <class T>
void KWScalarArray<T>::AddToAll(T delta, bool skipUndefined)
{
    // Adding zero changes nothing, so the pass over the data is skipped; the scaling methods do
    // the same for their neutral values.
    if (delta == 0)
        return;
    ApplyToValues(skipUndefined, [delta](T& v) { v += delta; });
}

template <class T>
void KWScalarArray<T>::ScaleValues(T factor, bool skipUndefined)
{
    if (factor == 1)
        return;
    ApplyToValues(skipUndefined, [factor](T& v) { v *= factor; });
}

template <class T>
void KWScalarArray<T>::ScaleAndOffset(T scale, T offset, bool skipUndefined)
{
    if (scale == 1 && offset == 0)
        return;
    // Scaling comes before the offset: 3 with scale 2 and offset 1 becomes 7.
    ApplyToValues(skipUndefined, [scale, offset](T& v) { v = v * scale + offset; });
}

// Blends from a at t = 0 to b at t = 1; 10 and 20 with t = 0.25 give 12.5. t is not clamped, so
// values outside 0 to 1 extrapolate. The length comes from a when resizing and from this array
// otherwise, and both operands must hold at least that many values.
template <class T>
void KWScalarArray<T>::Interpolate(const KWScalarArray& a, const KWScalarArray& b, bool checkUndefined, bool resize,
                                   T t)
{
    if (resize) {
        if (a.m_iCount == 0) {
            this->Free();
            return;
        }
        this->Realloc(a.m_iCount, -1, true);
    }
    // Read through the operands after the resize: either may be this array.
    const T* pa = a.m_pData;
    const T* pb = b.m_pData;
    T* p = m_pData;
    const int n = m_iCount;
    if (checkUndefined) {
        for (int i = 0; i < n; ++i) {
            if (IsUndefined(pa[i]) || IsUndefined(pb[i]))
                p[i] = Traits::kUndefinedValue;
            else
                p[i] = (pb[i] - pa[i]) * t + pa[i];
        }
    } else {
        for (int i = 0; i < n; ++i)
            p[i] = (pb[i] - pa[i]) * t + pa[i];
    }
}

// The template bodies live in this source file, so element types beyond these two would need their
// own instantiation here.
template class KWScalarArray<float>;
template class KWScalarArray<double>;

void KWRealArray::SetDataFromFloats(const float* values, int n, int at)
{
    SetConverted<1>(values, n, at, [](double& d, const float* v) { d = static_cast<double>(*v); });
}
