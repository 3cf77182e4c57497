#pragma once

#include <string>

namespace wvk {

// Texts for numbers a caller gave: the shortest text that reads back as the
// same value at its own precision ("0.1", "16777216", "1e+308"), and "inf",
// "-inf", "nan" ("-nan" with the sign bit set) for the values that are no
// finite number; a NaN with more in its mantissa than the quiet bit gives
// the mantissa too, "nan(0x1)". Locale-independent, as are the readers.
std::string exactNumberText(float value);
std::string exactNumberText(double value);

// Reads a whole text written as above (or any decimal or exponent form,
// "inf", "infinity", "nan") at the precision of the value asked for; false
// when the text is not one number alone or lies beyond the type's range.
bool readExactNumber(const std::string& text, float* value);
bool readExactNumber(const std::string& text, double* value);

// A whole "nan(0x...)" or "-nan(0x...)" text as written above, its bits
// restored; false for any other text.
bool readNanText(const std::string& text, float* value);
bool readNanText(const std::string& text, double* value);

// A whole decimal text whose value lies beyond the type's finite range
// ("1.79769313486232e+308") read as the largest value of its sign; false
// for any other text.
bool readBeyondRangeAsLargest(const std::string& text, float* value);
bool readBeyondRangeAsLargest(const std::string& text, double* value);

} // namespace wvk
