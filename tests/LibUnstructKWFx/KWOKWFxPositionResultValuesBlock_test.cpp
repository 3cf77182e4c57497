/*
 * Builds position result blocks for vectors (dimension 3) and scalars (dimension 1), writes them
 * to a database archive and checks both the XML documents and the values read back. The round trip
 * runs twice, with text and with binary data files. The other tests cover blocks that are refused
 * on writing, documents that fail on reading, the texts of the vector types and the bounds checks
 * of the point setters. Outcomes are judged by return values and by the messages taken from the
 * shared log, which each take empties so that the next comparison sees only its own step.
 */
#include "KWOKWFxPositionResultValuesBlock.h"

#include "KWFxDatabaseFixture.h"
#include "wvk/Assert.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kwokw_fx_position_result_values_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

// Adds a ready-made vector block to the database fixture, so that a test can vary how the block is
// stored without repeating the setup.
class PositionResultValuesBlock : public kwfxtest::DatabaseFixture {
protected:
    // Three points of a vector block (dimension 3) in element block 4.
    BlockRef<KWFxPositionResultValuesBlock> vectorBlock(int id) {
        // The id ends up in the archive name, padded to four digits: id 1 gives
        // PositionResultValues0001.xml.
        BlockRef<KWFxPositionResultValuesBlock> block(new KWFxPositionResultValuesBlock(nullptr, id));
        // The dimension has to be set before AllocateValues, which picks the arrays by it. With
        // the default of 1 there would be no vector arrays, and the vector setters below would
        // return false.
        block->SetDimension(3);
        block->SetMapToBlockID(4);
        block->SetGlobalResults(false);
        block->SetScalingFactor(2.5f);
        block->SetVectorColor(255, 128, 0);
        block->AllocateValues(3);
        // The types follow point order, which is why the round trip expects the codes 1, 101 and
        // 102 in that sequence.
        const int types[] = {KWFX_VECTOR_NORMAL_ARROW, KWFX_VECTOR_SYMMETRIC_ARROW,
                             KWFX_VECTOR_SYMMETRIC_REVERSE_ARROW};
        for (int i = 0; i < 3; ++i) {
            // The components are multiples of a quarter, which a float holds exactly, so the
            // values can be compared with EXPECT_EQ after a trip through text. Point 2 gets
            // position (2, 0.5, -1) and vector (1, 0.5, 0).
            const float p[3] = {float(i), 0.5f, -1.0f};
            const float v[3] = {1.0f, float(i) * 0.25f, 0.0f};
            // Each setter also stores the element index of its point. The three calls must pass
            // the same index, because a later one overwrites the earlier; here points 0 to 2 end
            // with 10, 11 and 12.
            EXPECT_TRUE(block->SetPosition(i, p, 10 + i));
            EXPECT_TRUE(block->SetVectorResult(i, v, 10 + i));
            EXPECT_TRUE(block->SetVectorType(i, types[i], 10 + i));
        }
        return block;
    }
};

// Copies the array into a vector so that a whole array can be compared, and printed on failure, in
// one expectation. A count of zero gives an empty range.
std::vector<int> ints(const KWIntArray& a) {
    return std::vector<int>(a.GetDataPtr(), a.GetDataPtr() + a.GetNum());
}
std::vector<float> floats(const KWFloatArray& a) {
    return std::vector<float>(a.GetDataPtr(), a.GetDataPtr() + a.GetNum());
}

// Combines the fixture with a bool parameter: true stores the data files as text, false as binary.
class PositionRoundTrip : public PositionResultValuesBlock, public ::testing::WithParamInterface<bool> {};

