#include "KeyDerivationRounds.h"

#include <dlfcn.h>
#include <openssl/evp.h>

namespace {

thread_local int t_rounds = 0;

using CopyFunction = int (*)(EVP_MD_CTX*, const EVP_MD_CTX*);
CopyFunction g_copy = nullptr;

// OpenSSL's own, found before main: a look-up while allocations are counted
// would add its own.
__attribute__((constructor)) void findOpenSsl() {
    g_copy = reinterpret_cast<CopyFunction>(dlsym(RTLD_NEXT, "EVP_MD_CTX_copy_ex"));
}

} // namespace

namespace keyrounds {

bool watching() {
    return g_copy != nullptr;
}

bool inRounds() {
    return t_rounds > 0;
}

} // namespace keyrounds

// The way into key derivation's rounds, passed on to OpenSSL (looked up
// here too where a constructor of another file came first).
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
}
