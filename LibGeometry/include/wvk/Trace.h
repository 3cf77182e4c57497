#pragma once

#include "wvk/String.h"

namespace wvk {

// Diagnostic lines on the standard error stream, as UTF-8.
class Trace {
public:
    static void show(const String& text);
    // printf-style; the result is cut at the formatting buffer (about 4 KB)
    // and each of its bytes becomes one character.
    static void show(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // "file(line)", then ": msg: " and the message when there is one.
    static void showFileLineNumber(const String& file, int line, const String& message);
    static void write(const String& text, bool newline);
};

} // namespace wvk
