// The float and double arrays: tolerant equality and lookups, the undefined
// value convention with its two limits (above for "undefined", not below for
// "defined"), range statistics, blending and sorted permutations.

#include "KWArrayTestUtil.h"
#include "KWFloatArray.h"
#include "KWIntArray.h"
#include "KWRealArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace kw_scalar_array_test {
namespace {

// Checks KWFloatArray and KWRealArray on small literal inputs, mostly through one typed fixture
// that runs its tests for both element types. Fill and Make build the inputs, Limits supplies the
// special values of each type, and ValuesOf turns results into vectors for comparison. Fill
// allocates first, a negative capacity meaning exactly as many slots as there are values, then
// sets the values in index order, so a larger capacity leaves spare slots behind the count.
template <class A>
void Fill(A& a, std::initializer_list<typename A::ValueType> values, int capacity = -1)
{
    const int n = static_cast<int>(values.size());
    a.Alloc(capacity < 0 ? n : capacity, -1, false);
    int i = 0;
    for (auto v : values)
        a.SetAtGrow(i++, v);
}

// Returns the array by value, so a test can build an operand inside an expression. Capacity equals
// the number of values, which the storage tests further down depend on.
template <class A>
A Make(std::initializer_list<typename A::ValueType> values)
{
    A a;
    Fill(a, values);
    return a;
}

// The primary template has no definition, so adding another array type to the typed tests without
// a specialisation here fails to compile.
template <class A>
struct Limits;
template <>
struct Limits<KWFloatArray> {
    // Largest finite float, about 3.4e38, which lies above the 2.99e38 limit and therefore counts
    // as undefined in both kinds of check.
    static constexpr float kUndefined = FLT_MAX;
    static constexpr float kAtLimit = 2.99e38f; // not above, not below
};
template <>
struct Limits<KWRealArray> {
    // Largest finite double, about 1.8e308, above the 1e308 limit just as FLT_MAX is above the
    // float one.
    static constexpr double kUndefined = DBL_MAX;
    static constexpr double kAtLimit = 1e308;
};

// Empty fixture: in the typed tests TypeParam is the array class and TypeParam::ValueType its
// element, so literals are converted with T(...) before comparing.
template <class A>
class KWScalarArrayTest : public ::testing::Test {
};
typedef ::testing::Types<KWFloatArray, KWRealArray> ScalarArrays;
TYPED_TEST_SUITE(KWScalarArrayTest, ScalarArrays);

// --- equality and tolerant lookups -----------------------------------------

struct FloatEqualCase {
    float a;
    float b;
    bool equal;
};

TEST(KWFloatArray, EqualityWithinRelativeTolerance)
{
    // Near 1 a difference of about 5e-7 still counts as equal and 1e-5 does not. Against zero a
    // relative tolerance has nothing to scale with, so the last accepted value is tiny: 1e-31
    // passes, 1e-29 fails. NaN equals nothing.
    const FloatEqualCase cases[] = {
        {1.0f, 1.0000005f, true}, {1.0f, 1.00001f, false}, {0.0f, 1e-31f, true},
        {0.0f, 1e-29f, false},    {-1.0f, 1.0f, false},    {1.0f, std::nanf(""), false},
    };
    for (const FloatEqualCase& c : cases) {
        // The leading 5 matches on both sides, so the result hangs on the second element and shows
        // that the comparison goes past the first one.
        EXPECT_EQ(c.equal, Make<KWFloatArray>({5.0f, c.a}) == Make<KWFloatArray>({5.0f, c.b})) << c.a << " " << c.b;
    }
    // Different counts make arrays unequal even when the shorter one is a prefix of the longer.
    EXPECT_FALSE(Make<KWFloatArray>({1.0f}) == Make<KWFloatArray>({1.0f, 2.0f}));
    EXPECT_TRUE(KWFloatArray() == KWFloatArray());
    // only the count values are compared
    KWFloatArray a = Make<KWFloatArray>({1.0f, 2.0f});
    KWFloatArray b = Make<KWFloatArray>({1.0f, 3.0f});
    a.Remove(1, 1);
    b.Remove(1, 1);
    EXPECT_TRUE(a == b);
}

// The double array has much tighter tolerances than the float one: 5e-13 beside 1 is accepted and
// 5e-12 refused, and against zero the boundary lies between 1e-61 and 1e-59.
TEST(KWRealArray, EqualityWithinRelativeTolerance)
{
    EXPECT_TRUE(Make<KWRealArray>({1.0}) == Make<KWRealArray>({1.0 + 5e-13}));
    EXPECT_FALSE(Make<KWRealArray>({1.0}) == Make<KWRealArray>({1.0 + 5e-12}));
    EXPECT_TRUE(Make<KWRealArray>({0.0}) == Make<KWRealArray>({1e-61}));
    EXPECT_FALSE(Make<KWRealArray>({0.0}) == Make<KWRealArray>({1e-59}));
}

TEST(KWFloatArray, Find)
{
    // The first element within tolerance wins, not the closest one: 2.000001 at index 1 is
    // returned although index 2 holds exactly 2.
    EXPECT_EQ(1, Make<KWFloatArray>({1.0f, 2.000001f, 2.0f}).Find(2.0f));
    EXPECT_EQ(-1, Make<KWFloatArray>({1.0f, 2.0f}).Find(3.0f));
    EXPECT_EQ(-1, KWFloatArray().Find(0.0f));
    KWFloatArray spare = Make<KWFloatArray>({1.0f, 2.0f});
    spare.Remove(1, 1); // 2 is past the count
    EXPECT_EQ(-1, spare.Find(2.0f));
}

// One search with both of its results: the index found, or -1, and the position reported through
// the pointer.
struct FindSortedCase {
    std::vector<float> values;
    float value;
    bool exactOnly;
    int first;
    // Inclusive end of the searched range; -1 means up to the last element.
    int last;
    int result;
    // On a hit this equals the result. On a miss it is where the value would be inserted, so
    // 2.000001 in {1, 2, 3} gives 1 when tolerance is allowed and 2 when only an exact match
    // counts.
    int insertPos;
};

TEST(KWFloatArray, FindSorted)
{
    const FindSortedCase cases[] = {
        {{1, 2, 3}, 2.000001f, false, 0, -1, 1, 1}, // the neighbour below the insert position
        {{1, 2, 3}, 2.000001f, true, 0, -1, -1, 2},
        {{1, 2, 3}, 1.9999995f, false, 0, -1, 1, 1}, // the insert position itself
        {{1, 2, 3}, 3.000001f, false, 0, -1, 2, 2}, // insert position past the end
        {{1, 2, 3}, 0.9999995f, false, 0, -1, 0, 0},
        {{1, 2, 3}, 3.0f, true, 0, -1, 2, 2},
        {{1, 2, 3}, 2.5f, false, 0, -1, -1, 2},
        {{1, 2, 3}, 0.5f, false, 0, -1, -1, 0},
        {{1, 2, 3}, 9.0f, false, 0, -1, -1, 3},
        {{1, 2, 3, 4, 5}, 4.0f, true, 0, 2, -1, 3}, // only first..last is searched
        {{}, 1.0f, false, 0, -1, -1, 0},
    };
    for (const FindSortedCase& c : cases) {
        KWFloatArray a;
        for (float v : c.values)
            a.Add(v);
        // No row expects -7, so a position that was left unwritten shows up as a failure, even for
        // the empty array, which must report 0.
        int pos = -7;
        EXPECT_EQ(c.result, a.FindSorted(c.value, c.exactOnly, c.first, c.last, &pos)) << c.value;
        EXPECT_EQ(c.insertPos, pos) << c.value;
    }
}

// Rows are kept in double and cast to the element type, so that one table serves both arrays. The
// numbers chosen are exact in float as well.
struct IntervalCase {
    std::vector<double> values;
    double value;
    bool inside;
    int lower;
    // Equal to lower when the value hits an element exactly; both are -1 when it lies outside the
    // array.
    int upper;
    // Share of the way from the lower to the upper element: 2.5 between 0 and 10 gives 0.25. It is
    // 0 for an exact hit and for a miss.
    double fraction;
};

TYPED_TEST(KWScalarArrayTest, FindInterval)
{
    // The rows with two equal elements fix which one is taken: in {5, 5, 10} the value 7.5 lies
    // between indices 1 and 2, so the interval has a width to divide by, while 5 itself reports
    // index 0.
    const IntervalCase cases[] = {
        {{0, 10, 20}, 15, true, 1, 2, 0.5},
        {{0, 10, 20}, 20, true, 2, 2, 0},
        {{0, 10, 20}, 0, true, 0, 0, 0},
        {{0, 10, 20}, 10, true, 1, 1, 0},
        {{0, 10, 20}, 2.5, true, 0, 1, 0.25},
        {{0, 10, 20}, 25, false, -1, -1, 0},
        {{0, 10, 20}, -1, false, -1, -1, 0},
        {{5, 5, 10}, 7.5, true, 1, 2, 0.5},
        {{5, 5, 10}, 5, true, 0, 0, 0},
        {{3}, 3, true, 0, 0, 0},
        {{}, 1, false, -1, -1, 0},
    };
    typedef typename TypeParam::ValueType T;
    for (const IntervalCase& c : cases) {
        TypeParam a;
        for (double v : c.values)
            a.Add(static_cast<T>(v));
        // Starting all outputs at 7, which no row expects, proves that a failed search writes them
        // too.
        int lower = 7;
        int upper = 7;
        T fraction = 7;
        EXPECT_EQ(c.inside, a.FindInterval(static_cast<T>(c.value), &lower, &upper, &fraction)) << c.value;
        EXPECT_EQ(c.lower, lower) << c.value;
        EXPECT_EQ(c.upper, upper) << c.value;
        EXPECT_EQ(static_cast<T>(c.fraction), fraction) << c.value;
    }
    EXPECT_TRUE(Make<TypeParam>({0, 10}).FindInterval(5)); // outputs are optional
}

// --- undefined values and statistics ----------------------------------------

TYPED_TEST(KWScalarArrayTest, GetMinMax)
{
    typedef typename TypeParam::ValueType T;
    const T u = Limits<TypeParam>::kUndefined;
    T lo = 0;
    T hi = 0;
    TypeParam a = Make<TypeParam>({3, u, -2});
    // The arguments after the outputs are the first index, the number of values with -1 meaning up
    // to the end, and whether undefined values are skipped.
    ASSERT_TRUE(a.GetMinMax(&lo, &hi, 0, -1, true));
    EXPECT_EQ(T(-2), lo);
    EXPECT_EQ(T(3), hi);
    ASSERT_TRUE(a.GetMinMax(&lo, &hi, 0, -1, false)); // the undefined value is the maximum
    EXPECT_EQ(T(-2), lo);
    EXPECT_EQ(u, hi);
    ASSERT_TRUE(a.GetMinMax(&lo, &hi, 1, 5, true)); // n past the count is cut to it
    EXPECT_EQ(T(-2), lo);
    EXPECT_EQ(T(-2), hi);
    // Either output may be null. One value from index 0 is examined here, so the maximum is 3 and
    // not the undefined value behind it.
    EXPECT_TRUE(a.GetMinMax(nullptr, &hi, 0, 1, false));
    EXPECT_EQ(T(3), hi);

    // Marks the outputs so that the checks after the failing call can tell whether they were
    // touched.
    lo = hi = 5;
    EXPECT_FALSE(Make<TypeParam>({u, u}).GetMinMax(&lo, &hi, 0, -1, true));
    EXPECT_EQ(T(5), lo); // nothing written
    EXPECT_EQ(T(5), hi);
    // A range without values also returns false, whether the number is 0, the start lies at the
    // count, or the array is empty.
    EXPECT_FALSE(a.GetMinMax(&lo, &hi, 0, 0, false));
    EXPECT_FALSE(a.GetMinMax(&lo, &hi, 3, -1, false));
    EXPECT_FALSE(TypeParam().GetMinMax(&lo, &hi, 0, -1, false));

    // A value at the limit is not above it, so it is defined here.
    const T atLimit = Limits<TypeParam>::kAtLimit;
    // Skipping asks whether a value is above the limit, while the sums and scalings below ask
    // whether it is below. A value equal to the limit is thus taken here but rejected there.
    ASSERT_TRUE(Make<TypeParam>({atLimit, 1}).GetMinMax(&lo, &hi, 0, -1, true));
    EXPECT_EQ(atLimit, hi);
    // A NaN is not undefined: it is not skipped, but compares false.
    ASSERT_TRUE(Make<TypeParam>({std::numeric_limits<T>::quiet_NaN(), 4}).GetMinMax(&lo, &hi, 0, -1, true));
    EXPECT_EQ(T(4), lo);
    EXPECT_EQ(T(4), hi);
}

TEST(KWScalarArrays, GetMinMaxSkippingStartsFromTheFloatBounds)
{
    // The running bounds start at +-1e30: beyond them a value is never taken.
    float flo = 0;
    float fhi = 0;
    // 2e30 is not smaller than the starting minimum of 1e30, so the minimum keeps that start value
    // although the array does not contain it; the maximum is replaced as usual. The negative case
    // mirrors this.
    ASSERT_TRUE(Make<KWFloatArray>({2e30f}).GetMinMax(&flo, &fhi, 0, -1, true));
    EXPECT_EQ(1e30f, flo);
    EXPECT_EQ(2e30f, fhi);
    ASSERT_TRUE(Make<KWFloatArray>({-2e30f}).GetMinMax(&flo, &fhi, 0, -1, true));
    EXPECT_EQ(-2e30f, flo);
    EXPECT_EQ(-1e30f, fhi);

    double dlo = 0;
    double dhi = 0;
    ASSERT_TRUE(Make<KWRealArray>({5e35}).GetMinMax(&dlo, &dhi, 0, -1, true));
    EXPECT_EQ(1.0000000150474662e30, dlo); // the single-precision bound widened
    EXPECT_EQ(5e35, dhi);
    // 1.0 lies inside the starting bounds and replaces the maximum, so both results are real
    // elements this time.
    ASSERT_TRUE(Make<KWRealArray>({-5e35, 1.0}).GetMinMax(&dlo, &dhi, 0, -1, true));
    EXPECT_EQ(-5e35, dlo);
    EXPECT_EQ(1.0, dhi);
}

TYPED_TEST(KWScalarArrayTest, SumStopsAtValuesNotBelowTheLimit)
{
    typedef typename TypeParam::ValueType T;
    const T u = Limits<TypeParam>::kUndefined;
    // With the check on, one value that is not below the limit makes the whole sum undefined, and
    // the undefined value itself is returned.
    EXPECT_EQ(u, Make<TypeParam>({1, u}).Sum(0, -1, true));
    EXPECT_EQ(T(3), Make<TypeParam>({1, 2}).Sum(0, -1, true));
    // First index and number of values select the part to add: from index 1 to the end gives 1 + 2
    // = 3, and one value from index 0 gives 9.
    EXPECT_EQ(T(3), Make<TypeParam>({9, 1, 2}).Sum(1, -1, false));
    EXPECT_EQ(T(9), Make<TypeParam>({9, 1, 2}).Sum(0, 1, false));
    // A range that selects nothing sums to 0, not to the undefined value, even with the check on.
    EXPECT_EQ(T(0), Make<TypeParam>({9, 1}).Sum(2, -1, true));
    EXPECT_EQ(T(0), Make<TypeParam>({9, 1}).Sum(0, 0, true));
    EXPECT_EQ(T(0), TypeParam().Sum(0, -1, true));
    // the limit itself is not below the limit, and neither is a NaN
    EXPECT_EQ(u, Make<TypeParam>({1, Limits<TypeParam>::kAtLimit}).Sum(0, -1, true));
    EXPECT_EQ(u, Make<TypeParam>({std::numeric_limits<T>::quiet_NaN(), 1}).Sum(0, -1, true));
    // without the check an undefined value is just added
    EXPECT_EQ(u, Make<TypeParam>({u, 0}).Sum(0, -1, false));
}

TEST(KWFloatArray, SumAccumulatesInSinglePrecision)
{
    KWFloatArray a;
    a.Add(16777216.0f); // 2^24: adding 1 in float changes nothing
    for (int i = 0; i < 4; ++i)
        a.Add(1.0f);
    EXPECT_EQ(16777216.0f, a.Sum(0, -1, false));
    // The mean divides the rounded float sum: 16777216 / 5, not 16777220 / 5. Accumulating in
    // double would change both results.
    EXPECT_EQ(16777216.0f / 5.0f, a.Mean(0, -1));
}

TYPED_TEST(KWScalarArrayTest, Mean)
{
    typedef typename TypeParam::ValueType T;
    EXPECT_EQ(T(1.5), Make<TypeParam>({1, 2}).Mean(0, -1));
    // Two values from index 1: (2 + 3) / 2 = 2.5.
    EXPECT_EQ(T(2.5), Make<TypeParam>({1, 2, 3}).Mean(1, 2));
    // With no values to average the result is 0, so there is no division by a zero count.
    EXPECT_EQ(T(0), TypeParam().Mean(0, -1));
    EXPECT_EQ(T(0), Make<TypeParam>({1, 2}).Mean(2, -1));
    EXPECT_EQ(T(0), Make<TypeParam>({1, 2}).Mean(0, 0));
}

TYPED_TEST(KWScalarArrayTest, AddToAllAndScaleAndOffset)
{
    typedef typename TypeParam::ValueType T;
    const T u = Limits<TypeParam>::kUndefined;
    const T atLimit = Limits<TypeParam>::kAtLimit;
    // Two ordinary values surround one undefined value and one exactly at the limit, both of which
    // have to come through the two checked operations unchanged.
    TypeParam a = Make<TypeParam>({1, u, atLimit, -3});
    a.AddToAll(1, true);
    EXPECT_EQ((std::vector<T>{2, u, atLimit, -2}), ValuesOf(a)); // the limit is not below the limit
    // Scale comes before offset: 2 * 2 + 1 = 5 and -2 * 2 + 1 = -3.
    a.ScaleAndOffset(2, 1, true);
    EXPECT_EQ((std::vector<T>{5, u, atLimit, -3}), ValuesOf(a));

    TypeParam b = Make<TypeParam>({1, 2});
    b.ScaleAndOffset(3, 0, false);
    b.AddToAll(-1, false);
    EXPECT_EQ((std::vector<T>{2, 5}), ValuesOf(b));

    // Neutral arguments do nothing at all: -0 would become +0 if computed.
    TypeParam z = Make<TypeParam>({-0.0});
    z.ScaleAndOffset(1, 0, false);
    z.AddToAll(0, false);
    // -0 and +0 compare equal, so the sign bit has to be read to see whether an addition took
    // place.
    EXPECT_TRUE(std::signbit(z.Get(0)));
    // A factor of 1 alone does not cause the early exit; the offset is still applied.
    z.ScaleAndOffset(1, 0.5, false);
    EXPECT_EQ(T(0.5), z.Get(0));
}

TEST(KWFloatArray, Scale)
{
    // 2.99e38 is not below the limit: not defined, so skipped too
    KWFloatArray a = Make<KWFloatArray>({1.5f, FLT_MAX, -2.0f, 2.99e38f});
    a.Scale(2.0f, true);
    EXPECT_EQ((std::vector<float>{3.0f, FLT_MAX, -4.0f, 2.99e38f}), ValuesOf(a));
    // Without the check every element is scaled, including FLT_MAX. Halving is exact here, so the
    // results can be compared with plain equality.
    a.Scale(0.5f, false);
    EXPECT_EQ((std::vector<float>{1.5f, FLT_MAX / 2, -2.0f, 2.99e38f / 2}), ValuesOf(a));
    KWFloatArray z = Make<KWFloatArray>({-0.0f});
    z.Scale(1.0f, false);
    EXPECT_TRUE(std::signbit(z.Get(0)));
}

TYPED_TEST(KWScalarArrayTest, GetIndexedRange)
{
    typedef typename TypeParam::ValueType T;
    // Ties keep the first index: -1 stands at 1 and 4, and 1 is reported.
    auto r = Make<TypeParam>({4, -1, 4, 7, -1}).GetIndexedRange();
    EXPECT_EQ(T(-1), r.min);
    EXPECT_EQ(1, r.minIndex);
    EXPECT_EQ(T(7), r.max);
    EXPECT_EQ(3, r.maxIndex);

    // undefined values are not skipped
    const T u = Limits<TypeParam>::kUndefined;
    r = Make<TypeParam>({2, u}).GetIndexedRange();
    EXPECT_EQ(u, r.max);
    EXPECT_EQ(1, r.maxIndex);
    EXPECT_EQ(0, r.minIndex);

    // An empty array is recognised by the indices of -1, since min and max then hold start values
    // that differ between the two types.
    r = TypeParam().GetIndexedRange();
    EXPECT_EQ(-1, r.minIndex);
    EXPECT_EQ(-1, r.maxIndex);
}

// For empty arrays min is larger than max, with bounds of 1e30 for float and 1e300 for double.
// Code that reads min or max without looking at the indices would see these numbers.
TEST(KWScalarArrays, EmptyIndexedRangesDiffer)
{
    const KWFloatIndexedRange f = KWFloatArray().GetIndexedRange();
    EXPECT_EQ(1e30f, f.min);
    EXPECT_EQ(-1e30f, f.max);
    const KWRealIndexedRange d = KWRealArray().GetIndexedRange();
    EXPECT_EQ(1e300, d.min);
    EXPECT_EQ(-1e300, d.max);
    // a value beyond the float bounds still sets both
    const KWRealIndexedRange big = Make<KWRealArray>({1e200}).GetIndexedRange();
    EXPECT_EQ(1e200, big.min);
    EXPECT_EQ(1e200, big.max);
}

TYPED_TEST(KWScalarArrayTest, Interpolate)
{
    typedef typename TypeParam::ValueType T;
    const T u = Limits<TypeParam>::kUndefined;
    const TypeParam a = Make<TypeParam>({0, 4});
    TypeParam b = Make<TypeParam>({4, 8});

    TypeParam r;
    r.Alloc(0, 6, false);
    // The arguments are the two operands, the check for undefined values, the permission to
    // resize, and the weight of the second operand. With 0.25 the pairs 0, 4 and 4, 8 give 1 and
    // 5.
    r.Interpolate(a, b, false, true, T(0.25));
    EXPECT_EQ((std::vector<T>{1, 5}), ValuesOf(r));
    EXPECT_EQ(2, r.GetCapacity());
    // Resizing makes the capacity exact and drops the growth step of 6 set above.
    EXPECT_EQ(-1, r.GetGrowBy());

    b.Set(1, u);
    // With the check on, an undefined operand makes that one result undefined; the other index is
    // still blended.
    r.Interpolate(a, b, true, true, T(0.25));
    EXPECT_EQ((std::vector<T>{1, u}), ValuesOf(r));

    // a NaN is not undefined: it is blended, and so is a value at the limit
    b.Set(1, std::numeric_limits<T>::quiet_NaN());
    r.Interpolate(a, b, true, true, T(0.25));
    EXPECT_TRUE(std::isnan(r.Get(1)));
    const T atLimit = Limits<TypeParam>::kAtLimit;
    b.Set(1, atLimit);
    r.Interpolate(a, b, true, true, T(0.25));
    // The blend is (b - a) * t + a, here with a = 4 and t = 0.25. The expected value uses the same
    // order of operations because the comparison is exact.
    EXPECT_EQ((atLimit - T(4)) * T(0.25) + T(4), r.Get(1));

    // without resize the target's count decides
    TypeParam one = Make<TypeParam>({9, 9, 9});
    // Removes everything from index 1 on. The count drops to 1, but the buffer keeps its three
    // slots, which lets the last check see that slot 1 was not written.
    one.Remove(1, -1);
    one.Interpolate(a, Make<TypeParam>({2, 2}), false, false, T(0.5));
    EXPECT_EQ((std::vector<T>{1}), ValuesOf(one));
    EXPECT_EQ(T(9), one.GetDataPtr()[1]);

    // an operand may be the target itself
    TypeParam self = Make<TypeParam>({2, 4});
    // Each element must be read before its slot is overwritten: (2 + 4) / 2 = 3 and (4 + 8) / 2 =
    // 6.
    self.Interpolate(self, Make<TypeParam>({4, 8}), false, true, T(0.5));
    EXPECT_EQ((std::vector<T>{3, 6}), ValuesOf(self));

    // If one operand is empty there is nothing to blend, and with resizing allowed the target
    // gives up its buffer instead of keeping the old values.
    TypeParam freed = Make<TypeParam>({1, 2});
    freed.Interpolate(TypeParam(), b, false, true, T(0.5));
    EXPECT_EQ(nullptr, freed.GetDataPtr());
    EXPECT_EQ(0, freed.GetCapacity());
}

// --- sorting -------------------------------------------------------------

TYPED_TEST(KWScalarArrayTest, GetSortedIndicesBuffer)
{
    TypeParam a;
    Fill(a, {1, 2, 3}, 8);
    // The caller owns the returned buffer and frees it with delete[], hence the array form of
    // unique_ptr.
    std::unique_ptr<int[]> sorted(a.GetSortedIndices(true));
    ASSERT_TRUE(sorted);
    EXPECT_EQ(0, sorted[0]);
    EXPECT_EQ(1, sorted[1]);
    EXPECT_EQ(2, sorted[2]);
    sorted[7] = 1; // the buffer has the capacity's size

    TypeParam b;
    Fill(b, {3, 1, 2}, 8);
    // The flag asks for a test whether the input is already sorted. It may save work but must not
    // change the order: 1, 2, 3 stand at indices 1, 2, 0.
    for (bool checkFirst : {true, false}) {
        std::unique_ptr<int[]> order(b.GetSortedIndices(checkFirst));
        EXPECT_EQ(1, order[0]);
        EXPECT_EQ(2, order[1]);
        EXPECT_EQ(0, order[2]);
    }
    EXPECT_EQ(nullptr, TypeParam().GetSortedIndices(true));
    TypeParam roomOnly;
    roomOnly.Alloc(2, -1, false); // capacity without values still gets a buffer
    std::unique_ptr<int[]> none(roomOnly.GetSortedIndices(false));
    EXPECT_TRUE(none);
}

TYPED_TEST(KWScalarArrayTest, GetSortedIndicesIntoArray)
{
    const TypeParam b = Make<TypeParam>({3, 1, 2});
    KWIntArray dest;
    // The destination starts with room for ten and old contents, so the test sees that these are
    // replaced and that the count becomes 3.
    dest.Alloc(10, 5, false);
    dest.SetConsecutive(7, 50);
    b.GetSortedIndices(dest, false);
    EXPECT_EQ((std::vector<int>{1, 2, 0}), ValuesOf(dest));
    EXPECT_EQ(10, dest.GetCapacity()); // room enough: kept, step too
    EXPECT_EQ(5, dest.GetGrowBy());

    // Two slots cannot hold three indices, so the destination is reallocated to exactly 3 and
    // loses its growth step, unlike the roomy one above.
    KWIntArray small;
    small.Alloc(2, 5, true);
    Make<TypeParam>({1, 2, 3}).GetSortedIndices(small, true);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), ValuesOf(small));
    EXPECT_EQ(3, small.GetCapacity());
    EXPECT_EQ(-1, small.GetGrowBy());

    KWIntArray grows;
    grows.Alloc(6, 2, false);
    grows.SetConsecutive(1, 0);
    b.GetSortedIndices(grows, true); // not sorted: the permutation
    EXPECT_EQ((std::vector<int>{1, 2, 0}), ValuesOf(grows));

    // An empty source releases the destination's buffer, even though it had room.
    TypeParam().GetSortedIndices(dest, false);
    EXPECT_EQ(nullptr, dest.GetDataPtr());
    EXPECT_EQ(0, dest.GetCapacity());
}

