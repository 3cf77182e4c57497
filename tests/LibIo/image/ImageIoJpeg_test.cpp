/*
 * Checks the JPEG reader and writer against each other and against the separate codec helpers in
 * jpegtest. Images keep row 0 at the bottom with four bytes a pixel, while JPEG data starts at the
 * top, so helpers turn the rows round before pixels are compared. The same pixels travel through
 * memory buffers, callback streams and files, and then the data is cut, damaged or given nowhere
 * to go. Unusable input gives a non-null image without pixels when loaded from memory, but null
 * when loaded from a file.
 */
#include "wvk/ImageIoJpeg.h"

#include "AssertRecorder.h"
#include "JpegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Image whose pixel (x, y) counted from the bottom is (r, g, b) of the
// top-down RGB bytes' row height-1-y.
wvk::ref<wvk::TextureImage> imageFromTopDown(const Bytes& rgb, unsigned width, unsigned height) {
    Bytes bottomUp(rgb.size());
    const size_t stride = size_t(width) * 3;
    for (unsigned y = 0; y < height; ++y) {
        // With height 3, output row 0 is copied from source row 2, row 1 from itself and row 2
        // from row 0.
        std::copy_n(rgb.begin() + long((height - 1 - y) * stride), stride, bottomUp.begin() + long(y * stride));
    }
    wvk::ref<wvk::TextureImage> image = new wvk::TextureImage();
    image->setFromRgb(bottomUp.data(), width, height);
    return image;
}

// The inverse of imageFromTopDown: the result has the row order of a decoded file and can be
// compared with it byte by byte.
Bytes topDownRgb(const wvk::TextureImage& image) {
    wvk::ref<wvk::Array<unsigned char>> rgb = image.toRgb();
    const size_t stride = size_t(image.width()) * 3;
    Bytes out(rgb->size());
    for (unsigned y = 0; y < image.height(); ++y) {
        std::copy_n(rgb->ptr() + (image.height() - 1 - y) * stride, stride, out.begin() + long(y * stride));
    }
    return out;
}

