#include "AllocFailureInjector.h"
#include "KeyDerivationRounds.h"

#include <openssl/crypto.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> g_armed{false};
std::atomic<int> g_mode{allocfail::COUNT};
std::atomic<long> g_failAt{0};
std::atomic<long> g_seen{0};
std::atomic<bool> g_failed{false};
std::atomic<bool> g_failedOpenSsl{false};
bool g_openssl = false;
std::atomic<int> g_threads{allocfail::ALL_THREADS};
pthread_t g_armer;

// The first and last allocation of each stretch (0: none yet).
std::atomic<long> g_sslFirst{0}, g_sslLast{0};
std::atomic<long> g_roundsFirst{0}, g_roundsLast{0};

// Worker threads allocate side by side: the last one counted may come
// before another thread's.
void raiseTo(std::atomic<long>& at, long n) {
    for (long now = at.load(std::memory_order_relaxed);
         now < n && !at.compare_exchange_weak(now, n, std::memory_order_relaxed);) {
    }
}

void note(std::atomic<long>& first, std::atomic<long>& last, long n) {
    long none = 0;
    first.compare_exchange_strong(none, n, std::memory_order_relaxed);
    raiseTo(last, n);
}

bool fails(bool openSsl = false) {
    if (!g_armed.load(std::memory_order_relaxed)) return false;
    switch (g_threads.load(std::memory_order_acquire)) {
    case allocfail::OTHER_THREADS:
        if (pthread_equal(pthread_self(), g_armer)) return false;
        break;
    case allocfail::ARMING_THREAD:
        if (!pthread_equal(pthread_self(), g_armer)) return false;
        break;
    default:
        break;
    }
    const long n = g_seen.fetch_add(1, std::memory_order_relaxed) + 1;
    if (openSsl) note(g_sslFirst, g_sslLast, n);
    if (keyrounds::inRounds()) note(g_roundsFirst, g_roundsLast, n);
    const int mode = g_mode.load(std::memory_order_relaxed);
    const long at = g_failAt.load(std::memory_order_relaxed);
    const bool fail = (mode == allocfail::ONCE && n == at) || (mode == allocfail::FROM && n >= at);
    if (fail) g_failed.store(true, std::memory_order_relaxed);
    return fail;
}

// QEN_OOM_SLOW="first,others" (µs) makes every operator new wait that long
// in the process's first thread and in the others: the workers then still
// compress while the caller goes on, and a verdict that depends on which
// thread takes the n-th allocation fails nearly every run. Only new: the
// OpenSSL hooks and malloc itself are not slowed (a program whose own
// malloc feeds new would slow new twice).
long g_slowFirstNs = 0, g_slowOthersNs = 0;

__attribute__((constructor)) void readSlow() {
    if (const char* slow = std::getenv("QEN_OOM_SLOW")) {
        char* end = nullptr;
        g_slowFirstNs = std::strtol(slow, &end, 10) * 1000;
        if (end && *end == ',') g_slowOthersNs = std::strtol(end + 1, nullptr, 10) * 1000;
    }
}

// Sleeps: the thread gives its core up and the others run ahead (a spin of
// the same length does not show the fault on an idle machine).
void slowDown() {
    const timespec wait = {0, gettid() == getpid() ? g_slowFirstNs : g_slowOthersNs};
    nanosleep(&wait, nullptr);
}

void* allocate(size_t size, size_t alignment) {
    if (g_slowFirstNs || g_slowOthersNs) slowDown();
    if (fails()) return nullptr;
    if (size == 0) size = 1;
    if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* allocateOrThrow(size_t size, size_t alignment = 0) {
    void* p = allocate(size, alignment);
    if (!p) throw std::bad_alloc();
    return p;
}

bool sslFails() {
    if (!fails(true)) return false;
    g_failedOpenSsl.store(true, std::memory_order_relaxed);
    return true;
}

void* sslMalloc(size_t size, const char*, int) {
    return sslFails() ? nullptr : std::malloc(size);
}
void* sslRealloc(void* p, size_t size, const char*, int) {
    return sslFails() ? nullptr : std::realloc(p, size);
}
void sslFree(void* p, const char*, int) {
    std::free(p);
}

// Before main, so before OpenSSL's first allocation.
__attribute__((constructor)) void hookOpenSsl() {
    g_openssl = CRYPTO_set_mem_functions(sslMalloc, sslRealloc, sslFree) == 1;
}

} // namespace

namespace allocfail {

Scope::Scope(Mode mode, long n, Threads threads) {
    g_armed = false;
    g_armer = pthread_self();
    g_threads.store(threads, std::memory_order_release);
    g_mode = mode;
    g_failAt = n;
    g_seen = 0;
    g_failed = false;
    g_failedOpenSsl = false;
    g_sslFirst = g_sslLast = 0;
    g_roundsFirst = g_roundsLast = 0;
    g_armed = true;
}

Scope::~Scope() {
    g_armed = false;
}

long count() {
    return g_seen.load();
}

bool failed() {
    return g_failed.load();
}

bool failedInOpenSsl() {
    return g_failedOpenSsl.load();
}

bool reachesOpenSsl() {
    return g_openssl;
}

Stretch openSsl() {
    return Stretch{g_sslFirst.load(), g_sslLast.load()};
}

Stretch keyDerivationRounds() {
    return Stretch{g_roundsFirst.load(), g_roundsLast.load()};
}

bool watchesKeyDerivation() {
    return keyrounds::watching();
}

} // namespace allocfail

void* operator new(size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](size_t size) {
    return allocateOrThrow(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return allocate(size, 0);
}
void* operator new(size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return allocateOrThrow(size, static_cast<size_t>(alignment));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<size_t>(alignment));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate(size, static_cast<size_t>(alignment));
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
