#pragma once

#include "XmlText_p.h"
#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/Str.h"
#include "wvk/XmlDocument.h"

class KWFxAccess;
class KWString;

namespace qen {
namespace kwfx {

class File;
class FilePrivate;

class CasePrivate {
public:
    CasePrivate();
    // Releases the collection and the snapshot; the archive object is the
    // file's.
    ~CasePrivate();
    CasePrivate(const CasePrivate&) = delete;
    CasePrivate& operator=(const CasePrivate&) = delete;

    // The constructors' work up to registration; each stops at the first
    // failed check.
    void createForWriting(File* file, const Str& name, int caseId, int databaseId);
    void createForReading(File* file, int index);

    bool createCaseDocument();
    bool readFromFile(int index);
    // Written at the file's close: always for a new case, for a case read
    // from the archive after any of its setters was called.
    bool doFinalWrite();
    bool writeToFile();
    bool isFromArchive() const { return m_fromArchive; }
    // The folder a new case of the id writes into.
    static Str folderOf(int caseId);
    // The file is about to delete its archive object.
    void detachAccess() {
        m_access = nullptr;
        m_file = nullptr;
    }
    // A write into the file's session gave its failure value: the session
    // is then committed only by an explicit close. Gives ok back.
    bool noteWrite(bool ok, const char* call, const Str* name = nullptr) const;

    bool setProperties(PropertySetCollection* collection);
    void setSnapshot(Image* image);
    bool addImage(const Str& imageName, Image* image);
    const Image* snapshot() const;
    size_t imageCount() const;
    Str imageName(size_t imageIndex) const;
    const Image* image(size_t imageIndex) const;
    // The entry of texture image i; logs and gives false past the end.
    bool textureEntry(size_t imageIndex, KWString* entry) const;
    // Whether the case reaches an archive; logs when it does not (refused
    // when made, or its file closed).
    bool hasArchive() const;
    // Removes an entry of the case's that the archive holds; false, logged,
    // when that fails.
    bool dropEntry(const KWString& entry);

    KWFxAccess* m_access;
    // The file whose archive m_access is, while it is.
    FilePrivate* m_file = nullptr;
    // Read from the archive: the main document's entry of the case was read
    // and the case made, whatever its own documents held.
    bool m_listed = false;
    int m_id;
    int m_databaseId;
    // The folder of the case's document and description: "Case<id>" for a
    // new case, as registered for one read from the archive.
    Str m_folder;
    Str m_name;
    Str m_description;
    bool m_derivedResultsDisabled;
    bool m_fromArchive;
    // A new case registered in the main document by a close of this
    // session (one that failed later, and is retried).
    bool m_registered = false;
    // Entries of a new case that a close of this session wrote: taken back
    // by a retried close when the case no longer holds them.
    struct {
        bool description = false;
        bool snapshot = false;
        bool properties = false;
    } m_wrote;
    // Setters called since the case was read (a case read from the archive
    // is written again only when one was).
    bool m_changed = false;
    bool m_descriptionChanged;
    // Any collection stored, or none.
    bool m_propertiesChanged;
    bool m_snapshotChanged = false;
    PropertySetCollection* m_properties;
    // Texts of the properties read from the archive that hold control
    // characters: written back as read.
    TextsAsRead m_propertyTextsAsRead;
    Image* m_snapshot;
    wvk::ref<wvk::XmlDocument> m_caseDocument;
};

} // namespace kwfx
} // namespace qen
