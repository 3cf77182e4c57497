/*
 * Exercises a block that groups values blocks by state, and a values block that carries one matrix
 * and the id of its target block. Tests go through the public setters and getters, and reach the
 * kernel object through internal_kwfxBlock() to create states the setters refuse or to inspect raw
 * storage. Refused calls are checked by return value and by the failed-check text held in
 * AssertRecorder, while checkValidity() messages come from LogCapture. Both take() calls empty
 * what they return, so each expectation covers only what happened since the previous take.
 */
#include "AssertRecorder.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxTransformationBlocks.h"
#include "qen/Undefined.h"
#include "qen/Vec3d.h"
#include "qen/kwfx/TransformationResultBlock.h"
#include "qen/kwfx/TransformationResultValuesBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace transformation_result_block_test {
namespace {

using qen::Mat4d;
using qen::PtrRef;
using qen::Str;
using qen::kwfx::Block;
using qen::kwfx::TransformationResultBlock;
using qen::kwfx::TransformationResultValuesBlock;

using Texts = std::vector<std::string>;
using Ids = std::vector<int>;

class TransformationResultBlockTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }
};

// The default name is built once from the constructor's id, 4. Changing the result id to 9 does
// not rebuild it; only setName() does.
TEST_F(TransformationResultBlockTest, NameIsFixedAtConstruction) {
    PtrRef<TransformationResultBlock> block(new TransformationResultBlock(4));
    EXPECT_EQ(block->blockType(), Block::TRANSFORMATIONRESULT);
    EXPECT_EQ(block->name(), Str("Transformation result 4"));
    EXPECT_EQ(block->resultId(), -1);
    block->setResultId(9);
    EXPECT_EQ(block->resultId(), 9);
    EXPECT_EQ(block->name(), Str("Transformation result 4"));
    block->setName("Rigid bodies");
    EXPECT_EQ(block->name(), Str("Rigid bodies"));
}

TEST_F(TransformationResultBlockTest, StatesHoldTheirValuesBlocks) {
    PtrRef<TransformationResultBlock> block(new TransformationResultBlock(1));
    EXPECT_TRUE(block->addTransformationResultValuesBlock(20, 1));
    // Adding an id the state already holds succeeds without storing it twice, so the list stays at
    // one entry.
    EXPECT_TRUE(block->addTransformationResultValuesBlock(20, 1));
    EXPECT_EQ(block->transformationResultValuesBlocks(0), Ids{20});
    EXPECT_EQ(block->transformationResultValuesBlockCount(0), 1);
    // Only index 0 exists here. A bad index gives -1 rather than 0, which keeps it distinct from a
    // state with no blocks.
    EXPECT_EQ(block->transformationResultValuesBlockCount(1), -1);
    EXPECT_TRUE(block->transformationResultValuesBlocks(1).empty());
    EXPECT_EQ(block->stateId(1), -1);

    // Setting ids for an unknown state id creates that state, and a second call replaces the list
    // instead of extending it: {30, 31} becomes {32}.
    EXPECT_TRUE(block->setTransformationResultValuesBlocks({30, 31}, 2));
    EXPECT_TRUE(block->setTransformationResultValuesBlocks({32}, 2));
    EXPECT_EQ(block->transformationResultValuesBlocks(1), Ids{32});
    // Without a state id the call lands on state 1 at index 0, replacing 20 and leaving the count
    // at two.
    EXPECT_TRUE(block->setTransformationResultValuesBlocks({33, 34}));
    EXPECT_EQ(block->transformationResultValuesBlocks(0), (Ids{33, 34}));
    EXPECT_EQ(block->stateCount(), 2u);
    EXPECT_EQ(block->stateIndex(2), 1u);
    EXPECT_EQ(block->stateIndex(7), qen::UNDEFINED_SIZE_T);

    // A negative state id is searched like any other: states read from a
    // file may carry one.
    auto* kernel = static_cast<KWFxTransformationResultsBlock*>(block->internal_kwfxBlock());
    // The public setters refuse negative state ids, so the state is added in the kernel. Its id is
    // left at the default, which the search for -1 finds at index 2.
    ASSERT_TRUE(kernel->AddState(new KWFxResultBlockState));
    EXPECT_EQ(block->stateIndex(-1), 2u);

    AssertRecorder asserts;
    // The texts must appear in call order, and the count of three afterwards shows that no refused
    // call left a state behind.
    EXPECT_FALSE(block->setTransformationResultValuesBlocks({}, 1));
    EXPECT_FALSE(block->setTransformationResultValuesBlocks({1}, -1));
    EXPECT_FALSE(block->addTransformationResultValuesBlock(-1, 1));
    EXPECT_FALSE(block->addTransformationResultValuesBlock(1, -1));
    EXPECT_EQ(asserts.take(), (Texts{"!transformationResultValuesBlockIds.empty() && numBlocks > 0", "stateId >= 0",
                                     "transformationResultValuesBlockId >= 0", "stateId >= 0"}));
    EXPECT_EQ(block->stateCount(), 3u);
}