TYPED_TEST(KWScalarArrayTest, SortLargeInput)
{
    typedef typename TypeParam::ValueType T;
    // A fixed seed keeps the input the same on each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    TypeParam a;
    for (int i = 0; i < 200000; ++i)
        a.Add(static_cast<T>(value(random)));
    a.Add(a.Get(5)); // a duplicate
    std::vector<T> expected = ValuesOf(a);
    std::sort(expected.begin(), expected.end());
    EXPECT_FALSE(a.IsSorted());
    a.Sort(true);
    EXPECT_TRUE(a.IsSorted());
    EXPECT_EQ(expected, ValuesOf(a));
    int pos = -1;
    // With duplicates the search may land on any equal element, so the value found is compared and
    // not its index.
    EXPECT_EQ(T(expected[1234]), a.Get(a.FindSorted(expected[1234], true, 0, -1, &pos)));
    EXPECT_EQ(pos, a.FindSorted(expected[1234], true));
}

TYPED_TEST(KWScalarArrayTest, SortLeavesEmptyAndSortedAlone)
{
    TypeParam empty;
    empty.Sort(false);
    EXPECT_EQ(nullptr, empty.GetDataPtr());
    TypeParam a = Make<TypeParam>({2, 1, 3});
    a.Sort(true);
    EXPECT_EQ(ValuesOf(Make<TypeParam>({1, 2, 3})), ValuesOf(a));
    // Equal neighbours count as sorted.
    EXPECT_TRUE(Make<TypeParam>({1, 1, 2}).IsSorted());
    EXPECT_TRUE(TypeParam().IsSorted());
}

