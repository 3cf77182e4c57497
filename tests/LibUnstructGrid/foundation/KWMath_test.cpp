/*
 * Tests scalar helpers for tolerant comparison, conversion to int, signed squares, powers of two,
 * sign and rounding. Many cases sit just on either side of a threshold, so they fix both its size
 * and whether the bound itself is included. Float and double versions are tested separately
 * because their zero limits differ: about 1e-30 for float and 1e-60 for double. NaN, infinity and
 * negative zero have cases of their own, since ordinary equality checks treat them specially.
 */
#include "KWMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace kw_math_test {
namespace {

// Detects whether KWSignedSquare(A, B) is a valid call.
template <typename A, typename B, typename = void>
struct CanSignedSquare : std::false_type {
};
// Chosen when the call expression is well formed; otherwise substitution fails quietly and the
// false primary template is used. This lets the asserts below test that a call is rejected without
// breaking the build.
template <typename A, typename B>
struct CanSignedSquare<A, B, std::void_t<decltype(KWSignedSquare(std::declval<A>(), std::declval<B>()))>>
    : std::true_type {
};

static_assert(CanSignedSquare<double, bool>::value, "value first, flag second");
static_assert(CanSignedSquare<float, bool>::value, "value first, flag second");
static_assert(CanSignedSquare<int, bool>::value, "value first, flag second");
// A bool converts silently to a number and a number to bool, so swapped arguments would compile
// unless the function refuses them.
static_assert(!CanSignedSquare<bool, double>::value, "flag first must not compile");
static_assert(!CanSignedSquare<bool, float>::value, "flag first must not compile");
static_assert(!CanSignedSquare<bool, int>::value, "flag first must not compile");

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(KWMath, ZeroThresholds)
{
    // The float threshold is the single-precision 1e-30 widened.
    EXPECT_EQ(static_cast<double>(1e-30f), 1.0000000031710769e-30);
    // The limit itself is not zero: the comparison is strict, so 1e-60 fails and 9.9e-61 passes.
    // The float cases below repeat this at 1e-30f.
    EXPECT_FALSE(KWIsZero(1e-60));
    EXPECT_TRUE(KWIsZero(9.9e-61));
    EXPECT_TRUE(KWIsZero(-9.9e-61));
    EXPECT_TRUE(KWIsZero(0.0));
    EXPECT_FALSE(KWIsZero(1e-30f));
    EXPECT_TRUE(KWIsZero(9.9e-31f));
    // Comparisons with NaN are false, so NaN must not pass as zero.
    EXPECT_FALSE(KWIsZero(kNaN));
}

TEST(KWMath, IsEqualDouble)
{
    struct Case {
        double a;
        double b;
        bool equal;
    };
    // The tolerance is relative: -5 and -5 - 4e-12 differ by 8e-13 of their size, which is within
    // 1e-12. Against an exact zero the absolute limit applies, so 1e-61 equals 0, while 1e-70 and
    // 2e-70 differ by a factor of two and are unequal. Equal infinities must be caught before any
    // division or subtraction, which would give NaN.
    const Case cases[] = {
        {1.0, 1.0 + 1e-13, true},   {1.0, 1.0 + 1e-11, false}, {0.0, 1e-61, true}, {0.0, 1e-59, false},
        {2.0, -2.0, false},         {0.0, 0.0, true},          {-0.0, 0.0, true},  {1e-61, 0.0, true},
        {-5.0, -5.0 - 4e-12, true}, {1e-70, 2e-70, false},     {kInf, kInf, true}, {kNaN, 1.0, false},
        {1.0, kNaN, false},         {kNaN, kNaN, false},       {0.0, kNaN, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWIsEqual(c.a, c.b, 1e-12), c.equal) << c.a << " vs " << c.b;
        // Each pair is also tried swapped, because a test based on a ratio could depend on which
        // value is the divisor.
        EXPECT_EQ(KWIsEqual(c.b, c.a, 1e-12), c.equal) << c.b << " vs " << c.a;
    }
}

TEST(KWMath, IsEqualFloat)
{
    struct Case {
        float a;
        float b;
        bool equal;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0.0f, 1e-31f, true},    {0.0f, 1e-29f, false}, {1.0f, 1.0000005f, true},
        {1.0f, 1.00001f, false}, {3.0f, -3.0f, false},  {0.0f, 0.0f, true},
        {nan, 1.0f, false},      {1.0f, nan, false},    {0.0f, nan, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWIsEqual(c.a, c.b, 1e-6f), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(KWIsEqual(c.b, c.a, 1e-6f), c.equal) << c.b << " vs " << c.a;
    }
}

TEST(KWMath, FloatOrderingsTreatNearlyEqualAsEqual)
{
    // 1.0000001f is the next float after 1, well within the tolerance, so neither value counts as
    // less.
    EXPECT_FALSE(KWIsLess(1.0f, 1.0000001f));
    EXPECT_TRUE(KWIsLess(1.0f, 1.1f));
    EXPECT_TRUE(KWIsLessOrEqual(1.0000001f, 1.0f));
    EXPECT_FALSE(KWIsLessOrEqual(1.1f, 1.0f));
    // Against zero a ratio is of no use. 1e-31 is under the float zero limit and so equals 0,
    // while 1e-29 is above it and is greater.
    EXPECT_FALSE(KWIsGreater(0.0f, 1e-31f));
    EXPECT_FALSE(KWIsGreater(1e-31f, 0.0f));
    EXPECT_TRUE(KWIsGreater(1e-29f, 0.0f));
    EXPECT_TRUE(KWIsGreater(1.1f, 1.0f));
    EXPECT_TRUE(KWIsGreaterOrEqual(1.0f, 1.0000001f));
    EXPECT_FALSE(KWIsGreaterOrEqual(1.0f, 1.1f));
    EXPECT_FALSE(KWIsLess(-1.0f, -1.0f));

    // The ratio bounds are the single-precision 0.999999 and 1.000001,
    // bounds included.
    EXPECT_EQ(static_cast<double>(0.999999f), 0.9999989867210388);
    EXPECT_EQ(static_cast<double>(1.000001f), 1.0000009536743164);
    const float atBound = 0.999999f;
    EXPECT_FALSE(KWIsLess(atBound, 1.0f));
    // One float step below the bound is the smallest change that can turn equal into less.
    const float belowBound = std::nextafter(atBound, 0.0f);
    EXPECT_TRUE(KWIsLess(belowBound, 1.0f));
}

TEST(KWMath, DivideToInt)
{
    EXPECT_EQ(KWDivideToInt(7.0f, 2.0f), 3);
    // -3.5 is cut toward zero to -3, not rounded down to -4.
    EXPECT_EQ(KWDivideToInt(-7.0f, 2.0f), -3);
    // A divisor under the float zero limit gives the largest int instead of a division. 1e-30f is
    // not under the limit, so it is divided normally and gives 1.
    EXPECT_EQ(KWDivideToInt(1.0f, 0.0f), 2147483647);
    EXPECT_EQ(KWDivideToInt(1.0f, 1e-31f), 2147483647);
    EXPECT_EQ(KWDivideToInt(1e-30f, 1e-30f), 1);
    // Quotients that do not fit an int give the undefined integer.
    EXPECT_EQ(KWDivideToInt(1e30f, 1.0f), 2147483647);
    EXPECT_EQ(KWDivideToInt(-1e30f, 1.0f), 2147483647);
    EXPECT_EQ(KWDivideToInt(std::numeric_limits<float>::quiet_NaN(), 1.0f), 2147483647);
    // The lowest int is exactly representable as a float and must not be taken for an overflow. It
    // is written as a subtraction because 2147483648 doesn't fit an int literal.
    EXPECT_EQ(KWDivideToInt(-2147483648.0f, 1.0f), -2147483647 - 1);
}

TEST(KWMath, SignedSquare)
{
    EXPECT_EQ(KWSignedSquare(-3, true), -9);
    EXPECT_EQ(KWSignedSquare(-3, false), 9);
    EXPECT_EQ(KWSignedSquare(3, true), 9);
    // 46340 is the largest int whose square fits; 46341 squared would pass 2147483647.
    EXPECT_EQ(KWSignedSquare(46340, true), 2147395600);
    // The square, 1e-38, is within the range of a double, so the expected 0 comes from a cut-off
    // and not from underflow.
    EXPECT_EQ(KWSignedSquare(1e-19, true), 0.0);
    EXPECT_EQ(KWSignedSquare(-1e-19, true), 0.0);
    EXPECT_EQ(KWSignedSquare(-2.5, true), -6.25);
    EXPECT_EQ(KWSignedSquare(-2.5, false), 6.25);
    EXPECT_EQ(KWSignedSquare(1e-18, false), 1e-18 * 1e-18);
    EXPECT_EQ(KWSignedSquare(-1.5f, true), -2.25f);
    EXPECT_EQ(KWSignedSquare(-1.5f, false), 2.25f);
    EXPECT_EQ(KWSignedSquare(1e-19f, true), 0.0f);
}

TEST(KWMath, PowersOfTwoAndLog)
{
    EXPECT_EQ(KWPowerOfTwo(0), 1u);
    EXPECT_EQ(KWPowerOfTwo(10), 1024u);
    EXPECT_EQ(KWPowerOfTwo(31), 2147483648u);

    // Pairs of input and expected result. A power of two maps to itself, and 0 maps to 1.
    const unsigned int next[][2] = {{5, 8}, {8, 8}, {1, 1}, {1000, 1024}, {2, 2}, {3, 4}, {1025, 2048}, {0, 1}};
    for (const auto& c : next) {
        EXPECT_EQ(KWNextPowerOfTwo(c[0]), c[1]) << c[0];
    }

    EXPECT_EQ(KWLog2(1.0), 0.0);
    // Dividing two rounded logarithms need not give exactly 3, so a tiny difference is allowed.
    EXPECT_NEAR(KWLog2(8.0), 3.0, 1e-15);
    EXPECT_EQ(KWLog2(2.0), std::log(2.0) / 0.6931471805599453);
}

TEST(KWMath, Sign)
{
    EXPECT_EQ(KWSign(0.0), 1.0);
    // Negative zero and NaN are not less than zero, so both get the positive sign.
    EXPECT_EQ(KWSign(-0.0), 1.0);
    EXPECT_EQ(KWSign(kNaN), 1.0);
    EXPECT_EQ(KWSign(-1e-300), -1.0);
    EXPECT_EQ(KWSign(0.0f), 1.0f);
    EXPECT_EQ(KWSign(-2.0f), -1.0f);
}

TEST(KWMath, RoundHalvesAwayFromZero)
{
    EXPECT_EQ(KWRound(2.5), 3.0);
    EXPECT_EQ(KWRound(-2.5), -3.0);
    EXPECT_EQ(KWRound(0.49), 0.0);
    EXPECT_EQ(KWRound(-0.5), -1.0);
    EXPECT_EQ(KWRound(1.4999), 1.0);
    const double negZero = KWRound(-0.4);
    EXPECT_EQ(negZero, 0.0);
    // -0.0 compares equal to 0.0, so the kept sign has to be read from the sign bit.
    EXPECT_TRUE(std::signbit(negZero));

    EXPECT_EQ(KWRound(2.5f), 3.0f);
    EXPECT_EQ(KWRound(-2.5f), -3.0f);
    EXPECT_TRUE(std::signbit(KWRound(-0.4f)));
}

TEST(KWMath, RoundToDecimals)
{
    struct Case {
        int n;
        double x;
        double expected;
    };
    // 1.25 is exact in binary and becomes 12.5 when scaled, a true tie that goes away from zero to
    // 13 and so to 1.3.
    const Case cases[] = {
        {1, 1.25, 1.3},     {1, -1.25, -1.3}, {0, 0.5, 1.0}, {1, 1.24, 1.2},
        {2, 3.14159, 3.14}, {0, -2.5, -3.0},  {0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWRoundToDecimals(c.n, c.x), c.expected) << c.n << ", " << c.x;
        EXPECT_EQ(KWRoundToDecimals(c.n, static_cast<float>(c.x)), static_cast<float>(c.expected))
            << "float " << c.n << ", " << c.x;
    }
}

TEST(KWMath, RoundToSignificantDigits)
{
    // Keeping two digits turns 1234.5 into 12 hundreds. Scaling by powers of ten can leave
    // rounding errors, hence the approximate comparison.
    EXPECT_DOUBLE_EQ(KWRoundToSignificantDigits(2, 1234.5), 1200.0);
    EXPECT_NEAR(KWRoundToSignificantDigits(2, -0.00123), -0.0012, 1e-15);
    EXPECT_EQ(KWRoundToSignificantDigits(3, 0.0), 0.0);
    // Values under the double zero limit are treated as zero, though 1e-61 has significant digits
    // of its own.
    EXPECT_EQ(KWRoundToSignificantDigits(3, 1e-61), 0.0);
    EXPECT_DOUBLE_EQ(KWRoundToSignificantDigits(3, 0.98765), 0.988);
    EXPECT_DOUBLE_EQ(KWRoundToSignificantDigits(1, 1.0), 1.0);
    // Infinity must not loop forever; NaN passes through.
    EXPECT_EQ(KWRoundToSignificantDigits(2, kInf), kInf);
    EXPECT_EQ(KWRoundToSignificantDigits(2, -kInf), -kInf);
    EXPECT_TRUE(std::isnan(KWRoundToSignificantDigits(2, kNaN)));
}

} // namespace
} // namespace kw_math_test
