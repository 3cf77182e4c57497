#pragma once

#include "wvk/String.h"

namespace wvk {

class Timer;

// Stopwatch that writes numbered, labelled timing lines through Trace.
// A disabled timer holds nothing and writes nothing, so it can stay in
// production code at no cost beyond the call.
class DebugTimer {
public:
    // disabled != 0 gives a timer that does nothing.
    DebugTimer(const char* prefix, int disabled);
    ~DebugTimer();
    DebugTimer(const DebugTimer&) = delete;
    DebugTimer& operator=(const DebugTimer&) = delete;

    void restart(const char* message = nullptr);
    void reportTime(const char* message);
    void reportTimeMS(const char* message);
    void reportLapTime(const char* message);
    void reportLapTimeMS(const char* message);
    void echoMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    String makeMessageStartString(const char* message);
    void showTime(const char* message, double value, int decimals, const char* unit);

    Timer* m_timer;
    String* m_prefix;
    int m_messageCount;
};

} // namespace wvk
