#pragma once

namespace qen {
namespace internal {

// Owning pointer to a public class's private object. It cannot be copied:
// the owner's copy operations copy the values into its own private object.
// The destructor is instantiated where the owner's destructor is defined,
// so T need only be complete there.
template <typename T>
class PimplPointerHolder {
public:
    explicit PimplPointerHolder(T* object = nullptr) : m_ptr(object) {}
    ~PimplPointerHolder() {
        static_assert(sizeof(T) > 0, "private class must be complete where the owner is destroyed");
        delete m_ptr;
    }
    PimplPointerHolder(const PimplPointerHolder&) = delete;
    PimplPointerHolder& operator=(const PimplPointerHolder&) = delete;

    T* get() { return m_ptr; }
    const T* get() const { return m_ptr; }
    T* operator->() { return m_ptr; }
    const T* operator->() const { return m_ptr; }
    T& operator*() { return *m_ptr; }
    const T& operator*() const { return *m_ptr; }

    void reset(T* object = nullptr) {
        if (object == m_ptr) return;
        T* old = m_ptr;
        m_ptr = object;
        delete old;
    }
    void swap(PimplPointerHolder& other) {
        T* tmp = m_ptr;
        m_ptr = other.m_ptr;
        other.m_ptr = tmp;
    }

private:
    T* m_ptr;
};

} // namespace internal
} // namespace qen
