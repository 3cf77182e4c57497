#include "KWOKWFxImageJpeg.h"

#include "AssertRecorder.h"
#include "JpegTestSupport.h"
#include "KWFxTestSupport.h"
#include "KWOImage.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace kwokw_fx_image_jpeg_test {
namespace {

using Bytes = std::vector<unsigned char>;

// An image from top-down RGB rows (the picture as a file holds it).
void setTopDown(KWRGBImage* image, const Bytes& rgb, int width, int height) {
    ASSERT_TRUE(image->SetData(rgb.data(), width, height));
    image->FlipVertical();
}

Bytes topDown(const KWRGBImage& image) {
    KWRGBImage copy(image);
    copy.FlipVertical();
    return Bytes(copy.GetData(), copy.GetData() + copy.GetDataSize());
}

Bytes pixels(const KWRGBImage& image) {
    return image.GetData() ? Bytes(image.GetData(), image.GetData() + image.GetDataSize()) : Bytes();
}

int maxDifference(const Bytes& a, const Bytes& b) {
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// The picture of the example: top half red, bottom half blue.
void redOverBlue(KWRGBImage* image) {
    image->SetSize(16, 16, true);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image->SetPixel(x, y, y < 8 ? KWColor3ub(0, 0, 255) : KWColor3ub(255, 0, 0));
}

// A P6 file as djpeg writes it: width, height and the top-down RGB rows.
struct Ppm {
    int width = 0, height = 0;
    Bytes rgb;
};

Ppm parsePpm(const Bytes& file) {
    Ppm ppm;
    const std::string text(file.begin(), file.end());
    int maxValue = 0, consumed = 0;
    if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &ppm.width, &ppm.height, &maxValue, &consumed) != 3 ||
        maxValue != 255)
        return Ppm();
    const size_t start = size_t(consumed) + 1; // one white-space byte ends the header
    ppm.rgb.assign(file.begin() + long(start), file.end());
    return ppm;
}

TEST(KWFxImageJpeg, EncodesBaselineUnitQuantisersAndReversesRows) {
    KWRGBImage image;
    redOverBlue(&image);
    const Bytes before = pixels(image);
    Bytes jpeg{9, 9};
    ASSERT_TRUE(KWFxImageJpeg::WriteToMemory(image, &jpeg));
    EXPECT_EQ(pixels(image), before); // the writer leaves the image alone

    const jpegtest::Decoded file = jpegtest::decode(jpeg);
    ASSERT_TRUE(file.ok);
    EXPECT_EQ(file.width, 16);
    EXPECT_EQ(file.components, 3);
    EXPECT_TRUE(jpegtest::hasBaselineFrame(jpeg));
    EXPECT_TRUE(file.sawJfif);
    EXPECT_EQ(file.hSamp0, 2);
    EXPECT_EQ(file.vSamp0, 2);
    ASSERT_EQ(file.quantTables.size(), 2u);
    for (const auto& table : file.quantTables) EXPECT_EQ(table, std::vector<unsigned>(64, 1u));

    // An independent decoder sees the picture upright: red on top.
    TempDir dir;
    jpegtest::writeFile(dir / "snapshot.jpeg", jpeg);
    const kwfxtest::CommandResult djpeg =
        kwfxtest::run("djpeg -ppm -outfile " + dir / "snapshot.ppm" + " " + dir / "snapshot.jpeg");
    ASSERT_EQ(djpeg.status, 0) << djpeg.output;
    const Ppm ppm = parsePpm(jpegtest::readFile(dir / "snapshot.ppm"));
    ASSERT_EQ(ppm.width, 16);
    ASSERT_EQ(ppm.height, 16);
    ASSERT_EQ(ppm.rgb.size(), 16u * 16u * 3u);
    EXPECT_GE(ppm.rgb[0], 240);
    EXPECT_LE(ppm.rgb[2], 15);
    EXPECT_LE(ppm.rgb[ppm.rgb.size() - 3], 15);
    EXPECT_GE(ppm.rgb[ppm.rgb.size() - 1], 240);

    // Read back, the first row in memory is blue again and the last red.
    KWRGBImage back;
    ASSERT_TRUE(KWFxImageJpeg::ReadFromMemory(&back, jpeg));
    ASSERT_EQ(back.GetSize().width, 16);
    ASSERT_EQ(back.GetSize().height, 16);
    // Rows near the edge between the halves share chroma; the outer ones keep their colour.
    const Bytes got = pixels(back);
    EXPECT_LE(maxDifference(Bytes(got.begin(), got.begin() + 48), Bytes(before.begin(), before.begin() + 48)), 15);
    EXPECT_LE(maxDifference(Bytes(got.end() - 48, got.end()), Bytes(before.end() - 48, before.end())), 15);
    EXPECT_EQ(topDown(back), ppm.rgb);
}

