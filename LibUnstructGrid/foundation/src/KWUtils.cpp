/*
 * Holds free helpers for reading numbers, vectors, colours and index lists from text, and for
 * index conversion, hashing, byte order and date handling. They keep no state between calls; most
 * report bad input through their return value. The list parser builds on the part readers of
 * KWString and their token position. KWMakeSortOrder yields the kind of order array that
 * KWConvertIDsToIndices needs to search unsorted IDs.
 */
#include "KWUtils.h"

#include "KWColor.h"
#include "KWIntArray.h"
#include "KWSorter.h"
#include "KWValueSet.h"
#include "KWValueTypes.h"
#include "wvk/LogManager.h"
#include "wvk/String.h"
#include "wvk/System.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <vector>

namespace {

const char* const kLogger = "qen.wvk.unstruct";

} // namespace

// Only the start of the text has to be a number: "12abc" gives 12 and true. When no number is
// found, *value keeps its old content.
KWbool KWParseInt(const KWString& text, KWint* value)
{
    if (text.IsBlank() || !value)
        return false;
    const wvk::ClassicNumbers classic;
    return std::swscanf(text.GetWideChars(), L"%d", value) == 1;
}

KWbool KWParseFloat(const KWString& text, float* value)
{
    if (text.IsBlank() || !value)
        return false;
    const wvk::ClassicNumbers classic;
    return std::swscanf(text.GetWideChars(), L"%f", value) == 1;
}

KWbool KWParseDouble(const KWString& text, double* value)
{
    if (text.IsBlank() || !value)
        return false;
    const wvk::ClassicNumbers classic;
    return std::swscanf(text.GetWideChars(), L"%lf", value) == 1;
}

KWbool KWParseVector(const KWString& text, KWVector* vector, KWbool commaSeparated)
{
    if (text.IsBlank() || !vector)
        return false;
    const wchar_t* format = commaSeparated ? L" %lf , %lf , %lf " : L" %lf %lf %lf ";
    const wvk::ClassicNumbers classic;
    // The scan writes straight into the vector, so "1 2 x" returns false with x and y already
    // replaced.
    return std::swscanf(text.GetWideChars(), format, &vector->x, &vector->y, &vector->z) == 3;
}

KWbool KWParseColor(const KWString& text, KWColor3ub* color, KWbool commaSeparated, KWbool allowClamp)
{
    if (text.IsBlank() || !color)
        return false;
    const wchar_t* format = commaSeparated ? L" %d , %d , %d " : L" %d %d %d ";
    int rgb[3];
    const wvk::ClassicNumbers classic;
    if (std::swscanf(text.GetWideChars(), format, &rgb[0], &rgb[1], &rgb[2]) != 3)
        return false;
    bool clamped = false;
    // The clamp call stands left of the || so that it runs for each component, even after an
    // earlier one was clamped. The colour is written only after the check below, so a refused text
    // leaves it untouched.
    for (int& c : rgb)
        clamped = KWClamp(&c, 0, 255) || clamped;
    if (clamped && !allowClamp)
        return false;
    color->r = static_cast<KWubyte>(rgb[0]);
    color->g = static_cast<KWubyte>(rgb[1]);
    color->b = static_cast<KWubyte>(rgb[2]);
    return true;
}

// Turns "1,3-5" into 1, 3, 4, 5. Reading ends at the first blank part, so "1,,5" yields just 1.
// The target is replaced only once the whole list has been read, so a failure leaves its old
// content.
KWbool KWParseIntList(const KWString& text, KWIntArray* values)
{
    if (text.IsBlank() || !values)
        return false;
    KWString list(text); // the part readers move the token position
    KWString part = list.GetFirstPart(L',');
    if (part.IsBlank())
        return false;
    std::vector<int> collected;
    const wvk::ClassicNumbers classic;
    for (;;) {
        if (part.IsBlank())
            break;
        bool isRange = false;
        // This moves the token position of part, not of list, so the outer walk keeps its place. A
        // leading minus gives an empty first piece, which fails the scan; negative entries are
        // thus refused.
        const KWString first = part.GetFirstPart(L'-', &isRange);
        int from;
        if (std::swscanf(first.GetWideChars(), L"%d", &from) != 1)
            return false;
        if (isRange) {
            const KWString rest = part.GetRemainingText();
            int to;
            if (rest.IsBlank() || std::swscanf(rest.GetWideChars(), L"%d", &to) != 1)
                return false;
            // A range is as cheap to write as it is costly to hold: refuse
            // lists that would not fit a sensible amount of memory.
            if (to >= from) {
                // Computed in 64 bits because the span of two ints can exceed an int. A descending
                // range such as "5-3" never gets here and adds nothing.
                const long long span = static_cast<long long>(to) - from + 1;
                if (span > KW_PARSE_INT_LIST_MAX_VALUES - static_cast<long long>(collected.size()))
                    return false;
                // The 64-bit counter lets the loop end even when to is the largest int.
                for (long long v = from; v <= to; ++v)
                    collected.push_back(static_cast<int>(v));
            }
        } else {
            if (collected.size() >= static_cast<size_t>(KW_PARSE_INT_LIST_MAX_VALUES))
                return false;
            collected.push_back(from);
        }
        part = list.GetNextPart(L',');
    }
    KWIntArray found;
    found.SetData(collected.data(), static_cast<int>(collected.size()), 0);
    values->Free();
    values->AddUniqueArray(found);
    return true;
}

