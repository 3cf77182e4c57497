/*
 * Follows log messages from qen::LogManager through the wvk loggers to a destination, and checks
 * qen::CodeLocation and qen::Timer. LogFacadeTest builds a manager over a wvk::LogManager of its
 * own, so each of its tests starts with fresh loggers. AppLoggingTest works on the process-wide
 * manager, which keeps its state between tests, and therefore resets levels and destination in
 * TearDown. AppDestination stores what arrives for later checks. Levels run from 1 for errors over
 * 2 for warnings and 3 for info to 4 for debug; a logger passes messages up to its own level.
 */
#include "qen/CodeLocation.h"
#include "qen/CoreComponent.h"
#include "qen/LogDestination.h"
#include "qen/LogManager.h"
#include "qen/PtrRef.h"
#include "qen/Timer.h"

#include "wvk/LogManager.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace log_manager_test {
namespace {

TEST(CodeLocation, DefaultsNullsAndCopies) {
    const qen::CodeLocation none;
    EXPECT_EQ(none.lineNumber(), -1);
    EXPECT_STREQ(none.fileName(), "");
    EXPECT_STREQ(none.functionName(), "");
    EXPECT_STREQ(none.shortFileName(), "");

    qen::CodeLocation a("src/dir/a.cpp", "void f()", 3);
    EXPECT_STREQ(a.shortFileName(), "a.cpp");
    EXPECT_STREQ(qen::CodeLocation("b.cpp", nullptr, 1).shortFileName(), "b.cpp");
    const qen::CodeLocation nulls(nullptr, nullptr, 4);
    EXPECT_STREQ(nulls.fileName(), "");
    EXPECT_STREQ(nulls.functionName(), "");
    EXPECT_STREQ(nulls.shortFileName(), "");

    qen::CodeLocation b;
    b = a;
    EXPECT_STREQ(b.functionName(), "void f()");
    b.swap(a = qen::CodeLocation());
    EXPECT_EQ(a.lineNumber(), 3);
    EXPECT_EQ(b.lineNumber(), -1);
}

struct Seen {
    std::string source;
    std::string message;
    int level;
    std::string file;
    std::string function;
    int line;
};

// An application's own destination.
class AppDestination : public qen::LogDestination {
public:
    // If given, *deleted goes up by one in the destructor; the int must outlive this object.
    explicit AppDestination(int* deleted = nullptr) : m_deleted(deleted) {}
    ~AppDestination() override {
        if (m_deleted) ++*m_deleted;
    }
    qen::Str targetName() const override { return qen::Str("app"); }
    void log(const qen::LogEvent& e) override {
        // Reads through a copy of the event and its location, so the tests cover copying as well.
        const qen::LogEvent copy = e;
        const qen::CodeLocation at = copy.location();
        seen.push_back({copy.source().toStdString(), copy.message().toStdString(), copy.level(), at.fileName(),
                        at.functionName(), at.lineNumber()});
    }
    std::vector<Seen> seen;

private:
    int* m_deleted;
};

class LogFacadeTest : public ::testing::Test {
protected:
    // Declared before manager, whose initialiser needs framework.p().
    wvk::ref<wvk::LogManager> framework = new wvk::LogManager;
    qen::PtrRef<qen::LogManager> manager = new qen::LogManager(framework.p());
    qen::PtrRef<AppDestination> app = new AppDestination;

