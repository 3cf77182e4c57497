/*
 * Holds an image as one block of RGBA bytes, four per pixel, row after row, together with its
 * width and height. The setters check the size before they fill the block and store the dimensions
 * last. A refused size leaves the image empty rather than with its old pixels. The pixel
 * operations rely on the block holding width * height * 4 bytes, and the RGB conversions add or
 * drop the fourth byte.
 */
#include "wvk/TextureImage.h"

#include "wvk/Assert.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace wvk {

TextureImage::TextureImage() : m_width(0), m_height(0) {}

TextureImage::TextureImage(const TextureImage& other) : Object(), m_width(other.m_width), m_height(other.m_height) {
    if (other.m_data.size() > 0) m_data.assign(other.m_data.ptr(), other.m_data.size());
}

// The parameter is already a full copy, so a copy that throws leaves this image as it was, and the
// old pixels go when the parameter does.
TextureImage& TextureImage::operator=(TextureImage other) {
    swap(other);
    return *this;
}

void TextureImage::swap(TextureImage& other) {
    m_data.swap(other.m_data);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
}

bool TextureImage::operator==(const TextureImage& other) const {
    if (m_width != other.m_width || m_height != other.m_height || m_data.size() != other.m_data.size()) return false;
    return m_data.size() == 0 || std::memcmp(m_data.ptr(), other.m_data.ptr(), m_data.size()) == 0;
}

bool TextureImage::checkedByteCount(unsigned int width, unsigned int height, size_t bytesPerPixel, size_t* count) {
    const size_t pixels = static_cast<size_t>(width) * height; // cannot wrap: both factors are 32-bit
    // Dividing the limit avoids a product that could wrap. With 4 bytes per pixel the limit is
    // 536870911 pixels, so 16384 x 32767 passes and 16384 x 32768 is refused. On refusal count is
    // not written.
    if (bytesPerPixel > 0 && pixels > static_cast<size_t>(INT_MAX) / bytesPerPixel) return false;
    *count = pixels * bytesPerPixel;
    return true;
}

// count is in pixels, not bytes. The two blocks must not overlap: with a shared start, the alpha
// of pixel 0 would land on byte 3, the red of pixel 1, before it is read.
void TextureImage::rgbToRgba(const unsigned char* rgb, unsigned char* rgba, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        rgba[4 * i] = rgb[3 * i];
        rgba[4 * i + 1] = rgb[3 * i + 1];
        rgba[4 * i + 2] = rgb[3 * i + 2];
        rgba[4 * i + 3] = 255;
    }
}

void TextureImage::rgbaToRgb(const unsigned char* rgba, unsigned char* rgb, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        rgb[3 * i] = rgba[4 * i];
        rgb[3 * i + 1] = rgba[4 * i + 1];
        rgb[3 * i + 2] = rgba[4 * i + 2];
    }
}

void TextureImage::makeEmpty() {
    m_data.resize(0);
    m_width = 0;
    m_height = 0;
}

bool TextureImage::acceptSize(unsigned int width, unsigned int height, size_t* numBytes) {
    if (checkedByteCount(width, height, 4, numBytes)) return true;
    makeEmpty();
    return false;
}

// Stores the dimensions only when the bytes match them, so that a setter
// that could not fill the array (a failed check under the continue action)
// never leaves dimensions that promise more bytes than there are.
void TextureImage::setSize(unsigned int width, unsigned int height, size_t numBytes) {
    if (m_data.size() == numBytes) {
        m_width = width;
        m_height = height;
    } else {
        makeEmpty();
    }
}

void TextureImage::allocate(unsigned int width, unsigned int height) {
    size_t numBytes = 0;
    if (!acceptSize(width, height, &numBytes)) return;
    WVK_ASSERT(numBytes > 0);
    m_data.resize(numBytes);
    setSize(width, height, numBytes);
}

void TextureImage::setData(const unsigned char* rgbaData, unsigned int width, unsigned int height) {
    size_t numBytes = 0;
    if (!acceptSize(width, height, &numBytes)) return;
    WVK_ASSERT(width > 0 && height > 0);
    m_data.assign(rgbaData, numBytes);
    setSize(width, height, numBytes);
}

