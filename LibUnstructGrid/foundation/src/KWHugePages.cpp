#include "KWHugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace {
const size_t kMinimum = 4u << 20;
const uintptr_t kHugePage = 2u << 20;
} // namespace

void KWAdviseHugePages(void* buffer, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    if (!buffer || bytes < kMinimum)
        return;
    // Only whole huge pages inside the buffer: the advice covers pages, and
    // the neighbours of the buffer are not ours.
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
    const uintptr_t last = (start + bytes) / kHugePage * kHugePage;
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)bytes;
#endif
}
