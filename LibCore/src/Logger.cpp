#include "wvk/Logger.h"

namespace wvk {

Logger::Logger(const String& name, int level, LogDestination* destination)
    : m_name(name), m_level(level), m_destination(destination) {}

Logger::~Logger() {}

LogDestination* Logger::destination() const {
    Mutex::ScopedLock lock(m_destinationMutex);
    return m_destination.p();
}

void Logger::setDestination(LogDestination* destination) {
    // The replaced destination is released outside the lock: its last
    // release may write or close a file.
    ref<LogDestination> previous;
    {
        Mutex::ScopedLock lock(m_destinationMutex);
        previous = m_destination;
        m_destination = destination;
    }
}

void Logger::error(const String& message) {
    log(message, 1, CodeLocation());
}
void Logger::error(const String& message, const CodeLocation& location) {
    log(message, 1, location);
}
void Logger::warning(const String& message) {
    log(message, 2, CodeLocation());
}
void Logger::warning(const String& message, const CodeLocation& location) {
    log(message, 2, location);
}
void Logger::info(const String& message) {
    log(message, 3, CodeLocation());
}
void Logger::info(const String& message, const CodeLocation& location) {
    log(message, 3, location);
}
void Logger::debug(const String& message, const CodeLocation& location) {
    log(message, 4, location);
}

void Logger::infoForced(const String& message) {
    write(message, 3, CodeLocation());
}

void Logger::log(const String& message, int level, const CodeLocation& location) {
    if (m_level.load(std::memory_order_relaxed) < level) return;
    write(message, level, location);
}

void Logger::write(const String& message, int level, const CodeLocation& location) {
    // The reference is taken under the lock that guards replacing it, and
    // keeps the destination alive should it be replaced while the line is
    // written.
    ref<LogDestination> destination;
    {
        Mutex::ScopedLock lock(m_destinationMutex);
        destination = m_destination;
    }
    if (destination.isNull()) return;
    destination->log(LogEvent(m_name, message, level, location));
}

} // namespace wvk
