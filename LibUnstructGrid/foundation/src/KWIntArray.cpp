/*
 * Implements searching, set operations, sorting, renumbering and arithmetic on a growable int
 * array held in m_pData with m_iCount values. Bulk additions first collect their new values in a
 * separate vector, then grow the buffer once and write. Removals go through one in-place
 * compaction. The methods with Sorted in their insert or find names rely on ascending order and do
 * not check it, so the array has to be sorted before they are called. UNDEFINED_INT marks a
 * missing value, which some methods skip or stop at.
 */
#include "KWIntArray.h"

#include "KWArrayRange.h"
#include "KWIntValueIndex.h"
#include "KWSorter.h"
#include "KWValueSet.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Up to this many comparisons the set operations scan; beyond, they sort.
const long long kScanLimit = 4096;

// Adds as unsigned because signed overflow is undefined behaviour; INT_MAX plus 1 becomes INT_MIN.
int WrappingAdd(int a, int b)
{
    return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b));
}

// The candidates, in order, that are neither in `have` nor earlier among the
// candidates: what adding each candidate uniquely, one after the other, appends.
void NewValuesInOrder(const int* have, int nHave, const int* cand, int nCand, std::vector<int>& out)
{
    out.clear();
    if (nCand <= 0)
        return;
    // The product bounds the scan, since `out` never exceeds nCand: 10 candidates against 300
    // values give 3100 and scan, against 400 they give 4100 and sort.
    if (static_cast<long long>(nCand) * (nHave + nCand) <= kScanLimit) {
        for (int i = 0; i < nCand; ++i) {
            const int v = cand[i];
            if (std::find(have, have + nHave, v) == have + nHave && std::find(out.begin(), out.end(), v) == out.end())
                out.push_back(v);
        }
        return;
    }
    std::vector<int> sortedHave(have, have + nHave);
    std::sort(sortedHave.begin(), sortedHave.end());
    // Pairing each value with its index makes the first of equal values its earliest occurrence.
    // Candidates 7, 3, 7 sort to (3,1), (7,0), (7,2), leaving indices 1 and 0; sorting those
    // restores the order 7, 3.
    std::vector<std::pair<int, int>> byValue(static_cast<size_t>(nCand));
    for (int i = 0; i < nCand; ++i)
        byValue[static_cast<size_t>(i)] = std::make_pair(cand[i], i);
    std::sort(byValue.begin(), byValue.end());
    std::vector<int> firstSeen;
    for (size_t k = 0; k < byValue.size(); ++k) {
        if (k > 0 && byValue[k].first == byValue[k - 1].first)
            continue;
        if (!std::binary_search(sortedHave.begin(), sortedHave.end(), byValue[k].first))
            firstSeen.push_back(byValue[k].second);
    }
    std::sort(firstSeen.begin(), firstSeen.end());
    out.reserve(firstSeen.size());
    for (int i : firstSeen)
        out.push_back(cand[i]);
}

} // namespace

// The first value is stored even when undefined. An undefined later argument is skipped rather
// than ending the list, so 4, UNDEFINED_INT, 6 gives 4, 6.
KWIntArray::KWIntArray(int v0, int v1, int v2, int v3, int v4, int v5, int v6, int v7)
{
    Alloc(1, 9, true);
    m_pData[0] = v0;
    const int later[7] = {v1, v2, v3, v4, v5, v6, v7};
    for (int v : later) {
        if (v != UNDEFINED_INT)
            Add(v);
    }
}

bool KWIntArray::operator==(const KWIntArray& other) const
{
    if (m_iCount != other.m_iCount)
        return false;
    return m_iCount == 0 || std::equal(m_pData, m_pData + m_iCount, other.m_pData);
}

// Overwrites only the first n values and never shortens the array: five values with n = 3 and
// first = 10 become 10, 11, 12 followed by the old last two.
void KWIntArray::SetConsecutive(int n, int first)
{
    GrowExact(n);
    for (int i = 0; i < n; ++i)
        m_pData[i] = WrappingAdd(first, i);
    if (m_iCount < n)
        m_iCount = n;
}

// Keeps the order of the survivors. The write index never passes the read index, so no unread
// value is overwritten.
template <class Keep>
int KWIntArray::Compact(Keep keep)
{
    int kept = 0;
    for (int i = 0; i < m_iCount; ++i) {
        const int v = m_pData[i];
        if (keep(v))
            m_pData[kept++] = v;
    }
    const int removed = m_iCount - kept;
    m_iCount = kept;
    return removed;
}

