#pragma once

#include "wvk/CharArray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wvk {

// The framework's text type: one wchar_t per character.
// 8-bit input is taken byte by byte as signed char (bytes above 0x7F become
// negative characters); 8-bit output maps everything outside 0-254 to '?'.
class String {
public:
    static constexpr size_t npos = std::wstring::npos;

    String();
    String(const char* str);
    String(const wchar_t* str);
    String(const std::string& str);
    String(const std::wstring& str);
    String(std::wstring&& str) noexcept;
    // Counted 8-bit text; len == npos reads up to the NUL.
    String(const char* str, size_t len);
    // One character, widened as a wide stream widens a char.
    explicit String(char c);
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(String other);
    void swap(String& other) noexcept;

    static String fromUtf8(const char* str);

    const wchar_t* c_str() const { return m_str.c_str(); }
    size_t size() const { return m_str.size(); }
    bool isEmpty() const { return m_str.empty(); }
    void resize(size_t n) { m_str.resize(n, L'\0'); }
    wchar_t& operator[](size_t i) { return m_str[i]; }
    const wchar_t& operator[](size_t i) const { return m_str[i]; }

    bool operator==(const String& other) const;
    bool operator!=(const String& other) const { return !(*this == other); }
    bool operator==(const wchar_t* other) const;
    bool operator!=(const wchar_t* other) const { return !(*this == other); }
    bool operator<(const String& other) const;
    String operator+(const String& other) const;
    String& operator+=(const String& other);

    size_t find(const String& str, size_t start = 0) const;
    size_t rfind(const String& str, size_t pos = npos) const;
    bool startsWith(const String& str) const;
    bool endsWith(const String& str) const;
    String subStr(size_t pos, size_t n = npos) const;
    // Replaces every occurrence in place; returns this string.
    String& replace(const String& before, const String& after);
    std::vector<String> split(const String& delimiters) const;

    String toLower() const;
    String toUpper() const;
    String trimmedLeft() const;
    String trimmedRight() const;
    String trimmed() const;
    String simplified() const;

    CharArray toLatin1() const;
    CharArray toAscii() const { return toLatin1(); }
    std::string toStdString() const;
    std::wstring toStdWString() const { return m_str; }
    CharArray toUtf8() const;

    // Whether XML 1.0 can carry the character: tab, LF, CR, U+0020-U+D7FF,
    // U+E000-U+FFFD and U+10000-U+10FFFF. The other C0 controls, U+FFFE,
    // U+FFFF, surrogates (a wide string holds no pairs: every one is
    // unpaired) and values beyond U+10FFFF make a document that no XML
    // parser reads, written raw or as a character reference.
    static bool isXmlChar(uint32_t code) {
        if (code < 0x20) return code == 0x09 || code == 0x0A || code == 0x0D;
        if (code < 0xD800) return true;
        if (code < 0xE000) return false;
        return code < 0xFFFE || (code >= 0x10000 && code <= 0x10FFFF);
    }
    // Position of the first character XML 1.0 cannot carry; npos when none.
    static size_t firstNonXmlChar(const wchar_t* text, size_t size);
    size_t firstNonXmlChar() const { return firstNonXmlChar(m_str.data(), m_str.size()); }

    static String number(int n);
    static String number(unsigned int n);
    static String number(int64_t n);
    static String number(uint64_t n);
    static String number(float n);
    static String number(double n);
    // format: 'e', 'E', 'f', 'F', 'g', 'G'; anything else gives an empty string.
    static String number(float n, char format, int precision = -1);
    static String number(double n, char format, int precision = -1);

    double toDouble(bool* ok = nullptr) const;
    double toDouble(double defaultValue) const;
    float toFloat(bool* ok = nullptr) const;
    float toFloat(float defaultValue) const;
    int toInt(bool* ok = nullptr) const;
    int toInt(int defaultValue) const;
    unsigned int toUInt(bool* ok = nullptr) const;
    unsigned int toUInt(unsigned int defaultValue) const;
    int64_t toInt64(bool* ok = nullptr) const;
    int64_t toInt64(int64_t defaultValue) const;
    uint64_t toUInt64(bool* ok = nullptr) const;
    uint64_t toUInt64(uint64_t defaultValue) const;

    // 0-9 for '0'-'9', -1 for every other character.
    static int digitValue(wchar_t c);

    // Replace the lowest-numbered placeholder (%0 to %99) at every place it
    // occurs. A positive fieldWidth pads in front, a negative one after.
    String arg(const String& a, int fieldWidth = 0, const wchar_t& fillChar = L' ') const;
    String arg(char a, int fieldWidth = 0, const wchar_t& fillChar = L' ') const;
    String arg(int a, int fieldWidth = 0, const wchar_t& fillChar = L' ') const;
    String arg(unsigned int a, int fieldWidth = 0, const wchar_t& fillChar = L' ') const;
    String arg(int64_t a, int fieldWidth = 0, const wchar_t& fillChar = L' ') const;
    String arg(uint64_t a, int fieldWidth = 0, const wchar_t& fillChar = L' ') const;
    String arg(float a, int fieldWidth = 0, char format = 'g', int precision = -1,
               const wchar_t& fillChar = L' ') const;
    String arg(double a, int fieldWidth = 0, char format = 'g', int precision = -1,
               const wchar_t& fillChar = L' ') const;

private:
    String argText(const wchar_t* text, size_t textLength, int fieldWidth, wchar_t fillChar) const;

    std::wstring m_str;
};

String operator+(const char* left, const String& right);

} // namespace wvk
