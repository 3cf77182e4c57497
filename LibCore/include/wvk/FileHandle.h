#pragma once

#include <dirent.h>

#include <cstdio>
#include <memory>

namespace wvk {

// Owners that close a stdio file or a directory stream when they go, also
// when an allocation throws between opening and closing.
struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};
typedef std::unique_ptr<std::FILE, FileCloser> FileHandle;

struct DirCloser {
    void operator()(DIR* dir) const {
        if (dir) ::closedir(dir);
    }
};
typedef std::unique_ptr<DIR, DirCloser> DirHandle;

// fopen that closes the file on exec ("e" added to the mode), so a program
// the host starts never inherits it; null when it fails.
std::FILE* fopenCloseOnExec(const char* path, const char* mode);

// Closes the file and reports whether everything written reached it.
bool closeChecked(FileHandle& file);

} // namespace wvk
