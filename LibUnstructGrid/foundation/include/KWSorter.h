#pragma once

// Quicksort of the kernel: sorts an array in place (direct mode) or a
// permutation of positions over a key array that stays untouched (index mode).
// Comparisons go through KWSortCompare<T>, resolved at compile time, so a sort
// of millions of values makes no call per comparison.

#include "KWIntCoord2D.h"
#include "KWTypes.h"
#include "KWVector.h"

#include <utility>

class KWString;

// Ordering of one element type. The order table is read only by the vector
// and coordinate orderings.
template <class T>
struct KWSortCompare {
    static bool Greater(const T& a, const T& b, const int*) { return a > b; }
    static bool Less(const T& a, const T& b, const int*) { return a < b; }
};

// Vectors compare exactly, component by component in the order given: the
// first component that differs decides.
template <>
struct KWSortCompare<KWVector> {
    static double Component(const KWVector& v, int c) { return c == 0 ? v.x : (c == 1 ? v.y : v.z); }
    static bool Greater(const KWVector& a, const KWVector& b, const int* order)
    {
        for (int k = 0; k < 3; ++k) {
            const double u = Component(a, order[k]);
            const double w = Component(b, order[k]);
            if (u != w)
                return u > w;
        }
        return false;
    }
    static bool Less(const KWVector& a, const KWVector& b, const int* order)
    {
        for (int k = 0; k < 3; ++k) {
            const double u = Component(a, order[k]);
            const double w = Component(b, order[k]);
            if (u != w)
                return u < w;
        }
        return false;
    }
};

// Coordinate pairs: x decides and y breaks ties, or the other way round when
// the order table does not start with 0.
template <>
struct KWSortCompare<KWIntCoord2D> {
    static bool Greater(const KWIntCoord2D& a, const KWIntCoord2D& b, const int* order)
    {
        if (order[0] == 0)
            return a.x != b.x ? a.x > b.x : a.y > b.y;
        return a.y != b.y ? a.y > b.y : a.x > b.x;
    }
    static bool Less(const KWIntCoord2D& a, const KWIntCoord2D& b, const int* order)
    {
        if (order[0] == 0)
            return a.x != b.x ? a.x < b.x : a.y < b.y;
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    }
};

template <class T>
class KWSorterTemplate {
public:
    KWSorterTemplate() : m_pData(nullptr), m_pKeys(nullptr), m_pIndex(nullptr), m_order{0, 1, 2} {}
    ~KWSorterTemplate()
    {
        m_pData = nullptr;
        m_pKeys = nullptr;
        m_pIndex = nullptr;
    }
    KWSorterTemplate(const KWSorterTemplate&) = delete;
    KWSorterTemplate& operator=(const KWSorterTemplate&) = delete;

    // Direct mode over data.
    void SetData(T* data) { m_pData = data; }
    // Index mode: index entries refer to keys; only the entries move.
    void SetIndex(const T* keys, int* index)
    {
        m_pKeys = keys;
        m_pIndex = index;
    }
    void SetOrder(const int order[3])
    {
        m_order[0] = order[0];
        m_order[1] = order[1];
        m_order[2] = order[2];
    }

    bool IsGreater(const T& a, const T& b) const { return KWSortCompare<T>::Greater(a, b, m_order); }
    bool IsLess(const T& a, const T& b) const { return KWSortCompare<T>::Less(a, b, m_order); }

    // Ascending sort of the inclusive range first..last.
    void Sort(int first, int last);
    // One Hoare partition step around the middle element; the split position.
    int Partition(int first, int last);
    // The closing insertion pass of Sort.
    void InsertionSort(int first, int last);
    // Binary search of ascending data over first..last: the index of an
    // element equal to value (the first met), else -1; position (optional)
    // receives where value keeps the order.
    int BinarySearch(const T* data, const T& value, int first, int last, int* position) const;
    // The same over keys[index[first]] .. keys[index[last]]; result and
    // position are positions in index. Null arrays: -1, no position.
    int BinarySearchIndexed(const T* keys, const int* index, const T& value, int first, int last, int* position) const;

private:
    // Runs run(access) over the data or, in index mode, over the index.
    template <class Run>
    auto WithAccess(Run run);
    // BinarySearch over key(first) .. key(last).
    template <class KeyAt>
    int SearchRange(KeyAt key, const T& value, int first, int last, int* position) const;
    template <class Access>
    void SortRange(Access& access, int first, int last);
    template <class Access>
    int PartitionRange(Access& access, int first, int last);
    template <class Access>
    void InsertRange(Access& access, int first, int last);

