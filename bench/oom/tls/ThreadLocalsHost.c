/*
 * Memory running out on a thread's first use of the libraries' and
 * libstdc++'s thread-local storage, with the libraries loaded at run time
 * (as a Python process loads them): the call fails or succeeds, and the
 * process never ends in the C library's "cannot allocate memory for
 * thread-local data".
 *
 * A C program, so that libstdc++ comes only with the libraries. It stands
 * in for the C library's allocation functions, so that every allocation
 * (the dynamic linker's among them) fails from the n-th on while armed, and
 * runs each check in a child process:
 *   - a new thread's first exception (a File that cannot be made);
 *   - a new thread's first call into the archive layer (a close);
 *   - a close that writes a case, memory exhausted from each of its
 *     allocations on in turn (the archive's worker threads start there);
 *   - the first JPEG encode (a close writing a snapshot) and decode (a
 *     case's snapshot read) of the thread that initialised the libraries,
 *     memory exhausted from each of their allocations on: libjpeg's own
 *     thread-local block was made by the initialisation. (A new thread's
 *     first JPEG call cannot be mended so: see README.md.)
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

/* The programs are built with hidden symbols: these must stand in for the
   C library's in every loaded object. */
#define QEN_EXPORT __attribute__((visibility("default")))

static atomic_long g_failFrom;
static atomic_long g_seen;

static int fails(void) {
    const long from = atomic_load(&g_failFrom);
    return from > 0 && atomic_fetch_add(&g_seen, 1) + 1 >= from;
}

static void* refused(void) {
    errno = ENOMEM;
    return NULL;
}

QEN_EXPORT void* malloc(size_t size) {
    return fails() ? refused() : __libc_malloc(size);
}
QEN_EXPORT void* calloc(size_t count, size_t size) {
    return fails() ? refused() : __libc_calloc(count, size);
}
QEN_EXPORT void* realloc(void* old, size_t size) {
    return fails() ? refused() : __libc_realloc(old, size);
}
QEN_EXPORT void* memalign(size_t alignment, size_t size) {
    return fails() ? refused() : __libc_memalign(alignment, size);
}
QEN_EXPORT void* aligned_alloc(size_t alignment, size_t size) {
    return fails() ? refused() : __libc_memalign(alignment, size);
}
QEN_EXPORT int posix_memalign(void** out, size_t alignment, size_t size) {
    if (fails()) return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

/* Every allocation from the failFrom-th on fails (0: none). */
static void arm(long failFrom) {
    atomic_store(&g_failFrom, 0);
    atomic_store(&g_seen, 0);
    atomic_store(&g_failFrom, failFrom);
}

typedef int (*Check)(int which, const char* folder, long failFrom, void (*arm)(long), int* result);

/* Runs a check in a child: 0 when it ended normally, else its status. */
static int runChild(const char* shim, int which, const char* folder, long failFrom, int* result) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        close(pipeEnds[0]);
        void* library = dlopen(shim, RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            fprintf(stderr, "%s\n", dlerror());
            _exit(2);
        }
        Check check = (Check)dlsym(library, "qen_tls_check");
        int got = -1;
        if (!check || check(which, folder, failFrom, arm, &got) != 0) _exit(3);
        if (write(pipeEnds[1], &got, sizeof(got)) != (ssize_t)sizeof(got)) _exit(4);
        _exit(0);
    }
    close(pipeEnds[1]);
    int status = 0;
    const ssize_t n = read(pipeEnds[0], result, sizeof(*result));
    close(pipeEnds[0]);
    if (waitpid(child, &status, 0) != child) return -1;
    if (status == 0 && n != (ssize_t)sizeof(*result)) return -1;
    return status;
}

static void describe(int status, char* out, size_t size) {
    if (WIFEXITED(status))
        snprintf(out, size, "exit %d", WEXITSTATUS(status));
    else if (WIFSIGNALED(status))
        snprintf(out, size, "signal %d", WTERMSIG(status));
    else
        snprintf(out, size, "status %d", status);
}

/* Memory exhausted from each of the check's allocations on, until a run
   fails none of them (the check then succeeds; a close makes a few
   hundred): every run ends normally. The faults found. */
static int sweep(const char* shim, int which, const char* folder, const char* name) {
    char text[64];
    int faults = 0;
    long runs = 0, ended = 0;
    for (long from = 1; from <= 5000; ++from) {
        int result = -1;
        const int status = runChild(shim, which, folder, from, &result);
        ++runs;
        if (status != 0) {
            describe(status, text, sizeof(text));
            ++faults;
            printf("FAULT %s, memory exhausted from allocation %ld on: %s\n", name, from, text);
        } else if (result == 1) {
            /* Succeeded: the failures began after the check's last allocation. */
            ended = from;
            break;
        }
        char path[64 + 16];
        snprintf(path, sizeof(path), "%s/closed.kwfx", folder);
        unlink(path);
    }
    printf("%s, memory exhausted from each allocation on: %ld runs, the %ld-th succeeded\n", name, runs, ended);
    if (!ended) ++faults;
    return faults;
}

int main(int argc, char** argv) {
    const char* shim = argc > 1 ? argv[1] : QEN_TLS_SHIM;
    char folder[] = "/tmp/qen-tls-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    int faults = 0;
    char text[64];
    static const char* const names[] = {"a new thread's first exception", "a new thread's first close"};
    for (int which = 0; which < 2; ++which) {
        int result = -1;
        const int status = runChild(shim, which, folder, 1, &result);
        describe(status, text, sizeof(text));
        if (status != 0 || result != 0) {
            ++faults;
            printf("FAULT %s, memory exhausted: %s, result %d\n", names[which], text, result);
        } else {
            printf("%s, memory exhausted: failed, the process went on\n", names[which]);
        }
    }
    faults += sweep(shim, 2, folder, "a close writing a case");
    faults += sweep(shim, 3, folder, "the initialising thread's first JPEG encode (a close writing a snapshot)");
    faults += sweep(shim, 4, folder, "the initialising thread's first JPEG decode (a case's snapshot)");
    char path[sizeof(folder) + 16];
    snprintf(path, sizeof(path), "%s/closed.kwfx", folder);
    unlink(path);
    rmdir(folder);
    printf("%d faults\n", faults);
    return faults ? 1 : 0;
}
