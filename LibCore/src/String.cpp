/*
 * Implements a string on top of std::wstring, with conversions from and to narrow text, searching,
 * splitting, number formatting and parsing, and numbered placeholders. Numbers are written with
 * std::to_chars and read through a stream set to the classic locale, so the host's locale affects
 * neither. The many overloads of number(), arg() and the numeric conversions are thin and hand
 * over to a few shared helpers. Each arg() call returns a new string with the lowest-numbered
 * placeholder filled in, so chained calls work upwards through the numbers.
 */
#include "wvk/String.h"

#include "wvk/Assert.h"
#include "wvk/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <locale>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace wvk {

namespace {

// The trimming methods use this fixed set, while simplified() asks iswspace about the characters
// in between.
const wchar_t* const kTrimChars = L" \t\n\v\f\r";

// The byte counts as signed whether or not plain char is: 0xE9 is taken as -23, not 233, while
// bytes below 0x80 keep their value. Text beyond ASCII should therefore come in through
// fromUtf8().
inline wchar_t fromSignedByte(char c) {
    return static_cast<wchar_t>(static_cast<signed char>(c));
}

void appendSignedBytes(std::wstring& out, const char* str, size_t len) {
    // Sets the length rather than adding to it, and the loop writes from index 0, so out must come
    // in empty, as it does from the constructors.
    out.resize(len);
    for (size_t i = 0; i < len; ++i) out[i] = fromSignedByte(str[i]);
}

// Values from 255 up become '?'. So do the negative ones fromSignedByte() makes, since the cast to
// unsigned turns them into large numbers.
inline char toLatin1Char(wchar_t c) {
    return static_cast<uint32_t>(c) < 255 ? static_cast<char>(static_cast<unsigned char>(c)) : '?';
}

// The number of bytes toUtf8() writes for c, with 0 for a character it drops. The five- and
// six-byte forms go beyond what standard UTF-8 allows.
size_t utf8Length(uint32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    if (c < 0x200000) return 4;
    if (c < 0x4000000) return 5;
    if (c <= 0x7FFFFFF) return 6;
    return 0;
}

// Digits widened into a String; the text is whole or, when memory runs
// out, not made at all (std::bad_alloc).
String widened(const char* first, const char* last) {
    std::wstring text(static_cast<size_t>(last - first), L'\0');
    std::copy(first, last, text.begin());
    return String(std::move(text));
}

// The texts printf gives in the C locale ("%.*e", "%.*f", "%.*g"), which
// is what the wide stream these numbers were formatted through wrote:
// 'F' stays lower case as it did there. std::to_chars follows no locale
// and cannot stop short of the text.
String formatNumber(double value, char format, int precision) {
    std::chars_format style;
    bool upper = false;
    switch (format) {
    case 'e':
        style = std::chars_format::scientific;
        break;
    case 'E':
        style = std::chars_format::scientific;
        upper = true;
        break;
    case 'f':
    case 'F':
        style = std::chars_format::fixed;
        break;
    case 'g':
        style = std::chars_format::general;
        break;
    case 'G':
        style = std::chars_format::general;
        upper = true;
        break;
    default:
        // An unknown format letter gives an empty text, not a default style.
        return String();
    }
    if (precision < 0) precision = 6;
    // Sign, point, exponent and, in fixed form, the 309 digits before the
    // point of the largest double, besides the digits asked for.
    const size_t room = static_cast<size_t>(precision) + (style == std::chars_format::fixed ? 320 : 16);
    // Enough for ordinary requests without allocating: fixed form with 64 digits needs 320 + 64 =
    // 384 and just fits, while 65 digits go to the heap.
    char local[384];
    std::unique_ptr<char[]> large;
    char* buffer = local;
    if (room > sizeof(local)) {
        large.reset(new char[room]);
        buffer = large.get();
    }
    const std::to_chars_result result = std::to_chars(buffer, buffer + room, value, style, precision);
    WVK_ASSERT(result.ec == std::errc());
    // Backs up the assertion, so that a text that did not fit is never returned cut short.
    if (result.ec != std::errc()) throw std::length_error("number text");
    // Besides the exponent's e, this turns inf and nan into INF and NAN, as printf does for the
    // capital formats.
    if (upper) {
        // ASCII only: toupper follows the host's locale.
        for (char* c = buffer; c != result.ptr; ++c)
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
    return widened(buffer, result.ptr);
}

template <typename T>
String integerText(T value) {
    // The longest 64-bit texts, -9223372036854775808 among them, take 20 characters, so the
    // conversion can't run out of room and its error code needs no check.
    char buffer[24];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return widened(buffer, result.ptr);
}

// A stream that lets out the std::bad_alloc its extractors would swallow:
// a number that could not be read for memory is not "no number".
class ReadStream : public std::wistringstream {
public:
    explicit ReadStream(const std::wstring& text) : std::wistringstream(text) {
        // Otherwise the global locale could bring its own decimal point and digit grouping to the
        // reading.
        imbue(std::locale::classic());
        exceptions(std::ios::badbit);
    }
};

// Reads one T with >>; ok when neither fail nor bad is set.
template <typename T>
bool streamRead(const std::wstring& text, T& value) {
    // Leading white space is skipped, and what follows the number is ignored: "12abc" reads as the
    // int 12. Empty or blank text fails.
    ReadStream stream(text);
    stream >> value;
    return !stream.fail();
}

inline void setOk(bool* ok, bool value) {
    if (ok) *ok = value;
}

// One T read from the text; 0 when it does not read.
template <typename T>
T readNumber(const std::wstring& text, bool* ok) {
    T value = 0;
    const bool good = streamRead(text, value);
    setOk(ok, good);
    // On overflow the stream leaves the type's nearest limit in value and sets the fail flag, so a
    // failed read must be replaced by 0 here.
    return good ? value : T(0);
}

// What read gives when the text reads, else defaultValue.
template <typename T>
T readOr(const String& s, T (String::*read)(bool*) const, T defaultValue) {
    // Going by the flag and not the value lets a text that really reads as 0 give 0 instead of the
    // default.
    bool ok = false;
    const T value = (s.*read)(&ok);
    return ok ? value : defaultValue;
}

// What argText() learns in its first pass about the lowest number present. totalLength adds up the
// placeholders' own characters, as "%1" and "%01" share a number but differ in length.
struct Placeholders {
    int lowest = 100; // above any two-digit number
    size_t count = 0;
    size_t totalLength = 0;
};

// Calls visit(pos, length, number) for every placeholder in text.
template <typename Visit>
void scanPlaceholders(const wchar_t* s, size_t n, Visit visit) {
    // A placeholder is a percent sign with one or two ASCII digits, and two are taken where
    // possible: "%123" is number 12 followed by an ordinary 3. There is no escape, so "%%1" still
    // contains %1.
    size_t i = 0;
    while (i < n) {
        if (s[i] != L'%') {
            ++i;
            continue;
        }
        if (i + 1 >= n) break;
        const int d1 = String::digitValue(s[i + 1]);
        if (d1 < 0) {
            // Ordinary text; the next character may itself start a placeholder.
            ++i;
            continue;
        }
        const int d2 = (i + 2 < n) ? String::digitValue(s[i + 2]) : -1;
        if (d2 >= 0) {
            visit(i, size_t(3), d1 * 10 + d2);
            i += 3;
        } else {
            visit(i, size_t(2), d1);
            i += 2;
        }
    }
}

} // namespace

String::String() = default;

// A null pointer gives an empty string, as it does for the wide version.
String::String(const char* str) {
    if (str) appendSignedBytes(m_str, str, std::strlen(str));
}

String::String(const wchar_t* str) {
    if (str) m_str = str;
}

String::String(const std::string& str) {
    appendSignedBytes(m_str, str.data(), str.size());
}

String::String(const std::wstring& str) : m_str(str) {}

String::String(std::wstring&& str) noexcept : m_str(std::move(str)) {}

String::String(const char* str, size_t len) {
    if (!str || len == 0) return;
    // npos asks for the length up to the terminating zero. Any other len is trusted as it stands:
    // str must hold that many characters, and zeros among them are kept.
    if (len == npos) len = std::strlen(str);
    appendSignedBytes(m_str, str, len);
}

String::String(char c) {
    // The widening a wide stream applies to a char it is given (global locale).
    m_str.assign(1, std::use_facet<std::ctype<wchar_t>>(std::locale()).widen(c));
}

String::String(const String& other) = default;

String::String(String&& other) noexcept : m_str(std::move(other.m_str)) {}

String::~String() = default;

// Taking the argument by value serves copying, moving and self-assignment alike. The copy is made
// before anything changes, so if it throws, this string keeps its text.
String& String::operator=(String other) {
    swap(other);
    return *this;
}

void String::swap(String& other) noexcept {
    m_str.swap(other.m_str);
}

String String::fromUtf8(const char* str) {
    String result;
    // Null and empty input both end here. Other input goes through decodeUtf8, whereas the char
    // constructors widen each byte by itself.
    if (!str || !*str) return result;
    const size_t length = std::strlen(str);
    std::wstring& out = result.m_str;
    out.reserve(length);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(str);
    const bool whole = decodeUtf8(p, p + length, [&out](wchar_t c) {
        out.push_back(c);
        return true;
    });
    // Cut short by the end of the text.
    if (!whole) out.push_back(L'\0');
    return result;
}

bool String::operator==(const String& other) const {
    return m_str == other.m_str;
}

bool String::operator==(const wchar_t* other) const {
    // Null compares equal to an empty string; without this the comparison below would read through
    // it.
    if (!other) return m_str.empty();
    return m_str.compare(other) == 0;
}

// Orders by wchar_t values and not by any language's rules. Where one text begins the other, the
// shorter comes first: "ab" before "abc".
bool String::operator<(const String& other) const {
    const size_t common = std::min(m_str.size(), other.m_str.size());
    const int c = std::wmemcmp(m_str.data(), other.m_str.data(), common);
    if (c != 0) return c < 0;
    return m_str.size() < other.m_str.size();
}

String String::operator+(const String& other) const {
    String result;
    result.m_str.reserve(m_str.size() + other.m_str.size());
    result.m_str.append(m_str).append(other.m_str);
    return result;
}

String& String::operator+=(const String& other) {
    m_str += other.m_str;
    return *this;
}

String operator+(const char* left, const String& right) {
    return String(left) + right;
}

size_t String::find(const String& str, size_t start) const {
    return m_str.find(str.m_str, start);
}

size_t String::rfind(const String& str, size_t pos) const {
    return m_str.rfind(str.m_str, pos);
}

bool String::startsWith(const String& str) const {
    // Same answer as "first occurrence at 0" without searching the whole text.
    return str.m_str.size() <= m_str.size() && m_str.compare(0, str.m_str.size(), str.m_str) == 0;
}

bool String::endsWith(const String& str) const {
    // Without this check the subtraction below would wrap around for a longer str.
    if (str.m_str.size() > m_str.size()) return false;
    return m_str.compare(m_str.size() - str.m_str.size(), str.m_str.size(), str.m_str) == 0;
}

String String::subStr(size_t pos, size_t n) const {
    WVK_ASSERT(pos < size());
    // pos == size() gives empty; beyond it std::wstring throws std::out_of_range.
    return String(m_str.substr(pos, n));
}

String& String::replace(const String& before, const String& after) {
    const std::wstring& b = before.m_str;
    // An empty pattern is found at every position without moving on, so the loop below would never
    // end.
    if (b.empty()) return *this;
    size_t pos = m_str.find(b);
    if (pos == std::wstring::npos) return *this;

    // One pass into a new buffer: in-place replacing is quadratic when the
    // lengths differ.
    std::wstring result;
    result.reserve(m_str.size());
    size_t from = 0;
    while (pos != std::wstring::npos) {
        result.append(m_str, from, pos - from);
        result.append(after.m_str);
        // The search goes on behind the match in the unchanged source, so inserted text is not
        // searched again: replacing "a" by "aa" in "aba" gives "aabaa". As m_str stays as it was
        // until the swap, before or after may even be this same string.
        from = pos + b.size();
        pos = m_str.find(b, from);
    }
    result.append(m_str, from, std::wstring::npos);
    m_str.swap(result);
    return *this;
}

// Each character of delimiters separates on its own, and a run of them counts as one, so no piece
// is empty: ",a,,b" split at "," gives "a" and "b". Text made up of delimiters alone gives no
// pieces; without delimiters the whole text is the single piece.
std::vector<String> String::split(const String& delimiters) const {
    std::vector<String> pieces;
    if (m_str.empty()) return pieces;
    if (delimiters.m_str.empty()) {
        pieces.push_back(*this);
        return pieces;
    }
    size_t start = m_str.find_first_not_of(delimiters.m_str);
    while (start != std::wstring::npos) {
        const size_t end = m_str.find_first_of(delimiters.m_str, start);
        pieces.push_back(String(m_str.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start)));
        if (end == std::wstring::npos) break;
        start = m_str.find_first_not_of(delimiters.m_str, end);
    }
    return pieces;
}

