#pragma once

// Whether a caller's values lie in an array's own buffer, which growing
// releases before they are read.

#include <cstddef>
#include <functional>

inline bool KWBytesOverlap(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    if (!a || !b || aBytes == 0 || bBytes == 0)
        return false;
    const char* pa = static_cast<const char*>(a);
    const char* pb = static_cast<const char*>(b);
    const std::less<const char*> before;
    return before(pa, pb + bBytes) && before(pb, pa + aBytes);
}
