#pragma once

// The one object through which the format library touches a KWFx archive:
// opens, creates and closes it through our ZIP layer, keeps the settings for
// new entries and the password, and turns every layer failure into a logged
// message on "qen.wvk.unstruct.kwfx" and a false (or -1) result. A layer
// error closes the archive (pending writes dropped) until it is opened again;
// memory running out while an entry is added does not: the layer keeps the
// archive as it was, and the write can be made again.
//
// Entry names use "\" between folders inside the library; the archive stores
// "/" and lookups are case-sensitive on the whole path.

#include "KWFxXmlKind.h"
#include "KWString.h"
#include "KWTypes.h"
#include "wvk/Logger.h"
#include "wvk/Object.h"
#include "wvk/PropertySet.h"
#include "wvk/XmlDocument.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class KWFxZipArchive;
class KWFxZipException;
class KWFxZipMemFile;
class KWFloatArray;
class KWIntArray;
class KWMatrix4;
class KWRGBImage;
class KWStringArray;
class KWUbyteArray;
class KWVectorFloatArray;
struct KWDateTime;

// The bytes of one whole entry (malloc'ed), owned by the record.
class KWFxZipRawData {
public:
    KWFxZipRawData() : m_data(nullptr), m_size(0) {}
    ~KWFxZipRawData();
    KWFxZipRawData(const KWFxZipRawData&) = delete;
    KWFxZipRawData& operator=(const KWFxZipRawData&) = delete;

    KWvoid* data() const { return m_data; }
    KWuint size() const { return m_size; }
    // Stores the pointer and size as they are; the old buffer is not freed.
    void Set(KWvoid* data, KWuint size) {
        m_data = data;
        m_size = size;
    }
    // Reverses the bytes of each of size / itemSize items in place.
    void SwapBytes(int itemSize);

private:
    KWvoid* m_data;
    KWuint m_size;
};

enum KWZipAccessMode {
    KW_ZIP_OPEN = 0, // existing archive, reading and adding entries
    KW_ZIP_OPEN_READONLY = 1, // existing archive, reading only
    KW_ZIP_CREATE = 2 // new archive at the path
};

struct KWFxInfoDatabase {
    int id = -1;
    KWString name = KWString(L"");
    KWString xmlFile = KWString(L"");
    KWString folder = KWString(L"");
};

struct KWFxInfoCase {
    int id = -1;
    KWString name = KWString(L"");
    KWString xmlFile = KWString(L"");
    KWString folder = KWString(L"");
    int databaseId = -1;
    bool fullDatabase = false;
    // Whether "FullDatabase" is there, and whether it reads "false" in any
    // letter case (derived results disabled).
    bool fullDatabaseListed = false;
    bool derivedResultsDisabled = false;
};

class KWFxAccess {
public:
    enum LogMode { LOG_ERRORS = 0, LOG_NONE = 1 };

    KWFxAccess();
    // Closes an open archive as Close does.
    virtual ~KWFxAccess();
    KWFxAccess(const KWFxAccess&) = delete;
    KWFxAccess& operator=(const KWFxAccess&) = delete;

    KWbool Open(const KWString& path, KWZipAccessMode mode);
    KWbool Open(const KWFxZipMemFile* memFile, KWZipAccessMode mode);
    KWbool Reopen();
    KWbool IsClosed() const;
    // The reads since the archive was opened that failed only because memory
    // ran out: the archive stayed open, but what they were to read is not
    // known to be absent.
    unsigned long ReadsOutOfMemory() const { return m_readsOutOfMemory; }
    // Completes an archive opened for writing; false with the reason logged
    // when that fails (the archive is closed either way).
    KWbool Close();
    // Closes without completing: what was written since the open is dropped
    // and the file stays as it was.
    void Discard();
    KWString GetArchivePath() const { return m_fileName; }

    void SetCompressionSettings(int compressionLevel, int smartLevel, int bufferSize, int unused);
    void SetReplaceExisting() { m_replaceExisting = true; }
    // WinZip AES-256 for entries added afterwards; an empty password turns
    // encryption off.
    KWbool SetPassword(const KWString& password);
    static KWString PathSeparator();

