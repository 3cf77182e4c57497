/*
 * Checks what a failed assertion leaves on the standard error stream when its text goes through
 * the real log manager instead of a recording sink. The fixture drops the manager instance before
 * and after a test and puts mode 1 back, so a level or mode set in one test does not reach the
 * next. In these tests mode 0 logs and returns, mode 3 logs and throws, and the default mode logs,
 * prints and dies.
 */
#include "wvk/Assert.h"
#include "wvk/LogManager.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace assert_logging_test {
namespace {

// The report routine logs before it acts on the mode; with the default
// logging set-up the log line comes out first on the standard error stream.
class AssertLoggingTest : public ::testing::Test {
protected:
    void SetUp() override { wvk::LogManager::shutdownInstance(); }
    void TearDown() override {
        wvk::Assert::setReportMode(1);
        wvk::LogManager::shutdownInstance();
    }
};

using AssertLoggingDeathTest = AssertLoggingTest;

TEST_F(AssertLoggingDeathTest, DefaultSetUpLogsBeforeThePrintedLine) {
    const int x = 2;
    // The pattern is anchored at both ends, so extra output or a swapped order fails. The log line
    // has the bare file name, while the printed line may carry a directory in front of it.
    EXPECT_DEATH(WVK_ASSERT(x == 1),
                 "^ERROR: ASSERT:  \\(x == 1\\)\n"
                 "        -file: AssertLogging_test\\.cpp\\([0-9]+\\)\n"
                 "Assertion failed: \\(x == 1\\), file [^\n]*AssertLogging_test\\.cpp, line [0-9]+\n$");
}

TEST_F(AssertLoggingTest, ContinueModeOnlyLogs) {
    wvk::Assert::setReportMode(0);
    ::testing::internal::CaptureStderr();
    wvk::Assert::reportFailedAssert("/x/y/z.cpp", 5, "a", "b");
    // With no file, expression or message the "-file:" line is left out as well.
    wvk::Assert::reportFailedAssert(nullptr, -1, nullptr, nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: ASSERT:  (a) 'b'\n        -file: z.cpp(5)\n"
                                                        "ERROR: ASSERT: \n");
}

TEST_F(AssertLoggingTest, ThrowModeLogsBeforeThrowing) {
    wvk::Assert::setReportMode(3);
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(wvk::Assert::reportFailedAssert("z.cpp", 9, nullptr, "m"), std::logic_error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: ASSERT:  'm'\n        -file: z.cpp(9)\n");
}

TEST_F(AssertLoggingTest, LoggerLevelDecidesWhetherTheTextShows) {
    wvk::Assert::setReportMode(0);
    wvk::LogManager::instance()->logger("qen.wvk")->setLevel(0);
    ::testing::internal::CaptureStderr();
    wvk::Assert::reportFailedAssert("z.cpp", 9, "hidden", nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace assert_logging_test