// Maps one character to one by the C locale in force, so the length never changes and letters
// outside that locale may stay as they are.
String String::toLower() const {
    String result(*this);
    for (wchar_t& c : result.m_str) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return result;
}

String String::toUpper() const {
    String result(*this);
    for (wchar_t& c : result.m_str) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return result;
}

String String::trimmedLeft() const {
    const size_t first = m_str.find_first_not_of(kTrimChars);
    if (first == std::wstring::npos) return String();
    return String(m_str.substr(first));
}

String String::trimmedRight() const {
    const size_t last = m_str.find_last_not_of(kTrimChars);
    if (last == std::wstring::npos) return String();
    return String(m_str.substr(0, last + 1));
}

String String::trimmed() const {
    const size_t first = m_str.find_first_not_of(kTrimChars);
    // Blank text has no first character to keep. Once one is found, the search for the last must
    // succeed too, if only at the same place.
    if (first == std::wstring::npos) return String();
    const size_t last = m_str.find_last_not_of(kTrimChars);
    return String(m_str.substr(first, last - first + 1));
}

String String::simplified() const {
    // Trimming first keeps ordinary blanks off both ends; the loop then turns each inner run into
    // one space, so "  a \t b " becomes "a b".
    const String t = trimmed();
    String result;
    result.m_str.reserve(t.m_str.size());
    bool inSpace = false;
    for (wchar_t c : t.m_str) {
        if (std::iswspace(static_cast<wint_t>(c))) {
            if (!inSpace) result.m_str.push_back(L' ');
            inSpace = true;
        } else {
            result.m_str.push_back(c);
            inSpace = false;
        }
    }
    return result;
}

