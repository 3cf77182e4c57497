#pragma once

// The fast deflate engine of compression level 1 (ISA-L's igzip) and the
// pieces a large entry is cut into for it: each piece is deflated on its own,
// every piece but the last ending in a full flush (byte-aligned, no history
// reaching back), so the pieces joined in order are the entry's one deflate
// stream and any thread may compress any piece. The piece size is fixed, so
// the bytes never depend on the number of threads.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kwfxpieces {

// Uncompressed bytes per piece (the last one may be shorter).
const size_t kPieceSize = 1u << 20;

// The private extra field that lists an entry's pieces, in the central
// directory only: u8 version (1), u32 piece size, u32 piece count, then the
// deflated size of each piece, all little-endian.
const uint16_t kPiecesFieldId = 0x6B51;
const unsigned char kPiecesFieldVersion = 1;

// Pieces of an entry of size bytes (1 for an empty one).
size_t PieceCount(uint64_t size);

// Room the output of FastDeflater::Compress needs for n input bytes.
size_t FastDeflateBound(size_t n);

// igzip; one per thread (it owns its working memory).
class FastDeflater {
public:
    // Deflates in (n bytes) into out (capacity bytes, at least
    // FastDeflateBound(n)): a final block when last, else blocks ending in a
    // full flush. The size written, 0 on failure.
    size_t Compress(const unsigned char* in, size_t n, bool last, unsigned char* out, size_t capacity);

private:
    std::vector<unsigned char> m_levelBuffer;
};

// The CRC-32 of a followed by b, from their CRCs and the length of b.
uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

// The data of the pieces field; empty when it would not fit in an extra
// field next to the others an entry may carry.
std::vector<unsigned char> PiecesField(const std::vector<uint32_t>& deflatedSizes);

} // namespace kwfxpieces