wchar_t* KWSafeWideCopyCat(wchar_t* buffer, const wchar_t* first, const wchar_t* second, size_t size, KWbool copy)
{
    if (!buffer)
        return nullptr;
    if (size == 0)
        return buffer;
    const size_t room = size - 1;
    // The old content is measured only within the buffer, in case it was
    // never terminated.
    size_t length = (copy && first) ? 0 : wcsnlen(buffer, room);
    for (const wchar_t* text : {first, second}) {
        if (!text)
            continue;
        // Cuts the text to the space left: with size 4 and "ab" in the buffer, appending "cde"
        // copies one character and gives "abc".
        const size_t n = wcsnlen(text, room - length);
        std::wmemmove(buffer + length, text, n);
        length += n;
    }
    buffer[length] = L'\0';
    buffer[room] = L'\0';
    return buffer;
}

// Writes terminators over the newlines without closing the gaps, and returns the length from
// before: "a\nb" then reads as "a", but the result is 3.
size_t KWStripNewlines(wchar_t* text)
{
    if (!text)
        return 0;
    const size_t length = std::wcslen(text);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == L'\n')
            text[i] = L'\0';
    }
    return length;
}

// Works in place and stops at the first entry that falls below zero. Entries up to and including
// that one are already changed by then, so the array must not be converted again after a failure.
KWbool KWArrayOneToZeroBased(KWint* values, KWint count)
{
    if (!values || count < 0)
        return false;
    for (KWint i = 0; i < count; ++i) {
        // Widened, so that the smallest int does not overflow.
        const long long zeroBased = static_cast<long long>(values[i]) - 1;
        if (zeroBased < 0) {
            values[i] = static_cast<KWint>(zeroBased < INT32_MIN ? INT32_MIN : zeroBased);
            WVK_LOG_DEBUG(kLogger,
                          wvk::String("Index below zero : %1. Node : %2").arg(static_cast<int64_t>(zeroBased)).arg(i));
            return false;
        }
        values[i] = static_cast<KWint>(zeroBased);
    }
    return true;
}

KWbool KWConvertIDsToIndices(const KWint* ids, const KWint* order, KWint numIds, KWint* values, KWint numValues)
{
    if (!ids || !order || !values || numIds < 1 || numValues < 1)
        return false;
    for (KWint i = 0; i < numValues; ++i) {
        // The search returns a position in order, not in ids. With ids 30, 10, 20 and order 1, 2,
        // 0, the value 20 is found at position 1, and order[1] gives index 2. Values before a
        // missing ID stay converted.
        const KWint at = KWBinarySearchIndexed(ids, order, values[i], 0, numIds - 1, nullptr);
        if (at < 0) {
            WVK_LOG_DEBUG(kLogger,
                          wvk::String("Refers to node with user defined ID = %1. No such ID exists.").arg(values[i]));
            return false;
        }
        values[i] = order[at];
    }
    return true;
}

bool KWMakeSortOrder(const int* keys, int* order, int count)
{
    if (!keys || !order || count < 1)
        return false;
    // Sorted keys need no sort, as their order is simply 0, 1, 2 and so on.
    if (KWIsSorted(keys, count)) {
        for (int i = 0; i < count; ++i)
            order[i] = i;
    } else {
        KWSortIndices(keys, order, count);
    }
    return true;
}

