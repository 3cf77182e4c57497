// The database documents, the table of contents, parsing and the block
// lookups; and the block type table.

#include "KWOKWFxDatabase.h"

#include "KWFxAccessLog.h"
#include "KWFxBlockRegistry.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxBlocks.h"
#include "KWPath.h"
#include "KWProgress.h"
#include "KWStringArray.h"
#include "wvk/LogManager.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace {

struct BlockTypeRow {
    int code;
    char name[256];
};

const BlockTypeRow kBlockTypes[KWFX_NUM_BLOCK_TYPES] = {
    {0, "Nodes"},
    {1, "IndexedFaceSet"},
    {2, "Elements"},
    {3, "Geometry"},
    {4, "ResultValues"},
    {5, "Results"},
    {6, "Texture"},
    {7, "User"},
    {8, "CrossSections"},
    {9, "Directions"},
    {10, "StateInfo"},
    {11, "Set"},
    {12, "Plot2D"},
    {13, "PerElementProperties"},
    {14, "TransformationResultValues"},
    {15, "TransformationResults"},
    {16, "PrecomputedItem"},
    {17, "PositionResultValues"},
    {18, "GeometryInfo"},
    {19, "PrecomputedCuttingPlane"},
    {20, "PrecomputedIsosurface"},
    {21, "PrecomputedParticleTraceGroup"},
    {22, "PrecomputedIsovolume"},
};

const wchar_t* const kTOCFile = L"Database-TOC.xml";

std::atomic<unsigned long> g_blockDocumentParses(0);

// One reference on a block until the scope ends, however it ends: a block
// made for the registry goes when it was not registered.
class BlockHold {
public:
    explicit BlockHold(KWFxBlock* block) : m_block(block) { m_block->AddRef(); }
    ~BlockHold() { m_block->Release(); }
    BlockHold(const BlockHold&) = delete;
    BlockHold& operator=(const BlockHold&) = delete;

private:
    KWFxBlock* m_block;
};

// The blocks one parse made, each with its metadata read, by (type, ID, the
// entry their document resolves to): a later line naming the same block in
// the same entry, however its path is spelt, takes that block rather than
// parsing the document again. Only the blocks stay, never a tree. A line
// that failed is never here: it ended the parse.
class MadeBlocks {
public:
    typedef std::tuple<KWint, KWint, KWint> Key;

    MadeBlocks() = default;
    ~MadeBlocks() {
        for (const auto& made : m_blocks) made.second->Release();
    }
    MadeBlocks(const MadeBlocks&) = delete;
    MadeBlocks& operator=(const MadeBlocks&) = delete;

    // Null also for an entry the archive does not hold (index -1).
    KWFxBlock* Find(const Key& key) const {
        const auto found = std::get<2>(key) < 0 ? m_blocks.end() : m_blocks.find(key);
        return found == m_blocks.end() ? nullptr : found->second;
    }
    void Add(const Key& key, KWFxBlock* block) {
        if (std::get<2>(key) >= 0 && m_blocks.emplace(key, block).second) block->AddRef();
    }

private:
    std::map<Key, KWFxBlock*> m_blocks;
};

} // namespace

const char* KWFxBlockTypeName(KWint type) {
    if (type < 0 || type >= KWFX_NUM_BLOCK_TYPES) return "INVALID_BLOCK";
    return kBlockTypes[type].name;
}

KWint KWFxBlockTypeFromName(const KWString& name) {
    const wvk::String text = name.ToWvkString();
    for (const BlockTypeRow& row : kBlockTypes)
        if (text == wvk::String(row.name)) return row.code;
    return KWFX_BLOCK_TYPE_NONE;
}

KWFxDatabase::KWFxDatabase(KWFxAccess* access)
    : m_id(-1), m_name(L""), m_folder(L""), m_sourceName(L""), m_simulationType(KW_FEM_SIMULATION_OTHER),
      m_solutionType(KW_FEM_SOLUTION_OTHER), m_description(L""), m_access(access), m_registry(nullptr),
      m_logger(wvk::LogManager::instance()->logger("qen.wvk.unstruct.kwfx")), m_asciiDataFiles(false) {}

KWFxDatabase::~KWFxDatabase() {
    delete m_registry;
}

