/*
 * Cuts, edits, searches and parses the text of a KWString. SubString, Mid, Left and Right return
 * an empty string, not null, when the range holds nothing; editing methods change the buffer in
 * place or build the new text apart and hand it over. An edit that may move the end of the text
 * without counting it sets m_length to -1, which GetLength resolves. TruncateAt, Contains and
 * Replace all rest on the text form of Find. Number reading runs through small helpers around the
 * C library parsers, and the callers turn a failure into a fallback value.
 */
#include "KWString.h"

#include "wvk/System.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>

namespace {

inline bool IsTrimmable(wchar_t c, bool alsoControl)
{
    wint_t w = static_cast<wint_t>(c);
    return iswspace(w) || (alsoControl && iswcntrl(w));
}

inline bool IsDigit(wchar_t c)
{
    return iswdigit(static_cast<wint_t>(c)) != 0;
}

// A double narrowed to float, rounding to nearest as the hardware conversion
// does: up to half a float step above FLT_MAX still gives FLT_MAX (so the text
// "3.4028235e38" reads back as FLT_MAX), from there on the result is infinite.
inline float NarrowToFloat(double value)
{
    const double overflow = 0x1.ffffffp+127; // FLT_MAX + half its last step
    if (value > FLT_MAX)
        return value >= overflow ? HUGE_VALF : FLT_MAX;
    if (value < -FLT_MAX)
        return value <= -overflow ? -HUGE_VALF : -FLT_MAX;
    // NaN fails both tests above and passes through this cast. Other values lie within float range
    // by now, where the conversion is defined; beyond it the cast would be undefined behaviour.
    return static_cast<float>(value);
}

// Only white space behind the parsed part of a number.
inline bool OnlySpaceFrom(const wchar_t* p)
{
    for (; *p; ++p) {
        if (!iswspace(static_cast<wint_t>(*p)))
            return false;
    }
    return true;
}

// The number wcstod reads from text, when only white space follows it.
bool ReadWholeReal(const wchar_t* text, double* value)
{
    // *value is written whatever the outcome, so callers use it only after a true result. A number
    // followed by other text, such as "1.5m", gives false.
    wchar_t* end = nullptr;
    const wvk::ClassicNumbers classic;
    *value = wcstod(text, &end);
    return OnlySpaceFrom(end);
}

// The integer parse (wcstol, wcstoll) reads at the start of text as T, or
// defaultValue when no digit is read.
template <class T, class N>
T LeadingInteger(const wchar_t* text, N (*parse)(const wchar_t*, wchar_t**, int), T defaultValue)
{
    wchar_t* end = nullptr;
    N value = parse(text, &end, 10);
    // parse leaves end at the start when it finds no digits, as for "abc" or a lone sign, while
    // "12abc" gives 12.
    if (end == text)
        return defaultValue;
    return static_cast<T>(value);
}

} // namespace

// ---------------------------------------------------------------------------
// Substrings

KWString KWString::SubString(int first, int last) const
{
    int length = GetLength();
    if (last < 0)
        last = length - 1;
    KWString result(L"");
    // last is inclusive and is not clamped: on "abcdef", (1, 3) gives "bcd" but (1, 6) gives an
    // empty string. Mid, by contrast, shortens a count that runs past the end.
    if (first < 0 || first >= length || last >= length || last < first)
        return result;
    // Cut out of a buffer of the source's size; the length is left uncounted.
    wchar_t* buffer = new wchar_t[static_cast<size_t>(length) + 1];
    int count = last - first + 1;
    wmemcpy(buffer, m_chars + first, static_cast<size_t>(count));
    buffer[count] = 0;
    delete[] result.m_chars;
    result.m_chars = buffer;
    result.m_capacity = length + 1;
    result.m_length = -1;
    return result;
}

KWString KWString::Mid(int first, int count) const
{
    int length = GetLength();
    KWString result(L"");
    if (first < 0 || first >= length)
        return result;
    if (count < 0 || count > length - first)
        count = length - first;
    result.SetText(m_chars + first, count);
    return result;
}

KWString KWString::Left(int count) const
{
    int length = GetLength();
    KWString result(L"");
    if (length == 0)
        return result;
    if (count < 0 || count > length)
        count = length;
    result.SetText(m_chars, count);
    return result;
}

