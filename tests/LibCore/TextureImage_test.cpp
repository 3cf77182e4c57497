/*
 * Exercises wvk::TextureImage, which stores four bytes per pixel and converts from and to
 * three-byte RGB. The bytesOf overloads copy the contents of an image or an array into a vector,
 * so whole buffers can be compared with literals. The last two tests create an AssertRecorder
 * before touching the image; its take() returns the texts of the checks that failed since the
 * previous take(), so it is called after each failing step to keep the lists apart.
 */
#include "wvk/TextureImage.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace texture_image_test {
namespace {

using Bytes = std::vector<unsigned char>;
using Strings = std::vector<std::string>;

// An empty image has a null pointer and a count of 0, which gives an empty range and so an empty
// vector.
Bytes bytesOf(const wvk::TextureImage& image) {
    return Bytes(image.rawPointer(), image.rawPointer() + image.byteCount());
}

Bytes bytesOf(const wvk::Array<unsigned char>& array) {
    return Bytes(array.ptr(), array.ptr() + array.size());
}

TEST(TextureImage, NewImageIsEmpty) {
    wvk::ref<wvk::TextureImage> image = new wvk::TextureImage();
    EXPECT_EQ(image->width(), 0u);
    EXPECT_EQ(image->height(), 0u);
    EXPECT_EQ(image->byteCount(), 0u);
    EXPECT_EQ(image->rawPointer(), nullptr);
    // Even without pixels toRgb() returns an array object rather than null, and the local ref is
    // its only owner.
    wvk::ref<wvk::Array<unsigned char>> rgb = image->toRgb();
    ASSERT_TRUE(rgb.notNull());
    EXPECT_EQ(rgb->size(), 0u);
    EXPECT_EQ(rgb->refCount(), 1);
}

TEST(TextureImage, RgbInAndOut) {
    const unsigned char rgb[] = {10, 20, 30, 40, 50, 60};
    wvk::TextureImage image;
    image.setFromRgb(rgb, 2, 1);
    // Each RGB triple gains an alpha of 255, so 6 bytes in become 8 stored.
    EXPECT_EQ(bytesOf(image), (Bytes{10, 20, 30, 255, 40, 50, 60, 255}));
    EXPECT_EQ(bytesOf(*image.toRgb()), (Bytes{10, 20, 30, 40, 50, 60}));

    // Setting again replaces the pixels with the new dimensions.
    const unsigned char one[] = {1, 2, 3};
    image.setFromRgb(one, 1, 1);
    EXPECT_EQ(bytesOf(image), (Bytes{1, 2, 3, 255}));
    EXPECT_EQ(image.width(), 1u);

    wvk::Array<unsigned char> array(rgb, 6);
    image.setFromRgb(array, 1, 2);
    EXPECT_EQ(bytesOf(image), (Bytes{10, 20, 30, 255, 40, 50, 60, 255}));
    EXPECT_EQ(image.height(), 2u);

    const unsigned char rgba[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    image.setData(rgba, 3, 1);
    EXPECT_EQ(bytesOf(image), Bytes(rgba, rgba + 12));
    // setData copies, so the image does not depend on the caller's array afterwards.
    EXPECT_NE(image.rawPointer(), rgba);
    // Every fourth byte (4, 8 and 12) is dropped.
    EXPECT_EQ(bytesOf(*image.toRgb()), (Bytes{1, 2, 3, 5, 6, 7, 9, 10, 11}));
    image.setAllAlpha(0);
    EXPECT_EQ(bytesOf(image), (Bytes{1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0}));
    // The arguments are pixel indexes, not byte offsets: 0 and 2 exchange bytes 0-3 with bytes
    // 8-11.
    image.swapPixels(0, 2);
    EXPECT_EQ(bytesOf(image), (Bytes{9, 10, 11, 0, 5, 6, 7, 0, 1, 2, 3, 0}));
}

TEST(TextureImage, SetFromItsOwnBytes) {
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    wvk::TextureImage image;
    image.setFromRgb(rgb, 2, 1);
    // The first six bytes 1 2 3 255 4 5 read as two RGB pixels.
    image.setFromRgb(image.rawPointer(), 2, 1);
    // The source has to stay readable until the new pixels are built. Converting forward in place
    // would store 255 over the 4 at byte 4 before that 4 had been read.
    EXPECT_EQ(bytesOf(image), (Bytes{1, 2, 3, 255, 255, 4, 5, 255}));
    // Here the source starts inside the image, at its second pixel, while the image shrinks to one
    // pixel.
    image.setData(image.rawPointer() + 4, 1, 1);
    EXPECT_EQ(bytesOf(image), (Bytes{255, 4, 5, 255}));
}

TEST(TextureImage, PixelsAsColours) {
    wvk::TextureImage image;
    image.allocate(3, 2);
    image.fill(wvk::Color4ub(1, 2, 3, 4));
    EXPECT_EQ(bytesOf(image), (Bytes{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
    image.setPixel(2, 1, wvk::Color4ub(9, 8, 7, 6));
    // Pixels lie row by row, so (2, 1) in a width of 3 is pixel 5 and starts at byte 20; its
    // fourth component is at byte 23.
    EXPECT_EQ(bytesOf(image)[4 * (2 + 3 * 1)], 9);
    EXPECT_EQ(bytesOf(image)[4 * (2 + 3 * 1) + 3], 6);
    EXPECT_TRUE(image.pixel(2, 1) == wvk::Color4ub(9, 8, 7, 6));
    EXPECT_TRUE(image.pixel(0, 1) == wvk::Color4ub(1, 2, 3, 4));
    wvk::TextureImage empty;
    // Filling an image without pixels must do nothing rather than write through its null pointer.
    empty.fill(wvk::Color4ub(1, 1, 1, 1));
    EXPECT_EQ(empty.byteCount(), 0u);
}

TEST(TextureImage, FlipVertical) {
    const unsigned char rows[] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    wvk::TextureImage image;
    // With an odd number of rows the middle one stays in place.
    image.setData(rows, 1, 3);
    image.flipVertical();
    EXPECT_EQ(bytesOf(image), (Bytes{3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1}));

    const unsigned char wide[] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4};
    image.setData(wide, 2, 2);
    image.flipVertical();
    // Whole rows change places and the pixels within a row keep their order; reversing all pixels
    // would give 4, 3, 2, 1 instead.
    EXPECT_EQ(bytesOf(image), (Bytes{3, 3, 3, 3, 4, 4, 4, 4, 1, 1, 1, 1, 2, 2, 2, 2}));

    image.setData(rows, 1, 1);
    image.flipVertical();
    EXPECT_EQ(bytesOf(image), (Bytes{1, 1, 1, 1}));
    wvk::TextureImage empty;
    empty.flipVertical();
    EXPECT_EQ(empty.byteCount(), 0u);
}

TEST(TextureImage, AllocateKeepsLeadingBytes) {
    Bytes big(64);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(i);
    wvk::TextureImage image;
    image.setData(big.data(), 4, 4);
    // The bytes are kept as a flat prefix, not cropped as a picture: the 16 that remain were the
    // whole first row of the 4-pixel-wide image, now read as two rows.
    image.allocate(2, 2);
    EXPECT_EQ(image.width(), 2u);
    EXPECT_EQ(image.height(), 2u);
    EXPECT_EQ(bytesOf(image), Bytes(big.begin(), big.begin() + 16));
}

TEST(TextureImage, CopyAssignSwapAndEquality) {
    Bytes six(24, 7);
    wvk::TextureImage a;
    a.setData(six.data(), 2, 3);
    wvk::TextureImage b;
    b.setData(six.data(), 3, 2);
    // Both images hold the same 24 bytes, so only the dimensions can tell them apart.
    EXPECT_FALSE(a == b);

    wvk::TextureImage copy(a);
    EXPECT_TRUE(copy == a);
    EXPECT_NE(copy.rawPointer(), a.rawPointer());
    // The reference count is not copied; the copy starts at 0 because no ref holds it.
    EXPECT_EQ(copy.refCount(), 0);

    // Taken before the assignment to show that copy gets its own buffer, and used again below to
    // follow the swap.
    const unsigned char* bBytes = b.rawPointer();
    copy = b;
    EXPECT_TRUE(copy == b);
    EXPECT_NE(copy.rawPointer(), bBytes);

    const unsigned char* aBytes = a.rawPointer();
    a.swap(b);
    // swap exchanges the buffers themselves along with the sizes, so pointers obtained earlier now
    // belong to the other image.
    EXPECT_EQ(a.rawPointer(), bBytes);
    EXPECT_EQ(b.rawPointer(), aBytes);
    EXPECT_EQ(a.width(), 3u);
    EXPECT_EQ(b.width(), 2u);

    wvk::TextureImage e1, e2;
    EXPECT_TRUE(e1 == e2);
    wvk::TextureImage emptyCopy(e1);
    EXPECT_EQ(emptyCopy.rawPointer(), nullptr);
}

TEST(TextureImage, FailedChecksUnderContinueKeepBytesAndSizeInStep) {
    AssertRecorder rec(0);
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6};
    wvk::TextureImage image;

    image.allocate(0, 3);
    EXPECT_EQ(rec.take(), (Strings{"numBytes > 0"}));
    EXPECT_EQ(image.byteCount(), 0u);
    // The requested height is kept although there are no bytes; a zero dimension does not reset
    // the other one.
    EXPECT_EQ(image.height(), 3u);

    image.setData(rgb, 0, 2);
    EXPECT_EQ(rec.take(), (Strings{"width > 0 && height > 0", "size > 0"}));
    EXPECT_EQ(image.byteCount(), 0u);
    EXPECT_EQ(image.height(), 2u);

    // Null sources are never read; the image is left empty.
    image.setData(nullptr, 2, 2);
    EXPECT_EQ(rec.take(), (Strings{"data"}));
    EXPECT_EQ(image.byteCount(), 0u);
    // Unlike a zero dimension, a null source also resets the dimensions.
    EXPECT_EQ(image.width(), 0u);
    image.setFromRgb(static_cast<const unsigned char*>(nullptr), 2, 2);
    EXPECT_EQ(rec.take(), (Strings{"rgbData"}));
    EXPECT_EQ(image.byteCount(), 0u);
    EXPECT_EQ(image.width(), 0u);

    // The byte array reports the reservation of no bytes as well.
    image.setFromRgb(rgb, 2, 0);
    EXPECT_EQ(rec.take(), (Strings{"width > 0 && height > 0", "capacity > 0", "capacity > m_size"}));
    EXPECT_EQ(image.byteCount(), 0u);
    EXPECT_EQ(image.width(), 2u);

    // An array too short for the size is not read past its end.
    wvk::Array<unsigned char> shortArray(rgb, 6);
    // 2 x 2 pixels need 12 bytes and the array has 6, so the image ends up empty.
    image.setFromRgb(shortArray, 2, 2);
    EXPECT_EQ(rec.take(), (Strings{"rgbData.size() == width*height*3"}));
    EXPECT_EQ(image.byteCount(), 0u);
    EXPECT_EQ(image.width(), 0u);
}

TEST(TextureImage, RefusesSizesBeyondIntMax) {
    AssertRecorder rec(0);
    const unsigned char rgb[] = {1, 2, 3};
    wvk::TextureImage image;
    image.setFromRgb(rgb, 1, 1);
    // 65536*65536*4 wraps to 0 in 32 bits; 32768*16384*4 is 2^31.
    for (auto size :
         {std::make_pair(65536u, 65536u), std::make_pair(32768u, 16384u), std::make_pair(0xFFFFFFFFu, 0xFFFFFFFFu)}) {
        // The image is refilled before each call, so a count of 0 afterwards proves that the call
        // itself dropped the old pixel.
        image.setFromRgb(rgb, 1, 1);
        image.allocate(size.first, size.second);
        EXPECT_EQ(image.byteCount(), 0u);
        EXPECT_EQ(image.width(), 0u);
        image.setFromRgb(rgb, 1, 1);
        // The source has only three bytes, so the size must be refused before anything is read
        // from it.
        image.setData(rgb, size.first, size.second);
        EXPECT_EQ(image.byteCount(), 0u);
        image.setFromRgb(rgb, 1, 1);
        image.setFromRgb(rgb, size.first, size.second);
        EXPECT_EQ(image.byteCount(), 0u);
        EXPECT_EQ(image.height(), 0u);
    }
    // Oversized requests are refused without any failed check being recorded, unlike the zero
    // sizes and null sources in the test above.
    EXPECT_TRUE(rec.take().empty());
    size_t count = 0;
    // 16383 * 32768 * 4 is 2147352576, which is 131071 below INT_MAX.
    EXPECT_TRUE(wvk::TextureImage::checkedByteCount(16383, 32768, 4, &count));
    EXPECT_EQ(count, size_t(16383) * 32768 * 4);
    // The width alone equals INT_MAX, so the factor of 3 bytes per pixel is what exceeds the
    // limit.
    EXPECT_FALSE(wvk::TextureImage::checkedByteCount(0x7FFFFFFF, 1, 3, &count));
}

} // namespace
} // namespace texture_image_test
