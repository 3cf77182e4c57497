#pragma once

// The database's set of loaded objects (geometries, results, states) that
// must be read or computed again before they are used: ordered by address,
// without repeats; every member holds one reference, which leaving the set
// releases (deleting the object when nothing else holds it).

#include "KWRefCountClass.h"

#include <set>

class KWStaleObjectSet {
public:
    KWStaleObjectSet() {}
    ~KWStaleObjectSet() { Clear(); }
    KWStaleObjectSet(const KWStaleObjectSet&) = delete;
    KWStaleObjectSet& operator=(const KWStaleObjectSet&) = delete;

    // False for null or a member.
    bool Insert(KWRefCountClass* object)
    {
        if (!object || !m_objects.insert(object).second)
            return false;
        object->AddRef();
        return true;
    }
    // False when the object is no member.
    bool Erase(KWRefCountClass* object)
    {
        if (!object || m_objects.erase(object) == 0)
            return false;
        object->Release();
        return true;
    }
    bool Contains(const KWRefCountClass* object) const
    {
        return object && m_objects.count(const_cast<KWRefCountClass*>(object)) != 0;
    }
    void Clear()
    {
        // Emptied first, so that a release reaching back finds it consistent.
        std::set<KWRefCountClass*> objects;
        objects.swap(m_objects);
        for (KWRefCountClass* object : objects)
            object->Release();
    }
    int GetSize() const { return static_cast<int>(m_objects.size()); }
    bool IsEmpty() const { return m_objects.empty(); }
    const std::set<KWRefCountClass*>& GetObjects() const { return m_objects; }

private:
    std::set<KWRefCountClass*> m_objects;
};
