#pragma once

#include "wvk/AtomicCounter.h"

namespace wvk {

// Intrusive reference-counted base of every shared framework object.
// Created with count 0; deleted by the release that brings the count to 0.
class Object {
public:
    Object() : m_refCount(0) {}
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int addRef() const { return ++m_refCount; }
    int release() const {
        const int count = --m_refCount;
        if (count == 0) delete this;
        return count;
    }
    int refCount() const { return m_refCount; }

private:
    mutable AtomicCounter m_refCount;
};

// Smart pointer holding one reference to a wvk::Object.
template <typename T>
class ref {
public:
    ref(T* object = nullptr) : m_object(object) {
        if (m_object) m_object->addRef();
    }
    ref(const ref& other) : m_object(other.m_object) {
        if (m_object) m_object->addRef();
    }
    template <typename U>
    ref(const ref<U>& other) : m_object(other.p()) {
        if (m_object) m_object->addRef();
    }
    ~ref() {
        if (m_object) m_object->release();
    }

    // The new object is taken before the old one is released, so
    // assigning the object already held is safe.
    ref& operator=(T* object) {
        if (object) object->addRef();
        T* old = m_object;
        m_object = object;
        if (old) old->release();
        return *this;
    }
    ref& operator=(const ref& other) { return *this = other.m_object; }

    T* p() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    bool notNull() const { return m_object != nullptr; }
    bool isNull() const { return m_object == nullptr; }

private:
    T* m_object;
};

} // namespace wvk
