// The string array: splitting and joining, sorted and substring searches,
// duplicate removal, and the storage rules that differ for strings
// (assignment instead of block moves, the lazily recorded growth step).

#include "KWArrayTestUtil.h"
#include "KWIntArray.h"
#include "KWStringArray.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kw_string_array_test {
namespace {

// Fills an array by growing its count one string at a time from zero. The default capacity is
// exactly the number of values, so the next added string forces a reallocation; tests that need
// spare room pass a larger capacity.
KWStringArray Strings(std::initializer_list<const wchar_t*> values, int capacity = -1)
{
    KWStringArray a;
    a.Alloc(capacity < 0 ? static_cast<int>(values.size()) : capacity, -1, false);
    int i = 0;
    for (const wchar_t* s : values)
        a.SetAtGrow(i++, KWString(s));
    return a;
}

// The count strings; a null string shows as "<null>".
std::vector<std::wstring> Texts(const KWStringArray& a)
{
    // The loop stops at the count, so strings left in the spare capacity do not show up here;
    // tests that care about those read GetDataPtr() directly.
    std::vector<std::wstring> out;
    for (int i = 0; i < a.GetNum(); ++i)
        out.push_back(a.Get(i).IsNull() ? L"<null>" : a.Get(i).GetWideChars());
    return out;
}

// Marks null the same way as Texts, because a plain text comparison could not tell a null string
// from an empty one.
std::wstring Text(const KWString& s)
{
    return s.IsNull() ? L"<null>" : s.GetWideChars();
}

// --- tokenizing --------------------------------------------------------------

struct TokenizeCase {
    const wchar_t* text;
    // Matched as one whole string, not as a set of characters: with L"::" the text a::b:c gives a
    // and b:c, since the single colon does not match.
    const wchar_t* separators;
    bool trim;
    // Keeps blank pieces at the start and in the middle, but not at the end: ",a" gives an empty
    // piece and a, while "a," gives just a. An empty text gives a single null piece.
    bool keepBlank;
    std::vector<std::wstring> pieces;
};

// Blank covers whitespace as well as nothing at all. In "a, " the last piece is one space and is
// dropped even without trimming, while the middle piece of "a, ,b" is kept and trimmed down to an
// empty string.
TEST(KWStringArray, Tokenize)
{
    const TokenizeCase cases[] = {
        {L"a,b,,c", L",", false, false, {L"a", L"b", L"c"}},
        {L"a,b,,c", L",", false, true, {L"a", L"b", L"", L"c"}},
        {L"a,", L",", false, false, {L"a"}},
        {L"a,", L",", false, true, {L"a"}},
        {L",a", L",", false, true, {L"", L"a"}},
        {L",a", L",", false, false, {L"a"}},
        {L"", L",", false, false, {}},
        {L"", L",", false, true, {L"<null>"}},
        {L" x , y ", L",", true, false, {L"x", L"y"}},
        {L" x , y ", L",", false, false, {L" x ", L" y "}},
        {L"a, ", L",", false, true, {L"a"}}, // a blank last piece stops
        {L"a, ,b", L",", true, true, {L"a", L"", L"b"}},
        {L"a::b:c", L"::", false, false, {L"a", L"b:c"}},
        {L"abc", L"", false, true, {L"abc"}}, // no separator: one piece, no endless loop
    };
    for (const TokenizeCase& c : cases) {
        KWString text(c.text);
        // Tokenize appends to what the array already holds, so every case needs a new one.
        KWStringArray a;
        a.Tokenize(text, KWString(c.separators), c.trim, c.keepBlank);
        EXPECT_EQ(c.pieces, Texts(a)) << "'" << c.text << "'";
    }
}

TEST(KWStringArray, TokenizeAppendsByOneElementGrowth)
{
    KWStringArray a = Strings({L"first"});
    KWString text(L"1;2;3;4;5");
    a.Tokenize(text, KWString(L";"), false, false);
    EXPECT_EQ((std::vector<std::wstring>{L"first", L"1", L"2", L"3", L"4", L"5"}), Texts(a));
    // The array starts full with capacity 1. Adding "1" grows it by four to 5, which lasts up to
    // "4"; "5" is the sixth string and grows it to 9. Room reserved up front for all the pieces
    // would end at another capacity.
    EXPECT_EQ(9, a.GetCapacity()); // 1 -> 5 -> 9
}

struct QuotedCase {
    const wchar_t* text;
    bool trim;
    bool keepBlank;
    std::vector<std::wstring> pieces;
};

// Quotes hide the separator and are stripped from the piece, so "a,b" in quotes stays one piece. A
// quoted empty piece still counts as blank when blanks are not kept, as the third case shows, yet
// at the end of the text it survives where an unquoted one would stop the split.
TEST(KWStringArray, TokenizeQuoted)
{
    const QuotedCase cases[] = {
        {L"\"a,b\",c", false, false, {L"a,b", L"c"}},
        {L"x,\"\",y", false, true, {L"x", L"", L"y"}},
        {L"x,\"\",y", false, false, {L"x", L"y"}},
        {L"\"p q\" , r", true, false, {L"p q", L"r"}},
        {L"a,,b", false, true, {L"a", L"", L"b"}},
        // the stop test sees the piece as read: quotes make it non-blank
        {L"a,\"\"", false, true, {L"a", L""}},
        {L"", false, true, {L"<null>"}},
    };
    for (const QuotedCase& c : cases) {
        KWString text(c.text);
        KWStringArray a;
        // The separator is a single character here, whereas Tokenize takes a string.
        a.TokenizeQuoted(text, L',', c.trim, c.keepBlank);
        EXPECT_EQ(c.pieces, Texts(a)) << c.text;
    }
}

// --- joining -------------------------------------------------------------------

TEST(KWStringArray, Join)
{
    EXPECT_EQ(L"a, b, c", Text(Strings({L"a", L"b", L"c"}).Join(KWString(L", "))));
    EXPECT_EQ(L"abc", Text(Strings({L"abc"}).Join(KWString(L"-"))));
    // Joining no strings gives an empty string and not a null one, so a caller can use the result
    // without a null test.
    const KWString empty = KWStringArray().Join(KWString(L","));
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(0, empty.GetLength());
    KWStringArray withNull = Strings({L"a", L"c"});
    withNull.Insert(1, KWString());
    // A null element adds no text but keeps its place: both separators around it are written.
    EXPECT_EQ(L"a||c", Text(withNull.Join(KWString(L"|"))));
}

TEST(KWStringArray, JoinPadded)
{
    // Holds two widths, 3 for the first string and 0 for the second. "ab" gets one dot to reach 3,
    // and "cd" is already longer than 0, so it stays as it is.
    KWIntArray widths(3, 0);
    EXPECT_EQ(L"ab.|cd", Text(Strings({L"ab", L"cd"}).JoinPadded(widths, KWString(L"|"), L'.', true, false)));
    EXPECT_EQ(L".ab|cd", Text(Strings({L"ab", L"cd"}).JoinPadded(widths, KWString(L"|"), L'.', false, false)));
    // widths beyond their count do not pad; truncation cuts
    KWIntArray one(2);
    // There is one width, 2, for two strings. "abc" is cut to "ab" because the last argument asks
    // for truncation; "x" has no width of its own and is joined unpadded.
    EXPECT_EQ(L"ab,x", Text(Strings({L"abc", L"x"}).JoinPadded(one, KWString(L","), L' ', true, true)));
    EXPECT_EQ(L"abc,x", Text(Strings({L"abc", L"x"}).JoinPadded(one, KWString(L","), L' ', true, false)));

    // The result starts as the null string; an empty array gives an empty one.
    KWStringArray nulls;
    nulls.Alloc(2, -1, true);
    // Two null strings, a null separator and a width of 0 add nothing, so the null start value
    // comes back unchanged. With a real separator, as in the last check, the same array gives "|".
    EXPECT_TRUE(nulls.JoinPadded(KWIntArray(0), KWString(), L' ', true, false).IsNull());
    const KWString none = KWStringArray().JoinPadded(widths, KWString(L"|"), L' ', true, false);
    EXPECT_FALSE(none.IsNull());
    EXPECT_EQ(0, none.GetLength());
    EXPECT_EQ(L"|", Text(nulls.JoinPadded(KWIntArray(0), KWString(L"|"), L' ', true, false)));
}

// --- searching -------------------------------------------------------------------

TEST(KWStringArray, Find)
{
    // The whole string must match, so "ab" does not find "abc". The search begins at the given
    // index and returns the first hit from there: ignoring case, "abc" is at 0 from the start but
    // at 2 when the search begins at 1. A start equal to the count finds nothing.
    const KWStringArray a = Strings({L"abc", L"x", L"ABC"});
    EXPECT_EQ(0, a.Find(KWString(L"ABC"), 0, false));
    EXPECT_EQ(2, a.Find(KWString(L"ABC"), 0, true));
    EXPECT_EQ(2, a.Find(KWString(L"abc"), 1, false));
    EXPECT_EQ(-1, a.Find(KWString(L"abc"), 3, false));
    EXPECT_EQ(-1, a.Find(KWString(L"ab"), 0, false));
    EXPECT_EQ(-1, KWStringArray().Find(KWString(L"a"), 0, true));
    KWStringArray nulls;
    nulls.Alloc(2, -1, true);
    nulls.Set(1, KWString(L""));
    EXPECT_EQ(0, nulls.Find(KWString(), 0, true)); // a null string is not an empty one
    EXPECT_EQ(1, nulls.Find(KWString(L""), 0, true));
}

TEST(KWStringArray, FindSubstring)
{
    const KWStringArray a = Strings({L"alpha", L"BETA", L"gamma beta"});
    // Preset to a value no check expects, so the test notices if a failed search leaves the output
    // alone instead of writing -1. That must also happen when the start lies past the last string.
    int position = 9;
    EXPECT_EQ(1, a.FindSubstring(KWString(L"ETA"), 0, false, &position));
    EXPECT_EQ(1, position);
    EXPECT_EQ(2, a.FindSubstring(KWString(L"eta"), 0, true, &position));
    // The position is a character offset inside the string found: "eta" begins at 7 in "gamma
    // beta". "BETA" was passed over because this search respects case.
    EXPECT_EQ(7, position);
    EXPECT_EQ(-1, a.FindSubstring(KWString(L"zeta"), 0, false, &position));
    EXPECT_EQ(-1, position);
    position = 9;
    EXPECT_EQ(-1, a.FindSubstring(KWString(L"a"), 3, true, &position));
    EXPECT_EQ(-1, position);
    // The position is optional; a caller that needs just the index passes a null pointer.
    EXPECT_EQ(-1, KWStringArray().FindSubstring(KWString(L"a"), 0, true, nullptr));
}

TEST(KWStringArray, FindEarliestSubstring)
{
    int ties = 9;
    // Compares where the text begins inside each string: offsets 2, 0, 1 and 0. The smallest is 0,
    // the first string that has it is index 1, and the output counts the strings sharing that
    // offset, here 2.
    EXPECT_EQ(1, Strings({L"abx", L"xa", L"bxa", L"x"}).FindEarliestSubstring(KWString(L"x"), &ties));
    EXPECT_EQ(2, ties);
    // Case is ignored: "aX" matches at offset 1 and beats "abx" at 2, while "zz" does not take
    // part.
    EXPECT_EQ(2, Strings({L"abx", L"zz", L"aX"}).FindEarliestSubstring(KWString(L"x"), &ties));
    EXPECT_EQ(1, ties);
    EXPECT_EQ(-1, Strings({L"ab"}).FindEarliestSubstring(KWString(L"x"), &ties));
    EXPECT_EQ(0, ties);
    ties = 9;
    EXPECT_EQ(-1, KWStringArray().FindEarliestSubstring(KWString(L"x"), &ties));
    EXPECT_EQ(0, ties);
}

struct SortedCase {
    const wchar_t* key;
    // Number of characters compared; -1 compares whole strings.
    int n;
    int first;
    // Inclusive upper index of the part searched; -1 stands for the last element.
    int last;
    // FindSorted may return any one of several equal strings, not necessarily the first. For "b"
    // in 0..4 that is 2, inside the run that starts at 1 and has 3 members. A change to how the
    // search halves its range can alter this value while runStart and runCount stay right.
    int found;
    int runStart;
    int runCount;
};

TEST(KWStringArray, FindSortedAndRange)
{
    const KWStringArray a = Strings({L"a", L"b", L"b", L"b", L"c"});
    const SortedCase cases[] = {
        {L"b", -1, 0, -1, 2, 1, 3},   {L"a", -1, 0, -1, 0, 0, 1},
        {L"c", -1, 0, -1, 4, 4, 1},   {L"d", -1, 0, -1, -1, -1, 0},
        {L"0", -1, 0, -1, -1, -1, 0}, {L"b", -1, 2, 3, 2, 2, 2}, // the run stays inside first..last
        {L"bz", 1, 0, -1, 2, 1, 3}, // one character compared
    };
    for (const SortedCase& c : cases) {
        EXPECT_EQ(c.found, a.FindSorted(KWString(c.key), c.n, c.first, c.last)) << c.key;
        int count = 9;
        EXPECT_EQ(c.runStart, a.FindSortedRange(KWString(c.key), c.n, c.first, c.last, &count));
        EXPECT_EQ(c.runCount, count);
    }
    // With one character compared, "ab" and "aa" are equal, so index 0 matches; compared whole,
    // they differ and nothing is found.
    EXPECT_EQ(0, Strings({L"aa", L"ba"}).FindSorted(KWString(L"ab"), 1, 0, -1));
    EXPECT_EQ(-1, Strings({L"aa", L"ba"}).FindSorted(KWString(L"ab"), -1, 0, -1));
    int count = 9;
    EXPECT_EQ(-1, KWStringArray().FindSortedRange(KWString(L"a"), -1, 0, -1, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(-1, KWStringArray().FindSorted(KWString(L"a"), -1, 0, -1));
}

// --- sorting and duplicates -----------------------------------------------------

TEST(KWStringArray, SortAndSortedIndices)
{
    KWStringArray a = Strings({L"b", L"", L"a"});
    a.Insert(0, KWString());
    EXPECT_FALSE(a.IsSorted());
    a.Sort(true);
    EXPECT_TRUE(a.IsSorted());
    // Both have length 0 and sort before any text; the check accepts them in either order.
    EXPECT_TRUE(a.Get(0).GetLength() == 0 && a.Get(1).GetLength() == 0); // null and empty first
    EXPECT_EQ(L"a", Text(a.Get(2)));
    EXPECT_EQ(L"b", Text(a.Get(3)));

    // The capacity of 6 exceeds the count of 2 so that the write to order[5] below stays inside
    // the returned buffer, which is sized by capacity.
    KWStringArray b = Strings({L"b", L"a"}, 6);
    // The caller owns the returned array and frees it with delete[], hence the array form of
    // unique_ptr. order[0] is the index of the smallest string, so {b, a} gives 1 and then 0, and
    // the array itself is not reordered.
    std::unique_ptr<int[]> order(b.GetSortedIndices(true));
    ASSERT_TRUE(order);
    EXPECT_EQ(1, order[0]);
    EXPECT_EQ(0, order[1]);
    order[5] = 0; // capacity entries
    std::unique_ptr<int[]> identity(Strings({L"a", L"b"}).GetSortedIndices(true));
    EXPECT_EQ(0, identity[0]);
    EXPECT_EQ(1, identity[1]);
    EXPECT_EQ(nullptr, KWStringArray().GetSortedIndices(false));
}

TEST(KWStringArray, RemoveDuplicates)
{
    KWStringArray a;
    a.Alloc(4, 7, true); // own step 7
    a.Set(0, KWString(L"c"));
    a.Set(1, KWString(L"a"));
    a.Set(2, KWString(L"c"));
    a.Set(3, KWString(L"b"));
    // The strings come out sorted, not in their first order of appearance: c, a, c, b becomes a,
    // b, c.
    a.RemoveDuplicates(false);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), Texts(a));
    EXPECT_EQ(4, a.GetCapacity());
    EXPECT_EQ(7, a.GetGrowBy()); // unlike the int array, the own step stays
    // The slot freed by the dropped "c" lies past the new count and holds a null string, not a
    // leftover one.
    EXPECT_TRUE(a.GetDataPtr()[3].IsNull());

    KWStringArray nullAndEmpty;
    nullAndEmpty.Alloc(3, -1, true);
    nullAndEmpty.Set(1, KWString(L""));
    nullAndEmpty.Set(2, KWString(L""));
    // Null and empty count as different values, so the null string stays beside one of the two
    // empty ones.
    nullAndEmpty.RemoveDuplicates(true);
    ASSERT_EQ(2, nullAndEmpty.GetNum());
    EXPECT_TRUE(nullAndEmpty.Get(0).IsNull());
    EXPECT_FALSE(nullAndEmpty.Get(1).IsNull());

    // a larger capacity is trimmed to the old count
    KWStringArray roomy = Strings({L"a", L"a", L"b"}, 10);
    roomy.RemoveDuplicates(true);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), Texts(roomy));
    // Three is the count before the removal, not the two strings that remain.
    EXPECT_EQ(3, roomy.GetCapacity());

    // nothing dropped: unchanged, capacity included
    KWStringArray unique = Strings({L"b", L"a"}, 5);
    unique.RemoveDuplicates(false);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b"}), Texts(unique));
    EXPECT_EQ(5, unique.GetCapacity());
}