// One byte for each character, embedded zeros included, whereas toStdString() stops at the first
// zero.
CharArray String::toLatin1() const {
    CharArray result(m_str.size(), '?');
    for (size_t i = 0; i < m_str.size(); ++i) result[i] = toLatin1Char(m_str[i]);
    return result;
}

std::string String::toStdString() const {
    // wcslen() ends at the first embedded zero or at the terminator c_str() guarantees, so the
    // text is cut at the first zero.
    const size_t end = std::min(m_str.size(), std::wcslen(m_str.c_str()));
    std::string result(end, '?');
    for (size_t i = 0; i < end; ++i) result[i] = toLatin1Char(m_str[i]);
    return result;
}

CharArray String::toUtf8() const {
    // A first pass measures so the array can be made in one piece. The second takes its counts
    // from the same function, which is what keeps o within the array.
    size_t length = 0;
    for (wchar_t ch : m_str) length += utf8Length(static_cast<uint32_t>(ch));

    CharArray result(length, '\0');
    size_t o = 0;
    for (wchar_t ch : m_str) {
        const uint32_t c = static_cast<uint32_t>(ch);
        const size_t n = utf8Length(c);
        if (n == 0) continue; // beyond the six-byte form: dropped
        if (n == 1) {
            result[o++] = static_cast<char>(c);
            continue;
        }
        static const unsigned char kLead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        // The lead byte marks the length and carries the top bits; the loop adds the rest six bits
        // at a time. 0x20AC takes three bytes: 0xE0 | 0x2 = 0xE2, then 0x82 and 0xAC.
        result[o++] = static_cast<char>(kLead[n] | (c >> (6 * (n - 1))));
        for (size_t k = n - 1; k > 0; --k) {
            result[o++] = static_cast<char>(0x80 | ((c >> (6 * (k - 1))) & 0x3F));
        }
    }
    return result;
}

