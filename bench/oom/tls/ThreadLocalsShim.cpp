// The library side of qen_check_thread_locals: loaded by a C host with
// dlopen, as Python loads the modules, so that the libraries and libstdc++
// come with it at run time. Each check runs its failing part on a new
// thread, or (the JPEG checks) on the thread that initialised the
// libraries, with the host failing every allocation from the n-th on.

#include "qen/CoreComponent.h"
#include "qen/Image.h"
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

// A case with a snapshot of a few pixels.
void addSnapshotCase(File* file) {
    PtrRef<Case> view(new Case(file, "view", 1, 1));
    unsigned char rgb[4 * 4 * 3];
    for (size_t i = 0; i < sizeof(rgb); ++i) rgb[i] = static_cast<unsigned char>(i * 13);
    PtrRef<qen::Image> image(new qen::Image);
    image->setFromRgb(rgb, 4, 4);
    view->setSnapshot(image.get());
}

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
    if (which == 3 || which == 4) {
        // The first JPEG encode (a close writing the snapshot) or decode
        // (the snapshot read back) of the thread that initialised.
        const std::string path = std::string(folder) + "/closed.kwfx";
        if (which == 4) {
            // Written on a thread of its own: this one makes no JPEG call
            // before the one checked.
            bool written = false;
            try {
                std::thread writer([&] {
                    PtrRef<File> made(new File);
                    if (!made->create(path.c_str(), qen::kwfx::FileSettings())) return;
                    addSnapshotCase(made.get());
                    written = made->close();
                });
                writer.join();
            } catch (const std::exception&) {
                return 1;
            }
            if (!written || !file->open(path.c_str())) return 1;
            arm(failFrom);
            const PtrRef<const qen::Image> snapshot(file->fileCase(0) ? file->fileCase(0)->snapshot() : nullptr);
            *result = snapshot.get() ? 1 : 0;
            arm(0);
            return 0;
        }
        if (!file->create(path.c_str(), qen::kwfx::FileSettings())) return 1;
        addSnapshotCase(file.get());
        arm(failFrom);
        *result = file->close() ? 1 : 0;
        arm(0);
        return 0;
    }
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
