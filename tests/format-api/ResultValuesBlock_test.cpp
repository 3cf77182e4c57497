/*
 * Exercises the block that carries the numbers of a result: scalars, vectors of 3 or tensors of 6
 * floats, with or without an item id for each. Values get in either all at once through
 * setResultValues, which makes its own room, or one by one after allocateResultValues has set how
 * many fit. Whether ids are used is fixed at construction, and calls that disagree with it are
 * refused. Refused calls return false and leave an assertion text in AssertRecorder, while
 * LogCapture holds logged messages; the tests check both, and that the values kept before are
 * still there.
 */
#include "AssertRecorder.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxResultValuesBlock.h"
#include "qen/kwfx/ResultValuesBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace result_values_block_test {
namespace {

using qen::PtrRef;
using qen::kwfx::Block;
using qen::kwfx::ResultValuesBlock;

using Texts = std::vector<std::string>;
using Floats = std::vector<float>;
using Ids = std::vector<int>;

// Holds when an id is passed exactly if the block keeps ids. It is compared with the recorded text
// character by character, so it has to change together with the asserted expression.
const char* const kItemIdCheck = "((mapToItemId >= 0) && m_mapToItemIds) || ((mapToItemId < 0) && !m_mapToItemIds)";

class ResultValuesBlockTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }

    // The raw pointer turns into a PtrRef on return, so callers hold the block by reference and
    // delete nothing.
    static PtrRef<ResultValuesBlock> block(ResultValuesBlock::ResultValueDimension dimension, bool withIds) {
        return new ResultValuesBlock(1, dimension, withIds);
    }
};

TEST_F(ResultValuesBlockTest, DimensionOutsideTheEnumerationIsScalar) {
    formatapitest::LogCapture log;
    PtrRef<ResultValuesBlock> values(
        new ResultValuesBlock(1, static_cast<ResultValuesBlock::ResultValueDimension>(2), false));
    // A bad dimension does not stop construction: it costs one message, and the block goes on as a
    // scalar one.
    EXPECT_EQ(log.take(), Texts{"Invalid dimension supplied."});
    EXPECT_EQ(values->dimension(), ResultValuesBlock::SCALAR1D);
    EXPECT_EQ(values->blockType(), Block::RESULTVALUES);
    EXPECT_EQ(values->mapToBlockId(), -1);

    // A kernel dimension without public value (only read from a file).
    AssertRecorder asserts;
    // Set directly on the kernel block, past the conversion in the public constructor. 4 then
    // reads back as TENSOR6D, while the values come back empty.
    static_cast<KWFxResultValuesBlock*>(values->internal_kwfxBlock())->SetDimension(4);
    EXPECT_EQ(values->dimension(), ResultValuesBlock::TENSOR6D);
    EXPECT_TRUE(values->resultValues().empty());
    // The count constructor: two copies of the same text, recorded by the two reads above.
    EXPECT_EQ(asserts.take(), Texts(2, "numDimensions == 1 || numDimensions == 3 || numDimensions == 6"));
    EXPECT_EQ(log.take(), Texts{"Dimension mismatch, requested scalars, but could not find any"});
}

// Each dimension, with and without ids, filled at once and value by value.
TEST_F(ResultValuesBlockTest, ValuesOfEveryDimensionWithAndWithoutIds) {
    // Values are flat, component after component, with one id for each item rather than each
    // float: for vectors, 1 to 6 with ids 9 and 8 means 9 has (1, 2, 3) and 8 has (4, 5, 6).
    struct Row {
        ResultValuesBlock::ResultValueDimension dimension;
        bool withIds;
        Floats values;
        Ids ids;
    };
    const std::vector<Row> rows = {
        {ResultValuesBlock::SCALAR1D, false, {1.5f, 2.5f, 3.5f}, {}},
        {ResultValuesBlock::SCALAR1D, true, {1.5f, 2.5f}, {7, 3}},
        {ResultValuesBlock::VECTOR3D, false, {1, 2, 3, 4, 5, 6}, {}},
        {ResultValuesBlock::VECTOR3D, true, {1, 2, 3, 4, 5, 6}, {9, 8}},
        {ResultValuesBlock::TENSOR6D, false, {1, 2, 3, 4, 5, 6}, {}},
        {ResultValuesBlock::TENSOR6D, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {5, 6}},
    };
    for (const Row& row : rows) {
        PtrRef<ResultValuesBlock> values = block(row.dimension, row.withIds);
        // False even for rows with ids: the id list only comes with the room for values.
        EXPECT_FALSE(values->hasMapToItemIds());
        ASSERT_TRUE(values->setResultValues(row.values, row.ids)) << row.dimension << row.withIds;
        EXPECT_EQ(values->resultValues(), row.values);
        EXPECT_EQ(values->mapToItemIds(), row.ids);
        EXPECT_EQ(values->hasMapToItemIds(), row.withIds);
        EXPECT_EQ(values->dimension(), row.dimension);
    }

    PtrRef<ResultValuesBlock> vectors = block(ResultValuesBlock::VECTOR3D, false);
    EXPECT_FALSE(vectors->addResultValue3d(1, 2, 3)); // no room yet
    // Room is counted in items, not floats: 2 vectors take six floats, and the third add below is
    // refused.
    ASSERT_TRUE(vectors->allocateResultValues(2));
    EXPECT_TRUE(vectors->addResultValue3d(1, 2, 3));
    EXPECT_TRUE(vectors->addResultValue3d(4, 5, 6));
    EXPECT_FALSE(vectors->addResultValue3d(7, 8, 9));
    EXPECT_EQ(vectors->resultValues(), (Floats{1, 2, 3, 4, 5, 6}));

    PtrRef<ResultValuesBlock> withIds = block(ResultValuesBlock::VECTOR3D, true);
    ASSERT_TRUE(withIds->allocateResultValues(4));
    // The ids are given in rising order and must come back in the order of the calls.
    for (int id = 7; id <= 10; ++id) EXPECT_TRUE(withIds->addResultValue3d(0, 0, float(id), id));
    EXPECT_EQ(withIds->mapToItemIds(), (Ids{7, 8, 9, 10}));

    PtrRef<ResultValuesBlock> scalars = block(ResultValuesBlock::SCALAR1D, true);
    ASSERT_TRUE(scalars->allocateResultValues(1));
    EXPECT_TRUE(scalars->addResultValue1d(0.5f, 3));
    // The only place is taken, so this is refused and the first value stays as it was.
    EXPECT_FALSE(scalars->addResultValue1d(0.5f, 4));
    EXPECT_EQ(scalars->resultValues(), Floats{0.5f});
    // A new allocation starts the values over.
    ASSERT_TRUE(scalars->allocateResultValues(2));
    // Reading gives the values added so far, not the room allocated: there is room for 2 here, but
    // nothing is in it yet.
    EXPECT_TRUE(scalars->resultValues().empty());
    EXPECT_TRUE(scalars->mapToItemIds().empty());
}