// Writes one vector and one scalar block, checks the documents, then reopens the database and
// reads both back. The expected values are the same for both file formats; only the extension and
// the extra look at the text file depend on the parameter.
TEST_P(PositionRoundTrip, VectorAndScalarBlocks) {
    {
        const bool ascii = GetParam();
        // This is set before the first write, since the data files of both blocks take their
        // format from it.
        db->SetAsciiDataFiles(ascii);
        auto vectors = vectorBlock(1);
        ASSERT_TRUE(vectors->WriteToDatabase(db.get()));

        BlockRef<KWFxPositionResultValuesBlock> scalars(new KWFxPositionResultValuesBlock(nullptr, 2));
        // Zero is accepted as a block to map to, whereas -1 makes the write fail. No dimension is
        // set, so this block keeps the default of 1 and holds scalars.
        scalars->SetMapToBlockID(0);
        scalars->AllocateValues(2);
        const float p[3] = {1, 2, 3};
        for (int i = 0; i < 2; ++i) {
            // The indices run downwards, 7 then 6, so a reader that sorted or renumbered them
            // would fail the comparison further down.
            EXPECT_TRUE(scalars->SetPosition(i, p, 7 - i));
            EXPECT_TRUE(scalars->SetScalarResult(i, 7 - i, 0.5f * float(i)));
        }
        ASSERT_TRUE(scalars->WriteToDatabase(db.get()));

        const std::string ext = ascii ? ".txt" : ".dat";
        auto doc = document("PositionResultValues\\PositionResultValues0001.xml");
        const wvk::XmlElement* root = doc->getRootElement("PositionResultValues");
        // The colour is stored as fractions of 255 with six significant digits: 128 / 255 becomes
        // 0.501961.
        EXPECT_EQ(attributes(root), Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=1",
                                           "Dimension=3", "MapToBlockID=4", "GlobalPositions=true",
                                           "GlobalResults=false", "VectorColor=1 0.501961 0", "ScalingFactor=2.5"}));
        Lines children;
        // Joins each child's name with its first two attributes, so one comparison covers the
        // order of the children, the file names and the item counts. A child with fewer than two
        // attributes would be indexed past its end. The file behind ElementIndices is named
        // PositionIDs, not after its element.
        for (const wvk::XmlElement* c = root->firstChildElement(); c; c = c->nextSiblingElement())
            children.push_back(c->name().toStdString() + ":" + attributes(c)[0] + "," + attributes(c)[1]);
        const std::string base = "Filename=PositionResultValues\\PositionResultValues0001";
        EXPECT_EQ(children, Lines({"Positions:" + base + "-Positions" + ext + ",NumItems=3",
                                   "ElementIndices:" + base + "-PositionIDs" + ext + ",NumItems=3",
                                   "VectorResult:" + base + "-VectorResult" + ext + ",NumItems=3",
                                   "VectorTypes:" + base + "-VectorTypes" + ext + ",NumItems=3"}));
        if (ascii) {
            EXPECT_EQ(entry("PositionResultValues\\PositionResultValues0001-VectorTypes.txt"), "1\n101\n102\n")
                << "the codes, one per line";
        }

        // Only the names matter here: a scalar block has ScalarResult where a vector block has
        // VectorResult and VectorTypes.
        auto scalarDoc = document("PositionResultValues\\PositionResultValues0002.xml");
        children.clear();
        for (const wvk::XmlElement* c = scalarDoc->getRootElement()->firstChildElement(); c;
             c = c->nextSiblingElement())
            children.push_back(c->name().toStdString());
        EXPECT_EQ(children, Lines({"Positions", "ElementIndices", "ScalarResult"}));

        // From here on the blocks come from the reopened database rather than from the objects
        // that wrote them. They are looked up by position in the order written: 0 is the vector
        // block, 1 the scalar one.
        reopen();
        auto* read = registered<KWFxPositionResultValuesBlock>(KWFX_BLOCK_POSITION_RESULT_VALUES, 0);
        ASSERT_NE(read, nullptr);
        // The 1 is the default of a new block, not the stored 3; attributes arrive with ReadBlock,
        // just as the arrays do.
        EXPECT_EQ(read->GetDimension(), 1) << "nothing is read before ReadBlock";
        ASSERT_TRUE(read->ReadBlock());
        EXPECT_EQ(read->GetDimension(), 3);
        EXPECT_EQ(read->GetMapToBlockID(), 4);
        EXPECT_TRUE(read->GetGlobalPositions());
        EXPECT_FALSE(read->GetGlobalResults());
        EXPECT_EQ(read->GetScalingFactor(), 2.5f);
        // The six digits are enough to restore the byte: 0.501961 * 255 is 128.00006, which gives
        // 128 again.
        EXPECT_EQ(read->GetVectorColor(), KWColor3ub(255, 128, 0));
        EXPECT_EQ(ints(read->GetElementIndices()), std::vector<int>({10, 11, 12}));
        EXPECT_EQ(ints(read->GetVectorTypes()), std::vector<int>({1, 101, 102}));
        ASSERT_EQ(read->GetVectorResults().GetNum(), 3);
        // Point 2 was given y = 2 * 0.25.
        EXPECT_EQ(read->GetVectorResults()[2].y, 0.5f);
        ASSERT_EQ(read->GetPositions().GetNum(), 3);
        EXPECT_EQ(read->GetPositions()[1].x, 1.0f);
        EXPECT_EQ(read->GetPositions()[1].z, -1.0f);
        EXPECT_EQ(read->GetScalarResults().GetNum(), 0);

        auto* scalarRead = registered<KWFxPositionResultValuesBlock>(KWFX_BLOCK_POSITION_RESULT_VALUES, 1);
        ASSERT_NE(scalarRead, nullptr);
        ASSERT_TRUE(scalarRead->ReadBlock());
        EXPECT_EQ(scalarRead->GetDimension(), 1);
        EXPECT_EQ(scalarRead->GetVectorColor(), KW_COLOR_WHITE);
        EXPECT_EQ(floats(scalarRead->GetScalarResults()), std::vector<float>({0.0f, 0.5f}));
        EXPECT_EQ(ints(scalarRead->GetElementIndices()), std::vector<int>({7, 6}));
        EXPECT_EQ(scalarRead->GetVectorResults().GetNum(), 0);

        // Freeing empties the arrays and clears the read flag but keeps the attributes. Because
        // the flag is cleared, the next ReadBlock loads the two values again.
        scalarRead->FreeData();
        EXPECT_FALSE(scalarRead->IsDataRead());
        EXPECT_EQ(scalarRead->GetPositions().GetNum(), 0);
        EXPECT_EQ(scalarRead->GetScalarResults().GetNum(), 0);
        EXPECT_EQ(scalarRead->GetMapToBlockID(), 0) << "attributes stay";
        ASSERT_TRUE(scalarRead->ReadBlock());
        EXPECT_EQ(scalarRead->GetScalarResults().GetNum(), 2);
        // Nothing may have been logged since the start of the test, neither by the writes nor by
        // the reads.
        EXPECT_EQ(log.take(), Lines());
    }
}

