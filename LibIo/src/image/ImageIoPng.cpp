/*
 * Loads and saves PNG files through LodePNG, with the whole compressed file held in memory on the
 * way. Loading reads the file, checks the size in its header, decodes to 8-bit RGBA and copies the
 * rows into a new image; saving runs the same steps backwards. PNG rows start at the top and image
 * rows at the bottom, so both directions reverse the row order.
 */
#include "wvk/ImageIoPng.h"

#include "wvk/Assert.h"
#include "wvk/FileHandle.h"

#include <lodepng.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace wvk {

namespace {

// Appends to bytes. An empty file counts as read and fails later, when its header is inspected.
bool readWholeFile(const std::string& name, std::vector<unsigned char>* bytes) {
    const FileHandle file(fopenCloseOnExec(name.c_str(), "rb"));
    if (!file) return false;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart.
    return !std::ferror(file.get());
}

// True once all bytes are written and the close has succeeded too, as buffered data may fail as
// late as that.
bool writeWholeFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    FileHandle file(fopenCloseOnExec(name.c_str(), "wb"));
    if (!file) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (!closeChecked(file)) ok = false;
    return ok;
}

} // namespace

// Null when the file cannot be read, is no valid PNG or is too large.
ref<TextureImage> ImageIoPng::loadImage(const String& fileName) {
    std::vector<unsigned char> png;
    if (!readWholeFile(fileName.toStdString(), &png)) return nullptr;

    // Look at the header first: a size beyond what an image can hold is
    // refused before LodePNG allocates for it.
    unsigned int width = 0;
    unsigned int height = 0;
    {
        lodepng::State state;
        if (lodepng_inspect(&width, &height, &state, png.data(), png.size()) != 0) return nullptr;
    }
    size_t numBytes = 0;
    if (!TextureImage::checkedByteCount(width, height, 4, &numBytes)) return nullptr;

    std::vector<unsigned char> pngPixelsRgba;
    // LodePNG converts other colour types and bit depths to RGBA here, so the code below deals
    // with 4 bytes a pixel alone.
    if (lodepng::decode(pngPixelsRgba, width, height, png, LCT_RGBA, 8) != 0) return nullptr;
    // Releases the compressed bytes before the image is allocated; clear() would keep their
    // capacity.
    png = std::vector<unsigned char>();

    ref<TextureImage> image = new TextureImage();
    if (width > 0 && height > 0 && !pngPixelsRgba.empty()) {
        const bool sizeMatches =
            TextureImage::checkedByteCount(width, height, 4, &numBytes) && numBytes == pngPixelsRgba.size();
        WVK_ASSERT_TEXT(sizeMatches, "4*width*height == pngPixelsRgba.size()");
        if (!sizeMatches) return image;
        // The PNG's last row is the image's first.
        image->allocate(width, height);
        const size_t stride = static_cast<size_t>(width) * 4;
        unsigned char* out = image->rawPointer();
        for (size_t y = 0; y < height; ++y) {
            // With height 3, PNG row 0 lands in image row 2, row 1 stays and row 2 lands in row 0.
            std::memcpy(out + y * stride, pngPixelsRgba.data() + (height - 1 - y) * stride, stride);
        }
    }
    return image;
}

// The byteCount check makes sure the image holds 4 bytes for each pixel, which the row copies
// below rely on.
bool ImageIoPng::saveImage(const TextureImage& image, const String& fileName) {
    const unsigned int width = image.width();
    const unsigned int height = image.height();
    size_t numBytes = 0;
    // LodePNG would write a PNG of width or height 0, which no reader takes.
    if (width == 0 || height == 0 || !TextureImage::checkedByteCount(width, height, 4, &numBytes) ||
        image.byteCount() != numBytes) {
        return false;
    }
    // The image is const, so its rows are reversed in a copy.
    std::vector<unsigned char> pixels(numBytes);
    const size_t stride = static_cast<size_t>(width) * 4;
    const unsigned char* in = image.rawPointer();
    for (size_t y = 0; y < height; ++y) {
        std::memcpy(pixels.data() + y * stride, in + (height - 1 - y) * stride, stride);
    }
    std::vector<unsigned char> png;
    // Encoding finishes in memory before the file is opened, so a failed encode leaves an existing
    // file as it was.
    if (lodepng::encode(png, pixels, width, height, LCT_RGBA, 8) != 0) return false;
    return writeWholeFile(fileName.toStdString(), png);
}

} // namespace wvk
