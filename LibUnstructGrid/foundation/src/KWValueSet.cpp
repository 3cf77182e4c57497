/*
 * Works on int arrays that are ascending, directly or through an index permutation: it checks the
 * order, inserts in place, reduces to distinct values and splits into runs. The distinct and run
 * functions compare neighbours only, so equal values must be adjacent on entry. KWSortUnique takes
 * unsorted input because it sorts a private copy, while the searches for a loop edge or an nth
 * occurrence need no order at all. The caller supplies the output buffers and must size them for
 * the worst case.
 */
#include "KWValueSet.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

bool KWIsSorted(const int* values, int n)
{
    for (int i = 1; i < n; ++i) {
        if (values[i - 1] > values[i])
            return false;
    }
    return true;
}

bool KWIsSortedIndexed(const int* values, const int* indices, int n)
{
    for (int i = 1; i < n; ++i) {
        if (values[indices[i - 1]] > values[indices[i]])
            return false;
    }
    return true;
}

// Finds the slot by binary search, so the first count entries must be ascending. On false (full,
// negative count, or a duplicate with unique set) the array is unchanged; after true the caller
// must raise its own count.
bool KWInsertSorted(int* values, int value, int count, int capacity, bool unique)
{
    if (count >= capacity || count < 0)
        return false;
    if (count == 0) {
        values[0] = value;
        return true;
    }
    int first = 0;
    int last = count - 1;
    int position;
    for (;;) {
        if (first == last) {
            if (values[first] == value) {
                if (unique)
                    return false;
                position = first;
            } else {
                // Inserting 4 into 1 3 5: mid is 1, 3 is smaller, so first becomes 2 and meets
                // last; 5 is not below 4, so position is 2.
                position = values[first] < value ? first + 1 : first;
            }
            break;
        }
        const int mid = (first + last) / 2;
        if (values[mid] == value) {
            if (unique)
                return false;
            position = mid;
            break;
        }
        if (values[mid] < value)
            first = mid + 1;
        else
            last = mid - 1;
        // With two entries left mid equals first, so last can drop below first; all before first
        // is then smaller than value.
        if (last < first) {
            position = first;
            break;
        }
    }
    std::memmove(values + position + 1, values + position, sizeof(int) * static_cast<size_t>(count - position));
    values[position] = value;
    return true;
}

// Sorting a copy gives the same ascending distinct values as inserting one
// by one, without the quadratic moves on large inputs.
int KWSortUnique(const int* values, int n, int* out)
{
    if (n < 1)
        return 0;
    std::unique_ptr<int[]> work(new (std::nothrow) int[static_cast<size_t>(n)]);
    if (!work)
        return -1;
    std::copy(values, values + n, work.get());
    std::sort(work.get(), work.get() + n);
    const int count = static_cast<int>(std::unique(work.get(), work.get() + n) - work.get());
    // A null out only counts. Since the result comes from the copy, out may be the same array as
    // values.
    if (out)
        std::copy(work.get(), work.get() + count, out);
    return count;
}

namespace {

// Identity when no permutation is given.
struct Permuted {
    const int* values;
    const int* indices;
    int operator[](int i) const { return indices ? values[indices[i]] : values[i]; }
};

template <typename Seq>
int UniqueSortedImpl(const Seq& seq, int n, int* out)
{
    if (n < 1)
        return 0;
    int count = 1;
    if (out)
        out[0] = seq[0];
    for (int i = 1; i < n; ++i) {
        if (seq[i] != seq[i - 1]) {
            if (out)
                out[count] = seq[i];
            ++count;
        }
    }
    return count;
}

// The bounds of a run are both inclusive: 4 4 7 gives value 4 from 0 to 1 and value 7 from 2 to 2.
// For n below 1 runs is not touched.
template <typename Seq>
int GetValueRunsImpl(const Seq& seq, int n, KWValueRun* runs)
{
    if (n < 1)
        return 0;
    int count = 0;
    runs[0].value = seq[0];
    runs[0].first = 0;
    for (int i = 1; i < n; ++i) {
        if (seq[i] != seq[i - 1]) {
            runs[count].last = i - 1;
            ++count;
            runs[count].value = seq[i];
            runs[count].first = i;
        }
    }
    runs[count].last = n - 1;
    return count + 1;
}

template <typename T>
int FindNthOccurrenceImpl(const T* values, int n, T value, int nth)
{
    if (nth < 1 || n < 1)
        return -1;
    for (int i = 0; i < n; ++i) {
        // nth counts from 1, and the short circuit lowers it on a match only.
        if (values[i] == value && --nth == 0)
            return i;
    }
    return -1;
}

} // namespace

int KWUniqueSorted(const int* values, int n, int* out)
{
    return UniqueSortedImpl(values, n, out);
}

int KWUniqueSortedIndexed(const int* values, const int* indices, int n, int* out)
{
    return UniqueSortedImpl(Permuted{values, indices}, n, out);
}

int KWGetValueRuns(const int* values, int n, KWValueRun* runs)
{
    return GetValueRunsImpl(values, n, runs);
}

int KWGetValueRunsIndexed(const int* values, const int* indices, int n, KWValueRun* runs)
{
    return GetValueRunsImpl(Permuted{values, indices}, n, runs);
}

int KWFindLoopEdge(int a, int b, const int* loop, int n)
{
    if (!loop || n < 1)
        return -1;
    for (int i = 0; i < n; ++i) {
        const int p = loop[i];
        // The loop is closed: the last entry pairs with the first, so the returned index n - 1
        // means the closing edge.
        const int q = loop[i + 1 < n ? i + 1 : 0];
        if ((p == a && q == b) || (p == b && q == a))
            return i;
    }
    return -1;
}

int KWFindNthOccurrence(const int* values, int n, int value, int nth)
{
    return FindNthOccurrenceImpl(values, n, value, nth);
}

int KWFindNthOccurrence(const unsigned char* values, int n, unsigned char value, int nth)
{
    return FindNthOccurrenceImpl(values, n, value, nth);
}
