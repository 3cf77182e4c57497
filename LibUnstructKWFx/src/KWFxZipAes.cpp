#include "KWFxZipArchive_p.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace kwfxzip {

// PBKDF2-HMAC-SHA1 over 1000 rounds. The HMAC's inner and outer digests
// take their padded key once and are copied for every round, where the
// library's own PBKDF2 sets up a whole HMAC each round: a key costs half as
// much, and every encrypted entry needs one.
bool AesKeys(const std::string& password, const unsigned char* salt, unsigned char keys[66]) {
    const CryptoSuite* crypto = Crypto();
    if (!crypto) return false;
    const EVP_MD* sha1 = crypto->sha1;
    const size_t kBlock = 64, kDigest = 20;
    unsigned char key[kBlock] = {};
    unsigned int length = 0;
    bool ok = true;
    if (password.size() > kBlock)
        ok = EVP_Digest(password.data(), password.size(), key, &length, sha1, nullptr) == 1;
    else
        std::memcpy(key, password.data(), password.size());
    unsigned char pad[kBlock];
    EVP_MD_CTX* inner = EVP_MD_CTX_new();
    EVP_MD_CTX* outer = EVP_MD_CTX_new();
    EVP_MD_CTX* round = EVP_MD_CTX_new();
    for (size_t i = 0; i < kBlock; ++i) pad[i] = static_cast<unsigned char>(key[i] ^ 0x36);
    ok = ok && inner && outer && round && EVP_DigestInit_ex2(inner, sha1, nullptr) == 1 &&
         EVP_DigestUpdate(inner, pad, kBlock) == 1;
    for (size_t i = 0; i < kBlock; ++i) pad[i] = static_cast<unsigned char>(key[i] ^ 0x5c);
    ok = ok && EVP_DigestInit_ex2(outer, sha1, nullptr) == 1 && EVP_DigestUpdate(outer, pad, kBlock) == 1;
    // One HMAC of the previous round's digest (or, in the first round, of
    // the salt and the block's number).
    unsigned char u[kDigest], sum[kDigest];
    const auto hmac = [&](const unsigned char* a, size_t aSize, const unsigned char* b, size_t bSize) {
        ok = ok && EVP_MD_CTX_copy_ex(round, inner) == 1 && EVP_DigestUpdate(round, a, aSize) == 1 &&
             (bSize == 0 || EVP_DigestUpdate(round, b, bSize) == 1) && EVP_DigestFinal_ex(round, u, &length) == 1 &&
             EVP_MD_CTX_copy_ex(round, outer) == 1 && EVP_DigestUpdate(round, u, kDigest) == 1 &&
             EVP_DigestFinal_ex(round, u, &length) == 1;
    };
    for (unsigned block = 1; ok && (block - 1) * kDigest < 66; ++block) {
        const unsigned char number[4] = {0, 0, 0, static_cast<unsigned char>(block)};
        hmac(salt, kAesSalt, number, sizeof(number));
        std::memcpy(sum, u, kDigest);
        for (int r = 1; ok && r < 1000; ++r) {
            hmac(u, kDigest, nullptr, 0);
            for (size_t i = 0; i < kDigest; ++i) sum[i] = static_cast<unsigned char>(sum[i] ^ u[i]);
        }
        const size_t at = (block - 1) * kDigest;
        std::memcpy(keys + at, sum, std::min(kDigest, 66 - at));
    }
    EVP_MD_CTX_free(round);
    EVP_MD_CTX_free(outer);
    EVP_MD_CTX_free(inner);
    OPENSSL_cleanse(key, sizeof(key));
    OPENSSL_cleanse(pad, sizeof(pad));
    OPENSSL_cleanse(u, sizeof(u));
    OPENSSL_cleanse(sum, sizeof(sum));
    return ok;
}