KWString KWString::Right(int count) const
{
    // 64-bit arithmetic keeps length - count from overflowing for very negative counts. A negative
    // count puts start past the end and gives an empty string; one larger than the length gives
    // the whole text.
    long long length = GetLength();
    long long start = length - static_cast<long long>(count);
    if (start < 0)
        start = 0;
    KWString result(L"");
    if (!m_chars || start >= length)
        return result;
    result.SetText(m_chars + start, static_cast<int>(length - start));
    return result;
}

KWString KWString::ToLower() const
{
    KWString result(*this);
    result.MakeLower();
    return result;
}

KWString KWString::ToUpper() const
{
    KWString result(*this);
    result.MakeUpper();
    return result;
}

// ---------------------------------------------------------------------------
// In-place editing

void KWString::Truncate(int index)
{
    // Indices outside the buffer are ignored rather than written.
    if (!m_chars || index < 0 || index >= m_capacity)
        return;
    m_chars[index] = 0;
    // index may lie in spare room behind the text, in which case the text stays as it was; only a
    // recount tells the length.
    m_length = -1;
}

bool KWString::TruncateAtChar(wchar_t c, int start, bool forward)
{
    int i = Find(c, start, forward, true);
    if (i < 0)
        return false;
    m_chars[i] = 0;
    m_length = -1;
    return true;
}

bool KWString::TruncateAtChar(char c, int start, bool forward)
{
    mbstate_t state;
    memset(&state, 0, sizeof(state));
    wchar_t wide = 0;
    size_t result = mbrtowc(&wide, &c, 1, &state);
    // -2 means the byte is only the start of a longer character, as a UTF-8 lead byte is; such a
    // byte alone names no character to search for.
    if (result == static_cast<size_t>(-1) || result == static_cast<size_t>(-2))
        return false;
    return TruncateAtChar(wide, start, forward);
}

bool KWString::TruncateAt(const KWString& text, int start, bool forward)
{
    // The match goes too: cutting "a//b" at "//" leaves "a".
    int i = Find(text, start, forward, true);
    if (i < 0)
        return false;
    m_chars[i] = 0;
    m_length = -1;
    return true;
}

void KWString::MakeLower()
{
    int length = GetLength();
    for (int i = 0; i < length; ++i)
        m_chars[i] = static_cast<wchar_t>(towlower(static_cast<wint_t>(m_chars[i])));
}

void KWString::MakeUpper()
{
    int length = GetLength();
    for (int i = 0; i < length; ++i)
        m_chars[i] = static_cast<wchar_t>(towupper(static_cast<wint_t>(m_chars[i])));
}

void KWString::CapitalizeWords()
{
    int length = GetLength();
    // Starting with a space makes the first character count as a word start. Only L' ' separates
    // words, so "hELLO wORLD" becomes "Hello World", while a letter behind a tab or hyphen is
    // lowered.
    wchar_t previous = L' ';
    for (int i = 0; i < length; ++i) {
        wint_t c = static_cast<wint_t>(m_chars[i]);
        m_chars[i] = static_cast<wchar_t>(previous == L' ' ? towupper(c) : towlower(c));
        previous = m_chars[i];
    }
}

void KWString::CapitalizeFirst()
{
    int length = GetLength();
    for (int i = 0; i < length; ++i) {
        wint_t c = static_cast<wint_t>(m_chars[i]);
        m_chars[i] = static_cast<wchar_t>(i == 0 ? towupper(c) : towlower(c));
    }
}

int KWString::RemoveChar(wchar_t c)
{
    int length = GetLength();
    int removed = 0;
    for (int i = 0; i < length; ++i) {
        if (m_chars[i] == c)
            ++removed;
    }
    if (removed == 0)
        return 0;
    std::wstring kept;
    kept.reserve(static_cast<size_t>(length - removed));
    for (int i = 0; i < length; ++i) {
        if (m_chars[i] != c)
            kept.push_back(m_chars[i]);
    }
    SetText(kept.c_str(), static_cast<int>(kept.size()));
    return removed;
}

void KWString::TrimLeft(bool alsoControl)
{
    int length = GetLength();
    int skip = 0;
    while (skip < length && IsTrimmable(m_chars[skip], alsoControl))
        ++skip;
    // The + 1 carries the terminator along: "  ab" has length 4 and skip 2, so three characters
    // move to the front. The buffer and its capacity stay.
    if (skip > 0)
        wmemmove(m_chars, m_chars + skip, static_cast<size_t>(length - skip) + 1);
    if (m_chars)
        m_length = length - skip;
}

