/*
 * Offers plain functions for sorting and searching on top of KWSorterTemplate, and instantiates
 * that template for the element types in use. Sorting by index leaves the keys where they are and
 * arranges a list of positions instead. A bubble sort, an insertion sort and a quicksort for
 * integers are written out here and work directly on the caller's array without the template.
 */
#include "KWSorter.h"

#include "KWString.h"

template class KWSorterTemplate<int>;
template class KWSorterTemplate<long>;
template class KWSorterTemplate<float>;
template class KWSorterTemplate<double>;
template class KWSorterTemplate<KWString>;
template class KWSorterTemplate<KWVector>;
template class KWSorterTemplate<KWIntCoord2D>;

namespace {

// indices must have room for n entries. Keys {30, 10, 20} yield {1, 2, 0}, so indices[0] tells
// where the smallest key is.
template <class T>
void SortIndices(const T* keys, int* indices, int n, const int* order = nullptr, bool keysSorted = false)
{
    if (n <= 0)
        return;
    // The sorter rearranges these starting positions, so they must be filled in first. For keys
    // that are already sorted they are the answer.
    for (int i = 0; i < n; ++i)
        indices[i] = i;
    if (keysSorted)
        return;
    KWSorterTemplate<T> sorter;
    sorter.SetIndex(keys, indices);
    if (order)
        sorter.SetOrder(order);
    sorter.Sort(0, n - 1);
}

template <class T>
void BubbleSort(T* values, int n)
{
    // After a pass the largest remaining value sits at bound, so the next pass can stop one
    // earlier. A pass without a swap proves the order and ends the sort.
    for (int bound = n - 1; bound >= 1; --bound) {
        bool swapped = false;
        for (int j = 1; j <= bound; ++j) {
            if (values[j - 1] > values[j]) {
                const T t = values[j - 1];
                values[j - 1] = values[j];
                values[j] = t;
                swapped = true;
            }
        }
        if (!swapped)
            return;
    }
}

template <class T>
void InsertionSort(T* values, int n)
{
    for (int i = 1; i < n; ++i) {
        const T v = values[i];
        int m = i;
        // The strict comparison stops at equal values, so they are not moved past each other.
        while (m > 0 && values[m - 1] > v) {
            values[m] = values[m - 1];
            --m;
        }
        values[m] = v;
    }
}

// For 9, 4, 6 the swap gives a = 4 and b = 9, and c = 6 lies between them and is returned.
int MedianOfThree(int a, int b, int c)
{
    if (a > b) {
        const int t = a;
        a = b;
        b = t;
    }
    // a <= b
    if (c <= a)
        return a;
    return c < b ? c : b;
}

} // namespace

void KWSortIndices(const int* keys, int* indices, int n, bool keysSorted)
{
    SortIndices(keys, indices, n, nullptr, keysSorted);
}

void KWSortIndices(const float* keys, int* indices, int n, bool keysSorted)
{
    SortIndices(keys, indices, n, nullptr, keysSorted);
}

void KWSortIndices(const double* keys, int* indices, int n, bool keysSorted)
{
    SortIndices(keys, indices, n, nullptr, keysSorted);
}

void KWSortLongs(long* values, int n)
{
    if (n <= 0)
        return;
    KWSorterTemplate<long> sorter;
    sorter.SetData(values);
    sorter.Sort(0, n - 1);
}

void KWSortStrings(KWString* strings, int n)
{
    if (n <= 1)
        return;
    KWSorterTemplate<KWString> sorter;
    sorter.SetData(strings);
    sorter.Sort(0, n - 1);
}

void KWSortStringIndices(const KWString* keys, int* indices, int n, bool keysSorted)
{
    SortIndices(keys, indices, n, nullptr, keysSorted);
}