// Rounds up to 1, 2, 5 or 10 times a power of ten: 0.03 has exponent -2 and factor 3, giving 0.05,
// and 700 gives 1000. Zero, negative and tiny values give 0.
float KWNiceNumber(float value)
{
    // Also catches NaN.
    if (!(value >= 1e-30f))
        return 0.0f;
    // The logarithm of infinity has no int value, so it must leave before the exponent is taken.
    if (std::isinf(value))
        return value;
    const int e = static_cast<int>(std::floor(std::log10(static_cast<double>(value))));
    const double power = std::pow(10.0, e);
    // Held as a float, so that 0.1f or 0.2f count as exactly 1 and 2 times
    // their power of ten.
    const float f = static_cast<float>(value / power);
    double nice;
    if (f <= 1.0f)
        nice = 1.0;
    else if (f <= 2.0f)
        nice = 2.0;
    else if (f <= 5.0f)
        nice = 5.0;
    else
        nice = 10.0;
    return static_cast<float>(nice * power);
}

// Zero has no digits by this count, so the result is 0 and not 1.
int KWNumDigits(unsigned int value)
{
    int digits = 0;
    while (value > 0) {
        ++digits;
        value /= 10;
    }
    return digits;
}

namespace {

// RS hash; unsigned so that the products wrap instead of overflowing.
template <typename T>
unsigned int RsHash(const T* values, int count)
{
    uint32_t hash = 0;
    uint32_t a = 63689u;
    for (int i = 0; i < count; ++i) {
        // The multiplier changes with each element, so order matters. For 1, 2 the hash is first
        // 1, then 63689 * 378551 + 2, reduced modulo 2^32.
        hash = hash * a + static_cast<uint32_t>(values[i]);
        a *= 378551u;
    }
    return hash;
}

} // namespace

unsigned int KWHashInts(const unsigned int* values, int count)
{
    if (!values || count < 1)
        return 0;
    return RsHash(values, count);
}

unsigned int KWHashString(const KWString& text)
{
    const int length = text.GetLength();
    if (length < 1)
        return 0;
    return RsHash(text.GetWideChars(), length);
}

KWbool KWBoolEquals(int a, int b)
{
    return (a != 0) == (b != 0);
}

KWbool KWIsBigEndian()
{
    // The value 1 has its set bit in the lowest byte, so a first byte of 0 means the high byte is
    // stored first.
    const uint16_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 0;
}

KWbool KWIsLittleEndian()
{
    return !KWIsBigEndian();
}

void KWGetCurrentDateTime(KWDateTime* dateTime, KWbool localTime)
{
    if (!dateTime)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // The reentrant forms: no shared result buffer.
    const bool ok = localTime ? localtime_r(&now, &parts) != nullptr : gmtime_r(&now, &parts) != nullptr;
    // Cleared parts come out as year 1900, month 1, day 0 after the offsets below, and day 0 marks
    // them as no real date.
    if (!ok)
        parts = std::tm{};
    dateTime->m_year = parts.tm_year + 1900;
    dateTime->m_month = parts.tm_mon + 1;
    dateTime->m_day = parts.tm_mday;
    dateTime->m_hour = parts.tm_hour;
    dateTime->m_minute = parts.tm_min;
    dateTime->m_second = parts.tm_sec;
    dateTime->m_subSecond = 0;
}

int KWCompareDateTime(const KWDateTime& a, const KWDateTime& b)
{
    const int fa[] = {a.m_year, a.m_month, a.m_day, a.m_hour, a.m_minute, a.m_second, a.m_subSecond};
    const int fb[] = {b.m_year, b.m_month, b.m_day, b.m_hour, b.m_minute, b.m_second, b.m_subSecond};
    // Fields run from year to sub-second, so the first difference decides. Nothing is normalised,
    // and no time zone is considered.
    for (int i = 0; i < 7; ++i) {
        if (fa[i] < fb[i])
            return -1;
        if (fa[i] > fb[i])
            return 1;
    }
    return 0;
}

// Zero padding makes text order match time order for years 0 to 9999. Sub-seconds are left out, so
// times that KWCompareDateTime tells apart can give the same text.
KWString KWDateTimeToString(const KWDateTime& dateTime)
{
    return KWString("%04d-%02d-%02dT%02d:%02d:%02d", dateTime.m_year, dateTime.m_month, dateTime.m_day, dateTime.m_hour,
                    dateTime.m_minute, dateTime.m_second);
}
