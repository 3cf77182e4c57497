/*
 * Checks how KWString cuts a text into tokens and into parts. Tokens end at blanks or commas,
 * parts at a separator character or text chosen by the caller. Both are walked with one first call
 * and then next calls, which move a position kept in the string itself, so the order of calls
 * decides what comes back. The two loops end differently: token loops stop at an empty string,
 * part loops at a null one, because a part may be empty. The tests also pin which counting calls
 * leave the position alone.
 */
#include "KWString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw_string_tokens_test {
namespace {

// Every token of a text, read the way the data file readers do.
std::vector<std::wstring> ReadTokens(KWString& s)
{
    std::vector<std::wstring> tokens;
    // GetFirstToken starts at the front again, so the result does not depend on what was read from
    // s before. The end shows as an empty token, not a null one.
    for (KWString t = s.GetFirstToken(); !t.IsEmpty(); t = s.GetNextToken()) {
        EXPECT_FALSE(t.IsNull());
        tokens.push_back(t.GetWideChars());
    }
    return tokens;
}

using Words = std::vector<std::wstring>;

TEST(KWStringTokensTest, TokensAndCounts)
{
    // Counting and reading are checked apart because they disagree on some texts: "1,,2" reads as
    // two tokens but counts as three, and "1, \r\n" reads as two but counts as one. A caller must
    // not take the count as the number of passes the reading loop will make.
    struct Case {
        const wchar_t* text;
        Words tokens;
        int count;
    } cases[] = {
        {L" 1.5, 2 ,3", {L"1.5", L"2", L",3"}, 4},
        {L" 1.5, 2 , 3", {L"1.5", L"2", L",", L"3"}, 4},
        {L"a b\r\n", {L"a", L"b"}, 2},
        {L"a b\n\r", {L"a", L"b"}, 2},
        {L"a b\n\n", {L"a", L"b"}, 2},
        {L"a b\n", {L"a", L"b"}, 2},
        {L"1\t2\t\t3", {L"1", L"2", L"3"}, 3},
        {L"1,2,3", {L"1", L"2", L"3"}, 3},
        {L"1,,2", {L"1", L",2"}, 3},
        {L"a\r\n", {L"a"}, 1},
        {L"", {}, 0},
        {L"   \t ", {}, 0},
        {L"x\ny", {L"x\ny"}, 1},
        {L"1, \r\n", {L"1", L"\r"}, 1},
    };
    for (const Case& c : cases) {
        KWString s(c.text);
        // The message is the row's index, which works only because c is a reference into the array
        // and not a copy.
        EXPECT_EQ(s.GetTokenCount(), c.count) << &c - cases;
        EXPECT_EQ(ReadTokens(s), c.tokens) << &c - cases;
    }
    KWString n;
    EXPECT_EQ(n.GetTokenCount(), 0);
    // Even the null string hands out a non-null empty token, so a loop that waits for IsNull would
    // not end here.
    KWString first = n.GetFirstToken();
    EXPECT_FALSE(first.IsNull());
    EXPECT_TRUE(first.IsEmpty());
}

TEST(KWStringTokensTest, LoneLineEndTokens)
{
    // A token that is only a two-character line end keeps its first
    // character; a single line end vanishes.
    KWString crlf(L"a \r\n");
    crlf.GetFirstToken();
    EXPECT_STREQ(crlf.GetNextToken().GetWideChars(), L"\r");
    KWString lf(L"a \n");
    lf.GetFirstToken();
    KWString t = lf.GetNextToken();
    EXPECT_FALSE(t.IsNull());
    EXPECT_TRUE(t.IsEmpty());
}

TEST(KWStringTokensTest, CountingDoesNotMoveTheTokenPosition)
{
    KWString s(L"abc def ghi");
    EXPECT_STREQ(s.GetFirstToken().GetWideChars(), L"abc");
    // The count covers the whole text, 3 and not the 2 tokens left, although the position already
    // stands behind "abc".
    EXPECT_EQ(s.GetTokenCount(), 3);
    EXPECT_STREQ(s.GetNextToken().GetWideChars(), L"def");
}

TEST(KWStringTokensTest, TokenByIndexAndRemainingText)
{
    KWString s(L"x y z");
    // The indexes jump back and forth on purpose: each call searches from the front, whatever was
    // read last. Past the end gives an empty string, a negative index the first token.
    struct Case {
        int index;
        const wchar_t* expected;
    } cases[] = {{1, L"y"}, {5, L""}, {-2, L"x"}, {0, L"x"}, {2, L"z"}};
    for (const Case& c : cases) {
        KWString t = s.GetToken(c.index);
        EXPECT_FALSE(t.IsNull());
        EXPECT_STREQ(t.GetWideChars(), c.expected) << c.index;
    }
    s.GetToken(1);
    EXPECT_STREQ(s.GetRemainingText().GetWideChars(), L"z"); // behind the returned token

    KWString r(L"abc def");
    r.GetFirstToken();
    EXPECT_STREQ(r.GetRemainingText().GetWideChars(), L"def");
    r.GetNextToken();
    KWString rest = r.GetRemainingText();
    EXPECT_FALSE(rest.IsNull());
    EXPECT_TRUE(rest.IsEmpty());
    // With nothing left to return the result is empty but not null, for the null string too.
    EXPECT_TRUE(KWString().GetRemainingText().IsEmpty());
    EXPECT_FALSE(KWString().GetRemainingText().IsNull());
}

TEST(KWStringTokensTest, IntAndFloatTokenCounts)
{
    // A number without a decimal point counts as an integer even with an exponent: in the first
    // row 1 and 3e2 make the two integers and 2.5 the float. "1d3" counts as neither, which leaves
    // only the 4.
    struct Case {
        const wchar_t* text;
        int ints, floats;
    } cases[] = {
        {L"1 2.5 3e2 x", 2, 1}, {L"1, 2, 3\r\n", 3, 0}, {L"1.0 2.0 -3.5e-2", 0, 3}, {L"1d3 4", 1, 0}, {L"", 0, 0},
        {L"a.b 7", 1, 0},
    };
    for (const Case& c : cases) {
        KWString s(c.text);
        EXPECT_EQ(s.GetIntTokenCount(), c.ints) << &c - cases;
        EXPECT_EQ(s.GetFloatTokenCount(), c.floats) << &c - cases;
    }
    KWString s(L"1 2");
    // Unlike GetTokenCount, this count moves the position to the end, so a reading loop has to
    // start over with GetFirstToken.
    s.GetIntTokenCount();
    EXPECT_TRUE(s.GetNextToken().IsEmpty()); // position behind the last token
}

TEST(KWStringTokensTest, ManyTokensOnOneLine)
{
    // A long data line: counting and reading scale linearly.
    const int count = 200000;
    std::wstring line;
    line.reserve(count * 8);
    // Odd numbers follow a comma and carry ".5", even ones follow a blank and a tab, so half of
    // the tokens are floats and half integers: 0, 1.5, 2, 3.5 and so on.
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            line += i % 2 ? L", " : L" \t";
        line += std::to_wstring(i) + (i % 2 ? L".5" : L"");
    }
    line += L"\r\n";
    KWString s(line.c_str());
    EXPECT_EQ(s.GetTokenCount(), count);
    EXPECT_EQ(s.GetIntTokenCount(), count / 2);
    EXPECT_EQ(s.GetFloatTokenCount(), count / 2);
    int read = 0;
    double sum = 0;
    for (KWString t = s.GetFirstToken(); !t.IsEmpty(); t = s.GetNextToken()) {
        sum += t.ToDouble(0.0);
        ++read;
    }
    EXPECT_EQ(read, count);
    // The integers add up to 19999900000 and the 100000 halves to 50000. Multiples of 0.5 of this
    // size are exact in a double, so no rounding error builds up.
    EXPECT_DOUBLE_EQ(sum, (count - 1.0) * count / 2 + 0.5 * (count / 2));
}

