#pragma once

#include "qen/CoreExport.h"
#include "qen/PtrRef.h"
#include "qen/RefCountedObject.h"
#include "qen/Str.h"

#include <cstddef>
#include <map>

namespace qen {

class ImagePrivate;

// RGBA image, 8 bits per component, rows bottom-up (row 0 is the bottom row
// of the picture). Reference counted: create with new, hold in a PtrRef.
class QEN_CORE_EXPORT Image : public RefCountedObject {
public:
    Image();
    // The copy is a new image whose version is 1.
    Image(const Image& other);
    ~Image() override;
    Image& operator=(const Image& other);

    unsigned int width() const;
    unsigned int height() const;
    // width*height*4
    size_t byteCount() const;
    // Null when the image has no pixels.
    const unsigned char* rawPointer() const;

    // Frees the pixels; the transparency flag stays as it was.
    void clear();
    void setFromRgba(const unsigned char* rgbaData, unsigned int width, unsigned int height);
    void setFromRgb(const unsigned char* rgbData, unsigned int width, unsigned int height);
    // Gives the image width x height new pixels and returns their
    // width*height*4 RGBA bytes, rows bottom-up, for the caller to write (a
    // decoder fills them in place, without a copy); null, and no pixels,
    // when either is 0 or the size is too large.
    unsigned char* allocateRgba(unsigned int width, unsigned int height);
    // Copies as many bytes as fit in the buffer.
    void getAsRgba(unsigned char* buffer, size_t bufferSize) const;
    // Writes all width*height RGB triples, or nothing when the buffer is
    // too small or the image has no pixels.
    void getAsRgb(unsigned char* buffer, size_t bufferSize) const;

    // Counts the changes to the image.
    unsigned int version() const;
    // True when the last setFromRgba met an alpha below 255.
    bool hasTransparentPixels() const;

private:
    ImagePrivate* m_private;
};

// Named images; each entry holds a reference to its image.
class QEN_CORE_EXPORT ImageResources : public RefCountedObject {
public:
    ImageResources();
    ~ImageResources() override;
    ImageResources(const ImageResources&) = delete;
    ImageResources& operator=(const ImageResources&) = delete;

    // A null image leaves the name registered without an image.
    void addImageResource(const Str& name, Image* image);
    // Null when the name is not registered or has no image.
    Image* imageResource(const Str& name);
    // Every name with its image, in name order; takes no references.
    std::map<Str, const Image*> allImageResources() const;

private:
    std::map<Str, PtrRef<Image>>* m_images;
};

} // namespace qen
