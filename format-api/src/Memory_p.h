#pragma once

// The format library's guard against memory running out (see
// wvk/MemoryGuard.h): "Malloc failure" goes to "qen.comp.kwfx".

#include "KWFxLog_p.h"

#include "wvk/MemoryGuard.h"

#include <utility>

namespace qen {
namespace kwfx {

inline void logMallocFailure() noexcept {
    QEN_KWFX_LOG_ERROR_NOTHROW("Malloc failure");
}

// body(), or fallback, logged, when memory runs out in it.
template <class R, class F>
R guardMemory(R fallback, F&& body) {
    return wvk::guardMemoryWith(&logMallocFailure, std::move(fallback), std::forward<F>(body));
}

// Runs body (returning nothing); false, logged, when memory ran out in it.
template <class F>
bool guardMemory(F&& body) {
    return wvk::guardMemoryWith(&logMallocFailure, std::forward<F>(body));
}

} // namespace kwfx
} // namespace qen
