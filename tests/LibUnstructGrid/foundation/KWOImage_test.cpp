/*
 * Pins down how reference counted RGB and RGBA images behave, down to exact bytes, return values
 * and change counts. The two Set helpers fill an image, a test runs an operation on it, and Pixels
 * takes a copy of the buffer to compare with the expected bytes. Textures are watched through a
 * second reference held by the test: its count is 2 while the image caches the texture and 1 once
 * the image lets go. Failed checks inside the library are caught by an AssertRecorder, which must
 * exist before the call that reports.
 */
#include "KWOImage.h"

#include "wvk/Texture.h"
#include "wvk/Texture2D_FF.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace kwo_image_test {
namespace {

using Bytes = std::vector<KWubyte>;

// A null buffer gives an empty vector, so an image without pixels compares equal to Bytes().
Bytes Pixels(const KWRGBImage& image)
{
    const KWubyte* p = image.GetData();
    return p ? Bytes(p, p + image.GetDataSize()) : Bytes();
}

// A 3-component image with the given bytes.
void Set(KWRGBImage& image, const Bytes& bytes, KWint width, KWint height)
{
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
    // whatever the image holds.
    ASSERT_EQ(bytes.size(), static_cast<size_t>(width * height * 3));
    ASSERT_TRUE(image.SetData(bytes.data(), width, height));
}

// A 4-component image with the given bytes.
void Set(KWRGBAImage& image, const Bytes& bytes, KWint width, KWint height)
{
    ASSERT_EQ(bytes.size(), static_cast<size_t>(width * height * 4));
    // SetData reports a failed check on four components, so the size is set first and the bytes
    // are copied by hand. No zeroing is asked for because the copy overwrites the whole buffer.
    ASSERT_TRUE(image.SetSize(width, height, false));
    std::copy(bytes.begin(), bytes.end(), image.GetData());
}

// Byte i of a 5 x 4 RGB picture is i.
Bytes Ramp5x4()
{
    // 60 is 5 x 4 x 3. Each value is its own index, so a byte tells where it came from: 24 can
    // only be the red of pixel (3, 1).
    Bytes bytes(60);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<KWubyte>(i);
    }
    return bytes;
}

TEST(KWOImage, NewImagesAreEmpty)
{
    const KWRGBImage rgb;
    EXPECT_EQ(rgb.GetSize(), KWIntSize2D(0, 0));
    EXPECT_EQ(rgb.GetData(), nullptr);
    EXPECT_EQ(rgb.GetDataSize(), 0);
    EXPECT_EQ(rgb.GetNumComponents(), 3);
    EXPECT_EQ(rgb.GetId(), -1);
    EXPECT_TRUE(rgb.GetName().IsNull());
    EXPECT_EQ(rgb.GetChangeCount(), 0);
    EXPECT_EQ(rgb.GetRefCount(), 0);

    const KWRGBAImage rgba;
    EXPECT_EQ(rgba.GetNumComponents(), 4);
    EXPECT_EQ(rgba.GetData(), nullptr);
    EXPECT_EQ(rgba.GetId(), -1);
}

TEST(KWOImage, SetSizeAllocatesOnlyWhenTheSizeChanges)
{
    KWRGBImage image;
    EXPECT_TRUE(image.SetSize(4, 2, true));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(4, 2));
    EXPECT_EQ(image.GetDataSize(), 24);
    EXPECT_EQ(Pixels(image), Bytes(24, 0));
    // A new size adds two to the counter, while the later calls with the same size add one each.
    EXPECT_EQ(image.GetChangeCount(), 2);

    const KWubyte* buffer = image.GetData();
    // The marker tells the two modes apart: it survives a same-size call with false and is cleared
    // by one with true, in the same buffer both times.
    image.GetData()[5] = 9;
    EXPECT_TRUE(image.SetSize(4, 2, false));
    EXPECT_EQ(image.GetData(), buffer);
    EXPECT_EQ(image.GetData()[5], 9);
    EXPECT_EQ(image.GetChangeCount(), 3);
    EXPECT_TRUE(image.SetSize(4, 2, true));
    EXPECT_EQ(image.GetData(), buffer);
    EXPECT_EQ(Pixels(image), Bytes(24, 0));
    EXPECT_EQ(image.GetChangeCount(), 4);

    KWRGBAImage rgba;
    EXPECT_TRUE(rgba.SetSize(3, 2, true));
    EXPECT_EQ(rgba.GetDataSize(), 24);
    EXPECT_EQ(Pixels(rgba), Bytes(24, 0));
}

