#pragma once

#include <cstddef>

namespace wvk {

// Bounded memory and C-string helpers. Every copy checks its destination room.
class System {
public:
    // Copies numBytes bytes; false (nothing copied) for null pointers, an
    // empty destination or more bytes than the destination holds.
    static bool memcpy(void* dst, size_t dstSize, const void* src, size_t numBytes);
    // Copies src with its NUL; false (nothing copied) unless it fits in dstSize.
    static bool strcpy(char* dst, size_t dstSize, const char* src);
    // Appends src; false (dst unchanged) unless the joined text and its NUL fit.
    static bool strcat(char* dst, size_t dstSize, const char* src);
    // Formats into buf, always NUL-terminated; the text length, or -1 when an
    // argument is missing, formatting failed or the text was cut.
    static int sprintf(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Formats into buf, always NUL-terminated; vswprintf's result (-1 when cut).
    static int swprintf(wchar_t* buf, size_t size, const wchar_t* format, ...);
    // 0 for a null pointer.
    static size_t strlen(const char* str);
    // A null text sorts before every other text, two null texts are equal.
    static int strcmp(const char* a, const char* b);
};

} // namespace wvk
