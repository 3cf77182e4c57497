// A case snapshot read through the public interface costs about one copy of
// the picture at its peak: the pixels are decoded into the image they end in.

#include "FormatApiTestSupport.h"
#include "PeakResident.h"
#include "TempDir.h"
#include "qen/Image.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace case_snapshot_peak_test {
namespace {

using qen::Image;
using qen::PtrRef;
using qen::kwfx::Case;
using qen::kwfx::File;
using qen::kwfx::FileSettings;
using qentest::peakResident;
using qentest::runInMeasuredChild;

// Red rising to the right, green rising to the top (row 0 is the bottom).
unsigned char red(unsigned x, unsigned width) {
    return static_cast<unsigned char>(x * 255 / (width - 1));
}
unsigned char green(unsigned y, unsigned height) {
    return static_cast<unsigned char>(y * 255 / (height - 1));
}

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
    std::string report;
    ASSERT_TRUE(runInMeasuredChild(
        [&] {
            const size_t before = peakResident();
            std::string out;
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
                out = std::to_string(pixels) + " " + std::to_string(after - std::min(after, before));
            }
            return out;
        },
        &report));
    const size_t space = report.find(' ');
    ASSERT_NE(space, std::string::npos);
    EXPECT_EQ(report.substr(0, space), "1");
    const size_t growth = std::stoull(report.substr(space + 1));
    const size_t picture = size_t(width) * height * 4;
    std::printf("peak growth %zu bytes for a picture of %zu bytes\n", growth, picture);
    // One RGBA copy, the entry's bytes and what the reading threads touch
    // (more of it when they run at once on a busy machine); not a second
    // copy of the pixels, which would add a whole picture.
    EXPECT_LE(growth, picture + picture / 2);
}

} // namespace
} // namespace case_snapshot_peak_test
