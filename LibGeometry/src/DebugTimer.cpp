/*
 * Writes numbered timing messages through Trace, built around one Timer. Activity is fixed at
 * construction: when disabled, m_timer stays null, and the restart, report and echo calls return
 * before formatting or counting anything. Otherwise they all get the start of their line from
 * makeMessageStartString, which advances the shared message number.
 */
#include "wvk/DebugTimer.h"

#include "wvk/Timer.h"
#include "wvk/Trace.h"

#include <cstdarg>
#include <cstdio>

namespace wvk {

DebugTimer::DebugTimer(const char* prefix, int disabled) : m_timer(nullptr), m_prefix(nullptr), m_messageCount(0) {
    if (disabled != 0) return;
    if (prefix) m_prefix = new String(prefix);
    m_timer = new Timer;
}

DebugTimer::~DebugTimer() {
    delete m_prefix;
    delete m_timer;
}

void DebugTimer::restart(const char* message) {
    if (!m_timer) return;
    m_timer->restart();
    // A null message restarts the clock silently and uses up no message number.
    if (message) Trace::show(makeMessageStartString(message));
}

void DebugTimer::reportTime(const char* message) {
    if (!m_timer) return;
    showTime(message, m_timer->time(), 6, " sec");
}

// The timer value is in seconds, so 0.0125 is scaled by 1000 and printed as "12.500 ms".
void DebugTimer::reportTimeMS(const char* message) {
    if (!m_timer) return;
    showTime(message, m_timer->time() * 1000.0, 3, " ms");
}

void DebugTimer::reportLapTime(const char* message) {
    if (!m_timer) return;
    showTime(message, m_timer->lapTime(), 6, " sec");
}

void DebugTimer::reportLapTimeMS(const char* message) {
    if (!m_timer) return;
    showTime(message, m_timer->lapTime() * 1000.0, 3, " ms");
}

void DebugTimer::echoMessage(const char* format, ...) {
    if (!m_timer) return;
    char buffer[4096];
    buffer[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        // Longer text is cut to 4095 characters plus the terminating null.
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
    }
    Trace::show(makeMessageStartString(buffer));
}

String DebugTimer::makeMessageStartString(const char* message) {
    // Numbering starts at 0; prefix "Load" and message "done" give "0: Load: done".
    String text = String::number(m_messageCount++);
    if (m_prefix) text += String(": ") + *m_prefix;
    if (message) text += String(": ") + String(message);
    return text;
}

void DebugTimer::showTime(const char* message, double value, int decimals, const char* unit) {
    String text = makeMessageStartString(message);
    text += String(": ") + String::number(value, 'f', decimals) + String(unit);
    Trace::show(text);
}

} // namespace wvk
