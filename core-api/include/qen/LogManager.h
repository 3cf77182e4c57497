#pragma once

#include "qen/CodeLocation.h"
#include "qen/CoreExport.h"
#include "qen/LogDestination.h"
#include "qen/RefCountedObject.h"
#include "qen/Str.h"

namespace wvk {
class LogManager;
} // namespace wvk

namespace qen {

// The process-wide loggers, by dotted name ("qen.comp.Core"). Levels:
// 0 nothing, 1 error, 2 warning, 3 info, 4 debug. Obtain it from
// CoreComponent::logManager().
class QEN_CORE_EXPORT LogManager : public RefCountedObject {
public:
    QEN_CORE_INTERNAL explicit LogManager(wvk::LogManager* manager);
    ~LogManager() override;
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    // Creates the logger when missing, then sets the level of it and of every
    // existing logger below it. A logger made later takes the level and
    // destination of its parent (the name before its last '.') when that
    // logger exists, else the root logger's: after setLevel("app", 4) a new
    // "app.io" takes 4, but a new "app.io.zip" (no "app.io" yet) the root's.
    void setLevel(const Str& loggerName, int level);
    // Every existing logger writes to the destination; null silences them all.
    void setDestination(LogDestination* destination);

    void logError(const Str& loggerName, const Str& message, const CodeLocation& location);
    void logWarning(const Str& loggerName, const Str& message, const CodeLocation& location);
    void logInfo(const Str& loggerName, const Str& message, const CodeLocation& location);
    void logDebug(const Str& loggerName, const Str& message, const CodeLocation& location);
    void logError(const Str& loggerName, const Str& message);
    void logWarning(const Str& loggerName, const Str& message);
    void logInfo(const Str& loggerName, const Str& message);
    void logDebug(const Str& loggerName, const Str& message);
    // Info level whatever the logger's level.
    void logInfoForced(const Str& loggerName, const Str& message);

    // The framework manager behind this one, for libraries that share it.
    wvk::LogManager* internal_wvkLogManager() const;

private:
    wvk::LogManager* m_manager; // one reference held
};

// One application logger with level presets.
class QEN_CORE_EXPORT AppLogging {
public:
    // Sets the application logger's name, then the standard levels.
    static void initialize(const Str& appLoggerName);

    // All existing loggers at warning, the application logger at info.
    static void setStandardLogLevels();
    // All existing loggers at warning, the application logger at debug.
    static void setNormalDebugLogLevels();
    // All existing loggers at info.
    static void setFullInfoLogLevels();
    // All existing loggers at debug.
    static void setFullDebugLogLevels();

    static void logError(const Str& message, const CodeLocation& location);
    static void logWarning(const Str& message, const CodeLocation& location);
    static void logInfo(const Str& message, const CodeLocation& location);
    static void logDebug(const Str& message, const CodeLocation& location);

private:
    static Str sm_appLoggerName;
};

} // namespace qen

// Application log calls carrying the caller's position.
#define QEN_APP_LOG_ERROR(message) ::qen::AppLogging::logError((message), QEN_CODE_LOCATION)
#define QEN_APP_LOG_WARNING(message) ::qen::AppLogging::logWarning((message), QEN_CODE_LOCATION)
#define QEN_APP_LOG_INFO(message) ::qen::AppLogging::logInfo((message), QEN_CODE_LOCATION)
#define QEN_APP_LOG_DEBUG(message) ::qen::AppLogging::logDebug((message), QEN_CODE_LOCATION)
