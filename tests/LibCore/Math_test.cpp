/*
 * Checks the numeric helpers of wvk::Math against the C library, zlib and values worked out by
 * hand. Most results are compared exactly, so a change of formula or of operation order can fail
 * here even when it is mathematically equal. The cases sit at the edges: halves, the top bit of
 * 32, the bounds where a number counts as undefined. The checksum tests use seeded data and need
 * zlib as reference.
 */
#include "wvk/Math.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace math_test {
namespace {

using wvk::Math;

TEST(Math, WrappersKeepPrecision) {
    EXPECT_EQ(Math::cos(0.5f), ::cosf(0.5f));
    EXPECT_EQ(Math::cos(0.5), ::cos(0.5));
    EXPECT_EQ(Math::acos(0.3f), ::acosf(0.3f));
    EXPECT_EQ(Math::sqrt(2.0f), ::sqrtf(2.0f));
    EXPECT_EQ(Math::fmod(7.5f, 2.0f), 1.5f);
    EXPECT_EQ(Math::log10(1000.0), 3.0);
    // Checked while compiling: a float argument must pick the float overload, or callers would
    // silently compute in double.
    static_assert(std::is_same<decltype(Math::sin(1.0f)), float>::value, "float overload");
    static_assert(std::is_same<decltype(Math::sin(1.0)), double>::value, "double overload");
}

TEST(Math, AngleConversions) {
    EXPECT_EQ(Math::toRadians(180.0), 3.141592653589793);
    EXPECT_EQ(Math::toDegrees(3.141592653589793), 180.0);
    // Rounding depends on the order of operations in float; the expected value multiplies by pi
    // first and divides by 180 afterwards.
    EXPECT_EQ(Math::toRadians(90.0f), 90.0f * 3.1415927f / 180.0f);
    EXPECT_FLOAT_EQ(Math::toDegrees(Math::toRadians(90.0f)), 90.0f);
}

TEST(Math, Rounding) {
    // Halves go towards positive infinity, so -2.5 gives -2, where std::round would give -3. -2.6
    // lies past the half and gives -3.
    const double cases[][2] = {{2.5, 3}, {-2.5, -2}, {-2.6, -3}, {0.49, 0}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Math::roundHalfUp(c[0]), c[1]) << c[0];
        EXPECT_EQ(Math::roundHalfUp(static_cast<float>(c[0])), static_cast<float>(c[1])) << c[0];
    }
}

