/*
 * Checks how the geometry block wrapper fills its kernel block with parts, state by state, and
 * what it refuses. Tests add or set element block ids through the wrapper, then compare the
 * wrapper's getters and, for part ids, the kernel's own state records. Failed checks arrive in
 * AssertRecorder and logged messages in LogCapture. Each take() hands over and empties what was
 * gathered, so an expected list covers only the calls since the previous take().
 */
#include "AssertRecorder.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxGeometryBlock.h"
#include "qen/Undefined.h"
#include "qen/kwfx/GeometryBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace geometry_block_test {
namespace {

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::GeometryBlock;

using Texts = std::vector<std::string>;
using Ids = std::vector<int>;

// The block is a member initialiser, so it is made before SetUp runs, and each test starts with a
// fresh one that has no states.
class GeometryBlockTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    // The part ids of a geometry of a state, as the kernel holds them.
    static Ids partIds(const GeometryBlock& block, int geometryIndex, int stateIndex) {
        // The cast holds because a GeometryBlock wraps a KWFxGeometryBlock. The state must already
        // exist, since its record is used without a null check.
        const KWFxGeometryBlockState* state =
            static_cast<KWFxGeometryBlock*>(block.internal_kwfxBlock())->GetStateByIndex(stateIndex);
        Ids ids;
        for (int i = 0; i < state->GetNumParts(geometryIndex); ++i)
            ids.push_back(state->GetPartByIndex(geometryIndex, i).m_partID);
        return ids;
    }

    PtrRef<GeometryBlock> m_block = new GeometryBlock(1);
};

TEST_F(GeometryBlockTest, PartsAreAddedPerStateId) {
    EXPECT_EQ(m_block->blockId(), 1);
    EXPECT_EQ(m_block->blockType(), Block::GEOMETRY);
    EXPECT_EQ(m_block->geometryCountPerState(), 1u);
    EXPECT_EQ(m_block->stateCount(), 0u);

    formatapitest::LogCapture log;
    // The first add makes the state record: the count goes from 0 to 1 without a separate call.
    // The arguments are geometry index, element block id and part id.
    EXPECT_TRUE(m_block->addElementBlock(0, 5, 3));
    EXPECT_EQ(m_block->stateCount(), 1u);
    EXPECT_EQ(m_block->partCount(0, 0), 1u);
    EXPECT_EQ(m_block->elementBlockIds(0, 0), Ids{5});
    // The kernel's lookup would hand back state 1's record for state 2.
    EXPECT_TRUE(m_block->addElementBlockForState(0, 6, 2, 3));
    EXPECT_EQ(m_block->stateCount(), 2u);
    EXPECT_EQ(m_block->elementBlockIds(0, 1), Ids{6});
    EXPECT_TRUE(log.take().empty());

    // Duplicates are reported and kept; negative part ids become -1 silently.
    EXPECT_TRUE(m_block->addElementBlock(0, 5, 4));
    // Block 7 is new, but part id 3 came with the first add, so this call gives the part id
    // message. The call before it repeated block 5 with the new part id 4 and gave the block id
    // message.
    EXPECT_TRUE(m_block->addElementBlock(0, 7, 3));
    EXPECT_TRUE(m_block->addElementBlock(0, 8, -7));
    EXPECT_EQ(log.take(),
              (Texts{"Found existing part with same block id (5).", "Found existing part with same part id (3)."}));
    EXPECT_EQ(m_block->elementBlockIds(0, 0), (Ids{5, 5, 7, 8}));
    EXPECT_EQ(partIds(*m_block, 0, 0), (Ids{3, 4, 3, -1}));
}