// A zero side is a valid size, not an error. Code that gets true from SetSize may therefore still
// see a null GetData.
TEST(KWOImage, ZeroSideGivesThatSizeAndNoPixels)
{
    KWRGBImage image;
    EXPECT_TRUE(image.SetSize(5, 0, true));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(5, 0));
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetDataSize(), 0);
    EXPECT_TRUE(image.SetSize(5, 0, true));
    EXPECT_EQ(image.GetChangeCount(), 3);

    // Flipping no rows succeeds without counting a change, but Resize has nothing to scale from,
    // so it refuses and keeps the 5 x 0 size.
    EXPECT_TRUE(image.FlipVertical());
    EXPECT_EQ(image.GetChangeCount(), 3);
    EXPECT_FALSE(image.Resize(2, 2));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(5, 0));
    EXPECT_EQ(image.GetChangeCount(), 3);
}

TEST(KWOImage, FreeDataEmptiesAndCounts)
{
    KWRGBImage image;
    image.SetSize(2, 2, true);
    const KWint count = image.GetChangeCount();
    image.FreeData();
    EXPECT_EQ(image.GetSize(), KWIntSize2D(0, 0));
    EXPECT_EQ(image.GetData(), nullptr);
    EXPECT_EQ(image.GetChangeCount(), count + 1);
}

// Sizes from a file header may be negative or too large for an int byte
// count: they must give no buffer rather than a short one.
TEST(KWOImage, RefusesNegativeAndOverflowingSizes)
{
    struct Case {
        KWint width;
        KWint height;
        bool rgba;
    };
    // -2 x -3 gives a positive 6, so a look at the product alone would let it through. 46341 x
    // 46341 is 2147488281, above INT_MAX (2147483647) before the bytes per pixel come in. The last
    // two just cross the line: 715827883 x 3 is 2147483649 and 536870912 x 4 is 2147483648.
    const Case cases[] = {
        {-1, 2, false},        {2, -1, false},        {-2, -3, false},
        {INT_MAX, 1, false},   {46341, 46341, false}, {65536, 65536, false}, // wraps to 0 in 32 bits
        {715827883, 1, false}, // x 3 just above INT_MAX
        {536870912, 1, true}, // x 4 just above INT_MAX
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.rgba ? " RGBA" : " RGB"));
        KWRGBAImage rgbaImage;
        KWRGBImage rgbImage;
        // Both arms are lvalues of the base type, so image names one of the two objects above and
        // not a copy.
        KWRGBImage& image = c.rgba ? static_cast<KWRGBImage&>(rgbaImage) : rgbImage;
        ASSERT_TRUE(image.SetSize(2, 2, true));
        wvk::ref<wvk::Texture> texture = image.GetTexture();

        EXPECT_FALSE(image.SetSize(c.width, c.height, true));
        EXPECT_EQ(image.GetSize(), KWIntSize2D(0, 0));
        EXPECT_EQ(image.GetData(), nullptr);
        EXPECT_EQ(texture->refCount(), 1); // the image let its texture go

        // The pixels are never read.
        if (!c.rgba) {
            // The failed SetSize has emptied the image, so it needs a picture again for the null
            // below to mean something. RGBA is left out because SetData reports a failed check on
            // it.
            ASSERT_TRUE(image.SetSize(2, 2, true));
            const KWubyte pixels[12] = {};
            EXPECT_FALSE(image.SetData(pixels, c.width, c.height));
            EXPECT_EQ(image.GetData(), nullptr);
            EXPECT_EQ(image.GetDataSize(), 0);
        }

        // Resize refuses before it allocates anything and keeps the picture.
        ASSERT_TRUE(image.SetSize(2, 2, true));
        // Read after the SetSize above, so that only a change made by Resize itself could show.
        const KWint count = image.GetChangeCount();
        EXPECT_FALSE(image.Resize(c.width, c.height));
        EXPECT_EQ(image.GetSize(), KWIntSize2D(2, 2));
        EXPECT_NE(image.GetData(), nullptr);
        EXPECT_EQ(image.GetChangeCount(), count);
    }
}

TEST(KWOImage, SetDataCopiesThePixels)
{
    KWRGBImage image;
    const Bytes bytes = Ramp5x4();
    EXPECT_TRUE(image.SetData(bytes.data(), 5, 4));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(5, 4));
    EXPECT_EQ(Pixels(image), bytes);
    // The image has a buffer of its own, so the caller may change or free its bytes after the
    // call.
    EXPECT_NE(image.GetData(), bytes.data());
    EXPECT_EQ(image.GetChangeCount(), 2);
}