TEST(KWStringTokensTest, CharacterParts)
{
    KWString s(L"a,b");
    // found tells whether a separator ended the part. It is already false for the last part "b",
    // while the null string comes one call later.
    bool found = false;
    KWString p = s.GetFirstPart(L',', &found);
    EXPECT_STREQ(p.GetWideChars(), L"a");
    EXPECT_TRUE(found);
    p = s.GetNextPart(L',', &found);
    EXPECT_STREQ(p.GetWideChars(), L"b");
    EXPECT_FALSE(found);
    p = s.GetNextPart(L',', &found);
    EXPECT_TRUE(p.IsNull());
    EXPECT_FALSE(found);

    KWString empties(L"a,,b");
    std::vector<std::wstring> parts;
    for (KWString q = empties.GetFirstPart(L','); !q.IsNull(); q = empties.GetNextPart(L','))
        parts.push_back(q.GetWideChars());
    EXPECT_EQ(parts, (Words{L"a", L"", L"b"}));
    // Reading gives three parts, the empty one included, but the count gives 2 because
    // neighbouring separators count once.
    EXPECT_EQ(empties.GetPartCount(L',', L'"', L'"'), 2);

    // Preset to true, so that the check proves the call writes false even when it has nothing to
    // return.
    found = true;
    EXPECT_TRUE(KWString(L"").GetFirstPart(L',', &found).IsNull());
    EXPECT_FALSE(found);
    found = true;
    EXPECT_TRUE(KWString().GetNextPart(L',', &found).IsNull());
    EXPECT_FALSE(found);

    KWString whole(L"abc");
    p = whole.GetFirstPart(L',', &found);
    EXPECT_STREQ(p.GetWideChars(), L"abc");
    EXPECT_FALSE(found);
    EXPECT_TRUE(whole.GetNextPart(L',').IsNull());

    // A trailing separator ends the reading: no empty last piece.
    KWString trailing(L"a,");
    EXPECT_STREQ(trailing.GetFirstPart(L',').GetWideChars(), L"a");
    EXPECT_TRUE(trailing.GetNextPart(L',').IsNull());
}

