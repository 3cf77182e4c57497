#pragma once

// A bucket table of int values: the caller picks the bucket (for instance
// from a node number) and the table chains the values dropped into it, newest
// first. Entries come from preallocated pages, so adding costs no allocation
// until a page is used up; they are only released all together.

#include <memory>
#include <vector>

class KWIntArray;

struct KWIntHashTableEntry {
    int value = 0;
    KWIntHashTableEntry* next = nullptr;
};

class KWIntHashTable {
public:
    KWIntHashTable();
    ~KWIntHashTable();
    KWIntHashTable(const KWIntHashTable&) = delete;
    KWIntHashTable& operator=(const KWIntHashTable&) = delete;

    void Free();
    // Drops the contents and prepares bucketCount empty buckets with room for
    // maxEntries values.
    void Init(int maxEntries, int bucketCount);
    // bucket must lie in 0 .. bucketCount - 1 of the last Init.
    void Add(int bucket, int value);
    // The bucket's values, most recently added first; false for a null out.
    bool GetBucketValues(int bucket, KWIntArray* out) const;

    // Head of a bucket's chain (null when empty); callers may walk it.
    const KWIntHashTableEntry* GetBucket(int bucket) const { return m_ppBuckets[bucket]; }
    int GetNumBuckets() const { return m_iNumBuckets; }
    int GetNumEntries() const { return m_iNumEntries; }
    int GetMaxEntries() const { return m_iMaxEntries; }
    // Sizes of the entry pages, in order.
    std::vector<int> GetPageSizes() const;

private:
    struct Page {
        std::unique_ptr<KWIntHashTableEntry[]> entries;
        int size;
    };

    void AddPage(int size);

    KWIntHashTableEntry** m_ppBuckets;
    std::vector<Page> m_pages;
    int m_iEntriesPerPage;
    int m_iNumEntries;
    int m_iNumBuckets;
    int m_iMaxEntries;
    // Where the next entry is taken from.
    int m_iPage;
    int m_iSlot;
};

// Number of distinct values of an unsorted array, through a hash table with
// bucketCount buckets (n when bucketCount is not in 1 .. n - 1). out, when
// given, receives them grouped by bucket and ascending within a bucket.
int KWGetUniqueValues(const int* values, int n, int bucketCount, int* out);