TEST_F(GeometryBlockTest, SetReplacesTheGeometryOfTheState) {
    formatapitest::LogCapture log;
    // An empty part id list is allowed and gives each part the id -1.
    ASSERT_TRUE(m_block->setElementBlocks(0, Ids{1, 2, 3}, Ids()));
    EXPECT_EQ(partIds(*m_block, 0, 0), (Ids{-1, -1, -1}));
    // Both parts have id 4. The pair is reported once from each side, as 0 and 1 and then as 1 and
    // 0, and the list is still taken.
    ASSERT_TRUE(m_block->setElementBlocks(0, Ids{4, 5}, Ids{4, 4}));
    EXPECT_EQ(m_block->elementBlockIds(0, 0), (Ids{4, 5}));
    // Here -1 passes without a message, while -7 at index 1 is logged and stored as given.
    // addElementBlock differs: it stores -1 for -7.
    EXPECT_TRUE(m_block->setElementBlocks(0, Ids{6, 7}, Ids{-1, -7}));
    EXPECT_EQ(partIds(*m_block, 0, 0), (Ids{-1, -7}));
    EXPECT_EQ(log.take(), (Texts{"Non unique part id detected (id 4 at idx 0 and idx 1) (state id 1).",
                                 "Non unique part id detected (id 4 at idx 1 and idx 0) (state id 1).",
                                 "Negative part id supplied for part at index 1. (state id 1)."}));

    // A negative block id refuses the list; a new state record stays.
    EXPECT_FALSE(m_block->setElementBlocks(0, Ids{3, -1}, Ids()));
    EXPECT_FALSE(m_block->setElementBlocksForState(0, Ids{3, -1}, 9, Ids()));
    EXPECT_EQ(log.take(), (Texts{"Invalid block id (-1) specified for part at index 1. (state id 1).",
                                 "Invalid block id (-1) specified for part at index 1. (state id 9)."}));
    EXPECT_EQ(m_block->elementBlockIds(0, 0), (Ids{6, 7}));
    EXPECT_EQ(m_block->stateCount(), 2u);
    // State 9 was new, so its record sits at index 1 with no parts. A count of 0, not
    // UNDEFINED_SIZE_T, shows that the record exists.
    EXPECT_EQ(m_block->partCount(0, 1), 0u);

    // Part ids are never read past their end.
    EXPECT_FALSE(m_block->setElementBlocks(0, Ids{1, 2, 3}, Ids{1}));
    EXPECT_EQ(log.take(), Texts{"Given part id count 1 is smaller than the element block id count 3. (state id 1)"});
    EXPECT_EQ(m_block->elementBlockIds(0, 0), (Ids{6, 7}));
}

TEST_F(GeometryBlockTest, StatesMustAgreeOnTheirParts) {
    formatapitest::LogCapture log;
    EXPECT_FALSE(m_block->checkValidity());
    EXPECT_EQ(log.take(), Texts{"No states defined in geometry block, at least one state definition is required."});

    struct Row {
        Ids first;
        Ids second;
        std::string message;
    };
    const std::vector<Row> rows = {
        {{1, 2}, {1}, "Part count error: state id 2 defines 1 parts, whereas previous states defined 2 parts."},
        {{1, 2},
         {1, 3},
         "Part id error: state id 2 defines part id 3 for part at index 1, whereas previous states defined part "
         "id 2."},
        {{-1, -1}, {-1, -1}, ""},
    };
    for (const Row& row : rows) {
        // Each row needs its own block, or the states of the row before would join the comparison.
        // Parts go into geometry 1 and geometry 0 stays empty in both states, so the check has to
        // look past the first geometry.
        PtrRef<GeometryBlock> block(new GeometryBlock(2));
        ASSERT_TRUE(block->setElementBlocksForState(1, Ids(row.first.size(), 10), 1, row.first));
        // Block ids may differ between states.
        ASSERT_TRUE(block->setElementBlocksForState(1, Ids(row.second.size(), 20), 2, row.second));
        EXPECT_EQ(block->checkValidity(), row.message.empty());
        // This also covers the two set calls, so the row with -1 twice shows that repeated -1 ids
        // are not reported as duplicates.
        EXPECT_EQ(log.take(), row.message.empty() ? Texts() : Texts{row.message});
    }
}

