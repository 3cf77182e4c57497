/*
 * The allocator of the Python modules' allocation-failure sweep: one shared
 * library, preloaded (LD_PRELOAD) so that it stands in for the C library's
 * allocation functions of the whole process, and imported as the extension
 * module `_qen_sweep` (the same loaded object, found by its file).
 *
 *   _qen_sweep.call(fn, mode, k)   calls fn() with the k-th allocation made
 *                                  while it runs failing:
 *       mode 0  none fails (the allocations are counted)
 *       mode 1  the k-th C allocation (malloc, calloc, realloc, memalign,
 *               and with them operator new) fails, once
 *       mode 2  every C allocation from the k-th on fails, until fn returns
 *       mode 3  the k-th allocation of Python's allocators fails, once
 *               (_testcapi.set_nomemory(k - 1, k))
 *       mode 4  every allocation of Python's allocators from the k-th on
 *               fails, until fn returns (_testcapi.set_nomemory(k - 1))
 *     and returns what fn returned, or raises what it raised.
 *   _qen_sweep.seen()               the allocations the last call counted
 *   _qen_sweep.live()               C allocations not freed (blocks), but
 *                                  those TinyXML lost (below)
 *   _qen_sweep.lost()               C allocations TinyXML lost
 *
 * TinyXML's parse is not exception-safe: when a std::bad_alloc unwinds
 * through it, the node it was building and everything under it (not yet
 * linked to its parent) are lost, and no one can reach them to free them.
 * The preload stands in for TiXmlDocument::Parse, our code's one way into
 * that parser, too: what a parse allocated on its thread and still holds
 * when an exception leaves it is not counted live from then on (and its
 * free, if it comes, is not counted either). What a parse that returns
 * allocated counts as usual, and so does everything else, ours above all:
 * TinyXML calls none of our code while it parses.
 *
 * A signal that ends the process (a crash, an abort) prints the native stack
 * to stderr first, so that the sweep can tell where it happened.
 *
 * Built with QEN_SWEEP_PYTHON_ONLY (for the sanitized build, whose runtime
 * is the allocator there), it is an ordinary module: the C modes are
 * refused, live() is 0 and the sanitizer reports the crashes.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

/* Weak: the preloaded library also loads into the programs an interpreter
   runs (a shell, nm), which have no Python to bind these to. */
#pragma weak PyErr_Clear
#pragma weak PyErr_Fetch
#pragma weak PyErr_Restore
#pragma weak PyErr_SetString
#pragma weak PyExc_RuntimeError
#pragma weak PyImport_ImportModule
#pragma weak PyLong_FromLong
#pragma weak PyMem_GetAllocator
#pragma weak PyMem_SetAllocator
#pragma weak PyModule_AddIntConstant
#pragma weak PyModule_Create2
#pragma weak PyObject_Call
#pragma weak PyObject_CallNoArgs
#pragma weak PyObject_GetAttrString
#pragma weak _PyArg_ParseTuple_SizeT
#pragma weak _Py_BuildValue_SizeT
#pragma weak _Py_Dealloc

void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

static atomic_int g_armed;
static atomic_long g_seen;
static atomic_long g_live;
static long g_failAt;
static int g_forGood;

#ifndef QEN_SWEEP_PYTHON_ONLY

static int fails(void) {
    if (!atomic_load_explicit(&g_armed, memory_order_relaxed)) return 0;
    const long n = atomic_fetch_add_explicit(&g_seen, 1, memory_order_relaxed) + 1;
    return g_forGood ? n >= g_failAt : n == g_failAt;
}

static void* refused(void) {
    errno = ENOMEM;
    return NULL;
}

/* ------------------------------------------------------------------------
 * Blocks allocated inside a TinyXML parse: a table from the block to the
 * parse that made it (its tag), or to LOST once that parse ended by an
 * exception with the block still held. Open addressing, linear probing; its
 * own memory comes from the C library directly, neither counted nor failed,
 * and when it cannot grow a block is simply not tracked (so it counts). */

enum { LOST = 1 };

typedef struct {
    uintptr_t block; /* 0: free slot */
    long tag;
} Tracked;

static pthread_mutex_t g_trackLock = PTHREAD_MUTEX_INITIALIZER;
static Tracked* g_tracked;
static size_t g_trackedCap; /* a power of two */
static atomic_size_t g_trackedCount;
static atomic_long g_lost;
static atomic_long g_parses = LOST;

/* The parse running on this thread (0: none) and how deep it is nested. */
static __thread long t_parse __attribute__((tls_model("initial-exec")));
static __thread int t_parseDepth __attribute__((tls_model("initial-exec")));

static size_t slotOf(uintptr_t block) {
    return (size_t)((block >> 4) * 0x9E3779B97F4A7C15ull) & (g_trackedCap - 1);
}

