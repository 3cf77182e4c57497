/*
 * Checks the exact text that the trace and timing helpers write to standard error, and that the
 * multi-core switch stays off. The output tests start a capture, make their calls and then read
 * the capture back, which also ends it. Timers live in inner scopes that close before the read, so
 * anything written on destruction would be seen as well.
 */
#include "wvk/DebugTimer.h"
#include "wvk/TBBControl.h"
#include "wvk/Trace.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace debug_timer_test {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST(Trace, Lines) {
    CaptureStderr();
    // The single character U+00E9 must come out as the two UTF-8 bytes C3 A9.
    wvk::Trace::show(wvk::String(L"caf\u00e9"));
    wvk::Trace::show("%s=%d", "n", 7);
    // An empty message drops the ": msg: " part as well, leaving just the file and line.
    wvk::Trace::showFileLineNumber("input.txt", 12, "");
    wvk::Trace::showFileLineNumber("input.txt", 12, "x");
    // The flag decides whether a newline follows, so these two calls share the line "ab".
    wvk::Trace::write("a", false);
    wvk::Trace::write("b", true);
    EXPECT_EQ(GetCapturedStderr(), "caf\xc3\xa9\nn=7\ninput.txt(12)\ninput.txt(12): msg: x\nab\n");
}

TEST(Trace, FormattingIsBounded) {
    const std::string longText(10000, 'q');
    CaptureStderr();
    wvk::Trace::show("%s", longText.c_str());
    const std::string out = GetCapturedStderr();
    ASSERT_GT(out.size(), 1000u);
    EXPECT_LT(out.size(), 5000u);
    EXPECT_EQ(out.back(), '\n');
    // The first character that is not q must be the last one, so the cut text holds nothing but q
    // before its newline.
    EXPECT_EQ(out.find_first_not_of('q'), out.size() - 1);
}

TEST(DebugTimer, NumberedLines) {
    CaptureStderr();
    {
        // A null title leaves out the "Load: " part, and numbering belongs to each timer, so the
        // next one starts from 0 again.
        wvk::DebugTimer timer(nullptr, 0);
        timer.echoMessage("n=%d", 3);
        timer.reportTime(nullptr);
    }
    {
        wvk::DebugTimer timer("Load", 0);
        timer.restart("begin");
        timer.reportLapTimeMS("lap");
        timer.reportTime("done");
        timer.reportTimeMS(nullptr);
        timer.reportLapTime("lap");
        // With a null message restart prints nothing and does not reset the numbering: the line
        // after it is number 5.
        timer.restart(nullptr);
        timer.echoMessage("%s", "end");
    }
    const std::string out = GetCapturedStderr();
    const std::regex expected("0: n=3\n"
                              "1: [0-9]+\\.[0-9]{6} sec\n"
                              "0: Load: begin\n"
                              "1: Load: lap: [0-9]+\\.[0-9]{3} ms\n"
                              "2: Load: done: [0-9]+\\.[0-9]{6} sec\n"
                              "3: Load: [0-9]+\\.[0-9]{3} ms\n"
                              "4: Load: lap: [0-9]+\\.[0-9]{6} sec\n"
                              "5: Load: end\n");
    // regex_match has to cover the whole text, so an extra or missing line fails too.
    EXPECT_TRUE(std::regex_match(out, expected)) << out;
}

TEST(DebugTimer, DisabledWritesNothing) {
    CaptureStderr();
    {
        wvk::DebugTimer timer("Load", 1);
        timer.restart("begin");
        timer.echoMessage("n=%d", 3);
        timer.reportTime("a");
        timer.reportTimeMS("b");
        timer.reportLapTime("c");
        timer.reportLapTimeMS("d");
    }
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(TBBControl, AlwaysOff) {
    EXPECT_FALSE(wvk::TBBControl::isEnabled());
    wvk::TBBControl::enable();
    EXPECT_FALSE(wvk::TBBControl::isEnabled());
    EXPECT_EQ(wvk::TBBControl::versionString(), wvk::String("Version built without multi-core support (Intel TBB)"));
}

} // namespace
} // namespace debug_timer_test
