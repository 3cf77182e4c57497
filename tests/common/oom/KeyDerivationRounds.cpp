#include "KeyDerivationRounds.h"

#include <dlfcn.h>
#include <openssl/evp.h>

namespace {

thread_local int t_rounds = 0;
thread_local long t_pbkdf2 = -1; // allocations made so far in libzip's, or -1

using CopyFunction = int (*)(EVP_MD_CTX*, const EVP_MD_CTX*);
using Pbkdf2Function = int (*)(const char*, int, const unsigned char*, int, int, int, unsigned char*);
CopyFunction g_copy = nullptr;
Pbkdf2Function g_pbkdf2 = nullptr;

// OpenSSL's own, found before main: a look-up while allocations are counted
// would add its own.
__attribute__((constructor)) void findOpenSsl() {
    g_copy = reinterpret_cast<CopyFunction>(dlsym(RTLD_NEXT, "EVP_MD_CTX_copy_ex"));
    g_pbkdf2 = reinterpret_cast<Pbkdf2Function>(dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC_SHA1"));
}

} // namespace

namespace keyrounds {

bool watching() {
    return g_copy && g_pbkdf2;
}

bool inRounds() {
    if (t_rounds > 0) return true;
    return t_pbkdf2 >= 0 && t_pbkdf2++ >= kSetUp;
}

} // namespace keyrounds

// The two ways into key derivation's rounds, passed on to OpenSSL (looked
// up here too where a constructor of another file came first).
extern "C" {
extern char __executable_start[], etext[];

int EVP_MD_CTX_copy_ex(EVP_MD_CTX* out, const EVP_MD_CTX* in) {
    const char* caller = static_cast<const char*>(__builtin_return_address(0));
    const bool ours = caller >= __executable_start && caller < etext;
    if (!g_copy) findOpenSsl();
    if (!g_copy) return 0;
    t_rounds += ours;
    const int result = g_copy(out, in);
    t_rounds -= ours;
    return result;
}

int PKCS5_PBKDF2_HMAC_SHA1(const char* pass, int passlen, const unsigned char* salt, int saltlen, int iter, int keylen,
                           unsigned char* out) {
    if (!g_pbkdf2) findOpenSsl();
    if (!g_pbkdf2) return 0;
    const long outer = t_pbkdf2;
    t_pbkdf2 = 0;
    const int result = g_pbkdf2(pass, passlen, salt, saltlen, iter, keylen, out);
    t_pbkdf2 = outer;
    return result;
}
}