    struct DirectAccess;
    struct IndexAccess;

    T* m_pData;
    const T* m_pKeys;
    int* m_pIndex;
    int m_order[3];
};

// Ranges of at most this many elements skip partitioning.
enum { KW_SORT_INSERTION_LIMIT = 32 };

template <class T>
struct KWSorterTemplate<T>::DirectAccess {
    typedef T Held;
    T* data;
    const T& Key(int i) const { return data[i]; }
    const T& KeyOf(const Held& h) const { return h; }
    // A copy (the pivot stays while elements move).
    Held Take(int i) const { return data[i]; }
    // Element i itself, its place to be filled by Move or Put; strings move
    // their buffers instead of copying them.
    Held TakeOut(int i) { return std::move(data[i]); }
    void Put(int i, Held&& h) { data[i] = std::move(h); }
    void Move(int dest, int source) { data[dest] = std::move(data[source]); }
    void Swap(int i, int j)
    {
        T t(std::move(data[i]));
        data[i] = std::move(data[j]);
        data[j] = std::move(t);
    }
};

template <class T>
struct KWSorterTemplate<T>::IndexAccess {
    typedef int Held;
    const T* keys;
    int* index;
    const T& Key(int i) const { return keys[index[i]]; }
    const T& KeyOf(const Held& h) const { return keys[h]; }
    Held Take(int i) const { return index[i]; }
    Held TakeOut(int i) const { return index[i]; }
    void Put(int i, Held h) { index[i] = h; }
    void Move(int dest, int source) { index[dest] = index[source]; }
    void Swap(int i, int j)
    {
        const int t = index[i];
        index[i] = index[j];
        index[j] = t;
    }
};

template <class T>
template <class Run>
auto KWSorterTemplate<T>::WithAccess(Run run)
{
    if (m_pIndex) {
        IndexAccess access{m_pKeys, m_pIndex};
        return run(access);
    }
    DirectAccess access{m_pData};
    return run(access);
}

template <class T>
void KWSorterTemplate<T>::Sort(int first, int last)
{
    WithAccess([this, first, last](auto& access) { this->SortRange(access, first, last); });
}

template <class T>
int KWSorterTemplate<T>::Partition(int first, int last)
{
    return WithAccess([this, first, last](auto& access) { return this->PartitionRange(access, first, last); });
}

template <class T>
void KWSorterTemplate<T>::InsertionSort(int first, int last)
{
    WithAccess([this, first, last](auto& access) { this->InsertRange(access, first, last); });
}

template <class T>
template <class Access>
void KWSorterTemplate<T>::SortRange(Access& access, int first, int last)
{
    // The parts of a partition are independent, so sorting the smaller one by
    // recursion and the larger one in the loop gives the same result as any
    // other order while keeping the stack depth logarithmic.
    while (last - first > KW_SORT_INSERTION_LIMIT - 1) {
        const int split = PartitionRange(access, first, last);
        if (split - first < last - split) {
            if (split > first)
                SortRange(access, first, split);
            first = split + 1;
        } else {
            if (split + 1 < last)
                SortRange(access, split + 1, last);
            last = split;
        }
    }
    if (first < last)
        InsertRange(access, first, last);
}

template <class T>
template <class Access>
int KWSorterTemplate<T>::PartitionRange(Access& access, int first, int last)
{
    const typename Access::Held pivot = access.Take(static_cast<int>((static_cast<long long>(first) + last) / 2));
    const T& key = access.KeyOf(pivot);
    int i = first - 1;
    int j = last + 1;
    for (;;) {
        do {
            --j;
        } while (IsGreater(access.Key(j), key));
        do {
            ++i;
        } while (IsLess(access.Key(i), key));
        if (j <= i)
            return j;
        access.Swap(i, j);
    }
}

