#pragma once

// The one object through which the format library touches a KWFx archive:
// opens, creates and closes it through our ZIP layer, keeps the settings for
// new entries and the password, and turns every layer failure into a logged
// message on "qen.wvk.unstruct.kwfx" and a false (or -1) result. A layer
// error closes the archive (pending writes dropped) until it is opened again.
//
// Entry names use "\" between folders inside the library; the archive stores
// "/" and lookups are case-sensitive on the whole path.

#include "KWString.h"
#include "KWTypes.h"
#include "wvk/Logger.h"
#include "wvk/Object.h"

class KWFxZipArchive;
class KWFxZipMemFile;

enum KWZipAccessMode
{
    KW_ZIP_OPEN = 0,          // existing archive, reading and adding entries
    KW_ZIP_OPEN_READONLY = 1, // existing archive, reading only
    KW_ZIP_CREATE = 2         // new archive at the path
};

struct KWFxInfoDatabase
{
    int id = -1;
    KWString name = KWString(L"");
    KWString xmlFile = KWString(L"");
    KWString folder = KWString(L"");
};

struct KWFxInfoCase
{
    int id = -1;
    KWString name = KWString(L"");
    KWString xmlFile = KWString(L"");
    KWString folder = KWString(L"");
    int databaseId = -1;
    bool fullDatabase = false;
};

class KWFxAccess
{
public:
    enum LogMode
    {
        LOG_ERRORS = 0,
        LOG_NONE = 1
    };

    KWFxAccess();
    // Closes an open archive as Close does.
    virtual ~KWFxAccess();
    KWFxAccess(const KWFxAccess&) = delete;
    KWFxAccess& operator=(const KWFxAccess&) = delete;

    KWbool Open(const KWString& path, KWZipAccessMode mode);
    KWbool Open(const KWFxZipMemFile* memFile, KWZipAccessMode mode);
    KWbool Reopen();
    KWbool IsClosed() const;
    // Completes an archive opened for writing; false with the reason logged
    // when that fails (the archive is closed either way).
    KWbool Close();
    KWString GetArchivePath() const { return m_fileName; }

    void SetCompressionSettings(int compressionLevel, int smartLevel, int bufferSize, int unused);
    void SetReplaceExisting() { m_replaceExisting = true; }
    // WinZip AES-256 for entries added afterwards; an empty password turns
    // encryption off.
    KWbool SetPassword(const KWString& password);
    static KWString PathSeparator();

    // Settings (read access for the entry members and tests).
    int GetCompressionLevel() const { return m_compressionLevel; }
    int GetSmartLevel() const { return m_smartLevel; }
    int GetBufferSize() const { return m_bufferSize; }
    KWbool GetReplaceExisting() const { return m_replaceExisting; }
    KWbool IsReadOnly() const { return m_readOnly; }
    // The ZIP layer (tuning and tests).
    KWFxZipArchive* GetZipArchive() { return m_zipArchive; }

private:
    // Closes the layer after an error and logs the message with its text.
    void ZipFailed(const wvk::String& message, const std::string& description, const wvk::CodeLocation& location);

    KWString m_fileName;
    KWFxZipMemFile* m_memFile;
    KWbool m_readOnly;
    KWbool m_replaceExisting;
    KWFxZipArchive* m_zipArchive;
    int m_compressionLevel;
    int m_smartLevel;
    int m_bufferSize;
    wvk::ref<wvk::Logger> m_logger;
};
