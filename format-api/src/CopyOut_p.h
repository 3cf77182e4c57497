#pragma once

// Copying a block's values out to the caller: the vector is taken fresh and
// its pages advised to be huge ones before they are first touched, so that
// a large result does not pay a page fault per 4 KiB. Memory running out
// gives an empty vector, logged as "Malloc failure" (the value getters'
// failure value).

#include "KWHugePages.h"
#include "Memory_p.h"

#include <cstddef>
#include <vector>

namespace qen {
namespace kwfx {

// Room for n values in out (emptied); an existing buffer large enough is kept.
// False, logged, when memory runs out.
template <class T>
bool reserveForCopy(std::vector<T>* out, size_t n) {
    out->clear();
    if (out->capacity() >= n) return true;
    std::vector<T> fresh;
    if (!guardMemory([&] { fresh.reserve(n); })) return false;
    KWAdviseHugePages(fresh.data(), n * sizeof(T));
    out->swap(fresh);
    return true;
}

// The n values at data, in one pass; empty when memory runs out.
template <class T>
std::vector<T> copyOut(const T* data, size_t n) {
    std::vector<T> result;
    if (n == 0 || !reserveForCopy(&result, n)) return result;
    result.insert(result.end(), data, data + n);
    return result;
}

} // namespace kwfx
} // namespace qen