KWString KWFxDatabase::EntryPath(const KWString& name) const {
    if (m_folder.IsEmpty()) return name;
    return m_folder + KWFxAccess::PathSeparator() + name;
}

KWbool KWFxDatabase::HasAccess() const {
    if (m_access) return true;
    KWFX_LOG_ERROR("Database has no archive access.");
    return false;
}

KWString KWFxDatabase::FolderName(KWint id) {
    return KWString("Database%.3d", id);
}

KWbool KWFxDatabase::Create(const KWString& name, KWint id, const KWString& sourceName,
                            KWFEMSimulationType simulationType, KWFEMSolutionType solutionType,
                            const KWString& description) {
    if (!HasAccess()) return false;
    // A negative ID could be written but never parsed back.
    if (id < 0) {
        KWFX_LOG_ERROR(wvk::String("Invalid Database ID %1 specified").arg(id, 0, L' '));
        return false;
    }
    KWFxInfoDatabase existing;
    if (!m_access->GetDatabaseByID(id, &existing)) {
        KWFX_LOG_ERROR("File structure error.");
        return false;
    }
    if (existing.id != -1) {
        KWFX_LOG_ERROR(wvk::String("Database with ID=%1 already exists").arg(id, 0, L' '));
        return false;
    }
    // Taken only once the database is registered: one refused has no id or
    // folder to write into.
    const KWString folder = FolderName(id);
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    wvk::XmlElement* root = doc->createRootElement("Database", id, wvk::XmlDocument::namespaceUri());
    root->setAttributeString("Name", name.ToWvkString());
    root->setAttributeString("Folder", folder.ToWvkString());
    root->setAttributeString("SourceName", sourceName.ToWvkString());
    root->setAttributeString("SimulationType", KWFEMSimulationTypeToString(simulationType).ToWvkString());
    root->setAttributeString("SolutionType", KWFEMSolutionTypeToString(solutionType).ToWvkString());
    root->addChildElement("Description", description.ToWvkString());
    if (!m_access->AddDatabase(doc.p(), false)) {
        KWFX_LOG_ERROR("Error adding database.");
        return false;
    }
    m_name = name;
    m_sourceName = sourceName;
    m_id = id;
    m_folder = folder;
    m_simulationType = simulationType;
    m_solutionType = solutionType;
    m_description = description;
    return InitTOC();
}

KWbool KWFxDatabase::InitTOC() {
    wvk::ref<wvk::XmlDocument> toc = wvk::XmlDocument::create();
    wvk::XmlElement* root = toc->createRootElement("DatabaseTOC", -1, wvk::XmlDocument::namespaceUri());
    root->setAttributeInt("DatabaseID", m_id);
    m_toc = toc;
    m_tocIndex.clear();
    return true;
}

KWFxDatabase::TOCEntry KWFxDatabase::MakeTOCEntry(const wvk::String& typeName, KWint id, const KWString& fileName) {
    TOCEntry entry;
    entry.element = wvk::XmlElement::createDetached(typeName);
    entry.element->setAttributeInt("ID", id);
    entry.element->setAttributeString("File", fileName.ToWvkString());
    TOCIndex made;
    made.emplace(std::make_pair(KWFxBlockTypeFromName(KWString(typeName)), id), entry.element.get());
    entry.indexed = made.extract(made.begin());
    return entry;
}

void KWFxDatabase::AttachTOCEntry(TOCEntry entry) noexcept {
    wvk::XmlElement* root = m_toc.notNull() ? m_toc->getRootElement() : nullptr;
    // Equal keys go behind the others: the index keeps the table's order.
    if (root && root->appendChildElement(std::move(entry.element))) m_tocIndex.insert(std::move(entry.indexed));
}

void KWFxDatabase::AddTOCEntry(const wvk::String& typeName, KWint id, const KWString& fileName) {
    if (m_toc.isNull() || !m_toc->getRootElement("DatabaseTOC")) return;
    AttachTOCEntry(MakeTOCEntry(typeName, id, fileName));
}

