/*
 * Points four named loggers and the root logger at one shared sink, which converts each message to
 * text and discards the result.
 */
#include "FuzzSupport.h"

#include "FuzzTargets.h"

#include "wvk/LogDestination.h"
#include "wvk/LogManager.h"
#include "wvk/Logger.h"

namespace {

class DropDestination : public wvk::LogDestination {
public:
    void log(const wvk::LogEvent& logEvent) override { (void)logEvent.message().toStdString(); }
    wvk::String targetName() const override { return "Drop"; }
};

} // namespace

void qenfuzz::quietLogging() {
    initializeComponents();
    // Static, so the one sink outlives this call while loggers still point to it.
    static wvk::ref<wvk::LogDestination> drop = new DropDestination;
    for (const char* name : {"qen.wvk.unstruct.kwfx", "qen.comp.kwfx", "qen.wvk.io", "qen.wvk"}) {
        wvk::Logger* logger = wvk::LogManager::instance()->logger(name);
        logger->setLevel(1);
        logger->setDestination(drop.p());
    }
    // Only the destination changes here; the root's level stays as it was.
    wvk::LogManager::instance()->rootLogger()->setDestination(drop.p());
}
