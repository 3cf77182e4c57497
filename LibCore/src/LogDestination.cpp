/*
 * Turns log events into text lines and writes them to stderr or to a file. In both classes log()
 * formats and encodes the line before any lock is taken, so the mutex is held only for output. The
 * console locks in log(), the file destination inside writeString().
 */
#include "wvk/LogDestination.h"

#include "wvk/FileHandle.h"

#include "wvk/Assert.h"

#include <cstdio>

namespace wvk {

namespace {

// Errors carry their function and position on continuation lines.
String errorLocationParts(const CodeLocation& location) {
    String parts;
    const char* functionName = location.functionName();
    if (functionName[0] != '\0') {
        parts += String("\n        -func: %1").arg(String(functionName), 0, L' ');
    }
    const char* shortFileName = location.shortFileName();
    // A default location has empty names and line -1, so nothing is appended for it. A known line
    // without a file name is still reported.
    if (shortFileName[0] != '\0' || location.lineNumber() >= 0) {
        parts +=
            String("\n        -file: %1(%2)").arg(String(shortFileName), 0, L' ').arg(location.lineNumber(), 0, L' ');
    }
    return parts;
}

} // namespace

LogDestinationConsole::LogDestinationConsole() {}

String LogDestinationConsole::targetName() const {
    return String("Console");
}

String LogDestinationConsole::formatLine(const LogEvent& logEvent) {
    switch (logEvent.level()) {
    case 1:
        return String("ERROR: ") + logEvent.message() + errorLocationParts(logEvent.location());
    case 2:
        return String("warn:  ") + logEvent.message();
    case 3:
        return String("info:  ") + logEvent.message();
    case 4:
        return String("debug: ") + logEvent.message();
    default:
        // An unknown level yields an empty text, which log() still writes as a blank line.
        return String();
    }
}

// Takes no lock itself; a caller that shares the console between threads must hold the mutex, as
// log() does.
void LogDestinationConsole::writeString(const char* theString, bool addNewline) {
    WVK_ASSERT(theString);
    if (!theString) return;
    std::fputs(theString, stderr);
    if (addNewline) std::fputc('\n', stderr);
}

void LogDestinationConsole::log(const LogEvent& logEvent) {
    const CharArray line = formatLine(logEvent).toLatin1();
    // Text and newline are two separate stdio calls; the lock keeps lines logged through this
    // object from mixing.
    Mutex::ScopedLock lock(m_mutex);
    writeString(line.ptr(), true);
}

// Only remembers the name; the file is created or truncated by the first write.
LogDestinationFile::LogDestinationFile(const String& fileName) : m_fileName(fileName), m_firstOpen(true) {}

String LogDestinationFile::targetName() const {
    return m_fileName;
}

// Unlike the console format, each line starts with the event's source.
String LogDestinationFile::formatLine(const LogEvent& logEvent) {
    switch (logEvent.level()) {
    case 1:
        return logEvent.source() + String("**ERROR**: ") + logEvent.message() + errorLocationParts(logEvent.location());
    case 2:
        return logEvent.source() + String("(warn):  ") + logEvent.message();
    case 3:
        return logEvent.source() + String("(i): ") + logEvent.message();
    case 4:
        return logEvent.source() + String("(d): ") + logEvent.message();
    default:
        return String();
    }
}

void LogDestinationFile::log(const LogEvent& logEvent) {
    const CharArray line = formatLine(logEvent).toLatin1();
    writeString(line.ptr(), true);
}

// Opens the file per message. A failed open drops the message and keeps the
// truncating mode for the next one.
void LogDestinationFile::writeString(const char* theString, bool addNewline) {
    // Guards m_firstOpen as well as the output: two threads both seeing it true would each
    // truncate the file.
    Mutex::ScopedLock lock(m_mutex);
    // The path is encoded as UTF-8, although the log text itself is written as Latin-1.
    const CharArray path = m_fileName.toUtf8();
    std::FILE* file = fopenCloseOnExec(path.ptr(), m_firstOpen ? "wt" : "at");
    if (!file) return;
    m_firstOpen = false;
    // The text is passed as an argument, never as the format, so a '%' in a message is printed as
    // it is.
    std::fprintf(file, addNewline ? "%s\n" : "%s", theString);
    // Closing after each message hands the line to the system at once, so it survives a later
    // crash of the process.
    std::fclose(file);
}

} // namespace wvk