bool KWFxDatabase::CheckTOCIndex(std::string* difference) const {
    TOCIndex fresh;
    const wvk::XmlElement* root = m_toc.notNull() ? m_toc->getRootElement("DatabaseTOC") : nullptr;
    for (const wvk::XmlElement* entry = root ? root->firstChildElement() : nullptr; entry;
         entry = entry->nextSiblingElement())
        fresh.emplace(std::make_pair(KWFxBlockTypeFromName(KWString(entry->name())), entry->getAttributeInt("ID", -1)),
                      const_cast<wvk::XmlElement*>(entry));
    if (fresh == m_tocIndex) return true;
    *difference = "the index of the table of contents holds " + std::to_string(m_tocIndex.size()) +
                  " entries where the table has " + std::to_string(fresh.size());
    return false;
}

void KWFxDatabase::NoteNewEntry(const KWString& path) {
    if (m_writingBlock && !m_access->FileExists(path)) m_addedEntries.push_back(KWFxAccess::StoredEntryName(path));
}

void KWFxDatabase::BeginBlockWrite() {
    EndBlockWrite(false);
    m_writingBlock = true;
}

void KWFxDatabase::EndBlockWrite(bool written) noexcept {
    if (written) {
        for (TOCEntry& entry : m_pendingTOCEntries) AttachTOCEntry(std::move(entry));
    } else if (m_access) {
        // Latest first, as they were added.
        for (size_t i = m_addedEntries.size(); i > 0; --i) m_access->DropEntry(m_addedEntries[i - 1]);
    }
    m_pendingTOCEntries.clear();
    m_addedEntries.clear();
    m_writingBlock = false;
}

KWbool KWFxDatabase::WriteBlock(const KWString& typeName, KWint id, const KWString& fileName,
                                const wvk::XmlDocument& doc, KWbool overwrite) {
    if (!HasAccess()) return false;
    // The entry is complete before the document is written, and joins the
    // table only after it: no failure leaves the table an entry without its
    // texts or its document.
    const bool listed = m_toc.notNull() && m_toc->getRootElement("DatabaseTOC");
    TOCEntry entry;
    if (listed) entry = MakeTOCEntry(typeName.ToWvkString(), id, fileName);
    if (m_writingBlock) m_pendingTOCEntries.reserve(m_pendingTOCEntries.size() + 1);
    const KWString path = EntryPath(fileName);
    NoteNewEntry(path);
    if (!m_access->WriteXmlFile(path, doc, overwrite)) {
        KWFX_LOG_ERROR(wvk::String("Error writing block xml file (type '%1' ID %2)")
                           .arg(typeName.ToWvkString(), 0, L' ')
                           .arg(id, 0, L' '));
        return false;
    }
    if (!entry.element) return true;
    if (m_writingBlock)
        m_pendingTOCEntries.push_back(std::move(entry)); // room reserved above
    else
        AttachTOCEntry(std::move(entry));
    return true;
}

std::vector<wvk::XmlElement*> KWFxDatabase::FindTOCEntries(KWint type, KWint id) const {
    std::vector<wvk::XmlElement*> found;
    const auto range = m_tocIndex.equal_range(std::make_pair(type, id));
    for (auto it = range.first; it != range.second; ++it) found.push_back(it->second);
    return found;
}

KWbool KWFxDatabase::ReplaceBlock(KWFxBlock* block) {
    if (!block || !HasAccess()) return false;
    const KWint type = block->GetBlockType();
    const KWint id = block->GetID();
    const char* typeName = KWFxBlockTypeName(type);
    // The entries lying directly in the type's folder whose file name is the
    // block's base name followed by anything but a digit ("Nodes1000" is no
    // part of "Nodes10000.dat"), from the archive's sorted names. Collected
    // first: nothing is removed before all are known.
    std::vector<KWString> stale;
    m_access->FindNamedFiles(EntryPath(KWString(typeName)), KWString("%s%.4d", typeName, id), &stale);
    // Found before anything changes; they leave the table only once the new
    // block is written, so that the table lists the block once whatever
    // fails on the way.
    const std::vector<wvk::XmlElement*> oldEntries = FindTOCEntries(type, id);
    wvk::XmlElement* root = m_toc.notNull() ? m_toc->getRootElement("DatabaseTOC") : nullptr;
    for (const KWString& name : stale)
        if (!m_access->RemoveFile(name)) return false;
    if (!block->WriteToDatabase(this)) return false;
    // Out of the index first (the new entry, behind them, stays), then out
    // of the table, which deletes them.
    const auto range = m_tocIndex.equal_range(std::make_pair(type, id));
    for (auto it = range.first; it != range.second;) {
        if (std::find(oldEntries.begin(), oldEntries.end(), it->second) != oldEntries.end())
            it = m_tocIndex.erase(it);
        else
            ++it;
    }
    for (wvk::XmlElement* entry : oldEntries) root->removeChildElement(entry);

    // Reads in this session see the new block.
    KWFxBlock* written = NewBlock(type, id);
    if (!written) return true;
    const BlockHold hold(written);
    written->SetName(block->GetBaseName() + KWString(L".xml"));
    bool replaced = false;
    if (!written->ReadMetaData() || !m_registry || !m_registry->Register(written, &replaced))
        KWFX_LOG_ERROR(wvk::String("Error reading block meta data (type '%1', ID %2)")
                           .arg(wvk::String(typeName), 0, L' ')
                           .arg(id, 0, L' '));
    return true;
}

