/* Preloaded into an allocation-failure test program, malloc waits before it
 * allocates: 20 µs in worker threads, 100 µs in the process's first thread.
 * The workers then still compress while the caller goes on, and a test
 * whose verdict depends on which thread takes the n-th allocation fails
 * nearly every run. Test-only: never linked into the libraries.
 *
 *   LD_PRELOAD=tests/libqen_slow_malloc.so taskset -c 0,1 tests/test_alloc_failures
 *
 * QEN_SLOW_MALLOC="first,workers" sets the waits in µs. A sanitized program
 * cannot take it (its runtime's malloc must come first): there the
 * injector's QEN_OOM_SLOW slows its allocations the same way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);

static void* (*next_malloc)(size_t);
static long first_wait_ns = 100000, worker_wait_ns = 20000;
static __thread int resolving;

__attribute__((constructor)) static void slow_malloc_init(void) {
    const char* waits = getenv("QEN_SLOW_MALLOC");
    if (waits) {
        char* end = NULL;
        first_wait_ns = strtol(waits, &end, 10) * 1000;
        if (end && *end == ',') worker_wait_ns = strtol(end + 1, NULL, 10) * 1000;
    }
}

/* Sleeps: the thread gives its core up, as one that waits on memory does,
 * and the other threads run ahead (a spin of the same length does not
 * show the fault on an idle machine). */
static void wait_ns(long ns) {
    struct timespec wait = {0, ns};
    nanosleep(&wait, NULL);
}

/* Exported: the libraries' calls reach only an exported malloc. */
__attribute__((visibility("default"))) void* malloc(size_t size) {
    if (resolving) return __libc_malloc(size);
    if (!next_malloc) {
        /* Before the libraries' constructors: resolved on first use. */
        resolving = 1;
        next_malloc = (void* (*)(size_t))dlsym(RTLD_NEXT, "malloc");
        resolving = 0;
        if (!next_malloc) return __libc_malloc(size);
    }
    wait_ns(gettid() == getpid() ? first_wait_ns : worker_wait_ns);
    return next_malloc(size);
}
