/*
 * Checks PNG saving and loading through files, with LodePNG called directly as the independent
 * side. As images keep row 0 at the bottom and PNG starts at the top, the expected bytes are
 * written out in both orders. Hand-built chunks with correct checksums then present false headers
 * to the loader, next to cut and bit-flipped files. Failure shows as null from loadImage and false
 * from saveImage.
 */
#include "wvk/ImageIoPng.h"

#include "JpegTestSupport.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <random>
#include <string>
#include <vector>

namespace image_io_png_test {
namespace {

using Bytes = std::vector<unsigned char>;

wvk::ref<wvk::TextureImage> twoRows() {
    // Row 0 (bottom) red, row 1 (top) blue; one pixel half transparent.
    const unsigned char rgba[] = {255, 0, 0, 255, 255, 0, 0, 128, 0, 0, 255, 255, 0, 0, 255, 255};
    wvk::ref<wvk::TextureImage> image = new wvk::TextureImage();
    image->setData(rgba, 2, 2);
    return image;
}

TEST(ImageIoPng, WritesTopRowFirstAndReadsBack) {
    TempDir dir;
    const std::string path = dir.file("two.png");
    wvk::ref<wvk::TextureImage> image = twoRows();
    ASSERT_TRUE(wvk::ImageIoPng::saveImage(*image, wvk::String(path)));

    // LodePNG itself reads the file: blue on top.
    Bytes pixels;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(pixels, w, h, path), 0u);
    ASSERT_EQ(w, 2u);
    ASSERT_EQ(h, 2u);
    // The rows change places but pixels keep their order within a row, so the half-transparent one
    // moves from second to last.
    EXPECT_EQ(pixels, (Bytes{0, 0, 255, 255, 0, 0, 255, 255, 255, 0, 0, 255, 255, 0, 0, 128}));