TEST(KWOImage, SetDataReportsEmptySizesAndFourComponents)
{
    AssertRecorder recorder(0);
    KWRGBImage image;
    // A null pointer is accepted because 0 x 3 has no byte to copy. The check is reported, yet the
    // call returns true and the size is taken.
    EXPECT_TRUE(image.SetData(nullptr, 0, 3));
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"iDataSize > 0"});
    EXPECT_EQ(image.GetSize(), KWIntSize2D(0, 3));

    // Meant for RGB; on an RGBA image it goes on and copies 4 bytes a pixel.
    KWRGBAImage rgba;
    const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(rgba.SetData(bytes.data(), 2, 1));
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"m_iNumComponents == 3"});
    EXPECT_EQ(Pixels(rgba), bytes);
}

TEST(KWOImage, PixelsAndAlpha)
{
    KWRGBImage rgb;
    rgb.SetSize(3, 2, true);
    const KWint count = rgb.GetChangeCount();
    rgb.SetPixel(2, 1, KWColor3ub(10, 20, 30));
    EXPECT_EQ(rgb.GetChangeCount(), count + 1);
    EXPECT_EQ(rgb.GetPixel(2, 1), KWColor3ub(10, 20, 30));
    // Pixel (x, y) starts at byte (y x width + x) x 3.
    EXPECT_EQ(Pixels(rgb)[15], 10);
    EXPECT_EQ(Pixels(rgb)[17], 30);
    // Three components have no alpha, so SetAlpha must write nothing: the byte after blue would be
    // number 18, just past the 18-byte buffer. GetAlpha answers -1, which no stored byte can be.
    rgb.SetAlpha(2, 1, 99);
    EXPECT_EQ(rgb.GetAlpha(2, 1), -1);
    EXPECT_EQ(rgb.GetAlpha(0, 0), -1);
    EXPECT_EQ(rgb.GetPixel(2, 1), KWColor3ub(10, 20, 30));

    KWRGBAImage rgba;
    rgba.SetSize(2, 2, true);
    rgba.SetPixel(1, 1, KWColor3ub(1, 2, 3));
    // The texture caches go by this counter and SetAlpha leaves it alone, so a caller who wants
    // the new alpha in a texture has to call IncrementChangeCount.
    const KWint rgbaCount = rgba.GetChangeCount();
    rgba.SetAlpha(1, 1, 200);
    EXPECT_EQ(rgba.GetChangeCount(), rgbaCount); // alpha changes do not count
    EXPECT_EQ(rgba.GetAlpha(1, 1), 200);
    EXPECT_EQ(rgba.GetAlpha(0, 1), 0);
    EXPECT_EQ(rgba.GetPixel(1, 1), KWColor3ub(1, 2, 3));
    EXPECT_EQ(Pixels(rgba), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 200}));
}

TEST(KWOImage, Fill)
{
    AssertRecorder recorder(0);
    KWRGBImage rgb;
    rgb.SetSize(2, 1, false);
    KWint count = rgb.GetChangeCount();
    rgb.Fill(KWColor3ub(1, 2, 3), 255);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(Pixels(rgb), (Bytes{1, 2, 3, 1, 2, 3}));
    EXPECT_EQ(rgb.GetChangeCount(), count + 1);

    // RGB cannot store an alpha other than 255. That is reported, but the colour is filled in all
    // the same.
    rgb.Fill(KWColor3ub(7, 8, 9), 128);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"m_iNumComponents == 4 || alpha == 255"});
    EXPECT_EQ(Pixels(rgb), (Bytes{7, 8, 9, 7, 8, 9}));

    KWRGBAImage rgba;
    rgba.SetSize(1, 2, false);
    rgba.Fill(KWColor3ub(4, 5, 6), 128);
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(Pixels(rgba), (Bytes{4, 5, 6, 128, 4, 5, 6, 128}));

    // Nothing to fill: the counter stays.
    KWRGBImage empty;
    empty.SetSize(3, 0, false);
    count = empty.GetChangeCount();
    empty.Fill(KWColor3ub(1, 1, 1), 255);
    EXPECT_EQ(empty.GetChangeCount(), count);
}