// With xFirst false the component order starts with index 1, so y decides and x breaks ties; a
// null order leaves the sorter's own default in place.
void KWSortIntCoord2DIndices(const KWIntCoord2D* keys, int* indices, int n, bool xFirst)
{
    static const int yFirst[3] = {1, 0, 2};
    SortIndices(keys, indices, n, xFirst ? nullptr : yFirst);
}

void KWSortVectorIndices(const KWVector* keys, int* indices, int n, const int order[3])
{
    SortIndices(keys, indices, n, order);
}

// The data must already be sorted between first and last, both inclusive. FindSorted treats a
// negative result as "not found" and then reads position.
int KWBinarySearch(const float* data, float value, int first, int last, int* position)
{
    const KWSorterTemplate<float> sorter;
    return sorter.BinarySearch(data, value, first, last, position);
}

int KWBinarySearch(const double* data, double value, int first, int last, int* position)
{
    const KWSorterTemplate<double> sorter;
    return sorter.BinarySearch(data, value, first, last, position);
}

int KWBinarySearch(const int* values, int value, int first, int last, int* position)
{
    const KWSorterTemplate<int> sorter;
    return sorter.BinarySearch(values, value, first, last, position);
}

// Searches values through indices, so the values may be unsorted as long as the indices list them
// in ascending order, as KWSortIndices produces them.
int KWBinarySearchIndexed(const int* values, const int* indices, int value, int first, int last, int* position)
{
    const KWSorterTemplate<int> sorter;
    return sorter.BinarySearchIndexed(values, indices, value, first, last, position);
}

void KWBubbleSort(int* values, int n)
{
    BubbleSort(values, n);
}
void KWBubbleSort(float* values, int n)
{
    BubbleSort(values, n);
}
void KWInsertionSort(int* values, int n)
{
    InsertionSort(values, n);
}
void KWInsertionSort(float* values, int n)
{
    InsertionSort(values, n);
}

void KWQuickSort(int* values, int n)
{
    if (n < 1)
        return;
    KWQuickSortRange(values, 0, n - 1);
}

// Sorts the inclusive range first to last. Long ranges are partitioned until at most
// KW_SORT_INSERTION_LIMIT values remain, and the insertion sort at the end finishes those.
void KWQuickSortRange(int* values, int first, int last)
{
    while (last - first > KW_SORT_INSERTION_LIMIT - 1) {
        // The wider type keeps first + last from overflowing for large indices.
        const int mid = static_cast<int>((static_cast<long long>(first) + last) / 2);
        const int pivot = MedianOfThree(values[first], values[mid], values[last]);
        // Both scans move before they compare, so they start one step outside the range.
        int i = first - 1;
        int j = last + 1;
        int split;
        // Partitions around the pivot value. {5, 1, 4, 2, 3} with pivot 4 becomes {3, 1, 2, 4, 5}
        // with split at index 2: nothing up to split exceeds the pivot, and nothing behind it is
        // smaller. The scans need no bounds test, because they stop at values equal to the pivot
        // and at values already swapped.
        for (;;) {
            do {
                --j;
            } while (values[j] > pivot);
            do {
                ++i;
            } while (values[i] < pivot);
            if (j <= i) {
                // With a median as pivot, another sampled value is at least as large, so split
                // stays below last and both parts shrink.
                split = j;
                break;
            }
            const int t = values[i];
            values[i] = values[j];
            values[j] = t;
        }
        // Smaller part by recursion, larger in the loop: bounded stack depth.
        if (split - first < last - split) {
            if (first < split)
                KWQuickSortRange(values, first, split);
            first = split + 1;
        } else {
            if (split + 1 < last)
                KWQuickSortRange(values, split + 1, last);
            last = split;
        }
    }
    // Bounded by first: nothing ever leaves the range, whoever calls this.
    for (int i = first + 1; i <= last; ++i) {
        const int v = values[i];
        int m = i;
        while (m > first && values[m - 1] > v) {
            values[m] = values[m - 1];
            --m;
        }
        values[m] = v;
    }
}