// Largest difference between bytes at the same position, 0 when either side is empty. It looks
// just at the length both share, so a size mismatch has to be caught by a separate check.
int maxDifference(const Bytes& a, const Bytes& b) {
    int worst = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

TEST(ImageIoJpeg, WritesBaselineWithUnitQuantisersTopRowFirst) {
    // 16x16: image rows 0-7 (bottom) blue, rows 8-15 (top) red.
    wvk::TextureImage image;
    image.allocate(16, 16);
    for (unsigned y = 0; y < 16; ++y) {
        for (unsigned x = 0; x < 16; ++x) {
            // Four bytes a pixel, rows from the bottom: pixel (1, 8) starts at 4 * (1 + 16 * 8) =
            // 516.
            unsigned char* p = image.rawPointer() + 4 * (x + 16 * y);
            p[0] = y < 8 ? 0 : 255;
            p[1] = 0;
            p[2] = y < 8 ? 255 : 0;
            p[3] = 255;
        }
    }
    // A deep comparison partner taken before saving, to show that the writer leaves its argument
    // unchanged.
    const wvk::TextureImage before(image);
    Bytes jpeg;
    ASSERT_TRUE(wvk::ImageIoJpeg::saveImageToMemory(image, &jpeg));
    EXPECT_TRUE(image == before); // the writer flips a copy

    const jpegtest::Decoded file = jpegtest::decode(jpeg);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.width, 16);
    EXPECT_EQ(file.height, 16);
    EXPECT_EQ(file.components, 3);
    EXPECT_TRUE(jpegtest::hasBaselineFrame(jpeg));
    EXPECT_TRUE(file.sawJfif);
    // A factor of 2 both ways on the first component, so a 16x16 pixel block shares one 8x8 block
    // of each chroma component. The loss this causes is why pixel comparisons below allow a
    // tolerance.
    EXPECT_EQ(file.hSamp0, 2);
    EXPECT_EQ(file.vSamp0, 2);
    ASSERT_EQ(file.quantTables.size(), 2u);
    for (const auto& table : file.quantTables) {
        // Dividing by 1 leaves coefficients merely rounded, so quantisation adds next to no loss.
        EXPECT_EQ(table, std::vector<unsigned>(64, 1u));
    }
    // The file's first row is red (the image's top), its last blue.
    for (int x = 0; x < 16; ++x) {
        // The channels may drift by up to 15 from 255 and 0, since the colour conversion and
        // transform round.
        EXPECT_GE(file.rgb[3 * x], 240);
        EXPECT_LE(file.rgb[3 * x + 2], 15);
        // Start of pixel x in the file's row 15, the lowest one: x = 0 gives 240 * 3 = 720.
        const size_t last = size_t(15 * 16 + x) * 3;
        EXPECT_LE(file.rgb[last], 15);
        EXPECT_GE(file.rgb[last + 2], 240);
    }

    // Reading restores the image's row order.
    wvk::ref<wvk::TextureImage> back = wvk::ImageIoJpeg::loadImageFromMemory(jpeg);
    ASSERT_EQ(back->width(), 16u);
    ASSERT_EQ(back->height(), 16u);
    // Both sides decode the same bytes, so here equality is exact and no tolerance is needed.
    EXPECT_EQ(topDownRgb(*back), file.rgb);
    // 64 bytes are 16 pixels of 4 bytes, the bottom row.
    EXPECT_LE(maxDifference(Bytes(back->rawPointer(), back->rawPointer() + 64),
                            Bytes(before.rawPointer(), before.rawPointer() + 64)),
              15);
    // JPEG stores no alpha; the reader has to fill each fourth byte with 255.
    for (size_t i = 3; i < back->byteCount(); i += 4) ASSERT_EQ(back->rawPointer()[i], 255);
}

TEST(ImageIoJpeg, RoundTripStaysClose) {
    // None of these sides is a multiple of 16, the block size with 2x2 sampling, so the padding at
    // the right and bottom edges is exercised. The one-pixel sides leave chroma a single column or
    // row.
    for (auto size : {std::make_pair(37u, 21u), std::make_pair(1u, 300u), std::make_pair(300u, 1u)}) {
        SCOPED_TRACE(size.first);
        const Bytes rgb = jpegtest::gradientRgb(int(size.first), int(size.second));
        wvk::ref<wvk::TextureImage> image = imageFromTopDown(rgb, size.first, size.second);
        Bytes jpeg;
        ASSERT_TRUE(wvk::ImageIoJpeg::saveImageToMemory(*image, &jpeg));
        wvk::ref<wvk::TextureImage> back = wvk::ImageIoJpeg::loadImageFromMemory(jpeg);
        ASSERT_EQ(back->width(), size.first);
        ASSERT_EQ(back->height(), size.second);
        EXPECT_LE(maxDifference(topDownRgb(*back), rgb), 12); // chroma is subsampled
        // The source is matched within a tolerance, the reference decoder exactly: the first
        // bounds the writer's loss, the second leaves the reader no room of its own.
        EXPECT_EQ(topDownRgb(*back), jpegtest::decode(jpeg).rgb);
    }
}

TEST(ImageIoJpeg, ReadsStreamsOfOtherWriters) {
    const Bytes rgb = jpegtest::gradientRgb(50, 30);
    for (bool progressive : {false, true}) {
        const Bytes jpeg = jpegtest::encode(rgb, 50, 30, jpegtest::Space::Rgb, 85, progressive);
        wvk::ref<wvk::TextureImage> image = wvk::ImageIoJpeg::loadImageFromMemory(jpeg);
        ASSERT_EQ(image->width(), 50u);
        // The expected pixels come from decoding the stream, not from the source, because the
        // encoding itself is lossy.
        EXPECT_EQ(topDownRgb(*image), jpegtest::decode(jpeg).rgb);
    }
}

