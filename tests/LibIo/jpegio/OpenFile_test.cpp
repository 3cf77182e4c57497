#include "wvk/OpenFile.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstdio>

// The files the image readers and the kernel open close on exec.
namespace open_file_test {
namespace {

TEST(OpenFile, ClosesOnExec) {
    TempDir dir;
    std::FILE* file = wvk::openFile(wvk::String(dir.file("x.jpg").c_str()), "wb");
    ASSERT_NE(file, nullptr);
    const int flags = ::fcntl(::fileno(file), F_GETFD);
    EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0);
    std::fclose(file);
}

} // namespace
} // namespace open_file_test
