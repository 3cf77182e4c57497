#pragma once

// This area's stand-in for pread (KWFxReadWatch_test.cpp): while
// g_watchReads is set, every pread of the process is counted, its calls and
// the bytes they read, and the byte at offset g_changeAt reads changed the
// first time a read covers it, as if the file changed between two reads.
// Shared by the area's tests, so outside their files' namespaces.

#include <atomic>
#include <cstdint>

namespace kwfxtest {
extern std::atomic<bool> g_watchReads;
extern std::atomic<uint64_t> g_readCalls;
extern std::atomic<uint64_t> g_bytesRead;
extern std::atomic<int64_t> g_changeAt;
} // namespace kwfxtest