void KWString::TrimRight(bool alsoControl)
{
    int length = GetLength();
    int end = length;
    while (end > 0 && IsTrimmable(m_chars[end - 1], alsoControl))
        --end;
    if (!m_chars)
        return;
    m_chars[end] = 0;
    m_length = end;
}

void KWString::Trim(bool alsoControl)
{
    TrimLeft(alsoControl);
    TrimRight(alsoControl);
}

KWString KWString::GetTrimmed() const
{
    KWString result(*this);
    result.Trim(false);
    return result;
}

void KWString::Simplify()
{
    Trim(false);
    if (!m_chars)
        return;
    int length = GetLength();
    std::wstring text;
    text.reserve(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        // Runs of spaces and tabs shrink to one space, but line breaks stay: "a \t b\n c" becomes
        // "a b\n c".
        wchar_t c = m_chars[i] == L'\t' ? L' ' : m_chars[i];
        if (c == L' ' && !text.empty() && text.back() == L' ')
            continue;
        text.push_back(c);
    }
    SetText(text.c_str(), static_cast<int>(text.size()));
}

bool KWString::Pad(int width, wchar_t fill, bool atEnd, bool truncate)
{
    if (width < 0)
        return false;
    int length = GetLength();
    if (width == length)
        return true;
    // Fill goes after the text with atEnd and before it otherwise: "7" padded to 3 with '0' in
    // front gives "007".
    if (width > length) {
        KWString padding;
        padding.SetText(std::wstring(static_cast<size_t>(width - length), fill).c_str(), width - length);
        TakeExact(atEnd ? *this + padding : padding + *this);
        return true;
    }
    // width is below length here, so m_chars is not null and the slot exists. Without truncate, a
    // text that is too long stays as it is and the result is still true.
    if (truncate) {
        m_chars[width] = 0;
        m_length = -1;
    }
    return true;
}

bool KWString::AddQuotes(wchar_t quote)
{
    int length = GetLength();
    // Each side is checked by itself and gets a quote only where one is lacking; an empty or null
    // string becomes two quotes.
    bool front = length == 0 || m_chars[0] != quote;
    bool back = length == 0 || m_chars[length - 1] != quote;
    std::wstring text;
    text.reserve(static_cast<size_t>(length) + 2);
    if (front)
        text.push_back(quote);
    text.append(GetWideChars(), static_cast<size_t>(length));
    if (back)
        text.push_back(quote);
    SetText(text.c_str(), static_cast<int>(text.size()));
    return true;
}

bool KWString::RemoveQuotes(wchar_t quote, bool requireClosing)
{
    if (!m_chars)
        return false;
    // The test runs on a trimmed copy, so spaces or control characters around the quotes do not
    // hide them, and a text without an opening quote leaves this string untouched.
    KWString work(*this);
    work.Trim(true);
    int length = work.GetLength();
    if (length == 0 || work.IsBlank() || work.m_chars[0] != quote)
        return false;
    if (length == 1) {
        SetText(L"", 0);
        return !requireClosing;
    }
    // Both cases leave the inner text: with two quotes around ab, length 4 drops to 3 and 2
    // characters are copied; with the opening quote alone, length is 3 and again 2 are copied. The
    // text has been replaced even when false reports a missing closing quote.
    bool closed = work.m_chars[length - 1] == quote;
    if (closed)
        --length;
    SetText(work.m_chars + 1, length - 1);
    return requireClosing ? closed : true;
}

// ---------------------------------------------------------------------------
// Search and replace

int KWString::Find(const KWString& text, int start, bool forward, bool caseSensitive) const
{
    int length = GetLength();
    int size = text.GetLength();
    // -1 stands for the last place where text can fit; in "abcab" a search for "ab" then starts at
    // 3. The range test below also turns away an empty text, and in backward searches too start
    // must leave room for the whole match.
    if (start == -1)
        start = length - size;
    if (start < 0 || start >= length || size < 1 || start + size > length)
        return -1;
    const wchar_t* needle = text.m_chars;
    if (caseSensitive && forward) {
        std::wstring_view hay(m_chars, static_cast<size_t>(length));
        size_t at = hay.find(std::wstring_view(needle, static_cast<size_t>(size)), static_cast<size_t>(start));
        return at == std::wstring_view::npos ? -1 : static_cast<int>(at);
    }
    auto matchesAt = [&](int at) {
        for (int k = 0; k < size; ++k) {
            wchar_t a = m_chars[at + k];
            wchar_t b = needle[k];
            if (a == b)
                continue;
            if (caseSensitive || towupper(static_cast<wint_t>(a)) != towupper(static_cast<wint_t>(b)))
                return false;
        }
        return true;
    };
    if (forward) {
        for (int at = start; at <= length - size; ++at) {
            if (matchesAt(at))
                return at;
        }
    } else {
        for (int at = start; at >= 0; --at) {
            if (matchesAt(at))
                return at;
        }
    }
    return -1;
}

