#pragma once

// Value-to-position lookup over an int array it does not own, through a
// permutation of positions in ascending order of value.

#include "KWIntArray.h"

class KWIntValueIndex {
public:
    explicit KWIntValueIndex(const KWIntArray* array);
    // Views n raw values without copying them.
    KWIntValueIndex(const int* values, int n);
    ~KWIntValueIndex();
    KWIntValueIndex(const KWIntValueIndex&) = delete;
    KWIntValueIndex& operator=(const KWIntValueIndex&) = delete;

    // Sorts the permutation again (after the array changed).
    void Rebuild();
    // Position in the array of an element equal to value, else -1.
    int Find(int value);

private:
    const KWIntArray* m_pArray;
    int* m_pPermutation;
    KWIntArray* m_pWrapper;
    int m_iPermutationCount; // entries sorted by the last build
};
