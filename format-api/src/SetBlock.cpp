#include "qen/kwfx/SetBlock.h"

#include "Block_p.h"
#include "Convert_p.h"
#include "KWFxLog_p.h"
#include "KWOKWFxSetBlock.h"
#include "Memory_p.h"
#include "SetBlock_p.h"
#include "XmlText_p.h"

#include <climits>

namespace qen {
namespace kwfx {

namespace {

// The group joins the block and its kernel block, or neither when memory
// runs out (the exception goes on).
void join(SetBlockPrivate* d, SetItemGroup* itemGroup) {
    d->m_itemGroups.reserve(d->m_itemGroups.size() + 1);
    d->m_setBlock->AddItemGroup(itemGroup->internal_kwfxSetBlockItems());
    d->m_itemGroups.emplace_back(itemGroup);
}

} // namespace

SetBlockPrivate::SetBlockPrivate(KWFxSetBlock* block) : m_setBlock(block) {
    holdKernelBlock(m_setBlock);
}

SetBlockPrivate::~SetBlockPrivate() {
    releaseKernelBlock(m_setBlock);
    // The groups' records outlive the kernel block while the groups are held
    // elsewhere.
    m_itemGroups.clear();
}

SetBlock::SetBlock(int blockId, bool itemsByIds)
    : Block(blockId), m_pimpl(new SetBlockPrivate(new KWFxSetBlock(nullptr, blockId))) {
    WVK_ASSERT_TEXT(m_pimpl->m_setBlock, "m_setBlock");
    m_pimpl->m_setBlock->SetItemsSpecifiedAsIDs(itemsByIds);
}

SetBlock::SetBlock(KWFxSetBlock* block, int blockId)
    : Block(blockId),
      // Without a block to wrap, an empty one keeps every operation safe.
      m_pimpl(new SetBlockPrivate(block ? block : new KWFxSetBlock(nullptr, blockId))) {
    WVK_ASSERT_TEXT(block, "block");
    // The records are shared, so the kernel's groups are this block's too.
    KWFxSetBlock* kernel = m_pimpl->m_setBlock;
    for (int i = 0; i < kernel->GetNumItemGroups(); ++i) {
        // Held before the list grows, so that memory running out there drops it.
        PtrRef<SetItemGroup> group(new SetItemGroup(kernel->GetItemGroup(i)));
        m_pimpl->m_itemGroups.push_back(group);
    }
}

SetBlock::~SetBlock() {}

KWFxBlock* SetBlock::internal_kwfxBlock() const {
    return m_pimpl->m_setBlock;
}

int SetBlock::setId() const {
    return m_pimpl->m_setBlock->GetSetID();
}

void SetBlock::setSetId(int setId) {
    m_pimpl->m_setBlock->SetSetID(setId);
}

Str SetBlock::setName() const {
    return guardMemory(Str(), [&] { return Convert::fromKWString(m_pimpl->m_setBlock->GetSetName()); });
}

void SetBlock::setSetName(const Str& name) {
    guardMemory([&] {
        if (!checkXmlText(name, "Set name")) return;
        m_pimpl->m_setBlock->SetSetName(Convert::toKWString(name));
    });
}

SetBlock::ItemType SetBlock::itemType() const {
    return Convert::binaryIdFromSetItemType(static_cast<KWItemType>(m_pimpl->m_setBlock->GetItemType()));
}

void SetBlock::setItemType(ItemType itemType) {
    m_pimpl->m_setBlock->SetItemType(Convert::setItemTypeFromBinaryId(itemType));
}

size_t SetBlock::totalItemCount() const {
    const int total = m_pimpl->m_setBlock->GetTotalNumItems();
    return total > 0 ? static_cast<size_t>(total) : 0;
}

int SetBlock::itemGroupCount() const {
    return m_pimpl->m_setBlock->GetNumItemGroups();
}

SetItemGroup* SetBlock::itemGroup(size_t index) {
    if (index >= m_pimpl->m_itemGroups.size()) {
        guardMemory([&] {
            ::wvk::Assert::reportFailedAssert(__FILE__, __LINE__, "index < m_itemGroups.size()",
                                              "Item group index out of bounds");
        });
        return nullptr;
    }
    return m_pimpl->m_itemGroups[index].get();
}

const SetItemGroup* SetBlock::itemGroup(size_t index) const {
    return const_cast<SetBlock*>(this)->itemGroup(index);
}

void SetBlock::addItemGroup(SetItemGroup* itemGroup) {
    guardMemory([&] {
        if (!itemGroup) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Given item group was NULL. (block id %1)").arg(blockId(), 0, L' '));
            return;
        }
        join(m_pimpl.get(), itemGroup);
    });
}

SetItemGroup* SetBlock::groupOfBlock(int blockId) {
    for (PtrRef<SetItemGroup>& group : m_pimpl->m_itemGroups)
        if (group->blockId() == blockId) return group.get();
    // Held here until the block holds it: freed when it cannot join.
    PtrRef<SetItemGroup> group(new SetItemGroup);
    group->setBlockType(itemType() == ELEMENT ? Block::ELEMENTS : Block::ILLEGAL);
    group->setBlockId(blockId);
    join(m_pimpl.get(), group.get());
    return group.get();
}

void SetBlock::addItem(int itemIdOrIndex, int itemGroupId) {
    guardMemory([&] { addToGroup(&itemIdOrIndex, 1, itemGroupId); });
}

void SetBlock::addItems(const int* itemIdsOrIndices, size_t itemCount, int itemGroupId) {
    guardMemory([&] {
        if (itemCount > 0 && !itemIdsOrIndices) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Given pointer to items was NULL. (block id %1)").arg(blockId(), 0, L' '));
            return;
        }
        addToGroup(itemIdsOrIndices, itemCount, itemGroupId);
    });
}

void SetBlock::addToGroup(const int* itemIdsOrIndices, size_t itemCount, int itemGroupId) {
    SetItemGroup* existing = nullptr;
    for (PtrRef<SetItemGroup>& group : m_pimpl->m_itemGroups)
        if (group->blockId() == itemGroupId) {
            existing = group.get();
            break;
        }
    // The kernel counts items in an int.
    const int had = existing ? existing->internal_kwfxSetBlockItems()->m_items.GetNum() : 0;
    if (itemCount == 0 || itemCount > static_cast<size_t>(INT_MAX - had)) {
        groupOfBlock(itemGroupId);
        if (itemCount > 0)
            QEN_KWFX_LOG_ERROR(::wvk::String("Item count %1 exceeds the largest count an item group can hold.")
                                   .arg(static_cast<uint64_t>(itemCount), 0, L' '));
        return;
    }
    if (existing) {
        existing->internal_kwfxSetBlockItems()->m_items.AppendValues(itemIdsOrIndices, static_cast<int>(itemCount));
        return;
    }
    // A new group takes its items before it joins: memory running out on the
    // way leaves the block without it.
    PtrRef<SetItemGroup> group(new SetItemGroup);
    group->setBlockType(itemType() == ELEMENT ? Block::ELEMENTS : Block::ILLEGAL);
    group->setBlockId(itemGroupId);
    group->internal_kwfxSetBlockItems()->m_items.AppendValues(itemIdsOrIndices, static_cast<int>(itemCount));
    join(m_pimpl.get(), group.get());
}

} // namespace kwfx
} // namespace qen
