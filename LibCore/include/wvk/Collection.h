#pragma once

#include "wvk/Assert.h"
#include "wvk/Object.h"

#include <cstddef>
#include <vector>

namespace wvk {

// Ordered list of counted references to objects of one class.
template <typename T>
class Collection {
public:
    size_t size() const { return m_vector.size(); }
    bool empty() const { return m_vector.empty(); }

    // Takes a reference to the object.
    void push_back(T* object) { m_vector.push_back(ref<T>(object)); }

    // An index past the end is reported and gives null.
    T* at(size_t index) const {
        WVK_ASSERT(index < m_vector.size());
        return index < m_vector.size() ? m_vector[index].p() : nullptr;
    }
    T* operator[](size_t index) const { return at(index); }

    // The later entries move up one place; the erased reference is dropped.
    void eraseAt(size_t index) {
        WVK_ASSERT(index < m_vector.size());
        if (index < m_vector.size()) m_vector.erase(m_vector.begin() + static_cast<std::ptrdiff_t>(index));
    }

    void clear() { m_vector.clear(); }

private:
    std::vector<ref<T>> m_vector;
};

} // namespace wvk
