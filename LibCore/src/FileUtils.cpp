#include "wvk/FileUtils.h"
#include "wvk/FileHandle.h"

#include "wvk/Math.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace wvk {

namespace {

const size_t kCopyChunk = 64 * 1024;

bool isSeparator(wchar_t c) {
    return c == L'/';
}

bool isDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Calls visit(name, isDirectory) for every entry but "." and "..", with the
// raw name bytes; false when the directory cannot be opened. Only DT_DIR
// counts as a directory, so links are never followed.
template <class Visit>
bool forEachEntry(const char* directory, Visit visit) {
    // Owned: a visit that runs out of memory still closes the stream.
    const DirHandle dir(::opendir(directory));
    if (!dir) return false;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (isDotOrDotDot(entry->d_name)) continue;
        visit(entry->d_name, entry->d_type == DT_DIR);
    }
    return true;
}

std::string withTrailingSlash(const char* directory) {
    std::string prefix(directory);
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    return prefix;
}

bool isDirectoryAt(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The deletes work on the bytes the listing gave: a name that is not valid
// UTF-8 does not survive decoding and encoding, and could come back as "."
// or ".." or as the name of a different entry.
bool deleteTreeBytes(const std::string& directory) {
    std::vector<std::string> files;
    std::vector<std::string> directories;
    const bool listed = forEachEntry(
        directory.c_str(), [&](const char* name, bool isDir) { (isDir ? directories : files).emplace_back(name); });
    if (!listed) return false;

    const std::string prefix = withTrailingSlash(directory.c_str());
    bool ok = true;
    for (const std::string& name : files) {
        if (::unlink((prefix + name).c_str()) != 0) ok = false;
    }
    for (const std::string& name : directories) {
        if (!deleteTreeBytes(prefix + name)) ok = false;
    }
    if (::rmdir(directory.c_str()) != 0) ok = false;
    return ok;
}

bool createTree(const String& path) {
    const CharArray bytes = path.toUtf8();
    if (::mkdir(bytes.ptr(), 0775) == 0) return true;
    const int error = errno;
    // Something else than a directory under the name is no success.
    if (error == EEXIST) return isDirectoryAt(bytes.ptr());
    if (error != ENOENT) return false;

    const String parent = FileUtils::parentPath(path);
    if (parent.isEmpty() || parent == path || !createTree(parent)) return false;
    if (::mkdir(bytes.ptr(), 0775) == 0) return true;
    return errno == EEXIST && isDirectoryAt(bytes.ptr());
}

} // namespace

String FileUtils::fromNativeSeparators(const String& path) {
    String result(path);
    result.replace(L"\\", L"/");
    return result;
}

String FileUtils::toNativeSeparators(const String& path) {
    return fromNativeSeparators(path);
}

String FileUtils::addTrailingSeparator(const String& path) {
    String result = fromNativeSeparators(path);
    if (!result.isEmpty() && !isSeparator(result[result.size() - 1])) result += L"/";
    return result;
}

String FileUtils::removeTrailingSeparator(const String& path) {
    String result = fromNativeSeparators(path);
    size_t n = result.size();
    while (n > 0 && isSeparator(result[n - 1])) --n;
    result.resize(n);
    return result;
}

String FileUtils::fileName(const String& path) {
    const String p = fromNativeSeparators(path);
    if (p.isEmpty() || isSeparator(p[p.size() - 1])) return String();
    const size_t last = p.rfind(L"/");
    if (last == String::npos) return p;
    if (last == 1 && p.startsWith(L"//")) return String(); // a bare //host
    return p.subStr(last + 1);
}

String FileUtils::extension(const String& path) {
    const String name = fileName(path);
    if (name.isEmpty() || name == L"." || name == L"..") return String();
    const size_t dot = name.rfind(L".");
    if (dot == String::npos || dot == 0) return String();
    return name.subStr(dot);
}

String FileUtils::parentPath(const String& path) {
    const String p = fromNativeSeparators(path);
    const size_t last = p.rfind(L"/");
    if (last == String::npos) return p;
    if (last == 0) return String(L"/");
    if (p.startsWith(L"//")) {
        // The host of a network path is never dropped.
        if (last == 1) return p;
        if (last == p.find(L"/", 2)) return p.subStr(0, last + 1);
    }
    return p.subStr(0, last);
}

bool FileUtils::isAbsolutePath(const String& path) {
    const String p = fromNativeSeparators(path);
    return !p.isEmpty() && isSeparator(p[0]);
}

bool FileUtils::isRelativePath(const String& path) {
    return !isAbsolutePath(path);
}

String FileUtils::makeAbsolute(const String& path) {
    if (path.isEmpty()) return String();
    const String p = fromNativeSeparators(path);
    if (isSeparator(p[0])) return p;

    // No length limit, and no result at all when the working directory cannot
    // be read: the path must not silently end up under "/".
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return String();
    const String base = fromNativeSeparators(String::fromUtf8(cwd));
    std::free(cwd);
    if (base.isEmpty()) return String();
    // In "/" itself a second separator would turn the path into a network path.
    return addTrailingSeparator(base) + p;
}

String FileUtils::currentPath() {
    char buffer[4096];
    if (!::getcwd(buffer, sizeof(buffer))) return String();
    return fromNativeSeparators(String::fromUtf8(buffer));
}

