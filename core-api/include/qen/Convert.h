#pragma once

#include "qen/CoreExport.h"

#include <string>

// The framework types are only declared here: applications never need them.
// The functions that take or return them are for the format library, which
// includes the framework headers itself.
namespace wvk {
class String;
}

namespace qen {

class Str;

// Where the public value types meet the framework's.
class QEN_CORE_EXPORT Convert {
public:
    static Str toStr(const wvk::String& str);
    static wvk::String toWvkString(const Str& str);

    // Multibyte text under the current C locale's LC_CTYPE; a character the
    // locale cannot represent ends the text.
    static std::string toStdString(const std::wstring& str);
    // One wide character per byte, the byte taken as signed char.
    static std::wstring toStdWString(const std::string& str);
    // The character widened as a wide stream of the global locale widens it.
    static wchar_t toWChar(char ch);
};

} // namespace qen