// --- storage rules for strings -------------------------------------------------

TEST(KWStringArray, EditingMovesStrings)
{
    KWStringArray a = Strings({L"a", L"b"});
    // The address of the character buffer identifies the string. It stays the same when a string
    // is moved and changes when its text is copied, which is what the pointer checks in this test
    // rely on.
    const wchar_t* b = a.Get(1).GetWideChars();
    a.Remove(0, 1);
    EXPECT_EQ(1, a.GetNum());
    EXPECT_EQ(L"b", Text(a.Get(0)));
    EXPECT_EQ(b, a.Get(0).GetWideChars()); // moved, not copied

    // Growth, insertion and swaps move the strings' buffers too.
    KWStringArray g = Strings({L"x", L"y", L"z", L"w"});
    const wchar_t* x = g.Get(0).GetWideChars();
    g.Add(KWString(L"v"));
    EXPECT_EQ(x, g.Get(0).GetWideChars());
    g.Insert(0, KWString(L"u"));
    EXPECT_EQ(x, g.Get(1).GetWideChars());
    g.Swap(1, 5);
    EXPECT_EQ(x, g.Get(5).GetWideChars());
    EXPECT_EQ((std::vector<std::wstring>{L"u", L"v", L"y", L"z", L"w", L"x"}), Texts(g));

    // Sorting moves them as well, through the partition and insertion passes.
    KWStringArray big;
    // Descending input puts the smallest string last, so it has to travel the full length.
    // Counting from 1000 gives every text four digits, which makes text order agree with number
    // order.
    for (int k = 99; k >= 0; --k)
        big.Add(KWString(std::to_wstring(1000 + k).c_str()));
    const wchar_t* last = big.Get(99).GetWideChars(); // "1000"
    big.Sort(false);
    EXPECT_TRUE(big.IsSorted());
    EXPECT_EQ(L"1000", Text(big.Get(0)));
    EXPECT_EQ(L"1099", Text(big.Get(99)));
    EXPECT_EQ(last, big.Get(0).GetWideChars());

    KWStringArray s = Strings({L"1", L"2", L"3"});
    // The first string drops out and the new one goes in at the end, so the count stays 3.
    s.ShiftIn(KWString(L"4"));
    EXPECT_EQ((std::vector<std::wstring>{L"2", L"3", L"4"}), Texts(s));

    KWStringArray i = Strings({L"a", L"d"});
    i.InsertArray(1, Strings({L"b", L"c"}));
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c", L"d"}), Texts(i));
    i.Insert(0, KWString(L"0"));
    i.InsertArray(i.GetNum(), Strings({L"e"}));
    EXPECT_EQ((std::vector<std::wstring>{L"0", L"a", L"b", L"c", L"d", L"e"}), Texts(i));
    i.SetAll(KWString(L"z"));
    // Runs to the capacity and not to the count: SetAll also overwrites the spare strings.
    for (int k = 0; k < i.GetCapacity(); ++k)
        EXPECT_EQ(L"z", Text(i.GetDataPtr()[k])) << k;
}