KWbool KWFxDatabase::WriteTOC() {
    if (!HasAccess()) return false;
    if (m_toc.isNull()) return false;
    if (!m_access->WriteXmlFile(EntryPath(KWString(kTOCFile)), *m_toc, true)) {
        KWFX_LOG_ERROR("Cannot write Database TOC to archive.");
        return false;
    }
    return true;
}

unsigned long KWFxDatabase::BlockDocumentParses() {
    return g_blockDocumentParses.load(std::memory_order_relaxed);
}

KWbool KWFxDatabase::ReadBlockXml(const KWString& name, wvk::XmlDocument* doc, KWFxXmlKind kind) {
    if (!HasAccess()) return false;
    g_blockDocumentParses.fetch_add(1, std::memory_order_relaxed);
    return m_access->ReadXmlFile(EntryPath(name), doc, kind);
}

KWbool KWFxDatabase::WriteXmlFile(const KWString& name, const wvk::XmlDocument& doc, KWbool overwrite) {
    if (!HasAccess()) return false;
    const KWString path = EntryPath(name);
    NoteNewEntry(path);
    return m_access->WriteXmlFile(path, doc, overwrite);
}

KWbool KWFxDatabase::Parse(const KWString& path, KWProgress* progress) {
    if (!HasAccess()) return false;
    KWProgressMessage(progress, KWString(L"Parsing KWFx file..."));
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    if (!m_access->ReadXmlFile(path, doc.p(), KWFxXmlKind::Database)) {
        KWFX_LOG_ERROR("Database Xml file not found.");
        return false;
    }
    const wvk::XmlElement* root = doc->getRootElement("Database");
    if (!root) {
        KWFX_LOG_ERROR("Illegal root element in database.xml file.");
        return false;
    }
    m_id = root->getAttributeInt("ID", -1);
    m_name = KWString(root->getAttributeString("Name", wvk::String()));
    m_folder = KWString(root->getAttributeString("Folder", wvk::String()));
    m_sourceName = KWString(root->getAttributeString("SourceName", wvk::String()));
    m_simulationType =
        KWFEMSimulationTypeFromString(KWString(root->getAttributeString("SimulationType", wvk::String())));
    m_solutionType = KWFEMSolutionTypeFromString(KWString(root->getAttributeString("SolutionType", wvk::String())));
    if (const wvk::XmlElement* description = root->firstChildElement("Description"))
        m_description = KWString(description->valueText());
    if (m_id < 0) {
        KWFX_LOG_ERROR(wvk::String("Invalid Database ID %1 specified").arg(m_id, 0, L' '));
        return false;
    }
    if (m_folder.IsBlank()) {
        KWFX_LOG_ERROR("Invalid Database Folder, is blank.");
        return false;
    }
    KWFxBlockRegistry* registry = new KWFxBlockRegistry;
    delete m_registry;
    m_registry = registry;
    InitTOC();
    const KWString tocPath = EntryPath(KWString(kTOCFile));
    if (m_access->FileExists(tocPath)) return ParseTOC(tocPath);
    // Every database written here gets its table of contents at the close:
    // one without it comes from a session that never completed.
    KWFX_LOG_ERROR("Database TOC file not found; scanning the database folder.");
    return ParseArchive();
}

KWFxBlock* KWFxDatabase::NewBlock(KWint type, KWint id) {
    // File content never reaches the factory's failed-check report.
    if (!KWFxIsBlockTypeImplemented(type)) return nullptr;
    return KWFxCreateBlock(type, this, id);
}