TEST_F(GeometryBlockTest, IndicesOutOfRangeAreReportedAndTouchNothing) {
    AssertRecorder asserts;
    formatapitest::LogCapture log;
    ASSERT_TRUE(m_block->addElementBlock(0, 1, -1));
    EXPECT_FALSE(m_block->addElementBlock(1, 2, -1));
    EXPECT_FALSE(m_block->setElementBlocksForState(1, Ids{2}, 4, Ids()));
    EXPECT_EQ(m_block->partCount(1, 0), qen::UNDEFINED_SIZE_T);
    EXPECT_TRUE(m_block->elementBlockIds(1, 0).empty());
    // One entry for each of the four calls above with geometry index 1, where 0 is the only valid
    // index.
    EXPECT_EQ(asserts.take(), Texts(4, "ASSERT:  (geometryIndex < geometryCountPerState()) 'Invalid geometry index: 1. "
                                       "This geometry block has 1 geometry(ies).'"));
    // State id 4 left no record, so the geometry index is checked before a state is made. A
    // negative block id in setElementBlocksForState is found only after that.
    EXPECT_EQ(m_block->stateCount(), 1u);

    EXPECT_EQ(m_block->partCount(0, 5), qen::UNDEFINED_SIZE_T);
    EXPECT_TRUE(m_block->elementBlockIds(0, 5).empty());
    EXPECT_EQ(log.take(), Texts(2, "State index 5 not found in this geometry block"));

    // Reported, and refused: the parts stay as they were.
    EXPECT_FALSE(m_block->addElementBlockForState(0, -4, 2, -1));
    EXPECT_FALSE(m_block->addElementBlockForState(0, 4, -2, -1));
    EXPECT_FALSE(m_block->setElementBlocks(0, Ids(), Ids()));
    EXPECT_FALSE(m_block->setElementBlocksForState(0, Ids{3}, -2, Ids()));
    EXPECT_EQ(m_block->stateCount(), 1u);
    EXPECT_EQ(m_block->elementBlockIds(0, 0), Ids{1});
    EXPECT_EQ(asserts.take(), (Texts{"ASSERT:  (elementBlockId >= 0) 'elementBlockId cannot be negative.'",
                                     "ASSERT:  (stateId >= 0) 'stateId cannot be negative.'",
                                     "ASSERT:  (!elementBlockIds.empty()) 'elementBlockIds cannot be empty.'",
                                     "ASSERT:  (stateId >= 0) 'stateId cannot be negative.'"}));
    EXPECT_TRUE(log.take().empty());
}

TEST_F(GeometryBlockTest, GeometryCountsTheKernelCannotHoldAreRefused) {
    AssertRecorder asserts;
    formatapitest::LogCapture log;
    PtrRef<GeometryBlock> none(new GeometryBlock(0));
    EXPECT_EQ(asserts.take(), Texts{"ASSERT:  (geometryCountPerState > 0) 'geometryCountPerState cannot be 0'"});
    EXPECT_EQ(none->geometryCountPerState(), 0u);
    EXPECT_TRUE(log.take().empty());

    // Not wrapped to a small or negative count.
    PtrRef<GeometryBlock> huge(new GeometryBlock(size_t(1) << 32));
    // 4294967296 is 2^32, which would become 0 if cut to 32 bits, so the count has to be checked
    // before it is narrowed.
    EXPECT_EQ(log.take(),
              Texts{"Geometry count per state 4294967296 exceeds the largest count a geometry block can hold."});
    EXPECT_EQ(huge->geometryCountPerState(), 0u);
    // Refused, logged, not a failed check: the making was refused already.
    EXPECT_FALSE(huge->addElementBlock(0, 1, -1));
    EXPECT_EQ(huge->stateCount(), 0u);
    EXPECT_EQ(asserts.take(), Texts());
    // The message names the requested count although geometryCountPerState() gives 0, so the block
    // remembers what it was asked for.
    EXPECT_EQ(log.take(), Texts{"Geometry index 0 refused: this geometry block was made for 4294967296 geometries per "
                                "state, more than it can hold, and holds none."});

    // A wrapper without a kernel block stays usable.
    PtrRef<GeometryBlock> unwrapped(new GeometryBlock(nullptr, 4));
    EXPECT_EQ(asserts.take(), Texts{"block"});
    EXPECT_EQ(unwrapped->blockType(), Block::GEOMETRY);
    EXPECT_EQ(unwrapped->stateCount(), 0u);
}

} // namespace
} // namespace geometry_block_test
