#pragma once

// Growable array of kernel strings: entry names, attribute names, lists read
// from text. Every element of the capacity is a constructed string; strings
// are moved by assignment, so the ones left behind past the count keep
// their text.

#include "KWArray.h"
#include "KWString.h"

class KWIntArray;

struct KWStringArrayPolicy : KWArrayPolicy<KWString> {
    // Realloc records the step only when it really reallocates.
    static constexpr bool kStepOnlyOnReallocation = true;
    // Copies start automatic; an assigned array keeps its own step.
    static constexpr bool kCopyTakesGrowBy = false;
};

class KWStringArray : public KWTypedArray<KWString, KWStringArrayPolicy> {
    typedef KWTypedArray<KWString, KWStringArrayPolicy> Base;

public:
    KWStringArray() {}
    KWStringArray(const KWStringArray& source) : Base(source) {}
    KWStringArray& operator=(const KWStringArray& source)
    {
        Base::operator=(source);
        return *this;
    }
    // Same count and equal strings (a null string differs from an empty one).
    bool operator==(const KWStringArray& other) const;
    bool operator!=(const KWStringArray& other) const { return !(*this == other); }

    // Null and empty strings first, then wide-character order.
    void Sort(bool checkFirst);
    bool IsSorted() const;
    // New buffer (array delete) of capacity entries whose first count list
    // the positions in sorted order; null without capacity.
    int* GetSortedIndices(bool checkFirst) const;

    // First index from start whose string equals s; -1 when none.
    int Find(const KWString& s, int start = 0, bool caseSensitive = true) const;
    // First index from start whose string contains text; position receives
    // where (-1 when none).
    int FindSubstring(const KWString& text, int start = 0, bool caseSensitive = true, int* position = nullptr) const;
    // The string in which text (any case) occurs earliest; tieCount receives
    // how many strings have it at that position.
    int FindEarliestSubstring(const KWString& text, int* tieCount = nullptr) const;
    // Binary search of ascending strings over first..last (-1: the last),
    // comparing n characters (-1: whole strings).
    int FindSorted(const KWString& key, int n = -1, int first = 0, int last = -1) const;
    // The first index of the run of strings equal to key; count its length.
    int FindSortedRange(const KWString& key, int n = -1, int first = 0, int last = -1, int* count = nullptr) const;
    void RemoveDuplicates(bool alreadySorted);

    // Appends the pieces of text cut at separators; blank pieces only with
    // keepBlank, and never the blank piece after the last separator. Reading
    // moves text's token position.
    void Tokenize(KWString& text, const KWString& separators, bool trim, bool keepBlank);
    // The same with one separator character outside double quotes; the
    // quotes are removed from the pieces.
    void TokenizeQuoted(KWString& text, wchar_t separator, bool trim, bool keepBlank);
    // The count strings with separator between neighbours; empty (not null)
    // for an empty array.
    KWString Join(const KWString& separator) const;
    // As Join, each string first padded to its width (widths[i] > 0).
    KWString JoinPadded(const KWIntArray& widths, const KWString& separator, wchar_t fill, bool atEnd,
                        bool truncate) const;

private:
    template <class First, class Next, class Prepare>
    void TokenizeWith(bool trim, bool keepBlank, First first, Next next, Prepare prepare);
};
