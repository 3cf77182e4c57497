/*
 * Wraps one kernel block that ties a 4x4 matrix to a target block. A constructor creates or
 * receives the kernel block, and the private object holds it until its own destruction; the
 * methods reach it through m_pimpl. The mapping methods and checkValidity run inside guardMemory,
 * handing it the same value they return on failure. Setting a target accepts element blocks only,
 * while reading and validating also let node blocks through, since an archive may contain them.
 */
#include "qen/kwfx/TransformationResultValuesBlock.h"

#include "Block_p.h"
#include "Convert_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxTransformationBlocks.h"
#include "Memory_p.h"
#include "TransformationResultBlock_p.h"

namespace qen {
namespace kwfx {

TransformationResultValuesBlockPrivate::TransformationResultValuesBlockPrivate(
    KWFxTransformationResultValuesBlock* block)
    : m_kwfxTransformationResultValuesBlock(block) {
    // Paired with the release in the destructor: one hold and one release for each private object.
    holdKernelBlock(m_kwfxTransformationResultValuesBlock);
}

TransformationResultValuesBlockPrivate::~TransformationResultValuesBlockPrivate() {
    // Its kernel block keeps no bulk data.
    releaseKernelBlock(m_kwfxTransformationResultValuesBlock, false);
}

TransformationResultValuesBlock::TransformationResultValuesBlock(int blockId)
    : Block(blockId),
      m_pimpl(new TransformationResultValuesBlockPrivate(new KWFxTransformationResultValuesBlock(nullptr, blockId))) {
    WVK_ASSERT_TEXT(m_pimpl->m_kwfxTransformationResultValuesBlock, "m_kwfxTransformationResultValuesBlock");
}

// A given block is wrapped as it is and its own id is not compared with blockId, so the caller
// must pass the matching number. For a null block, blockId also numbers the substitute.
TransformationResultValuesBlock::TransformationResultValuesBlock(KWFxTransformationResultValuesBlock* block,
                                                                 int blockId)
    : Block(blockId),
      // Without a block to wrap, an empty one keeps every operation safe.
      m_pimpl(new TransformationResultValuesBlockPrivate(
          block ? block : new KWFxTransformationResultValuesBlock(nullptr, blockId))) {
    // Tests the argument, not the held pointer, so a null is still reported although a substitute
    // block is in place by now.
    WVK_ASSERT_TEXT(block, "block");
}

TransformationResultValuesBlock::~TransformationResultValuesBlock() {}

KWFxBlock* TransformationResultValuesBlock::internal_kwfxBlock() const {
    return m_pimpl->m_kwfxTransformationResultValuesBlock;
}

// Both checks come before the kernel block is touched, so a refused call leaves the former mapping
// as it was. Id 0 passes and -1 does not; whether a block with that id exists is not looked up
// here.
bool TransformationResultValuesBlock::setMapToBlockId(int blockId, Block::BlockType blockType) {
    return guardMemory(false, [&] {
        if (blockType != Block::ELEMENTS) {
            WVK_ASSERT_TEXT(false, "(blockType == Block::ELEMENTS)");
            return false;
        }
        if (blockId < 0) {
            WVK_ASSERT_TEXT(false, "blockId >= 0");
            return false;
        }
        KWFxTransformationResultValuesBlock* block = m_pimpl->m_kwfxTransformationResultValuesBlock;
        block->SetMapToBlockID(blockId);
        block->SetMapToBlockType(Convert::apiKWFxBlockTypeFromBinaryId(Block::ELEMENTS));
        return true;
    });
}

int TransformationResultValuesBlock::mapToBlockId(Block::BlockType* blockType) const {
    return guardMemory(-1, [&] {
        if (!blockType) {
            WVK_ASSERT_TEXT(false, "blockType");
            return -1;
        }
        const KWFxTransformationResultValuesBlock* block = m_pimpl->m_kwfxTransformationResultValuesBlock;
        const Block::BlockType iBlockType =
            Convert::apiBinaryIdFromKWFxBlockType(static_cast<KWFxBlockType>(block->GetMapToBlockType()));
        // An archive may name any target, or none: logged, never a failed
        // check, as the block's own validity check logs it.
        if (block->IsDataRead() && Block::ELEMENTS != iBlockType && Block::NODES != iBlockType) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Transformation result values block (block id %1) read from the "
                                             "archive maps to no element or node block.")
                                   .arg(blockId(), 0, L' '));
            *blockType = iBlockType;
            return -1;
        }
        // This class targets element blocks only; an archive may name a node
        // block, which the reader's own check accepts.
        WVK_ASSERT_TEXT(Block::ELEMENTS == iBlockType || Block::NODES == iBlockType,
                        "(Block::ELEMENTS == iBlockType) || (Block::NODES == iBlockType)");
        *blockType = iBlockType;
        // A negative stored id is passed on unchanged; checkValidity is where it gets logged.
        return block->GetMapToBlockID();
    });
}

// The kernel keeps the matrix as four rows of four values, the fourth row
// holding the translation: the transpose of the public matrix, whose fourth
// column holds it.
void TransformationResultValuesBlock::setMatrix(const Mat4d& matrix) {
    KWMatrix4 kernel(0.0);
    // Swapping the indices does the transposing: a translation of 5, 6, 7 in matrix(0, 3),
    // matrix(1, 3) and matrix(2, 3) lands in kernel[3][0], kernel[3][1] and kernel[3][2].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) kernel[c][r] = matrix(r, c);
    m_pimpl->m_kwfxTransformationResultValuesBlock->SetMatrix(kernel);
}

Mat4d TransformationResultValuesBlock::matrix() const {
    const KWMatrix4& kernel = m_pimpl->m_kwfxTransformationResultValuesBlock->GetMatrix();
    Mat4d result;
    // The same swap as in setMatrix, so a matrix that was set comes back with its rows and columns
    // in place. Change both loops together.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) result(r, c) = kernel[c][r];
    return result;
}

bool TransformationResultValuesBlock::checkValidity() const {
    return guardMemory(false, [&] {
        const KWFxTransformationResultValuesBlock* block = m_pimpl->m_kwfxTransformationResultValuesBlock;
        if (block->GetMapToBlockID() < 0)
            QEN_KWFX_LOG_ERROR(
                ::wvk::String(
                    "Target block id for mapping not set on transformation result values block (block id %1).")
                    .arg(blockId(), 0, L' '));
        const int type = block->GetMapToBlockType();
        // With an accepted type the base class has the last word; with another type its check is
        // not run at all.
        if (type == KWFX_BLOCK_ELEMENTS || type == KWFX_BLOCK_NODES) return Block::checkValidity();
        QEN_KWFX_LOG_ERROR(
            ::wvk::String("Invalid target block type set on transformation result values block (block id "
                          "%1), must be _ELEMENTS or NODES.")
                .arg(blockId(), 0, L' '));
        return false;
    });
}

} // namespace kwfx
} // namespace qen
