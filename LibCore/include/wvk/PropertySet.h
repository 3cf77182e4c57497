#pragma once

#include "wvk/Object.h"
#include "wvk/String.h"
#include "wvk/Variant.h"

#include <cstddef>
#include <map>
#include <vector>

namespace wvk {

// A class type and a map from key to value, ordered by key. Keys are never
// removed.
class PropertySet : public Object {
public:
    explicit PropertySet(const String& classType);
    PropertySet(const PropertySet& other);
    PropertySet& operator=(const PropertySet& other);
    ~PropertySet() override;

    String classType() const { return m_classType; }
    bool isEmpty() const { return m_propertyMap.empty(); }
    bool contains(const String& key) const;
    // An INVALID variant for an absent key.
    Variant value(const String& key) const;
    void setValue(const String& key, const Variant& value);
    std::vector<String> allKeys() const;
    // In key order: element i belongs to key i of allKeys().
    std::vector<Variant> allValues() const;

    bool operator==(const PropertySet& other) const;

private:
    String m_classType;
    std::map<String, Variant> m_propertyMap;
};

// An ordered list of property sets, searchable by class type. Each entry
// holds one reference; only grows.
class PropertySetCollection : public Object {
public:
    PropertySetCollection();
    // Deep: the copy holds new sets with equal contents.
    PropertySetCollection(const PropertySetCollection& other);
    PropertySetCollection& operator=(const PropertySetCollection&) = delete;
    ~PropertySetCollection() override;

    size_t count() const { return m_propertySets.size(); }
    // Null, after a report, for an index at or beyond count().
    PropertySet* propertySet(size_t index);
    const PropertySet* propertySet(size_t index) const;
    size_t countOfType(const String& classType) const;
    // The index-th set of that class type in list order; null, after a
    // report, when there is none.
    PropertySet* propertySetOfType(const String& classType, size_t index);
    const PropertySet* propertySetOfType(const String& classType, size_t index) const;
    // Null when there is none; no report.
    PropertySet* firstPropertySetOfType(const String& classType);
    const PropertySet* firstPropertySetOfType(const String& classType) const;
    // A null set is reported and not added.
    void addPropertySet(PropertySet* propertySet);

private:
    const PropertySet* findOfType(const String& classType, size_t index) const;

    std::vector<ref<PropertySet>> m_propertySets;
};

} // namespace wvk
