#pragma once

#include "wvk/Array.h"

#include <cstddef>
#include <vector>

// Room for n more elements of a framework array, growing geometrically so
// that repeated appends stay linear. An array over outside data first gets
// a buffer of its own.
template <class T>
void MakeRoom(wvk::Array<T>* a, size_t n)
{
    if (a->isSharedData()) {
        const std::vector<T> copy(a->ptr(), a->ptr() + a->size());
        a->clear();
        if (!copy.empty())
            a->assign(copy);
    }
    const size_t needed = a->size() + n;
    if (needed > a->capacity()) {
        size_t capacity = a->capacity() + a->capacity() / 2;
        if (capacity < needed)
            capacity = needed;
        a->reserve(capacity);
    }
}
