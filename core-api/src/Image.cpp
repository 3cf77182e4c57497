#include "qen/Image.h"

#include "CoreMemory_p.h"

#include "wvk/Array.h"
#include "wvk/Assert.h"
#include "wvk/System.h"
#include "wvk/TextureImage.h"

#include <algorithm>
#include <memory>

namespace qen {

class ImagePrivate {
public:
    ImagePrivate() : m_width(0), m_height(0), m_version(0), m_hasTransparentPixels(false) {}

    // No pixels, with the given size (one of them 0) or none at all.
    void setEmpty(unsigned int width, unsigned int height) {
        m_rgbaData.resize(0);
        m_width = width;
        m_height = height;
    }

    // width x height pixels that fill(pixels, n) writes into a fresh array of
    // n bytes. A size too large, or pixels without a source, leave none. When
    // the memory for them runs out, this logs, keeps the earlier pixels and
    // returns false.
    template <class Fill>
    bool setPixels(bool haveSource, unsigned int width, unsigned int height, Fill fill) {
        size_t n = 0;
        const bool sizeOk = wvk::TextureImage::checkedByteCount(width, height, 4, &n);
        if (!sizeOk || (n > 0 && !haveSource)) {
            // Refused: the source is never read, the image is left without pixels.
            setEmpty(0, 0);
        } else if (n > 0) {
            // Filled aside and swapped in: the source may lie in the old pixels.
            wvk::Array<unsigned char> pixels;
            if (!guardMemory([&] { pixels.resize(n); })) return false;
            bool transparent = false;
            fill(pixels, n, &transparent);
            m_rgbaData.swap(pixels);
            m_width = width;
            m_height = height;
            m_hasTransparentPixels = transparent;
            ++m_version;
            return true;
        } else {
            setEmpty(width, height);
        }
        m_hasTransparentPixels = false;
        ++m_version;
        return true;
    }

    wvk::Array<unsigned char> m_rgbaData;
    unsigned int m_width;
    unsigned int m_height;
    unsigned int m_version;
    bool m_hasTransparentPixels;
};

Image::Image() : m_private(new ImagePrivate()) {}

Image::Image(const Image& other) : RefCountedObject(), m_private(nullptr) {
    // The pixels are copied into an owned private object first: when that
    // runs out of memory, nothing is left behind.
    std::unique_ptr<ImagePrivate> d(new ImagePrivate());
    m_private = d.get();
    *this = other;
    d.release();
}

Image::~Image() {
    delete m_private;
}

Image& Image::operator=(const Image& other) {
    if (&other == this) return *this;
    if (other.rawPointer()) {
        setFromRgba(other.rawPointer(), other.width(), other.height());
    } else {
        // Nothing to copy: the null pointer of an image without pixels is
        // not a caller's mistake.
        ImagePrivate& d = *m_private;
        d.m_hasTransparentPixels = false;
        d.setEmpty(other.width(), other.height());
        ++d.m_version;
    }
    return *this;
}

unsigned int Image::width() const {
    return m_private->m_width;
}

unsigned int Image::height() const {
    return m_private->m_height;
}

size_t Image::byteCount() const {
    return static_cast<size_t>(m_private->m_width) * m_private->m_height * 4;
}

const unsigned char* Image::rawPointer() const {
    return m_private->m_rgbaData.ptr();
}

void Image::clear() {
    m_private->setEmpty(0, 0);
    ++m_private->m_version;
}

void Image::setFromRgba(const unsigned char* rgbaData, unsigned int width, unsigned int height) {
    WVK_ASSERT_MSG(rgbaData, "rgbaData cannot be NULL");
    ImagePrivate& d = *m_private;
    d.setPixels(rgbaData != nullptr, width, height,
                [rgbaData](wvk::Array<unsigned char>& pixels, size_t n, bool* transparent) {
                    pixels.copyData(rgbaData, n, 0);
                    const unsigned char* copied = pixels.ptr();
                    for (size_t i = 3; i < n; i += 4) {
                        if (copied[i] != 255) {
                            *transparent = true;
                            break;
                        }
                    }
                });
}

void Image::setFromRgb(const unsigned char* rgbData, unsigned int width, unsigned int height) {
    WVK_ASSERT_MSG(rgbData, "rgbData cannot be NULL");
    m_private->setPixels(rgbData != nullptr, width, height, [rgbData](wvk::Array<unsigned char>& pixels, size_t n, bool*) {
        wvk::TextureImage::rgbToRgba(rgbData, pixels.ptr(), n / 4);
    });
}

unsigned char* Image::allocateRgba(unsigned int width, unsigned int height) {
    if (!m_private->setPixels(true, width, height, [](wvk::Array<unsigned char>&, size_t, bool*) {})) return nullptr;
    return m_private->m_rgbaData.ptr();
}

void Image::getAsRgba(unsigned char* buffer, size_t bufferSize) const {
    const size_t n = std::min(m_private->m_rgbaData.size(), bufferSize);
    if (n == 0) return;
    wvk::System::memcpy(buffer, bufferSize, m_private->m_rgbaData.ptr(), n);
}

void Image::getAsRgb(unsigned char* buffer, size_t bufferSize) const {
    const unsigned char* in = m_private->m_rgbaData.ptr();
    const size_t pixels = m_private->m_rgbaData.size() / 4;
    if (!buffer || !in || pixels == 0 || bufferSize / 3 < pixels) return;
    wvk::TextureImage::rgbaToRgb(in, buffer, pixels);
}

unsigned int Image::version() const {
    return m_private->m_version;
}

bool Image::hasTransparentPixels() const {
    return m_private->m_hasTransparentPixels;
}

// ---------------------------------------------------------------------------

ImageResources::ImageResources() : m_images(new std::map<Str, PtrRef<Image>>()) {}

ImageResources::~ImageResources() {
    delete m_images; // each entry releases its image
}

void ImageResources::addImageResource(const Str& name, Image* image) {
    (*m_images)[name] = image; // takes the new reference before releasing the old
}

Image* ImageResources::imageResource(const Str& name) {
    auto it = m_images->find(name);
    return it == m_images->end() ? nullptr : it->second.get();
}

std::map<Str, const Image*> ImageResources::allImageResources() const {
    std::map<Str, const Image*> all;
    for (const auto& entry : *m_images) all.emplace_hint(all.end(), entry.first, entry.second.get());
    return all;
}

} // namespace qen
