#pragma once

#include "qen/CodeLocation.h"
#include "qen/CoreExport.h"
#include "qen/RefCountedObject.h"
#include "qen/Str.h"

namespace wvk {
class LogEvent;
class LogDestinationConsole;
class LogDestinationFile;
} // namespace wvk

namespace qen {

// One message as a destination receives it.
class QEN_CORE_EXPORT LogEvent {
public:
    QEN_CORE_INTERNAL explicit LogEvent(const wvk::LogEvent& logEvent);
    LogEvent(const LogEvent& other);
    LogEvent& operator=(const LogEvent& other);
    ~LogEvent();

    // Name of the logger that produced the event.
    Str source() const;
    Str message() const;
    // 1 error, 2 warning, 3 info, 4 debug.
    int level() const;
    CodeLocation location() const;

private:
    friend class LogDestinationConsole;
    friend class LogDestinationFile;

    wvk::LogEvent* m_event;
};

// Where log messages go; applications may derive their own.
class QEN_CORE_EXPORT LogDestination : public RefCountedObject {
public:
    ~LogDestination() override;
    virtual Str targetName() const = 0;
    virtual void log(const LogEvent& logEvent) = 0;
};

// One line per message on the standard error stream.
class QEN_CORE_EXPORT LogDestinationConsole : public LogDestination {
public:
    LogDestinationConsole();
    ~LogDestinationConsole() override;
    LogDestinationConsole(const LogDestinationConsole&) = delete;
    LogDestinationConsole& operator=(const LogDestinationConsole&) = delete;

    Str targetName() const override;
    void log(const LogEvent& logEvent) override;

private:
    wvk::LogDestinationConsole* m_destination;
};

// One line per message in a file, truncated by the first message written.
class QEN_CORE_EXPORT LogDestinationFile : public LogDestination {
public:
    explicit LogDestinationFile(const Str& fileName);
    ~LogDestinationFile() override;
    LogDestinationFile(const LogDestinationFile&) = delete;
    LogDestinationFile& operator=(const LogDestinationFile&) = delete;

    Str targetName() const override;
    void log(const LogEvent& logEvent) override;

private:
    wvk::LogDestinationFile* m_destination;
};

} // namespace qen
