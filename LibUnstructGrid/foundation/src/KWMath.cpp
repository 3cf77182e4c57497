/*
 * Collects scalar helpers: float ordering with a relative tolerance, guarded integer conversion,
 * signed squares, powers of two and decimal rounding. The functions keep no state, and edge cases
 * return fixed values instead of reporting an error.
 */
#include "KWMath.h"

#include <cmath>

namespace {

// The orderings' relative tolerance; its single-precision bounds
// 1 - 1e-6f and 1 + 1e-6f are 0.999999f and 1.000001f.
constexpr float kOrderingTolerance = 1e-6f;

constexpr double kLn2 = 0.6931471805599453;

bool nearlyEqual(float a, float b)
{
    return KWIsEqual(a, b, kOrderingTolerance);
}

} // namespace

// Values within the tolerance count as equal, so both strict comparisons are false for them and
// both inclusive ones true.
KWbool KWIsLess(float a, float b)
{
    return !nearlyEqual(a, b) && a < b;
}

KWbool KWIsGreater(float a, float b)
{
    return !nearlyEqual(a, b) && a > b;
}

KWbool KWIsLessOrEqual(float a, float b)
{
    return nearlyEqual(a, b) || a <= b;
}

KWbool KWIsGreaterOrEqual(float a, float b)
{
    return nearlyEqual(a, b) || a >= b;
}

// A divisor near zero, an out-of-range quotient and NaN all give the largest int, even when the
// quotient is negative.
KWint KWDivideToInt(float a, float b)
{
    if (std::fabs(b) < 1e-30f) {
        return 2147483647;
    }
    const float q = a / b;
    // A quotient outside the int range (or NaN) cannot be converted.
    if (!(q >= -2147483648.0f && q < 2147483648.0f)) {
        return 2147483647;
    }
    return static_cast<KWint>(q);
}

KWint KWSignedSquare(KWint x, KWbool keepSign)
{
    // Squared in 64 bits so that an out-of-range argument wraps instead of
    // overflowing a signed int.
    long long square = static_cast<long long>(x) * x;
    if (keepSign && x < 0) {
        square = -square;
    }
    // Only the low 32 bits remain: 65536 squared is 2^32 and comes back as 0.
    return static_cast<KWint>(square);
}

float KWSignedSquare(float x, KWbool keepSign)
{
    if (std::fabs(static_cast<double>(x)) < 1e-18) {
        return 0.0f;
    }
    const float square = x * x;
    return (keepSign && x < 0.0f) ? -square : square;
}

double KWSignedSquare(double x, KWbool keepSign)
{
    if (std::fabs(x) < 1e-18) {
        return 0.0;
    }
    const double square = x * x;
    return (keepSign && x < 0.0) ? -square : square;
}

KWuint KWPowerOfTwo(KWint n)
{
    // The mask keeps the shift defined for any n: 32 gives 1, and -1 gives the top bit.
    return 1u << (static_cast<KWuint>(n) & 31u);
}

KWuint KWNextPowerOfTwo(KWuint x)
{
    if (x == 0) {
        return 1;
    }
    const double v = std::log(static_cast<double>(x)) / kLn2;
    const int n = static_cast<int>(v);
    // A fractional logarithm is rounded up: x = 5 gives about 2.32, so the shift is 3 and the
    // result 8.
    const KWuint shift = static_cast<KWuint>(n == v ? n : n + 1);
    return 1u << (shift & 31u);
}

double KWLog2(double x)
{
    return std::log(x) / kLn2;
}

double KWRoundToDecimals(KWint n, double x)
{
    // One extra decimal digit is kept so that adding 5 there rounds halves away from zero. For n =
    // 2 and x = 1.236, y is 1241, which truncates to 124 and gives 1.24.
    const double p = std::pow(10.0, n + 1);
    const double y = x < 0.0 ? p * x - 5.0 : p * x + 5.0;
    return std::trunc(y / 10.0) / std::pow(10.0, n);
}

float KWRoundToDecimals(KWint n, float x)
{
    const float p = static_cast<float>(std::pow(10.0, n + 1));
    const float q = static_cast<float>(std::pow(10.0, n));
    const float y = x < 0.0f ? p * x - 5.0f : p * x + 5.0f;
    return std::trunc(y / 10.0f) / q;
}

double KWRoundToSignificantDigits(KWint n, double x)
{
    if (std::fabs(x) < 1e-60) {
        return 0.0;
    }
    // Infinity would never leave the scaling loop below; NaN passes through.
    if (!std::isfinite(x)) {
        return x;
    }
    // Scales the magnitude into 0.1 to 1 while e counts the decimal shift. For x = 1234 and n = 2,
    // a is 0.1234 and e is 4; m becomes 0.12 and the result 1200.
    double a = std::fabs(x);
    int e = 0;
    if (a > 1.0) {
        while (a > 1.0) {
            a /= 10.0;
            ++e;
        }
    } else {
        while (a < 0.1) {
            a *= 10.0;
            --e;
        }
    }
    const double scale = std::pow(10.0, n);
    const double m = std::floor(a * scale + 0.5) / scale;
    const double result = std::pow(10.0, e) * m;
    return x < 0.0 ? -result : result;
}
