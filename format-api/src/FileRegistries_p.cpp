// The steps the database and case registries run in the file's open,
// openForAppend and close.

#include "Case_p.h"
#include "Convert_p.h"
#include "Database_p.h"
#include "File_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxDatabase.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"

#include "wvk/XmlDocument.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qen {
namespace kwfx {

namespace {

// Room for one more entry, so that the push that follows cannot throw: a
// registration is made whole or not at all.
template <class T>
void makeRoom(std::vector<T>& entries) {
    if (entries.size() == entries.capacity()) entries.reserve(std::max<size_t>(4, 2 * entries.size()));
}

// The name under which the archive finds the document in the folder (a
// slash and a backslash alike, letters in their case); empty for no folder.
std::string storedFolder(const KWString& folder, const wchar_t* document) {
    return folder.IsBlank() ? std::string()
                            : KWFxAccess::StoredEntryName(folder + KWFxAccess::PathSeparator() + KWString(document));
}

// A new database or case would write its documents over a registered one's.
void logFolderTaken(const char* kind, int registeredId, int id, const KWString& folder) {
    // The folder goes in last: its text is not searched for placeholders.
    QEN_KWFX_LOG_ERROR(::wvk::String("%1s with ids %2 and %3 would share the folder '%4'.")
                           .arg(::wvk::String(kind), 0, L' ')
                           .arg(registeredId, 0, L' ')
                           .arg(id, 0, L' ')
                           .arg(folder.ToWvkString(), 0, L' '));
}

// The registrations of one list of the main document name each id and each
// folder once; false, logged, otherwise. Folders compare by the name under
// which the archive finds the document in them (a slash and a backslash
// alike, letters in their case). A registration with the id of an earlier
// one over the same folder, whatever its other attributes, is that database
// or case listed again (earlier versions listed a case again, with what the
// caller changed in between, when a failed close was retried; the retry
// rewrote the folder's document with the later values): logged, it is read
// once, at the last, and the positions of the earlier ones go into
// superseded. An entry without an id is left to its own read.
bool listedOnce(const wvk::XmlElement* list, const char* kind, const wchar_t* document, std::vector<int>* superseded) {
    superseded->clear();
    if (!list) return true;
    struct Listed {
        int index;
        std::string folder;
    };
    std::map<int, Listed> ids;
    std::map<std::string, int> folders;
    int index = 0;
    for (const wvk::XmlElement* entry = list->firstChildElement(); entry;
         entry = entry->nextSiblingElement(), ++index) {
        const int id = entry->getAttributeInt("ID", -1);
        const KWString folder(entry->getAttributeString("Folder", ::wvk::String()));
        const std::string stored = storedFolder(folder, document);
        if (id >= 0) {
            const auto listed = ids.emplace(id, Listed{index, stored});
            if (!listed.second) {
                if (stored != listed.first->second.folder) {
                    QEN_KWFX_LOG_ERROR(::wvk::String("%1 with id %2 is listed twice in the main document.")
                                           .arg(::wvk::String(kind), 0, L' ')
                                           .arg(id, 0, L' '));
                    return false;
                }
                WVK_LOG_WARNING("qen.comp.kwfx",
                                ::wvk::String("%1 with id %2 is listed twice over one folder in the main document: "
                                              "the last is read.")
                                    .arg(::wvk::String(kind), 0, L' ')
                                    .arg(id, 0, L' '));
                superseded->push_back(listed.first->second.index);
                listed.first->second.index = index;
                continue;
            }
        }
        if (stored.empty()) continue;
        const auto listed = folders.emplace(stored, id);
        if (!listed.second) {
            // The folder goes in last: its text is not searched for
            // placeholders.
            QEN_KWFX_LOG_ERROR(::wvk::String("%1s with ids %2 and %3 share the folder '%4' in the main document.")
                                   .arg(::wvk::String(kind), 0, L' ')
                                   .arg(listed.first->second, 0, L' ')
                                   .arg(id, 0, L' ')
                                   .arg(folder.ToWvkString(), 0, L' '));
            return false;
        }
    }
    std::sort(superseded->begin(), superseded->end());
    return true;
}

bool superseded(const std::vector<int>& positions, int index) {
    return std::binary_search(positions.begin(), positions.end(), index);
}

} // namespace

bool FilePrivate::checkListings(wvk::XmlDocument* mainDocument) {
    return listedOnce(KWFxAccess::GetDatabasesElement(mainDocument), "Database", L"Database.xml",
                      &m_supersededDatabases) &&
           listedOnce(KWFxAccess::GetCasesElement(mainDocument), "Case", L"Case.xml", &m_supersededCases);
}

bool FilePrivate::addDatabase(Database* database) {
    if (!database) return false;
    // One read from the archive has its id once parsed, after it registers:
    // it stands for the id it was given.
    const DatabasePrivate* added = database->internal_private();
    const int id = added->isFromArchive() ? added->m_id : database->id();
    for (Database* registered : m_databases) {
        if (registered && registered->id() == id) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Database with id %1 already registered.").arg(id, 0, L' '));
            return false;
        }
    }
    makeRoom(m_databases);
    makeRoom(m_heldDatabases);
    m_databases.push_back(database);
    m_heldDatabases.push_back(PtrRef<Database>(database));
    return true;
}

