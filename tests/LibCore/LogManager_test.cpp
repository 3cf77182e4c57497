/*
 * Exercises the tree of named loggers: where a new logger gets its level and destination, how far
 * a branch setting spreads, which messages pass, and how the process-wide manager is replaced and
 * released. Looking up a name creates the logger if it is missing, so the order of lookups and
 * settings decides the results. The fixture tests use a private manager; tests that install one
 * with setInstance take it out again with shutdownInstance, as the instance outlives a single
 * test. RecordingDestination shows the routing as "level:name:message" lines.
 */
#include "wvk/Assert.h"
#include "wvk/LogManager.h"

#include "RecordingDestination.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace log_manager_test {
namespace {

class LogManagerTest : public ::testing::Test {
protected:
    // GoogleTest constructs the fixture anew for each test, so loggers created in one test are
    // unknown to the next.
    wvk::ref<wvk::LogManager> manager = new wvk::LogManager;

    // Reading a level is not passive: a missing logger is created here and copies its parent's
    // values as they are at this moment.
    int level(const char* name) { return manager->logger(name)->level(); }
};

TEST_F(LogManagerTest, FreshManagerHasRootAtWarningOnConsole) {
    wvk::Logger* root = manager->rootLogger();
    EXPECT_EQ(root->name(), wvk::String(""));
    EXPECT_EQ(root->level(), 2);
    ASSERT_NE(root->destination(), nullptr);
    EXPECT_EQ(root->destination()->targetName(), wvk::String("Console"));

    wvk::Logger* core = manager->logger("qen.comp.Core");
    EXPECT_EQ(core->name(), wvk::String("qen.comp.Core"));
    EXPECT_EQ(core->level(), 2);
    EXPECT_EQ(core->destination(), root->destination());
    // A second lookup must return the same object, not an equal one, so that a setting made
    // through one pointer is seen through the other.
    EXPECT_EQ(manager->logger("qen.comp.Core"), core);
}

TEST_F(LogManagerTest, NewLoggersInheritFromExistingParentOnly) {
    // Nothing below "qen" exists: the setting reaches no logger.
    manager->setLevel("qen", 4);
    EXPECT_EQ(level("qen.a"), 2);

    // With a "qen" logger in place the same setting has something to act on, and "qen.b", created
    // afterwards, copies the 4 from it.
    manager->logger("qen");
    manager->setLevel("qen", 4);
    EXPECT_EQ(level("qen.b"), 4);
    EXPECT_EQ(level("other"), 2);
    // The parent is the name before the last '.', not any ancestor.
    EXPECT_EQ(level("qen.x.y"), 2);
}

TEST_F(LogManagerTest, NoIntermediateLoggersAreCreated) {
    wvk::Logger* deep = manager->logger("a.b.c");
    EXPECT_EQ(deep->level(), 2);
    // This changes the root logger alone, unlike setLevel("", 4) on the manager, which would reach
    // each existing logger. The deep logger keeps the 2 it copied when it was created.
    manager->rootLogger()->setLevel(4);
    // Neither "a" nor "a.b" came into being with "a.b.c": both start from the root now.
    EXPECT_EQ(level("a.b"), 4);
    EXPECT_EQ(level("a"), 4);
    EXPECT_EQ(deep->level(), 2);
}

TEST_F(LogManagerTest, MadeLoggersHangFromTheirWholePathSoABranchLevelReachesThem) {
    manager->logger("a")->setLevel(3);
    // Unlike a lookup, this also creates the missing "a.b" before "a.b.c", so the 3 is handed down
    // step by step. A plain lookup of "a.b.c" would have taken the root's 2.
    manager->makeLoggers({"a.b.c", "a.d"});
    // Each took the values of the one above it, made first.
    EXPECT_EQ(level("a.b"), 3);
    EXPECT_EQ(level("a.b.c"), 3);
    manager->setLevel("a", 0);
    EXPECT_EQ(level("a.b.c"), 0);
    EXPECT_EQ(level("a.d"), 0);
    // Below a logger the call made, a new one takes its values; the lookup
    // rule itself is unchanged.
    EXPECT_EQ(level("a.b.e"), 0);
    // There is no "a.x", so the values come from the root, still at 2, and not from "a", which is
    // at 0 by now.
    EXPECT_EQ(level("a.x.y"), 2);
}

TEST_F(LogManagerTest, BranchSelectionStopsAtDotBoundary) {
    // "qen.company" and "qen.comp2" begin with the text "qen.comp" without lying below it, so a
    // bare prefix comparison would wrongly include them. All names are looked up first because a
    // branch setting reaches only loggers that exist.
    const char* names[] = {"qen", "qen.comp", "qen.comp.kwfx", "qen.comp.kwfx.x", "qen.company", "qen.comp2", "qen.co"};
    for (const char* n : names) manager->logger(n);

    manager->setLevel("qen.comp", 4);
    EXPECT_EQ(level("qen.comp"), 4);
    EXPECT_EQ(level("qen.comp.kwfx"), 4);
    EXPECT_EQ(level("qen.comp.kwfx.x"), 4);
    EXPECT_EQ(level("qen.company"), 2);
    EXPECT_EQ(level("qen.comp2"), 2);
    EXPECT_EQ(level("qen.co"), 2);
    // A setting spreads downwards only: the parent and the root stay as they were.
    EXPECT_EQ(level("qen"), 2);
    EXPECT_EQ(level(""), 2);

    wvk::ref<RecordingDestination> rec = new RecordingDestination;
    manager->setDestination("qen.comp", rec.p());
    EXPECT_EQ(manager->logger("qen.comp.kwfx")->destination(), rec.p());
    EXPECT_NE(manager->logger("qen.company")->destination(), rec.p());
    EXPECT_NE(manager->rootLogger()->destination(), rec.p());
}

TEST_F(LogManagerTest, EmptyBranchIsEveryLogger) {
    manager->logger("x");
    manager->logger("y.z");
    manager->setLevel("", 0);
    EXPECT_EQ(level(""), 0);
    EXPECT_EQ(level("x"), 0);
    EXPECT_EQ(level("y.z"), 0);

    // Null is a valid destination and is inherited like any other, as the logger created
    // afterwards shows.
    manager->setDestination("", nullptr);
    EXPECT_EQ(manager->logger("x")->destination(), nullptr);
    EXPECT_EQ(manager->rootLogger()->destination(), nullptr);
    EXPECT_EQ(manager->logger("later")->destination(), nullptr);
}

TEST_F(LogManagerTest, LevelFiltersAndEventFields) {
    wvk::ref<RecordingDestination> rec = new RecordingDestination;
    manager->setDestination("", rec.p());
    wvk::Logger* logger = manager->logger("qen.comp.Core");
    const wvk::CodeLocation where("src/a.cpp", "void f(int)", "f", 12);

    // At the inherited level 2 only the error and the warning pass; the calls at levels 3 and 4
    // leave no event. After the level is raised to 4, "d2" gets through.
    logger->error("e", where);
    logger->warning("w");
    logger->info("i");
    logger->debug("d", where);
    logger->log("l4", 4, where);
    logger->setLevel(4);
    logger->debug("d2", where);
    logger->setLevel(0);
    logger->error("dropped");
    // A forced message skips the level check, even at 0 where an error is dropped, but is still
    // recorded as level 3.
    logger->infoForced("forced");

    EXPECT_EQ(rec->lines(), (std::vector<std::string>{"1:qen.comp.Core:e", "2:qen.comp.Core:w", "4:qen.comp.Core:d2",
                                                      "3:qen.comp.Core:forced"}));
    const wvk::LogEvent first = rec->events().front();
    EXPECT_STREQ(first.location().fileName(), "src/a.cpp");
    EXPECT_STREQ(first.location().functionName(), "void f(int)");
    EXPECT_EQ(first.location().lineNumber(), 12);
    EXPECT_EQ(rec->events()[1].location().lineNumber(), -1);

    // Without a destination even a forced message goes nowhere.
    logger->setDestination(nullptr);
    logger->infoForced("nowhere");
    EXPECT_EQ(rec->events().size(), 4u);
}

TEST_F(LogManagerTest, DestinationIsSharedByReference) {
    wvk::ref<RecordingDestination> rec = new RecordingDestination;
    manager->setDestination("", rec.p());
    manager->logger("a");
    EXPECT_EQ(rec->refCount(), 3); // root, "a" and this test
    // Each logger holds its own reference, so clearing the one in "a" takes the count from 3 to 2,
    // and destroying the manager with its root takes it to 1. A higher count would mean a logger
    // kept the destination alive.
    manager->setDestination("a", nullptr);
    EXPECT_EQ(rec->refCount(), 2);
    manager = nullptr;
    EXPECT_EQ(rec->refCount(), 1);
}

TEST(LogManagerInstance, CreatedOnFirstUseAndReplaceable) {
    wvk::LogManager* first = wvk::LogManager::instance();
    EXPECT_EQ(wvk::LogManager::instance(), first);

    wvk::ref<wvk::LogManager> other = new wvk::LogManager;
    wvk::LogManager::setInstance(other.p());
    EXPECT_EQ(wvk::LogManager::instance(), other.p());
    // One reference belongs to this test and one to the process-wide instance; shutting down gives
    // up only the latter.
    EXPECT_EQ(other->refCount(), 2);

    wvk::LogManager::shutdownInstance();
    EXPECT_EQ(other->refCount(), 1);
    wvk::LogManager* fresh = wvk::LogManager::instance();
    // The old manager is still held here, so its address cannot have been reused and different
    // pointers really mean a new object.
    EXPECT_NE(fresh, other.p());
    EXPECT_EQ(fresh->rootLogger()->level(), 2);
}

// The process-wide manager goes at exit, and its destinations with it.
TEST(LogManagerInstanceDeathTest, ReleasedAtExit) {
    // The destructor's output is the only sign the parent process gets that the destination was
    // released.
    struct Noisy : wvk::LogDestination {
        ~Noisy() override { std::fputs("destination released\n", stderr); }
        void log(const wvk::LogEvent&) override {}
        wvk::String targetName() const override { return "Noisy"; }
    };
    // The statement runs in a child process, so neither the exit nor the installed manager affects
    // other tests. The anchored pattern requires the message exactly once, with nothing else on
    // standard error.
    EXPECT_EXIT(
        {
            wvk::LogManager* manager = new wvk::LogManager;
            manager->setDestination("", new Noisy);
            wvk::LogManager::setInstance(manager);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^destination released\n$");
}

TEST(LogManagerInstance, AssertionsLogThroughTheAdoptedManager) {
    wvk::ref<wvk::LogManager> adopted = new wvk::LogManager;
    wvk::ref<RecordingDestination> rec = new RecordingDestination;
    adopted->setDestination("", rec.p());
    wvk::LogManager::setInstance(adopted.p());
    // The report mode is a process-wide setting, so it is set to 1 right after the report, before
    // an assertion can leave the test.
    wvk::Assert::setReportMode(0);
    wvk::Assert::reportFailedAssert("dir/x.cpp", 7, "a < b", nullptr);
    wvk::Assert::setReportMode(1);
    wvk::LogManager::shutdownInstance();
    // Without a message the text holds just the failed expression in parentheses, logged as an
    // error by the logger "qen.wvk". The recorder can still be read after the shutdown because
    // this test holds a reference to it.
    ASSERT_EQ(rec->lines(), std::vector<std::string>{"1:qen.wvk:ASSERT:  (a < b)"});
    const wvk::CodeLocation at = rec->events()[0].location();
    EXPECT_STREQ(at.shortFileName(), "x.cpp");
    EXPECT_STREQ(at.functionName(), "");
    EXPECT_EQ(at.lineNumber(), 7);
}

TEST(LogManagerMacros, MessageBuiltOnlyWhenLevelAdmitsIt) {
    wvk::ref<wvk::LogManager> manager = new wvk::LogManager;
    wvk::ref<RecordingDestination> rec = new RecordingDestination;
    manager->setDestination("", rec.p());
    wvk::LogManager::setInstance(manager.p());

    int built = 0;
    // Counts how often a macro evaluates its message argument. At level 2 the info and debug calls
    // must not evaluate it at all, so code must not rely on side effects in that argument.
    auto message = [&built](const char* text) {
        ++built;
        return wvk::String(text);
    };
    WVK_LOG_INFO("qen.comp.Core", message("info"));
    WVK_LOG_DEBUG("qen.comp.Core", message("debug"));
    EXPECT_EQ(built, 0);
    WVK_LOG_WARNING("qen.comp.Core", message("warn %1").arg(3));
    WVK_LOG_ERROR("qen.comp.Core", message("err"));
    EXPECT_EQ(built, 2);
    wvk::LogManager::shutdownInstance();

    ASSERT_EQ(rec->lines(), (std::vector<std::string>{"2:qen.comp.Core:warn 3", "1:qen.comp.Core:err"}));
    const wvk::CodeLocation at = rec->events()[1].location();
    EXPECT_STREQ(at.shortFileName(), "LogManager_test.cpp");
    // The full function text is the compiler's own signature and varies in form, so only a part is
    // searched for. TestBody is the method in which the TEST macro places this code.
    EXPECT_NE(std::string(at.functionName()).find("TestBody"), std::string::npos);
    EXPECT_STREQ(at.shortFunctionName(), "TestBody");
}

// A call site remembers its logger, but follows the instance when it is
// replaced (the format library adopts the core library's manager).
TEST(LogManagerMacros, CallSiteFollowsAReplacedInstance) {
    // The lambda contains the macro once, so all six calls pass through the same call site and
    // whatever it remembers.
    auto logAt = [](int value) { WVK_LOG_WARNING("qen.site", wvk::String("value %1").arg(value)); };
    std::vector<wvk::ref<RecordingDestination>> recs;
    for (int i = 0; i < 3; ++i) {
        wvk::ref<wvk::LogManager> manager = new wvk::LogManager;
        recs.push_back(new RecordingDestination);
        manager->setDestination("", recs.back().p());
        wvk::LogManager::setInstance(manager.p());
        logAt(i);
        // Level 1 shuts out warnings, so the value 10 + i must not appear. In round 1 a site still
        // bound to the logger of round 0, left at level 1, would also lose "value 1".
        manager->logger("qen.site")->setLevel(1); // the site sees level changes at once
        logAt(10 + i);
    }
    wvk::LogManager::shutdownInstance();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(recs[i]->lines(), std::vector<std::string>{"2:qen.site:value " + std::to_string(i)}) << i;
}

// Threads log while another one keeps replacing the destination and the
// level: each message reaches a destination that is still alive.
TEST(LoggerThreads, DestinationReplacedWhileLogging) {
    wvk::ref<wvk::Logger> logger = new wvk::Logger("qen.race", 2, new RecordingDestination);
    std::atomic<bool> done(false);
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&logger, &done] {
            const wvk::String text("message");
            while (!done.load()) {
                // A warning passes at both levels the main thread sets, while the debug message
                // passes only at 4, so the level check keeps changing its answer during the run.
                logger->warning(text);
                logger->debug(text, wvk::CodeLocation());
            }
        });
    }
    for (int i = 0; i < 3000; ++i) {
        // The logger holds the only lasting reference to each destination, so replacing it lets
        // the old one go while a writer may be in the middle of a call to it.
        logger->setDestination(new RecordingDestination);
        logger->setLevel(i % 2 ? 2 : 4);
    }
    // The writers stop only when all replacements are done, and they must be joined before the
    // logger and the flag they refer to go out of scope.
    done.store(true);
    for (std::thread& w : writers) w.join();
    // No messages are counted, since how many arrive depends on timing; the main result is that
    // the run ends without a destroyed destination being used.
    EXPECT_NE(logger->destination(), nullptr);
}

} // namespace
} // namespace log_manager_test
