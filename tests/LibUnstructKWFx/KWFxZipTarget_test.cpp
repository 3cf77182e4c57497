// What the ZIP layer does to the file behind an archive: a created or
// appended archive replaces the old file only at a successful close, after
// its bytes and the folder are synced, symbolic links are
// written through, non-regular files are refused, one writer per file, and
// no worker thread is needed.

#include "KWFxZipArchive.h"

#include "KWFxTestSupport.h"
#include "TempDir.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kw_fx_zip_target_test {
namespace {

using kwfxtest::femLikeBytes;

typedef std::vector<unsigned char> Bytes;
typedef std::vector<std::string> Names;

std::atomic<bool> g_refuseThreads{false};
std::atomic<int> g_refusedThreads{0};
std::atomic<bool> g_refuseLinks{false};
std::atomic<int> g_fileSyncs{0};
std::atomic<int> g_folderSyncs{0};
std::atomic<bool> g_failFolderSync{false};
std::atomic<bool> g_failChmod{false};
std::string g_lastLinked;

} // namespace
} // namespace kw_fx_zip_target_test

// Counts the syncs of files and of folders; those of folders fail while
// g_failFolderSync is set, as on a failing disk.
extern "C" int fsync(int fd) {
    struct stat st;
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (folder && kw_fx_zip_target_test::g_failFolderSync) {
        errno = EIO;
        return -1;
    }
    ++(folder ? kw_fx_zip_target_test::g_folderSyncs : kw_fx_zip_target_test::g_fileSyncs);
    typedef int (*Sync)(int);
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    ++kw_fx_zip_target_test::g_fileSyncs;
    typedef int (*Sync)(int);
    static const Sync real = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fdatasync"));
    return real(fd);
}

// Permission changes fail while g_failChmod is set.
extern "C" int fchmod(int fd, mode_t mode) noexcept {
    if (kw_fx_zip_target_test::g_failChmod) {
        errno = EIO;
        return -1;
    }
    typedef int (*Chmod)(int, mode_t);
    static const Chmod real = reinterpret_cast<Chmod>(dlsym(RTLD_NEXT, "fchmod"));
    return real(fd, mode);
}

// Thread starts fail while g_refuseThreads is set, as under a thread limit.
// std::thread calls it from the shared C++ runtime, so it is exported: with
// hidden visibility the runtime would reach the C library's own.
extern "C" __attribute__((visibility("default"))) int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attr,
                              void* (*start)(void*), void* __restrict arg) noexcept {
    if (kw_fx_zip_target_test::g_refuseThreads) {
        ++kw_fx_zip_target_test::g_refusedThreads;
        return EAGAIN;
    }
    typedef int (*Create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attr, start, arg);
}

// Links fail while g_refuseLinks is set, as without the privilege and /proc;
// the name last linked to is kept.
extern "C" int linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) noexcept {
    kw_fx_zip_target_test::g_lastLinked = newpath;
    if (kw_fx_zip_target_test::g_refuseLinks) {
        errno = ENOENT;
        return -1;
    }
    typedef int (*Link)(int, const char*, int, const char*, int);
    static const Link real = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "linkat"));
    return real(olddirfd, oldpath, newdirfd, newpath, flags);
}

