#pragma once

#include "wvk/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wvk {

// File-system helpers on "/"-separated paths. Paths reach the C library as
// UTF-8, names read back are decoded from UTF-8. Failures give false, an
// empty string or zero; nothing is logged or thrown.
//
// Path strings are only ever normalised by turning "\" into "/"; "//",
// "." and ".." are kept as they are. A path starting with "//" is a network
// path whose first component is the host.
class FileUtils {
public:
    static String fromNativeSeparators(const String& path);
    static String toNativeSeparators(const String& path);
    // "/" appended unless the path is empty or already ends with one.
    static String addTrailingSeparator(const String& path);
    // Every trailing "/" removed; a path of separators only becomes empty.
    static String removeTrailingSeparator(const String& path);
    // The last component; empty for a path ending in "/" and for a bare //host.
    static String fileName(const String& path);
    // The extension of fileName with its dot; empty for hidden-file names
    // such as ".profile", for "." and "..", and without a dot.
    static String extension(const String& path);
    // The path without its last component. A bare name is its own parent,
    // "/a" gives "/", "//host/share" gives "//host/".
    static String parentPath(const String& path);
    static bool isAbsolutePath(const String& path);
    static bool isRelativePath(const String& path);
    // A relative path is put under the working directory; empty when the
    // working directory cannot be read.
    static String makeAbsolute(const String& path);

    // The working directory, empty when it cannot be read (or is longer
    // than 4095 bytes).
    static String currentPath();
    // The first of TMPDIR, TMP, TEMP, TEMPDIR that is set (even to an empty
    // value), else "/tmp".
    static String tempDirectory();

    // The path exists and is readable.
    static bool pathExists(const String& path);
    // Anything that stat finds without the directory bit 0x4000 in its mode.
    static bool fileExists(const String& path);
    // Anything that stat finds with the directory bit 0x4000 in its mode
    // (which sockets and block devices share).
    static bool directoryExists(const String& path);
    static bool createDirectory(const String& path);
    // Creates the missing parents too; true when a directory is there at the end.
    static bool createDirectoryTree(const String& path);
    // Creates or truncates the destination. False when the source cannot be
    // read, the destination cannot be written, or both name the same file.
    static bool copyFile(const String& source, const String& destination);
    static bool deleteFile(const String& path);
    // The directory must be empty.
    static bool deleteDirectory(const String& path);
    // 0 when the size cannot be read.
    static int64_t fileSize(const String& path);
    // CRC-32 of the first maxBytes bytes (0: all of them); 0 when the file
    // cannot be read or is empty.
    static uint32_t fileContentsCrc(const String& path, size_t maxBytes = 0);

    // Listings give names, not paths, in the order the directory gives them.
    // An entry counts as a directory only when the directory entry says so;
    // links are never followed.
    static std::vector<String> getAllFilesInDirectory(const String& directory);
    // Names matching the fnmatch pattern (no flags); an empty pattern keeps all.
    static std::vector<String> findFilesInDirectory(const String& directory, const String& pattern);
    // Appends to the given lists (either may be null); "." and ".." are
    // never listed. False when the directory cannot be read.
    static bool getDirectoryContents(const String& directory, std::vector<String>* files,
                                     std::vector<String>* directories);
    // Unlinks the non-directory entries; sub-directories stay. True when
    // every unlink succeeded.
    static bool deleteAllFilesInDirectory(const String& directory);
    // Removes the directory with everything below it; goes on after a
    // failure and returns false when anything stayed.
    static bool deleteDirectoryRecursive(const String& directory);
};

} // namespace wvk
