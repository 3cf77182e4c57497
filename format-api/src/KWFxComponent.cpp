#include "qen/kwfx/KWFxComponent.h"
#include "Memory_p.h"

#include "KWFxZipCrypto.h"
#include "jpegio/JpegThread.h"

#include "qen/LogManager.h"
#include "qen/PtrRef.h"
#include "wvk/Assert.h"
#include "wvk/LogManager.h"

namespace qen {
namespace kwfx {

namespace {

const unsigned int kVersion = 0x030B00;
const char* const kVersionString = "3.11.0";

// Set once by the first successful initialize; never reset.
bool s_initialized = false;

// The core library's conversion of the same options.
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

unsigned int KWFxComponent::version() {
    return kVersion;
}

Str KWFxComponent::versionString() {
    return guardMemory(Str(), [&] {
        return Str(kVersionString);
    });
}

bool KWFxComponent::initialize(Instance* instance) {
    return guardMemory(false, [&] {
        WVK_ASSERT(instance);
        // The core's version does not depend on the instance, so a null one is
        // compared too.
        if (static_cast<unsigned int>(Instance::version()) != version())
            wvk::Assert::reportFailedAssert(__FILE__, __LINE__, "instance->version() == version()",
                                            "Component version mismatch");
        if (!instance) return false;
        // This thread's first JPEG call could not take memory running out
        // where libjpeg came in at run time (see JpegThread.h): made now,
        // for each thread that initialises.
        const bool jpegReady = kwjpeg_prepare_thread();
        if (s_initialized) return true;
        if (!jpegReady) {
            QEN_KWFX_LOG_ERROR("Malloc failure");
            return false;
        }

        wvk::Assert::setReportMode(reportModeForAction(instance->initializationOptions().failedAssertAction()));

        // From here on every logger this library looks up lives in the core
        // library's manager, with the levels and destinations set there.
        PtrRef<LogManager> manager(CoreComponent::logManager());
        const wvk::ref<wvk::LogManager> wvkLogManagerInst(manager->internal_wvkLogManager());
        WVK_ASSERT(wvkLogManagerInst.notNull());
        wvk::LogManager::setInstance(wvkLogManagerInst.p());
        // Made now, not at their first message, so that a level set on their
        // branch from now on reaches them.
        if (wvkLogManagerInst.notNull())
            wvkLogManagerInst->makeLoggers({"qen.comp.kwfx", "qen.wvk.unstruct.kwfx", "qen.wvk.OpenGL"});

        // OpenSSL's own first use cannot take memory running out; set up
        // here, no later call of the archives runs it. A host whose OpenSSL
        // lacks an algorithm loses only the password forms, said here once.
        if (!kwfxzip::SetUpCrypto()) {
            QEN_KWFX_LOG_ERROR("OpenSSL could not be set up (memory ran out).");
            return false;
        }
        if (const char* missing = kwfxzip::CryptoMissing())
            QEN_KWFX_LOG_ERROR(
                wvk::String("Archives with a password cannot be used: %1.").arg(wvk::String(missing), 0, L' '));

        s_initialized = true;
        return true;
    });
}

bool KWFxComponent::isInitialized() {
    return s_initialized;
}

} // namespace kwfx
} // namespace qen
