/*
 * Bounds-checked versions of the C memory, string and print functions, for callers that pass the
 * size of the destination. The copying calls compare sizes before they write, so false means the
 * destination is unchanged; the printing calls write first, so -1 can come with a cut-off text in
 * the buffer. Both printing calls keep a ClassicNumbers alive while they format, which makes the
 * calling thread write numbers with '.' and then puts its earlier locale back.
 */
#include "wvk/System.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <langinfo.h>

namespace wvk {

bool System::memcpy(void* dst, size_t dstSize, const void* src, size_t numBytes) {
    if (!dst || dstSize == 0 || !src || numBytes > dstSize) return false;
    // Overlap-safe: arrays may copy within themselves.
    if (numBytes > 0) std::memmove(dst, src, numBytes);
    return true;
}

bool System::strcpy(char* dst, size_t dstSize, const char* src) {
    if (!dst || dstSize == 0 || !src) return false;
    const size_t len = std::strlen(src);
    // The terminator needs a place too: "abc" has length 3 and fits from dstSize 4 up.
    if (len >= dstSize) return false;
    std::memcpy(dst, src, len + 1);
    return true;
}

bool System::strcat(char* dst, size_t dstSize, const char* src) {
    if (!dst || dstSize == 0 || !src) return false;
    const size_t dstLen = std::strlen(dst);
    const size_t srcLen = std::strlen(src);
    if (dstSize < dstLen + srcLen + 1) return false;
    std::memcpy(dst + dstLen, src, srcLen + 1);
    return true;
}

int System::sprintf(char* buf, size_t size, const char* format, ...) {
    if (!buf || size == 0 || !format) return -1;
    const ClassicNumbers classic;
    va_list args;
    va_start(args, format);
    const int len = std::vsnprintf(buf, size, format, args);
    va_end(args);
    buf[size - 1] = '\0';
    // vsnprintf returns the length the whole text would need: "abcd" into size 4 gives 4, leaves
    // "abc" in the buffer and counts as failure.
    if (len < 0 || static_cast<size_t>(len) >= size) return -1;
    return len;
}

int System::swprintf(wchar_t* buf, size_t size, const wchar_t* format, ...) {
    if (!buf || size == 0 || !format) return -1;
    const ClassicNumbers classic;
    va_list args;
    va_start(args, format);
    const int len = std::vswprintf(buf, size, format, args);
    va_end(args);
    buf[size - 1] = L'\0';
    // Needs no length test as in sprintf: vswprintf itself returns a negative number when the text
    // does not fit.
    return len;
}

ClassicNumbers::ClassicNumbers() : m_previous(nullptr), m_numeric(nullptr) {
    // The thousands separator only shows with the ' flag, which no caller uses.
    const char* radix = nl_langinfo(RADIXCHAR);
    if (radix && radix[0] == '.' && radix[1] == '\0') return;
    // The thread's current locale with the C rules for numbers only.
    // Without the switch, numbers would be written by the host's rules
    // ("2,5"): memory running out fails the caller instead.
    locale_t base = duplocale(uselocale(static_cast<locale_t>(0)));
    if (!base) throw std::bad_alloc();
    locale_t numeric = newlocale(LC_NUMERIC_MASK, "C", base);
    // On success newlocale has taken base over; only after a failure is it still ours to free.
    if (!numeric) {
        freelocale(base);
        throw std::bad_alloc();
    }
    m_numeric = numeric;
    m_previous = uselocale(numeric);
}

ClassicNumbers::~ClassicNumbers() {
    if (!m_numeric) return;
    // The thread must leave the locale before it is freed. uselocale acts per thread, so the
    // object has to be destroyed on the thread that built it.
    uselocale(m_previous);
    freelocale(m_numeric);
}

size_t System::strlen(const char* str) {
    return str ? std::strlen(str) : 0;
}

int System::strcmp(const char* a, const char* b) {
    if (!a) return b ? -1 : 0;
    if (!b) return 1;
    return std::strcmp(a, b);
}

} // namespace wvk
