#pragma once

#include "wvk/CodeLocation.h"
#include "wvk/String.h"

namespace wvk {

// One message on its way from a logger to its destination.
class LogEvent {
public:
    LogEvent();
    LogEvent(const String& source, const String& message, int level, const CodeLocation& location);
    LogEvent(const LogEvent& other) = default;
    LogEvent& operator=(LogEvent other);
    void swap(LogEvent& other);

    const String& source() const { return m_source; }
    const String& message() const { return m_message; }
    // 1 error, 2 warning, 3 info, 4 debug.
    int level() const { return m_level; }
    const CodeLocation& location() const { return m_location; }

private:
    String m_source;
    String m_message;
    int m_level;
    CodeLocation m_location;
};

} // namespace wvk
