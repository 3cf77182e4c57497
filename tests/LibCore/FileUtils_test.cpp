/*
 * Checks path handling and file operations, the latter against a real file system. The path tests
 * work on text alone; the others create entries through TempDir and system calls with raw UTF-8
 * names, and then use FileUtils with wide strings, so the conversion of names is tested along the
 * way. Two fixtures change state that belongs to the whole process, the working directory and the
 * environment, and put it back afterwards; such tests must not run side by side in one process.
 */
#include "wvk/FileUtils.h"

#include "RecordingDestination.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "wvk/LogManager.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <vector>

namespace file_utils_test {
namespace {

using wvk::FileUtils;
using wvk::String;

std::string utf8(const String& s) {
    return s.toUtf8().ptr();
}

// A directory is listed in no fixed order, so results are sorted by their UTF-8 bytes before they
// are compared. That puts ".hidden" first and a name starting with the byte C3 last.
std::vector<std::string> sorted(const std::vector<String>& names) {
    std::vector<std::string> result;
    for (const String& n : names) result.push_back(utf8(n));
    std::sort(result.begin(), result.end());
    return result;
}

using Strings = std::vector<std::string>;

struct PathCase {
    const wchar_t* in;
    const wchar_t* out;
};

TEST(FileUtilsPaths, Separators) {
    EXPECT_EQ(FileUtils::fromNativeSeparators(L"C:\\dir\\file.txt"), L"C:/dir/file.txt");
    // The native separator is the forward slash here, so this direction rewrites backslashes too.
    EXPECT_EQ(FileUtils::toNativeSeparators(L"C:\\dir\\file.txt"), L"C:/dir/file.txt");
    // Nothing but the separators is rewritten.
    EXPECT_EQ(FileUtils::fromNativeSeparators(L"a//./b/../c"), L"a//./b/../c");

    // An empty path stays empty, as a slash would turn it into the root directory. A backslash at
    // the end counts as a separator and is converted, not followed by a second one.
    const PathCase add[] = {{L"", L""}, {L"a", L"a/"}, {L"a/", L"a/"}, {L"a\\", L"a/"}, {L"/", L"/"}};
    for (const auto& c : add) EXPECT_EQ(FileUtils::addTrailingSeparator(c.in), c.out) << c.in;
    // The whole run of separators goes, so the root directory becomes an empty path.
    const PathCase remove[] = {{L"a///", L"a"}, {L"/", L""}, {L"a\\/", L"a"}, {L"", L""}, {L"/a/b", L"/a/b"}};
    for (const auto& c : remove) EXPECT_EQ(FileUtils::removeTrailingSeparator(c.in), c.out) << c.in;
}

TEST(FileUtilsPaths, FileNameAndExtension) {
    // In "//host" the text after the slashes names a host, not a file, so there is no file name
    // before the share. A path ending in a separator has none either.
    const PathCase names[] = {{L"/a/b.txt", L"b.txt"},
                              {L"b.txt", L"b.txt"},
                              {L"/a/", L""},
                              {L"//host", L""},
                              {L"//host/share", L"share"},
                              {L"", L""},
                              {L"a\\b\\c.d", L"c.d"},
                              {L"/", L""},
                              {L"/a/..", L".."}};
    for (const auto& c : names) EXPECT_EQ(FileUtils::fileName(c.in), c.out) << c.in;

    // The last dot of the file name counts, but not one that starts the name, as in ".profile",
    // and not one in a directory, as in "a.b/c". The dot is part of the result, and the case is
    // kept.
    const PathCase extensions[] = {{L"a/b.tar.gz", L".gz"}, {L"a/.profile", L""}, {L"a/b.", L"."},
                                   {L"a/..", L""},          {L"a/.", L""},        {L"a.b/c", L""},
                                   {L"a.b/", L""},          {L"x.TXT", L".TXT"},  {L"", L""}};
    for (const auto& c : extensions) EXPECT_EQ(FileUtils::extension(c.in), c.out) << c.in;
}

TEST(FileUtilsPaths, ParentPath) {
    // A path with no parent comes back unchanged, so a loop that climbs with this function has to
    // stop when the result equals its input, not when it is empty. A separator at the end uses up
    // one step: "a/b/" gives "a/b". ".." is treated as an ordinary name.
    const PathCase parents[] = {{L"/a/b", L"/a"},
                                {L"/a", L"/"},
                                {L"/", L"/"},
                                {L"a", L"a"},
                                {L"", L""},
                                {L"a/b/", L"a/b"},
                                {L"a\\b", L"a"},
                                {L"//host", L"//host"},
                                {L"//host/", L"//host/"},
                                {L"//host/share", L"//host/"},
                                {L"//host/share/x", L"//host/share"},
                                {L"a/../b", L"a/.."}};
    for (const auto& c : parents) EXPECT_EQ(FileUtils::parentPath(c.in), c.out) << c.in;
}

TEST(FileUtilsPaths, AbsoluteAndRelative) {
    EXPECT_TRUE(FileUtils::isAbsolutePath(L"/x"));
    EXPECT_TRUE(FileUtils::isAbsolutePath(L"\\x"));
    EXPECT_FALSE(FileUtils::isAbsolutePath(L""));
    EXPECT_FALSE(FileUtils::isAbsolutePath(L"x/y"));
    // An empty path counts as relative.
    EXPECT_TRUE(FileUtils::isRelativePath(L""));
    EXPECT_TRUE(FileUtils::isRelativePath(L"x/y"));
    EXPECT_FALSE(FileUtils::isRelativePath(L"/x"));
}

// Runs in a temporary directory of its own and returns to the old one.
class FileUtilsCwd : public ::testing::Test {
protected:
    void SetUp() override {
        // With a null buffer getcwd allocates the result itself, so it has to be freed.
        char* old = ::getcwd(nullptr, 0);
        ASSERT_NE(old, nullptr);
        m_old = old;
        std::free(old);
        // The working directory is reported with links resolved, while the temporary directory may
        // be reached through one. The expected paths are therefore built on the resolved form.
        char* real = ::realpath(m_dir.path().c_str(), nullptr);
        ASSERT_NE(real, nullptr);
        m_real = real;
        std::free(real);
        ASSERT_EQ(::chdir(m_real.c_str()), 0);
    }
    // The process has to leave the directory here, since m_dir is destroyed after TearDown.
    void TearDown() override { EXPECT_EQ(::chdir(m_old.c_str()), 0); }