TEST(ImageIoJpeg, RefusesOtherThanThreeComponents) {
    // One byte a pixel gives 8 * 8 = 64 for grey; four components give 256 for CMYK.
    const Bytes gray = jpegtest::encode(Bytes(64, 128), 8, 8, jpegtest::Space::Gray);
    const Bytes cmyk = jpegtest::encode(Bytes(256, 100), 8, 8, jpegtest::Space::Cmyk);
    ASSERT_FALSE(gray.empty());
    ASSERT_FALSE(cmyk.empty());
    for (const Bytes* jpeg : {&gray, &cmyk}) {
        wvk::ref<wvk::TextureImage> image = wvk::ImageIoJpeg::loadImageFromMemory(*jpeg);
        // Refusal from memory shows as an image without pixels, so callers must look at the size
        // or the pointer, not for null.
        EXPECT_EQ(image->rawPointer(), nullptr);
        EXPECT_EQ(image->width(), 0u);

        // readJpeg leaves the image as it was.
        const unsigned char px[] = {1, 2, 3};
        wvk::TextureImage kept;
        // A single known pixel makes any change by the refused read visible.
        kept.setFromRgb(px, 1, 1);
        kwjpeg_mem_stream* s = kwjpeg_mem_stream_create(jpeg->data(), jpeg->size());
        kwjpeg_io_callbacks io;
        kwjpeg_memory_callbacks(&io);
        EXPECT_FALSE(wvk::ImageIoJpeg::readJpeg(io, s, &kept));
        // The test owns the stream and releases it itself, after the read is over.
        kwjpeg_mem_stream_free(s);
        EXPECT_EQ(kept.width(), 1u);
        EXPECT_EQ(kept.rawPointer()[0], 1);
    }
}

TEST(ImageIoJpeg, TruncatedEntropyDataDecodesToFullSize) {
    const Bytes jpeg = jpegtest::encode(jpegtest::gradientRgb(64, 48), 64, 48, jpegtest::Space::Rgb);
    const size_t scan = jpegtest::entropyStart(jpeg);
    ASSERT_GT(scan, 0u);
    // Keeps all headers and the first third of the coded data. If that data began at byte 600 of
    // 3600, the cut would fall at 600 + 3000 / 3 = 1600.
    const Bytes cut(jpeg.begin(), jpeg.begin() + long(scan + (jpeg.size() - scan) / 3));
    wvk::ref<wvk::TextureImage> image = wvk::ImageIoJpeg::loadImageFromMemory(cut);
    EXPECT_EQ(image->width(), 64u);
    EXPECT_EQ(image->height(), 48u);
    // The full buffer is present although two thirds of the coded data are gone; what the lost
    // part looks like is left open.
    EXPECT_EQ(image->byteCount(), 64u * 48u * 4u);
}

TEST(ImageIoJpeg, MissingArgumentsAndEmptyImages) {
    JpegIoCallbacks io;
    kwjpeg_memory_callbacks(&io);
    wvk::TextureImage image;
    EXPECT_FALSE(wvk::ImageIoJpeg::readJpeg(io, nullptr, &image));
    JpegMemoryStream* s = kwjpeg_mem_stream_create(nullptr, 0);
    EXPECT_FALSE(wvk::ImageIoJpeg::writeJpeg(io, nullptr, s));
    EXPECT_FALSE(wvk::ImageIoJpeg::writeJpeg(io, &image, nullptr));
    // An image without pixels writes nothing.
    EXPECT_FALSE(wvk::ImageIoJpeg::writeJpeg(io, &image, s));
    // The refusal comes before the first byte goes out, so the stream does not end up with a
    // partial header.
    EXPECT_EQ(s->size, 0u);
    kwjpeg_mem_stream_free(s);

    Bytes out{1, 2, 3};
    EXPECT_FALSE(wvk::ImageIoJpeg::saveImageToMemory(image, &out));
    // A failed save keeps the caller's earlier buffer contents.
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
    {
        AssertRecorder rec(0);
        EXPECT_FALSE(wvk::ImageIoJpeg::saveImageToMemory(image, nullptr));
        // A null buffer is treated as a programming error: it is reported by an assertion and also
        // returns false.
        EXPECT_EQ(rec.take(), (std::vector<std::string>{"buffer"}));
    }
    // No bytes at all still gives an image object, not null.
    wvk::ref<wvk::TextureImage> none = wvk::ImageIoJpeg::loadImageFromMemory(Bytes());
    ASSERT_TRUE(none.notNull());
    EXPECT_EQ(none->byteCount(), 0u);
}

