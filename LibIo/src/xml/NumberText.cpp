#include "wvk/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

namespace wvk {

namespace {

template <typename T>
std::string shortestText(T value) {
    // The longest shortest form of a double is 24 characters.
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    if (result.ec != std::errc()) return std::string();
    return std::string(buffer, result.ptr);
}

template <typename T>
bool readWhole(const std::string& text, T* value) {
    const char* first = text.data();
    const char* last = first + text.size();
    T number = 0;
    const std::from_chars_result result = std::from_chars(first, last, number);
    if (result.ec != std::errc() || result.ptr != last) return false;
    *value = number;
    return true;
}

template <typename T>
bool readLargest(const std::string& text, T* value) {
    const char* first = text.data();
    const char* last = first + text.size();
    T number = 0;
    const std::from_chars_result result = std::from_chars(first, last, number, std::chars_format::general);
    if (result.ec != std::errc::result_out_of_range || result.ptr != last) return false;
    // Out of range is also what a value too small for the type gives: only
    // a positive decimal exponent (or none) lies beyond the largest value.
    const size_t e = text.find_first_of("eE");
    if (e != std::string::npos && e + 1 < text.size() && text[e + 1] == '-') return false;
    *value = text[0] == '-' ? -std::numeric_limits<T>::max() : std::numeric_limits<T>::max();
    return true;
}

// The bits of a float or a double, and where its mantissa ends.
template <typename T>
struct Bits;
template <>
struct Bits<float> {
    using Word = uint32_t;
    static constexpr int kMantissa = 23;
};
template <>
struct Bits<double> {
    using Word = uint64_t;
    static constexpr int kMantissa = 52;
};

// A NaN whose mantissa is more than the quiet bit (a payload, or a
// signalling NaN) is written with its mantissa, "nan(0x1)" for the double
// 0x7ff0000000000001: "nan" alone would read back as another NaN. C's
// strtod and from_chars read the form as a NaN too.
template <typename T>
std::string numberText(T value) {
    using Word = typename Bits<T>::Word;
    const Word mantissaMask = (Word(1) << Bits<T>::kMantissa) - 1;
    const Word quiet = Word(1) << (Bits<T>::kMantissa - 1);
    if (std::isnan(value)) {
        Word bits;
        std::memcpy(&bits, &value, sizeof bits);
        const Word mantissa = bits & mantissaMask;
        if (mantissa != quiet) {
            char buffer[32];
            const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), mantissa, 16);
            if (result.ec != std::errc()) return std::string();
            return std::string(std::signbit(value) ? "-nan(0x" : "nan(0x") + std::string(buffer, result.ptr) + ")";
        }
    }
    return shortestText(value);
}

// "nan(0x...)" and "-nan(0x...)" as numberText writes them, the mantissa
// taken as it stands; false for any other text.
template <typename T>
bool readNanWithMantissa(const std::string& text, T* value) {
    using Word = typename Bits<T>::Word;
    const bool negative = !text.empty() && text[0] == '-';
    const size_t start = negative ? 1 : 0;
    if (text.compare(start, 6, "nan(0x") != 0 || text.size() < start + 8 || text.back() != ')') return false;
    const char* first = text.data() + start + 6;
    const char* last = text.data() + text.size() - 1;
    Word mantissa = 0;
    const std::from_chars_result result = std::from_chars(first, last, mantissa, 16);
    // Zero would be an infinity.
    if (result.ec != std::errc() || result.ptr != last || mantissa == 0 || mantissa >= (Word(1) << Bits<T>::kMantissa))
        return false;
    const Word exponent = ((Word(1) << (sizeof(Word) * 8 - 1 - Bits<T>::kMantissa)) - 1) << Bits<T>::kMantissa;
    const Word bits = (negative ? Word(1) << (sizeof(Word) * 8 - 1) : 0) | exponent | mantissa;
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

} // namespace

std::string exactNumberText(float value) {
    return numberText(value);
}

std::string exactNumberText(double value) {
    return numberText(value);
}

bool readExactNumber(const std::string& text, float* value) {
    return readNanWithMantissa(text, value) || readWhole(text, value);
}

bool readExactNumber(const std::string& text, double* value) {
    return readNanWithMantissa(text, value) || readWhole(text, value);
}

bool readNanText(const std::string& text, float* value) {
    return readNanWithMantissa(text, value);
}

bool readNanText(const std::string& text, double* value) {
    return readNanWithMantissa(text, value);
}

bool readBeyondRangeAsLargest(const std::string& text, float* value) {
    return readLargest(text, value);
}

bool readBeyondRangeAsLargest(const std::string& text, double* value) {
    return readLargest(text, value);
}

} // namespace wvk
