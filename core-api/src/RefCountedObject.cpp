#include "qen/RefCountedObject.h"

#include "wvk/Assert.h"

#include <exception>

namespace qen {

RefCountedObject::RefCountedObject() : m_refCount(0) {}

RefCountedObject::RefCountedObject(const RefCountedObject&) : m_refCount(0) {}

RefCountedObject& RefCountedObject::operator=(const RefCountedObject&) {
    return *this;
}

RefCountedObject::~RefCountedObject() {
    // A derived constructor that threw unwinds through here: that object
    // never had an owner, and a second report would end in std::terminate.
    if (std::uncaught_exceptions() > 0) return;
    WVK_ASSERT_MSG(m_refCount == -9999, "Destructor being invoked directly on reference counted object.");
}

int RefCountedObject::addRef() const {
    return ++m_refCount;
}

int RefCountedObject::release() const {
    // Only the caller whose own decrement reached 0 deletes.
    const int count = --m_refCount;
    if (count != 0) return count;
    // Marks the deletion as started by release(); the destructor checks it.
    m_refCount.setCount(-9999);
    delete this;
    return 0;
}

int RefCountedObject::refCount() const {
    return m_refCount;
}

void RefCountedObject::setRefCountZero() const {
    m_refCount.setCount(0);
}

} // namespace qen
