#pragma once

// The bodies of the fuzz targets, shared with the ordinary test build, which
// replays the corpus and every input that once failed through them.
//
// archive:  the input opened as a KWFx archive held in memory, and everything
//           in it read: the main document, every database (through its table
//           of contents and again by walking its folder), every block with
//           its data files, every case with its snapshot and description, and
//           every other entry by its kind (XML and property files, images,
//           text). Encrypted entries are read with the corpus password.
//           Then the same bytes as a file through the public qen::kwfx::File
//           (which reads its databases and cases when it opens): every case
//           with its properties, snapshot, textures and description, and the
//           user text files.
// xml:      the XML parser and the property-set reader over the input as a
//           document, and what was read printed again.
// datafile: the ASCII and binary data-file readers over one entry: the first
//           byte chooses the reader and the form, the next four the announced
//           item count; the rest is the entry.
// image:    the JPEG decoder and the ".raw" image reader: the first byte
//           chooses the reader (decoder directly, ".raw" or JPEG entry), the
//           rest is the image.

#include "KWFloatArray.h"
#include "KWFxZipArchive.h"
#include "KWIntArray.h"
#include "KWOImage.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxBlocks.h"
#include "KWOKWFxDatabase.h"
#include "KWOKWFxImageJpeg.h"
#include "KWPath.h"
#include "KWStringArray.h"
#include "KWUbyteArray.h"
#include "KWVectorFloatArray.h"
#include "qen/CoreComponent.h"
#include "qen/Image.h"
#include "qen/kwfx/Case.h"
#include "qen/kwfx/Database.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/KWFxComponent.h"
#include "wvk/Array.h"
#include "wvk/PropertySet.h"
#include "wvk/PropertyXmlSerializer.h"
#include "wvk/XmlDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace qenfuzz {

// The core and format components, once per process: the public interface
// needs them.
inline void initializeComponents() {
    static qen::PtrRef<qen::Instance> s_instance = [] {
        qen::PtrRef<qen::Instance> created = qen::CoreComponent::initialize(qen::InitializationOptions());
        qen::kwfx::KWFxComponent::initialize(created.get());
        return created;
    }();
}

// The password of the encrypted archives in the corpus.
inline const char* password() {
    return "fuzz";
}