    TempDir m_dir;
    std::string m_old;
    std::string m_real;
};

TEST_F(FileUtilsCwd, MakeAbsoluteUsesWorkingDirectory) {
    EXPECT_EQ(utf8(FileUtils::currentPath()), m_real);
    EXPECT_EQ(utf8(FileUtils::makeAbsolute(L"x")), m_real + "/x");
    EXPECT_EQ(utf8(FileUtils::makeAbsolute(L"a\\b")), m_real + "/a/b");
    // The ".." is joined as it stands; removing it from the text could name another place when a
    // link is involved.
    EXPECT_EQ(utf8(FileUtils::makeAbsolute(L"../y")), m_real + "/../y");
    EXPECT_EQ(FileUtils::makeAbsolute(L"/x"), L"/x");
    EXPECT_EQ(FileUtils::makeAbsolute(L"\\x"), L"/x");
    // An empty path is not taken to mean the working directory.
    EXPECT_EQ(FileUtils::makeAbsolute(L""), L"");
}

TEST_F(FileUtilsCwd, WorkingDirectoryWithNonAsciiName) {
    const std::string name = "\xC3\xA9t\xC3\xA9";
    ASSERT_EQ(::mkdir((m_real + "/" + name).c_str(), 0700), 0);
    ASSERT_EQ(::chdir(name.c_str()), 0);
    // The bytes C3 A9 are one character in UTF-8, so the decoded name has three characters, not
    // five.
    EXPECT_EQ(FileUtils::currentPath(), String::fromUtf8(m_real.c_str()) + L"/\u00e9t\u00e9");
    EXPECT_EQ(FileUtils::makeAbsolute(L"x"), FileUtils::currentPath() + L"/x");
}

TEST_F(FileUtilsCwd, MakeAbsoluteInRootGivesNoNetworkPath) {
    ASSERT_EQ(::chdir("/"), 0);
    // Joining "/" and "x" with another separator would give "//x", which the path functions take
    // for a host.
    EXPECT_EQ(FileUtils::makeAbsolute(L"x"), L"/x");
}

TEST_F(FileUtilsCwd, UnreadableWorkingDirectoryGivesNoPath) {
    ASSERT_EQ(::mkdir("gone", 0700), 0);
    ASSERT_EQ(::chdir("gone"), 0);
    // The directory is removed while the process still stands in it, so its path can no longer be
    // found.
    ASSERT_EQ(::rmdir((m_real + "/gone").c_str()), 0);
    EXPECT_EQ(FileUtils::currentPath(), L"");
    // Never "/x": the path does not lie under "/".
    EXPECT_EQ(FileUtils::makeAbsolute(L"x"), L"");
    // An absolute path needs no working directory and still gets its answer.
    EXPECT_EQ(FileUtils::makeAbsolute(L"/x"), L"/x");
}

TEST_F(FileUtilsCwd, MakeAbsoluteBeyondFixedBuffer) {
    // A working directory longer than 4096 bytes, reached step by step.
    const std::string part(200, 'd');
    std::string expected = m_real;
    // Each step adds 201 bytes, a slash and 200 letters, until the path is longer than 4200. The
    // steps use relative names because system calls refuse a path this long.
    while (expected.size() <= 4200) {
        ASSERT_EQ(::mkdir(part.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(part.c_str()), 0);
        expected += "/" + part;
    }
    EXPECT_EQ(utf8(FileUtils::makeAbsolute(L"x")), expected + "/x");
    // Climb back and remove the chain here: full paths this long are beyond
    // what path-based clean-up can handle.
    while (expected.size() > m_real.size()) {
        ASSERT_EQ(::chdir(".."), 0);
        ASSERT_EQ(::rmdir(part.c_str()), 0);
        // Takes off the name and its slash, so the loop ends exactly at m_real.
        expected.resize(expected.size() - part.size() - 1);
    }
}

// Clears the temporary-directory variables; restores them afterwards.
class FileUtilsTempEnv : public ::testing::Test {
protected:
    // All four have to be cleared: one inherited from the host would win over the "/tmp" that is
    // expected first.
    ScopedEnv m_env[4] = {{"TMPDIR", nullptr}, {"TMP", nullptr}, {"TEMP", nullptr}, {"TEMPDIR", nullptr}};
};

TEST_F(FileUtilsTempEnv, Order) {
    // Each step sets a stronger variable while the weaker ones stay set, which shows the order
    // TMPDIR, TMP, TEMP, TEMPDIR and, with none of them set, "/tmp".
    EXPECT_EQ(FileUtils::tempDirectory(), L"/tmp");
    ::setenv("TEMPDIR", "/d", 1);
    EXPECT_EQ(FileUtils::tempDirectory(), L"/d");
    ::setenv("TEMP", "/c", 1);
    EXPECT_EQ(FileUtils::tempDirectory(), L"/c");
    ::setenv("TMP", "/var/tmp", 1);
    EXPECT_EQ(FileUtils::tempDirectory(), L"/var/tmp");
    ::setenv("TMPDIR", "C:\\t", 1);
    EXPECT_EQ(FileUtils::tempDirectory(), L"C:\\t"); // not normalised
    // Set but empty still wins.
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(FileUtils::tempDirectory(), L"");
}

TEST_F(FileUtilsTempEnv, NonAsciiValueNamesTheSameDirectory) {
    TempDir dir;
    const std::string name = dir / "\xC3\xA9t\xC3\xA9";
    ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
    ::setenv("TMPDIR", name.c_str(), 1);
    const String temp = FileUtils::tempDirectory();
    // The value is decoded as UTF-8, so the path can be passed back to the file functions and
    // still names the same directory.
    EXPECT_EQ(temp, String::fromUtf8(name.c_str()));
    EXPECT_TRUE(FileUtils::directoryExists(temp));
}

TEST(FileUtilsFs, ExistenceTests) {
    TempDir dir;
    const std::string file = dir.write("f", "abc");
    const String d = String::fromUtf8(dir.path().c_str());
    const String f = String::fromUtf8(file.c_str());
    const String missing = String::fromUtf8((dir / "missing").c_str());

    EXPECT_TRUE(FileUtils::pathExists(d));
    EXPECT_TRUE(FileUtils::pathExists(f));
    EXPECT_FALSE(FileUtils::pathExists(missing));
    EXPECT_TRUE(FileUtils::fileExists(f));
    EXPECT_FALSE(FileUtils::fileExists(d));
    EXPECT_FALSE(FileUtils::fileExists(missing));
    EXPECT_TRUE(FileUtils::directoryExists(d));
    EXPECT_FALSE(FileUtils::directoryExists(f));
    EXPECT_FALSE(FileUtils::directoryExists(missing));
    EXPECT_EQ(FileUtils::fileSize(f), 3);
    // A missing file has size 0 just like an empty one, so the size says nothing about existence.
    EXPECT_EQ(FileUtils::fileSize(missing), 0);

    // pathExists needs read permission.
    if (::geteuid() != 0) {
        // Mode 0200 leaves the owner write permission alone. The root user is left out because
        // permission bits do not stop it from reading.
        ASSERT_EQ(::chmod(file.c_str(), 0200), 0);
        EXPECT_FALSE(FileUtils::pathExists(f));
        EXPECT_TRUE(FileUtils::fileExists(f));
    }
}

TEST(FileUtilsFs, SocketCountsAsDirectory) {
    TempDir dir;
    const std::string path = dir / "s";
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is an array of fixed size; strictly less leaves room for the terminating zero that
    // is copied along.
    ASSERT_LT(path.size(), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Binding creates the entry in the directory, and closing the descriptor does not remove it,
    // so it is still there for the checks.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    const String s = String::fromUtf8(path.c_str());
    EXPECT_TRUE(FileUtils::directoryExists(s));
    EXPECT_FALSE(FileUtils::fileExists(s));
}

TEST(FileUtilsFs, CreateAndDeleteDirectories) {
    TempDir dir;
    const String t = String::fromUtf8(dir.path().c_str());
    EXPECT_TRUE(FileUtils::createDirectory(t + L"/one"));
    // Making a single directory fails when it exists or when its parent is missing.
    // createDirectoryTree below differs in both: it makes the parents and accepts a directory that
    // is already there.
    EXPECT_FALSE(FileUtils::createDirectory(t + L"/one"));
    EXPECT_FALSE(FileUtils::createDirectory(t + L"/x/y"));
    struct stat st;
    ASSERT_EQ(::stat((dir / "one").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    EXPECT_TRUE(FileUtils::createDirectoryTree(t + L"/a/b/c"));
    EXPECT_TRUE(TempDir::exists(dir / "a/b/c"));
    EXPECT_TRUE(FileUtils::createDirectoryTree(t + L"/a/b/c"));
    EXPECT_TRUE(FileUtils::createDirectoryTree(t + L"\\p\\q\\"));
    EXPECT_TRUE(TempDir::exists(dir / "p/q"));
    EXPECT_FALSE(FileUtils::createDirectoryTree(L""));

    EXPECT_FALSE(FileUtils::deleteDirectory(t + L"/a")); // not empty
    EXPECT_TRUE(FileUtils::deleteDirectory(t + L"/a/b/c"));
    EXPECT_FALSE(TempDir::exists(dir / "a/b/c"));
    EXPECT_FALSE(FileUtils::deleteDirectory(t + L"/a/b/c"));
}

TEST(FileUtilsFs, CreateDirectoryTreeNeedsADirectoryThere) {
    TempDir dir;
    const String t = String::fromUtf8(dir.path().c_str());
    dir.write("f", "x");
    // The path exists, but as a file: finding something there is not enough for success.
    EXPECT_FALSE(FileUtils::createDirectoryTree(t + L"/f"));
    EXPECT_FALSE(FileUtils::createDirectoryTree(t + L"/f/g/h"));
    // The parents made before a failure stay.
    EXPECT_FALSE(FileUtils::createDirectoryTree(t + L"/n/" + String(std::string(300, 'x'))));
    // The last name has 300 characters, more than the 255 bytes common file systems allow, so the
    // failure comes after "n" was made.
    EXPECT_TRUE(TempDir::exists(dir / "n"));
    // A link to a directory is a directory.
    ASSERT_EQ(::symlink((dir / "n").c_str(), (dir / "link").c_str()), 0);
    EXPECT_TRUE(FileUtils::createDirectoryTree(t + L"/link"));
    EXPECT_TRUE(FileUtils::createDirectoryTree(t + L"/link/sub"));
}

TEST(FileUtilsFs, CopyFile) {
    TempDir dir;
    const String t = String::fromUtf8(dir.path().c_str());
    std::string bytes(200000, '\0');
    std::mt19937 rng(3);
    // Random bytes include zeros and line breaks, so a copy that treats the data as text would
    // show. The fixed seed keeps the data the same from run to run.
    for (char& c : bytes) c = static_cast<char>(rng());
    dir.write("src", bytes);
    // 100000 bytes longer than the source, so a destination that is not truncated keeps a visible
    // tail.
    dir.write("old", std::string(300000, 'o'));

    EXPECT_TRUE(FileUtils::copyFile(t + L"/src", t + L"/dst"));
    EXPECT_EQ(TempDir::read(dir / "dst"), bytes);
    // An existing destination is truncated.
    EXPECT_TRUE(FileUtils::copyFile(t + L"/src", t + L"/old"));
    EXPECT_EQ(TempDir::read(dir / "old"), bytes);

    EXPECT_FALSE(FileUtils::copyFile(t + L"/missing", t + L"/new"));
    // A source that cannot be opened must not leave an empty destination behind.
    EXPECT_FALSE(TempDir::exists(dir / "new"));
    EXPECT_FALSE(FileUtils::copyFile(t + L"/src", t + L"/no/dst"));
    EXPECT_FALSE(FileUtils::copyFile(t, t + L"/fromdir"));

    // An empty file copies to an empty file, and that is a success.
    dir.write("empty", "");
    // The destination still holds the 200000 bytes of the first copy and has to end up empty.
    EXPECT_TRUE(FileUtils::copyFile(t + L"/empty", t + L"/dst"));
    EXPECT_TRUE(TempDir::exists(dir / "dst"));
    EXPECT_EQ(TempDir::read(dir / "dst"), "");
}

TEST(FileUtilsFs, CopyFileOntoItselfKeepsTheData) {
    TempDir dir;
    const String t = String::fromUtf8(dir.path().c_str());
    dir.write("src", "precious");
    ASSERT_EQ(::link((dir / "src").c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(::symlink("src", (dir / "soft").c_str()), 0);
    // Opening the destination for writing would truncate the source before a byte was read.
    // Comparing the path texts cannot prevent that: the hard link, the symbolic link and "/./src"
    // are other names for the same file, so the files themselves have to be compared.
    EXPECT_FALSE(FileUtils::copyFile(t + L"/src", t + L"/src"));
    EXPECT_FALSE(FileUtils::copyFile(t + L"/src", t + L"/hard"));
    EXPECT_FALSE(FileUtils::copyFile(t + L"/soft", t + L"/./src"));
    EXPECT_EQ(TempDir::read(dir / "src"), "precious");
}

TEST(FileUtilsFs, DeleteFile) {
    TempDir dir;
    const String t = String::fromUtf8(dir.path().c_str());
    dir.write("f", "x");
    EXPECT_TRUE(FileUtils::deleteFile(t + L"/f"));
    EXPECT_FALSE(TempDir::exists(dir / "f"));
    EXPECT_FALSE(FileUtils::deleteFile(t + L"/f"));
    // A directory is refused; deleteDirectory is the call for that.
    EXPECT_FALSE(FileUtils::deleteFile(t));
}

TEST(FileUtilsFs, FileContentsCrcAgreesWithZlib) {
    TempDir dir;
    const String t = String::fromUtf8(dir.path().c_str());
    std::string bytes(150000, '\0');
    std::mt19937 rng(5);
    for (char& c : bytes) c = static_cast<char>(rng());
    dir.write("f", bytes);
    // The reference value: zlib's checksum over the first n bytes of the data that was written.
    const auto z = [&](size_t n) {
        return static_cast<uint32_t>(::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n)));
    };
    // A limit of 0 means the whole file, and a limit beyond the end stops at the end. 100 and
    // 70000 end inside the file.
    EXPECT_EQ(FileUtils::fileContentsCrc(t + L"/f", 0), z(bytes.size()));
    EXPECT_EQ(FileUtils::fileContentsCrc(t + L"/f", bytes.size() + 10), z(bytes.size()));
    EXPECT_EQ(FileUtils::fileContentsCrc(t + L"/f", 100), z(100));
    EXPECT_EQ(FileUtils::fileContentsCrc(t + L"/f", 70000), z(70000));
    EXPECT_EQ(FileUtils::fileContentsCrc(t + L"/missing", 0), 0u);
    dir.write("e", "");
    // The checksum of no data is 0, the same answer as for a missing file, so 0 does not tell a
    // failure from an empty file.
    EXPECT_EQ(FileUtils::fileContentsCrc(t + L"/e", 0), 0u);
    EXPECT_EQ(FileUtils::fileContentsCrc(t, 0), 0u); // a directory reads nothing
}

// A pipe has no size: nothing to read, and no waiting for a writer that
// never comes.
TEST(FileUtilsFs, FileContentsCrcOfAPipeDoesNotWait) {
    TempDir dir;
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const String path = String::fromUtf8(fifo.c_str());
    // The call runs on a thread of its own, so that a reader that blocks can be noticed after the
    // time limit instead of hanging the test program.
    auto crc = std::async(std::launch::async, [&] { return FileUtils::fileContentsCrc(path); });
    if (crc.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        // Release the blocked reader so the test can end.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // Opening the write end lets the blocked reader go on, and closing it gives that reader
        // the end of the data. Without this, get() below would wait for ever. With no reader
        // there, the non-blocking open fails and nothing needs closing.
        if (fd >= 0) ::close(fd);
        ADD_FAILURE() << "fileContentsCrc waited for a writer";
    }
    EXPECT_EQ(crc.get(), 0u);
}

// A small tree: files a.txt, b.TXT, .hidden, é.txt, a link to a directory,
// and the sub-directory sub (holding one file).
class FileUtilsListing : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.write("a.txt", "1");
        m_dir.write("b.TXT", "22");
        m_dir.write(".hidden", "333");
        m_dir.write("\xC3\xA9.txt", "4");
        ASSERT_EQ(::mkdir((m_dir / "sub").c_str(), 0700), 0);
        m_dir.write("sub/inner", "5");
        // The link points to a directory, which lets the tests show that a listing goes by the
        // entry itself and not by its target.
        ASSERT_EQ(::symlink((m_dir / "sub").c_str(), (m_dir / "dirlink").c_str()), 0);
        m_path = String::fromUtf8(m_dir.path().c_str());
    }
    TempDir m_dir;
    String m_path;
};

TEST_F(FileUtilsListing, FilesAndDirectories) {
    // "dirlink" is listed among the files, while the real directory "sub" is not.
    const Strings files = {".hidden", "a.txt", "b.TXT", "dirlink", "\xC3\xA9.txt"};
    EXPECT_EQ(sorted(FileUtils::getAllFilesInDirectory(m_path)), files);
    EXPECT_TRUE(FileUtils::getAllFilesInDirectory(m_path + L"/missing").empty());

    // The non-ASCII name comes back as the character it was created with.
    const std::vector<String> all = FileUtils::getAllFilesInDirectory(m_path);
    EXPECT_NE(std::find(all.begin(), all.end(), String(L"\u00e9.txt")), all.end());

    std::vector<String> fileList = {L"keep"};
    std::vector<String> dirList;
    ASSERT_TRUE(FileUtils::getDirectoryContents(m_path, &fileList, &dirList));
    // Names are appended, so the "keep" that was there before stays.
    EXPECT_EQ(sorted(fileList), (Strings{".hidden", "a.txt", "b.TXT", "dirlink", "keep", "\xC3\xA9.txt"}));
    EXPECT_EQ(sorted(dirList), Strings{"sub"});

    dirList.clear();
    EXPECT_TRUE(FileUtils::getDirectoryContents(m_path, nullptr, &dirList));
    EXPECT_EQ(sorted(dirList), Strings{"sub"});
    // A null list means that kind of entry is not wanted; the result still tells whether the
    // directory could be read.
    EXPECT_TRUE(FileUtils::getDirectoryContents(m_path, nullptr, nullptr));

    fileList = {L"keep"};
    EXPECT_FALSE(FileUtils::getDirectoryContents(m_path + L"/missing", &fileList, &dirList));
    // A failed call leaves both lists as they were: "keep" in one, and "sub" from the earlier call
    // in the other.
    EXPECT_EQ(fileList.size(), 1u);
    EXPECT_EQ(dirList.size(), 1u);
}

TEST_F(FileUtilsListing, PatternsFollowFnmatch) {
    EXPECT_EQ(sorted(FileUtils::findFilesInDirectory(m_path, L"*.txt")), (Strings{"a.txt", "\xC3\xA9.txt"}));
    // "*" matches a leading dot; no case folding; no directories.
    EXPECT_EQ(sorted(FileUtils::findFilesInDirectory(m_path, L"*d*")), (Strings{".hidden", "dirlink"}));
    EXPECT_EQ(sorted(FileUtils::findFilesInDirectory(m_path, L"?.TXT")), Strings{"b.TXT"});
    EXPECT_EQ(sorted(FileUtils::findFilesInDirectory(m_path, L"\u00e9*")), Strings{"\xC3\xA9.txt"});
    // "sub" would match, but directories are not searched for.
    EXPECT_TRUE(FileUtils::findFilesInDirectory(m_path, L"s*").empty());
    // An empty pattern does not filter: the five entries are those listed in the test above.
    EXPECT_EQ(FileUtils::findFilesInDirectory(m_path, L"").size(), 5u);
    EXPECT_TRUE(FileUtils::findFilesInDirectory(m_path + L"/missing", L"*").empty());
}

TEST_F(FileUtilsListing, DeleteAllFilesKeepsDirectoriesAndLinkTargets) {
    EXPECT_TRUE(FileUtils::deleteAllFilesInDirectory(m_path));
    EXPECT_EQ(sorted(FileUtils::getAllFilesInDirectory(m_path)), Strings{});
    // The link was deleted as an entry of its own. Neither its target nor the real sub-directory
    // was entered.
    EXPECT_TRUE(TempDir::exists(m_dir / "sub/inner"));
    // Nothing left: still true. Missing directory: false.
    EXPECT_TRUE(FileUtils::deleteAllFilesInDirectory(m_path + L"/"));
    EXPECT_FALSE(FileUtils::deleteAllFilesInDirectory(m_path + L"/missing"));
}

TEST_F(FileUtilsListing, DeleteRecursiveRemovesLinksNotTargets) {
    TempDir outside;
    outside.write("keep", "k");
    // The link leads out of the tree, so a deletion that followed it would destroy the file in the
    // other directory.
    ASSERT_EQ(::symlink(outside.path().c_str(), (m_dir / "sub/out").c_str()), 0);
    ASSERT_EQ(::mkdir((m_dir / "sub/deeper").c_str(), 0700), 0);
    m_dir.write("sub/deeper/x", "x");

    const String tree = m_path + L"/sub";
    EXPECT_TRUE(FileUtils::deleteDirectoryRecursive(tree));
    EXPECT_FALSE(TempDir::exists(m_dir / "sub"));
    EXPECT_EQ(TempDir::read(outside / "keep"), "k");
    // The tree is gone by now, and deleting what is not there counts as a failure.
    EXPECT_FALSE(FileUtils::deleteDirectoryRecursive(tree));
}

TEST_F(FileUtilsCwd, DeleteRecursiveGoesOnAndReportsWhatStays) {
    ASSERT_EQ(::mkdir("t", 0700), 0);
    ASSERT_EQ(::mkdir("t/sub", 0700), 0);
    m_dir.write("t/f", "x");
    m_dir.write("t/sub/g", "y");
    ASSERT_EQ(::chdir("t"), 0);
    // "." cannot be removed, but everything in it is.
    EXPECT_FALSE(FileUtils::deleteDirectoryRecursive(L"."));
    EXPECT_TRUE(TempDir::exists(m_real + "/t"));
    EXPECT_FALSE(TempDir::exists(m_real + "/t/f"));
    EXPECT_FALSE(TempDir::exists(m_real + "/t/sub"));
}

// Names that are not valid UTF-8 do not survive decoding: the deletes must
// still act on the entries listed, and never on "." or "..".
TEST(FileUtilsFs, DeletesUseTheListedNames) {
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "outer").c_str(), 0700), 0);
    dir.write("outer/keep", "k");
    ASSERT_EQ(::mkdir((dir / "outer/victim").c_str(), 0700), 0);
    // If decoding drops the invalid byte, this name turns into ".." and the next one into "."; a
    // deletion by decoded name would then climb into "outer".
    ASSERT_EQ(::mkdir((dir / "outer/victim/.\x80.").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "outer/victim/.\x80").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "outer/victim/\x81").c_str(), 0700), 0);
    dir.write("outer/victim/\x82", "x");
    dir.write("outer/victim/a\x83", "x");
    // Without its invalid byte the name above would read "a" as well, so the two files could be
    // mixed up and one of them left behind.
    dir.write("outer/victim/a", "x");

    const String outer = String::fromUtf8((dir / "outer").c_str());
    EXPECT_TRUE(FileUtils::deleteAllFilesInDirectory(outer + L"/victim"));
    EXPECT_FALSE(TempDir::exists(dir / "outer/victim/a\x83"));
    EXPECT_FALSE(TempDir::exists(dir / "outer/victim/\x82"));

    EXPECT_TRUE(FileUtils::deleteDirectoryRecursive(outer + L"/victim"));
    EXPECT_FALSE(TempDir::exists(dir / "outer/victim"));
    // The file next to "victim" shows that the deletion did not reach the parent directory.
    EXPECT_EQ(TempDir::read(dir / "outer/keep"), "k");
}

