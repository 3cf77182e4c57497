#pragma once

// Makes allocations fail on request in a test program of its own: it
// replaces operator new and delete, and hands OpenSSL its allocator, so that
// the C++ code of the libraries and OpenSSL see memory run out. The C
// libraries' own malloc calls (libdeflate's, zlib's) are not reached here;
// the allocation sweep under bench/ covers them.
//
// Only allocations made while armed are counted: the count starts with the
// session under test, not with the process.

namespace allocfail {

enum Mode {
    COUNT, // counts, fails none
    ONCE,  // the n-th fails, the others succeed
    FROM   // the n-th and every one after it fail: memory stays exhausted
};

// Which threads' allocations are counted and failed.
enum Threads {
    ALL_THREADS,
    OTHER_THREADS, // all but the one that armed the injector (workers)
    // Only the one that armed it: the archive's workers may take any
    // allocation of a session, and one of theirs that fails is finished
    // again on the caller's thread, so a verdict that a failed allocation
    // fails the call holds for this thread's alone.
    ARMING_THREAD
};

// Arms the injector for the scope's lifetime.
class Scope {
public:
    Scope(Mode mode, long n, Threads threads = ALL_THREADS);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// Allocations counted since the last Scope was made.
long count();
// Whether an allocation was failed since the last Scope was made.
bool failed();
// Whether one of the allocations failed since the last Scope was made was
// OpenSSL's.
bool failedInOpenSsl();
// Whether OpenSSL allocates through the injector (it must be set before
// OpenSSL's first allocation).
bool reachesOpenSsl();

// A stretch of a run's allocations, by their counts since the last Scope
// was made: first is 0 where the run made none of them. The sampled tests
// take these from a run without failure, so that they aim at the stretch
// wherever another build of a library moves it.
struct Stretch {
    long first = 0, last = 0;
    bool found() const { return first > 0 && last >= first; }
};
// The allocations made by OpenSSL: its first and its last.
Stretch openSsl();
// The rounds of key derivation (PBKDF2): the first round's allocation and
// the last round's. Workers derive keys side by side, so the stretch holds
// the other allocations of that time too.
Stretch keyDerivationRounds();
// Whether key derivation's rounds are told apart at all.
bool watchesKeyDerivation();

} // namespace allocfail
