/*
 * Keeps a block's id, reads its type from the kernel block the subclass supplies, and pairs taking
 * and giving back kernel blocks. A kernel block counts references and data users separately, so
 * each hold needs one matching release. Constructing with a bad id only logs.
 */
#include "qen/kwfx/Block.h"

#include "Block_p.h"
#include "Convert_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxBlocks.h"
#include "Memory_p.h"

namespace qen {
namespace kwfx {

namespace {

void logNegativeId(int blockId) {
    QEN_KWFX_LOG_ERROR(::wvk::String("Negative block id %1 supplied.").arg(blockId, 0, L' '));
}

} // namespace

Block::Block(int blockId) : m_blockPimpl(new BlockPrivate(blockId)) {
    // Block(-3) still keeps -3; checkValidity() later returns false for it.
    if (blockId < 0) logNegativeId(blockId);
}

Block::~Block() {}

void Block::internal_keepOwner(RefCountedObject* owner) {
    m_blockPimpl->m_owner = owner;
}

int Block::blockId() const {
    return m_blockPimpl->m_blockId;
}

Block::BlockType Block::blockType() const {
    // Virtual: during Block's own constructor or destructor this call does not reach the subclass.
    const KWFxBlock* block = internal_kwfxBlock();
    if (!block) {
        WVK_ASSERT_TEXT(block, "block");
        return ILLEGAL;
    }
    return Convert::apiBinaryIdFromKWFxBlockType(static_cast<KWFxBlockType>(block->GetBlockType()));
}

bool Block::checkValidity() const {
    if (blockId() >= 0) return true;
    guardMemory([&] { logNegativeId(blockId()); });
    return false;
}

void holdKernelBlock(KWFxBlock* block) {
    if (!block) return;
    block->AddRef();
    block->AddDataUser();
}

void releaseKernelBlock(KWFxBlock* block, bool freeData) {
    if (!block) return;
    // Data is freed only when the last data user leaves and freeData is set, and before Release(),
    // which may end the block.
    if (block->ReleaseDataUser() == 0 && freeData) block->FreeData();
    block->Release();
}

// Only logs; the caller must still return its own failure value.
void logIndexOfRefusedGeometryCount(const char* block, size_t geometryIndex, size_t refusedCount) {
    QEN_KWFX_LOG_ERROR(::wvk::String("Geometry index %1 refused: this %2 was made for %3 geometries per state, more "
                                     "than it can hold, and holds none.")
                           .arg(static_cast<uint64_t>(geometryIndex), 0, L' ')
                           .arg(::wvk::String(block), 0, L' ')
                           .arg(static_cast<uint64_t>(refusedCount), 0, L' '));
}

} // namespace kwfx
} // namespace qen
