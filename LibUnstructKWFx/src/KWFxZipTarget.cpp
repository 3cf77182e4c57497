#include "KWFxZipTarget.h"

#include "KWFxZipArchive_p.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

using kwfxzip::ErrnoText;
using kwfxzip::Folder;

// Paths being written by an archive of this process. The lock covers files
// that exist; this also covers a new file that two archives of one process
// would create.
std::mutex s_writtenMutex;
std::set<std::string> s_written;

// One name per file: a symbolic link is followed to its target (also to a
// target that does not exist yet), and the folder is made absolute.
std::string Resolve(const std::string& path) {
    if (char* real = realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        std::free(real);
        return resolved;
    }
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
        return (dir == "/" ? "" : dir) + "/" + base;
    }
    return p;
}

// The folder's entry for a renamed file reaches the disk too.
void SyncFolder(const std::string& path) {
    const int fd = open(Folder(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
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

} // namespace

std::unique_ptr<KWFxZipTarget> KWFxZipTarget::Prepare(const std::string& path, Kind kind) {
    std::unique_ptr<KWFxZipTarget> target(new KWFxZipTarget(kind));
    target->m_path = kind == READ ? path : Resolve(path);
    const char* resolved = target->m_path.c_str();
    struct stat st;
    const bool exists = stat(resolved, &st) == 0;
    const int statError = errno;
    if (exists && !S_ISREG(st.st_mode)) throw KWFxZipException("Not a regular file");
    if (kind == READ) return target;
    if (!exists && kind == APPEND) throw KWFxZipException(ErrnoText("Can't open file", statError));
    if (exists && access(resolved, W_OK) != 0) throw KWFxZipException(ErrnoText("Can't open file", errno));
    {
        std::lock_guard<std::mutex> lock(s_writtenMutex);
        if (!s_written.insert(target->m_path).second) throw KWFxZipException("File is being written by another writer");
        target->m_registered = true;
    }
    target->Lock();
    if (kind == CREATE) {
        // Whether the folder takes a new file is found out now, not at the
        // close; the free name found is where the new archive is written.
        std::string staging = target->m_path + ".XXXXXX";
        const int fd = mkostemp(&staging[0], O_CLOEXEC);
        if (fd < 0) throw KWFxZipException(ErrnoText("Can't open file", errno));
        close(fd);
        unlink(staging.c_str());
        target->m_staging = staging;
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
            return;
        }
        close(fd);
    }
    throw KWFxZipException("File keeps being replaced while it is opened");
}

void KWFxZipTarget::Commit() {
    if (m_kind != CREATE || m_committed) return;
    const int fd = open(m_staging.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw KWFxZipException(ErrnoText("Can't open file", errno));
    // The replaced file's permissions carry over where they may.
    if (m_existed) fchmod(fd, m_mode & 07777);
    const bool synced = fsync(fd) == 0;
    const int err = errno;
    close(fd);
    if (!synced) throw KWFxZipException(ErrnoText("Write error", err));
    const bool renamed =
        m_existed ? rename(m_staging.c_str(), m_path.c_str()) == 0 : RenameNoReplace(m_staging.c_str(), m_path.c_str());
    if (!renamed) throw KWFxZipException(ErrnoText("Can't rename file", errno));
    m_committed = true;
    SyncFolder(m_path);
}

KWFxZipTarget::~KWFxZipTarget() {
    if (m_kind == CREATE && !m_committed && !m_staging.empty()) unlink(m_staging.c_str());
    if (m_lockFd >= 0) close(m_lockFd);
    if (m_registered) {
        std::lock_guard<std::mutex> lock(s_writtenMutex);
        s_written.erase(m_path);
    }
}
