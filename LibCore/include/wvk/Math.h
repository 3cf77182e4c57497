#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace wvk {

// Scalar helpers of the framework. The wrappers forward to the C maths
// library (float overloads to the f-suffixed functions) unchanged.
class Math {
public:
    static double cos(double x) { return ::cos(x); }
    static float cos(float x) { return ::cosf(x); }
    static double sin(double x) { return ::sin(x); }
    static float sin(float x) { return ::sinf(x); }
    static double tan(double x) { return ::tan(x); }
    static float tan(float x) { return ::tanf(x); }
    static double acos(double x) { return ::acos(x); }
    static float acos(float x) { return ::acosf(x); }
    static double asin(double x) { return ::asin(x); }
    static float asin(float x) { return ::asinf(x); }
    static double atan(double x) { return ::atan(x); }
    static float atan(float x) { return ::atanf(x); }
    static double sqrt(double x) { return ::sqrt(x); }
    static float sqrt(float x) { return ::sqrtf(x); }
    static double floor(double x) { return ::floor(x); }
    static float floor(float x) { return ::floorf(x); }
    static double ceil(double x) { return ::ceil(x); }
    static float ceil(float x) { return ::ceilf(x); }
    static double fmod(double x, double y) { return ::fmod(x, y); }
    static float fmod(float x, float y) { return ::fmodf(x, y); }
    static double log10(double x) { return ::log10(x); }
    static float log10(float x) { return ::log10f(x); }

    // The two precisions keep their own pi and are never mixed.
    static float toRadians(float deg) { return deg * 3.1415927f / 180.0f; }
    static double toRadians(double deg) { return deg * 3.141592653589793 / 180.0; }
    static float toDegrees(float rad) { return rad * 180.0f / 3.1415927f; }
    static double toDegrees(double rad) { return rad * 180.0 / 3.141592653589793; }

    static double roundHalfUp(double x) { return ::floor(x + 0.5); }
    static float roundHalfUp(float x) { return ::floorf(x + 0.5f); }

    static bool isPow2(uint32_t x) { return x != 0 && (x & (x - 1)) == 0; }

    // The n components c times the reciprocal of length, each vector class
    // in its own component type; a zero or not-a-number length zeroes them
    // instead and gives false.
    template <typename S>
    static bool normalizeComponents(S length, S* c, int n) {
        if (length > S(0)) {
            const S inv = S(1) / length;
            for (int i = 0; i < n; ++i) c[i] *= inv;
            return true;
        }
        for (int i = 0; i < n; ++i) c[i] = S(0);
        return false;
    }

    // Smallest power of two not below x; 1 for 0, and 0 when none fits 32 bits.
    static uint32_t roundUpPow2(uint32_t x) {
        if (x == 0) return 1;
        if (x > 0x80000000u) return 0;
        uint32_t v = x - 1;
        v |= v >> 1;
        v |= v >> 2;
        v |= v >> 4;
        v |= v >> 8;
        v |= v >> 16;
        return v + 1;
    }

    // Undefined unless below the sentinel threshold, so NaN is undefined too.
    static bool isUndefined(double x) { return !(x < 1e308); }
    static bool isUndefined(float x) { return !(x < 2.99e38f); }

    // Relative equality with tolerance 1e-12; values within 1e-12 of zero
    // are equal, values of opposite sign are not.
    static bool valueEquals(double a, double b) {
        const double tol = 1e-12;
        const double absA = ::fabs(a);
        const double absB = ::fabs(b);
        if (absA <= tol && absB <= tol) return true;
        const double large = absA > absB ? a : b;
        const double small = absA > absB ? b : a;
        if (!(::fabs(large) > 0.0)) return true;
        if (small == 0.0) return false;
        const double r = small / large;
        return !(r < 0.999999999999 || r > 1.000000000001);
    }

    // CRC-32 (IEEE 802.3 / ZIP) of one buffer, as zlib's crc32 from zero.
    static uint32_t crc32(const void* data, size_t numBytes);
    // Continues a CRC-32 over more data, so large inputs can be fed in pieces:
    // crc32(crc32(a), b) equals the CRC-32 of a followed by b.
    static uint32_t crc32(uint32_t crc, const void* data, size_t numBytes);
};

} // namespace wvk
