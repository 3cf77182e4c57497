#pragma once

#include "wvk/String.h"

#include <cstdio>

namespace wvk {

// fopen with path and mode handed over as UTF-8; null when it fails.
FILE* openFile(const String& path, const String& mode);

} // namespace wvk
