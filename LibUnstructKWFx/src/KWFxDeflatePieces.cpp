#include "KWFxDeflatePieces.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstring>

namespace kwfxpieces {

namespace {

// Room left in an entry's extra fields for those others write next to ours
// (WinZip AES, Zip64).
const size_t kOtherFields = 64;
const size_t kStoredBlock = 65535;

void PutU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The bytes as stored blocks: what a piece becomes when it does not shrink.
size_t StoreBlocks(const unsigned char* in, size_t n, bool last, unsigned char* out, size_t capacity) {
    size_t written = 0;
    size_t done = 0;
    do {
        const size_t chunk = n - done < kStoredBlock ? n - done : kStoredBlock;
        if (written + 5 + chunk > capacity) return 0;
        unsigned char* p = out + written;
        p[0] = last && done + chunk == n ? 1 : 0;
        p[1] = static_cast<unsigned char>(chunk);
        p[2] = static_cast<unsigned char>(chunk >> 8);
        p[3] = static_cast<unsigned char>(~chunk);
        p[4] = static_cast<unsigned char>(~chunk >> 8);
        if (chunk > 0) std::memcpy(p + 5, in + done, chunk);
        written += 5 + chunk;
        done += chunk;
    } while (done < n);
    return written;
}

} // namespace

size_t PieceCount(uint64_t size) {
    return size == 0 ? 1 : static_cast<size_t>((size + kPieceSize - 1) / kPieceSize);
}

size_t FastDeflateBound(size_t n) {
    return n + n / 16 + 1024;
}

// igzip's level 2: on FEM arrays its output is some 7 % smaller than that of
// its level 1, at a tenth less speed.
size_t FastDeflater::Compress(const unsigned char* in, size_t n, bool last, unsigned char* out, size_t capacity) {
    // Tables left by an earlier call could still steer the matches: each
    // call starts from cleared ones, so the bytes depend on the input only.
    m_levelBuffer.assign(ISAL_DEF_LVL2_DEFAULT, 0);
    isal_zstream stream;
    std::memset(&stream, 0, sizeof(stream));
    isal_deflate_stateless_init(&stream);
    stream.level = 2;
    stream.level_buf = m_levelBuffer.data();
    stream.level_buf_size = static_cast<uint32_t>(m_levelBuffer.size());
    stream.next_in = const_cast<unsigned char*>(in);
    stream.avail_in = static_cast<uint32_t>(n);
    stream.next_out = out;
    stream.avail_out = static_cast<uint32_t>(capacity);
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = last ? NO_FLUSH : FULL_FLUSH;
    if (n <= kPieceSize && capacity <= UINT32_MAX && isal_deflate_stateless(&stream) == COMP_OK &&
        stream.avail_in == 0)
        return capacity - stream.avail_out;
    return StoreBlocks(in, n, last, out, capacity);
}

uint32_t Crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
    return static_cast<uint32_t>(crc32_combine(crcA, crcB, static_cast<z_off_t>(lengthB)));
}

std::vector<unsigned char> PiecesField(const std::vector<uint32_t>& deflatedSizes) {
    const size_t size = 9 + 4 * deflatedSizes.size();
    if (deflatedSizes.size() < 2 || 4 + size + kOtherFields > 65535) return std::vector<unsigned char>();
    std::vector<unsigned char> field(size);
    field[0] = kPiecesFieldVersion;
    PutU32(&field[1], static_cast<uint32_t>(kPieceSize));
    PutU32(&field[5], static_cast<uint32_t>(deflatedSizes.size()));
    for (size_t i = 0; i < deflatedSizes.size(); ++i) PutU32(&field[9 + 4 * i], deflatedSizes[i]);
    return field;
}

} // namespace kwfxpieces