// npos means that the whole text is allowed, which includes an empty one.
size_t String::firstNonXmlChar(const wchar_t* text, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (!isXmlChar(static_cast<uint32_t>(text[i]))) return i;
    return npos;
}

String String::number(int n) {
    return integerText(n);
}
String String::number(unsigned int n) {
    return integerText(n);
}
String String::number(int64_t n) {
    return integerText(n);
}
String String::number(uint64_t n) {
    return integerText(n);
}
String String::number(float n) {
    return formatNumber(static_cast<double>(n), 'g', -1);
}
// Precision -1 becomes six significant digits: 1234567.0 gives "1.23457e+06", so the text may not
// read back as the same value. Ask for more digits through the overload with a precision where
// that matters.
String String::number(double n) {
    return formatNumber(n, 'g', -1);
}

String String::number(float n, char format, int precision) {
    return formatNumber(static_cast<double>(n), format, precision);
}

String String::number(double n, char format, int precision) {
    return formatNumber(n, format, precision);
}

double String::toDouble(bool* ok) const {
    return readNumber<double>(m_str, ok);
}
double String::toDouble(double defaultValue) const {
    return readOr(*this, &String::toDouble, defaultValue);
}

float String::toFloat(bool* ok) const {
    return readNumber<float>(m_str, ok);
}
float String::toFloat(float defaultValue) const {
    return readOr(*this, &String::toFloat, defaultValue);
}

