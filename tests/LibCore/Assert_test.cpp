/*
 * Takes the assertion macros and the report routine behind them through their modes: 0 logs and
 * goes on, 1 prints and aborts, 3 throws std::logic_error. Tests that have to survive a failed
 * assertion keep an AssertRecorder on the stack, which collects the logged texts and restores mode
 * 1 at the end. Death tests run the failing statement in a child process, so a mode set inside
 * that statement does not reach the parent.
 */
#include "wvk/Assert.h"
#include "wvk/Object.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace assert_test {
namespace {

TEST(Assert, ReportModes) {
    // This has to come before the recorder, whose constructor sets a mode itself.
    EXPECT_EQ(wvk::Assert::reportMode(), 1);
    AssertRecorder restore(1);
    wvk::Assert::setReportMode(2);
    EXPECT_EQ(wvk::Assert::reportMode(), 1);
    wvk::Assert::setReportMode(0);
    EXPECT_EQ(wvk::Assert::reportMode(), 0);
    wvk::Assert::setReportMode(2);
    // Coming from 0, the answer 1 shows that mode 2 is turned into mode 1; were it ignored, the
    // mode would still be 0.
    EXPECT_EQ(wvk::Assert::reportMode(), 1);
}

TEST(Assert, ContinueModeOnlyLogs) {
    AssertRecorder rec(0);
    int reached = 0;
    // reached is 0 here, so the check fails and is logged; execution goes on, the increment makes
    // it 1, and the next check fails in turn.
    WVK_ASSERT(reached > 1);
    ++reached;
    WVK_ASSERT_MSG(reached == 0, "boom");
    WVK_ASSERT_TEXT(false, "custom text");
    WVK_FAIL_MSG("only message");
    wvk::Assert::reportFailedAssert("f.cpp", 1, nullptr, nullptr);
    WVK_ASSERT(reached == 1); // passes: not reported
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(AssertRecorder::texts(), (std::vector<std::string>{
                                           "ASSERT:  (reached > 1)",
                                           "ASSERT:  (reached == 0) 'boom'",
                                           "ASSERT:  (custom text)",
                                           "ASSERT:  'only message'",
                                           "ASSERT: ",
                                       }));
}

TEST(Assert, ThrowModeTexts) {
    AssertRecorder rec(3);
    struct Case {
        const char* file;
        int line;
        const char* expr;
        const char* msg;
        const char* text;
    };
    const Case cases[] = {
        {"a/b.cpp", 7, "x > 0", "bad x", "bad x\n\nAssertion: x > 0\n\nFile: a/b.cpp\nLine: 7"},
        {"a/b.cpp", 7, "x > 0", nullptr, "\n\nAssertion: x > 0\n\nFile: a/b.cpp\nLine: 7"},
        {"b.cpp", 0, nullptr, "only", "only\n\nFile: b.cpp\nLine: 0"},
        {nullptr, -1, "e", nullptr, "\n\nAssertion: e\n\nFile: \nLine: "},
        {nullptr, -1, nullptr, nullptr, "\n\nFile: \nLine: "},
    };
    for (const Case& c : cases) {
        try {
            wvk::Assert::reportFailedAssert(c.file, c.line, c.expr, c.msg);
            ADD_FAILURE() << "no exception for " << c.text;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    EXPECT_THROW(WVK_ASSERT(1 + 1 == 3), std::logic_error);
}

using AssertDeathTest = ::testing::Test;

TEST(AssertDeathTest, ConsoleModePrintsAndAborts) {
    EXPECT_DEATH(wvk::Assert::reportFailedAssert("dir/f.cpp", 12, "x > 1", "boom"),
                 "Assertion failed: \\(x > 1\\) 'boom', file dir/f.cpp, line 12\n");
    EXPECT_DEATH(wvk::Assert::reportFailedAssert("f.cpp", 3, "ok", nullptr),
                 "Assertion failed: \\(ok\\), file f.cpp, line 3\n");
    // Unlike the thrown text, the printed line shows -1 as a number.
    EXPECT_DEATH(wvk::Assert::reportFailedAssert("f.cpp", -1, nullptr, "m"),
                 "Assertion failed: 'm', file f.cpp, line -1\n");
    EXPECT_DEATH(wvk::Assert::reportFailedAssert("f.cpp", 4, nullptr, nullptr),
                 "Assertion failed: file f.cpp, line 4\n");
}

TEST(AssertDeathTest, ConsoleHandlerComesBackAfterModeChange) {
    wvk::Assert::setReportMode(3);
    // Mode 2 ends up as mode 1, so the parent process is back in the default mode and later tests
    // need no clean-up.
    wvk::Assert::setReportMode(2);
    EXPECT_DEATH(WVK_ASSERT_MSG(false, "again"), "Assertion failed: \\(false\\) 'again', file .*Assert_test.cpp");
}

struct Counted : wvk::Object {};

TEST(AssertDeathTest, ObjectDeletedWhileReferenced) {
    EXPECT_DEATH(
        {
            Counted* c = new Counted;
            c->addRef();
            delete c;
        },
        "Assertion failed: \\(m_refCount == 0\\), file ");
    // Throwing cannot leave a destructor: the process terminates.
    EXPECT_DEATH(
        {
            wvk::Assert::setReportMode(3);
            Counted* c = new Counted;
            c->addRef();
            delete c;
        },
        "");
}

TEST(Assert, ObjectDeletedWhileReferencedContinues) {
    AssertRecorder rec(0);
    Counted* c = new Counted;
    c->addRef();
    delete c;
    // The destructor's check fails with one reference left, yet mode 0 lets the deletion finish.
    // take() strips "ASSERT:  (" and the closing bracket, which leaves the bare expression.
    EXPECT_EQ(rec.take(), std::vector<std::string>{"m_refCount == 0"});
}

} // namespace
} // namespace assert_test
