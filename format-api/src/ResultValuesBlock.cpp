/*
 * Holds the numbers of a result in a kernel KWFxResultValuesBlock, as scalars, vectors or tensors,
 * each optionally tied to an item id. Two settings made at construction govern the rest: the
 * dimension, which is the number of floats per item, and whether items carry ids. Values arrive in
 * one flat list or item by item, and both ways refuse input that disagrees with these settings.
 * Reading copies the kernel arrays out into flat vectors. The block also stores the id of the
 * block its values map to, and checkValidity logs when that is not set.
 */
#include "qen/kwfx/ResultValuesBlock.h"

#include "Block_p.h"
#include "CopyOut_p.h"
#include "KWFxLog_p.h"
#include "Memory_p.h"
#include "KWIntArray.h"
#include "KWOKWFxResultValuesBlock.h"
#include "ResultValuesBlock_p.h"

#include <climits>

namespace qen {
namespace kwfx {

namespace {

// Assertion text shared by the two methods that add a single value; the test itself is written out
// in each of them.
const char* const kItemIdCheck = "((mapToItemId >= 0) && m_mapToItemIds) || ((mapToItemId < 0) && !m_mapToItemIds)";

} // namespace

ResultValuesBlockPrivate::ResultValuesBlockPrivate(KWFxResultValuesBlock* block, bool mapToItemIds)
    : m_mapToItemIds(mapToItemIds), m_resultValuesBlock(block) {
    // Balanced by releaseKernelBlock in the destructor, so the kernel block stays alive as long as
    // this object does.
    holdKernelBlock(m_resultValuesBlock);
}

ResultValuesBlockPrivate::~ResultValuesBlockPrivate() {
    releaseKernelBlock(m_resultValuesBlock);
}

ResultValuesBlock::ResultValuesBlock(int blockId, ResultValueDimension dimension, bool mapToItemIds)
    : Block(blockId), m_pimpl(new ResultValuesBlockPrivate(new KWFxResultValuesBlock(nullptr, blockId), mapToItemIds)) {
    WVK_ASSERT_TEXT(m_pimpl->m_resultValuesBlock, "m_resultValuesBlock");
    // The enum value doubles as the number of floats per item: 1, 3 or 6, as dimension() reads it
    // back. Anything else is logged and the block is set up for scalars, so construction still
    // completes.
    int floatsPerItem = dimension;
    if (dimension != SCALAR1D && dimension != VECTOR3D && dimension != TENSOR6D) {
        QEN_KWFX_LOG_ERROR("Invalid dimension supplied.");
        floatsPerItem = SCALAR1D;
    }
    m_pimpl->m_resultValuesBlock->SetDimension(floatsPerItem);
}

// Whether items carry ids is read from the wrapped block once, at this point. A null block counts
// as one without ids, and HasIDs is not called on it.
ResultValuesBlock::ResultValuesBlock(KWFxResultValuesBlock* block, int blockId)
    : Block(blockId),
      // Without a block to wrap, an empty one keeps every operation safe.
      m_pimpl(new ResultValuesBlockPrivate(block ? block : new KWFxResultValuesBlock(nullptr, blockId),
                                           block && block->HasIDs())) {
    WVK_ASSERT_TEXT(block, "block");
}

ResultValuesBlock::~ResultValuesBlock() {}

KWFxBlock* ResultValuesBlock::internal_kwfxBlock() const {
    return m_pimpl->m_resultValuesBlock;
}

bool ResultValuesBlock::setMapToBlockId(int blockId, Block::BlockType blockType) {
    return guardMemory(false, [&] {
        // The type is only checked here; the kernel block is given the id alone.
        if (blockType != Block::ELEMENTS && blockType != Block::NODES) {
            WVK_ASSERT_TEXT(false, "(blockType == Block::ELEMENTS) || (blockType == Block::NODES)");
            return false;
        }
        if (blockId < 0) {
            WVK_ASSERT_TEXT(false, "blockId >= 0");
            return false;
        }
        m_pimpl->m_resultValuesBlock->SetMapToBlockID(blockId);
        return true;
    });
}

int ResultValuesBlock::mapToBlockId() const {
    return m_pimpl->m_resultValuesBlock->GetMapToBlockID();
}

// A float count other than 1, 3 or 6 can come from a wrapped block. It trips the assertion and is
// reported as TENSOR6D, which is also the answer when memory runs out.
ResultValuesBlock::ResultValueDimension ResultValuesBlock::dimension() const {
    return guardMemory(TENSOR6D, [&] {
        const int numDimensions = m_pimpl->m_resultValuesBlock->GetDimension();
        if (numDimensions == 1) return SCALAR1D;
        if (numDimensions == 3) return VECTOR3D;
        if (numDimensions == 6) return TENSOR6D;
        WVK_ASSERT_TEXT(false, "numDimensions == 1 || numDimensions == 3 || numDimensions == 6");
        return TENSOR6D;
    });
}

// Asks the kernel block, whereas the setters and mapToItemIds() go by the mode kept in
// m_mapToItemIds.
bool ResultValuesBlock::hasMapToItemIds() const {
    return m_pimpl->m_resultValuesBlock->HasIDs();
}

bool ResultValuesBlock::setResultValues(const std::vector<float>& resultValues, const std::vector<int>& mapToItemIds) {
    return guardMemory(false, [&] {
        // Here the presence of ids is judged by the list, and the two tests below make it agree
        // with the block's mode. From there on withIds and m_mapToItemIds are equal.
        const bool withIds = !mapToItemIds.empty();
        if (m_pimpl->m_mapToItemIds && !withIds) {
            WVK_FAIL_MSG("ResultValuesBlock configured to use mapToItemIds, but no IDs provided");
            return false;
        }
        if (!m_pimpl->m_mapToItemIds && withIds) {
            WVK_FAIL_MSG("ResultValuesBlock configured to not use mapToItemIds, but IDs are provided");
            return false;
        }
        if (resultValues.empty()) {
            WVK_ASSERT_TEXT(false, "!resultValues.empty()");
            return false;
        }
        KWFxResultValuesBlock* block = m_pimpl->m_resultValuesBlock;
        // This counts floats, not items: 4 vectors make a count of 12.
        const size_t count = resultValues.size();
        // The kernel counts floats in an int.
        if (count > static_cast<size_t>(INT_MAX)) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Value count %1 exceeds the largest count a result values block can hold. "
                                             "(block id %2)")
                                   .arg(static_cast<uint64_t>(count), 0, L' ')
                                   .arg(blockId(), 0, L' '));
            return false;
        }
        // A count that does not fit the dimension is refused before anything is kept.
        bool sizesFit = true;
        // clang-format off
        switch (block->GetDimension()) {
        // One float per item, so there must be exactly as many ids as values.
        case 1:
            if (withIds && mapToItemIds.size() != count) { WVK_ASSERT_TEXT(false, "mapToItemIds.empty() || mapToItemIds.size() == resultValues.size()"); sizesFit = false; }
            break;
        // 9 floats with 3 ids pass; 10 floats fail the first test whatever the ids. Both tests
        // run, so one call can report two failed assertions before it returns.
        case 3:
            if (count % 3 != 0) { WVK_ASSERT_TEXT(false, "resultValues.size() % 3 == 0"); sizesFit = false; }
            if (withIds && mapToItemIds.size() * 3 != count) { WVK_ASSERT_TEXT(false, "mapToItemIds.empty() || mapToItemIds.size() * 3 == resultValues.size()"); sizesFit = false; }
            break;
        // The same rule with six floats per item: 12 floats need exactly 2 ids.
        case 6:
            if (count % 6 != 0) { WVK_ASSERT_TEXT(false, "resultValues.size() % 6 == 0"); sizesFit = false; }
            if (withIds && mapToItemIds.size() * 6 != count) { WVK_ASSERT_TEXT(false, "mapToItemIds.empty() || mapToItemIds.size() * 6 == resultValues.size()"); sizesFit = false; }
            break;
        // Other dimensions have no exact rule here; for them the id count is covered by the
        // comparison with items further down.
        default:
            break;
        }
        // clang-format on
        if (!sizesFit) return false;
        // The kernel takes one id per item and must not read past the list.
        const int dimension = block->GetDimension() > 0 ? block->GetDimension() : 3;
        // The divisor is at least 1, because a dimension of 0 or less was replaced by 3. For
        // dimensions 1, 3 and 6 the id count already matches exactly at this point, so the test
        // below matters for other ones: with dimension 2, 8 floats make 4 items and 3 ids are
        // refused.
        const size_t items = count / static_cast<size_t>(dimension);
        if (withIds && mapToItemIds.size() < items) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Given item id count %1 is smaller than the value count %2. (block id %3)")
                                   .arg(static_cast<uint64_t>(mapToItemIds.size()), 0, L' ')
                                   .arg(static_cast<uint64_t>(items), 0, L' ')
                                   .arg(blockId(), 0, L' '));
            return false;
        }
        // The second argument is the number of floats, and a null id pointer tells the kernel that
        // the items have no ids.
        return block->SetValues(resultValues.data(), static_cast<int>(count), withIds ? mapToItemIds.data() : nullptr);
    });
}

