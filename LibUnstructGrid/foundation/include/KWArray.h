#pragma once

// The kernel's growable arrays. KWArray holds the bookkeeping every member
// shares; KWTypedArray<T, Policy> holds the buffer and implements the storage
// slots, the growth rule, buffer ownership, copying and the element-generic
// editing operations once. Each member class (KWIntArray, KWFloatArray, ...)
// derives from one instance and adds what is particular to its element type.
//
// Elements are reached without any virtual call: only the three storage slots
// are virtual, and they run once per reallocation, not per element.

#include "KWHugePages.h"
#include "KWTypes.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

class KWArray {
public:
    KWArray() : m_iCount(0), m_iCapacity(0), m_iGrowBy(-1), m_bNotOwned(false) {}
    virtual ~KWArray() {}

    // Fresh storage for n elements; old contents dropped.
    virtual void Alloc(int n, int growBy, bool setCount) = 0;
    // Storage for n elements (n < 0: the count) keeping the first values.
    virtual void Realloc(int n, int growBy, bool setCount) = 0;
    // Releases the storage (a buffer the array does not own is left alone).
    virtual void Free() = 0;

    int GetNum() const { return m_iCount; }
    int GetCapacity() const { return m_iCapacity; }
    int GetGrowBy() const { return m_iGrowBy; }

    // The step added on growth: the own step, else an eighth of the capacity
    // and at least 4. The step grows with the capacity without a ceiling, so
    // repeated appends cost amortised constant time. A step of 0 could never
    // make room, so it counts as 1.
    int GrowStep() const { return StepFor(m_iGrowBy, m_iCapacity); }

protected:
    static int StepFor(int growBy, int capacity)
    {
        if (growBy >= 0)
            return growBy > 0 ? growBy : 1;
        const int step = capacity / 8;
        return step < 4 ? 4 : step;
    }

    // How many values the range start .. start + n - 1 holds once cut at the
    // last value (n < 0: up to the last); below 1 when it holds none.
    int RangeCount(int start, int n) const
    {
        if (m_iCount == 0)
            return 0;
        if (n < 0 || static_cast<long long>(start) + n > m_iCount)
            n = m_iCount - start;
        return n;
    }

    int m_iCount;
    int m_iCapacity;
    int m_iGrowBy;
    bool m_bNotOwned;
};

// What may differ between the members' storage rules. Members derive their
// policy from this one and override what they do differently.
template <class T>
struct KWArrayPolicy {
    // Elements are moved and copied as raw bytes.
    static constexpr bool kBlockMove = std::is_trivially_copyable<T>::value;
    // Realloc(n < 0) takes the count before comparing with the capacity (so a
    // full array is left alone) instead of after (a same-size reallocation).
    static constexpr bool kResolveNegativeFirst = false;
    // Realloc records the growth step only when it really reallocates.
    static constexpr bool kStepOnlyOnReallocation = false;
    // The copy constructor and assignment take over the source's growth step;
    // otherwise a copy starts automatic and an assigned array keeps its own.
    static constexpr bool kCopyTakesGrowBy = true;
};

template <class T, class Policy = KWArrayPolicy<T>>
class KWTypedArray : public KWArray {
public:
    typedef T ValueType;

    KWTypedArray() : m_pData(nullptr) {}
    ~KWTypedArray() override { ReleaseBuffer(); }

    void Alloc(int n, int growBy, bool setCount) override
    {
        if (n != m_iCapacity) {
            // The new buffer comes first: when it cannot be had the array is unchanged.
            T* buffer = n != 0 ? NewBuffer(n) : nullptr;
            ReleaseBuffer();
            m_pData = buffer;
        }
        m_iGrowBy = growBy;
        m_iCapacity = n;
        m_iCount = setCount ? n : 0;
    }

    void Realloc(int n, int growBy, bool setCount) override
    {
        if constexpr (!Policy::kStepOnlyOnReallocation)
            m_iGrowBy = growBy;
        if (Policy::kResolveNegativeFirst && n < 0)
            n = m_iCount;
        if (n == m_iCapacity) {
            if (setCount)
                m_iCount = n;
            return;
        }
        if (n < 0)
            n = m_iCount;
        if (n == 0) {
            ReleaseBuffer();
            return;
        }
        T* buffer = NewBuffer(n);
        const int kept = m_iCapacity < n ? m_iCapacity : n;
        // A shared buffer stays as it was; an own one is about to go, so its
        // elements are moved.
        if (m_bNotOwned)
            CopyElements(buffer, m_pData, kept);
        else
            TransferElements(buffer, m_pData, kept);
        const int count = m_iCount;
        ReleaseBuffer();
        m_pData = buffer;
        if constexpr (Policy::kStepOnlyOnReallocation)
            m_iGrowBy = growBy;
        m_iCapacity = n;
        m_iCount = count < 0 ? 0 : (count > n ? n : count);
        if (setCount)
            m_iCount = n;
    }