bool KWIntArray::RemoveValue(int value)
{
    if (m_iCount == 0) {
        m_iCount = 0;
        return false;
    }
    return Compact([value](int v) { return v != value; }) > 0;
}

bool KWIntArray::RemoveValues(const KWIntArray& other)
{
    if (m_iCount == 0 || other.m_iCount == 0)
        return false;
    // The sorted copy gives a binary search per value, and stays intact while Compact rewrites the
    // array, even if `other` is this same array.
    std::vector<int> drop(other.m_pData, other.m_pData + other.m_iCount);
    std::sort(drop.begin(), drop.end());
    drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
    return Compact([&drop](int v) { return !std::binary_search(drop.begin(), drop.end(), v); }) > 0;
}

// Repeats in this array survive if their value occurs in `other`: 2, 2, 5 intersected with 2
// leaves 2, 2. An empty `other` goes through Free instead of compaction.
void KWIntArray::Intersect(const KWIntArray& other)
{
    if (other.m_iCount == 0) {
        Free();
        return;
    }
    KWIntValueIndex index(&other);
    Compact([&index](int v) { return index.Find(v) >= 0; });
}

void KWIntArray::CopyRangeTo(KWIntArray& dest, int start, int n) const
{
    if (n < 0)
        n = m_iCount - start;
    // Allocating the destination would disturb the source when they are the same array, so the
    // range is read from a copy. The negative n is already resolved by then.
    if (&dest == this) {
        const KWIntArray copy(*this);
        copy.CopyRangeTo(dest, start, n);
        return;
    }
    dest.Alloc(n, -1, true);
    CopyElements(dest.m_pData, m_pData + start, n);
}

// A start of -1 means the last value, so a backward search covers the whole array while a forward
// one tests only that value. In 4, 9, 4 the value 4 is found at 0 forward from 0, and at 2
// backward from -1. A backward start must lie below m_iCount.
int KWIntArray::Find(int value, int start, bool forward) const
{
    if (!m_pData)
        return -1;
    if (start == -1)
        start = m_iCount - 1;
    if (forward) {
        // Start -1 on an array without values resolves below the buffer.
        if (start < 0)
            start = 0;
        for (int i = start; i < m_iCount; ++i) {
            if (m_pData[i] == value)
                return i;
        }
    } else {
        for (int i = start; i >= 0; --i) {
            if (m_pData[i] == value)
                return i;
        }
    }
    return -1;
}

void KWIntArray::AddUnique(int value, bool* added)
{
    const bool absent = Find(value, 0, true) < 0;
    if (absent)
        SetAtGrow(m_iCount, value);
    if (added)
        *added = absent;
}

// The buffer must already have room for one more value; nothing here checks the capacity.
void KWIntArray::AddUniqueNoGrow(int value, bool* added)
{
    const bool absent = Find(value, 0, true) < 0;
    if (absent)
        m_pData[m_iCount++] = value;
    if (added)
        *added = absent;
}

void KWIntArray::AddUniqueArray(const KWIntArray& other, bool* anyAdded)
{
    std::vector<int> add;
    NewValuesInOrder(m_pData, m_iCount, other.m_pData, other.m_iCount, add);
    const int n = static_cast<int>(add.size());
    if (n > 0) {
        // One reallocation to where the single additions would have grown it.
        GrowExact(CapacityAfterAdding(n));
        std::copy(add.begin(), add.end(), m_pData + m_iCount);
        m_iCount += n;
    }
    if (anyAdded)
        *anyAdded = n > 0;
}

void KWIntArray::AddUniqueArrayNoGrow(const KWIntArray& other, bool* anyAdded)
{
    std::vector<int> add;
    NewValuesInOrder(m_pData, m_iCount, other.m_pData, other.m_iCount, add);
    // The caller must have reserved room for the new values, at most other.m_iCount of them.
    std::copy(add.begin(), add.end(), m_pData + m_iCount);
    m_iCount += static_cast<int>(add.size());
    if (anyAdded)
        *anyAdded = !add.empty();
}

void KWIntArray::Sort(bool checkFirst)
{
    if (m_iCount == 0)
        return;
    if (checkFirst && IsSorted())
        return;
    KWQuickSort(m_pData, m_iCount);
}

bool KWIntArray::IsSorted() const
{
    return KWIsSorted(m_pData, m_iCount);
}

// Returns an array from new[] that the caller must release with delete[], or null when there are
// no values. The values themselves stay in place.
int* KWIntArray::GetSortedIndices(bool checkFirst) const
{
    if (m_iCount == 0)
        return nullptr;
    int* indices = new int[m_iCount];
    KWSortIndices(m_pData, indices, m_iCount, checkFirst && IsSorted());
    return indices;
}

