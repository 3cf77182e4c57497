#pragma once

#include "wvk/Array.h"
#include "wvk/Color.h"
#include "wvk/Object.h"

#include <cstddef>

namespace wvk {

// RGBA image, 8 bits per component, rows bottom-up (row 0 is the bottom row
// of the picture). Every setter leaves width*height*4 bytes; a size whose
// byte count does not fit an int is refused and leaves the image empty.
class TextureImage : public Object {
public:
    TextureImage();
    TextureImage(const TextureImage& other);
    TextureImage& operator=(TextureImage other);

    void swap(TextureImage& other);
    bool operator==(const TextureImage& other) const;

    void allocate(unsigned int width, unsigned int height);
    void setData(const unsigned char* rgbaData, unsigned int width, unsigned int height);
    void setFromRgb(const unsigned char* rgbData, unsigned int width, unsigned int height);
    void setFromRgb(const Array<unsigned char>& rgbData, unsigned int width, unsigned int height);
    ref<Array<unsigned char>> toRgb() const;

    unsigned char* rawPointer() { return m_data.ptr(); }
    const unsigned char* rawPointer() const { return m_data.ptr(); }
    unsigned int width() const { return m_width; }
    unsigned int height() const { return m_height; }
    // Bytes held: width*height*4.
    size_t byteCount() const { return m_data.size(); }

    // Coordinates and indices are not range-checked.
    Color4ub pixel(unsigned int x, unsigned int y) const;
    void setPixel(unsigned int x, unsigned int y, const Color4ub& color);
    void fill(const Color4ub& color);
    void setAllAlpha(unsigned char alpha);
    void swapPixels(unsigned int i, unsigned int j);
    void flipVertical();

    // Byte count of width*height pixels of the given size, false when it
    // exceeds INT_MAX (the largest image the readers and writers handle).
    static bool checkedByteCount(unsigned int width, unsigned int height, size_t bytesPerPixel, size_t* count);

    // count pixels from RGB to RGBA with alpha 255, and back without alpha.
    static void rgbToRgba(const unsigned char* rgb, unsigned char* rgba, size_t count);
    static void rgbaToRgb(const unsigned char* rgba, unsigned char* rgb, size_t count);

private:
    void makeEmpty();
    // The RGBA byte count of a width x height image; a size refused by
    // checkedByteCount empties the image and gives false.
    bool acceptSize(unsigned int width, unsigned int height, size_t* numBytes);
    void setSize(unsigned int width, unsigned int height, size_t numBytes);

    Array<unsigned char> m_data;
    unsigned int m_width;
    unsigned int m_height;
};

} // namespace wvk
