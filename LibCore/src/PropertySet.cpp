/*
 * Keeps key and value pairs in sets tagged with a class type, and gathers such sets in collections
 * that hold them by counted reference. Copying a collection makes a new set for each entry, so
 * changing a set in the copy leaves the original's alone, whereas addPropertySet() shares the set
 * it is given. Lookups by type go through findOfType(), which counts matching sets in the order
 * they were added.
 */
#include "wvk/PropertySet.h"

#include "wvk/Assert.h"

namespace wvk {

PropertySet::PropertySet(const String& classType) : m_classType(classType) {}

PropertySet::PropertySet(const PropertySet& other)
    : Object(), m_classType(other.m_classType), m_propertyMap(other.m_propertyMap) {}

PropertySet& PropertySet::operator=(const PropertySet& other) {
    m_classType = other.m_classType;
    if (this != &other) m_propertyMap = other.m_propertyMap;
    return *this;
}

PropertySet::~PropertySet() = default;

bool PropertySet::contains(const String& key) const {
    return m_propertyMap.find(key) != m_propertyMap.end();
}

// A missing key gives a default Variant; contains() tells that apart from a key stored with such a
// value.
Variant PropertySet::value(const String& key) const {
    const auto it = m_propertyMap.find(key);
    return it != m_propertyMap.end() ? it->second : Variant();
}

void PropertySet::setValue(const String& key, const Variant& value) {
    m_propertyMap[key] = value;
}

// Walks the map just as allValues() does, so as long as the set is unchanged, entry i of one list
// belongs to entry i of the other.
std::vector<String> PropertySet::allKeys() const {
    std::vector<String> keys;
    keys.reserve(m_propertyMap.size());
    for (const auto& entry : m_propertyMap) keys.push_back(entry.first);
    return keys;
}

std::vector<Variant> PropertySet::allValues() const {
    std::vector<Variant> values;
    values.reserve(m_propertyMap.size());
    for (const auto& entry : m_propertyMap) values.push_back(entry.second);
    return values;
}

bool PropertySet::operator==(const PropertySet& other) const {
    if (m_classType != other.m_classType) return false;
    if (m_propertyMap.size() != other.m_propertyMap.size()) return false;
    // Walking both maps in step relies on equal keys coming in the same order. The size check
    // above keeps b from passing its end.
    auto a = m_propertyMap.begin();
    auto b = other.m_propertyMap.begin();
    for (; a != m_propertyMap.end(); ++a, ++b) {
        if (a->first != b->first || !(a->second == b->second)) return false;
    }
    return true;
}

PropertySetCollection::PropertySetCollection() = default;

PropertySetCollection::PropertySetCollection(const PropertySetCollection& other) : Object() {
    m_propertySets.reserve(other.m_propertySets.size());
    for (const ref<PropertySet>& setToCopy : other.m_propertySets) {
        WVK_ASSERT_TEXT(setToCopy.notNull(), "setToCopy");
        if (setToCopy.notNull()) m_propertySets.push_back(new PropertySet(*setToCopy));
    }
}

PropertySetCollection::~PropertySetCollection() = default;

PropertySet* PropertySetCollection::propertySet(size_t index) {
    // The const overload does the lookup; casting the result is sound because this object is
    // itself not const.
    return const_cast<PropertySet*>(static_cast<const PropertySetCollection*>(this)->propertySet(index));
}

// The index runs over sets of all types, unlike the one propertySetOfType() takes.
const PropertySet* PropertySetCollection::propertySet(size_t index) const {
    WVK_ASSERT_TEXT(index < m_propertySets.size(), "index < m_propertySets.size()");
    return index < m_propertySets.size() ? m_propertySets[index].p() : nullptr;
}

size_t PropertySetCollection::countOfType(const String& classType) const {
    size_t n = 0;
    for (const ref<PropertySet>& set : m_propertySets) {
        if (set->classType() == classType) ++n;
    }
    return n;
}

// The index counts sets of this type alone: in a collection of types A, B, A, index 1 of type A
// finds the third entry. Null means there are too few.
const PropertySet* PropertySetCollection::findOfType(const String& classType, size_t index) const {
    size_t n = 0;
    for (const ref<PropertySet>& set : m_propertySets) {
        if (set->classType() == classType) {
            if (n == index) return set.p();
            ++n;
        }
    }
    return nullptr;
}

PropertySet* PropertySetCollection::propertySetOfType(const String& classType, size_t index) {
    return const_cast<PropertySet*>(
        static_cast<const PropertySetCollection*>(this)->propertySetOfType(classType, index));
}

const PropertySet* PropertySetCollection::propertySetOfType(const String& classType, size_t index) const {
    const PropertySet* set = findOfType(classType, index);
    // Here a missing set is reported as an error, while firstPropertySetOfType() treats it as an
    // ordinary answer and quietly returns null.
    if (!set) WVK_FAIL_MSG("Specified index is of of range");
    return set;
}

PropertySet* PropertySetCollection::firstPropertySetOfType(const String& classType) {
    return const_cast<PropertySet*>(findOfType(classType, 0));
}

const PropertySet* PropertySetCollection::firstPropertySetOfType(const String& classType) const {
    return findOfType(classType, 0);
}

void PropertySetCollection::addPropertySet(PropertySet* propertySet) {
    WVK_ASSERT_TEXT(propertySet, "propertySet");
    // The searches and the copy rely on every entry being a set.
    if (propertySet) m_propertySets.push_back(propertySet);
}

} // namespace wvk
