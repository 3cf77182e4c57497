#pragma once

// JPEG reading and writing of the kernel's RGB images for the archive. An
// image keeps its rows bottom-up and a JPEG stream runs top-down, so both
// directions reverse the rows. Streams are written baseline at quality 100
// (every quantiser 1) from RGB; only three-component streams are read.
//
// Nothing here logs: every failure (a fatal libjpeg error included) is a
// false result.

#include "jpegio/JpegStreamIo.h"
#include "wvk/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class KWRGBImage;

// The most pixel bytes (width x height x 3) of an archive image: a larger
// claim from outside is refused before anything is allocated for it, and a
// larger image is not written, so whatever we write reads back.
constexpr std::uint64_t kKWFxMaxImageBytes = std::uint64_t(1) << 30;

// Decodes a JPEG stream read through the callbacks into a three-component
// image. A stream without three components, larger than
// kKWFxMaxImageBytes, arithmetic-coded, or with fewer than one bit behind its
// header for each 8 x 8 block it announces, gives false with the image
// untouched; a decode that fails once the image was sized leaves it empty.
bool kwjpeg_decode(const kwjpeg_io_callbacks* callbacks, void* handle, KWRGBImage* image);
// Memory for a decoded picture of width x height pixels: width*height*4
// bytes of RGBA, or null to refuse it.
typedef unsigned char* (*KWFxRgbaTarget)(void* context, unsigned int width, unsigned int height);
// The same stream checks, the pixels decoded straight into the memory that
// target hands out once the size is known: RGBA with alpha 255, the bottom
// row first. On failure that memory may be partly written.
bool kwjpeg_decode_rgba(const kwjpeg_io_callbacks* callbacks, void* handle, KWFxRgbaTarget target, void* context);
// Encodes a three-component image of at least 1 x 1 pixels and at most
// kKWFxMaxImageBytes.
bool kwjpeg_encode(const kwjpeg_io_callbacks* callbacks, const KWRGBImage* image, void* handle);

class KWFxImageJpeg {
public:
    static bool ReadFile(KWRGBImage* image, const wvk::String& fileName);
    static bool ReadFromMemory(KWRGBImage* image, const std::vector<unsigned char>& bytes);
    // The same over bytes the caller keeps (no copy).
    static bool ReadFromMemory(KWRGBImage* image, const unsigned char* bytes, std::size_t size);
    // Into the target's memory, as kwjpeg_decode_rgba.
    static bool ReadRgbaFromMemory(const unsigned char* bytes, std::size_t size, KWFxRgbaTarget target,
                                   void* context);
    // False also when buffered bytes do not reach the file.
    static bool WriteFile(const KWRGBImage& image, const wvk::String& fileName);
    // On success the vector holds exactly the stream's bytes; on failure it
    // is left as it was.
    static bool WriteToMemory(const KWRGBImage& image, std::vector<unsigned char>* buffer);
};
