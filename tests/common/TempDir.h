#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A fresh directory of the test's own below the system temporary directory,
// removed with everything in it when the object goes out of scope. Paths are
// the raw (UTF-8) bytes.
class TempDir {
public:
    TempDir() {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/qen-test-XXXXXX";
        if (::mkdtemp(&pattern[0])) m_path = pattern;
        EXPECT_FALSE(m_path.empty()) << "mkdtemp failed";
    }
    ~TempDir() {
        if (m_path.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

    // Writes the bytes into a new (or truncated) file below the directory.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string full = *this / name;
        const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0) << full;
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::close(fd);
        }
        return full;
    }

    static std::string read(const std::string& path) {
        std::string bytes;
        const int fd = ::open(path.c_str(), O_RDONLY);
        if (fd < 0) return bytes;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof(buffer))) > 0) bytes.append(buffer, static_cast<size_t>(n));
        ::close(fd);
        return bytes;
    }

    static bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

private:
    std::string m_path;
};
