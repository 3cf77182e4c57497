/*
 * Checks qen::Image, which keeps its pixels as four bytes each in RGBA order, and
 * qen::ImageResources, which holds images by name. The tests fill images through setFromRgba or
 * setFromRgb and read back pixels, size, the transparency flag and version(), a counter that goes
 * up with a set, a clear or an assignment from another image. AssertRecorder collects the failed
 * checks; take() hands them over and empties the list. Images live in PtrRef, so refCount() tells
 * how many holders remain.
 */
#include "qen/Image.h"
#include "qen/PtrRef.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace image_test {
namespace {

using Bytes = std::vector<unsigned char>;

// Copies the bytes out so that images compare by content. A null rawPointer() gives an empty
// vector.
Bytes pixelsOf(const qen::Image& image) {
    return image.rawPointer() ? Bytes(image.rawPointer(), image.rawPointer() + image.byteCount()) : Bytes();
}

TEST(Image, NewImage) {
    qen::PtrRef<qen::Image> image = new qen::Image();
    EXPECT_EQ(image->width(), 0u);
    EXPECT_EQ(image->height(), 0u);
    EXPECT_EQ(image->byteCount(), 0u);
    EXPECT_EQ(image->rawPointer(), nullptr);
    EXPECT_EQ(image->version(), 0u);
    EXPECT_FALSE(image->hasTransparentPixels());
}

TEST(Image, TransparencyAndVersion) {
    qen::PtrRef<qen::Image> image = new qen::Image();
    // Two pixels each, one above the other. They differ in the last alpha only: 254 instead of 255
    // in a single pixel is enough to set the flag.
    const unsigned char opaque[] = {1, 2, 3, 255, 4, 5, 6, 255};
    const unsigned char seeThrough[] = {1, 2, 3, 255, 4, 5, 6, 254};
    image->setFromRgba(opaque, 1, 2);
    EXPECT_FALSE(image->hasTransparentPixels());
    EXPECT_EQ(image->version(), 1u);
    image->setFromRgba(seeThrough, 1, 2);
    EXPECT_TRUE(image->hasTransparentPixels());
    EXPECT_EQ(pixelsOf(*image), Bytes(seeThrough, seeThrough + 8));
    EXPECT_EQ(image->height(), 2u);
    EXPECT_EQ(image->version(), 2u);

    // clear keeps the flag; setFromRgb resets it.
    image->clear();
    EXPECT_TRUE(image->hasTransparentPixels());
    EXPECT_EQ(image->rawPointer(), nullptr);
    EXPECT_EQ(image->width(), 0u);
    EXPECT_EQ(image->version(), 3u);
    const unsigned char rgb[] = {1, 2, 3};
    image->setFromRgb(rgb, 1, 1);
    EXPECT_FALSE(image->hasTransparentPixels());
    EXPECT_EQ(image->version(), 4u);

    // A copy is a new image at version 1; assignment counts as one change.
    qen::PtrRef<qen::Image> copy = new qen::Image(*image);
    // The source stands at 4 after two setFromRgba calls, clear and setFromRgb; the copy does not
    // take that count over, nor the pixel buffer or the reference count.
    EXPECT_EQ(copy->version(), 1u);
    EXPECT_EQ(pixelsOf(*copy), pixelsOf(*image));
    EXPECT_NE(copy->rawPointer(), image->rawPointer());
    EXPECT_EQ(copy->refCount(), 1);
    *copy = *image;
    EXPECT_EQ(copy->version(), 2u);
    *copy = *copy;
    // Assigning an image to itself is no change, so the version stays at 2.
    EXPECT_EQ(copy->version(), 2u);
}

TEST(Image, RgbAndRgbaGetters) {
    qen::PtrRef<qen::Image> image = new qen::Image();
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6};
    image->setFromRgb(rgb, 2, 1);
    // Six source bytes become eight: each RGB pixel gets an alpha of 255.
    EXPECT_EQ(pixelsOf(*image), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
    EXPECT_EQ(image->byteCount(), 8u);

    Bytes six(6, 0);
    image->getAsRgb(six.data(), six.size());
    EXPECT_EQ(six, (Bytes{1, 2, 3, 4, 5, 6}));
    // RGB is all or nothing, RGBA is cut to the buffer.
    Bytes five(5, 9);
    image->getAsRgb(five.data(), five.size());
    EXPECT_EQ(five, Bytes(5, 9));
    image->getAsRgba(five.data(), five.size());
    EXPECT_EQ(five, (Bytes{1, 2, 3, 255, 4}));
    Bytes ten(10, 9);
    image->getAsRgba(ten.data(), ten.size());
    EXPECT_EQ(ten, (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 9, 9}));
    // A null buffer with a size of 8 must be ignored; the check is that these calls return.
    image->getAsRgba(nullptr, 8);
    image->getAsRgb(nullptr, 8);