TEST_F(ResultValuesBlockTest, SetValuesWritesFromTheStartAndKeepsTheRest) {
    PtrRef<ResultValuesBlock> values = block(ResultValuesBlock::SCALAR1D, false);
    ASSERT_TRUE(values->setResultValues({1, 2, 3, 4}));
    // A shorter list does not cut the block down: 9 and 8 replace 1 and 2, while 3 and 4 stay.
    ASSERT_TRUE(values->setResultValues({9, 8}));
    EXPECT_EQ(values->resultValues(), (Floats{9, 8, 3, 4}));
}

TEST_F(ResultValuesBlockTest, IdPresenceMustMatchTheBlock) {
    formatapitest::LogCapture log;
    AssertRecorder asserts;
    PtrRef<ResultValuesBlock> withIds = block(ResultValuesBlock::SCALAR1D, true);
    EXPECT_FALSE(withIds->hasMapToItemIds());
    EXPECT_TRUE(withIds->mapToItemIds().empty());
    // Asking for ids before any allocation is answered with an empty list and a message, not with
    // an assertion.
    EXPECT_EQ(log.take(), Texts{"Requested item ids of a result value block, but no IDs were available."});
    ASSERT_TRUE(withIds->allocateResultValues(3));
    EXPECT_TRUE(withIds->hasMapToItemIds());

    PtrRef<ResultValuesBlock> withoutIds = block(ResultValuesBlock::SCALAR1D, false);
    ASSERT_TRUE(withoutIds->allocateResultValues(3));
    // An id left out counts as negative, which a block with ids refuses; the next line is the
    // reverse case.
    EXPECT_FALSE(withIds->addResultValue1d(1.5f));
    EXPECT_FALSE(withoutIds->addResultValue1d(1.5f, 4));
    EXPECT_EQ(asserts.take(), Texts(2, kItemIdCheck));

    // The same mismatch on the call that fills at once is caught by checks of its own, with
    // different texts.
    EXPECT_FALSE(withIds->setResultValues({1}));
    EXPECT_FALSE(withoutIds->setResultValues({1}, {2}));
    EXPECT_EQ(asserts.take(), (Texts{"ASSERT:  'ResultValuesBlock configured to use mapToItemIds, but no IDs provided'",
                                     "ASSERT:  'ResultValuesBlock configured to not use mapToItemIds, but IDs are "
                                     "provided'"}));
    // Both blocks have room for three values, so empty lists show that none of the refused calls
    // wrote anything.
    EXPECT_TRUE(withIds->resultValues().empty());
    EXPECT_TRUE(withoutIds->resultValues().empty());
}

