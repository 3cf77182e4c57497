/*
 * Pins down the exact behaviour of the wide string class: conversion from and to 8-bit text and
 * UTF-8, placeholder substitution, number formatting and parsing, searching and trimming. Most
 * tests run tables of inputs and compare results through std::wstring, so embedded NULs are seen.
 * Number output is checked against a reference that formats through a stream in the classic
 * locale, and again while a foreign locale is in force. Small scope objects change the
 * process-wide assert mode or C locale and put a setting back at the end of the scope, so that the
 * following tests are not affected.
 */
#include "wvk/String.h"

#include "wvk/Assert.h"
#include "wvk/System.h"

#include "DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <clocale>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace string_test {
namespace {

using wvk::String;

// gtest prints std::wstring readably; compare through it.
std::wstring W(const String& s) {
    return s.toStdWString();
}

// Builds the string from pointer and size, so embedded NUL bytes are part of the comparison.
std::string bytes(const wvk::CharArray& a) {
    return std::string(a.ptr(), a.size());
}

// Sets the assert report mode for one scope. The destructor sets mode 1 rather than the mode it
// found, so these scopes must not be nested.
class ReportModeScope {
public:
    explicit ReportModeScope(int mode) { wvk::Assert::setReportMode(mode); }
    ~ReportModeScope() { wvk::Assert::setReportMode(1); }
};

// Switches the C library to UTF-8 for the towupper/wcrtomb based checks.
class Utf8CLocale {
public:
    Utf8CLocale() {
        // With a null second argument setlocale only reports the current locale. The name has to
        // be copied into a string, because the next call may overwrite the storage behind the
        // pointer.
        const char* old = std::setlocale(LC_ALL, nullptr);
        m_old = old ? old : "C";
        // A failed call leaves the locale unchanged and m_ok false, and the tests then skip their
        // locale checks.
        m_ok = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    }
    ~Utf8CLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool ok() const { return m_ok; }

private:
    std::string m_old;
    bool m_ok = false;
};

TEST(String, EightBitInputIsSignExtended) {
    // Bytes from 0x80 up are negative as signed char. Widening keeps the sign, so 0xE9 becomes
    // 0xFFFFFFE9 and not the Latin-1 character 0xE9.
    const char text[] = "A\x7F\x80\xE9\xFF";
    const std::wstring expected = {L'A', 0x7F, static_cast<wchar_t>(0xFFFFFF80), static_cast<wchar_t>(0xFFFFFFE9),
                                   static_cast<wchar_t>(0xFFFFFFFF)};
    EXPECT_EQ(W(String(text)), expected);
    EXPECT_EQ(W(String(std::string(text))), expected);
    // A count of npos means up to the terminator; the next line takes just three bytes.
    EXPECT_EQ(W(String(text, String::npos)), expected);
    EXPECT_EQ(W(String(text, 3)), expected.substr(0, 3));

    // A counted text keeps embedded NULs; std::string does too.
    EXPECT_EQ(W(String("a\0b", 3)), std::wstring(L"a\0b", 3));
    EXPECT_EQ(String(std::string("a\0b", 3)).size(), 3u);

    // A null pointer gives an empty string, even together with a count of 5.
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_TRUE(String(static_cast<const wchar_t*>(nullptr)).isEmpty());
    EXPECT_TRUE(String(static_cast<const char*>(nullptr), 5).isEmpty());
    EXPECT_TRUE(String("abc", 0).isEmpty());
    EXPECT_EQ(W(String('x')), L"x");
    // A byte the locale cannot widen still gives one character, shown as '?'.
    EXPECT_EQ(String(static_cast<char>(0xE9)).size(), 1u);
    EXPECT_EQ(String(static_cast<char>(0xE9)).toStdString(), "?");
    EXPECT_EQ(W(String(L"wide")), L"wide");
}

TEST(String, ComparisonAndConcatenation) {
    EXPECT_TRUE(String("abc") == L"abc");
    EXPECT_FALSE(String("abc") == L"abcd");
    // An empty string equals a null pointer.
    EXPECT_TRUE(String() == static_cast<const wchar_t*>(nullptr));
    // The difference lies behind the embedded NUL, so comparison has to use the stored length and
    // must not stop at the NUL.
    EXPECT_NE(String(std::wstring(L"a\0b", 3)), String(std::wstring(L"a\0c", 3)));

    // Common part first, then a proper prefix sorts first; characters compare signed.
    EXPECT_TRUE(String("ab") < String("abc"));
    EXPECT_FALSE(String("abc") < String("ab"));
    EXPECT_TRUE(String("abc") < String("abd"));
    EXPECT_FALSE(String("abc") < String("abc"));
    // 0xE9 was widened to a negative character, so it sorts before the letter a.
    EXPECT_TRUE(String("\xE9") < String("a"));

    String s("ab");
    s += String(L"cd");
    EXPECT_EQ(W(s + String("e")), L"abcde");
    // Joining a literal and a String widens the literal by the same sign-keeping rule.
    EXPECT_EQ(W("x\xE9" + String("y")), (std::wstring{L'x', static_cast<wchar_t>(0xFFFFFFE9), L'y'}));

    String r("abc");
    // Growing fills the new places with NUL characters, which count towards the size.
    r.resize(5);
    EXPECT_EQ(W(r), std::wstring(L"abc\0\0", 5));
    r[0] = L'z';
    EXPECT_EQ(r[0], L'z');

    String a("one"), b("two");
    a.swap(b);
    EXPECT_EQ(W(a), L"two");
    a = a;
    EXPECT_EQ(W(a), L"two");
}

// One call of arg(): a positive width pads on the left, a negative one on the right, and the fill
// character is used for padding.
struct ArgCase {
    const wchar_t* format;
    const wchar_t* argument;
    int fieldWidth;
    wchar_t fill;
    const wchar_t* expected;
};

TEST(String, ArgReplacesLowestPlaceholder) {
    // A placeholder has at most two digits: %123 is number 12 followed by the text 3. One call
    // replaces the lowest number present, at every place it occurs, and 0 counts as a number.
    // There is no escape, so %%1 keeps its first percent sign. A percent sign without a digit
    // stays as it is. The width is a minimum and does not cut longer arguments.
    const ArgCase cases[] = {
        {L"%1 and %1", L"x", 0, L' ', L"x and x"},
        {L"%2 then %1", L"x", 0, L' ', L"%2 then x"},
        {L"%10 %1", L"x", 0, L' ', L"%10 x"},
        {L"%1%10", L"x", 0, L' ', L"x%10"},
        {L"%10 %11", L"x", 0, L' ', L"x %11"},
        {L"%123", L"x", 0, L' ', L"x3"},
        {L"%0 %1", L"x", 0, L' ', L"x %1"},
        {L"%%1", L"x", 0, L' ', L"%x"},
        {L"%a %1", L"x", 0, L' ', L"%a x"},
        {L"100%", L"x", 0, L' ', L"100%"},
        {L"%1%", L"x", 0, L' ', L"x%"},
        {L"%", L"x", 0, L' ', L"%"},
        {L"no placeholder", L"x", 0, L' ', L"no placeholder"},
        {L"", L"x", 0, L' ', L""},
        {L"[%1]", L"", 0, L' ', L"[]"},
        {L"[%1]", L"ab", 5, L'0', L"[000ab]"},
        {L"[%1]", L"ab", -5, L'0', L"[ab000]"},
        {L"[%1]", L"ab", 1, L'0', L"[ab]"},
        {L"[%1]", L"ab", -2, L'0', L"[ab]"},
        {L"%1|%1", L"ab", 3, L'.', L".ab|.ab"},
        {L"%1", L"longer", 3, L' ', L"longer"},
    };
    for (const ArgCase& c : cases) {
        EXPECT_EQ(W(String(c.format).arg(String(c.argument), c.fieldWidth, c.fill)), c.expected)
            << "format " << testing::PrintToString(std::wstring(c.format));
    }
}

TEST(String, ArgChainsAndFormatsNumbers) {
    // The first call fills %1 and leaves "%2 before a"; the second then finds %2 as the lowest
    // number left.
    EXPECT_EQ(W(String("%2 before %1").arg(String("a")).arg(String("b"))), L"b before a");
    EXPECT_EQ(W(String("%1").arg("text")), L"text");

    EXPECT_EQ(W(String("%1").arg(-42)), L"-42");
    EXPECT_EQ(W(String("%1").arg(4294967295u)), L"4294967295");
    // The smallest 64-bit value has no positive counterpart, so formatting cannot simply negate
    // it.
    EXPECT_EQ(W(String("%1").arg(std::numeric_limits<int64_t>::min())), L"-9223372036854775808");
    EXPECT_EQ(W(String("%1").arg(std::numeric_limits<uint64_t>::max())), L"18446744073709551615");
    EXPECT_EQ(W(String("%1").arg(7, 3, L'0')), L"007");
    EXPECT_EQ(W(String("%1").arg('c')), L"c");
    EXPECT_EQ(W(String("%1").arg('c', -3, L'*')), L"c**");
    EXPECT_EQ(W(String("%1").arg(1234567.0)), L"1.23457e+06");
    // The arguments are value, width, format, precision and fill. 1.50 has four characters, so a
    // width of 6 adds two blanks.
    EXPECT_EQ(W(String("%1").arg(1.5, 6, 'f', 2, L' ')), L"  1.50");
    EXPECT_EQ(W(String("%1").arg(0.1f)), L"0.1");
    // Ten decimals show the value the float really holds; the default of six significant digits
    // hides it as 0.1.
    EXPECT_EQ(W(String("%1").arg(0.1f, 0, 'f', 10)), L"0.1000000015");
    // An unknown format writes no text; the padding still applies.
    EXPECT_EQ(W(String("[%1]").arg(1.0, 2, 'x', 2, L'-')), L"[--]");
}

struct NumberCase {
    double value;
    char format;
    int precision;
    const wchar_t* expected;
};

TEST(String, NumberFormats) {
    const double inf = std::numeric_limits<double>::infinity();
    // A negative precision means the default of six. A format letter outside e, f, g and their
    // capitals gives empty text rather than an error. 1.5 with no decimals becomes 2, and capital
    // letters also apply to the exponent sign and to INF.
    const NumberCase cases[] = {
        {1.5, 'f', 2, L"1.50"},
        {1.5, 'x', 2, L""},
        {1.5, '\0', -1, L""},
        {1234.56, 'e', 3, L"1.235e+03"},
        {1234.56, 'E', 3, L"1.235E+03"},
        {1.5, 'e', -1, L"1.500000e+00"},
        {1.5, 'f', -1, L"1.500000"},
        {1.5, 'f', 0, L"2"},
        {inf, 'f', 2, L"inf"},
        {inf, 'E', 2, L"INF"},
        {1.5, 'F', 2, L"1.50"},
        {3.14159265, 'g', 3, L"3.14"},
        {3.14159265, 'g', -1, L"3.14159"},
        {1234567.0, 'g', -1, L"1.23457e+06"},
        {1e-10, 'G', -1, L"1E-10"},
        {1e-10, 'g', 2, L"1e-10"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_EQ(W(String::number(c.value, c.format, c.precision)), c.expected)
            << c.value << " '" << c.format << "' " << c.precision;
    }
    EXPECT_EQ(W(String::number(1234567.0)), L"1.23457e+06");
    EXPECT_EQ(W(String::number(0.1f)), L"0.1");
    EXPECT_EQ(W(String::number(0.1f, 'e', 9)), L"1.000000015e-01");
    EXPECT_EQ(W(String::number(-42)), L"-42");
    EXPECT_EQ(W(String::number(4294967295u)), L"4294967295");
    EXPECT_EQ(W(String::number(std::numeric_limits<int64_t>::min())), L"-9223372036854775808");
    EXPECT_EQ(W(String::number(std::numeric_limits<uint64_t>::max())), L"18446744073709551615");
}

// The texts numbers had when they were formatted through a wide stream in
// the classic locale: archives written since then depend on every byte.
std::wstring streamFormatted(double value, char format, int precision) {
    std::wostringstream stream;
    // A new stream takes over the global C++ locale, so the classic one is set explicitly to keep
    // the reference independent of the host.
    stream.imbue(std::locale::classic());
    // For g and G no float field is set, which is the stream's general notation. A negative
    // precision leaves the stream's default of 6.
    if (format == 'e' || format == 'E') stream.setf(std::ios::scientific, std::ios::floatfield);
    if (format == 'f' || format == 'F') stream.setf(std::ios::fixed, std::ios::floatfield);
    if (format == 'E' || format == 'F' || format == 'G') stream.setf(std::ios::uppercase);
    if (precision >= 0) stream.precision(precision);
    stream << value;
    return stream.str();
}

// Reference text for values written without a chosen format: the integer types and the default
// form of a double.
template <typename T>
std::wstring streamFormatted(T value) {
    std::wostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

TEST(String, NumbersKeepTheirStreamFormattedText) {
    // Signed zeros, infinities, NaN and the limits come first. After them follow values that lie
    // on or near rounding ties, such as 0.125 and 2.5, and values near the switch between fixed
    // and exponent notation, such as 999999.5 and 1e-5.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<float>::max(),
                                  std::numeric_limits<float>::min(),
                                  0.5,
                                  1.5,
                                  2.5,
                                  0.125,
                                  9.5,
                                  99.95,
                                  999999.5,
                                  1e-5,
                                  1e-4,
                                  0.0001234,
                                  123456.0,
                                  1234567.0,
                                  1e15,
                                  1e16,
                                  1e17,
                                  1e21,
                                  1e22,
                                  1e23,
                                  2003.0,
                                  3.14159265358979,
                                  static_cast<double>(0.1f),
                                  static_cast<double>(1.0f / 3.0f)};
    // Steps through the decimal exponents from -310, which lies below the normal range, up to 306.
    for (int e = -310; e <= 308; e += 7) values.push_back(std::pow(10.0, e) * 1.2345678901234567);
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 300; ++i) {
        uint64_t bits = random();
        double value;
        // Copying the raw bits reaches the whole range of doubles, including subnormal numbers,
        // infinities and NaN. memcpy does this without breaking the aliasing rules.
        std::memcpy(&value, &bits, sizeof(value));
        values.push_back(value);
        // The shift leaves 53 bits, which a double holds exactly. Scaling by 2 to the power -40
        // gives 0 to 8192, and subtracting 1e5 yields numbers of ordinary size from -100000 to
        // about -91808, rounded to float.
        values.push_back(static_cast<double>(static_cast<float>(std::ldexp(double(bits >> 11), -40) - 1e5)));
    }
    const char formats[] = {'e', 'E', 'f', 'F', 'g', 'G'};
    const int precisions[] = {-1, 0, 1, 2, 3, 5, 6, 7, 9, 12, 15, 16, 17, 18, 25, 60};
    for (double value : values) {
        EXPECT_EQ(W(String::number(value)), streamFormatted(value)) << value;
        // The float overload must give the text of the same value widened to double, so the
        // reference is formatted from a double.
        EXPECT_EQ(W(String::number(static_cast<float>(value))), streamFormatted(static_cast<double>(static_cast<float>(value))));
        for (char format : formats) {
            for (int precision : precisions) {
                const std::wstring expected = streamFormatted(value, format, precision);
                // With 96 combinations of format and precision for each value, ASSERT ends the
                // test at the first mismatch instead of listing thousands.
                ASSERT_EQ(W(String::number(value, format, precision)), expected)
                    << value << " '" << format << "' " << precision;
                const float single = static_cast<float>(value);
                ASSERT_EQ(W(String::number(single, format, precision)),
                          streamFormatted(static_cast<double>(single), format, precision));
            }
        }
    }
    // Long fixed forms and precisions beyond any stack buffer.
    EXPECT_EQ(W(String::number(std::numeric_limits<double>::max(), 'f', 400)),
              streamFormatted(std::numeric_limits<double>::max(), 'f', 400));
    // The largest double with 400 decimals above takes 309 digits, a point and the decimals, 710
    // characters in total. The next two go past 1000.
    EXPECT_EQ(W(String::number(1.0 / 3.0, 'e', 1000)), streamFormatted(1.0 / 3.0, 'e', 1000));
    EXPECT_EQ(W(String::number(1.0 / 3.0, 'g', 1000)), streamFormatted(1.0 / 3.0, 'g', 1000));

    std::vector<int64_t> integers = {0, 1, -1, 9, 10, 99, 100, 2003, -2003, INT_MAX, INT_MIN,
                                     std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
    // Shifting by 0 to 63 bits gives numbers of every magnitude, where plain random bits would
    // nearly always be huge. Negative ones stay negative.
    for (int i = 0; i < 200; ++i) integers.push_back(static_cast<int64_t>(random()) >> (i % 64));
    for (int64_t n : integers) {
        EXPECT_EQ(W(String::number(n)), streamFormatted(n));
        // The same bits are also read as unsigned, so -1 tests the largest value; the two casts
        // below narrow the number to 32 bits.
        EXPECT_EQ(W(String::number(static_cast<uint64_t>(n))), streamFormatted(static_cast<uint64_t>(n)));
        EXPECT_EQ(W(String::number(static_cast<int>(n))), streamFormatted(static_cast<int>(n)));
        EXPECT_EQ(W(String::number(static_cast<unsigned>(n))), streamFormatted(static_cast<unsigned>(n)));
    }
}

// Groups digits in threes with commas; a stream using it would write 1234567 as 1,234,567.
struct Grouping : std::numpunct<wchar_t> {
    wchar_t do_thousands_sep() const override { return L','; }
    std::string do_grouping() const override { return "\3"; }
};

// Numbers in files never follow the host's locale: no grouping, and a
// decimal point under a decimal-comma locale, both ways.
TEST(String, NumbersIgnoreTheHostLocale) {
    // The locale takes ownership of the facet created with new. The previous global locale is put
    // back before the check, so a failure there cannot leave the grouping active.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    const String grouped = String::number(1234567);
    std::locale::global(old);
    EXPECT_EQ(W(grouped), L"1234567");

    const DecimalCommaLocale german;
    // Without this check the assertions below would also pass on a machine where the locale could
    // not be set, and prove nothing.
    ASSERT_EQ(DecimalCommaLocale::hostTwoAndAHalf(), "2,5"); // the locale really is in force
    EXPECT_EQ(W(String::number(2.5)), L"2.5");
    EXPECT_EQ(W(String::number(2.5f)), L"2.5");
    EXPECT_EQ(W(String::number(1.25, 'f', 2)), L"1.25");
    EXPECT_EQ(W(String::number(1234567)), L"1234567");
    EXPECT_EQ(W(String::number(uint64_t(12345678901))), L"12345678901");
    EXPECT_EQ(W(String("%1").arg(0.5)), L"0.5");
    bool ok = false;
    // A parser that followed the comma locale would stop at the point and return 1.
    EXPECT_EQ(String("1.5").toDouble(&ok), 1.5);
    EXPECT_TRUE(ok);
    EXPECT_EQ(String("1.5").toFloat(&ok), 1.5f);
    EXPECT_EQ(String("1234").toInt(&ok), 1234);
    EXPECT_EQ(String("12345678901").toUInt64(&ok), 12345678901u);

    char text[16];
    // The result is the number of characters written, without the terminator.
    EXPECT_EQ(wvk::System::sprintf(text, sizeof(text), "%g", 0.25), 4);
    EXPECT_STREQ(text, "0.25");
    wchar_t wide[16];
    wvk::System::swprintf(wide, 16, L"%.1f", 2.5);
    EXPECT_STREQ(wide, L"2.5");
    EXPECT_EQ(DecimalCommaLocale::hostTwoAndAHalf(), "2,5"); // left as the host set it
}

// One row of a parse table: the text, the value expected and whether the parse succeeds. A failed
// parse is expected to return 0.
template <typename T>
struct ParseCase {
    const wchar_t* text;
    T value;
    bool ok;
};

template <typename T, typename F>
void checkParse(const std::vector<ParseCase<T>>& cases, F parse) {
    for (const ParseCase<T>& c : cases) {
        // Starts as the opposite of the expected flag, so a parser that forgets to write it is
        // caught for success and for failure.
        bool ok = !c.ok;
        EXPECT_EQ(parse(String(c.text), &ok), c.value) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(ok, c.ok) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(String, TextToIntegers) {
    // Leading blanks are skipped and text after the number is ignored, so " 42abc" is 42. One
    // above the largest int fails with 0 and is not clamped to the limit.
    checkParse<int>({{L" 42abc", 42, true},
                     {L"abc", 0, false},
                     {L"", 0, false},
                     {L"  -17", -17, true},
                     {L"2147483647", 2147483647, true},
                     {L"2147483648", 0, false}},
                    [](const String& s, bool* ok) { return s.toInt(ok); });
    // A minus sign makes an unsigned parse fail; the C library functions would wrap -1 to the
    // largest value.
    checkParse<unsigned int>(
        {{L"4294967295", 4294967295u, true}, {L"4294967296", 0u, false}, {L"-1", 0u, false}, {L"x", 0u, false}},
        [](const String& s, bool* ok) { return s.toUInt(ok); });
    checkParse<int64_t>({{L"-5", -5, true},
                         {L"9223372036854775807", INT64_MAX, true},
                         {L"-9223372036854775808", INT64_MIN, true},
                         {L"9223372036854775808", 0, false},
                         {L"z", 0, false}},
                        [](const String& s, bool* ok) { return s.toInt64(ok); });
    // The minus sign is also found behind leading blanks, as in the row with a blank and a tab. A
    // plus sign is accepted.
    checkParse<uint64_t>({{L"18446744073709551615", UINT64_MAX, true},
                          {L"18446744073709551616", 0u, false},
                          {L"+5", 5u, true},
                          {L"-1", 0u, false},
                          {L" \t-5", 0u, false},
                          {L"", 0u, false}},
                         [](const String& s, bool* ok) { return s.toUInt64(ok); });

    EXPECT_EQ(String("12").toInt(), 12);
    // The overload taking a number returns it when the parse fails. A successful parse ignores it,
    // as the next line shows.
    EXPECT_EQ(String("x").toInt(-1), -1);
    EXPECT_EQ(String("12").toInt(-1), 12);
    EXPECT_EQ(String("4294967296").toUInt(7u), 7u);
    EXPECT_EQ(String("-3").toInt64(int64_t(9)), -3);
    // The text -3 is valid for the signed type above but not for the unsigned one, so the fallback
    // 9 is returned.
    EXPECT_EQ(String("-3").toUInt64(uint64_t(9)), 9u);
}

TEST(String, TextToFloatingPoint) {
    checkParse<double>({{L" 2.5e3x", 2500.0, true}, {L"x", 0.0, false}, {L"-0.125", -0.125, true}},
                       [](const String& s, bool* ok) { return s.toDouble(ok); });
    // 1e39 is above the largest float, about 3.4e38, so it fails with 0 instead of becoming
    // infinity. A lone point has no digits.
    checkParse<float>({{L"0.5", 0.5f, true}, {L"1e39", 0.0f, false}, {L".", 0.0f, false}},
                      [](const String& s, bool* ok) { return s.toFloat(ok); });
    EXPECT_EQ(String("x").toDouble(1.25), 1.25);
    EXPECT_EQ(String("3").toDouble(1.25), 3.0);
    EXPECT_EQ(String("x").toFloat(1.5f), 1.5f);
}

TEST(String, DigitValue) {
    EXPECT_EQ(String::digitValue(L'0'), 0);
    EXPECT_EQ(String::digitValue(L'9'), 9);
    // The slash and the colon are the direct neighbours of 0 and 9. 0x0660 is a digit in Unicode,
    // but not an ASCII one, and gives -1 like the rest.
    for (wchar_t c : {L'/', L':', L'a', L' ', static_cast<wchar_t>(0x0660), static_cast<wchar_t>(-1)}) {
        EXPECT_EQ(String::digitValue(c), -1) << static_cast<int>(c);
    }
}

TEST(String, EightBitOutput) {
    // 0xFE is the last character kept as a byte. 0xFF and everything above, negative characters
    // included, becomes a question mark, so four of the six do.
    const std::wstring text = {L'A', 0xFE, 0xFF, 0x100, static_cast<wchar_t>(-1), static_cast<wchar_t>(0xFFFFFFE9)};
    EXPECT_EQ(bytes(String(text).toLatin1()), "A\xFE????");
    EXPECT_EQ(bytes(String(text).toAscii()), "A\xFE????");
    EXPECT_EQ(String(text).toStdString(), "A\xFE????");

    // A byte read as 8-bit text does not come back.
    EXPECT_EQ(String("\xE9").toStdString(), "?");

    // toLatin1 keeps an embedded NUL, toStdString ends there.
    const String withNul(std::wstring(L"ab\0cd", 5));
    EXPECT_EQ(bytes(withNul.toLatin1()), std::string("ab\0cd", 5));
    EXPECT_EQ(withNul.toStdString(), "ab");
    EXPECT_EQ(bytes(String().toLatin1()), "");
}

TEST(String, Utf8EncodesEveryForm) {
    // The pairs sit on both sides of the limits between the forms of one to six bytes. Values
    // beyond Unicode are still encoded, up to 0x7FFFFFF; from 0x8000000 on, and for negative
    // characters, nothing is written.
    const struct {
        uint32_t c;
        const char* utf8;
    } cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200000, "\xF8\x88\x80\x80\x80"},
        {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
        {0x4000000, "\xFC\x84\x80\x80\x80\x80"},
        {0x7FFFFFF, "\xFC\x87\xBF\xBF\xBF\xBF"},
        {0x8000000, ""},
        {0xFFFFFFE9, ""},
    };
    for (const auto& c : cases) {
        const String s(std::wstring(1, static_cast<wchar_t>(c.c)));
        // For example 0x80 has the bits 00010 000000: the upper five go into 0xC0, giving 0xC2,
        // and the lower six into 0x80.
        EXPECT_EQ(bytes(s.toUtf8()), c.utf8) << std::hex << c.c;
        // Characters that encode to nothing cannot be read back, so they are left out of the round
        // trip.
        if (*c.utf8) {
            EXPECT_EQ(W(String::fromUtf8(c.utf8)), W(s)) << std::hex << c.c;
        }
    }
    EXPECT_EQ(bytes(String(std::wstring(L"a\0b", 3)).toUtf8()), std::string("a\0b", 3));
}

TEST(String, Utf8DecodesLeniently) {
    // A sequence cut off by the end of the text gives one NUL character, and a stray continuation
    // byte is kept, sign-extended. Continuation bytes are not checked: 0xC3 followed by A gives (3
    // << 6) + (0x41 & 0x3F) = 0xC1. 0xFE and 0xFF start six-byte forms and contribute their lowest
    // bit, so 0xFF with five 0xBF gives 0x7FFFFFFF. The overlong form of NUL is accepted.
    const struct {
        const char* utf8;
        std::wstring expected;
    } cases[] = {
        {"\xE2\x82\xACz", L"\x20AC"
                          L"z"},
        {"\xC3", std::wstring(1, L'\0')},
        {"a\xE2\x82", std::wstring(L"a\0", 2)},
        {"\xFC\x84\x80", std::wstring(1, L'\0')},
        {"\x80", std::wstring(1, static_cast<wchar_t>(0xFFFFFF80))},
        {"x\xBFy", std::wstring{L'x', static_cast<wchar_t>(0xFFFFFFBF), L'y'}},
        {"\xC0\x80", std::wstring(1, L'\0')},
        {"\xC3"
         "A",
         std::wstring(1, static_cast<wchar_t>(0xC1))},
        {"\xFF\xBF\xBF\xBF\xBF\xBF", std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF))},
        {"\xFE\x80\x80\x80\x80\x81", std::wstring(1, static_cast<wchar_t>(1))},
        {"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(W(String::fromUtf8(c.utf8)), c.expected) << testing::PrintToString(std::string(c.utf8));
    }
    EXPECT_TRUE(String::fromUtf8(nullptr).isEmpty());
}

TEST(String, Utf8AgreesWithTheCLibrary) {
    Utf8CLocale locale;
    if (!locale.ok()) GTEST_SKIP() << "no C.UTF-8 locale";

    std::wstring all;
    // Starts at 1 because wcsrtombs stops at a NUL, and leaves out the surrogates, which are not
    // characters and which the C library refuses.
    for (uint32_t c = 1; c <= 0x10FFFF; ++c) {
        if (c < 0xD800 || c > 0xDFFF) all.push_back(static_cast<wchar_t>(c));
    }
    const wvk::CharArray ours = String(all).toUtf8();

    std::mbstate_t state{};
    const wchar_t* src = all.c_str();
    // With a null target the function only counts the bytes needed; it returns -1 if a character
    // cannot be converted.
    const size_t n = std::wcsrtombs(nullptr, &src, 0, &state);
    ASSERT_NE(n, static_cast<size_t>(-1));
    std::string theirs(n, '\0');
    src = all.c_str();
    // The second pass has to begin from a fresh conversion state.
    state = std::mbstate_t{};
    // The buffer has no room for a terminator; a return value of n means that it was filled
    // exactly.
    ASSERT_EQ(std::wcsrtombs(&theirs[0], &src, n, &state), n);

    ASSERT_EQ(ours.size(), theirs.size());
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts, several megabytes
    // long, on failure.
    EXPECT_TRUE(bytes(ours) == theirs);
    EXPECT_TRUE(String::fromUtf8(ours.ptr()) == String(all));
}

TEST(String, SubStr) {
    const String s("hello");
    EXPECT_EQ(W(s.subStr(1, 3)), L"ell");
    EXPECT_EQ(W(s.subStr(1)), L"ello");
    // The second argument is a length, and one that reaches beyond the end is cut at the end.
    EXPECT_EQ(W(s.subStr(4, 100)), L"o");
    EXPECT_EQ(W(s.subStr(0, 0)), L"");
}

TEST(String, SubStrAtOrBeyondTheEndReports) {
    const String s("hello");
    {
        ReportModeScope mode(0);
        // In mode 0 a start equal to the size returns empty text without stopping the test. A
        // start beyond the size throws out_of_range.
        EXPECT_EQ(W(s.subStr(5, 2)), L"");
        EXPECT_THROW(s.subStr(6, 1), std::out_of_range);
    }
    {
        // In mode 3 the same start position throws instead, and the message names the condition
        // that failed.
        ReportModeScope mode(3);
        try {
            s.subStr(5, 1);
            FAIL() << "no report";
        } catch (const std::logic_error& e) {
            // out_of_range is also a logic_error and would reach this handler, so the text is what
            // proves that the assertion was raised.
            EXPECT_NE(std::string(e.what()).find("Assertion: pos < size()"), std::string::npos) << e.what();
        }
    }
}

TEST(String, FindAndAffixes) {
    const String s("abcabc");
    EXPECT_EQ(s.find(String("bc")), 1u);
    EXPECT_EQ(s.find(String("bc"), 2), 4u);
    EXPECT_EQ(s.find(String("x")), String::npos);
    EXPECT_EQ(s.rfind(String("bc")), 4u);
    // The second argument is the highest position at which a match may start: the match at 4 is
    // too late, so the one at 1 is found.
    EXPECT_EQ(s.rfind(String("bc"), 3), 1u);
    EXPECT_EQ(s.rfind(String("bc"), 0), String::npos);

    EXPECT_TRUE(s.startsWith(String("abc")));
    // An empty string is a prefix and a suffix of any text, while a candidate longer than the text
    // is neither.
    EXPECT_TRUE(s.startsWith(String()));
    EXPECT_FALSE(s.startsWith(String("bc")));
    EXPECT_FALSE(String("ab").startsWith(String("abc")));
    EXPECT_TRUE(s.endsWith(String("cabc")));
    EXPECT_TRUE(s.endsWith(String()));
    EXPECT_FALSE(s.endsWith(String("ab")));
    EXPECT_FALSE(String("bc").endsWith(String("abc")));
}

TEST(String, Replace) {
    // Replacement makes one pass and does not look at inserted text again: aaa with a to aa gives
    // six letters, and aaaa with aa to a gives aa. An empty search text changes nothing.
    const struct {
        const wchar_t* text;
        const wchar_t* before;
        const wchar_t* after;
        const wchar_t* expected;
    } cases[] = {
        {L"a\\b\\c", L"\\", L"/", L"a/b/c"},  {L"aaa", L"a", L"aa", L"aaaaaa"}, {L"abab", L"ab", L"", L""},
        {L"xabyab", L"ab", L"--", L"x--y--"}, {L"aaaa", L"aa", L"a", L"aa"},    {L"text", L"", L"x", L"text"},
        {L"text", L"q", L"x", L"text"},
    };
    for (const auto& c : cases) {
        String s(c.text);
        String& same = s.replace(String(c.before), String(c.after));
        // replace() changes the string in place and returns the object itself, so calls can be
        // chained.
        EXPECT_EQ(&same, &s);
        EXPECT_EQ(W(s), c.expected) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(String, Split) {
    // Each character of the second argument is a delimiter by itself. Runs of them, and those at
    // either end, produce no empty pieces; without delimiters the text comes back whole.
    const struct {
        const wchar_t* text;
        const wchar_t* delimiters;
        std::vector<std::wstring> expected;
    } cases[] = {
        {L",a,,b,", L",", {L"a", L"b"}},
        {L"", L",", {}},
        {L",,,", L",", {}},
        {L"abc", L"", {L"abc"}},
        {L"one two\tthree", L" \t", {L"one", L"two", L"three"}},
        {L"abc", L",", {L"abc"}},
    };
    for (const auto& c : cases) {
        std::vector<std::wstring> got;
        for (const String& piece : String(c.text).split(String(c.delimiters))) got.push_back(W(piece));
        EXPECT_EQ(got, c.expected) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(String, TrimAndSimplify) {
    const String s(L" \t\n\v\f\ra b\r\n ");
    EXPECT_EQ(W(s.trimmedLeft()), L"a b\r\n ");
    EXPECT_EQ(W(s.trimmedRight()), L" \t\n\v\f\ra b");
    EXPECT_EQ(W(s.trimmed()), L"a b");
    EXPECT_EQ(W(String(" \t\r\n").trimmed()), L"");
    EXPECT_EQ(W(String(" \t").trimmedLeft()), L"");
    EXPECT_EQ(W(String(" \t").trimmedRight()), L"");
    // Only the six ASCII blanks are trimmed.
    EXPECT_EQ(W(String(L"\x00A0x ").trimmed()), L"\x00A0x");

    // simplified() trims both ends and turns each inner run of blanks, tabs or line breaks into a
    // single blank.
    EXPECT_EQ(W(String("  a \t\n b  ").simplified()), L"a b");
    EXPECT_EQ(W(String("a\v\fb c").simplified()), L"a b c");
    EXPECT_EQ(W(String("   ").simplified()), L"");
}

TEST(String, CaseMapping) {
    EXPECT_EQ(W(String("Mixed Case 1!").toLower()), L"mixed case 1!");
    EXPECT_EQ(W(String("Mixed Case 1!").toUpper()), L"MIXED CASE 1!");
    // This is what the byte 0xE9 becomes when read as 8-bit text; case mapping must pass it
    // through unchanged.
    const std::wstring negative(1, static_cast<wchar_t>(0xFFFFFFE9));
    EXPECT_EQ(W(String(negative).toUpper()), negative);

    Utf8CLocale locale;
    // GTEST_SKIP leaves the test here, so the checks that do not need the UTF-8 locale have to
    // come first.
    if (!locale.ok()) GTEST_SKIP() << "no C.UTF-8 locale";
    EXPECT_EQ(W(String(L"\x00E9").toUpper()), L"\x00C9");
    EXPECT_EQ(W(String(L"\x00C9").toLower()), L"\x00E9");
    EXPECT_EQ(W(String(negative).toLower()), negative);
}

} // namespace
} // namespace string_test
