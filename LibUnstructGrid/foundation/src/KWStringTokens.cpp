/*
 * Splits a KWString either into tokens parted by blanks or a comma, or into parts ended by a
 * chosen separator that quotes can shield. Both ways share one cursor, m_tokenPos: the GetFirst
 * calls rewind it, the GetNext calls go on from it, and GetRemainingText returns what lies behind
 * it. A second walk on the same string therefore loses the place of the first, so nested walks
 * need a copy. GetTokenCount and GetPartCount scan on their own and leave the cursor alone, while
 * the number counters rewind and move it.
 */
#include "KWString.h"

#include <cwchar>
#include <cwctype>

namespace {

inline bool IsLineEnd(wchar_t c)
{
    return c == L'\n' || c == L'\r';
}

inline void SetFound(bool* found, bool value)
{
    if (found)
        *found = value;
}

} // namespace

// ---------------------------------------------------------------------------
// Tokens

// Reads the next token as a range of the text and moves the token position;
// false when nothing (after cutting the line end) is left. The readers and
// counters share it, so counting allocates nothing.
bool KWString::NextTokenRange(int& start, int& count)
{
    start = 0;
    count = 0;
    if (!m_chars)
        return false;
    int length = GetLength();
    int pos = m_tokenPos < 0 ? 0 : m_tokenPos;
    while (pos < length && (m_chars[pos] == L' ' || m_chars[pos] == L'\t'))
        ++pos;
    m_tokenPos = pos;
    if (pos >= length)
        return false;
    // A comma is not skipped before a token: it becomes its first character.
    int end = pos + 1;
    // In "a, b" the comma ends the first token and the next read skips the blank to give "b". In
    // "a ,b" the blank ends the first token, so the comma opens the second, ",b".
    while (end < length && m_chars[end] != L' ' && m_chars[end] != L'\t' && m_chars[end] != L',')
        ++end;
    // Steps over the one delimiter that ended the token. At the end of the text this is length +
    // 1, so users of the position must compare it with the length first.
    m_tokenPos = end + 1;
    int n = end - pos;
    // A line's last token loses its line end (one or two characters), but a
    // token that is only a two-character line end keeps its first one.
    if (IsLineEnd(m_chars[pos + n - 1])) {
        int before = n;
        --n;
        // For "7\r\n" n goes 3, 2, 1 and "7" is left, while "\r\n" alone stops at 1. A single "\n"
        // drops to 0, which reads as no token.
        if (before >= 3 && IsLineEnd(m_chars[pos + n - 1]))
            --n;
    }
    start = pos;
    count = n;
    return n > 0;
}

KWString KWString::GetFirstToken()
{
    m_tokenPos = 0;
    return GetNextToken();
}

KWString KWString::GetNextToken()
{
    KWString token;
    int start = 0;
    int count = 0;
    if (NextTokenRange(start, count))
        token.SetText(m_chars + start, count);
    else
        token.SetText(L"", 0);
    return token;
}

// The index is zero-based and a negative one is taken as 0. Each call walks from the start; after
// a hit, GetNextToken carries on with the token behind the returned one.
KWString KWString::GetToken(int index)
{
    m_tokenPos = 0;
    if (index < 1)
        index = 0;
    KWString token;
    int start = 0;
    int count = 0;
    for (int i = 0; i <= index; ++i) {
        if (!NextTokenRange(start, count)) {
            token.SetText(L"", 0);
            return token;
        }
    }
    token.SetText(m_chars + start, count);
    return token;
}

// Leaves the position where it is, so a repeated call gives the same text. After
// GetFirstPart(L'-') on "3-7" the result is "7".
KWString KWString::GetRemainingText()
{
    KWString rest;
    int length = GetLength();
    if (!m_chars || m_tokenPos >= length || m_tokenPos < 0)
        rest.SetText(L"", 0);
    else
        rest.SetText(m_chars + m_tokenPos, length - m_tokenPos);
    return rest;
}

int KWString::GetTokenCount()
{
    int length = GetLength();
    int count = 0;
    wchar_t previous = L' ';
    for (int i = 0; i < length; ++i) {
        wchar_t c = m_chars[i];
        if (c != L' ' && c != L'\t' && !IsLineEnd(c) && (previous == L' ' || previous == L'\t' || previous == L','))
            ++count;
        previous = c;
    }
    return count;
}

int KWString::CountNumberTokens(bool withDot)
{
    m_tokenPos = 0;
    int found = 0;
    int start = 0;
    int count = 0;
    while (NextTokenRange(start, count)) {
        const wchar_t* token = m_chars + start;
        // The dot alone parts the two kinds: "7" can count only when withDot is false, "7.5" only
        // when it is true. The search is bound by count because a token has no terminator of its
        // own.
        bool hasDot = wmemchr(token, L'.', static_cast<size_t>(count)) != nullptr;
        if (hasDot == withDot && IsNumberRange(token, count, false))
            ++found;
    }
    return found;
}

int KWString::GetIntTokenCount()
{
    return CountNumberTokens(false);
}

int KWString::GetFloatTokenCount()
{
    return CountNumberTokens(true);
}

// ---------------------------------------------------------------------------
// Parts