void TextureImage::setFromRgb(const unsigned char* rgbData, unsigned int width, unsigned int height) {
    size_t numBytes = 0;
    if (!acceptSize(width, height, &numBytes)) return;
    WVK_ASSERT(rgbData);
    WVK_ASSERT(width > 0 && height > 0);
    if (numBytes > 0 && !rgbData) {
        makeEmpty();
        return;
    }
    if (numBytes == 0) {
        m_data.resize(0);
        m_data.reserve(0); // reserving width*height*4 = 0 bytes reports it
    } else {
        // Filled aside and swapped in: the source may lie in the old pixels.
        Array<unsigned char> pixels(numBytes);
        rgbToRgba(rgbData, pixels.ptr(), numBytes / 4);
        m_data.swap(pixels);
    }
    m_width = width;
    m_height = height;
}

void TextureImage::setFromRgb(const Array<unsigned char>& rgbData, unsigned int width, unsigned int height) {
    WVK_ASSERT(width > 0 && height > 0);
    const size_t pixels = static_cast<size_t>(width) * height;
    // The first test keeps pixels * 3 from wrapping. For 2 x 2 pixels, 13 bytes pass it (13 / 3 is
    // 4) and fail the exact one, which wants 12.
    const bool sizeMatches = pixels <= rgbData.size() / 3 && rgbData.size() == pixels * 3;
    WVK_ASSERT_TEXT(sizeMatches, "rgbData.size() == width*height*3");
    if (!sizeMatches) {
        // Never read past the array.
        makeEmpty();
        return;
    }
    setFromRgb(rgbData.ptr(), width, height);
}

ref<Array<unsigned char>> TextureImage::toRgb() const {
    // An empty image gives an empty array, not a null ref.
    ref<Array<unsigned char>> rgb = new Array<unsigned char>();
    const size_t pixels = m_data.size() / 4;
    if (m_width > 0 && m_height > 0 && pixels > 0) {
        rgb->resize(pixels * 3);
        rgbaToRgb(m_data.ptr(), rgb->ptr(), pixels);
    }
    return rgb;
}

Color4ub TextureImage::pixel(unsigned int x, unsigned int y) const {
    // x must be below m_width and y below m_height. At width 10, pixel (3, 2) starts at byte 4 *
    // (3 + 20) = 92. The cast makes the row offset a size_t product.
    const unsigned char* p = m_data.ptr() + 4 * (x + static_cast<size_t>(y) * m_width);
    return Color4ub(p[0], p[1], p[2], p[3]);
}

void TextureImage::setPixel(unsigned int x, unsigned int y, const Color4ub& color) {
    std::memcpy(m_data.ptr() + 4 * (x + static_cast<size_t>(y) * m_width), color.ptr(), 4);
}

void TextureImage::fill(const Color4ub& color) {
    unsigned char* bytes = m_data.ptr();
    const size_t size = m_data.size();
    for (size_t i = 0; i + 4 <= size; i += 4) std::memcpy(bytes + i, color.ptr(), 4);
}

void TextureImage::setAllAlpha(unsigned char alpha) {
    unsigned char* bytes = m_data.ptr();
    const size_t size = m_data.size();
    for (size_t i = 3; i < size; i += 4) bytes[i] = alpha;
}

// i and j count pixels from the start of the block, as x + y * m_width does, not bytes.
void TextureImage::swapPixels(unsigned int i, unsigned int j) {
    unsigned char* bytes = m_data.ptr();
    std::swap_ranges(bytes + 4 * static_cast<size_t>(i), bytes + 4 * static_cast<size_t>(i) + 4,
                     bytes + 4 * static_cast<size_t>(j));
}

void TextureImage::flipVertical() {
    if (m_data.size() == 0 || m_height <= 1) return;
    const size_t stride = 4 * static_cast<size_t>(m_width);
    unsigned char* bytes = m_data.ptr();
    // Half the rows are enough, since each step settles two. With height 5, rows 0 and 4, then 1
    // and 3 trade places and row 2 stays.
    for (size_t i = 0; i < m_height / 2; ++i) {
        unsigned char* top = bytes + i * stride;
        unsigned char* bottom = bytes + (m_height - 1 - i) * stride;
        std::swap_ranges(top, top + stride, bottom);
    }
}

} // namespace wvk
