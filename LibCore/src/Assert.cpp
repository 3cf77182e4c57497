/*
 * Handles failed checks: reportFailedAssert logs the failure as an error, then lets the current
 * mode decide whether to abort, throw or return to the caller. Mode and console handler live in
 * one shared state object, which setReportMode changes without a lock.
 */
#include "wvk/Assert.h"

#include "wvk/CodeLocation.h"
#include "wvk/LogManager.h"
#include "wvk/String.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace wvk {

namespace {

// Installed at load time: before start-up a failed check prints and aborts.
struct AssertState {
    // The two defaults belong together: a handler is held just while the mode is 1.
    int mode = 1;
    internal::AssertHandler* handler = new internal::AssertHandlerConsole;
};

// Built on first use, so a check that fails in another file's static initialiser still finds a
// ready state.
AssertState& state() {
    static AssertState s;
    return s;
}

// Forces the state (and its console handler) to exist from library load on.
[[maybe_unused]] const bool s_stateReady = (state(), true);

} // namespace

namespace internal {

void AssertHandlerConsole::report(const char* fileName, int lineNumber, const char* expr, const char* msg) {
    std::string line = "Assertion failed:";
    if (expr) {
        line += " (";
        line += expr;
        line += ")";
    }
    if (msg) {
        line += " '";
        line += msg;
        line += "',";
    } else if (expr) {
        line += ",";
    }
    line += " file ";
    line += fileName ? fileName : "";
    line += ", line ";
    line += std::to_string(lineNumber);
    line += "\n";
    std::fputs(line.c_str(), stderr);
    // abort need not flush streams, so the text is pushed out first.
    std::fflush(stderr);
    std::abort();
}

} // namespace internal

void Assert::setReportMode(int mode) {
    AssertState& s = state();
    // Mode 2 is stored as 1, so reportMode never returns 2. Mapping it before the comparison keeps
    // the existing handler when mode 1 is already set.
    if (mode == 2) mode = 1;
    if (mode == s.mode) return;
    delete s.handler;
    // Cleared before the allocation below, so that if new throws, no pointer to the deleted
    // handler remains.
    s.handler = nullptr;
    s.mode = mode;
    if (mode == 1) s.handler = new internal::AssertHandlerConsole;
}

int Assert::reportMode() {
    return state().mode;
}

void Assert::reportFailedAssert(const char* fileName, int lineNumber, const char* expr, const char* msg) {
    AssertState& s = state();

    std::string text = "ASSERT: ";
    if (expr) {
        text += " (";
        text += expr;
        text += ")";
    }
    if (msg) {
        text += " '";
        text += msg;
        text += "'";
    }
    // Logged first, whatever the mode does next.
    LogManager::instance()->logger(String("qen.wvk"))->error(String(text), CodeLocation(fileName, "", "", lineNumber));

    switch (s.mode) {
    case 1:
        if (s.handler) s.handler->report(fileName, lineNumber, expr, msg);
        // Ends the process even when there is no handler or its report returns.
        std::abort();
    // The exception carries the message, expression, file and line as text; a negative line number
    // leaves the last field blank.
    case 3: {
        std::string what;
        if (msg) what += msg;
        if (expr) {
            what += "\n\n";
            what += "Assertion: ";
            what += expr;
        }
        what += "\n\n";
        what += "File: ";
        if (fileName) what += fileName;
        what += "\nLine: ";
        if (lineNumber >= 0) what += std::to_string(lineNumber);
        throw std::logic_error(what);
    }
    // Any other mode just logs, and execution continues after the failed check.
    default:
        return;
    }
}

} // namespace wvk