TEST(KWOImage, FlipVerticalReversesTheRows)
{
    KWRGBImage image;
    // A row is 2 x 3 = 6 bytes. Whole rows trade places while the pixels inside a row keep their
    // order.
    Set(image, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 2, 2);
    const KWint count = image.GetChangeCount();
    EXPECT_TRUE(image.FlipVertical());
    EXPECT_EQ(Pixels(image), (Bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(image.FlipVertical());
    EXPECT_EQ(Pixels(image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(image.GetChangeCount(), count + 2);

    // Odd row count: the middle row stays.
    KWRGBAImage rgba;
    Set(rgba, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, 1, 3);
    EXPECT_TRUE(rgba.FlipVertical());
    EXPECT_EQ(Pixels(rgba), (Bytes{3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}));
}

// At equal size every pixel is averaged with its right, upper and diagonal
// neighbours, and the averages are truncated.
TEST(KWOImage, ResizeToTheSameSizeAverages)
{
    KWRGBImage image;
    // Pixel (0, 0) gets red 3 / 4 = 0, green 100 / 4 = 25 and blue 764 / 4 = 191. Pixel (1, 0) has
    // no right neighbour and averages with row 1 only, so its blue is 255 / 2 = 127. Pixel (1, 1)
    // has no neighbour left and stays.
    Set(image,
        {0, 10, 255, /**/ 1, 20, 255, // row 0
         1, 30, 254, /**/ 1, 40, 0}, // row 1
        2, 2);
    const KWint count = image.GetChangeCount();
    EXPECT_TRUE(image.Resize(2, 2));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(2, 2));
    EXPECT_EQ(Pixels(image), (Bytes{0, 25, 191, /**/ 1, 30, 127, /**/ 1, 35, 127, /**/ 1, 40, 0}));
    // The counter moves by four in one call, so code that watches it should test for a difference,
    // not for a step of one.
    EXPECT_EQ(image.GetChangeCount(), count + 4);
}

TEST(KWOImage, ResizeAveragesAtMostTwoByTwo)
{
    // Strong reduction: pixel 2 is skipped.
    KWRGBImage row;
    // The ends map onto the ends: target 1 reads from source 1 x 3 / 1 = 3, which has no right
    // neighbour and stays 40. Target 0 averages 10 and 20.
    Set(row, {10, 0, 0, /**/ 20, 0, 0, /**/ 30, 0, 0, /**/ 40, 0, 0}, 4, 1);
    EXPECT_TRUE(row.Resize(2, 1));
    EXPECT_EQ(Pixels(row), (Bytes{15, 0, 0, /**/ 40, 0, 0}));

    // Growing in x but shrinking in y still averages (no blending by position).
    KWRGBImage image;
    // Target columns start at source 0, 0.5 and 1, cut to 0, 0 and 1; target rows start at source
    // rows 0 and 2. The first red is (0 + 100 + 40 + 60) / 4 = 50, the third (100 + 60) / 2 = 80,
    // and the second target row starts with (8 + 16) / 2 = 12.
    Set(image,
        {0, 0, 0, /**/ 100, 0, 0, // row 0
         40, 0, 0, /**/ 60, 0, 0, // row 1
         8, 0, 0, /**/ 16, 0, 0}, // row 2
        2, 3);
    EXPECT_TRUE(image.Resize(3, 2));
    const Bytes r = Pixels(image);
    ASSERT_EQ(r.size(), 18u);
    const Bytes reds = {r[0], r[3], r[6], r[9], r[12], r[15]};
    EXPECT_EQ(reds, (Bytes{50, 50, 80, 12, 12, 16}));

    // The component count stays.
    KWRGBAImage rgba;
    Set(rgba, {0, 0, 0, 0, 2, 4, 6, 255}, 2, 1);
    EXPECT_TRUE(rgba.Resize(1, 1));
    EXPECT_EQ(rgba.GetNumComponents(), 4);
    EXPECT_EQ(Pixels(rgba), (Bytes{1, 2, 3, 127}));
}

TEST(KWOImage, ResizeGrowingBothWaysIsBilinear)
{
    KWRGBImage row;
    // The middle pixel lies halfway, at 127.5, cut to 127. The first stays 0, where averaging with
    // its neighbour would give 127, so an unchanged height of 1 still allows blending.
    Set(row, {0, 0, 0, /**/ 255, 255, 255}, 2, 1);
    EXPECT_TRUE(row.Resize(3, 1));
    EXPECT_EQ(Pixels(row), (Bytes{0, 0, 0, /**/ 127, 127, 127, /**/ 255, 255, 255}));

    KWRGBImage square;
    // Corners keep their reds, an edge gets the mean of two corners, such as (200 + 40) / 2 = 120,
    // and the centre the mean of four, 340 / 4 = 85.
    Set(square, {0, 0, 0, /**/ 100, 0, 0, /**/ 200, 0, 0, /**/ 40, 0, 0}, 2, 2);
    EXPECT_TRUE(square.Resize(3, 3));
    const Bytes s = Pixels(square);
    ASSERT_EQ(s.size(), 27u);
    const Bytes reds = {s[0], s[3], s[6], s[9], s[12], s[15], s[18], s[21], s[24]};
    EXPECT_EQ(reds, (Bytes{0, 50, 100, /**/ 100, 85, 70, /**/ 200, 120, 40}));
}

// The mixed precision decides truncated values: pure single or pure double
// arithmetic gives one less in some of these components.
TEST(KWOImage, ResizeBilinearPrecision)
{
    // The blend positions are 0, 1/3, 2/3 and 1. Exact arithmetic would give 1, 7, 14 for the
    // third pixel, but the first two come out just below and are cut to 0 and 6. Changing the type
    // of one intermediate value can therefore alter stored pixels.
    const Bytes expected = {3, 15, 32, /**/ 2, 11, 23, /**/ 0, 6, 14, /**/ 0, 3, 5};

    KWRGBImage row;
    Set(row, {3, 15, 32, /**/ 0, 3, 5}, 2, 1);
    EXPECT_TRUE(row.Resize(4, 1));
    EXPECT_EQ(Pixels(row), expected);

    // The same colours stacked vertically must give the same bytes, so the y weights have to round
    // like the x weights.
    KWRGBImage column;
    Set(column, {3, 15, 32, /**/ 0, 3, 5}, 1, 2);
    EXPECT_TRUE(column.Resize(1, 4));
    EXPECT_EQ(Pixels(column), expected);
}

TEST(KWOImage, ResizeToAZeroSide)
{
    KWRGBImage image;
    Set(image, Ramp5x4(), 5, 4);
    // Unlike scaling up from no pixels, shrinking to none succeeds.
    EXPECT_TRUE(image.Resize(0, 3));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(0, 3));
    EXPECT_EQ(image.GetData(), nullptr);
}

TEST(KWOImage, CopyFromClipsTheRectangle)
{
    KWRGBImage source;
    Set(source, Ramp5x4(), 5, 4);
    // Builds the bytes that a block at (x, y) of the ramp must hold. At (3, 1) the first is (1 x 5
    // + 3) x 3 = 24 and each further row starts 15 higher. The block size is taken from the image
    // itself, so GetSize has to be checked separately.
    auto expectBlock = [&](const KWRGBImage& image, KWint x, KWint y) {
        const KWIntSize2D size = image.GetSize();
        Bytes expected;
        for (KWint j = 0; j < size.height; ++j) {
            for (KWint i = 0; i < size.width * 3; ++i) {
                expected.push_back(static_cast<KWubyte>(((y + j) * 5 + x) * 3 + i));
            }
        }
        EXPECT_EQ(Pixels(image), expected);
    };

    KWRGBImage image;
    // From (3, 1) there are 5 - 3 = 2 columns and 4 - 1 = 3 rows left, so 10 x 10 is cut to 2 x 3.
    const KWIntPoint2D origin(3, 1);
    const KWIntSize2D size(10, 10);
    EXPECT_TRUE(image.CopyFrom(source, &origin, &size));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(2, 3));
    expectBlock(image, 3, 1);

    // 3 + INT_MAX does not fit an int, so the clipping must not rest on the sum of origin and
    // size.
    const KWIntSize2D huge(INT_MAX, INT_MAX);
    EXPECT_TRUE(image.CopyFrom(source, &origin, &huge));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(2, 3));

    // A null origin stands for (0, 0), and a null size for all that is left from the origin on.
    const KWIntSize2D two(2, 2);
    EXPECT_TRUE(image.CopyFrom(source, nullptr, &two));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(2, 2));
    expectBlock(image, 0, 0);

    EXPECT_TRUE(image.CopyFrom(source, &origin, nullptr));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(2, 3));

    const KWint count = image.GetChangeCount();
    EXPECT_TRUE(image.CopyFrom(source, nullptr, nullptr));
    EXPECT_EQ(Pixels(image), Ramp5x4());
    EXPECT_EQ(image.GetChangeCount(), count + 4);
}

