#pragma once

#include "jpegio/JpegStreamIo.h"
#include "wvk/Object.h"
#include "wvk/String.h"
#include "wvk/TextureImage.h"

#include <vector>

namespace wvk {

// JPEG reading and writing of texture images through libjpeg. Files and
// streams hold the top row first; images hold it last.
class ImageIoJpeg {
public:
    // Null when the file does not open or does not decode.
    static ref<TextureImage> loadImage(const String& fileName);
    static bool saveImage(const TextureImage& image, const String& fileName);

    // Never null: a failed decode gives an image without pixels.
    static ref<TextureImage> loadImageFromMemory(const std::vector<unsigned char>& jpegData);
    // The vector receives the JPEG bytes.
    static bool saveImageToMemory(const TextureImage& image, std::vector<unsigned char>* buffer);

    // Baseline JPEG, every quantiser 1, from RGB.
    static bool writeJpeg(const JpegIoCallbacks& callbacks, const TextureImage* image, void* handle);
    // Accepts streams with exactly 3 components, decoded to RGB.
    static bool readJpeg(const JpegIoCallbacks& callbacks, void* handle, TextureImage* image);
};

} // namespace wvk