static Tracked* findTracked(uintptr_t block) {
    if (!g_trackedCap) return NULL;
    for (size_t i = slotOf(block);; i = (i + 1) & (g_trackedCap - 1)) {
        if (g_tracked[i].block == block) return &g_tracked[i];
        if (!g_tracked[i].block) return NULL;
    }
}

static void placeTracked(uintptr_t block, long tag) {
    size_t i = slotOf(block);
    while (g_tracked[i].block) i = (i + 1) & (g_trackedCap - 1);
    g_tracked[i].block = block;
    g_tracked[i].tag = tag;
}

static void track(uintptr_t block, long tag) {
    const size_t count = atomic_load_explicit(&g_trackedCount, memory_order_relaxed);
    if (2 * (count + 1) > g_trackedCap) {
        const size_t cap = g_trackedCap ? 2 * g_trackedCap : 1024;
        Tracked* grown = __libc_calloc(cap, sizeof *grown);
        if (!grown) return;
        Tracked* old = g_tracked;
        const size_t oldCap = g_trackedCap;
        g_tracked = grown;
        g_trackedCap = cap;
        for (size_t i = 0; i < oldCap; ++i)
            if (old[i].block) placeTracked(old[i].block, old[i].tag);
        __libc_free(old);
    }
    placeTracked(block, tag);
    atomic_store_explicit(&g_trackedCount, count + 1, memory_order_relaxed);
}

/* Removes a slot, moving back the entries after it that probed past it. */
static void untrack(Tracked* slot) {
    size_t hole = (size_t)(slot - g_tracked);
    g_tracked[hole].block = 0;
    for (size_t i = (hole + 1) & (g_trackedCap - 1); g_tracked[i].block; i = (i + 1) & (g_trackedCap - 1)) {
        const size_t home = slotOf(g_tracked[i].block);
        /* Stays when its home lies cyclically in (hole, i]. */
        if (hole < i ? (home > hole && home <= i) : (home > hole || home <= i)) continue;
        g_tracked[hole] = g_tracked[i];
        g_tracked[i].block = 0;
        hole = i;
    }
    atomic_fetch_sub_explicit(&g_trackedCount, 1, memory_order_relaxed);
}

static void* counted(void* p) {
    if (!p) return p;
    atomic_fetch_add_explicit(&g_live, 1, memory_order_relaxed);
    if (t_parse) {
        pthread_mutex_lock(&g_trackLock);
        track((uintptr_t)p, t_parse);
        pthread_mutex_unlock(&g_trackLock);
    }
    return p;
}

/* A block going away (freed, or moved by realloc to `moved`): a free leaves
   the live count unless a parse lost the block; a move keeps what the block
   was. */
static void released(void* p, void* moved) {
    int wasLost = 0;
    if (atomic_load_explicit(&g_trackedCount, memory_order_relaxed)) {
        pthread_mutex_lock(&g_trackLock);
        Tracked* slot = findTracked((uintptr_t)p);
        if (slot) {
            const long tag = slot->tag;
            untrack(slot);
            if (moved) {
                track((uintptr_t)moved, tag);
            } else if (tag == LOST) {
                wasLost = 1;
                atomic_fetch_sub_explicit(&g_lost, 1, memory_order_relaxed);
            }
        }
        pthread_mutex_unlock(&g_trackLock);
    }
    if (!moved && !wasLost) atomic_fetch_sub_explicit(&g_live, 1, memory_order_relaxed);
}

__attribute__((visibility("default"))) void* malloc(size_t size) {
    return fails() ? refused() : counted(__libc_malloc(size));
}
__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
    return fails() ? refused() : counted(__libc_calloc(count, size));
}
__attribute__((visibility("default"))) void* realloc(void* old, size_t size) {
    if (fails()) return refused();
    void* p = __libc_realloc(old, size);
    if (!old) return counted(p);
    if (!size && !p) released(old, NULL);
    else if (p && p != old) released(old, p);
    return p;
}
__attribute__((visibility("default"))) void free(void* p) {
    if (p) released(p, NULL);
    __libc_free(p);
}
__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
    return fails() ? refused() : counted(__libc_memalign(alignment, size));
}
__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
    return fails() ? refused() : counted(__libc_memalign(alignment, size));
}
__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t size) {
    if (fails()) return ENOMEM;
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = counted(p);
    return 0;
}

/* ------------------------------------------------------------------------
 * TiXmlDocument::Parse(const char*, TiXmlParsingData*, TiXmlEncoding), in
 * the place of TinyXML's (a member function: `this` comes first). The file
 * is built with -fexceptions so that the cleanup runs when an exception
 * unwinds through here. */

#define TINYXML_PARSE "_ZN13TiXmlDocument5ParseEPKcP16TiXmlParsingData13TiXmlEncoding"

