/*
 * Checks the block that holds the numbers of a result: scalars, vectors of three or tensors of six
 * floats, with an optional ID per item. The XML document describes the block and names separate
 * data files for values and IDs, which ReadBlock loads. The tests write blocks in text and binary
 * form and read them back, feed in documents and files that do not fit together, and check the
 * messages. The tests without a database cover the rules for setting, reserving, adding and
 * normalising, above all that the arrays never grow past what was reserved.
 */
#include "KWOKWFxResultValuesBlock.h"

#include "KWFxDatabaseFixture.h"
#include "KWIntArray.h"
#include "KWValueTypes.h"
#include "KWVectorArray.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace kwokw_fx_result_values_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

// GetScalarValues returns null when the block holds no such array, for example for vectors; that
// gives an empty list here. Tensors are held as plain floats, so this helper serves them too.
std::vector<float> floats(const KWFxResultValuesBlock& block) {
    std::vector<float> out;
    if (const KWFloatArray* values = block.GetScalarValues())
        out.assign(values->GetDataPtr(), values->GetDataPtr() + values->GetNum());
    return out;
}

// Lays the vectors out as x, y, z in a row, so that they compare directly with the flat floats
// given to SetValues; without vectors the result is empty.
std::vector<float> vectors(const KWFxResultValuesBlock& block) {
    std::vector<float> out;
    if (const KWVectorFloatArray* values = block.GetVectorValues())
        for (int i = 0; i < values->GetNum(); ++i)
            out.insert(out.end(), {(*values)[i].x, (*values)[i].y, (*values)[i].z});
    return out;
}

std::vector<int> ids(const KWFxResultValuesBlock& block) {
    std::vector<int> out;
    if (const KWIntArray* array = block.GetIDs())
        out.assign(array->GetDataPtr(), array->GetDataPtr() + array->GetNum());
    return out;
}

// Returns a new block that the caller wraps in a BlockRef. The dimension is set first because
// SetValues and AllocateValues depend on it.
KWFxResultValuesBlock* make(int id, int dimension) {
    KWFxResultValuesBlock* block = new KWFxResultValuesBlock(nullptr, id);
    block->SetDimension(dimension);
    return block;
}

class ResultValuesBlock : public kwfxtest::DatabaseFixture {};

// The parameter chooses the form of the data files: true for text, false for binary.
class ResultValuesBlockForms : public kwfxtest::DatabaseFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(ResultValuesBlockForms, ScalarsVectorsAndTensorsRoundTrip) {
    const bool ascii = GetParam();
    const std::string ext = ascii ? ".txt" : ".dat";
    // This has to come before the blocks are written, since the setting decides the form and the
    // extension of the files written by WriteToDatabase.
    db->SetAsciiDataFiles(ascii);
    const float scalars[] = {1.5f, -2.0f, 0.25f};
    const int scalarIDs[] = {10, 20, 30};
    BlockRef<KWFxResultValuesBlock> scalar(make(1, 1));
    scalar->SetMapToBlockID(4);
    ASSERT_TRUE(scalar->SetValues(scalars, 3, scalarIDs));
    // The count given to SetValues is in floats, not items: 6 floats of dimension 3 make 2
    // vectors, and the document says NumItems=2.
    const float xyz[] = {1, 2, 3, 4, 5, 6};
    BlockRef<KWFxResultValuesBlock> vector(make(2, 3));
    ASSERT_TRUE(vector->SetValues(xyz, 6, nullptr));
    // Twelve floats of dimension 6 make two tensors, so two IDs are enough. They are given as 7,
    // 3, out of order on purpose for the check that they are stored unsorted.
    std::vector<float> tensors(12);
    for (int i = 0; i < 12; ++i) tensors[i] = 0.5f * static_cast<float>(i);
    const int tensorIDs[] = {7, 3};
    BlockRef<KWFxResultValuesBlock> tensor(make(3, 6));
    ASSERT_TRUE(tensor->SetValues(tensors.data(), 12, tensorIDs));
    EXPECT_EQ(tensor->GetNumItems(), 2);
    EXPECT_EQ(ids(*tensor), std::vector<int>({7, 3}));
    EXPECT_EQ(tensor->GetVectorValues(), nullptr);
    for (auto* block : {scalar.get(), vector.get(), tensor.get()}) ASSERT_TRUE(block->WriteToDatabase(db.get()));

