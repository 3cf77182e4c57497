// Memory running out while an error is logged where nothing may be thrown:
// the message reaches the destination whole or not at all, nothing leaks
// (the program's leak check), and the loggers work as before afterwards.

#include "AllocFailureInjector.h"
#include "RecordingDestination.h"

#include "wvk/LogManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace logging_oomtest {
namespace {

// A manager of its own, so that the loggers are made under the failures.
class FreshManager {
public:
    FreshManager() : m_previous(wvk::LogManager::instance()), m_recording(new RecordingDestination) {
        wvk::LogManager::setInstance(new wvk::LogManager);
        wvk::LogManager::instance()->setDestination(wvk::String(), m_recording.p());
    }
    ~FreshManager() { wvk::LogManager::setInstance(m_previous.p()); }
    std::vector<std::string> lines() { return m_recording->lines(); }

private:
    wvk::ref<wvk::LogManager> m_previous;
    wvk::ref<RecordingDestination> m_recording;
};

void logMallocFailure() noexcept {
    WVK_LOG_ERROR_NOTHROW("test.oom.logging", "Malloc failure");
}

TEST(LoggingUnderMemoryFailure, ErrorLoggedWholeOrDropped) {
    long count = 0;
    {
        FreshManager manager;
        {
            allocfail::Scope counting(allocfail::COUNT, 0);
            logMallocFailure();
            count = allocfail::count();
        }
        EXPECT_EQ(manager.lines(), std::vector<std::string>{"1:test.oom.logging:Malloc failure"});
    }
    ASSERT_GT(count, 0);
    for (allocfail::Mode mode : {allocfail::ONCE, allocfail::FROM}) {
        for (long n = 1; n <= count; ++n) {
            FreshManager manager;
            {
                allocfail::Scope scope(mode, n);
                logMallocFailure();
            }
            const std::vector<std::string> lines = manager.lines();
            EXPECT_TRUE(lines.empty() || lines == std::vector<std::string>{"1:test.oom.logging:Malloc failure"})
                << "mode " << mode << " allocation " << n;
            // The logger and its destination are there for the next message.
            WVK_LOG_ERROR("test.oom.logging", wvk::String("next"));
            ASSERT_FALSE(manager.lines().empty());
            EXPECT_EQ(manager.lines().back(), "1:test.oom.logging:next") << "mode " << mode << " allocation " << n;
        }
    }
}

} // namespace
} // namespace logging_oomtest
