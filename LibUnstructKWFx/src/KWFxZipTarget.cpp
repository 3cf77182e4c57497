#include "KWFxZipTarget.h"

#include "KWFxZipArchive_p.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

using kwfxzip::ErrnoText;
using kwfxzip::Folder;
using kwfxzip::ReadAll;
using kwfxzip::WriteAll;

// Paths being written by an archive of this process. The lock covers files
// that exist; this also covers a new file that two archives of one process
// would create.
std::mutex s_writtenMutex;
std::set<std::string> s_written;

// The refusal of a path whose link text does not name the file (or the
// folder) the link leads to, as /proc/self/fd of a memory file or of a
// deleted file: the name is not the file, and a session would write a new
// file there.
KWFxZipException NamedElsewhere(const char* what, const std::string& resolved) {
    return KWFxZipException(std::string("Link names no ") + what + " where its name says: the " + what +
                            " at the path is not the one at \"" + resolved + "\"");
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One name per file: a symbolic link is followed to its target (also to a
// target that does not exist yet), and the folder is made absolute.
std::string Resolve(const std::string& path) {
    // Freed however the copy ends.
    const std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), &std::free);
    if (real) return std::string(real.get());
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        char link[4096];
        const ssize_t n = readlink(p.c_str(), link, sizeof(link) - 1);
        if (n <= 0) break;
        const std::string target(link, static_cast<size_t>(n));
        p = target[0] == '/' ? target : Folder(p) + "/" + target;
    }
    const size_t slash = p.rfind('/');
    const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (base.empty()) return p;
    if (char* folder = realpath(Folder(p).c_str(), nullptr)) {
        const std::string dir = folder;
        std::free(folder);
        // The new file is made in the folder the resolved name gives.
        struct stat named, resolved;
        if (stat(Folder(p).c_str(), &named) == 0 && (stat(dir.c_str(), &resolved) != 0 || !SameFile(named, resolved)))
            throw NamedElsewhere("folder", dir);
        return (dir == "/" ? "" : dir) + "/" + base;
    }
    return p;
}

// The folder's entries reach the disk too. A folder this process may not
// open (write-only) or whose file system does not sync folders is taken as
// it is; a failing sync is a failure.
// Opened once before the rename, so that nothing after it allocates: a
// close that fails there would report a failure with the new archive in
// place.
class FolderSync {
public:
    explicit FolderSync(const std::string& path) : m_fd(open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderSync() {
        if (m_fd >= 0) close(m_fd);
    }
    FolderSync(const FolderSync&) = delete;
    FolderSync& operator=(const FolderSync&) = delete;

    bool Sync() const { return m_fd < 0 || fsync(m_fd) == 0 || errno == EINVAL || errno == EOPNOTSUPP; }

private:
    const int m_fd;
};

// The staging name of path with a fresh suffix: the file name is cut where
// needed so that the staging name fits where the file name does. Names are
// only ever made exclusively, so the suffix need not be unguessable.
std::string StagingName(const std::string& path) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static const size_t kSuffix = 7; // "." and six letters
    static std::atomic<uint64_t> s_count{0};
    const size_t slash = path.rfind('/');
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t keep = base + std::min<size_t>(path.size() - base, NAME_MAX - kSuffix);
    // Not inside a UTF-8 character: some file systems refuse such names.
    while (keep > base && keep < path.size() && (static_cast<unsigned char>(path[keep]) & 0xC0) == 0x80) --keep;
    std::string name = path.substr(0, keep) + ".";
    uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<uint64_t>(getpid()) << 40) ^ (++s_count * 0x9E3779B97F4A7C15ull);
    for (size_t i = 1; i < kSuffix; ++i) {
        name += kLetters[mix % (sizeof(kLetters) - 1)];
        mix /= sizeof(kLetters) - 1;
    }
    return name;
}

// Renames unless something exists at to: a new archive never replaces a
// file that another writer created meanwhile.
bool RenameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    if (link(from, to) == 0) {
        unlink(from);
        return true;
    }
    // No hard links on this file system.
    if (errno == EPERM || errno == EOPNOTSUPP) return rename(from, to) == 0;
    return false;
}

// Whether the process may replace the file owned by owner: in a sticky
// folder (as /tmp) only the file's owner, the folder's owner or a process
// with CAP_FOWNER may, and the close's rename would fail. A folder or
// capabilities that cannot be read are left to the rename.
bool MayReplace(const std::string& path, uid_t owner) {
    struct stat folder;
    if (stat(Folder(path).c_str(), &folder) != 0 || !(folder.st_mode & S_ISVTX)) return true;
    const uid_t self = geteuid();
    if (self == owner || self == folder.st_uid) return true;
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return true;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

} // namespace

