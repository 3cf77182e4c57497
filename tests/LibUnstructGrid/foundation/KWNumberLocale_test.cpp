// Numbers the kernel writes and reads follow the C rules whatever locale the
// host program set: a host with a decimal-comma locale must still write
// "2.5" into an archive and read "1.5" back as 1.5.

#include "DecimalCommaLocale.h"
#include "KWString.h"
#include "KWUtils.h"
#include "KWVector.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace kw_number_locale_test {
namespace {

std::wstring Text(const KWString& s)
{
    return s.IsNull() ? L"<null>" : s.GetWideChars();
}

TEST(KWNumberLocale, TextFromNumbers)
{
    const DecimalCommaLocale german;
    ASSERT_EQ(DecimalCommaLocale::hostTwoAndAHalf(), "2,5");
    EXPECT_EQ(Text(KWString(2.5)), L"2.5");
    EXPECT_EQ(Text(KWString(0.25f)), L"0.25");
    EXPECT_EQ(Text(KWString::FromDouble(-1e-7)), L"-1e-07");
    EXPECT_EQ(Text(KWString::FromInt(1234567)), L"1234567");
    EXPECT_EQ(Text(KWString("%.2f;%d", 1.5, 3)), L"1.50;3");
    EXPECT_EQ(Text(KWString(L"%g %ls", 0.5, L"\u00e9")), L"0.5 \u00e9");
    // Multibyte text still follows the host's character set.
    EXPECT_EQ(Text(KWString("%s %g", "\xC3\xA9", 0.5)), L"\u00e9 0.5");
    EXPECT_EQ(DecimalCommaLocale::hostTwoAndAHalf(), "2,5"); // the host's locale stays
}

TEST(KWNumberLocale, NumbersFromText)
{
    const DecimalCommaLocale german;
    float f = 0;
    EXPECT_TRUE(KWParseFloat(KWString(L"1.5"), &f));
    EXPECT_EQ(f, 1.5f);
    double d = 0;
    EXPECT_TRUE(KWParseDouble(KWString(L"-2.25e3"), &d));
    EXPECT_EQ(d, -2250.0);
    KWVector v;
    EXPECT_TRUE(KWParseVector(KWString(L"1.5 2.5 3.5"), &v, false));
    EXPECT_EQ(v.x, 1.5);
    EXPECT_EQ(v.z, 3.5);
    EXPECT_TRUE(KWParseVector(KWString(L"0.5, 1.5, 2.5"), &v, true));
    EXPECT_EQ(v.y, 1.5);
    EXPECT_EQ(KWString(L"1.5").ToDouble(0.0), 1.5);
    EXPECT_EQ(KWString(L"0.75").ToFloat(0.0f), 0.75f);
    EXPECT_EQ(KWString(L"1,5").ToDouble(-1.0), -1.0); // a comma is no decimal point
    EXPECT_EQ(KWString(L"x=2.5").ExtractFloat(0), 2.5f);
    EXPECT_TRUE(KWString(L"2.5e-3").IsNumber());
    EXPECT_EQ(DecimalCommaLocale::hostTwoAndAHalf(), "2,5");
}

} // namespace
} // namespace kw_number_locale_test
