#pragma once

// Whether a caller's values lie in an array's own buffer, which growing
// releases before they are read, and the converting copy that guards
// against it.

#include "KWArray.h"

#include <cstddef>
#include <functional>
#include <vector>

inline bool KWBytesOverlap(const void* a, size_t aBytes, const void* b, size_t bBytes)
{
    if (!a || !b || aBytes == 0 || bBytes == 0)
        return false;
    const char* pa = static_cast<const char*>(a);
    const char* pb = static_cast<const char*>(b);
    const std::less<const char*> before;
    return before(pa, pb + bBytes) && before(pb, pa + aBytes);
}

template <class T, class Policy>
template <int Width, class S, class Put>
void KWTypedArray<T, Policy>::SetConverted(const S* values, int n, int at, Put put)
{
    const long long end = static_cast<long long>(at) + n;
    const size_t count = Width * static_cast<size_t>(n);
    // Values in the own buffer are copied first, also within the capacity:
    // converting in place could overwrite values not yet read.
    if (n > 0 && KWBytesOverlap(values, sizeof(S) * count, m_pData, sizeof(T) * static_cast<size_t>(m_iCapacity))) {
        const std::vector<S> copy(values, values + count);
        SetConverted<Width>(copy.data(), n, at, put);
        return;
    }
    GrowExact(end);
    for (int i = 0; i < n; ++i)
        put(m_pData[at + i], values + Width * static_cast<size_t>(i));
    if (m_iCount < end)
        m_iCount = static_cast<int>(end);
}

// put for SetConverted: three values into a vector's x, y and z, each
// converted to the component type.
struct KWPutXyz {
    template <class V, class S>
    void operator()(V& v, const S* c) const
    {
        v.x = static_cast<decltype(v.x)>(c[0]);
        v.y = static_cast<decltype(v.y)>(c[1]);
        v.z = static_cast<decltype(v.z)>(c[2]);
    }
};
