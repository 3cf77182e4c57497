#pragma once

// Tolerant comparisons, zero tests and rounding helpers of the kernel.

#include "KWTypes.h"

#include <cmath>

// Zero thresholds: 1e-60 for doubles, the single-precision 1e-30f for floats
// (exactly 1.0000000031710769e-30 when widened).
inline KWbool KWIsZero(double x)
{
    return std::fabs(x) < 1e-60;
}

inline KWbool KWIsZero(float x)
{
    return std::fabs(x) < 1e-30f;
}

// Relative equality: the smaller-magnitude value divided by the larger one must
// lie within [1 - tol, 1 + tol]; opposite signs are never equal. Against an
// exact zero the other value must be zero by KWIsZero.
inline KWbool KWIsEqual(double a, double b, const double& tol)
{
    if (a == b) {
        return true;
    }
    // NaN equals nothing, not even through the zero tests below.
    if (std::isnan(a) || std::isnan(b)) {
        return false;
    }
    double large = a;
    double small = b;
    if (std::fabs(a) <= std::fabs(b)) {
        large = b;
        small = a;
    }
    if (std::fabs(large) == 0.0) {
        return true;
    }
    if (small == 0.0) {
        return std::fabs(large) < 1e-60;
    }
    const double r = small / large;
    return r >= 1.0 - tol && r <= 1.0 + tol;
}

inline KWbool KWIsEqual(float a, float b, const float& tol)
{
    if (a == b) {
        return true;
    }
    if (std::isnan(a) || std::isnan(b)) {
        return false;
    }
    float large = a;
    float small = b;
    if (std::fabs(static_cast<double>(a)) <= std::fabs(static_cast<double>(b))) {
        large = b;
        small = a;
    }
    if (std::fabs(large) == 0.0f) {
        return true;
    }
    if (small == 0.0f) {
        return std::fabs(large) < 1e-30f;
    }
    const float r = small / large;
    const float lo = 1.0f - tol;
    const float hi = 1.0f + tol;
    return r >= lo && r <= hi;
}

// Float orderings that treat nearly equal values (relative 1e-6) as equal.
KWbool KWIsLess(float a, float b);
KWbool KWIsGreater(float a, float b);
KWbool KWIsLessOrEqual(float a, float b);
KWbool KWIsGreaterOrEqual(float a, float b);

// a / b truncated towards zero; the undefined integer when |b| < 1e-30f or
// when the quotient does not fit an int.
KWint KWDivideToInt(float a, float b);

// x * x, negative for a negative x when keepSign is set. The value comes
// first: the overloads below make a call with the flag first fail to compile.
KWint KWSignedSquare(KWint x, KWbool keepSign);
float KWSignedSquare(float x, KWbool keepSign);
double KWSignedSquare(double x, KWbool keepSign);
double KWSignedSquare(KWbool keepSign, double x) = delete;
float KWSignedSquare(KWbool keepSign, float x) = delete;

// 2^n for n in 0 .. 31.
KWuint KWPowerOfTwo(KWint n);
// The smallest power of two not below x (from the natural logarithm).
KWuint KWNextPowerOfTwo(KWuint x);
double KWLog2(double x);

inline float KWSign(float x)
{
    return x < 0.0f ? -1.0f : 1.0f;
}

inline double KWSign(double x)
{
    return x < 0.0 ? -1.0 : 1.0;
}

// Halves round away from zero; -0.4 gives -0.0.
inline double KWRound(double x)
{
    return x < 0.0 ? std::ceil(x - 0.5) : std::floor(x + 0.5);
}

inline float KWRound(float x)
{
    return static_cast<float>(KWRound(static_cast<double>(x)));
}

double KWRoundToDecimals(KWint n, double x);
float KWRoundToDecimals(KWint n, float x);
double KWRoundToSignificantDigits(KWint n, double x);
