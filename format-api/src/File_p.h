#pragma once

#include "qen/PtrRef.h"
#include "qen/Str.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "wvk/String.h"

#include "KWFxZipArchive.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

class KWFxAccess;

namespace wvk {
class XmlDocument;
}

namespace qen {
namespace kwfx {

class FilePrivate {
public:
    FilePrivate();
    virtual ~FilePrivate();
    FilePrivate(const FilePrivate&) = delete;
    FilePrivate& operator=(const FilePrivate&) = delete;

    bool create(const Str& filename, const FileSettings& fileSettings);
    bool open(File* file, const Str& filename, const Str& password);
    bool openForAppend(File* file, const Str& filename, const Str& password);
    bool close();
    // For a file released or reused: close(), unless a close or a write of
    // this session has failed already; such a session is discarded, so that
    // the path keeps what it held before the session. A session discarded
    // for a failed write logs one warning naming that write (`when`:
    // "release" or "reuse").
    void closeOrDiscard(const char* when);
    // Memory ran out in a create or an open: logged, the half-made session
    // dropped; false.
    bool failedForMemory();
    // An open whose reading failed: the session and what it read are
    // dropped; false.
    bool failedToRead();
    // Whether every read of the open so far was made or failed for what the
    // archive holds: none ran out of memory.
    bool readWhole() const;
    // A write into the current session gave its failure value: only an
    // explicit close commits the session now. The first such write (the
    // call, with the name or id it was given) is named by the warning of a
    // release or reuse that discards the session. Gives ok back.
    bool noteWrite(bool ok, const char* call, const Str* name = nullptr, const char* idLabel = nullptr, int id = 0) {
        if (!ok && m_kwfxAccess) noteFailedWrite(call, name, idLabel, id);
        return ok;
    }
    void noteFailedWrite(const char* call, const Str* name, const char* idLabel, int id) noexcept;
    // Ends the earlier session (closed, or discarded when its close failed),
    // drops its databases and cases, then opens the new one; memory running
    // out on the way is failedForMemory().
    template <class Open>
    bool startSession(Open open) {
        // One call: what the open reads of the archive's documents shares
        // one budget (see KWFxDocumentCall).
        const KWFxDocumentCall call;
        try {
            closeOrDiscard("reuse");
            dropDatabases();
            dropCases();
            // A failed start leaves no archive: close() then says so.
            const bool opened = open();
            if (!opened) discard();
            return opened;
        } catch (const std::bad_alloc&) {
            return failedForMemory();
        }
    }
    // Ends the session without completing it: a created archive is not
    // written, an appended one stays as it was.
    void discard();
    // Whether an exception is in flight that was not when the archive was
    // created or opened.
    bool unwinding() const;

    // A path inside the archive (a name the caller gives, a folder read from
    // the archive that names new entries) must stay inside it: no ".."
    // segment, no leading separator or drive, no control character. False
    // otherwise, logged after the subject with the reason and the position.
    static bool checkEntryPath(const Str& path, const char* subject);
    // A name as a log shows it: '?' for each control character (NUL
    // included) and each one UTF-8 cannot hold, so the line stays one.
    static ::wvk::String shownName(const Str& name);
    // A name the caller gives for an entry must also come back whole from the
    // listing of its folder: no separator, no double quotation mark
    // (checkListedName). Gives false otherwise.
    static bool checkEntryName(const Str& name);
    static bool checkListedName(const Str& name);

    // Paths, entry names and passwords reach the file system and the archive
    // as UTF-8: a text holding a character that UTF-8 cannot hold is refused
    // with a logged message instead of being written shortened.
    static bool checkFileName(const Str& filename);
    static bool checkEntryNameCharacters(const Str& name);
    static bool checkPassword(const Str& password);
    // A user text is read back up to its first NUL: one holding a NUL is
    // refused, as one UTF-8 cannot hold.
    static bool checkUserText(const Str& content);