typedef const char* (*ParseFn)(void*, const char*, void*, int);

static _Atomic(ParseFn) g_realParse;

/* TinyXML is loaded by a Python module, out of the global scope that
   RTLD_NEXT searches: it is found among the caller's dependencies. */
static ParseFn realParse(void* caller) {
    ParseFn fn = atomic_load(&g_realParse);
    if (fn) return fn;
    const int armed = atomic_exchange(&g_armed, 0); /* the look-up fails nothing */
    void* found = dlsym(RTLD_NEXT, TINYXML_PARSE);
    Dl_info info;
    if (!found && dladdr(caller, &info) && info.dli_fname) {
        void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        if (handle) found = dlsym(handle, TINYXML_PARSE);
    }
    atomic_store(&g_armed, armed);
    if (!found) {
        static const char text[] = "[qen_sweep] TinyXML's TiXmlDocument::Parse not found\n";
        ssize_t ignored = write(2, text, sizeof text - 1);
        (void)ignored;
        abort();
    }
    memcpy(&fn, &found, sizeof fn);
    atomic_store(&g_realParse, fn);
    return fn;
}

typedef struct {
    long parse;
    int returned;
} ParseRun;

/* At the outermost parse's end: its blocks count as usual when it returned,
   and are lost when an exception left it. */
static void parseEnded(ParseRun* run) {
    if (--t_parseDepth) return;
    t_parse = 0;
    pthread_mutex_lock(&g_trackLock);
    long lost = 0;
    for (size_t i = 0; i < g_trackedCap; ++i) {
        Tracked* slot = &g_tracked[i];
        if (!slot->block || slot->tag != run->parse) continue;
        if (run->returned) {
            untrack(slot);
            --i; /* an entry moved back into this slot */
        } else {
            slot->tag = LOST;
            ++lost;
        }
    }
    pthread_mutex_unlock(&g_trackLock);
    atomic_fetch_add_explicit(&g_lost, lost, memory_order_relaxed);
    atomic_fetch_sub_explicit(&g_live, lost, memory_order_relaxed);
}

__attribute__((visibility("default"))) const char* _ZN13TiXmlDocument5ParseEPKcP16TiXmlParsingData13TiXmlEncoding(
    void* self, const char* text, void* data, int encoding) {
    const ParseFn parse = realParse(__builtin_return_address(0));
    __attribute__((cleanup(parseEnded))) ParseRun run = {t_parseDepth ? t_parse : atomic_fetch_add(&g_parses, 1) + 1, 0};
    if (!t_parseDepth++) t_parse = run.parse;
    const char* end = parse(self, text, data, encoding);
    run.returned = 1;
    return end;
}

#endif

/* ------------------------------------------------------------------------
 * Python's allocators: _testcapi's hooks fail them; ours, outside those,
 * count what the call asks for, so that the sweep knows where it ends. */

static long g_pySeen;
static PyMemAllocatorEx g_failing[3];
static const PyMemAllocatorDomain g_domains[3] = {PYMEM_DOMAIN_RAW, PYMEM_DOMAIN_MEM, PYMEM_DOMAIN_OBJ};

static void* countMalloc(void* ctx, size_t size) {
    PyMemAllocatorEx* inner = ctx;
    ++g_pySeen;
    return inner->malloc(inner->ctx, size);
}
static void* countCalloc(void* ctx, size_t count, size_t size) {
    PyMemAllocatorEx* inner = ctx;
    ++g_pySeen;
    return inner->calloc(inner->ctx, count, size);
}
static void* countRealloc(void* ctx, void* p, size_t size) {
    PyMemAllocatorEx* inner = ctx;
    ++g_pySeen;
    return inner->realloc(inner->ctx, p, size);
}
static void countFree(void* ctx, void* p) {
    PyMemAllocatorEx* inner = ctx;
    inner->free(inner->ctx, p);
}

static PyObject* g_setNomemory;
static PyObject* g_removeHooks;

