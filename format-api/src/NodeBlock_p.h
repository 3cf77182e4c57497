#pragma once

class KWFxNodeBlock;

namespace qen {
namespace kwfx {

class NodeBlockPrivate {
public:
    // Takes one reference on the kernel block.
    NodeBlockPrivate(KWFxNodeBlock* nodeBlock, bool withNodeIds);
    // Frees the kernel block's data, then releases it.
    virtual ~NodeBlockPrivate();
    NodeBlockPrivate(const NodeBlockPrivate&) = delete;
    NodeBlockPrivate& operator=(const NodeBlockPrivate&) = delete;

    KWFxNodeBlock* m_nodeBlock;
    bool m_withNodeIds;
};

} // namespace kwfx
} // namespace qen
