#include "qen/kwfx/Case.h"

#include "Case_p.h"
#include "Convert_p.h"
#include "File_p.h"
#include "KWFxLog_p.h"
#include "KWFxPropertySchema.h"
#include "KWOImage.h"
#include "KWOKWFxAccess.h"
#include "KWPath.h"
#include "KWStringArray.h"
#include "Memory_p.h"
#include "XmlText_p.h"
#include "qen/PropertyConvert.h"
#include "qen/kwfx/File.h"

#include <climits>
#include <cstdint>
#include <new>
#include <vector>

namespace qen {
namespace kwfx {

namespace {

const char* const kNoCaseDocument = "Case document did not exist, call create() before if using delayed writing.";
const char* const kNoArchive = "Case with id %1 has no archive: it was refused when made, or its file is closed.";
const char* const kPropertiesEntry = "KWFxProperties.xml";
// The largest side libjpeg encodes.
const unsigned int kJpegMaxSide = 65500;

::wvk::String withId(const char* text, int id) {
    return ::wvk::String(text).arg(id, 0, L' ');
}

::wvk::String withIndex(const char* text, size_t index) {
    return ::wvk::String(text).arg(static_cast<uint64_t>(index), 0, L' ');
}

// The name a case without one (empty, or refused) is stored under.
Str unnamed(int caseId) {
    return Str("Case %1").arg(caseId);
}

bool hasPixels(const Image& image) {
    return image.width() != 0 && image.height() != 0;
}

// The reason JPEG cannot hold the image; empty when it can.
::wvk::String beyondJpeg(const Image& image) {
    if (image.width() <= kJpegMaxSide && image.height() <= kJpegMaxSide) return ::wvk::String();
    return ::wvk::String("Snapshot image of %1 x %2 pixels is refused: JPEG holds at most 65500 pixels a side.")
        .arg(static_cast<uint64_t>(image.width()), 0, L' ')
        .arg(static_cast<uint64_t>(image.height()), 0, L' ');
}

// The text with every character beyond ASCII dropped.
Str asciiOnly(const Str& text) {
    std::wstring kept;
    for (const wchar_t* c = text.c_str(); *c; ++c)
        if (static_cast<uint32_t>(*c) < 0x80) kept.push_back(*c);
    return Str(kept);
}

// "<folder>\<name>" as the archive layer takes it.
KWString entryOf(const Str& folder, const Str& name) {
    return Convert::toKWString(folder) + KWFxAccess::PathSeparator() + Convert::toKWString(name);
}

KWString texturesFolder(int caseId) {
    return entryOf(CasePrivate::folderOf(caseId), "Textures");
}

// The image's R, G, B bytes as a kernel image; empty for an image without
// pixels. False when the kernel image cannot hold the pixels: writing it
// empty would lose them.
bool toKernelImage(const Image& image, KWRGBImage* kernel) {
    const unsigned int width = image.width();
    const unsigned int height = image.height();
    if (width == 0 || height == 0) return true;
    if (width > static_cast<unsigned int>(INT_MAX) || height > static_cast<unsigned int>(INT_MAX)) return false;
    const uint64_t bytes = uint64_t(width) * 3 * height;
    if (bytes > static_cast<uint64_t>(INT_MAX)) return false;
    std::vector<unsigned char> rgb(static_cast<size_t>(bytes));
    image.getAsRgb(rgb.data(), rgb.size());
    return kernel->SetData(rgb.data(), static_cast<KWint>(width), static_cast<KWint>(height));
}

// The pixels of a new image, for the reader to decode into.
unsigned char* allocateImage(void* image, unsigned int width, unsigned int height) {
    // Null, logged, when memory runs out.
    return static_cast<Image*>(image)->allocateRgba(width, height);
}

// A new image of the entry's picture, decoded where its pixels stay (null
// for a picture without pixels); false when the read fails.
bool readImage(KWFxAccess* access, const KWString& entry, const Image** result) {
    *result = nullptr;
    Image* image = new Image;
    bool read = false;
    try {
        read = access->ReadImageRgba(entry, &allocateImage, image);
    } catch (...) {
        image->addRef();
        image->release();
        throw;
    }
    if (read && image->rawPointer()) {
        *result = image;
        return true;
    }
    // Unreferenced until here: the release deletes it.
    image->addRef();
    image->release();
    return read;
}

} // namespace

Str CasePrivate::folderOf(int caseId) {
    return Str("Case%1").arg(caseId);
}

CasePrivate::CasePrivate()
    : m_access(nullptr), m_id(-1), m_databaseId(-1), m_derivedResultsDisabled(false), m_fromArchive(false),
      m_descriptionChanged(false), m_propertiesChanged(false), m_properties(nullptr), m_snapshot(nullptr) {}

CasePrivate::~CasePrivate() {
    if (m_properties) m_properties->release();
    if (m_snapshot) m_snapshot->release();
}

void CasePrivate::createForWriting(File* file, const Str& name, int caseId, int databaseId) {
    // A name XML cannot carry is refused: the case is then named, as one
    // made without a name, as the archive will hold it.
    m_name = checkXmlText(name, "Case name") && !name.isEmpty() ? name : unnamed(caseId);
    m_id = caseId;
    m_databaseId = databaseId;
    if (!file) {
        QEN_KWFX_LOG_ERROR(withId("Given file pointer was NULL. (case id %1).", caseId));
        return;
    }
    // Made all the same: written as "Case <id>", as setName("") names it.
    if (name.isEmpty()) QEN_KWFX_LOG_ERROR(withId("Given case name was empty. (case id %1).", caseId));
    if (caseId < 0) {
        QEN_KWFX_LOG_ERROR(withId("Given case id was negative. (case id %1).", caseId));
        return;
    }
    if (databaseId < 0) {
        QEN_KWFX_LOG_ERROR(::wvk::String("Given database id was negative. (case id %1, database id %2).")
                               .arg(caseId, 0, L' ')
                               .arg(databaseId, 0, L' '));
        return;
    }
    // A file opened for reading would never write the case.
    if (!file->internal_access() || file->internal_access()->IsReadOnly()) {
        QEN_KWFX_LOG_ERROR(withId("Given file was in invalid state. (case id %1). File must be created or opened for "
                                  "append before adding a case.",
                                  caseId));
        return;
    }
    m_access = file->internal_access();
    m_file = file->internal_private();
    m_folder = folderOf(caseId);
    if (!createCaseDocument()) QEN_KWFX_LOG_ERROR(withId("Could not create case xml file for id %1.", caseId));
}

void CasePrivate::createForReading(File* file, int index) {
    m_fromArchive = true;
    if (!file) {
        QEN_KWFX_LOG_ERROR("Given file pointer was NULL.");
        return;
    }
    if (index < 0) {
        QEN_KWFX_LOG_ERROR("Given case index was negative.");
        return;
    }
    if (!file->internal_access()) {
        QEN_KWFX_LOG_ERROR(
            "Given file was in invalid state. File must be created or opened for append before adding a case.");
        return;
    }
    m_access = file->internal_access();
    m_file = file->internal_private();
    readFromFile(index);
}

bool CasePrivate::createCaseDocument() {
    if (m_id < 0) {
        QEN_KWFX_LOG_ERROR(withId("Case id %1 is invalid.", m_id));
        return false;
    }
    if (!m_caseDocument.isNull()) {
        QEN_KWFX_LOG_ERROR("Case document already created");
        return false;
    }
    m_caseDocument = wvk::XmlDocument::create();
    if (m_caseDocument.isNull()) {
        QEN_KWFX_LOG_ERROR("Failed to create case document");
        return false;
    }
    return m_caseDocument->createRootElement("Case", m_id, wvk::XmlDocument::namespaceUri()) != nullptr;
}

bool CasePrivate::readFromFile(int index) {
    WVK_ASSERT(m_access);
    if (!m_access) return false;
    int count = 0;
    if (!m_access->GetNumCases(&count) || index < 0 || index >= count) return false;
    KWFxInfoCase info;
    if (!m_access->GetCaseByIndex(index, &info)) {
        QEN_KWFX_LOG_ERROR(withId("Could not find case at index %1.", index));
        return false;
    }
    m_id = info.id;
    m_databaseId = info.databaseId;
    m_name = Convert::fromKWString(info.name);
    m_folder = Convert::fromKWString(info.folder);
    m_derivedResultsDisabled = info.derivedResultsDisabled;
    m_listed = true;

    // clang-format off
    WVK_ASSERT(m_caseDocument.isNull());
    // clang-format on
    m_caseDocument = wvk::XmlDocument::create();
    if (!m_access->ReadXmlFile(info.xmlFile, m_caseDocument.p(), KWFxXmlKind::Case)) {
        QEN_KWFX_LOG_ERROR(withId("Could not extract case document for case at index %1.", index));
        return false;
    }
    const wvk::XmlElement* root = m_caseDocument->getRootElement("Case");
    if (!root) {
        QEN_KWFX_LOG_ERROR("Invalid Case.xml file.");
        return false;
    }
    // The registration's flag, or the document's where it has none.
    if (!info.fullDatabaseListed) m_derivedResultsDisabled = KWFxAccess::DerivedResultsDisabled(*root, nullptr);
    // An earlier version's retried close registered the name without its
    // characters beyond ASCII; the document holds it whole.
    bool named = false;
    const Str whole(root->getAttributeString("Name", ::wvk::String(), &named).toStdWString());
    if (named && whole != m_name && asciiOnly(whole) == m_name) m_name = whole;

    m_description = Str();
    if (const wvk::XmlElement* description = root->firstChildElement("Description")) {
        const KWString entry = info.folder + KWFxAccess::PathSeparator() + KWString(description->valueText());
        if (m_access->FileExists(entry)) {
            // Decoded once, into the characters the description takes over:
            // a description may be megabytes.
            std::wstring text;
            if (!m_access->ReadDataText(entry, &text, true)) {
                QEN_KWFX_LOG_ERROR("Could not read case description specified in Case.xml.");
                return false;
            }
            m_description = Str(std::move(text));
        }
    }

    // A missing or damaged document, description or properties entry leaves
    // the case without it; a read that ran out of memory fails the open
    // instead (FilePrivate::readCases).
    // Named after the id, whatever the document's attributes say.
    const KWString propertiesEntry = entryOf(folderOf(m_id), kPropertiesEntry);
    if (!m_access->FileExists(propertiesEntry)) return true;
    wvk::ref<wvk::PropertySetCollection> read(new wvk::PropertySetCollection);
    if (!m_access->ReadProperties(propertiesEntry, read.p())) return true;
    collectTextsAsRead(*read, &m_propertyTextsAsRead);
    if (!m_properties) {
        m_properties = new PropertySetCollection;
        m_properties->addRef();
    }
    for (size_t i = 0; i < read->count(); ++i) {
        const wvk::PropertySet* wvkPropSet = read->propertySet(i);
        if (!wvkPropSet) {
            WVK_ASSERT(wvkPropSet);
            continue;
        }
        const size_t before = m_properties->count();
        m_properties->addPropertySet(PropertyConvert::toPropertySet(*wvkPropSet).get());
        // Kept out when memory ran out: the case is not read whole.
        if (m_properties->count() == before) throw std::bad_alloc();
    }
    return true;
}

bool CasePrivate::noteWrite(bool ok, const char* call, const Str* name) const {
    return m_file ? m_file->noteWrite(ok, call, name) : ok;
}

bool CasePrivate::doFinalWrite() {
    if (m_fromArchive && !m_changed) return true;
    if (writeToFile()) return true;
    QEN_KWFX_LOG_ERROR(m_fromArchive ? "Error writing case." : "Eror writing case.");
    return false;
}

bool CasePrivate::dropEntry(const KWString& entry) {
    if (!m_access->FileExists(entry) || m_access->RemoveFile(entry)) return true;
    QEN_KWFX_LOG_ERROR("Error removing an entry of the case from the KWFx file.");
    return false;
}

// Every entry is written replacing what the archive holds: a close retried
// after a failed one writes again what that attempt wrote, and a case read
// from the archive writes over its own entries. What the case no longer
// holds (a description, snapshot or collection cleared) goes: for a new
// case only what an earlier attempt wrote, as the folder may hold another's.
bool CasePrivate::writeToFile() {
    // Without archive access (refused when made, or the file's archive is
    // gone) there is nothing to write into.
    if (!m_access || m_caseDocument.isNull()) {
        QEN_KWFX_LOG_ERROR(kNoCaseDocument);
        return false;
    }
    if (m_id < 0) {
        QEN_KWFX_LOG_ERROR(withId("Case id %1 is invalid.", m_id));
        return false;
    }
    // A folder read from the archive names new entries too: it must stay
    // inside the archive. It may lie below another folder.
    if (m_fromArchive && !FilePrivate::checkEntryPath(m_folder, "Case folder")) return false;
    wvk::XmlElement* root = m_caseDocument->getRootElement("Case");
    if (!root && m_fromArchive && !m_folder.isEmpty()) {
        // Read from an archive whose document for it could not be read (the
        // failure was logged then): written anew.
        wvk::ref<wvk::XmlDocument> document = wvk::XmlDocument::create();
        if (!document.isNull()) {
            root = document->createRootElement("Case", m_id, wvk::XmlDocument::namespaceUri());
            m_caseDocument = document;
        }
    }
    if (!root) {
        QEN_KWFX_LOG_ERROR("Could not find root element for case.");
        return false;
    }
    // The collection is the caller's and may have changed since it was set:
    // checked before anything is written, so that a close that fails here
    // can be retried once it is mended.
    wvk::ref<wvk::PropertySetCollection> collection;
    if (m_properties) {
        collection = PropertyConvert::toWvkPropertySetCollection(*m_properties);
        if (!checkXmlProperties(*collection, &m_propertyTextsAsRead)) return false;
    }
    // The snapshot and the properties lie in the folder named after the id,
    // where they are read from; the document and the description in the
    // case's own folder.
    const Str folder = folderOf(m_id);

    const Str name = m_name.isEmpty() ? unnamed(m_id) : m_name;
    root->setAttributeInt("ID", m_id);
    root->setAttributeString("Name", ::wvk::String(name.toStdWString()));
    root->setAttributeInt("DatabaseID", m_databaseId);
    root->setAttributeString("Folder", ::wvk::String(m_folder.toStdWString()));
    root->setAttributeString("KWFxProperties", kPropertiesEntry);
    root->setAttributeString("FullDatabase", m_derivedResultsDisabled ? "false" : "true");

    const KWString descriptionEntry = entryOf(m_folder, "Description.html");
    wvk::XmlElement* described = root->firstChildElement("Description");
    if (!m_description.isEmpty()) {
        if (described ? !described->setValueText("Description.html")
                      : !root->addChildElement("Description", "Description.html"))
            return false;
        if (!m_access->WriteDataString(descriptionEntry, Convert::toKWString(m_description), true)) {
            QEN_KWFX_LOG_ERROR("Error writing the case description image to the KWFx file.");
            return false;
        }
        m_wrote.description = true;
    } else if (m_fromArchive ? m_descriptionChanged : m_wrote.description) {
        if (described) root->removeChildElement(described);
        if (!dropEntry(descriptionEntry)) return false;
        m_wrote.description = false;
    }

    const KWString snapshotEntry = entryOf(folder, "Snapshot.jpeg");
    wvk::XmlElement* pictured = root->firstChildElement("Snapshot");
    // An image without pixels is no snapshot.
    if (m_snapshot && hasPixels(*m_snapshot)) {
        // Enlarged since it was set: JPEG cannot hold it.
        const ::wvk::String beyond = beyondJpeg(*m_snapshot);
        if (!beyond.isEmpty()) QEN_KWFX_LOG_ERROR(beyond);
        // One element also when a failed close is retried.
        if (pictured)
            pictured->setValueText("Snapshot.jpeg");
        else
            root->addChildElement("Snapshot", "Snapshot.jpeg");
        KWRGBImage kernel;
        if (!toKernelImage(*m_snapshot, &kernel) || !m_access->WriteImage(snapshotEntry, kernel)) {
            QEN_KWFX_LOG_ERROR("Error writing the snapshot image to the KWFx file.");
            return false;
        }
        m_wrote.snapshot = true;
    } else if (m_fromArchive ? m_snapshotChanged : m_wrote.snapshot) {
        if (pictured) root->removeChildElement(pictured);
        if (!dropEntry(snapshotEntry)) return false;
        m_wrote.snapshot = false;
    }

    // A registration of the case, made by an earlier attempt of this close
    // or read from the archive, takes the new values in its place: the main
    // document lists each case once.
    if (!m_access->AddCase(m_caseDocument.p(), true, m_registered || m_fromArchive)) {
        QEN_KWFX_LOG_ERROR("Error adding the case document to the KWFx file.");
        return false;
    }
    m_registered = true;

    const KWString propertiesEntry = entryOf(folder, kPropertiesEntry);
    // An empty collection set on a read case takes its entry away, as null
    // does.
    if (!collection.isNull() && !(m_fromArchive && collection->count() == 0)) {
        if (!m_access->WriteProperties(propertiesEntry, *collection)) return false;
        m_wrote.properties = true;
        return true;
    }
    if (!(m_fromArchive ? m_propertiesChanged : m_wrote.properties)) return true;
    if (!dropEntry(propertiesEntry)) return false;
    m_wrote.properties = false;
    return true;
}

bool CasePrivate::setProperties(PropertySetCollection* collection) {
    wvk::ref<wvk::PropertySetCollection> converted;
    if (collection) {
        converted = PropertyConvert::toWvkPropertySetCollection(*collection);
        // Not stored: the collection is written at close, which would fail,
        // or would write what the reader cannot read back. Texts as the
        // archive held them pass: they are written as read.
        if (!checkXmlProperties(*converted, &m_propertyTextsAsRead)) return false;
    }
    if (collection) collection->addRef();
    PropertySetCollection* previous = m_properties;
    m_properties = collection;
    if (previous) previous->release();
    // Written at close as it then is, valid or not.
    m_propertiesChanged = true;
    m_changed = true;
    // Nothing to check for no properties.
    if (!collection) return true;

    std::vector<wvk::String> messages;
    if (KWFxPropertySchema::validate(converted.p(), &messages)) return true;
    for (const wvk::String& message : messages) QEN_KWFX_LOG_ERROR(message);
    return false;
}

void CasePrivate::setSnapshot(Image* image) {
    // Refused at the call: the close would fail on it.
    if (image) {
        const ::wvk::String beyond = beyondJpeg(*image);
        if (!beyond.isEmpty()) {
            QEN_KWFX_LOG_ERROR(beyond);
            return;
        }
    }
    if (image) image->addRef();
    Image* previous = m_snapshot;
    m_snapshot = image;
    if (previous) previous->release();
    m_snapshotChanged = true;
    m_changed = true;
}

bool CasePrivate::addImage(const Str& imageName, Image* image) {
    if (!image) {
        QEN_KWFX_LOG_ERROR("Image object is invalid. Image pointer is NULL.");
        return false;
    }
    if (!m_access || m_caseDocument.isNull()) {
        QEN_KWFX_LOG_ERROR(kNoCaseDocument);
        return false;
    }
    // Only a case read from an archive whose document for it could not be
    // read has no root.
    if (!m_caseDocument->getRootElement("Case")) {
        QEN_KWFX_LOG_ERROR(
            withId("Case document is invalid (case id %1): it could not be read from the archive.", m_id));
        return false;
    }
    // Listed back as "": the name would be lost.
    if (imageName.isEmpty()) {
        QEN_KWFX_LOG_ERROR("Given file name string was empty.");
        return false;
    }
    if (!FilePrivate::checkEntryName(imageName)) return false;
    // An image without pixels is stored as its 8-byte header of zero sizes:
    // listed by name, read back as none.

    const KWString entry = texturesFolder(m_id) + KWFxAccess::PathSeparator() +
                           Convert::toKWString(Str("PartTexture_") + imageName + ".raw");
    KWRGBImage kernel;
    if (!toKernelImage(*image, &kernel) || !m_access->WriteImage(entry, kernel)) {
        QEN_KWFX_LOG_ERROR("Error writing the image to the KWFx file.");
        return false;
    }
    return true;
}

bool CasePrivate::hasArchive() const {
    if (m_access) return true;
    QEN_KWFX_LOG_ERROR(withId(kNoArchive, m_id));
    return false;
}

const Image* CasePrivate::snapshot() const {
    if (!hasArchive()) return nullptr;
    const Image* image = nullptr;
    if (!readImage(m_access, entryOf(folderOf(m_id), "Snapshot.jpeg"), &image))
        QEN_KWFX_LOG_ERROR("Not able to read snapshot image");
    return image;
}

// The texture images are counted and named through the archive's folder
// index: no listing of the archive per call.
size_t CasePrivate::imageCount() const {
    if (!hasArchive()) return 0;
    return static_cast<size_t>(m_access->GetFolderFileCount(texturesFolder(m_id)));
}

bool CasePrivate::textureEntry(size_t imageIndex, KWString* entry) const {
    if (imageIndex <= static_cast<size_t>(INT_MAX) &&
        m_access->GetFolderFileName(texturesFolder(m_id), static_cast<int>(imageIndex), entry))
        return true;
    QEN_KWFX_LOG_ERROR(withIndex("No image was found at index %1", imageIndex));
    return false;
}

Str CasePrivate::imageName(size_t imageIndex) const {
    if (!hasArchive()) return Str();
    KWString entry;
    if (!textureEntry(imageIndex, &entry)) return Str();
    // Only the leading prefix is the format's: a name holding it further on
    // comes back whole.
    const Str name = Convert::fromKWString(KWGetFileName(entry, false));
    const Str prefix("PartTexture_");
    if (!name.startsWith(prefix)) return name;
    // An entry of another writer's named the prefix alone: its name is "".
    return name.size() == prefix.size() ? Str() : name.subStr(prefix.size());
}

const Image* CasePrivate::image(size_t imageIndex) const {
    if (!hasArchive()) return nullptr;
    KWString entry;
    if (!textureEntry(imageIndex, &entry)) return nullptr;
    const Image* image = nullptr;
    if (!readImage(m_access, entry, &image))
        QEN_KWFX_LOG_ERROR(::wvk::String("Not able to read image: %1").arg(entry.ToWvkString(), 0, L' '));
    return image;
}

// A case that fails a check (or whose making ran out of memory) is refused:
// the file does not list it, so the close commits the rest. After memory
// ran out no close commits the session; after another refusal only an
// explicit close does. A case made with an empty name is made all the same.
Case::Case(File* file, const Str& name, int caseId, int databaseId) : m_pimpl(new CasePrivate) {
    bool registered = false;
    const bool made = guardMemory([&] {
        m_pimpl->createForWriting(file, name, caseId, databaseId);
        // Past its checks, a case is listed also when its document could not
        // be made: its final write then fails the close.
        if (!m_pimpl->m_access) return;
        registered = file->internal_private()->addCase(this);
        if (!registered) QEN_KWFX_LOG_ERROR(withId("Could not register case instance. (case id %1).", caseId));
    });
    if (!made) {
        m_pimpl->m_caseDocument = nullptr;
        if (file) file->internal_private()->m_writeIncomplete = true;
    }
    if (made && registered && !m_pimpl->m_caseDocument.isNull()) return;
    if (file) file->internal_private()->noteWrite(false, "Case::Case", &name, "case id", caseId);
    // Unregistered, it would reach the archive after the file let it go.
    if (!registered) m_pimpl->detachAccess();
}

Case::Case(File* file, int index) : m_pimpl(new CasePrivate) {
    const KWFxDocumentCall call;
    const bool made = guardMemory([&] {
        m_pimpl->createForReading(file, index);
        if (file && !file->internal_private()->addCase(this)) QEN_KWFX_LOG_ERROR("Could not register case instance.");
    });
    if (made) return;
    m_pimpl->m_caseDocument = nullptr;
    m_pimpl->m_listed = false;
}

Case::~Case() {}

int Case::id() const {
    return m_pimpl->m_id;
}

int Case::databaseId() const {
    return m_pimpl->m_databaseId;
}

Str Case::name() const {
    return m_pimpl->m_name;
}

void Case::setName(const Str& name) {
    guardMemory([&] {
        if (!checkXmlText(name, "Case name")) return;
        // Copied first: the earlier name stays when memory runs out. An
        // empty name is held as it will be stored.
        Str copy(name.isEmpty() ? unnamed(m_pimpl->m_id) : name);
        m_pimpl->m_name.swap(copy);
        m_pimpl->m_changed = true;
    });
}

Str Case::description() const {
    return m_pimpl->m_description;
}

void Case::setDescription(const Str& descriptionHtml) {
    guardMemory([&] {
        // Stored as a text that ends at a NUL, and read as HTML.
        if (!checkXmlText(descriptionHtml, "Case description")) return;
        Str copy(descriptionHtml);
        m_pimpl->m_description.swap(copy);
        m_pimpl->m_descriptionChanged = true;
        m_pimpl->m_changed = true;
    });
}

PropertySetCollection* Case::properties() const {
    return m_pimpl->m_properties;
}

bool Case::setProperties(PropertySetCollection* propertySetCollection) {
    return guardMemory(false, [&] { return m_pimpl->setProperties(propertySetCollection); });
}

bool Case::derivedResultsDisabled() const {
    return m_pimpl->m_derivedResultsDisabled;
}

void Case::setDerivedResultsDisabled(bool disable) {
    m_pimpl->m_derivedResultsDisabled = disable;
    m_pimpl->m_changed = true;
}

const Image* Case::snapshot() const {
    return guardMemory(static_cast<const Image*>(nullptr), [&] { return m_pimpl->snapshot(); });
}

void Case::setSnapshot(Image* image) {
    m_pimpl->setSnapshot(image);
}

size_t Case::imageCount() const {
    return guardMemory(size_t(0), [&] { return m_pimpl->imageCount(); });
}

Str Case::imageName(size_t imageIndex) const {
    return guardMemory(Str(), [&] { return m_pimpl->imageName(imageIndex); });
}

const Image* Case::image(size_t imageIndex) const {
    return guardMemory(static_cast<const Image*>(nullptr), [&] { return m_pimpl->image(imageIndex); });
}

bool Case::addImage(const Str& imageName, Image* image) {
    const bool added = guardMemory(false, [&] { return m_pimpl->addImage(imageName, image); });
    return m_pimpl->noteWrite(added, "Case::addImage", &imageName);
}

CasePrivate* Case::internal_private() {
    return m_pimpl.get();
}

} // namespace kwfx
} // namespace qen