int KWIntArray::FindSorted(int value, int first, int last, int* insertPos) const
{
    if (m_iCount == 0) {
        if (insertPos)
            *insertPos = 0;
        return -1;
    }
    if (last == -1)
        last = m_iCount - 1;
    return KWBinarySearch(m_pData, value, first, last, insertPos);
}

// An equal value does not prevent insertion, so duplicates are kept. On an empty array FindSorted
// sets the position to 0.
void KWIntArray::InsertSorted(int value)
{
    int position = 0;
    FindSorted(value, 0, -1, &position);
    Insert(position, value);
}

// Both inputs must be ascending, and `values` must not point into this array, whose buffer may
// move when it grows.
void KWIntArray::MergeSorted(const int* values, int n)
{
    if (n <= 0)
        return;
    GrowExact(CapacityAfterAdding(n));
    // From the back, so that each value is moved once.
    int i = m_iCount - 1;
    int j = n - 1;
    int w = m_iCount + n - 1;
    // The gap between w and i is always j + 1, so unread values are safe, and once j runs out the
    // rest is in place. Merging 2, 4 into 1, 4, 6 writes 6, the new 4, the old 4, then 2; the 1
    // never moves.
    while (j >= 0) {
        if (i >= 0 && m_pData[i] > values[j])
            m_pData[w--] = m_pData[i--];
        else
            m_pData[w--] = values[j--];
    }
    m_iCount += n;
}

void KWIntArray::InsertSortedArray(const KWIntArray& other)
{
    // Working on a copy leaves `other` unsorted and allows an array to be merged with itself.
    std::vector<int> add(other.m_pData, other.m_pData + other.m_iCount);
    std::sort(add.begin(), add.end());
    MergeSorted(add.data(), static_cast<int>(add.size()));
}

void KWIntArray::AddSortedUnique(int value, bool* added, int* insertedAt)
{
    int position = 0;
    if (FindSorted(value, 0, -1, &position) >= 0) {
        if (added)
            *added = false;
        return;
    }
    Insert(position, value);
    if (added)
        *added = true;
    // Written only on insertion; when the value already exists, the caller's variable keeps its
    // old content.
    if (insertedAt)
        *insertedAt = position;
}

void KWIntArray::AddSortedUniqueArray(const KWIntArray& other, bool* anyAdded)
{
    std::vector<int> add(other.m_pData, other.m_pData + other.m_iCount);
    std::sort(add.begin(), add.end());
    // Repeats inside the additions go first, then values already present: adding 3, 2, 2 to 1, 3
    // reduces to 2 and gives 1, 2, 3.
    add.erase(std::unique(add.begin(), add.end()), add.end());
    add.erase(std::remove_if(add.begin(), add.end(), [this](int v) { return FindSorted(v) >= 0; }), add.end());
    MergeSorted(add.data(), static_cast<int>(add.size()));
    if (anyAdded)
        *anyAdded = !add.empty();
}

void KWIntArray::CopySortedUnique(KWIntArray& dest) const
{
    if (&dest == this) {
        const KWIntArray copy(*this);
        copy.CopySortedUnique(dest);
        return;
    }
    dest.Alloc(m_iCount, -1, false);
    if (m_iCount > 0) {
        int* d = dest.m_pData;
        CopyElements(d, m_pData, m_iCount);
        std::sort(d, d + m_iCount);
        dest.m_iCount = static_cast<int>(std::unique(d, d + m_iCount) - d);
    }
    dest.Realloc(dest.m_iCount, -1, false);
}

// Unsorted input ends up sorted, even when it holds no duplicates. With alreadySorted set, only
// neighbouring equal values are dropped, so the caller must vouch for the order.
void KWIntArray::RemoveDuplicates(bool alreadySorted)
{
    if (m_iCount == 0)
        return;
    if (!alreadySorted && m_iCount >= 2 && !IsSorted())
        Sort(false);
    KWIntArray kept;
    kept.Alloc(m_iCount, -1, false);
    kept.m_pData[0] = m_pData[0];
    int n = 1;
    for (int i = 1; i < m_iCount; ++i) {
        if (m_pData[i] != m_pData[i - 1])
            kept.m_pData[n++] = m_pData[i];
    }
    kept.m_iCount = n;
    if (n < m_iCount)
        KWIntArray::operator=(kept);
}

