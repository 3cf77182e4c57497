/*
 * Checks the KW helper functions for parsing, bounded wide-string copying, index conversion, sort
 * orders, rounding, hashing and date handling. Several tests push a table of cases through one
 * function and compare the returned flag as well as the output, because what a failed call leaves
 * behind differs between functions and callers may see it. Tests that look at log text hold a
 * LogCapture for their scope; it redirects the logger into a recorder and puts the old level and
 * destination back when it ends. The clock test changes the process-wide time zone for a moment
 * and has to restore it before it returns.
 */
#include "KWUtils.h"

#include "KWColor.h"
#include "KWIntArray.h"
#include "RecordingDestination.h"
#include "wvk/LogManager.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace kw_utils_test {
namespace {

// Records what one logger passes at a chosen level; restores the logger.
class LogCapture {
public:
    // The old level and destination are read in the initialiser list, before the body overwrites
    // them. Both are read through m_logger, so that member must stay declared ahead of them.
    LogCapture(const char* name, int level)
        : m_logger(wvk::LogManager::instance()->logger(name)), m_previousLevel(m_logger->level()),
          m_previousDestination(m_logger->destination()), m_recorder(new RecordingDestination)
    {
        m_logger->setLevel(level);
        m_logger->setDestination(m_recorder.p());
    }
    // Runs on an early return from a failed ASSERT too, so the next test finds the logger as it
    // was. The body executes before m_recorder is destroyed, so the logger has let go of the
    // recorder by then.
    ~LogCapture()
    {
        m_logger->setLevel(m_previousLevel);
        m_logger->setDestination(m_previousDestination.p());
    }
    std::vector<std::string> lines() { return m_recorder->lines(); }

private:
    wvk::Logger* m_logger;
    int m_previousLevel;
    wvk::ref<wvk::LogDestination> m_previousDestination;
    wvk::ref<RecordingDestination> m_recorder;
};

TEST(KWUtils, ParseNumbers)
{
    // A start value that none of the good inputs produces, so a parse that reports success without
    // writing is caught.
    KWint i = -1;
    EXPECT_TRUE(KWParseInt(KWString(L" 7 "), &i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(KWParseInt(KWString(L"12abc"), &i)) << "trailing text is ignored";
    EXPECT_EQ(i, 12);
    // Sentinel for the failing inputs: empty text, pure whitespace and text that starts with a
    // non-digit must return false and leave the 99 alone.
    i = 99;
    for (const wchar_t* bad : {L"", L" \t\r\n", L"x1"}) {
        EXPECT_FALSE(KWParseInt(KWString(bad), &i)) << bad;
        EXPECT_EQ(i, 99);
    }
    EXPECT_FALSE(KWParseInt(KWString(), &i));
    EXPECT_FALSE(KWParseInt(KWString(L"5"), nullptr));

    float f = 0.0f;
    EXPECT_TRUE(KWParseFloat(KWString(L"0.1"), &f));
    EXPECT_EQ(f, 0.1f);
    double d = 0.0;
    EXPECT_TRUE(KWParseDouble(KWString(L"2.5e1"), &d));
    EXPECT_EQ(d, 25.0);
    // 0.1 read as a float and widened gives about 0.10000000149, so the exact comparison below
    // fails if the value ever passes through single precision.
    EXPECT_TRUE(KWParseDouble(KWString(L"0.1"), &d));
    EXPECT_EQ(d, 0.1) << "read in double precision";
    EXPECT_FALSE(KWParseDouble(KWString(L"  "), &d));
}

TEST(KWUtils, ParseVector)
{
    KWVector v;
    EXPECT_TRUE(KWParseVector(KWString(L"1, 2 ,3"), &v, true));
    EXPECT_EQ(v, KWVector(1, 2, 3));
    EXPECT_TRUE(KWParseVector(KWString(L" 4 5.5 -6 "), &v, false));
    EXPECT_EQ(v, KWVector(4, 5.5, -6));

    // With commas required, "1 2 3" yields 1 for x and then stops at the missing comma. y keeps
    // its 9, so a caller that needs the old vector after a failure has to save it first.
    v = KWVector(9, 9, 9);
    EXPECT_FALSE(KWParseVector(KWString(L"1 2 3"), &v, true));
    EXPECT_EQ(v.x, 1.0) << "a partial parse has already written the first component";
    EXPECT_EQ(v.y, 9.0);
    EXPECT_FALSE(KWParseVector(KWString(L"1, 2"), &v, true));
    EXPECT_FALSE(KWParseVector(KWString(L""), &v, false));
}

TEST(KWUtils, ParseColor)
{
    struct Case {
        const wchar_t* text;
        bool commas;
        // With clamping, 300 becomes 255 and -5 becomes 0. Without it one component outside 0..255
        // rejects the whole colour.
        bool allowClamp;
        bool ok;
        KWColor3ub expected; // the colour after the call, starting from (1, 2, 3)
    };
    // Unlike KWParseVector, a failed colour parse writes nothing: "10, 20" has two readable
    // components, yet the colour stays (1, 2, 3). Text behind the third component is ignored, as
    // the "x" case shows.
    const Case cases[] = {
        {L"10, 20, 30", true, false, true, {10, 20, 30}},   {L" 10 20 30 x", false, false, true, {10, 20, 30}},
        {L"300, 20, -5", true, true, true, {255, 20, 0}},   {L"300, 20, -5", true, false, false, {1, 2, 3}},
        {L"255, 0, 255", true, false, true, {255, 0, 255}}, {L"10 20 30", true, true, false, {1, 2, 3}},
        {L"10, 20", true, true, false, {1, 2, 3}},          {L"  ", false, true, false, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        KWColor3ub colour(1, 2, 3);
        EXPECT_EQ(KWParseColor(KWString(c.text), &colour, c.commas, c.allowClamp), c.ok) << c.text;
        EXPECT_EQ(colour, c.expected) << c.text;
    }
}

// Copies the array into a vector, which gtest can compare and print. An array with no elements
// gives an empty vector.
std::vector<int> Values(const KWIntArray& a)
{
    return std::vector<int>(a.GetDataPtr(), a.GetDataPtr() + a.GetNum());
}

TEST(KWUtils, ParseIntList)
{
    struct Case {
        const wchar_t* text;
        bool ok;
        std::vector<int> values; // unchanged {99} on failure
    };
    // Ranges include both ends, and a value already present is dropped while the first-seen order
    // stays: "3,1-3,2" adds 3, then 1 and 2, and skips the repeats. A backward range such as "5-2"
    // succeeds with an empty result. An empty part ends the list successfully once a value has
    // been read, so "1,,3" gives just 1, but fails at the start. The last case ends at the largest
    // int, where a counter stepped once more would overflow.
    const Case cases[] = {
        {L"1,3,5-9", true, {1, 3, 5, 6, 7, 8, 9}},
        {L"3,1-3,2", true, {3, 1, 2}},
        {L"5-2", true, {}},
        {L"1,x", false, {99}},
        {L"1,,3", true, {1}},
        {L"1,3,", true, {1, 3}},
        {L" 4 , 2 - 3 ", true, {4, 2, 3}},
        {L"7", true, {7}},
        {L"-3", false, {99}},
        {L"2-", false, {99}},
        {L"2- ", false, {99}},
        {L"2-x", false, {99}},
        {L",1", false, {99}},
        {L"", false, {99}},
        {L" ", false, {99}},
        {L"2147483646-2147483647", true, {2147483646, 2147483647}},
    };
    for (const Case& c : cases) {
        // One element holding 99; success replaces it and failure must keep it.
        KWIntArray values(99);
        EXPECT_EQ(KWParseIntList(KWString(c.text), &values), c.ok) << c.text;
        EXPECT_EQ(Values(values), c.values) << c.text;
    }
    KWIntArray untouched(99);
    EXPECT_FALSE(KWParseIntList(KWString(), &untouched));
    EXPECT_FALSE(KWParseIntList(KWString(L"1"), nullptr));
}

TEST(KWUtils, ParseIntListRefusesHugeRanges)
{
    KWIntArray values(99);
    // A few characters must not be able to ask for gigabytes.
    EXPECT_FALSE(KWParseIntList(KWString(L"0-2147483647"), &values));
    EXPECT_EQ(Values(values), std::vector<int>{99});
    // The part "1-max" alone holds exactly the permitted number of values, so the extra "0" in
    // front takes the total one over. "0-max" goes over by one within a single range.
    const int max = KW_PARSE_INT_LIST_MAX_VALUES;
    EXPECT_FALSE(KWParseIntList(KWString(L"0,%d-%d", 1, max), &values)) << "the limit counts all parts";
    EXPECT_FALSE(KWParseIntList(KWString(L"%d-%d", 0, max), &values)) << "one past the limit";
    // The trailing 5 already lies in the range, so the count stays at 100000 and the last element
    // is the end of the range.
    EXPECT_TRUE(KWParseIntList(KWString(L"1-100000,5"), &values));
    EXPECT_EQ(values.GetNum(), 100000);
    EXPECT_EQ(values[99999], 100000);
}

TEST(KWUtils, SafeWideCopyCat)
{
    struct Case {
        const wchar_t* initial;
        const wchar_t* first;
        const wchar_t* second;
        // Counted in wide characters with the terminator included: size 4 leaves room for "abc",
        // and size 1 for the terminator alone.
        size_t size;
        // True starts from an empty buffer, false appends to what is there. With size 6, "zz" plus
        // "ab" plus "cdef" stops after five characters at "zzabc".
        bool copy;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"", L"abcdef", L"x", 4, true, L"abc"},    {L"zz", L"ab", L"cd", 8, true, L"abcd"},
        {L"zz", L"ab", L"cd", 8, false, L"zzabcd"}, {L"zz", L"ab", L"cdef", 6, false, L"zzabc"},
        {L"zz", nullptr, L"cd", 8, true, L"zzcd"}, // copy without a first text keeps the content
        {L"zz", L"ab", nullptr, 8, true, L"ab"},    {L"zzzzz", L"ab", L"cd", 4, false, L"zzz"}, // no room left at all
        {L"zz", L"ab", L"cd", 1, true, L""},
    };
    for (const Case& c : cases) {
        wchar_t buffer[16];
        // The fill makes missing terminators visible. For "abcd" in 8 elements the text ends at
        // index 4, yet element 7 still holds '#' unless the function clears it, and the last check
        // of the loop demands a zero there.
        std::wmemset(buffer, L'#', 16);
        std::wcscpy(buffer, c.initial);
        EXPECT_EQ(KWSafeWideCopyCat(buffer, c.first, c.second, c.size, c.copy), buffer);
        EXPECT_EQ(std::wstring(buffer), c.expected) << c.initial << " size " << c.size;
        EXPECT_EQ(buffer[c.size - 1], L'\0');
    }

    // With size 0 there is no room even for a terminator, so the buffer may not be written at all;
    // the pointer still comes back.
    wchar_t untouched[4] = {L'a', L'b', L'c', L'd'};
    EXPECT_EQ(KWSafeWideCopyCat(untouched, L"x", L"y", 0, true), untouched);
    EXPECT_EQ(untouched[0], L'a');
    EXPECT_EQ(KWSafeWideCopyCat(nullptr, L"x", L"y", 4, true), nullptr);

    // Old content that was never terminated is cut to the buffer.
    wchar_t unterminated[4] = {L'a', L'b', L'c', L'd'};
    KWSafeWideCopyCat(unterminated, L"x", nullptr, 4, false);
    EXPECT_EQ(std::wstring(unterminated), L"abc");
}

TEST(KWUtils, StripNewlines)
{
    // Newlines turn into terminators, so the text reads "one" afterwards. The result is the length
    // before the change, 8, and not the 3 characters that remain readable.
    wchar_t text[] = L"one\ntwo\n";
    EXPECT_EQ(KWStripNewlines(text), 8u);
    EXPECT_EQ(std::wstring(text), L"one");
    EXPECT_EQ(text[7], L'\0');
    EXPECT_EQ(KWStripNewlines(nullptr), 0u);
}

TEST(KWUtils, OneToZeroBased)
{
    // Level 4 is the level the message is logged at, as the "4:" in front of the expected line
    // shows.
    LogCapture log("qen.wvk.unstruct", 4);
    // The 0 at position 2 turns into -1, is written back, and stops the loop. The array is then
    // half converted: the first two entries are zero-based and the 5 is still one-based, so it
    // can't be passed in again as it is. "Node : 2" in the log is the array position.
    KWint values[] = {1, 2, 0, 5};
    EXPECT_FALSE(KWArrayOneToZeroBased(values, 4));
    EXPECT_EQ(values[0], 0);
    EXPECT_EQ(values[1], 1);
    EXPECT_EQ(values[2], -1);
    EXPECT_EQ(values[3], 5) << "values behind the bad one are not touched";
    EXPECT_EQ(log.lines(), std::vector<std::string>{"4:qen.wvk.unstruct:Index below zero : -1. Node : 2"});

    KWint good[] = {1, 10, INT_MAX};
    EXPECT_TRUE(KWArrayOneToZeroBased(good, 3));
    EXPECT_EQ(good[1], 9);
    EXPECT_EQ(good[2], INT_MAX - 1);
    // An empty array counts as converted, whereas a negative count or a null array is an error.
    EXPECT_TRUE(KWArrayOneToZeroBased(good, 0));
    EXPECT_FALSE(KWArrayOneToZeroBased(good, -1));
    EXPECT_FALSE(KWArrayOneToZeroBased(nullptr, 3));

    // The smallest int must not overflow on the way down.
    KWint lowest[] = {INT_MIN};
    EXPECT_FALSE(KWArrayOneToZeroBased(lowest, 1));
    EXPECT_EQ(lowest[0], INT_MIN);
}

TEST(KWUtils, OneToZeroBasedLogsOnlyAtDebugLevel)
{
    // One level lower the bad index still makes the call fail, but the message is held back.
    LogCapture log("qen.wvk.unstruct", 3);
    KWint values[] = {0};
    EXPECT_FALSE(KWArrayOneToZeroBased(values, 1));
    EXPECT_TRUE(log.lines().empty());
}

TEST(KWUtils, ConvertIDsToIndices)
{
    LogCapture log("qen.wvk.unstruct", 4);
    const KWint ids[] = {10, 30, 20};
    // Positions in ids by ascending id: 10 at 0, 20 at 2, 30 at 1. Converting 20 gives 2, its
    // position in ids, and not 1, its rank.
    const KWint order[] = {0, 2, 1};
    KWint values[] = {20, 10};
    EXPECT_TRUE(KWConvertIDsToIndices(ids, order, 3, values, 2));
    EXPECT_EQ(values[0], 2);
    EXPECT_EQ(values[1], 0);
    EXPECT_TRUE(log.lines().empty());

    // 30 becomes 1, then the unknown 40 stops the loop. 40 and the 10 behind it keep their ids,
    // which leaves indices and ids mixed in one array.
    KWint some[] = {30, 40, 10};
    EXPECT_FALSE(KWConvertIDsToIndices(ids, order, 3, some, 3));
    EXPECT_EQ(some[0], 1) << "converted before the unknown id";
    EXPECT_EQ(some[1], 40);
    EXPECT_EQ(some[2], 10);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "4:qen.wvk.unstruct:Refers to node with user defined ID = 40. No such ID exists."});

    // Empty input is a failure here, unlike in KWArrayOneToZeroBased.
    EXPECT_FALSE(KWConvertIDsToIndices(nullptr, order, 3, values, 2));
    EXPECT_FALSE(KWConvertIDsToIndices(ids, nullptr, 3, values, 2));
    EXPECT_FALSE(KWConvertIDsToIndices(ids, order, 3, nullptr, 2));
    EXPECT_FALSE(KWConvertIDsToIndices(ids, order, 0, values, 2));
    EXPECT_FALSE(KWConvertIDsToIndices(ids, order, 3, values, 0));
}

TEST(KWUtils, MakeSortOrder)
{
    const int sorted[] = {1, 1, 4, 9};
    // The 7s are no valid position among four keys, so an entry that was not written shows up.
    int order[4] = {7, 7, 7, 7};
    EXPECT_TRUE(KWMakeSortOrder(sorted, order, 4));
    EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{0, 1, 2, 3}));

    // The result lists positions, smallest key first: keys[3] is 5, keys[1] is 10, keys[2] is 20
    // and keys[0] is 30.
    const int keys[] = {30, 10, 20, 5};
    EXPECT_TRUE(KWMakeSortOrder(keys, order, 4));
    EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{3, 1, 2, 0}));

    EXPECT_FALSE(KWMakeSortOrder(nullptr, order, 4));
    EXPECT_FALSE(KWMakeSortOrder(keys, nullptr, 4));
    EXPECT_FALSE(KWMakeSortOrder(keys, order, 0));
}