int KWString::Find(wchar_t c, int start, bool forward, bool caseSensitive) const
{
    int length = GetLength();
    // -1 is the last character, so it suits a backward search; going forward, only that one
    // character is examined.
    if (start == -1)
        start = length - 1;
    if (start < 0 || start >= length)
        return -1;
    wint_t lower = towlower(static_cast<wint_t>(c));
    auto matches = [&](wchar_t x) { return x == c || (!caseSensitive && towlower(static_cast<wint_t>(x)) == lower); };
    if (forward) {
        for (int i = start; i < length; ++i) {
            if (matches(m_chars[i]))
                return i;
        }
    } else {
        for (int i = start; i >= 0; --i) {
            if (matches(m_chars[i]))
                return i;
        }
    }
    return -1;
}

bool KWString::Contains(const KWString& text) const
{
    return Find(text, 0, true, true) >= 0;
}

bool KWString::ContainsNoCase(const KWString& text) const
{
    return Find(text, 0, true, false) >= 0;
}

int KWString::CountChar(wchar_t c, int start, bool forward) const
{
    int length = GetLength();
    if (start == -1)
        start = length - 1;
    if (start < 0 || start >= length)
        return 0;
    int count = 0;
    if (forward) {
        for (int i = start; i < length; ++i)
            count += m_chars[i] == c;
    } else {
        for (int i = start; i >= 0; --i)
            count += m_chars[i] == c;
    }
    return count;
}

int KWString::Replace(const KWString& find, const KWString& with, int maxCount, bool caseSensitive)
{
    int p = Find(find, 0, true, caseSensitive);
    if (p < 0)
        return 0;
    int length = GetLength();
    int findLength = find.GetLength();
    int withLength = with.GetLength();
    // Built in one buffer; the search goes on in the original text, behind
    // the last match, so inserted text is never searched.
    std::wstring result;
    result.reserve(static_cast<size_t>(length));
    int from = 0;
    int count = 0;
    while (p >= 0) {
        // 0 means no limit. Replacing "-" by "--" in "a-b-c" with a limit of 1, the first round
        // yields "a--" and sets from to 2; the stop then comes before the match at 3, and "b-c" is
        // appended.
        if (maxCount != 0 && count >= maxCount)
            break;
        ++count;
        result.append(m_chars + from, static_cast<size_t>(p - from));
        result.append(with.GetWideChars(), static_cast<size_t>(withLength));
        from = p + findLength;
        p = Find(find, from, true, caseSensitive);
    }
    result.append(m_chars + from, static_cast<size_t>(length - from));
    // Only now is the text replaced, so find and with may be this string itself.
    SetText(result.c_str(), static_cast<int>(result.size()));
    return count;
}

int KWString::ReplaceChar(wchar_t find, wchar_t with, int maxCount, bool caseSensitive)
{
    int length = GetLength();
    wint_t lower = towlower(static_cast<wint_t>(find));
    int count = 0;
    for (int i = 0; i < length; ++i) {
        wchar_t c = m_chars[i];
        if (c == find || (!caseSensitive && towlower(static_cast<wint_t>(c)) == lower)) {
            m_chars[i] = with;
            ++count;
            if (maxCount > 0 && count >= maxCount)
                break;
        }
    }
    // Writing a zero ends the text at the first place replaced, so the old length no longer holds.
    if (count > 0 && with == 0)
        m_length = -1;
    return count;
}

// ---------------------------------------------------------------------------
// Numbers

// ToInt and ToInt64 accept what " %d " / " %lld " scanning accepts: leading
// white space, a sign and decimal digits, anything behind ignored. The
// conversion is the same one the scanner uses (strtol, then int).
int KWString::ToInt(int defaultValue) const
{
    if (GetLength() == 0)
        return defaultValue;
    return LeadingInteger(m_chars, &wcstol, defaultValue);
}

