/*
 * Writes diagnostic text to stderr as UTF-8; the calls differ in how they build the text, and all
 * end in writeText.
 */
#include "wvk/Trace.h"

#include <cstdarg>
#include <cstdio>

namespace wvk {

namespace {

const size_t kFormatBufferSize = 4096;

// Text and newline go out as two writes on the unbuffered error stream.
void writeText(const String& text, bool newline) {
    const CharArray utf8 = text.toUtf8();
    if (utf8.size() > 0) std::fwrite(utf8.ptr(), 1, utf8.size(), stderr);
    if (newline) std::fputc('\n', stderr);
}

} // namespace

void Trace::show(const String& text) {
    writeText(text, true);
}

// A plain char text without arguments comes here and not to the String overload, so a percent sign
// in it must be doubled.
void Trace::show(const char* format, ...) {
    char buffer[kFormatBufferSize];
    buffer[0] = '\0';
    if (format) {
        va_list args;
        va_start(args, format);
        // Longer output is cut to 4095 bytes plus the terminator.
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
    }
    writeText(String(buffer), true);
}

void Trace::showFileLineNumber(const String& file, int line, const String& message) {
    String text = file + "(" + String::number(line) + ")";
    if (!message.isEmpty()) text += String(": msg: ") + message;
    writeText(text, true);
}

void Trace::write(const String& text, bool newline) {
    writeText(text, newline);
}

} // namespace wvk