// Accepts `limit` bytes in all, then writes short (a full disk).
struct Sink {
    // written never passes limit, so the subtraction in sinkWrite cannot wrap round.
    size_t written, limit;
};

// Counts whole items, as fwrite does, while written counts bytes. With 10 bytes left and items of
// 4, a request for 5 items adds 10 to written and returns 2. itemSize must not be 0.
unsigned int sinkWrite(const void*, unsigned int itemSize, unsigned int count, void* handle) {
    auto* s = static_cast<Sink*>(handle);
    const size_t n = std::min(size_t(itemSize) * count, s->limit - s->written);
    s->written += n;
    return static_cast<unsigned int>(n / itemSize);
}

TEST(ImageIoJpeg, FullDestinationFailsTheWrite) {
    wvk::ref<wvk::TextureImage> image = imageFromTopDown(jpegtest::gradientRgb(120, 90), 120, 90);
    kwjpeg_io_callbacks io;
    kwjpeg_memory_callbacks(&io);
    // Replaces just the write callback; the handle given to writeJpeg then arrives there as a
    // Sink.
    io.write = sinkWrite;
    Sink all{0, size_t(1) << 24};
    // The first run has ample room (16 MiB) and measures the output size, from which the limits
    // below are taken.
    ASSERT_TRUE(wvk::ImageIoJpeg::writeJpeg(io, image.p(), &all));
    // The limits fail the write at the first byte, in the headers, halfway and at the very last
    // byte. The last one shows that an error during the final flush is reported too.
    for (size_t limit : {size_t(0), size_t(10), all.written / 2, all.written - 1}) {
        SCOPED_TRACE(limit);
        Sink sink{0, limit};
        EXPECT_FALSE(wvk::ImageIoJpeg::writeJpeg(io, image.p(), &sink));
    }
}

// Sets the frame size fields of the first SOF marker.
Bytes withFrameSize(Bytes jpeg, unsigned width, unsigned height) {
    // Starts behind the two-byte SOI; the bound keeps i + 8 inside the data. After the marker come
    // two length bytes and one precision byte, then height and width, high byte first. A width of
    // 1000 (0x03E8) is stored as 03 E8. C0 marks a baseline frame, C2 a progressive one.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[i + 6] = static_cast<unsigned char>(height);
            jpeg[i + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[i + 8] = static_cast<unsigned char>(width);
            break;
        }
    }
    return jpeg;
}