    // Lookups and listings. Folders use "\"; listed entry names use "/".
    KWbool FileExists(const KWString& name);
    KWint InternalFindFile(const KWString& name, LogMode logMode);
    KWbool FindFiles(const KWString& folder, KWbool includeSubFolders, KWStringArray* list);
    KWbool FindSubFolders(const KWString& folder, KWbool nested, KWStringArray* list);
    KWbool GetEntryFolder(int index, KWString* folder);
    KWint GetNextFolderNumber(const KWString& parentFolder, const KWString& prefix);
    KWbool HasEncryptedEntries();
    // The entries lying directly in a folder (not below it; the root for an
    // empty folder), in archive order, as FindFiles lists a named folder
    // without sub-folders: from an index of
    // the open archive's folders that follows every entry added, so counts
    // and lookups cost no walk over the archive. 0 and false when closed or
    // past the end.
    KWint GetFolderFileCount(const KWString& folder);
    KWbool GetFolderFileName(const KWString& folder, int index, KWString* name);
    // The entries lying directly in a folder whose file name is base
    // followed by anything but a digit (a block's document and data files),
    // appended to names in archive order, with "/" between folders; from a
    // sorted index of the names, so the cost follows what is found, not the
    // folder or the archive.
    void FindNamedFiles(const KWString& folder, const KWString& base, std::vector<KWString>* names);
    // For tests: whether the folder index and the layer's indexes answer
    // exactly as indexes made afresh from the entries would (every folder's
    // listing, every name's lookup and position); false with the first
    // difference in *difference.
    bool CheckIndexes(std::string* difference);
    // The announced uncompressed size of an entry, before anything of it is
    // read; false (logging nothing) when there is no such entry.
    KWbool GetEntrySize(const KWString& name, uint64_t* size);

    // What an entry is read as: data; a document the library reads by
    // itself (see ReadDocumentString); such a document it parses as XML, of
    // the kind given (see KWFxZipArchive::ExtractXmlDocument).
    enum ReadAs { READ_DATA, READ_DOCUMENT, READ_XML_DOCUMENT };
    // Reading whole entries; typed entries are 32-bit little-endian values.
    KWbool InternalReadDataRaw(const KWString& name, LogMode logMode, KWFxZipRawData* raw, ReadAs as = READ_DATA,
                               KWFxXmlKind kind = KWFxXmlKind::Block, KWFxKindOfBytes kindOf = nullptr);
    KWbool ReadDataRaw(const KWString& name, KWFxZipRawData* raw);
    KWbool ReadDataInt(const KWString& name, KWIntArray* values);
    KWbool ReadDataFloat(const KWString& name, KWFloatArray* values);
    KWbool ReadDataVectorAsFloat(const KWString& name, KWVectorFloatArray* values);
    KWbool ReadData(const KWString& name, KWUbyteArray* values);
    // UTF-8 text up to its zero byte (or the end of the entry).
    KWbool ReadDataString(const KWString& name, KWString* text);
    // The same text as a C string takes it (ended where a character decodes
    // as zero), decoded straight into a wide string made at its size: only
    // the entry's bytes are held beside it. document: a text document the
    // library reads by itself (see ReadDocumentString).
    KWbool ReadDataText(const KWString& name, std::wstring* text, bool document = false);
    // The same for a text document the library reads by itself (a case's
    // description): as every XML entry, refused before anything of it is
    // decoded when it states more than deflate makes of its compressed bytes.
    KWbool ReadDocumentString(const KWString& name, KWString* text);