    auto doc = document("ResultValues\\ResultValues0001.xml");
    const wvk::XmlElement* root = doc->getRootElement("ResultValues");
    EXPECT_EQ(attributes(root), Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=1",
                                       "MapToBlockID=4", "NumDimensions=1", "WithID=true"}));
    // The IDs have a file of their own, with -IDs before the extension. The vector block below has
    // no IDs, and its File element has no such attribute.
    EXPECT_EQ(attributes(root->firstChildElement("File")),
              Lines({"Filename=ResultValues\\ResultValues0001" + ext, "NumItems=3",
                     "IDs=ResultValues\\ResultValues0001-IDs" + ext}));
    EXPECT_EQ(attributes(document("ResultValues\\ResultValues0002.xml")->getRootElement()->firstChildElement("File")),
              Lines({"Filename=ResultValues\\ResultValues0002" + ext, "NumItems=2"}));
    if (ascii) {
        // The text form has one item per line: a scalar alone, a tensor as six numbers separated
        // by spaces.
        EXPECT_EQ(entry("ResultValues\\ResultValues0001.txt"), "1.5\n-2\n0.25\n");
        EXPECT_EQ(entry("ResultValues\\ResultValues0001-IDs.txt"), "10\n20\n30\n");
        EXPECT_EQ(entry("ResultValues\\ResultValues0003.txt"), "0 0.5 1 1.5 2 2.5\n3 3.5 4 4.5 5 5.5\n");
    } else {
        // Two tensors of six floats at four bytes each are 48 bytes, so the binary file has no
        // header.
        EXPECT_EQ(entry("ResultValues\\ResultValues0003.dat").size(), 48u);
    }

    reopen();
    ASSERT_EQ(db->GetNumBlocks(KWFX_BLOCK_RESULT_VALUES), 3);
    KWFxResultValuesBlock* s = registered<KWFxResultValuesBlock>(KWFX_BLOCK_RESULT_VALUES, 0);
    KWFxResultValuesBlock* v = registered<KWFxResultValuesBlock>(KWFX_BLOCK_RESULT_VALUES, 1);
    KWFxResultValuesBlock* t = registered<KWFxResultValuesBlock>(KWFX_BLOCK_RESULT_VALUES, 2);
    ASSERT_TRUE(s && v && t);
    EXPECT_EQ(s->GetNumItems(), 0) << "nothing is read on demand";
    for (auto* block : {s, v, t}) ASSERT_TRUE(block->ReadBlock());
    EXPECT_EQ(s->GetMapToBlockID(), 4);
    EXPECT_EQ(floats(*s), std::vector<float>({1.5f, -2.0f, 0.25f}));
    EXPECT_EQ(ids(*s), std::vector<int>({10, 20, 30}));
    // GetItemIndex turns an ID into a position: 20 is the second of 10, 20, 30 and gives 1, and an
    // ID that is not there gives -1.
    EXPECT_EQ(s->GetItemIndex(20), 1);
    EXPECT_EQ(s->GetItemIndex(25), -1);
    EXPECT_EQ(v->GetDimension(), 3);
    EXPECT_EQ(v->GetMapToBlockID(), -1);
    EXPECT_EQ(vectors(*v), std::vector<float>({1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(v->HasIDs());
    // Without IDs there is nothing to look up: even 0 gives -1 and is not taken as a position.
    EXPECT_EQ(v->GetItemIndex(0), -1);
    EXPECT_EQ(v->GetScalarValues(), nullptr);
    KWVectorArray wide;
    v->CopyVectorValues(&wide);
    ASSERT_EQ(wide.GetNum(), 2);
    EXPECT_EQ(wide[1].z, 6.0);
    EXPECT_EQ(t->GetNumItems(), 2);
    EXPECT_EQ(floats(*t), tensors);
    EXPECT_EQ(t->GetItemIndex(3), 1);
    EXPECT_EQ(log.take(), Lines());
}

INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, ResultValuesBlockForms, ::testing::Bool());

TEST_F(ResultValuesBlock, ReadsTheDocumentsEdgeCases) {
    // r1.txt holds one number and r2.txt two; the documents below pair them with item counts that
    // fit or do not fit.
    put("r1.txt", "5\n");
    put("r2.txt", "1\n2\n");
    put("ResultValues\\ResultValues0001.xml",
        "<ResultValues ID=\"1\" NumDimensions=\"2\"><File Filename=\"r1.txt\" NumItems=\"0\"/></ResultValues>");
    put("ResultValues\\ResultValues0002.xml",
        "<ResultValues ID=\"2\" NumDimensions=\"2\"><File Filename=\"r1.txt\" NumItems=\"1\"/></ResultValues>");
    // WithID is true but the File element names no IDs file. The flag alone does not make the read
    // fail; the block simply ends up without IDs.
    put("ResultValues\\ResultValues0003.xml",
        "<ResultValues ID=\"3\" WithID=\"true\"><File Filename=\"r1.txt\" NumItems=\"1\"/></ResultValues>");
    put("ResultValues\\ResultValues0004.xml", "<ResultValues ID=\"4\"><File Filename=\" \"/></ResultValues>");
    put("ResultValues\\ResultValues0005.xml",
        "<ResultValues ID=\"5\" WithID=\"true\"><File Filename=\"r1.txt\" NumItems=\"1\" IDs=\"r2.txt\"/>"
        "</ResultValues>");
    put("ResultValues\\ResultValues0006.xml",
        "<ResultValues ID=\"6\"><File Filename=\"r2.txt\" NumItems=\"3\"/></ResultValues>");
    // The three zeros are fixed text, so this works for IDs of one digit.
    auto block = [&](int id) {
        return named<KWFxResultValuesBlock>(KWFX_BLOCK_RESULT_VALUES, id,
                                            "ResultValues\\ResultValues000" + std::to_string(id) + ".xml");
    };

    auto noItems = block(1);
    ASSERT_TRUE(noItems->ReadBlock()) << "no item: no file is opened, whatever the dimension";
    EXPECT_TRUE(noItems->IsDataRead());
    EXPECT_EQ(noItems->GetNumItems(), 0);
    auto idsWithoutFile = block(3);
    ASSERT_TRUE(idsWithoutFile->ReadBlock());
    EXPECT_FALSE(idsWithoutFile->HasIDs());
    EXPECT_EQ(floats(*idsWithoutFile), std::vector<float>({5}));
    EXPECT_EQ(log.take(), Lines());

    // The order of the IDs is the order of the expected messages. Block 2 has an unsupported
    // dimension, block 4 a blank file name, block 5 two IDs for one item, and block 6 two values
    // for three items.
    for (int id : {2, 4, 5, 6}) {
        auto failing = block(id);
        EXPECT_FALSE(failing->ReadBlock()) << id;
        EXPECT_FALSE(failing->IsDataRead()) << id;
    }
    // Six messages for four failures: a wrong count is reported once with the numbers and the
    // file, then once more for the array being read, either IDs or values.
    EXPECT_EQ(
        log.take(),
        Lines({"Illegal number of dimensions for result values", "Cannot get info from Xml (Result values block ID 4)",
               "Number of specified items (1) does not match number of items (2) in 'Database001\\r2.txt'",
               "Error reading result IDs",
               "Number of specified items (3) does not match number of items (2) in 'Database001\\r2.txt'",
               "Error reading result values"}));

    auto missing = block(7);
    EXPECT_FALSE(missing->ReadBlock());
    // Looks at the last message only, as the lower layers may report the missing document before
    // it.
    EXPECT_EQ(log.take().back(), "Invalid XML");
}

TEST_F(ResultValuesBlock, FreedBlocksReadTheirFilesAgain) {
    const float values[] = {1, 2};
    const int itemIDs[] = {5, 6};
    BlockRef<KWFxResultValuesBlock> written(make(1, 1));
    written->SetValues(values, 2, itemIDs);
    ASSERT_TRUE(written->WriteToDatabase(db.get()));
    auto block = named<KWFxResultValuesBlock>(KWFX_BLOCK_RESULT_VALUES, 1, "ResultValues\\ResultValues0001.xml");
    ASSERT_TRUE(block->ReadBlock());
    // Changes the value in memory but not in the file, so that 9 shows the array was kept and 1
    // shows the file was read again.
    block->GetScalarValues()->Set(0, 9.0f);
    ASSERT_TRUE(block->ReadBlock());
    EXPECT_EQ(floats(*block), std::vector<float>({9, 2})) << "a read block is not read again";
    // FreeData also resets the read flag of this block, which is why the ReadBlock after it goes
    // back to the files and restores both values and IDs.
    block->FreeData();
    EXPECT_FALSE(block->HasIDs());
    EXPECT_FALSE(block->IsDataRead());
    EXPECT_EQ(block->GetNumItems(), 0);
    EXPECT_EQ(block->GetItemIndex(5), -1);
    ASSERT_TRUE(block->ReadBlock());
    EXPECT_EQ(floats(*block), std::vector<float>({1, 2}));
    EXPECT_EQ(block->GetItemIndex(6), 1);
}

TEST_F(ResultValuesBlock, IDsOutOfStepWithTheValuesAreNotWritten) {
    BlockRef<KWFxResultValuesBlock> block(make(1, 3));
    ASSERT_TRUE(block->AllocateValues(2, true, false));
    // An ID of -1 means that no ID is given, so the second call adds a vector but no ID and the
    // two arrays get different lengths.
    ASSERT_TRUE(block->AddVectorValue(1, 2, 3, 10));
    ASSERT_TRUE(block->AddVectorValue(4, 5, 6, -1)); // two vectors, one ID
    EXPECT_FALSE(block->WriteToDatabase(db.get()));
    EXPECT_EQ(log.take(), Lines{"Number of result IDs (1) does not match number of result values (2) (block ID 1)"});
    // The counts are compared before the values are written: the failed call leaves no data file
    // behind.
    EXPECT_EQ(entry("ResultValues\\ResultValues0001.dat"), "<missing>");
    log.take();
}

TEST(KWFxResultValuesBlock, SetValuesByDimension) {
    const float nine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const int three[] = {10, 11, 12};
    KWFxResultValuesBlock vector(nullptr, 1);
    vector.SetDimension(3);
    // A count of zero is refused before the IDs are taken, so the block still has none.
    EXPECT_FALSE(vector.SetValues(nine, 0, three));
    EXPECT_FALSE(vector.HasIDs());
    ASSERT_TRUE(vector.SetValues(nine, 9, three));
    EXPECT_EQ(vector.GetNumItems(), 3);
    EXPECT_EQ(ids(vector), std::vector<int>({10, 11, 12}));
    KWFloatArray floatsIn;
    floatsIn.Add(1.0f);
    // The typed setters accept only the matching dimension: scalars are refused by a block of
    // dimension 3, and vectors by the scalar block below.
    EXPECT_FALSE(vector.SetScalarValues(floatsIn, nullptr));

    KWFxResultValuesBlock scalar(nullptr, 2);
    KWVectorArray doubles;
    doubles.Add(KWVector(1.0, 2.0, 3.0));
    EXPECT_FALSE(scalar.SetVectorValues(doubles, nullptr));
    ASSERT_TRUE(scalar.SetScalarValues(floatsIn, nullptr));
    EXPECT_EQ(scalar.GetNumItems(), 1);
    KWVectorArray out;
    // The output starts with one entry to show that CopyVectorValues empties it when there is
    // nothing to copy.
    out.Add(KWVector(0.0, 0.0, 0.0));
    scalar.CopyVectorValues(&out);
    EXPECT_EQ(out.GetNum(), 0) << "no vectors: the output is freed";
    // One vector is set on a block that holds three: it overwrites the first and the other two
    // stay, so the setter does not shrink the block to the new count.
    ASSERT_TRUE(vector.SetVectorValues(doubles, nullptr));
    EXPECT_EQ(vectors(vector), std::vector<float>({1, 2, 3, 4, 5, 6, 7, 8, 9})) << "written from position 0";

    // An unsupported dimension keeps what it is given but holds no items.
    KWFxResultValuesBlock odd(nullptr, 3);
    // SetValues returns true for dimension 0, so its result alone does not mean that there are
    // items to use.
    odd.SetDimension(0);
    ASSERT_TRUE(odd.SetValues(nine, 9, three));
    EXPECT_EQ(odd.GetNumItems(), 0);
    EXPECT_EQ(odd.GetScalarValues(), nullptr);
    EXPECT_EQ(odd.GetVectorValues(), nullptr);

    // Normalising touches the floats only.
    KWFxResultValuesBlock tensor(nullptr, 4);
    tensor.SetDimension(6);
    ASSERT_TRUE(tensor.SetValues(nine, 6, nullptr));
    // Each float becomes (value - 1) / (3 - 1): 1 gives 0, 3 gives 1 and 6 gives 2.5. Values
    // beyond the range are not clamped to 1.
    ASSERT_TRUE(tensor.NormalizeValues(KWFloatRange(1.0f, 3.0f)));
    EXPECT_EQ(floats(tensor), std::vector<float>({0, 0.5f, 1, 1.5f, 2, 2.5f}));
    // A range of zero width has no quotient; the call still succeeds and the float becomes
    // FLT_MAX, so callers have to recognise that value.
    ASSERT_TRUE(tensor.NormalizeValues(KWFloatRange(2.0f, 2.0f)));
    EXPECT_EQ(floats(tensor)[0], FLT_MAX);
}

TEST(KWFxResultValuesBlock, AllocateAndAddNeverGrow) {
    KWFxResultValuesBlock vector(nullptr, 1);
    vector.SetDimension(3);
    EXPECT_FALSE(vector.AllocateValues(0, true, false));
    // With false as the last argument the room is reserved but the block is empty: four vectors
    // can be added and the fifth is refused, together with its ID.
    ASSERT_TRUE(vector.AllocateValues(4, true, false));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(vector.AddVectorValue(1, 2, 3, 100 + i)) << i;
    EXPECT_FALSE(vector.AddVectorValue(1, 2, 3, 104));
    EXPECT_EQ(vector.GetNumItems(), 4);
    EXPECT_EQ(ids(vector), std::vector<int>({100, 101, 102, 103}));
    EXPECT_EQ(vector.GetItemIndex(102), 2);
    EXPECT_FALSE(vector.AddScalarValue(1, -1)) << "scalars only for dimension 1";
    // The lookup for 102 ran just before, so this shows that a changed ID is found afterwards and
    // that no old lookup result is kept. Valid positions are 0 to 3.
    ASSERT_TRUE(vector.SetVectorValue(3, 7, 8, 9, 200));
    EXPECT_EQ(vector.GetItemIndex(200), 3) << "the lookup follows the IDs";
    EXPECT_FALSE(vector.SetVectorValue(4, 7, 8, 9, -1));
    EXPECT_FALSE(vector.SetVectorValue(-1, 7, 8, 9, -1));

    // Reserved without IDs: an ID finds no room, the value stays.
    KWFxResultValuesBlock scalar(nullptr, 2);
    // No dimension was set on this block, and it takes scalars, as dimension 1 does. False in the
    // middle reserves no room for IDs.
    ASSERT_TRUE(scalar.AllocateValues(2, false, false));
    // The call returns false although the value was added, so a caller that repeats it after a
    // failure would add the value twice.
    EXPECT_FALSE(scalar.AddScalarValue(1.0f, 5));
    EXPECT_EQ(scalar.GetNumItems(), 1);
    EXPECT_TRUE(scalar.AddScalarValue(2.0f, -1));
    EXPECT_FALSE(scalar.AddScalarValue(3.0f, -1));
    // The arguments are position, ID and value: position 0 becomes 4, then storing ID 5 fails and
    // the call returns false.
    EXPECT_FALSE(scalar.SetScalarValue(0, 5, 4.0f));
    EXPECT_EQ(floats(scalar), std::vector<float>({4, 2})) << "the value is set before the ID fails";

    // Tensors: six floats per item, one ID per tensor; nothing to add to.
    KWFxResultValuesBlock tensor(nullptr, 3);
    tensor.SetDimension(6);
    // With true as the last argument the items exist at once: 12 floats and 2 IDs that can be set
    // by position without adding.
    ASSERT_TRUE(tensor.AllocateValues(2, true, true));
    EXPECT_EQ(tensor.GetNumItems(), 2);
    EXPECT_EQ(tensor.GetIDs()->GetNum(), 2);
    EXPECT_FALSE(tensor.AddScalarValue(1.0f, -1));
    // The position counts floats, while the ID belongs to the tensor: float 7 lies in tensor 7 / 6
    // = 1, so the second ID becomes 42. Float 12 is past the last one, 11.
    ASSERT_TRUE(tensor.SetScalarValue(7, 42, 1.0f));
    EXPECT_EQ(ids(tensor)[1], 42);
    EXPECT_FALSE(tensor.SetScalarValue(12, -1, 1.0f));
    // Reserving again without IDs drops the old ones.
    ASSERT_TRUE(tensor.AllocateValues(1, false, true));
    EXPECT_FALSE(tensor.HasIDs());
    EXPECT_EQ(tensor.GetNumItems(), 1);
    // The item count itself fits an int, but multiplied by six it does not, so the call has to
    // refuse it before any array is sized.
    EXPECT_FALSE(tensor.AllocateValues(0x7fffffff, false, false)) << "six floats per tensor exceed the int range";
}

} // namespace
} // namespace kwokw_fx_result_values_block_test
