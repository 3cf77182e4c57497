#pragma once

#include "wvk/CodeLocation.h"
#include "wvk/Logger.h"
#include "wvk/Mutex.h"
#include "wvk/Object.h"
#include "wvk/String.h"

#include <atomic>
#include <initializer_list>
#include <map>

namespace wvk {

// Keeps every logger by dotted name and hands out the process-wide manager.
// A library that compiles its own copy of the framework may adopt another
// copy's manager with setInstance(); everything the manager needs lives in
// the object itself (map and lock), so either copy's code can work on it.
class LogManager : public Object {
public:
    LogManager();
    ~LogManager() override;

    static LogManager* instance();
    static void setInstance(LogManager* manager);
    static void shutdownInstance();
    // Changes whenever the instance is created or replaced.
    static unsigned generation() { return s_generation.load(std::memory_order_acquire); }

    // The logger of that name, created from its nearest existing parent
    // (the name before the last '.', else the root) when missing.
    Logger* logger(const String& name);
    Logger* rootLogger();
    // Makes each named logger and the missing loggers of its dotted path,
    // from the top down, so that each takes the values of the one above it:
    // a library makes the loggers it logs through when it starts, and a
    // level set on a branch afterwards reaches all of them.
    void makeLoggers(std::initializer_list<const char*> names);

    // Apply to every existing logger of the branch: the name itself and the
    // names continuing it with '.'; "" is every logger.
    void setLevel(const String& name, int level);
    void setDestination(const String& name, LogDestination* destination);

private:
    template <typename Fn>
    void forEachInBranch(const String& name, Fn fn);

    typedef Logger* (*LoggerFactory)(const String& name, int level, LogDestination* destination);

    std::map<String, ref<Logger>> m_loggers;
    Mutex m_mutex;
    // The creating copy's constructor: a logger another copy adds (through
    // setInstance) still runs the manager owner's code, so unloading that
    // other library leaves no logger behind whose code is gone.
    LoggerFactory m_newLogger;

    static std::atomic<unsigned> s_generation;
};

// One logging call site: it finds its logger once per manager instance, so
// a message below the logger's level costs neither lock, allocation nor map
// search. The site remembers the first name it is given as a text; a site
// given other names (or a String) looks them up on every call.
class LoggerSite {
public:
    LoggerSite() : m_name(nullptr), m_logger(nullptr), m_generation(0) {}
    LoggerSite(const LoggerSite&) = delete;
    LoggerSite& operator=(const LoggerSite&) = delete;

    Logger* logger(const char* name) {
        if (m_generation.load(std::memory_order_acquire) == LogManager::generation() &&
            m_name.load(std::memory_order_relaxed) == name)
            return m_logger.load(std::memory_order_relaxed);
        return resolve(name);
    }
    template <typename Name>
    Logger* logger(const Name& name) {
        return LogManager::instance()->logger(name);
    }

private:
    Logger* resolve(const char* name);

    std::atomic<const char*> m_name; // set once
    std::atomic<Logger*> m_logger;
    std::atomic<unsigned> m_generation;
};

// Logs at the site's logger and throws nothing: for the paths that report
// memory running out (a catch block, a destructor, a noexcept call), where
// the logging itself (the logger's look-up, the message, the destination's
// line) may find no memory. Then the message is dropped; everything the
// logging made on the way is freed, and the next message finds the loggers
// as they were.
template <class Message>
void logNoThrow(LoggerSite& site, const char* loggerName, int level, const CodeLocation& location,
                Message message) noexcept {
    try {
        Logger* logger = site.logger(loggerName);
        if (logger->level() >= level) logger->log(message(), level, location);
    } catch (...) {
        // Not even the message could be made, or the destination failed.
    }
}

} // namespace wvk

// Log call sites: the message expression is evaluated only when the logger's
// level admits it. Levels: 0 nothing, 1 error, 2 warning, 3 info, 4 debug.
#define WVK_LOG_AT_LEVEL(loggerName, logLevel, message)                                                                \
    do {                                                                                                               \
        static ::wvk::LoggerSite wvkSite_;                                                                             \
        ::wvk::Logger* wvkLogger_ = wvkSite_.logger(loggerName);                                                       \
        if (wvkLogger_->level() >= (logLevel)) wvkLogger_->log((message), (logLevel), WVK_CODE_LOCATION);              \
    } while (0)
#define WVK_LOG_ERROR(loggerName, message) WVK_LOG_AT_LEVEL(loggerName, 1, message)
#define WVK_LOG_WARNING(loggerName, message) WVK_LOG_AT_LEVEL(loggerName, 2, message)
#define WVK_LOG_INFO(loggerName, message) WVK_LOG_AT_LEVEL(loggerName, 3, message)
#define WVK_LOG_DEBUG(loggerName, message) WVK_LOG_AT_LEVEL(loggerName, 4, message)
// Logged where nothing may be thrown (see logNoThrow); the message
// expression is evaluated inside the guard.
#define WVK_LOG_AT_LEVEL_NOTHROW(loggerName, logLevel, message)                                                        \
    do {                                                                                                               \
        static ::wvk::LoggerSite wvkSite_;                                                                             \
        ::wvk::logNoThrow(wvkSite_, loggerName, logLevel, WVK_CODE_LOCATION,                                           \
                          [&]() { return ::wvk::String(message); });                                                   \
    } while (0)
#define WVK_LOG_ERROR_NOTHROW(loggerName, message) WVK_LOG_AT_LEVEL_NOTHROW(loggerName, 1, message)
#define WVK_LOG_WARNING_NOTHROW(loggerName, message) WVK_LOG_AT_LEVEL_NOTHROW(loggerName, 2, message)
