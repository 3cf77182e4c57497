// Memory running out at each allocation in turn while an archive object is
// made, opened for append and a deflated data entry is read: whatever fails,
// everything allocated on the way is freed again.

#include "AllocFailureInjector.h"
#include "KWOKWFxAccess.h"
#include "TempDir.h"
#include "wvk/LogManager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's runtime: bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#define QEN_ALLOCATED_BYTES_KNOWN 1
#endif

namespace kw_fx_access_leaks_oomtest {
namespace {

#ifdef QEN_ALLOCATED_BYTES_KNOWN
KWString K(const std::string& s) {
    return KWString(s.c_str());
}

// The session under test: make the archive object, open the archive for
// append, read the data entry. Says whether every step went through.
bool session(const std::string& path, long n) {
    allocfail::Scope scope(n == 0 ? allocfail::COUNT : allocfail::ONCE, n);
    try {
        KWFxAccess access;
        if (!access.Open(K(path), KW_ZIP_OPEN)) return false;
        KWFxZipRawData raw;
        const bool read = access.ReadDataRaw(K("Data\\values.dat"), &raw);
        access.Discard();
        return read;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
#endif

TEST(KWFxAccessLeaks, FailedMakeOpenOrReadFreesWhatItTook) {
#ifndef QEN_ALLOCATED_BYTES_KNOWN
    GTEST_SKIP() << "needs the address sanitizer's allocation count";
#else
    // The failures are logged by the dozen.
    wvk::Logger* logger = wvk::LogManager::instance()->logger("qen.wvk.unstruct.kwfx");
    const int level = logger->level();
    logger->setLevel(0);
    struct Restore {
        wvk::Logger* logger;
        int level;
        ~Restore() { logger->setLevel(level); }
    } restore{logger, level};
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    {
        KWFxAccess access;
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE));
        // Large enough to be read through the reader's workers.
        std::vector<unsigned char> values(1 << 20);
        for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<unsigned char>(i * 7 % 251);
        ASSERT_TRUE(access.WriteDataRaw(K("Data\\values.dat"), values.data(), static_cast<KWuint>(values.size()), false));
        ASSERT_TRUE(access.Close());
    }
    // Loggers and other things made once per process are made here.
    ASSERT_TRUE(session(path, 0));
    long count = 0;
    {
        allocfail::Scope counting(allocfail::COUNT, 0);
        ASSERT_TRUE(session(path, 0));
        count = allocfail::count();
    }
    ASSERT_GT(count, 0);
    int faults = 0;
    for (long n = 1; n <= count && faults < 3; ++n) {
        const size_t before = __sanitizer_get_current_allocated_bytes();
        session(path, n);
        const size_t after = __sanitizer_get_current_allocated_bytes();
        EXPECT_EQ(after, before) << "allocation " << n << " failed: " << static_cast<long long>(after - before)
                                 << " bytes kept";
        if (after != before) ++faults;
    }
#endif
}

} // namespace
} // namespace kw_fx_access_leaks_oomtest