// Rounds up to the next 1, 2 or 5 times a power of ten: 12 gives 20, 101 gives 200, 7 gives 10.
// Zero, negative and tiny values give 0.
TEST(KWUtils, NiceNumber)
{
    struct Case {
        float value;
        float nice;
    };
    const Case cases[] = {
        {0.0f, 0.0f},
        {-3.0f, 0.0f},
        {1e-31f, 0.0f},
        {1.0f, 1.0f},
        {1.5f, 2.0f},
        {4.0f, 5.0f},
        {7.0f, 10.0f},
        {0.7f, 1.0f},
        {3.0f, 5.0f},
        {12.0f, 20.0f},
        {100.0f, 100.0f},
        {101.0f, 200.0f},
        // Float inputs that are exactly 1, 2 or 5 times a power of ten stay.
        {0.1f, 0.1f},
        {0.2f, 0.2f},
        {0.5f, 0.5f},
        {0.05f, 0.05f},
        {2e-5f, 2e-5f},
    };
    // The comparison is exact on purpose. 0.1f is slightly larger than one tenth, so rounding up
    // without some tolerance would push it to 0.2.
    for (const Case& c : cases)
        EXPECT_EQ(KWNiceNumber(c.value), c.nice) << c.value;
    // NaN fails every ordered comparison, so a plain "less than the minimum" test would let it
    // through.
    EXPECT_EQ(KWNiceNumber(std::nanf("")), 0.0f);
}

