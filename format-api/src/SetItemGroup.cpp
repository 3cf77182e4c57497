/*
 * Reads and edits one kernel item group record: a block type, a block id and a list of item ids or
 * indices. The values live in a reference-counted KWFxSetBlockItems rather than in the wrapper, so
 * once a group has joined a SetBlock, edits made here change the record the kernel block uses. The
 * kernel counts in int while callers pass size_t, so the methods that grow the list check the size
 * before they touch it.
 */
#include "qen/kwfx/SetItemGroup.h"

#include "Convert_p.h"
#include "KWFxLog_p.h"
#include "Memory_p.h"
#include "KWOKWFxSetBlock.h"
#include "SetBlock_p.h"

#include <climits>

namespace qen {
namespace kwfx {

namespace {

// The kernel counts items in an int: a list that would pass it is refused.
bool fitsItemCount(const KWIntArray& items, size_t more) {
    // Subtracting from INT_MAX keeps the test itself from overflowing, which adding the two counts
    // could do. With 10 items held, up to 2147483637 more are accepted.
    if (more <= static_cast<size_t>(INT_MAX - items.GetNum())) return true;
    QEN_KWFX_LOG_ERROR(::wvk::String("Item count %1 exceeds the largest count an item group can hold.")
                           .arg(static_cast<uint64_t>(more), 0, L' '));
    return false;
}

} // namespace

SetItemGroupPrivate::SetItemGroupPrivate(KWFxSetBlockItems* items) : m_setBlockItems(items) {
    // Paired with the SafeRelease in the destructor. The record may also be held by a kernel
    // block, so it must not be deleted directly.
    KWRefCountClass::SafeAddRef(m_setBlockItems);
}

SetItemGroupPrivate::~SetItemGroupPrivate() {
    KWRefCountClass::SafeRelease(m_setBlockItems);
}

SetItemGroup::SetItemGroup() : m_pimpl(new SetItemGroupPrivate(new KWFxSetBlockItems)) {}

// Wraps a record that may already belong to a kernel block. A null record trips the assertion but
// still leaves a working, empty group.
SetItemGroup::SetItemGroup(KWFxSetBlockItems* items)
    : m_pimpl(new SetItemGroupPrivate(items ? items : new KWFxSetBlockItems)) {
    WVK_ASSERT_TEXT(items, "items");
}

SetItemGroup::~SetItemGroup() {}

Block::BlockType SetItemGroup::blockType() const {
    return Convert::apiBinaryIdFromKWFxBlockType(static_cast<KWFxBlockType>(m_pimpl->m_setBlockItems->m_blockType));
}

void SetItemGroup::setBlockType(Block::BlockType blockType) {
    m_pimpl->m_setBlockItems->m_blockType = Convert::apiKWFxBlockTypeFromBinaryId(blockType);
}

int SetItemGroup::blockId() const {
    return m_pimpl->m_setBlockItems->m_blockID;
}

// SetBlock looks groups up by this id when items are added, so changing it after joining changes
// which group later items go to.
void SetItemGroup::setBlockId(int blockId) {
    m_pimpl->m_setBlockItems->m_blockID = blockId;
}

size_t SetItemGroup::itemCount() const {
    const int count = m_pimpl->m_setBlockItems->m_items.GetNum();
    return count > 0 ? static_cast<size_t>(count) : 0;
}

int SetItemGroup::itemIdOrIndex(size_t index) const {
    if (index >= itemCount()) {
        guardMemory([&] {
            QEN_KWFX_LOG_ERROR(::wvk::String("Item index %1 out of range. (item count %2)")
                                   .arg(static_cast<uint64_t>(index), 0, L' ')
                                   .arg(static_cast<uint64_t>(itemCount()), 0, L' '));
        });
        // A stored item may also be -1, as no setter refuses it; compare the index with
        // itemCount() to tell the two apart.
        return -1;
    }
    return m_pimpl->m_setBlockItems->m_items[static_cast<int>(index)];
}

void SetItemGroup::setItems(const std::vector<int>& itemIdOrIndices) {
    KWIntArray& items = m_pimpl->m_setBlockItems->m_items;
    guardMemory([&] {
        if (itemIdOrIndices.size() > static_cast<size_t>(INT_MAX)) {
            // Called for its log entry alone: a size above INT_MAX fails the check whatever the
            // list holds. The earlier items stay.
            fitsItemCount(items, itemIdOrIndices.size());
            return;
        }
        const int count = static_cast<int>(itemIdOrIndices.size());
        // The new buffer is had before the old one goes.
        items.Alloc(count, items.GetGrowBy(), false);
        items.AppendValues(itemIdOrIndices.data(), count);
    });
}

void SetItemGroup::addItems(const std::vector<int>& itemIdOrIndices) {
    KWIntArray& items = m_pimpl->m_setBlockItems->m_items;
    guardMemory([&] {
        if (itemIdOrIndices.empty() || !fitsItemCount(items, itemIdOrIndices.size())) return;
        const int count = static_cast<int>(itemIdOrIndices.size());
        // The sum fits an int because fitsItemCount has passed. With 3 items held and 2 new ones,
        // room for 5 is requested before anything is appended.
        items.Realloc(items.GetNum() + count, items.GetGrowBy(), false);
        items.AppendValues(itemIdOrIndices.data(), count);
    });
}

void SetItemGroup::addItem(int itemIdOrIndex) {
    KWIntArray& items = m_pimpl->m_setBlockItems->m_items;
    guardMemory([&] {
        if (fitsItemCount(items, 1)) items.Add(itemIdOrIndex);
    });
}

// Lends the record without adding a reference. SetBlock appends to its list directly, so such
// callers must do their own count check.
KWFxSetBlockItems* SetItemGroup::internal_kwfxSetBlockItems() {
    return m_pimpl->m_setBlockItems;
}

} // namespace kwfx
} // namespace qen
