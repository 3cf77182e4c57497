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
bool AesKeys(const std::string& password, const unsigned char* salt, unsigned char keys[66], int strength) {
    const CryptoSuite* crypto = Crypto();
    if (strength < 1 || strength > 3) return false;
    // The AES key, the MAC key and the verifier in a row.
    const size_t keyLength = AesKeyLength(strength), total = 2 * keyLength + kAesVerifier;
    unsigned char derived[66];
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
    for (unsigned block = 1; ok && (block - 1) * kDigest < total; ++block) {
        const unsigned char number[4] = {0, 0, 0, static_cast<unsigned char>(block)};
        hmac(salt, AesSaltLength(strength), number, sizeof(number));
        std::memcpy(sum, u, kDigest);
        for (int r = 1; ok && r < 1000; ++r) {
            hmac(u, kDigest, nullptr, 0);
            for (size_t i = 0; i < kDigest; ++i) sum[i] = static_cast<unsigned char>(sum[i] ^ u[i]);
        }
        const size_t at = (block - 1) * kDigest;
        std::memcpy(derived + at, sum, std::min(kDigest, total - at));
    }
    if (ok) {
        std::memset(keys, 0, 66);
        std::memcpy(keys, derived, keyLength);
        std::memcpy(keys + 32, derived + keyLength, keyLength);
        std::memcpy(keys + 64, derived + 2 * keyLength, kAesVerifier);
    }
    OPENSSL_cleanse(derived, sizeof(derived));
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
bool AesOpen(const std::string& password, const unsigned char* sealed, size_t size, unsigned char* out,
             bool* outOfMemory) {
    if (outOfMemory) *outOfMemory = false;
    if (size < kAesOverhead) return false;
    unsigned char keys[66];
    const size_t n = size - kAesOverhead;
    const unsigned char* data = sealed + kAesSalt + kAesVerifier;
    const bool derived = AesKeys(password, sealed, keys);
    bool ok = derived && CRYPTO_memcmp(keys + 64, sealed + kAesSalt, kAesVerifier) == 0;
    bool failed = !derived;
    if (ok) {
        AesCounter counter(keys);
        AesMac mac(keys + 32);
        const bool crypted = CryptWithMac(counter, mac, 0, data, out, n, false);
        ok = crypted && mac.Matches(data + n);
        // The counter fails only in OpenSSL's steps.
        failed = !crypted || mac.Failed();
    }
    if (outOfMemory) *outOfMemory = failed;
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
