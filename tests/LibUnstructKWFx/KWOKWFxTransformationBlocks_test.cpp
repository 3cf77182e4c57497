/*
 * Checks the blocks that describe transformation results, and the database lookups that find
 * result blocks by their content. A values block carries one matrix and the block it maps to,
 * while a results block carries a name, a result ID and a list of states that refer to values
 * blocks by ID. The round trip writes such blocks, reopens the database and reads them; other
 * tests start from XML text put into the archive. The lookups need a reopened database, because
 * the registry they search is not there in one that was just created, and they work from metadata
 * without reading a block's data.
 */
#include "KWOKWFxTransformationBlocks.h"

#include "KWFxDatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_transformation_blocks_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

std::string narrow(const KWString& s) {
    return s.ToWvkString().toStdString();
}

std::vector<int> values(const KWIntArray& array) {
    return std::vector<int>(array.GetDataPtr(), array.GetDataPtr() + array.GetNum());
}

// Makes a record that AddState takes over, so the tests do not delete it. An empty ID list is
// allowed and leads to a State element without children.
KWFxResultBlockState* state(int id, std::vector<int> blockIDs) {
    KWFxResultBlockState* record = new KWFxResultBlockState;
    record->m_stateID = id;
    for (int blockID : blockIDs) record->m_blockIDs.Add(blockID);
    return record;
}

KWMatrix4 identity() {
    KWMatrix4 m;
    m.SetIdentity();
    return m;
}

class TransformationBlocks : public kwfxtest::DatabaseFixture {
protected:
    // A block as the parser makes it; the document name is set through the
    // base, since the results block's SetName is the result's name.
    template <class T>
    BlockRef<T> parsed(int type, int id, const std::string& documentName) {
        KWFxBlock* block = KWFxCreateBlock(type, db.get(), id);
        block->SetName(K(documentName));
        // The type number and T have to belong together, since the cast gives null for a block of
        // another class.
        return BlockRef<T>(dynamic_cast<T*>(block));
    }
};

