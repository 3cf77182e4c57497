/*
 * Checks how a node block accepts, looks up and refuses nodes, judged by return values, log lines
 * and raised assertions. A block is filled either by reserving room with allocateNodes and then
 * calling addNode, or in one step with setNodes; nodes, ids and indexes are then read back.
 * LogCapture and AssertRecorder collect messages, and take() empties them, so an expectation
 * covers only what happened since the previous take. The last test works on the kernel object
 * below the block and follows its reference count.
 */
#include "AssertRecorder.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxNodeBlock.h"
#include "qen/kwfx/NodeBlock.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace node_block_test {
namespace {

using qen::Vec3f;
using qen::kwfx::Block;
using qen::kwfx::NodeBlock;

using Texts = std::vector<std::string>;

// These two strings are compared with the recorded assertion text character by character, so they
// must change together with the conditions asserted in the node block code, spacing and
// parentheses included.
const char* const kIdListCheck = "(!nodeIds.empty() && m_withNodeIds) || (nodeIds.empty() && !m_withNodeIds)";
const char* const kNodeIdCheck = "((nodeId >= 0) && m_withNodeIds) || ((nodeId < 0) && !m_withNodeIds)";

class NodeBlockTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    // The id 1 given here is the one the expected messages below end with, "(block id 1)".
    static qen::PtrRef<NodeBlock> block(bool withIds) { return new NodeBlock(1, withIds); }
};

TEST_F(NodeBlockTest, NegativeIdIsLoggedAtConstructionAndAtEveryCheck) {
    formatapitest::LogCapture log;
    qen::PtrRef<NodeBlock> negative(new NodeBlock(-1, false));
    EXPECT_EQ(log.take(), Texts{"Negative block id -1 supplied."});
    EXPECT_EQ(negative->blockId(), -1);
    EXPECT_FALSE(negative->checkValidity());
    EXPECT_FALSE(negative->checkValidity());
    // Texts(2, x) is a list of two copies of x, one for each checkValidity call, so the message is
    // not suppressed after its first appearance.
    EXPECT_EQ(log.take(), Texts(2, "Negative block id -1 supplied."));

    // Zero is the lowest id accepted, and it passes without a log line.
    qen::PtrRef<NodeBlock> zero(new NodeBlock(0, false));
    EXPECT_TRUE(zero->checkValidity());
    EXPECT_EQ(zero->blockType(), Block::NODES);
    EXPECT_TRUE(log.take().empty());
}