KWbool KWFxDatabase::ParseTOC(const KWString& tocPath) {
    wvk::ref<wvk::XmlDocument> doc = wvk::XmlDocument::create();
    if (!m_access->ReadXmlFile(tocPath, doc.p(), KWFxXmlKind::Toc)) {
        KWFX_LOG_ERROR("Cannot find database TOC file.");
        return false;
    }
    const wvk::XmlElement* root = doc->getRootElement("DatabaseTOC");
    if (!root) {
        KWFX_LOG_ERROR("Illegal root element in database TOC file.");
        return false;
    }
    if (root->getAttributeInt("DatabaseID", -1) != m_id) {
        KWFX_LOG_ERROR("Illegal database ID in TOC file.");
        return false;
    }
    if (!m_registry) m_registry = new KWFxBlockRegistry;
    // This SDK lists each block once; other writers' tables may name one
    // block any number of times (a line each time they write it).
    MadeBlocks made;
    for (const wvk::XmlElement* entry = root->firstChildElement(); entry; entry = entry->nextSiblingElement()) {
        const wvk::String typeName = entry->name();
        const KWint id = entry->getAttributeInt("ID", -1);
        const KWString file(entry->getAttributeString("File", wvk::String()));
        const KWint type = KWFxBlockTypeFromName(KWString(typeName));
        if (file.IsBlank()) {
            KWFX_LOG_ERROR("No filename specified for block.");
            return false;
        }
        if (id < 0) {
            KWFX_LOG_ERROR(wvk::String("Invalid ID %1 specified for block").arg(id, 0, L' '));
            return false;
        }
        if (type == KWFX_BLOCK_TYPE_NONE) {
            KWFX_LOG_ERROR(wvk::String("Invalid block type '%1' specified").arg(typeName, 0, L' '));
            return false;
        }
        const MadeBlocks::Key key(type, id, m_access->InternalFindFile(EntryPath(file), KWFxAccess::LOG_NONE));
        KWFxBlock* const again = made.Find(key);
        KWFxBlock* block = again ? again : NewBlock(type, id);
        if (!block) {
            KWFX_LOG_ERROR(
                wvk::String("Error create block (type '%1', ID %2)").arg(typeName, 0, L' ').arg(id, 0, L' '));
            return false;
        }
        // Held here until registered: a failure below deletes the block.
        const BlockHold hold(block);
        block->SetName(file);
        if (!again) {
            if (!block->ReadMetaData()) {
                KWFX_LOG_ERROR("Error reading block meta data.");
                return false;
            }
            made.Add(key, block);
        }
        bool replaced = false;
        if (m_registry->GetBlockByID(type, id) != block && !m_registry->Register(block, &replaced)) {
            KWFX_LOG_ERROR(
                wvk::String("Error adding block (type '%1', ID %2)").arg(typeName, 0, L' ').arg(id, 0, L' '));
            return false;
        }
        AddTOCEntry(typeName, id, file);
    }
    return true;
}