TEST(KWOImage, CopyFromFailures)
{
    KWRGBImage source;
    Set(source, Ramp5x4(), 5, 4);

    // Failures after the image was emptied.
    const KWIntPoint2D outside[] = {{5, 0}, {0, 4}, {-1, 0}, {0, -1}};
    // The origin is not clipped: 5 is the first column past a width of 5, and a negative value is
    // refused rather than moved to 0. Each round starts from a copy with pixels, so the emptiness
    // comes from the failed call.
    for (const KWIntPoint2D& origin : outside) {
        KWRGBImage image(source);
        EXPECT_FALSE(image.CopyFrom(source, &origin, nullptr));
        EXPECT_EQ(image.GetSize(), KWIntSize2D(0, 0));
        EXPECT_EQ(image.GetData(), nullptr);
    }
    // Both sides must be positive here, unlike in SetSize, which accepts a zero side.
    const KWIntSize2D tooSmall[] = {{0, 1}, {1, 0}, {-3, 2}};
    for (const KWIntSize2D& size : tooSmall) {
        KWRGBImage image(source);
        EXPECT_FALSE(image.CopyFrom(source, nullptr, &size));
        EXPECT_EQ(image.GetData(), nullptr);
    }
    KWRGBImage image(source);
    EXPECT_FALSE(image.CopyFrom(KWRGBImage(), nullptr, nullptr));
    EXPECT_EQ(image.GetSize(), KWIntSize2D(0, 0));

    // Failures that leave everything as it was.
    KWRGBImage self(source);
    const KWint count = self.GetChangeCount();
    // The refusal has to come before the image is emptied: source and target are one object, so
    // emptying the target would lose the picture.
    EXPECT_FALSE(self.CopyFrom(self, nullptr, nullptr));
    EXPECT_EQ(Pixels(self), Ramp5x4());
    EXPECT_EQ(self.GetChangeCount(), count);
    KWRGBAImage rgba;
    Set(rgba, Bytes(8, 1), 2, 1);
    EXPECT_FALSE(self.CopyFrom(rgba, nullptr, nullptr));
    EXPECT_EQ(Pixels(self), Ramp5x4());
    EXPECT_EQ(self.GetChangeCount(), count);
}

