// libzip's own allocations failing, each in turn, while a state is added to
// a password archive: libzip only reads, so a failure ends the open or a read
// with its failure value, never a crash in the close, and the path holds the
// old archive or the complete new one.

#include "FormatApiTestSupport.h"
#include "SessionSweep.h"
#include "TempDir.h"

#include "qen/CoreComponent.h"
#include "qen/LogManager.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace kw_fx_zip_append_close_oomtest {
namespace {

using namespace oomsweep;

TEST(KWFxZipAppendClose, LibzipAllocationsFailingInAPasswordAppend) {
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    formatapitest::instance();
    qen::CoreComponent::logManager()->setDestination(nullptr);
    ASSERT_EQ(createBeam(path, "pw"), ALL_TRUE);
    const std::string old = TempDir::read(path);

    long count = 0;
    {
        allocfail::LibzipScope counting(allocfail::COUNT, 0);
        ASSERT_EQ(appendState(path, "pw"), ALL_TRUE);
        count = allocfail::libzipCount();
    }
    const Contents expected = readContents(path, "pw");
    ASSERT_TRUE(expected.readAll);
    ASSERT_GT(count, 0);

    int failures = 0;
    for (long n = 1; n <= count && failures < 3; ++n) {
        dir.write("a.kwfx", old);
        Ended ended;
        {
            allocfail::LibzipScope scope(allocfail::ONCE, n);
            try {
                ended = appendState(path, "pw");
            } catch (const std::bad_alloc&) {
                ended = UNWOUND;
            }
        }
        const std::string at = "libzip's allocation " + std::to_string(n) + " of " + std::to_string(count);
        const std::string now = TempDir::read(path);
        if (ended == ALL_TRUE) {
            const Contents read = readContents(path, "pw");
            if (!(read == expected)) {
                ++failures;
                ADD_FAILURE() << at << ": every call said true, but the archive does not read as written";
            }
        } else if (ended == WRITE_FAILED || ended == UNWOUND) {
            if (now != old) {
                ++failures;
                ADD_FAILURE() << at << ": a write failed, but the archive changed";
            }
        } else if (now != old && !readContents(path, "pw").readAll) {
            ++failures;
            ADD_FAILURE() << at << ": a call failed and the archive changed into one that does not read";
        }
    }
    qen::CoreComponent::logManager()->setDestination(nullptr);
}

} // namespace
} // namespace kw_fx_zip_append_close_oomtest
