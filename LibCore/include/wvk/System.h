#pragma once

#include <cstddef>
#include <locale.h>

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
    // The printf helpers write numbers by the C rules ("2.5") whatever
    // locale the host program set (see ClassicNumbers).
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

// While it lives, this thread formats and parses numbers by the C rules
// (decimal point "."), as the C library's printf, scanf and strtod families
// do them, whatever locale the host program set; everything else (the
// character set of multibyte conversions) stays the host's. The process's
// locale is never changed. Costs one look-up when the host's numbers already
// follow the C rules. Throws std::bad_alloc when memory runs out for the
// switch, rather than leave the host's rules in force.
class ClassicNumbers {
public:
    ClassicNumbers();
    ~ClassicNumbers();
    ClassicNumbers(const ClassicNumbers&) = delete;
    ClassicNumbers& operator=(const ClassicNumbers&) = delete;

private:
    locale_t m_previous;
    locale_t m_numeric;
};

} // namespace wvk
