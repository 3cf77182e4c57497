#pragma once

#include "qen/CoreExport.h"

namespace wvk {
class Timer;
} // namespace wvk

namespace qen {

// Monotonic stopwatch, started on construction. Copies share one timer.
class QEN_CORE_EXPORT Timer {
public:
    Timer();
    Timer(const Timer& other);
    Timer& operator=(const Timer& other);
    ~Timer();

    void restart();
    // Seconds since the start.
    double time() const;
    // Seconds since the previous lap (or the start); starts a new lap.
    double lapTime();

private:
    wvk::Timer* m_timer; // one reference held
};

} // namespace qen