    void Free() override { ReleaseBuffer(); }

    T* GetDataPtr() { return m_pData; }
    const T* GetDataPtr() const { return m_pData; }
    const T& Get(int i) const { return m_pData[i]; }
    void Set(int i, const T& value) { m_pData[i] = value; }
    T& operator[](int i) { return m_pData[i]; }
    const T& operator[](int i) const { return m_pData[i]; }

    // Every element of the capacity, not only the count.
    void SetAll(const T& value)
    {
        const T v(value);
        for (int i = 0; i < m_iCapacity; ++i)
            m_pData[i] = v;
    }

    void SetAllZero()
    {
        static_assert(Policy::kBlockMove, "only for plain elements");
        if (m_pData)
            std::memset(static_cast<void*>(m_pData), 0, sizeof(T) * static_cast<size_t>(m_iCapacity));
    }

    // Elements start .. start + n - 1 (n < 0: up to the count); no growth.
    void Fill(int start, int n, const T& value)
    {
        if (n < 0)
            n = m_iCount - start;
        const T v(value);
        for (int i = 0; i < n; ++i)
            m_pData[start + i] = v;
    }

    void SetAtGrow(int index, const T& value)
    {
        if (index >= m_iCapacity) {
            const T v(value); // value may live in the buffer about to go
            GrowForIndex(index);
            m_pData[index] = v;
        } else {
            m_pData[index] = value;
        }
        if (m_iCount < index + 1)
            m_iCount = index + 1;
    }

    void Add(const T& value) { SetAtGrow(m_iCount, value); }

    void Append(const KWTypedArray& other)
    {
        const int n = other.m_iCount;
        GrowForAppend(n);
        // Read other's buffer after growing: other may be this array.
        CopyElements(m_pData + m_iCount, other.m_pData, n);
        m_iCount += n;
    }

    void AppendValues(const T* values, int n)
    {
        if (n <= 0)
            return;
        if (static_cast<long long>(m_iCount) + n > m_iCapacity && Overlaps(values, n)) {
            const KWTypedArray copy(values, n);
            AppendValues(copy.m_pData, n);
            return;
        }
        GrowForAppend(n);
        // Values from the spare capacity may overlap the place they go to.
        CopyOverlapping(m_pData + m_iCount, values, n);
        m_iCount += n;
    }

    void AppendNoGrow(const KWTypedArray& other)
    {
        const int n = other.m_iCount;
        CopyElements(m_pData + m_iCount, other.m_pData, n);
        m_iCount += n;
    }

    void AppendValuesNoGrow(const T* values, int n)
    {
        CopyOverlapping(m_pData + m_iCount, values, n);
        m_iCount += n;
    }

    void Insert(int index, const T& value)
    {
        if (index == m_iCount) {
            SetAtGrow(index, value);
            return;
        }
        const T v(value);
        if (m_iCount == m_iCapacity)
            GrowTo(static_cast<long long>(m_iCount) + GrowStep());
        ShiftElements(m_pData + index + 1, m_pData + index, m_iCount - index);
        m_pData[index] = v;
        ++m_iCount;
    }

    void InsertArray(int index, const KWTypedArray& other)
    {
        if (&other == this) {
            const KWTypedArray copy(*this);
            InsertArray(index, copy);
            return;
        }
        const int n = other.m_iCount;
        if (index == m_iCount) {
            GrowForAppend(n);
        } else {
            const long long needed = static_cast<long long>(m_iCount) + n;
            if (needed >= m_iCapacity)
                GrowTo(needed + GrowStep());
            ShiftElements(m_pData + index + n, m_pData + index, m_iCount - index);
        }
        CopyElements(m_pData + index, other.m_pData, n);
        m_iCount += n;
    }

    // Drops the first value and puts value last; the count stays.
    void ShiftIn(const T& value)
    {
        const T v(value);
        ShiftElements(m_pData, m_pData + 1, m_iCount - 1);
        m_pData[m_iCount - 1] = v;
    }

    // n < 0: up to the end.
    void Remove(int start, int n)
    {
        if (n < 0)
            n = m_iCount - start;
        ShiftElements(m_pData + start, m_pData + start + n, m_iCount - start - n);
        m_iCount -= n;
    }

