#include "KWFxZipCrypto.h"

#include "KWFxZipArchive_p.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace kwfxzip {

namespace {

std::mutex g_setUpMutex;
CryptoSuite g_suite;
// g_suite once it is complete; never changed after.
std::atomic<const CryptoSuite*> g_kept{nullptr};

void Free(CryptoSuite& suite) {
    EVP_MD_free(suite.sha1);
    EVP_CIPHER_free(suite.aes256Ecb);
    EVP_CIPHER_free(suite.aes256Ctr);
    EVP_MAC_free(suite.hmac);
    EVP_KDF_free(suite.pbkdf2);
    suite = CryptoSuite();
}

// One PBKDF2-HMAC-SHA1 key of one round: the first use of the KDF, the MAC
// and the digest looked up by name inside them, as libzip's key derivation
// and our MAC do.
bool DeriveOnce(EVP_KDF* pbkdf2) {
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(pbkdf2);
    if (!ctx) return false;
    char digest[] = "SHA1";
    unsigned char password[1] = {0}, salt[kAesSalt] = {}, key[32];
    unsigned int rounds = 1;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, password, 1),
                                 OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt, sizeof(salt)),
                                 OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &rounds), OSSL_PARAM_construct_end()};
    const bool ok = EVP_KDF_derive(ctx, key, sizeof(key), params) == 1;
    EVP_KDF_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof(key));
    return ok;
}

// What was kept goes with the library (unloaded, or the process ending):
// registered after OpenSSL's own clean-up, so it runs before that.
void ReleaseCrypto() {
    std::lock_guard<std::mutex> lock(g_setUpMutex);
    g_kept.store(nullptr, std::memory_order_release);
    Free(g_suite);
}

} // namespace

bool SetUpCrypto() {
    if (g_kept.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(g_setUpMutex);
    if (g_kept.load(std::memory_order_relaxed)) return true;
    CryptoSuite suite;
    unsigned char random[16];
    // OpenSSL's default context is made once: when memory ran out in that,
    // it stays unusable (its locks null) and any fetch from it would crash.
    const bool ok = OPENSSL_init_crypto(0, nullptr) == 1 && OSSL_LIB_CTX_get0_global_default() &&
                    (suite.sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr)) &&
                    (suite.aes256Ecb = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)) &&
                    (suite.aes256Ctr = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr)) &&
                    (suite.hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr)) &&
                    (suite.pbkdf2 = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr)) && DeriveOnce(suite.pbkdf2) &&
                    // The random generator sets itself up on its first use.
                    RAND_bytes(random, sizeof(random)) == 1;
    OPENSSL_cleanse(random, sizeof(random));
    if (!ok) {
        Free(suite);
        ERR_clear_error();
        return false;
    }
    g_suite = suite;
    g_kept.store(&g_suite, std::memory_order_release);
    static bool s_releaseRegistered = false;
    if (!s_releaseRegistered) s_releaseRegistered = std::atexit(ReleaseCrypto) == 0;
    return true;
}

const CryptoSuite* Crypto() {
    const CryptoSuite* kept = g_kept.load(std::memory_order_acquire);
    if (kept || !SetUpCrypto()) return kept;
    return g_kept.load(std::memory_order_acquire);
}

} // namespace kwfxzip