// Broken streams end as an image without pixels or a whole image of the
// size in the header: never a crash, a hang or a report from the sanitizers.
TEST(ImageIoJpeg, BrokenStreamsNeverCrash) {
    const Bytes base = jpegtest::encode(jpegtest::gradientRgb(48, 40), 48, 40, jpegtest::Space::Rgb, 90);
    const Bytes prog = jpegtest::encode(jpegtest::gradientRgb(48, 40), 48, 40, jpegtest::Space::Rgb, 90, true);
    std::vector<std::pair<std::string, Bytes>> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"SOI", {0xFF, 0xD8}});
    cases.push_back({"SOI EOI", {0xFF, 0xD8, 0xFF, 0xD9}});
    cases.push_back({"text", Bytes{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}});
    cases.push_back({"PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}});
    cases.push_back({"zero width", withFrameSize(base, 0, 40)});
    cases.push_back({"zero height", withFrameSize(base, 48, 0)});
    // 65500 * 65500 is 4,290,250,000 pixels, past the int range even before multiplying by the
    // bytes per pixel.
    cases.push_back({"beyond int", withFrameSize(base, 65500, 65500)});
    cases.push_back({"progressive beyond int", withFrameSize(prog, 65500, 65500)});
    // The header promises 1000x700 while the data covers 48x40, so most of the image has no data
    // behind it.
    cases.push_back({"larger than data", withFrameSize(base, 1000, 700)});
    for (const Bytes* src : {&base, &prog}) {
        // The first cut is at 0, which repeats the empty input; the steps of 37 bytes then fall in
        // headers as well as in coded data.
        for (size_t cut = 0; cut < src->size(); cut += 37) {
            cases.push_back({"cut at " + std::to_string(cut), Bytes(src->begin(), src->begin() + long(cut))});
        }
        // Fixed seeds make a failing case repeatable, and the position in its name tells where the
        // flip was.
        std::mt19937 rng(src == &base ? 7 : 11);
        for (int n = 0; n < 150; ++n) {
            Bytes broken = *src;
            const size_t pos = rng() % broken.size();
            // Shifting by 0 to 7 flips exactly one bit. Each third case also overwrites a random
            // byte, which may be the same one.
            broken[pos] = static_cast<unsigned char>(broken[pos] ^ (1u << (rng() % 8)));
            if (n % 3 == 0) broken[rng() % broken.size()] = static_cast<unsigned char>(rng());
            cases.push_back({"flip at " + std::to_string(pos), broken});
        }
    }
    std::mt19937 rng(3);
    for (int n = 0; n < 20; ++n) {
        Bytes noise(size_t(rng() % 3000));
        for (auto& b : noise) b = static_cast<unsigned char>(rng());
        // Half of the noise begins with the SOI marker, so it gets past the first signature check
        // and reaches the marker parser.
        if (n % 2 == 0 && noise.size() > 2) noise[0] = 0xFF, noise[1] = 0xD8;
        cases.push_back({"noise", noise});
    }

    ::testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        wvk::ref<wvk::TextureImage> image = wvk::ImageIoJpeg::loadImageFromMemory(c.second);
        ASSERT_TRUE(image.notNull());
        // Holds for refused streams as well, where 0 equals 0 * 0 * 4.
        EXPECT_EQ(image->byteCount(), size_t(image->width()) * image->height() * 4);
        // 2,800,000 bytes, the size of the "larger than data" case, is the most these inputs may
        // produce.
        EXPECT_LE(image->byteCount(), size_t(1000) * 700 * 4);
    }
    for (const char* name :
         {"empty", "SOI", "SOI EOI", "text", "zero width", "zero height", "beyond int", "progressive beyond int"}) {
        // These named inputs must give no pixels. Cuts, flips and noise are left out because some
        // of them can still decode to an image.
        for (const auto& c : cases) {
            if (c.first == name) {
                EXPECT_EQ(wvk::ImageIoJpeg::loadImageFromMemory(c.second)->rawPointer(), nullptr) << name;
            }
        }
    }
    // Ends the capture begun before the loop: damaged data must not make the codec print warnings.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

} // namespace

// ---------------------------------------------------------------------------
// Files

#include "TempDir.h"
#include "wvk/OpenFile.h"