String FileUtils::tempDirectory() {
    static const char* const kVariables[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
    for (const char* name : kVariables) {
        // Decoded like every other path the system hands us, so a non-ASCII
        // directory keeps its name.
        if (const char* value = std::getenv(name)) return String::fromUtf8(value);
    }
    return String("/tmp");
}

bool FileUtils::pathExists(const String& path) {
    return ::access(path.toUtf8().ptr(), R_OK) == 0;
}

bool FileUtils::fileExists(const String& path) {
    struct stat st;
    return ::stat(path.toUtf8().ptr(), &st) == 0 && (st.st_mode & 0x4000) == 0;
}

bool FileUtils::directoryExists(const String& path) {
    struct stat st;
    return ::stat(path.toUtf8().ptr(), &st) == 0 && (st.st_mode & 0x4000) != 0;
}

bool FileUtils::createDirectory(const String& path) {
    return ::mkdir(path.toUtf8().ptr(), 0775) == 0;
}

bool FileUtils::createDirectoryTree(const String& path) {
    return createTree(fromNativeSeparators(path));
}

bool FileUtils::copyFile(const String& source, const String& destination) {
    const FileHandle in(fopenCloseOnExec(source.toUtf8().ptr(), "rb"));
    if (!in) return false;
    const CharArray target = destination.toUtf8();

    // Opening the destination truncates it: never when it is the source.
    struct stat sourceStat;
    struct stat targetStat;
    if (::fstat(::fileno(in.get()), &sourceStat) == 0 && ::stat(target.ptr(), &targetStat) == 0 &&
        sourceStat.st_dev == targetStat.st_dev && sourceStat.st_ino == targetStat.st_ino) {
        return false;
    }

    FileHandle out(fopenCloseOnExec(target.ptr(), "wb"));
    if (!out) return false;
    std::vector<char> buffer(kCopyChunk);
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buffer.data(), 1, buffer.size(), in.get());
        if (got > 0 && std::fwrite(buffer.data(), 1, got, out.get()) != got) {
            ok = false;
            break;
        }
        if (got < buffer.size()) break;
    }
    if (std::ferror(in.get())) ok = false;
    if (!closeChecked(out)) ok = false;
    return ok;
}

bool FileUtils::deleteFile(const String& path) {
    return ::unlink(path.toUtf8().ptr()) == 0;
}

bool FileUtils::deleteDirectory(const String& path) {
    return ::rmdir(path.toUtf8().ptr()) == 0;
}

int64_t FileUtils::fileSize(const String& path) {
    struct stat st;
    if (::stat(path.toUtf8().ptr(), &st) != 0) return 0;
    return static_cast<int64_t>(st.st_size);
}

uint32_t FileUtils::fileContentsCrc(const String& path, size_t maxBytes) {
    const int64_t size = fileSize(path);
    uint64_t remaining = size > 0 ? static_cast<uint64_t>(size) : 0;
    if (maxBytes != 0 && maxBytes < remaining) remaining = maxBytes;
    // Nothing to read: the file is not opened, since opening a pipe would
    // wait for a writer.
    if (remaining == 0) return 0;

    const FileHandle file(fopenCloseOnExec(path.toUtf8().ptr(), "rb"));
    if (!file) return 0;
    // In pieces: a large file must not need a buffer of its size.
    std::vector<unsigned char> buffer(static_cast<size_t>(remaining < kCopyChunk ? remaining : kCopyChunk));
    uint32_t crc = 0;
    while (remaining > 0) {
        const size_t want = static_cast<size_t>(remaining < buffer.size() ? remaining : buffer.size());
        if (std::fread(buffer.data(), 1, want, file.get()) != want) return 0; // the file ended early
        crc = Math::crc32(crc, buffer.data(), want);
        remaining -= want;
    }
    return crc;
}

std::vector<String> FileUtils::getAllFilesInDirectory(const String& directory) {
    return findFilesInDirectory(directory, String());
}

std::vector<String> FileUtils::findFilesInDirectory(const String& directory, const String& pattern) {
    std::vector<String> names;
    const CharArray patternBytes = pattern.toUtf8();
    const bool filter = !pattern.isEmpty();
    forEachEntry(directory.toUtf8().ptr(), [&](const char* name, bool isDir) {
        if (isDir) return;
        if (filter && ::fnmatch(patternBytes.ptr(), name, 0) != 0) return;
        names.push_back(String::fromUtf8(name));
    });
    return names;
}

bool FileUtils::getDirectoryContents(const String& directory, std::vector<String>* files,
                                     std::vector<String>* directories) {
    return forEachEntry(directory.toUtf8().ptr(), [&](const char* name, bool isDir) {
        std::vector<String>* list = isDir ? directories : files;
        if (list) list->push_back(String::fromUtf8(name));
    });
}

bool FileUtils::deleteAllFilesInDirectory(const String& directory) {
    const CharArray dir = directory.toUtf8();
    std::vector<std::string> files;
    const bool listed = forEachEntry(dir.ptr(), [&](const char* name, bool isDir) {
        if (!isDir) files.emplace_back(name);
    });
    if (!listed) return false;

    const std::string prefix = withTrailingSlash(dir.ptr());
    bool ok = true;
    for (const std::string& name : files) {
        if (::unlink((prefix + name).c_str()) != 0) ok = false;
    }
    return ok;
}

bool FileUtils::deleteDirectoryRecursive(const String& directory) {
    return deleteTreeBytes(std::string(directory.toUtf8().ptr()));
}

} // namespace wvk
