// The library side of qen_check_thread_locals: loaded by a C host with
// dlopen, as Python loads the modules, so that the libraries and libstdc++
// come with it at run time. Each check runs its failing part on a new
// thread, with the host failing every allocation from the n-th on.

#include "qen/CoreComponent.h"
#include "qen/PtrRef.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/KWFxComponent.h"

#include <new>
#include <string>
#include <thread>

using qen::PtrRef;
using qen::kwfx::Case;
using qen::kwfx::File;

namespace {

typedef void (*Arm)(long failFrom);

bool initialized() {
    static PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(qen::InitializationOptions());
    static const bool done = instance && qen::kwfx::KWFxComponent::initialize(instance.get());
    return done;
}

} // namespace

// 0: the check ran (its result in *result), 1: it could not be set up.
extern "C" __attribute__((visibility("default"))) int qen_tls_check(int which, const char* folder, long failFrom,
                                                                    Arm arm, int* result) {
    if (!initialized()) return 1;
    qen::CoreComponent::logManager()->setDestination(nullptr);
    PtrRef<File> file(new File);
    PtrRef<Case> kept;
    if (which == 2) {
        if (!file->create((std::string(folder) + "/closed.kwfx").c_str(), qen::kwfx::FileSettings())) return 1;
        kept = new Case(file.get(), "kept", 1, 1);
    }
    try {
        std::thread thread([&] {
            arm(failFrom);
            if (which == 0) {
                // The thread's first exception.
                try {
                    PtrRef<File> made(new File);
                    *result = 1;
                } catch (const std::bad_alloc&) {
                    *result = 0;
                }
            } else {
                // The thread's first call into the archive layer (a close
                // without an archive: false), or a close that writes a case
                // and starts the archive's workers.
                *result = file->close() ? 1 : 0;
            }
            arm(0);
        });
        thread.join();
    } catch (const std::exception&) {
        arm(0);
        return 1;
    }
    return 0;
}
