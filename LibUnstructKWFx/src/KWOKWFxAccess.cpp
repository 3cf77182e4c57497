/*
 * Wraps a KWFxZipArchive that lives in a file or a memory file, and turns the archive exceptions
 * caught while opening and closing into a log entry and a false return. Both Open forms refuse to
 * run while an archive is open, remember the source for Reopen, drop what was kept about the
 * former archive and then open through the archive object. Whether anything is open is asked of
 * that object, not tracked here. A password can be set only on an open archive, so SetPassword has
 * to follow Open.
 */
#include "KWOKWFxAccess.h"

#include "KWFxAccessLog.h"
#include "KWFxZipArchive.h"
#include "KWFxZipCrypto.h"
#include "KWPath.h"
#include "wvk/LogManager.h"

#include <openssl/crypto.h>

#include <string>

namespace {

// A mode outside the three gives -1. Both Open forms then skip the archive call and end in their
// "still closed" error.
int KitOpenMode(KWZipAccessMode mode) {
    switch (mode) {
    case KW_ZIP_OPEN:
        return KWFxZipArchive::OPEN;
    case KW_ZIP_OPEN_READONLY:
        return KWFxZipArchive::OPEN_READONLY;
    case KW_ZIP_CREATE:
        return KWFxZipArchive::CREATE;
    }
    return -1;
}

} // namespace

KWFxAccess::KWFxAccess()
    : m_memFile(nullptr), m_readOnly(false), m_replaceExisting(false), m_zipArchive(nullptr),
      m_compressionLevel(-1), m_smartLevel(7), m_bufferSize(65536),
      m_logger(wvk::LogManager::instance()->logger("qen.wvk.unstruct.kwfx")),
      m_mainDocumentCopy(MakeMainDocumentCopy()) {
    // Made last: nothing after it can fail and leave it behind.
    m_zipArchive = new KWFxZipArchive;
    // Every entry the layer takes out leaves its folder, those a
    // replacement takes out with the name's other copies included.
    m_zipArchive->SetRemovalObserver(
        [](void* self, size_t slot) { static_cast<KWFxAccess*>(self)->NoteRemovedSlot(slot); }, this);
}

KWFxAccess::~KWFxAccess() {
    DropMainDocument();
    // The close logs its failure, which takes memory too: nothing of that
    // leaves here, and the archive is dropped.
    try {
        if (!IsClosed()) Close();
    } catch (...) {
        m_zipArchive->Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
    }
    // The archive may have been opened on the memory file, so it is deleted before the reference
    // to that file is given up.
    delete m_zipArchive;
    KWRefCountClass::SafeRelease(m_memFile);
    m_memFile = nullptr;
}

// Shared end of a failed open or close: the archive is closed as failed first, then the message is
// logged with the caller's location, so the log points at the call that failed.
void KWFxAccess::ZipFailed(const wvk::String& message, const std::string& description,
                           const wvk::CodeLocation& location) {
    m_zipArchive->Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
    if (m_logger->level() >= 1) m_logger->log(message + wvk::String(description.c_str()), 1, location);
}

KWbool KWFxAccess::Open(const KWString& path, KWZipAccessMode mode) {
    if (!IsClosed()) {
        KWFX_LOG_ERROR("The archive is open, close it before opening.");
        return false;
    }
    if (path.IsBlank()) {
        KWFX_LOG_ERROR("No filename specified.");
        return false;
    }
    if (mode != KW_ZIP_CREATE && !KWCheckFileAccess(path.GetWideChars(), 3)) {
        KWFX_LOG_ERROR(wvk::String("File not found. '%1'").arg(path.ToWvkString(), 0, L' '));
        return false;
    }
    // Reached only after the checks above: a refused call leaves the name, the memory file and the
    // open archive as they were.
    m_fileName = path;
    // Without a memory file, Reopen goes by the path.
    KWRefCountClass::SafeRelease(m_memFile);
    m_memFile = nullptr;
    m_folderIndex.reset();
    m_mainDocumentUnprintable = false;
    m_readsOutOfMemory = 0;
    DropMainDocument();

    int kitMode = KitOpenMode(mode);
    if (kitMode >= 0) {
        try {
            m_zipArchive->Open(path.ToWvkString().toUtf8().ptr(), kitMode);
            // Set only after the archive opened, since Reopen picks its mode from it.
            m_readOnly = mode == KW_ZIP_OPEN_READONLY;
        } catch (const KWFxZipException& e) {
            ZipFailed(mode == KW_ZIP_CREATE ? "File creation error. Error returned from file access library : "
                                            : "Error opening file. Error returned from file access library : ",
                      e.GetErrorDescription(), WVK_CODE_LOCATION);
            return false;
        }
    }
    // Also catches a mode that KitOpenMode does not know, for which nothing was opened and nothing
    // thrown.
    if (!IsClosed()) return true;
    KWFX_LOG_ERROR("File still closed after opening it.");
    return false;
}