bool ResultValuesBlock::allocateResultValues(int numResultValues) {
    return guardMemory(false, [&] {
        if (numResultValues <= 0) {
            WVK_ASSERT_TEXT(false, "numResultValues > 0");
            return false;
        }
        // The number is passed on as given, not multiplied by the dimension, together with the
        // block's id mode.
        return m_pimpl->m_resultValuesBlock->AllocateValues(numResultValues, m_pimpl->m_mapToItemIds, false);
    });
}

bool ResultValuesBlock::addResultValue1d(float scalarResultValue, int mapToItemId) {
    return guardMemory(false, [&] {
        // A negative id stands for none. With ids switched on, 12 passes and -1 is refused; with
        // ids switched off, -1 passes and 12 is refused.
        if ((mapToItemId >= 0) != m_pimpl->m_mapToItemIds) {
            WVK_ASSERT_TEXT(false, kItemIdCheck);
            return false;
        }
        KWFxResultValuesBlock* block = m_pimpl->m_resultValuesBlock;
        // A single value is not widened or padded, so it is accepted only by a block of the
        // matching dimension.
        if (block->GetDimension() != SCALAR1D) {
            WVK_ASSERT_TEXT(false, "m_resultValuesBlock->GetDimension() == ResultValuesBlock::SCALAR1D");
            return false;
        }
        return block->AddScalarValue(scalarResultValue, mapToItemId);
    });
}

