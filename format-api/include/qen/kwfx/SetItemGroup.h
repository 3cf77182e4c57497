#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/RefCountedObject.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>
#include <vector>

struct KWFxSetBlockItems;

namespace qen {
namespace kwfx {

class SetItemGroupPrivate;

// The items of a set that belong to one block: item ids or item indices, as
// the set block says for all its groups. A group added to a set block shares
// its items with it: items added later are part of the set. The group stays
// usable after the set block is gone.
class QEN_KWFX_EXPORT SetItemGroup : public RefCountedObject {
public:
    // Block id -1, no block type, no items.
    SetItemGroup();
    // Shares an item record of a kernel set block.
    QEN_KWFX_INTERNAL explicit SetItemGroup(KWFxSetBlockItems* items);
    ~SetItemGroup() override;
    SetItemGroup(const SetItemGroup&) = delete;
    SetItemGroup& operator=(const SetItemGroup&) = delete;

    Block::BlockType blockType() const;
    void setBlockType(Block::BlockType blockType);
    int blockId() const;
    void setBlockId(int blockId);

    size_t itemCount() const;
    // An index out of range is logged and answered with -1.
    int itemIdOrIndex(size_t index) const;
    // The items become exactly the list.
    void setItems(const std::vector<int>& itemIdOrIndices);
    void addItems(const std::vector<int>& itemIdOrIndices);
    void addItem(int itemIdOrIndex);

    // Exported for the Python module, which hands the record out as an
    // opaque handle; no public function takes one.
    KWFxSetBlockItems* internal_kwfxSetBlockItems();

private:
    qen::internal::PimplPointerHolder<SetItemGroupPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
