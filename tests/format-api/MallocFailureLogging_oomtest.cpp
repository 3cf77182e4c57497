// "Malloc failure" logged while memory stays exhausted: the close that ran
// out of memory and the release of a file whose final writes ran out end
// normally; the message that cannot be made is dropped, never thrown.

#include "FormatApiTestSupport.h"
#include "SessionSweep.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace malloc_failure_logging_oomtest {
namespace {

using namespace oomsweep;

// A small session left open for close or release.
PtrRef<File> openSession(const std::string& path) {
    PtrRef<File> file(new File);
    EXPECT_TRUE(file->create(path.c_str(), FileSettings()));
    EXPECT_TRUE(file->addUserTextFile("solver.log", "Converged in 12 iterations.\n"));
    return file;
}

TEST(MallocFailureLogging, CloseAndReleaseWhileMemoryStaysExhausted) {
    formatapitest::instance();
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    long count = 0;
    {
        PtrRef<File> file = openSession(path);
        allocfail::Scope counting(allocfail::COUNT, 0);
        ASSERT_TRUE(file->close());
        count = allocfail::count();
    }
    ASSERT_GT(count, 0);
    for (long n = 1; n <= count; n += (n < 200 ? 1 : 7)) {
        bool closed = false, threw = false;
        {
            PtrRef<File> file = openSession(path);
            allocfail::Scope scope(allocfail::FROM, n);
            try {
                closed = file->close();
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            file = nullptr; // released while memory is still exhausted
        }
        EXPECT_FALSE(threw) << "close let std::bad_alloc out, allocation " << n;
        {
            PtrRef<File> file = openSession(path);
            allocfail::Scope scope(allocfail::FROM, n);
            file = nullptr; // released without close: its destructor closes
        }
        if (closed) {
            EXPECT_FALSE(directory(path).empty()) << n;
        }
    }
}

} // namespace
} // namespace malloc_failure_logging_oomtest
