/*
 * Forwards timing calls to a reference-counted wvk::Timer that copies share, so restarting one
 * copy restarts them all.
 */
#include "qen/Timer.h"

#include "wvk/Timer.h"

namespace qen {

Timer::Timer() : m_timer(new wvk::Timer) {
    m_timer->addRef();
}

Timer::Timer(const Timer& other) : m_timer(other.m_timer) {
    m_timer->addRef();
}

Timer& Timer::operator=(const Timer& other) {
    // Taking the new reference before releasing the old keeps the timer alive on self-assignment.
    other.m_timer->addRef();
    m_timer->release();
    m_timer = other.m_timer;
    return *this;
}

Timer::~Timer() {
    m_timer->release();
}

void Timer::restart() {
    m_timer->restart();
}
double Timer::time() const {
    return m_timer->time();
}
double Timer::lapTime() {
    return m_timer->lapTime();
}

} // namespace qen
