// Memory running out while a database or case is made for a session: the
// object is left unmade (never freed under its maker), and the session it
// belongs to is not committed.

#include "FormatApiTestSupport.h"
#include "SessionSweep.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <new>
#include <string>

namespace making_oomtest {
namespace {

using namespace oomsweep;

TEST(Making, ADatabaseOrCaseMadeWhileMemoryRunsOutKeepsTheSessionFromBeingCommitted) {
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    formatapitest::instance();
    formatapitest::LogCapture quiet;
    for (const bool isCase : {false, true}) {
        long made = 0;
        for (long n = 1;; ++n) {
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->create(path.c_str(), FileSettings()));
            bool failed = false;
            bool thrown = false;
            {
                allocfail::Scope scope(allocfail::ONCE, n);
                try {
                    if (isCase)
                        PtrRef<Case>(new Case(file.get(), "view", 0, 0));
                    else
                        PtrRef<Database>(new Database(file.get(), "db", 0));
                } catch (const std::bad_alloc&) {
                    thrown = true; // the object's own new: nothing was made
                }
                failed = allocfail::failed();
            }
            if (!failed) {
                made = n;
                break;
            }
            // The session never holds what memory left unmade: it is not
            // committed, by a close or by the release.
            if (thrown) {
                file->close();
                unlink(path.c_str());
                continue;
            }
            EXPECT_FALSE(file->close()) << (isCase ? "case" : "database") << ", allocation " << n;
            file = nullptr;
            EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>()) << "allocation " << n;
        }
        EXPECT_GT(made, 1);
    }
}

} // namespace
} // namespace making_oomtest
