#pragma once

// libjpeg used directly (its own memory source and destination), as an
// independent party that makes test streams and checks the ones we write.

#include <cstddef>
#include <string>
#include <vector>

namespace jpegtest {

enum class Space { Gray, Rgb, Cmyk };

// Encodes width*height pixels of 1 (Gray), 3 (Rgb) or 4 (Cmyk) bytes each,
// rows top-down as in the file.
std::vector<unsigned char> encode(const std::vector<unsigned char>& pixels, int width, int height, Space space,
                                  int quality = 90, bool progressive = false);

// A smooth RGB test picture, rows top-down.
std::vector<unsigned char> gradientRgb(int width, int height);

struct Decoded {
    bool ok = false;
    int width = 0;
    int height = 0;
    int components = 0; // in the stream
    std::vector<unsigned char> rgb; // top-down
    std::vector<std::vector<unsigned>> quantTables; // as stored in the stream
    int hSamp0 = 0, vSamp0 = 0; // sampling factors of the first component
    bool sawJfif = false;
    long warnings = 0;
};

// Decodes to RGB; ok false on a fatal libjpeg error.
Decoded decode(const unsigned char* data, std::size_t size);
inline Decoded decode(const std::vector<unsigned char>& bytes) {
    return decode(bytes.data(), bytes.size());
}

// True when the stream has a baseline frame marker (SOF0).
bool hasBaselineFrame(const std::vector<unsigned char>& bytes);

// Offset of the first scan's entropy-coded data (after the SOS segment), or 0.
std::size_t entropyStart(const std::vector<unsigned char>& bytes);

std::vector<unsigned char> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace jpegtest
