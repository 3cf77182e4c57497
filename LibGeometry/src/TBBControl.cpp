#include "wvk/TBBControl.h"

namespace wvk {

bool TBBControl::s_enabled = false;

void TBBControl::enable() {
    // Built without multi-core support: the switch stays off.
}

bool TBBControl::isEnabled() {
    return s_enabled;
}

String TBBControl::versionString() {
    return String("Version built without multi-core support (Intel TBB)");
}

} // namespace wvk
