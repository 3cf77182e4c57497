/*
 * Writes indexed face set blocks into a test database, checks the XML document and the list files
 * they leave there, and reads them back through a reopened database. In the list file a polygon
 * has no stored length: its nodes are counted from one and its last node is negated, so the reader
 * finds the polygon ends by sign and must arrive at the NumPolygons of the document. The later
 * tests feed in polygons this form cannot express and hand-written files that break it. The tests
 * share the fixture's database and its message log, which log.take() is used to compare.
 */
#include "KWOKWFxIndexedFaceSetBlock.h"

#include "KWFxDatabaseFixture.h"
#include "KWIFS.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_indexed_face_set_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

class FaceSetBlock : public kwfxtest::DatabaseFixture {
protected:
    // Writes the document and its list by hand, so that the attributes can contradict the data in
    // ways the block's own writer would not produce. The names and the block ID 1 are the same in
    // each call. With empty ids neither the IDs attribute nor the ID file is written.
    BlockRef<KWFxIndexedFaceSetBlock> crafted(const std::string& rootAttributes, const std::string& list, int numItems,
                                              const std::string& ids = "") {
        std::string file = "<File Filename=\"IndexedFaceSet\\IndexedFaceSet0001.txt\" NumItems=\"" +
                           std::to_string(numItems) + "\"" +
                           (ids.empty() ? "" : " IDs=\"IndexedFaceSet\\IndexedFaceSet0001-IDs.txt\"") + "/>";
        put("IndexedFaceSet\\IndexedFaceSet0001.xml", std::string("<IndexedFaceSet xmlns=\"") +
                                                          wvk::XmlDocument::namespaceUri() + "\" ID=\"1\"" +
                                                          rootAttributes + ">" + file + "</IndexedFaceSet>");
        put("IndexedFaceSet\\IndexedFaceSet0001.txt", list);
        if (!ids.empty()) put("IndexedFaceSet\\IndexedFaceSet0001-IDs.txt", ids);
        return named<KWFxIndexedFaceSetBlock>(KWFX_BLOCK_INDEXED_FACE_SET, 1, "IndexedFaceSet\\IndexedFaceSet0001.xml");
    }
};

// The parameter selects the form of the data files: true for text (.txt), false for binary (.dat).
class FaceSetForms : public kwfxtest::DatabaseFixture, public ::testing::WithParamInterface<bool> {};

// Copies the array into a vector, which gtest can compare and print as a whole.
std::vector<int> values(const KWIntArray& array) {
    return std::vector<int>(array.GetDataPtr(), array.GetDataPtr() + array.GetNum());
}

