#pragma once

#include "qen/PtrRef.h"
#include "qen/Str.h"
#include "qen/kwfx/Database.h"

#include <set>
#include <utility>

class KWFxAccess;
class KWFxBlock;
class KWFxDatabase;

namespace qen {
namespace kwfx {

class File;
class FilePrivate;

class DatabasePrivate {
public:
    DatabasePrivate();
    // Deletes the kernel database; the archive object is the file's.
    virtual ~DatabasePrivate();
    DatabasePrivate(const DatabasePrivate&) = delete;
    DatabasePrivate& operator=(const DatabasePrivate&) = delete;

    // The constructors' checks; each stops at the first failure.
    // False when the database is refused and must not be registered.
    bool createForWriting(File* file, const Str& databaseName, int databaseId, Database::SimulationType simulationType,
                          Database::SolutionType solutionType, const Str& description);
    // False when the id names no database of the archive: the database is
    // then not registered.
    bool createForReading(File* file, int databaseId);

    bool writeBlock(KWFxBlock* block);
    // The lookups of the blocks parsed from the archive.
    PtrRef<Block> blockByIndex(Block::BlockType blockType, size_t blockIndex);
    PtrRef<Block> blockById(Block::BlockType blockType, int blockId);
    // A new public block over a kernel block that has read its data; null
    // for the types without a public class to hand out (SET, ILLEGAL).
    static PtrRef<Block> createApiBlock(KWFxBlock* block, Block::BlockType blockType);
    bool parse();
    // Requires the state info and geometry blocks of a database written
    // here, and no block left partly replaced, then writes the table of
    // contents.
    bool doFinalWrite();
    bool isFromArchive() const { return m_fromArchive; }

    int id() const;
    void failedForMemory();
    // The kernel database while the file's archive object lives, else null:
    // every call that reaches the archive goes through it.
    KWFxDatabase* archiveDatabase() const;
    // archiveDatabase() once created or parsed: it has a folder.
    KWFxDatabase* writableDatabase() const;
    // The file is about to delete its archive object.
    void detachAccess();
    // A write into the file's session gave its failure value: the session
    // is then committed only by an explicit close. Gives ok back.
    bool noteWrite(bool ok, const char* call, int blockId) const;

    KWFxAccess* m_access;
    // The file whose archive m_access is, while it is.
    FilePrivate* m_file = nullptr;
    KWFxDatabase* m_kwfxDatabase;
    int m_id;
    bool m_fromArchive;
    bool m_stateInfoWritten;
    bool m_geometryWritten;
    // Kernel type and id of every block written through this object: the
    // table of contents lists a block once.
    std::set<std::pair<int, int>> m_writtenBlocks;
    // Blocks of the archive whose writing in their place failed after their
    // old entries may have gone: the database is not written until each is
    // written again.
    std::set<std::pair<int, int>> m_partlyReplaced;
};

} // namespace kwfx
} // namespace qen