TEST(KWUtils, NumDigitsAndBoolEquals)
{
    // Zero counts as having no digits, which matters to a caller that sizes text by this number.
    EXPECT_EQ(KWNumDigits(0), 0);
    EXPECT_EQ(KWNumDigits(9), 1);
    EXPECT_EQ(KWNumDigits(10), 2);
    EXPECT_EQ(KWNumDigits(4294967295u), 10);

    EXPECT_TRUE(KWBoolEquals(0, 0));
    // Compares truth values and not numbers: 3 and -7 are both non-zero and so equal.
    EXPECT_TRUE(KWBoolEquals(3, -7));
    EXPECT_FALSE(KWBoolEquals(0, 1));
    EXPECT_FALSE(KWBoolEquals(INT_MIN, 0));
}

TEST(KWUtils, RsHashWrapsIn32Bits)
{
    EXPECT_EQ(KWHashInts(nullptr, 0), 0u);
    const unsigned int five = 5;
    EXPECT_EQ(KWHashInts(&five, 1), 5u);
    EXPECT_EQ(KWHashInts(&five, 0), 0u);
    const unsigned int oneTwo[] = {1, 2};
    // The first round gives 1. The multiplier then becomes 63689 * 378551 modulo 2^32 =
    // 2634698159, and adding 2 gives the expected value.
    EXPECT_EQ(KWHashInts(oneTwo, 2), 2634698161u);

    // Independent 64-bit reference, reduced modulo 2^32 at every step.
    const unsigned int big[] = {0xFFFFFFFFu, 0x80000000u, 12345u, 0xDEADBEEFu};
    // Both factors stay below 2^32 after each reduction, so the product plus v still fits in 64
    // bits and the reference itself never wraps.
    uint64_t h = 0, a = 63689;
    for (unsigned int v : big) {
        h = (h * a + v) % 4294967296ull;
        a = (a * 378551ull) % 4294967296ull;
    }
    EXPECT_EQ(KWHashInts(big, 4), static_cast<unsigned int>(h));

    EXPECT_EQ(KWHashString(KWString()), 0u);
    EXPECT_EQ(KWHashString(KWString(L"")), 0u);
    const unsigned int ab[] = {L'a', L'b'};
    EXPECT_EQ(KWHashString(KWString(L"ab")), KWHashInts(ab, 2));
}