std::unique_ptr<KWFxZipTarget> KWFxZipTarget::Prepare(const std::string& path, Kind kind) {
    std::unique_ptr<KWFxZipTarget> target(new KWFxZipTarget(kind));
    // A write goes to the resolved name: the file the path leads to must be
    // the one there (or neither exist).
    struct stat named;
    const bool isNamed = kind != READ && stat(path.c_str(), &named) == 0;
    if (isNamed && !S_ISREG(named.st_mode)) throw KWFxZipException("Not a regular file");
    target->m_path = kind == READ ? path : Resolve(path);
    const char* resolved = target->m_path.c_str();
    struct stat st;
    const bool exists = stat(resolved, &st) == 0;
    const int statError = errno;
    if (exists && !S_ISREG(st.st_mode)) throw KWFxZipException("Not a regular file");
    if (kind == READ) return target;
    if (isNamed != exists || (exists && !SameFile(named, st))) throw NamedElsewhere("file", target->m_path);
    if (!exists && kind == APPEND) throw KWFxZipException(ErrnoText("Can't open file", statError));
    if (exists && access(resolved, W_OK) != 0) throw KWFxZipException(ErrnoText("Can't open file", errno));
    {
        std::lock_guard<std::mutex> lock(s_writtenMutex);
        if (!s_written.insert(target->m_path).second) throw KWFxZipException("File is being written by another writer");
        target->m_registered = true;
    }
    target->Lock();
    // Refused now with the reason the close would give, before anything is
    // made in the folder.
    if (target->m_existed && !MayReplace(target->m_path, target->m_owner))
        throw KWFxZipException(ErrnoText("Can't rename file", EPERM));
#ifdef O_TMPFILE
    // Both write a new file beside the target: whether the folder takes one
    // is found out now, not at the close. A file without a name answers it
    // and leaves nothing behind a kill; where the folder cannot make one, a
    // named probe, made and removed, does.
    const int unnamed = open(Folder(target->m_path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed >= 0) {
        close(unnamed);
        return target;
    }
#endif
    for (int attempt = 0;; ++attempt) {
        const std::string probe = StagingName(target->m_path);
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            unlink(probe.c_str());
            break;
        }
        if (errno != EEXIST || attempt == 16) throw KWFxZipException(ErrnoText("Can't open file", errno));
    }
    return target;
}

// The lock is taken on the file the path names; a writer that finished
// meanwhile may have put a new file in its place, and then the lock is
// taken again on that one.
void KWFxZipTarget::Lock() {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            if (errno == ENOENT && m_kind == CREATE) return;
            throw KWFxZipException(ErrnoText("Can't open file", errno));
        }
        struct stat held;
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            close(fd);
            throw KWFxZipException("Not a regular file");
        }
        // Where the file system has no locks, the file is written unlocked.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            close(fd);
            throw KWFxZipException("File is being written by another writer");
        }
        struct stat now;
        if (stat(m_path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
            m_lockFd = fd;
            m_existed = true;
            m_mode = held.st_mode;
            m_owner = held.st_uid;
            m_group = held.st_gid;
            return;
        }
        close(fd);
    }
    throw KWFxZipException("File keeps being replaced while it is opened");
}

