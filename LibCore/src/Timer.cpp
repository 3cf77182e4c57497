/*
 * Measures elapsed seconds from two marks on the monotonic clock, which setting the system time
 * does not move: one for the total, one for the current lap. Construction and restart set both to
 * the same reading; lapTime moves only the lap mark, so the total runs on.
 */
#include "wvk/Timer.h"

#include "wvk/Assert.h"

#include <time.h>

namespace wvk {

struct Timer::TimerState {
    timespec start;
    timespec lap;
};

namespace {

timespec now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// Exact to the nanosecond before the division.
double secondsBetween(const timespec& from, const timespec& to) {
    long long sec = static_cast<long long>(to.tv_sec) - static_cast<long long>(from.tv_sec);
    long long nsec = static_cast<long long>(to.tv_nsec) - static_cast<long long>(from.tv_nsec);
    // Borrows a second: from 1.9 s to 3.1 s gives sec 2 and nsec -800000000, turned into 1 and
    // 200000000, so 1.2.
    if (nsec < 0) {
        sec -= 1;
        nsec += 1000000000LL;
    }
    return static_cast<double>(sec) + static_cast<double>(nsec) / 1e9;
}

} // namespace

Timer::Timer() : m_timerState(new TimerState) {
    m_timerState->start = now();
    m_timerState->lap = m_timerState->start;
}

Timer::~Timer() {
    delete m_timerState;
    m_timerState = nullptr;
}

void Timer::restart() {
    WVK_ASSERT(m_timerState);
    if (!m_timerState) return;
    m_timerState->start = now();
    m_timerState->lap = m_timerState->start;
}

double Timer::time() const {
    if (!m_timerState) return 0.0;
    return secondsBetween(m_timerState->start, now());
}

double Timer::lapTime() {
    if (!m_timerState) return 0.0;
    const timespec t = now();
    const double seconds = secondsBetween(m_timerState->lap, t);
    // The reading that ends this lap starts the next, so no time is lost between laps.
    m_timerState->lap = t;
    return seconds;
}

} // namespace wvk
