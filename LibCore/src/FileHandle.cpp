/*
 * Opens stdio files that are not inherited across exec, and closes them reporting whether all
 * stream operations succeeded.
 */
#include "wvk/FileHandle.h"

#include <cstring>
#include <string>

namespace wvk {

std::FILE* fopenCloseOnExec(const char* path, const char* mode) {
    if (!path || !mode) return nullptr;
    std::string withCloseOnExec(mode);
    if (!std::strchr(mode, 'e')) withCloseOnExec += 'e';
    return std::fopen(path, withCloseOnExec.c_str());
}

bool closeChecked(FileHandle& file) {
    std::FILE* f = file.release();
    if (!f) return false;
    // Read before fclose, after which the stream may not be touched.
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok;
}

} // namespace wvk