// Counting from one is what makes the sign usable, since a node 0 could not be negated. {0, 1, 2}
// becomes 1 2 -3 and {2, 3, 4, 5} becomes 3 4 5 -6.
TEST_P(FaceSetForms, PolygonsAreStoredWithTheirLastNodeNegated) {
    const bool ascii = GetParam();
    const std::string ext = ascii ? ".txt" : ".dat";
    db->SetAsciiDataFiles(ascii);
    BlockRef<KWFxIndexedFaceSetBlock> block(new KWFxIndexedFaceSetBlock(nullptr, 2));
    block->SetNodeBlockID(1);
    // Room for 2 polygons with 7 nodes together, exactly the 3 + 4 added below, plus an ID array.
    ASSERT_TRUE(block->AllocatePolygons(2, 7, true));
    const int first[] = {0, 1, 2};
    const int second[] = {2, 3, 4, 5};
    // The refused polygon must not use up any room: its 3 nodes and the 7 that follow would exceed
    // the 7 allocated.
    EXPECT_FALSE(block->AddPolygon(first, 3, -1)) << "a block with IDs needs one per polygon";
    ASSERT_TRUE(block->AddPolygon(first, 3, 11));
    ASSERT_TRUE(block->AddPolygon(second, 4, 12));
    EXPECT_FALSE(block->AddPolygon(first, 1, 13)) << "no room left";
    ASSERT_TRUE(block->WriteToDatabase(db.get()));
    // A block that never received polygons can still be written, but its document then has no File
    // element.
    BlockRef<KWFxIndexedFaceSetBlock> empty(new KWFxIndexedFaceSetBlock(nullptr, 3));
    ASSERT_TRUE(empty->WriteToDatabase(db.get()));

    auto doc = document("IndexedFaceSet\\IndexedFaceSet0002.xml");
    const wvk::XmlElement* root = doc->getRootElement("IndexedFaceSet");
    EXPECT_EQ(attributes(root), Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=2", "NodeBlock=1",
                                       "MapToNodeIDs=false", "WithID=true", "NumPolygons=2"}));
    // NumItems counts the entries of the node list (7), not the polygons (2), which the root
    // element holds.
    EXPECT_EQ(attributes(root->firstChildElement("File")),
              Lines({"Filename=IndexedFaceSet\\IndexedFaceSet0002" + ext, "NumItems=7",
                     "IDs=IndexedFaceSet\\IndexedFaceSet0002-IDs" + ext}));
    if (ascii) {
        EXPECT_EQ(entry("IndexedFaceSet\\IndexedFaceSet0002.txt"), "1\n2\n-3\n3\n4\n5\n-6\n");
        EXPECT_EQ(entry("IndexedFaceSet\\IndexedFaceSet0002-IDs.txt"), "11\n12\n");
    }
    auto emptyDoc = document("IndexedFaceSet\\IndexedFaceSet0003.xml");
    EXPECT_EQ(emptyDoc->getRootElement()->firstChildElement(), nullptr);

    reopen();
    // The index follows the order of writing: 0 is block 2 and 1 is the empty block 3.
    KWFxIndexedFaceSetBlock* read = registered<KWFxIndexedFaceSetBlock>(KWFX_BLOCK_INDEXED_FACE_SET, 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetNodeBlockIDFromXml(), 1);
    // No ReadBlock comes before this call, so creating the face set has to load the data itself.
    // The test holds its own reference while it looks at the object and gives it back with
    // Release.
    KWIFS* ifs = read->CreateKWIFS();
    ASSERT_NE(ifs, nullptr);
    ifs->AddRef();
    EXPECT_EQ(values(read->GetConnectivity()), std::vector<int>({0, 1, 2, 2, 3, 4, 5}));
    // Offsets are rebuilt from the negative entries: the first polygon ends after 3 nodes, so the
    // second starts at 3 and has 7 - 3 = 4 nodes.
    EXPECT_EQ(values(read->GetPolygonOffsets()), std::vector<int>({0, 3}));
    EXPECT_EQ(values(*read->GetPolygonIDs()), std::vector<int>({11, 12}));
    EXPECT_EQ(ifs->GetNumPolygons(), 2);
    EXPECT_EQ(ifs->GetPolygonNodeCount(1), 4);
    EXPECT_EQ(values(ifs->GetConnectivity()), std::vector<int>({0, 1, 2, 2, 3, 4, 5}));
    ifs->Release();

    KWFxIndexedFaceSetBlock* bare = registered<KWFxIndexedFaceSetBlock>(KWFX_BLOCK_INDEXED_FACE_SET, 1);
    // A document without a File element is a successful read of zero polygons, and the ID array is
    // null rather than empty.
    ASSERT_TRUE(bare->ReadBlock());
    EXPECT_EQ(bare->GetNumPolygons(), 0);
    EXPECT_EQ(bare->GetPolygonIDs(), nullptr);
    EXPECT_EQ(log.take(), Lines());
}

INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, FaceSetForms, ::testing::Bool());