// The generator names the two runs Ascii and Binary, so a failure shows which file format it
// belongs to.
INSTANTIATE_TEST_SUITE_P(DataFiles, PositionRoundTrip, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ascii" : "Binary"; });

// Checks what an untouched block writes, then the conditions under which WriteToDatabase returns
// false.
TEST_F(PositionResultValuesBlock, NewBlockDefaultsAndWriteRefusals) {
    BlockRef<KWFxPositionResultValuesBlock> block(new KWFxPositionResultValuesBlock(nullptr, 3));
    block->SetMapToBlockID(2);
    ASSERT_TRUE(block->WriteToDatabase(db.get())) << "an empty scalar block";
    auto doc = document("PositionResultValues\\PositionResultValues0003.xml");
    const wvk::XmlElement* root = doc->getRootElement();
    const Lines written = attributes(root);
    // Skips the namespace and the ID, which lead the attributes, and compares the rest with the
    // defaults. MapToBlockID is the one value that was set, since the write would otherwise be
    // refused.
    EXPECT_EQ(Lines(written.begin() + 2, written.end()),
              Lines({"Dimension=1", "MapToBlockID=2", "GlobalPositions=true", "GlobalResults=true", "VectorColor=1 1 1",
                     "ScalingFactor=1"}));
    EXPECT_EQ(root->firstChildElement("ElementIndices"), nullptr) << "no indices, no element";
    // Positions is written even for zero points, unlike the element indices. The reader therefore
    // stops at the indices, and that is the message expected below.
    ASSERT_NE(root->firstChildElement("Positions"), nullptr);
    // Without element indices the block is written but cannot be read back.
    auto reread = named<KWFxPositionResultValuesBlock>(KWFX_BLOCK_POSITION_RESULT_VALUES, 3,
                                                       "PositionResultValues\\PositionResultValues0003.xml");
    EXPECT_FALSE(reread->ReadBlock());
    EXPECT_FALSE(reread->IsDataRead());
    EXPECT_EQ(log.take(), Lines({"No element indices specified for position result values"}));

    // One set of block properties that must not be written, with the message it has to log.
    struct Refusal {
        int dimension;
        int mapTo;
        int scalars;
        int indices;
        const char* message;
    };
    // Each row breaks one condition. Dimension 2 is as illegal as -1, since a block holds either
    // scalars or vectors of three. The last row has five results but four indices.
    for (const Refusal& r :
         {Refusal{2, 1, 0, 0, "Result has illegal dimension."}, Refusal{-1, 1, 0, 0, "Result has illegal dimension."},
          Refusal{1, -1, 0, 0, "No map to block ID (element) specified."},
          Refusal{1, 1, 5, 4, "Num IDs differs from num. results"}}) {
        BlockRef<KWFxPositionResultValuesBlock> bad(new KWFxPositionResultValuesBlock(nullptr, 9));
        bad->SetDimension(r.dimension);
        bad->SetMapToBlockID(r.mapTo);
        bad->AllocateValues(r.scalars);
        // AllocateValues gives the indices the same length as the results, so the mismatch has to
        // be forced on the array itself. In the last row it shrinks from 5 to 4.
        KWIntArray& indices = const_cast<KWIntArray&>(bad->GetElementIndices());
        indices.Alloc(r.indices, -1, true);
        EXPECT_FALSE(bad->WriteToDatabase(db.get())) << r.message;
        // The whole log is compared, so a refused write must report its reason once and nothing
        // else.
        EXPECT_EQ(log.take(), Lines({r.message}));
    }
    EXPECT_EQ(entry("PositionResultValues\\PositionResultValues0009.xml"), "<missing>");
    EXPECT_EQ(entry("PositionResultValues\\PositionResultValues0009-Positions.dat"), "<missing>")
        << "a refused block leaves no data file";
}

// Shows the order in which ReadBlock asks for its files: element indices, positions, then scalars,
// or vectors and their types. It stops at the first one it lacks, so the message tells how far it
// got.
TEST_F(PositionResultValuesBlock, ReadingNeedsEveryFileOfItsDimension) {
    // The start tag is left open so that a case can add a Dimension attribute before closing it.
    const std::string head = "<PositionResultValues ID=\"5\" ";
    const std::string files = "<ElementIndices Filename=\"i.txt\" NumItems=\"1\"/>"
                              "<Positions Filename=\"p.txt\" NumItems=\"1\"/>";
    // Each data file holds a single item, matching NumItems="1" in the documents; for a position
    // or a vector, one item is three numbers.
    put("i.txt", "4\n");
    put("p.txt", "1 2 3\n");
    put("v.txt", "0 0 1\n");
    put("t.txt", "102\n");
    put("s.txt", "2.5\n");
    // A document that cannot be read, and the messages expected in the order they are logged, from
    // the innermost cause outwards.
    struct Case {
        std::string document;
        Lines messages;
    };
    // The first case has scalars, which do not help a block that is read as vectors. A blank
    // Filename counts as no file at all. NumItems must match the content: 2 is declared where
    // i.txt holds 1, and the read fails instead of taking the one item.
    const Case cases[] = {
        // No Dimension: a vector block.
        {head + ">" + files + "<ScalarResult Filename=\"s.txt\" NumItems=\"1\"/></PositionResultValues>",
         {"No vector values specified for position result values"}},
        {head + ">" + files + "<VectorResult Filename=\"v.txt\" NumItems=\"1\"/></PositionResultValues>",
         {"No vector types specified for position result values"}},
        {head + "Dimension=\"1\">" + files + "</PositionResultValues>",
         {"No scalar values specified for position result values"}},
        {head + "Dimension=\"1\"><ElementIndices Filename=\" \"/></PositionResultValues>",
         {"No element indices specified for position result values"}},
        {head + "Dimension=\"1\"><ElementIndices Filename=\"i.txt\" NumItems=\"1\"/></PositionResultValues>",
         {"No positions specified for position result values"}},
        {head + "Dimension=\"1\"><ElementIndices Filename=\"i.txt\" NumItems=\"2\"/></PositionResultValues>",
         {"Number of specified items (2) does not match number of items (1) in 'Database001\\i.txt'",
          "Error reading position data"}},
        {head + "Dimension=\"1\">" + files +
             "<ScalarResult Filename=\"gone.txt\" NumItems=\"1\"/></PositionResultValues>",
         {"Unable to read raw data from 'Database001\\gone.txt', file not found.", "Could not read ASCII float data",
          "Error reading position data"}},
    };
    // Every case replaces the same archive entry and reads it through a new block, so nothing
    // carries over from the case before.
    for (const Case& c : cases) {
        put("PositionResultValues\\PositionResultValues0005.xml", c.document);
        auto block = named<KWFxPositionResultValuesBlock>(KWFX_BLOCK_POSITION_RESULT_VALUES, 5,
                                                          "PositionResultValues\\PositionResultValues0005.xml");
        EXPECT_FALSE(block->ReadBlock()) << c.document;
        EXPECT_FALSE(block->IsDataRead());
        EXPECT_EQ(log.take(), c.messages) << c.document;
    }

    put("PositionResultValues\\PositionResultValues0005.xml",
        head + ">" + files +
            "<VectorResult Filename=\"v.txt\" NumItems=\"1\"/><VectorTypes Filename=\"t.txt\" NumItems=\"1\"/>"
            "</PositionResultValues>");
    auto block = named<KWFxPositionResultValuesBlock>(KWFX_BLOCK_POSITION_RESULT_VALUES, 5,
                                                      "PositionResultValues\\PositionResultValues0005.xml");
    ASSERT_TRUE(block->ReadBlock());
    // Reading accepts the -1 that writing refuses. A block read from such a document needs
    // SetDimension, and a block to map to, before it can be written.
    EXPECT_EQ(block->GetDimension(), -1) << "a missing Dimension reads as a vector block";
    EXPECT_EQ(ints(block->GetVectorTypes()), std::vector<int>({102}));
    EXPECT_EQ(block->GetMapToBlockID(), -1);
    EXPECT_TRUE(block->GetGlobalPositions());
    EXPECT_EQ(block->GetScalingFactor(), 1.0f);
    EXPECT_EQ(block->GetVectorColor(), KW_COLOR_WHITE);
    EXPECT_EQ(log.take(), Lines());
}

// Matching ignores case but needs the underscores: "SYMMETRIC ARROW" with a blank is not
// recognised. Text that is not recognised falls back to 1, the normal arrow, without an error.
TEST(KWFxPositionResultValues, VectorTypeTexts) {
    struct Case {
        const char* text;
        int type;
    };
    for (const Case& c : {Case{"NORMAL_ARROW", 1}, Case{"symmetric_arrow", 101}, Case{"Symmetric_Reverse_Arrow", 102},
                          Case{"SYMMETRIC ARROW", 1}, Case{"", 1}, Case{"UNKNOWN", 1}})
        EXPECT_EQ(KWFxVectorTypeFromText(K(c.text)), c.type) << c.text;
    EXPECT_EQ(KWFxVectorTypeText(101), KWString(L"SYMMETRIC_ARROW"));
    EXPECT_EQ(KWFxVectorTypeText(102), KWString(L"SYMMETRIC_REVERSE_ARROW"));
    EXPECT_EQ(KWFxVectorTypeText(1), KWString(L"NORMAL_ARROW"));

    // The report mode is shared by the whole process, so it is saved here and put back at the end;
    // otherwise later tests would run with a changed mode.
    const int mode = wvk::Assert::reportMode();
    wvk::Assert::setReportMode(3);
    try {
        // In mode 3 a failed check throws std::logic_error, so the line after this call is reached
        // only if the unknown type went unreported.
        KWFxVectorTypeText(7);
        ADD_FAILURE() << "no failed-check report";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("Unknown vector type"), std::string::npos) << e.what();
    }
    // In mode 0 the same call carries on after the failed check and returns its fallback text.
    wvk::Assert::setReportMode(0);
    EXPECT_EQ(KWFxVectorTypeText(7), KWString(L"UNKNOWN"));
    wvk::Assert::setReportMode(mode);
}

