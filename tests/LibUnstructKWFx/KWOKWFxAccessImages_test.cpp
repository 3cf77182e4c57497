/*
 * Stores images through WriteImage and reads them back with ReadImage, checking the stored bytes,
 * the pixels and the messages. The ending of the entry name picks the format: ".raw" in either
 * case means a small header and plain rows, and the other names tested here give a JPEG stream.
 * The tests write into a fresh archive and mostly reopen it read-only before reading. Failed calls
 * are checked for what they leave behind: no entry after a refused write, an unchanged image after
 * a refused read.
 */
#include "KWOKWFxAccess.h"

#include "JpegTestSupport.h"
#include "KWFxTestSupport.h"
#include "KWOImage.h"
#include "KWOKWFxImageJpeg.h"
#include "KWStringArray.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace kwokw_fx_access_images_test {
namespace {

using kwfxtest::LogCapture;
using Lines = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

KWString K(const std::string& s) {
    return KWString(s.c_str());
}

// An image without data gives an empty vector. The bytes are copied, so a result taken before a
// call can be compared with the image after it.
Bytes pixels(const KWRGBImage& image) {
    return image.GetData() ? Bytes(image.GetData(), image.GetData() + image.GetDataSize()) : Bytes();
}

// Vectors of different sizes give 256, one more than two bytes can differ, so such a pair exceeds
// whatever tolerance the caller allows.
int maxDifference(const Bytes& a, const Bytes& b) {
    int worst = a.size() == b.size() ? 0 : 256;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// A smooth picture (rows in the image's own bottom-up order).
void gradient(KWRGBImage* image, int width, int height) {
    const Bytes rgb = jpegtest::gradientRgb(width, height);
    ASSERT_TRUE(image->SetData(rgb.data(), width, height));
}

// The members depend on their order: the path is built from the folder, and the archive object is
// destroyed before the log capture and the folder.
class Images : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(access.Open(K(path), KW_ZIP_CREATE)); }

    std::string raw(const std::string& name) {
        KWFxZipRawData data;
        if (!access.ReadDataRaw(K(name), &data)) return "<failed>";
        return std::string(static_cast<const char*>(data.data()), data.size());
    }
    // Replaces an existing entry and stores the bytes as they are, which lets the tests plant
    // contents that WriteImage would not produce.
    void put(const std::string& name, const std::string& bytes) {
        ASSERT_TRUE(access.WriteDataRaw(K(name), bytes.data(), static_cast<KWuint>(bytes.size()), true));
    }
    // Closing first completes the file, so the reads that follow work on the finished archive.
    void reopenReadOnly() {
        ASSERT_TRUE(access.Close());
        ASSERT_TRUE(access.Open(K(path), KW_ZIP_OPEN_READONLY));
    }

    TempDir dir;
    std::string path = dir / "images.kwfx";
    LogCapture log;
    KWFxAccess access;
};

