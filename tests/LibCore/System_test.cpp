/*
 * Checks the bounded memory and text helpers of wvk::System at the edges of their destination
 * sizes. The copying and appending helpers return a bool and leave the destination as it was when
 * the input does not fit, whereas the two formatting helpers write the part that fits and return
 * -1. Buffers are local to each test, so the tests share no state, but within a test later calls
 * build on what earlier ones left in the buffer.
 */
#include "wvk/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace system_test {
namespace {

using wvk::System;

TEST(System, MemcpyIsBounded) {
    const char src[] = "abcdefgh";
    struct Case {
        bool nullDst;
        size_t dstSize;
        const char* source;
        size_t numBytes;
        bool ok;
    };
    const Case cases[] = {
        {false, 4, src, 4, true}, // exactly the room
        {false, 4, src, 5, false}, // one byte more: nothing copied
        {false, 4, src, 0, true},  {false, 0, src, 0, false}, {true, 4, src, 1, false}, {false, 4, nullptr, 1, false},
    };
    for (const Case& c : cases) {
        // Refilled for each case; seven dashes and a NUL make any stray write visible.
        char dst[8] = "-------";
        EXPECT_EQ(System::memcpy(c.nullDst ? nullptr : dst, c.dstSize, c.source, c.numBytes), c.ok)
            << c.dstSize << "/" << c.numBytes;
        // A copy of 4 bytes gives "abcd---", so bytes past the count must stay dashes.
        const std::string expected =
            c.ok ? std::string(src, c.numBytes) + std::string(7 - c.numBytes, '-') : std::string("-------");
        EXPECT_EQ(std::string(dst), expected);
    }
    char overlap[] = "abcdef";
    // The ranges share three bytes. A plain forward copy would smear the first letter into
    // "aaaaaf", so the result requires memmove behaviour.
    EXPECT_TRUE(System::memcpy(overlap + 1, 5, overlap, 4));
    EXPECT_STREQ(overlap, "aabcdf");
}

TEST(System, StrcpyOnlyWhenTheTextFits) {
    char dst[4] = "xyz";
    EXPECT_TRUE(System::strcpy(dst, 4, "abc"));
    EXPECT_STREQ(dst, "abc");
    EXPECT_FALSE(System::strcpy(dst, 4, "abcd")); // the NUL would not fit
    EXPECT_STREQ(dst, "abc");
    // With size 0 there is no room even for the NUL, so the empty string fails here but fits size
    // 1 below.
    EXPECT_FALSE(System::strcpy(dst, 0, ""));
    EXPECT_FALSE(System::strcpy(nullptr, 4, "a"));
    EXPECT_FALSE(System::strcpy(dst, 4, nullptr));
    EXPECT_TRUE(System::strcpy(dst, 1, ""));
    EXPECT_STREQ(dst, "");
}

TEST(System, Strcat) {
    char buf[6] = "ab";
    // "ab" plus "cdef" needs 7 bytes with the NUL; "cde" needs exactly 6.
    EXPECT_FALSE(System::strcat(buf, 6, "cdef"));
    EXPECT_STREQ(buf, "ab");
    EXPECT_TRUE(System::strcat(buf, 6, "cde"));
    EXPECT_STREQ(buf, "abcde");
    EXPECT_FALSE(System::strcat(buf, 0, ""));
    EXPECT_FALSE(System::strcat(nullptr, 6, "a"));
    EXPECT_FALSE(System::strcat(buf, 6, nullptr));
    EXPECT_TRUE(System::strcat(buf, 6, ""));
}

TEST(System, SprintfReportsCutText) {
    char buf[6];
    EXPECT_EQ(System::sprintf(buf, sizeof buf, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buf, "12-ab");
    EXPECT_EQ(System::sprintf(buf, sizeof buf, "%d", 123456), -1); // length equals the size
    EXPECT_STREQ(buf, "12345");
    EXPECT_EQ(System::sprintf(buf, sizeof buf, "%s", "a much longer text"), -1);
    EXPECT_STREQ(buf, "a muc");
    // 0 is a valid length, so only -1 signals failure.
    EXPECT_EQ(System::sprintf(buf, sizeof buf, "%s", ""), 0);
    EXPECT_EQ(System::sprintf(nullptr, 6, "x"), -1);
    EXPECT_EQ(System::sprintf(buf, 0, "x"), -1);
}

TEST(System, Swprintf) {
    wchar_t buf[6];
    // The size counts wchar_t elements, not bytes.
    EXPECT_EQ(System::swprintf(buf, 6, L"%d%ls", 42, L"ab"), 4);
    EXPECT_EQ(std::wcscmp(buf, L"42ab"), 0);
    EXPECT_EQ(System::swprintf(buf, 6, L"%ls", L"too long text"), -1);
    // After a cut only the terminator in the last element is checked.
    EXPECT_EQ(buf[5], L'\0');
    EXPECT_EQ(System::swprintf(nullptr, 6, L"x"), -1);
    EXPECT_EQ(System::swprintf(buf, 0, L"x"), -1);
    EXPECT_EQ(System::swprintf(buf, 6, nullptr), -1);
}

TEST(System, StrlenAndStrcmpAcceptNull) {
    EXPECT_EQ(System::strlen(nullptr), 0u);
    EXPECT_EQ(System::strlen("abc"), 3u);
    EXPECT_EQ(System::strcmp(nullptr, nullptr), 0);
    // Null sorts before the empty string.
    EXPECT_EQ(System::strcmp(nullptr, ""), -1);
    EXPECT_EQ(System::strcmp("", nullptr), 1);
    EXPECT_EQ(System::strcmp("a", "a"), 0);
    EXPECT_LT(System::strcmp("a", "b"), 0);
    EXPECT_GT(System::strcmp("b", "a"), 0);
}

} // namespace
} // namespace system_test