    // Writing whole entries. An existing name is replaced only with replace
    // (or SetReplaceExisting); otherwise the write is refused.
    KWbool WriteDataRaw(const KWString& name, const KWvoid* bytes, KWuint count, KWbool replace);
    KWbool WriteData(const KWString& name, const KWUbyteArray& values);
    KWbool WriteDataInt(const KWString& name, const KWIntArray& values);
    // Every value plus offset, without a copy of the array (1-based indices).
    KWbool WriteDataIntOffset(const KWString& name, const KWIntArray& values, int offset);
    KWbool WriteDataFloat(const KWString& name, const KWFloatArray& values);
    KWbool WriteDataVectorAsFloat(const KWString& name, const KWVectorFloatArray& values);
    // The text's UTF-8 form and a zero byte.
    KWbool WriteDataString(const KWString& name, const KWString& text, KWbool replace = false);
    // The same for count characters, made into the archive's buffers as it
    // takes them: the bytes are never held whole beside the characters.
    KWbool WriteDataText(const KWString& name, const wchar_t* chars, size_t count, KWbool replace = false);
    KWbool WriteMemFile(KWFxZipMemFile* memFile, const KWString& name);
    // Removes an existing entry (an archive opened for writing only).
    KWbool RemoveFile(const KWString& name);
    // The name under which the archive stores an entry ("/" between
    // folders), for DropEntry.
    static std::string StoredEntryName(const KWString& name);
    // Takes back an entry this session added: removes it when the archive
    // holds it, logging nothing. Allocates nothing and never throws, so that
    // undoing a write cut short by memory running out cannot fail for the
    // same reason. False when the archive is closed or the removal failed.
    KWbool DropEntry(const std::string& storedName) noexcept;

    // Images: a name ending in ".raw" (any case) holds the width and height
    // as 32-bit little-endian values and the RGB rows in the image's own
    // (bottom-up) order; any other name holds a JPEG stream. Writing replaces
    // an entry of that name and takes three-component images only.
    KWbool WriteImage(const KWString& name, const KWRGBImage& image);
    KWbool ReadImage(const KWString& name, KWRGBImage* image);
    // The same into RGBA memory (alpha 255, bottom row first) that
    // target(context, width, height) hands out once the size is known; a
    // null from it fails the read. On failure that memory may be partly
    // written.
    KWbool ReadImageRgba(const KWString& name, unsigned char* (*target)(void*, unsigned int, unsigned int),
                         void* context);
    // A registered case's snapshot image and description text, read from the
    // entries its "Case.xml" names; true with an empty result when it names
    // none. The result is emptied first.
    KWbool GetCaseSnapshot(int caseId, KWRGBImage* image);
    KWbool GetCaseDescription(int caseId, KWString* description);

    // Streamed entry: OpenNewFile, any number of WriteNewFile (UTF-8 text),
    // CloseNewFile. Other writes and password changes wait for its close.
    KWbool OpenNewFile(const KWString& name);
    KWbool WriteNewFile(const KWString& text);
    // Bytes as they are: for text built as 8-bit characters already.
    KWbool WriteNewFile(const char* bytes, KWuint count);
    KWbool CloseNewFile();

    // XML entries: the printed document, nothing else. Reading clears the
    // document first (so it has no declaration afterwards).
    KWbool WriteXmlFile(const KWString& name, const wvk::XmlDocument& doc, KWbool overwrite);
    // kind: what the document is, which sets how dense it may be; the
    // library's readers each give theirs (a block's document is the
    // strictest of those holding the caller's values). kindOf tells a
    // ScannedBlock's kind from its bytes.
    KWbool InternalReadXmlFile(const KWString& name, LogMode logMode, wvk::XmlDocument* doc,
                               KWFxXmlKind kind = KWFxXmlKind::Block, KWFxKindOfBytes kindOf = nullptr);
    KWbool ReadXmlFile(const KWString& name, wvk::XmlDocument* doc, KWFxXmlKind kind = KWFxXmlKind::Block,
                       KWFxKindOfBytes kindOf = nullptr);
    // Property-set collections under a root "KWFxProperties"; writing always
    // replaces, reading appends to the collection.
    KWbool WriteProperties(const KWString& name, const wvk::PropertySetCollection& collection);
    KWbool ReadProperties(const KWString& name, wvk::PropertySetCollection* collection);

    // Child elements "Value0", "Value1" ... of an integer list; reading takes
    // every child element whatever its name and appends.
    static bool AddIntArrayElements(wvk::XmlElement* parent, const KWIntArray& values);
    static void ReadIntArrayElements(wvk::XmlElement* parent, KWIntArray* values);
    // "Row1" .. "Row4": Row k holds m[0][k-1] m[1][k-1] m[2][k-1] m[3][k-1]
    // as "%f %f %f %f"; a missing row is left as it is, a missing value
    // reads as plus infinity.
    static bool AddMatrixElements(wvk::XmlElement* parent, const KWMatrix4& matrix);
    static bool ReadMatrixElements(wvk::XmlElement* parent, KWMatrix4* matrix);
    // ".kwfx" (any case) holding "KWF.xml" at its root; never logs.
    static bool IsKWFxFile(const KWString& path);

