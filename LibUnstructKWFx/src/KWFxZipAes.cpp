#include "KWFxZipArchive_p.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace kwfxzip {

// PBKDF2-HMAC-SHA1 over 1000 rounds. The HMAC's inner and outer digests
// take their padded key once and are copied for every round, where the
// library's own PBKDF2 sets up a whole HMAC each round: a key costs half as
// much, and every encrypted entry needs one.
bool AesKeys(const std::string& password, const unsigned char* salt, unsigned char keys[66]) {
    const EVP_MD* sha1 = EVP_sha1();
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
    ok = ok && inner && outer && round && EVP_DigestInit_ex(inner, sha1, nullptr) == 1 &&
         EVP_DigestUpdate(inner, pad, kBlock) == 1;
    for (size_t i = 0; i < kBlock; ++i) pad[i] = static_cast<unsigned char>(key[i] ^ 0x5c);
    ok = ok && EVP_DigestInit_ex(outer, sha1, nullptr) == 1 && EVP_DigestUpdate(outer, pad, kBlock) == 1;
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

namespace {

// AES in counter mode as WinZip has it (a 16-byte little-endian block counter
// from 1), with HMAC-SHA1 of the encrypted bytes taken on the way: in is
// crypted into out (they may be the same) chunk by chunk, each chunk
// hashed while it is still in the cache.
bool AesCounterMac(const unsigned char keys[66], const unsigned char* in, unsigned char* out, size_t size, bool sealing,
                   unsigned char mac[kAesMac]) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* macCtx = hmac ? EVP_MAC_CTX_new(hmac) : nullptr;
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    bool ok = ctx && macCtx && EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, keys, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_MAC_init(macCtx, keys + 32, 32, params) == 1;
    const size_t kBlocks = 4096;
    // The counter's upper eight bytes stay zero.
    std::vector<unsigned char> counters(kBlocks * 16, 0), stream(kBlocks * 16);
    uint64_t counter = 1;
    for (size_t done = 0; ok && done < size;) {
        const size_t n = std::min(size - done, kBlocks * 16);
        const size_t blocks = (n + 15) / 16;
        for (size_t b = 0; b < blocks; ++b, ++counter)
            for (int i = 0; i < 8; ++i) counters[16 * b + i] = static_cast<unsigned char>(counter >> (8 * i));
        int outLen = 0;
        ok = EVP_EncryptUpdate(ctx, stream.data(), &outLen, counters.data(), static_cast<int>(blocks * 16)) == 1;
        if (!ok) break;
        if (!sealing) ok = EVP_MAC_update(macCtx, in + done, n) == 1;
        for (size_t i = 0; i < n; ++i) out[done + i] = static_cast<unsigned char>(in[done + i] ^ stream[i]);
        if (sealing) ok = EVP_MAC_update(macCtx, out + done, n) == 1;
        done += n;
    }
    unsigned char full[EVP_MAX_MD_SIZE];
    size_t fullLen = 0;
    ok = ok && EVP_MAC_final(macCtx, full, &fullLen, sizeof(full)) == 1 && fullLen >= kAesMac;
    if (ok) std::memcpy(mac, full, kAesMac);
    EVP_MAC_CTX_free(macCtx);
    EVP_MAC_free(hmac);
    EVP_CIPHER_CTX_free(ctx);
    OPENSSL_cleanse(stream.data(), stream.size());
    OPENSSL_cleanse(full, sizeof(full));
    return ok;
}

} // namespace

// In place: frame holds the size plain bytes after room for the salt and the
// verifier, and room for the MAC after them (size + kAesOverhead bytes).
bool AesSeal(const std::string& password, unsigned char* frame, size_t size) {
    unsigned char keys[66];
    unsigned char* salt = frame;
    unsigned char* data = frame + kAesSalt + kAesVerifier;
    bool ok = RAND_bytes(salt, static_cast<int>(kAesSalt)) == 1 && AesKeys(password, salt, keys);
    if (ok) {
        std::memcpy(frame + kAesSalt, keys + 64, kAesVerifier);
        ok = AesCounterMac(keys, data, data, size, true, data + size);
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
    unsigned char mac[kAesMac];
    bool ok = AesKeys(password, sealed, keys) && CRYPTO_memcmp(keys + 64, sealed + kAesSalt, kAesVerifier) == 0 &&
              AesCounterMac(keys, data, out, n, false, mac) && CRYPTO_memcmp(mac, data + n, kAesMac) == 0;
    if (!ok && n > 0) OPENSSL_cleanse(out, n);
    OPENSSL_cleanse(keys, sizeof(keys));
    return ok;
}

AesSealStream::~AesSealStream() {
    EVP_MAC_CTX_free(m_mac);
    EVP_MAC_free(m_hmac);
    EVP_CIPHER_CTX_free(m_ctx);
    OPENSSL_cleanse(m_keys, sizeof(m_keys));
    OPENSSL_cleanse(m_stream, sizeof(m_stream));
}
// A fresh salt and the password verifier into header.
bool AesSealStream::Begin(const std::string& password, unsigned char header[kAesSalt + kAesVerifier]) {
    m_ctx = EVP_CIPHER_CTX_new();
    m_hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    m_mac = m_hmac ? EVP_MAC_CTX_new(m_hmac) : nullptr;
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (!m_ctx || !m_mac || RAND_bytes(header, static_cast<int>(kAesSalt)) != 1 || !AesKeys(password, header, m_keys))
        return false;
    std::memcpy(header + kAesSalt, m_keys + 64, kAesVerifier);
    return EVP_EncryptInit_ex(m_ctx, EVP_aes_256_ecb(), nullptr, m_keys, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_padding(m_ctx, 0) == 1 && EVP_MAC_init(m_mac, m_keys + 32, 32, params) == 1;
}

bool AesSealStream::Update(unsigned char* bytes, size_t size) {
    while (size > 0) {
        if (m_streamAt == m_streamEnd) {
            // The counter's upper eight bytes stay zero.
            unsigned char counters[sizeof(m_stream)] = {};
            const size_t blocks = std::min(sizeof(m_stream) / 16, (size + 15) / 16);
            for (size_t b = 0; b < blocks; ++b, ++m_counter)
                for (int i = 0; i < 8; ++i) counters[16 * b + i] = static_cast<unsigned char>(m_counter >> (8 * i));
            int outLen = 0;
            if (EVP_EncryptUpdate(m_ctx, m_stream, &outLen, counters, static_cast<int>(blocks * 16)) != 1) return false;
            m_streamAt = 0;
            m_streamEnd = blocks * 16;
        }
        const size_t n = std::min(size, m_streamEnd - m_streamAt);
        // Through locals: the bytes may alias any member, which would keep
        // the loop from being vectorised.
        const unsigned char* stream = m_stream + m_streamAt;
        unsigned char* out = bytes;
        for (size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(out[i] ^ stream[i]);
        if (EVP_MAC_update(m_mac, bytes, n) != 1) return false;
        m_streamAt += n;
        bytes += n;
        size -= n;
    }
    return true;
}

bool AesSealStream::Finish(unsigned char mac[kAesMac]) {
    unsigned char full[EVP_MAX_MD_SIZE];
    size_t fullLen = 0;
    const bool ok = EVP_MAC_final(m_mac, full, &fullLen, sizeof(full)) == 1 && fullLen >= kAesMac;
    if (ok) std::memcpy(mac, full, kAesMac);
    OPENSSL_cleanse(full, sizeof(full));
    return ok;
}

} // namespace kwfxzip
