#pragma once

#include "qen/PimplPointerHolder.h"
#include "qen/Vec3f.h"
#include "qen/kwfx/Block.h"
#include "qen/kwfx/KWFxExport.h"

#include <cstddef>
#include <vector>

class KWFxNodeBlock;

namespace qen {
namespace kwfx {

class NodeBlockPrivate;

// The nodes of a model: one point per node and, when the block is built with
// node ids, one id per node. Filled at once (setNodes) or node by node into
// reserved room (allocateNodes, then addNode).
class QEN_KWFX_EXPORT NodeBlock : public Block {
public:
    NodeBlock(int blockId, bool withNodeIds);
    // Wraps a kernel block read from an archive.
    QEN_KWFX_INTERNAL NodeBlock(KWFxNodeBlock* block, int blockId);
    ~NodeBlock() override;

    // Hidden from the library's exports: an application cannot link it.
    QEN_KWFX_INTERNAL KWFxBlock* internal_kwfxBlock() const override;

    // Points x0, y0, z0, x1 ... (trailing floats short of a point are
    // ignored), written from index 0: nodes held beyond them stay. Ids are
    // given exactly when the block carries ids, at least one per point.
    bool setNodes(const std::vector<float>& coordinates, const std::vector<int>& nodeIds = std::vector<int>());
    // The same from one vector per node; the ids replace the block's ids.
    bool setNodes(const std::vector<Vec3f>& coordinates, const std::vector<int>& nodeIds = std::vector<int>());
    // Room for numNodes nodes (and ids); the block is emptied.
    bool allocateNodes(size_t numNodes);
    // Appends into the reserved room; a node id >= 0 exactly when the block
    // carries ids.
    bool addNode(float x, float y, float z, int nodeId = -1);
    bool addNode(Vec3f node, int nodeId = -1);

    size_t nodeCount() const;
    std::vector<Vec3f> nodes() const;
    // Empty when the block carries no ids.
    std::vector<int> nodeIds() const;
    // The index of the node with that id, or -1; without ids the id is the
    // index.
    int nodeIndex(int nodeId);

private:
    qen::internal::PimplPointerHolder<NodeBlockPrivate> m_pimpl;
};

} // namespace kwfx
} // namespace qen
