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
    explicit PimplPointerHolder(T* object = nullptr) : m_object(object) {}
    ~PimplPointerHolder() {
        static_assert(sizeof(T) > 0, "private class must be complete where the owner is destroyed");
        delete m_object;
    }
    PimplPointerHolder(const PimplPointerHolder&) = delete;
    PimplPointerHolder& operator=(const PimplPointerHolder&) = delete;

    T* get() { return m_object; }
    const T* get() const { return m_object; }
    T* operator->() { return m_object; }
    const T* operator->() const { return m_object; }
    T& operator*() { return *m_object; }
    const T& operator*() const { return *m_object; }

    void reset(T* object = nullptr) {
        if (object == m_object) return;
        T* old = m_object;
        m_object = object;
        delete old;
    }
    void swap(PimplPointerHolder& other) {
        T* tmp = m_object;
        m_object = other.m_object;
        other.m_object = tmp;
    }

private:
    T* m_object;
};

} // namespace internal
} // namespace qen
