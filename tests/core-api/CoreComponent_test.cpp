/*
 * Checks start-up of the core library: how the chosen assert action maps to the framework's report
 * mode, and that a process can be initialized just once. Cases that need no start-up run in the
 * test process itself. The others run in child processes, because a start-up cannot be undone, and
 * they pass their result back through the exit code and the text on standard error.
 */
#include "qen/AssertHelper.h"
#include "qen/CoreComponent.h"

#include "wvk/Assert.h"
#include "wvk/LogManager.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace core_component_test {
namespace {

using Action = qen::InitializationOptions::FailedAssertAction;

TEST(InitializationOptions, ActionsRoundTripAndCopy) {
    qen::InitializationOptions options;
    EXPECT_EQ(options.failedAssertAction(), qen::InitializationOptions::SHOW_CONSOLE_MESSAGE_AND_ABORT);
    // The loop ends with 3 stored, which is the value that the copies below are expected to keep
    // after the original changes.
    for (int a = 0; a <= 3; ++a) {
        options.setFailedAssertAction(static_cast<Action>(a));
        EXPECT_EQ(options.failedAssertAction(), a);
    }
    const qen::InitializationOptions copy = options;
    qen::InitializationOptions assigned;
    assigned = copy;
    options.setFailedAssertAction(qen::InitializationOptions::CONTINUE);
    EXPECT_EQ(copy.failedAssertAction(), qen::InitializationOptions::SHOW_MESSAGE_AND_ABORT);
    EXPECT_EQ(assigned.failedAssertAction(), qen::InitializationOptions::SHOW_MESSAGE_AND_ABORT);
}

TEST(InitializationOptions, UnknownActionIsReportedAndStoredAsContinue) {
    // Mode 0 reports and carries on, so both bad values, 7 and -1, reach the fallback, each with a
    // report of its own.
    AssertRecorder rec(0);
    qen::InitializationOptions options;
    options.setFailedAssertAction(static_cast<Action>(7));
    EXPECT_EQ(options.failedAssertAction(), qen::InitializationOptions::CONTINUE);
    options.setFailedAssertAction(static_cast<Action>(-1));
    EXPECT_EQ(rec.take(),
              (std::vector<std::string>{"ASSERT:  'Unhandled initialization options failed assert action'",
                                        "ASSERT:  'Unhandled initialization options failed assert action'"}));
}

TEST(CoreComponent, Version) {
    // The number packs the version one byte per part: 3 * 65536 + 11 * 256 + 0 = 199424, the same
    // version as the string 3.11.0.
    EXPECT_EQ(qen::CoreComponent::version(), 199424);
    EXPECT_EQ(qen::CoreComponent::versionString().toStdString(), "3.11.0");
    qen::PtrRef<qen::Instance> instance = new qen::Instance;
    EXPECT_EQ(instance->version(), 199424);
    EXPECT_EQ(instance->versionString().toStdString(), "3.11.0");
    EXPECT_EQ(instance->initializationOptions().failedAssertAction(),
              qen::InitializationOptions::SHOW_CONSOLE_MESSAGE_AND_ABORT);
}

TEST(CoreComponent, LogManagerIsOneWrapperOfTheFrameworkManager) {
    qen::LogManager* manager = qen::CoreComponent::logManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(qen::CoreComponent::logManager(), manager);
    EXPECT_NE(manager->internal_wvkLogManager(), nullptr);
}

TEST(AssertHelper, ReportsThroughTheFrameworkRoutine) {
    AssertRecorder rec(0);
    // The return value is false when the report mode lets the program continue.
    EXPECT_FALSE(qen::AssertHelper::handleFailedAssert("app.cpp", 3, "n > 0", "no items"));
    const int n = 0;
    QEN_ASSERT(n > 0);
    QEN_ASSERT(n == 0);
    // The first entry comes from the direct call, which has a message; the second is from the
    // macro and holds the bare expression. The macro whose condition holds adds nothing.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"ASSERT:  (n > 0) 'no items'", "n > 0"}));
}

// Start-up is once per process: each case runs in a process of its own.
class CoreComponentStartUpDeathTest : public ::testing::Test {
protected:
    // In the "threadsafe" style the child runs the test binary afresh, so it has not been
    // initialized. A merely forked child would inherit the state of the test process. The old
    // style is kept and put back afterwards, since the flag is global to all tests.
    void SetUp() override {
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, m_style); }

