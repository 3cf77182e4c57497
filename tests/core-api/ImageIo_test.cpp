/*
 * Checks that images survive being saved and loaded as JPEG and PNG, and that bad input gives a
 * false or null result. Image rows run from the bottom up while the files store the top row first,
 * so both directions flip the rows. The files are therefore also decoded independently of the
 * loaders, since a round trip alone would not notice if both flips were absent.
 */
#include "qen/Image.h"
#include "qen/ImageIoJpeg.h"
#include "qen/ImageIoPng.h"

#include "JpegTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace image_io_test {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes pixelsOf(const qen::Image& image) {
    // An image without data has a null pointer, which gives an empty vector and no pointer
    // arithmetic.
    return image.rawPointer() ? Bytes(image.rawPointer(), image.rawPointer() + image.byteCount()) : Bytes();
}

TEST(ImageIo, JpegRoundTripKeepsRowOrder) {
    TempDir dir;
    // Row 0 dark, row 1 light, grey so that the subsampled chroma is exact.
    const unsigned char rgb[] = {40, 40, 40, 60, 60, 60, 200, 200, 200, 220, 220, 220};
    qen::PtrRef<qen::Image> image = new qen::Image();
    image->setFromRgb(rgb, 2, 2);
    const std::string path = dir.file("grey.jpg");
    ASSERT_TRUE(qen::ImageIoJpeg::saveImage(*image, path));

    // The file's top row is the image's row 1.
    const jpegtest::Decoded file = jpegtest::decode(jpegtest::readFile(path));
    ASSERT_TRUE(file.ok);
    // Byte 0 starts the file's top row and should be near 200; byte 6, after two pixels of three
    // bytes, starts the next row and should be near 40. The wide limits allow for JPEG loss.
    EXPECT_GE(file.rgb[0], 190);
    EXPECT_LE(file.rgb[6], 70);

    qen::PtrRef<qen::Image> back = qen::ImageIoJpeg::loadImage(path);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->width(), 2u);
    ASSERT_EQ(back->height(), 2u);
    EXPECT_FALSE(back->hasTransparentPixels());
    EXPECT_EQ(back->version(), 1u);
    const Bytes saved = pixelsOf(*image);
    const Bytes loaded = pixelsOf(*back);
    // JPEG is lossy, so each byte may differ by up to 3; the gap between the rows is far larger,
    // so swapped rows would still be caught.
    for (size_t i = 0; i < saved.size(); ++i) EXPECT_LE(std::abs(int(saved[i]) - int(loaded[i])), 3) << i;
}

TEST(ImageIo, PngRoundTripKeepsAlphaAndRowOrder) {
    TempDir dir;
    // Row 0 red, row 1 blue, one pixel partly transparent.
    const unsigned char rgba[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 100};
    qen::PtrRef<qen::Image> image = new qen::Image();
    image->setFromRgba(rgba, 2, 2);
    const std::string path = dir.file("rb.png");
    ASSERT_TRUE(qen::ImageIoPng::saveImage(*image, path));

    Bytes file;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(file, w, h, path), 0u);
    // Two pixels of four bytes make up the file's top row: the blue row, which is row 1 of the
    // image, with its alpha of 100.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{0, 0, 255, 255, 0, 0, 255, 100}));

    qen::PtrRef<qen::Image> back = qen::ImageIoPng::loadImage(path);
    ASSERT_TRUE(back);
    // PNG is lossless, so the bytes have to match exactly.
    EXPECT_EQ(pixelsOf(*back), Bytes(rgba, rgba + 16));
    EXPECT_TRUE(back->hasTransparentPixels());
}

TEST(ImageIo, Failures) {
    TempDir dir;
    EXPECT_FALSE(qen::ImageIoJpeg::loadImage(dir.file("missing.jpg")));
    EXPECT_FALSE(qen::ImageIoPng::loadImage(dir.file("missing.png")));
    // A well-formed 4 by 4 file with one grey channel: the loader refuses it because of its colour
    // space, not because it is damaged.
    jpegtest::writeFile(dir.file("gray.jpg"), jpegtest::encode(Bytes(16, 99), 4, 4, jpegtest::Space::Gray));
    EXPECT_FALSE(qen::ImageIoJpeg::loadImage(dir.file("gray.jpg")));

    qen::PtrRef<qen::Image> empty = new qen::Image();
    EXPECT_FALSE(qen::ImageIoJpeg::saveImage(*empty, dir.file("empty.jpg")));
    EXPECT_FALSE(qen::ImageIoPng::saveImage(*empty, dir.file("empty.png")));
    qen::PtrRef<qen::Image> pixel = new qen::Image();
    const unsigned char rgb[] = {1, 2, 3};
    pixel->setFromRgb(rgb, 1, 1);
    // The directory "none" does not exist, so the file cannot be opened; the image itself is fine.
    EXPECT_FALSE(qen::ImageIoJpeg::saveImage(*pixel, dir.file("none/x.jpg")));
    EXPECT_FALSE(qen::ImageIoPng::saveImage(*pixel, dir.file("none/x.png")));
}

TEST(ImageIo, WideFileNames) {
    TempDir dir;
    qen::PtrRef<qen::Image> image = new qen::Image();
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6};
    image->setFromRgb(rgb, 1, 2);
    // Each byte becomes one wide character, which is correct only while the temporary path is
    // ASCII.
    const std::wstring base(dir.path().begin(), dir.path().end());

    // PNG: a character above U+00FE is looked up as "?".
    ASSERT_TRUE(qen::ImageIoPng::saveImage(*image, base + L"/x\u4e2d.png"));
    // The question mark is literally part of the name on disk.
    EXPECT_FALSE(jpegtest::readFile(dir.file("x?.png")).empty());
    EXPECT_TRUE(qen::ImageIoPng::loadImage(base + L"/x\u4e9c.png")); // another such character: the same file

    // JPEG: the name reaches the file system as UTF-8.
    ASSERT_TRUE(qen::ImageIoJpeg::saveImage(*image, base + L"/x\u4e2d.jpg"));
    EXPECT_FALSE(jpegtest::readFile(dir.file("x\xe4\xb8\xad.jpg")).empty());
    EXPECT_TRUE(qen::ImageIoJpeg::loadImage(base + L"/x\u4e2d.jpg"));
    // Unlike the PNG case, the two characters stay distinct here, so this name refers to a file
    // that was not written.
    EXPECT_FALSE(qen::ImageIoJpeg::loadImage(base + L"/x\u4e9c.jpg"));
}

} // namespace
} // namespace image_io_test
