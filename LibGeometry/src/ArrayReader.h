#pragma once

#include "wvk/Array.h"

#include <cstddef>

namespace wvk {
namespace internal {

// Reads a ValueArray without a virtual call per element when it is a plain
// Array (the usual case); other implementations go through val(). Made per
// use: the array may change between calls.
template <typename T>
class ArrayReader {
public:
    explicit ArrayReader(const ValueArray<T>* array)
        : m_array(array), m_data(nullptr), m_size(array ? array->size() : 0) {
        if (const Array<T>* plain = dynamic_cast<const Array<T>*>(array)) m_data = plain->ptr();
    }

    size_t size() const { return m_size; }
    T operator[](size_t i) const { return m_data ? m_data[i] : m_array->val(i); }

private:
    const ValueArray<T>* m_array;
    const T* m_data;
    size_t m_size;
};

} // namespace internal
} // namespace wvk
