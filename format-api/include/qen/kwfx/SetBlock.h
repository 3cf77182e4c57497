#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/Str.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"
#include "qen/kwfx/SetItemGroup.h"

#include <cstddef>

class KWFxSetBlock;

namespace qen {
namespace kwfx {

class SetBlockPrivate;

// A named set of elements, listed in item groups, one per element block:
// by item id or by item index, one choice for the whole set. Written into an
// archive, but not read back: the database's lookups give null for sets.
class QEN_KWFX_EXPORT SetBlock : public Block {
public:
    enum ItemType : int { ELEMENT = 0, UNKNOWN_ITEM_TYPE = 1 };

    SetBlock(int blockId, bool itemsByIds);
    // Wraps a kernel set block; its item records become groups.
    QEN_KWFX_INTERNAL SetBlock(KWFxSetBlock* block, int blockId);
    ~SetBlock() override;

    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL KWFxBlock* internal_kwfxBlock() const override;

    // -1 until set.
    int setId() const;
    void setSetId(int setId);
    Str setName() const;
    void setSetName(const Str& name);
    // Elements are the only item type: anything else leaves it unchanged.
    ItemType itemType() const;
    void setItemType(ItemType itemType);

    // The total read from an archive; else 2147483647 while a set never read
    // holds no group; else the sum of the groups' item counts.
    size_t totalItemCount() const;
    int itemGroupCount() const;
    // Null (after a failed check) for an index out of range.
    SetItemGroup* itemGroup(size_t index);
    const SetItemGroup* itemGroup(size_t index) const;
    // The set block keeps a reference on the group; null is logged and
    // ignored.
    void addItemGroup(SetItemGroup* itemGroup);
    // To the first group of block id itemGroupId, made when missing.
    void addItem(int itemIdOrIndex, int itemGroupId);
    void addItems(const int* itemIdsOrIndices, size_t itemCount, int itemGroupId);

private:
    SetItemGroup* groupOfBlock(int blockId);
    void addToGroup(const int* itemIdsOrIndices, size_t itemCount, int itemGroupId);

    qen::internal::PimplPointerHolder<SetBlockPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
