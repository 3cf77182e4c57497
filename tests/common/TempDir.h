#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

// A fresh directory below the system temporary directory, removed with
// everything in it when the object goes. Paths are raw (UTF-8) bytes.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qentest-XXXXXX";
        if (!mkdtemp(&pattern[0])) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir() {
        keepArchives();
        nftw(
            m_path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) { return ::remove(p); }, 16,
            FTW_DEPTH | FTW_PHYS);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    std::string operator/(const std::string& name) const { return file(name); }

    // Writes the bytes into a new (or truncated) file below the directory
    // and returns its path; throws when that fails.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string full = file(name);
        const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + full);
        const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        if (!ok) throw std::runtime_error("cannot write " + full);
        return full;
    }

    // The whole contents of a file; empty when it cannot be read.
    static std::string read(const std::string& path) {
        std::string bytes;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return bytes;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) bytes.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        return bytes;
    }

    static bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

private:
    // With QEN_KEEP_TEST_ARCHIVES naming a directory, the small archives a
    // test wrote are copied there before the directory goes (how the fuzz
    // corpus is gathered).
    void keepArchives() const {
        const char* keep = std::getenv("QEN_KEEP_TEST_ARCHIVES");
        if (!keep || !*keep) return;
        static std::string s_keep;
        static int s_count = 0;
        s_keep = keep;
        nftw(
            m_path.c_str(),
            [](const char* p, const struct stat* st, int type, struct FTW*) {
                const std::string path = p;
                if (type != FTW_F || st->st_size > 65536 || path.size() < 5 ||
                    path.compare(path.size() - 5, 5, ".kwfx") != 0)
                    return 0;
                const std::string bytes = read(path);
                const std::string target = s_keep + "/" + std::to_string(getpid()) + "-" + std::to_string(s_count++) +
                                           "-" + path.substr(path.rfind('/') + 1);
                const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd >= 0) {
                    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
                    ::close(fd);
                    if (!written) ::remove(target.c_str());
                }
                return 0;
            },
            16, FTW_PHYS);
    }

    std::string m_path;
};

// The names in a folder (without "." and ".."), sorted.
inline std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") found.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(found.begin(), found.end());
    return found;
}
