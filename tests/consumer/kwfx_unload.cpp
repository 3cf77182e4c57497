// A host that loads the format library at run time, lets it log through the
// core library's log manager, unloads it and exits: the loggers the format
// library added must not call into its unmapped code afterwards.
#include "qen/CoreComponent.h"
#include "qen/LogManager.h"
#include "qen/PtrRef.h"
#include "qen/Str.h"
#include "qen/kwfx/File.h"

#include <dlfcn.h>

#include <cstdio>
#include <new>

int main(int argc, char** argv) {
    if (argc < 2) return 1;
    qen::InitializationOptions options;
    options.setFailedAssertAction(qen::InitializationOptions::CONTINUE);
    qen::PtrRef<qen::Instance> instance = qen::CoreComponent::initialize(options);
    qen::LogManager* manager = qen::CoreComponent::logManager();
    manager->setLevel(qen::Str(""), 0);

    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    typedef bool (*Initialize)(qen::Instance*);
    typedef void (*Construct)(qen::kwfx::File*);
    typedef bool (*Open)(qen::kwfx::File*, const qen::Str&);
    Initialize initialize =
        reinterpret_cast<Initialize>(dlsym(library, "_ZN3qen4kwfx13KWFxComponent10initializeEPNS_8InstanceE"));
    Construct construct = reinterpret_cast<Construct>(dlsym(library, "_ZN3qen4kwfx4FileC1Ev"));
    Open open = reinterpret_cast<Open>(dlsym(library, "_ZN3qen4kwfx4File4openERKNS_3StrE"));
    if (!initialize || !construct || !open) return 3;
    if (!initialize(instance.get())) return 4;

    // Loggers the format library looks up for the first time: its own
    // interface's and the assertion report's ("qen.wvk").
    qen::kwfx::File* file = static_cast<qen::kwfx::File*>(::operator new(sizeof(qen::kwfx::File)));
    construct(file);
    file->addRef();
    if (open(file, qen::Str())) return 5;
    if (initialize(nullptr)) return 6;
    file->release();

    if (dlclose(library) != 0) return 7;
    // The test means something only when the library is really gone.
    if (dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD)) {
        std::fprintf(stderr, "the format library stayed loaded\n");
        return 8;
    }
    // The loggers are still the core's to use.
    manager->setLevel(qen::Str("qen.comp.kwfx"), 1);
    manager->logInfo(qen::Str("qen.comp.kwfx"), qen::Str("after unloading"));
    std::puts("kwfx unload ok");
    return 0;
}
