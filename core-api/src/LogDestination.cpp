/*
 * Bridges logging in both directions between the public qen types and the wvk framework. The
 * console and file destinations each wrap a framework destination and hand it the framework event
 * held inside a LogEvent. LogDestinationAdapter goes the other way: a framework logger calls it,
 * it wraps the event and passes it to a public destination. With a console destination behind an
 * adapter, an event thus goes from wvk to qen and back to wvk.
 */
#include "qen/LogDestination.h"

#include "LogDestinationAdapter.h"
#include "qen/Convert.h"
#include "wvk/LogDestination.h"
#include "wvk/LogEvent.h"

namespace qen {

// Takes a copy of its own, so it stays usable after the framework's event is gone.
LogEvent::LogEvent(const wvk::LogEvent& logEvent) : m_event(new wvk::LogEvent(logEvent)) {}

LogEvent::LogEvent(const LogEvent& other) : m_event(new wvk::LogEvent(*other.m_event)) {}

LogEvent& LogEvent::operator=(const LogEvent& other) {
    *m_event = *other.m_event;
    return *this;
}

LogEvent::~LogEvent() {
    delete m_event;
}

Str LogEvent::source() const {
    return Convert::toStr(m_event->source());
}
Str LogEvent::message() const {
    return Convert::toStr(m_event->message());
}
int LogEvent::level() const {
    return m_event->level();
}

CodeLocation LogEvent::location() const {
    const wvk::CodeLocation& location = m_event->location();
    return CodeLocation(location.fileName(), location.functionName(), location.lineNumber());
}

LogDestination::~LogDestination() {}

LogDestinationConsole::LogDestinationConsole() : m_destination(new wvk::LogDestinationConsole) {
    // Holds one reference for the lifetime of this object; the destructor gives it back, so the
    // two calls must stay paired.
    m_destination->addRef();
}

LogDestinationConsole::~LogDestinationConsole() {
    m_destination->release();
}

Str LogDestinationConsole::targetName() const {
    return Str("Console");
}

void LogDestinationConsole::log(const LogEvent& logEvent) {
    m_destination->log(*logEvent.m_event);
}

LogDestinationFile::LogDestinationFile(const Str& fileName)
    : m_destination(new wvk::LogDestinationFile(Convert::toWvkString(fileName))) {
    m_destination->addRef();
}

LogDestinationFile::~LogDestinationFile() {
    m_destination->release();
}

Str LogDestinationFile::targetName() const {
    return Convert::toStr(m_destination->targetName());
}

void LogDestinationFile::log(const LogEvent& logEvent) {
    m_destination->log(*logEvent.m_event);
}

LogDestinationAdapter::LogDestinationAdapter(qen::LogDestination* destination) : m_destination(destination) {}

LogDestinationAdapter::~LogDestinationAdapter() {}

void LogDestinationAdapter::log(const wvk::LogEvent& logEvent) {
    // The temporary event lives only until log() returns, so a destination that keeps events must
    // copy them.
    if (m_destination) m_destination->log(qen::LogEvent(logEvent));
}

wvk::String LogDestinationAdapter::targetName() const {
    return m_destination ? Convert::toWvkString(m_destination->targetName()) : wvk::String();
}

wvk::CodeLocation toWvkCodeLocation(const CodeLocation& location) {
    return wvk::CodeLocation(location.fileName(), location.functionName(), nullptr, location.lineNumber());
}

} // namespace qen
