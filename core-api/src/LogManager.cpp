#include "qen/LogManager.h"

#include "CoreMemory_p.h"
#include "LogDestinationAdapter.h"
#include "qen/Convert.h"
#include "wvk/LogManager.h"

#include <new>

namespace qen {

namespace {

// Logger names of log calls pass through 8-bit text (characters above 254
// become '?'), messages are converted directly.
wvk::String loggerKey(const Str& loggerName) {
    return wvk::String(loggerName.toStdString());
}

} // namespace

LogManager::LogManager(wvk::LogManager* manager) : m_manager(manager) {
    if (m_manager) m_manager->addRef();
}

LogManager::~LogManager() {
    if (m_manager) m_manager->release();
}

wvk::LogManager* LogManager::internal_wvkLogManager() const {
    return m_manager;
}

void LogManager::setLevel(const Str& loggerName, int level) {
    if (!m_manager) return;
    const wvk::String name = Convert::toWvkString(loggerName);
    m_manager->logger(name);
    m_manager->setLevel(name, level);
}

void LogManager::setDestination(LogDestination* destination) {
    if (!m_manager) return;
    // The adapter is the only allocation: when memory runs out for it, every
    // logger keeps its destination and the destination given is not taken.
    LogDestinationAdapter* made = nullptr;
    if (destination) {
        made = new (std::nothrow) LogDestinationAdapter(destination);
        if (!made) {
            logCoreMallocFailure();
            return;
        }
    }
    // The local reference frees the adapter should no logger take it.
    const wvk::ref<wvk::LogDestination> adapter(made);
    m_manager->setDestination(wvk::String(), adapter.p());
}

namespace {

// Converts the message only when the logger will pass it.
void logTo(wvk::LogManager* manager, const Str& loggerName, const Str& message, int level,
           const wvk::CodeLocation& location) {
    if (!manager) return;
    wvk::Logger* logger = manager->logger(loggerKey(loggerName));
    if (logger->level() < level) return;
    logger->log(Convert::toWvkString(message), level, location);
}

} // namespace

void LogManager::logError(const Str& loggerName, const Str& message, const CodeLocation& location) {
    logTo(m_manager, loggerName, message, 1, toWvkCodeLocation(location));
}
void LogManager::logWarning(const Str& loggerName, const Str& message, const CodeLocation& location) {
    logTo(m_manager, loggerName, message, 2, toWvkCodeLocation(location));
}
void LogManager::logInfo(const Str& loggerName, const Str& message, const CodeLocation& location) {
    logTo(m_manager, loggerName, message, 3, toWvkCodeLocation(location));
}
void LogManager::logDebug(const Str& loggerName, const Str& message, const CodeLocation& location) {
    logTo(m_manager, loggerName, message, 4, toWvkCodeLocation(location));
}
void LogManager::logError(const Str& loggerName, const Str& message) {
    logTo(m_manager, loggerName, message, 1, wvk::CodeLocation());
}
void LogManager::logWarning(const Str& loggerName, const Str& message) {
    logTo(m_manager, loggerName, message, 2, wvk::CodeLocation());
}
void LogManager::logInfo(const Str& loggerName, const Str& message) {
    logTo(m_manager, loggerName, message, 3, wvk::CodeLocation());
}
void LogManager::logDebug(const Str& loggerName, const Str& message) {
    logTo(m_manager, loggerName, message, 4, wvk::CodeLocation());
}

void LogManager::logInfoForced(const Str& loggerName, const Str& message) {
    if (!m_manager) return;
    m_manager->logger(loggerKey(loggerName))->infoForced(Convert::toWvkString(message));
}

} // namespace qen
