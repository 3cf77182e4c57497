/*
 * Converts path and mode to UTF-8 and opens the file through fopenCloseOnExec.
 */
#include "wvk/OpenFile.h"

#include "wvk/FileHandle.h"

namespace wvk {

FILE* openFile(const String& path, const String& mode) {
    const CharArray utf8Path = path.toUtf8();
    const CharArray utf8Mode = mode.toUtf8();
    return fopenCloseOnExec(utf8Path.ptr(), utf8Mode.ptr());
}

} // namespace wvk
