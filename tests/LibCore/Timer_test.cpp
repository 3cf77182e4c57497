#include "wvk/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace timer_test {
namespace {

using Clock = std::chrono::steady_clock;

// The timer reads the same monotonic clock as steady_clock: every reading is
// bounded by readings of that clock taken around it, however slow the
// machine, so no verdict depends on how long anything took.
double secondsSince(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count() + 1e-6;
}

TEST(Timer, MeasuresMonotonicTime) {
    const Clock::time_point created = Clock::now();
    wvk::ref<wvk::Timer> timer = new wvk::Timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double t1 = timer->time();
    EXPECT_GE(t1, 0.1);
    EXPECT_LE(t1, secondsSince(created));

    const Clock::time_point beforeLap1 = Clock::now();
    const double lap1 = timer->lapTime();
    EXPECT_GE(lap1, 0.1);
    EXPECT_LE(lap1, secondsSince(created));
    const double lap2 = timer->lapTime();
    EXPECT_GE(lap2, 0.0);
    EXPECT_LE(lap2, secondsSince(beforeLap1));
    EXPECT_GE(timer->time(), t1);

    const Clock::time_point restarted = Clock::now();
    timer->restart();
    const double sinceRestart = timer->time();
    const double lapSinceRestart = timer->lapTime();
    EXPECT_LE(sinceRestart, secondsSince(restarted));
    EXPECT_LE(lapSinceRestart, secondsSince(restarted));
}

} // namespace
} // namespace timer_test