namespace detail {

// A layer error closes the archive; open it again so the later readers run.
inline bool ensureOpen(KWFxAccess& access) {
    return !access.IsClosed() || access.Reopen();
}

inline void readBlocks(KWFxDatabase& db) {
    for (int type = 0; type < KWFX_NUM_BLOCK_TYPES; ++type) {
        const int count = db.GetNumBlocks(type);
        for (int i = 0; i < count; ++i) {
            KWFxBlock* block = db.GetBlock(type, i);
            if (!block) continue;
            block->ReadMetaData();
            block->ReadBlock();
            block->FreeData();
        }
    }
}

inline void readDatabases(KWFxAccess& access) {
    int count = 0;
    if (!access.GetNumDatabases(&count)) return;
    for (int i = 0; i < count && i < 16; ++i) {
        KWFxInfoDatabase info;
        if (!ensureOpen(access) || !access.GetDatabaseByIndex(i, &info)) continue;
        {
            // With its table of contents when it has one.
            KWFxDatabase db(&access);
            if (db.Parse(info.xmlFile, nullptr)) readBlocks(db);
        }
        if (!ensureOpen(access)) return;
        {
            // And by walking the folder, as without a table of contents
            // (blocks found again replace those of the table).
            KWFxDatabase db(&access);
            db.Parse(info.xmlFile, nullptr);
            if (db.GetFolder().IsBlank() || !ensureOpen(access)) continue;
            db.ParseArchive();
            readBlocks(db);
        }
    }
}

inline void readCases(KWFxAccess& access) {
    int count = 0;
    if (!ensureOpen(access) || !access.GetNumCases(&count)) return;
    for (int i = 0; i < count && i < 16; ++i) {
        KWFxInfoCase info;
        if (!ensureOpen(access) || !access.GetCaseByIndex(i, &info)) continue;
        KWFxInfoCase byId;
        access.GetCaseByID(info.id, &byId);
        KWRGBImage snapshot;
        access.GetCaseSnapshot(info.id, &snapshot);
        KWString description;
        if (ensureOpen(access)) access.GetCaseDescription(info.id, &description);
    }
}

// Every entry by its kind.
inline void readEntries(KWFxAccess& access) {
    KWStringArray names;
    if (!ensureOpen(access) || !access.FindFiles(KWString(L""), true, &names)) return;
    for (int i = 0; i < names.GetNum() && i < 64; ++i) {
        if (!ensureOpen(access)) return;
        KWString name = names[i];
        name.ReplaceChar(L'/', L'\\');
        KWString extension = KWGetFileExtension(name);
        extension.MakeLower();
        if (extension == KWString(L".xml")) {
            wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
            access.ReadXmlFile(name, doc.p(), KWFxXmlKind::Block);
            wvk::ref<wvk::PropertySetCollection> properties = new wvk::PropertySetCollection;
            if (ensureOpen(access)) access.ReadProperties(name, properties.p());
        } else if (extension == KWString(L".jpg") || extension == KWString(L".jpeg") ||
                   extension == KWString(L".raw")) {
            KWRGBImage image;
            access.ReadImage(name, &image);
        } else {
            KWString text;
            access.ReadDataString(name, &text);
        }
    }
}

// One archive in memory with a database, kept open for writing; each input
// replaces the data entry.
struct Fixture {
    Fixture() : file(new KWFxZipMemFile) {
        file->AddRef();
        access.Open(file, KW_ZIP_CREATE);
        access.SetCompressionSettings(0, 0, 0, 0);
        access.GetZipArchive()->SetWorkerCount(0);
        db.reset(new KWFxDatabase(&access));
        db->Create(KWString(L"Model"), 1, KWString(L"src"), KW_FEM_SIMULATION_OTHER, KW_FEM_SOLUTION_OTHER,
                   KWString(L""));
    }
    KWFxZipMemFile* file;
    KWFxAccess access;
    std::unique_ptr<KWFxDatabase> db;
};

// The bytes as a file (in memory, named through /proc) opened by the public
// interface.
inline void openPublicFile(const uint8_t* data, size_t size) {
    const int fd = memfd_create("kwfx", MFD_CLOEXEC);
    if (fd < 0) return;
    if (size == 0 || write(fd, data, size) == static_cast<ssize_t>(size)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        qen::PtrRef<qen::kwfx::File> file(new qen::kwfx::File);
        if (file->open(qen::Str(path.c_str()), qen::Str(password()))) {
            for (size_t i = 0; i < file->databaseCount(); ++i) file->database(i);
            // Every case with its properties, snapshot, textures and
            // description, and the user text files.
            for (size_t i = 0; i < file->fileCaseCount() && i < 16; ++i) {
                const qen::kwfx::Case* fileCase = file->fileCase(i);
                if (!fileCase) continue;
                fileCase->name();
                fileCase->description();
                fileCase->properties();
                qen::PtrRef<const qen::Image> snapshot(fileCase->snapshot());
                for (size_t k = 0; k < fileCase->imageCount() && k < 16; ++k) {
                    fileCase->imageName(k);
                    qen::PtrRef<const qen::Image> texture(fileCase->image(k));
                }
            }
            for (size_t i = 0; i < file->userTextFileCount() && i < 64; ++i) {
                file->userTextFileName(i);
                file->userTextFileContent(i);
            }
            file->close();
        }
    }
    close(fd);
}

} // namespace detail

inline void archive(const uint8_t* data, size_t size) {
    using namespace detail;
    KWFxZipMemFile* file = new KWFxZipMemFile(data, size);
    file->AddRef();
    {
        KWFxAccess access;
        if (access.Open(file, KW_ZIP_OPEN_READONLY)) {
            if (access.HasEncryptedEntries()) access.SetPassword(KWString(qenfuzz::password()));
            access.HasMainDocument();
            readDatabases(access);
            readCases(access);
            readEntries(access);
            access.Close();
        }
    }
    file->Release();
    openPublicFile(data, size);
}