TEST(KWUtils, ByteOrder)
{
    // Holds on little-endian machines; on a big-endian one this test fails by design of its
    // expectations.
    EXPECT_FALSE(KWIsBigEndian());
    EXPECT_TRUE(KWIsLittleEndian());
}

TEST(KWUtils, DateTimeFormatAndCompare)
{
    const KWDateTime t{2026, 12, 12, 15, 4, 5, 0};
    EXPECT_EQ(std::wstring(KWDateTimeToString(t).GetWideChars()), L"2026-12-12T15:04:05");
    // The 42 in the sub-second field does not appear in the text, and one-digit fields are padded
    // to two.
    const KWDateTime early{2026, 1, 5, 9, 3, 7, 42};
    EXPECT_EQ(std::wstring(KWDateTimeToString(early).GetWideChars()), L"2026-01-05T09:03:07");

    EXPECT_EQ(KWCompareDateTime(t, t), 0);
    const KWDateTime laterYear{2027, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(KWCompareDateTime(t, laterYear), -1) << "year before month";
    EXPECT_EQ(KWCompareDateTime(laterYear, t), 1);
    KWDateTime sub = t;
    sub.m_subSecond = 1;
    EXPECT_EQ(KWCompareDateTime(sub, t), 1);
    // 15:03:59 against 15:04:05: the smaller minute decides although the second is larger.
    KWDateTime minute = t;
    minute.m_minute = 3;
    minute.m_second = 59;
    EXPECT_EQ(KWCompareDateTime(minute, t), -1);
}

TEST(KWUtils, CurrentDateTimeInUtcAndLocalTime)
{
    // Reading the clock before and after brackets the call, so the check holds even when a second
    // passes in between.
    const std::time_t before = std::time(nullptr);
    KWDateTime utc{};
    // A non-zero start value proves that the function writes the sub-second field.
    utc.m_subSecond = 77;
    KWGetCurrentDateTime(&utc, false);
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(utc.m_subSecond, 0);

    // Back to seconds since the epoch with timegm, which reads UTC fields.
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0.
    fields.tm_year = utc.m_year - 1900;
    fields.tm_mon = utc.m_month - 1;
    fields.tm_mday = utc.m_day;
    fields.tm_hour = utc.m_hour;
    fields.tm_min = utc.m_minute;
    fields.tm_sec = utc.m_second;
    const std::time_t back = timegm(&fields);
    EXPECT_GE(back, before);
    EXPECT_LE(back, after);

    // Local time with a fixed zone: five hours behind UTC, no summer time.
    const char* oldTz = std::getenv("TZ");
    // Copied at once, because the setenv below may invalidate the text getenv returned.
    const std::string saved = oldTz ? oldTz : "";
    // In a POSIX zone string the number is what must be added to local time to reach UTC, so 5
    // lies behind UTC. tzset makes the change take effect.
    setenv("TZ", "XST5", 1);
    tzset();
    KWDateTime local{};
    KWGetCurrentDateTime(&local, true);
    KWDateTime utc2{};
    KWGetCurrentDateTime(&utc2, false);
    // A variable that was unset must be removed again, since an empty TZ is not the same as none.
    if (oldTz)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // Adding 24 covers UTC being past midnight already: 2 - 21 + 24 = 5.
    const int diff = (utc2.m_hour - local.m_hour + 24) % 24;
    // A second boundary between the two calls could tick the hour over.
    EXPECT_TRUE(diff == 5 || (utc2.m_minute == 0 && utc2.m_second == 0)) << diff;

    KWGetCurrentDateTime(nullptr, true); // nothing to fill, no crash
}

} // namespace
} // namespace kw_utils_test
