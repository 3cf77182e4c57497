#pragma once

#include "wvk/Object.h"
#include "wvk/String.h"
#include "wvk/TextureImage.h"

namespace wvk {

// PNG reading and writing of texture images through LodePNG (8-bit RGBA).
// File names go to the C library as 8-bit text (String::toStdString).
class ImageIoPng {
public:
    // Null for every failure: missing file, not a PNG, corrupt data.
    static ref<TextureImage> loadImage(const String& fileName);
    static bool saveImage(const TextureImage& image, const String& fileName);
};

} // namespace wvk