inline void xml(const uint8_t* data, size_t size) {
    // Parsed where the bytes lie, as the archive reader does.
    std::vector<unsigned char> copy(data, data + size);
    wvk::Array<unsigned char> bytes;
    bytes.setSharedData(copy.data(), copy.size());
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    if (!doc->parseFromByteArray(bytes)) return;
    const wvk::XmlElement* root = doc->getRootElement();
    if (!root) return;
    // A reader picks a document's density by the root it reads before the
    // parse: it must be the root the parse made.
    std::string rootName;
    if (!wvk::XmlDocument::rootElementName(copy.data(), copy.size(), &rootName) ||
        wvk::String(rootName) != root->name())
        std::abort();
    wvk::ref<wvk::PropertySetCollection> collection = new wvk::PropertySetCollection;
    // The collection element itself or the properties file's root over it.
    const wvk::XmlElement* sets =
        root->name() == "PropertySetCollection" ? root : root->firstChildElement("PropertySetCollection");
    if (sets) wvk::PropertyXmlSerializer::toPropertySetCollection(*sets, collection.p());
    // What was read is written again.
    wvk::ref<wvk::XmlDocument> out = wvk::XmlDocument::create();
    wvk::XmlElement* outRoot = out->createRootElement("KWFxProperties");
    if (outRoot) wvk::PropertyXmlSerializer::toXml(*collection, outRoot);
    wvk::Array<unsigned char> printed;
    doc->printToByteArray(&printed);
    out->printToByteArray(&printed);
}

inline void datafile(const uint8_t* data, size_t size) {
    using namespace detail;
    static Fixture* fixture = new Fixture;
    if (size < 5) return;
    const int reader = data[0] % 5;
    const bool ascii = (data[0] & 0x80) != 0;
    int32_t numItems;
    std::memcpy(&numItems, data + 1, 4);
    data += 5;
    size -= 5;

    KWFxDatabase& db = *fixture->db;
    db.SetAsciiDataFiles(ascii);
    const KWString base(L"Data");
    const KWString name = db.GetDataFileName(base);
    if (fixture->access.IsClosed()) fixture->access.Reopen();
    if (!fixture->access.WriteDataRaw(KWString(L"Database001\\") + name, data, static_cast<KWuint>(size), true)) return;
    switch (reader) {
    case 0: {
        KWIntArray values;
        db.ReadDataInt(base, &values, numItems);
        break;
    }
    case 1: {
        KWFloatArray values;
        db.ReadDataFloat(base, &values, numItems);
        break;
    }
    case 2: {
        KWVectorFloatArray values;
        db.ReadDataVector(base, &values, numItems);
        break;
    }
    case 3: {
        KWFloatArray values;
        db.ReadDataTensor(base, &values, numItems);
        break;
    }
    default: {
        KWUbyteArray values;
        db.ReadData(base, &values, numItems);
        break;
    }
    }
}

inline void image(const uint8_t* data, size_t size) {
    // One archive in memory, kept open for writing; each input replaces the
    // image entry.
    static KWFxAccess* access = [] {
        KWFxZipMemFile* file = new KWFxZipMemFile;
        KWFxAccess* created = new KWFxAccess;
        created->Open(file, KW_ZIP_CREATE);
        created->SetCompressionSettings(0, 0, 0, 0);
        created->GetZipArchive()->SetWorkerCount(0);
        return created;
    }();
    if (size < 1) return;
    const int reader = data[0] % 3;
    ++data;
    --size;
    KWRGBImage image;
    if (reader == 0) {
        KWFxImageJpeg::ReadFromMemory(&image, data, size);
        return;
    }
    const KWString name(reader == 1 ? L"Image.raw" : L"Image.jpeg");
    if (access->IsClosed()) access->Reopen();
    if (access->WriteDataRaw(name, data, static_cast<KWuint>(size), true)) access->ReadImage(name, &image);
}

} // namespace qenfuzz
