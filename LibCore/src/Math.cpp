/*
 * Computes the CRC-32 checksum of a buffer one byte at a time, with the help of a table filled in
 * at compile time.
 */
#include "wvk/Math.h"

#include <array>

namespace wvk {

namespace {

// The standard table of the reflected polynomial 0xEDB88320, built at compile time.
constexpr std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[n] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> s_crcTable = makeCrcTable();
static_assert(s_crcTable[1] == 0x77073096u && s_crcTable[255] == 0x2D02EF8Du, "CRC-32 table");

} // namespace

uint32_t Math::crc32(const void* data, size_t numBytes) {
    return crc32(0u, data, numBytes);
}

uint32_t Math::crc32(uint32_t crc, const void* data, size_t numBytes) {
    if (numBytes == 0 || !data) return crc;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // This inversion undoes the one made on return, so the result for one block can be passed in
    // as crc for the next: crc32(crc32(0, a), b) equals the checksum of a followed by b.
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < numBytes; ++i) c = s_crcTable[(c ^ p[i]) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

} // namespace wvk
