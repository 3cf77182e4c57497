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
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace kwfxzip {

namespace {

std::mutex g_setUpMutex;
CryptoSuite g_suite;
// g_suite once it is complete, until it is released.
std::atomic<const CryptoSuite*> g_kept{nullptr};
// Set once the set-up found OpenSSL lacking something; never changed after.
std::atomic<const char*> g_missing{nullptr};
char g_missingText[160];
// Whether a set-up ran out of memory before: OpenSSL may since say an
// algorithm it has is unsupported (a registration it left half made).
bool g_memoryBefore = false;
// Archives alive, and whether the library has ended: what was kept goes
// when both say nothing can use it any more.
std::atomic<long> g_uses{0};
bool g_ended = false;

void Free(CryptoSuite& suite) {
    EVP_MD_free(suite.sha1);
    EVP_CIPHER_free(suite.aes256Ecb);
    EVP_CIPHER_free(suite.aes256Ctr);
    EVP_MAC_free(suite.hmac);
    EVP_KDF_free(suite.pbkdf2);
    suite = CryptoSuite();
}

// False once OpenSSL's own clean-up has run (its exit handler, where
// another part of the program set it up first): what was kept is then
// unusable.
bool OpenSslRunning() {
    return OPENSSL_init_crypto(0, nullptr) == 1;
}

// Whether the failure just seen may come from memory running out: OpenSSL's
// error queue says so, or is empty (it could not even record the error),
// or memory is still short. The queue is emptied.
bool MemoryShort() {
    bool any = false, memory = false;
    for (unsigned long error; (error = ERR_get_error()) != 0;) {
        any = true;
        if (ERR_GET_REASON(error) == ERR_R_MALLOC_FAILURE) memory = true;
    }
    void* probe = OPENSSL_malloc(256);
    OPENSSL_free(probe);
    return memory || !any || !probe;
}

// One PBKDF2-HMAC-SHA1 key: the first use of the KDF, the MAC and the
// digest looked up by name inside them, as libzip's key derivation and our
// MAC do. Within what OpenSSL's FIPS provider accepts (1000 rounds, a
// 16-byte salt, 8 bytes of password, a key of 256 bits), so that a host
// restricted to it is not taken for one lacking PBKDF2.
bool DeriveOnce(EVP_KDF* pbkdf2) {
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(pbkdf2);
    if (!ctx) return false;
    char digest[] = "SHA1";
    unsigned char password[8] = {'p', 'a', 's', 's', 'w', 'o', 'r', 'd'}, salt[kAesSalt] = {}, key[32];
    unsigned int rounds = 1000;
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, password, sizeof(password)),
                                 OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, salt, sizeof(salt)),
                                 OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &rounds), OSSL_PARAM_construct_end()};
    const bool ok = EVP_KDF_derive(ctx, key, sizeof(key), params) == 1;
    EVP_KDF_CTX_free(ctx);
    OPENSSL_cleanse(key, sizeof(key));
    return ok;
}

// Lets go of what was kept once the library has ended and no archive is
// left (never into an OpenSSL that has cleaned up already).
void ReleaseWhenUnused() {
    std::lock_guard<std::mutex> lock(g_setUpMutex);
    if (!g_ended || g_uses.load(std::memory_order_acquire) != 0) return;
    if (g_kept.exchange(nullptr, std::memory_order_acq_rel) && OpenSslRunning()) Free(g_suite);
}

// The library's end: unloaded, or the process ending. Made when the library
// is loaded, so it ends after any archive of static storage in the
// programs that link it.
struct LibraryEnd {
    ~LibraryEnd() {
        {
            std::lock_guard<std::mutex> lock(g_setUpMutex);
            g_ended = true;
        }
        ReleaseWhenUnused();
    }
} g_libraryEnd;

} // namespace