    // Asking for a logger creates it if it is missing, so the order of these calls can change what
    // later ones return.
    int level(const char* name) { return framework->logger(name)->level(); }
};

TEST_F(LogFacadeTest, PublicCallsReachTheApplicationDestination) {
    EXPECT_EQ(manager->internal_wvkLogManager(), framework.p());
    manager->setDestination(app.get());
    EXPECT_EQ(framework->rootLogger()->destination()->targetName(), wvk::String("app"));

    const qen::CodeLocation at("x/kwfx.cpp", "bool qen::kwfx::File::open()", 40);
    manager->logWarning("qen.comp.kwfx", "opened %1", at);
    // The level in force is 2, so info (3) and debug (4) are dropped; logInfoForced below gets
    // past this and still reports level 3.
    manager->logInfo("qen.comp.kwfx", "not at warning level", at);
    manager->logDebug("qen.comp.kwfx", "not at warning level");
    manager->logError("qen.comp.kwfx", "failed");
    manager->logInfoForced("qen.comp.kwfx", "forced");
    manager->setLevel("qen.comp", 4);
    manager->logDebug("qen.comp.kwfx", "debug", at);
    manager->logInfo("qen.comp", "info");
    manager->logWarning("qen.comp", "warn");

    ASSERT_EQ(app->seen.size(), 6u);
    const Seen& w = app->seen[0];
    EXPECT_EQ(w.source, "qen.comp.kwfx");
    EXPECT_EQ(w.message, "opened %1");
    EXPECT_EQ(w.level, 2);
    EXPECT_EQ(w.file, "x/kwfx.cpp");
    EXPECT_EQ(w.function, "bool qen::kwfx::File::open()");
    EXPECT_EQ(w.line, 40);
    EXPECT_EQ(app->seen[1].message, "failed");
    EXPECT_EQ(app->seen[1].line, -1);
    EXPECT_EQ(app->seen[2].message, "forced");
    EXPECT_EQ(app->seen[2].level, 3);
    EXPECT_EQ(app->seen[3].level, 4);
    EXPECT_EQ(app->seen[4].level, 3);
    EXPECT_EQ(app->seen[5].level, 2);
}

TEST_F(LogFacadeTest, LoggerNamesPassThroughEightBitText) {
    manager->setDestination(app.get());
    std::wstring name = L"app.";
    // 0x3A9 does not fit in eight bits, so a question mark takes its place in the logger name.
    name += wchar_t(0x3A9);
    manager->logError(qen::Str(name), "x");
    ASSERT_EQ(app->seen.size(), 1u);
    EXPECT_EQ(app->seen[0].source, "app.?");
}

TEST_F(LogFacadeTest, SetLevelCreatesTheLoggerAndFixesItsChildren) {
    manager->setLevel("qen.comp", 4);
    EXPECT_EQ(level("qen.comp"), 4);
    EXPECT_EQ(framework->logger("qen.comp")->destination(), framework->rootLogger()->destination());
    EXPECT_EQ(level("qen.comp.kwfx"), 4);
    // Shares the leading letters of qen.comp but is no child of it: the branch is split at dots.
    EXPECT_EQ(level("qen.company"), 2);
    EXPECT_EQ(level(""), 2);
    // Made later under a parent that does not exist: the root's level.
    EXPECT_EQ(level("qen.comp.io.zip"), 2);
    // Its parent qen.comp does exist, so it takes level 4, though its child made one call earlier
    // has 2.
    EXPECT_EQ(level("qen.comp.io"), 4);
}

TEST_F(LogFacadeTest, ReplacingTheDestinationReleasesIt) {
    int deleted = 0;
    // The manager side holds the only reference, so the next setDestination must delete it. The
    // logger a.b is made in between: if it kept the old destination, deleted would stay at 0.
    manager->setDestination(new AppDestination(&deleted));
    framework->logger("a.b");
    manager->setDestination(app.get());
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(app->refCount(), 2); // the adapter and this test

    manager->setDestination(nullptr);
    EXPECT_EQ(app->refCount(), 1);
    EXPECT_EQ(framework->logger("a.b")->destination(), nullptr);
    EXPECT_EQ(framework->logger("later")->destination(), nullptr);
    manager->logError("a.b", "silenced");
    EXPECT_TRUE(app->seen.empty());
}

TEST_F(LogFacadeTest, ConsoleDestinationWritesItsLines) {
    manager->setDestination(new qen::LogDestinationConsole);
    qen::PtrRef<qen::LogDestinationConsole> console = new qen::LogDestinationConsole;
    EXPECT_EQ(console->targetName().toStdString(), "Console");
    ::testing::internal::CaptureStderr();
    manager->logWarning("qen.comp.Core", "careful");
    // The location adds the lines for function and file, the latter with the short name; the
    // warning has none and stays on one line.
    manager->logError("qen.comp.Core", "broken", qen::CodeLocation("/s/img.cpp", "f()", 8));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "warn:  careful\nERROR: broken\n        -func: f()\n        -file: img.cpp(8)\n");
}

TEST_F(LogFacadeTest, FileDestinationWritesItsLines) {
    char pattern[] = "/tmp/qen-facade-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/app.log";
    // Old content that must be gone from the text read back: the destination starts the file
    // afresh.
    std::ofstream(path) << "previous run\n";

    qen::LogDestinationFile* file = new qen::LogDestinationFile(qen::Str(path));
    EXPECT_EQ(file->targetName().toStdString(), path);
    manager->setDestination(file);
    manager->setLevel("", 4);
    manager->logInfo("qen.comp.Core", "one");
    manager->logDebug("qen.comp.Core", "two");
    // Lets go of the destination before the file is read, so that its lines have been written out.
    manager->setDestination(nullptr);

    std::ifstream in(path);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "qen.comp.Core(i): one\nqen.comp.Core(d): two\n");
    std::remove(path.c_str());
    rmdir(pattern);
}