long long KWString::ToInt64(long long defaultValue) const
{
    if (GetLength() == 0)
        return defaultValue;
    return LeadingInteger(m_chars, &wcstoll, defaultValue);
}

// Unlike ToInt, this wants the whole text to be a number: "12abc" gives 12 there and the default
// here.
float KWString::ToFloat(float defaultValue) const
{
    double value = 0;
    if (GetLength() == 0 || !ReadWholeReal(m_chars, &value))
        return defaultValue;
    return NarrowToFloat(value);
}

double KWString::ToDouble(double defaultValue) const
{
    double value = 0;
    if (GetLength() == 0 || !ReadWholeReal(m_chars, &value))
        return defaultValue;
    return value;
}

int KWString::ToBool(int defaultValue) const
{
    // Covers null as well, so m_chars[0] can be read below. That one character decides, and
    // leading white space is not skipped: "No" gives 0, " 1" the default.
    if (IsBlank())
        return defaultValue;
    switch (m_chars[0]) {
    case L'0':
    case L'F':
    case L'N':
    case L'f':
    case L'n':
        return 0;
    case L'1':
    case L'T':
    case L'Y':
    case L't':
    case L'y':
        return 1;
    default:
        return defaultValue;
    }
}

// The number test of IsNumber over a range: only digits, signs, points and
// exponent letters, with white space allowed only around them.
bool KWString::IsNumberRange(const wchar_t* text, int length, bool allowFortranExponent)
{
    // This checks characters and spacing, not the grammar of a number: " 12 " passes, "1 2" fails
    // because content follows a space, and "1.2.3" passes. "1.5D3" needs allowFortranExponent.
    if (length <= 0)
        return false;
    bool seenContent = false;
    bool spaceAfterContent = false;
    for (int i = 0; i < length; ++i) {
        wchar_t c = text[i];
        if (iswspace(static_cast<wint_t>(c))) {
            if (seenContent)
                spaceAfterContent = true;
            continue;
        }
        bool allowed = IsDigit(c) || c == L'+' || c == L'-' || c == L'.' || c == L'e' || c == L'E' ||
                       (allowFortranExponent && (c == L'd' || c == L'D'));
        if (!allowed || spaceAfterContent)
            return false;
        seenContent = true;
    }
    return true;
}

bool KWString::IsNumber(bool allowFortranExponent) const
{
    return IsNumberRange(m_chars, GetLength(), allowFortranExponent);
}

int KWString::FindNumber() const
{
    int length = GetLength();
    for (int i = 0; i < length; ++i) {
        if (IsDigit(m_chars[i])) {
            // A sign directly in front belongs to the number: in "x-12" the digit is at 2 and the
            // result is 1.
            if (i > 0 && (m_chars[i - 1] == L'+' || m_chars[i - 1] == L'-'))
                return i - 1;
            return i;
        }
    }
    return -1;
}

float KWString::ExtractFloat(int start) const
{
    int length = GetLength();
    // FLT_MAX marks failure in this method: a negative start, no digit from start on, or a run
    // that is no number as a whole, such as "12e".
    if (start < 0)
        return FLT_MAX;
    int digit = start;
    while (digit < length && !IsDigit(m_chars[digit]))
        ++digit;
    if (digit >= length)
        return FLT_MAX;
    int begin = digit;
    // The bound is 0, not start, so a sign just before start is still taken when start points at
    // the digit.
    if (begin > 0 && (m_chars[begin - 1] == L'+' || m_chars[begin - 1] == L'-'))
        --begin;
    int end = digit;
    // A sign continues the run only right after an exponent letter. In "T=-1.5e+3m" digit is 3 and
    // begin is 2; end stops at 9 on the 'm', so "-1.5e+3" is read as -1500.
    while (end < length) {
        wchar_t c = m_chars[end];
        if (IsDigit(c) || c == L'.' || c == L'e' || c == L'E') {
            ++end;
        } else if ((c == L'+' || c == L'-') && (m_chars[end - 1] == L'e' || m_chars[end - 1] == L'E')) {
            ++end;
        } else {
            break;
        }
    }
    std::wstring number(m_chars + begin, static_cast<size_t>(end - begin));
    double value = 0;
    if (!ReadWholeReal(number.c_str(), &value))
        return FLT_MAX;
    return NarrowToFloat(value);
}
