#pragma once

// Texts a caller gives that go into an XML document of the archive (names,
// descriptions, attributes, case properties) must hold only characters that
// XML 1.0 can carry. They are refused where they are given, so that nothing
// fails later when the documents are written.

#include "qen/Str.h"
#include "wvk/String.h"

#include <set>
#include <string>

namespace wvk {
class PropertySetCollection;
}

namespace qen {
namespace kwfx {

// A byte of 8-bit text that is not UTF-8 arrives as its sign-extended value
// (0xE9 as 0xFFFFFFE9), which no character has.
bool isUndecodedByte(wchar_t c);
// How a log names a character: "byte 0xE9" for such a byte, else "U+0001".
::wvk::String characterCode(wchar_t c);

// True when XML can carry every character of the text. Otherwise logs
// "<what> holds a character that XML cannot carry (U+<code> at position
// <n>)." (for an undecoded byte: "<what> holds a byte that is not UTF-8
// (byte 0x<hex> at position <n>).") and gives false.
bool checkXmlText(const Str& text, const char* what);

// Texts of a collection read from the archive that hold control characters
// (earlier versions wrote them as references): the XML printer writes them
// back as they were read.
using TextsAsRead = std::set<std::wstring>;

// The same for every text of a collection that its document holds: class
// types, keys and string values, arrays included. A text found in asRead
// passes when the characters XML cannot carry in it are control characters
// but NUL.
bool checkXmlTexts(const ::wvk::PropertySetCollection& collection, const TextsAsRead* asRead = nullptr);

// The levels a property value may take in its document: the value element
// and each array around it. The XML reader reads MaxNestingDepth levels,
// of which "KWFxProperties", "PropertySetCollection" and "PropertySet" take
// three.
constexpr size_t kPropertyLevels = 253;

// True when every value of the collection takes at most kPropertyLevels
// levels (only valid array items are written, so only they count).
// Otherwise logs "Property <class>::<key> is nested <n> levels deep; the
// archive reads back at most 253." for the first such value and gives false.
bool checkXmlNesting(const ::wvk::PropertySetCollection& collection);

// What a case's properties document must pass: checkXmlNesting, then
// checkXmlTexts.
bool checkXmlProperties(const ::wvk::PropertySetCollection& collection, const TextsAsRead* asRead);

// Adds to asRead every text of a collection read from the archive that holds
// a control character but NUL, and no other character XML cannot carry.
void collectTextsAsRead(const ::wvk::PropertySetCollection& collection, TextsAsRead* asRead);

} // namespace kwfx
} // namespace qen
