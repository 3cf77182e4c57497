#pragma once

// Memory running out in a public call is reported as every other failure:
// the call gives its failure value (false, null, an empty vector or text, a
// sentinel) with "Malloc failure" logged, and lets no exception out. A
// request larger than any container can hold (std::length_error) is the
// same failure. The try block costs nothing while memory lasts, so a call
// is guarded whole, never per value.

#include "KWFxLog_p.h"

#include <new>
#include <stdexcept>
#include <utility>

namespace qen {
namespace kwfx {

inline void logMallocFailure() noexcept {
    try {
        QEN_KWFX_LOG_ERROR("Malloc failure");
    } catch (...) {
        // Not even the message could be made.
    }
}

// body(), or fallback, logged, when memory runs out in it.
template <class R, class F>
R guardMemory(R fallback, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    logMallocFailure();
    return fallback;
}

// Runs body (returning nothing); false, logged, when memory ran out in it.
// A void call builds its new value first and moves it in last, so that it
// keeps the earlier state when this is false.
template <class F>
bool guardMemory(F&& body) {
    try {
        std::forward<F>(body)();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    logMallocFailure();
    return false;
}

} // namespace kwfx
} // namespace qen
