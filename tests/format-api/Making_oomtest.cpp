// Memory running out while a database or case is made for a session: the
// object is left unmade (never freed under its maker), and the session it
// belongs to is not committed; where a compression's allocation failed (a
// worker's, or the caller's while it waits on them), the session commits
// with the object whole or not at all.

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

// A committed session holds the one object made, whole; the archive is then
// removed.
void expectHolds(const std::string& path, bool isCase, const std::string& at) {
    PtrRef<File> reread(new File);
    EXPECT_TRUE(reread->open(path.c_str())) << at;
    if (isCase)
        EXPECT_TRUE(reread->fileCaseCount() == 1 && reread->fileCase(0)->name() == Str("view")) << at;
    else
        EXPECT_TRUE(reread->databaseCount() == 1 && reread->database(0)->name() == Str("db")) << at;
    reread = nullptr;
    unlink(path.c_str());
}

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
                // The caller's allocations alone: the workers may still be
                // compressing the create's entries, and one of theirs that
                // fails is compressed again here, the session sound.
                allocfail::Scope scope(allocfail::ONCE, n, allocfail::ARMING_THREAD);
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
            const std::string at = std::string(isCase ? "case" : "database") + ", allocation " + std::to_string(n);
            // Waiting on the workers, the caller's thread compresses too, and
            // an allocation failed there is tried again: the session is then
            // sound, and a close that commits it holds the object whole.
            if (file->close()) expectHolds(path, isCase, at);
            file = nullptr;
            EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>()) << at;
        }
        EXPECT_GT(made, 1);
    }
}

// What a worker's allocation failed while the object was made leaves: the
// session uncommitted, or committed with the object whole.
TEST(Making, AWorkersAllocationFailedWhileADatabaseOrCaseIsMadeLeavesTheSessionWholeOrUncommitted) {
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    formatapitest::instance();
    formatapitest::LogCapture quiet;
    for (const bool isCase : {false, true}) {
        const char* const what = isCase ? "case" : "database";
        // n = 0: none failed, the close as it ends with memory to spare.
        bool closesWithMemory = false;
        for (long n = 0;; ++n) {
            PtrRef<File> file(new File);
            ASSERT_TRUE(file->create(path.c_str(), FileSettings()));
            bool made = false;
            {
                allocfail::Scope scope(n == 0 ? allocfail::COUNT : allocfail::ONCE, n, allocfail::OTHER_THREADS);
                if (isCase)
                    made = PtrRef<Case>(new Case(file.get(), "view", 0, 0)).get() != nullptr;
                else
                    made = PtrRef<Database>(new Database(file.get(), "db", 0)).get() != nullptr;
            }
            ASSERT_TRUE(made);
            const bool closed = file->close();
            file = nullptr;
            // Asked once the workers are done: one may have taken its
            // allocation as the scope ended.
            const bool failed = allocfail::failed();
            const std::string at = std::string(what) + ", allocation " + std::to_string(n);
            if (n == 0 || !failed) {
                if (n == 0) closesWithMemory = closed;
                EXPECT_EQ(closed, closesWithMemory) << at << ": none failed";
            }
            if (closed) expectHolds(path, isCase, at);
            EXPECT_EQ(folderNames(dir.path()), std::vector<std::string>()) << at;
            if (n > 0 && !failed) break;
        }
    }
}

} // namespace
} // namespace making_oomtest