TEST_F(ResultValuesBlockTest, WrongDimensionAndCountsAreReported) {
    formatapitest::LogCapture log;
    AssertRecorder asserts;
    PtrRef<ResultValuesBlock> vectors = block(ResultValuesBlock::VECTOR3D, false);
    // Room is made first, so that the refusal can only come from the wrong dimension.
    ASSERT_TRUE(vectors->allocateResultValues(1));
    EXPECT_FALSE(vectors->addResultValue1d(1));
    EXPECT_EQ(asserts.take(), Texts{"m_resultValuesBlock->GetDimension() == ResultValuesBlock::SCALAR1D"});
    PtrRef<ResultValuesBlock> scalars = block(ResultValuesBlock::SCALAR1D, false);
    ASSERT_TRUE(scalars->allocateResultValues(1));
    EXPECT_FALSE(scalars->addResultValue3d(1, 2, 3));
    EXPECT_EQ(asserts.take(), Texts{"m_resultValuesBlock->GetDimension() == ResultValuesBlock::VECTOR3D"});

    EXPECT_FALSE(scalars->allocateResultValues(0));
    EXPECT_EQ(asserts.take(), Texts{"numResultValues > 0"});
    EXPECT_FALSE(scalars->setResultValues({}));
    EXPECT_EQ(asserts.take(), Texts{"!resultValues.empty()"});

    // Counts that do not fit the dimension or the ids: reported and refused,
    // the values kept before stay.
    ASSERT_TRUE(vectors->setResultValues({1, 2, 3}));
    // 7 floats are two vectors and one left over; nothing is stored, not even the two whole
    // vectors.
    EXPECT_FALSE(vectors->setResultValues({1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(asserts.take(), Texts{"resultValues.size() % 3 == 0"});
    EXPECT_EQ(vectors->resultValues(), (Floats{1, 2, 3}));
    PtrRef<ResultValuesBlock> tensors = block(ResultValuesBlock::TENSOR6D, true);
    // Six ones make one tensor, with id 4: the contents the refused calls below must not touch.
    ASSERT_TRUE(tensors->setResultValues(Floats(6, 1.0f), {4}));
    // Two ids would need 12 floats, and 6 are given.
    EXPECT_FALSE(tensors->setResultValues(Floats(6, 2.0f), {4, 5}));
    EXPECT_EQ(asserts.take(), Texts{"mapToItemIds.empty() || mapToItemIds.size() * 6 == resultValues.size()"});
    // 18 floats are three whole tensors, so only the id check fails: 2 ids account for 12.
    EXPECT_FALSE(tensors->setResultValues(Floats(18, 2.0f), {1, 2}));
    EXPECT_EQ(asserts.take(), Texts{"mapToItemIds.empty() || mapToItemIds.size() * 6 == resultValues.size()"});
    // Both checks fail and both are recorded, so the first does not end the checking: 7 leaves 1
    // over, and one id accounts for 6.
    EXPECT_FALSE(tensors->setResultValues(Floats(7, 2.0f), {1}));
    EXPECT_EQ(asserts.take(), (Texts{"resultValues.size() % 6 == 0",
                                     "mapToItemIds.empty() || mapToItemIds.size() * 6 == resultValues.size()"}));
    EXPECT_EQ(tensors->resultValues(), Floats(6, 1.0f));
    EXPECT_EQ(tensors->mapToItemIds(), Ids{4});
    PtrRef<ResultValuesBlock> idScalars = block(ResultValuesBlock::SCALAR1D, true);
    // For scalars the id count must equal the value count, tried here with too few ids and then
    // too many.
    EXPECT_FALSE(idScalars->setResultValues({1, 2, 3}, {1}));
    EXPECT_FALSE(idScalars->setResultValues({1}, {1, 2}));
    EXPECT_EQ(asserts.take(), Texts(2, "mapToItemIds.empty() || mapToItemIds.size() == resultValues.size()"));
    EXPECT_TRUE(idScalars->resultValues().empty());
    // Refusals in this test go to the assertions alone; nothing was logged from start to end.
    EXPECT_TRUE(log.take().empty());
}

TEST_F(ResultValuesBlockTest, TargetBlockAndValidity) {
    formatapitest::LogCapture log;
    AssertRecorder asserts;
    PtrRef<ResultValuesBlock> values(new ResultValuesBlock(3, ResultValuesBlock::SCALAR1D, false));
    // A missing target is only worth a message: the block still counts as valid.
    EXPECT_TRUE(values->checkValidity());
    EXPECT_EQ(log.take(), Texts{"Target block id for mapping not set on result values block (block id 3)"});
    // Each call has one fault, a block type that cannot be a target and then a negative id, so
    // each text can be told apart.
    EXPECT_FALSE(values->setMapToBlockId(5, Block::GEOMETRY));
    EXPECT_FALSE(values->setMapToBlockId(-1, Block::NODES));
    EXPECT_EQ(asserts.take(), (Texts{"(blockType == Block::ELEMENTS) || (blockType == Block::NODES)", "blockId >= 0"}));
    EXPECT_EQ(values->mapToBlockId(), -1);
    EXPECT_TRUE(values->setMapToBlockId(5, Block::NODES));
    EXPECT_EQ(values->mapToBlockId(), 5);
    // A second target replaces the first, and elements are accepted as well as nodes.
    EXPECT_TRUE(values->setMapToBlockId(6, Block::ELEMENTS));
    EXPECT_EQ(values->mapToBlockId(), 6);
    EXPECT_TRUE(values->checkValidity());
    EXPECT_TRUE(log.take().empty());
}

} // namespace
} // namespace result_values_block_test
