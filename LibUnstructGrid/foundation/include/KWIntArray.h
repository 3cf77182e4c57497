#pragma once

// Growable array of ints: ids, connectivity, flags, index lists.

#include "KWArray.h"

struct KWIntArrayPolicy : KWArrayPolicy<int> {
    static constexpr bool kResolveNegativeFirst = true;
};

class KWIntArray : public KWTypedArray<int, KWIntArrayPolicy> {
    typedef KWTypedArray<int, KWIntArrayPolicy> Base;

public:
    KWIntArray() {}
    KWIntArray(const KWIntArray& source) : Base(source) {}
    // Up to eight values; the first is always stored, each later one unless
    // it is UNDEFINED_INT. Growth step 9.
    explicit KWIntArray(int v0, int v1 = UNDEFINED_INT, int v2 = UNDEFINED_INT, int v3 = UNDEFINED_INT,
                        int v4 = UNDEFINED_INT, int v5 = UNDEFINED_INT, int v6 = UNDEFINED_INT, int v7 = UNDEFINED_INT);

    KWIntArray& operator=(const KWIntArray& source)
    {
        Base::operator=(source);
        return *this;
    }
    bool operator==(const KWIntArray& other) const;
    bool operator!=(const KWIntArray& other) const { return !(*this == other); }

    // Element i = first + i for i < n, growing to exactly n.
    void SetConsecutive(int n, int first);

    // Removes every element equal to value; whether any was.
    bool RemoveValue(int value);
    bool RemoveValues(const KWIntArray& other);
    // Keeps, in order, the values that occur in other.
    void Intersect(const KWIntArray& other);
    // dest becomes the n values from start (n < 0: up to the count).
    void CopyRangeTo(KWIntArray& dest, int start, int n) const;

    // Index of the first element equal to value met from start (-1: the last
    // element) in the given direction, else -1.
    int Find(int value, int start = 0, bool forward = true) const;
    void AddUnique(int value, bool* added = nullptr);
    void AddUniqueArray(const KWIntArray& other, bool* anyAdded = nullptr);
    void AddUniqueNoGrow(int value, bool* added = nullptr);
    void AddUniqueArrayNoGrow(const KWIntArray& other, bool* anyAdded = nullptr);

    void Sort(bool checkFirst);
    bool IsSorted() const;
    // New buffer (array delete) of count positions in ascending order of
    // value; null for an empty array.
    int* GetSortedIndices(bool checkFirst) const;
    // Binary search over first..last (-1: the last value) of an ascending
    // array; insertPos receives where value keeps the order.
    int FindSorted(int value, int first = 0, int last = -1, int* insertPos = nullptr) const;
    void InsertSorted(int value);
    void InsertSortedArray(const KWIntArray& other);
    void AddSortedUnique(int value, bool* added = nullptr, int* insertedAt = nullptr);
    void AddSortedUniqueArray(const KWIntArray& other, bool* anyAdded = nullptr);
    // dest becomes the distinct values ascending, capacity trimmed to them.
    void CopySortedUnique(KWIntArray& dest) const;
    void RemoveDuplicates(bool alreadySorted);
    // Renumbers the values to 0 .. k-1 keeping their order of size; scratch
    // keeps the renumbering table. False (nothing done) for an empty array.
    bool MakeConsecutive(int maxValue, KWIntArray& scratch, int* newMax);
    // The first integer from value on that is not in the array.
    int GetNextUnusedValue(int value, bool sorted) const;

    void AddToAll(int delta, bool skipUndefined);
    bool GetMinMax(int* min, int* max, int start = 0, int n = -1, bool skipUndefined = false) const;
    int Sum(int start = 0, int n = -1, bool checkUndefined = false) const;
    float Mean(int start = 0, int n = -1) const;

private:
    // Merges ascending values into this ascending array, growing as the same
    // number of single insertions would.
    void MergeSorted(const int* values, int n);
    // Keeps the elements for which keep(value) holds, in order.
    template <class Keep>
    int Compact(Keep keep);
};
