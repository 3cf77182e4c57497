#pragma once

// Intrusive, atomically counted base of the shared kernel objects. A new
// object has a count of 0: its first holder calls AddRef, and the Release that
// brings the count back to 0 deletes it. An object nobody ever referenced is
// deleted by its creator.

#include "KWTypes.h"
#include "wvk/AtomicCounter.h"

class KWRefCountClass {
public:
    KWRefCountClass() : m_refCount(0) {}
    // A copy is a new object: it starts without holders, and assignment
    // leaves each object's own count alone.
    KWRefCountClass(const KWRefCountClass&) : m_refCount(0) {}
    KWRefCountClass& operator=(const KWRefCountClass&) { return *this; }
    virtual ~KWRefCountClass();

    KWint AddRef() { return ++m_refCount; }
    // Returns the count the decrement left (advisory under concurrency), or 0
    // once the object is deleted.
    KWint Release();
    KWint GetRefCount() const { return m_refCount; }

    static KWint SafeAddRef(KWRefCountClass* object) { return object ? object->AddRef() : 0; }
    static KWint SafeRelease(KWRefCountClass* object) { return object ? object->Release() : 0; }
    static KWint SafeGetRefCount(KWRefCountClass* object) { return object ? object->GetRefCount() : 0; }

private:
    wvk::AtomicCounter m_refCount;
};
