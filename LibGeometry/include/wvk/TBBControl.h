#pragma once

#include "wvk/String.h"

namespace wvk {

// Tells the grid algorithms whether to take their multi-core paths. This
// build has no multi-core support, so the switch stays off.
class TBBControl {
public:
    static void enable();
    static bool isEnabled();
    static String versionString();

private:
    static bool s_enabled;
};

} // namespace wvk
