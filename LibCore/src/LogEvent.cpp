/*
 * Carries one log message with its source, level and code location; assignment copies into its
 * parameter first and then swaps, so a failed copy leaves the target unchanged.
 */
#include "wvk/LogEvent.h"

#include <utility>

namespace wvk {

// Level 1 is what the log destinations print as an error.
LogEvent::LogEvent() : m_level(1) {}

LogEvent::LogEvent(const String& source, const String& message, int level, const CodeLocation& location)
    : m_source(source), m_message(message), m_level(level), m_location(location) {}

LogEvent& LogEvent::operator=(LogEvent other) {
    swap(other);
    return *this;
}

void LogEvent::swap(LogEvent& other) {
    m_source.swap(other.m_source);
    m_message.swap(other.m_message);
    std::swap(m_level, other.m_level);
    m_location.swap(other.m_location);
}

} // namespace wvk
