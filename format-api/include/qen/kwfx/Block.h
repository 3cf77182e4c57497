#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/RefCountedObject.h"
#include "qen/kwfx/KWFxExport.h"

class KWFxBlock;

namespace qen {
namespace kwfx {

class BlockPrivate;

// Base of the public blocks of a database. A block is built with its id,
// filled through its class and handed to Database::writeBlock; blocks read
// from an archive come from the database's lookups.
class QEN_KWFX_EXPORT Block : public RefCountedObject {
public:
    enum BlockType : int {
        NODES = 0,
        ELEMENTS = 1,
        GEOMETRY = 2,
        GEOMETRYINFO = 3,
        RESULT = 4,
        RESULTVALUES = 5,
        TRANSFORMATIONRESULT = 6,
        TRANSFORMATIONRESULTVALUES = 7,
        STATEINFO = 8,
        SET = 9,
        ILLEGAL = 10
    };

    ~Block() override;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    // The id given at construction, also when it is negative.
    int blockId() const;
    // ILLEGAL, after a failed check, for a class without kernel block.
    BlockType blockType() const;
    // What Database::writeBlock tests before writing: here, that the block id
    // is not negative; classes with content rules add theirs.
    virtual bool checkValidity() const;

    // The kernel block holding the data; for the library's own use.
    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL virtual KWFxBlock* internal_kwfxBlock() const = 0;
    // A block read from an archive keeps its database: its kernel block
    // reads its data through the database's kernel object.
    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL void internal_keepOwner(RefCountedObject* owner);

protected:
    // A negative id is logged; the block is built all the same.
    explicit Block(int blockId);

private:
    qen::internal::PimplPointerHolder<BlockPrivate> m_blockPimpl;
};

} // namespace kwfx
} // namespace qen
