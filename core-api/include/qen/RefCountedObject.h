#pragma once

#include "qen/AtomicCounter.h"
#include "qen/CoreExport.h"

namespace qen {

// Base of every shared public object. Created with count 0; the release()
// that brings the count to 0 deletes the object. Any other way of destroying
// it (delete, stack or member object) is reported as a failed check.
class QEN_CORE_EXPORT RefCountedObject {
public:
    RefCountedObject();
    // A copy is a new object: it starts unreferenced, and assignment copies
    // no count, so owners of either object are not disturbed.
    RefCountedObject(const RefCountedObject& other);
    RefCountedObject& operator=(const RefCountedObject& other);
    virtual ~RefCountedObject();

    int addRef() const;
    int release() const;
    int refCount() const;
    // Hands an object back unreferenced to a fresh owner; does not delete it.
    void setRefCountZero() const;

private:
    mutable AtomicCounter m_refCount;
};

} // namespace qen