namespace kw_fx_zip_target_test {
namespace {

Names entries(const std::string& path) {
    KWFxZipArchive zip;
    zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
    Names found;
    for (size_t i = 0; i < zip.GetCount(); ++i) found.push_back(*zip.GetEntryName(i));
    return found;
}

void add(KWFxZipArchive& zip, const std::string& name, size_t size = 100000) {
    const Bytes bytes = femLikeBytes(size / 4, static_cast<unsigned>(name.size()));
    ASSERT_TRUE(zip.AddFile(bytes.data(), bytes.size(), name, 6, 7, true));
}

// One session at path (created or appended to) that adds the entry name.
void writeEntry(const std::string& path, int mode, const std::string& name) {
    KWFxZipArchive zip;
    zip.Open(path.c_str(), mode);
    add(zip, name);
    zip.Close(KWFxZipArchive::CLOSE_NORMAL);
}

std::string openError(const std::string& path, int mode) {
    KWFxZipArchive zip;
    try {
        zip.Open(path.c_str(), mode);
    } catch (const KWFxZipException& e) {
        EXPECT_FALSE(zip.IsOpen());
        return e.GetErrorDescription();
    }
    return "opened";
}

bool isLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A created or appended archive's file has no name until the close; where
// it cannot be linked to one, its bytes are copied to a file made under the
// name.
TEST(KWFxZipTarget, CreatedArchiveIsCompleteWhereItsFileCannotBeLinked) {
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    const Bytes big = femLikeBytes(3u << 20, 7);
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "links refused" : "linked");
        {
            KWFxZipArchive zip;
            zip.SetFixedTime(1700000000);
            zip.Open(path.c_str(), KWFxZipArchive::CREATE);
            add(zip, "KWF.xml");
            ASSERT_TRUE(zip.AddFile(big.data(), big.size(), "big.dat", 1, 7, false));
            EXPECT_EQ(folderNames(dir.path()), Names{}) << "no name before the close";
            g_refuseLinks = refuse;
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
            g_refuseLinks = false;
        }
        EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"});
        EXPECT_EQ(entries(path), (Names{"KWF.xml", "big.dat"}));
        {
            KWFxZipArchive zip;
            zip.Open(path.c_str(), KWFxZipArchive::OPEN);
            add(zip, "more");
            g_refuseLinks = refuse;
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
            g_refuseLinks = false;
        }
        EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"});
        EXPECT_EQ(entries(path), (Names{"KWF.xml", "big.dat", "more"}));
        EXPECT_EQ(kwfxtest::run("unzip -tq " + path).status, 0);
        std::remove(path.c_str());
    }
}

TEST(KWFxZipTarget, CreatedArchiveReplacesTheOldFileOnlyAtTheClose) {
    TempDir dir;
    const std::string path = dir.write("a.kwfx", "the user's archive");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // Dropped after an error, or destroyed open: the old file stays, and
    // nothing else is left in the folder.
    for (const bool destroyOpen : {false, true}) {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        add(zip, "big.dat", 3u << 20);
        EXPECT_EQ(TempDir::read(path), "the user's archive");
        if (!destroyOpen) zip.Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
    }
    EXPECT_EQ(TempDir::read(path), "the user's archive");
    EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"});

    writeEntry(path, KWFxZipArchive::CREATE, "KWF.xml");
    EXPECT_EQ(entries(path), Names{"KWF.xml"});
    EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"});
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the replaced file's permissions carry over";

    // A new path: nothing appears before the close, nothing after a discard.
    const std::string fresh = dir / "b.kwfx";
    {
        KWFxZipArchive zip;
        zip.Open(fresh.c_str(), KWFxZipArchive::CREATE);
        add(zip, "x.dat");
        EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"});
    }
    EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"});
    {
        // An archive left without entries is still written, empty.
        KWFxZipArchive zip;
        zip.Open(fresh.c_str(), KWFxZipArchive::CREATE);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    EXPECT_EQ(entries(fresh), Names{});
    EXPECT_EQ(folderNames(dir.path()), (Names{"a.kwfx", "b.kwfx"}));
    const mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask) << "a new file gets the usual permissions";

    // Another program created the file meanwhile: it is not replaced.
    const std::string raced = dir / "c.kwfx";
    {
        KWFxZipArchive zip;
        zip.Open(raced.c_str(), KWFxZipArchive::CREATE);
        add(zip, "mine");
        dir.write("c.kwfx", "theirs");
        EXPECT_THROW(zip.Close(KWFxZipArchive::CLOSE_NORMAL), KWFxZipException);
    }
    EXPECT_EQ(TempDir::read(raced), "theirs");
    EXPECT_EQ(folderNames(dir.path()), (Names{"a.kwfx", "b.kwfx", "c.kwfx"}));

    // A folder that takes no file fails at the open, not at the close.
    EXPECT_EQ(openError(dir / "none/c.kwfx", KWFxZipArchive::CREATE), "Can't open file: No such file or directory");
}

