#include "qen/Convert.h"

#include "CoreMemory_p.h"
#include "StrPrivate.h"
#include "qen/Str.h"
#include "wvk/String.h"

#include <cstdlib>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

namespace qen {

std::string Convert::toStdString(const std::wstring& str) {
    // Four bytes hold any Unicode character in UTF-8; the extra zero byte
    // keeps the buffer terminated whatever wcstombs writes.
    return guardMemory(std::string(), [&] {
        if (str.size() > (std::vector<char>().max_size() - 1) / 4) throw std::length_error("text too long");
        const size_t n = 4 * str.size();
        std::vector<char> buffer(n + 1, '\0');
        std::wcstombs(buffer.data(), str.c_str(), n);
        return std::string(buffer.data());
    });
}

std::wstring Convert::toStdWString(const std::string& str) {
    return guardMemory(std::wstring(), [&] {
        std::wstring result;
        result.reserve(str.size());
        for (char c : str) result.push_back(static_cast<wchar_t>(static_cast<signed char>(c)));
        return result;
    });
}

wchar_t Convert::toWChar(char ch) {
    // What a fresh wide string stream does with the character: widen it by
    // the ctype facet of the global locale. A byte the locale cannot widen
    // comes out as WEOF, which the stream does not store: its text stays
    // empty and the answer is 0.
    typedef std::char_traits<wchar_t> Traits;
    const wchar_t wide = std::use_facet<std::ctype<wchar_t>>(std::locale()).widen(ch);
    return Traits::eq_int_type(Traits::to_int_type(wide), Traits::eof()) ? L'\0' : wide;
}

} // namespace qen
