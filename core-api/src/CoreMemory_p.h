#pragma once

// The core library's guard against memory running out (see
// wvk/MemoryGuard.h): "Malloc failure" goes to "qen.comp.Core".

#include "wvk/LogManager.h"
#include "wvk/MemoryGuard.h"
#include "wvk/String.h"

#include <utility>

namespace qen {

inline void logCoreMallocFailure() noexcept {
    WVK_LOG_ERROR_NOTHROW("qen.comp.Core", "Malloc failure");
}

// body(), or fallback, logged, when memory runs out in it.
template <class R, class F>
R guardMemory(R fallback, F&& body) {
    return wvk::guardMemoryWith(&logCoreMallocFailure, std::move(fallback), std::forward<F>(body));
}

// Runs body (returning nothing); false, logged, when memory ran out in it.
template <class F>
bool guardMemory(F&& body) {
    return wvk::guardMemoryWith(&logCoreMallocFailure, std::forward<F>(body));
}

} // namespace qen