TEST(KWFxImageJpeg, RoundTripsThroughMemoryAndFiles) {
    TempDir dir;
    for (auto size : {std::make_pair(37, 21), std::make_pair(1, 300), std::make_pair(300, 1)}) {
        SCOPED_TRACE(size.first);
        const Bytes rgb = jpegtest::gradientRgb(size.first, size.second);
        KWRGBImage image;
        setTopDown(&image, rgb, size.first, size.second);

        Bytes jpeg;
        ASSERT_TRUE(KWFxImageJpeg::WriteToMemory(image, &jpeg));
        KWRGBImage back;
        ASSERT_TRUE(KWFxImageJpeg::ReadFromMemory(&back, jpeg));
        EXPECT_EQ(back.GetSize().width, size.first);
        EXPECT_EQ(back.GetSize().height, size.second);
        EXPECT_LE(maxDifference(topDown(back), rgb), 12); // chroma is subsampled
        EXPECT_EQ(topDown(back), jpegtest::decode(jpeg).rgb);

        // The file forms write the same stream and read it the same way.
        const std::string path = dir / "image.jpg";
        ASSERT_TRUE(KWFxImageJpeg::WriteFile(image, wvk::String(path.c_str())));
        EXPECT_EQ(jpegtest::readFile(path), jpeg);
        KWRGBImage fromFile;
        ASSERT_TRUE(KWFxImageJpeg::ReadFile(&fromFile, wvk::String(path.c_str())));
        EXPECT_EQ(pixels(fromFile), pixels(back));
    }

    // Streams of other writers, progressive ones included, read as libjpeg reads them.
    const Bytes rgb = jpegtest::gradientRgb(50, 30);
    for (bool progressive : {false, true}) {
        const Bytes jpeg = jpegtest::encode(rgb, 50, 30, jpegtest::Space::Rgb, 85, progressive);
        KWRGBImage image;
        ASSERT_TRUE(KWFxImageJpeg::ReadFromMemory(&image, jpeg));
        EXPECT_EQ(topDown(image), jpegtest::decode(jpeg).rgb);
    }
}

TEST(KWFxImageJpeg, FileFailures) {
    TempDir dir;
    KWRGBImage image;
    redOverBlue(&image);
    EXPECT_FALSE(KWFxImageJpeg::ReadFile(&image, wvk::String((dir / "missing.jpg").c_str())));
    EXPECT_EQ(image.GetSize().width, 16);
    EXPECT_FALSE(KWFxImageJpeg::WriteFile(image, wvk::String((dir / "no/such/folder.jpg").c_str())));
    // Bytes that never reach the disk fail the write, buffered ones included.
    EXPECT_FALSE(KWFxImageJpeg::WriteFile(image, wvk::String("/dev/full")));
}