    wvk::ref<wvk::TextureImage> back = wvk::ImageIoPng::loadImage(wvk::String(path));
    ASSERT_TRUE(back.notNull());
    // PNG is lossless, so the round trip must be exact, alpha included.
    EXPECT_TRUE(*back == *image);
}

TEST(ImageIoPng, ReadsOtherColourTypesAsRgba) {
    TempDir dir;
    const std::string path = dir.file("gray.png");
    // 2x2 grey, top row 10 20, bottom row 30 40.
    const Bytes gray{10, 20, 30, 40};
    ASSERT_EQ(lodepng::encode(path, gray, 2, 2, LCT_GREY, 8), 0u);
    wvk::ref<wvk::TextureImage> image = wvk::ImageIoPng::loadImage(wvk::String(path));
    ASSERT_TRUE(image.notNull());
    // Grey 30 becomes 30, 30, 30 with alpha 255, and the file's bottom row 30 40 comes first in
    // memory.
    EXPECT_EQ(Bytes(image->rawPointer(), image->rawPointer() + 16),
              (Bytes{30, 30, 30, 255, 40, 40, 40, 255, 10, 10, 10, 255, 20, 20, 20, 255}));
}

TEST(ImageIoPng, FailuresGiveNullOrFalse) {
    TempDir dir;
    wvk::ref<wvk::TextureImage> image = twoRows();
    EXPECT_TRUE(wvk::ImageIoPng::loadImage(wvk::String(dir.file("missing.png"))).isNull());
    // A directory can be named and may even open, but reading it as an image must still give null.
    EXPECT_TRUE(wvk::ImageIoPng::loadImage(wvk::String(dir.path())).isNull());
    EXPECT_FALSE(wvk::ImageIoPng::saveImage(*image, wvk::String(dir.file("no/dir.png"))));
    EXPECT_FALSE(wvk::ImageIoPng::saveImage(*image, wvk::String("/dev/full")));
    // No PNG of width or height 0 is written: no reader would take it.
    EXPECT_FALSE(wvk::ImageIoPng::saveImage(wvk::TextureImage(), wvk::String(dir.file("empty.png"))));
    EXPECT_TRUE(jpegtest::readFile(dir.file("empty.png")).empty());
}

TEST(ImageIoPng, NamesAreEightBitWithQuestionMarks) {
    TempDir dir;
    wvk::ref<wvk::TextureImage> image = twoRows();
    const wvk::String name = wvk::String(dir.path()) + wvk::String(L"/a\u00e4\u4e2db.png");
    ASSERT_TRUE(wvk::ImageIoPng::saveImage(*image, name));
    // U+00E4 becomes the byte E4, U+4E2D a question mark.
    EXPECT_FALSE(jpegtest::readFile(dir.path() + "/a\xe4?b.png").empty());
    // Loading converts the name in the same way as saving, so it finds the file again.
    EXPECT_TRUE(wvk::ImageIoPng::loadImage(name).notNull());
}

// A chunk with its length and CRC.
Bytes chunk(const char* type, const Bytes& data) {
    Bytes c;
    const size_t n = data.size();
    // The length is stored high byte first and counts the data alone, without type or checksum.
    c.push_back(static_cast<unsigned char>(n >> 24));
    c.push_back(static_cast<unsigned char>(n >> 16));
    c.push_back(static_cast<unsigned char>(n >> 8));
    c.push_back(static_cast<unsigned char>(n));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    // The checksum covers type and data but not the length, hence the offset of 4 and the count n
    // + 4. An empty IEND has its checksum over 4 bytes and is 12 bytes long in all.
    const unsigned crc = lodepng_crc32(c.data() + 4, n + 4);
    for (int s = 24; s >= 0; s -= 8) c.push_back(static_cast<unsigned char>(crc >> s));
    return c;
}

// Builds a file whose chunks are intact, so a false size, depth or colour type has to be caught by
// checks on the values and not by a checksum.
Bytes pngWithHeader(unsigned width, unsigned height, unsigned char depth, unsigned char colourType, const Bytes& idat) {
    Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 13 bytes: width and height high byte first, depth and colour type, then compression, filter
    // and interlace method, all 0.
    const Bytes ihdr{static_cast<unsigned char>(width >> 24),
                     static_cast<unsigned char>(width >> 16),
                     static_cast<unsigned char>(width >> 8),
                     static_cast<unsigned char>(width),
                     static_cast<unsigned char>(height >> 24),
                     static_cast<unsigned char>(height >> 16),
                     static_cast<unsigned char>(height >> 8),
                     static_cast<unsigned char>(height),
                     depth,
                     colourType,
                     0,
                     0,
                     0};
    for (const Bytes& c : {chunk("IHDR", ihdr), chunk("IDAT", idat), chunk("IEND", {})}) {
        png.insert(png.end(), c.begin(), c.end());
    }
    return png;
}

// Broken files end as null, or as an image whose bytes match its size:
// never a crash, a hang or a report from the sanitizers.
TEST(ImageIoPng, BrokenFilesNeverCrash) {
    TempDir dir;
    Bytes good;
    {
        Bytes rgba(24 * 20 * 4);
        std::mt19937 rng(5);
        for (auto& b : rgba) b = static_cast<unsigned char>(rng() % 64);
        ASSERT_EQ(lodepng::encode(good, rgba, 24, 20), 0u);
    }
    // The zlib stream of the good file, for headers that lie about it.
    Bytes idat;
    // Steps from chunk to chunk behind the 8-byte signature. A chunk takes 12 bytes plus its data:
    // length, type and checksum of 4 each. IDAT parts are joined because one zlib stream may be
    // spread over several.
    for (size_t i = 8; i + 12 <= good.size();) {
        const size_t n =
            (size_t(good[i]) << 24) | (size_t(good[i + 1]) << 16) | (size_t(good[i + 2]) << 8) | good[i + 3];
        if (std::string(good.begin() + long(i + 4), good.begin() + long(i + 8)) == "IDAT") {
            idat.insert(idat.end(), good.begin() + long(i + 8), good.begin() + long(i + 8 + n));
        }
        i += 12 + n;
    }
    ASSERT_FALSE(idat.empty());

    std::vector<std::pair<std::string, Bytes>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"signature", Bytes(good.begin(), good.begin() + 8)});
    cases.push_back({"jpeg", jpegtest::encode(jpegtest::gradientRgb(8, 8), 8, 8, jpegtest::Space::Rgb)});
    cases.push_back({"zero width", pngWithHeader(0, 20, 8, 6, idat)});
    // 65536 * 65536 is 2^32 pixels, which would wrap to 0 in 32-bit arithmetic.
    cases.push_back({"beyond int", pngWithHeader(65536, 65536, 8, 6, idat)});
    // 2^31 - 1 is the largest side PNG permits, so each side is legal and just the product is out
    // of reach.
    cases.push_back({"largest", pngWithHeader(0x7FFFFFFF, 0x7FFFFFFF, 8, 6, idat)});
    // Depth 7 and colour type 5 do not exist in PNG; 8 and 6 mean RGBA with 8 bits a channel.
    cases.push_back({"bad depth", pngWithHeader(24, 20, 7, 6, idat)});
    cases.push_back({"bad colour type", pngWithHeader(24, 20, 8, 5, idat)});
    // A row takes a filter byte plus 4 bytes a pixel. Width 25 needs 20 * 101 = 2020 bytes, but
    // the data unpacks to 20 * 97 = 1940.
    cases.push_back({"size mismatch", pngWithHeader(25, 20, 8, 6, idat)});
    cases.push_back({"garbage zlib", pngWithHeader(24, 20, 8, 6, Bytes(300, 0xAB))});
    cases.push_back({"no data", pngWithHeader(24, 20, 8, 6, {})});
    for (size_t cut = 0; cut < good.size(); cut += 53) {
        cases.push_back({"cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + long(cut))});
    }
    std::mt19937 rng(9);
    for (int n = 0; n < 150; ++n) {
        Bytes broken = good;
        const size_t pos = rng() % broken.size();
        // Exactly one bit changes, at a position named in the case.
        broken[pos] = static_cast<unsigned char>(broken[pos] ^ (1u << (rng() % 8)));
        cases.push_back({"flip at " + std::to_string(pos), broken});
    }

    const std::string path = dir.file("broken.png");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The loader takes a path, so each case overwrites the same file before it is read.
        jpegtest::writeFile(path, c.second);
        wvk::ref<wvk::TextureImage> image = wvk::ImageIoPng::loadImage(wvk::String(path));
        if (image.notNull()) {
            EXPECT_EQ(image->byteCount(), size_t(image->width()) * image->height() * 4);
            // A damaged file may still load, but not with another width: the header's checksum
            // covers that field.
            EXPECT_EQ(image->width(), 24u);
        }
    }
    // These must be refused outright; the cuts and flips are held just to the looser checks above.
    for (const char* name : {"empty", "signature", "jpeg", "zero width", "beyond int", "largest", "bad depth",
                             "bad colour type", "size mismatch", "garbage zlib", "no data"}) {
        for (const auto& c : cases) {
            if (c.first == name) {
                jpegtest::writeFile(path, c.second);
                EXPECT_TRUE(wvk::ImageIoPng::loadImage(wvk::String(path)).isNull()) << name;
            }
        }
    }
}

} // namespace
} // namespace image_io_png_test
