#pragma once

#include <map>

class KWFxStateInfoBlock;
struct KWFxStateInfoItem;

namespace qen {
namespace kwfx {

class StateInfoBlockPrivate {
public:
    // Takes one reference on the kernel block.
    explicit StateInfoBlockPrivate(KWFxStateInfoBlock* block);
    // Frees the kernel block's records, then releases it.
    virtual ~StateInfoBlockPrivate();
    StateInfoBlockPrivate(const StateInfoBlockPrivate&) = delete;
    StateInfoBlockPrivate& operator=(const StateInfoBlockPrivate&) = delete;

    // The n-th record of one kind (state or group), or null.
    const KWFxStateInfoItem* item(size_t index, bool group) const;
    size_t count(bool group) const;

    KWFxStateInfoBlock* m_kwfxStateInfoBlock;
    // State id -> the group that listed it last.
    std::map<int, int> m_groupOfState;
};

} // namespace kwfx
} // namespace qen