// In place: frame holds the size plain bytes after room for the salt and the
// verifier, and room for the MAC after them (size + kAesOverhead bytes).
bool AesSeal(const std::string& password, unsigned char* frame, size_t size) {
    unsigned char keys[66];
    unsigned char* salt = frame;
    unsigned char* data = frame + kAesSalt + kAesVerifier;
    // Nothing of OpenSSL before what the set-up kept is known to be there.
    bool ok = Crypto() && RAND_bytes(salt, static_cast<int>(kAesSalt)) == 1 && AesKeys(password, salt, keys);
    if (ok) {
        std::memcpy(frame + kAesSalt, keys + 64, kAesVerifier);
        AesCounter counter(keys);
        AesMac mac(keys + 32);
        ok = CryptWithMac(counter, mac, 0, data, data, size, true) && mac.Final(data + size);
    }
    OPENSSL_cleanse(keys, sizeof(keys));
    return ok;
}

// sealed (size bytes) -> out (size - kAesOverhead bytes), checked by its MAC;
// nothing of the bytes is left in out when the check fails.
bool AesOpen(const std::string& password, const unsigned char* sealed, size_t size, unsigned char* out) {
    if (size < kAesOverhead) return false;
    unsigned char keys[66];
    const size_t n = size - kAesOverhead;
    const unsigned char* data = sealed + kAesSalt + kAesVerifier;
    bool ok = AesKeys(password, sealed, keys) && CRYPTO_memcmp(keys + 64, sealed + kAesSalt, kAesVerifier) == 0;
    if (ok) {
        AesCounter counter(keys);
        AesMac mac(keys + 32);
        ok = CryptWithMac(counter, mac, 0, data, out, n, false) && mac.Matches(data + n);
    }
    if (!ok && n > 0) OPENSSL_cleanse(out, n);
    OPENSSL_cleanse(keys, sizeof(keys));
    return ok;
}

AesSealStream::~AesSealStream() {
    OPENSSL_cleanse(m_keys, sizeof(m_keys));
}

// A fresh salt and the password verifier into header.
bool AesSealStream::Begin(const std::string& password, unsigned char header[kAesSalt + kAesVerifier]) {
    if (!Crypto() || RAND_bytes(header, static_cast<int>(kAesSalt)) != 1 || !AesKeys(password, header, m_keys))
        return false;
    std::memcpy(header + kAesSalt, m_keys + 64, kAesVerifier);
    m_counter.reset(new AesCounter(m_keys));
    m_mac.reset(new AesMac(m_keys + 32));
    m_offset = 0;
    return true;
}

bool AesSealStream::Update(unsigned char* bytes, size_t size) {
    if (!m_counter || !CryptWithMac(*m_counter, *m_mac, m_offset, bytes, bytes, size, true)) return false;
    m_offset += size;
    return true;
}

bool AesSealStream::Finish(unsigned char mac[kAesMac]) {
    return m_mac && m_mac->Final(mac);
}

} // namespace kwfxzip