KWbool KWFxDatabase::ParseArchive() {
    KWStringArray entries;
    if (!m_access->FindFiles(m_folder, true, &entries)) return false;
    if (!m_registry) m_registry = new KWFxBlockRegistry;
    // Listed names use "/"; block names are relative to the folder with "\".
    KWString prefix = m_folder + KWString(L"/");
    prefix.ReplaceChar(L'\\', L'/');
    // What each entry parsed holds, by the entry a listed name finds: a name
    // the archive holds twice is listed twice, but is one document.
    struct Scanned {
        bool rooted = false;
        wvk::String typeName;
        KWint id = -1;
    };
    std::map<KWint, Scanned> scanned;
    MadeBlocks made;
    for (int i = 0; i < entries.GetNum(); ++i) {
        const KWString& entryName = entries[i];
        KWString extension = KWGetFileExtension(entryName);
        extension.MakeLower();
        extension.Trim();
        if (extension != KWString(L".xml")) continue;
        KWString fileName = KWGetFileName(entryName, true);
        fileName.MakeLower();
        fileName.Trim();
        if (fileName == KWString(L"database.xml") || fileName == KWString(L"database-toc.xml")) continue;

        const KWint listed = m_access->InternalFindFile(entryName, KWFxAccess::LOG_NONE);
        const auto seen = listed < 0 ? scanned.end() : scanned.find(listed);
        // The tree lives for this entry only.
        wvk::ref<wvk::XmlDocument> doc;
        Scanned found;
        if (seen != scanned.end()) {
            found = seen->second;
        } else {
            doc = wvk::XmlDocument::create();
            g_blockDocumentParses.fetch_add(1, std::memory_order_relaxed);
            // Read at the density of the block type its root names: a
            // document denser than that fails the open as a damaged one.
            if (!m_access->ReadXmlFile(entryName, doc.p(), KWFxXmlKind::ScannedBlock, KWFxScannedBlockKind))
                return false;
            if (const wvk::XmlElement* root = doc->getRootElement()) {
                found.rooted = true;
                found.typeName = root->name();
                found.id = root->getAttributeInt("ID", -1);
            }
            if (listed >= 0) scanned.emplace(listed, found);
        }
        if (!found.rooted) continue;
        const wvk::String& typeName = found.typeName;
        const KWint type = KWFxBlockTypeFromName(KWString(typeName));
        const KWint id = found.id;
        if (type == KWFX_BLOCK_TYPE_NONE) continue;
        if (id < 0) {
            KWFX_LOG_ERROR(wvk::String("Invalid ID specified for block (type '%1', ID %2)")
                               .arg(typeName, 0, L' ')
                               .arg(id, 0, L' '));
            return false;
        }
        KWString name = entryName.StartsWith(prefix) ? entryName.Mid(prefix.GetLength()) : entryName;
        name.ReplaceChar(L'/', L'\\');
        const MadeBlocks::Key key(type, id, m_access->InternalFindFile(EntryPath(name), KWFxAccess::LOG_NONE));
        KWFxBlock* const again = made.Find(key);
        KWFxBlock* block = again ? again : NewBlock(type, id);
        if (!block) {
            KWFX_LOG_ERROR(
                wvk::String("Error create block (type '%1', ID %2)").arg(typeName, 0, L' ').arg(id, 0, L' '));
            return false;
        }
        const BlockHold hold(block);
        block->SetName(name);
        if (!again) {
            // The scan's tree, when the block's name finds the entry parsed.
            const bool parsed = doc.notNull() && listed >= 0 && std::get<2>(key) == listed;
            if (!(parsed ? block->ReadMetaDataFrom(doc.p()) : block->ReadMetaData())) {
                KWFX_LOG_ERROR(wvk::String("Error reading block meta data (type '%1', ID %2)")
                                   .arg(typeName, 0, L' ')
                                   .arg(id, 0, L' '));
                return false;
            }
            made.Add(key, block);
        }
        bool replaced = false;
        if (m_registry->GetBlockByID(type, id) != block && !m_registry->Register(block, &replaced)) {
            KWFX_LOG_ERROR(
                wvk::String("Error adding block (type '%1', ID %2)").arg(typeName, 0, L' ').arg(id, 0, L' '));
            return false;
        }
        AddTOCEntry(typeName, id, name);
    }
    return true;
}

KWint KWFxDatabase::GetNumBlocks(KWint type) const {
    return m_registry ? m_registry->GetCount(type) : 0;
}

KWFxBlock* KWFxDatabase::GetBlock(KWint type, KWint index) const {
    return m_registry ? m_registry->GetBlock(type, index) : nullptr;
}

KWFxBlock* KWFxDatabase::GetBlockByID(KWint type, KWint id) const {
    return m_registry ? m_registry->GetBlockByID(type, id) : nullptr;
}

KWint KWFxDatabase::FindBlockIndex(KWint type, KWint id) const {
    return m_registry ? m_registry->FindIndex(type, id) : -1;
}

KWint KWFxDatabase::GetNextBlockID(KWint type) const {
    const KWint next = m_registry ? m_registry->GetNextID(type) : 1;
    return next < 1 ? 1 : next;
}

KWFxBlock* KWFxDatabase::GetGeometryBlock() const {
    return GetBlock(KWFX_BLOCK_GEOMETRY, 0);
}

KWFxBlock* KWFxDatabase::GetStateInfoBlock() const {
    return GetBlock(KWFX_BLOCK_STATE_INFO, 0);
}

KWFxBlock* KWFxDatabase::GetGeometryInfoBlock() const {
    return GetBlock(KWFX_BLOCK_GEOMETRY_INFO, 0);
}
