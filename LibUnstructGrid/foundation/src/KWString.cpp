/*
 * Stores one wide text in a heap buffer and offers construction, assignment, joining, comparison,
 * sizing and byte conversion on it. A null buffer is a value of its own, distinct from an empty
 * text. m_capacity counts the slots of the buffer, terminator included, and m_length caches the
 * text length, where -1 means it has to be measured again. New text usually arrives through
 * SetText, or through TakeExact for an already built result. Methods that let a caller change the
 * buffer directly set m_length to -1, so the length is to be read through GetLength and not from
 * the field.
 */
#include "KWString.h"

#include "wvk/System.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// GetWideChars hands this out for a null string, so its callers can read without a null check.
// Every null string shares it, so it must stay zero.
const wchar_t kEmptyText[1] = {0};

// Wide formatting never overflows these for one number.
const int kNumberBufferSize = 64;
const int kFormatBufferSize = 4000;

// Characters a plain ASCII text may hold for the byte-wise fast paths.
inline bool IsPrintableAscii(unsigned int c)
{
    return c >= 0x20 && c <= 0x7E;
}

// Every one of the n characters below 0x80, read as unsigned.
template <class C>
bool AllAscii(const C* text, size_t n)
{
    // Where char is signed, byte 0xE9 reads as -23 and would pass a plain comparison with 0x80;
    // unsigned it is 233 and is refused.
    typedef typename std::make_unsigned<C>::type Unsigned;
    for (size_t i = 0; i < n; ++i) {
        if (static_cast<Unsigned>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Storage

// The Set step: a new exact-size buffer is filled first and the old one freed
// last, so a string may be set from its own characters.
void KWString::SetText(const wchar_t* text, int n)
{
    // Null input frees the buffer and gives the null string, whatever n is. m_tokenPos is left
    // alone in every branch of this method; the assignment operators reset it themselves.
    if (!text) {
        delete[] m_chars;
        m_chars = nullptr;
        m_capacity = 0;
        m_length = 0;
        return;
    }
    // A negative n means the text is terminated and is measured here. Otherwise n is an upper
    // limit that also fixes the capacity: "ab" with n = 5 gives length 2, capacity 6 and zeros in
    // slots 2 to 5.
    size_t m = n >= 0 ? static_cast<size_t>(n) : wcslen(text);
    wchar_t* buffer = new wchar_t[m + 1];
    // wcsncpy semantics: stop at a terminator, pad the rest with terminators.
    size_t copied = 0;
    while (copied < m && text[copied] != 0) {
        buffer[copied] = text[copied];
        ++copied;
    }
    if (copied < m)
        wmemset(buffer + copied, 0, m - copied);
    buffer[m] = 0;
    delete[] m_chars;
    m_chars = buffer;
    m_capacity = static_cast<int>(m + 1);
    m_length = static_cast<int>(copied);
}

// Takes the text of a freshly built exact-size string: the same outcome as
// the Set step from it, without a second copy. The token position stays.
void KWString::TakeExact(KWString&& source)
{
    // The old buffer is freed before source is read, so source must be a different object; the
    // callers pass temporaries.
    delete[] m_chars;
    m_chars = source.m_chars;
    m_length = source.m_chars ? source.m_length : 0;
    m_capacity = source.m_capacity;
    source.m_chars = nullptr;
    source.m_length = 0;
    source.m_capacity = 0;
}

KWString::KWString() : m_chars(nullptr), m_length(0), m_capacity(0), m_tokenPos(0), m_narrow(nullptr) {}

KWString::KWString(const wchar_t* text) : KWString()
{
    SetText(text, -1);
}

KWString::KWString(const KWString& other) : KWString()
{
    if (other.m_chars)
        SetText(other.m_chars, other.GetLength());
}

KWString::KWString(KWString&& other) noexcept : KWString()
{
    *this = std::move(other);
}

KWString::KWString(wchar_t c) : KWString()
{
    wchar_t text[2] = {c, 0};
    SetText(text, -1);
}

KWString::KWString(int value) : KWString()
{
    wchar_t buffer[kNumberBufferSize];
    wvk::System::swprintf(buffer, kNumberBufferSize, L"%d", value);
    SetText(buffer, -1);
}

KWString::KWString(float value) : KWString(static_cast<double>(value)) {}

KWString::KWString(double value) : KWString()
{
    // %g keeps six significant digits, so 1234567 becomes "1.23457e+06".
    wchar_t buffer[kNumberBufferSize];
    wvk::System::swprintf(buffer, kNumberBufferSize, L"%g", value);
    SetText(buffer, -1);
}

KWString::KWString(const char* text) : KWString()
{
    SetFromMultiByte(text);
}

KWString::KWString(const char* format, va_list args) : KWString()
{
    FormatNarrow(format, args);
}

KWString::KWString(const wchar_t* format, va_list args) : KWString()
{
    FormatWide(format, args);
}

KWString::~KWString()
{
    delete[] m_chars;
    delete[] m_narrow;
}

// Multibyte text through the current locale; a conversion error gives null.
void KWString::SetFromMultiByte(const char* text)
{
    if (!text) {
        SetText(nullptr, -1);
        return;
    }
    size_t bytes = strlen(text);
    if (AllAscii(text, bytes)) {
        // Every locale the C library offers maps ASCII to itself.
        wchar_t* buffer = new wchar_t[bytes + 1];
        for (size_t i = 0; i < bytes; ++i)
            buffer[i] = static_cast<unsigned char>(text[i]);
        buffer[bytes] = 0;
        delete[] m_chars;
        m_chars = buffer;
        m_capacity = static_cast<int>(bytes + 1);
        m_length = static_cast<int>(bytes);
        return;
    }
    size_t n = mbstowcs(nullptr, text, bytes);
    if (n == static_cast<size_t>(-1)) {
        SetText(nullptr, -1);
        return;
    }
    wchar_t* buffer = new wchar_t[n + 1];
    mbstowcs(buffer, text, n + 1);
    buffer[n] = 0;
    delete[] m_chars;
    m_chars = buffer;
    m_capacity = static_cast<int>(n + 1);
    m_length = static_cast<int>(n);
}

void KWString::FormatNarrow(const char* format, va_list args)
{
    if (!format) {
        SetText(nullptr, -1);
        return;
    }
    char buffer[kFormatBufferSize];
    buffer[0] = 0;
    {
        // The braces end the guard before SetFromMultiByte runs, so it covers the number
        // formatting alone and not the conversion to wide text.
        const wvk::ClassicNumbers classic;
        vsnprintf(buffer, sizeof(buffer), format, args);
    }
    buffer[kFormatBufferSize - 1] = 0;
    SetFromMultiByte(buffer);
}

void KWString::FormatWide(const wchar_t* format, va_list args)
{
    if (!format) {
        SetText(nullptr, -1);
        return;
    }
    // The C library leaves an overflowing wide output unterminated.
    wchar_t buffer[kFormatBufferSize] = {};
    {
        const wvk::ClassicNumbers classic;
        vswprintf(buffer, kFormatBufferSize, format, args);
    }
    buffer[kFormatBufferSize - 1] = 0;
    SetText(buffer, -1);
}

KWString KWString::FromInt(int value)
{
    return KWString(value);
}

KWString KWString::FromUInt(unsigned int value)
{
    wchar_t buffer[kNumberBufferSize];
    wvk::System::swprintf(buffer, kNumberBufferSize, L"%u", value);
    return KWString(static_cast<const wchar_t*>(buffer));
}

KWString KWString::FromFloat(float value)
{
    return KWString(value);
}

KWString KWString::FromDouble(double value)
{
    return KWString(value);
}

KWString& KWString::operator=(const KWString& other)
{
    SetText(other.m_chars, other.m_chars ? other.GetLength() : -1);
    m_tokenPos = 0;
    return *this;
}

KWString& KWString::operator=(KWString&& other) noexcept
{
    if (this != &other) {
        delete[] m_chars;
        m_chars = other.m_chars;
        // A length of -1 travels along and is measured later. m_narrow is not exchanged: each
        // object keeps and frees its own.
        m_length = other.m_chars ? other.m_length : 0;
        m_capacity = other.m_capacity;
        other.m_chars = nullptr;
        other.m_length = 0;
        other.m_capacity = 0;
        other.m_tokenPos = 0;
    }
    m_tokenPos = 0;
    return *this;
}

KWString& KWString::operator=(const wchar_t* text)
{
    SetText(text, -1);
    m_tokenPos = 0;
    return *this;
}

// Unlike assignment, this leaves m_tokenPos where it is. A negative n takes the text up to its
// terminator.
void KWString::Set(const wchar_t* text, int n)
{
    SetText(text, n);
}

// ---------------------------------------------------------------------------
// Concatenation and comparison

KWString operator+(const KWString& a, const KWString& b)
{
    // Null acts as the neutral operand: the result is a copy of the other side, and is null only
    // when both are.
    if (!a.m_chars)
        return KWString(b);
    if (!b.m_chars)
        return KWString(a);
    int la = a.GetLength();
    int lb = b.GetLength();
    KWString result;
    wchar_t* buffer = new wchar_t[static_cast<size_t>(la) + lb + 1];
    wmemcpy(buffer, a.m_chars, la);
    wmemcpy(buffer + la, b.m_chars, lb);
    buffer[la + lb] = 0;
    result.m_chars = buffer;
    result.m_length = la + lb;
    result.m_capacity = la + lb + 1;
    return result;
}

KWString& KWString::operator+=(const KWString& other)
{
    if (m_length != -1) {
        int otherLength = other.GetLength();
        if (!other.m_chars || otherLength < 1)
            return *this;
        // Strictly less leaves a slot for the terminator: with length 3 and capacity 8, four more
        // characters fit and five do not. A null string has capacity 0 and so goes on to the
        // rebuild below.
        if (m_length + otherLength < m_capacity) {
            // Reserved room: fill in place (memmove, as the other may be this).
            wmemmove(m_chars + m_length, other.m_chars, static_cast<size_t>(otherLength) + 1);
            m_length += otherLength;
            return *this;
        }
    }
    TakeExact(*this + other);
    return *this;
}

KWString& KWString::operator+=(const wchar_t* text)
{
    TakeExact(*this + KWString(text));
    return *this;
}

bool operator==(const KWString& a, const KWString& b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    return wcscmp(a.GetWideChars(), b.GetWideChars()) == 0;
}

bool operator==(const KWString& a, const wchar_t* b)
{
    if (a.IsNull() || !b)
        return a.IsNull() && !b;
    return wcscmp(a.GetWideChars(), b) == 0;
}

bool operator==(const wchar_t* a, const KWString& b)
{
    return b == a;
}

bool operator!=(const KWString& a, const KWString& b)
{
    return !(a == b);
}

bool operator!=(const KWString& a, const wchar_t* b)
{
    return !(a == b);
}

bool operator!=(const wchar_t* a, const KWString& b)
{
    return !(b == a);
}

bool operator<(const KWString& a, const KWString& b)
{
    // Ordering treats null and empty as the same smallest value, unlike ==: between a null and an
    // empty string, <, > and == are all false.
    if (a.IsEmpty())
        return !b.IsEmpty();
    if (b.IsEmpty())
        return false;
    return wcscmp(a.GetWideChars(), b.GetWideChars()) < 0;
}

bool operator>(const KWString& a, const KWString& b)
{
    if (a.IsEmpty())
        return false;
    if (b.IsEmpty())
        return true;
    return wcscmp(a.GetWideChars(), b.GetWideChars()) > 0;
}

// Null comes before any text, the empty one included. n = -1 compares whole strings; otherwise at
// most n characters count, so n = 3 finds "abcd" and "abcx" equal.
int KWString::Compare(const KWString& other, int n) const
{
    if (!m_chars)
        return other.m_chars ? -1 : 0;
    if (!other.m_chars)
        return 1;
    if (n == -1)
        return wcscmp(m_chars, other.m_chars);
    return wcsncmp(m_chars, other.m_chars, static_cast<size_t>(n));
}

int KWString::CompareNoCase(const KWString& other, int n) const
{
    if (!m_chars)
        return other.m_chars ? -1 : 0;
    if (!other.m_chars)
        return 1;
    if (n != -1 && n < 1)
        return 0;
    for (int i = 0; n == -1 || i < n; ++i) {
        wchar_t a = m_chars[i];
        wchar_t b = other.m_chars[i];
        if (a == 0 || b == 0) {
            if (a == b)
                return 0;
            return a == 0 ? -1 : 1;
        }
        wint_t ua = towupper(static_cast<wint_t>(a));
        wint_t ub = towupper(static_cast<wint_t>(b));
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    return 0;
}

bool KWString::StartsWith(const KWString& prefix) const
{
    // A null prefix fits only a null string, while an empty prefix fits any string that is not
    // null.
    if (!prefix.m_chars)
        return !m_chars;
    if (!m_chars)
        return false;
    return wcsncmp(m_chars, prefix.m_chars, static_cast<size_t>(prefix.GetLength())) == 0;
}

bool KWString::StartsWithNoCase(const KWString& prefix) const
{
    if (!prefix.m_chars)
        return !m_chars;
    if (!m_chars)
        return false;
    int n = prefix.GetLength();
    if (GetLength() < n)
        return false;
    for (int i = 0; i < n; ++i) {
        if (towupper(static_cast<wint_t>(m_chars[i])) != towupper(static_cast<wint_t>(prefix.m_chars[i])))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Access, size and buffer

const wchar_t* KWString::GetWideChars() const
{
    return m_chars ? m_chars : kEmptyText;
}

// The caller may write through the pointer, so the cached length is given up. Writes must stay
// inside m_capacity slots, and the pointer is null for a null string. Once the non-const GetLength
// has stored a fresh count, further writes need UpdateLength.
wchar_t* KWString::GetBuffer()
{
    m_length = -1;
    return m_chars;
}

void KWString::SetAt(int index, wchar_t c)
{
    // Out-of-buffer writes are dropped rather than corrupting memory.
    if (!m_chars || index < 0 || index >= m_capacity)
        return;
    m_chars[index] = c;
    m_length = -1;
}

// The bytes belong to this string: they last until a later conversion here or the destructor, and
// the caller must not free them. They do not follow changes of the text. Null comes back for a
// null string or a character the locale cannot encode.
const char* KWString::GetNarrowChars()
{
    if (!m_chars)
        return nullptr;
    delete[] m_narrow;
    m_narrow = nullptr;
    int length = GetLength();
    if (AllAscii(m_chars, static_cast<size_t>(length))) {
        m_narrow = new char[static_cast<size_t>(length) + 1];
        for (int i = 0; i < length; ++i)
            m_narrow[i] = static_cast<char>(m_chars[i]);
        m_narrow[length] = 0;
        return m_narrow;
    }
    size_t bytes = wcstombs(nullptr, m_chars, 0);
    if (bytes == static_cast<size_t>(-1))
        return nullptr;
    m_narrow = new char[bytes + 1];
    wcstombs(m_narrow, m_chars, bytes + 1);
    m_narrow[bytes] = 0;
    return m_narrow;
}

// buffer must hold n + 1 bytes, since buffer[n] is written as well. At most n bytes of text are
// stored, and a failed conversion leaves the buffer all zero.
bool KWString::CopyNarrowChars(char* buffer, int n) const
{
    if (!buffer || n < 0)
        return false;
    if (!m_chars) {
        buffer[0] = 0;
        buffer[n] = 0;
        return true;
    }
    memset(buffer, 0, static_cast<size_t>(n));
    buffer[n] = 0;
    if (wcstombs(buffer, m_chars, static_cast<size_t>(n)) == static_cast<size_t>(-1)) {
        // No half-converted text is left behind.
        memset(buffer, 0, static_cast<size_t>(n));
        return false;
    }
    return true;
}

// This const form does not store its count, so each call on a string with m_length -1 walks the
// text again; the non-const form keeps the result.
int KWString::GetLength() const
{
    if (!m_chars)
        return 0;
    if (m_length >= 0)
        return m_length;
    return static_cast<int>(wcslen(m_chars));
}

int KWString::GetLength()
{
    if (!m_chars)
        return 0;
    if (m_length < 0)
        m_length = static_cast<int>(wcslen(m_chars));
    return m_length;
}

void KWString::UpdateLength()
{
    m_length = m_chars ? static_cast<int>(wcslen(m_chars)) : 0;
}

// n counts the terminator: SetCapacity(4) on "abcdef" keeps "abc". A null string becomes an empty
// text with n slots, and room gained here is what lets operator+= append in place.
bool KWString::SetCapacity(int n)
{
    if (n == m_capacity)
        return true;
    if (n < 1)
        return false;
    wchar_t* buffer = new wchar_t[n];
    wmemset(buffer, 0, static_cast<size_t>(n));
    int length = 0;
    if (m_chars) {
        int old = GetLength();
        length = old < n - 1 ? old : n - 1;
        wmemcpy(buffer, m_chars, static_cast<size_t>(length));
    }
    delete[] m_chars;
    m_chars = buffer;
    m_capacity = n;
    m_length = length;
    return true;
}

void KWString::FreeExtra()
{
    if (m_chars)
        SetText(m_chars, GetLength());
}

int KWString::EnsureTerminated()
{
    if (!m_chars || m_capacity < 1)
        return -1;
    // Searching only within m_capacity keeps the read inside the buffer when no terminator is
    // there; the last slot is then given up for one. The returned length is not stored in
    // m_length.
    const wchar_t* end = wmemchr(m_chars, 0, static_cast<size_t>(m_capacity));
    if (end)
        return static_cast<int>(end - m_chars);
    m_chars[m_capacity - 1] = 0;
    return m_capacity - 1;
}

bool KWString::IsEmpty() const
{
    return GetLength() == 0;
}

bool KWString::IsBlank() const
{
    // Null and empty strings count as blank, as the loop never runs. The four characters are a
    // narrower set than iswspace accepts.
    int length = GetLength();
    for (int i = 0; i < length; ++i) {
        wchar_t c = m_chars[i];
        if (c != L' ' && c != L'\t' && c != L'\n' && c != L'\r')
            return false;
    }
    return true;
}

int KWString::GetLineCount() const
{
    int length = GetLength();
    if (length == 0)
        return 0;
    int count = 1;
    for (int i = 0; i < length; ++i) {
        if (m_chars[i] == L'\n')
            ++count;
    }
    // A final newline ends the last line and starts no new one: "a\nb\n" counts 3 at first and 2
    // after this step.
    if (m_chars[length - 1] == L'\n')
        --count;
    return count;
}

// ---------------------------------------------------------------------------
// Free conversions

char* KWStringToMultiByte(const KWString& s, int* size)
{
    // The result is a new[] array for the caller to delete[], and *size counts the terminator.
    // Null and empty strings give one zero byte; a failed conversion gives null with *size = -1.
    int length = s.GetLength();
    const wchar_t* chars = s.GetWideChars();
    if (length <= 0) {
        char* bytes = new char[1];
        bytes[0] = 0;
        if (size)
            *size = 1;
        return bytes;
    }
    bool ascii = true;
    for (int i = 0; i < length; ++i) {
        if (!IsPrintableAscii(static_cast<unsigned int>(chars[i]))) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        char* bytes = new char[static_cast<size_t>(length) + 1];
        for (int i = 0; i < length; ++i)
            bytes[i] = static_cast<char>(chars[i]);
        bytes[length] = 0;
        if (size)
            *size = length + 1;
        return bytes;
    }
    // One spare byte keeps the result terminated even if the locale's
    // encoding fills the whole limit.
    size_t limit = 4 * static_cast<size_t>(length) + 1;
    // Four bytes are allowed per character: 3 characters give limit 13 and an array of 14 zeroed
    // bytes, of which the last is never written.
    char* bytes = new char[limit + 1];
    memset(bytes, 0, limit + 1);
    const wchar_t* source = chars;
    mbstate_t state;
    memset(&state, 0, sizeof(state));
    if (wcsrtombs(bytes, &source, limit, &state) == static_cast<size_t>(-1)) {
        delete[] bytes;
        if (size)
            *size = -1;
        return nullptr;
    }
    if (size)
        *size = static_cast<int>(strlen(bytes)) + 1;
    return bytes;
}

// Writes UTF-16 with the low byte first, without byte order mark or terminator; *size is in bytes.
// The caller owns the new[] array. Null and empty strings give null with *size = -1.
unsigned char* KWStringToUtf16Bytes(const KWString& s, int* size)
{
    int length = s.GetLength();
    if (length < 1) {
        if (size)
            *size = -1;
        return nullptr;
    }
    const wchar_t* chars = s.GetWideChars();
    size_t units = 0;
    for (int i = 0; i < length; ++i) {
        unsigned int c = static_cast<unsigned int>(chars[i]);
        units += (c > 0xFFFF && c <= 0x10FFFF) ? 2 : 1;
    }
    unsigned char* bytes = new unsigned char[2 * units];
    size_t at = 0;
    auto put = [&](unsigned int unit) {
        bytes[at++] = static_cast<unsigned char>(unit & 0xFF);
        bytes[at++] = static_cast<unsigned char>((unit >> 8) & 0xFF);
    };
    for (int i = 0; i < length; ++i) {
        unsigned int c = static_cast<unsigned int>(chars[i]);
        if (c <= 0xFFFF) {
            put(c);
        } else if (c <= 0x10FFFF) {
            // A surrogate pair carries 20 bits: 0x1F600 becomes 0xF600, whose upper part 0x3D
            // gives 0xD83D and whose lower ten bits 0x200 give 0xDE00.
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(0xFFFD); // no such code point
        }
    }
    if (size)
        *size = static_cast<int>(2 * units);
    return bytes;
}

// chars needs no terminator if count characters can be read from it. Null input or a count below 1
// gives an empty text, not the null string; otherwise the result ends at the first zero within
// count.
KWString KWStringFromWideChars(const wchar_t* chars, int count)
{
    KWString result(L"");
    if (!chars || count <= 0)
        return result;
    const wchar_t* end = wmemchr(chars, 0, static_cast<size_t>(count));
    int length = end ? static_cast<int>(end - chars) : count;
    result.Set(chars, length);
    return result;
}
