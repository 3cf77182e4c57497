#include "XmlText_p.h"

#include "KWFxLog_p.h"
#include "wvk/PropertySet.h"
#include "wvk/Variant.h"
#include "wvk/XmlDocument.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace qen {
namespace kwfx {

namespace {

// Only the offending character and its place are logged, never the text.
bool check(const wchar_t* text, size_t size, const ::wvk::String& what) {
    const size_t position = ::wvk::String::firstNonXmlChar(text, size);
    if (position == ::wvk::String::npos) return true;
    const char* message = isUndecodedByte(text[position])
                              ? "%1 holds a byte that is not UTF-8 (%2 at position %3)."
                              : "%1 holds a character that XML cannot carry (%2 at position %3).";
    QEN_KWFX_LOG_ERROR(::wvk::String(message)
                           .arg(what, 0, L' ')
                           .arg(characterCode(text[position]), 0, L' ')
                           .arg(static_cast<uint64_t>(position), 0, L' '));
    return false;
}

bool check(const ::wvk::String& text, const char* what) {
    return check(text.c_str(), text.size(), ::wvk::String(what));
}

} // namespace

bool isUndecodedByte(wchar_t c) {
    const uint32_t code = static_cast<uint32_t>(c);
    return code >= 0xFFFFFF80u;
}

::wvk::String characterCode(wchar_t c) {
    const uint32_t code = static_cast<uint32_t>(c);
    char text[24];
    if (isUndecodedByte(c))
        std::snprintf(text, sizeof(text), "byte 0x%02X", static_cast<unsigned>(code & 0xFFu));
    else
        std::snprintf(text, sizeof(text), "U+%04X", static_cast<unsigned>(code));
    return ::wvk::String(text);
}

bool checkXmlText(const Str& text, const char* what) {
    return check(text.c_str(), text.size(), ::wvk::String(what));
}

namespace {

// Calls onSet(set) for every property set of the collection and
// onValue(set, key, value) for every value its document holds (values
// without a type are not written, nor their keys), until one gives false.
template <class OnSet, class OnValue>
bool eachValue(const ::wvk::PropertySetCollection& collection, OnSet onSet, OnValue onValue) {
    for (size_t i = 0; i < collection.count(); ++i) {
        const ::wvk::PropertySet* set = collection.propertySet(i);
        if (!set) continue;
        if (!onSet(*set)) return false;
        const std::vector<::wvk::String> keys = set->allKeys();
        const std::vector<::wvk::Variant> values = set->allValues();
        for (size_t k = 0; k < keys.size() && k < values.size(); ++k)
            if (values[k].isValid() && !onValue(*set, keys[k], values[k])) return false;
    }
    return true;
}

// Calls visit(text, what) for every text of the collection that its
// document holds, until one gives false.
template <class Visit>
bool eachText(const ::wvk::PropertySetCollection& collection, Visit visit) {
    return eachValue(
        collection, [&](const ::wvk::PropertySet& set) { return visit(set.classType(), "Property set class type"); },
        [&](const ::wvk::PropertySet&, const ::wvk::String& key, const ::wvk::Variant& top) {
            if (!visit(key, "Property key")) return false;
            // Arrays nest without a limit in memory: walked without recursion
            // and without copies.
            std::vector<const ::wvk::Variant*> pending(1, &top);
            while (!pending.empty()) {
                const ::wvk::Variant& value = *pending.back();
                pending.pop_back();
                if (value.type() == ::wvk::Variant::STRING) {
                    if (!visit(value.getString(), "Property value")) return false;
                } else if (value.type() == ::wvk::Variant::ARRAY) {
                    for (const ::wvk::Variant& item : value.arrayItems()) pending.push_back(&item);
                }
            }
            return true;
        });
}

// The XML printer writes these as references and they read back as they
// were; NUL would read back cut there.
bool onlyControlCharactersUnfit(const ::wvk::String& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint32_t code = static_cast<uint32_t>(text[i]);
        if (!::wvk::String::isXmlChar(code) && (code == 0 || code >= 0x20)) return false;
    }
    return true;
}

} // namespace

bool checkXmlTexts(const ::wvk::PropertySetCollection& collection, const TextsAsRead* asRead) {
    return eachText(collection, [asRead](const ::wvk::String& text, const char* what) {
        if (text.firstNonXmlChar() == ::wvk::String::npos) return true;
        if (asRead && onlyControlCharactersUnfit(text) && asRead->count(std::wstring(text.c_str(), text.size())) != 0)
            return true;
        return check(text, what);
    });
}

static_assert(kPropertyLevels + 3 == static_cast<size_t>(::wvk::XmlDocument::MaxNestingDepth),
              "a value's levels and the three above it fill what the reader reads");

namespace {

// The levels a value's element and the arrays around its items take.
// Walked with a list of open arrays: arrays nest without a limit in memory.
size_t levelsOf(const ::wvk::Variant& value) {
    struct Open {
        const std::vector<::wvk::Variant>* items;
        size_t next;
    };
    if (value.type() != ::wvk::Variant::ARRAY) return 1;
    size_t deepest = 1;
    std::vector<Open> open(1, Open{&value.arrayItems(), 0});
    while (!open.empty()) {
        Open& array = open.back();
        if (array.next == array.items->size()) {
            open.pop_back();
            continue;
        }
        const ::wvk::Variant& item = (*array.items)[array.next++];
        if (!item.isValid()) continue;
        const size_t level = open.size() + 1;
        if (level > deepest) deepest = level;
        if (item.type() == ::wvk::Variant::ARRAY) open.push_back(Open{&item.arrayItems(), 0});
    }
    return deepest;
}

} // namespace

bool checkXmlNesting(const ::wvk::PropertySetCollection& collection) {
    return eachValue(
        collection, [](const ::wvk::PropertySet&) { return true; },
        [](const ::wvk::PropertySet& set, const ::wvk::String& key, const ::wvk::Variant& value) {
            const size_t levels = levelsOf(value);
            if (levels <= kPropertyLevels) return true;
            // The numbers first: a name holding "%1" stays as it is.
            QEN_KWFX_LOG_ERROR(
                ::wvk::String("Property %3::%4 is nested %1 levels deep; the archive reads back at most %2.")
                    .arg(static_cast<uint64_t>(levels), 0, L' ')
                    .arg(static_cast<uint64_t>(kPropertyLevels), 0, L' ')
                    .arg(set.classType(), 0, L' ')
                    .arg(key, 0, L' '));
            return false;
        });
}

bool checkXmlProperties(const ::wvk::PropertySetCollection& collection, const TextsAsRead* asRead) {
    return checkXmlNesting(collection) && checkXmlTexts(collection, asRead);
}

void collectTextsAsRead(const ::wvk::PropertySetCollection& collection, TextsAsRead* asRead) {
    eachText(collection, [asRead](const ::wvk::String& text, const char*) {
        if (text.firstNonXmlChar() != ::wvk::String::npos && onlyControlCharactersUnfit(text))
            asRead->insert(std::wstring(text.c_str(), text.size()));
        return true;
    });
}

} // namespace kwfx
} // namespace qen
