/*
 * Sorts, searches, splits into and joins an array of strings held in m_pData, with m_iCount
 * elements in use. FindSorted and FindSortedRange need the elements in order beforehand and do not
 * check it, while RemoveDuplicates sorts first unless told otherwise. The two Tokenize forms share
 * one loop, TokenizeWith, which adds its pieces behind the elements already there. Joining builds
 * the text in a std::wstring and copies it into a KWString at the end.
 */
#include "KWStringArray.h"

#include "KWIntArray.h"
#include "KWSorter.h"

#include <string>
#include <utility>

namespace {

void AppendText(std::wstring& out, const KWString& s)
{
    const int n = s.GetLength();
    if (n > 0)
        out.append(s.GetWideChars(), static_cast<size_t>(n));
}

} // namespace

bool KWStringArray::operator==(const KWStringArray& other) const
{
    return EqualValues(other, [](const KWString& a, const KWString& b) { return a == b; });
}

bool KWStringArray::IsSorted() const
{
    for (int i = 1; i < m_iCount; ++i) {
        if (m_pData[i - 1] > m_pData[i])
            return false;
    }
    return true;
}

void KWStringArray::Sort(bool checkFirst)
{
    if (m_iCount == 0)
        return;
    if (checkFirst && (m_iCount < 2 || IsSorted()))
        return;
    KWSortStrings(m_pData, m_iCount);
}

int* KWStringArray::GetSortedIndices(bool checkFirst) const
{
    // The caller gets a new[] array to delete[]. Its size is the capacity, not the count, and a
    // capacity of 0 gives null.
    if (m_iCapacity == 0)
        return nullptr;
    int* indices = new int[m_iCapacity];
    KWSortStringIndices(m_pData, indices, m_iCount, checkFirst && IsSorted());
    return indices;
}

int KWStringArray::Find(const KWString& s, int start, bool caseSensitive) const
{
    return FindFirst(
        start, [&s, caseSensitive](const KWString& w) { return caseSensitive ? w == s : w.CompareNoCase(s, -1) == 0; });
}

int KWStringArray::FindSubstring(const KWString& text, int start, bool caseSensitive, int* position) const
{
    int at = -1;
    const int found = FindFirst(start, [&](const KWString& w) {
        at = w.Find(text, 0, true, caseSensitive);
        return at >= 0;
    });
    if (position)
        *position = found >= 0 ? at : -1;
    return found;
}

int KWStringArray::FindEarliestSubstring(const KWString& text, int* tieCount) const
{
    int best = -1;
    int bestAt = 0;
    int ties = 0;
    for (int i = 0; m_pData && i < m_iCount; ++i) {
        const int at = m_pData[i].Find(text, 0, true, false);
        if (at < 0)
            continue;
        // A smaller position restarts the tie count; on a tie the earlier element stays. Searching
        // "ab" in {"xab", "ab", "abc"} gives positions 1, 0 and 0, so the result is index 1 with 2
        // ties.
        if (best < 0 || at < bestAt) {
            best = i;
            bestAt = at;
            ties = 1;
        } else if (at == bestAt) {
            ++ties;
        }
    }
    if (tieCount)
        *tieCount = ties;
    return best;
}