// --- storage differences ---------------------------------------------------

TYPED_TEST(KWScalarArrayTest, ReallocNegativeComparesBeforeResolving)
{
    // Calling Realloc with -1 resolves to the count of 3, which is already the capacity, and still
    // the buffer is replaced. The old pointer is just compared afterwards, not read.
    TypeParam a = Make<TypeParam>({1, 2, 3}); // count equals capacity
    const auto* buffer = a.GetDataPtr();
    a.Realloc(-1, 6, false);
    EXPECT_NE(buffer, a.GetDataPtr()); // a same-size buffer, values copied
    EXPECT_EQ(ValuesOf(Make<TypeParam>({1, 2, 3})), ValuesOf(a));
    EXPECT_EQ(3, a.GetCapacity());
    EXPECT_EQ(6, a.GetGrowBy());
}

TYPED_TEST(KWScalarArrayTest, CopiesTakeTheSourceStep)
{
    TypeParam source;
    source.Alloc(10, 7, false);
    // Setting index 2 in an array without values raises the count to 3, leaving seven spare slots.
    source.SetAtGrow(2, 5);
    source.GetDataPtr()[9] = 42; // a spare element
    const TypeParam copy(source);
    EXPECT_EQ(10, copy.GetCapacity());
    EXPECT_EQ(3, copy.GetNum());
    EXPECT_EQ(7, copy.GetGrowBy());
    // The copy covers the whole capacity, so values stored behind the count travel along.
    EXPECT_EQ(42, copy.GetDataPtr()[9]);
    TypeParam target;
    target.Alloc(1, 3, false);
    target = source;
    EXPECT_EQ(7, target.GetGrowBy());
    EXPECT_EQ(10, target.GetCapacity());

    // A source without a buffer is the exception to taking over the step: its 4 is ignored, the
    // copy gets the default -1, and the assigned target frees its buffer but keeps its 7.
    TypeParam empty;
    empty.Alloc(0, 4, false);
    EXPECT_EQ(-1, TypeParam(empty).GetGrowBy());
    target = empty;
    EXPECT_EQ(nullptr, target.GetDataPtr());
    EXPECT_EQ(7, target.GetGrowBy());
}

