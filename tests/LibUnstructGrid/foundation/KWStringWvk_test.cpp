/*
 * Checks the passage of text between KWString and the framework's wvk::String, and the decoding of
 * UTF-8 bytes. KWStringFromUtf8 takes one of two ways: it decodes the bytes itself or leaves them
 * to the C library, whose result depends on the current locale. The tests therefore run it under
 * changing ScopedLocale guards.
 */
#include "KWString.h"
#include "KWStringTestUtil.h"

#include "wvk/String.h"

#include <gtest/gtest.h>

namespace kw_string_wvk_test {
namespace {

TEST(KWStringWvkTest, FrameworkStringBothWays)
{
    // Braces are needed: with parentheses this line would declare a function.
    KWString fromEmpty{wvk::String()};
    EXPECT_FALSE(fromEmpty.IsNull());
    EXPECT_TRUE(fromEmpty.IsEmpty());
    EXPECT_EQ(fromEmpty.GetCapacity(), 1);

    KWString text{wvk::String(L"a\u00E9\U0001F600")};
    EXPECT_STREQ(text.GetWideChars(), L"a\u00E9\U0001F600");
    // Three characters only because wchar_t holds U+1F600 in one unit here.
    EXPECT_EQ(text.GetLength(), 3);

    wvk::String back = text; // conversion operator
    EXPECT_TRUE(back == L"a\u00E9\U0001F600");
    EXPECT_TRUE(text.ToWvkString() == back);
    EXPECT_TRUE(KWString().ToWvkString().isEmpty());
    EXPECT_TRUE(KWString(L"").ToWvkString().isEmpty());

    // An embedded terminator in the framework text cuts the kernel text.
    wvk::String withNul(std::wstring(L"ab\0cd", 5));
    EXPECT_STREQ(KWString(withNul).GetWideChars(), L"ab");

    // Cut at the cached length, not at the buffer's end.
    KWString cut(L"abcdef");
    cut.Truncate(3);
    EXPECT_EQ(cut.ToWvkString().size(), 3u);
}

TEST(KWStringWvkTest, FromUtf8DecodesWhateverTheLocale)
{
    for (const char* locale : {"C", "C.UTF-8"}) {
        // Built inside the loop, so the old locale is back before the next pass sets its own.
        ScopedLocale guard(locale);
        ASSERT_TRUE(guard.ok());
        SCOPED_TRACE(locale);
        struct Case {
            const char* bytes;
            int n;
            const wchar_t* expected;
        } cases[] = {
            {"\xC3\xA9", 2, L"\u00E9"},
            {"abc", 3, L"abc"},
            {"abc", 100, L"abc"}, // the scan stops at the terminator
            {"\xF0\x9F\x98\x80!", 5, L"\U0001F600!"},
            {"a\tb", 3, L"a\tb"},
            {"", 0, L""},
        };
        for (const Case& c : cases) {
            KWString s = KWStringFromUtf8(c.bytes, c.n);
            EXPECT_FALSE(s.IsNull()) << c.bytes;
            EXPECT_STREQ(s.GetWideChars(), c.expected) << c.bytes;
        }
    }
    EXPECT_TRUE(KWStringFromUtf8(nullptr, 3).IsNull());
}

TEST(KWStringWvkTest, FromUtf8WithPlainLeadTakesTheLocalePath)
{
    // n covers only the plain bytes, so the locale converts the rest.
    const char* bytes = "x\xE2\x82\xAC";
    {
        // The inner block ends this guard before the "C" one starts.
        ScopedLocale utf8("C.UTF-8");
        ASSERT_TRUE(utf8.ok());
        EXPECT_STREQ(KWStringFromUtf8(bytes, 1).GetWideChars(), L"x\u20AC");
    }
    ScopedLocale c("C");
    ASSERT_TRUE(c.ok());
    EXPECT_TRUE(KWStringFromUtf8(bytes, 1).IsNull());
    // With n covering all 4 bytes the same text decodes even in the "C" locale.
    EXPECT_STREQ(KWStringFromUtf8(bytes, 4).GetWideChars(), L"x\u20AC");
}

} // namespace
} // namespace kw_string_wvk_test
