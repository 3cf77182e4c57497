/*
 * Implements the public string as a shell around a framework string, which StrPrivate derives
 * from. fw() reads the framework string out of an argument and wrap() moves a computed one into a
 * new Str, so many operations are a single call between the two. The work done here itself is
 * decoding 8-bit text as UTF-8 in fromEightBit(), formatting addresses, and matching wildcard
 * patterns in matches().
 */
#include "qen/Str.h"

#include "StrPrivate.h"
#include "qen/Convert.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace qen {

namespace {

// Returns a reference into str without copying, so it is good only while str lives and keeps its
// private object.
const wvk::String& fw(const Str& str) {
    return StrPrivate::of(str);
}

// Swaps the text in rather than copying it; the argument is left with the empty string of the new
// Str.
Str wrap(wvk::String&& str) {
    return StrPrivate::wrap(std::move(str));
}

// Length of the well-formed UTF-8 sequence at p (n bytes available) whose
// lead byte is at least 0x80; 0 when it is not one (stray continuation byte,
// overlong form, surrogate, value beyond U+10FFFF, cut short).
size_t utf8SequenceLength(const unsigned char* p, size_t n) {
    const unsigned char lead = p[0];
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    // 0xC0 and 0xC1 could only start overlong two-byte forms, so they end up at 0 like the
    // continuation bytes 0x80 to 0xBF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0, a second byte below 0xA0 would give a value under U+0800, which fits in two
        // bytes. After 0xED, one above 0x9F would give a surrogate, U+D800 to U+DFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0, a second byte below 0x90 would give a value under U+10000, which fits in
        // three bytes. After 0xF4, one above 0x8F would pass U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length is tested first, so p[1] and later bytes are read only when they exist.
    if (n < length || p[1] < low || p[1] > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;
    return length;
}

// 8-bit text as callers on a UTF-8 host write it: bytes that form valid
// UTF-8 with at least one non-ASCII character are decoded; all other input
// (ASCII, and bytes that are no UTF-8) is taken byte by byte as signed char.
StrPrivate* fromEightBit(const char* text, size_t n) {
    // Unsigned, as a plain char may be signed and would then never compare as 0x80 or more.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < n && bytes[i] < 0x80) ++i;
    if (i == n) return new StrPrivate(text, n);
    std::wstring wide;
    wide.reserve(n);
    for (size_t j = 0; j < i; ++j) wide.push_back(static_cast<wchar_t>(bytes[j]));
    while (i < n) {
        if (bytes[i] < 0x80) {
            wide.push_back(static_cast<wchar_t>(bytes[i++]));
            continue;
        }
        const size_t length = utf8SequenceLength(bytes + i, n - i);
        // One bad sequence drops what was decoded so far and the whole text is taken byte by byte,
        // so a string never mixes the two readings.
        if (length == 0) return new StrPrivate(text, n);
        // Keeps the payload bits of the lead byte. For 0xC3 0xA9 the length is 2 and the mask 0xFF
        // >> 3 = 0x1F, which leaves 3; the next byte adds 0x29, so c is (3 << 6) | 0x29 = 0xE9.
        uint32_t c = bytes[i] & (0xFF >> (length + 1));
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
        wide.push_back(static_cast<wchar_t>(c));
        i += length;
    }
    return new StrPrivate(wide);
}

} // namespace

Str::Str() : m_pimpl(new StrPrivate) {}

Str::Str(const Str& other) : m_pimpl(new StrPrivate(fw(other))) {}

// Null gives an empty string, which also covers a null left operand of operator+.
Str::Str(const char* str) : m_pimpl(str ? fromEightBit(str, std::strlen(str)) : new StrPrivate) {}

Str::Str(const wchar_t* str) : m_pimpl(new StrPrivate(str)) {}

Str::Str(const std::string& str) : m_pimpl(fromEightBit(str.data(), str.size())) {}

Str::Str(const std::wstring& str) : m_pimpl(new StrPrivate(str)) {}

Str::Str(std::wstring&& str) : m_pimpl(new StrPrivate(std::move(str))) {}

Str::Str(char c) : m_pimpl(new StrPrivate(c)) {}

Str::~Str() = default;

Str& Str::operator=(const Str& other) {
    // Copy first, so assigning a string to itself is safe.
    wvk::String copy(fw(other));
    m_pimpl->swap(copy);
    return *this;
}

// Exchanges the private objects without allocating; other ends up with this string's former text.
Str& Str::operator=(Str&& other) noexcept {
    m_pimpl.swap(other.m_pimpl);
    return *this;
}

void Str::swap(Str& other) {
    m_pimpl.swap(other.m_pimpl);
}

bool Str::operator==(const Str& other) const {
    return *m_pimpl == fw(other);
}

bool Str::operator!=(const Str& other) const {
    return *m_pimpl != fw(other);
}

bool Str::operator<(const Str& other) const {
    return *m_pimpl < fw(other);
}

const Str Str::operator+(const Str& other) const {
    return wrap(*m_pimpl + fw(other));
}

Str& Str::operator+=(const Str& other) {
    *m_pimpl += fw(other);
    return *this;
}

const Str operator+(const char* left, const Str& right) {
    return Str(left) + right;
}

Str Str::toLower() const {
    return wrap(m_pimpl->toLower());
}

Str Str::toUpper() const {
    return wrap(m_pimpl->toUpper());
}

Str Str::trimmedRight() const {
    return wrap(m_pimpl->trimmedRight());
}

Str Str::trimmedLeft() const {
    return wrap(m_pimpl->trimmedLeft());
}

Str Str::trimmed() const {
    return wrap(m_pimpl->trimmed());
}

Str Str::simplified() const {
    return wrap(m_pimpl->simplified());
}

std::vector<Str> Str::split(const Str& delimiters) const {
    std::vector<wvk::String> pieces = m_pimpl->split(fw(delimiters));
    std::vector<Str> result;
    result.reserve(pieces.size());
    for (wvk::String& piece : pieces) result.push_back(wrap(std::move(piece)));
    return result;
}

size_t Str::find(const Str& str, size_t start) const {
    return m_pimpl->find(fw(str), start);
}

bool Str::startsWith(const Str& str) const {
    return m_pimpl->startsWith(fw(str));
}

Str Str::subStr(size_t pos, size_t n) const {
    // A start beyond the end is reported like one at the end and gives an
    // empty string: no out-of-range exception leaves the public interface.
    return wrap(m_pimpl->subStr(std::min(pos, m_pimpl->size()), n));
}

Str& Str::replace(const Str& before, const Str& after) {
    m_pimpl->replace(fw(before), fw(after));
    return *this;
}

const wchar_t* Str::c_str() const {
    return m_pimpl->c_str();
}

bool Str::isEmpty() const {
    return m_pimpl->isEmpty();
}

size_t Str::size() const {
    return m_pimpl->size();
}

std::string Str::toStdString() const {
    return m_pimpl->toStdString();
}

std::wstring Str::toStdWString() const {
    return m_pimpl->toStdWString();
}

std::string Str::toUtf8() const {
    return std::string(m_pimpl->toUtf8().ptr());
}

Str Str::number(int n) {
    return wrap(wvk::String::number(n));
}

Str Str::number(unsigned int n) {
    return wrap(wvk::String::number(n));
}

Str Str::number(float n, char format, int precision) {
    return wrap(wvk::String::number(n, format, precision));
}

Str Str::number(double n, char format, int precision) {
    return wrap(wvk::String::number(n, format, precision));
}

Str Str::numberFromAddress(const void* p) {
    // As a stream writes a pointer: "0" for null, else "0x" and the hex digits.
    char buffer[2 + 2 * sizeof(void*)] = {'0', 'x'};
    if (!p) return Str("0");
    // Two hex digits per byte always fit, but no terminator is written, so the text ends at
    // result.ptr. Address 31 puts 1f after the prefix and gives 0x1f.
    const std::to_chars_result result =
        std::to_chars(buffer + 2, buffer + sizeof(buffer), reinterpret_cast<std::uintptr_t>(p), 16);
    return Str(std::string(buffer, result.ptr));
}

double Str::toDouble(bool* ok) const {
    return m_pimpl->toDouble(ok);
}

double Str::toDouble(double defaultValue) const {
    return m_pimpl->toDouble(defaultValue);
}

float Str::toFloat(bool* ok) const {
    return m_pimpl->toFloat(ok);
}

float Str::toFloat(float defaultValue) const {
    return m_pimpl->toFloat(defaultValue);
}

int Str::toInt(bool* ok) const {
    return m_pimpl->toInt(ok);
}

int Str::toInt(int defaultValue) const {
    return m_pimpl->toInt(defaultValue);
}

unsigned int Str::toUInt(bool* ok) const {
    return m_pimpl->toUInt(ok);
}

unsigned int Str::toUInt(unsigned int defaultValue) const {
    return m_pimpl->toUInt(defaultValue);
}

Str Str::arg(const Str& a, int fieldWidth, char fillChar) const {
    return wrap(m_pimpl->arg(fw(a), fieldWidth, Convert::toWChar(fillChar)));
}

Str Str::arg(char a, int fieldWidth, char fillChar) const {
    return wrap(m_pimpl->arg(a, fieldWidth, Convert::toWChar(fillChar)));
}

Str Str::arg(int a, int fieldWidth, char fillChar) const {
    return wrap(m_pimpl->arg(a, fieldWidth, Convert::toWChar(fillChar)));
}

Str Str::arg(int64_t a, int fieldWidth, char fillChar) const {
    return wrap(m_pimpl->arg(a, fieldWidth, Convert::toWChar(fillChar)));
}

Str Str::arg(unsigned int a, int fieldWidth, char fillChar) const {
    return wrap(m_pimpl->arg(a, fieldWidth, Convert::toWChar(fillChar)));
}

Str Str::arg(uint64_t a, int fieldWidth, char fillChar) const {
    return wrap(m_pimpl->arg(a, fieldWidth, Convert::toWChar(fillChar)));
}

Str Str::arg(float a, int fieldWidth, char format, int precision, char fillChar) const {
    return wrap(m_pimpl->arg(a, fieldWidth, format, precision, Convert::toWChar(fillChar)));
}

Str Str::arg(double a, int fieldWidth, char format, int precision, char fillChar) const {
    return wrap(m_pimpl->arg(a, fieldWidth, format, precision, Convert::toWChar(fillChar)));
}

bool Str::matches(const Str& pattern) const {
    const wvk::String& self = *m_pimpl;
    const wvk::String& pat = fw(pattern);
    if (pat.size() == 2 && pat[0] == L'*' && !self.isEmpty()) {
        return pat[1] == self[self.size() - 1];
    }

    const wchar_t* s = self.c_str();
    const wchar_t* p = pat.c_str();

    // Up to the first '*' the texts are compared position by position.
    while (*s && *p != L'*') {
        // At the end of the pattern *p is 0 and differs from *s, so a text longer than a pattern
        // without '*' fails here.
        if (*p != *s && *p != L'?') return false;
        ++p;
        ++s;
    }

    // From there on, each '*' is retried at later string positions; only the
    // last '*' needs remembering (it can absorb whatever earlier ones did).
    const wchar_t* starPattern = nullptr;
    const wchar_t* starString = nullptr;
    while (*s) {
        // Tested before equality, so that a '*' in the text is not taken as matching the one in
        // the pattern.
        if (*p == L'*') {
            if (!*++p) return true;
            starPattern = p;
            starString = s + 1;
        } else if (*p == *s || *p == L'?') {
            ++p;
            ++s;
        } else {
            // Lets the last '*' take one more character. For pattern a*bc and text abbc, the
            // pattern's b fits the first b, but its c meets the second b; matching restarts with
            // bc at the second b and succeeds. starPattern is set by now, as the loop above leaves
            // text over only at a '*'.
            p = starPattern;
            s = starString++;
        }
    }
    while (*p == L'*') ++p;
    // With the text used up, only '*' may remain in the pattern: ab* matches ab, ab? does not.
    return !*p;
}

// The pointer belongs to this string and is good only while the string lives unchanged.
const void* Str::unspecifiedWCharPointer() const {
    return m_pimpl->c_str();
}

Str Str::fromUnspecifiedWCharPointer(const void* wcharPtr) {
    if (!wcharPtr) return Str();
    // No length is passed, so the memory must hold zero-terminated wchar_t text.
    return Str(static_cast<const wchar_t*>(wcharPtr));
}

} // namespace qen