TEST_F(NodeBlockTest, NodesAreAddedIntoReservedRoomOnly) {
    qen::PtrRef<NodeBlock> nodes = block(false);
    // Nothing is reserved yet, so even the first node is refused.
    EXPECT_FALSE(nodes->addNode(0, 0, 0));
    EXPECT_TRUE(nodes->allocateNodes(2));
    EXPECT_TRUE(nodes->addNode(1, 2, 3));
    EXPECT_TRUE(nodes->addNode(Vec3f(4, 5, 6)));
    // Both reserved places are taken; a third node is refused rather than making the block grow.
    EXPECT_FALSE(nodes->addNode(7, 8, 9));
    EXPECT_EQ(nodes->nodeCount(), 2u);
    EXPECT_EQ(nodes->nodes(), (std::vector<Vec3f>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_TRUE(nodes->nodeIds().empty());
    // Without ids the id is the index.
    EXPECT_EQ(nodes->nodeIndex(1), 1);
    // With two nodes the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_EQ(nodes->nodeIndex(2), -1);
    EXPECT_EQ(nodes->nodeIndex(-1), -1);

    // A refused request for zero nodes keeps the two nodes held, while the accepted request for
    // three discards them and starts an empty block.
    EXPECT_FALSE(nodes->allocateNodes(0));
    EXPECT_EQ(nodes->nodeCount(), 2u);
    EXPECT_TRUE(nodes->allocateNodes(3));
    EXPECT_EQ(nodes->nodeCount(), 0u);
}

TEST_F(NodeBlockTest, NodeIdsAreLookedUpAndTheLookupFollowsChanges) {
    qen::PtrRef<NodeBlock> nodes = block(true);
    // No id array before allocateNodes: refused without a report.
    {
        AssertRecorder asserts;
        EXPECT_FALSE(nodes->addNode(1, 2, 3, 5));
        EXPECT_TRUE(asserts.take().empty());
    }
    ASSERT_TRUE(nodes->allocateNodes(3));
    EXPECT_TRUE(nodes->addNode(1, 2, 3, 10));
    EXPECT_TRUE(nodes->addNode(4, 5, 6, 20));
    EXPECT_EQ(nodes->nodeIds(), (std::vector<int>{10, 20}));
    EXPECT_EQ(nodes->nodeIndex(20), 1);
    EXPECT_EQ(nodes->nodeIndex(30), -1);
    // A node added after a lookup is found too.
    EXPECT_TRUE(nodes->addNode(7, 8, 9, 30));
    EXPECT_EQ(nodes->nodeIndex(30), 2);
    // The list replaces ids 10, 20, 30 by 30, 10. A lookup table kept from before would still give
    // 2 for id 30 and 1 for id 20, instead of 0 and -1.
    ASSERT_TRUE(nodes->setNodes(std::vector<float>{0, 0, 0, 1, 1, 1}, {30, 10}));
    EXPECT_EQ(nodes->nodeIndex(30), 0);
    EXPECT_EQ(nodes->nodeIndex(20), -1);
}

TEST_F(NodeBlockTest, IdPresenceMustMatchTheBlock) {
    AssertRecorder asserts;
    qen::PtrRef<NodeBlock> withIds = block(true);
    qen::PtrRef<NodeBlock> withoutIds = block(false);
    // Room is reserved first so that the refusals below come from the id mismatch and not from a
    // lack of space.
    ASSERT_TRUE(withIds->allocateNodes(1));
    ASSERT_TRUE(withoutIds->allocateNodes(1));
    EXPECT_FALSE(withIds->addNode(1, 2, 3));
    EXPECT_FALSE(withoutIds->addNode(1, 2, 3, 5));
    // One assertion per block: the first lacks an id it needs, the second is given an id it must
    // not have.
    EXPECT_EQ(asserts.take(), Texts(2, kNodeIdCheck));
    EXPECT_FALSE(withIds->setNodes(std::vector<float>{1, 2, 3}));
    EXPECT_FALSE(withoutIds->setNodes(std::vector<Vec3f>{{1, 2, 3}}, {7}));
    EXPECT_EQ(asserts.take(), Texts(2, kIdListCheck));
    // Refused calls leave nothing half stored: no point is kept without its id.
    EXPECT_EQ(withIds->nodeCount(), 0u);
    EXPECT_EQ(withoutIds->nodeCount(), 0u);
}

TEST_F(NodeBlockTest, SetNodesFromFlatFloats) {
    qen::PtrRef<NodeBlock> nodes = block(false);
    // Trailing floats short of a point are ignored.
    EXPECT_TRUE(nodes->setNodes(std::vector<float>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(nodes->nodes(), (std::vector<Vec3f>{{1, 2, 3}, {4, 5, 6}}));
    // Two floats make no whole point. The call still succeeds, and the two nodes from the previous
    // call stay.
    EXPECT_TRUE(nodes->setNodes(std::vector<float>{9, 9}));
    EXPECT_EQ(nodes->nodeCount(), 2u);

    // Fewer points than held: the first are replaced, the rest stay.
    ASSERT_TRUE(nodes->setNodes(std::vector<Vec3f>{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}));
    ASSERT_TRUE(nodes->setNodes(std::vector<float>{9, 9, 9, 8, 8, 8, 7, 7, 7}));
    EXPECT_EQ(nodes->nodes(), (std::vector<Vec3f>{{9, 9, 9}, {8, 8, 8}, {7, 7, 7}, {3, 3, 3}, {4, 4, 4}}));

    formatapitest::LogCapture log;
    AssertRecorder asserts;
    // An entirely empty list, unlike one that is merely too short, is refused, with both a log
    // line and an assertion.
    EXPECT_FALSE(nodes->setNodes(std::vector<float>()));
    EXPECT_FALSE(nodes->setNodes(std::vector<Vec3f>()));
    EXPECT_EQ(log.take(), Texts(2, "Given pointer to node coordinates was NULL. (block id 1)"));
    EXPECT_EQ(asserts.take(), Texts(2, "!coordinates.empty()"));
}

TEST_F(NodeBlockTest, CallerListsAreNeverReadPastTheirEnd) {
    formatapitest::LogCapture log;
    qen::PtrRef<NodeBlock> nodes = block(true);
    // Three points, two ids.
    EXPECT_FALSE(nodes->setNodes(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2}));
    EXPECT_EQ(log.take(), Texts{"Given node id count 2 is smaller than the node count 3. (block id 1)"});
    EXPECT_EQ(nodes->nodeCount(), 0u);
    // More ids than points: the first ones are taken.
    EXPECT_TRUE(nodes->setNodes(std::vector<float>{1, 2, 3}, {4, 5}));
    EXPECT_EQ(nodes->nodeIds(), (std::vector<int>{4}));
    // The vector form takes the ids as given.
    EXPECT_TRUE(nodes->setNodes(std::vector<Vec3f>{{1, 2, 3}, {4, 5, 6}}, {8, 9}));
    EXPECT_EQ(nodes->nodeIds(), (std::vector<int>{8, 9}));
    EXPECT_EQ(nodes->nodeIndex(9), 1);
}

TEST_F(NodeBlockTest, CountsBeyondTheKernelRangeAreRefused) {
    formatapitest::LogCapture log;
    qen::PtrRef<NodeBlock> nodes = block(false);
    // This room for two nodes is what the last check of the test relies on.
    ASSERT_TRUE(nodes->allocateNodes(2));
    // 2^32 + 1 would wrap to 1.
    EXPECT_FALSE(nodes->allocateNodes((size_t(1) << 32) + 1));
    // INT_MAX + 1 is 2147483648, the smallest count that no longer fits an int.
    EXPECT_FALSE(nodes->allocateNodes(size_t(INT_MAX) + 1));
    EXPECT_EQ(log.take(),
              (Texts{"Node count 4294967297 exceeds the largest count a node block can hold. (block id 1)",
                     "Node count 2147483648 exceeds the largest count a node block can hold. (block id 1)"}));
    // The earlier room is untouched.
    EXPECT_TRUE(nodes->addNode(1, 1, 1));
}

TEST_F(NodeBlockTest, ReleasingTheBlockFreesTheSharedKernelData) {
    KWFxNodeBlock* kernel = new KWFxNodeBlock(nullptr, 4);
    // The test holds a reference of its own, so the kernel object outlives the wrapper and can be
    // inspected afterwards.
    kernel->AddRef();
    const float xyz[6] = {1, 2, 3, 4, 5, 6};
    const int ids[2] = {7, 8};
    kernel->SetNodes(xyz, 2, ids);
    {
        qen::PtrRef<NodeBlock> wrapped(new NodeBlock(kernel, 4));
        EXPECT_EQ(wrapped->blockId(), 4);
        EXPECT_EQ(wrapped->nodeIds(), (std::vector<int>{7, 8}));
        EXPECT_TRUE(wrapped->setNodes(std::vector<float>{0, 0, 0}, {9}));
        // One reference is the test's, the other the wrapper's.
        EXPECT_EQ(kernel->GetRefCount(), 2);
    }
    EXPECT_EQ(kernel->GetRefCount(), 1);
    // The kernel object is still alive here, yet its nodes and ids are gone: releasing the wrapper
    // empties the data even while another reference exists.
    EXPECT_EQ(kernel->GetNodes().GetNum(), 0);
    EXPECT_FALSE(kernel->HasNodeIDs());
    kernel->Release();
}

} // namespace
} // namespace node_block_test