TEST(KWOImage, CopyConstruction)
{
    KWRGBImage source;
    Set(source, Ramp5x4(), 5, 4);
    source.SetId(7);
    source.SetName(L"snapshot");
    source.GetTexture();

    const KWRGBImage copy(source);
    EXPECT_EQ(copy.GetId(), 7);
    EXPECT_EQ(copy.GetName().Compare(L"snapshot"), 0);
    EXPECT_EQ(Pixels(copy), Ramp5x4());
    EXPECT_NE(copy.GetData(), source.GetData());
    // The change counter and the reference count belong to the object, not to the picture, so a
    // copy starts both at 0 although filling the source has raised its counter.
    EXPECT_EQ(copy.GetChangeCount(), 0);
    EXPECT_EQ(copy.GetRefCount(), 0);

    // From an RGBA image: an empty RGB image with the source's id and name.
    KWRGBAImage rgba;
    Set(rgba, Bytes(8, 1), 2, 1);
    rgba.SetId(3);
    rgba.SetName(L"alpha");
    // A KWRGBImage holds 3 components, so the 4-byte pixels are not taken over. A constructor
    // returns nothing, so the caller has to look at the size to notice.
    const KWRGBImage fromRgba(rgba);
    EXPECT_EQ(fromRgba.GetNumComponents(), 3);
    EXPECT_EQ(fromRgba.GetSize(), KWIntSize2D(0, 0));
    EXPECT_EQ(fromRgba.GetData(), nullptr);
    EXPECT_EQ(fromRgba.GetId(), 3);
    EXPECT_EQ(fromRgba.GetName().Compare(L"alpha"), 0);
    EXPECT_EQ(fromRgba.GetChangeCount(), 0);

    // An RGBA copy stays RGBA.
    const KWRGBAImage rgbaCopy(rgba);
    EXPECT_EQ(rgbaCopy.GetNumComponents(), 4);
    EXPECT_EQ(Pixels(rgbaCopy), Bytes(8, 1));
    EXPECT_EQ(rgbaCopy.GetId(), 3);
    EXPECT_EQ(rgbaCopy.GetChangeCount(), 0);

    // An empty source copies id and name only.
    KWRGBImage empty;
    empty.SetId(4);
    const KWRGBImage emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetId(), 4);
    EXPECT_EQ(emptyCopy.GetData(), nullptr);
    EXPECT_EQ(emptyCopy.GetChangeCount(), 0);
}

