/*
 * Checks the string conversions: between the two wide string classes, which keep every character,
 * and between wide and narrow text, where the result depends on the C locale of the process. The
 * cases in the C locale rely on no other test leaving a different locale behind.
 */
#include "qen/Convert.h"

#include "qen/Str.h"
#include "wvk/String.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>
#include <string>

namespace convert_test {
namespace {

using qen::Convert;

TEST(Convert, PublicAndFrameworkStringsKeepEveryCharacter) {
    // The explicit length of 4 keeps the embedded null; without it the text would end after "a".
    const std::wstring text(L"a\0\u00E9\U0001F600", 4);
    const wvk::String framework(text);
    const qen::Str pub = Convert::toStr(framework);
    EXPECT_EQ(pub.toStdWString(), text);
    const wvk::String back = Convert::toWvkString(pub);
    EXPECT_EQ(back, framework);
    EXPECT_TRUE(Convert::toStr(wvk::String()).isEmpty());
}

TEST(Convert, ToStdStringInCLocale) {
    EXPECT_EQ(Convert::toStdString(L""), "");
    EXPECT_EQ(Convert::toStdString(L"abc"), "abc");
    // Conversion to narrow text stops at the first null, even though the wide string knows its
    // length: five characters in, two out.
    EXPECT_EQ(Convert::toStdString(std::wstring(L"ab\0cd", 5)), "ab");
    // The C locale cannot represent the character: the text ends before it.
    EXPECT_EQ(Convert::toStdString(L"ab\u00E9cd"), "ab");
}

TEST(Convert, ToStdStringInUtf8Locale) {
    // The name is copied because the next setlocale call may overwrite the string it points to,
    // and it is needed again at the end.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "no C.UTF-8 locale";
    // The three characters take 2, 3 and 4 bytes in UTF-8, nine in all.
    EXPECT_EQ(Convert::toStdString(L"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    std::setlocale(LC_CTYPE, previous.c_str());
}

TEST(Convert, ToStdWStringSignExtendsBytes) {
    const std::wstring w = Convert::toStdWString(std::string("a\xE9\0b", 4));
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0], L'a');
    // The byte 0xE9 is 233, or -23 as a signed char, and widening keeps the sign. No decoding
    // takes place.
    EXPECT_EQ(w[1], static_cast<wchar_t>(-23));
    EXPECT_EQ(w[2], L'\0');
    EXPECT_EQ(w[3], L'b');
}

TEST(Convert, ToWCharWidensAscii) {
    EXPECT_EQ(Convert::toWChar('a'), L'a');
    EXPECT_EQ(Convert::toWChar(' '), L' ');
    EXPECT_EQ(Convert::toWChar('0'), L'0');
}

TEST(Convert, ToWCharAgreesWithAWideStream) {
    // A byte the global locale cannot widen leaves the stream's text empty.
    EXPECT_EQ(Convert::toWChar(static_cast<char>(0xE9)), L'\0');
    for (int c = -128; c < 128; ++c) {
        // A new stream for each value keeps the text and error state of one byte from affecting
        // the next.
        std::wostringstream stream;
        stream << static_cast<char>(c);
        const std::wstring text = stream.str();
        EXPECT_EQ(Convert::toWChar(static_cast<char>(c)), text.empty() ? L'\0' : text[0]) << c;
    }
}

} // namespace
} // namespace convert_test