// Readings are bounded by steady_clock readings taken around them (the same
// monotonic clock), so no verdict depends on how long anything took.
TEST(Timer, RunsFromConstruction) {
    using Clock = std::chrono::steady_clock;
    const auto secondsSince = [](Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count() + 1e-6;
    };
    // Taken before the timer is made, so the time since then is an upper bound for the sum of both
    // laps.
    const Clock::time_point created = Clock::now();
    qen::Timer timer;
    const double lap1 = timer.lapTime();
    const double lap2 = timer.lapTime();
    EXPECT_GE(lap1, 0.0);
    EXPECT_GE(lap2, 0.0);
    const double sinceCreated = secondsSince(created);
    EXPECT_LE(lap1 + lap2, sinceCreated);
    const double t1 = timer.time();
    usleep(2000);
    // The copy keeps the start time: after a sleep of 2000 microseconds it reads at least 0.002 s
    // more than t1.
    const qen::Timer copy = timer;
    EXPECT_GE(copy.time(), t1 + 0.002);
    const Clock::time_point restarted = Clock::now();
    timer.restart();
    const double sinceRestart = timer.time();
    EXPECT_LE(sinceRestart, secondsSince(restarted));
}

// The application logger works on the process-wide log manager; these tests
// put its levels and destinations back.
class AppLoggingTest : public ::testing::Test {
protected:
    // The threadsafe style starts the test program anew for a death test, which
    // MissingNamesAreFailedChecks needs; the earlier style is kept for TearDown.
    void SetUp() override {
        m_style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        app = new AppDestination;
        logs()->setDestination(app.get());
    }
    void TearDown() override {
        logs()->setDestination(new qen::LogDestinationConsole);
        logs()->setLevel("", 2);
        GTEST_FLAG_SET(death_test_style, m_style);
    }
    static qen::LogManager* logs() { return qen::CoreComponent::logManager(); }
    static int level(const char* name) { return logs()->internal_wvkLogManager()->logger(name)->level(); }

    qen::PtrRef<AppDestination> app;

private:
    std::string m_style;
};

TEST_F(AppLoggingTest, ApplicationLoggerPassesInfoOthersDoNot) {
    qen::AppLogging::initialize("myApp");
    EXPECT_EQ(level("myApp"), 3);
    EXPECT_EQ(level(""), 2);
    QEN_APP_LOG_INFO("started");
    logs()->logInfo("other", "hidden");
    QEN_APP_LOG_DEBUG("hidden too");
    QEN_APP_LOG_ERROR("failed");
    ASSERT_EQ(app->seen.size(), 2u);
    EXPECT_EQ(app->seen[0].source, "myApp");
    EXPECT_EQ(app->seen[0].message, "started");
    EXPECT_EQ(app->seen[0].level, 3);
    EXPECT_NE(app->seen[0].function.find("TestBody"), std::string::npos);
    EXPECT_NE(app->seen[0].file.find("LogManager_test.cpp"), std::string::npos);
    EXPECT_EQ(app->seen[1].level, 1);
}

TEST_F(AppLoggingTest, Presets) {
    qen::AppLogging::initialize("myApp");
    // An existing logger with a level of its own, to show that presets overwrite it.
    logs()->setLevel("other.x", 2);
    struct Case {
        void (*preset)();
        int all;
        int app;
    };
    // Expected level of the root and other.x, then of myApp. Each preset runs on the levels the
    // one before left, so going from 4 to 2 shows that levels are lowered too.
    const Case cases[] = {
        {&qen::AppLogging::setFullDebugLogLevels, 4, 4},
        {&qen::AppLogging::setStandardLogLevels, 2, 3},
        {&qen::AppLogging::setFullInfoLogLevels, 3, 3},
        {&qen::AppLogging::setNormalDebugLogLevels, 2, 4},
    };
    for (const Case& c : cases) {
        c.preset();
        EXPECT_EQ(level(""), c.all);
        EXPECT_EQ(level("other.x"), c.all);
        EXPECT_EQ(level("myApp"), c.app);
    }
    // Only the application logger itself, not its branch.
    logs()->setLevel("myApp.part", 1);
    // Overwrites the 1 with the general level 2, not with the 3 that myApp gets.
    qen::AppLogging::setStandardLogLevels();
    EXPECT_EQ(level("myApp.part"), 2);
}

TEST_F(AppLoggingTest, MissingNamesAreFailedChecks) {
    // setFullInfoLogLevels reports the first; initialize with an empty name reports the second,
    // then goes on to the standard levels, which report the third. The child process hands its
    // verdict back as an exit code, so the checks are folded into 0 or 1.
    const std::vector<std::string> expected = {
        "ASSERT:  (!sm_appLoggerName.isEmpty()) 'An app logger name must be set'",
        "ASSERT:  (!appLoggerName.isEmpty()) 'An app logger name must be specified'",
        "ASSERT:  (!sm_appLoggerName.isEmpty()) 'An app logger name must be set'",
    };
    // Fresh process: no application logger name has been set yet.
    EXPECT_EXIT(
        {
            AssertRecorder rec(0);
            qen::AppLogging::setFullInfoLogLevels();
            qen::AppLogging::initialize("");
            const bool ok = rec.take() == expected;
            // The presets went on with the root logger: standard levels leave it at info.
            std::exit(ok && level("") == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace log_manager_test