    // An exact copy of n values at index at; grows to exactly at + n.
    void SetData(const T* values, int n, int at)
    {
        if (n > 0 && at == 0 && n == m_iCount) {
            CopyOverlapping(m_pData, values, n);
            return;
        }
        const long long end = static_cast<long long>(at) + n;
        if (end > m_iCapacity && n > 0 && Overlaps(values, n)) {
            const KWTypedArray copy(values, n);
            SetData(copy.m_pData, n, at);
            return;
        }
        if (end > m_iCapacity)
            GrowTo(end);
        if (n > 0)
            CopyOverlapping(m_pData + at, values, n);
        if (m_iCount < end)
            m_iCount = static_cast<int>(end);
    }

    // n = -1: the source's values from `from` on.
    void SetDataFromArray(const KWTypedArray& source, int n, int at, int from)
    {
        if (n == -1)
            n = source.m_iCount - from;
        SetData(source.m_pData ? source.m_pData + from : nullptr, n, at);
    }

    // Adopts a buffer from array new.
    void TakeDataPtr(T* buffer, int n)
    {
        Free();
        m_pData = buffer;
        m_iCapacity = m_iCount = n;
    }

    // Refers to a buffer it never deletes.
    void SetSharedDataPtr(T* buffer, int n)
    {
        Free();
        m_pData = buffer;
        m_iCapacity = m_iCount = n;
        m_bNotOwned = true;
    }

    // Hands the buffer to the caller (array delete); the array is left empty.
    T* DetachDataPtr()
    {
        T* buffer = m_pData;
        m_pData = nullptr;
        m_iCount = 0;
        m_iCapacity = 0;
        return buffer;
    }

    void Reverse() { Reverse(0, m_iCount - 1); }

    // last < 0: the last value.
    void Reverse(int first, int last)
    {
        if (last < 0)
            last = m_iCount - 1;
        while (first < last) {
            SwapElements(m_pData[first], m_pData[last]);
            ++first;
            --last;
        }
    }

    void Swap(int i, int j)
    {
        if (i != j)
            SwapElements(m_pData[i], m_pData[j]);
    }

protected:
    KWTypedArray(const KWTypedArray& source) : KWArray(), m_pData(nullptr)
    {
        if (source.m_iCapacity > 0) {
            m_pData = NewBuffer(source.m_iCapacity);
            CopyElements(m_pData, source.m_pData, source.m_iCapacity);
            m_iCapacity = source.m_iCapacity;
            m_iCount = source.m_iCount;
            if constexpr (Policy::kCopyTakesGrowBy)
                m_iGrowBy = source.m_iGrowBy;
        }
    }

    KWTypedArray& operator=(const KWTypedArray& source)
    {
        if (&source == this)
            return *this;
        if (source.m_iCapacity < 1) {
            Free();
            return *this;
        }
        const int growBy = Policy::kCopyTakesGrowBy ? source.m_iGrowBy : m_iGrowBy;
        Alloc(source.m_iCapacity, growBy, true);
        CopyElements(m_pData, source.m_pData, source.m_iCapacity);
        m_iCount = source.m_iCount;
        m_iGrowBy = growBy;
        return *this;
    }

    // A private owned copy of raw values, count = capacity = n.
    KWTypedArray(const T* values, int n) : KWArray(), m_pData(NewBuffer(n))
    {
        CopyElements(m_pData, values, n);
        m_iCapacity = m_iCount = n;
    }

    // Same count and equal first count values under eq.
    template <class Eq>
    bool EqualValues(const KWTypedArray& other, Eq eq) const
    {
        if (m_iCount != other.m_iCount)
            return false;
        for (int i = 0; i < m_iCount; ++i) {
            if (!eq(m_pData[i], other.m_pData[i]))
                return false;
        }
        return true;
    }

    // The first index from start (negative: 0) whose value satisfies pred, else -1.
    template <class Pred>
    int FindFirst(int start, Pred pred) const
    {
        if (!m_pData || start >= m_iCount)
            return -1;
        if (start < 0)
            start = 0;
        for (int i = start; i < m_iCount; ++i) {
            if (pred(m_pData[i]))
                return i;
        }
        return -1;
    }

    // Growth rule for one element at index i.
    void GrowForIndex(int i)
    {
        if (i >= m_iCapacity)
            GrowTo(static_cast<long long>(i) + GrowStep());
    }

    // Growth rule for n values after the last one.
    void GrowForAppend(int n)
    {
        const long long needed = static_cast<long long>(m_iCount) + n;
        if (needed > m_iCapacity)
            GrowTo(needed + GrowStep());
    }

    // Exact-size growth.
    void GrowExact(long long size)
    {
        if (size > m_iCapacity)
            GrowTo(size);
    }

    // Through the virtual slot, so that a member that keeps state tied to
    // its buffer (the index array) sees every reallocation.
    void GrowTo(long long capacity)
    {
        if (capacity > INT_MAX)
            throw std::bad_alloc();
        Realloc(static_cast<int>(capacity), m_iGrowBy, false);
    }