TEST_F(Images, RawEntriesHoldSizeAndRowsAsTheyAre) {
    KWRGBImage image;
    const unsigned char px[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(image.SetData(px, 2, 1));
    EXPECT_TRUE(access.WriteImage(K("Case1\\Textures\\t1.raw"), image));
    // The upper-case ending is taken as raw too, and its entry must match that of t1.raw byte for
    // byte.
    EXPECT_TRUE(access.WriteImage(K("Case1\\Textures\\T2.RAW"), image));
    KWRGBImage empty;
    EXPECT_TRUE(access.WriteImage(K("Case1\\Textures\\empty.raw"), empty));
    KWRGBImage rows; // rows stay in memory order: bottom row first
    const unsigned char twoRows[6] = {10, 11, 12, 20, 21, 22};
    ASSERT_TRUE(rows.SetData(twoRows, 1, 2));
    EXPECT_TRUE(access.WriteImage(K("rows.raw"), rows));
    EXPECT_EQ(log.take(), Lines());

    // The width 2 and the height 1 take four bytes each, lowest byte first, and two pixels of
    // three bytes follow: 8 + 6 = 14. An image without pixels is stored as the eight header bytes
    // alone, all zero.
    const std::string example("\x02\0\0\0\x01\0\0\0\x01\x02\x03\x04\x05\x06", 14);
    EXPECT_EQ(raw("Case1\\Textures\\t1.raw"), example);
    EXPECT_EQ(raw("Case1\\Textures\\T2.RAW"), example);
    EXPECT_EQ(raw("Case1\\Textures\\empty.raw"), std::string(8, '\0'));
    EXPECT_EQ(raw("rows.raw"), std::string("\x01\0\0\0\x02\0\0\0\x0a\x0b\x0c\x14\x15\x16", 14));
    put("trailing.raw", example + "zz");

    reopenReadOnly();
    KWRGBImage back;
    ASSERT_TRUE(access.ReadImage(K("Case1\\Textures\\T2.RAW"), &back));
    EXPECT_EQ(back.GetSize().width, 2);
    EXPECT_EQ(back.GetSize().height, 1);
    EXPECT_EQ(pixels(back), Bytes(px, px + 6));
    ASSERT_TRUE(access.ReadImage(K("rows.raw"), &back));
    EXPECT_EQ(pixels(back), Bytes(twoRows, twoRows + 6));
    // The target still holds the pixels of the read before. An empty entry is a success that
    // clears them, down to a null data pointer.
    ASSERT_TRUE(access.ReadImage(K("Case1\\Textures\\empty.raw"), &back));
    EXPECT_EQ(back.GetSize().width, 0);
    EXPECT_EQ(back.GetSize().height, 0);
    EXPECT_EQ(back.GetData(), nullptr);

    // Bytes behind the pixels are ignored.
    ASSERT_TRUE(access.ReadImage(K("trailing.raw"), &back));
    EXPECT_EQ(pixels(back), Bytes(px, px + 6));
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(Images, OtherNamesHoldJpegStreams) {
    KWRGBImage image;
    gradient(&image, 40, 24);
    // Only a final ".raw" counts: in "picture.raw.png" it stands in the middle, and the name "raw"
    // has no dot, so both become JPEG.
    const std::vector<std::string> names = {"Case1\\Snapshot.jpeg", "picture.raw.png", "Case2\\noextension", "raw"};
    for (const std::string& name : names) EXPECT_TRUE(access.WriteImage(K(name), image)) << name;
    reopenReadOnly();
    Bytes expected;
    ASSERT_TRUE(KWFxImageJpeg::WriteToMemory(image, &expected));
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string stored = raw(name);
        // The entry must equal what WriteToMemory makes of the same image, so nothing is put
        // before or after the JPEG stream.
        EXPECT_EQ(Bytes(stored.begin(), stored.end()), expected);
        KWRGBImage back;
        ASSERT_TRUE(access.ReadImage(K(name), &back));
        EXPECT_EQ(back.GetSize().width, 40);
        EXPECT_EQ(back.GetSize().height, 24);
        // JPEG loses detail, so the pixels are compared with a tolerance of 12 per component. The
        // smooth gradient keeps the loss small.
        EXPECT_LE(maxDifference(pixels(back), pixels(image)), 12);
    }
    EXPECT_EQ(log.take(), Lines());

    // The stored entry is a JPEG file for anyone who extracts it.
    access.Close();
    // djpeg turns the extracted stream into a PPM picture, and a binary colour PPM begins with
    // "P6". Two bytes are enough to show that an outside decoder accepted the data.
    const kwfxtest::CommandResult check =
        kwfxtest::run("unzip -p " + path + " Case1/Snapshot.jpeg | djpeg -ppm | head -c 2");
    EXPECT_EQ(check.output, "P6");
}

TEST_F(Images, WritingReplacesAnEntryOfThatName) {
    KWRGBImage first, second;
    const unsigned char a[3] = {1, 2, 3}, b[3] = {7, 8, 9};
    ASSERT_TRUE(first.SetData(a, 1, 1));
    ASSERT_TRUE(second.SetData(b, 1, 1));
    EXPECT_TRUE(access.WriteImage(K("Case1\\Textures\\t.raw"), first));
    // WriteImage takes no replace argument and still overwrites the entry. The single listed name
    // and the second image's pixels show that one copy is left.
    EXPECT_TRUE(access.WriteImage(K("Case1\\Textures\\t.raw"), second));
    reopenReadOnly();
    KWStringArray list;
    access.FindFiles(K(""), true, &list);
    ASSERT_EQ(list.GetNum(), 1);
    KWRGBImage back;
    ASSERT_TRUE(access.ReadImage(K("Case1\\Textures\\t.raw"), &back));
    EXPECT_EQ(pixels(back), Bytes(b, b + 3));
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(Images, RefusedWrites) {
    KWRGBAImage rgba;
    // An image with four components per pixel is refused by both formats, though with different
    // messages. The one with width 4 and no rows is tried as JPEG, which has no way to hold it.
    rgba.SetSize(2, 2, true);
    KWRGBImage noRows;
    noRows.SetSize(4, 0, true);
    struct Case {
        std::string name;
        const KWRGBImage* image;
        Lines messages;
    };
    const std::vector<Case> cases = {
        {"t.raw", &rgba, {"Error writing snapshot image to KWFx"}},
        {"t.jpeg", &rgba, {"Error encoding JPEG image"}},
        {"t.jpeg", &noRows, {"Error encoding JPEG image"}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(access.WriteImage(K(c.name), *c.image));
        EXPECT_EQ(log.take(), c.messages);
        // A refused image must not leave an entry behind, not even an empty one.
        EXPECT_FALSE(access.FileExists(K(c.name)));
    }

    KWRGBImage image;
    gradient(&image, 3, 3);
    reopenReadOnly();
    EXPECT_FALSE(access.WriteImage(K("Snapshot.jpeg"), image));
    EXPECT_EQ(log.take(), (Lines{"The file is read only.", "Error writing snapshot image to KWFx"}));
}

TEST_F(Images, BrokenEntriesLeaveTheImageAlone) {
    // Builds the eight bytes in front of raw pixels by shifting out one byte at a time, the lowest
    // first: 30000 is 0x7530 and becomes 30 75 00 00.
    auto header = [](uint32_t width, uint32_t height) {
        std::string h(8, '\0');
        for (int i = 0; i < 4; ++i) {
            h[i] = static_cast<char>(width >> (8 * i));
            h[4 + i] = static_cast<char>(height >> (8 * i));
        }
        return h;
    };
    const Bytes gray = jpegtest::encode(Bytes(64, 128), 8, 8, jpegtest::Space::Gray);
    KWRGBImage good;
    gradient(&good, 16, 16);
    Bytes jpeg;
    ASSERT_TRUE(KWFxImageJpeg::WriteToMemory(good, &jpeg));
    const std::string readFailed = "Error reading JPEG image from archive";
    struct Case {
        std::string name;
        std::string bytes;
        Lines messages;
    };
    // The raw entries each break one size rule. A header needs 8 bytes and 7 are given; 2 * 2 * 3
    // = 12 pixel bytes are needed and 11 follow. The huge product does not even fit in 64 bits,
    // 0x80000000 is one more than the largest int, and 30000 * 30000 * 3 is 2.7 billion bytes.
    const std::vector<Case> cases = {
        {"empty.raw", "", {readFailed}},
        {"empty.jpeg", "", {readFailed}},
        {"short.raw", std::string(7, '\0'), {readFailed}},
        {"pixels missing.raw", header(2, 2) + std::string(11, 'x'), {readFailed}},
        {"huge.raw", header(0xFFFFFFFFu, 0xFFFFFFFFu) + "abc", {readFailed}},
        {"beyond int.raw", header(0x80000000u, 0), {readFailed}},
        {"beyond cap.raw", header(30000, 30000) + "abc", {readFailed}},
        {"garbage.jpeg", "not a jpeg", {"Error decoding JPEG image 'garbage.jpeg'"}},
        {"grey.jpeg", std::string(gray.begin(), gray.end()), {"Error decoding JPEG image 'grey.jpeg'"}},
        {"cut.jpeg", std::string(jpeg.begin(), jpeg.begin() + 60), {"Error decoding JPEG image 'cut.jpeg'"}},
    };
    for (const Case& c : cases) put(c.name, c.bytes);
    reopenReadOnly();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWRGBImage image;
        // The image starts with a valid 5 by 4 picture, so a reader that resized or partly filled
        // its target before finding the error would be caught.
        gradient(&image, 5, 4);
        const Bytes before = pixels(image);
        EXPECT_FALSE(access.ReadImage(K(c.name), &image));
        EXPECT_EQ(log.take(), c.messages);
        EXPECT_EQ(image.GetSize().width, 5);
        EXPECT_EQ(pixels(image), before);
    }

    // A raw entry needs a three-component image to land in.
    KWRGBAImage rgba;
    EXPECT_FALSE(access.ReadImage(K("short.raw"), &rgba));
    EXPECT_EQ(log.take(), Lines{readFailed});

    // A missing entry gets the raw read's messages only.
    KWRGBImage image;
    // The read stops at the missing entry, so no message about reading or decoding an image
    // follows. On a closed archive the message about that comes first.
    EXPECT_FALSE(access.ReadImage(K("Case1\\Snapshot.jpeg"), &image));
    EXPECT_EQ(log.take(), Lines{"Unable to read raw data from 'Case1\\Snapshot.jpeg', file not found."});
    access.Close();
    EXPECT_FALSE(access.ReadImage(K("x.raw"), &image));
    EXPECT_EQ(log.take(), (Lines{"Archive is not open.", "Unable to read raw data from 'x.raw', file not found."}));
}

} // namespace
} // namespace kwokw_fx_access_images_test
