// Memory running out while a number becomes text or text a number: the
// call gives the whole text (or value) or throws std::bad_alloc, never a
// number cut short or read as no number.

#include "AllocFailureInjector.h"

#include "wvk/String.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

namespace numbers_oomtest {
namespace {

using wvk::String;

struct Conversion {
    const char* name;
    std::function<String()> run;
};

// Every allocation of each conversion failed in turn, once and for good.
TEST(NumbersUnderMemoryFailure, FormattedWholeOrNotAtAll) {
    const std::vector<Conversion> conversions = {
        {"int", [] { return String::number(2003); }},
        {"negative int64", [] { return String::number(int64_t(-1234567890123)); }},
        {"uint64", [] { return String::number(uint64_t(18446744073709551615u)); }},
        {"double", [] { return String::number(1234.5678); }},
        {"fixed", [] { return String::number(1234.5678, 'f', 3); }},
        {"scientific", [] { return String::number(-0.000123456789, 'E', 12); }},
        {"long fixed", [] { return String::number(1e300, 'f', 2); }},
        {"arg", [] { return String("values %1 of %2").arg(200).arg(2.5, 0, 'g', 17); }},
    };
    for (const Conversion& c : conversions) {
        const std::wstring whole = c.run().toStdWString();
        long count = 0;
        {
            allocfail::Scope counting(allocfail::COUNT, 0);
            c.run();
            count = allocfail::count();
        }
        for (allocfail::Mode mode : {allocfail::ONCE, allocfail::FROM}) {
            for (long n = 1; n <= count; ++n) {
                std::wstring text;
                bool threw = false;
                {
                    allocfail::Scope scope(mode, n);
                    try {
                        text = c.run().toStdWString();
                    } catch (const std::bad_alloc&) {
                        threw = true;
                    }
                }
                if (!threw) {
                    EXPECT_EQ(text, whole) << c.name << " mode " << mode << " allocation " << n;
                }
            }
        }
    }
}

// A number read while memory runs out is the number or a failure that
// says so, never "not a number" (which a caller takes as bad input and
// replaces by its default).
TEST(NumbersUnderMemoryFailure, ReadWholeOrNotAtAll) {
    const String text("-1234.5678e-3");
    const String integer("123456789012");
    long count = 0;
    {
        allocfail::Scope counting(allocfail::COUNT, 0);
        text.toDouble();
        text.toFloat();
        integer.toInt64();
        integer.toUInt64();
        count = allocfail::count();
    }
    for (allocfail::Mode mode : {allocfail::ONCE, allocfail::FROM}) {
        for (long n = 1; n <= count + 1; ++n) {
            allocfail::Scope scope(mode, n);
            try {
                bool ok = false;
                EXPECT_EQ(text.toDouble(&ok), -1.2345678) << n;
                EXPECT_TRUE(ok) << "double, allocation " << n;
                EXPECT_EQ(text.toFloat(&ok), -1.2345678f) << n;
                EXPECT_TRUE(ok) << "float, allocation " << n;
                EXPECT_EQ(integer.toInt64(&ok), 123456789012) << n;
                EXPECT_TRUE(ok) << "int64, allocation " << n;
                EXPECT_EQ(integer.toUInt64(&ok), 123456789012u) << n;
                EXPECT_TRUE(ok) << "uint64, allocation " << n;
            } catch (const std::bad_alloc&) {
            }
        }
    }
}

} // namespace
} // namespace numbers_oomtest