TEST_F(FaceSetBlock, PolygonsThatCannotBeEncodedAreRefused) {
    BlockRef<KWFxIndexedFaceSetBlock> block(new KWFxIndexedFaceSetBlock(nullptr, 4));
    const int nodes[] = {0, 1, 2};
    block->SetConnectivity(nodes, 3);
    const int withEmpty[] = {0, 0};
    // Both offsets are 0, so the first polygon runs from 0 to 0. It has no last node to negate and
    // would vanish from the list, so the write stops before a data file exists.
    block->SetPolygonOffsets(withEmpty, 2);
    EXPECT_FALSE(block->WriteToDatabase(db.get()));
    EXPECT_EQ(log.take(), Lines({"Empty or misplaced polygon (IFS block ID 4)"}));
    EXPECT_EQ(entry("IndexedFaceSet\\IndexedFaceSet0004.txt"), "<missing>");
    // Without an ID array a polygon with an ID finds no room.
    ASSERT_TRUE(block->AllocatePolygons(1, 3, false));
    // The nodes would fit here; only the ID 5 has nowhere to go.
    EXPECT_FALSE(block->AddPolygon(nodes, 3, 5));
}

// Lists that do not close exactly NumPolygons polygons, crafted counts and
// missing IDs fail the read with the block's message and leave it empty.
TEST_F(FaceSetBlock, BadListsFailTheRead) {
    // The list 1 2 -3 3 -4 closes two polygons, so a count of 1 fails as well as 3. In 1 -2 3 4
    // the second polygon is never closed, and a 0 is no valid entry because nodes count from one.
    // The two counts of 2000000000 must fail as ordinary read errors although the files hold three
    // entries. In the last case the polygons are fine, but there is one ID for two of them.
    struct Case {
        std::string rootAttributes;
        std::string list;
        int numItems;
        std::string ids;
        const char* message;
    } cases[] = {
        {" NumPolygons=\"1\"", "1\n2\n-3\n3\n-4\n", 5, "", "Error reading IFS connects (IFS block ID 1)"},
        {" NumPolygons=\"3\"", "1\n2\n-3\n3\n-4\n", 5, "", "Error reading IFS connects (IFS block ID 1)"},
        {" NumPolygons=\"2\"", "1\n-2\n3\n4\n", 4, "", "Error reading IFS connects (IFS block ID 1)"},
        {"", "1\n2\n-3\n", 3, "", "Error reading IFS connects (IFS block ID 1)"},
        {" NumPolygons=\"0\"", "1\n2\n-3\n", 3, "", "Error reading IFS connects (IFS block ID 1)"},
        {" NumPolygons=\"1\"", "1\n0\n-3\n", 3, "", "Error reading IFS connects (IFS block ID 1)"},
        {" NumPolygons=\"2000000000\"", "1\n2\n-3\n", 3, "", "Error reading IFS connects (IFS block ID 1)"},
        {" NumPolygons=\"1\"", "1\n2\n-3\n", 2000000000, "", "Error reading IFS connects (IFS block ID 1)"},
        {" NumPolygons=\"2\" WithID=\"true\"", "1\n-2\n3\n-4\n", 4, "7\n", "Error reading IFS IDs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rootAttributes + " " + c.list);
        BlockRef<KWFxIndexedFaceSetBlock> block = crafted(c.rootAttributes, c.list, c.numItems, c.ids);
        EXPECT_FALSE(block->ReadBlock());
        EXPECT_FALSE(block->IsDataRead());
        EXPECT_EQ(block->GetConnectivity().GetNum(), 0);
        EXPECT_EQ(block->GetNumPolygons(), 0);
        // Asking for the face set after the failed read gives null, not an object with part of the
        // polygons.
        EXPECT_EQ(block->CreateKWIFS(), nullptr);
        const Lines messages = log.take();
        ASSERT_FALSE(messages.empty());
        // Only the last message is compared, because lower layers may report their own error
        // before the block does.
        EXPECT_EQ(messages.back(), c.message);
    }
    // A missing document fails without a message of the block.
    BlockRef<KWFxIndexedFaceSetBlock> missing =
        named<KWFxIndexedFaceSetBlock>(KWFX_BLOCK_INDEXED_FACE_SET, 9, "IndexedFaceSet\\IndexedFaceSet0009.xml");
    EXPECT_FALSE(missing->ReadBlock());
    // Messages from other layers are allowed here; the block's own ones are recognised by "IFS",
    // which the file name does not contain.
    for (const std::string& message : log.take()) EXPECT_EQ(message.find("IFS"), std::string::npos) << message;
}

} // namespace
} // namespace kwokw_fx_indexed_face_set_block_test
