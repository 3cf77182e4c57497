#pragma once

// Entry streams packed as other writers pack them; a benchmark stops where
// packing fails.

#include "BenchSupport.h"
#include "PackedStreams.h"

#include <string>

namespace bench {

// Raw deflate at level 9, as zipfile and Info-ZIP store it.
inline std::string deflate9(const std::string& data) {
    const std::string packed = qentest::rawDeflate(data, 9, 9);
    if (packed.empty()) fail("deflate failed");
    return packed;
}

inline std::string bzip2(const std::string& data) {
    const std::string packed = qentest::bzip2(data);
    if (packed.empty()) fail("bzip2 failed");
    return packed;
}

} // namespace bench