// Opening a create or an append names nothing in the folder, not even for
// a moment (a probe made and removed would be left behind by a kill): the
// only name made is the new archive's, at the close, just before its rename.
TEST(KWFxZipTarget, OpeningNamesNothingInTheFolder) {
    TempDir dir;
    const int probe = open(dir.path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0) GTEST_SKIP() << "this file system makes no file without a name";
    close(probe);
    const std::string path = dir / "a.kwfx";
    writeEntry(path, KWFxZipArchive::CREATE, "first");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    // The names made since the last call.
    auto named = [&] {
        Names found;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = read(watch, buffer, sizeof(buffer))) > 0;)
            for (ssize_t at = 0; at < n;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
                found.push_back(std::string(event->mask & IN_CREATE ? "made " : "renamed to ") + event->name);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return found;
    };
    const struct {
        const char* what;
        const char* name;
        int mode;
    } rows[] = {{"create over a file", "a.kwfx", KWFxZipArchive::CREATE},
                {"create of a new file", "b.kwfx", KWFxZipArchive::CREATE},
                {"append", "a.kwfx", KWFxZipArchive::OPEN}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        KWFxZipArchive zip;
        zip.Open((dir / row.name).c_str(), row.mode);
        add(zip, "second");
        EXPECT_EQ(named(), Names{}) << "nothing named before the close";
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        const Names atClose = named();
        ASSERT_EQ(atClose.size(), 2u);
        EXPECT_EQ(atClose[0].compare(0, 12, std::string("made ") + row.name + "."), 0) << atClose[0];
        EXPECT_EQ(atClose[1], std::string("renamed to ") + row.name);
    }
    close(watch);
    EXPECT_EQ(folderNames(dir.path()), (Names{"a.kwfx", "b.kwfx"}));
}

// An append is written to a new file that has no name before the close and
// replaces the old one there, synced, with its permissions, owner and
// group; so is the empty archive that an append removing every entry
// leaves.
TEST(KWFxZipTarget, AppendReplacesTheOldFileOnlyAtTheCloseOnceSynced) {
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    writeEntry(path, KWFxZipArchive::CREATE, "first");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    // Root here: any owner can be set (others keep the group where they may).
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(path.c_str(), 1234, 5678), 0);
    }
    auto attributesKept = [&] {
        struct stat st;
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        if (root) {
            EXPECT_EQ(st.st_uid, 1234u);
            EXPECT_EQ(st.st_gid, 5678u);
        }
    };

    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN);
        add(zip, "second", 3u << 20);
        zip.Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
    }
    EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"}) << "a dropped append leaves nothing";
    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN);
        add(zip, "second", 3u << 20);
        EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"});
        g_fileSyncs = g_folderSyncs = 0;
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        EXPECT_GE(g_fileSyncs, 1) << "the new file reaches the disk";
        EXPECT_GE(g_folderSyncs, 1) << "so does its name";
    }
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file, not the old one rewritten";
    EXPECT_EQ(entries(path), (Names{"first", "second"}));
    EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"});
    EXPECT_EQ(kwfxtest::run("unzip -tq " + path).status, 0);
    attributesKept();

    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN);
        while (zip.GetCount() > 0) ASSERT_TRUE(zip.RemoveFile(0));
        g_fileSyncs = g_folderSyncs = 0;
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        EXPECT_GE(g_fileSyncs, 1);
        EXPECT_GE(g_folderSyncs, 1);
    }
    EXPECT_EQ(entries(path), Names{});
    EXPECT_EQ(TempDir::read(path).size(), 22u);
    EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"});
    attributesKept();
}

