#pragma once

#include <cstddef>

// Asks the system to back a large buffer with huge pages where it offers
// them on request: first touching millions of fresh 4 KiB pages costs about
// as much as filling them. Small buffers are left alone; nothing changes
// where the system has no such request.
void KWAdviseHugePages(void* buffer, size_t bytes);
