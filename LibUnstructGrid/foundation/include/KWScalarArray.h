#pragma once

// What the float and double arrays share: tolerant comparison, the undefined
// value convention, range statistics, tolerant and interval lookups in sorted
// values, and blending of two arrays. KWFloatArray and KWRealArray derive
// from one instance each; KWScalarTraits holds what differs between them.
//
// A NaN is neither above nor below any limit: it is not undefined where a
// value above the limit is looked for, and not defined where a value below
// it is.

#include "KWArray.h"
#include "KWValueTypes.h"

class KWIntArray;

template <class T>
struct KWScalarTraits;

template <>
struct KWScalarTraits<float> {
    typedef KWFloatIndexedRange IndexedRange;
    static constexpr float kTolerance = 1e-6f;
    static constexpr float kUndefinedLimit = 2.99e38f;
    static constexpr float kUndefinedValue = UNDEFINED_FLOAT;
    // Starting bounds of GetMinMax when undefined values are skipped.
    static constexpr float kEmptyMin = 1e30f;
    static constexpr float kEmptyMax = -1e30f;
};

template <>
struct KWScalarTraits<double> {
    typedef KWRealIndexedRange IndexedRange;
    static constexpr double kTolerance = 1e-12;
    static constexpr double kUndefinedLimit = 1e308;
    static constexpr double kUndefinedValue = UNDEFINED_DOUBLE;
    // The float bounds widened, as the float array has them.
    static constexpr double kEmptyMin = static_cast<double>(1e30f);
    static constexpr double kEmptyMax = static_cast<double>(-1e30f);
};

template <class T>
class KWScalarArray : public KWTypedArray<T> {
    typedef KWTypedArray<T> Base;

public:
    typedef KWScalarTraits<T> Traits;
    typedef typename Traits::IndexedRange IndexedRange;

    // Same count and every value equal within the relative tolerance.
    bool operator==(const KWScalarArray& other) const;
    bool operator!=(const KWScalarArray& other) const { return !(*this == other); }

    void Sort(bool checkFirst);
    // The count values are non-decreasing.
    bool IsSorted() const;
    // New buffer (array delete) of capacity entries whose first count list
    // the positions in ascending order of value; null without capacity.
    int* GetSortedIndices(bool checkFirst) const;
    // The same into dest, whose count becomes this array's count.
    void GetSortedIndices(KWIntArray& dest, bool checkFirst) const;

    // First of the count values equal to value within the tolerance, else -1.
    int Find(T value) const;
    // Binary search of ascending values over first..last (-1: the last);
    // unless exactOnly, the neighbours of the insert position are tried
    // within the tolerance. insertPos receives where value keeps the order.
    int FindSorted(T value, bool exactOnly, int first = 0, int last = -1, int* insertPos = nullptr) const;
    // The neighbouring elements of ascending values that enclose value and
    // its relative position between them; false outside the values.
    bool FindInterval(T value, int* lower = nullptr, int* upper = nullptr, T* fraction = nullptr) const;

    bool GetMinMax(T* min, T* max, int start = 0, int n = -1, bool skipUndefined = false) const;
    // Bounds and their positions over every value, undefined ones included.
    IndexedRange GetIndexedRange() const;
    T Sum(int start = 0, int n = -1, bool checkUndefined = false) const;
    T Mean(int start = 0, int n = -1) const;

    void AddToAll(T delta, bool skipUndefined);
    // v * scale + offset.
    void ScaleAndOffset(T scale, T offset, bool skipUndefined);
    // This array becomes a + (b - a) * t; with resize it takes a's count
    // first. The operands hold at least this array's count values.
    void Interpolate(const KWScalarArray& a, const KWScalarArray& b, bool checkUndefined, bool resize, T t);

protected:
    KWScalarArray() {}
    KWScalarArray(const KWScalarArray& source) : Base(source) {}
    KWScalarArray& operator=(const KWScalarArray& source)
    {
        Base::operator=(source);
        return *this;
    }

    void ScaleValues(T factor, bool skipUndefined);
    // op(value) for each of the count values; with skipUndefined only the defined ones.
    template <class Op>
    void ApplyToValues(bool skipUndefined, Op op);

    static bool IsDefined(T v) { return v < Traits::kUndefinedLimit; }
    static bool IsUndefined(T v) { return v > Traits::kUndefinedLimit; }

    using Base::m_iCapacity;
    using Base::m_iCount;
    using Base::m_pData;
};

extern template class KWScalarArray<float>;
extern template class KWScalarArray<double>;
