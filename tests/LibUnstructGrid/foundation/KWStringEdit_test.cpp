/*
 * Exercises cutting, editing, searching and number parsing on a single wide string, mostly through
 * tables that pair an input with its expected result. Rows that edit in place build a new string
 * from the table text, so they do not depend on one another, and many failures print the row's
 * index. Null and empty strings are told apart throughout: the substring calls turn null into
 * empty, while most in-place edits leave null as null. The number tests separate lenient readers,
 * which stop at the first character that does not fit, from strict ones, which fall back to the
 * caller's default.
 */
#include "KWString.h"
#include "KWStringTestUtil.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cwchar>
#include <string>

namespace kw_string_edit_test {
namespace {

TEST(KWStringEditTest, SubstringsAreEmptyNotNullWhenOutOfRange)
{
    KWString hello(L"hello");
    struct Case {
        // Both ends are inclusive, and a last index of -1 means the end of the string. An index
        // past the last character is not clamped: 2 to 5 in "hello" gives an empty string because
        // 4 is the last valid index.
        int first, last;
        const wchar_t* expected;
    } cases[] = {
        {1, 2, L"el"}, {3, -1, L"lo"}, {0, 4, L"hello"}, {4, 2, L""},
        {5, 5, L""},   {-1, 2, L""},   {2, 5, L""},      {4, 4, L"o"},
    };
    for (const Case& c : cases) {
        KWString sub = hello.SubString(c.first, c.last);
        EXPECT_FALSE(sub.IsNull()) << c.first << "," << c.last;
        EXPECT_STREQ(sub.GetWideChars(), c.expected) << c.first << "," << c.last;
    }
    KWString sub = hello.SubString(1, 2);
    // Six is five characters plus the terminator of "hello", although the piece needs just three.
    EXPECT_EQ(sub.GetCapacity(), 6); // the source's buffer size
    EXPECT_EQ(sub.GetLength(), 2);
    EXPECT_FALSE(KWString().SubString(0, -1).IsNull());

    KWString abc(L"abc");
    // Unlike SubString, these calls clamp a count that is too large. A negative count means the
    // whole string for Left but nothing for Right. INT_MIN is there because subtracting it from a
    // length overflows int, so the sign has to be tested before any arithmetic.
    struct Piece {
        KWString value;
        const wchar_t* expected;
    } pieces[] = {
        {hello.Left(-1), L"hello"},  {hello.Left(2), L"he"},  {hello.Left(0), L""},      {hello.Left(10), L"hello"},
        {hello.Right(0), L""},       {hello.Right(-3), L""},  {abc.Right(10), L"abc"},   {abc.Right(2), L"bc"},
        {abc.Right(INT_MIN), L""},   {abc.Mid(1, 10), L"bc"}, {abc.Mid(1), L"bc"},       {abc.Mid(0, 0), L""},
        {abc.Mid(3, 1), L""},        {abc.Mid(-1, 2), L""},   {KWString().Left(3), L""}, {KWString().Right(3), L""},
        {KWString().Mid(0, 1), L""},
    };
    for (const Piece& p : pieces) {
        EXPECT_FALSE(p.value.IsNull()) << &p - pieces;
        EXPECT_STREQ(p.value.GetWideChars(), p.expected) << &p - pieces;
    }

    EXPECT_STREQ(KWString(L"MiXed").ToLower().GetWideChars(), L"mixed");
    EXPECT_STREQ(KWString(L"MiXed").ToUpper().GetWideChars(), L"MIXED");
    EXPECT_TRUE(KWString().ToUpper().IsNull());
}

TEST(KWStringEditTest, TruncateVariants)
{
    KWString s(L"a/b/c");
    // A start of -1 with a backward search begins at the end, so the cut falls at the second slash
    // and leaves "a/b". The next call searches forward from 0 and cuts at the first one. That call
    // passes a narrow character, which is a separate overload.
    EXPECT_TRUE(s.TruncateAtChar(L'/', -1, false));
    EXPECT_STREQ(s.GetWideChars(), L"a/b");
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_TRUE(s.TruncateAtChar('/', 0, true));
    EXPECT_STREQ(s.GetWideChars(), L"a");
    EXPECT_FALSE(s.TruncateAtChar(L'/'));

    KWString path(L"dir::file::x");
    // The last "::" begins at offset 9, so the nine characters of "dir::file" stay and the
    // separator goes with the tail.
    EXPECT_TRUE(path.TruncateAt(KWString(L"::"), -1, false));
    EXPECT_STREQ(path.GetWideChars(), L"dir::file");
    EXPECT_FALSE(path.TruncateAt(KWString(L"#")));

    KWString t(L"hello");
    t.Truncate(2);
    EXPECT_STREQ(t.GetWideChars(), L"he");
    EXPECT_EQ(t.GetLength(), 2);
    t.Truncate(100); // beyond the buffer: ignored
    KWString n;
    // Cutting a null string to length 0 does not turn it into an empty one.
    n.Truncate(0);
    EXPECT_TRUE(n.IsNull());

    // A byte that is no character in the locale does not convert.
    ScopedLocale utf8("C.UTF-8");
    // The narrow overload converts its byte through the current locale, so the test needs a UTF-8
    // one. There the byte C3 is just the first half of a character, and since U+00E9 is encoded as
    // C3 A9, a search over encoded bytes would wrongly find a match.
    ASSERT_TRUE(utf8.ok());
    KWString u(L"a\u00E9b");
    EXPECT_FALSE(u.TruncateAtChar('\xC3'));
    EXPECT_STREQ(u.GetWideChars(), L"a\u00E9b");
}

TEST(KWStringEditTest, CaseChanges)
{
    KWString s(L"hello WORLD  foo");
    // The rest of each word is lowered too, so WORLD becomes World, and the double space is
    // preserved.
    s.CapitalizeWords();
    EXPECT_STREQ(s.GetWideChars(), L"Hello World  Foo");
    KWString f(L"hELLO wORLD");
    // Raises the first character of the string and lowers everything after it, including the start
    // of the second word.
    f.CapitalizeFirst();
    EXPECT_STREQ(f.GetWideChars(), L"Hello world");
    KWString m(L"aBc");
    m.MakeUpper();
    EXPECT_STREQ(m.GetWideChars(), L"ABC");
    m.MakeLower();
    EXPECT_STREQ(m.GetWideChars(), L"abc");
    KWString n;
    n.MakeUpper();
    n.CapitalizeWords();
    EXPECT_TRUE(n.IsNull());
}

TEST(KWStringEditTest, RemoveCharAndTrim)
{
    KWString s(L"a-b--c");
    EXPECT_EQ(s.RemoveChar(L'-'), 3);
    EXPECT_STREQ(s.GetWideChars(), L"abc");
    // Three characters plus the terminator: removal ends with a buffer of exact size, whereas Trim
    // below keeps the old one.
    EXPECT_EQ(s.GetCapacity(), 4);
    EXPECT_EQ(s.RemoveChar(L'x'), 0);

    struct Case {
        const wchar_t* text;
        // Also strips control characters. When false, a control character at the end stops the
        // trimming, so the spaces behind it stay; tabs and line breaks count as whitespace either
        // way. In the texts, the space after \x01 also ends the hex escape, which would otherwise
        // swallow the letters a and b.
        bool control;
        const wchar_t* left;
        const wchar_t* right;
        const wchar_t* both;
    } cases[] = {
        {L"  ab \t", false, L"ab \t", L"  ab", L"ab"},
        {L"\x01 ab \x02", false, L"\x01 ab \x02", L"\x01 ab \x02", L"\x01 ab \x02"},
        {L"\x01 ab \x02", true, L"ab \x02", L"\x01 ab", L"ab"},
        {L" \n\t ", false, L"", L"", L""},
        {L"", false, L"", L"", L""},
    };
    for (const Case& c : cases) {
        KWString l(c.text), r(c.text), b(c.text);
        int capacity = l.GetCapacity();
        l.TrimLeft(c.control);
        r.TrimRight(c.control);
        b.Trim(c.control);
        EXPECT_STREQ(l.GetWideChars(), c.left);
        EXPECT_STREQ(r.GetWideChars(), c.right);
        EXPECT_STREQ(b.GetWideChars(), c.both);
        EXPECT_EQ(b.GetLength(), static_cast<int>(wcslen(c.both)));
        // Trimming shifts the text inside its buffer and shortens the length, even when nothing
        // but the terminator is left.
        EXPECT_EQ(b.GetCapacity(), capacity); // same buffer
        EXPECT_FALSE(b.IsNull());
    }
    EXPECT_STREQ(KWString(L" \x01x\x01 ").GetTrimmed().GetWideChars(), L"\x01x\x01");
    KWString n;
    n.Trim(true);
    EXPECT_TRUE(n.IsNull());
}

TEST(KWStringEditTest, SimplifyPadAndQuotes)
{
    KWString s(L" a\t\tb  c ");
    // Drops blanks at both ends and folds each inner run of spaces and tabs into one space.
    s.Simplify();
    EXPECT_STREQ(s.GetWideChars(), L"a b c");
    KWString lines(L"a \n  b");
    // A line break is not folded: the space before it stays, and the two spaces after it shrink to
    // one.
    lines.Simplify();
    EXPECT_STREQ(lines.GetWideChars(), L"a \n b");

    struct PadCase {
        const wchar_t* text;
        int width;
        // atEnd puts the fill after the text instead of before it. truncate matters when the text
        // is longer than the width: "abcd" at width 2 becomes "ab" with it and stays whole without
        // it.
        bool atEnd, truncate;
        const wchar_t* expected;
    } pads[] = {
        {L"ab", 5, true, false, L"ab***"},  {L"ab", 5, false, false, L"***ab"}, {L"abcd", 2, true, true, L"ab"},
        {L"abcd", 2, true, false, L"abcd"}, {L"abc", 3, true, true, L"abc"},    {L"", 2, true, false, L"**"},
    };
    for (const PadCase& p : pads) {
        KWString t(p.text);
        EXPECT_TRUE(t.Pad(p.width, L'*', p.atEnd, p.truncate));
        EXPECT_STREQ(t.GetWideChars(), p.expected);
    }
    KWString pn;
    // Width 0 succeeds without creating a buffer, so the string stays null; width 1 has to produce
    // text. A negative width is refused.
    EXPECT_TRUE(pn.Pad(0, L'*', true, false));
    EXPECT_TRUE(pn.IsNull());
    EXPECT_TRUE(pn.Pad(1, L'*', true, false));
    EXPECT_STREQ(pn.GetWideChars(), L"*");
    EXPECT_FALSE(pn.Pad(-1, L'*', true, true));

    // Only the missing quote is added on either side. A lone quote counts as both the opening and
    // the closing one and stays as it is, while an empty or null string becomes a pair of quotes.
    struct QuoteCase {
        const wchar_t* text;
        const wchar_t* expected;
    } quotes[] = {
        {L"a", L"\"a\""}, {L"\"", L"\""}, {L"", L"\"\""}, {L"\"a", L"\"a\""}, {L"a\"", L"\"a\""},
    };
    for (const QuoteCase& q : quotes) {
        KWString t(q.text);
        EXPECT_TRUE(t.AddQuotes(L'"'));
        EXPECT_STREQ(t.GetWideChars(), q.expected);
    }
    KWString qn;
    qn.AddQuotes(L'"');
    EXPECT_STREQ(qn.GetWideChars(), L"\"\"");
}

TEST(KWStringEditTest, RemoveQuotes)
{
    // The result tells whether the quotes were as required, not whether the text changed: an
    // opening quote without its partner is removed even when the call returns false. Whitespace
    // outside the quotes goes with them, but a text of blanks alone is left as it is. A lone quote
    // cannot serve as its own closing quote here, unlike in AddQuotes.
    struct Case {
        const wchar_t* text;
        bool requireClosing;
        bool result;
        const wchar_t* expected;
    } cases[] = {
        {L"  \"abc\"  ", true, true, L"abc"}, {L"\"abc", true, false, L"abc"}, {L"\"abc", false, true, L"abc"},
        {L"abc", false, false, L"abc"},       {L"\"", true, false, L""},       {L"\"", false, true, L""},
        {L"\"\"", true, true, L""},           {L"   ", false, false, L"   "},  {L"\n\"x\"\r", true, true, L"x"},
    };
    for (const Case& c : cases) {
        KWString s(c.text);
        EXPECT_EQ(s.RemoveQuotes(L'"', c.requireClosing), c.result) << &c - cases;
        EXPECT_STREQ(s.GetWideChars(), c.expected) << &c - cases;
        EXPECT_FALSE(s.IsNull());
    }
    KWString n;
    EXPECT_FALSE(n.RemoveQuotes(L'"', false));
    EXPECT_TRUE(n.IsNull());
}

TEST(KWStringEditTest, Find)
{
    KWString hello(L"hello");
    // A start of -1 means the natural beginning for the direction: index 0 forward, the end
    // backward. Other negative starts and a start equal to the length find nothing. Searching
    // backward for "lo" from 4 fails because two characters do not fit there, and the start is not
    // moved back to 3, where the text would match.
    struct Case {
        const wchar_t* text;
        int start;
        bool forward, caseSensitive;
        int expected;
    } cases[] = {
        {L"lo", -1, true, true, 3},  {L"l", 0, true, true, 2},       {L"l", -1, false, true, 3},
        {L"L", 0, true, false, 2},   {L"L", 0, true, true, -1},      {L"", 0, true, true, -1},
        {L"lo", 4, true, true, -1},  {L"lo", 4, false, true, -1},    {L"he", 3, false, true, 0},
        {L"HE", 3, false, false, 0}, {L"hello!", 0, true, true, -1}, {L"x", 0, true, true, -1},
        {L"l", 5, true, true, -1},   {L"l", -2, true, true, -1},     {L"ll", 2, true, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hello.Find(KWString(c.text), c.start, c.forward, c.caseSensitive), c.expected) << &c - cases;

    struct CharCase {
        wchar_t c;
        int start;
        bool forward, caseSensitive;
        int expected;
    } chars[] = {
        {L'l', -1, false, true, 3}, {L'l', 0, true, true, 2},  {L'L', 0, true, false, 2}, {L'L', 0, true, true, -1},
        {L'h', 5, true, true, -1},  {L'o', -1, true, true, 4}, {L'h', 4, false, true, 0}, {L'h', -3, true, true, -1},
    };
    for (const CharCase& c : chars)
        EXPECT_EQ(hello.Find(c.c, c.start, c.forward, c.caseSensitive), c.expected) << &c - chars;

    EXPECT_EQ(KWString().Find(KWString(L"a")), -1);
    EXPECT_EQ(KWString().Find(L'a'), -1);
    EXPECT_TRUE(hello.Contains(KWString(L"ell")));
    EXPECT_FALSE(hello.Contains(KWString(L"ELL")));
    EXPECT_TRUE(hello.ContainsNoCase(KWString(L"ELL")));
    // An empty text is never found, so it is not contained in any string either.
    EXPECT_FALSE(hello.Contains(KWString(L"")));

    EXPECT_EQ(hello.CountChar(L'l', 0, true), 2);
    EXPECT_EQ(hello.CountChar(L'l', 3, true), 1);
    // Counting backward covers the start index and everything before it: from 2 that is h, e, l,
    // which holds one l. From -1 it covers the whole string and finds both.
    EXPECT_EQ(hello.CountChar(L'l', 2, false), 1);
    EXPECT_EQ(hello.CountChar(L'l', -1, false), 2);
    EXPECT_EQ(hello.CountChar(L'l', 5, true), 0);
    EXPECT_EQ(hello.CountChar(L'L', 0, true), 0);
}

TEST(KWStringEditTest, ReplaceNeverSearchesInsertedText)
{
    // The search resumes behind the inserted text. Replacing a by aa in "abab" gives "aabaab" with
    // two replacements, where a rescan would find its own output and never finish. Matches do not
    // overlap, so "aaa" holds one "aa". A limit of 0 means no limit, a negative one replaces
    // nothing, and an empty search text matches nowhere.
    struct Case {
        const wchar_t* text;
        const wchar_t* find;
        const wchar_t* with;
        int maxCount;
        bool caseSensitive;
        int count;
        const wchar_t* expected;
    } cases[] = {
        {L"aaaa", L"aa", L"b", 0, true, 2, L"bb"},      {L"aaa", L"aa", L"b", 0, true, 1, L"ba"},
        {L"aaaa", L"aa", L"b", 1, true, 1, L"baa"},     {L"aaaa", L"aa", L"b", -1, true, 0, L"aaaa"},
        {L"abab", L"a", L"aa", 0, true, 2, L"aabaab"},  {L"x.y.z", L".", L"..", 0, true, 2, L"x..y..z"},
        {L"AbcaBC", L"bc", L"-", 0, false, 2, L"A-a-"}, {L"AbcaBC", L"bc", L"-", 0, true, 1, L"A-aBC"},
        {L"abc", L"", L"x", 0, true, 0, L"abc"},        {L"abc", L"abc", L"", 0, true, 1, L""},
        {L"abc", L"q", L"x", 0, true, 0, L"abc"},
    };
    for (const Case& c : cases) {
        KWString s(c.text);
        EXPECT_EQ(s.Replace(KWString(c.find), KWString(c.with), c.maxCount, c.caseSensitive), c.count) << &c - cases;
        EXPECT_STREQ(s.GetWideChars(), c.expected) << &c - cases;
        EXPECT_FALSE(s.IsNull());
    }
    KWString withNull(L"a-b");
    // A null replacement acts like an empty one: the match is removed.
    EXPECT_EQ(withNull.Replace(KWString(L"-"), KWString(), 0, true), 1);
    EXPECT_STREQ(withNull.GetWideChars(), L"ab");

    struct CharCase {
        const wchar_t* text;
        wchar_t find, with;
        int maxCount;
        bool caseSensitive;
        int count;
        const wchar_t* expected;
    } chars[] = {
        {L"a.b.c", L'.', L'/', 0, true, 2, L"a/b/c"},  {L"a.b.c", L'.', L'/', 1, true, 1, L"a/b.c"},
        {L"a.b.c", L'.', L'/', -1, true, 2, L"a/b/c"}, {L"AaA", L'a', L'x', 0, false, 3, L"xxx"},
        {L"AaA", L'a', L'x', 0, true, 1, L"AxA"},
    };
    // ReplaceChar reads the limit differently from Replace: negative means no limit, just as 0
    // does, so -1 still changes both dots.
    for (const CharCase& c : chars) {
        KWString s(c.text);
        EXPECT_EQ(s.ReplaceChar(c.find, c.with, c.maxCount, c.caseSensitive), c.count);
        EXPECT_STREQ(s.GetWideChars(), c.expected);
    }
}

TEST(KWStringEditTest, ToIntMatchesTheScanner)
{
    // The two largest entries are the limits of a 32-bit int. Larger values stay out of this list
    // because scanf leaves the result undefined when a number does not fit its type.
    const wchar_t* texts[] = {L" 42 ",  L"42abc", L"abc", L"-17",        L"+5",          L"+",  L"-",
                              L" \t 9", L"0x1A",  L"3.9", L"2147483647", L"-2147483648", L"   "};
    for (const wchar_t* text : texts) {
        int scanned = 0;
        // The scanner supplies the expected value, so none are written by hand. It reads a leading
        // integer and ignores the rest: "42abc" gives 42, "3.9" gives 3 and "0x1A" gives 0, as %d
        // stops at the x. When it converts nothing, the default is expected.
        int expected = swscanf(text, L" %d ", &scanned) == 1 ? scanned : -999;
        EXPECT_EQ(KWString(text).ToInt(-999), expected) << std::wstring(text).size();
        long long scanned64 = 0;
        long long expected64 = swscanf(text, L" %lld ", &scanned64) == 1 ? scanned64 : -999;
        EXPECT_EQ(KWString(text).ToInt64(-999), expected64);
    }
    EXPECT_EQ(KWString(L"9000000000").ToInt64(0), 9000000000LL);
    EXPECT_EQ(KWString().ToInt(7), 7);
    EXPECT_EQ(KWString(L"").ToInt(7), 7);
    EXPECT_EQ(KWString().ToInt64(7), 7);
}

TEST(KWStringEditTest, ToFloatAndToDouble)
{
    // These readers are strict where ToInt is lenient: anything but whitespace after the number
    // gives the default, so "1.5x" and "1 2" fail, as does the unfinished exponent in "1e". Blanks
    // alone read as 0.0, while an empty text gives the default.
    struct Case {
        const wchar_t* text;
        double expected; // -999 = the default
    } cases[] = {
        {L"1.5 ", 1.5}, {L"1.5x", -999}, {L"   ", 0.0},  {L"", -999},   {L" -2e3\n", -2000.0},
        {L"abc", -999}, {L".5", 0.5},    {L"1 2", -999}, {L"1e", -999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWString(c.text).ToDouble(-999.0), c.expected) << &c - cases;
        EXPECT_EQ(KWString(c.text).ToFloat(-999.0f), static_cast<float>(c.expected)) << &c - cases;
    }
    EXPECT_EQ(KWString().ToFloat(3.0f), 3.0f);
    EXPECT_EQ(KWString(L"1e300").ToFloat(0.0f), HUGE_VALF);
    // Narrowing rounds to nearest: the printed largest float reads back as
    // itself, only beyond half a step above it the value overflows.
    struct Narrow {
        const wchar_t* text;
        float expected;
    } narrows[] = {
        {L"3.4028235e38", FLT_MAX},
        {L"-3.4028235e+38", -FLT_MAX},
        {L"3.4028236e38", HUGE_VALF},
        {L"-3.4028236e38", -HUGE_VALF},
    };
    for (const Narrow& n : narrows) {
        EXPECT_EQ(KWString(n.text).ToFloat(0.0f), n.expected) << &n - narrows;
        EXPECT_EQ(KWString(n.text).ExtractFloat(0), n.expected) << &n - narrows;
    }
    EXPECT_EQ(KWString(L"0.1").ToFloat(0.0f), 0.1f);

    // The C rules hold under the C locale as under any other.
    ScopedLocale c("C");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(KWString(L"2.25").ToDouble(0.0), 2.25);
}

TEST(KWStringEditTest, ToBoolDecidesOnTheFirstCharacter)
{
    // The rest of the word is not read, so "tomato" is true and "nope" is false. Leading blanks
    // are not skipped, which is why " yes" gives the default. The result is an int so that a
    // default such as -1 or 5 can stand for undecided.
    struct Case {
        const wchar_t* text;
        int expected; // -1 = the default
    } cases[] = {
        {L"yes", 1}, {L"Y", 1},     {L"true", 1},   {L"1", 1},   {L"T", 1},     {L"tomato", 1},
        {L"no", 0},  {L"false", 0}, {L"0", 0},      {L"N", 0},   {L"F", 0},     {L"nope", 0},
        {L"", -1},   {L"  \t", -1}, {L"maybe", -1}, {L"ok", -1}, {L" yes", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWString(c.text).ToBool(-1), c.expected) << &c - cases;
    EXPECT_EQ(KWString().ToBool(5), 5);
}

TEST(KWStringEditTest, NumberTests)
{
    // IsNumber looks at which characters occur, not at whether they form a number: "+-." and "..."
    // pass, and so do blanks alone. Whitespace is accepted at the ends but not in the middle, an
    // empty text fails, and the fortran flag adds d and D as exponent letters.
    struct Case {
        const wchar_t* text;
        bool plain, fortran;
    } cases[] = {
        {L"1.5e-3", true, true}, {L" 12 ", true, true}, {L"1 2", false, false}, {L"1d3", false, true},
        {L"", false, false},     {L"1x", false, false}, {L"+-.", true, true},   {L"...", true, true},
        {L"   ", true, true},    {L"1E5", true, true},  {L"1D5", false, true},  {L"\t-3\n", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KWString(c.text).IsNumber(false), c.plain) << &c - cases;
        EXPECT_EQ(KWString(c.text).IsNumber(true), c.fortran) << &c - cases;
    }
    EXPECT_FALSE(KWString().IsNumber(true));

    // A sign counts as the start when a digit follows it directly. In "x+-5" the plus is followed
    // by the minus, so the number starts at 2.
    struct FindCase {
        const wchar_t* text;
        int expected;
    } finds[] = {{L"abc12", 3}, {L"x-5", 1}, {L"x+-5", 2}, {L"-", -1}, {L"", -1}, {L"7", 0}};
    for (const FindCase& f : finds)
        EXPECT_EQ(KWString(f.text).FindNumber(), f.expected);
    EXPECT_EQ(KWString().FindNumber(), -1);
}

TEST(KWStringEditTest, ExtractFloat)
{
    // FLT_MAX is the answer for no number, and also for a start outside the text. The characters
    // that can belong to a number are taken as one run that must convert completely, so "1.2.3"
    // fails instead of giving 1.2. Text before and after the run is skipped, as in "2.5E-1x". A
    // value too large, such as 1e400, gives infinity, which keeps it apart from no number.
    struct Case {
        const wchar_t* text;
        int start;
        float expected;
    } cases[] = {
        {L"x=-1.5e+2;", 0, -150.0f}, {L"abc", 0, FLT_MAX}, {L"1.2.3", 0, FLT_MAX}, {L"v 7", 0, 7.0f},
        {L"1e", 0, FLT_MAX},         {L"a1 b2", 2, 2.0f},  {L"2.5E-1x", 0, 0.25f}, {L"12", 5, FLT_MAX},
        {L"12", -1, FLT_MAX},        {L"", 0, FLT_MAX},    {L"t=+3", 0, 3.0f},     {L"1e400", 0, HUGE_VALF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWString(c.text).ExtractFloat(c.start), c.expected) << &c - cases;
    EXPECT_EQ(KWString().ExtractFloat(0), FLT_MAX);
}

} // namespace
} // namespace kw_string_edit_test