// A folder that cannot be synced or permissions that cannot be set fail the
// close of a created or appended archive; the old file stays, byte for byte.
TEST(KWFxZipTarget, FailedFolderSyncOrPermissionsFailTheClose) {
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    writeEntry(path, KWFxZipArchive::CREATE, "first");
    const std::string old = TempDir::read(path);
    const struct {
        std::atomic<bool>* failure;
        const char* message;
    } failures[] = {{&g_failFolderSync, "Can't sync the folder: Input/output error"},
                    {&g_failChmod, "Can't set the file's permissions: Input/output error"}};
    for (const auto& failure : failures) {
        for (int mode : {KWFxZipArchive::CREATE, KWFxZipArchive::OPEN}) {
            SCOPED_TRACE(std::string(failure.message) + (mode == KWFxZipArchive::OPEN ? ", append" : ", create"));
            KWFxZipArchive zip;
            zip.Open(path.c_str(), mode);
            add(zip, "second");
            *failure.failure = true;
            std::string error;
            try {
                zip.Close(KWFxZipArchive::CLOSE_NORMAL);
            } catch (const KWFxZipException& e) {
                error = e.GetErrorDescription();
            }
            *failure.failure = false;
            EXPECT_EQ(error, failure.message);
            EXPECT_FALSE(zip.IsOpen());
            EXPECT_TRUE(TempDir::read(path) == old);
            EXPECT_EQ(folderNames(dir.path()), Names{"a.kwfx"});
        }
    }
}

// File names as long as the file system takes are created and appended to:
// the staging name is cut to fit.
TEST(KWFxZipTarget, LongestFileNamesAreWritten) {
    TempDir dir;
    const std::string name(255, 'l');
    const std::string path = dir / name;
    for (int mode : {KWFxZipArchive::CREATE, KWFxZipArchive::CREATE, KWFxZipArchive::OPEN})
        writeEntry(path, mode, mode == KWFxZipArchive::OPEN ? "appended" : "created");
    EXPECT_EQ(entries(path), (Names{"created", "appended"}));
    EXPECT_EQ(folderNames(dir.path()), Names{name});

    // 85 characters of three bytes: the staging name is cut between two.
    std::string wide;
    for (int i = 0; i < 85; ++i) wide += "\xe6\x95\xb0";
    const std::string widePath = dir / wide;
    g_lastLinked.clear();
    writeEntry(widePath, KWFxZipArchive::CREATE, "created");
    EXPECT_EQ(entries(widePath), Names{"created"});
    const std::string staging = g_lastLinked.substr(g_lastLinked.rfind('/') + 1);
    ASSERT_GT(staging.size(), 7u);
    EXPECT_LE(staging.size(), 255u);
    EXPECT_EQ(staging.compare(0, staging.size() - 7, wide, 0, staging.size() - 7), 0);
    EXPECT_EQ((staging.size() - 7) % 3, 0u) << staging;
}

