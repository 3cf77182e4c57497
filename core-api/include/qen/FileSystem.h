#pragma once

#include "qen/CoreExport.h"
#include "qen/Str.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qen {

// File-system helpers on "/"-separated paths for applications. Paths reach
// the system as UTF-8. Path strings are only normalised by turning "\" into
// "/"; a path starting with "//" is a network path whose first component is
// the host. Failures give false, an empty string or zero; nothing is logged.
class QEN_CORE_EXPORT FileSystem {
public:
    static Str fromNativeSeparators(const Str& path);
    static Str toNativeSeparators(const Str& path);
    static Str addTrailingSeparator(const Str& path);
    static Str removeTrailingSeparator(const Str& path);
    static Str fileName(const Str& path);
    // With its dot; empty for names such as ".profile".
    static Str extension(const Str& path);
    // "/a" gives "/", a bare name itself, "//host/share" gives "//host/".
    static Str parentPath(const Str& path);
    // Empty when a relative path is given and the working directory cannot be read.
    static Str makeAbsolute(const Str& path);
    static Str currentPath();

    static bool pathExists(const Str& path);
    static bool fileExists(const Str& path);
    static bool directoryExists(const Str& path);
    static bool createDirectory(const Str& path);
    static bool createDirectoryTree(const Str& path);
    static bool copyFile(const Str& source, const Str& destination);
    static bool deleteFile(const Str& path);
    static bool deleteDirectory(const Str& path);
    static bool deleteAllFilesInDirectory(const Str& directory);
    static bool deleteDirectoryRecursive(const Str& directory);
    // 0 when the size cannot be read.
    static int64_t fileSize(const Str& path);
    // CRC-32 of the first maxBytes bytes (0: the whole file).
    static uint32_t fileContentsCrc(const Str& path, size_t maxBytes = 0);

    // Entry names (not paths) in directory order; links are not followed.
    static std::vector<Str> getAllFilesInDirectory(const Str& directory);
    static std::vector<Str> findFilesInDirectory(const Str& directory, const Str& pattern);
    // Appends to the given vectors (either may be null); false, and both
    // vectors untouched, when the directory cannot be read.
    static bool getDirectoryContents(const Str& directory, std::vector<Str>* files, std::vector<Str>* directories);
};

} // namespace qen
