#pragma once

// The file behind an archive opened by path, as the ZIP layer sees it:
// - the path is resolved once: an archive written through a symbolic link
//   is the link's target, and the link stays a link;
// - only regular files are opened (a FIFO would block the open forever);
// - a writer's path must lead to the file at its resolved name (the same
//   device and inode, or neither there): a magic link such as /proc/self/fd
//   of a memory file or a deleted file names no file, and is refused;
// - a writer (append or create over an existing file) holds an advisory lock
//   on the file from the open to the close, so that a second writer of the
//   same path, in this process or another, is refused at once; readers take
//   no lock and are never blocked;
// - a created or appended archive is written to a new file next to the
//   target, without a name until the close where the file system allows,
//   and replaces the target by one rename at the close, after its bytes are
//   on disk: a failed or killed session leaves the old file as it was; a
//   folder that takes no new file is refused at the open.
// Failures are thrown as KWFxZipException with a description text.

#include <sys/types.h>

#include <memory>
#include <string>

class KWFxZipTarget {
public:
    enum Kind { READ, APPEND, CREATE };

    static std::unique_ptr<KWFxZipTarget> Prepare(const std::string& path, Kind kind);
    // Releases the lock; a created archive not committed is removed.
    ~KWFxZipTarget();
    KWFxZipTarget(const KWFxZipTarget&) = delete;
    KWFxZipTarget& operator=(const KWFxZipTarget&) = delete;

    // The resolved path of the archive read or appended to.
    const std::string& Path() const { return m_path; }
    // The new file the archive is written to (made at the first call; owned
    // here): unnamed where the file system allows, else at the staging name.
    int Output();
    // Drops the new file; the next Output makes another.
    void DropOutput();
    // After the archive is written to Output: its bytes go to disk and it
    // takes the target's place, keeping the replaced file's permissions,
    // owner and group (where the process may set them). Nothing to do when
    // nothing was written.
    void Commit();

private:
    explicit KWFxZipTarget(Kind kind) : m_kind(kind) {}
    void Lock();
    bool NameOutput();
    void KeepAttributes(int fd);

    Kind m_kind;
    std::string m_path; // resolved
    std::string m_staging;
    int m_lockFd = -1;
    bool m_registered = false;
    bool m_existed = false;
    mode_t m_mode = 0;
    uid_t m_owner = 0;
    gid_t m_group = 0;
    int m_outFd = -1;
    bool m_outUnnamed = false;
    bool m_stagingMade = false; // a file exists at the staging name
    bool m_committed = false;
};
