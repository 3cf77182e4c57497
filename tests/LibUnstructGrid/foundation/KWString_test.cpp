/*
 * Pins the basic behaviour of KWString: construction, comparison, assignment, appending, buffer
 * access and conversion to other encodings. Much of it rests on two distinctions. A null string
 * has no buffer and capacity 0, while an empty one has capacity 1 for its terminator. The length
 * is cached apart from the capacity, so writing through the raw buffer must cause a new count.
 * Narrow conversions follow the current C locale, which the tests choose with ScopedLocale guards
 * that put the old one back at the end of their scope.
 */
#include "KWString.h"
#include "KWStringTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iconv.h>
#include <string>
#include <type_traits>
#include <vector>

namespace kw_string_test {
namespace {

// The null string, an empty one and a text, for tables of cases.
enum class Kind { Null, Empty, Text };

// The text is used for Kind::Text only; the other two kinds ignore it, so table rows can pass L""
// there.
KWString Make(Kind kind, const wchar_t* text = L"")
{
    switch (kind) {
    case Kind::Null:
        return KWString();
    case Kind::Empty:
        return KWString(L"");
    default:
        return KWString(text);
    }
}

// A call rather than a bare KWString(), because KWString x(KWString()); would declare a function,
// while KWString x(Null()); declares a string.
KWString Null()
{
    return KWString();
}

TEST(KWStringTest, NullAndEmptyAreDistinctButBothEmptyAndBlank)
{
    KWString null;
    KWString empty(L"");
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    for (const KWString* s : {&null, &empty}) {
        EXPECT_TRUE(s->IsEmpty());
        EXPECT_TRUE(s->IsBlank());
        EXPECT_EQ(s->GetLength(), 0);
        // A null string still gives a readable pointer to an empty text, so callers of
        // GetWideChars need no null check. GetBuffer differs: it returns nullptr for the null
        // string.
        ASSERT_NE(s->GetWideChars(), nullptr);
        EXPECT_STREQ(s->GetWideChars(), L"");
    }
    // Equality keeps null and empty apart although IsEmpty, IsBlank and GetLength treat them
    // alike.
    EXPECT_FALSE(null == empty);
    EXPECT_TRUE(null != empty);
    EXPECT_TRUE(null == KWString());
    EXPECT_TRUE(null == static_cast<const wchar_t*>(nullptr));
    EXPECT_FALSE(null == L"");
    EXPECT_TRUE(empty == L"");
    EXPECT_EQ(null.GetCapacity(), 0);
    EXPECT_EQ(empty.GetCapacity(), 1);
}

TEST(KWStringTest, ConstructionFromPointersAndCharacters)
{
    // The casts choose between the wide and the narrow constructor; a bare nullptr would fit both.
    EXPECT_TRUE(KWString(static_cast<const wchar_t*>(nullptr)).IsNull());
    EXPECT_TRUE(KWString(static_cast<const char*>(nullptr)).IsNull());

    KWString fromEmptyNarrow("");
    EXPECT_FALSE(fromEmptyNarrow.IsNull());
    EXPECT_EQ(fromEmptyNarrow.GetLength(), 0);
    EXPECT_EQ(fromEmptyNarrow.GetCapacity(), 1);

    // The character constructor given a zero character makes an empty string, not a null one.
    KWString zero(L'\0');
    EXPECT_FALSE(zero.IsNull());
    EXPECT_TRUE(zero.IsEmpty());
    EXPECT_STREQ(KWString(L'x').GetWideChars(), L"x");

    // One narrow text is copied as is: a '%' is no format.
    EXPECT_STREQ(KWString("100% %d").GetWideChars(), L"100% %d");
    EXPECT_STREQ(KWString(L"100% %d").GetWideChars(), L"100% %d");

    KWString text(L"abc");
    EXPECT_EQ(text.GetLength(), 3);
    EXPECT_EQ(text.GetCapacity(), 4);
}

TEST(KWStringTest, NumberConstructorsUseShortestGeneralForm)
{
    // Floating-point values keep six significant digits, as with "%g": 1234567 becomes
    // 1.23457e+06. This is also why 0.1f, which is not exactly 0.1, prints as 0.1. A value written
    // this way and read back can differ from the original.
    struct Case {
        KWString value;
        const wchar_t* expected;
    } cases[] = {
        {KWString(0.1), L"0.1"},
        {KWString(1234567.0), L"1.23457e+06"},
        {KWString(3.14159265), L"3.14159"},
        {KWString(0.1f), L"0.1"},
        {KWString(42), L"42"},
        {KWString::FromUInt(4294967295u), L"4294967295"},
        {KWString::FromInt(-5), L"-5"},
        {KWString::FromFloat(2.5f), L"2.5"},
        {KWString::FromDouble(-1e-10), L"-1e-10"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.value.GetWideChars(), c.expected);
}

// A null pointer constant as the only argument would select the va_list form.
static_assert(!std::is_constructible<KWString, const char*, std::nullptr_t>::value, "");
static_assert(!std::is_constructible<KWString, const wchar_t*, std::nullptr_t>::value, "");

TEST(KWStringTest, PrintfConstructorsFormatAndCutLongOutput)
{
    EXPECT_STREQ(KWString("%s-%03d", "ab", 7).GetWideChars(), L"ab-007");
    EXPECT_STREQ(KWString(L"%ls=%d", L"k", -3).GetWideChars(), L"k=-3");
    // A variable, since a literal 0 is a null pointer constant and could select the va_list form.
    // The precision .3 pads the number to "000".
    int zero = 0;
    EXPECT_STREQ(KWString("Database%.3d", zero).GetWideChars(), L"Database000");

    std::string longNarrow(5000, 'n');
    KWString narrow("%s", longNarrow.c_str());
    // Formatted output is cut without an error at 3999 characters, 4000 with the terminator.
    EXPECT_EQ(narrow.GetLength(), 3999);

    std::wstring longWide(5000, L'w');
    KWString wide(L"<%ls>", longWide.c_str());
    // The limit applies to the whole output, so '<' leaves room for 3998 of the 5000 letters and
    // the last one stands at index 3998. ASSERT keeps that index from being read if the length is
    // wrong.
    ASSERT_EQ(wide.GetLength(), 3999);
    EXPECT_EQ(wide.GetWideChars()[0], L'<');
    EXPECT_EQ(wide.GetWideChars()[3998], L'w');
}

TEST(KWStringTest, MultibyteInputFollowsTheCurrentLocale)
{
    {
        ScopedLocale utf8("C.UTF-8");
        ASSERT_TRUE(utf8.ok());
        KWString e("\xC3\xA9t\xC3\xA9");
        EXPECT_STREQ(e.GetWideChars(), L"\u00E9t\u00E9");
        EXPECT_EQ(e.GetLength(), 3);
        EXPECT_STREQ(KWString("%s!", "\xC3\xA9").GetWideChars(), L"\u00E9!");
    }
    {
        ScopedLocale c("C");
        ASSERT_TRUE(c.ok());
        // Bytes the locale cannot convert give a null string, not a shortened text, with the plain
        // and the printf constructor alike. Plain ASCII converts in both locales.
        EXPECT_TRUE(KWString("\xC3\xA9").IsNull());
        EXPECT_TRUE(KWString("%s", "\xC3\xA9").IsNull());
        EXPECT_STREQ(KWString("plain").GetWideChars(), L"plain");
    }
}

TEST(KWStringTest, EqualityAndOrderingTreatNullAndEmpty)
{
    // Null and empty are unequal, yet neither is less than the other. Code that sorts or searches
    // with operator< therefore takes them as equivalent, while operator== tells them apart.
    struct Case {
        Kind a;
        const wchar_t* ta;
        Kind b;
        const wchar_t* tb;
        bool equal, less, greater;
    } cases[] = {
        {Kind::Text, L"abc", Kind::Text, L"abd", false, true, false},
        {Kind::Text, L"abd", Kind::Text, L"abc", false, false, true},
        {Kind::Text, L"abc", Kind::Text, L"abc", true, false, false},
        {Kind::Empty, L"", Kind::Text, L"a", false, true, false},
        {Kind::Null, L"", Kind::Text, L"a", false, true, false},
        {Kind::Empty, L"", Kind::Null, L"", false, false, false},
        {Kind::Null, L"", Kind::Empty, L"", false, false, false},
        {Kind::Null, L"", Kind::Null, L"", true, false, false},
        {Kind::Text, L"a", Kind::Empty, L"", false, false, true},
        {Kind::Text, L"a", Kind::Null, L"", false, false, true},
    };
    for (const Case& c : cases) {
        KWString a = Make(c.a, c.ta);
        KWString b = Make(c.b, c.tb);
        SCOPED_TRACE(std::to_string(&c - cases));
        EXPECT_EQ(a == b, c.equal);
        EXPECT_EQ(a != b, !c.equal);
        EXPECT_EQ(a < b, c.less);
        EXPECT_EQ(a > b, c.greater);
    }
}

TEST(KWStringTest, CompareAndCompareNoCase)
{
    EXPECT_EQ(Null().Compare(Null()), 0);
    // Unlike the operators, Compare does order null before empty.
    EXPECT_EQ(Null().Compare(KWString(L"")), -1);
    EXPECT_EQ(KWString(L"").Compare(Null()), 1);
    EXPECT_LT(KWString(L"abc").Compare(KWString(L"abd")), 0);
    EXPECT_GT(KWString(L"abd").Compare(KWString(L"abc")), 0);
    // The count limits the comparison to the first two characters, "ab" on both sides.
    EXPECT_EQ(KWString(L"abc").Compare(KWString(L"abd"), 2), 0);

    // The results are exactly -1, 0 or 1, and a longer text is greater than its own beginning. A
    // count of -1 compares the whole texts, but 0 and other negative counts such as -5 compare
    // nothing and give 0.
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int n;
        int expected;
    } cases[] = {
        {L"abc", L"ABD", -1, -1}, {L"ab", L"AB", -1, 0},   {L"abc", L"AB", -1, 1}, {L"AB", L"abc", -1, -1},
        {L"abc", L"ABD", 2, 0},   {L"abc", L"ABD", 3, -1}, {L"abc", L"xyz", 0, 0}, {L"abc", L"xyz", -5, 0},
        {L"", L"", -1, 0},        {L"b", L"A", -1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KWString(c.a).CompareNoCase(KWString(c.b), c.n), c.expected) << c.a << " " << c.b;
    EXPECT_EQ(Null().CompareNoCase(Null()), 0);
    EXPECT_EQ(Null().CompareNoCase(KWString(L"")), -1);
    EXPECT_EQ(KWString(L"").CompareNoCase(Null()), 1);
}

TEST(KWStringTest, StartsWith)
{
    // An empty prefix fits any string that is not null, and a null prefix fits only the null
    // string. Null therefore does not start with empty, nor empty with null.
    struct Case {
        Kind s;
        const wchar_t* text;
        Kind p;
        const wchar_t* prefix;
        bool exact, noCase;
    } cases[] = {
        {Kind::Text, L"Hello", Kind::Text, L"He", true, true},   {Kind::Text, L"Hello", Kind::Text, L"hE", false, true},
        {Kind::Text, L"He", Kind::Text, L"Hello", false, false}, {Kind::Text, L"Hello", Kind::Empty, L"", true, true},
        {Kind::Empty, L"", Kind::Empty, L"", true, true},        {Kind::Null, L"", Kind::Empty, L"", false, false},
        {Kind::Null, L"", Kind::Null, L"", true, true},          {Kind::Empty, L"", Kind::Null, L"", false, false},
        {Kind::Text, L"x", Kind::Null, L"", false, false},
    };
    for (const Case& c : cases) {
        KWString s = Make(c.s, c.text);
        KWString p = Make(c.p, c.prefix);
        SCOPED_TRACE(std::to_string(&c - cases));
        EXPECT_EQ(s.StartsWith(p), c.exact);
        EXPECT_EQ(s.StartsWithNoCase(p), c.noCase);
    }
}

TEST(KWStringTest, AssignmentAndSet)
{
    KWString s(L"abc def");
    // Moves the token position forward, so that the remaining text after the assignment can show
    // it was reset.
    s.GetFirstToken();
    s = KWString(L"xyz");
    EXPECT_STREQ(s.GetWideChars(), L"xyz");
    EXPECT_STREQ(s.GetRemainingText().GetWideChars(), L"xyz"); // token position back at 0

    s = s; // self
    EXPECT_STREQ(s.GetWideChars(), L"xyz");
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(s.IsNull());
    s = Null();
    EXPECT_TRUE(s.IsNull());

    KWString t(L"hello");
    // The source lies inside the buffer that is being replaced, so Set has to copy the characters
    // before it gives up the old buffer.
    t.Set(t.GetWideChars() + 1); // from its own characters
    EXPECT_STREQ(t.GetWideChars(), L"ello");
    t.Set(L"abcdef", 3);
    EXPECT_STREQ(t.GetWideChars(), L"abc");
    EXPECT_EQ(t.GetCapacity(), 4);
    // The count sets the capacity, not the length: 5 characters and a terminator make 6, although
    // the text has only 2.
    t.Set(L"ab", 5); // shorter text is padded
    EXPECT_EQ(t.GetLength(), 2);
    EXPECT_EQ(t.GetCapacity(), 6);
    t.Set(nullptr);
    EXPECT_TRUE(t.IsNull());

    // Set keeps the token position; assignment resets it.
    KWString u(L"a b");
    // The position behind "a" carries over to the new text, where it leaves "d". Code that refills
    // a string with Set must restart with GetFirstToken to read it from the front.
    u.GetFirstToken();
    u.Set(L"c d");
    EXPECT_STREQ(u.GetRemainingText().GetWideChars(), L"d");
}

TEST(KWStringTest, CopyGivesExactCapacityMoveTakesTheBuffer)
{
    KWString big;
    big.SetCapacity(32);
    big += KWString(L"abc");
    // A copy takes only what the text needs, 3 characters and the terminator, and not the 32
    // reserved. Space reserved for later appends is lost in a copy.
    KWString copy(big);
    EXPECT_STREQ(copy.GetWideChars(), L"abc");
    EXPECT_EQ(copy.GetCapacity(), 4);
    // Fetched before the move, to show that the very same buffer changes hands and no characters
    // are copied.
    const wchar_t* buffer = big.GetWideChars();
    // std::vector moves its elements when it grows only if the move cannot throw; otherwise it
    // copies those that can be copied.
    static_assert(std::is_nothrow_move_constructible<KWString>::value, "arrays move strings");
    static_assert(std::is_nothrow_move_assignable<KWString>::value, "arrays move strings");
    KWString moved(std::move(big));
    EXPECT_EQ(moved.GetWideChars(), buffer);
    EXPECT_EQ(moved.GetCapacity(), 32);
    EXPECT_STREQ(moved.GetWideChars(), L"abc");
    EXPECT_TRUE(big.IsNull());
    // Moving a string onto itself must not release the buffer it is about to take.
    moved = std::move(moved);
    EXPECT_STREQ(moved.GetWideChars(), L"abc");

    KWString exact(L"xy");
    KWString target;
    target = std::move(exact);
    EXPECT_STREQ(target.GetWideChars(), L"xy");
    KWString nullCopy(Null());
    EXPECT_TRUE(nullCopy.IsNull());
    target = KWString();
    EXPECT_TRUE(target.IsNull());
}

TEST(KWStringTest, Concatenation)
{
    // Null survives only when both sides are null; one empty operand is enough to make the result
    // empty.
    EXPECT_TRUE((Null() + Null()).IsNull());
    KWString nullAndEmpty = Null() + KWString(L"");
    EXPECT_FALSE(nullAndEmpty.IsNull());
    EXPECT_TRUE(nullAndEmpty.IsEmpty());
    EXPECT_STREQ((KWString(L"ab") + Null()).GetWideChars(), L"ab");
    KWString joined = KWString(L"ab") + KWString(L"cd");
    EXPECT_STREQ(joined.GetWideChars(), L"abcd");
    EXPECT_EQ(joined.GetCapacity(), 5);

    KWString s;
    // Appending null, as a string or as a pointer, changes nothing: a null string stays null and a
    // text keeps its characters.
    s += KWString();
    EXPECT_TRUE(s.IsNull());
    s += static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(s.IsNull());
    s += L"ab";
    EXPECT_STREQ(s.GetWideChars(), L"ab");
    s += static_cast<const wchar_t*>(nullptr);
    EXPECT_STREQ(s.GetWideChars(), L"ab");
    // Source and target are the same object here, so the old characters must stay readable until
    // they have been copied twice.
    s += s;
    EXPECT_STREQ(s.GetWideChars(), L"abab");
}

TEST(KWStringTest, AppendFillsReservedCapacityInPlace)
{
    KWString s(L"ab");
    // Capacity counts the terminator: 6 slots hold 5 characters. "abcde" just fits, and "f" would
    // need a seventh slot, so the buffer is replaced and pointers fetched earlier no longer belong
    // to the string.
    ASSERT_TRUE(s.SetCapacity(6));
    const wchar_t* buffer = s.GetWideChars();
    s += KWString(L"cd");
    EXPECT_EQ(s.GetWideChars(), buffer);
    s += KWString(L"e"); // length 5: the last slot holds the terminator
    EXPECT_EQ(s.GetWideChars(), buffer);
    EXPECT_EQ(s.GetCapacity(), 6);
    s += KWString(L"f"); // needs the last slot: reallocated exact
    EXPECT_STREQ(s.GetWideChars(), L"abcdef");
    EXPECT_EQ(s.GetCapacity(), 7);

    KWString self(L"xy");
    ASSERT_TRUE(self.SetCapacity(10));
    buffer = self.GetWideChars();
    // The first appended character lands on the old terminator, so the number of characters to
    // copy must be known beforehand; a copy running up to the terminator would not find it.
    self += self;
    EXPECT_EQ(self.GetWideChars(), buffer);
    EXPECT_STREQ(self.GetWideChars(), L"xyxy");
    EXPECT_EQ(self.GetLength(), 4);

    // An uncounted length goes the rebuilding way.
    KWString written(L"abc");
    ASSERT_TRUE(written.SetCapacity(10));
    // Cuts the text to "a" behind the string's back. The append then builds a new buffer of
    // exactly 3 slots, and the reserved 10 are gone.
    written.GetBuffer()[1] = 0;
    written += KWString(L"z");
    EXPECT_STREQ(written.GetWideChars(), L"az");
    EXPECT_EQ(written.GetCapacity(), 3);
}

TEST(KWStringTest, BufferAccessKeepsTheLengthCacheHonest)
{
    KWString s(L"hello");
    // The write comes after the call, so the string cannot see it; handing out the pointer must
    // already make the cached length doubtful.
    wchar_t* buffer = s.GetBuffer();
    buffer[2] = 0;
    EXPECT_EQ(s.GetLength(), 2);
    EXPECT_TRUE(KWString().GetBuffer() == nullptr);

    KWString t(L"abc");
    // A zero in the middle shortens the text but leaves the "c" behind it in the buffer. Writing
    // 'z' over that zero brings it back as "azc".
    t.SetAt(1, 0);
    EXPECT_EQ(t.GetLength(), 1);
    t.SetAt(1, L'z');
    EXPECT_STREQ(t.GetWideChars(), L"azc");
    t.SetAt(99, L'q'); // outside the buffer: ignored
    EXPECT_STREQ(t.GetWideChars(), L"azc");
    KWString nullString;
    nullString.SetAt(0, L'q');
    EXPECT_TRUE(nullString.IsNull());

    KWString u(L"hello");
    u.GetBuffer()[3] = 0;
    // Counts the text again up to the new zero, and FreeExtra then shrinks the buffer to those 3
    // characters and the terminator.
    u.UpdateLength();
    EXPECT_EQ(u.GetLength(), 3);
    u.FreeExtra();
    EXPECT_EQ(u.GetCapacity(), 4);
    EXPECT_STREQ(u.GetWideChars(), L"hel");
}

TEST(KWStringTest, SetCapacity)
{
    KWString s(L"abcdef");
    // Asking for the present capacity succeeds without any change. Zero and negative sizes are
    // refused and leave the text as it was.
    EXPECT_TRUE(s.SetCapacity(7)); // unchanged
    EXPECT_FALSE(s.SetCapacity(0));
    EXPECT_FALSE(s.SetCapacity(-3));
    EXPECT_STREQ(s.GetWideChars(), L"abcdef");

    EXPECT_TRUE(s.SetCapacity(4)); // cuts to 3 characters
    EXPECT_STREQ(s.GetWideChars(), L"abc");
    EXPECT_EQ(s.GetLength(), 3);
    // Appending after the cut shows that the length was cut too: with the old length of 6 the "x"
    // would not follow "abc".
    s += KWString(L"x");
    EXPECT_STREQ(s.GetWideChars(), L"abcx");

    KWString n;
    EXPECT_TRUE(n.SetCapacity(0)); // equal to the null string's capacity
    EXPECT_TRUE(n.IsNull());
    // Reserving space turns a null string into an empty one, so IsNull no longer marks it as
    // unset.
    EXPECT_TRUE(n.SetCapacity(5));
    EXPECT_FALSE(n.IsNull());
    EXPECT_TRUE(n.IsEmpty());
    EXPECT_EQ(n.GetCapacity(), 5);
}

TEST(KWStringTest, EnsureTerminated)
{
    EXPECT_EQ(KWString().EnsureTerminated(), -1);
    KWString s(L"abc");
    EXPECT_EQ(s.EnsureTerminated(), 3);
    wchar_t* buffer = s.GetBuffer();
    // Overwrites the terminator as well. Until EnsureTerminated puts one into the last slot,
    // reading the buffer as a text would run past its end; the fourth x is lost to it.
    for (int i = 0; i < s.GetCapacity(); ++i)
        buffer[i] = L'x';
    EXPECT_EQ(s.EnsureTerminated(), 3);
    EXPECT_STREQ(s.GetWideChars(), L"xxx");
}

TEST(KWStringTest, LineCountAndBlank)
{
    // A line feed ends a line and does not open another: "a\n" is one line, while "a\nb" is two
    // because text follows. A vertical tab does not count as blank.
    struct Case {
        const wchar_t* text;
        int lines;
        bool blank;
    } cases[] = {
        {L"a\nb", 2, false}, {L"a\n", 1, false},    {L"\n", 1, true},  {L"", 0, true},
        {L"a", 1, false},    {L" \t\r\n", 1, true}, {L"\v", 1, false}, {L"a\n\nb\n", 3, false},
    };
    for (const Case& c : cases) {
        KWString s(c.text);
        // Prints the size because the texts themselves contain line breaks.
        EXPECT_EQ(s.GetLineCount(), c.lines) << std::wstring(c.text).size();
        EXPECT_EQ(s.IsBlank(), c.blank);
    }
    EXPECT_EQ(KWString().GetLineCount(), 0);
}

TEST(KWStringTest, NarrowCopies)
{
    ScopedLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    KWString s(L"a\u00E9");
    EXPECT_STREQ(s.GetNarrowChars(), "a\xC3\xA9");
    EXPECT_STREQ(KWString(L"plain").GetNarrowChars(), "plain");
    EXPECT_EQ(KWString().GetNarrowChars(), nullptr);
    EXPECT_STREQ(KWString(L"").GetNarrowChars(), "");

    // Stacked on the first guard. Destruction runs in reverse order, so this one restores C.UTF-8
    // and the first one the locale from before the test.
    ScopedLocale c("C");
    ASSERT_TRUE(c.ok());
    // The same string converted a moment ago; a failure gives nullptr and not the earlier result.
    EXPECT_EQ(s.GetNarrowChars(), nullptr);
}

TEST(KWStringTest, CopyNarrowCharsTerminatesAndReportsFailure)
{
    ScopedLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    struct Case {
        Kind kind;
        const wchar_t* text;
        const char* expected;
    } cases[] = {
        {Kind::Null, L"", ""},
        {Kind::Empty, L"", ""},
        {Kind::Text, L"ab", "ab"},
        {Kind::Text, L"abcdefgh", "abcd"},
        {Kind::Text, L"abc\u00E9", "abc"}, // the two-byte character does not fit
    };
    for (const Case& c : cases) {
        char buffer[8];
        // The filling shows which bytes the call touches. With a limit of 4 it writes a zero at
        // index 4 even for shorter texts and nothing behind it, so a caller must provide one byte
        // more than the limit.
        memset(buffer, 'X', sizeof(buffer));
        // A text cut to fit still counts as success. The cut does not split a character: "abc" and
        // the two bytes of U+00E9 would need 5 bytes, so only "abc" is stored.
        EXPECT_TRUE(Make(c.kind, c.text).CopyNarrowChars(buffer, 4));
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(buffer[4], 0);
        EXPECT_EQ(buffer[5], 'X');
    }

    ScopedLocale cLocale("C");
    ASSERT_TRUE(cLocale.ok());
    char buffer[8];
    memset(buffer, 'X', sizeof(buffer));
    // A character the locale cannot express fails the whole copy; the "a" before it is not kept,
    // and the buffer still ends up terminated.
    EXPECT_FALSE(KWString(L"a\u00E9").CopyNarrowChars(buffer, 4));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(buffer[4], 0);
}

TEST(KWStringTest, ToMultiByte)
{
    ScopedLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    struct Case {
        Kind kind;
        const wchar_t* text;
        const char* bytes;
        int size;
    } cases[] = {
        {Kind::Text, L"abc", "abc", 4},   {Kind::Empty, L"", "", 1},
        {Kind::Null, L"", "", 1},         {Kind::Text, L"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC", 6},
        {Kind::Text, L"a\tb", "a\tb", 4},
    };
    for (const Case& c : cases) {
        int size = 0;
        char* bytes = KWStringToMultiByte(Make(c.kind, c.text), &size);
        // The size includes the terminator: 2 bytes for U+00E9, 3 for U+20AC and 1 zero make 6.
        // The null string gives one zero byte like the empty one. The array belongs to the caller,
        // who frees it with delete[].
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(memcmp(bytes, c.bytes, static_cast<size_t>(c.size)), 0);
        delete[] bytes;
    }

    ScopedLocale cLocale("C");
    ASSERT_TRUE(cLocale.ok());
    int size = 0;
    EXPECT_EQ(KWStringToMultiByte(KWString(L"\u00E9"), &size), nullptr);
    // Failure shows twice, as nullptr and as size -1.
    EXPECT_EQ(size, -1);
}

// The system's own converter from wide characters to UTF-16LE.
std::vector<unsigned char> IconvUtf16(const std::wstring& text)
{
    iconv_t cd = iconv_open("UTF-16LE", "WCHAR_T");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // A character takes at most 4 bytes in UTF-16, as a surrogate pair, so the output cannot run
    // out of room.
    std::vector<unsigned char> out(text.size() * 4 + 4);
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
    size_t inLeft = text.size() * sizeof(wchar_t);
    char* outPtr = reinterpret_cast<char*>(out.data());
    size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    // iconv lowers outLeft by what it writes. For "x\U0001F600y" the buffer has 16 bytes, 2 + 4 +
    // 2 are written and 8 are left, so 8 remain after the resize.
    out.resize(out.size() - outLeft);
    return out;
}

TEST(KWStringTest, ToUtf16BytesIsRealUtf16LittleEndian)
{
    const wchar_t* texts[] = {L"A", L"a\u00E9\u00FF", L"\u20AC\u4E2D", L"x\U0001F600y", L"\U0010FFFF"};
    for (const wchar_t* text : texts) {
        int size = 0;
        unsigned char* bytes = KWStringToUtf16Bytes(KWString(text), &size);
        ASSERT_NE(bytes, nullptr);
        std::vector<unsigned char> expected = IconvUtf16(text);
        // The size is in bytes and, unlike that of KWStringToMultiByte, has no terminator in it:
        // "A" gives 2.
        ASSERT_EQ(size, static_cast<int>(expected.size()));
        EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + size), expected);
        delete[] bytes;
    }

