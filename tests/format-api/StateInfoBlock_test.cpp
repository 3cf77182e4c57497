/*
 * Checks the block that lists a file's states and the groups they belong to. States and groups go
 * into one kernel list in the order they are added and share one range of ids, while the public
 * interface counts each kind by its own index. A group claims states by id, whether they are added
 * before or after it, and the claim shows as the parent id in the state's kernel record. The tests
 * therefore compare public getters with kernel records, and check refusals by captured log and
 * assert texts.
 */
#include "AssertRecorder.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxStateInfoBlock.h"
#include "qen/kwfx/StateInfoBlock.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>
#include <vector>

namespace state_info_block_test {
namespace {

using qen::kwfx::Block;
using qen::kwfx::StateInfoBlock;

using Texts = std::vector<std::string>;
using Ids = std::vector<int>;

class StateInfoBlockTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    // GoogleTest builds a new fixture object for each test, so no records carry over. The block is
    // made with the fixture, before SetUp runs.
    qen::PtrRef<StateInfoBlock> m_block = new StateInfoBlock;

    // A read-only look at the kernel records, for fields such as the parent id that the tests do
    // not read through the public interface. The tests release nothing obtained here.
    const KWFxStateInfoBlock* kernel() const {
        return static_cast<const KWFxStateInfoBlock*>(m_block->internal_kwfxBlock());
    }
};

TEST_F(StateInfoBlockTest, RecordsCarryTheDefaultsOfStatesAndGroups) {
    EXPECT_EQ(m_block->blockId(), 1);
    EXPECT_EQ(m_block->blockType(), Block::STATEINFO);
    // An empty name is replaced by one made from the id: state 1 reads back as "State 1", group 10
    // as "Group 10".
    ASSERT_TRUE(m_block->addStateInfo(1, qen::Str(), 0.5f, StateInfoBlock::TIME));
    ASSERT_TRUE(m_block->addStateInfo(2, "Step two", 2.0f, StateInfoBlock::LOADCASE));
    ASSERT_TRUE(m_block->addGroupInfo(10, qen::Str(), Ids()));

    EXPECT_EQ(m_block->stateCount(), 2u);
    EXPECT_EQ(m_block->groupCount(), 1u);
    EXPECT_EQ(m_block->stateName(0), qen::Str("State 1"));
    EXPECT_EQ(m_block->stateName(1), qen::Str("Step two"));
    EXPECT_EQ(m_block->stateReferenceValue(0), 0.5f);
    EXPECT_EQ(m_block->stateReferenceValueType(1), StateInfoBlock::LOADCASE);
    EXPECT_EQ(m_block->groupName(0), qen::Str("Group 10"));
    EXPECT_TRUE(m_block->groupStateIds(0).empty());

    const KWFxStateInfoItem* state = kernel()->GetStateInfo(0);
    EXPECT_FALSE(state->m_group);
    EXPECT_EQ(state->m_parentID, -1);
    // Kernel index 2, because the two states were added first; the public index of this group is
    // 0.
    const KWFxStateInfoItem* group = kernel()->GetStateInfo(2);
    EXPECT_TRUE(group->m_group);
    EXPECT_EQ(group->m_refValue, FLT_MAX);
    EXPECT_EQ(group->m_refType, 3);
    EXPECT_EQ(group->m_parentID, -1);
    for (const KWFxStateInfoItem* record : {state, group}) {
        EXPECT_FALSE(record->m_polygonModel);
        EXPECT_FALSE(record->m_visiblePartsOnly);
        EXPECT_FALSE(record->m_firstOrderNodesOnly);
    }
}

TEST_F(StateInfoBlockTest, RefusalsLeaveTheBlockUnchanged) {
    formatapitest::LogCapture log;
    AssertRecorder asserts;
    ASSERT_TRUE(m_block->addGroupInfo(5, "G", Ids()));
    ASSERT_TRUE(m_block->addStateInfo(6, "S", 1.0f, StateInfoBlock::TIME));
    EXPECT_FALSE(m_block->addStateInfo(5, "S", 1.0f, StateInfoBlock::TIME));
    EXPECT_FALSE(m_block->addGroupInfo(6, "G", Ids()));
    // The type is tested before the id.
    EXPECT_FALSE(m_block->addStateInfo(-3, "S", 1.0f, static_cast<StateInfoBlock::ReferenceValueType>(4)));
    // Id 7 is free, so only the type can cause this refusal; 4 and -1 test both sides of the valid
    // range.
    EXPECT_FALSE(m_block->addStateInfo(7, "S", 1.0f, static_cast<StateInfoBlock::ReferenceValueType>(-1)));
    EXPECT_EQ(log.take(),
              (Texts{"State/group 5 already exist. Note that state and group ids cannot overlap.",
                     "Group/state id 6 already exist. Note that state and group ids cannot overlap.",
                     "Invalid reference value type 4 supplied.", "Invalid reference value type -1 supplied."}));
    EXPECT_TRUE(asserts.take().empty());

    EXPECT_FALSE(m_block->addStateInfo(-1, "S", 1.0f, StateInfoBlock::TIME));
    EXPECT_FALSE(m_block->addGroupInfo(-1, "G", Ids()));
    // Taking the texts also empties the recorder, so they are kept here for the checks that
    // follow. Negative ids are reported as asserts, not in the log.
    const Texts reported = asserts.take();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0], "stateId >= 0");
    EXPECT_NE(reported[1].find("groupId >= 0"), std::string::npos);
    EXPECT_NE(reported[1].find("groupId must be >= 0"), std::string::npos);
    // Six calls were refused; only group 5 and state 6 are stored.
    EXPECT_EQ(kernel()->GetNumStateInfos(), 2);
}

