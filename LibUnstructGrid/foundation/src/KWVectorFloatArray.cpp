/*
 * Fills an array of float vectors from raw coordinates or from an array of double vectors,
 * narrowing each component.
 */
#include "KWVectorFloatArray.h"

#include "KWArrayOverlap.h"
#include "KWVectorArray.h"

#include <vector>

// Narrowing rounds to the nearest float; beyond the float range it gives an
// infinity (IEEE conversion), so undefined doubles stay recognisable.

KWVectorFloatArray::KWVectorFloatArray(const KWVectorArray& source)
{
    const int n = source.GetNum();
    // An empty source allocates nothing.
    if (n < 1)
        return;
    Alloc(n, -1, true);
    const KWVector* v = source.GetDataPtr();
    for (int i = 0; i < n; ++i)
        m_pData[i] = KWVectorFloat(static_cast<float>(v[i].x), static_cast<float>(v[i].y), static_cast<float>(v[i].z));
}

void KWVectorFloatArray::SetData(const float* xyz, int n, int at)
{
    SetConverted<3>(xyz, n, at, KWPutXyz());
}

void KWVectorFloatArray::SetDataFromDoubles(const double* xyz, int n, int at)
{
    SetConverted<3>(xyz, n, at, KWPutXyz());
}

// An n of -1 copies the rest of source after from. The target grows as needed to hold at + n
// vectors.
void KWVectorFloatArray::SetDataFromVectorArray(const KWVectorArray& source, int n, int at, int from)
{
    if (n == -1)
        n = source.GetNum() - from;
    const long long end = static_cast<long long>(at) + n;
    GrowExact(end);
    const KWVector* v = source.GetDataPtr();
    for (int i = 0; i < n; ++i) {
        const KWVector& s = v[from + i];
        m_pData[at + i] = KWVectorFloat(static_cast<float>(s.x), static_cast<float>(s.y), static_cast<float>(s.z));
    }
    // The count only rises: writing 2 vectors at 3 into an array of 10 leaves it at 10.
    if (m_iCount < end)
        m_iCount = static_cast<int>(end);
}
