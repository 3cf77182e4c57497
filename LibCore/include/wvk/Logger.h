#pragma once

#include "wvk/CodeLocation.h"
#include "wvk/LogDestination.h"
#include "wvk/Object.h"
#include "wvk/String.h"

namespace wvk {

// A named logger: passes a message when its level is at least the message's
// and it has a destination. Levels and destinations are set during start-up;
// logging calls read them without a lock.
class Logger : public Object {
public:
    Logger(const String& name, int level, LogDestination* destination);
    ~Logger() override;

    const String& name() const { return m_name; }
    int level() const { return m_level; }
    void setLevel(int level) { m_level = level; }
    LogDestination* destination() const { return m_destination.p(); }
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
    int m_level;
    ref<LogDestination> m_destination;
};

} // namespace wvk