bool FilePrivate::databaseFolderFree(int databaseId, bool logTaken) const {
    const KWString folder = KWFxDatabase::FolderName(databaseId);
    const std::string stored = storedFolder(folder, L"Database.xml");
    for (Database* registered : m_databases) {
        const KWFxDatabase* kernel = registered ? registered->internal_private()->m_kwfxDatabase : nullptr;
        // A database of the same id is refused for its id.
        if (!kernel || kernel->GetID() == databaseId || storedFolder(kernel->GetFolder(), L"Database.xml") != stored)
            continue;
        if (logTaken) logFolderTaken("Database", kernel->GetID(), databaseId, folder);
        return false;
    }
    return true;
}

void FilePrivate::dropDatabases() {
    // No database may reach an archive object after the drop, whoever
    // else still holds it.
    for (PtrRef<Database>& database : m_heldDatabases) database->internal_private()->detachAccess();
    m_databases.clear();
    std::vector<PtrRef<Database>> held;
    held.swap(m_heldDatabases);
}

bool FilePrivate::addCase(Case* fileCase) {
    if (!fileCase) return false;
    const int id = fileCase->id();
    for (Case* registered : m_cases) {
        if (registered && registered->id() == id) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Case with id %1 already registered.").arg(id, 0, L' '));
            return false;
        }
    }
    // A new case writes its document and description into its folder: one
    // that a case read from the archive is registered over is not its own.
    // The folders read were checked by the open. The folder's name is made
    // once, here: later lookups compare with the names made so.
    const CasePrivate* added = fileCase->internal_private();
    const std::string stored = storedFolder(Convert::toKWString(added->m_folder), L"Case.xml");
    if (!added->isFromArchive()) {
        const Case* owner = caseInStoredFolder(stored);
        if (owner) {
            logFolderTaken("Case", owner->id(), id, Convert::toKWString(added->m_folder));
            return false;
        }
    }
    makeRoom(m_cases);
    makeRoom(m_heldCases);
    // The last step that may throw: a registration is made whole or not at
    // all. Folders read are listed once (checked by the open).
    if (!stored.empty()) m_caseFolders.emplace(stored, fileCase);
    m_cases.push_back(fileCase);
    m_heldCases.push_back(PtrRef<Case>(fileCase));
    return true;
}

const Case* FilePrivate::caseInStoredFolder(const std::string& stored) const {
    if (stored.empty()) return nullptr;
    const auto found = m_caseFolders.find(stored);
    return found == m_caseFolders.end() ? nullptr : found->second;
}

bool FilePrivate::caseFolderFree(int caseId) const {
    return !caseInStoredFolder(storedFolder(Convert::toKWString(CasePrivate::folderOf(caseId)), L"Case.xml"));
}

void FilePrivate::dropCases() {
    for (PtrRef<Case>& fileCase : m_heldCases) fileCase->internal_private()->detachAccess();
    m_cases.clear();
    m_caseFolders.clear();
    std::vector<PtrRef<Case>> held;
    held.swap(m_heldCases);
}

