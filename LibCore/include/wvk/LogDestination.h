#pragma once

#include "wvk/CharArray.h"
#include "wvk/LogEvent.h"
#include "wvk/Mutex.h"
#include "wvk/Object.h"
#include "wvk/String.h"

namespace wvk {

// Where a logger's messages end up. Shared by reference count among loggers.
class LogDestination : public Object {
public:
    virtual void log(const LogEvent& logEvent) = 0;
    virtual String targetName() const = 0;
};

// One line per event on the standard error stream.
class LogDestinationConsole : public LogDestination {
public:
    LogDestinationConsole();
    void log(const LogEvent& logEvent) override;
    String targetName() const override;

    // The line an event becomes on the console.
    static String formatLine(const LogEvent& logEvent);
    // Writes 8-bit text to the standard error stream.
    static void writeString(const char* theString, bool addNewline);

private:
    Mutex m_mutex;
};

// One line per event appended to a file; the file is truncated by the
// first write that succeeds, not by construction.
class LogDestinationFile : public LogDestination {
public:
    explicit LogDestinationFile(const String& fileName);
    void log(const LogEvent& logEvent) override;
    String targetName() const override;

    // The line an event becomes in the file.
    static String formatLine(const LogEvent& logEvent);

private:
    void writeString(const char* theString, bool addNewline);

    String m_fileName;
    bool m_firstOpen;
    Mutex m_mutex;
};

} // namespace wvk