TEST(KWStringArray, OverlappingAppendWithinCapacity)
{
    KWStringArray a = Strings({L"a", L"b", L"c", L"d", L"e"}, 8);
    a.SetAtGrow(5, KWString(L"f"));
    a.Remove(3, -1); // count 3; d, e and f stay in the spare capacity
    // The source is slots 2 to 4 and the target slots 3 to 5. A plain forward copy would write c
    // over d before reading it and end in c, c, c. The capacity of 8 holds all six strings, so no
    // reallocation invalidates the source pointer.
    a.AppendValues(a.GetDataPtr() + 2, 3);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c", L"c", L"d", L"e"}), Texts(a));
}

TEST(KWStringArray, CopyRulesAndLazyStep)
{
    KWStringArray source = Strings({L"a", L"b", L"c"}, 6);
    source.Remove(2, 1); // "c" stays as a spare string
    source.Realloc(6, 9, false); // same capacity: the step is not recorded
    EXPECT_EQ(-1, source.GetGrowBy());
    source.Realloc(7, 9, false);
    EXPECT_EQ(9, source.GetGrowBy());
    source.Realloc(0, 11, false); // freeing does not record it either
    EXPECT_EQ(9, source.GetGrowBy());

    source = Strings({L"a", L"b", L"c"}, 6); // assignment keeps the target's step
    EXPECT_EQ(9, source.GetGrowBy());
    source.Remove(2, 1);
    // The copy constructor takes over capacity and contents but not the step: the source has 9,
    // the copy starts at -1.
    const KWStringArray copy(source);
    EXPECT_EQ(-1, copy.GetGrowBy());
    EXPECT_EQ(6, copy.GetCapacity());
    EXPECT_EQ(2, copy.GetNum());
    EXPECT_EQ(L"c", Text(copy.GetDataPtr()[2])); // the whole capacity is copied
    // Equality looks at the counted strings and ignores the growth step, which differs here. The
    // comparison respects case, so "B" is not "b".
    EXPECT_TRUE(copy == source);
    EXPECT_FALSE(copy == Strings({L"a", L"B"}));
    EXPECT_FALSE(copy == Strings({L"a"}));

    KWStringArray empty;
    // Assigning an empty array releases the buffer, leaving a null data pointer, while the
    // target's own step survives once more.
    source = empty;
    EXPECT_EQ(nullptr, source.GetDataPtr());
    EXPECT_EQ(9, source.GetGrowBy());
}

TEST(KWStringArray, SharedBufferOfStrings)
{
    // Must come from new[], since the owning array at the end of the test deletes it. The second
    // string is left null and shows up as such in the list below.
    KWString* buffer = new KWString[2];
    buffer[0] = L"x";
    {
        KWStringArray a;
        a.SetSharedDataPtr(buffer, 2);
        a.Add(KWString(L"y")); // copies into an owned buffer
        EXPECT_EQ((std::vector<std::wstring>{L"x", L"<null>", L"y"}), Texts(a));
    }
    // The shared array is gone by now, yet the buffer is still alive and "x" still in it: growing
    // copied the strings out instead of moving them, and the destructor left the borrowed block
    // alone.
    EXPECT_EQ(L"x", Text(buffer[0]));
    KWStringArray owner;
    owner.TakeDataPtr(buffer, 2); // deleted with the array
    EXPECT_EQ(2, owner.GetNum());
}

} // namespace
} // namespace kw_string_array_test
