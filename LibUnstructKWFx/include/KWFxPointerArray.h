#pragma once

// A growable list of pointers. It owns its storage, never the objects: whoever
// fills it deletes or releases them. Slots exposed by growing the count are
// null. With the automatic step (growBy 0) the first allocation is exact and
// every later one adds count / 8 slots, at least 4: appending one by one
// gives the capacities 1, 5, 9 ... 41, 46, 51, 57 ...

#include <cstddef>
#include <cstring>

template <class T>
class KWFxPointerArray {
public:
    KWFxPointerArray() : m_items(nullptr), m_count(0), m_capacity(0), m_growBy(0) {}
    ~KWFxPointerArray() { delete[] m_items; }
    KWFxPointerArray(const KWFxPointerArray&) = delete;
    KWFxPointerArray& operator=(const KWFxPointerArray&) = delete;

    int GetNum() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetGrowBy() const { return m_growBy; }
    void SetGrowBy(int growBy) { m_growBy = growBy < 0 ? 0 : growBy; }
    T** GetData() { return m_items; }
    T* const* GetData() const { return m_items; }
    // Slot i for 0 <= i < GetNum().
    T* operator[](int i) const { return m_items[i]; }
    T*& operator[](int i) { return m_items[i]; }

    // Sets the count; n = 0 frees the storage. A negative n is ignored.
    void Resize(int n) {
        if (n < 0) return;
        if (n == 0) {
            Free();
            return;
        }
        if (!m_items) {
            m_items = NullSlots(n);
            m_capacity = n;
        } else if (n > m_capacity) {
            long long step = m_growBy != 0 ? m_growBy : m_count / 8;
            if (m_growBy == 0 && step < 4) step = 4;
            long long capacity = static_cast<long long>(m_capacity) + step;
            if (capacity < n) capacity = n;
            if (capacity > kMaxCapacity) capacity = n;
            T** items = NullSlots(static_cast<int>(capacity));
            if (m_count > 0) std::memcpy(items, m_items, sizeof(T*) * static_cast<size_t>(m_count));
            delete[] m_items;
            m_items = items;
            m_capacity = static_cast<int>(capacity);
        } else if (n > m_count) {
            for (int i = m_count; i < n; ++i) m_items[i] = nullptr;
        }
        m_count = n;
    }

    // Stores p at index, growing the count to index + 1 when needed.
    bool SetAtGrow(int index, T* p) {
        if (index < 0) return false;
        if (index >= m_count) Resize(index + 1);
        m_items[index] = p;
        return true;
    }

    // Opens n slots at position (appending past the end leaves the slots
    // between the old count and position null) and stores p in each.
    bool InsertAt(int position, T* p, int n) {
        if (position < 0 || n < 0) return false;
        const int oldCount = m_count;
        if (position < oldCount) {
            Resize(oldCount + n);
            if (n > 0) {
                std::memmove(m_items + position + n, m_items + position,
                             sizeof(T*) * static_cast<size_t>(oldCount - position));
            }
        } else {
            Resize(position + n);
        }
        for (int i = position; i < position + n; ++i) m_items[i] = p;
        return true;
    }

    // Removes one slot, moving the later ones down.
    void RemoveAt(int position) {
        if (position < 0 || position >= m_count) return;
        std::memmove(m_items + position, m_items + position + 1,
                     sizeof(T*) * static_cast<size_t>(m_count - position - 1));
        --m_count;
    }

    void Free() {
        delete[] m_items;
        m_items = nullptr;
        m_count = 0;
        m_capacity = 0;
    }

private:
    static constexpr long long kMaxCapacity = 0x7fffffff;

    static T** NullSlots(int n) {
        T** items = new T*[static_cast<size_t>(n)];
        for (int i = 0; i < n; ++i) items[i] = nullptr;
        return items;
    }

    T** m_items;
    int m_count;
    int m_capacity;
    int m_growBy;
};