    // The main document "KWF.xml". Every change reads it into a tree of its
    // own and rewrites the whole entry. A query reads and parses it, but
    // within one call (see KWFxDocumentCall) is answered from the call's
    // parse while the session has not written it since: an open of n cases
    // parses it once, not 2n times. Such an answer takes from the call what
    // the read took, so every verdict and message stays that of a read.
    wvk::ref<wvk::XmlDocument> CreateMainDocument(const KWString& exportApplication, const KWString& vendorName,
                                                  int vendorId, const KWDateTime* exportTime);
    KWbool WriteMainDocument(const wvk::XmlDocument& doc);
    // Reads and parses it into doc, whatever the call parsed before.
    KWbool ReadAndValidateMainDocumentFile(wvk::XmlDocument* doc);
    // The main document as the queries see it (see above), for reading
    // only: its tree may be the call's, which the caller never changes.
    // Null, after the messages of ReadAndValidateMainDocumentFile, when it
    // cannot be read.
    wvk::ref<wvk::XmlDocument> ReadMainDocument();
    KWbool HasMainDocument();
    // The reads of the main document into a parsed tree since the process
    // started, by every access object (answers from a call's parse not
    // included): what the benchmarks and the tests of many cases count.
    static unsigned long MainDocumentParses();
    // listMissing, when given, tells a main document read whole but without
    // the list (false, count 0) from one that could not be read.
    KWbool GetNumDatabases(int* count, bool* listMissing = nullptr);
    // The same count in a main document parsed already.
    KWbool GetNumDatabases(wvk::XmlDocument* doc, int* count, bool* listMissing = nullptr);
    KWbool GetNumCases(int* count, bool* listMissing = nullptr);
    KWbool GetDatabaseByIndex(int index, KWFxInfoDatabase* info);
    KWbool GetCaseByIndex(int index, KWFxInfoCase* info);
    // True also for an unregistered id, which leaves info->id at -1. An id
    // registered more than once (the same one listed again) gives the last.
    KWbool GetDatabaseByID(int id, KWFxInfoDatabase* info);
    KWbool GetCaseByID(int id, KWFxInfoCase* info);
    KWbool AddDatabase(wvk::XmlDocument* doc, KWbool overwrite);
    // replaceListed: a registration of the case's id (made by this session
    // in a close since retried, or read from the archive) takes the new
    // values in its place instead of a second one being appended; where the
    // id is listed more than once, the last takes them and the others go.
    KWbool AddCase(wvk::XmlDocument* doc, KWbool overwrite, bool replaceListed = false);
    // A registration failed because the main document holds a character
    // XML cannot carry (earlier versions wrote such names): none can be
    // made in this session.
    bool MainDocumentUnprintable() const { return m_mainDocumentUnprintable; }
    KWbool GetVendorInfo(int* vendorId, KWString* vendorName, KWString* exportApplication);
    // False, logged, when the main document cannot be read, lacks one of
    // the elements or cannot be written again. *kept, when given, tells a
    // main document read whole and left as it was for what it holds (an
    // element missing, a text the XML printer refuses) from a failure of the
    // archive or of memory.
    KWbool SetVendorInfo(int vendorId, KWString vendorName, KWString exportApplication, bool* kept = nullptr);
    KWbool GetExportDateTime(KWDateTime* exportTime, bool* valid);
    KWbool IsDisplayModelOnly(bool* flag);
    KWbool GetFileDetails(bool* compressed, bool* passwordSet, bool* binaryData);
    static wvk::XmlElement* GetDatabasesElement(wvk::XmlDocument* doc);
    static wvk::XmlElement* GetCasesElement(wvk::XmlDocument* doc);
    // A case element's "FullDatabase": whether it is there (listed), and
    // whether it reads "false" in any letter case (derived results disabled).
    static bool DerivedResultsDisabled(const wvk::XmlElement& element, bool* listed);
    static wvk::XmlElement* GetFileInfoElement(wvk::XmlDocument* doc, const wvk::String& name);