    // Up to U+00FF: low byte, then zero.
    int size = 0;
    unsigned char* bytes = KWStringToUtf16Bytes(KWString(L"A\u00E9"), &size);
    ASSERT_EQ(size, 4);
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(bytes[1], 0x00);
    EXPECT_EQ(bytes[2], 0xE9);
    EXPECT_EQ(bytes[3], 0x00);
    delete[] bytes;

    for (const KWString& empty : {KWString(), KWString(L"")}) {
        size = 0;
        // Nothing to convert gives nullptr and -1, the same answer for null and empty, so the
        // caller has no array to free.
        EXPECT_EQ(KWStringToUtf16Bytes(empty, &size), nullptr);
        EXPECT_EQ(size, -1);
    }
}

TEST(KWStringTest, FromWideChars)
{
    // The zero in the middle shows that copying stops at a terminator even when the count of 5
    // reaches beyond it. A null pointer or a count of 0 gives an empty string, not a null one.
    const wchar_t chars[] = {L'a', L'b', L'c', 0, L'd'};
    struct Case {
        const wchar_t* chars;
        int count;
        const wchar_t* expected;
    } cases[] = {
        {chars, 2, L"ab"}, {chars, 3, L"abc"}, {chars, 5, L"abc"}, {chars, 0, L""}, {nullptr, 3, L""},
    };
    for (const Case& c : cases) {
        KWString s = KWStringFromWideChars(c.chars, c.count);
        EXPECT_FALSE(s.IsNull());
        EXPECT_STREQ(s.GetWideChars(), c.expected);
        EXPECT_EQ(s.GetCapacity(), s.GetLength() + 1);
    }
}

TEST(KWStringTest, ConversionsLeaveTheLocaleAlone)
{
    // The application owns the locale: every locale-dependent conversion
    // runs in it and none of them changes it.
    for (const char* name : {"C", "C.UTF-8"}) {
        ScopedLocale guard(name);
        ASSERT_TRUE(guard.ok());
        // Copied into a std::string, because later setlocale calls may overwrite the text that the
        // returned pointer refers to.
        const std::string before = std::setlocale(LC_ALL, nullptr);

        // In the "C" locale these two bytes cannot be converted, so the failing paths are run as
        // well and must leave the locale alone too.
        KWString narrow("plain \xC3\xA9");
        KWString formatted("%s %d", "x", 1);
        KWString wide(L"a\u00E9 1.5");
        wide.GetNarrowChars();
        char buffer[16];
        wide.CopyNarrowChars(buffer, 8);
        int size = 0;
        // The conversion returns nullptr in the "C" locale, which delete[] accepts.
        delete[] KWStringToMultiByte(wide, &size);
        KWStringFromUtf8("x\xC3\xA9", 3);
        KWString(L"2.5").ToDouble(0.0);
        KWString(L"7").ToInt(0);
        KWString(L"abc").TruncateAtChar('b');

        EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before) << name;
    }
}

} // namespace
} // namespace kw_string_test
