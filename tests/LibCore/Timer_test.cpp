#include "wvk/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST(Timer, MeasuresMonotonicTime) {
    wvk::ref<wvk::Timer> timer = new wvk::Timer;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double t1 = timer->time();
    EXPECT_GE(t1, 0.1);
    EXPECT_LT(t1, 10.0);

    const double lap1 = timer->lapTime();
    EXPECT_GE(lap1, 0.1);
    const double lap2 = timer->lapTime();
    EXPECT_GE(lap2, 0.0);
    EXPECT_LT(lap2, lap1);
    EXPECT_GE(timer->time(), t1);

    timer->restart();
    EXPECT_LT(timer->time(), t1);
    EXPECT_LT(timer->lapTime(), t1);
}

} // namespace