TEST_F(TransformationBlocks, MatricesAndStatesRoundTrip) {
    KWMatrix4 moved = identity();
    // Row 3 of the matrix holds the translation. The file stores the transpose, so these three
    // values end up as the last number of Row1, Row2 and Row3.
    moved[3][0] = 5.0;
    moved[3][1] = -6.5;
    moved[3][2] = 0.25;
    // An entry off the diagonal makes a swap of rows and columns visible: [0][1] appears as the
    // first number of Row2.
    moved[0][1] = 2.0;
    BlockRef<KWFxTransformationResultValuesBlock> values2(new KWFxTransformationResultValuesBlock(nullptr, 2));
    values2->SetMatrix(moved);
    values2->SetMapToBlockID(8);
    values2->SetMapToBlockType(KWFX_BLOCK_ELEMENTS);
    // Keeps its defaults, to show what an unset block writes: an identity matrix, block ID -1 and
    // the type text INVALID_BLOCK.
    BlockRef<KWFxTransformationResultValuesBlock> values3(new KWFxTransformationResultValuesBlock(nullptr, 3));
    BlockRef<KWFxTransformationResultsBlock> results(new KWFxTransformationResultsBlock(nullptr, 1));
    results->SetName(K("Mechanism"));
    results->SetResultID(3);
    ASSERT_TRUE(results->AddState(state(1, {2, 3})));
    ASSERT_TRUE(results->AddState(state(2, {})));
    // The casts give the list one common element type, which a braced list of different pointer
    // types would not have.
    for (KWFxBlock* block : {static_cast<KWFxBlock*>(values2.get()), static_cast<KWFxBlock*>(values3.get()),
                             static_cast<KWFxBlock*>(results.get())})
        ASSERT_TRUE(block->WriteToDatabase(db.get()));

    auto doc = document("TransformationResultValues\\TransformationResultValues0002.xml");
    const wvk::XmlElement* root = doc->getRootElement("TransformationResultValues");
    EXPECT_EQ(attributes(root), Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=2",
                                       "MapToBlockID=8", "MapToBlockType=Elements"}));
    // The translation ends the first three rows.
    EXPECT_EQ(root->firstChildElement("Row1")->valueText().toStdString(), "1.000000 0.000000 0.000000 5.000000");
    EXPECT_EQ(root->firstChildElement("Row2")->valueText().toStdString(), "2.000000 1.000000 0.000000 -6.500000");
    EXPECT_EQ(attributes(document("TransformationResultValues\\TransformationResultValues0003.xml")->getRootElement()),
              Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=3", "MapToBlockID=-1",
                     "MapToBlockType=INVALID_BLOCK"}));
    auto resultsDoc = document("TransformationResults\\TransformationResults0001.xml");
    const wvk::XmlElement* resultsRoot = resultsDoc->getRootElement("TransformationResults");
    EXPECT_EQ(attributes(resultsRoot), Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=1",
                                              "Name=Mechanism", "ResultID=3"}));
    const wvk::XmlElement* second = resultsRoot->firstChildElement("State")->nextSiblingElement("State");
    EXPECT_EQ(attributes(second), Lines({"ID=2"}));
    EXPECT_EQ(second->firstChildElement(), nullptr) << "no block IDs, no ResultValues";

    reopen();
    // The last argument is an index and not a block ID: 0 is the block with ID 2 and 1 the one
    // with ID 3.
    auto* readValues = registered<KWFxTransformationResultValuesBlock>(KWFX_BLOCK_TRANSFORMATION_RESULT_VALUES, 0);
    auto* unset = registered<KWFxTransformationResultValuesBlock>(KWFX_BLOCK_TRANSFORMATION_RESULT_VALUES, 1);
    auto* readResults = registered<KWFxTransformationResultsBlock>(KWFX_BLOCK_TRANSFORMATION_RESULTS, 0);
    ASSERT_TRUE(readValues && unset && readResults);
    // 999999 is the unset block type, the same one that is written as INVALID_BLOCK. The stored
    // Elements shows up after ReadBlock.
    EXPECT_EQ(readValues->GetMapToBlockType(), 999999) << "nothing is read on demand";
    ASSERT_TRUE(readValues->ReadBlock());
    ASSERT_TRUE(unset->ReadBlock());
    // Exact comparison works because 5, -6.5, 0.25 and 2 lose nothing in six decimals or in
    // binary.
    EXPECT_TRUE(readValues->GetMatrix() == moved);
    EXPECT_EQ(readValues->GetMapToBlockID(), 8);
    EXPECT_EQ(readValues->GetMapToBlockType(), KWFX_BLOCK_ELEMENTS);
    EXPECT_EQ(unset->GetMapToBlockType(), 999999);
    EXPECT_TRUE(unset->GetMatrix() == identity());

    // Name and result ID are metadata; the states come with ReadBlock.
    EXPECT_EQ(narrow(readResults->GetName()), "Mechanism");
    EXPECT_EQ(readResults->GetResultID(), 3);
    EXPECT_EQ(readResults->GetNumStates(), 0);
    ASSERT_TRUE(readResults->ReadBlock());
    ASSERT_EQ(readResults->GetNumStates(), 2);
    EXPECT_EQ(values(readResults->GetStateByID(1)->m_blockIDs), std::vector<int>({2, 3}));
    EXPECT_EQ(readResults->GetStateByIndex(1)->m_blockIDs.GetNum(), 0);
    // Drops the states but not the metadata, so the result ID is still 3 before the block is read
    // again.
    readResults->FreeData();
    EXPECT_EQ(readResults->GetNumStates(), 0);
    EXPECT_EQ(readResults->GetResultID(), 3);
    ASSERT_TRUE(readResults->ReadBlock());
    EXPECT_EQ(readResults->GetNumStates(), 2) << "read anew, not appended twice";
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(TransformationBlocks, DefaultsAndReadOnce) {
    put("TransformationResultValues\\TransformationResultValues0001.xml",
        "<TransformationResultValues ID=\"1\" MapToBlockType=\"Nodes\"/>");
    auto block = parsed<KWFxTransformationResultValuesBlock>(
        KWFX_BLOCK_TRANSFORMATION_RESULT_VALUES, 1, "TransformationResultValues\\TransformationResultValues0001.xml");
    // A zero matrix differs from the identity a new block starts with, so a read that reset the
    // matrix would be noticed.
    KWMatrix4 zero(0.0);
    block->SetMatrix(zero);
    ASSERT_TRUE(block->ReadBlock());
    EXPECT_TRUE(block->IsDataRead());
    EXPECT_TRUE(block->GetMatrix() == zero) << "missing rows leave the matrix as it was";
    EXPECT_EQ(block->GetMapToBlockType(), KWFX_BLOCK_NODES);
    EXPECT_EQ(block->GetMapToBlockID(), -1);
    const KWMatrix4* matrix = nullptr;
    // A null output pointer is refused with false instead of being written through.
    EXPECT_FALSE(block->GetMatrix(nullptr));
    ASSERT_TRUE(block->GetMatrix(&matrix));
    // The caller gets the address of the block's own matrix and not a copy, so the pointer is good
    // for as long as the block lives.
    EXPECT_EQ(matrix, &block->GetMatrix());
    // FreeData keeps the matrix and the block read.
    block->SetMatrix(identity());
    block->FreeData();
    EXPECT_TRUE(block->IsDataRead());
    // Succeeds with the matrix unchanged. A results block differs here, since its states are
    // dropped by FreeData and have to be fetched again.
    ASSERT_TRUE(block->ReadBlock());
    EXPECT_TRUE(block->GetMatrix() == identity());
    EXPECT_EQ(log.take(), Lines());

    auto missingValues = parsed<KWFxTransformationResultValuesBlock>(KWFX_BLOCK_TRANSFORMATION_RESULT_VALUES, 2,
                                                                     "TransformationResultValues\\gone.xml");
    // This read logs two messages and the first ReadMetaData below logs two more. The second
    // ReadMetaData adds none, which makes the 4 entries expected further down.
    EXPECT_FALSE(missingValues->ReadBlock());
    auto missing =
        parsed<KWFxTransformationResultsBlock>(KWFX_BLOCK_TRANSFORMATION_RESULTS, 4, "TransformationResults\\gone.xml");
    EXPECT_FALSE(missing->ReadMetaData());
    EXPECT_TRUE(missing->ReadMetaData()) << "marked as read before reading";
    // Cut off where TransformationResults and TransformationResultValues part, so the prefix fits
    // the path of either block.
    const std::string gone = "Unable to read raw data from 'Database001\\TransformationResult";
    Lines logged = log.take();
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_EQ(logged[0].substr(0, gone.size()), gone);
    EXPECT_EQ(logged[1], "Invalid XML");
    EXPECT_EQ(logged[3], "Invalid XML");

    KWFxTransformationResultsBlock results(nullptr, 1);
    results.AddState(state(-1, {1}));
    EXPECT_EQ(results.GetStateByID(3), nullptr) << "state -1 is no wildcard here";
    EXPECT_NE(results.GetStateByID(-1), nullptr);
}

