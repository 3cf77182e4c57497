#pragma once

// ZIP images built byte by byte, independently of the writer: entries with
// their local headers and central records, plain or WinZip AES-256, whole or
// deflated in pieces, and any directories and end records after them.

#include "KWFxTestSupport.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kwfxtest {

inline void put64(std::string* out, uint64_t v) {
    put32(out, static_cast<uint32_t>(v & 0xffffffffu));
    put32(out, static_cast<uint32_t>(v >> 32));
}

inline uint32_t crcOf(const std::string& data) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

struct Pieces {
    std::string packed;
    std::vector<uint32_t> sizes; // the deflated size of each piece
};

// One raw deflate stream of size bytes, cut after every pieceSize of them
// by deflate(flush); the last piece ends the stream.
inline Pieces deflatePieces(const void* bytes, size_t size, size_t pieceSize, int flush) {
    const Bytef* data = static_cast<const Bytef*>(bytes);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Pieces result;
    std::string out(deflateBound(&z, size) + 64 * (size / pieceSize + 2), '\0');
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = static_cast<uInt>(out.size());
    for (size_t at = 0; at < size; at += pieceSize) {
        const size_t n = std::min(pieceSize, size - at);
        const bool last = at + n == size;
        const uLong before = z.total_out;
        z.next_in = const_cast<Bytef*>(data + at);
        z.avail_in = static_cast<uInt>(n);
        deflate(&z, last ? Z_FINISH : flush);
        result.sizes.push_back(static_cast<uint32_t>(z.total_out - before));
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    result.packed = out;
    return result;
}
inline Pieces deflatePieces(const std::string& data, size_t pieceSize, int flush) {
    return deflatePieces(data.data(), data.size(), pieceSize, flush);
}
inline Pieces deflatePieces(const std::vector<unsigned char>& data, size_t pieceSize, int flush) {
    return deflatePieces(data.data(), data.size(), pieceSize, flush);
}

// The private pieces field of the central directory: version 1, the piece
// size, the count, each piece's deflated size (another version: unknown).
inline std::string pieceField(uint32_t pieceSize, const std::vector<uint32_t>& sizes, int version = 1) {
    std::string d(1, static_cast<char>(version));
    put32(&d, pieceSize);
    put32(&d, static_cast<uint32_t>(sizes.size()));
    for (uint32_t s : sizes) put32(&d, s);
    std::string field;
    put16(&field, 0x6B51);
    put16(&field, static_cast<uint32_t>(d.size()));
    return field + d;
}

// WinZip AES-256 around the packed bytes: salt, password check, counter-mode
// ciphertext (little-endian counter from 1), 10 bytes of HMAC-SHA1 of the
// ciphertext.
inline std::string aesSeal(const std::string& packed, const std::string& password) {
    const unsigned char salt[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    unsigned char keys[66];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, 16, 1000, EVP_sha1(), 66, keys);
    std::string cipher = packed;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, keys, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (size_t at = 0; at < cipher.size(); at += 16) {
        unsigned char counter[16] = {}, stream[16];
        const uint64_t block = at / 16 + 1;
        for (int i = 0; i < 8; ++i) counter[i] = static_cast<unsigned char>(block >> (8 * i));
        int n = 0;
        EVP_EncryptUpdate(ctx, stream, &n, counter, 16);
        for (size_t i = 0; i < 16 && at + i < cipher.size(); ++i) cipher[at + i] ^= static_cast<char>(stream[i]);
    }
    EVP_CIPHER_CTX_free(ctx);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    HMAC(EVP_sha1(), keys + 32, 32, reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size(), mac,
         &macLength);
    return std::string(reinterpret_cast<const char*>(salt), 16) +
           std::string(reinterpret_cast<const char*>(keys + 64), 2) + cipher +
           std::string(reinterpret_cast<const char*>(mac), 10);
}

// One entry as the archive declares it.
struct Item {
    Item(const std::string& n, const std::string& d, int m = 8) : name(n), data(d), method(m) {}

    std::string name;
    std::string data;
    int method = 8; // 0 stored, 8 deflated
    std::string packed; // when set: the stored bytes (before encryption)
    std::string centralExtra; // besides the AES field
    std::string password; // WinZip AES-256 (AE-2) when set
    // What the local header says where it differs from the record.
    const char* localName = nullptr;
    uint16_t localFlags = 0; // or-ed in
    int64_t localCompressedSize = -1;
    int64_t localSize = -1;
    int64_t localCrc = -1;
    std::string localExtra; // after the AES field
    int localMethod = -1;
    int localVersion = -1;
    int localTime = -1; // MS-DOS
    bool localAesField = true;
    std::string descriptor; // behind the stored bytes
};

// A Zip64 extra field of the values given, in order.
inline std::string zip64Field(const std::vector<uint64_t>& values) {
    std::string field;
    put16(&field, 1);
    put16(&field, static_cast<uint32_t>(8 * values.size()));
    for (uint64_t v : values) put64(&field, v);
    return field;
}

// Local headers and bytes, then any directories and end records the row
// puts after them.
struct Zip {
    std::string bytes;

    // The entry's local header and bytes; its central record (its local
    // header where it was put) is returned.
    std::string add(const Item& e) {
        const std::string packed = !e.packed.empty() ? e.packed
                                   : e.method == 8   ? deflatePieces(e.data, e.data.size() + 1, Z_FINISH).packed
                                                     : e.data;
        const bool aes = !e.password.empty();
        const std::string stored = aes ? aesSeal(packed, e.password) : packed;
        std::string aesField;
        if (aes) {
            put16(&aesField, 0x9901);
            put16(&aesField, 7);
            put16(&aesField, 2);
            aesField += "AE";
            aesField.push_back(3);
            put16(&aesField, static_cast<uint32_t>(e.method));
        }
        const uint32_t crc = aes ? 0 : crcOf(e.data);
        const uint16_t flags = aes ? 1 : 0;
        const uint16_t method = aes ? 99 : static_cast<uint16_t>(e.method);
        const uint32_t version = aes ? 51 : 20;
        const uint32_t offset = static_cast<uint32_t>(bytes.size());
        const std::string localName = e.localName ? e.localName : e.name;
        const std::string localAes = e.localAesField ? aesField : std::string();
        put32(&bytes, 0x04034b50);
        put16(&bytes, e.localVersion >= 0 ? static_cast<uint32_t>(e.localVersion) : version);
        put16(&bytes, flags | e.localFlags);
        put16(&bytes, e.localMethod >= 0 ? static_cast<uint32_t>(e.localMethod) : method);
        put16(&bytes, e.localTime >= 0 ? static_cast<uint32_t>(e.localTime) : 0);
        put16(&bytes, 0x21);
        put32(&bytes, e.localCrc >= 0 ? static_cast<uint32_t>(e.localCrc) : crc);
        put32(&bytes, e.localCompressedSize >= 0 ? static_cast<uint32_t>(e.localCompressedSize)
                                                 : static_cast<uint32_t>(stored.size()));
        put32(&bytes, e.localSize >= 0 ? static_cast<uint32_t>(e.localSize) : static_cast<uint32_t>(e.data.size()));
        put16(&bytes, static_cast<uint32_t>(localName.size()));
        put16(&bytes, static_cast<uint32_t>(localAes.size() + e.localExtra.size()));
        bytes += localName + localAes + e.localExtra + stored + e.descriptor;

        const std::string extra = aesField + e.centralExtra;
        std::string record;
        put32(&record, 0x02014b50);
        put16(&record, version);
        put16(&record, version);
        put16(&record, flags);
        put16(&record, method);
        put16(&record, 0);
        put16(&record, 0x21);
        put32(&record, crc);
        put32(&record, static_cast<uint32_t>(stored.size()));
        put32(&record, static_cast<uint32_t>(e.data.size()));
        put16(&record, static_cast<uint32_t>(e.name.size()));
        put16(&record, static_cast<uint32_t>(extra.size()));
        put16(&record, 0);
        put16(&record, 0);
        put16(&record, 0);
        put32(&record, 0);
        put32(&record, offset);
        return record + e.name + extra;
    }

    // The records as a directory where the bytes end; its offset.
    uint64_t directory(const std::vector<std::string>& records) {
        const uint64_t at = bytes.size();
        for (const std::string& r : records) bytes += r;
        return at;
    }

    // The end record of the directory from offset to where the bytes end.
    void end(uint64_t offset, size_t count, const std::string& comment = std::string()) {
        endOf(count, bytes.size() - offset, offset, comment);
    }
    void endOf(size_t count, uint64_t size, uint64_t offset, const std::string& comment) {
        put32(&bytes, 0x06054b50);
        put32(&bytes, 0);
        put16(&bytes, static_cast<uint32_t>(count));
        put16(&bytes, static_cast<uint32_t>(count));
        put32(&bytes, static_cast<uint32_t>(size));
        put32(&bytes, static_cast<uint32_t>(offset));
        put16(&bytes, static_cast<uint32_t>(comment.size()));
        bytes += comment;
    }
    // The Zip64 end record and its locator.
    void end64(size_t count, uint64_t size, uint64_t offset) {
        const uint64_t at = bytes.size();
        put32(&bytes, 0x06064b50);
        put64(&bytes, 44);
        put16(&bytes, 45);
        put16(&bytes, 45);
        put32(&bytes, 0);
        put32(&bytes, 0);
        put64(&bytes, count);
        put64(&bytes, count);
        put64(&bytes, size);
        put64(&bytes, offset);
        put32(&bytes, 0x07064b50);
        put32(&bytes, 0);
        put64(&bytes, at);
        put32(&bytes, 1);
    }
};

inline std::string archiveOf(const std::vector<Item>& items) {
    Zip zip;
    std::vector<std::string> records;
    for (const Item& item : items) records.push_back(zip.add(item));
    const uint64_t at = zip.directory(records);
    zip.end(at, records.size());
    return zip.bytes;
}

} // namespace kwfxtest
