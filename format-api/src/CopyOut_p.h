#pragma once

// Copying a block's values out to the caller: the vector is taken fresh and
// its pages advised to be huge ones before they are first touched, so that
// a large result does not pay a page fault per 4 KiB.

#include "KWHugePages.h"

#include <cstddef>
#include <vector>

namespace qen {
namespace kwfx {

// Room for n values in out (emptied); an existing buffer large enough is kept.
template <class T>
void reserveForCopy(std::vector<T>* out, size_t n) {
    out->clear();
    if (out->capacity() >= n) return;
    std::vector<T> fresh;
    fresh.reserve(n);
    KWAdviseHugePages(fresh.data(), n * sizeof(T));
    out->swap(fresh);
}

// The n values at data, in one pass.
template <class T>
std::vector<T> copyOut(const T* data, size_t n) {
    std::vector<T> result;
    if (n == 0) return result;
    reserveForCopy(&result, n);
    result.insert(result.end(), data, data + n);
    return result;
}

} // namespace kwfx
} // namespace qen
