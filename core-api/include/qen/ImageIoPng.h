#pragma once

#include "qen/CoreExport.h"
#include "qen/Image.h"
#include "qen/PtrRef.h"
#include "qen/Str.h"

namespace qen {

// Loads and saves PNG files. Files hold the top row first, images the bottom row.
class QEN_CORE_EXPORT ImageIoPng {
public:
    // Null when the file cannot be read or decoded.
    static PtrRef<Image> loadImage(const Str& fileName);
    // True when the file was written.
    static bool saveImage(const Image& image, const Str& fileName);
};

} // namespace qen
