#pragma once

// A ZIP archive built byte by byte from entries packed as a test wants them
// (stored, deflated or bzip2): no writer of ours or another's decides how.

#include <cstdint>
#include <string>
#include <vector>

namespace storedzip {

// An entry as it lies in the archive.
struct Stored {
    std::string name;
    int method; // 0, 8 (deflate) or 12 (bzip2)
    std::string packed;
    uint32_t crc;
    uint32_t size;
};

inline void put16(std::string* out, uint32_t v) {
    out->push_back(static_cast<char>(v & 0xff));
    out->push_back(static_cast<char>((v >> 8) & 0xff));
}
inline void put32(std::string* out, uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The archive's bytes: the entries in order, their directory, the end record.
inline std::string zipOf(const std::vector<Stored>& entries) {
    std::string image, directory;
    for (const Stored& e : entries) {
        const uint32_t offset = static_cast<uint32_t>(image.size());
        std::string fields;
        put16(&fields, e.method == 12 ? 46 : 20);
        put16(&fields, 0);
        put16(&fields, static_cast<uint32_t>(e.method));
        put32(&fields, 0x00210000);
        put32(&fields, e.crc);
        put32(&fields, static_cast<uint32_t>(e.packed.size()));
        put32(&fields, e.size);
        put16(&fields, static_cast<uint32_t>(e.name.size()));
        put16(&fields, 0);
        put32(&image, 0x04034b50);
        image += fields + e.name + e.packed;
        put32(&directory, 0x02014b50);
        put16(&directory, 20);
        directory += fields;
        put16(&directory, 0);
        put16(&directory, 0);
        put16(&directory, 0);
        put32(&directory, 0);
        put32(&directory, offset);
        directory += e.name;
    }
    const uint32_t at = static_cast<uint32_t>(image.size());
    image += directory;
    put32(&image, 0x06054b50);
    put32(&image, 0);
    put16(&image, static_cast<uint32_t>(entries.size()));
    put16(&image, static_cast<uint32_t>(entries.size()));
    put32(&image, static_cast<uint32_t>(directory.size()));
    put32(&image, at);
    put16(&image, 0);
    return image;
}

} // namespace storedzip
