#pragma once

#include "qen/CoreExport.h"
#include "qen/PimplPointerHolder.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qen {

class StrPrivate;

// The string of the public interfaces: a wide-character text, one wchar_t
// per character. 8-bit input that is valid UTF-8 with at least one non-ASCII
// character is decoded as UTF-8; any other 8-bit input is taken byte by byte
// as signed char. toStdString maps every character outside 0-254 to '?';
// toUtf8 gives the UTF-8 bytes.
class QEN_CORE_EXPORT Str {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    Str();
    Str(const Str& other);
    Str(const char* str);
    Str(const wchar_t* str);
    Str(const std::string& str);
    Str(const std::wstring& str);
    // Takes the characters over without a copy (a large text read or
    // converted by a binding is then held once).
    Str(std::wstring&& str);
    explicit Str(char c);
    ~Str();

    Str& operator=(const Str& other);
    // Takes the other's characters without a copy; the other is left with
    // this string's.
    Str& operator=(Str&& other) noexcept;
    void swap(Str& other);

    bool operator==(const Str& other) const;
    bool operator!=(const Str& other) const;
    bool operator<(const Str& other) const;

    const Str operator+(const Str& other) const;
    Str& operator+=(const Str& other);

    Str toLower() const;
    Str toUpper() const;
    Str trimmedRight() const;
    Str trimmedLeft() const;
    Str trimmed() const;
    // Trimmed, and every inner run of white space made one blank.
    Str simplified() const;

    // The maximal runs of characters not in delimiters; no empty pieces.
    std::vector<Str> split(const Str& delimiters = " ") const;
    size_t find(const Str& str, size_t start = 0) const;
    bool startsWith(const Str& str) const;
    Str subStr(size_t pos, size_t n = npos) const;
    // Replaces every occurrence in place.
    Str& replace(const Str& before, const Str& after);

    const wchar_t* c_str() const;
    bool isEmpty() const;
    size_t size() const;

    // The 8-bit results end at the first NUL character of the text.
    std::string toStdString() const;
    std::wstring toStdWString() const;
    std::string toUtf8() const;

    static Str number(int n);
    static Str number(unsigned int n);
    // format: 'e', 'E', 'f', 'F', 'g', 'G'; anything else gives an empty string.
    static Str number(float n, char format = 'g', int precision = -1);
    static Str number(double n, char format = 'g', int precision = -1);
    // The pointer in hexadecimal, as a standard stream writes it.
    static Str numberFromAddress(const void* p);

    double toDouble(bool* ok = nullptr) const;
    double toDouble(double defaultValue) const;
    float toFloat(bool* ok = nullptr) const;
    float toFloat(float defaultValue) const;
    int toInt(bool* ok = nullptr) const;
    int toInt(int defaultValue) const;
    unsigned int toUInt(bool* ok = nullptr) const;
    unsigned int toUInt(unsigned int defaultValue) const;

    // Copies with the lowest-numbered placeholder ("%1", "%2", ... up to "%99")
    // replaced wherever it occurs. A positive fieldWidth pads in front, a
    // negative one after.
    Str arg(const Str& a, int fieldWidth = 0, char fillChar = ' ') const;
    Str arg(char a, int fieldWidth = 0, char fillChar = ' ') const;
    Str arg(int a, int fieldWidth = 0, char fillChar = ' ') const;
    Str arg(int64_t a, int fieldWidth = 0, char fillChar = ' ') const;
    Str arg(unsigned int a, int fieldWidth = 0, char fillChar = ' ') const;
    Str arg(uint64_t a, int fieldWidth = 0, char fillChar = ' ') const;
    Str arg(float a, int fieldWidth = 0, char format = 'g', int precision = -1, char fillChar = ' ') const;
    Str arg(double a, int fieldWidth = 0, char format = 'g', int precision = -1, char fillChar = ' ') const;

    // Wildcards: '*' any run of characters, '?' any one character.
    // A two-character pattern '*' + c on a non-empty string only tests
    // whether the string ends in c, taken literally.
    bool matches(const Str& pattern) const;

    // For language bindings: the wide characters without naming wchar_t.
    const void* unspecifiedWCharPointer() const;
    static Str fromUnspecifiedWCharPointer(const void* wcharPtr);

private:
    friend class StrPrivate;
    internal::PimplPointerHolder<StrPrivate> m_pimpl;
};

QEN_CORE_EXPORT const Str operator+(const char* left, const Str& right);

} // namespace qen