    qen::PtrRef<qen::Image> empty = new qen::Image();
    empty->getAsRgb(ten.data(), ten.size());
    empty->getAsRgba(ten.data(), ten.size());
    EXPECT_EQ(ten, (Bytes{1, 2, 3, 255, 4, 5, 6, 255, 9, 9}));
}

TEST(Image, CopyingAnEmptyImageReportsNothing) {
    AssertRecorder rec(3); // any report would throw
    qen::PtrRef<qen::Image> empty = new qen::Image();
    qen::PtrRef<qen::Image> copy = new qen::Image(*empty);
    EXPECT_EQ(copy->version(), 1u);
    EXPECT_EQ(copy->rawPointer(), nullptr);

    // An empty image with a width: the size is taken over.
    const unsigned char rgba[] = {1, 2, 3, 4};
    qen::PtrRef<qen::Image> wide = new qen::Image();
    wide->setFromRgba(rgba, 3, 0);
    EXPECT_EQ(wide->width(), 3u);
    EXPECT_EQ(wide->rawPointer(), nullptr);
    qen::PtrRef<qen::Image> target = new qen::Image();
    // Gives the target a pixel first, so the assignment has to drop an old buffer and not only
    // copy the size.
    target->setFromRgba(rgba, 1, 1);
    *target = *wide;
    EXPECT_EQ(target->width(), 3u);
    EXPECT_EQ(target->height(), 0u);
    EXPECT_EQ(target->rawPointer(), nullptr);
    EXPECT_EQ(target->byteCount(), 0u);
    EXPECT_EQ(target->version(), 2u);
    EXPECT_FALSE(target->hasTransparentPixels());
    EXPECT_TRUE(rec.take().empty());
}

TEST(Image, NullAndOversizedSourcesAreNotRead) {
    AssertRecorder rec(0);
    qen::PtrRef<qen::Image> image = new qen::Image();
    // The set is reported and still counts as a change, but leaves no pixels.
    image->setFromRgba(nullptr, 2, 2);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"ASSERT:  (rgbaData) 'rgbaData cannot be NULL'"}));
    EXPECT_EQ(image->rawPointer(), nullptr);
    EXPECT_EQ(image->byteCount(), 0u);
    EXPECT_EQ(image->version(), 1u);
    image->setFromRgb(nullptr, 2, 2);
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"ASSERT:  (rgbData) 'rgbData cannot be NULL'"}));
    EXPECT_EQ(image->byteCount(), 0u);

    // 65536*65536*4 would wrap to 0 in 32 bits: refused, the 4 bytes are not read past.
    const unsigned char four[] = {1, 2, 3, 4};
    image->setFromRgba(four, 65536, 65536);
    EXPECT_EQ(image->rawPointer(), nullptr);
    // A refused size is not kept, unlike a size with a zero side.
    EXPECT_EQ(image->width(), 0u);
    // 2^29 pixels need 2^31 bytes: that fits an unsigned 32-bit number but not a signed one, and
    // is refused too, again without a report.
    image->setFromRgb(four, 32768, 16384);
    EXPECT_EQ(image->rawPointer(), nullptr);
    EXPECT_EQ(image->byteCount(), 0u);
    EXPECT_TRUE(rec.take().empty());
}