static PyObject* sweepCall(PyObject* self, PyObject* args) {
    (void)self;
    PyObject* fn;
    int mode;
    long k;
    if (!PyArg_ParseTuple(args, "Oil", &fn, &mode, &k)) return NULL;
    Py_INCREF(fn);
    PyObject* result;
    if (mode >= 3) {
        if (!g_setNomemory) {
            Py_DECREF(fn);
            PyErr_SetString(PyExc_RuntimeError, "_testcapi.set_nomemory is not available");
            return NULL;
        }
        PyObject* bounds = Py_BuildValue("(ll)", k - 1, mode == 3 ? k : 0L);
        if (!bounds) {
            Py_DECREF(fn);
            return NULL;
        }
        PyObject* set = PyObject_Call(g_setNomemory, bounds, NULL);
        Py_DECREF(bounds);
        if (!set) {
            Py_DECREF(fn);
            return NULL;
        }
        Py_DECREF(set);
        /* From here on the hooks count: nothing is allocated before fn runs. */
        g_pySeen = 0;
        for (int d = 0; d < 3; ++d) {
            PyMem_GetAllocator(g_domains[d], &g_failing[d]);
            PyMemAllocatorEx counting = {&g_failing[d], countMalloc, countCalloc, countRealloc, countFree};
            PyMem_SetAllocator(g_domains[d], &counting);
        }
        result = PyObject_CallNoArgs(fn);
        for (int d = 0; d < 3; ++d) PyMem_SetAllocator(g_domains[d], &g_failing[d]);
        PyObject *type, *value, *trace;
        PyErr_Fetch(&type, &value, &trace);
        /* A call without arguments of a function without any allocates
           nothing, so it runs while the hooks may still fail everything. */
        PyObject* removed = PyObject_CallNoArgs(g_removeHooks);
        if (!removed) {
            Py_XDECREF(result);
            Py_XDECREF(type);
            Py_XDECREF(value);
            Py_XDECREF(trace);
            Py_DECREF(fn);
            return NULL;
        }
        Py_DECREF(removed);
        PyErr_Restore(type, value, trace);
        atomic_store(&g_seen, g_pySeen);
    } else {
#ifdef QEN_SWEEP_PYTHON_ONLY
        if (mode != 0) {
            Py_DECREF(fn);
            PyErr_SetString(PyExc_RuntimeError, "built without its C allocator: the C modes need it preloaded");
            return NULL;
        }
#endif
        atomic_store(&g_seen, 0);
        g_failAt = mode == 0 ? 0 : k;
        g_forGood = mode == 2;
        atomic_store(&g_armed, 1);
        result = PyObject_CallNoArgs(fn);
        atomic_store(&g_armed, 0);
    }
    Py_DECREF(fn);
    return result;
}

static PyObject* sweepSeen(PyObject* self, PyObject* args) {
    (void)self;
    (void)args;
    return PyLong_FromLong(atomic_load(&g_seen));
}

static PyObject* sweepLive(PyObject* self, PyObject* args) {
    (void)self;
    (void)args;
    return PyLong_FromLong(atomic_load(&g_live));
}

static PyObject* sweepLost(PyObject* self, PyObject* args) {
    (void)self;
    (void)args;
#ifdef QEN_SWEEP_PYTHON_ONLY
    return PyLong_FromLong(0);
#else
    return PyLong_FromLong(atomic_load(&g_lost));
#endif
}

#ifndef QEN_SWEEP_PYTHON_ONLY
/* ------------------------------------------------------------------------
 * The native stack of a process a signal ends. */

static void onFatalSignal(int signo) {
    static const char head[] = "\n[qen_sweep] fatal signal, native stack:\n";
    ssize_t ignored = write(2, head, sizeof head - 1);
    (void)ignored;
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, 2);
    signal(signo, SIG_DFL);
    raise(signo);
}

__attribute__((constructor)) static void setUp(void) {
    /* backtrace() loads its unwinder on first use: not in a handler. */
    void* frames[4];
    backtrace(frames, 4);
    const int signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
    for (size_t i = 0; i < sizeof signals / sizeof signals[0]; ++i) signal(signals[i], onFatalSignal);
}
#endif

static PyMethodDef g_methods[] = {
    {"call", sweepCall, METH_VARARGS, "call(fn, mode, k): fn() with the k-th allocation failing"},
    {"seen", sweepSeen, METH_NOARGS, "the allocations the last call counted"},
    {"live", sweepLive, METH_NOARGS, "C allocations not freed, but those TinyXML lost"},
    {"lost", sweepLost, METH_NOARGS, "C allocations TinyXML lost"},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef g_module = {PyModuleDef_HEAD_INIT, "_qen_sweep", NULL, -1, g_methods,
                                      NULL, NULL, NULL, NULL};

__attribute__((visibility("default"))) PyObject* PyInit__qen_sweep(void) {
    PyObject* module = PyModule_Create(&g_module);
    if (!module) return NULL;
    PyObject* testcapi = PyImport_ImportModule("_testcapi");
    if (testcapi) {
        g_setNomemory = PyObject_GetAttrString(testcapi, "set_nomemory");
        g_removeHooks = PyObject_GetAttrString(testcapi, "remove_mem_hooks");
        Py_DECREF(testcapi);
        if (!g_setNomemory || !g_removeHooks) {
            Py_CLEAR(g_setNomemory);
            Py_CLEAR(g_removeHooks);
        }
    }
    PyErr_Clear();
    if (PyModule_AddIntConstant(module, "HAS_NOMEMORY", g_setNomemory != NULL) < 0) {
        Py_DECREF(module);
        return NULL;
    }
    return module;
}
