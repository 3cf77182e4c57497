// A case snapshot read through the public interface costs about one copy of
// the picture at its peak: the pixels are decoded into the image they end in.

#include "FormatApiTestSupport.h"
#include "PeakResident.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/File.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using qen::Image;
using qen::PtrRef;
using qen::kwfx::Case;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qentest::peakResident;

namespace {

// Red rising to the right, green rising to the top (row 0 is the bottom).
unsigned char red(unsigned x, unsigned width) {
    return static_cast<unsigned char>(x * 255 / (width - 1));
}
unsigned char green(unsigned y, unsigned height) {
    return static_cast<unsigned char>(y * 255 / (height - 1));
}

} // namespace

TEST(CaseSnapshotPeak, DecodesIntoTheImageItReturns) {
    formatapitest::instance();
    TempDir dir;
    const std::string path = dir.file("snapshot.kwfx");
    const unsigned width = 4000, height = 3000;
    {
        std::vector<unsigned char> rgba(size_t(width) * height * 4);
        for (unsigned y = 0; y < height; ++y)
            for (unsigned x = 0; x < width; ++x) {
                unsigned char* p = &rgba[(size_t(y) * width + x) * 4];
                p[0] = red(x, width);
                p[1] = green(y, height);
                p[2] = 128;
                p[3] = 255;
            }
        PtrRef<Image> picture(new Image);
        picture->setFromRgba(rgba.data(), width, height);
        PtrRef<File> file(new File);
        ASSERT_TRUE(file->create(path.c_str(), FileSettings()));
        PtrRef<Case> c(new Case(file.get(), "view", 1, 0));
        c->setSnapshot(picture.get());
        ASSERT_TRUE(file->close());
    }

    // In a child whose peak is reset first; the growth of the peak and the
    // check of the pixels come back through a pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const size_t before = peakResident();
        std::string report;
        {
            PtrRef<File> file(new File);
            const Image* snapshot = file->open(path.c_str()) && file->fileCaseCount() == 1
                                        ? file->fileCase(0)->snapshot()
                                        : nullptr;
            const size_t after = peakResident();
            PtrRef<const Image> held(snapshot);
            bool pixels = snapshot && snapshot->width() == width && snapshot->height() == height;
            for (unsigned y = 0; pixels && y < height; y += 499)
                for (unsigned x = 0; pixels && x < width; x += 499) {
                    const unsigned char* p = snapshot->rawPointer() + (size_t(y) * width + x) * 4;
                    pixels = std::abs(p[0] - red(x, width)) <= 3 && std::abs(p[1] - green(y, height)) <= 3 &&
                             std::abs(p[2] - 128) <= 3 && p[3] == 255;
                }
            report = std::to_string(pixels) + " " + std::to_string(after - std::min(after, before));
        }
        const bool sent = write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char buffer[256];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0) report.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const size_t space = report.find(' ');
    ASSERT_NE(space, std::string::npos);
    EXPECT_EQ(report.substr(0, space), "1");
    const size_t growth = std::stoull(report.substr(space + 1));
    const size_t picture = size_t(width) * height * 4;
    std::printf("peak growth %zu bytes for a picture of %zu bytes\n", growth, picture);
    // One RGBA copy and the entry's bytes; not a second copy of the pixels.
    EXPECT_LE(growth, picture + picture / 4);
}