// Sets the frame size of the first SOF marker.
Bytes withFrameSize(Bytes jpeg, unsigned width, unsigned height) {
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

// The SOS segment (marker included) of a stream, found by walking its segments.
Bytes scanHeader(const Bytes& jpeg) {
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (jpeg[at + 1] == 0xDA) return Bytes(jpeg.begin() + long(at), jpeg.begin() + long(at + 2 + length));
        at += 2 + length;
    }
    return Bytes();
}

// A refused stream leaves the image as it was; a stream that fails once
// the picture was sized leaves it empty, never half decoded.
TEST(KWFxImageJpeg, RefusedAndBrokenStreams) {
    const Bytes base = jpegtest::encode(jpegtest::gradientRgb(48, 40), 48, 40, jpegtest::Space::Rgb, 90);
    const Bytes prog = jpegtest::encode(jpegtest::gradientRgb(48, 40), 48, 40, jpegtest::Space::Rgb, 90, true);
    // A second scan in a one-scan stream is fatal only after the last row.
    Bytes secondScan(base.begin(), base.end() - 2);
    const Bytes sos = scanHeader(base);
    ASSERT_FALSE(sos.empty());
    secondScan.insert(secondScan.end(), sos.begin(), sos.end());
    secondScan.insert(secondScan.end(), {0x00, 0x00, 0xFF, 0xD9});

    struct Case {
        std::string name;
        Bytes bytes;
        bool untouched;
    };
    const std::vector<Case> cases = {
        {"empty", {}, true},
        {"SOI", {0xFF, 0xD8}, true},
        {"SOI EOI", {0xFF, 0xD8, 0xFF, 0xD9}, true},
        {"text", {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'}, true},
        {"greyscale", jpegtest::encode(Bytes(64, 128), 8, 8, jpegtest::Space::Gray), true},
        {"CMYK", jpegtest::encode(Bytes(256, 100), 8, 8, jpegtest::Space::Cmyk), true},
        {"zero width", withFrameSize(base, 0, 40), true},
        {"oversized", withFrameSize(base, 65500, 65500), true},
        {"progressive oversized", withFrameSize(prog, 65500, 65500), true},
        {"cut in header", Bytes(base.begin(), base.begin() + 100), true},
        {"second scan", secondScan, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWRGBImage image;
        redOverBlue(&image);
        const Bytes before = pixels(image);
        EXPECT_FALSE(KWFxImageJpeg::ReadFromMemory(&image, c.bytes));
        if (c.untouched) {
            EXPECT_EQ(image.GetSize().width, 16);
            EXPECT_EQ(pixels(image), before);
        } else {
            EXPECT_EQ(image.GetSize().width, 0);
            EXPECT_EQ(image.GetData(), nullptr);
        }
    }

    // A four-component image cannot take three-byte rows.
    KWRGBAImage rgba;
    EXPECT_FALSE(KWFxImageJpeg::ReadFromMemory(&rgba, base));
    EXPECT_EQ(rgba.GetData(), nullptr);

    // Data cut off in the scan decode to the whole picture.
    const size_t scan = jpegtest::entropyStart(base);
    ASSERT_GT(scan, 0u);
    KWRGBImage cut;
    EXPECT_TRUE(KWFxImageJpeg::ReadFromMemory(&cut, Bytes(base.begin(), base.begin() + long(scan + 40))));
    EXPECT_EQ(cut.GetSize().width, 48);
    EXPECT_EQ(cut.GetSize().height, 40);
    ASSERT_NE(cut.GetData(), nullptr);

    // Bit flips, cuts and noise: false or a whole image, nothing else.
    std::vector<Bytes> broken;
    for (const Bytes* src : {&base, &prog}) {
        for (size_t at = 0; at < src->size(); at += 41) broken.emplace_back(src->begin(), src->begin() + long(at));
        std::mt19937 rng(src == &base ? 7 : 11);
        for (int n = 0; n < 150; ++n) {
            Bytes b = *src;
            const size_t pos = rng() % b.size();
            b[pos] = static_cast<unsigned char>(b[pos] ^ (1u << (rng() % 8)));
            if (n % 3 == 0) b[rng() % b.size()] = static_cast<unsigned char>(rng());
            broken.push_back(b);
        }
    }
    std::mt19937 rng(3);
    for (int n = 0; n < 20; ++n) {
        Bytes noise(size_t(rng() % 3000) + 2);
        for (auto& b : noise) b = static_cast<unsigned char>(rng());
        if (n % 2 == 0) noise[0] = 0xFF, noise[1] = 0xD8;
        broken.push_back(noise);
    }
    ::testing::internal::CaptureStderr();
    for (const Bytes& b : broken) {
        KWRGBImage image;
        if (KWFxImageJpeg::ReadFromMemory(&image, b)) {
            ASSERT_NE(image.GetData(), nullptr);
            EXPECT_LE(std::uint64_t(image.GetDataSize()), kKWFxMaxImageBytes);
        } else {
            EXPECT_EQ(image.GetData(), nullptr);
        }
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), ""); // libjpeg's messages stay silent
}

// Accepts `limit` bytes in all, then writes short (a full disk).
struct Sink {
    size_t written, limit;
};

unsigned int sinkWrite(const void*, unsigned int itemSize, unsigned int count, void* handle) {
    auto* s = static_cast<Sink*>(handle);
    const size_t n = std::min(size_t(itemSize) * count, s->limit - s->written);
    s->written += n;
    return static_cast<unsigned int>(n / itemSize);
}

TEST(KWFxImageJpeg, EncoderRefusals) {
    kwjpeg_io_callbacks io;
    kwjpeg_memory_callbacks(&io);
    KWRGBImage image;
    setTopDown(&image, jpegtest::gradientRgb(120, 90), 120, 90);

    // Nothing to encode, or no three-byte pixels: false and no bytes.
    KWRGBImage empty, noRows;
    noRows.SetSize(5, 0, true);
    KWRGBAImage rgba;
    rgba.SetSize(4, 4, true);
    kwjpeg_mem_stream* stream = kwjpeg_mem_stream_create(nullptr, 0);
    for (const KWRGBImage* refused : {static_cast<const KWRGBImage*>(&empty), static_cast<const KWRGBImage*>(&noRows),
                                      static_cast<const KWRGBImage*>(&rgba)}) {
        EXPECT_FALSE(kwjpeg_encode(&io, refused, stream));
        EXPECT_EQ(stream->size, 0u);
    }
    EXPECT_FALSE(kwjpeg_encode(&io, nullptr, stream));
    EXPECT_FALSE(kwjpeg_encode(&io, &image, nullptr));
    EXPECT_FALSE(kwjpeg_decode(&io, nullptr, &image));
    kwjpeg_mem_stream_free(stream);

    // Wider than JPEG allows: libjpeg's fatal error comes back as false.
    KWRGBImage tooWide;
    tooWide.SetSize(70000, 1, true);
    Bytes out{1, 2, 3};
    EXPECT_FALSE(KWFxImageJpeg::WriteToMemory(tooWide, &out));
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
    {
        AssertRecorder rec(0);
        EXPECT_FALSE(KWFxImageJpeg::WriteToMemory(image, nullptr));
        EXPECT_EQ(rec.take(), (std::vector<std::string>{"buffer"}));
    }

    // A destination that stops accepting bytes fails the write, wherever it stops.
    io.write = sinkWrite;
    Sink all{0, size_t(1) << 24};
    ASSERT_TRUE(kwjpeg_encode(&io, &image, &all));
    for (size_t limit : {size_t(0), size_t(10), all.written / 2, all.written - 1}) {
        SCOPED_TRACE(limit);
        Sink sink{0, limit};
        EXPECT_FALSE(kwjpeg_encode(&io, &image, &sink));
    }
}

} // namespace
} // namespace kwokw_fx_image_jpeg_test
