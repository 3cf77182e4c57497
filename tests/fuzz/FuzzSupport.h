#pragma once

// Logging for the fuzz programs.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qenfuzz {

// Sends every message to a destination that drops it (the messages are
// still formatted, so their arguments are exercised). Call once.
void quietLogging();

} // namespace qenfuzz