TEST(KWFxZipTarget, SymbolicLinksAreWrittenThroughAndStayLinks) {
    TempDir dir;
    ASSERT_EQ(mkdir((dir / "real").c_str(), 0700), 0);
    const std::string target = dir / "real/t.kwfx";
    const std::string link = dir / "l.kwfx";
    const std::string dangling = dir / "d.kwfx";
    ASSERT_EQ(symlink("real/t.kwfx", link.c_str()), 0);
    ASSERT_EQ(symlink("real/new.kwfx", dangling.c_str()), 0);

    const std::vector<std::pair<int, std::string>> steps = {{KWFxZipArchive::CREATE, "first"},
                                                            {KWFxZipArchive::OPEN, "second"}};
    for (const auto& step : steps) {
        KWFxZipArchive zip;
        zip.Open(link.c_str(), step.first);
        add(zip, step.second);
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
        EXPECT_TRUE(isLink(link)) << step.second;
    }
    EXPECT_EQ(entries(target), (Names{"first", "second"}));
    {
        // A link to a file that does not exist yet creates that file.
        KWFxZipArchive zip;
        zip.Open(dangling.c_str(), KWFxZipArchive::CREATE);
        add(zip, "new");
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    EXPECT_TRUE(isLink(dangling));
    EXPECT_EQ(entries(dir / "real/new.kwfx"), Names{"new"});
    EXPECT_EQ(folderNames(dir / "real"), (Names{"new.kwfx", "t.kwfx"}));
}

// The whole contents of the file behind a descriptor.
std::string fdBytes(int fd) {
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; (n = pread(fd, buffer, sizeof(buffer), at)) > 0; at += n)
        bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

// Opens path for a write (mode) and, when that succeeds, writes an entry and
// closes: what the session made shows wherever it went.
std::string writeError(const std::string& path, int mode) {
    const std::string error = openError(path, mode);
    if (error == "opened") writeEntry(path, mode, "written");
    return error;
}

// A link whose target's name is not where its file is (/proc/self/fd of a
// memory file, of a deleted file or of a deleted folder) is refused at the
// open with the reason, by a create and by an append: no file is made at
// that name, a file found there is left alone, and the file behind the
// link keeps its bytes. Reading through such a link still reads its file.
TEST(KWFxZipTarget, LinksThatNameNoFileWhereTheirNameSaysAreRefused) {
    TempDir dir;
    const std::string real = [&] {
        char* resolved = realpath(dir.path().c_str(), nullptr);
        const std::string path = resolved ? resolved : dir.path();
        std::free(resolved);
        return path;
    }();
    writeEntry(dir / "archive.kwfx", KWFxZipArchive::CREATE, "first");
    const std::string archive = TempDir::read(dir / "archive.kwfx");
    ASSERT_EQ(std::remove((dir / "archive.kwfx").c_str()), 0);

    // A memory file's link names "/memfd:<name> (deleted)" in the root
    // folder: whatever a session makes there goes, whatever the verdict.
    const std::string memName = "kwfx-target-test-" + std::to_string(getpid());
    auto rootNames = [&] {
        Names found;
        for (const std::string& name : folderNames("/"))
            if (name.compare(0, 6 + memName.size(), "memfd:" + memName) == 0) found.push_back(name);
        return found;
    };
    struct RootCleaner {
        std::function<Names()> names;
        ~RootCleaner() {
            for (const std::string& name : names()) std::remove(("/" + name).c_str());
        }
    } rootCleaner{rootNames};
    ASSERT_EQ(rootNames(), Names{});
    const int mem = memfd_create(memName.c_str(), MFD_CLOEXEC);
    ASSERT_GE(mem, 0);
    ASSERT_EQ(write(mem, archive.data(), archive.size()), static_cast<ssize_t>(archive.size()));
    const std::string memPath = "/proc/self/fd/" + std::to_string(mem);
    ASSERT_EQ(symlink(memPath.c_str(), (dir / "mem.kwfx").c_str()), 0);

    // Deleted files, the second with another file at its link's name.
    auto deleted = [&](const std::string& name) {
        const std::string path = dir.write(name, archive);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(std::remove(path.c_str()), 0);
        return fd;
    };
    const int gone = deleted("gone.kwfx");
    const int decoyed = deleted("decoyed.kwfx");
    ASSERT_GE(gone, 0);
    ASSERT_GE(decoyed, 0);
    dir.write("decoyed.kwfx (deleted)", "another file");
    // A deleted folder with another folder at its link's name.
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    const int folder = open((dir / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(rmdir((dir / "sub").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "sub (deleted)").c_str(), 0700), 0);
    // A deleted folder with nothing at its link's name.
    ASSERT_EQ(mkdir((dir / "gone").c_str(), 0700), 0);
    const int goneFolder = open((dir / "gone").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(goneFolder, 0);
    ASSERT_EQ(rmdir((dir / "gone").c_str()), 0);

    const std::string fd = "/proc/self/fd/";
    const std::string file = "Link names no file where its name says: the file at the path is not the one at \"";
    const std::string memFile = file + "/memfd:" + memName + " (deleted)\"";
    const struct {
        const char* what;
        std::string path;
        int mode;
        std::string error;
    } rows[] = {
        {"memory file, create", memPath, KWFxZipArchive::CREATE, memFile},
        {"memory file, append", memPath, KWFxZipArchive::OPEN, memFile},
        {"link to a memory file, create", dir / "mem.kwfx", KWFxZipArchive::CREATE, memFile},
        {"deleted file, create", fd + std::to_string(gone), KWFxZipArchive::CREATE,
         file + real + "/gone.kwfx (deleted)\""},
        {"deleted file, append", fd + std::to_string(gone), KWFxZipArchive::OPEN,
         file + real + "/gone.kwfx (deleted)\""},
        {"deleted file, another at its name, create", fd + std::to_string(decoyed), KWFxZipArchive::CREATE,
         file + real + "/decoyed.kwfx (deleted)\""},
        {"deleted file, another at its name, append", fd + std::to_string(decoyed), KWFxZipArchive::OPEN,
         file + real + "/decoyed.kwfx (deleted)\""},
        {"new file in a deleted folder, another at its name", fd + std::to_string(folder) + "/new.kwfx",
         KWFxZipArchive::CREATE,
         "Link names no folder where its name says: the folder at the path is not the one at \"" + real +
             "/sub (deleted)\""},
        // The path's folder is gone as any missing folder is.
        {"new file in a deleted folder", fd + std::to_string(goneFolder) + "/new.kwfx", KWFxZipArchive::CREATE,
         "Can't open file: No such file or directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(writeError(row.path, row.mode), row.error);
    }
    EXPECT_EQ(rootNames(), Names{}) << "nothing made at the memory file's name";
    EXPECT_EQ(folderNames(dir.path()), (Names{"decoyed.kwfx (deleted)", "mem.kwfx", "sub (deleted)"}));
    EXPECT_EQ(folderNames(dir / "sub (deleted)"), Names{});
    EXPECT_TRUE(TempDir::read(dir / "decoyed.kwfx (deleted)") == "another file");
    for (const int kept : {mem, gone, decoyed}) EXPECT_TRUE(fdBytes(kept) == archive) << "descriptor " << kept;
    EXPECT_TRUE(isLink(dir / "mem.kwfx"));
    EXPECT_EQ(entries(memPath), Names{"first"}) << "read through the link";
    for (const int opened : {mem, gone, decoyed, folder, goneFolder}) close(opened);
}

// Links that name their file where their name says keep being written
// through, as do relative and non-ASCII paths: a create, then an append.
TEST(KWFxZipTarget, PathsThatNameTheirFileAreWrittenThrough) {
    TempDir dir;
    const std::string target = dir / "t.kwfx";
    const std::string wide = "\xe6\x95\xb0\xe6\x8d\xae.kwfx";
    ASSERT_EQ(symlink("t.kwfx", (dir / "l.kwfx").c_str()), 0);
    ASSERT_EQ(symlink("l.kwfx", (dir / "chain.kwfx").c_str()), 0);
    ASSERT_EQ(symlink(wide.c_str(), (dir / "\xe9\x93\xbe.kwfx").c_str()), 0);
    const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(cwd, 0);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // /proc/self/fd of the file under its name, opened anew for each step.
    int held = -1;
    const struct {
        const char* what;
        std::function<std::string()> path;
        std::string file;
    } rows[] = {
        {"link", [&] { return dir / "l.kwfx"; }, target},
        {"chain of links", [&] { return dir / "chain.kwfx"; }, target},
        {"relative path", [] { return std::string("t.kwfx"); }, target},
        {"relative link", [] { return std::string("./chain.kwfx"); }, target},
        {"non-ASCII link", [&] { return dir / "\xe9\x93\xbe.kwfx"; }, dir / wide},
        {"/proc/self/fd of the file",
         [&] {
             if (held >= 0) close(held);
             held = open(target.c_str(), O_RDONLY | O_CLOEXEC);
             return "/proc/self/fd/" + std::to_string(held);
         },
         target},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        writeEntry(row.file, KWFxZipArchive::CREATE, "old");
        for (int mode : {KWFxZipArchive::CREATE, KWFxZipArchive::OPEN}) {
            const std::string path = row.path();
            EXPECT_EQ(openError(path, mode), "opened") << mode;
            writeEntry(path, mode, mode == KWFxZipArchive::CREATE ? "created" : "appended");
        }
        EXPECT_EQ(entries(row.file), (Names{"created", "appended"}));
        std::remove(row.file.c_str());
    }
    if (held >= 0) close(held);
    EXPECT_EQ(fchdir(cwd), 0);
    close(cwd);
    EXPECT_EQ(folderNames(dir.path()), (Names{"chain.kwfx", "l.kwfx", "\xe9\x93\xbe.kwfx"}));
}

TEST(KWFxZipTarget, NonRegularFilesAreRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir / "pipe.kwfx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink("pipe.kwfx", (dir / "link.kwfx").c_str()), 0);
    for (const std::string& path : {fifo, dir / "link.kwfx", dir.path()})
        for (int mode : {KWFxZipArchive::OPEN, KWFxZipArchive::OPEN_READONLY, KWFxZipArchive::CREATE})
            EXPECT_EQ(openError(path, mode), "Not a regular file") << path << " mode " << mode;
}

TEST(KWFxZipTarget, OneWriterPerFileReadersNeverWait) {
    TempDir dir;
    const std::string path = dir / "a.kwfx";
    const std::string link = dir / "l.kwfx";
    ASSERT_EQ(symlink("a.kwfx", link.c_str()), 0);
    writeEntry(path, KWFxZipArchive::CREATE, "first");
    const std::string busy = "File is being written by another writer";
    {
        KWFxZipArchive writer;
        writer.Open(path.c_str(), KWFxZipArchive::OPEN);
        add(writer, "second");
        for (const std::string& name : {path, link})
            for (int mode : {KWFxZipArchive::OPEN, KWFxZipArchive::CREATE})
                EXPECT_EQ(openError(name, mode), busy) << name << " mode " << mode;
        EXPECT_EQ(entries(path), Names{"first"}) << "a reader opens meanwhile";
        writer.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    {
        // The next writer goes on from what the first one left.
        KWFxZipArchive next;
        next.Open(link.c_str(), KWFxZipArchive::OPEN);
        add(next, "third");
        next.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    EXPECT_EQ(entries(path), (Names{"first", "second", "third"}));

    // Two archives creating one new file.
    const std::string fresh = dir / "new.kwfx";
    {
        KWFxZipArchive creator;
        creator.Open(fresh.c_str(), KWFxZipArchive::CREATE);
        EXPECT_EQ(openError(fresh, KWFxZipArchive::CREATE), busy);
    }

    // Another program's lock on the file refuses the writer; a lock on a file
    // that the path no longer names does not.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    EXPECT_EQ(openError(path, KWFxZipArchive::OPEN), busy);
    const std::string copy = dir.write("copy.kwfx", TempDir::read(path));
    ASSERT_EQ(rename(copy.c_str(), path.c_str()), 0);
    EXPECT_EQ(openError(path, KWFxZipArchive::OPEN), "opened");
    close(fd);
}

TEST(KWFxZipTarget, CompressesOnTheCallersThreadWhenNoThreadStarts) {
    std::vector<Bytes> inputs;
    for (unsigned i = 0; i < 6; ++i) inputs.push_back(femLikeBytes(20000 + 7919 * i, i));
    auto image = [&](int workers, bool refuse) {
        KWFxZipMemFile* mem = new KWFxZipMemFile;
        mem->AddRef();
        {
            KWFxZipArchive zip;
            zip.SetWorkerCount(workers);
            zip.SetMemoryBudget(1u << 16);
            zip.SetFixedTime(1700000000);
            zip.Open(mem, KWFxZipArchive::CREATE);
            g_refuseThreads = refuse;
            for (size_t i = 0; i < inputs.size(); ++i)
                zip.AddFile(inputs[i].data(), inputs[i].size(), "e" + std::to_string(i), 5, 7, false);
            zip.Close(KWFxZipArchive::CLOSE_NORMAL);
            g_refuseThreads = false;
        }
        Bytes result = mem->GetData();
        mem->Release();
        return result;
    };
    const Bytes serial = image(0, false);
    EXPECT_EQ(g_refusedThreads, 0);
    EXPECT_EQ(image(4, true), serial);
    EXPECT_GT(g_refusedThreads, 0) << "the thread starts were refused";

    KWFxZipMemFile* mem = new KWFxZipMemFile(serial.data(), serial.size());
    mem->AddRef();
    {
        KWFxZipArchive zip;
        zip.Open(mem, KWFxZipArchive::OPEN_READONLY);
        ASSERT_EQ(zip.GetCount(), inputs.size());
        void* data = nullptr;
        size_t size = 0;
        zip.Extract(5, &data, &size);
        EXPECT_EQ(Bytes(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size), inputs[5]);
        std::free(data);
    }
    mem->Release();
}

// Reads of pieced entries and of a large encrypted one (whose MAC runs on a
// helper) go on with the threads that did start, or on the caller's thread.
TEST(KWFxZipTarget, ReadsOnTheThreadsThatStartedWhenNoMoreStart) {
    const Bytes pieced = femLikeBytes(6u << 18, 3); // 6 MiB: pieces at level 1
    const Bytes streamed = kwfxtest::randomBytes(3u << 20, 4); // more than one chunk
    TempDir dir;
    const std::string path = dir / "threads.zip";
    {
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::CREATE);
        ASSERT_TRUE(zip.AddFile(pieced.data(), pieced.size(), "plain", 1, 0, false));
        zip.SetEncryptionMethod(KWFxZipArchive::ENC_AES256);
        zip.SetPassword("pw");
        ASSERT_TRUE(zip.AddFile(pieced.data(), pieced.size(), "sealed", 1, 0, false));
        ASSERT_TRUE(zip.AddFile(streamed.data(), streamed.size(), "stream", 6, 0, false));
        zip.Close(KWFxZipArchive::CLOSE_NORMAL);
    }
    EXPECT_EQ(kwfxtest::run("7zz t -ppw " + path).status, 0);
    // No thread at all, then one started before the others are refused.
    for (int started : {0, 1}) {
        SCOPED_TRACE(started);
        KWFxZipArchive zip;
        zip.Open(path.c_str(), KWFxZipArchive::OPEN_READONLY);
        zip.SetWorkerCount(started);
        const int refusedBefore = g_refusedThreads;
        for (int round = 0; round < 2; ++round) {
            g_refuseThreads = round == 1 || started == 0;
            if (round == 1) zip.SetWorkerCount(4);
            for (const char* name : {"plain", "sealed", "stream"}) {
                SCOPED_TRACE(name);
                zip.SetPassword(name == std::string("plain") ? "" : "pw");
                const Bytes& expected = name == std::string("stream") ? streamed : pieced;
                Bytes into(expected.size());
                bool read = false;
                try {
                    read = zip.ExtractInto(zip.FindFile(name), into.data(), into.size());
                } catch (const KWFxZipException& e) {
                    ADD_FAILURE() << e.GetErrorDescription();
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                }
                EXPECT_TRUE(read);
                EXPECT_TRUE(into == expected);
            }
            g_refuseThreads = false;
        }
        EXPECT_GT(g_refusedThreads, refusedBefore) << "the thread starts were refused";
    }
}

} // namespace
} // namespace kw_fx_zip_target_test