    // Settings (read access for the entry members and tests).
    int GetCompressionLevel() const { return m_compressionLevel; }
    int GetSmartLevel() const { return m_smartLevel; }
    int GetBufferSize() const { return m_bufferSize; }
    KWbool GetReplaceExisting() const { return m_replaceExisting; }
    KWbool IsReadOnly() const { return m_readOnly; }
    // The ZIP layer (tuning and tests).
    KWFxZipArchive* GetZipArchive() { return m_zipArchive; }

private:
    // Memory ran out while an entry was added: the layer kept the archive as
    // it was and open, so only "Malloc failure" is logged (if even that can
    // be).
    void AddFailedForMemory() noexcept;
    // After a read the layer failed: closes it after the error, unless only
    // memory ran out (counted).
    void ReadFailed(const KWFxZipException& e);
    // Closes the layer after an error and logs the message with its text.
    void ZipFailed(const wvk::String& message, const std::string& description, const wvk::CodeLocation& location);

    KWbool WriteSwapped(const KWString& name, const KWvoid* values, KWuint count);
    // Reads an entry of 32-bit items straight into the buffer that buffer(n)
    // makes for n items of itemBytes: 1 read, 0 failed (logged), -1 not
    // possible that way (nothing logged or read).
    int ReadTypedInto(const KWString& name, size_t itemBytes, const std::function<void*(int)>& buffer);
    KWbool WriteDataFilled(const KWString& name, const KWvoid* bytes, size_t count,
                           const std::function<void(unsigned char*, size_t, size_t)>* fill, KWbool replace);
    KWbool ReadTyped(const KWString& name, KWFxZipRawData* raw);
    // ReadDataString, or ReadDocumentString with document.
    KWbool ReadString(const KWString& name, bool document, KWString* text);
    // An image entry's bytes; false, logged, when it cannot be read or is
    // empty.
    KWbool ReadImageBytes(const KWString& name, KWFxZipRawData* raw);
    // An entry of packed 32-bit items of itemBytes each into values: straight
    // into the array where the layer can, else through a copy.
    template <class Scalar, class Array>
    KWbool ReadTypedArray(const KWString& name, size_t itemBytes, Array* values);
    KWbool AddRegistration(wvk::XmlDocument* doc, KWbool overwrite, bool isCase, bool replaceListed);
    // WriteXmlFile; *unprintable, when given, is set when the printer
    // refused the document (nothing is then written).
    KWbool WriteXml(const KWString& name, const wvk::XmlDocument& doc, KWbool overwrite, bool* unprintable);
    // The entry the case document's element names (empty when it names
    // none), after checking that it exists.
    KWbool FindCaseEntry(int caseId, const char* element, const char* missingMessage, KWString* entry);

    // Entry indices by folder; built on first use, dropped at every open.
    struct FolderIndex;
    FolderIndex* SyncFolderIndex();
    // A removed entry leaves its folder; allocates nothing.
    void NoteRemovedSlot(size_t slot) noexcept;
    std::shared_ptr<FolderIndex> m_folderIndex;

    KWString m_fileName;
    KWFxZipMemFile* m_memFile;
    KWbool m_readOnly;
    KWbool m_replaceExisting;
    KWFxZipArchive* m_zipArchive;
    int m_compressionLevel;
    int m_smartLevel;
    int m_bufferSize;
    wvk::ref<wvk::Logger> m_logger;
    std::string m_streamBuffer;
    bool m_mainDocumentUnprintable = false;
    unsigned long m_readsOutOfMemory = 0;

    // The main document as the current call parsed it, with what its read
    // took of the call; dropped at every write or removal, open, close,
    // password change, and at the end of the call. Its holder is made with
    // the access object, so that keeping a parse allocates nothing.
    struct MainDocumentCopy;
    struct MainDocumentCopyDelete {
        void operator()(MainDocumentCopy* copy) const noexcept;
    };
    using MainDocumentCopyHolder = std::unique_ptr<MainDocumentCopy, MainDocumentCopyDelete>;
    static MainDocumentCopyHolder MakeMainDocumentCopy();
    void KeepMainDocument(const wvk::ref<wvk::XmlDocument>& doc, uint64_t bytesBeyondDeflate, uint64_t denseNodes);
    void DropMainDocument() noexcept;
    MainDocumentCopyHolder m_mainDocumentCopy;
};
