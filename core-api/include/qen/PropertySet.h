#pragma once

#include "qen/CoreExport.h"
#include "qen/PimplPointerHolder.h"
#include "qen/RefCountedObject.h"
#include "qen/Str.h"
#include "qen/Variant.h"

#include <cstddef>
#include <vector>

namespace qen {

class PropertySetPrivate;
class PropertySetCollectionPrivate;

// A class type and values by key, in key order.
class QEN_CORE_EXPORT PropertySet : public RefCountedObject {
public:
    explicit PropertySet(const Str& classType);
    PropertySet(const PropertySet& other);
    PropertySet& operator=(const PropertySet& other);
    ~PropertySet() override;

    Str classType() const;
    // An INVALID variant for an absent key.
    Variant value(const Str& key) const;
    void setValue(const Str& key, Variant value);
    std::vector<Str> allKeys() const;
    // In key order: element i belongs to key i of allKeys().
    std::vector<Variant> allValues() const;

    bool operator==(const PropertySet& other) const;
    bool operator!=(const PropertySet& other) const;

private:
    friend class PropertySetCollection;
    // Converts through the private data: memory running out there throws
    // instead of giving a part of the set.
    friend class PropertyConvert;
    internal::PimplPointerHolder<PropertySetPrivate> m_pimpl;
};

// An ordered list of property sets, each entry holding one reference.
// Copies are deep: no set is shared between two collections by copying.
class QEN_CORE_EXPORT PropertySetCollection : public RefCountedObject {
public:
    PropertySetCollection();
    PropertySetCollection(const PropertySetCollection& other);
    PropertySetCollection& operator=(const PropertySetCollection& other);
    ~PropertySetCollection() override;

    size_t count() const;
    // Null for an index at or beyond count().
    PropertySet* propertySet(size_t index);
    const PropertySet* propertySet(size_t index) const;
    size_t countOfType(const Str& classType) const;
    // The index-th set of that class type in list order, or null.
    PropertySet* propertySetOfType(const Str& classType, size_t index);
    const PropertySet* propertySetOfType(const Str& classType, size_t index) const;
    // Takes one reference; a null pointer is not added.
    void addPropertySet(PropertySet* propertySet);

private:
    internal::PimplPointerHolder<PropertySetCollectionPrivate> m_pimpl;
};

} // namespace qen
