#pragma once

// The case property schema: which property-set classes a case may carry,
// which keys each class knows, their value types, documented defaults and
// legal values. Used to validate a case's properties and to write the
// schema's documentation page. Internal to the format library.

#include "wvk/PropertySet.h"
#include "wvk/String.h"
#include "wvk/Variant.h"

#include <cstddef>
#include <fstream>
#include <iosfwd>
#include <vector>

struct KWDateTime;

// A read-only view of a constant table.
template <typename T>
class KWFxConstRange {
public:
    constexpr KWFxConstRange() : m_data(nullptr), m_size(0) {}
    constexpr KWFxConstRange(const T* data, size_t size) : m_data(data), m_size(size) {}
    template <size_t N>
    constexpr KWFxConstRange(const T (&data)[N]) : m_data(data), m_size(N) {}

    constexpr const T* begin() const { return m_data; }
    constexpr const T* end() const { return m_data + m_size; }
    constexpr size_t size() const { return m_size; }
    constexpr const T& operator[](size_t i) const { return m_data[i]; }

private:
    const T* m_data;
    size_t m_size;
};

// One property of one class. The texts are static constants that the
// descriptor only refers to; none is null (absent ones are empty).
class KWFxPropertyDescriptor {
public:
    constexpr KWFxPropertyDescriptor(const char* name, int type, const char* defaultValue, const char* legalValues,
                                     const char* description, bool hidden)
        : m_name(name), m_type(type), m_defaultValue(defaultValue), m_legalValues(legalValues),
          m_description(description), m_hidden(hidden) {}

    constexpr const char* name() const { return m_name; }
    // A wvk::Variant::Type code from INT to ARRAY.
    constexpr int type() const { return m_type; }
    constexpr const char* defaultValue() const { return m_defaultValue; }
    // "word, word, ..."; checked against STRING values only.
    constexpr const char* legalValues() const { return m_legalValues; }
    // May hold HTML entities, kept as they stand.
    constexpr const char* description() const { return m_description; }
    // Left out of the documentation page; validated like every other one.
    constexpr bool isHidden() const { return m_hidden; }

private:
    const char* m_name;
    int m_type;
    const char* m_defaultValue;
    const char* m_legalValues;
    const char* m_description;
    bool m_hidden;
};

// One property-set class: the class type a set carries, its description and
// its descriptors in their documented order.
class KWFxPropertyClass {
public:
    template <size_t N>
    constexpr KWFxPropertyClass(const char* name, const char* description,
                                const KWFxPropertyDescriptor (&descriptors)[N])
        : m_name(name), m_description(description), m_descriptors(descriptors) {}

    constexpr const char* name() const { return m_name; }
    constexpr const char* description() const { return m_description; }
    constexpr KWFxConstRange<KWFxPropertyDescriptor> descriptors() const { return m_descriptors; }

private:
    const char* m_name;
    const char* m_description;
    KWFxConstRange<KWFxPropertyDescriptor> m_descriptors;
};

namespace KWFxPropertySchema {

// The 22 classes in table order (the order in which class types are
// matched). Constant data: complete before any code runs, never changed.
KWFxConstRange<KWFxPropertyClass> classes();

// The class whose name equals the class type exactly; null when none does.
const KWFxPropertyClass* findClass(const wvk::String& classType);

// True when every set of the collection belongs to a class and every key of
// it is a property of that class with the right type (and, for texts with
// legal values, one of them). Each problem appends one message to the list
// (when given) and the walk goes on. Null entries are skipped; a null
// collection is refused with false.
bool validate(const wvk::PropertySetCollection* collection, std::vector<wvk::String>* messages);
// The key checks of one set against its class; a null set has no keys.
bool validatePropertySet(const wvk::PropertySet* propertySet, const KWFxPropertyClass& propertyClass,
                         std::vector<wvk::String>* messages);

// Writes the HTML documentation page of the schema to the file (UTF-8
// name). False when the file cannot be opened (nothing is created) or a
// write fails.
bool writeHtmlDocumentationFile(const wvk::String& fileName);
// Opens the stream on the file and writes the page dated now (local time).
bool writeHtmlDocumentation(std::ofstream& stream, const wvk::String& fileName);
// The whole page with the given date in its footer.
void writeHtmlPage(std::ostream& stream, const KWDateTime& updated);
void writeHtmlStyle(std::ostream& stream);
void writeHtmlClassTable(std::ostream& stream, const char* className, const char* classDescription,
                         const KWFxPropertyDescriptor* descriptors, size_t count);
// The line as 8-bit text ("?" for what does not fit), a line break, a flush.
void writeHtmlLine(std::ostream& stream, const wvk::String& line);

} // namespace KWFxPropertySchema
