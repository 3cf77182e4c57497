/*
 * Checks that a character array can be used as a C string at any size: ptr() is not null, and a
 * zero byte that size() does not count follows the contents. The tests cover empty and null texts,
 * single characters, shrinking and growing.
 */
#include "wvk/CharArray.h"

#include <gtest/gtest.h>

#include <cstring>

namespace char_array_test {
namespace {

TEST(CharArray, EmptyAndNullTexts) {
    const wvk::CharArray fromEmpty("");
    const wvk::CharArray fromNull(nullptr);
    const wvk::CharArray defaulted;
    for (const wvk::CharArray* a : {&fromEmpty, &fromNull, &defaulted}) {
        EXPECT_EQ(a->size(), 0u);
        ASSERT_NE(a->ptr(), nullptr);
        EXPECT_EQ(a->ptr()[0], '\0');
    }
    wvk::CharArray a(nullptr);
    a.push_back('x');
    EXPECT_EQ(a.size(), 1u);
    EXPECT_STREQ(a.ptr(), "x");
}

TEST(CharArray, BuildAndResize) {
    wvk::CharArray filled(3, 'a');
    EXPECT_EQ(filled.size(), 3u);
    EXPECT_STREQ(filled.ptr(), "aaa");

    wvk::CharArray text("hello");
    EXPECT_EQ(text.size(), 5u);
    text[0] = 'j';
    EXPECT_STREQ(text.ptr(), "jello");

    text.resize(2);
    EXPECT_EQ(text.size(), 2u);
    EXPECT_STREQ(text.ptr(), "je");
    text.resize(4); // new bytes are zero
    EXPECT_EQ(text.size(), 4u);
    // Five bytes are compared for a size of 4, to include the terminator. The old third character
    // 'l' must not reappear after shrinking and growing.
    EXPECT_EQ(std::memcmp(text.ptr(), "je\0\0\0", 5), 0);

    wvk::CharArray grown;
    for (int i = 0; i < 1000; ++i) grown.push_back(static_cast<char>('a' + i % 26));
    EXPECT_EQ(grown.size(), 1000u);
    // A stray zero byte left behind while growing would make strlen stop short.
    EXPECT_EQ(std::strlen(grown.ptr()), 1000u);
    EXPECT_EQ(grown[999], static_cast<char>('a' + 999 % 26));
}

} // namespace
} // namespace char_array_test
