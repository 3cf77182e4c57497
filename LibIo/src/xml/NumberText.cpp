#include "wvk/NumberText.h"

#include <charconv>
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

} // namespace

std::string exactNumberText(float value) {
    return shortestText(value);
}

std::string exactNumberText(double value) {
    return shortestText(value);
}

bool readExactNumber(const std::string& text, float* value) {
    return readWhole(text, value);
}

bool readExactNumber(const std::string& text, double* value) {
    return readWhole(text, value);
}

bool readBeyondRangeAsLargest(const std::string& text, float* value) {
    return readLargest(text, value);
}

bool readBeyondRangeAsLargest(const std::string& text, double* value) {
    return readLargest(text, value);
}

} // namespace wvk
