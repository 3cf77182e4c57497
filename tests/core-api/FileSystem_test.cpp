/*
 * Checks the path and file functions of the public API against a real temporary directory. The
 * path cases are mostly pure string work, while the rest create, copy, list and delete real
 * entries, so later steps in a test depend on what earlier ones left on disk. Names with non-ASCII
 * characters are mixed in to show that they are stored as UTF-8.
 */
#include "qen/FileSystem.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace file_system_test {
namespace {

using qen::FileSystem;
using qen::Str;

// The temporary directory's path is ASCII.
Str ascii(const std::string& bytes) {
    return Str(bytes);
}

// A directory is listed in no particular order, so names are sorted before they are compared.
std::vector<std::wstring> sorted(const std::vector<Str>& names) {
    std::vector<std::wstring> result;
    for (const Str& n : names) result.push_back(n.toStdWString());
    std::sort(result.begin(), result.end());
    return result;
}

TEST(FileSystem, PathStrings) {
    EXPECT_EQ(FileSystem::fileName("/tmp/a.txt"), Str("a.txt"));
    EXPECT_EQ(FileSystem::fromNativeSeparators("C:\\dir\\file.txt"), Str("C:/dir/file.txt"));
    // The native separator here is the forward slash, so backslashes are replaced in this
    // direction too.
    EXPECT_EQ(FileSystem::toNativeSeparators("a\\b"), Str("a/b"));
    EXPECT_EQ(FileSystem::addTrailingSeparator("a"), Str("a/"));
    EXPECT_EQ(FileSystem::removeTrailingSeparator("a///"), Str("a"));
    // The extension starts at the last dot and includes it, so ".tar" is not part of it.
    EXPECT_EQ(FileSystem::extension("a/b.tar.gz"), Str(".gz"));
    EXPECT_EQ(FileSystem::parentPath("//host/share"), Str("//host/"));
    EXPECT_EQ(FileSystem::makeAbsolute("/x"), Str("/x"));
    // An empty path stays empty and does not turn into the current directory.
    EXPECT_EQ(FileSystem::makeAbsolute(""), Str(""));
    EXPECT_EQ(FileSystem::fileName(Str(L"/d/\u00e9\u4e2d.txt")), Str(L"\u00e9\u4e2d.txt"));
    const Str cwd = FileSystem::currentPath();
    EXPECT_FALSE(cwd.isEmpty());
    EXPECT_EQ(FileSystem::makeAbsolute("x"), cwd + "/x");
}

TEST(FileSystem, FileOperations) {
    TempDir dir;
    const Str t = ascii(dir.path());
    const Str name = t + Str(L"/\u00e9t\u00e9.txt");

    EXPECT_TRUE(FileSystem::createDirectoryTree(t + "/a/b"));
    EXPECT_TRUE(FileSystem::directoryExists(t + "/a/b"));
    EXPECT_TRUE(FileSystem::createDirectory(t + "/c"));
    // Creating a directory that already exists counts as a failure.
    EXPECT_FALSE(FileSystem::createDirectory(t + "/c"));
    EXPECT_TRUE(FileSystem::deleteDirectory(t + "/c"));

    dir.write("src", "hello");
    EXPECT_TRUE(FileSystem::pathExists(t + "/src"));
    EXPECT_TRUE(FileSystem::copyFile(t + "/src", name));
    EXPECT_TRUE(FileSystem::fileExists(name));
    EXPECT_TRUE(TempDir::exists(dir / "\xC3\xA9t\xC3\xA9.txt")); // UTF-8 on disk
    EXPECT_EQ(FileSystem::fileSize(name), 5);
    EXPECT_EQ(FileSystem::fileContentsCrc(name), 0x3610A686u); // "hello"
    // The second argument limits how many bytes are read: with 1, just the "h" enters the
    // checksum.
    EXPECT_EQ(FileSystem::fileContentsCrc(name, 1), 0x916B06E7u); // "h"
    EXPECT_TRUE(FileSystem::deleteFile(name));
    EXPECT_FALSE(FileSystem::fileExists(name));
    // A missing file has size 0, just like an empty one, so the size alone does not tell whether a
    // file exists.
    EXPECT_EQ(FileSystem::fileSize(name), 0);

    EXPECT_TRUE(FileSystem::deleteDirectoryRecursive(t + "/a"));
    EXPECT_FALSE(FileSystem::directoryExists(t + "/a"));
}

TEST(FileSystem, Listings) {
    TempDir dir;
    const Str t = ascii(dir.path());
    dir.write("x.txt", "");
    dir.write("y.dat", "");
    dir.write("\xC3\xA9.txt", "");
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);

    // The subdirectory is left out: this listing returns files only, as bare names without the
    // directory.
    EXPECT_EQ(sorted(FileSystem::getAllFilesInDirectory(t)),
              (std::vector<std::wstring>{L"x.txt", L"y.dat", L"\u00e9.txt"}));
    EXPECT_EQ(sorted(FileSystem::findFilesInDirectory(t, "*.txt")),
              (std::vector<std::wstring>{L"x.txt", L"\u00e9.txt"}));
    EXPECT_TRUE(FileSystem::getAllFilesInDirectory(t + "/missing").empty());

    // Appends to what the caller already holds.
    std::vector<Str> files = {"one", "two"};
    std::vector<Str> dirs;
    ASSERT_TRUE(FileSystem::getDirectoryContents(t, &files, &dirs));
    // The two names already there plus the three files found.
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0], Str("one"));
    EXPECT_EQ(files[1], Str("two"));
    EXPECT_EQ(sorted(dirs), std::vector<std::wstring>{L"sub"});
    // A null list means that the caller does not want that kind of entry. The directory list is
    // appended to again, so "sub" is now in it twice.
    EXPECT_TRUE(FileSystem::getDirectoryContents(t, nullptr, &dirs));
    EXPECT_EQ(dirs.size(), 2u);

    // On failure both lists keep their contents and nothing is added.
    EXPECT_FALSE(FileSystem::getDirectoryContents(t + "/missing", &files, &dirs));
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(dirs.size(), 2u);

    EXPECT_TRUE(FileSystem::deleteAllFilesInDirectory(t));
    EXPECT_TRUE(FileSystem::getAllFilesInDirectory(t).empty());
    // Deleting all files does not touch subdirectories.
    EXPECT_TRUE(FileSystem::directoryExists(t + "/sub"));
}

} // namespace
} // namespace file_system_test