// Failures are answered by the result alone: nothing reaches any logger,
// whatever its level.
TEST(FileUtilsFs, FailuresLogNothing) {
    // Holding a reference keeps the old manager alive while another one is installed.
    wvk::ref<wvk::LogManager> previous = wvk::LogManager::instance();
    wvk::ref<wvk::LogManager> manager = new wvk::LogManager;
    wvk::ref<RecordingDestination> recorder = new RecordingDestination;
    manager->rootLogger()->setLevel(4);
    manager->rootLogger()->setDestination(recorder.p());
    // From here to the restoring call the checks use EXPECT: a failing ASSERT would return at once
    // and leave this manager in place for later tests.
    wvk::LogManager::setInstance(manager.p());

    TempDir dir;
    dir.write("f", "x");
    const String t = String::fromUtf8(dir.path().c_str());
    const String missing = t + L"/missing";
    std::vector<String> files, dirs;
    EXPECT_FALSE(FileUtils::pathExists(missing));
    EXPECT_FALSE(FileUtils::fileExists(missing));
    EXPECT_FALSE(FileUtils::directoryExists(missing));
    EXPECT_FALSE(FileUtils::createDirectory(missing + L"/a"));
    EXPECT_FALSE(FileUtils::createDirectoryTree(t + L"/f/g"));
    EXPECT_FALSE(FileUtils::copyFile(missing, t + L"/copy"));
    EXPECT_FALSE(FileUtils::deleteFile(missing));
    EXPECT_FALSE(FileUtils::deleteDirectory(missing));
    EXPECT_EQ(FileUtils::fileSize(missing), 0);
    EXPECT_EQ(FileUtils::fileContentsCrc(missing, 0), 0u);
    EXPECT_TRUE(FileUtils::getAllFilesInDirectory(missing).empty());
    EXPECT_TRUE(FileUtils::findFilesInDirectory(missing, L"*").empty());
    EXPECT_FALSE(FileUtils::getDirectoryContents(missing, &files, &dirs));
    EXPECT_FALSE(FileUtils::deleteAllFilesInDirectory(missing));
    EXPECT_FALSE(FileUtils::deleteDirectoryRecursive(missing));

    wvk::LogManager::setInstance(previous.p());
    // The recorder is still held by its own reference, so its lines can be read after the manager
    // was replaced.
    EXPECT_TRUE(recorder->lines().empty());
}

} // namespace
} // namespace file_utils_test
