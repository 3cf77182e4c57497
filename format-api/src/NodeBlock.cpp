/*
 * Wraps a kernel KWFxNodeBlock so that callers can fill it with node coordinates and optional node
 * ids and read them back as standard vectors. The node data stays in the kernel block;
 * NodeBlockPrivate holds a reference on it and the flag that says whether nodes carry ids. That
 * flag is set at construction, and the calls that take ids check them against it before they reach
 * the kernel. Filling and look-up by id run inside guardMemory, so they report exhausted memory as
 * false or -1.
 */
#include "qen/kwfx/NodeBlock.h"

#include "Block_p.h"
#include "CopyOut_p.h"
#include "KWFxLog_p.h"
#include "KWIntArray.h"
#include "KWOKWFxNodeBlock.h"
#include "Memory_p.h"
#include "NodeBlock_p.h"

#include <climits>

namespace qen {
namespace kwfx {

namespace {

const char* const kIdListCheck = "(!nodeIds.empty() && m_withNodeIds) || (nodeIds.empty() && !m_withNodeIds)";
const char* const kNodeIdCheck = "((nodeId >= 0) && m_withNodeIds) || ((nodeId < 0) && !m_withNodeIds)";

// The kernel counts nodes in an int.
bool checkNodeCount(size_t count, int blockId) {
    // INT_MAX itself still fits. The comparison is made in size_t, before callers narrow the count
    // to int, because a narrowed count could turn negative.
    if (count <= static_cast<size_t>(INT_MAX)) return true;
    QEN_KWFX_LOG_ERROR(::wvk::String("Node count %1 exceeds the largest count a node block can hold. (block id %2)")
                           .arg(static_cast<uint64_t>(count), 0, L' ')
                           .arg(blockId, 0, L' '));
    return false;
}

// The points into the kernel block (through arrays of its own).
bool setPoints(KWFxNodeBlock* block, bool withIds, const std::vector<Vec3f>& coordinates,
               const std::vector<int>& nodeIds) {
    // Both casts to int in this function rely on the caller having passed the two sizes through
    // checkNodeCount.
    const int count = static_cast<int>(coordinates.size());
    KWVectorFloatArray points;
    points.Alloc(count, 0, true);
    for (int i = 0; i < count; ++i) {
        const Vec3f& p = coordinates[static_cast<size_t>(i)];
        points.Set(i, p.x(), p.y(), p.z());
    }
    if (!withIds) return block->SetNodes(points, nullptr);
    KWIntArray ids;
    ids.SetData(nodeIds.data(), static_cast<int>(nodeIds.size()), 0);
    return block->SetNodes(points, &ids);
}

} // namespace

NodeBlockPrivate::NodeBlockPrivate(KWFxNodeBlock* nodeBlock, bool withNodeIds)
    : m_nodeBlock(nodeBlock), m_withNodeIds(withNodeIds) {
    // The destructor gives this reference back; the class cannot be copied, so the two calls stay
    // paired.
    holdKernelBlock(m_nodeBlock);
}

NodeBlockPrivate::~NodeBlockPrivate() {
    releaseKernelBlock(m_nodeBlock);
}

NodeBlock::NodeBlock(int blockId, bool withNodeIds)
    : Block(blockId), m_pimpl(new NodeBlockPrivate(new KWFxNodeBlock(nullptr, blockId), withNodeIds)) {
    WVK_ASSERT_TEXT(m_pimpl->m_nodeBlock, "m_nodeBlock");
}

// The id mode is read from the wrapped block once, here. For a null block the && stops before
// HasNodeIDs is called and the mode is false, so the empty block accepts only nodes without ids.
NodeBlock::NodeBlock(KWFxNodeBlock* block, int blockId)
    : Block(blockId),
      // Without a block to wrap, an empty one keeps every operation safe.
      m_pimpl(new NodeBlockPrivate(block ? block : new KWFxNodeBlock(nullptr, blockId), block && block->HasNodeIDs())) {
    WVK_ASSERT_TEXT(block, "block");
}

NodeBlock::~NodeBlock() {}

KWFxBlock* NodeBlock::internal_kwfxBlock() const {
    return m_pimpl->m_nodeBlock;
}

bool NodeBlock::setNodes(const std::vector<float>& coordinates, const std::vector<int>& nodeIds) {
    return guardMemory(false, [&] {
        const bool withIds = m_pimpl->m_withNodeIds;
        // True when list and mode disagree: an empty list on a block with ids, or a filled list on
        // a block without them.
        if (nodeIds.empty() == withIds) {
            WVK_ASSERT_TEXT(false, kIdListCheck);
            return false;
        }
        if (coordinates.empty()) {
            QEN_KWFX_LOG_ERROR(
                ::wvk::String("Given pointer to node coordinates was NULL. (block id %1)").arg(blockId(), 0, L' '));
            WVK_ASSERT_TEXT(false, "!coordinates.empty()");
            return false;
        }
        // Three floats make a node, and the division leaves out a remainder: 7 floats give 2
        // nodes.
        const size_t count = coordinates.size() / 3;
        if (!checkNodeCount(count, blockId())) return false;
        // The kernel takes one id per point and must not read past the list.
        if (withIds && nodeIds.size() < count) {
            QEN_KWFX_LOG_ERROR(::wvk::String("Given node id count %1 is smaller than the node count %2. (block id %3)")
                                   .arg(static_cast<uint64_t>(nodeIds.size()), 0, L' ')
                                   .arg(static_cast<uint64_t>(count), 0, L' ')
                                   .arg(blockId(), 0, L' '));
            return false;
        }
        return m_pimpl->m_nodeBlock->SetNodes(coordinates.data(), static_cast<int>(count),
                                              withIds ? nodeIds.data() : nullptr);
    });
}

bool NodeBlock::setNodes(const std::vector<Vec3f>& coordinates, const std::vector<int>& nodeIds) {
    return guardMemory(false, [&] {
        const bool withIds = m_pimpl->m_withNodeIds;
        if (nodeIds.empty() == withIds) {
            WVK_ASSERT_TEXT(false, kIdListCheck);
            return false;
        }
        if (coordinates.empty()) {
            QEN_KWFX_LOG_ERROR(
                ::wvk::String("Given pointer to node coordinates was NULL. (block id %1)").arg(blockId(), 0, L' '));
            WVK_ASSERT_TEXT(false, "!coordinates.empty()");
            return false;
        }
        // setPoints narrows both sizes to int, so both are checked first.
        if (!checkNodeCount(coordinates.size(), blockId()) || !checkNodeCount(nodeIds.size(), blockId())) return false;
        return setPoints(m_pimpl->m_nodeBlock, withIds, coordinates, nodeIds);
    });
}

bool NodeBlock::allocateNodes(size_t numNodes) {
    return guardMemory(false, [&] {
        if (!checkNodeCount(numNodes, blockId())) return false;
        return m_pimpl->m_nodeBlock->AllocateNodes(static_cast<int>(numNodes), m_pimpl->m_withNodeIds);
    });
}

bool NodeBlock::addNode(float x, float y, float z, int nodeId) {
    return guardMemory(false, [&] {
        // A negative id means that none is given: on a block with ids 0 passes and -1 is refused,
        // on a block without ids it is the other way round.
        if ((nodeId >= 0) != m_pimpl->m_withNodeIds) {
            WVK_ASSERT_TEXT(false, kNodeIdCheck);
            return false;
        }
        KWFxNodeBlock* block = m_pimpl->m_nodeBlock;
        // m_withNodeIds is the mode set at construction, HasNodeIDs is what the kernel block
        // reports now. A node with an id needs both, and is turned down here without a log entry.
        if (nodeId >= 0 && !block->HasNodeIDs()) return false;
        const float xyz[3] = {x, y, z};
        return block->AddNode(xyz, nodeId);
    });
}

bool NodeBlock::addNode(Vec3f node, int nodeId) {
    return addNode(node.x(), node.y(), node.z(), nodeId);
}

size_t NodeBlock::nodeCount() const {
    return static_cast<size_t>(m_pimpl->m_nodeBlock->GetNodes().GetNum());
}

std::vector<Vec3f> NodeBlock::nodes() const {
    const KWVectorFloatArray& points = m_pimpl->m_nodeBlock->GetNodes();
    const int count = points.GetNum();
    std::vector<Vec3f> result;
    if (count <= 0) return result;
    // When reserveForCopy returns false, the caller gets the list with no point copied into it.
    if (!reserveForCopy(&result, static_cast<size_t>(count))) return result;
    const KWVectorFloat* data = points.GetDataPtr();
    for (int i = 0; i < count; ++i) result.emplace_back(data[i].x, data[i].y, data[i].z);
    return result;
}

std::vector<int> NodeBlock::nodeIds() const {
    const KWIntArray* ids = m_pimpl->m_nodeBlock->GetNodeIDs();
    // A block without an id array and one with an empty array look the same to the caller.
    if (!ids || ids->GetNum() <= 0) return std::vector<int>();
    return copyOut(ids->GetDataPtr(), static_cast<size_t>(ids->GetNum()));
}

int NodeBlock::nodeIndex(int nodeId) {
    // The first look-up by id builds the block's index.
    return guardMemory(-1, [&] { return m_pimpl->m_nodeBlock->GetNodeIndex(nodeId); });
}

} // namespace kwfx
} // namespace qen
