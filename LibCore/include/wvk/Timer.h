#pragma once

#include "wvk/Object.h"

namespace wvk {

// Monotonic stopwatch (wall-clock changes do not affect it).
class Timer : public Object {
public:
    Timer();
    ~Timer() override;

    // Starts again from now; the lap time starts from now too.
    void restart();
    // Seconds since the start.
    double time() const;
    // Seconds since the previous lap (or the start); begins a new lap.
    double lapTime();

private:
    struct TimerState;
    TimerState* m_timerState;
};

} // namespace wvk
