#pragma once

// Free helpers of the kernel: number, vector and list parsing, wide-text
// buffers, id conversions, hashes, dates and byte order.

#include "KWString.h"
#include "KWTypes.h"
#include "KWVector.h"

class KWColor3ub;
class KWIntArray;

#include <cstddef>

// A calendar time; the clock leaves the sub-second field at 0.
struct KWDateTime {
    int m_year; // full year, such as 2026
    int m_month; // 1 .. 12
    int m_day; // 1 .. 31
    int m_hour; // 0 .. 23
    int m_minute;
    int m_second;
    int m_subSecond;
};

// Parsing: false for a blank text or when the conversion fails. Leading white
// space is skipped and anything behind the converted items is ignored.
KWbool KWParseInt(const KWString& text, KWint* value);
KWbool KWParseFloat(const KWString& text, float* value);
KWbool KWParseDouble(const KWString& text, double* value);
// "x, y, z" with commas, else "x y z"; a failed parse may already have set
// the first components.
KWbool KWParseVector(const KWString& text, KWVector* vector, KWbool commaSeparated);
// "r, g, b" with commas, else "r g b"; values outside 0 .. 255 are clamped
// when allowClamp is set and refused otherwise. The colour changes only on
// success.
KWbool KWParseColor(const KWString& text, KWColor3ub* color, KWbool commaSeparated, KWbool allowClamp);
// Lists such as "1,3,5-9": single values and ascending ranges, each value
// kept once in the order of first appearance. An empty part ends the list.
// The values change only on success. Lists of more than
// KW_PARSE_INT_LIST_MAX_VALUES values (ranges counted in full) are refused.
KWbool KWParseIntList(const KWString& text, KWIntArray* values);
constexpr int KW_PARSE_INT_LIST_MAX_VALUES = 1 << 24;

// Writes first and then second into buffer (size characters with the
// terminator), cutting what does not fit. With copy the first text replaces
// the content; without, it is appended. Returns buffer.
wchar_t* KWSafeWideCopyCat(wchar_t* buffer, const wchar_t* first, const wchar_t* second, size_t size, KWbool copy);
// Ends the text at its first line feed; returns the length it had before.
size_t KWStripNewlines(wchar_t* text);

// Turns one-based values into zero-based ones; stops with false (and a debug
// message on "qen.wvk.unstruct") at the first value that would go negative.
KWbool KWArrayOneToZeroBased(KWint* values, KWint count);
// Replaces each value, an id, by the index of that id in ids; order lists the
// indices of ids in ascending order of id. Stops with false (and a debug
// message) at the first id that is not there.
KWbool KWConvertIDsToIndices(const KWint* ids, const KWint* order, KWint numIds, KWint* values, KWint numValues);
// order = the positions of keys in ascending order of key.
bool KWMakeSortOrder(const int* keys, int* order, int count);

// Rounds up to 1, 2, 5 or 10 times a power of ten; 0 for tiny or negative
// values.
float KWNiceNumber(float value);
int KWNumDigits(unsigned int value);
// RS hash in wrapping 32-bit arithmetic.
unsigned int KWHashInts(const unsigned int* values, int count);
unsigned int KWHashString(const KWString& text);
// Both zero or both non-zero.
KWbool KWBoolEquals(int a, int b);
KWbool KWIsBigEndian();
KWbool KWIsLittleEndian();

void KWGetCurrentDateTime(KWDateTime* dateTime, KWbool localTime);
// -1, 0 or 1, comparing year first and the sub-second field last.
int KWCompareDateTime(const KWDateTime& a, const KWDateTime& b);
// "2026-01-05T09:03:07"; the sub-second field is not written.
KWString KWDateTimeToString(const KWDateTime& dateTime);