// A zero side is an image without pixels of that size: from a source,
// which is not read, nothing is reported; a null source is still reported.
TEST(Image, ZeroSidesKeepTheSizeWithoutPixels) {
    const unsigned char rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const unsigned int sides[][2] = {{0, 5}, {5, 0}, {0, 0}};
    for (const auto& side : sides) {
        qen::PtrRef<qen::Image> image = new qen::Image();
        {
            AssertRecorder rec(3); // any report would throw
            // Three pixels first, so that the zero-sized set below has something to drop; the two
            // sets make version 2.
            image->setFromRgb(rgb, 3, 1);
            image->setFromRgb(rgb, side[0], side[1]);
            EXPECT_TRUE(rec.take().empty());
        }
        EXPECT_EQ(image->width(), side[0]);
        EXPECT_EQ(image->height(), side[1]);
        EXPECT_EQ(image->rawPointer(), nullptr);
        EXPECT_EQ(image->byteCount(), 0u);
        EXPECT_EQ(image->version(), 2u);
        EXPECT_FALSE(image->hasTransparentPixels());

        AssertRecorder rec(0);
        // No bytes would be needed for these sizes, yet null is still checked. Both null sets
        // count, taking the version from 2 to 4.
        image->setFromRgb(nullptr, side[0], side[1]);
        EXPECT_EQ(rec.take(), (std::vector<std::string>{"ASSERT:  (rgbData) 'rgbData cannot be NULL'"}));
        image->setFromRgba(nullptr, side[0], side[1]);
        EXPECT_EQ(rec.take(), (std::vector<std::string>{"ASSERT:  (rgbaData) 'rgbaData cannot be NULL'"}));
        EXPECT_EQ(image->version(), 4u);
    }
}

TEST(Image, SettingFromItsOwnPixels) {
    const unsigned char rgba[] = {1, 2, 3, 255, 4, 5, 6, 7};
    qen::PtrRef<qen::Image> image = new qen::Image();
    image->setFromRgba(rgba, 2, 1);
    // The source lies inside the buffer being replaced, so its bytes must be taken over before
    // that buffer is freed or overwritten.
    image->setFromRgba(image->rawPointer(), 2, 1);
    EXPECT_EQ(pixelsOf(*image), Bytes(rgba, rgba + 8));
    EXPECT_TRUE(image->hasTransparentPixels());
    // The second pixel alone, then the first pixel's bytes read as RGB.
    image->setFromRgba(image->rawPointer() + 4, 1, 1);
    EXPECT_EQ(pixelsOf(*image), (Bytes{4, 5, 6, 7}));
    // Reads 4, 5, 6 of the four bytes held; the old alpha 7 gives way to 255.
    image->setFromRgb(image->rawPointer(), 1, 1);
    EXPECT_EQ(pixelsOf(*image), (Bytes{4, 5, 6, 255}));
}

TEST(ImageResources, NamedImagesHoldReferences) {
    qen::PtrRef<qen::ImageResources> resources = new qen::ImageResources();
    qen::PtrRef<qen::Image> first = new qen::Image();
    qen::PtrRef<qen::Image> second = new qen::Image();
    resources->addImageResource("b", first.get());
    EXPECT_EQ(first->refCount(), 2);
    // A name holds one image: the new one replaces the old, whose reference is given back.
    resources->addImageResource("b", second.get());
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(second->refCount(), 2);
    EXPECT_EQ(resources->imageResource("b"), second.get());
    EXPECT_EQ(resources->imageResource("x"), nullptr);

    resources->addImageResource("a", first.get());
    // A null image still takes up a name. imageResource then answers null as for the unknown "x";
    // the full map below tells the two apart.
    resources->addImageResource("c", nullptr);
    EXPECT_EQ(resources->imageResource("c"), nullptr);
    // The map holds plain pointers and adds no references, as the counts of 2 below show. Its keys
    // come in sorted order: added as b, a, c, read as a, b, c.
    const std::map<qen::Str, const qen::Image*> all = resources->allImageResources();
    ASSERT_EQ(all.size(), 3u);
    auto it = all.begin();
    EXPECT_TRUE(it->first == "a");
    EXPECT_EQ(it->second, first.get());
    ++it;
    EXPECT_TRUE(it->first == "b");
    EXPECT_EQ(it->second, second.get());
    ++it;
    EXPECT_TRUE(it->first == "c");
    EXPECT_EQ(it->second, nullptr);
    EXPECT_EQ(first->refCount(), 2);
    EXPECT_EQ(second->refCount(), 2);

    // Re-adding the image a name already holds keeps it alive.
    resources->addImageResource("a", first.get());
    EXPECT_EQ(first->refCount(), 2);

    resources = nullptr;
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(second->refCount(), 1);
}

} // namespace
} // namespace image_test
