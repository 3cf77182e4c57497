// No tests here: the pread stand-in that this area's tests count and
// change reads with (KWFxReadWatch.h).

#include "KWFxReadWatch.h"

#include <dlfcn.h>
#include <unistd.h>

namespace kwfxtest {
// Defines the shared switches and a pread that forwards to the next one in the library search
// order. A change offset of -1 means none is pending, since no read covers it.
std::atomic<bool> g_watchReads{false};
std::atomic<uint64_t> g_readCalls{0};
std::atomic<uint64_t> g_bytesRead{0};
std::atomic<int64_t> g_changeAt{-1};
} // namespace kwfxtest

extern "C" __attribute__((visibility("default"))) ssize_t pread(int fd, void* buf, size_t count, off_t offset) {
    typedef ssize_t (*Read)(int, void*, size_t, off_t);
    static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "pread"));
    const ssize_t n = real(fd, buf, count, offset);
    if (kwfxtest::g_watchReads) {
        ++kwfxtest::g_readCalls;
        if (n > 0) {
            kwfxtest::g_bytesRead += static_cast<uint64_t>(n);
            int64_t at = kwfxtest::g_changeAt;
            // The exchange back to -1 lets just one reader make the change. With at 10, a read of
            // 4 bytes from offset 8 gets buf[2] altered.
            if (at >= offset && at < offset + n && kwfxtest::g_changeAt.compare_exchange_strong(at, -1))
                static_cast<unsigned char*>(buf)[at - offset] ^= 1;
        }
    }
    return n;
}
