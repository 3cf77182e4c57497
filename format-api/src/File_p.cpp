#include "File_p.h"

#include "Case_p.h"
#include "Convert_p.h"
#include "Database_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxAccess.h"
#include "XmlText_p.h"
#include "qen/kwfx/KWFxComponent.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdint>
#include <exception>

namespace qen {
namespace kwfx {

namespace {

// Written into the file information by create and again by openForAppend.
const int kVendorId = 1;

const wchar_t* const kMainDocument = L"KWF.xml";

// The first check of create, open and openForAppend.
bool componentInitialized() {
    if (KWFxComponent::isInitialized()) return true;
    WVK_FAIL_MSG("KWFx Component has not been properly initialized.");
    QEN_KWFX_LOG_ERROR("KWFx Component has not been properly initialized.");
    return false;
}

// Overwrites the characters of a password before its storage is reused or
// freed.
void wipe(const wchar_t* chars, size_t count) {
    if (count > 0) OPENSSL_cleanse(const_cast<wchar_t*>(chars), count * sizeof(wchar_t));
}

void wipe(Str& password) {
    wipe(password.c_str(), password.size());
}

// Hands the password to the archive through one copy, which is wiped.
bool setPassword(KWFxAccess* access, const Str& password) {
    KWString text(password.c_str());
    const bool set = access->SetPassword(text);
    wipe(text.GetWideChars(), static_cast<size_t>(text.GetLength()));
    return set;
}

} // namespace

FilePrivate::FilePrivate() : m_kwfxAccess(nullptr), m_openedForReading(false) {}

FilePrivate::~FilePrivate() {
    // The file's destructor has finished the archive already.
    wipe(m_settings.password);
    deleteAccess();
    dropDatabases();
    dropCases();
}

void FilePrivate::deleteAccess() {
    for (PtrRef<Database>& database : m_heldDatabases) database->internal_private()->detachAccess();
    for (PtrRef<Case>& fileCase : m_heldCases) fileCase->internal_private()->detachAccess();
    delete m_kwfxAccess;
    m_kwfxAccess = nullptr;
    m_closeFailed = false;
    m_sessionFailed = false;
    m_writeIncomplete = false;
    m_writeFailed = false;
    m_firstFailedWrite = wvk::String();
}

void FilePrivate::replaceAccess() {
    deleteAccess();
    m_uncaughtAtOpen = std::uncaught_exceptions();
    m_kwfxAccess = new KWFxAccess;
    WVK_ASSERT(m_kwfxAccess);
}

bool FilePrivate::create(const Str& filename, const FileSettings& fileSettings) {
    if (!componentInitialized()) return false;
    if (filename.isEmpty()) {
        QEN_KWFX_LOG_ERROR("File name string is NULL.");
        WVK_ASSERT(!filename.isEmpty());
        return false;
    }
    if (!checkFileName(filename) || !checkPassword(fileSettings.password)) return false;
    if (!checkXmlText(fileSettings.vendorName, "Vendor name") ||
        !checkXmlText(fileSettings.applicationName, "Application name"))
        return false;
    // The old password's characters, where the new one does not cover them
    // (unless the caller passed the file's own settings back).
    if (&fileSettings != &m_settings) {
        wipe(m_settings.password);
        m_settings = fileSettings;
    }
    m_openedForReading = false;
    replaceAccess();

    if (!m_kwfxAccess->Open(Convert::toKWString(filename), KW_ZIP_CREATE)) {
        m_kwfxAccess->Discard();
        QEN_KWFX_LOG_ERROR("Error creating file.");
        return false;
    }
    if (m_kwfxAccess->IsClosed()) {
        QEN_KWFX_LOG_ERROR("Unknown error while creating the KWFx file.");
        return false;
    }
    m_kwfxAccess->SetCompressionSettings(std::min(9, std::max(0, m_settings.compressionLevel)), 7, 65536, 65536);
    if (!m_settings.password.isEmpty() && !setPassword(m_kwfxAccess, m_settings.password)) {
        m_kwfxAccess->Discard();
        QEN_KWFX_LOG_ERROR("Error creating file.");
        return false;
    }
    wvk::ref<wvk::XmlDocument> document =
        m_kwfxAccess->CreateMainDocument(Convert::toKWString(m_settings.applicationName),
                                         Convert::toKWString(m_settings.vendorName), kVendorId, nullptr);
    if (document.isNull()) {
        m_kwfxAccess->Discard();
        QEN_KWFX_LOG_ERROR("Error creating file.");
        return false;
    }
    if (!m_kwfxAccess->WriteXmlFile(KWString(kMainDocument), *document, false)) {
        m_kwfxAccess->Discard();
        QEN_KWFX_LOG_ERROR("Error creating file.");
        return false;
    }
    return true;
}

bool FilePrivate::open(File* file, const Str& filename, const Str& password) {
    if (!componentInitialized()) return false;
    if (filename.isEmpty()) {
        QEN_KWFX_LOG_ERROR("File name string is empty.");
        return false;
    }
    if (!checkFileName(filename) || !checkPassword(password)) return false;
    replaceAccess();
    // Read-only from here on, also when opening fails: close then has
    // nothing to write.
    m_openedForReading = true;

    if (!m_kwfxAccess->Open(Convert::toKWString(filename), KW_ZIP_OPEN_READONLY)) {
        m_kwfxAccess->Discard();
        QEN_KWFX_LOG_ERROR("Error opening file.");
        return false;
    }
    if (m_kwfxAccess->IsClosed()) {
        QEN_KWFX_LOG_ERROR("Unknown error while opening the KWFx file.");
        return false;
    }
    // The password before anything is read: it decrypts the entries.
    if (!password.isEmpty() && !setPassword(m_kwfxAccess, password)) {
        m_kwfxAccess->Discard();
        QEN_KWFX_LOG_ERROR("Error opening file.");
        return false;
    }
    // An archive whose main document cannot be read (missing, damaged, or
    // encrypted under another password) is no KWFx file. Its parse answers
    // the open's queries (and is never changed here).
    const wvk::ref<wvk::XmlDocument> document = m_kwfxAccess->ReadMainDocument();
    if (document.isNull()) {
        m_kwfxAccess->Discard();
        QEN_KWFX_LOG_ERROR("Error opening file.");
        return false;
    }
    if (!checkListings(document.p())) {
        QEN_KWFX_LOG_ERROR("Error opening file.");
        return failedToRead();
    }
    if (!readDatabases(file, document.p()) || !readCases(file)) return failedToRead();
    if (!readWhole()) return failedForMemory();
    m_openedForReading = true;
    return true;
}

bool FilePrivate::openForAppend(File* file, const Str& filename, const Str& password) {
    if (!componentInitialized()) return false;
    if (filename.isEmpty()) {
        QEN_KWFX_LOG_ERROR("File name string is empty.");
        WVK_ASSERT(!filename.isEmpty());
        return false;
    }
    if (!checkFileName(filename) || !checkPassword(password)) return false;
    m_openedForReading = false;
    replaceAccess();

    if (!m_kwfxAccess->Open(Convert::toKWString(filename), KW_ZIP_OPEN)) {
        m_kwfxAccess->Discard();
        QEN_KWFX_LOG_ERROR("Error creating file.");
        return false;
    }
    if (m_kwfxAccess->IsClosed()) {
        QEN_KWFX_LOG_ERROR("Unknown error while opening the KWFx file.");
        return false;
    }
    m_kwfxAccess->SetReplaceExisting();
    if (!password.isEmpty()) {
        // Reads decrypt with it, and entries added are encrypted under it.
        if (!setPassword(m_kwfxAccess, password)) {
            m_kwfxAccess->Discard();
            QEN_KWFX_LOG_ERROR("Error opening file.");
            return false;
        }
    } else if (m_kwfxAccess->HasEncryptedEntries()) {
        // Entries added without it would be stored in clear beside the
        // encrypted ones.
        m_kwfxAccess->Discard();
        QEN_KWFX_LOG_ERROR("The file is password protected. A password is needed to append to it.");
        return false;
    }
    // Its parse answers the open's queries until the session writes the
    // main document (and is never changed here).
    const wvk::ref<wvk::XmlDocument> document = m_kwfxAccess->ReadMainDocument();
    if (document.isNull()) {
        m_kwfxAccess->Discard();
        QEN_KWFX_LOG_ERROR("Error opening file.");
        return false;
    }
    if (!checkListings(document.p())) {
        QEN_KWFX_LOG_ERROR("Error opening file.");
        return failedToRead();
    }

    // What could not be read is never written back: the session ends here.
    KWString vendorName;
    KWString exportApplication;
    if (!m_kwfxAccess->GetVendorInfo(nullptr, &vendorName, &exportApplication)) {
        QEN_KWFX_LOG_ERROR("Error opening file.");
        return failedToRead();
    }
    // A main document without the vendor elements, or holding a text the
    // printer refuses (earlier versions wrote such names), keeps what it
    // holds and takes the append (the layer logged why); only a failure of
    // the archive or of memory ends the session.
    bool kept = false;
    if (!m_kwfxAccess->SetVendorInfo(kVendorId, vendorName, exportApplication, &kept) && !kept) {
        QEN_KWFX_LOG_ERROR("Error opening file.");
        return failedToRead();
    }
    if (!readDatabases(file, document.p()) || !readCases(file)) return failedToRead();
    if (!readWhole()) return failedForMemory();
    return true;
}

bool FilePrivate::readWhole() const {
    // A read that ran out of memory kept the archive open for later reads,
    // but what it was to read is not absent: a session that went on would
    // show less than the archive holds, and an append could write it back
    // so.
    return m_kwfxAccess->ReadsOutOfMemory() == 0;
}

bool FilePrivate::close() {
    if (!m_kwfxAccess) return false;
    if (m_closeFailed) {
        // The failure was reported; the archive stayed as it was.
        releaseDatabases();
        releaseCases();
        deleteAccess();
        return false;
    }
    if (!m_openedForReading && !m_kwfxAccess->IsReadOnly()) {
        if (m_writeIncomplete) QEN_KWFX_LOG_ERROR("Error writing file.");
        if (m_writeIncomplete || !finalWriteDatabases() || !finalWriteCases()) {
            m_sessionFailed = true;
            return false;
        }
    }
    // The registries keep what was read until the archive is complete: a
    // failed close leaves the file as it was before it.
    if (!m_kwfxAccess->Close()) {
        m_closeFailed = true;
        m_sessionFailed = true;
        QEN_KWFX_LOG_ERROR("Error writing file.");
        return false;
    }
    releaseDatabases();
    releaseCases();
    deleteAccess();
    return true;
}

void FilePrivate::closeOrDiscard(const char* when) {
    if (!m_kwfxAccess) return;
    // A failed close was answered by that close's false. A failed write was
    // logged where it failed, but a program that never calls close learns
    // here why it has no archive.
    if (!m_sessionFailed && !m_writeFailed && close()) return;
    if (m_writeFailed && !m_sessionFailed && !m_openedForReading)
        QEN_KWFX_LOG_WARNING_NOTHROW(
            wvk::String("Session discarded at %1 of the file, nothing of it written (an archive appended to stays as "
                        "it was): the write %2 failed in it, and such a session is committed only by an explicit "
                        "close.")
                .arg(wvk::String(when), 0, L' ')
                .arg(m_firstFailedWrite.isEmpty() ? wvk::String("(not recorded)") : m_firstFailedWrite, 0, L' '));
    discard();
}

void FilePrivate::noteFailedWrite(const char* call, const Str* name, const char* idLabel, int id) noexcept {
    if (m_writeFailed) return;
    m_writeFailed = true;
    try {
        wvk::String text = wvk::String(call) + wvk::String("(");
        if (name) text += wvk::String("\"") + shownName(*name) + wvk::String("\"");
        if (name && idLabel) text += wvk::String(", ");
        if (idLabel) text += wvk::String(idLabel) + wvk::String(" ") + wvk::String::number(id);
        m_firstFailedWrite = text + wvk::String(")");
    } catch (...) {
        // Memory ran out: the warning goes without the name.
        m_firstFailedWrite = wvk::String();
    }
}

bool FilePrivate::failedForMemory() {
    QEN_KWFX_LOG_ERROR_NOTHROW("Malloc failure");
    try {
        discard();
    } catch (...) {}
    dropDatabases();
    dropCases();
    return false;
}

bool FilePrivate::failedToRead() {
    discard();
    dropDatabases();
    dropCases();
    return false;
}

void FilePrivate::discard() {
    if (!m_kwfxAccess) return;
    m_kwfxAccess->Discard();
    releaseDatabases();
    releaseCases();
    deleteAccess();
}

bool FilePrivate::unwinding() const {
    return std::uncaught_exceptions() > m_uncaughtAtOpen;
}

} // namespace kwfx
} // namespace qen
