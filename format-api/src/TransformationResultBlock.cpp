/*
 * Describes one transformation result as a list of states, each with the ids of the values blocks
 * that belong to it. The data lives in the kernel block; the wrapper holds a reference and
 * converts names, counts and ids. States are created on demand by the two methods that assign
 * values blocks, and the getters then address them by position, with stateIndex() translating from
 * a state id. A result id and at least one state must be set before checkValidity() can succeed.
 */
#include "qen/kwfx/TransformationResultBlock.h"

#include "Block_p.h"
#include "Convert_p.h"
#include "KWFxLog_p.h"
#include "Memory_p.h"
#include "KWOKWFxTransformationBlocks.h"
#include "TransformationResultBlock_p.h"
#include "XmlText_p.h"
#include "qen/Undefined.h"

#include <memory>
#include <string>

namespace qen {
namespace kwfx {

TransformationResultBlockPrivate::TransformationResultBlockPrivate(KWFxTransformationResultsBlock* block)
    : m_kwfxTransformationResultBlock(block) {
    holdKernelBlock(m_kwfxTransformationResultBlock);
}

// Undoes the hold taken in the constructor, so the pointer lent by internal_kwfxBlock() must not
// be relied on beyond this object's life unless the caller holds its own reference.
TransformationResultBlockPrivate::~TransformationResultBlockPrivate() {
    releaseKernelBlock(m_kwfxTransformationResultBlock);
}

TransformationResultBlock::TransformationResultBlock(int blockId)
    : Block(blockId),
      m_pimpl(new TransformationResultBlockPrivate(new KWFxTransformationResultsBlock(nullptr, blockId))) {
    WVK_ASSERT_TEXT(m_pimpl->m_kwfxTransformationResultBlock, "m_kwfxTransformationResultBlock");
    // Gives a new block a default name built from its id, such as "Transformation result 3" for
    // block 3. The wrapping constructor leaves the name it finds.
    m_pimpl->m_kwfxTransformationResultBlock->SetName(
        Convert::toKWString(Str("Transformation result " + std::to_string(blockId))));
}

TransformationResultBlock::TransformationResultBlock(KWFxTransformationResultsBlock* block, int blockId)
    : Block(blockId),
      // Without a block to wrap, an empty one keeps every operation safe.
      m_pimpl(
          new TransformationResultBlockPrivate(block ? block : new KWFxTransformationResultsBlock(nullptr, blockId))) {
    WVK_ASSERT_TEXT(block, "block");
}

TransformationResultBlock::~TransformationResultBlock() {}

KWFxBlock* TransformationResultBlock::internal_kwfxBlock() const {
    return m_pimpl->m_kwfxTransformationResultBlock;
}

// A name that fails the XML text check is dropped and the earlier name stays; the caller gets no
// return value to tell.
void TransformationResultBlock::setName(const Str& resultName) {
    guardMemory([&] {
        if (!checkXmlText(resultName, "Result name")) return;
        m_pimpl->m_kwfxTransformationResultBlock->SetName(Convert::toKWString(resultName));
    });
}

Str TransformationResultBlock::name() const {
    return guardMemory(Str(), [&] {
        return Convert::fromKWString(m_pimpl->m_kwfxTransformationResultBlock->GetName());
    });
}

// Any value is taken, but -1 counts as undefined in checkValidity().
void TransformationResultBlock::setResultId(int resultId) {
    m_pimpl->m_kwfxTransformationResultBlock->SetResultID(resultId);
}

int TransformationResultBlock::resultId() const {
    return m_pimpl->m_kwfxTransformationResultBlock->GetResultID();
}

// Replaces the whole id list of a state, creating the state if it does not exist. Ids are stored
// as given, without the sign and duplicate handling of addTransformationResultValuesBlock(). An
// empty list is refused, so this cannot be used to clear a state.
bool TransformationResultBlock::setTransformationResultValuesBlocks(
    const std::vector<int>& transformationResultValuesBlockIds, int stateId) {
    return guardMemory(false, [&] {
        if (transformationResultValuesBlockIds.empty()) {
            WVK_ASSERT_TEXT(false, "!transformationResultValuesBlockIds.empty() && numBlocks > 0");
            return false;
        }
        if (stateId < 0) {
            WVK_ASSERT_TEXT(false, "stateId >= 0");
            return false;
        }
        KWFxTransformationResultsBlock* block = m_pimpl->m_kwfxTransformationResultBlock;
        const int count = static_cast<int>(transformationResultValuesBlockIds.size());
        if (KWFxResultBlockState* state = block->GetStateByID(stateId)) {
            // The new ids go in behind the old ones, which go only once that
            // succeeded: memory running out keeps the earlier ids.
            const int earlier = state->m_blockIDs.GetNum();
            state->m_blockIDs.AppendValues(transformationResultValuesBlockIds.data(), count);
            // With ids 1 and 2 held and 7, 8, 9 given, the list grows to 1, 2, 7, 8, 9 and then
            // loses its first two entries.
            state->m_blockIDs.Remove(0, earlier);
            return true;
        }
        // Held until the block takes it, so that memory running out drops it.
        std::unique_ptr<KWFxResultBlockState> state(new KWFxResultBlockState);
        state->m_stateID = stateId;
        state->m_blockIDs.AppendValues(transformationResultValuesBlockIds.data(), count);
        // The ids are filled in before the state joins, so the block does not receive a half-built
        // state. If the block refuses it, the unique_ptr frees it.
        if (!block->AddState(state.get())) return false;
        state.release();
        return true;
    });
}

// Adds one id to a state and keeps those already there. Adding id 7 twice to the same state leaves
// a single 7, and both calls return true.
bool TransformationResultBlock::addTransformationResultValuesBlock(int transformationResultValuesBlockId, int stateId) {
    return guardMemory(false, [&] {
        if (transformationResultValuesBlockId < 0) {
            WVK_ASSERT_TEXT(false, "transformationResultValuesBlockId >= 0");
            return false;
        }
        if (stateId < 0) {
            WVK_ASSERT_TEXT(false, "stateId >= 0");
            return false;
        }
        KWFxTransformationResultsBlock* block = m_pimpl->m_kwfxTransformationResultBlock;
        KWFxResultBlockState* state = block->GetStateByID(stateId);
        if (!state) {
            std::unique_ptr<KWFxResultBlockState> created(new KWFxResultBlockState);
            created->m_stateID = stateId;
            if (!block->AddState(created.get())) return false;
            // The block owns the state from here on; the raw pointer stays usable for the append
            // below.
            state = created.release();
        }
        state->m_blockIDs.AddUnique(transformationResultValuesBlockId);
        return true;
    });
}

// A negative kernel count is reported as 0, because the cast alone would turn it into a huge size.
size_t TransformationResultBlock::stateCount() const {
    const int count = m_pimpl->m_kwfxTransformationResultBlock->GetNumStates();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

int TransformationResultBlock::stateId(size_t stateIndex) const {
    // The index is checked before the kernel lookup, whose result is dereferenced without a null
    // test.
    if (stateIndex >= stateCount()) return -1;
    return m_pimpl->m_kwfxTransformationResultBlock->GetStateByIndex(static_cast<int>(stateIndex))->m_stateID;
}

// Returns the position of the first state with this id, or UNDEFINED_SIZE_T when there is none.
size_t TransformationResultBlock::stateIndex(int stateId) const {
    // A negative id is searched too: a state read from a file may carry one.
    const size_t count = stateCount();
    for (size_t i = 0; i < count; ++i)
        if (m_pimpl->m_kwfxTransformationResultBlock->GetStateByIndex(static_cast<int>(i))->m_stateID == stateId)
            return i;
    return UNDEFINED_SIZE_T;
}

// Returns a copy, so changing the vector does not alter the block. An empty result can mean a bad
// index or a state without ids; transformationResultValuesBlockCount() separates them with -1 and
// 0.
std::vector<int> TransformationResultBlock::transformationResultValuesBlocks(size_t stateIndex) const {
    return guardMemory(std::vector<int>(), [&] {
        if (stateIndex >= stateCount()) return std::vector<int>();
        const KWIntArray& ids =
            m_pimpl->m_kwfxTransformationResultBlock->GetStateByIndex(static_cast<int>(stateIndex))->m_blockIDs;
        const int* data = ids.GetDataPtr();
        // The data pointer is used just when there are ids, as an empty array need not have a
        // buffer.
        return ids.GetNum() > 0 ? std::vector<int>(data, data + ids.GetNum()) : std::vector<int>();
    });
}

int TransformationResultBlock::transformationResultValuesBlockCount(size_t stateIndex) const {
    if (stateIndex >= stateCount()) return -1;
    return m_pimpl->m_kwfxTransformationResultBlock->GetStateByIndex(static_cast<int>(stateIndex))->m_blockIDs.GetNum();
}

// Stops at the first problem, so a block lacking both states and a result id logs the missing
// states alone. The base class checks come last.
bool TransformationResultBlock::checkValidity() const {
    return guardMemory(false, [&] {
        if (stateCount() == 0) {
            QEN_KWFX_LOG_ERROR(::wvk::String("No states defined on transformation result block (block id %1).")
                                   .arg(blockId(), 0, L' '));
            return false;
        }
        if (resultId() == -1) {
            QEN_KWFX_LOG_ERROR(::wvk::String("No result id defined for transformation result block (block id %1).")
                                   .arg(blockId(), 0, L' '));
            return false;
        }
        return Block::checkValidity();
    });
}

} // namespace kwfx
} // namespace qen
