#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/PtrRef.h"
#include "qen/RefCountedObject.h"
#include "qen/Str.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>

namespace qen {
namespace kwfx {

class DatabasePrivate;
class File;

// One database (FEM model and results over its states) of a file. A
// database constructed for a file registers with it; the file keeps it
// until the file is released or gets a new archive. Blocks written go into
// the archive at once; the file's close writes the table of contents, and
// needs a state info block and a geometry block written by then. Each block
// is checked on its own: the ids it gives of other blocks and the node
// indices of its connectivity are not checked against the blocks written.
class QEN_KWFX_EXPORT Database : public RefCountedObject {
public:
    enum SimulationType : int {
        SIMULATION_TYPE_STRUCTURAL = 0,
        SIMULATION_TYPE_THERMAL = 1,
        SIMULATION_TYPE_ELECTRIC = 2,
        SIMULATION_TYPE_MAGNETIC = 3,
        SIMULATION_TYPE_FLUID = 4,
        SIMULATION_TYPE_ACOUSTIC = 5,
        SIMULATION_TYPE_DIFFUSION = 6,
        SIMULATION_TYPE_OTHER = 7
    };

    enum SolutionType : int {
        SOLUTION_TYPE_STATIC = 0,
        SOLUTION_TYPE_STEADY_STATE = 1,
        SOLUTION_TYPE_VIBRATION = 2,
        SOLUTION_TYPE_BUCKLING = 3,
        SOLUTION_TYPE_TRANSIENT = 4,
        SOLUTION_TYPE_SUPERELEMENT = 5,
        SOLUTION_TYPE_FREQRESPONSE = 6,
        SOLUTION_TYPE_COMPLEXEIGEN = 7,
        SOLUTION_TYPE_QUASISTATIC = 8,
        SOLUTION_TYPE_OUTPUT = 9,
        SOLUTION_TYPE_SINGULAR = 10,
        SOLUTION_TYPE_OTHER = 11
    };

    // A new database in a file created or opened for append. Failures are
    // logged; such a database reports id -1.
    Database(File* file, const Str& databaseName, int databaseId, SimulationType simulationType = SIMULATION_TYPE_OTHER,
             SolutionType solutionType = SOLUTION_TYPE_OTHER, const Str& description = Str());
    // A database listed in the file's archive; the file's reading step
    // parses it (internal_parse).
    Database(File* file, int databaseId);
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Checks the block and writes it into the archive at once; the block
    // stays the caller's.
    bool writeBlock(const Block* block);
    // -1 until the database was created or parsed.
    int id() const;
    Str name() const;
    // Blocks of the type read from the archive: 0 for a database written.
    size_t blockCount(Block::BlockType blockType) const;
    // A block read from the archive, in a new object of its public class;
    // null (logged) when there is none. The blocks of a type are ordered by
    // id. Set blocks are counted but not handed out: their lookups give null.
    // Each fetch is an object of its own over the block's data, shared with
    // the block's other fetches: a setter called through one (setNodes,
    // setResultValues, ...) shows in every fetch held then and in fetches
    // made while one is held, and writeBlock of any of them in an append
    // writes the changed values. A fetch keeps the data whatever becomes of
    // the others, also after the file is closed; one made once all are gone
    // reads the archive's values. A block written again in an append is read
    // as written by the fetches made after the write.
    PtrRef<Block> blockByIndex(Block::BlockType blockType, size_t blockIndex);
    PtrRef<Block> blockById(Block::BlockType blockType, int blockId);

    // Reads the database folder of the archive; for the file's reading step.
    bool internal_parse();
    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL DatabasePrivate* internal_private();

private:
    qen::internal::PimplPointerHolder<DatabasePrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
