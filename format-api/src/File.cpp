#include "qen/kwfx/File.h"

#include "Convert_p.h"
#include "File_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxAccess.h"
#include "Memory_p.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"

#include <climits>
#include <new>
#include <set>
#include <string>
#include <vector>

namespace qen {
namespace kwfx {

namespace {

// The id after the largest one in use (databases and cases alike); when none
// is left above it, the smallest one free.
template <typename T, typename FolderFree>
int unusedId(const std::vector<T*>& objects, FolderFree folderFree) {
    int largest = -1;
    for (const T* object : objects)
        if (object && object->id() > largest) largest = object->id();
    // Another writer may list an object over the folder an id would get
    // ("Case7" for case 0): such an id is passed over. Each registered
    // object takes at most one folder, so the search ends soon.
    for (long long candidate = static_cast<long long>(largest) + 1; candidate <= INT_MAX; ++candidate)
        if (folderFree(static_cast<int>(candidate))) return static_cast<int>(candidate);
    std::set<int> used;
    for (const T* object : objects)
        if (object) used.insert(object->id());
    int candidate = 0;
    while (used.count(candidate) || !folderFree(candidate)) ++candidate;
    return candidate;
}

} // namespace

FileSettings::FileSettings() : binary(true), compressionLevel(5) {}

File::File() : m_pimpl(new FilePrivate) {}

File::~File() {
    const KWFxDocumentCall call;
    // Released by an exception that unwinds the caller, the session is
    // dropped: half of what the caller meant to write is not committed.
    try {
        if (m_pimpl->unwinding())
            m_pimpl->discard();
        else
            m_pimpl->closeOrDiscard("release");
    } catch (...) {
        // Memory ran out in the final writes: the session goes as any
        // that cannot be closed.
        QEN_KWFX_LOG_ERROR_NOTHROW("Malloc failure");
        try {
            m_pimpl->discard();
        } catch (...) {}
    }
}

bool File::create(const Str& filename, const FileSettings& fileSettings) {
    return m_pimpl->startSession([&] { return m_pimpl->create(filename, fileSettings); });
}

// The empty password is made inside the session's start, where memory
// running out fails the open.
bool File::open(const Str& filename) {
    return m_pimpl->startSession([&] { return m_pimpl->open(this, filename, Str()); });
}

bool File::open(const Str& filename, const Str& password) {
    return m_pimpl->startSession([&] { return m_pimpl->open(this, filename, password); });
}

bool File::openForAppend(const Str& filename) {
    return m_pimpl->startSession([&] { return m_pimpl->openForAppend(this, filename, Str()); });
}

bool File::openForAppend(const Str& filename, const Str& password) {
    return m_pimpl->startSession([&] { return m_pimpl->openForAppend(this, filename, password); });
}

bool File::close() {
    const KWFxDocumentCall call;
    try {
        return m_pimpl->close();
    } catch (const std::bad_alloc&) {
        // Not committed; the session stays open as after any failed final
        // write, and is discarded when the file goes without a close that
        // succeeds.
        QEN_KWFX_LOG_ERROR_NOTHROW("Malloc failure");
        m_pimpl->m_sessionFailed = true;
        return false;
    }
}

const FileSettings& File::settings() const {
    return m_pimpl->m_settings;
}

size_t File::databaseCount() const {
    return m_pimpl->m_databases.size();
}

Database* File::database(size_t databaseIndex) {
    return databaseIndex < m_pimpl->m_databases.size() ? m_pimpl->m_databases[databaseIndex] : nullptr;
}

int File::unusedDatabaseId() const {
    return guardMemory(-1, [&] {
        // A file without an archive (new, closed, or after a failed open) is
        // a state the caller may ask about, not a broken one.
        if (!m_pimpl->m_kwfxAccess) {
            QEN_KWFX_LOG_ERROR("Error writing file.");
            return -1;
        }
        return unusedId(m_pimpl->m_databases, [&](int id) { return m_pimpl->databaseFolderFree(id, false); });
    });
}

size_t File::fileCaseCount() const {
    return m_pimpl->m_cases.size();
}

const Case* File::fileCase(size_t caseIndex) const {
    return caseIndex < m_pimpl->m_cases.size() ? m_pimpl->m_cases[caseIndex] : nullptr;
}

Case* File::fileCase(size_t caseIndex) {
    return caseIndex < m_pimpl->m_cases.size() ? m_pimpl->m_cases[caseIndex] : nullptr;
}

int File::unusedFileCaseId() const {
    // -1 when memory runs out: no id, where 0 could be one in use.
    return guardMemory(-1, [&] {
        if (!m_pimpl->m_kwfxAccess) return 0;
        return unusedId(m_pimpl->m_cases, [&](int id) { return m_pimpl->caseFolderFree(id); });
    });
}

bool File::addUserTextFile(const Str& filename, const Str& content) {
    const bool added = guardMemory(false, [&] { return m_pimpl->addUserTextFile(filename, content); });
    return m_pimpl->noteWrite(added, "File::addUserTextFile", &filename);
}

size_t File::userTextFileCount() const {
    return guardMemory(size_t(0), [&] { return m_pimpl->userTextFileCount(); });
}

Str File::userTextFileName(size_t textFileIndex) const {
    return guardMemory(Str(), [&] { return m_pimpl->userTextFileName(textFileIndex); });
}

Str File::userTextFileContent(size_t textFileIndex) const {
    return guardMemory(Str(), [&] { return m_pimpl->userTextFileContent(textFileIndex); });
}

bool File::isKWFxFile(const Str& filename) {
    return guardMemory(false, [&] {
        // A NUL would end the path early: another file would be looked at.
        if (filename.toStdWString().find(L'\0') != std::wstring::npos) return false;
        return KWFxAccess::IsKWFxFile(Convert::toKWString(filename));
    });
}

KWFxAccess* File::internal_access() {
    return m_pimpl->m_kwfxAccess;
}

FilePrivate* File::internal_private() {
    return m_pimpl.get();
}

} // namespace kwfx
} // namespace qen
