// Under a decimal-comma host locale, memory running out for the switch to
// the C rules fails the formatting instead of writing "2,5".

#include "DecimalCommaLocale.h"
#include "wvk/System.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <locale.h>

#include <atomic>
#include <new>

namespace classic_numbers_oomtest {
namespace {

std::atomic<bool> g_refuse{false};

} // namespace
} // namespace classic_numbers_oomtest

// The C library's duplocale, unless a test makes it run out of memory (the
// libraries in this program are linked statically and call this one).
extern "C" locale_t duplocale(locale_t locale) {
    using Duplocale = locale_t (*)(locale_t);
    static const Duplocale real = reinterpret_cast<Duplocale>(dlsym(RTLD_NEXT, "duplocale"));
    if (classic_numbers_oomtest::g_refuse.load()) return static_cast<locale_t>(0);
    return real(locale);
}

namespace classic_numbers_oomtest {
namespace {

TEST(ClassicNumbers, MemoryRunningOutFailsTheFormattingRatherThanUseTheHostRules) {
    const DecimalCommaLocale german;
    char text[16] = {};
    ASSERT_EQ(wvk::System::sprintf(text, sizeof(text), "%.1f", 2.5), 3);
    EXPECT_STREQ(text, "2.5");
    g_refuse = true;
    bool threw = false;
    try {
        wvk::System::sprintf(text, sizeof(text), "%.1f", 2.5);
    } catch (const std::bad_alloc&) {
        threw = true;
    }
    g_refuse = false;
    EXPECT_TRUE(threw) << "formatted as \"" << text << "\"";
}

} // namespace
} // namespace classic_numbers_oomtest
