#include "wvk/FileHandle.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>
#include <string>

namespace file_handle_test {
namespace {

bool closesOnExec(std::FILE* file) {
    const int flags = ::fcntl(::fileno(file), F_GETFD);
    return flags >= 0 && (flags & FD_CLOEXEC) != 0;
}

// A program the host starts must not inherit the files the libraries have open.
TEST(FileHandle, FilesCloseOnExec) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    for (const char* mode : {"wb", "rb", "ab", "r+e"}) {
        wvk::FileHandle file(wvk::fopenCloseOnExec(path.c_str(), mode));
        ASSERT_TRUE(file) << mode;
        EXPECT_TRUE(closesOnExec(file.get())) << mode;
    }
    EXPECT_EQ(wvk::fopenCloseOnExec(dir.file("missing/x").c_str(), "rb"), nullptr);
}

TEST(FileHandle, CloseCheckedReportsTheClose) {
    TempDir dir;
    wvk::FileHandle file(wvk::fopenCloseOnExec(dir.file("b.txt").c_str(), "wb"));
    ASSERT_TRUE(file);
    EXPECT_EQ(std::fputs("x", file.get()) >= 0, true);
    EXPECT_TRUE(wvk::closeChecked(file));
    EXPECT_FALSE(file);
    EXPECT_FALSE(wvk::closeChecked(file)); // nothing open

    // A read-only stream that was written to reports the error.
    wvk::FileHandle readOnly(wvk::fopenCloseOnExec(dir.file("b.txt").c_str(), "rb"));
    ASSERT_TRUE(readOnly);
    std::fputc('y', readOnly.get());
    EXPECT_FALSE(wvk::closeChecked(readOnly));
}

} // namespace
} // namespace file_handle_test