bool SetUpCrypto() {
    if (g_kept.load(std::memory_order_acquire) || g_missing.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(g_setUpMutex);
    if (g_kept.load(std::memory_order_relaxed) || g_missing.load(std::memory_order_relaxed)) return true;
    if (g_ended) return false;
    // Where this is OpenSSL's first set-up, it registers no exit handler:
    // its clean-up would otherwise run before the release of an archive
    // made before it (one of static storage) and leave that archive's
    // encryption to a cleaned-up OpenSSL. OpenSSL's default context is made
    // once: when memory ran out in that, it stays unusable (its locks null)
    // and any fetch from it would crash.
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) != 1 || !OSSL_LIB_CTX_get0_global_default()) {
        ERR_clear_error();
        g_memoryBefore = true;
        return false;
    }
    ERR_clear_error();
    CryptoSuite suite;
    std::string lacks;
    bool memory = false;
    // A failed step is memory running out when OpenSSL or the memory left
    // says so, which ends the set-up. Else it is tried once more (a failure
    // deep inside OpenSSL may go unsaid), and what fails again is something
    // OpenSSL lacks, noted while the rest is still probed; unless memory ran
    // out in an earlier set-up, after which OpenSSL may call an algorithm it
    // has unsupported (a registration it left half made): then it is
    // OpenSSL left unusable.
    const auto step = [&](auto attempt, const char* what) {
        if (memory || attempt()) return;
        if (MemoryShort()) {
            memory = true;
            return;
        }
        if (attempt()) return;
        if (MemoryShort() || g_memoryBefore) {
            memory = true;
            return;
        }
        try {
            lacks += lacks.empty() ? what : (std::string(", ") + what);
        } catch (const std::bad_alloc&) {
            memory = true;
        }
    };
    step([&] { return (suite.sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr)) != nullptr; }, "SHA1");
    step([&] { return (suite.aes256Ecb = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)) != nullptr; },
         "AES-256-ECB");
    step([&] { return (suite.aes256Ctr = EVP_CIPHER_fetch(nullptr, "AES-256-CTR", nullptr)) != nullptr; },
         "AES-256-CTR");
    step([&] { return (suite.hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr)) != nullptr; }, "HMAC");
    step([&] { return (suite.pbkdf2 = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr)) != nullptr; }, "PBKDF2");
    if (suite.sha1 && suite.hmac && suite.pbkdf2)
        step([&] { return DeriveOnce(suite.pbkdf2); }, "PBKDF2 with HMAC-SHA1");
    // The random generator sets itself up on its first use.
    unsigned char random[16];
    step([&] { return RAND_bytes(random, sizeof(random)) == 1; }, "a random generator");
    OPENSSL_cleanse(random, sizeof(random));
    ERR_clear_error();
    if (memory || !lacks.empty()) Free(suite);
    if (memory) {
        g_memoryBefore = true;
        return false;
    }
    if (!lacks.empty()) {
        std::snprintf(g_missingText, sizeof(g_missingText), "OpenSSL lacks %s", lacks.c_str());
        g_missing.store(g_missingText, std::memory_order_release);
        return true;
    }
    g_suite = suite;
    g_kept.store(&g_suite, std::memory_order_release);
    return true;
}

const char* CryptoMissing() {
    return g_missing.load(std::memory_order_acquire);
}

const CryptoSuite* Crypto() {
    const CryptoSuite* kept = g_kept.load(std::memory_order_acquire);
    if (!kept) {
        if (g_missing.load(std::memory_order_acquire) || !SetUpCrypto()) return nullptr;
        kept = g_kept.load(std::memory_order_acquire);
    }
    return kept && OpenSslRunning() ? kept : nullptr;
}

bool CryptoReady() {
    return Crypto() != nullptr;
}

const char* CryptoUnavailable() {
    const char* missing = CryptoMissing();
    return missing ? missing : "OpenSSL could not be set up or has been cleaned up";
}

CryptoUse::CryptoUse() noexcept {
    g_uses.fetch_add(1, std::memory_order_acq_rel);
}

CryptoUse::~CryptoUse() {
    if (g_uses.fetch_sub(1, std::memory_order_acq_rel) == 1) ReleaseWhenUnused();
}

} // namespace kwfxzip