bool ResultValuesBlock::addResultValue3d(float vectorResultValueX, float vectorResultValueY, float vectorResultValueZ,
                                         int mapToItemId) {
    return guardMemory(false, [&] {
        // The id rule is the same as for scalars: an id is required on a block with ids and
        // refused on one without.
        if ((mapToItemId >= 0) != m_pimpl->m_mapToItemIds) {
            WVK_ASSERT_TEXT(false, kItemIdCheck);
            return false;
        }
        KWFxResultValuesBlock* block = m_pimpl->m_resultValuesBlock;
        // The kernel's float count is compared with the enum directly, which works because
        // VECTOR3D has the value 3 that the constructor stored.
        if (block->GetDimension() != VECTOR3D) {
            WVK_ASSERT_TEXT(false, "m_resultValuesBlock->GetDimension() == ResultValuesBlock::VECTOR3D");
            return false;
        }
        return block->AddVectorValue(vectorResultValueX, vectorResultValueY, vectorResultValueZ, mapToItemId);
    });
}

std::vector<float> ResultValuesBlock::resultValues() const {
    return guardMemory(std::vector<float>(), [&] {
        const KWFxResultValuesBlock* block = m_pimpl->m_resultValuesBlock;
        // Vectors sit in an array of their own type in the kernel block; for the other dimensions
        // the values are read from the float array below.
        if (dimension() == VECTOR3D) {
            const KWVectorFloatArray* vectors = block->GetVectorValues();
            if (!vectors) {
                QEN_KWFX_LOG_ERROR("Dimension mismatch, requested vectors, but could not find any");
                return std::vector<float>();
            }
            // Three packed floats a vector: the values copy out as one run.
            static_assert(sizeof(KWVectorFloat) == 3 * sizeof(float), "a vector is three packed floats");
            const int count = vectors->GetNum();
            // Leaves before the data pointer is dereferenced, as an empty array need not have any
            // data behind it.
            if (count <= 0) return std::vector<float>();
            // The product is formed in size_t, since three times a large int count could overflow
            // an int. Two vectors come back as 6 floats in the order x, y, z, x, y, z.
            return copyOut(&vectors->GetDataPtr()->x, 3 * static_cast<size_t>(count));
        }
        const KWFloatArray* values = block->GetScalarValues();
        if (!values) {
            QEN_KWFX_LOG_ERROR("Dimension mismatch, requested scalars, but could not find any");
            return std::vector<float>();
        }
        // The array is returned as it lies, without grouping, so the caller needs dimension() to
        // split it into items.
        return values->GetNum() > 0 ? copyOut(values->GetDataPtr(), static_cast<size_t>(values->GetNum()))
                                    : std::vector<float>();
    });
}

std::vector<int> ResultValuesBlock::mapToItemIds() const {
    return guardMemory(std::vector<int>(), [&] {
        // Having no ids is normal for a block set up without them, so this returns quietly. Only a
        // block that is meant to have ids and holds no array gets the log entry below.
        if (!m_pimpl->m_mapToItemIds) return std::vector<int>();
        const KWIntArray* ids = m_pimpl->m_resultValuesBlock->GetIDs();
        if (!ids) {
            QEN_KWFX_LOG_ERROR("Requested item ids of a result value block, but no IDs were available.");
            return std::vector<int>();
        }
        return ids->GetNum() > 0 ? copyOut(ids->GetDataPtr(), static_cast<size_t>(ids->GetNum())) : std::vector<int>();
    });
}

bool ResultValuesBlock::checkValidity() const {
    return guardMemory(false, [&] {
        // A missing target id is only logged; the value returned comes from
        // Block::checkValidity().
        if (mapToBlockId() < 0)
            QEN_KWFX_LOG_ERROR(::wvk::String("Target block id for mapping not set on result values block (block id %1)")
                                   .arg(blockId(), 0, L' '));
        return Block::checkValidity();
    });
}

} // namespace kwfx
} // namespace qen
