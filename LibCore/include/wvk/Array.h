#pragma once

#include "wvk/Assert.h"
#include "wvk/Object.h"
#include "wvk/System.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace wvk {

// Read-only view of a sequence of values.
template <typename T>
class ValueArray {
public:
    virtual ~ValueArray() = default;
    virtual size_t size() const = 0;
    virtual T val(size_t i) const = 0;
};

// Reference-counted array of plain values (numbers, small vectors, colours).
// Elements are copied bytewise, always through the bounded System::memcpy.
template <typename T>
class Array : public Object, public ValueArray<T> {
public:
    Array() : m_size(0), m_capacity(0), m_data(nullptr), m_sharedData(false) {}

    explicit Array(size_t size) : Array() {
        WVK_ASSERT(size > 0);
        if (size > 0) {
            m_data = new T[size];
            m_size = m_capacity = size;
        }
    }

    Array(const T* data, size_t size) : Array() { assign(data, size); }

    explicit Array(const std::vector<T>& data) : Array() {
        if (!data.empty()) {
            resize(data.size());
            copyElements(m_data, m_size, data.data(), data.size());
        }
    }

    ~Array() override { releaseData(); }

    size_t size() const override { return m_size; }
    T val(size_t i) const override { return m_data[i]; }

    size_t capacity() const { return m_capacity; }
    T* ptr() { return m_data; }
    const T* ptr() const { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    bool isSharedData() const { return m_sharedData; }

    // Makes the array refer to memory it does not own and never frees.
    void setSharedData(T* data, size_t size) {
        releaseData();
        if (data && size > 0) {
            m_data = data;
            m_size = m_capacity = size;
            m_sharedData = true;
        }
    }

    void resize(size_t n) {
        WVK_ASSERT(!m_sharedData);
        if (n == 0) {
            releaseData();
            return;
        }
        reallocate(n, n < m_size ? n : m_size);
        m_size = n;
    }

    // Without data the array is left empty.
    void assign(const T* data, size_t size) {
        WVK_ASSERT(data);
        WVK_ASSERT(size > 0);
        WVK_ASSERT(!m_sharedData);
        replaceWith(data, data ? size : 0);
    }

    void assign(const std::vector<T>& data) {
        WVK_ASSERT(!m_sharedData);
        replaceWith(data.data(), data.size());
    }

    void copyData(const T* pSource, size_t numElementsToCopy, size_t destIndex) {
        WVK_ASSERT(pSource);
        WVK_ASSERT(numElementsToCopy > 0);
        WVK_ASSERT(destIndex < m_size);
        // Tested without the sum, which could wrap.
        WVK_ASSERT_TEXT(destIndex <= m_size && numElementsToCopy <= m_size - destIndex,
                        "destIndex + numElementsToCopy <= m_size");
        if (destIndex < m_size) {
            copyElements(m_data + destIndex, m_size - destIndex, pSource, numElementsToCopy);
        }
    }

    void copyData(const Array<T>& source, size_t numElementsToCopy, size_t destIndex) {
        WVK_ASSERT(numElementsToCopy > 0);
        WVK_ASSERT(destIndex < m_size);
        WVK_ASSERT_TEXT(destIndex <= m_size && numElementsToCopy <= m_size - destIndex,
                        "numElementsToCopy + destIndex <= m_size");
        // Never read past the end of the source either.
        WVK_ASSERT(numElementsToCopy <= source.m_size);
        if (destIndex < m_size && numElementsToCopy <= source.m_size) {
            copyElements(m_data + destIndex, m_size - destIndex, source.m_data, numElementsToCopy);
        }
    }

    void reserve(size_t capacity) {
        WVK_ASSERT(!m_sharedData);
        WVK_ASSERT(capacity > 0);
        WVK_ASSERT(capacity > m_size);
        WVK_ASSERT(m_size <= m_capacity);
        if (capacity <= m_size || capacity <= m_capacity) return;
        reallocate(capacity, m_size);
    }

    // Appends one element within the reserved capacity; never reallocates,
    // so a full array reports the check and keeps its elements.
    void add(const T& value) {
        WVK_ASSERT(m_size < m_capacity);
        if (m_size < m_capacity) m_data[m_size++] = value;
    }

    // Size 0; the storage stays for refilling.
    void setSizeZero() { m_size = 0; }

    // Frees the storage (shared memory is only forgotten) and leaves the
    // array empty and not shared.
    void clear() { releaseData(); }

    // Exchanges the whole content (elements, capacity, shared flag).
    void swap(Array& other) {
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        std::swap(m_data, other.m_data);
        std::swap(m_sharedData, other.m_sharedData);
    }

    void squeeze() {
        WVK_ASSERT(!m_sharedData);
        if (!m_data || m_size >= m_capacity) return;
        if (m_size == 0) {
            releaseData();
        } else {
            reallocate(m_size, m_size);
        }
    }

private:
    static void copyElements(T* dst, size_t dstCount, const T* src, size_t count) {
        // Counts too large to express in bytes cannot fit the destination anyway.
        const size_t maxCount = static_cast<size_t>(-1) / sizeof(T);
        if (dstCount > maxCount || count > maxCount) return;
        System::memcpy(dst, dstCount * sizeof(T), src, count * sizeof(T));
    }

    // Copies before releasing: the source may lie in our own buffer.
    void replaceWith(const T* data, size_t size) {
        T* fresh = nullptr;
        if (size > 0) {
            fresh = new T[size];
            copyElements(fresh, size, data, size);
        }
        releaseData();
        if (fresh) {
            m_data = fresh;
            m_size = m_capacity = size;
        }
    }

    // Moves the first keepCount elements into a new buffer of newCapacity
    // elements; the array owns the new buffer.
    void reallocate(size_t newCapacity, size_t keepCount) {
        T* fresh = new T[newCapacity];
        if (keepCount > 0) copyElements(fresh, newCapacity, m_data, keepCount);
        const size_t size = m_size;
        releaseData();
        m_data = fresh;
        m_capacity = newCapacity;
        m_size = size;
    }

    // Frees the buffer when owned (shared memory is only forgotten) and
    // leaves the array empty and not shared.
    void releaseData() {
        if (!m_sharedData) delete[] m_data;
        m_data = nullptr;
        m_size = 0;
        m_capacity = 0;
        m_sharedData = false;
    }

    size_t m_size;
    size_t m_capacity;
    T* m_data;
    bool m_sharedData;
};

} // namespace wvk