int String::toInt(bool* ok) const {
    return readNumber<int>(m_str, ok);
}
int String::toInt(int defaultValue) const {
    return readOr(*this, &String::toInt, defaultValue);
}

unsigned int String::toUInt(bool* ok) const {
    // Read in 64 bits so that a value too large for the result can be seen: 4294967296 is refused.
    // "-1" wraps to the largest 64-bit value and fails the same test.
    uint64_t value = 0;
    const bool good = streamRead(m_str, value) && value < (uint64_t(1) << 32);
    setOk(ok, good);
    return good ? static_cast<unsigned int>(value) : 0u;
}

unsigned int String::toUInt(unsigned int defaultValue) const {
    return readOr(*this, &String::toUInt, defaultValue);
}

int64_t String::toInt64(bool* ok) const {
    return readNumber<int64_t>(m_str, ok);
}
int64_t String::toInt64(int64_t defaultValue) const {
    return readOr(*this, &String::toInt64, defaultValue);
}

uint64_t String::toUInt64(bool* ok) const {
    ReadStream stream(m_str);
    uint64_t value = 0;
    // The stream would wrap "-1" to the largest value; a sign is refused.
    stream >> std::ws;
    // On blank text there is nothing to peek at, and the read that follows fails, so ok becomes
    // false.
    bool good = stream.peek() != L'-';
    if (good) {
        stream >> value;
        good = !stream.fail();
    }
    setOk(ok, good);
    return good ? value : 0;
}

uint64_t String::toUInt64(uint64_t defaultValue) const {
    return readOr(*this, &String::toUInt64, defaultValue);
}

// Takes ASCII digits alone and gives -1 for the rest, which scanPlaceholders() uses to tell
// placeholders from plain text.
int String::digitValue(wchar_t c) {
    return (c >= L'0' && c <= L'9') ? static_cast<int>(c - L'0') : -1;
}

String String::arg(const String& a, int fieldWidth, const wchar_t& fillChar) const {
    return argText(a.m_str.data(), a.m_str.size(), fieldWidth, fillChar);
}

String String::arg(char a, int fieldWidth, const wchar_t& fillChar) const {
    // The char is widened by the global locale here, unlike characters that arrive in a char
    // string.
    return arg(String(a), fieldWidth, fillChar);
}