template <class T>
template <class Access>
void KWSorterTemplate<T>::InsertRange(Access& access, int first, int last)
{
    for (int i = first + 1; i <= last; ++i) {
        typename Access::Held e = access.TakeOut(i);
        const T& key = access.KeyOf(e);
        int m = i;
        while (m > first && IsGreater(access.Key(m - 1), key)) {
            access.Move(m, m - 1);
            --m;
        }
        access.Put(m, std::move(e));
    }
}

template <class T>
int KWSorterTemplate<T>::BinarySearch(const T* data, const T& value, int first, int last, int* position) const
{
    if (!data) {
        if (position)
            *position = 0;
        return -1;
    }
    return SearchRange([data](int i) -> const T& { return data[i]; }, value, first, last, position);
}

template <class T>
int KWSorterTemplate<T>::BinarySearchIndexed(const T* keys, const int* index, const T& value, int first, int last,
                                             int* position) const
{
    if (!keys || !index)
        return -1;
    return SearchRange([keys, index](int i) -> const T& { return keys[index[i]]; }, value, first, last, position);
}

template <class T>
template <class KeyAt>
int KWSorterTemplate<T>::SearchRange(KeyAt key, const T& value, int first, int last, int* position) const
{
    for (;;) {
        const int mid = static_cast<int>((static_cast<long long>(first) + last) / 2);
        if (last < first) {
            if (position)
                *position = first;
            return -1;
        }
        if (first == last)
            break;
        if (key(mid) == value) {
            if (position)
                *position = mid;
            return mid;
        }
        if (IsLess(value, key(mid)))
            last = mid - 1;
        else
            first = mid + 1;
    }
    if (key(first) == value) {
        if (position)
            *position = first;
        return first;
    }
    if (position)
        *position = IsLess(value, key(first)) ? first : first + 1;
    return -1;
}

extern template class KWSorterTemplate<int>;
extern template class KWSorterTemplate<long>;
extern template class KWSorterTemplate<float>;
extern template class KWSorterTemplate<double>;

// indices[i] = i, then the positions sorted by ascending key; n <= 0: nothing.
// keysSorted: the caller knows the keys ascend, the identity stays unsorted.
void KWSortIndices(const int* keys, int* indices, int n, bool keysSorted = false);
void KWSortIndices(const float* keys, int* indices, int n, bool keysSorted = false);
void KWSortIndices(const double* keys, int* indices, int n, bool keysSorted = false);
// In place; n <= 0: nothing.
void KWSortLongs(long* values, int n);
// Strings in place: null and empty first, then wide-character order; n <= 1: nothing.
void KWSortStrings(KWString* strings, int n);
void KWSortStringIndices(const KWString* keys, int* indices, int n, bool keysSorted = false);
// xFirst: x decides and y breaks ties; else the other way round.
void KWSortIntCoord2DIndices(const KWIntCoord2D* keys, int* indices, int n, bool xFirst);
// order: the component numbers (0 x, 1 y, 2 z) in comparison order.
void KWSortVectorIndices(const KWVector* keys, int* indices, int n, const int order[3]);

// Binary searches of ascending data over first..last (see BinarySearch).
int KWBinarySearch(const float* data, float value, int first, int last, int* position);
int KWBinarySearch(const double* data, double value, int first, int last, int* position);
int KWBinarySearch(const int* values, int value, int first, int last, int* position);
// The same over values[indices[first]] .. values[indices[last]]; result and
// position are positions in the permutation. Null arrays: -1, no position.
int KWBinarySearchIndexed(const int* values, const int* indices, int value, int first, int last, int* position);

// Plain ascending sorts in place.
void KWBubbleSort(int* values, int n);
void KWBubbleSort(float* values, int n);
void KWInsertionSort(int* values, int n);
void KWInsertionSort(float* values, int n);
// Int quicksort with a median-of-three pivot; n < 1: nothing.
void KWQuickSort(int* values, int n);
void KWQuickSortRange(int* values, int first, int last);