KWString KWString::NextCharPart(int start, wchar_t separator, bool* found)
{
    int length = GetLength();
    KWString piece;
    const wchar_t* at = wmemchr(m_chars + start, separator, static_cast<size_t>(length - start));
    if (at) {
        int end = static_cast<int>(at - m_chars);
        piece.SetText(m_chars + start, end - start);
        m_tokenPos = end + 1;
    } else {
        piece.SetText(m_chars + start, length - start);
        // The last part comes back with found false, so false does not mean that the part is
        // empty. This position makes the next GetNextPart return an empty string.
        m_tokenPos = length + 1;
        SetFound(found, false);
    }
    return piece;
}

KWString KWString::NextTextPart(int start, const KWString& separator, bool* found)
{
    int length = GetLength();
    int separatorLength = separator.GetLength();
    KWString piece;
    int at = Find(separator, start, true, true);
    if (at >= 0) {
        piece.SetText(m_chars + start, at - start);
        m_tokenPos = at + separatorLength;
    } else {
        piece.SetText(m_chars + start, length - start);
        m_tokenPos = length + separatorLength;
        SetFound(found, false);
    }
    return piece;
}

// Quote characters stay in the piece; separators inside quotes are content.
KWString KWString::NextQuotedPart(int start, wchar_t separator, wchar_t openQuote, wchar_t closeQuote, bool* found)
{
    int length = GetLength();
    bool inQuote = false;
    int end = start;
    for (; end < length; ++end) {
        wchar_t c = m_chars[end];
        // Because inQuote is tested first, one character can serve as both quotes: its second
        // occurrence falls to the branch below and closes. With double quotes and a comma, "a,b",c
        // breaks at index 5, returns "a,b" with its quotes and sets the position to 6. An unclosed
        // quote runs to the end of the text.
        if (!inQuote && c == openQuote) {
            inQuote = true;
        } else if (!inQuote || c == closeQuote) {
            if (c == separator)
                break;
            inQuote = false;
        }
    }
    KWString piece;
    piece.SetText(m_chars + start, end - start);
    if (end < length) {
        m_tokenPos = end + 1;
    } else {
        m_tokenPos = length + 1;
        SetFound(found, false);
    }
    return piece;
}

KWString KWString::GetFirstPart(wchar_t separator, bool* found)
{
    SetFound(found, true);
    m_tokenPos = 0;
    if (GetLength() == 0) {
        SetFound(found, false);
        return KWString();
    }
    return NextCharPart(0, separator, found);
}

KWString KWString::GetFirstPart(const KWString& separator, bool* found)
{
    SetFound(found, true);
    m_tokenPos = 0;
    if (GetLength() == 0) {
        SetFound(found, false);
        return KWString();
    }
    return NextTextPart(0, separator, found);
}

KWString KWString::GetFirstPart(wchar_t separator, wchar_t openQuote, wchar_t closeQuote, bool* found)
{
    SetFound(found, true);
    m_tokenPos = 0;
    if (GetLength() == 0) {
        SetFound(found, false);
        return KWString();
    }
    return NextQuotedPart(0, separator, openQuote, closeQuote, found);
}

KWString KWString::GetNextPart(wchar_t separator, bool* found)
{
    SetFound(found, true);
    // A position equal to the length is the end as well, so "a," gives "a" and then no further
    // part.
    if (!m_chars || m_tokenPos < 0 || m_tokenPos >= GetLength()) {
        SetFound(found, false);
        return KWString();
    }
    return NextCharPart(m_tokenPos, separator, found);
}

KWString KWString::GetNextPart(const KWString& separator, bool* found)
{
    SetFound(found, true);
    if (!m_chars || m_tokenPos < 0 || m_tokenPos >= GetLength()) {
        SetFound(found, false);
        return KWString();
    }
    return NextTextPart(m_tokenPos, separator, found);
}

KWString KWString::GetNextPart(wchar_t separator, wchar_t openQuote, wchar_t closeQuote, bool* found)
{
    SetFound(found, true);
    if (!m_chars || m_tokenPos < 0 || m_tokenPos >= GetLength()) {
        SetFound(found, false);
        return KWString();
    }
    return NextQuotedPart(m_tokenPos, separator, openQuote, closeQuote, found);
}

// The result can be lower than the number of pieces read: "a,,b" counts as 2, while GetNextPart
// also returns the empty piece between the commas.
int KWString::GetPartCount(wchar_t separator, wchar_t openQuote, wchar_t closeQuote)
{
    int length = GetLength();
    if (length == 0)
        return 1;
    int count = 1;
    bool inQuote = false;
    bool sawSeparator = false;
    bool contentBehind = false; // non-control character behind the last separator
    bool haveOutside = false; // a character was seen outside quotes
    wchar_t lastOutside = 0;
    for (int i = 0; i < length; ++i) {
        wchar_t c = m_chars[i];
        if (!inQuote && c == openQuote) {
            inQuote = true;
            haveOutside = true;
            lastOutside = c;
            contentBehind = true;
        } else if (!inQuote || c == closeQuote) {
            if (c == separator) {
                // A run of adjacent separators counts once.
                if (!(haveOutside && lastOutside == separator))
                    ++count;
                sawSeparator = true;
                contentBehind = false;
            } else if (!iswcntrl(static_cast<wint_t>(c))) {
                contentBehind = true;
            }
            inQuote = false;
            haveOutside = true;
            lastOutside = c;
        } else {
            contentBehind = true; // everything inside quotes is content
        }
    }
    // A trailing separator followed by nothing but control characters opens no part: "a,b,\n"
    // counts up to 3 and drops back to 2.
    if (sawSeparator && !contentBehind)
        --count;
    return count;
}