    // The capacity the growth rule for single elements reaches after `added`
    // more values, starting from the current count and capacity.
    long long CapacityAfterAdding(long long added) const
    {
        long long count = m_iCount;
        long long capacity = m_iCapacity;
        const long long end = count + added;
        while (end > capacity) {
            count = capacity;
            capacity = count + StepFor(m_iGrowBy, static_cast<int>(capacity < INT_MAX ? capacity : INT_MAX));
        }
        return capacity;
    }

    // n elements at index at, each made by put(element, values) from the
    // next Width values of another type; grows to exactly at + n. Defined in
    // KWArrayOverlap.h, which the members that use it include.
    template <int Width, class S, class Put>
    void SetConverted(const S* values, int n, int at, Put put);

    bool Overlaps(const T* values, int n) const
    {
        if (!m_pData || !values)
            return false;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(values);
        const uintptr_t own = reinterpret_cast<uintptr_t>(m_pData);
        return begin < own + sizeof(T) * static_cast<size_t>(m_iCapacity) &&
               own < begin + sizeof(T) * static_cast<size_t>(n);
    }

    static T* NewBuffer(int n)
    {
        // As array new: a negative count is refused.
        if (n < 0)
            throw std::bad_array_new_length();
        const size_t bytes = sizeof(T) * static_cast<size_t>(n);
        if constexpr (std::is_trivially_destructible<T>::value && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__) {
            // What array new takes for elements without a destructor (no
            // count stored in front, so array delete frees it), advised
            // before the constructors first touch it: elements that zero
            // themselves would otherwise fault in every 4 KiB page first.
            void* raw = ::operator new[](bytes);
            KWAdviseHugePages(raw, bytes);
            T* buffer = static_cast<T*>(raw);
            try {
                std::uninitialized_default_construct_n(buffer, n);
            } catch (...) {
                ::operator delete[](raw);
                throw;
            }
            return buffer;
        } else {
            T* buffer = new T[n];
            KWAdviseHugePages(buffer, bytes);
            return buffer;
        }
    }

    static void CopyElements(T* dest, const T* source, int n)
    {
        if (n <= 0)
            return;
        if constexpr (Policy::kBlockMove) {
            std::memcpy(static_cast<void*>(dest), static_cast<const void*>(source), sizeof(T) * static_cast<size_t>(n));
        } else {
            for (int i = 0; i < n; ++i)
                dest[i] = source[i];
        }
    }

    // Copies from a source that may overlap the destination.
    static void CopyOverlapping(T* dest, const T* source, int n)
    {
        if (n <= 0 || dest == source)
            return;
        if constexpr (Policy::kBlockMove) {
            std::memmove(static_cast<void*>(dest), static_cast<const void*>(source),
                         sizeof(T) * static_cast<size_t>(n));
        } else if (std::less<const T*>()(dest, source)) {
            for (int i = 0; i < n; ++i)
                dest[i] = source[i];
        } else {
            for (int i = n - 1; i >= 0; --i)
                dest[i] = source[i];
        }
    }

    // Elements that can be moved without failing are moved (a string takes
    // the other's buffer), others copied.
    static constexpr bool kMoves = !Policy::kBlockMove && std::is_nothrow_move_assignable<T>::value;

    // Moves n elements of the own buffer to an overlapping place.
    static void ShiftElements(T* dest, T* source, int n)
    {
        if (n <= 0 || dest == source)
            return;
        if constexpr (kMoves) {
            if (std::less<const T*>()(dest, source)) {
                for (int i = 0; i < n; ++i)
                    dest[i] = std::move(source[i]);
            } else {
                for (int i = n - 1; i >= 0; --i)
                    dest[i] = std::move(source[i]);
            }
        } else {
            CopyOverlapping(dest, source, n);
        }
    }

    // Moves n elements into a separate buffer.
    static void TransferElements(T* dest, T* source, int n)
    {
        if constexpr (kMoves) {
            for (int i = 0; i < n; ++i)
                dest[i] = std::move(source[i]);
        } else {
            CopyElements(dest, source, n);
        }
    }

    static void SwapElements(T& a, T& b)
    {
        T t(std::move(a));
        a = std::move(b);
        b = std::move(t);
    }

    // Drops the buffer (deleting it only when owned) and empties the array;
    // the growth step stays.
    void ReleaseBuffer()
    {
        if (!m_bNotOwned)
            delete[] m_pData;
        m_pData = nullptr;
        m_iCount = 0;
        m_iCapacity = 0;
        m_bNotOwned = false;
    }

    T* m_pData;
};