// Replaces each value by its rank among the distinct values: 5, 2, 9, 2 becomes 1, 0, 2, 0 with
// newMax 2. Values must lie between 0 and maxValue because they index the table, and scratch must
// be a different array. An empty array returns false and leaves scratch and newMax alone.
bool KWIntArray::MakeConsecutive(int maxValue, KWIntArray& scratch, int* newMax)
{
    if (m_iCount == 0)
        return false;
    if (maxValue == -1)
        maxValue = *std::max_element(m_pData, m_pData + m_iCount);
    // Widened before adding 1, so that a maxValue of INT_MAX is rejected rather than overflowing.
    const long long size = static_cast<long long>(maxValue) + 1;
    if (size > INT_MAX)
        throw std::bad_alloc();
    scratch.Alloc(static_cast<int>(size), -1, true);
    scratch.SetAll(-1);
    int* table = scratch.m_pData;
    for (int i = 0; i < m_iCount; ++i)
        table[m_pData[i]] = 1;
    int next = 0;
    // Each slot is visited once, so a rank of 1 written here is not mistaken for the mark 1.
    for (int v = 0; v <= maxValue; ++v) {
        if (table[v] == 1)
            table[v] = next++;
    }
    for (int i = 0; i < m_iCount; ++i)
        m_pData[i] = table[m_pData[i]];
    if (newMax)
        *newMax = next - 1;
    return true;
}

// Returns the value itself if it is absent, otherwise the first gap above it. For 3, 4, 4, 6 and
// value 3 the candidate goes to 4, then 5, and the 6 ends the search with 5.
int KWIntArray::GetNextUnusedValue(int value, bool sorted) const
{
    if (!m_pData || m_iCount == 0)
        return value;
    std::unique_ptr<int[]> order;
    if (!sorted)
        order.reset(GetSortedIndices(true));
    // A null perm means the data is already in order and is read directly.
    const int* perm = order.get();
    const int found = perm ? KWBinarySearchIndexed(m_pData, perm, value, 0, m_iCount - 1, nullptr)
                           : KWBinarySearch(m_pData, value, 0, m_iCount - 1, nullptr);
    if (found < 0)
        return value;
    int candidate = WrappingAdd(value, 1);
    for (int p = found + 1; p < m_iCount; ++p) {
        const int w = perm ? m_pData[perm[p]] : m_pData[p];
        if (w == UNDEFINED_INT || w > candidate)
            break;
        candidate = w + 1;
    }
    return candidate;
}

void KWIntArray::AddToAll(int delta, bool skipUndefined)
{
    if (delta == 0)
        return;
    if (skipUndefined) {
        for (int i = 0; i < m_iCount; ++i) {
            if (m_pData[i] != UNDEFINED_INT)
                m_pData[i] = WrappingAdd(m_pData[i], delta);
        }
    } else {
        for (int i = 0; i < m_iCount; ++i)
            m_pData[i] = WrappingAdd(m_pData[i], delta);
    }
}

// Returns false for an empty range without touching the outputs, either of which may be null.
bool KWIntArray::GetMinMax(int* min, int* max, int start, int n, bool skipUndefined) const
{
    n = RangeCount(start, n);
    if (n < 1)
        return false;
    const int* p = m_pData + start;
    if (!skipUndefined) {
        const auto range = std::minmax_element(p, p + n);
        if (min)
            *min = *range.first;
        if (max)
            *max = *range.second;
        return true;
    }
    return KWDefinedMinMax(
        p, n, UNDEFINED_INT, -2147483646, [](int v) { return v == UNDEFINED_INT; }, min, max);
}

// A negative n sums up to the end. With checkUndefined, one undefined value makes the whole result
// UNDEFINED_INT; otherwise it is added like any number.
int KWIntArray::Sum(int start, int n, bool checkUndefined) const
{
    if (m_iCount == 0)
        return 0;
    if (n < 0)
        n = m_iCount - start;
    // Unsigned accumulation makes an overflowing total wrap instead of being undefined.
    unsigned int sum = 0;
    for (int i = start; i < start + n; ++i) {
        const int v = m_pData[i];
        if (checkUndefined && v == UNDEFINED_INT)
            return UNDEFINED_INT;
        sum += static_cast<unsigned int>(v);
    }
    return static_cast<int>(sum);
}

float KWIntArray::Mean(int start, int n) const
{
    if (m_iCount == 0)
        return 0.0f;
    if (n < 0)
        n = m_iCount - start;
    // Guards the division below when the range is empty although the array is not.
    if (n <= 0)
        return 0.0f;
    return static_cast<float>(Sum(start, n, false)) / static_cast<float>(n);
}
