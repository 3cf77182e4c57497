#include "qen/kwfx/Database.h"

#include "Convert_p.h"
#include "Database_p.h"
#include "File_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxAccess.h"
#include "KWOKWFxBlocks.h"
#include "KWOKWFxDatabase.h"
#include "KWOKWFxElementBlock.h"
#include "KWOKWFxGeometryBlock.h"
#include "KWOKWFxGeometryInfoBlock.h"
#include "KWOKWFxNodeBlock.h"
#include "KWOKWFxResultBlock.h"
#include "KWOKWFxResultValuesBlock.h"
#include "KWOKWFxStateInfoBlock.h"
#include "KWOKWFxTransformationBlocks.h"
#include "Memory_p.h"
#include "XmlText_p.h"
#include "qen/kwfx/ElementBlock.h"
#include "qen/kwfx/File.h"
#include "qen/kwfx/GeometryBlock.h"
#include "qen/kwfx/GeometryInfoBlock.h"
#include "qen/kwfx/NodeBlock.h"
#include "qen/kwfx/ResultBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"
#include "qen/kwfx/StateInfoBlock.h"
#include "qen/kwfx/TransformationResultBlock.h"
#include "qen/kwfx/TransformationResultValuesBlock.h"

#include <climits>
#include <new>

namespace qen {
namespace kwfx {

namespace {

::wvk::String withId(const char* text, int id) {
    return ::wvk::String(text).arg(id, 0, L' ');
}

::wvk::String withTypeAnd(const char* text, Block::BlockType blockType, int value) {
    return ::wvk::String(text).arg(static_cast<int>(blockType), 0, L' ').arg(value, 0, L' ');
}

// The kernel block as its class, or null (logged) when the registry holds
// another class under the type.
template <class KernelBlock>
KernelBlock* kernelBlockAs(KWFxBlock* block, Block::BlockType blockType) {
    KernelBlock* typed = dynamic_cast<KernelBlock*>(block);
    if (!typed)
        QEN_KWFX_LOG_ERROR(
            withTypeAnd("Block of type %1 with id %2 does not hold the data of its type.", blockType, block->GetID()));
    return typed;
}

template <class PublicBlock, class KernelBlock>
PtrRef<Block> wrap(KWFxBlock* block, Block::BlockType blockType) {
    KernelBlock* typed = kernelBlockAs<KernelBlock>(block, blockType);
    return typed ? PtrRef<Block>(new PublicBlock(typed, typed->GetID())) : PtrRef<Block>();
}

// Reads the block's data; a read that fails or is cut short by memory
// running out keeps none of the records it had read, which a later read
// would otherwise add again.
bool readWhole(KWFxBlock* block) {
    bool read = false;
    try {
        read = block->ReadBlock();
    } catch (...) {
        block->FreeData();
        throw;
    }
    if (!read) block->FreeData();
    return read;
}

} // namespace

DatabasePrivate::DatabasePrivate()
    : m_access(nullptr), m_kwfxDatabase(nullptr), m_id(-1), m_fromArchive(false), m_stateInfoWritten(false),
      m_geometryWritten(false) {}

DatabasePrivate::~DatabasePrivate() {
    delete m_kwfxDatabase;
}

void DatabasePrivate::detachAccess() {
    m_access = nullptr;
    m_file = nullptr;
    // Blocks fetched earlier read their data through the kernel database.
    if (m_kwfxDatabase) m_kwfxDatabase->DetachAccess();
}

bool DatabasePrivate::createForWriting(File* file, const Str& databaseName, int databaseId,
                                       Database::SimulationType simulationType, Database::SolutionType solutionType,
                                       const Str& description) {
    // A database that is not made is refused: it stays out of the file's
    // registry, so the file's close does not fail over it (it would have no
    // folder and no blocks), and a database of that id can be made again.
    if (!file) {
        QEN_KWFX_LOG_ERROR(withId("Given file pointer name was NULL. (Database id %1).", databaseId));
        return false;
    }
    if (databaseName.isEmpty()) {
        QEN_KWFX_LOG_ERROR(withId("Given database name was empty. (Database id %1).", databaseId));
        return false;
    }
    // A description XML cannot carry is dropped, as a setter keeps its
    // earlier value.
    if (!checkXmlText(databaseName, "Database name")) return false;
    const Str kept = checkXmlText(description, "Database description") ? description : Str();
    if (databaseId < 0) {
        QEN_KWFX_LOG_ERROR(withId("Given database id was negative. (Database id %1).", databaseId));
        return false;
    }
    m_access = file->internal_access();
    if (!m_access) {
        QEN_KWFX_LOG_ERROR(withId("Given file was in invalid state. File must be created or opened for append "
                                  "before adding a database. (Database id %1).",
                                  databaseId));
        return false;
    }
    // Its folder would be a registered database's: the kernel would find
    // that database's document there and fail, after the id was checked.
    if (!file->internal_private()->databaseFolderFree(databaseId)) return false;
    m_file = file->internal_private();
    m_kwfxDatabase = new KWFxDatabase(m_access);
    m_kwfxDatabase->SetAsciiDataFiles(!file->settings().binary);

    const KWString kwDescription = Convert::toKWString(kept);
    const KWFEMSolutionType kwSolution = Convert::solutionTypeFromBinaryId(solutionType);
    const KWFEMSimulationType kwSimulation = Convert::simulationTypeFromBinaryId(simulationType);
    const KWString kwName = Convert::toKWString(databaseName);
    // A document in the folder that the main document does not list (another
    // writer's, or one left behind) is not written over: the kernel refuses
    // before it writes anything. A file opened for reading keeps its own
    // path below.
    const bool documentPresent =
        !m_access->IsReadOnly() && m_access->FileExists(KWFxDatabase::FolderName(databaseId) +
                                                        KWFxAccess::PathSeparator() + KWString(L"Database.xml"));
    if (!m_kwfxDatabase->Create(kwName, databaseId, KWString(L""), kwSimulation, kwSolution, kwDescription)) {
        QEN_KWFX_LOG_ERROR("Error creating database.");
        // An id the archive holds already, a document of its folder, or a
        // main document that cannot be printed, refuses the database with
        // nothing written. Any other failure (the archive's, memory running
        // out) keeps it registered without a folder, so that no close
        // commits the session.
        if (documentPresent || m_access->MainDocumentUnprintable()) return false;
        KWFxInfoDatabase listed;
        if (m_access->GetDatabaseByID(databaseId, &listed)) return listed.id != databaseId;
        // The listing could not be read either (memory running out): only a
        // session needs the database registered to keep its close from
        // committing; a file opened for reading has none.
        return !m_access->IsReadOnly();
    }
    return true;
}

bool DatabasePrivate::createForReading(File* file, int databaseId) {
    m_id = databaseId;
    m_fromArchive = true;
    if (!file) {
        QEN_KWFX_LOG_ERROR("Given file pointer was NULL.");
        return false;
    }
    if (databaseId < 0) {
        QEN_KWFX_LOG_ERROR("Given database id was negative.");
        return false;
    }
    m_access = file->internal_access();
    if (!m_access) {
        QEN_KWFX_LOG_ERROR(
            "Given file was in invalid state. File must be created or opened for append before adding a database.");
        return false;
    }
    m_file = file->internal_private();
    m_kwfxDatabase = new KWFxDatabase(m_access);
    m_kwfxDatabase->SetAsciiDataFiles(!file->settings().binary);
    // Registered, a database the main document does not list would fail
    // the close, which writes its table of contents. The reading step gives
    // an id it has just read there.
    if (m_file->m_listedDatabaseId == databaseId) return true;
    KWFxInfoDatabase listed;
    if (m_access->GetDatabaseByID(databaseId, &listed) && listed.id == databaseId) return true;
    QEN_KWFX_LOG_ERROR(withId("Given database id %1 names no database of the file.", databaseId));
    return false;
}

// Memory ran out while the database was made: it is left without its kernel
// database, so nothing is written to it and a close of its file fails.
void DatabasePrivate::failedForMemory() {
    QEN_KWFX_LOG_ERROR_NOTHROW("Malloc failure");
    delete m_kwfxDatabase;
    m_kwfxDatabase = nullptr;
}

bool DatabasePrivate::noteWrite(bool ok, const char* call, int blockId) const {
    return m_file ? m_file->noteWrite(ok, call, nullptr, blockId >= 0 ? "block id" : nullptr, blockId) : ok;
}

int DatabasePrivate::id() const {
    return m_kwfxDatabase ? m_kwfxDatabase->GetID() : -1;
}

KWFxDatabase* DatabasePrivate::archiveDatabase() const {
    return m_access ? m_kwfxDatabase : nullptr;
}

KWFxDatabase* DatabasePrivate::writableDatabase() const {
    // A kernel database whose creation failed has no folder to write into.
    KWFxDatabase* database = archiveDatabase();
    return database && database->GetID() >= 0 ? database : nullptr;
}

bool DatabasePrivate::writeBlock(KWFxBlock* block) {
    KWFxDatabase* database = writableDatabase();
    // Never created or parsed, or its file's archive is gone.
    if (!database || !block) {
        QEN_KWFX_LOG_ERROR(::wvk::String("Cannot write block, database is not open in a file. (block id %1, "
                                         "database id %2).")
                               .arg(block ? block->GetID() : -1, 0, L' ')
                               .arg(id(), 0, L' '));
        return false;
    }
    const std::pair<int, int> key(block->GetBlockType(), block->GetID());
    // Refused before the archive is touched: a block is written once in a
    // session.
    if (m_writtenBlocks.count(key) != 0) {
        // The name goes in last: its text is not searched for placeholders.
        QEN_KWFX_LOG_ERROR(::wvk::String("Cannot write block, a block of type %1 with id %2 was already written to "
                                         "database %3 '%4'.")
                               .arg(::wvk::String(KWFxBlockTypeName(key.first)), 0, L' ')
                               .arg(key.second, 0, L' ')
                               .arg(id(), 0, L' ')
                               .arg(database->GetName().ToWvkString(), 0, L' '));
        return false;
    }
    // A block the archive holds already (a database opened for append) is
    // written in its place: its entries are replaced, and the table of
    // contents lists it once.
    const bool replacing = database->GetBlockByID(key.first, key.second) != nullptr;
    // Marked before the old entries go, so that a replacement cut short by
    // anything, memory running out included, holds the close.
    if (replacing) m_partlyReplaced.insert(key);
    // Noted before the write and taken back when it fails: memory running
    // out after a write must not leave it unnoted.
    m_writtenBlocks.insert(key);
    bool written = false;
    try {
        written = replacing ? database->ReplaceBlock(block) : block->WriteToDatabase(database);
    } catch (...) {
        m_writtenBlocks.erase(key);
        throw;
    }
    if (!written) {
        m_writtenBlocks.erase(key);
        QEN_KWFX_LOG_ERROR(::wvk::String("Error writing block to database. (block id %1, database id %2).")
                               .arg(block->GetID(), 0, L' ')
                               .arg(id(), 0, L' '));
        return false;
    }
    m_partlyReplaced.erase(key);
    if (block->GetBlockType() == KWFX_BLOCK_GEOMETRY) m_geometryWritten = true;
    if (block->GetBlockType() == KWFX_BLOCK_STATE_INFO) m_stateInfoWritten = true;
    return true;
}

PtrRef<Block> DatabasePrivate::blockByIndex(Block::BlockType blockType, size_t blockIndex) {
    const KWFxBlockType type = Convert::apiKWFxBlockTypeFromBinaryId(blockType);
    KWFxDatabase* database = archiveDatabase();
    // The kernel indexes its lists with an int.
    KWFxBlock* block = database && blockIndex <= static_cast<size_t>(INT_MAX)
                           ? database->GetBlock(type, static_cast<int>(blockIndex))
                           : nullptr;
    const int index = static_cast<int>(blockIndex);
    if (!block) {
        QEN_KWFX_LOG_ERROR(withTypeAnd("Error reading block from file. Block of type %1 with index %2 does not exist",
                                       blockType, index));
        return PtrRef<Block>();
    }
    if (!readWhole(block)) {
        QEN_KWFX_LOG_ERROR(withTypeAnd("Error reading block of type %1 with index %2 from file", blockType, index));
        return PtrRef<Block>();
    }
    return createApiBlock(block, blockType);
}

PtrRef<Block> DatabasePrivate::blockById(Block::BlockType blockType, int blockId) {
    const KWFxBlockType type = Convert::apiKWFxBlockTypeFromBinaryId(blockType);
    KWFxDatabase* database = archiveDatabase();
    KWFxBlock* block = database ? database->GetBlockByID(type, blockId) : nullptr;
    if (!block) {
        QEN_KWFX_LOG_ERROR(withTypeAnd("Error reading block from file. Block of type %1 with id %2 does not exist",
                                       blockType, blockId));
        return PtrRef<Block>();
    }
    if (!readWhole(block)) {
        QEN_KWFX_LOG_ERROR(withTypeAnd("Error reading block of type %1 with id %2 from file", blockType, blockId));
        return PtrRef<Block>();
    }
    return createApiBlock(block, blockType);
}

PtrRef<Block> DatabasePrivate::createApiBlock(KWFxBlock* block, Block::BlockType blockType) {
    switch (blockType) {
    case Block::NODES:
        return wrap<NodeBlock, KWFxNodeBlock>(block, blockType);
    case Block::RESULT:
        return wrap<ResultBlock, KWFxResultBlock>(block, blockType);
    case Block::RESULTVALUES:
        return wrap<ResultValuesBlock, KWFxResultValuesBlock>(block, blockType);
    case Block::TRANSFORMATIONRESULT:
        return wrap<TransformationResultBlock, KWFxTransformationResultsBlock>(block, blockType);
    case Block::TRANSFORMATIONRESULTVALUES:
        return wrap<TransformationResultValuesBlock, KWFxTransformationResultValuesBlock>(block, blockType);
    case Block::STATEINFO:
        return wrap<StateInfoBlock, KWFxStateInfoBlock>(block, blockType);
    case Block::ELEMENTS:
        return wrap<ElementBlock, KWFxElementBlock>(block, blockType);
    case Block::GEOMETRY:
        return wrap<GeometryBlock, KWFxGeometryBlock>(block, blockType);
    case Block::GEOMETRYINFO:
        return wrap<GeometryInfoBlock, KWFxGeometryInfoBlock>(block, blockType);
    default:
        // Set blocks are counted, not handed out.
        return PtrRef<Block>();
    }
}

bool DatabasePrivate::parse() {
    if (!m_kwfxDatabase) {
        WVK_ASSERT_TEXT(m_kwfxDatabase, "m_kwfxDatabase");
        return false;
    }
    KWFxDatabase* database = archiveDatabase();
    if (!database) {
        QEN_KWFX_LOG_ERROR("Could not parse database in file.");
        return false;
    }
    KWFxInfoDatabase info;
    if (!m_access->GetDatabaseByID(m_id, &info)) {
        QEN_KWFX_LOG_ERROR("Given database index was in invalid.");
        return false;
    }
    if (!database->Parse(info.xmlFile, nullptr)) {
        QEN_KWFX_LOG_ERROR("Could not parse database in file.");
        return false;
    }
    return true;
}

bool DatabasePrivate::doFinalWrite() {
    if (!m_fromArchive) {
        if (!m_stateInfoWritten) {
            QEN_KWFX_LOG_ERROR(withId("No state info block had been written to database (database id %1).", id()));
            return false;
        }
        if (!m_geometryWritten) {
            QEN_KWFX_LOG_ERROR(withId("No geometry block had been written to database (database id %1).", id()));
            return false;
        }
    }
    if (!m_partlyReplaced.empty()) {
        const std::pair<int, int>& key = *m_partlyReplaced.begin();
        QEN_KWFX_LOG_ERROR(::wvk::String("Block of type %1 with id %2 was not written in place of the archive's block "
                                         "(database id %3).")
                               .arg(::wvk::String(KWFxBlockTypeName(key.first)), 0, L' ')
                               .arg(key.second, 0, L' ')
                               .arg(id(), 0, L' '));
        return false;
    }
    KWFxDatabase* database = writableDatabase();
    if (!database || !database->WriteTOC()) {
        QEN_KWFX_LOG_ERROR(withId("Error writing database TOC. (database id %1).", id()));
        return false;
    }
    return true;
}

Database::Database(File* file, const Str& databaseName, int databaseId, SimulationType simulationType,
                   SolutionType solutionType, const Str& description)
    : m_pimpl(new DatabasePrivate) {
    const KWFxDocumentCall call;
    bool registered = false;
    try {
        const bool accepted =
            m_pimpl->createForWriting(file, databaseName, databaseId, simulationType, solutionType, description);
        registered = file && accepted && file->internal_private()->addDatabase(this);
        if (file && accepted && !registered)
            QEN_KWFX_LOG_ERROR(withId("Could not register database instance. (Database id %1).", databaseId));
    } catch (const std::bad_alloc&) {
        m_pimpl->failedForMemory();
        // The archive may list the database already: the session cannot be
        // committed complete.
        if (file) file->internal_private()->m_writeIncomplete = true;
    }
    // Refused or unmade, the database writes nothing: its file's session is
    // then committed only by an explicit close.
    if (registered && m_pimpl->writableDatabase()) return;
    if (file)
        file->internal_private()->noteWrite(false, "Database::Database", &databaseName, "database id", databaseId);
    // Unregistered, it would reach the archive after the file let it go.
    if (!registered) m_pimpl->detachAccess();
}

Database::Database(File* file, int databaseId) : m_pimpl(new DatabasePrivate) {
    const KWFxDocumentCall call;
    bool registered = false;
    try {
        // One the archive does not list is refused: the file's close then
        // commits the rest.
        const bool listed = m_pimpl->createForReading(file, databaseId);
        registered = listed && file->internal_private()->addDatabase(this);
        if (listed && !registered) QEN_KWFX_LOG_ERROR("Could not register database instance.");
    } catch (const std::bad_alloc&) {
        m_pimpl->failedForMemory();
    }
    // Unregistered, it would reach the archive after the file let it go.
    if (!registered) m_pimpl->detachAccess();
}

Database::~Database() {}

bool Database::writeBlock(const Block* block) {
    if (!block) {
        guardMemory([&] { WVK_ASSERT_TEXT(block, "block"); });
        return m_pimpl->noteWrite(false, "Database::writeBlock", -1);
    }
    const bool written = guardMemory(false, [&] {
        if (!block->checkValidity()) {
            QEN_KWFX_LOG_ERROR(
                withId("Cannot write block, weak validity check failed. (block id %1).", block->blockId()));
            return false;
        }
        return m_pimpl->writeBlock(block->internal_kwfxBlock());
    });
    return m_pimpl->noteWrite(written, "Database::writeBlock", block->blockId());
}

int Database::id() const {
    return m_pimpl->id();
}

Str Database::name() const {
    return m_pimpl->m_kwfxDatabase ? Convert::fromKWString(m_pimpl->m_kwfxDatabase->GetName()) : Str();
}

size_t Database::blockCount(Block::BlockType blockType) const {
    const KWFxBlockType type = Convert::apiKWFxBlockTypeFromBinaryId(blockType);
    if (!m_pimpl->m_kwfxDatabase) return 0;
    const int count = m_pimpl->m_kwfxDatabase->GetNumBlocks(type);
    return count > 0 ? static_cast<size_t>(count) : 0;
}

PtrRef<Block> Database::blockByIndex(Block::BlockType blockType, size_t blockIndex) {
    const KWFxDocumentCall call;
    return guardMemory(PtrRef<Block>(), [&] {
        PtrRef<Block> block = m_pimpl->blockByIndex(blockType, blockIndex);
        if (block) block->internal_keepOwner(this);
        return block;
    });
}

PtrRef<Block> Database::blockById(Block::BlockType blockType, int blockId) {
    const KWFxDocumentCall call;
    return guardMemory(PtrRef<Block>(), [&] {
        PtrRef<Block> block = m_pimpl->blockById(blockType, blockId);
        if (block) block->internal_keepOwner(this);
        return block;
    });
}

bool Database::internal_parse() {
    return m_pimpl->parse();
}

DatabasePrivate* Database::internal_private() {
    return m_pimpl.get();
}

} // namespace kwfx
} // namespace qen