TEST(KWOImage, Assignment)
{
    KWRGBImage source;
    Set(source, Ramp5x4(), 5, 4);
    source.SetId(7);
    source.SetName(L"a");

    KWRGBImage target;
    Set(target, Bytes(3, 9), 1, 1);
    target = source;
    EXPECT_EQ(target.GetId(), 7);
    EXPECT_EQ(target.GetName().Compare(L"a"), 0);
    EXPECT_EQ(Pixels(target), Ramp5x4());

    // CopyFrom refuses an image as its own source, so self-assignment has to end as no change.
    target = target;
    EXPECT_EQ(Pixels(target), Ramp5x4());

    // Another component count: id and name only, the picture stays.
    KWRGBAImage rgba;
    Set(rgba, Bytes(8, 1), 2, 1);
    rgba.SetId(3);
    // The cast selects the base class assignment with an RGBA object on the left.
    static_cast<KWRGBImage&>(rgba) = source;
    EXPECT_EQ(rgba.GetId(), 7);
    EXPECT_EQ(Pixels(rgba), Bytes(8, 1));

    KWRGBAImage rgba2;
    rgba2 = rgba;
    EXPECT_EQ(rgba2.GetNumComponents(), 4);
    EXPECT_EQ(Pixels(rgba2), Bytes(8, 1));
}

TEST(KWOImage, ToTextureImage)
{
    KWRGBImage rgb;
    Set(rgb, {1, 2, 3, /**/ 4, 5, 6, /**/ 7, 8, 9, /**/ 10, 11, 12, /**/ 13, 14, 15, /**/ 16, 17, 18}, 3, 2);
    const wvk::ref<wvk::TextureImage> texture = rgb.ToTextureImage();
    ASSERT_TRUE(texture.notNull());
    EXPECT_EQ(texture->refCount(), 1);
    EXPECT_EQ(texture->width(), 3u);
    EXPECT_EQ(texture->height(), 2u);
    // Same row order: row 0 stays row 0.
    EXPECT_EQ(texture->pixel(0, 0), wvk::Color4ub(1, 2, 3, 255));
    // RGB has no alpha to pass on, so its pixels become opaque with 255.
    EXPECT_EQ(texture->pixel(2, 0), wvk::Color4ub(7, 8, 9, 255));
    EXPECT_EQ(texture->pixel(0, 1), wvk::Color4ub(10, 11, 12, 255));
    EXPECT_EQ(texture->pixel(2, 1), wvk::Color4ub(16, 17, 18, 255));

    KWRGBAImage rgba;
    Set(rgba, {1, 2, 3, 4, 5, 6, 7, 8}, 1, 2);
    const wvk::ref<wvk::TextureImage> rgbaTexture = rgba.ToTextureImage();
    EXPECT_EQ(rgbaTexture->pixel(0, 0), wvk::Color4ub(1, 2, 3, 4));
    EXPECT_EQ(rgbaTexture->pixel(0, 1), wvk::Color4ub(5, 6, 7, 8));
}

TEST(KWOImage, EmptyImageMakesTheTextureImageComplain)
{
    AssertRecorder recorder(0);
    const KWRGBImage image;
    const wvk::ref<wvk::TextureImage> texture = image.ToTextureImage();
    ASSERT_TRUE(texture.notNull());
    EXPECT_EQ(texture->width(), 0u);
    // A report is the sign of an empty image here, since the returned ref is not null. Only its
    // presence is checked, not its text.
    EXPECT_FALSE(recorder.take().empty());
}

