#include "qen/CoreComponent.h"

#include "jpegio/JpegThread.h"
#include "wvk/Assert.h"
#include "wvk/LogManager.h"

namespace qen {

struct InitializationOptionsPrivate {
    int reportMode = 1; // framework report mode of the action
};

struct InstancePrivate {
    InitializationOptions options;
};

namespace {

const int kVersion = 0x30B00;
const char* const kVersionString = "3.11.0";
// Product title at the start of the version line.
const char* const kProductBanner = "Qen KWFx SDK";

bool s_initialized = false;

int reportModeForAction(int action) {
    switch (action) {
    case InitializationOptions::CONTINUE:
        return 0;
    case InitializationOptions::THROW_EXCEPTION:
        return 3;
    case InitializationOptions::SHOW_CONSOLE_MESSAGE_AND_ABORT:
        return 1;
    case InitializationOptions::SHOW_MESSAGE_AND_ABORT:
        return 2;
    default:
        WVK_FAIL_MSG("Unhandled initialization options failed assert action");
        return 0;
    }
}

} // namespace

InitializationOptions::InitializationOptions() : m_pimpl(new InitializationOptionsPrivate) {}

InitializationOptions::InitializationOptions(const InitializationOptions& other)
    : m_pimpl(new InitializationOptionsPrivate(*other.m_pimpl)) {}

InitializationOptions& InitializationOptions::operator=(const InitializationOptions& other) {
    *m_pimpl = *other.m_pimpl;
    return *this;
}

InitializationOptions::~InitializationOptions() {
    delete m_pimpl;
}

InitializationOptions::FailedAssertAction InitializationOptions::failedAssertAction() const {
    switch (m_pimpl->reportMode) {
    case 0:
        return CONTINUE;
    case 1:
        return SHOW_CONSOLE_MESSAGE_AND_ABORT;
    case 2:
        return SHOW_MESSAGE_AND_ABORT;
    case 3:
        return THROW_EXCEPTION;
    default:
        WVK_FAIL_MSG("Unhandled wvk failed assert action");
        return CONTINUE;
    }
}

void InitializationOptions::setFailedAssertAction(FailedAssertAction action) {
    m_pimpl->reportMode = reportModeForAction(action);
}

Instance::Instance() : m_pimpl(new InstancePrivate) {}

Instance::~Instance() {
    delete m_pimpl;
}

int Instance::version() {
    return kVersion;
}

Str Instance::versionString() {
    return Str(kVersionString);
}

const InitializationOptions& Instance::initializationOptions() const {
    return m_pimpl->options;
}

PtrRef<Instance> CoreComponent::initialize(const InitializationOptions& options) {
    if (s_initialized) {
        WVK_FAIL_MSG("Core Component can only be initialized once per process.");
        return PtrRef<Instance>();
    }
    PtrRef<Instance> instance(new Instance);
    wvk::Assert::setReportMode(reportModeForAction(options.failedAssertAction()));
    instance->m_pimpl->options = options;
    // The loggers this library logs through, and the branches the format
    // library's loggers hang from: a level set on "qen" from now on reaches
    // them all.
    wvk::LogManager::instance()->makeLoggers({"qen.comp.Core", "qen.version", "qen.wvk.unstruct"});
    // The initialising thread's first JPEG call could not take memory
    // running out where libjpeg came in at run time (see JpegThread.h).
    // Should this encode find no memory, only that call stays as it was.
    kwjpeg_prepare_thread();
    s_initialized = true;
    return instance;
}

bool CoreComponent::isInitialized() {
    return s_initialized;
}

int CoreComponent::version() {
    return kVersion;
}

Str CoreComponent::versionString() {
    return Str(kVersionString);
}

LogManager* CoreComponent::logManager() {
    static PtrRef<LogManager> manager(new LogManager(wvk::LogManager::instance()));
    return manager.get();
}

void CoreComponent::logVersionInfo() {
    PtrRef<LogManager> manager(logManager());
    manager->setLevel(Str("qen.version"), 4);
    manager->logInfo(Str("qen.version"), Str(kProductBanner) + Str(" version: ") + versionString(),
                     CodeLocation(__FILE__, "static void qen::CoreComponent::logVersionInfo()", __LINE__));
    manager->logInfo(Str("qen.version"), Str("Not using Intel TBB"),
                     CodeLocation(__FILE__, "static void qen::CoreComponent::logVersionInfo()", __LINE__));
}

} // namespace qen
