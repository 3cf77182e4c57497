#pragma once

// Memory running out in a library's public call is reported as every other
// failure: the call gives its failure value (false, null, an empty vector or
// text) with "Malloc failure" logged by the library's own logger, and lets no
// exception out. A request larger than any container can hold
// (std::length_error) is the same failure. The try block costs nothing while
// memory lasts, so a call is guarded whole, never per value. Header only and
// compiled into each library with hidden visibility: nothing is exported.

#include <new>
#include <stdexcept>
#include <utility>

namespace wvk {

// body(), or fallback after logMallocFailure() when memory runs out in it.
// logMallocFailure must not throw.
template <class Log, class R, class F>
R guardMemoryWith(Log logMallocFailure, R fallback, F&& body) {
    try {
        return std::forward<F>(body)();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    logMallocFailure();
    return fallback;
}

// Runs body (returning nothing); false after logMallocFailure() when memory
// ran out in it. A void call builds its new value first and moves it in
// last, so that it keeps the earlier state when this is false.
template <class Log, class F>
bool guardMemoryWith(Log logMallocFailure, F&& body) {
    try {
        std::forward<F>(body)();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    logMallocFailure();
    return false;
}

} // namespace wvk