KWbool KWFxAccess::Open(const KWFxZipMemFile* memFile, KWZipAccessMode mode) {
    if (!IsClosed()) {
        KWFX_LOG_ERROR("The archive is open, close it before opening.");
        return false;
    }
    m_fileName = KWString(L"");
    KWFxZipMemFile* file = const_cast<KWFxZipMemFile*>(memFile);
    // The new reference is taken before the old one is released: Reopen passes m_memFile itself,
    // and releasing first could destroy the file about to be opened.
    KWRefCountClass::SafeAddRef(file);
    KWRefCountClass::SafeRelease(m_memFile);
    m_memFile = file;
    m_folderIndex.reset();
    m_mainDocumentUnprintable = false;
    m_readsOutOfMemory = 0;
    DropMainDocument();

    int kitMode = KitOpenMode(mode);
    if (kitMode >= 0) {
        try {
            m_zipArchive->Open(file, kitMode);
            m_readOnly = mode == KW_ZIP_OPEN_READONLY;
        } catch (const KWFxZipException& e) {
            ZipFailed(mode == KW_ZIP_CREATE ? "File creation error. Error returned from file access library : "
                                            : "Error opening file. Error returned from file access library : ",
                      e.GetErrorDescription(), WVK_CODE_LOCATION);
        }
    }
    if (!IsClosed()) return true;
    KWFX_LOG_ERROR("File still closed after opening it.");
    return false;
}

// Never uses the create mode: an archive made with KW_ZIP_CREATE is reopened with KW_ZIP_OPEN,
// which keeps its contents.
KWbool KWFxAccess::Reopen() {
    KWZipAccessMode mode = m_readOnly ? KW_ZIP_OPEN_READONLY : KW_ZIP_OPEN;
    if (m_memFile) return Open(m_memFile, mode);
    return Open(m_fileName, mode);
}

KWbool KWFxAccess::IsClosed() const {
    return !m_zipArchive->IsOpen();
}

// Closing a closed archive counts as success. On failure the archive is closed again with
// CLOSE_AFTER_ERROR through ZipFailed, and the result is false.
KWbool KWFxAccess::Close() {
    DropMainDocument();
    if (IsClosed()) return true;
    try {
        m_zipArchive->Close(KWFxZipArchive::CLOSE_NORMAL);
    } catch (const KWFxZipException& e) {
        ZipFailed("Error closing file. Error returned from file access library : ", e.GetErrorDescription(),
                  WVK_CODE_LOCATION);
        return false;
    }
    return true;
}

// Ends the session through the error close instead of the normal one, and reports no result.
void KWFxAccess::Discard() {
    DropMainDocument();
    m_zipArchive->Close(KWFxZipArchive::CLOSE_AFTER_ERROR);
}

// Only records the values; the archive object is not touched here.
void KWFxAccess::SetCompressionSettings(int compressionLevel, int smartLevel, int bufferSize, int) {
    m_compressionLevel = compressionLevel;
    m_smartLevel = smartLevel;
    m_bufferSize = bufferSize;
}

KWbool KWFxAccess::SetPassword(const KWString& password) {
    if (IsClosed()) {
        KWFX_LOG_ERROR("Cannot set password, file is closed");
        return false;
    }
    // Entries read again decrypt with it.
    DropMainDocument();
    // No key is ever derived from an empty password: it means no encryption.
    const bool encrypt = !password.IsEmpty();
    // OpenSSL may lack what encryption needs on this host: only the
    // password forms fail then.
    if (encrypt && !kwfxzip::CryptoReady()) {
        KWFX_LOG_ERROR(
            wvk::String("Cannot use a password: %1").arg(wvk::String(kwfxzip::CryptoUnavailable()), 0, L' '));
        return false;
    }
    // An empty password switches the method to ENC_NONE, and the empty text is still passed on
    // below.
    if (!m_zipArchive->SetEncryptionMethod(encrypt ? KWFxZipArchive::ENC_AES256 : KWFxZipArchive::ENC_NONE)) {
        KWFX_LOG_ERROR("Failed to set archive encryption method");
        return false;
    }
    // Every copy made on the way to the archive is wiped before it is freed.
    wvk::String wide = encrypt ? password.ToWvkString() : wvk::String();
    wvk::CharArray utf8 = wide.toUtf8();
    std::string text(utf8.ptr(), utf8.size());
    // The result is kept until the copies are wiped, so they are wiped after a refused password
    // too.
    const bool set = m_zipArchive->SetPassword(text);
    if (!text.empty()) OPENSSL_cleanse(&text[0], text.size());
    if (utf8.size() > 0) OPENSSL_cleanse(utf8.ptr(), utf8.size());
    // The size counts characters while the wipe takes bytes: with a four-byte wchar_t, eight
    // characters are 32 bytes.
    if (!wide.isEmpty()) OPENSSL_cleanse(&wide[0], wide.size() * sizeof(wchar_t));
    if (!set) {
        KWFX_LOG_ERROR("Failed to set password on file");
        return false;
    }
    return true;
}

// A backslash whatever separator the host itself uses.
KWString KWFxAccess::PathSeparator() {
    return KWString(L'\\');
}
