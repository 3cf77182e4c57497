/*
 * Checks the Str class: wildcard matching, conversion between 8-bit, UTF-8 and wide text, copying
 * and moving, editing, number conversion and placeholder filling. Larger groups of inputs sit in
 * tables walked by one loop, whose messages name the failing case. Most tests run with the default
 * report mode, in which a failed check aborts; StrChecked is for the calls that fail a check on
 * purpose.
 */
#include "qen/Str.h"

#include "wvk/Assert.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace str_test {
namespace {

using qen::Str;

// '*' stands for any run of characters, even an empty one, and '?' for exactly one. A star may
// have to be extended after a partial match: for "abcbcd" and "a*bcd", the try at index 1 fails on
// the second 'b', and the one at index 3 succeeds.
TEST(Str, MatchesWildcards) {
    struct Case {
        const wchar_t* text;
        const wchar_t* pattern;
        bool expected;
    };
    const Case cases[] = {
        {L"abc", L"*", true},
        {L"", L"*", true},
        {L"", L"", true},
        {L"abc", L"", false},
        {L"", L"?", false},
        {L"abc", L"abc", true},
        {L"abc", L"abd", false},
        {L"abc", L"a?c", true},
        {L"ab", L"ab?", false},
        {L"ab", L"ab*", true},
        {L"ab", L"ab**", true},
        {L"abc", L"?*", true},
        {L"abc", L"b*", false},
        {L"abc", L"*b*", true},
        {L"abc", L"a*b", false},
        {L"abc", L"a*c*", true},
        {L"b", L"*ab", false},
        {L"abcbcd", L"a*bcd", true},
        {L"abcbcx", L"a*bcd", false},
        {L"mississippi", L"m*iss*ppi", true},
        {L"mississippi", L"m*si*", true},
        {L"mississippi", L"m*iss*ppx", false},
        {L"aXbXc", L"*X?X*", true},
        {L"file.txt", L"*.txt", true},
        {L"file.txt", L"*.tx?", true},
        {L"file.txt", L"*.dat", false},
        // A two-character pattern '*' + c on a non-empty string compares
        // only the last character, and compares it literally.
        {L"abc", L"*c", true},
        {L"abc", L"*b", false},
        {L"ab?", L"*?", true},
        {L"abc", L"*?", false},
        {L"ab*", L"**", true},
        {L"abc", L"**", false},
        // On an empty string the shortcut does not apply.
        {L"", L"**", true},
        {L"", L"*?", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(c.text).matches(Str(c.pattern)), c.expected)
            << "text \"" << Str(c.text).toStdString() << "\" pattern \"" << Str(c.pattern).toStdString() << "\"";
    }
}

TEST(Str, ConstructionAndEightBitConversion) {
    EXPECT_TRUE(Str().isEmpty());
    // The casts choose the overload, as a bare nullptr would not say which character type is
    // meant.
    EXPECT_TRUE(Str(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_TRUE(Str(static_cast<const wchar_t*>(nullptr)).isEmpty());
    EXPECT_EQ(Str('x'), Str(L"x"));
    EXPECT_EQ(Str(std::string("ab")), Str(std::wstring(L"ab")));

    // 8-bit bytes are taken as signed char, and come back as '?'.
    const Str e9("\xE9");
    // A lone 0xE9 is not valid UTF-8, so the byte is kept as a signed value: 233 - 256 = -23.
    ASSERT_EQ(e9.size(), 1u);
    EXPECT_EQ(e9.c_str()[0], static_cast<wchar_t>(-23));
    EXPECT_EQ(e9.toStdString(), "?");

    // 0xFE is still written as one byte; U+00FF and U+0100 both become '?'.
    EXPECT_EQ(Str(L"a\u00FE\u00FF\u0100b").toStdString(), "a\xFE??b");

    // The explicit length keeps the NUL and the text behind it, which a plain literal would lose.
    const std::wstring withNul(L"ab\0cd", 5);
    const Str s(withNul);
    EXPECT_EQ(s.size(), 5u);
    EXPECT_EQ(s.toStdWString(), withNul);
    // Conversion to 8-bit text stops at the first NUL, although the Str itself holds all five
    // characters.
    EXPECT_EQ(s.toStdString(), "ab");
    EXPECT_EQ(Str(std::wstring(L"\u00E9\0x", 3)).toUtf8(), "\xC3\xA9");
    EXPECT_EQ(Str(L"\u20AC").toUtf8(), "\xE2\x82\xAC");
}

TEST(Str, EightBitInputThatIsUtf8IsDecoded) {
    struct Case {
        std::string bytes;
        std::wstring expected;
    };
    // Builds the expected text for input that is not UTF-8: one wide character per byte,
    // sign-extended, so 0x80 becomes -128. The decision covers the whole string: a single stray
    // byte after a valid sequence leaves that sequence undecoded as well.
    auto signedBytes = [](const std::string& bytes) {
        std::wstring wide;
        for (char c : bytes) wide.push_back(static_cast<wchar_t>(static_cast<signed char>(c)));
        return wide;
    };
    const Case cases[] = {
        {"M\xC3\xBCller", L"M\u00FCller"},
        {"\xE6\x95\xB0\xE6\x8D\xAE", L"\u6570\u636E"},
        {"\xCE\xA9mega \xF0\x9F\x9A\x80", L"\u03A9mega \U0001F680"},
        {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", L"\uFFFF\U0010FFFF"},
        {std::string("\xC3\xA9\0x", 4), std::wstring(L"\u00E9\0x", 3)},
        {"plain ASCII", L"plain ASCII"},
        // No UTF-8: every byte stays a character of its own, sign-extended.
        {"caf\xE9", signedBytes("caf\xE9")},
        {"\xC3\xA9\xE9", signedBytes("\xC3\xA9\xE9")},     // valid, then a stray byte
        {"\x80", signedBytes("\x80")},                       // continuation byte alone
        {"\xC0\x80", signedBytes("\xC0\x80")},               // overlong
        {"\xE0\x80\xAF", signedBytes("\xE0\x80\xAF")},       // overlong
        {"\xED\xA0\x80", signedBytes("\xED\xA0\x80")},       // surrogate
        {"\xF4\x90\x80\x80", signedBytes("\xF4\x90\x80\x80")}, // beyond U+10FFFF
        {"\xE2\x82", signedBytes("\xE2\x82")},               // cut short
        {"\xF8\x88\x80\x80\x80", signedBytes("\xF8\x88\x80\x80\x80")},
    };
    for (const Case& c : cases) {
        const std::string shown = Str(c.bytes).toUtf8();
        EXPECT_EQ(Str(c.bytes).toStdWString(), c.expected) << shown;
        // A char pointer ends at the first NUL, so the case with an embedded one can only go
        // through std::string.
        if (c.bytes.find('\0') == std::string::npos) {
            EXPECT_EQ(Str(c.bytes.c_str()).toStdWString(), c.expected) << shown;
            // Concatenation with a char pointer on the left has to decode its operand in the same
            // way.
            EXPECT_EQ((c.bytes.c_str() + Str("!")).toStdWString(), c.expected + L"!") << shown;
        }
    }
    // Decoded text comes back as the same UTF-8.
    EXPECT_EQ(Str("J\xC3\xBCrgen \xF0\x9F\x9A\x80").toUtf8(), "J\xC3\xBCrgen \xF0\x9F\x9A\x80");
}

TEST(Str, CopiesAreIndependent) {
    Str a("abc");
    Str b(a);
    b += "d";
    EXPECT_EQ(a, Str("abc"));
    EXPECT_EQ(b, Str("abcd"));
    EXPECT_NE(a.c_str(), b.c_str());

    a = a;
    EXPECT_EQ(a, Str("abc"));
    a = b;
    // Editing b after the assignment shows that a has characters of its own.
    b.replace("d", "e");
    EXPECT_EQ(a, Str("abcd"));
    EXPECT_EQ(b, Str("abce"));

    a.swap(b);
    EXPECT_EQ(a, Str("abce"));
    EXPECT_EQ(b, Str("abcd"));
}

// Taken over, not copied: a wide string's characters (NULs kept) and, by a
// move assignment, another Str's, which is left with the old text.
TEST(Str, TakesCharactersOverWithoutACopy) {
    // The length is given because of the NUL. The text is long because short strings are stored
    // inside the string object, where a move cannot keep their address.
    const std::wstring text(L"a\0\U0001F680 text of some length, past any small-string buffer", 53);
    std::wstring wide(text);
    // Taken before the move, since the test is about this address turning up again in the Str.
    const wchar_t* chars = wide.data();
    const Str taken(std::move(wide));
    EXPECT_EQ(taken.c_str(), chars);
    EXPECT_EQ(taken.toStdWString(), text);

    Str a("old"), b(taken);
    const wchar_t* held = b.c_str();
    a = std::move(b);
    EXPECT_EQ(a.c_str(), held);
    EXPECT_EQ(a, taken);
    EXPECT_EQ(b, Str("old"));
}

TEST(Str, ComparisonConcatenationAndEditing) {
    EXPECT_TRUE(Str("ab") < Str("abc"));
    EXPECT_FALSE(Str("abc") < Str("ab"));
    EXPECT_TRUE(Str("abc") != Str("abd"));
    EXPECT_EQ("x" + Str("y"), Str("xy"));
    EXPECT_EQ(Str("x") + Str("y") + "z", Str("xyz"));

    EXPECT_EQ(Str("AbC").toLower(), Str("abc"));
    EXPECT_EQ(Str("AbC").toUpper(), Str("ABC"));
    EXPECT_EQ(Str(" \t a b \r\n").trimmed(), Str("a b"));
    EXPECT_EQ(Str("  a ").trimmedLeft(), Str("a "));
    EXPECT_EQ(Str("  a ").trimmedRight(), Str("  a"));
    EXPECT_EQ(Str("  a \t\n b  ").simplified(), Str("a b"));

    // Empty pieces are dropped, so leading, doubled and trailing separators leave no trace, and
    // empty text gives no pieces at all.
    const std::vector<Str> pieces = Str(",a,,b,").split(",");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], Str("a"));
    EXPECT_EQ(pieces[1], Str("b"));
    EXPECT_TRUE(Str().split(",").empty());

    EXPECT_EQ(Str("abcabc").find("c"), 2u);
    // The search starts at index 3 and so passes over the 'c' at 2, but the result still counts
    // from the start of the text.
    EXPECT_EQ(Str("abcabc").find("c", 3), 5u);
    EXPECT_EQ(Str("abc").find("x"), Str::npos);
    EXPECT_TRUE(Str("abc").startsWith("ab"));
    EXPECT_TRUE(Str("abc").startsWith(""));
    EXPECT_FALSE(Str("abc").startsWith("bc"));
    EXPECT_EQ(Str("abcdef").subStr(2, 3), Str("cde"));
    EXPECT_EQ(Str("abcdef").subStr(4), Str("ef"));

    Str text("a.b.c");
    // Inserted text is not searched again; otherwise each new dot would be replaced in turn
    // without end.
    text.replace(".", "..");
    EXPECT_EQ(text, Str("a..b..c"));
}

// Runs with failed checks set to continue or throw; restores abort afterwards.
class StrChecked : public ::testing::Test {
protected:
    // The report mode is a static setting, so without this reset it would carry over into later
    // tests of the same process.
    void TearDown() override { wvk::Assert::setReportMode(1); }
};

TEST_F(StrChecked, SubStrFromOrBeyondTheEndIsEmptyWithoutException) {
    wvk::Assert::setReportMode(0);
    EXPECT_TRUE(Str("abc").subStr(3, 1).isEmpty());
    Str result("x");
    // Start 10 lies beyond the length 3. With mode 0 the failed check lets the call go on, and it
    // must yield empty text rather than throw.
    EXPECT_NO_THROW(result = Str("abc").subStr(10, 1));
    EXPECT_TRUE(result.isEmpty());

    // The check is reported like any other.
    wvk::Assert::setReportMode(3);
    EXPECT_THROW(Str("abc").subStr(10, 1), std::logic_error);
}

TEST(Str, NumbersToTextAndBack) {
    EXPECT_EQ(Str::number(-42), Str("-42"));
    EXPECT_EQ(Str::number(4000000000u), Str("4000000000"));
    EXPECT_EQ(Str::number(1.5, 'f', 2), Str("1.50"));
    EXPECT_EQ(Str::number(1.5f, 'e', 1), Str("1.5e+00"));
    EXPECT_EQ(Str::number(0.1), Str("0.1"));
    // An unknown format letter gives empty text.
    EXPECT_TRUE(Str::number(1.5, 'x', 2).isEmpty());

    bool ok = false;
    // Leading blanks are skipped and parsing stops at the first character that does not fit, which
    // still counts as success.
    EXPECT_EQ(Str(" 42ab").toInt(&ok), 42);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Str("ab").toInt(&ok), 0);
    EXPECT_FALSE(ok);
    // Passing a number instead of a bool pointer selects the overload that returns it when parsing
    // fails.
    EXPECT_EQ(Str("ab").toInt(7), 7);
    EXPECT_EQ(Str("4294967295").toUInt(&ok), 4294967295u);
    EXPECT_TRUE(ok);
    // One more than the largest 32-bit value. Wrapping around would give 0 as well, so the flag
    // and the fallback of 3 below are what show the failure.
    EXPECT_EQ(Str("4294967296").toUInt(&ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Str("4294967296").toUInt(3u), 3u);
    EXPECT_DOUBLE_EQ(Str("2.5e3").toDouble(&ok), 2500.0);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(Str("x").toDouble(1.25), 1.25);
    EXPECT_FLOAT_EQ(Str("0.5").toFloat(&ok), 0.5f);
    EXPECT_FLOAT_EQ(Str("").toFloat(0.75f), 0.75f);
}

TEST(Str, ArgFillsLowestPlaceholder) {
    // One call replaces every occurrence of the lowest number and leaves the higher ones for later
    // calls.
    EXPECT_EQ(Str("%2 %1 %1").arg(7), Str("%2 7 7"));
    EXPECT_EQ(Str("%1-%2").arg("a").arg("b"), Str("a-b"));
    // %10 is read as number ten, not as %1 followed by a zero.
    EXPECT_EQ(Str("%10 %1").arg('c'), Str("%10 c"));
    // A positive width pads on the left and a negative one on the right, so "ab" at width 5 gets
    // three fill characters.
    EXPECT_EQ(Str("[%1]").arg(Str("ab"), 5, '0'), Str("[000ab]"));
    EXPECT_EQ(Str("[%1]").arg(Str("ab"), -5, '*'), Str("[ab***]"));
    EXPECT_EQ(Str("%1").arg(int64_t(-9000000000)), Str("-9000000000"));
    EXPECT_EQ(Str("%1").arg(uint64_t(18000000000000000000u)), Str("18000000000000000000"));
    EXPECT_EQ(Str("%1").arg(3000000000u, 12), Str("  3000000000"));
    // "1.50" has four characters, so width 6 adds two underscores.
    EXPECT_EQ(Str("%1").arg(1.5, 6, 'f', 2, '_'), Str("__1.50"));
    EXPECT_EQ(Str("%1").arg(0.25f, 0, 'e', 1), Str("2.5e-01"));
    EXPECT_EQ(Str("no placeholder %").arg(1), Str("no placeholder %"));
}

TEST(Str, AddressesAndBindingPointers) {
    EXPECT_EQ(Str::numberFromAddress(nullptr), Str("0"));
    // Lowercase hex digits with a prefix and no zero padding; only the null address is written
    // without the prefix.
    EXPECT_EQ(Str::numberFromAddress(reinterpret_cast<const void*>(0x1234abc)), Str("0x1234abc"));

    EXPECT_TRUE(Str::fromUnspecifiedWCharPointer(nullptr).isEmpty());
    const Str s(L"w\u00E9");
    // The pointer leads to the Str's own characters, so it must not be used after s is gone.
    EXPECT_EQ(s.unspecifiedWCharPointer(), static_cast<const void*>(s.c_str()));
    EXPECT_EQ(Str::fromUnspecifiedWCharPointer(s.unspecifiedWCharPointer()), s);
}

} // namespace
} // namespace str_test
