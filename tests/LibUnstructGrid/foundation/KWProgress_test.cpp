/*
 * Checks the progress object and the free functions through which working code reports percentages
 * and messages and asks about cancellation. RecordingProgress overrides the virtual methods and
 * keeps what arrives, so the tests see values after they have been mapped into the current range.
 * Ranges nest: a push returns the range it replaces, and the caller hands that back to the
 * matching pop, innermost first. The functions also accept a null object, so the same code can run
 * without a progress display.
 */
#include "KWProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw_progress_test {
namespace {

// Keeps values and messages in the order they arrive. The public flag lets a test cancel between
// two reports, and the counter shows how often the flag was asked for.
class RecordingProgress : public KWProgress {
public:
    void SetProgress(int value) override { values.push_back(value); }
    bool IsCancelled() override
    {
        ++cancelQueries;
        return cancelled;
    }
    void SetMessage(const KWString& text) override
    {
        messages.push_back(text.IsNull() ? std::wstring(L"<null>") : std::wstring(text.GetWideChars()));
    }

    std::vector<int> values;
    std::vector<std::wstring> messages;
    bool cancelled = false;
    int cancelQueries = 0;
};

TEST(KWProgress, DefaultsDoNothing)
{
    KWProgress progress;
    EXPECT_EQ(progress.GetRange(), KWIntRange(0, 100));
    EXPECT_EQ(progress.GetDepth(), 0);
    EXPECT_FALSE(progress.IsCancelled());
    EXPECT_FALSE(KWProgressUpdate(&progress, 10));
    KWProgressMessage(&progress, KWString(L"x"));
    EXPECT_EQ(progress.ToAbsolute(250), 250);
}

TEST(KWProgress, PercentInTheFullRangeIsPassedThrough)
{
    RecordingProgress progress;
    KWProgressSetPercent(&progress, 37);
    // Values outside 0..100 are not clamped, so an implementation of SetProgress has to expect
    // them.
    KWProgressSetPercent(&progress, -5);
    KWProgressSetPercent(&progress, 150);
    EXPECT_EQ(progress.values, (std::vector<int>{37, -5, 150}));
}

TEST(KWProgress, NestedRangesMapInSinglePrecision)
{
    RecordingProgress progress;
    // The returned range has to be kept for the matching pop. The depth counts the pushes still
    // open.
    const KWIntRange outer = KWProgressPushRange(&progress, 20, 60);
    EXPECT_EQ(outer, KWIntRange(0, 100));
    EXPECT_EQ(progress.GetRange(), KWIntRange(20, 60));
    EXPECT_EQ(progress.GetDepth(), 1);
    struct Case {
        int percent;
        int absolute;
    };
    // 33: 0.33 * 40 + 0.5 = 13.7, truncated to 13. Outside 0..100 the same
    // formula applies, and truncation goes towards zero (-10: -3.5 -> -3).
    const Case cases[] = {{50, 40}, {0, 20}, {100, 60}, {33, 33}, {1, 20}, {2, 21}, {150, 80}, {-10, 17}, {-50, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(progress.ToAbsolute(c.percent), c.absolute) << c.percent;

    // The bounds are percentages of the current range, not absolute values: 50..100 within 20..60
    // is 40..60. A report of 50 percent then arrives as 40 + 0.5 * 20 = 50.
    const KWIntRange middle = KWProgressPushRange(&progress, KWIntRange(50, 100));
    EXPECT_EQ(middle, KWIntRange(20, 60));
    EXPECT_EQ(progress.GetRange(), KWIntRange(40, 60));
    EXPECT_EQ(progress.GetDepth(), 2);
    KWProgressSetPercent(&progress, 50);
    EXPECT_EQ(progress.values.back(), 50);

    KWProgressPopRange(&progress, middle);
    EXPECT_EQ(progress.GetRange(), KWIntRange(20, 60));
    EXPECT_EQ(progress.GetDepth(), 1);
    KWProgressPopRange(&progress, outer);
    EXPECT_EQ(progress.GetRange(), KWIntRange(0, 100));
    EXPECT_EQ(progress.GetDepth(), 0);

    // Where single and double precision part: 29% of 50 is 15 in single
    // precision (14 in double), 53% is 26 (27 in double).
    KWProgressPushRange(&progress, 0, 50);
    EXPECT_EQ(progress.ToAbsolute(29), 15);
    EXPECT_EQ(progress.ToAbsolute(53), 26);
}

// Far outside 0..100 the mapped value saturates instead of wrapping.
TEST(KWProgress, FarOutPercentagesSaturate)
{
    KWProgress progress;
    KWProgressPushRange(&progress, 0, 2000000000);
    EXPECT_EQ(progress.ToAbsolute(50), 1000000000);
    // 1000 percent of 2000000000 is 20000000000, beyond a 32-bit int, so the largest value comes
    // back. The smallest one is written as a difference because 2147483648 does not fit into an
    // int.
    EXPECT_EQ(progress.ToAbsolute(1000), 2147483647);
    EXPECT_EQ(progress.ToAbsolute(-1000), -2147483647 - 1);
}

TEST(KWProgress, SetCount)
{
    RecordingProgress progress;
    // The arguments are position and total, and the percentage is cut, not rounded: 2 of 3 gives
    // 66. A total of 0, which cannot be divided by, and a negative position both report 100.
    KWProgressSetCount(&progress, 3, 4);
    KWProgressSetCount(&progress, 5, 0);
    KWProgressSetCount(&progress, -1, 10);
    KWProgressSetCount(&progress, 2, 3);
    // Large counts do not overflow the product.
    KWProgressSetCount(&progress, 30000000, 40000000);
    EXPECT_EQ(progress.values, (std::vector<int>{75, 100, 100, 66, 75}));
}

TEST(KWProgress, UpdateStopsWhenCancelled)
{
    RecordingProgress progress;
    EXPECT_FALSE(KWProgressUpdate(&progress, 10));
    EXPECT_FALSE(KWProgressIsCancelled(&progress));
    progress.cancelled = true;
    // True means stop. The value 20 is not reported once the flag is set, so only the 10 is on
    // record.
    EXPECT_TRUE(KWProgressUpdate(&progress, 20));
    EXPECT_TRUE(KWProgressIsCancelled(&progress));
    EXPECT_EQ(progress.values, (std::vector<int>{10}));
    // Two updates and two direct queries ran, and one question per call makes four.
    EXPECT_EQ(progress.cancelQueries, 4);
}

TEST(KWProgress, Messages)
{
    RecordingProgress progress;
    // The KWString overload takes its text literally, so a single percent sign survives. The
    // wide-character overload reads a printf-style format, where %% stands for one sign even
    // without arguments.
    KWProgressMessage(&progress, KWString(L"100% done"));
    KWProgressMessage(&progress, L"Reading %ls: %d of %d", L"nodes", 3, 7);
    KWProgressMessage(&progress, L"50%% plain");
    // Formatted text is cut to 3999 characters, but the message still arrives.
    const std::wstring longText(5000, L'a');
    KWProgressMessage(&progress, L"%ls", longText.c_str());
    ASSERT_EQ(progress.messages.size(), 4u);
    EXPECT_EQ(progress.messages[0], L"100% done");
    EXPECT_EQ(progress.messages[1], L"Reading nodes: 3 of 7");
    EXPECT_EQ(progress.messages[2], L"50% plain");
    EXPECT_EQ(progress.messages[3], std::wstring(3999, L'a'));
}

TEST(KWProgress, NullObjectIsANoOp)
{
    KWProgressSetPercent(nullptr, 10);
    KWProgressSetCount(nullptr, 1, 2);
    EXPECT_FALSE(KWProgressIsCancelled(nullptr));
    EXPECT_FALSE(KWProgressUpdate(nullptr, 10));
    KWProgressMessage(nullptr, L"%d", 1);
    KWProgressMessage(nullptr, KWString(L"x"));
    // Without an object a push returns the full range, a valid value to hand to the pop, so
    // callers need no null check around the pair.
    EXPECT_EQ(KWProgressPushRange(nullptr, 10, 20), KWIntRange(0, 100));
    EXPECT_EQ(KWProgressPushRange(nullptr, KWIntRange(10, 20)), KWIntRange(0, 100));
    KWProgressPopRange(nullptr, KWIntRange(5, 6));
}

} // namespace
} // namespace kw_progress_test