    // Takes the action as a number, so that a case can set it beside the report mode it leads to:
    // action 0 gives mode 0, action 1 gives mode 3 and action 3 gives mode 1.
    static qen::InitializationOptions options(int action) {
        qen::InitializationOptions o;
        o.setFailedAssertAction(static_cast<Action>(action));
        return o;
    }

private:
    std::string m_style;
};

TEST_F(CoreComponentStartUpDeathTest, DefaultActionPrintsAndAborts) {
    // The pattern asks for two outputs in order: first the logged error, then the line printed on
    // the way to aborting. The parentheses are escaped because the text is a regular expression.
    EXPECT_DEATH(
        {
            qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(qen::InitializationOptions());
            WVK_ASSERT_MSG(instance.get() == nullptr, "after start-up");
        },
        "ERROR: ASSERT:  \\(instance.get\\(\\) == nullptr\\) 'after start-up'\n.*"
        "Assertion failed: \\(instance.get\\(\\) == nullptr\\) 'after start-up', file ");
    // Both returned references are dropped at once, so the second call is refused because of the
    // first call itself, not because an instance is still alive.
    EXPECT_DEATH(
        {
            qen::CoreComponent::initialize(qen::InitializationOptions());
            qen::CoreComponent::initialize(qen::InitializationOptions());
        },
        "Assertion failed: 'Core Component can only be initialized once per process\\.', file ");
}

TEST_F(CoreComponentStartUpDeathTest, ThrowActionThrowsAlsoForASecondStart) {
    // A failed expectation inside the child would not count in the parent, so each condition is
    // folded into ok, which decides the exit code.
    EXPECT_EXIT(
        {
            bool ok = !qen::CoreComponent::isInitialized();
            {
                qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options(1));
                ok = ok && instance.get() && instance->refCount() == 1 && qen::CoreComponent::isInitialized() &&
                     instance->initializationOptions().failedAssertAction() == 1 && wvk::Assert::reportMode() == 3;
            }
            try {
                // The assertion has to throw; the line after it is reached only if it did not, and
                // marks the case as failed.
                WVK_ASSERT(1 + 1 == 3);
                ok = false;
            } catch (const std::logic_error&) {}
            try {
                // This second start asks for action 0. It must throw and also leave the settings
                // alone, which is why the report mode is compared with 3 once more before the
                // exit.
                qen::CoreComponent::initialize(options(0));
                ok = false;
            } catch (const std::logic_error& e) {
                // The message must come first in the exception text, but more may follow it.
                ok = ok && std::string(e.what()).find("Core Component can only be initialized once per process.") == 0;
            }
            std::exit(ok && wvk::Assert::reportMode() == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(CoreComponentStartUpDeathTest, ContinueActionRefusesASecondStart) {
    // With the continue action a second start returns a null reference instead of throwing, and
    // its request for action 1 has no effect: the mode stays 0. The pattern is anchored at both
    // ends, so the single report must be all that the child prints.
    EXPECT_EXIT(
        {
            bool ok;
            {
                qen::PtrRef<qen::Instance> first = qen::CoreComponent::initialize(options(0));
                qen::PtrRef<qen::Instance> second = qen::CoreComponent::initialize(options(1));
                ok = first.get() && !second.get() && wvk::Assert::reportMode() == 0;
            }
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^ERROR: ASSERT:  'Core Component can only be initialized once per process\\.'\n"
        "        -file: CoreComponent\\.cpp\\([0-9]+\\)\n$");
}

TEST_F(CoreComponentStartUpDeathTest, ShowMessageActionUsesTheConsoleHandler) {
    // If the action led to any mode but 1, the statement would finish without dying and the test
    // would fail.
    EXPECT_DEATH(
        {
            qen::CoreComponent::initialize(options(3));
            if (wvk::Assert::reportMode() == 1) WVK_FAIL_MSG("mode one");
        },
        "Assertion failed: 'mode one', file ");
}

TEST_F(CoreComponentStartUpDeathTest, VersionInfoOnAFreshProcess) {
    // No initialize call comes first: logging the version must work in an untouched process. The
    // exit code covers the log levels, 2 for the root and 4 for the version logger, while the
    // anchored pattern allows nothing but the two lines of output.
    EXPECT_EXIT(
        {
            qen::CoreComponent::logVersionInfo();
            wvk::LogManager* logs = qen::CoreComponent::logManager()->internal_wvkLogManager();
            std::exit(logs == wvk::LogManager::instance() && logs->rootLogger()->level() == 2 &&
                              logs->logger("qen.version")->level() == 4
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "^info:  Qen KWFx SDK version: 3\\.11\\.0\ninfo:  Not using Intel TBB\n$");
}

} // namespace
} // namespace core_component_test
