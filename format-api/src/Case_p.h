#pragma once

#include "qen/Image.h"
#include "qen/PropertySet.h"
#include "qen/Str.h"
#include "wvk/XmlDocument.h"

class KWFxAccess;
class KWString;

namespace qen {
namespace kwfx {

class File;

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
    // from the archive only after a description or valid properties were set.
    bool doFinalWrite();
    bool writeToFile();
    bool isFromArchive() const { return m_fromArchive; }
    // The file is about to delete its archive object.
    void detachAccess() { m_access = nullptr; }

    bool setProperties(PropertySetCollection* collection);
    void setSnapshot(Image* image);
    bool addImage(const Str& imageName, Image* image);
    const Image* snapshot() const;
    size_t imageCount() const;
    Str imageName(size_t imageIndex) const;
    const Image* image(size_t imageIndex) const;
    // The entry of texture image i; logs and gives false past the end.
    bool textureEntry(size_t imageIndex, KWString* entry) const;

    KWFxAccess* m_access;
    int m_id;
    int m_databaseId;
    Str m_name;
    Str m_description;
    bool m_derivedResultsDisabled;
    bool m_fromArchive;
    bool m_descriptionChanged;
    bool m_propertiesChanged;
    PropertySetCollection* m_properties;
    Image* m_snapshot;
    wvk::ref<wvk::XmlDocument> m_caseDocument;
};

} // namespace kwfx
} // namespace qen