namespace kwfxzip {

namespace {

// The data of an extra field in [extra, extra + length): its offset there,
// or SIZE_MAX.
size_t FindField(const unsigned char* extra, size_t length, uint32_t id, size_t* fieldLength) {
    for (size_t at = 0; at + 4 <= length;) {
        const size_t n = Get16(extra + at + 2);
        if (at + 4 + n > length) break;
        if (Get16(extra + at) == id) {
            *fieldLength = n;
            return at + 4;
        }
        at += 4 + n;
    }
    return SIZE_MAX;
}

} // namespace

// libzip marks every WinZip AES entry AE-2 and keeps the CRC from 20 bytes on,
// although AE-2 means "no CRC": such entries become AE-1, as the archive's
// own writer leaves them. The field keeps its length, so nothing moves.
bool MarkAesCrcEntries(const std::function<bool(uint64_t, unsigned char*, size_t)>& read,
                       const std::function<bool(uint64_t, const unsigned char*, size_t)>& write, uint64_t fileSize) {
    // The end record: the last one whose comment ends at the end.
    const size_t tailSize = static_cast<size_t>(std::min<uint64_t>(fileSize, 22 + 0xFFFF));
    std::vector<unsigned char> tail(tailSize);
    const uint64_t tailStart = fileSize - tailSize;
    if (tailSize < 22 || !read(tailStart, tail.data(), tailSize)) return false;
    size_t end = SIZE_MAX;
    for (size_t at = tailSize - 22 + 1; at-- > 0;)
        if (Get32(&tail[at]) == kEndSignature && at + 22 + Get16(&tail[at + 20]) == tailSize) {
            end = at;
            break;
        }
    if (end == SIZE_MAX) return false;
    uint64_t count = Get16(&tail[end + 10]);
    uint64_t directorySize = Get32(&tail[end + 12]);
    uint64_t directoryStart = Get32(&tail[end + 16]);
    const uint64_t endOffset = tailStart + end;
    if (endOffset >= 20) {
        unsigned char locator[20];
        if (!read(endOffset - 20, locator, sizeof(locator))) return false;
        if (Get32(locator) == kLocator64Signature) {
            unsigned char end64[56];
            const uint64_t at = Get64(locator + 8);
            if (at > fileSize || fileSize - at < sizeof(end64) || !read(at, end64, sizeof(end64)) ||
                Get32(end64) != kEnd64Signature)
                return false;
            count = Get64(end64 + 32);
            directorySize = Get64(end64 + 40);
            directoryStart = Get64(end64 + 48);
        }
    }
    if (directoryStart > fileSize || directorySize > fileSize - directoryStart) return false;
    std::vector<unsigned char> directory(static_cast<size_t>(directorySize));
    if (!read(directoryStart, directory.data(), directory.size())) return false;

    const unsigned char kAe1[2] = {1, 0};
    size_t at = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (at + 46 > directory.size() || Get32(&directory[at]) != kCentralSignature) return false;
        const unsigned char* record = &directory[at];
        const size_t nameLength = Get16(record + 28), extraLength = Get16(record + 30);
        const size_t recordSize = 46 + nameLength + extraLength + Get16(record + 32);
        if (recordSize > directory.size() - at) return false;
        const unsigned char* extra = record + 46 + nameLength;
        size_t aesLength = 0, zip64Length = 0;
        const size_t aes = FindField(extra, extraLength, kAesFieldId, &aesLength);
        const uint32_t crc = Get32(record + 16);
        if (Get16(record + 10) == 99 && aes != SIZE_MAX && aesLength >= 7 && Get16(extra + aes) == 2 && crc != 0) {
            // Sizes and the offset that do not fit are in the Zip64 field, in
            // this order.
            uint64_t size = Get32(record + 24), localOffset = Get32(record + 42);
            const size_t zip64 = FindField(extra, extraLength, kZip64FieldId, &zip64Length);
            size_t next = 0;
            const auto wide = [&](uint64_t* value) {
                if (*value != kMax32) return true;
                if (zip64 == SIZE_MAX || next + 8 > zip64Length) return false;
                *value = Get64(extra + zip64 + next);
                next += 8;
                return true;
            };
            uint64_t compressedSize = Get32(record + 20);
            if (!wide(&size) || !wide(&compressedSize) || !wide(&localOffset)) return false;
            if (size >= 20) {
                unsigned char local[30];
                if (localOffset > fileSize || fileSize - localOffset < sizeof(local) ||
                    !read(localOffset, local, sizeof(local)) || Get32(local) != kLocalSignature)
                    return false;
                const size_t localName = Get16(local + 26), localExtraLength = Get16(local + 28);
                std::vector<unsigned char> localExtra(localExtraLength);
                const uint64_t localExtraAt = localOffset + 30 + localName;
                if (localExtraAt + localExtraLength > fileSize ||
                    !read(localExtraAt, localExtra.data(), localExtra.size()))
                    return false;
                size_t localAesLength = 0;
                const size_t localAes =
                    FindField(localExtra.data(), localExtra.size(), kAesFieldId, &localAesLength);
                // A local header that does not say the same is left as it is.
                const uint64_t centralAt = directoryStart + at + 46 + nameLength + aes;
                if (localAes != SIZE_MAX && localAesLength >= 7 && Get16(&localExtra[localAes]) == 2 &&
                    Get32(local + 14) == crc &&
                    (!write(localExtraAt + localAes, kAe1, 2) || !write(centralAt, kAe1, 2)))
                    return false;
            }
        }
        at += recordSize;
    }
    return true;
}

} // namespace kwfxzip