TEST_F(StateInfoBlockTest, GroupsAdoptStatesAddedBeforeAndAfter) {
    ASSERT_TRUE(m_block->addStateInfo(1, "", 1.0f, StateInfoBlock::TIME));
    ASSERT_TRUE(m_block->addStateInfo(2, "", 2.0f, StateInfoBlock::TIME));
    // State 3 does not exist yet. The group still lists it, and the state gets its parent id when
    // it is added later.
    ASSERT_TRUE(m_block->addGroupInfo(100, "", Ids{1, 2, 3}));
    EXPECT_EQ(kernel()->GetStateInfo(0)->m_parentID, 100);
    EXPECT_EQ(kernel()->GetStateInfo(1)->m_parentID, 100);
    EXPECT_EQ(m_block->groupStateIds(0), (Ids{1, 2, 3}));
    ASSERT_TRUE(m_block->addStateInfo(3, "", 3.0f, StateInfoBlock::TIME));
    // Kernel index 3: states 1 and 2, then group 100, come before it.
    EXPECT_EQ(kernel()->GetStateInfo(3)->m_parentID, 100);
    // State 3 is listed once, although it was named by the group and then added.
    EXPECT_EQ(m_block->groupStateIds(0), (Ids{1, 2, 3}));

    // The last group listing a state takes it over.
    ASSERT_TRUE(m_block->addGroupInfo(200, "", Ids{2}));
    EXPECT_EQ(m_block->groupStateIds(0), (Ids{1, 3}));
    EXPECT_EQ(m_block->groupStateIds(1), (Ids{2}));
}

TEST_F(StateInfoBlockTest, IndicesCountEachKindApart) {
    formatapitest::LogCapture log;
    ASSERT_TRUE(m_block->addStateInfo(1, "", 1.0f, StateInfoBlock::TIME));
    ASSERT_TRUE(m_block->addGroupInfo(100, "", Ids()));
    ASSERT_TRUE(m_block->addStateInfo(2, "", 2.0f, StateInfoBlock::FREQUENCY));
    ASSERT_TRUE(m_block->addStateInfo(4, "", 3.0f, StateInfoBlock::OTHER));
    // The kernel order is state 1, group 100, state 2, state 4. State index 1 skips the group and
    // gives id 2.
    EXPECT_EQ(m_block->stateId(1), 2);
    EXPECT_EQ(m_block->groupId(0), 100);
    EXPECT_EQ(m_block->stateIndex(2), 1u);
    // 100 is a group's id, so the state lookup finds nothing and returns the largest size_t,
    // without a log line.
    EXPECT_EQ(m_block->stateIndex(100), std::numeric_limits<size_t>::max());
    EXPECT_TRUE(log.take().empty());

    // Three states make 3 the first bad state index, even though the kernel list has a fourth
    // record there. Each of the four state getters returns a fallback and logs one line; the group
    // getters below stay silent.
    EXPECT_EQ(m_block->stateId(3), -1);
    EXPECT_EQ(m_block->stateName(3), qen::Str());
    EXPECT_EQ(m_block->stateReferenceValue(3), -1.0f);
    EXPECT_EQ(m_block->stateReferenceValueType(3), StateInfoBlock::OTHER);
    EXPECT_EQ(log.take(), Texts(4, "State info index 3 does not exist."));
    EXPECT_EQ(m_block->groupId(1), -1);
    EXPECT_EQ(m_block->groupName(1), qen::Str());
    EXPECT_TRUE(m_block->groupStateIds(1).empty());
    EXPECT_TRUE(log.take().empty());
}

TEST_F(StateInfoBlockTest, ValidityNeedsAState) {
    formatapitest::LogCapture log;
    EXPECT_FALSE(m_block->checkValidity());
    ASSERT_TRUE(m_block->addGroupInfo(1, "", Ids()));
    EXPECT_FALSE(m_block->checkValidity());
    // One line for the empty block and one for the block with only a group: a group does not count
    // as state information.
    EXPECT_EQ(log.take(), Texts(2, "No state information supplied to state info block."));
    ASSERT_TRUE(m_block->addStateInfo(2, "", 1.0f, StateInfoBlock::TIME));
    EXPECT_TRUE(m_block->checkValidity());
    EXPECT_TRUE(log.take().empty());
}

TEST_F(StateInfoBlockTest, TwoWrappersShareOneKernelBlock) {
    KWFxStateInfoBlock* shared = new KWFxStateInfoBlock(nullptr, 1);
    // This reference belongs to the test and keeps the kernel block readable after both wrappers
    // have let go.
    shared->AddRef();
    qen::PtrRef<StateInfoBlock> first(new StateInfoBlock(shared, 1));
    qen::PtrRef<StateInfoBlock> second(new StateInfoBlock(shared, 1));
    ASSERT_TRUE(first->addStateInfo(1, "", 1.0f, StateInfoBlock::TIME));
    EXPECT_EQ(second->stateCount(), 1u);
    // The kernel data go with the last wrapper only.
    first = nullptr;
    EXPECT_EQ(second->stateCount(), 1u);
    second = nullptr;
    // The last wrapper cleared the records but did not destroy the block: the count of 1 is the
    // test's own reference, released next.
    EXPECT_EQ(shared->GetNumStateInfos(), 0);
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release();
}

} // namespace
} // namespace state_info_block_test
