#pragma once

#include "qen/Mat4d.h"
#include "qen/PimplPointerHolder.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

class KWFxTransformationResultValuesBlock;

namespace qen {
namespace kwfx {

class TransformationResultValuesBlockPrivate;

// One 4x4 transformation matrix of an element block in one state.
class QEN_KWFX_EXPORT TransformationResultValuesBlock : public Block {
public:
    // The identity, without a target block.
    explicit TransformationResultValuesBlock(int blockId);
    // Wraps a kernel block read from an archive.
    QEN_KWFX_INTERNAL TransformationResultValuesBlock(KWFxTransformationResultValuesBlock* block, int blockId);
    ~TransformationResultValuesBlock() override;

    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL KWFxBlock* internal_kwfxBlock() const override;

    // The element block the matrix moves; blockType must be ELEMENTS.
    bool setMapToBlockId(int blockId, Block::BlockType blockType);
    // The target block id, its type written to *blockType (ELEMENTS, or
    // NODES for a block read from an archive that names a node block); -1
    // for a null blockType.
    int mapToBlockId(Block::BlockType* blockType) const;

    // Points are column vectors: the translation is the fourth column.
    void setMatrix(const Mat4d& matrix);
    Mat4d matrix() const;

    // A target of element or node type, and the base check.
    bool checkValidity() const override;

private:
    qen::internal::PimplPointerHolder<TransformationResultValuesBlockPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