    // Registers a database unless one with its id is registered; the file
    // then holds a reference on it until dropDatabases.
    bool addDatabase(Database* database);
    // Whether the folder a new database of the id gets is no registered
    // database's (one read from the archive may lie in any folder); logged
    // when it is.
    bool databaseFolderFree(int databaseId, bool logTaken = true) const;
    // Whether the folder a new case of the id gets ("Case<id>") is no
    // registered case's; not logged.
    bool caseFolderFree(int caseId) const;
    // Empties the database registry and releases the file's references: the
    // databases of one archive are never written into another.
    void dropDatabases();
    // The same for cases; a new case is refused also when its folder is a
    // registered case's.
    bool addCase(Case* fileCase);
    void dropCases();

    // User text files: entries "UserData\<name>.txt" of the archive.
    bool addUserTextFile(const Str& filename, const Str& content);
    size_t userTextFileCount() const;
    Str userTextFileName(size_t textFileIndex) const;
    Str userTextFileContent(size_t textFileIndex) const;

    // Registries in registration order; plain pointers. A database slot is
    // emptied when the database read from the archive is released at close.
    std::vector<Database*> m_databases;
    std::vector<Case*> m_cases;
    // The current archive, owned; null when there is none.
    KWFxAccess* m_kwfxAccess;
    FileSettings m_settings;
    // The archive was opened read-only: close makes no final writes.
    bool m_openedForReading;
    // Exceptions in flight when the archive was created or opened.
    int m_uncaughtAtOpen = 0;
    // The archive close failed: the archive object is closed, and the next
    // close lets it go quietly.
    bool m_closeFailed = false;
    // A close of this session failed (its reason logged): only a later
    // close that succeeds commits the session.
    bool m_sessionFailed = false;
    // Something of this session could not be written (memory ran out while
    // a database was made): no close commits it.
    bool m_writeIncomplete = false;
    // A write into this session failed (logged where it failed): released
    // or reused without an explicit close, the session is discarded.
    bool m_writeFailed = false;
    // The first failed write, as the discarding warning names it; empty
    // when memory ran out for it.
    wvk::String m_firstFailedWrite;
    // The id of the database the reading step is making from the entry it
    // has just read from the main document (-1 otherwise): the reading
    // constructor knows it listed without reading the document again.
    int m_listedDatabaseId = -1;

private:
    // A new archive object in place of a leftover one.
    void replaceAccess();
    // The registered case whose folder is the one given by the name under
    // which the archive finds the document in it; null when none is.
    const Case* caseInStoredFolder(const std::string& stored) const;
    // Deletes the archive object once no database or case can reach it any
    // more.
    void deleteAccess();

    // One reference on every database registered since the last drop,
    // also on those whose slots the release step emptied.
    std::vector<PtrRef<Database>> m_heldDatabases;
    std::vector<PtrRef<Case>> m_heldCases;
    // The folder of each case in a non-empty slot of m_cases, by the name
    // under which the archive finds the document in it, made once when the
    // case registers: a new case and the id search look a folder up here
    // instead of converting every registered case's folder again. Keyed
    // as the archive's names are: the folders are the archive's to choose.
    std::unordered_map<std::string, Case*, KWFxZipArchive::NameHash> m_caseFolders;

    // A main document that lists a database or a case twice (its id over
    // two folders, or two of them over one folder) is refused, logged,
    // before anything of it is read: both would be registered, and at the
    // close of an append the later one's final write would put back what it
    // read, losing what was written through the other.
    bool checkListings(wvk::XmlDocument* mainDocument);
    // Positions in the main document's lists of registrations that a later
    // one over the same folder lists again, ascending: read once, at the
    // last.
    std::vector<int> m_supersededDatabases;
    std::vector<int> m_supersededCases;

    // The registries' steps: reading in open and openForAppend, final writes
    // and release in close.
    bool readDatabases(File* file, wvk::XmlDocument* mainDocument);
    bool readCases(File* file);
    bool finalWriteDatabases();
    bool finalWriteCases();
    void releaseDatabases();
    void releaseCases();
};

} // namespace kwfx
} // namespace qen