bool FilePrivate::readDatabases(File* file, wvk::XmlDocument* mainDocument) {
    // Counted in the main document the open has parsed. One without the
    // list holds none (logged).
    int count = 0;
    bool listMissing = false;
    if (!m_kwfxAccess->GetNumDatabases(mainDocument, &count, &listMissing) && !listMissing) {
        QEN_KWFX_LOG_ERROR("Error reading the databases of the file.");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (superseded(m_supersededDatabases, i)) continue;
        KWFxInfoDatabase info;
        bool read = m_kwfxAccess->GetDatabaseByIndex(i, &info);
        if (read) {
            // Registered, the database is the file's; one refused is dropped
            // here. One that could not be made (memory, an id the archive
            // does not give) fails the step as a parse would. Its id is the
            // listing's: the constructor need not look it up again.
            m_listedDatabaseId = info.id;
            PtrRef<Database> database;
            try {
                database = PtrRef<Database>(new Database(file, info.id));
            } catch (...) {
                m_listedDatabaseId = -1;
                throw;
            }
            m_listedDatabaseId = -1;
            read = database->internal_private()->m_kwfxDatabase && database->internal_parse();
        }
        if (!read) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Error reading database (index %1) from file.").arg(i, 0, L' '));
            return false;
        }
    }
    return true;
}

bool FilePrivate::readCases(File* file) {
    int count = 0;
    bool listMissing = false;
    if (!m_kwfxAccess->GetNumCases(&count, &listMissing) && !listMissing) {
        QEN_KWFX_LOG_ERROR("Error reading the cases of the file.");
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (superseded(m_supersededCases, i)) continue;
        // Registered, the case is the file's; a case whose own documents
        // are missing or damaged stays registered and does not stop the
        // others. One whose entry in the main document cannot be read, or
        // that memory running out left unmade or read in part (a document,
        // its description or its properties), fails the step: the session
        // would take what it could not read for absent.
        const unsigned long outOfMemory = m_kwfxAccess->ReadsOutOfMemory();
        PtrRef<Case> fileCase(new Case(file, i));
        if (!fileCase->internal_private()->m_listed || m_kwfxAccess->ReadsOutOfMemory() != outOfMemory) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Error reading case (index %1) from file.").arg(i, 0, L' '));
            return false;
        }
    }
    // A layer error (a damaged or unreadable entry) closes the archive:
    // nothing more of it could be read.
    if (m_kwfxAccess->IsClosed()) {
        QEN_KWFX_LOG_ERROR("Error opening file.");
        return false;
    }
    return true;
}

bool FilePrivate::finalWriteDatabases() {
    for (size_t i = 0; i < m_databases.size(); ++i) {
        Database* database = m_databases[i];
        if (!database) {
            WVK_ASSERT_TEXT(database, "m_databases.at(i) != NULL");
            continue;
        }
        if (!database->internal_private()->doFinalWrite()) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Could not write database (id %1) to file.").arg(database->id(), 0, L' '));
            return false;
        }
    }
    return true;
}

bool FilePrivate::finalWriteCases() {
    for (size_t i = 0; i < m_cases.size(); ++i) {
        Case* fileCase = m_cases[i];
        if (!fileCase) {
            WVK_ASSERT_TEXT(fileCase, "m_cases.at(i) != NULL");
            continue;
        }
        if (!fileCase->internal_private()->doFinalWrite()) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Could not write case (id %1) to file.").arg(fileCase->id(), 0, L' '));
            return false;
        }
    }
    return true;
}

void FilePrivate::releaseDatabases() {
    for (Database*& database : m_databases) {
        if (!database) {
            WVK_ASSERT_TEXT(database, "m_databases.at(i) != NULL");
            continue;
        }
        if (database->internal_private()->isFromArchive()) database = nullptr;
    }
}

void FilePrivate::releaseCases() {
    for (Case*& fileCase : m_cases) {
        if (!fileCase) {
            WVK_ASSERT_TEXT(fileCase, "m_cases.at(i) != NULL");
            continue;
        }
        if (fileCase->internal_private()->isFromArchive()) fileCase = nullptr;
    }
    // An emptied slot's folder is no registered case's any more.
    for (auto it = m_caseFolders.begin(); it != m_caseFolders.end();) {
        if (it->second->internal_private()->isFromArchive())
            it = m_caseFolders.erase(it);
        else
            ++it;
    }
}

} // namespace kwfx
} // namespace qen
