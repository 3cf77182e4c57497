// The steps the database and case registries run in the file's open,
// openForAppend and close.

#include "Database_p.h"
#include "File_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxAccess.h"
#include "qen/kwfx/Database.h"

namespace qen {
namespace kwfx {

bool FilePrivate::addDatabase(Database* database) {
    if (!database) return false;
    const int id = database->id();
    for (Database* registered : m_databases) {
        if (registered && registered->id() == id) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Database with id %1 already registered.").arg(id, 0, L' '));
            return false;
        }
    }
    m_databases.push_back(database);
    m_heldDatabases.push_back(PtrRef<Database>(database));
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

bool FilePrivate::readDatabases(File* file) {
    int count = 0;
    m_kwfxAccess->GetNumDatabases(&count);
    for (int i = 0; i < count; ++i) {
        KWFxInfoDatabase info;
        m_kwfxAccess->GetDatabaseByIndex(i, &info);
        // Registered, the database is the file's; one refused is dropped here.
        PtrRef<Database> database(new Database(file, info.id));
        WVK_ASSERT(database.get());
        if (!database->internal_parse()) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Error reading database (index %1) from file.").arg(i, 0, L' '));
            return false;
        }
    }
    return true;
}

void FilePrivate::readCases(File*) {}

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

void FilePrivate::releaseCases() {}

} // namespace kwfx
} // namespace qen
