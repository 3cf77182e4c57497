/*
 * Loads and saves JPEG and PNG files by passing pixels between the public Image and the
 * framework's TextureImage, whose readers and writers do the file work. Loading goes through
 * toImage, saving through toTexture with a texture that lives for one call. Memory running out in
 * a guarded body gives a null image or false.
 */
#include "qen/Convert.h"
#include "qen/ImageIoJpeg.h"
#include "qen/ImageIoPng.h"

#include "CoreMemory_p.h"

#include "wvk/ImageIoJpeg.h"
#include "wvk/ImageIoPng.h"
#include "wvk/String.h"
#include "wvk/TextureImage.h"

namespace qen {

namespace {

// A null texture gives a null image, whereas a texture with a zero side gives an Image without
// pixels.
PtrRef<Image> toImage(const wvk::ref<wvk::TextureImage>& texture) {
    if (texture.isNull()) return PtrRef<Image>();
    PtrRef<Image> image = new Image();
    if (texture->width() > 0 && texture->height() > 0) {
        // When its pixel memory runs out, setFromRgba does not throw but leaves this new image
        // without pixels, hence the pointer check that follows.
        image->setFromRgba(texture->rawPointer(), texture->width(), texture->height());
        // The copy ran out of memory (logged): no image rather than an empty one.
        if (!image->rawPointer()) return PtrRef<Image>();
    }
    return image;
}

void toTexture(const Image& image, wvk::TextureImage* texture) {
    // With a zero side the texture stays as constructed, and the framework's saveImage decides the
    // result.
    if (image.width() > 0 && image.height() > 0) {
        texture->setData(image.rawPointer(), image.width(), image.height());
    }
}

} // namespace

PtrRef<Image> ImageIoJpeg::loadImage(const Str& fileName) {
    return guardMemory(PtrRef<Image>(),
                       [&] { return toImage(wvk::ImageIoJpeg::loadImage(Convert::toWvkString(fileName))); });
}

bool ImageIoJpeg::saveImage(const Image& image, const Str& fileName) {
    return guardMemory(false, [&] {
        wvk::TextureImage texture;
        toTexture(image, &texture);
        return wvk::ImageIoJpeg::saveImage(texture, Convert::toWvkString(fileName));
    });
}

PtrRef<Image> ImageIoPng::loadImage(const Str& fileName) {
    return guardMemory(PtrRef<Image>(),
                       [&] { return toImage(wvk::ImageIoPng::loadImage(Convert::toWvkString(fileName))); });
}

bool ImageIoPng::saveImage(const Image& image, const Str& fileName) {
    return guardMemory(false, [&] {
        wvk::TextureImage texture;
        toTexture(image, &texture);
        return wvk::ImageIoPng::saveImage(texture, Convert::toWvkString(fileName));
    });
}

} // namespace qen
