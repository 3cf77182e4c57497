#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/PtrRef.h"
#include "qen/RefCountedObject.h"
#include "qen/Str.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>

class KWFxAccess;

namespace qen {
namespace kwfx {

class Case;
class Database;
class FilePrivate;

// Settings of a new archive.
struct QEN_KWFX_EXPORT FileSettings {
    FileSettings();

    // Data files of the databases binary (true) or ASCII text (false).
    bool binary;
    // Compression of every entry written; clamped to 0..9.
    int compressionLevel;
    Str vendorName;
    Str applicationName;
    // When not empty, every entry is encrypted with WinZip AES-256.
    Str password;
};

// One KWFx archive at a time: created, opened for reading or opened to add
// to it, and finished by close(). The file keeps the databases and cases
// constructed for it until it is released or gets a new archive.
class QEN_KWFX_EXPORT File : public RefCountedObject {
public:
    File();
    // Closes an archive still open, as close() does. A session whose close
    // fails here, or failed before without a later close that succeeded, is
    // discarded: an existing archive at the path stays as it was, a new path
    // gets no file. So is a session released while an exception unwinds,
    // and one in which a write failed (a warning names that write).
    ~File() override;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes the current archive first (as the destructor does: a session
    // that cannot be closed is discarded), then creates a new one. Until
    // close() succeeds, the path keeps what it held before.
    bool create(const Str& filename, const FileSettings& fileSettings);
    // Read-only; closes the current archive first, as create() does. The
    // password decrypts the entries of a password-protected archive.
    bool open(const Str& filename);
    bool open(const Str& filename, const Str& password);
    // Closes the current archive first, as create() does, then opens an
    // existing one to add to it. An archive with encrypted entries needs its
    // password; entries added are then encrypted too. When a database of
    // the archive cannot be read, false, and the session is ended: nothing
    // of it is written back.
    bool openForAppend(const Str& filename);
    bool openForAppend(const Str& filename, const Str& password);
    // Final writes of the databases, then of the cases (not for an archive
    // opened for reading), then commits the archive. False when there is no
    // archive (a new file, after close, after a create or open that
    // failed), or with the reason logged when a final write or the commit
    // fails; nothing is committed then. A failed final write (a database
    // without its state info or geometry block) keeps the session open, so
    // that a close after the missing blocks are written can still commit
    // it. A failed commit (full disk, an unwritable folder) ends the
    // session: the path keeps what it held, and another close returns
    // false without logging.
    bool close();

    // The settings of the last create(); the defaults until then.
    const FileSettings& settings() const;

    // The databases registered with the file, in registration order: those
    // constructed for it and those read from its archive. After close the
    // slots of the databases read are empty (null); a new archive starts a
    // new list.
    size_t databaseCount() const;
    Database* database(size_t databaseIndex);
    // One more than the largest registered id, 0 for none, passing over an
    // id whose folder ("Database<id>") a registered database is listed over;
    // -1 without an archive (logged "Error writing file.").
    int unusedDatabaseId() const;

    // The cases registered with the file, in registration order, as for
    // databases: those constructed for it and those read from its archive.
    size_t fileCaseCount() const;
    const Case* fileCase(size_t caseIndex) const;
    Case* fileCase(size_t caseIndex);
    // One more than the largest registered case id, 0 for none or without
    // an archive, passing over an id whose folder ("Case<id>") a registered
    // case is listed over; -1 when memory runs out.
    int unusedFileCaseId() const;

    // Text files of the calling program, stored as "UserData/<name>.txt"
    // (UTF-8) when added, listed back in archive order. The name must stay
    // inside that folder; an empty text cannot be stored.
    bool addUserTextFile(const Str& filename, const Str& content);
    // 0 without an archive.
    size_t userTextFileCount() const;
    // The name as added (the entry's name without ".txt"); empty, logged,
    // for an index not below the count.
    Str userTextFileName(size_t textFileIndex) const;
    Str userTextFileContent(size_t textFileIndex) const;

    // The path ends in ".kwfx" (any case) and names a ZIP archive holding
    // "KWF.xml". False for a path holding a NUL character.
    static bool isKWFxFile(const Str& filename);

    // The archive object (null when there is none); for the library's own
    // databases, cases and user text files.
    // Both hidden from the library's exports: an application cannot link them.
    QEN_KWFX_INTERNAL KWFxAccess* internal_access();
    QEN_KWFX_INTERNAL FilePrivate* internal_private();

private:
    qen::internal::PimplPointerHolder<FilePrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
