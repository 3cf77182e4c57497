/*
 * Spreads integers over buckets held as linked lists, and uses that to pick the distinct values
 * out of an array. Entries live in pages owned by the table, while the buckets and next links are
 * bare pointers into those pages. Init has to run with a positive bucket count before Add, which
 * fills pages in order through the m_iPage and m_iSlot cursor. Free releases it all and resets the
 * cursor.
 */
#include "KWIntHashTable.h"

#include "KWIntArray.h"

#include <algorithm>

KWIntHashTable::KWIntHashTable()
    : m_ppBuckets(nullptr), m_iEntriesPerPage(10000), m_iNumEntries(0), m_iNumBuckets(0), m_iMaxEntries(0), m_iPage(0),
      m_iSlot(0)
{
}

KWIntHashTable::~KWIntHashTable()
{
    Free();
}

void KWIntHashTable::Free()
{
    m_pages.clear();
    m_pages.shrink_to_fit();
    delete[] m_ppBuckets;
    m_ppBuckets = nullptr;
    m_iNumEntries = 0;
    m_iNumBuckets = 0;
    m_iMaxEntries = 0;
    m_iPage = 0;
    m_iSlot = 0;
}

void KWIntHashTable::AddPage(int size)
{
    // Entries sit in their own heap block, so they keep their addresses when m_pages itself
    // reallocates.
    m_pages.push_back(Page{std::unique_ptr<KWIntHashTableEntry[]>(new KWIntHashTableEntry[size]), size});
}

void KWIntHashTable::Init(int maxEntries, int bucketCount)
{
    Free();
    m_iNumBuckets = bucketCount;
    m_iMaxEntries = maxEntries;
    if (bucketCount > 0)
        m_ppBuckets = new KWIntHashTableEntry*[bucketCount]();
    if (maxEntries > 0) {
        // For 25000 entries at 10000 per page this gives 24999 / 10000 + 1 = 3 pages, the last
        // holding 24999 % 10000 + 1 = 5000. Subtracting 1 first keeps 20000 at two full pages.
        const int numPages = (maxEntries - 1) / m_iEntriesPerPage + 1;
        m_pages.reserve(static_cast<size_t>(numPages));
        for (int i = 0; i < numPages - 1; ++i)
            AddPage(m_iEntriesPerPage);
        AddPage((maxEntries - 1) % m_iEntriesPerPage + 1);
    }
}

void KWIntHashTable::Add(int bucket, int value)
{
    // Each page keeps its own size: past the short last page that Init made,
    // the next entry comes from a new full page.
    if (m_iPage < static_cast<int>(m_pages.size()) && m_iSlot == m_pages[m_iPage].size) {
        ++m_iPage;
        m_iSlot = 0;
    }
    if (m_iPage == static_cast<int>(m_pages.size()))
        AddPage(m_iEntriesPerPage);
    KWIntHashTableEntry* entry = &m_pages[m_iPage].entries[m_iSlot++];
    entry->value = value;
    // New entries go to the head, so a bucket is walked from newest to oldest. The bucket number
    // is not range-checked.
    entry->next = m_ppBuckets[bucket];
    m_ppBuckets[bucket] = entry;
    ++m_iNumEntries;
}

bool KWIntHashTable::GetBucketValues(int bucket, KWIntArray* out) const
{
    if (!out)
        return false;
    // Same capacity: the buffer stays and only the count drops to 0.
    out->Alloc(out->GetCapacity(), out->GetGrowBy(), false);
    for (const KWIntHashTableEntry* entry = m_ppBuckets[bucket]; entry; entry = entry->next)
        out->Add(entry->value);
    return true;
}

std::vector<int> KWIntHashTable::GetPageSizes() const
{
    std::vector<int> sizes;
    sizes.reserve(m_pages.size());
    for (const Page& page : m_pages)
        sizes.push_back(page.size);
    return sizes;
}

// Returns the number of distinct values; with a null out it only counts. Equal values share a
// bucket, so sorting one bucket at a time is enough to make repeats adjacent. The result is
// ordered within each bucket, not overall: {4, 3, 4, 1} with 3 buckets gives 3, 1, 4.
int KWGetUniqueValues(const int* values, int n, int bucketCount, int* out)
{
    if (n < 1)
        return 0;
    const int numBuckets = (bucketCount >= 1 && bucketCount < n) ? bucketCount : n;
    KWIntHashTable table;
    table.Init(n, numBuckets);
    for (int i = 0; i < n; ++i) {
        // A negative value still lands in a bucket of the table.
        int bucket = values[i] % numBuckets;
        if (bucket < 0)
            bucket += numBuckets;
        table.Add(bucket, values[i]);
    }

    // One bucket may receive every value, hence room for n.
    std::vector<int> scratch(static_cast<size_t>(n));
    int total = 0;
    for (int bucket = 0; bucket < numBuckets; ++bucket) {
        int count = 0;
        for (const KWIntHashTableEntry* entry = table.GetBucket(bucket); entry; entry = entry->next)
            scratch[count++] = entry->value;
        if (count == 0)
            continue;
        std::sort(scratch.begin(), scratch.begin() + count);
        for (int i = 0; i < count; ++i) {
            if (i == 0 || scratch[i] != scratch[i - 1]) {
                if (out)
                    out[total] = scratch[i];
                ++total;
            }
        }
    }
    return total;
}
