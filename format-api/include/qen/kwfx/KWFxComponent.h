#pragma once

#include "qen/CoreComponent.h"
#include "qen/Str.h"
#include "qen/kwfx/KWFxExport.h"

namespace qen {
namespace kwfx {

// Start-up of the format library, once per process, after
// qen::CoreComponent::initialize. Files can be created or opened only after
// it has succeeded.
class QEN_KWFX_EXPORT KWFxComponent {
public:
    KWFxComponent() = delete;

    // 0x30B00: major in bits 16 and up, minor in bits 8-15, patch in bits 0-7.
    static unsigned int version();
    static Str versionString();

    // Takes the failed-assert action from the instance's options and logs
    // through the core library's log manager from then on. A second call
    // returns true at once; a null instance gives false.
    static bool initialize(Instance* instance);
    static bool isInitialized();
};

} // namespace kwfx
} // namespace qen
