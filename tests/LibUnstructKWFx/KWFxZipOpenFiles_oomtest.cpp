// Memory running out at each allocation in turn while an archive is opened:
// the failed open leaves no descriptor of the archive's file open.

#include "AllocFailureInjector.h"
#include "KWFxZipArchive.h"
#include "TempDir.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <new>
#include <string>

namespace kw_fx_zip_open_files_oomtest {
namespace {

// The descriptors this process has open.
int openDescriptors() {
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    // The count also takes in ".", ".." and the descriptor opendir itself holds, so with 0, 1 and
    // 2 open it gives 6; that surplus is the same in each call, so two counts can be compared.
    int n = 0;
    while (readdir(d)) ++n;
    closedir(d);
    return n;
}

TEST(KWFxZipOpenFiles, AFailedOpenClosesTheArchiveFile) {
    TempDir dir;
    const std::string path = dir / "a.zip";
    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        const std::string text(2000, 'a');
        ASSERT_TRUE(zip.AddFile(text.data(), text.size(), "a.txt", -1, 7, false));
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    for (const int mode : {KWFxZipArchive::OPEN_READONLY, KWFxZipArchive::OPEN}) {
        KWFxZipArchive zip;
        long count = 0;
        {
            // An open with nothing failing counts the allocations, which bounds the loop below.
            allocfail::Scope counting(allocfail::COUNT, 0);
            zip.Open(path.c_str(), mode);
            count = allocfail::count();
        }
        zip.Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
        ASSERT_GT(count, 0);
        // Taken after the close, so the baseline doesn't include the counting open's descriptor.
        const int before = openDescriptors();
        for (long n = 1; n <= count; ++n) {
            bool opened = true;
            {
                // The scope ends before the close and the descriptor count, so the failure can
                // strike only inside Open.
                allocfail::Scope scope(allocfail::ONCE, n);
                try {
                    zip.Open(path.c_str(), mode);
                } catch (const KWFxZipException&) {
                    // Only the library's own exception counts as a failed open; a bare
                    // std::bad_alloc would escape and fail the test.
                    opened = false;
                }
            }
            zip.Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
            if (!opened) {
                ASSERT_EQ(openDescriptors(), before) << "allocation " << n << " of " << count;
            }
        }
    }
}

} // namespace
} // namespace kw_fx_zip_open_files_oomtest
