#pragma once

#include "wvk/CodeLocation.h"
#include "wvk/LogDestination.h"
#include "wvk/Mutex.h"
#include "wvk/Object.h"
#include "wvk/String.h"

#include <atomic>

namespace wvk {

// A named logger: passes a message when its level is at least the message's
// and it has a destination. The level is atomic, so a message below it costs
// one load; the destination is swapped and taken under the logger's lock, so
// a message never reaches a destination another thread just released.
class Logger : public Object {
public:
    Logger(const String& name, int level, LogDestination* destination);
    ~Logger() override;

    const String& name() const { return m_name; }
    int level() const { return m_level.load(std::memory_order_relaxed); }
    void setLevel(int level) { m_level.store(level, std::memory_order_relaxed); }
    // Valid while the logger keeps it (until another setDestination).
    LogDestination* destination() const;
    void setDestination(LogDestination* destination);

    void error(const String& message);
    void error(const String& message, const CodeLocation& location);
    void warning(const String& message);
    void warning(const String& message, const CodeLocation& location);
    void info(const String& message);
    void info(const String& message, const CodeLocation& location);
    void debug(const String& message, const CodeLocation& location);
    // Info level whatever the logger's level.
    void infoForced(const String& message);
    void log(const String& message, int level, const CodeLocation& location);

private:
    void write(const String& message, int level, const CodeLocation& location);

    String m_name;
    std::atomic<int> m_level;
    mutable Mutex m_destinationMutex;
    ref<LogDestination> m_destination;
};

} // namespace wvk