int KWFxZipTarget::Output() {
    if (m_outFd >= 0) return m_outFd;
    m_outUnnamed = false;
#ifdef O_TMPFILE
    m_outFd = open(Folder(m_path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    m_outUnnamed = m_outFd >= 0;
#endif
    for (int attempt = 0; m_outFd < 0; ++attempt) {
        m_staging = StagingName(m_path);
        m_outFd = open(m_staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_outFd < 0 && (errno != EEXIST || attempt == 16))
            throw KWFxZipException(ErrnoText("Can't open file", errno));
    }
    m_stagingMade = !m_outUnnamed;
    return m_outFd;
}

void KWFxZipTarget::DropOutput() {
    if (m_stagingMade) unlink(m_staging.c_str());
    m_stagingMade = false;
    if (m_outFd >= 0) close(m_outFd);
    m_outFd = -1;
}

// The unnamed file gets a staging name, for the moment until the rename.
// Where it cannot be linked (no privilege and no /proc), its bytes are
// copied to a file made under that name, which is then the output (true).
bool KWFxZipTarget::NameOutput() {
    if (!m_outUnnamed) return false;
    const std::string self = "/proc/self/fd/" + std::to_string(m_outFd);
    for (int attempt = 0; attempt <= 16; ++attempt) {
        m_staging = StagingName(m_path);
        if (linkat(m_outFd, "", AT_FDCWD, m_staging.c_str(), AT_EMPTY_PATH) == 0 ||
            (errno != EEXIST &&
             linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_staging.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
            m_stagingMade = true;
            m_outUnnamed = false;
            return false;
        }
        if (errno != EEXIST) break;
    }
    struct stat st;
    if (fstat(m_outFd, &st) != 0) throw KWFxZipException(ErrnoText("Write error", errno));
    int named = -1;
    for (int attempt = 0; named < 0; ++attempt) {
        m_staging = StagingName(m_path);
        named = open(m_staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (named < 0 && (errno != EEXIST || attempt == 16))
            throw KWFxZipException(ErrnoText("Can't create file", errno));
    }
    m_stagingMade = true;
    std::vector<unsigned char> chunk(1u << 20);
    bool ok = true;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    for (uint64_t at = 0; ok && at < size; at += chunk.size()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), size - at));
        ok = ReadAll(m_outFd, chunk.data(), n, at) && WriteAll(named, chunk.data(), n, at);
    }
    const int err = errno;
    close(m_outFd);
    m_outFd = named;
    m_outUnnamed = false;
    if (!ok) throw KWFxZipException(ErrnoText("Write error", err));
    return true;
}

// The replaced file's owner, group and permissions carry over: owner and
// group where the process may set them (the group alone where it may only
// set that), the permissions always, or the close fails.
void KWFxZipTarget::KeepAttributes(int fd) {
    if (!m_existed) return;
    struct stat st;
    if (fstat(fd, &st) != 0) throw KWFxZipException(ErrnoText("Write error", errno));
    if (st.st_uid != m_owner || st.st_gid != m_group) {
        if (fchown(fd, m_owner, m_group) != 0 && (errno != EPERM && errno != EINVAL))
            throw KWFxZipException(ErrnoText("Can't set the file's owner", errno));
        if (fstat(fd, &st) == 0 && st.st_gid != m_group && fchown(fd, static_cast<uid_t>(-1), m_group) != 0 &&
            errno != EPERM && errno != EINVAL)
            throw KWFxZipException(ErrnoText("Can't set the file's group", errno));
    }
    // After the owner (a change of owner clears the set-id bits); those bits
    // are not given to a file of another owner or group than the old one.
    mode_t mode = m_mode & 07777;
    if (fstat(fd, &st) != 0 || st.st_uid != m_owner) mode &= ~static_cast<mode_t>(S_ISUID);
    if (st.st_gid != m_group) mode &= ~static_cast<mode_t>(S_ISGID);
    if (fchmod(fd, mode) != 0) throw KWFxZipException(ErrnoText("Can't set the file's permissions", errno));
}

// The file's bytes are on disk before it gets a name, so a killed session
// leaves a name only for the moment until the rename. The folder is synced
// before that too: a folder that cannot be synced fails the close while the
// old file is still in place.
void KWFxZipTarget::Commit() {
    if (m_kind == READ || m_committed || m_outFd < 0) return;
    KeepAttributes(m_outFd);
    if (fsync(m_outFd) != 0) throw KWFxZipException(ErrnoText("Write error", errno));
    const FolderSync folder(m_path);
    if (!folder.Sync()) throw KWFxZipException(ErrnoText("Can't sync the folder", errno));
    if (NameOutput()) {
        KeepAttributes(m_outFd);
        if (fsync(m_outFd) != 0) throw KWFxZipException(ErrnoText("Write error", errno));
    }
    const bool renamed =
        m_existed ? rename(m_staging.c_str(), m_path.c_str()) == 0 : RenameNoReplace(m_staging.c_str(), m_path.c_str());
    if (!renamed) throw KWFxZipException(ErrnoText("Can't rename file", errno));
    m_stagingMade = false;
    m_committed = true;
    DropOutput();
    if (!folder.Sync()) throw KWFxZipException(ErrnoText("Can't sync the folder", errno));
}

KWFxZipTarget::~KWFxZipTarget() {
    DropOutput();
    if (m_lockFd >= 0) close(m_lockFd);
    if (m_registered) {
        std::lock_guard<std::mutex> lock(s_writtenMutex);
        s_written.erase(m_path);
    }
}