String String::arg(int a, int fieldWidth, const wchar_t& fillChar) const {
    return arg(number(a), fieldWidth, fillChar);
}

String String::arg(unsigned int a, int fieldWidth, const wchar_t& fillChar) const {
    return arg(number(a), fieldWidth, fillChar);
}

String String::arg(int64_t a, int fieldWidth, const wchar_t& fillChar) const {
    return arg(number(a), fieldWidth, fillChar);
}

String String::arg(uint64_t a, int fieldWidth, const wchar_t& fillChar) const {
    return arg(number(a), fieldWidth, fillChar);
}

String String::arg(float a, int fieldWidth, char format, int precision, const wchar_t& fillChar) const {
    // A format letter that number() doesn't know gives empty text, so the placeholder is then
    // replaced by padding alone.
    return arg(number(a, format, precision), fieldWidth, fillChar);
}

String String::arg(double a, int fieldWidth, char format, int precision, const wchar_t& fillChar) const {
    return arg(number(a, format, precision), fieldWidth, fillChar);
}

// Fills every occurrence of the lowest-numbered placeholder and leaves higher numbers for later
// calls: "%1 of %2" with 3 and then 8 gives "3 of 8". Each call scans the whole string afresh, so
// a "%2" within the first inserted text would be filled by the second call too.
String String::argText(const wchar_t* text, size_t textLength, int fieldWidth, wchar_t fillChar) const {
    const wchar_t* const s = m_str.data();
    const size_t n = m_str.size();

    Placeholders found;
    scanPlaceholders(s, n, [&found](size_t, size_t length, int number) {
        // A lower number than any before makes the earlier counts void. Numbers end at 99, so the
        // first placeholder met always gets in below the starting 100.
        if (number < found.lowest) {
            found.lowest = number;
            found.count = 0;
            found.totalLength = 0;
        }
        if (number == found.lowest) {
            ++found.count;
            found.totalLength += length;
        }
    });
    // Without a placeholder the argument is dropped and the text comes back unchanged.
    if (found.count == 0) return *this;

    // 64-bit magnitude: -INT_MIN does not fit an int.
    const uint64_t width = fieldWidth < 0 ? uint64_t(-int64_t(fieldWidth)) : uint64_t(fieldWidth);
    // The width is a minimum, so longer text is never cut.
    const size_t padding = width > textLength ? static_cast<size_t>(width - textLength) : 0;
    // A positive width pads on the left and a negative one on the right: "7" filled with '0' gives
    // "007" for 3 and "700" for -3.
    const size_t padBefore = fieldWidth > 0 ? padding : 0;
    const size_t padAfter = fieldWidth < 0 ? padding : 0;
    const size_t paddedLength = textLength + padding;
    // For "%1-%1" and the text "ab" this is 5 + 2 * 2 - 4 = 5, the length of "ab-ab".
    const size_t resultLength = n + found.count * paddedLength - found.totalLength;

    String result;
    result.m_str.resize(resultLength);
    wchar_t* const resultBuffer = &result.m_str[0];
    wchar_t* rc = resultBuffer;
    size_t copied = 0; // source characters consumed
    // Repeats the first scan over the same unchanged text, so it meets exactly the placeholders
    // that were counted. The writes through rc have no bounds check and depend on that agreement.
    scanPlaceholders(s, n, [&](size_t pos, size_t length, int number) {
        if (number != found.lowest) return;
        rc = std::copy(s + copied, s + pos, rc);
        rc = std::fill_n(rc, padBefore, fillChar);
        rc = std::copy(text, text + textLength, rc);
        rc = std::fill_n(rc, padAfter, fillChar);
        // Placeholders with higher numbers don't move this mark, so they are copied as ordinary
        // text with the next stretch.
        copied = pos + length;
    });
    // The text behind the last replaced placeholder.
    rc = std::copy(s + copied, s + n, rc);

    WVK_ASSERT(((rc - resultBuffer) >= 0) && (static_cast<size_t>(rc - resultBuffer) == resultLength));
    WVK_ASSERT(rc == resultBuffer + resultLength);
    return result;
}

} // namespace wvk