TEST_F(TransformationResultBlockTest, ValidityNeedsStatesAndAResultId) {
    formatapitest::LogCapture log;
    PtrRef<TransformationResultBlock> block(new TransformationResultBlock(2));
    // The result id is unset too, but only the missing states are logged: this check stops at its
    // first failure.
    EXPECT_FALSE(block->checkValidity());
    EXPECT_EQ(log.take(), Texts{"No states defined on transformation result block (block id 2)."});
    ASSERT_TRUE(block->addTransformationResultValuesBlock(20, 1));
    EXPECT_FALSE(block->checkValidity());
    EXPECT_EQ(log.take(), Texts{"No result id defined for transformation result block (block id 2)."});
    // Zero is a usable result id; only the initial -1 counted as undefined.
    block->setResultId(0);
    EXPECT_TRUE(block->checkValidity());
    EXPECT_TRUE(log.take().empty());
}

TEST_F(TransformationResultBlockTest, MatrixKeepsItsTranslationWhereTheKernelDoes) {
    PtrRef<TransformationResultValuesBlock> block(new TransformationResultValuesBlock(1));
    EXPECT_EQ(block->blockType(), Block::TRANSFORMATIONRESULTVALUES);
    EXPECT_TRUE(block->matrix().isIdentity());

    // A rotation about z has opposite signs at (0, 1) and (1, 0), so a mix-up of rows and columns
    // would fail the comparisons below.
    Mat4d matrix = Mat4d::fromRotation(qen::Vec3d(0, 0, 1), 0.5);
    matrix.setRowCol(0, 3, 1);
    matrix.setRowCol(1, 3, 2);
    matrix.setRowCol(2, 3, 3);
    block->setMatrix(matrix);
    EXPECT_EQ(block->matrix(), matrix);

    // The kernel keeps the translation in values 12 to 14, and the archive's
    // first row (values 0, 4, 8, 12) is the public first row.
    const KWMatrix4& kernel =
        static_cast<KWFxTransformationResultValuesBlock*>(block->internal_kwfxBlock())->GetMatrix();
    // The kernel's first index is the public column: kernel[3][0] is value 3 * 4 + 0 = 12, which
    // is matrix(0, 3).
    EXPECT_EQ(kernel[3][0], 1);
    EXPECT_EQ(kernel[3][1], 2);
    EXPECT_EQ(kernel[3][2], 3);
    EXPECT_EQ(kernel[3][3], 1);
    EXPECT_EQ(kernel[1][0], matrix(0, 1));
    EXPECT_EQ(kernel[0][1], matrix(1, 0));
}

TEST_F(TransformationResultBlockTest, TargetIsAnElementBlock) {
    formatapitest::LogCapture log;
    AssertRecorder asserts;
    PtrRef<TransformationResultValuesBlock> block(new TransformationResultValuesBlock(5));
    // Unlike the result block, this check reports both problems in one pass.
    EXPECT_FALSE(block->checkValidity());
    EXPECT_EQ(log.take(),
              (Texts{"Target block id for mapping not set on transformation result values block (block id 5).",
                     "Invalid target block type set on transformation result values block (block id 5), must be "
                     "_ELEMENTS or NODES."}));

    // Never set: the unset type comes back as ILLEGAL.
    Block::BlockType type = Block::NODES;
    EXPECT_EQ(block->mapToBlockId(&type), -1);
    EXPECT_EQ(type, Block::ILLEGAL);
    EXPECT_EQ(asserts.take(), Texts{"(Block::ELEMENTS == iBlockType) || (Block::NODES == iBlockType)"});

    EXPECT_FALSE(block->setMapToBlockId(3, Block::NODES));
    EXPECT_FALSE(block->setMapToBlockId(-3, Block::ELEMENTS));
    // The null pointer trips the third check, "blockType", yet the id is still returned. It is -1
    // because both setter calls above were refused.
    EXPECT_EQ(block->mapToBlockId(nullptr), -1);
    EXPECT_EQ(asserts.take(), (Texts{"(blockType == Block::ELEMENTS)", "blockId >= 0", "blockType"}));

    EXPECT_TRUE(block->setMapToBlockId(3, Block::ELEMENTS));
    EXPECT_EQ(block->mapToBlockId(&type), 3);
    EXPECT_EQ(type, Block::ELEMENTS);
    EXPECT_TRUE(block->checkValidity());
    EXPECT_TRUE(asserts.take().empty());
    EXPECT_TRUE(log.take().empty());

    // A block read from a file may target nodes: no failed check.
    static_cast<KWFxTransformationResultValuesBlock*>(block->internal_kwfxBlock())->SetMapToBlockType(KWFX_BLOCK_NODES);
    // setMapToBlockId() accepts only ELEMENTS, so the kernel setter is the way to get NODES here.
    // It changes the type alone, and id 3 from the earlier call remains.
    EXPECT_TRUE(block->checkValidity());
    EXPECT_EQ(block->mapToBlockId(&type), 3);
    EXPECT_EQ(type, Block::NODES);
    EXPECT_EQ(asserts.take(), Texts{});
}

} // namespace
} // namespace transformation_result_block_test
