#pragma once

namespace qen {
namespace kwfx {

class BlockPrivate {
public:
    explicit BlockPrivate(int blockId) : m_blockId(blockId) {}
    virtual ~BlockPrivate() = default;
    BlockPrivate(const BlockPrivate&) = delete;
    BlockPrivate& operator=(const BlockPrivate&) = delete;

    int m_blockId;
};

} // namespace kwfx
} // namespace qen