TEST(Math, PowersOfTwo) {
    const uint32_t two31 = 0x80000000u;
    // 0 is raised to 1, and exact powers stay as they are. Above 2^31 the next power is 2^32,
    // which does not fit 32 bits, so the result is 0.
    const uint32_t up[][2] = {
        {0, 1},         {1, 1},         {2, 2},          {3, 4}, {4, 4}, {1000, 1024}, {two31 - 1, two31},
        {two31, two31}, {two31 + 1, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : up) EXPECT_EQ(Math::roundUpPow2(c[0]), c[1]) << c[0];
    // Zero needs its own handling: the usual test x & (x - 1) == 0 would accept it.
    EXPECT_FALSE(Math::isPow2(0));
    EXPECT_TRUE(Math::isPow2(1));
    EXPECT_FALSE(Math::isPow2(6));
    EXPECT_TRUE(Math::isPow2(two31));
    EXPECT_FALSE(Math::isPow2(0xFFFFFFFFu));
}

TEST(Math, Undefined) {
    EXPECT_TRUE(Math::isUndefined(1e308));
    EXPECT_TRUE(Math::isUndefined(std::numeric_limits<double>::max()));
    EXPECT_TRUE(Math::isUndefined(std::nan("")));
    EXPECT_TRUE(Math::isUndefined(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(Math::isUndefined(9.9e307));
    EXPECT_FALSE(Math::isUndefined(1e307));
    // The bound is one-sided: large positive values count as undefined, the most negative double
    // does not.
    EXPECT_FALSE(Math::isUndefined(-std::numeric_limits<double>::max()));

    // Float has a bound of its own, between 2.9e38 and 2.99e38, since the double bound near 1e308
    // is out of its range.
    EXPECT_TRUE(Math::isUndefined(2.99e38f));
    EXPECT_TRUE(Math::isUndefined(std::numeric_limits<float>::max()));
    EXPECT_TRUE(Math::isUndefined(std::nanf("")));
    EXPECT_FALSE(Math::isUndefined(2.9e38f));
    EXPECT_FALSE(Math::isUndefined(1e38f));
}

TEST(Math, ValueEquals) {
    struct Case {
        double a, b;
        bool equal;
    };
    // Small differences are tolerated: 1e-12 and -1e-12 are 2e-12 apart and equal, while 1 and 1 +
    // 5e-12 are not.
    const Case cases[] = {
        {0, 1e-13, true},     {0, 1e-11, false},     {1, 1 + 1e-13, true}, {1, 1.000001, false},
        {1, -1, false},       {1e-12, -1e-12, true}, {0, 0, true},         {-5, -5, true},
        {1e300, 1e300, true}, {1e-11, 0, false},     {2, 1, false},        {1 + 5e-12, 1, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Math::valueEquals(c.a, c.b), c.equal) << c.a << " " << c.b;
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(Math::valueEquals(c.b, c.a), c.equal) << c.b << " " << c.a;
    }
}

TEST(Math, Crc32MatchesZlib) {
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits.
    EXPECT_EQ(Math::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Math::crc32(nullptr, 0), 0u);
    EXPECT_EQ(Math::crc32("x", 0), 0u);

    std::mt19937 rng(7);
    std::vector<unsigned char> data(70000);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    for (size_t len : {size_t(1), size_t(2), size_t(3), size_t(255), size_t(256), size_t(4097), data.size()}) {
        for (size_t offset : {size_t(0), size_t(1), size_t(3)}) {
            // The full 70000 bytes fit only at offset 0; the odd offsets make the other lengths
            // start at unaligned addresses.
            if (offset + len > data.size()) continue;
            const uLong expected = ::crc32(0L, data.data() + offset, static_cast<uInt>(len));
            EXPECT_EQ(Math::crc32(data.data() + offset, len), static_cast<uint32_t>(expected)) << len << "+" << offset;
        }
    }
    const std::vector<unsigned char> zeros(1000, 0), ones(1000, 0xFF);
    EXPECT_EQ(Math::crc32(zeros.data(), zeros.size()), static_cast<uint32_t>(::crc32(0L, zeros.data(), 1000)));
    EXPECT_EQ(Math::crc32(ones.data(), ones.size()), static_cast<uint32_t>(::crc32(0L, ones.data(), 1000)));
}

TEST(Math, Crc32ContinuesOverPieces) {
    std::mt19937 rng(11);
    std::vector<unsigned char> data(10000);
    for (auto& b : data) b = static_cast<unsigned char>(rng());
    const uint32_t whole = Math::crc32(data.data(), data.size());
    for (size_t cut : {size_t(0), size_t(1), size_t(4096), data.size()}) {
        const uint32_t first = Math::crc32(data.data(), cut);
        // The finished checksum of the first piece is the start value for the next. With cut 0
        // that start is 0, the checksum of no bytes; with the cut at the end, the empty tail must
        // return it unchanged.
        EXPECT_EQ(Math::crc32(first, data.data() + cut, data.size() - cut), whole) << cut;
        const uLong z = ::crc32(::crc32(0L, data.data(), static_cast<uInt>(cut)), data.data() + cut,
                                static_cast<uInt>(data.size() - cut));
        EXPECT_EQ(whole, static_cast<uint32_t>(z));
    }
    EXPECT_EQ(Math::crc32(0x12345678u, nullptr, 0), 0x12345678u);
}

} // namespace
} // namespace math_test
