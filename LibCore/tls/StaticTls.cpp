// Thread-local storage that a thread's first use never allocates.
//
// The dynamic linker gives a library loaded at run time (a Python module,
// and with it these libraries and libstdc++) its thread-local block lazily:
// a thread's first use of the block allocates it, and where that allocation
// fails the C library ends the process ("cannot allocate memory for
// thread-local data"). A thread's first exception is such a use: libstdc++
// keeps its exception globals there. Memory running out on a new worker
// thread would then end the process instead of failing the work.
//
// A reference through a TLS descriptor (this file alone is compiled with
// -mtls-dialect=gnu2) lets the dynamic linker place the library it names in
// the static block, which a thread gets whole when it is made (a failure
// there is a thread not made). It does so while the static block has room
// and keeps the lazy block otherwise: loading never fails for it, and
// nothing changes where it cannot. The two references below are never
// called; they are here for their relocations: one for the library this
// file is built into, one for libstdc++.
//
// Descriptors are kept to this file: on the C library's lazy path, a
// descriptor's call does not keep the vector registers that code compiled
// with descriptors expects it to keep.

#include <mutex>

namespace {

thread_local char t_anchor;

__attribute__((used, noinline)) void* staticTlsAnchor(bool standardLibrary) {
#if defined(__GLIBCXX__) && defined(_GLIBCXX_HAVE_TLS)
    if (standardLibrary) return &std::__once_callable;
#else
    (void)standardLibrary;
#endif
    return &t_anchor;
}

} // namespace