// Binary search with Compare, so n limits how many characters must agree and -1 compares whole
// strings. Among duplicates the index found may be any of them. last = -1 means the last element;
// otherwise first and last are used unchecked and must lie inside the array.
int KWStringArray::FindSorted(const KWString& key, int n, int first, int last) const
{
    if (m_iCount < 1)
        return -1;
    if (last == -1)
        last = m_iCount - 1;
    int lo = first;
    int hi = last;
    while (lo <= hi) {
        const int mid = static_cast<int>((static_cast<long long>(lo) + hi) / 2);
        const int r = key.Compare(m_pData[mid], n);
        if (r == 0)
            return mid;
        if (r > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int KWStringArray::FindSortedRange(const KWString& key, int n, int first, int last, int* count) const
{
    if (count)
        *count = 0;
    if (m_iCount < 1)
        return -1;
    if (last == -1)
        last = m_iCount - 1;
    const int mid = FindSorted(key, n, first, last);
    if (mid < 0)
        return -1;
    // The bounds are tested before a neighbour is read. For "b" in {"a", "b", "b", "b", "c"} the
    // search lands on 2 and widens to 1 and 3, so the result is 1 with count 3.
    int lo = mid;
    while (lo > first && key.Compare(m_pData[lo - 1], n) == 0)
        --lo;
    int hi = mid;
    while (hi < last && key.Compare(m_pData[hi + 1], n) == 0)
        ++hi;
    if (count)
        *count = hi - lo + 1;
    return lo;
}

void KWStringArray::RemoveDuplicates(bool alreadySorted)
{
    if (m_iCount == 0)
        return;
    if (!alreadySorted && m_iCount != 1 && !IsSorted())
        KWSortStrings(m_pData, m_iCount);
    const int count = m_iCount;
    // kept - 1 is the last string retained and kept the next free place, so equal strings must be
    // neighbours. {a, a, b, b} moves index 2 to 1 and ends with kept = 2.
    int kept = 1;
    for (int i = 1; i < count; ++i) {
        if (m_pData[i] != m_pData[kept - 1]) {
            if (i != kept)
                m_pData[kept] = std::move(m_pData[i]);
            ++kept;
        }
    }
    if (kept == count)
        return;
    // As if rebuilt from a fresh array of the old count: the dropped places
    // hold null strings and the capacity becomes the old count.
    for (int i = kept; i < count; ++i)
        m_pData[i] = KWString();
    if (m_iCapacity != count)
        Realloc(count, m_iGrowBy, false);
    m_iCount = kept;
}

// The first piece is handled before any stop test, so with keepBlank even an empty text adds one
// element. Later pieces are tested as read, before prepare and trimming change them.
template <class First, class Next, class Prepare>
void KWStringArray::TokenizeWith(bool trim, bool keepBlank, First first, Next next, Prepare prepare)
{
    bool found = false;
    KWString piece = first(&found);
    for (;;) {
        prepare(piece);
        if (trim)
            piece.Trim(false);
        if (keepBlank || !piece.IsBlank())
            SetAtGrow(m_iCount, piece);
        piece = next(&found);
        // A blank piece goes on only when a separator ended it.
        if (piece.IsBlank() && !found)
            break;
    }
}

void KWStringArray::Tokenize(KWString& text, const KWString& separators, bool trim, bool keepBlank)
{
    TokenizeWith(
        trim, keepBlank, [&](bool* found) { return text.GetFirstPart(separators, found); },
        [&](bool* found) { return text.GetNextPart(separators, found); }, [](KWString&) {});
}

// Quotes come off before the blank test, so a quoted space is dropped when keepBlank is false. The
// false given to RemoveQuotes lets a piece without a closing quote pass too.
void KWStringArray::TokenizeQuoted(KWString& text, wchar_t separator, bool trim, bool keepBlank)
{
    // The quotes come off after the stop test, which sees the piece as read.
    TokenizeWith(
        trim, keepBlank, [&](bool* found) { return text.GetFirstPart(separator, L'"', L'"', found); },
        [&](bool* found) { return text.GetNextPart(separator, L'"', L'"', found); },
        [](KWString& piece) { piece.RemoveQuotes(L'"', false); });
}

KWString KWStringArray::Join(const KWString& separator) const
{
    std::wstring out;
    if (m_pData && m_iCount > 0) {
        size_t total = static_cast<size_t>(separator.GetLength()) * static_cast<size_t>(m_iCount - 1);
        for (int i = 0; i < m_iCount; ++i)
            total += static_cast<size_t>(m_pData[i].GetLength());
        out.reserve(total);
        for (int i = 0; i < m_iCount; ++i) {
            // Null elements add no text but still get their separator: {"a", null, "c"} with ","
            // gives "a,,c".
            if (i > 0)
                AppendText(out, separator);
            AppendText(out, m_pData[i]);
        }
    }
    KWString result;
    result.Set(out.c_str(), static_cast<int>(out.size()));
    return result;
}

KWString KWStringArray::JoinPadded(const KWIntArray& widths, const KWString& separator, wchar_t fill, bool atEnd,
                                   bool truncate) const
{
    if (!m_pData || m_iCount == 0)
        return KWString(L"");
    std::wstring out;
    const int nWidths = widths.GetNum();
    for (int i = 0; i < m_iCount; ++i) {
        // An element without a width above 0 goes in as it is. Widths {4} for "ab" and "c", with
        // fill '.', atEnd and separator "|", give "ab..|c". Pad works on a copy, so the array
        // stays unchanged.
        if (i < nWidths && widths.Get(i) > 0) {
            KWString padded(m_pData[i]);
            padded.Pad(widths.Get(i), fill, atEnd, truncate);
            AppendText(out, padded);
        } else {
            AppendText(out, m_pData[i]);
        }
        if (i != m_iCount - 1)
            AppendText(out, separator);
    }
    // The result starts as the null string: with nothing appended it stays null.
    KWString result;
    if (!out.empty())
        result.Set(out.c_str(), static_cast<int>(out.size()));
    return result;
}