// Follows the array lengths through allocations for both dimensions and tries the setters at and
// beyond the ends.
TEST(KWFxPositionResultValues, AllocationAndPointSetters) {
    BlockRef<KWFxPositionResultValuesBlock> block(new KWFxPositionResultValuesBlock(nullptr, 1));
    block->AllocateValues(0);
    EXPECT_EQ(block->GetPositions().GetNum(), 0);
    // With the default dimension of 1 only the scalar, position and index arrays get a length; the
    // vector arrays stay empty, which is why SetVectorResult fails below even for point 0.
    block->AllocateValues(3);
    EXPECT_EQ(block->GetScalarResults().GetNum(), 3);
    EXPECT_EQ(block->GetPositions().GetNum(), 3);
    EXPECT_EQ(block->GetElementIndices().GetNum(), 3);
    EXPECT_EQ(block->GetVectorResults().GetNum(), 0);
    EXPECT_EQ(block->GetVectorTypes().GetNum(), 0);
    const float v[3] = {1, 2, 3};
    // Points outside the allocation are refused rather than written past it.
    EXPECT_FALSE(block->SetScalarResult(3, 0, 1.0f));
    EXPECT_FALSE(block->SetScalarResult(-1, 0, 1.0f));
    EXPECT_FALSE(block->SetVectorResult(0, v, 0)) << "no vectors in a scalar block";
    EXPECT_TRUE(block->SetScalarResult(2, 9, 1.0f));
    EXPECT_EQ(block->GetElementIndices()[2], 9);
    // A new dimension takes effect with the next allocation, which also replaces the old length: 3
    // points become 2, so point 2, valid before, is now refused.
    block->SetDimension(3);
    block->AllocateValues(2);
    EXPECT_EQ(block->GetVectorResults().GetNum(), 2);
    EXPECT_EQ(block->GetVectorTypes().GetNum(), 2);
    EXPECT_EQ(block->GetPositions().GetNum(), 2);
    EXPECT_TRUE(block->SetVectorType(1, 101, 4));
    EXPECT_FALSE(block->SetVectorType(2, 101, 4));
    EXPECT_EQ(block->GetElementIndices()[1], 4);
}

} // namespace
} // namespace kwokw_fx_position_result_values_block_test
