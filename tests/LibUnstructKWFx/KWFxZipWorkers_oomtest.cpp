// Memory running out on a worker thread while it compresses an entry the
// caller added and went on from: once memory is back, the entry is
// compressed on the caller's thread, reads back in the session and the
// close completes the archive with it.

#include "AllocFailureInjector.h"
#include "KWFxZipArchive.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <string>

namespace kw_fx_zip_workers_oomtest {
namespace {

struct Case {
    const char* name;
    bool append;    // an existing archive opened, else a new one made
    bool hold;      // held until the close: kept in memory
    bool password;  // sealed on the worker: OpenSSL allocates there
    bool readFirst; // read in the session (and its size asked) before the close
};

// In each case the worker allocates through the injector as it compresses
// (entries written into the file as they are ready make no allocation of
// the C++ code there).
const Case kCases[] = {
    {"Held", false, true, false, true},
    {"HeldClosedUnread", false, true, false, false},
    {"AppendedHeld", true, true, false, true},
    {"Encrypted", false, false, true, true},
    {"EncryptedClosedUnread", false, false, true, false},
    {"AppendedEncryptedClosedUnread", true, false, true, false},
};

std::string extract(KWFxZipArchive& zip, size_t index) {
    void* data = nullptr;
    size_t size = 0;
    zip.Extract(index, &data, &size);
    std::string bytes(static_cast<const char*>(data), size);
    std::free(data);
    return bytes;
}

class WorkerOutOfMemory : public ::testing::TestWithParam<Case> {};

TEST_P(WorkerOutOfMemory, EntryIsCompressedAgainOnTheCallersThread) {
    const Case& c = GetParam();
    TempDir dir;
    const std::string path = dir / "a.zip";
    const std::string first(3000, 'a');
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    if (c.append) {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        if (c.password) {
            ASSERT_TRUE(zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256));
            ASSERT_TRUE(zip.SetPassword("s3cret"));
        }
        ASSERT_TRUE(zip.AddFile(first.data(), first.size(), "first.txt", -1, 7, false));
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    {
        KWFxZipArchive zip;
        zip.SetWorkerCount(2);
        zip.Open(path.c_str(), c.append ? KWFxZipArchive::OPEN : KWFxZipArchive::CREATE);
        if (c.password) {
            ASSERT_TRUE(zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256));
            ASSERT_TRUE(zip.SetPassword("s3cret"));
        }
        // Every allocation of the workers fails, none of this thread's, to
        // the close: whichever worker takes the entry leaves it to this
        // thread, which takes no work before it waits.
        allocfail::Scope workersOut(allocfail::FROM, 1, allocfail::OTHER_THREADS);
        ASSERT_TRUE(zip.AddFile(text.data(), text.size(), "b.txt", -1, 7, false, c.hold));
        while (!allocfail::failed()) sched_yield();
        const size_t index = zip.FindFile("b.txt");
        ASSERT_NE(index, KWFxZipArchive::NOT_FOUND);
        if (c.readFirst) {
            KWFxZipEntryInfo info;
            ASSERT_TRUE(zip.GetEntryInfo(index, &info));
            EXPECT_GT(info.compressedSize, 0u);
            EXPECT_EQ(extract(zip, index), text);
        }
        ASSERT_NO_THROW(zip.Close(KWFxZipArchive::CLOSE_NORMAL));
    }
    KWFxZipArchive zip;
    if (c.password) zip.SetPassword("s3cret");
    zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
    const size_t index = zip.FindFile("b.txt");
    ASSERT_NE(index, KWFxZipArchive::NOT_FOUND);
    EXPECT_EQ(extract(zip, index), text);
    if (c.append) {
        EXPECT_EQ(extract(zip, zip.FindFile("first.txt")), first);
    }
}

INSTANTIATE_TEST_SUITE_P(KWFxZipWorkers, WorkerOutOfMemory, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kw_fx_zip_workers_oomtest