TEST(KWOImage, SetFromTextureImage)
{
    wvk::TextureImage texture;
    const unsigned char rgbaBytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
    texture.setData(rgbaBytes, 2, 1);

    KWRGBImage rgb;
    rgb.SetFromTextureImage(texture);
    EXPECT_EQ(rgb.GetSize(), KWIntSize2D(2, 1));
    EXPECT_EQ(Pixels(rgb), (Bytes{1, 2, 3, 5, 6, 7}));

    KWRGBAImage rgba;
    rgba.SetFromTextureImage(texture);
    EXPECT_EQ(Pixels(rgba), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));

    // An empty texture image changes nothing.
    const KWint count = rgb.GetChangeCount();
    // An empty source is ignored rather than taken over as a 0 x 0 picture.
    rgb.SetFromTextureImage(wvk::TextureImage());
    EXPECT_EQ(Pixels(rgb), (Bytes{1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(rgb.GetChangeCount(), count);
}

TEST(KWOImage, TexturesAreCachedUntilThePixelsChange)
{
    KWRGBImage image;
    Set(image, {1, 2, 3, 4, 5, 6}, 2, 1);

    wvk::ref<wvk::Texture> texture = image.GetTexture();
    ASSERT_TRUE(texture.notNull());
    // One reference is the local ref, the other is the image's cache.
    EXPECT_EQ(texture->refCount(), 2);
    EXPECT_EQ(texture->width(), 2u);
    EXPECT_EQ(texture->height(), 1u);
    ASSERT_NE(texture->image(), nullptr);
    EXPECT_EQ(texture->image()->refCount(), 1); // only the texture holds it
    EXPECT_EQ(texture->image()->pixel(1, 0), wvk::Color4ub(4, 5, 6, 255));
    EXPECT_EQ(image.GetTexture(), texture.p());

    // This raises the counter above the value noted when the texture was built, so the next
    // GetTexture builds a new one and releases the old.
    image.SetPixel(0, 0, KWColor3ub(9, 9, 9));
    // Held, so that a later texture cannot reuse its address.
    wvk::ref<wvk::Texture> rebuilt = image.GetTexture();
    EXPECT_NE(rebuilt.p(), texture.p());
    EXPECT_EQ(texture->refCount(), 1); // released by the image
    EXPECT_EQ(rebuilt->image()->pixel(0, 0), wvk::Color4ub(9, 9, 9, 255));

    wvk::ref<wvk::Texture2D_FF> textureFF = image.GetTextureFF();
    ASSERT_TRUE(textureFF.notNull());
    EXPECT_EQ(textureFF->refCount(), 2);
    EXPECT_EQ(textureFF->image()->pixel(0, 0), wvk::Color4ub(9, 9, 9, 255));
    EXPECT_EQ(textureFF->minFilter(), wvk::Texture2D_FF::NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(image.GetTextureFF(), textureFF.p());

    // Writes through GetData count only when announced.
    image.GetData()[0] = 50;
    EXPECT_EQ(image.GetTexture(), rebuilt.p());
    // GetData hands out a bare pointer and the image cannot see what is written through it, so the
    // writer has to announce the change.
    image.IncrementChangeCount();
    EXPECT_NE(image.GetTexture(), rebuilt.p());
}

// Both caches share one recorded counter: after a change the getter called
// first rebuilds, and the other one keeps its older texture.
TEST(KWOImage, TextureCachesShareOneRecordedCounter)
{
    KWRGBImage image;
    Set(image, {1, 2, 3}, 1, 1);
    wvk::ref<wvk::Texture> texture = image.GetTexture();
    wvk::ref<wvk::Texture2D_FF> textureFF = image.GetTextureFF();

    image.Fill(KWColor3ub(0, 0, 0), 255);
    // Fill raised the counter, so this call rebuilds and records the new value. The GetTexture
    // call after it then finds no difference and returns the texture made from (1, 2, 3). With the
    // calls swapped, the other cache would be the one left behind.
    wvk::ref<wvk::Texture2D_FF> newFF = image.GetTextureFF();
    EXPECT_NE(newFF.p(), textureFF.p());
    EXPECT_EQ(image.GetTexture(), texture.p());
}

TEST(KWOImage, ReallocationAndFreeDropTheTextures)
{
    KWRGBImage image;
    Set(image, {1, 2, 3, 4, 5, 6}, 2, 1);
    wvk::ref<wvk::Texture> texture = image.GetTexture();
    wvk::ref<wvk::Texture2D_FF> textureFF = image.GetTextureFF();

    // Same size: the buffer and the textures stay (until the next getter call).
    image.SetSize(2, 1, false);
    EXPECT_EQ(texture->refCount(), 2);
    EXPECT_EQ(textureFF->refCount(), 2);

    image.SetSize(1, 1, false);
    EXPECT_EQ(texture->refCount(), 1);
    EXPECT_EQ(textureFF->refCount(), 1);

    // Fetched again so that the image holds both textures once more and the drop to 1 is due to
    // FreeData.
    texture = image.GetTexture();
    textureFF = image.GetTextureFF();
    image.FreeData();
    EXPECT_EQ(texture->refCount(), 1);
    EXPECT_EQ(textureFF->refCount(), 1);

    // The destructor lets them go as well.
    KWRGBImage* held = new KWRGBImage;
    Set(*held, {1, 2, 3}, 1, 1);
    // A new image has 0 references. AddRef makes it 1 and Release brings it back to 0, which
    // deletes the object, so held must not be used afterwards.
    held->AddRef();
    texture = held->GetTexture();
    held->Release();
    EXPECT_EQ(texture->refCount(), 1);
}

} // namespace
} // namespace kwo_image_test
