#include "qen/PropertySet.h"

#include "CoreMemory_p.h"
#include "PropertySetPrivate.h"

#include "qen/PtrRef.h"

#include <map>
#include <string>

namespace qen {

class PropertySetCollectionPrivate {
public:
    std::vector<PtrRef<PropertySet>> m_sets;
};

PropertySet::PropertySet(const Str& classType) : m_pimpl(new PropertySetPrivate) {
    m_pimpl->m_classType = classType.toStdWString();
}

// Copies as any constructor does: memory running out throws.
PropertySet::PropertySet(const PropertySet& other)
    : RefCountedObject(), m_pimpl(new PropertySetPrivate(*other.m_pimpl)) {}

PropertySet& PropertySet::operator=(const PropertySet& other) {
    if (this == &other) return *this;
    // Copied aside and swapped in: memory running out keeps the earlier
    // set (logged).
    guardMemory([&] {
        std::wstring classType = other.m_pimpl->m_classType;
        std::map<std::wstring, Variant> values = other.m_pimpl->m_values;
        m_pimpl->m_classType.swap(classType);
        m_pimpl->m_values.swap(values);
    });
    return *this;
}

PropertySet::~PropertySet() = default;

Str PropertySet::classType() const {
    return guardMemory(Str(), [&] { return Str(m_pimpl->m_classType); });
}

Variant PropertySet::value(const Str& key) const {
    return guardMemory(Variant(), [&] {
        const auto it = m_pimpl->m_values.find(key.toStdWString());
        return it != m_pimpl->m_values.end() ? it->second : Variant();
    });
}

void PropertySet::setValue(const Str& key, Variant value) {
    // A new key's entry is made whole before it joins the map, and an
    // assigned value is copied before it is swapped in: memory running out
    // keeps the earlier set (logged).
    guardMemory([&] {
        std::wstring k = key.toStdWString();
        const auto it = m_pimpl->m_values.find(k);
        if (it != m_pimpl->m_values.end()) {
            it->second = value;
        } else {
            m_pimpl->m_values.emplace(std::move(k), value);
        }
    });
}

std::vector<Str> PropertySet::allKeys() const {
    return guardMemory(std::vector<Str>(), [&] {
        std::vector<Str> keys;
        keys.reserve(m_pimpl->m_values.size());
        for (const auto& entry : m_pimpl->m_values) keys.emplace_back(entry.first);
        return keys;
    });
}

std::vector<Variant> PropertySet::allValues() const {
    return guardMemory(std::vector<Variant>(), [&] {
        std::vector<Variant> values;
        values.reserve(m_pimpl->m_values.size());
        for (const auto& entry : m_pimpl->m_values) values.push_back(entry.second);
        return values;
    });
}

bool PropertySet::operator==(const PropertySet& other) const {
    return m_pimpl->m_classType == other.m_pimpl->m_classType && m_pimpl->m_values == other.m_pimpl->m_values;
}

bool PropertySet::operator!=(const PropertySet& other) const {
    return !(*this == other);
}

PropertySetCollection::PropertySetCollection() : m_pimpl(new PropertySetCollectionPrivate) {}

PropertySetCollection::PropertySetCollection(const PropertySetCollection& other)
    : RefCountedObject(), m_pimpl(new PropertySetCollectionPrivate) {
    *this = other;
}

PropertySetCollection& PropertySetCollection::operator=(const PropertySetCollection& other) {
    if (this == &other) return *this;
    // Copied aside and swapped in: memory running out keeps the earlier
    // sets (logged).
    guardMemory([&] {
        std::vector<PtrRef<PropertySet>> copies;
        copies.reserve(other.m_pimpl->m_sets.size());
        for (const PtrRef<PropertySet>& set : other.m_pimpl->m_sets) {
            copies.emplace_back(new PropertySet(*set));
        }
        m_pimpl->m_sets.swap(copies);
    });
    return *this;
}

PropertySetCollection::~PropertySetCollection() = default;

size_t PropertySetCollection::count() const {
    return m_pimpl->m_sets.size();
}

PropertySet* PropertySetCollection::propertySet(size_t index) {
    return index < m_pimpl->m_sets.size() ? m_pimpl->m_sets[index].get() : nullptr;
}

const PropertySet* PropertySetCollection::propertySet(size_t index) const {
    return index < m_pimpl->m_sets.size() ? m_pimpl->m_sets[index].get() : nullptr;
}

size_t PropertySetCollection::countOfType(const Str& classType) const {
    const std::wstring type = classType.toStdWString();
    size_t n = 0;
    for (const PtrRef<PropertySet>& set : m_pimpl->m_sets) {
        if (set->m_pimpl->m_classType == type) ++n;
    }
    return n;
}

PropertySet* PropertySetCollection::propertySetOfType(const Str& classType, size_t index) {
    return const_cast<PropertySet*>(
        static_cast<const PropertySetCollection*>(this)->propertySetOfType(classType, index));
}

const PropertySet* PropertySetCollection::propertySetOfType(const Str& classType, size_t index) const {
    const std::wstring type = classType.toStdWString();
    size_t n = 0;
    for (const PtrRef<PropertySet>& set : m_pimpl->m_sets) {
        if (set->m_pimpl->m_classType == type) {
            if (n == index) return set.get();
            ++n;
        }
    }
    return nullptr;
}

void PropertySetCollection::addPropertySet(PropertySet* propertySet) {
    // Every other operation relies on each entry being a set.
    // Held first: when the collection cannot grow (logged), the reference
    // is dropped as the collection would have dropped it.
    if (!propertySet) return;
    PtrRef<PropertySet> held(propertySet);
    guardMemory([&] { m_pimpl->m_sets.push_back(held); });
}

} // namespace qen
