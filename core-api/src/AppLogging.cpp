/*
 * Routes an application's messages to one named framework logger and sets how much that logger and
 * the others let through. initialize stores the name in a static string that the level setters and
 * the log calls read, so it has to run before them. Levels grow with detail: 1 is error, 2
 * warning, 3 info and 4 debug.
 */
#include "qen/CoreComponent.h"
#include "qen/LogManager.h"

#include "LogDestinationAdapter.h"
#include "qen/Convert.h"
#include "wvk/Assert.h"
#include "wvk/LogManager.h"

namespace qen {

Str AppLogging::sm_appLoggerName;

namespace {

wvk::LogManager* manager() {
    return CoreComponent::logManager()->internal_wvkLogManager();
}

// Sets every existing logger to `allLevel`, then the application logger
// alone to `appLevel`.
void setLevels(const Str& appLoggerName, int allLevel, int appLevel) {
    wvk::LogManager* logManager = manager();
    logManager->setLevel(wvk::String(), allLevel);
    // Has to come second, because the call for all loggers would overwrite the application
    // logger's own level. With (2, 4) everything goes to 2 and the application logger then to 4;
    // with (3, 3) this step is skipped.
    if (appLevel != allLevel) logManager->logger(Convert::toWvkString(appLoggerName))->setLevel(appLevel);
}

void logTo(const Str& appLoggerName, const Str& message, int level, const CodeLocation& location) {
    wvk::Logger* logger = manager()->logger(Convert::toWvkString(appLoggerName));
    // A message passes when its level is at most the logger's: at level 3, info (3) is written,
    // while debug (4) returns here before its text is converted.
    if (logger->level() < level) return;
    logger->log(Convert::toWvkString(message), level, toWvkCodeLocation(location));
}

} // namespace

void AppLogging::initialize(const Str& appLoggerName) {
    WVK_ASSERT_MSG(!appLoggerName.isEmpty(), "An app logger name must be specified");
    sm_appLoggerName = appLoggerName;
    setStandardLogLevels();
}

void AppLogging::setStandardLogLevels() {
    WVK_ASSERT_MSG(!sm_appLoggerName.isEmpty(), "An app logger name must be set");
    setLevels(sm_appLoggerName, 2, 3);
}

void AppLogging::setNormalDebugLogLevels() {
    WVK_ASSERT_MSG(!sm_appLoggerName.isEmpty(), "An app logger name must be set");
    setLevels(sm_appLoggerName, 2, 4);
}

void AppLogging::setFullInfoLogLevels() {
    WVK_ASSERT_MSG(!sm_appLoggerName.isEmpty(), "An app logger name must be set");
    setLevels(sm_appLoggerName, 3, 3);
}

void AppLogging::setFullDebugLogLevels() {
    WVK_ASSERT_MSG(!sm_appLoggerName.isEmpty(), "An app logger name must be set");
    setLevels(sm_appLoggerName, 4, 4);
}

void AppLogging::logError(const Str& message, const CodeLocation& location) {
    logTo(sm_appLoggerName, message, 1, location);
}
void AppLogging::logWarning(const Str& message, const CodeLocation& location) {
    logTo(sm_appLoggerName, message, 2, location);
}
void AppLogging::logInfo(const Str& message, const CodeLocation& location) {
    logTo(sm_appLoggerName, message, 3, location);
}
void AppLogging::logDebug(const Str& message, const CodeLocation& location) {
    logTo(sm_appLoggerName, message, 4, location);
}

} // namespace qen
