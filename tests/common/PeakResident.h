#pragma once

#include <cstddef>
#include <fstream>
#include <string>

namespace qentest {

// The peak resident set of this process in bytes, from /proc; writing 5 to
// /proc/self/clear_refs starts it again from the current one.
inline size_t peakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return static_cast<size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
}

} // namespace qentest
