#pragma once

namespace qen {

// Smart pointer holding one reference to a RefCountedObject (or subclass).
template <typename T>
class PtrRef {
public:
    typedef T* PtrRef::*unspecified_bool_type;

    PtrRef(T* object = nullptr) : m_object(object) {
        if (m_object) m_object->addRef();
    }
    PtrRef(const PtrRef& other) : m_object(other.m_object) {
        if (m_object) m_object->addRef();
    }
    ~PtrRef() {
        if (m_object) m_object->release();
        m_object = nullptr;
    }

    // Copy-then-swap: the new object gains its reference before the old one
    // is released, so assigning the object already held is safe.
    PtrRef& operator=(T* object) {
        PtrRef tmp(object);
        swap(tmp);
        return *this;
    }
    PtrRef& operator=(PtrRef other) {
        swap(other);
        return *this;
    }

    T* operator->() { return m_object; }
    const T* operator->() const { return m_object; }
    T& operator*() { return *m_object; }
    const T& operator*() const { return *m_object; }
    T* get() { return m_object; }
    const T* get() const { return m_object; }

    bool operator<(const PtrRef& other) const { return m_object < other.m_object; }

    void swap(PtrRef& other) {
        T* tmp = m_object;
        m_object = other.m_object;
        other.m_object = tmp;
    }

    // Gives up the pointer without releasing it: the caller takes over the reference.
    T* detach() {
        T* object = m_object;
        m_object = nullptr;
        return object;
    }

    operator unspecified_bool_type() const { return m_object ? &PtrRef::m_object : nullptr; }

private:
    T* m_object;
};

} // namespace qen
