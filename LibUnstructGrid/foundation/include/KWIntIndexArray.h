#pragma once

// Int array that caches a permutation of its positions in ascending order of
// value for fast lookups. The index is dropped whenever the storage changes
// and goes stale when values are edited in place: call BuildIndex again.

#include "KWIntArray.h"

class KWIntIndexArray : public KWIntArray {
public:
    KWIntIndexArray() : m_pIndex(nullptr), m_iIndexCount(0) {}
    // Values as a KWIntArray copy; a built index is carried over.
    KWIntIndexArray(const KWIntIndexArray& source);
    KWIntIndexArray& operator=(const KWIntIndexArray& source);
    ~KWIntIndexArray() override;

    void Alloc(int n, int growBy, bool setCount) override;
    void Realloc(int n, int growBy, bool setCount) override;
    void Free() override;

    // False (no index) for an empty array.
    bool BuildIndex();
    // Position of an element equal to value, building the index when needed.
    int FindIndexed(int value);
    // The same, but -1 while no index is built.
    int FindIndexedIfBuilt(int value) const;

private:
    void DropIndex();
    void CopyIndexFrom(const KWIntIndexArray& source);

    int* m_pIndex;
    int m_iIndexCount; // entries of m_pIndex: the count when it was built
};