TEST_F(TransformationBlocks, DatabaseFindsResultBlocksByWhatTheyDescribe) {
    EXPECT_EQ(db->GetResultBlock(1, KWIntCoord2D(-1, -1)), nullptr) << "a created database has no registry";
    EXPECT_EQ(db->GetTransformationResultsBlock(-1), nullptr);
    // What one results block describes. The second number of resultID is the section ID.
    struct Result {
        int id;
        int type;
        KWIntCoord2D resultID;
    };
    // Block 4 is written before block 1 with the same type and result ID, so a lookup that went by
    // the order of writing would find the wrong one. Blocks 2 and 3 differ in section ID and in
    // type.
    for (const Result& r : {Result{4, 2, {5, 0}}, Result{1, 2, {5, 0}}, Result{2, 2, {5, 1}}, Result{3, 1, {6, 0}}}) {
        BlockRef<KWFxResultBlock> block(new KWFxResultBlock(nullptr, r.id));
        block->SetResultType(r.type);
        block->SetResultID(r.resultID);
        ASSERT_TRUE(block->WriteToDatabase(db.get()));
    }
    reopen();
    EXPECT_EQ(db->GetTransformationResultsBlock(3), nullptr) << "no TransformationResults blocks";
    EXPECT_EQ(db->GetTransformationResultsBlock(-1), nullptr);

    // Type, result ID and section ID must all match; the checks below change one of them at a time
    // and expect null or another block.
    KWFxBlock* found = db->GetResultBlock(2, KWIntCoord2D(5, 0));
    EXPECT_EQ(found, db->GetBlockByID(KWFX_BLOCK_RESULTS, 1)) << "the lower block ID of two equal results";
    EXPECT_EQ(db->GetResultBlock(2, KWIntCoord2D(5, 1)), db->GetBlockByID(KWFX_BLOCK_RESULTS, 2));
    EXPECT_EQ(db->GetResultBlock(1, KWIntCoord2D(6, 0)), db->GetBlockByID(KWFX_BLOCK_RESULTS, 3));
    EXPECT_EQ(db->GetResultBlock(2, KWIntCoord2D(5, 2)), nullptr) << "another section ID";
    EXPECT_EQ(db->GetResultBlock(1, KWIntCoord2D(5, 0)), nullptr) << "another result type";
    // Reading data on a lookup would load blocks that nobody asked for, so the read flag of every
    // results block must still be off.
    for (int i = 0; i < db->GetNumBlocks(KWFX_BLOCK_RESULTS); ++i)
        EXPECT_FALSE(db->GetBlock(KWFX_BLOCK_RESULTS, i)->IsDataRead()) << "the lookups read no block";

    EXPECT_EQ(log.take(), Lines());
}

TEST_F(TransformationBlocks, DatabaseFindsTransformationResultsByResultID) {
    // Blocks 8 and 7 share result ID 3, with the higher block ID written first, so that finding 7
    // cannot come from the order of writing.
    for (auto [id, resultID] : std::vector<std::pair<int, int>>{{8, 3}, {7, 3}, {9, 4}}) {
        BlockRef<KWFxTransformationResultsBlock> block(new KWFxTransformationResultsBlock(nullptr, id));
        block->SetResultID(resultID);
        ASSERT_TRUE(block->WriteToDatabase(db.get()));
    }
    reopen();
    EXPECT_EQ(db->GetTransformationResultsBlock(3), db->GetBlockByID(KWFX_BLOCK_TRANSFORMATION_RESULTS, 7))
        << "the lower block ID of two";
    EXPECT_EQ(db->GetTransformationResultsBlock(4), db->GetBlockByID(KWFX_BLOCK_TRANSFORMATION_RESULTS, 9));
    // An ID that no block carries gives null, not the nearest match, and logs nothing.
    EXPECT_EQ(db->GetTransformationResultsBlock(5), nullptr);
    EXPECT_EQ(db->GetResultBlock(1, KWIntCoord2D(-1, -1)), nullptr) << "no Results blocks";
    EXPECT_EQ(log.take(), Lines());
}

} // namespace
} // namespace kwokw_fx_transformation_blocks_test