TEST(KWStringTokensTest, TextSeparatorParts)
{
    KWString s(L"a::b");
    bool found = false;
    EXPECT_STREQ(s.GetFirstPart(KWString(L"::"), &found).GetWideChars(), L"a");
    EXPECT_TRUE(found);
    EXPECT_STREQ(s.GetRemainingText().GetWideChars(), L"b"); // position 3
    EXPECT_STREQ(s.GetNextPart(KWString(L"::"), &found).GetWideChars(), L"b");
    EXPECT_FALSE(found);
    EXPECT_TRUE(s.GetNextPart(KWString(L"::"), &found).IsNull());

    // Four dashes are two separators with an empty part between them.
    KWString t(L"x--y----z");
    std::vector<std::wstring> parts;
    for (KWString q = t.GetFirstPart(KWString(L"--")); !q.IsNull(); q = t.GetNextPart(KWString(L"--")))
        parts.push_back(q.GetWideChars());
    EXPECT_EQ(parts, (Words{L"x", L"y", L"", L"z"}));

    KWString noSep(L"abc");
    // A null separator matches nowhere: the whole text comes back as one part.
    EXPECT_STREQ(noSep.GetFirstPart(KWString(), &found).GetWideChars(), L"abc");
    EXPECT_FALSE(found);
    EXPECT_TRUE(noSep.GetNextPart(KWString()).IsNull());
}

TEST(KWStringTokensTest, QuotedParts)
{
    // The two extra arguments open and close a stretch in which separators do not split. The
    // quotes stay in the returned part.
    KWString s(L"\"x,y\",z");
    bool found = false;
    EXPECT_STREQ(s.GetFirstPart(L',', L'"', L'"', &found).GetWideChars(), L"\"x,y\"");
    EXPECT_TRUE(found);
    EXPECT_STREQ(s.GetNextPart(L',', L'"', L'"', &found).GetWideChars(), L"z");
    EXPECT_FALSE(found);
    EXPECT_TRUE(s.GetNextPart(L',', L'"', L'"', &found).IsNull());

    KWString brackets(L"f(a,b),g(c)");
    std::vector<std::wstring> parts;
    for (KWString q = brackets.GetFirstPart(L',', L'(', L')'); !q.IsNull(); q = brackets.GetNextPart(L',', L'(', L')'))
        parts.push_back(q.GetWideChars());
    EXPECT_EQ(parts, (Words{L"f(a,b)", L"g(c)"}));
    EXPECT_EQ(brackets.GetPartCount(L',', L'(', L')'), 2);
}

TEST(KWStringTokensTest, PartCount)
{
    // Each count is one plus the number of unquoted separators directly followed by something
    // other than a separator, a line end or the end of the text. So ",a" gives 2, "a,,," gives 1,
    // and even an empty text gives 1.
    struct Case {
        const wchar_t* text;
        int count;
    } cases[] = {
        {L"a,b,", 2},   {L"a,b,\n", 2}, {L",a", 2},      {L"", 1},          {L"a", 1},
        {L"a,b", 2},    {L"a,,b", 2},   {L"a,,,", 1},    {L"\"a,b\",c", 2}, {L"\"a,b\"", 1},
        {L"a,\"\"", 2}, {L"a, ", 2},    {L"1,3,5-9", 3}, {L",", 1},         {L"\n", 1},
    };
    for (const Case& c : cases) {
        KWString s(c.text);
        EXPECT_EQ(s.GetPartCount(L',', L'"', L'"'), c.count) << &c - cases;
    }
    EXPECT_EQ(KWString().GetPartCount(L',', L'"', L'"'), 1);

    KWString s(L"a,b,c");
    // Counting between two reads takes in the whole text and leaves the position behind "a", so
    // the next part is still "b".
    s.GetFirstPart(L',');
    EXPECT_EQ(s.GetPartCount(L',', L'"', L'"'), 3);
    EXPECT_STREQ(s.GetNextPart(L',').GetWideChars(), L"b");
}

} // namespace
} // namespace kw_string_tokens_test
