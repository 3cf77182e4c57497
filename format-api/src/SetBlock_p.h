#pragma once

#include "qen/PtrRef.h"
#include "qen/kwfx/SetItemGroup.h"

#include <vector>

class KWFxSetBlock;
struct KWFxSetBlockItems;

namespace qen {
namespace kwfx {

class SetItemGroupPrivate {
public:
    // Takes one reference on the record.
    explicit SetItemGroupPrivate(KWFxSetBlockItems* items);
    // Releases the record: it goes with its last holder.
    virtual ~SetItemGroupPrivate();
    SetItemGroupPrivate(const SetItemGroupPrivate&) = delete;
    SetItemGroupPrivate& operator=(const SetItemGroupPrivate&) = delete;

    KWFxSetBlockItems* m_setBlockItems;
};

class SetBlockPrivate {
public:
    // Takes one reference on the kernel block.
    explicit SetBlockPrivate(KWFxSetBlock* block);
    // Frees the kernel block's data and releases it, then the groups.
    virtual ~SetBlockPrivate();
    SetBlockPrivate(const SetBlockPrivate&) = delete;
    SetBlockPrivate& operator=(const SetBlockPrivate&) = delete;

    KWFxSetBlock* m_setBlock;
    std::vector<PtrRef<SetItemGroup>> m_itemGroups;
};

} // namespace kwfx
} // namespace qen
