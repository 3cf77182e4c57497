#pragma once

// bzip2 and raw deflate streams for tests, packed as other writers pack
// them. One bzip2 stream of many MiB of zeros in a few hundred bytes is made
// at once: bzip2 first turns a run of 255 equal bytes into 5, so one block of
// 100 kB holds 4 MiB of zeros; the stream is that block repeated, bit for
// bit (blocks are not byte-aligned), closed with the CRC of all of them.

#include <bzlib.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace qentest {

// The bytes as one bzip2 stream at its best (level 9); what bzip2 cannot
// pack is at most 1 % and 600 bytes longer. Empty when bzip2 fails.
inline std::string bzip2(const std::string& data) {
    std::string out(data.size() + data.size() / 100 + 600, '\0');
    unsigned int length = static_cast<unsigned int>(out.size());
    if (BZ2_bzBuffToBuffCompress(&out[0], &length, const_cast<char*>(data.data()),
                                 static_cast<unsigned int>(data.size()), 9, 0, 0) != BZ_OK)
        return std::string();
    out.resize(length);
    return out;
}

// The bytes as one raw deflate stream (no zlib header, as ZIP stores them)
// at the level and memory level given; the memory level changes the bytes
// deflate makes at a level. Empty when deflate fails.
inline std::string rawDeflate(const std::string& data, int level = 9, int memLevel = 8) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    const bool ended = deflate(&z, Z_FINISH) == Z_STREAM_END;
    out.resize(z.total_out);
    deflateEnd(&z);
    return ended ? out : std::string();
}

// blocks × 4 MiB of zeros as one bzip2 stream (level 1); *crc, when given,
// the ZIP CRC-32 of those zeros. Empty when bzip2 fails.
inline std::string bzip2Zeros(uint32_t blocks, uint32_t* crc = nullptr) {
    const size_t blockZeros = 4u << 20;
    const std::string zeros(blockZeros, '\0');
    std::string one(blockZeros / 100 + 600, '\0');
    unsigned int length = static_cast<unsigned int>(one.size());
    if (BZ2_bzBuffToBuffCompress(&one[0], &length, const_cast<char*>(zeros.data()),
                                 static_cast<unsigned int>(zeros.size()), 1, 0, 0) != BZ_OK)
        return std::string();
    one.resize(length);
    auto bit = [&](uint64_t at) { return (static_cast<unsigned char>(one[at / 8]) >> (7 - at % 8)) & 1u; };
    auto bits = [&](uint64_t at, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 1 | bit(at + i);
        return v;
    };
    // The end marker lies 80 bits (marker and CRC) before the padding of
    // at most 7 bits; the block runs from behind "BZh1" up to it.
    const uint64_t total = 8 * static_cast<uint64_t>(one.size());
    uint64_t end = 0;
    for (uint64_t pad = 0; pad < 8 && end == 0; ++pad)
        if (total >= 112 + pad && bits(total - pad - 80, 48) == 0x177245385090ull) end = total - pad - 80;
    if (end == 0 || bits(32, 48) != 0x314159265359ull) return std::string();
    const uint32_t blockCrc = static_cast<uint32_t>(bits(80, 32));

    std::string out = one.substr(0, 4);
    unsigned int pending = 0, count = 0;
    auto put = [&](uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            pending = pending << 1 | static_cast<unsigned int>((v >> i) & 1u);
            if (++count == 8) {
                out.push_back(static_cast<char>(pending));
                pending = count = 0;
            }
        }
    };
    uint32_t combined = 0;
    for (uint32_t b = 0; b < blocks; ++b) {
        for (uint64_t at = 32; at < end; ++at) put(bit(at), 1);
        combined = (combined << 1 | combined >> 31) ^ blockCrc;
    }
    put(0x177245385090ull, 48);
    put(combined, 32);
    if (count > 0) put(0, static_cast<int>(8 - count));

    if (crc) {
        const uLong c = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
        uLong all = c;
        for (uint32_t b = 1; b < blocks; ++b) all = crc32_combine(all, c, static_cast<z_off_t>(blockZeros));
        *crc = static_cast<uint32_t>(blocks == 0 ? 0 : all);
    }
    return out;
}

} // namespace qentest