TEST(KWRealArray, SetDataFromFloats)
{
    const float values[3] = {0.1f, 2.5f, -3.0f};
    KWRealArray a;
    // Three values written from index 2 need 2 + 3 = 5 slots, and both count and capacity end at
    // exactly that.
    a.SetDataFromFloats(values, 3, 2);
    EXPECT_EQ(5, a.GetCapacity()); // exact size
    EXPECT_EQ(5, a.GetNum());
    // Widening keeps the float's rounding, so the stored value is 0.1f as a double and not 0.1.
    EXPECT_EQ(static_cast<double>(0.1f), a.Get(2));
    EXPECT_EQ(-3.0, a.Get(4));
    // over the values, no plain-copy shortcut needed: same result
    a.SetDataFromFloats(values, 2, 0);
    // Overwriting the first two elements does not shorten the array.
    EXPECT_EQ(5, a.GetNum());
    EXPECT_EQ(2.5, a.Get(1));
    EXPECT_EQ(5, a.GetCapacity());
}

TEST(KWFloatArray, SetDataFromOwnValuesWhileGrowing)
{
    KWFloatArray a = Make<KWFloatArray>({1, 2, 3});
    a.SetData(a.GetDataPtr(), 3, 2); // the source lies in the buffer growing releases
    EXPECT_EQ((std::vector<float>{1, 2, 1, 2, 3}), ValuesOf(a));
    KWRealArray r;
    r.Alloc(2, -1, true);
    const float floats[3] = {4.0f, 5.0f, 6.0f};
    // Places 12 bytes of floats in a buffer of two doubles, so that the source of the next call
    // lies inside the array's own storage.
    std::memcpy(r.GetDataPtr(), floats, sizeof floats);
    // Three values from index 4 need seven slots, so the array must grow while its old buffer is
    // still the source.
    r.SetDataFromFloats(reinterpret_cast<const float*>(r.GetDataPtr()), 3, 4);
    EXPECT_EQ(4.0, r.Get(4));
    EXPECT_EQ(6.0, r.Get(6));
}

} // namespace
} // namespace kw_scalar_array_test
