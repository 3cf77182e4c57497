/*
 * Exercises the public result block: the values it starts with, which type and mapping it accepts,
 * how an id gives it a name, its states with their values blocks, its attributes and its validity
 * check. Where the public calls cannot set something up, a test changes the kernel block behind
 * internal_kwfxBlock() and reads the effect back through the wrapper. Problems arrive on two
 * separate channels: LogCapture gathers logged messages, AssertRecorder the texts of failed
 * assertions. On both, take() returns what has gathered and empties the recorder, so the place of
 * each take() decides which calls an expectation covers.
 */
#include "AssertRecorder.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxResultBlock.h"
#include "qen/Undefined.h"
#include "qen/kwfx/ResultBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace result_block_test {
namespace {

using qen::PtrRef;
using qen::Str;
using qen::kwfx::Block;
using qen::kwfx::ResultBlock;

using Texts = std::vector<std::string>;
using Ids = std::vector<int>;

class ResultBlockTest : public ::testing::Test {
protected:
    // The returned object is dropped: the call is made for its effect, before a test body builds
    // its first block.
    void SetUp() override { formatapitest::instance(); }
};

TEST_F(ResultBlockTest, NewBlockDefaults) {
    PtrRef<ResultBlock> block(new ResultBlock(3, ResultBlock::VECTOR, ResultBlock::ELEMENT_MAPPING));
    EXPECT_EQ(block->blockType(), Block::RESULT);
    EXPECT_EQ(block->resultType(), ResultBlock::VECTOR);
    EXPECT_EQ(block->resultMapping(), ResultBlock::ELEMENT_MAPPING);
    EXPECT_EQ(block->strainType(), ResultBlock::STRAINTYPE_NONE);
    EXPECT_EQ(block->defaultDisplacementScaleFactor(), 1.0f);
    EXPECT_FALSE(block->relativeDisplacementResults());
    EXPECT_EQ(block->resultId(), -1);
    EXPECT_EQ(block->stateCount(), 0u);
    EXPECT_EQ(block->name(), Str());

    block->setStrainType(ResultBlock::STRAINTYPE_STANDARD);
    block->setDefaultDisplacementScaleFactor(2.5f);
    block->setRelativeDisplacementResults(true);
    EXPECT_EQ(block->strainType(), ResultBlock::STRAINTYPE_STANDARD);
    EXPECT_EQ(block->defaultDisplacementScaleFactor(), 2.5f);
    EXPECT_TRUE(block->relativeDisplacementResults());
}

TEST_F(ResultBlockTest, ConstructorChecksTypeAndMapping) {
    // The cast gets a value without an enumerator past the type check; it turns up as the 2 in the
    // expected messages.
    const ResultBlock::ResultMapping noMapping = static_cast<ResultBlock::ResultMapping>(2);
    // Messages are kept in two lists because type and mapping are converted twice, to the kernel's
    // values at construction and back again on reading, and both ways can log. The row with
    // noMapping has two messages for the first and one for the second.
    struct Row {
        ResultBlock::ResultType type;
        ResultBlock::ResultMapping mapping;
        Texts built; // logged by the constructor
        Texts read; // logged when the type and mapping are read back
        ResultBlock::ResultType storedType;
        ResultBlock::ResultMapping storedMapping;
    };
    // A displacement block accepts only node mapping: the first row asks for element mapping, gets
    // one message, and holds NODE_MAPPING from then on, so reading it back logs nothing.
    const std::vector<Row> rows = {
        {ResultBlock::DISPLACEMENT,
         ResultBlock::ELEMENT_MAPPING,
         {"Invalid result mapping type for displacements supplied (NODE_MAPPING required)."},
         {},
         ResultBlock::DISPLACEMENT,
         ResultBlock::NODE_MAPPING},
        {ResultBlock::DISPLACEMENT,
         ResultBlock::NODE_MAPPING,
         {},
         {},
         ResultBlock::DISPLACEMENT,
         ResultBlock::NODE_MAPPING},
        {ResultBlock::SCALAR,
         ResultBlock::ELEMENT_FACE_MAPPING,
         {},
         {},
         ResultBlock::SCALAR,
         ResultBlock::ELEMENT_FACE_MAPPING},
        {ResultBlock::TENSOR,
         ResultBlock::ELEMENT_NODE_MAPPING,
         {},
         {},
         ResultBlock::TENSOR,
         ResultBlock::ELEMENT_NODE_MAPPING},
        // 2 names no mapping: the conversion logs it too and stores kernel 99,
        // which has no public value either.
        {ResultBlock::SCALAR,
         noMapping,
         {"Invalid result mapping type 2 supplied.", "Invalid type id 2 given (KWFEMResultMappingType)."},
         {"Invalid type enum 99 given (KWFEMResultMappingType)."},
         ResultBlock::SCALAR,
         ResultBlock::NODE_MAPPING},
        // Kernel type 0 has no public value: it reads back as SCALAR.
        {ResultBlock::UNKNOWN_TYPE,
         ResultBlock::NODE_MAPPING,
         {"Invalid result type -1 supplied."},
         {"Invalid type enum 0 given (KWFEMResultType)."},
         ResultBlock::SCALAR,
         ResultBlock::NODE_MAPPING},
    };
    for (const Row& row : rows) {
        // Must exist before the block does, or the constructor's messages would be missed.
        formatapitest::LogCapture log;
        PtrRef<ResultBlock> block(new ResultBlock(1, row.type, row.mapping));
        // Taken before the getters run, so that the second take() holds only what reading back
        // logged.
        EXPECT_EQ(log.take(), row.built) << row.type << " " << row.mapping;
        EXPECT_EQ(block->resultType(), row.storedType);
        EXPECT_EQ(block->resultMapping(), row.storedMapping);
        EXPECT_EQ(log.take(), row.read) << row.type << " " << row.mapping;
    }
}

TEST_F(ResultBlockTest, ResultIdNamesABlankBlockOnly) {
    PtrRef<ResultBlock> vector(new ResultBlock(3, ResultBlock::VECTOR, ResultBlock::ELEMENT_MAPPING));
    vector->setResultId(7);
    EXPECT_EQ(vector->name(), Str("Vector result 7"));
    // With a name of its own the block keeps it: the next id, 8, is stored but no longer shows in
    // the name.
    vector->setName("Velocity");
    vector->setResultId(8);
    EXPECT_EQ(vector->name(), Str("Velocity"));
    EXPECT_EQ(vector->resultId(), 8);

    // Blank means empty or whitespace only, tabs and line ends included; the first word of the
    // made-up name follows the result type.
    const struct {
        ResultBlock::ResultType type;
        const char* blank;
        const char* name;
    } rows[] = {
        {ResultBlock::SCALAR, "  ", "Scalar result 2"},
        {ResultBlock::DISPLACEMENT, "\t\r\n", "Displacement result 2"},
        {ResultBlock::TENSOR, "", "Tensor result 2"},
    };
    for (const auto& row : rows) {
        PtrRef<ResultBlock> block(new ResultBlock(1, row.type, ResultBlock::NODE_MAPPING));
        // The blank name has to be set first, since the name is made up at the moment the id is
        // set.
        block->setName(row.blank);
        block->setResultId(2);
        EXPECT_EQ(block->name(), Str(row.name));
    }
    // The section id of the kernel identifier stays.
    auto* kernel = static_cast<KWFxResultBlock*>(vector->internal_kwfxBlock());
    // The kernel identifier is a pair whose first part is the public result id: (1, 5) becomes (9,
    // 5) after setResultId(9).
    kernel->SetResultID(KWIntCoord2D(1, 5));
    vector->setResultId(9);
    EXPECT_EQ(kernel->GetResultID(), KWIntCoord2D(9, 5));
}

TEST_F(ResultBlockTest, StatesHoldTheirResultValuesBlocks) {
    PtrRef<ResultBlock> block(new ResultBlock(1, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    EXPECT_TRUE(block->addResultValuesBlock(10, 1));
    EXPECT_TRUE(block->addResultValuesBlock(11, 2));
    // Repeating a pair succeeds but adds nothing: state 1 still lists 10 once and the count stays
    // at 2.
    EXPECT_TRUE(block->addResultValuesBlock(10, 1));
    ASSERT_EQ(block->stateCount(), 2u);
    EXPECT_EQ(block->stateId(0), 1);
    EXPECT_EQ(block->stateId(1), 2);
    // Lookups that find nothing do not fail: an index past the end gives id -1 or an empty list,
    // an unknown id gives UNDEFINED_SIZE_T.
    EXPECT_EQ(block->stateId(2), -1);
    EXPECT_EQ(block->resultValuesBlocks(0), Ids{10});
    EXPECT_EQ(block->stateIndex(2), 1u);
    EXPECT_EQ(block->stateIndex(5), qen::UNDEFINED_SIZE_T);
    EXPECT_EQ(block->stateIndex(-1), qen::UNDEFINED_SIZE_T);
    EXPECT_TRUE(block->resultValuesBlocks(2).empty());

    EXPECT_TRUE(block->addResultValuesBlock(5, 3));
    // Setting replaces where adding appends: state 3, at index 2, held 5 and now holds 20, 21 and
    // 22 only.
    EXPECT_TRUE(block->setResultValuesBlocks({20, 21, 22}, 3));
    EXPECT_EQ(block->resultValuesBlocks(2), (Ids{20, 21, 22}));
    // Without a state id the list lands at index 0, the state with id 1, and no fourth state
    // appears.
    EXPECT_TRUE(block->setResultValuesBlocks({30}));
    EXPECT_EQ(block->resultValuesBlocks(0), Ids{30});
    EXPECT_EQ(block->stateCount(), 3u);

    AssertRecorder asserts;
    EXPECT_FALSE(block->setResultValuesBlocks({}, 1));
    EXPECT_FALSE(block->setResultValuesBlocks({1}, -1));
    EXPECT_FALSE(block->addResultValuesBlock(-1, 1));
    EXPECT_FALSE(block->addResultValuesBlock(1, -2));
    // One text for each refused call, in call order; the states are then compared with what they
    // held before.
    EXPECT_EQ(asserts.take(), (Texts{"!resultValuesBlockIds.empty() && blockCount > 0", "stateId >= 0",
                                     "resultValuesBlockId >= 0", "stateId >= 0"}));
    EXPECT_EQ(block->stateCount(), 3u);
    EXPECT_EQ(block->resultValuesBlocks(0), Ids{30});
}

TEST_F(ResultBlockTest, ASingleStateReadWithIdMinusOneAnswersEveryState) {
    PtrRef<ResultBlock> block(new ResultBlock(1, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    auto* kernel = static_cast<KWFxResultBlock*>(block->internal_kwfxBlock());
    KWFxResultBlockState* state = new KWFxResultBlockState;
    // No id is given to this state, and stateId() reads it as -1 below.
    state->m_blockIDs.Add(4);
    ASSERT_TRUE(kernel->AddState(state));
    // State 3 does not exist, yet none is created: the lone state takes the block, so its list
    // grows from 4 to 4 and 6.
    EXPECT_TRUE(block->addResultValuesBlock(6, 3));
    EXPECT_EQ(block->stateCount(), 1u);
    EXPECT_EQ(block->resultValuesBlocks(0), (Ids{4, 6}));
    // Only the lookup by position sees it as state -1.
    EXPECT_EQ(block->stateIndex(3), qen::UNDEFINED_SIZE_T);
    EXPECT_EQ(block->stateId(0), -1);
}

TEST_F(ResultBlockTest, AttributesKeepTheirFirstValueInNameOrder) {
    PtrRef<ResultBlock> block(new ResultBlock(1, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    block->addAttribute("b", "1");
    block->addAttribute("a", "2");
    // The second value for b is dropped without replacing the first, and the names come back
    // sorted, not in the order added.
    block->addAttribute("b", "3");
    EXPECT_EQ(block->attribute("b"), Str("1"));
    EXPECT_EQ(block->attribute("c"), Str());
    EXPECT_EQ(block->attributeNames(), (std::vector<Str>{"a", "b"}));
}

TEST_F(ResultBlockTest, ValidityNeedsStatesAndAResultId) {
    formatapitest::LogCapture log;
    PtrRef<ResultBlock> block(new ResultBlock(0, ResultBlock::SCALAR, ResultBlock::NODE_MAPPING));
    // 0 is a proper id, so the missing states are the only thing left to report.
    block->setResultId(0);
    EXPECT_FALSE(block->checkValidity());
    EXPECT_EQ(log.take(), Texts{"No states defined on result block (block id 0)."});
    ASSERT_TRUE(block->addResultValuesBlock(1));
    EXPECT_TRUE(block->checkValidity());
    // The state added above stays, which leaves the id as the sole reason for the refusal.
    block->setResultId(-1);
    EXPECT_FALSE(block->checkValidity());
    EXPECT_EQ(log.take(), Texts{"No result id defined for result block (block id 0)."});
    // Only -1 counts as missing.
    block->setResultId(-2);
    EXPECT_TRUE(block->checkValidity());
    EXPECT_TRUE(log.take().empty());
}

} // namespace
} // namespace result_block_test