namespace {

TEST(ImageIoJpegFile, SaveAndLoadThroughFiles) {
    TempDir dir;
    const Bytes rgb = jpegtest::gradientRgb(33, 17);
    wvk::ref<wvk::TextureImage> image = imageFromTopDown(rgb, 33, 17);
    const std::string path = dir.file("picture.jpg");
    ASSERT_TRUE(wvk::ImageIoJpeg::saveImage(*image, wvk::String(path)));

    // What is on disk is exactly what the memory writer gives, and libjpeg reads it.
    const Bytes onDisk = jpegtest::readFile(path);
    Bytes inMemory;
    ASSERT_TRUE(wvk::ImageIoJpeg::saveImageToMemory(*image, &inMemory));
    // Both writers must agree byte for byte, so the memory tests above hold for files too.
    EXPECT_EQ(onDisk, inMemory);
    const jpegtest::Decoded file = jpegtest::decode(onDisk);
    ASSERT_TRUE(file.ok);
    EXPECT_LE(maxDifference(file.rgb, rgb), 12);
    for (const auto& table : file.quantTables) EXPECT_EQ(table, std::vector<unsigned>(64, 1u));

    wvk::ref<wvk::TextureImage> back = wvk::ImageIoJpeg::loadImage(wvk::String(path));
    ASSERT_TRUE(back.notNull());
    EXPECT_EQ(topDownRgb(*back), file.rgb);
}

// The file functions report failure by null or false, unlike loadImageFromMemory with its empty
// image.
TEST(ImageIoJpegFile, FailuresGiveNullOrFalse) {
    TempDir dir;
    wvk::ref<wvk::TextureImage> image = imageFromTopDown(jpegtest::gradientRgb(64, 64), 64, 64);
    EXPECT_TRUE(wvk::ImageIoJpeg::loadImage(wvk::String(dir.file("missing.jpg"))).isNull());
    EXPECT_FALSE(wvk::ImageIoJpeg::saveImage(*image, wvk::String(dir.file("no/such/dir.jpg"))));
    // A full disk: the last bytes fail when they are flushed.
    EXPECT_FALSE(wvk::ImageIoJpeg::saveImage(*image, wvk::String("/dev/full")));
    // An image without pixels is not written.
    EXPECT_FALSE(wvk::ImageIoJpeg::saveImage(wvk::TextureImage(), wvk::String(dir.file("empty.jpg"))));

    jpegtest::writeFile(dir.file("zero.jpg"), {});
    jpegtest::writeFile(dir.file("gray.jpg"), jpegtest::encode(Bytes(64, 9), 8, 8, jpegtest::Space::Gray));
    const Bytes good = jpegtest::encode(jpegtest::gradientRgb(8, 8), 8, 8, jpegtest::Space::Rgb);
    // 40 bytes cannot hold even one quantisation table of 64 values, so the cut falls inside the
    // headers.
    jpegtest::writeFile(dir.file("header.jpg"), Bytes(good.begin(), good.begin() + 40));
    for (const char* name : {"zero.jpg", "gray.jpg", "header.jpg", ""}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(wvk::ImageIoJpeg::loadImage(wvk::String(dir.file(name))).isNull()); // "" is the directory
    }
}

TEST(ImageIoJpegFile, NamesReachTheFileSystemAsUtf8) {
    TempDir dir;
    const wvk::String name = wvk::String(dir.path()) + wvk::String(L"/bild-\u00e4\u4e2d.jpg");
    wvk::ref<wvk::TextureImage> image = imageFromTopDown(jpegtest::gradientRgb(4, 4), 4, 4);
    ASSERT_TRUE(wvk::ImageIoJpeg::saveImage(*image, name));
    // U+00E4 becomes C3 A4 and U+4E2D becomes E4 B8 AD. Reading by the raw bytes proves the name
    // on disk, which a load through the same conversion could not.
    EXPECT_FALSE(jpegtest::readFile(dir.path() + "/bild-\xc3\xa4\xe4\xb8\xad.jpg").empty());
    EXPECT_TRUE(wvk::ImageIoJpeg::loadImage(name).notNull());

    // openFile takes the same wide name and has to find the same file; the caller closes the
    // handle.
    FILE* f = wvk::openFile(name, wvk::String("rb"));
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(wvk::openFile(name + wvk::String("x"), wvk::String("rb")), nullptr);
}

} // namespace
