/*
 * Exercises node blocks, which hold points and optionally one ID per point, both in memory and
 * through a test database. The round trip writes a block as an XML document with separate point
 * and ID files, reopens the database and reads it again, in text and in binary form. Further tests
 * cover node counts taken from the document alone, failing reads, freeing and rereading, ID lookup
 * and the fixed room of an allocated block. Points and IDs are set by the same calls but can get
 * out of step, and several tests depend on exactly when that happens.
 */
#include "KWOKWFxNodeBlock.h"

#include "KWFxDatabaseFixture.h"
#include "KWIntArray.h"
#include "KWMatrix4.h"
#include "KWVectorArray.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

namespace kwokw_fx_node_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

// Flattens the points to x, y, z triples so that one comparison covers them all.
std::vector<float> coordinates(const KWFxNodeBlock& block) {
    std::vector<float> out;
    const KWVectorFloatArray& nodes = block.GetNodes();
    for (int i = 0; i < nodes.GetNum(); ++i) out.insert(out.end(), {nodes[i].x, nodes[i].y, nodes[i].z});
    return out;
}

// Gives an empty vector both for a missing ID array and for an empty one; the tests call
// HasNodeIDs where the difference matters.
std::vector<int> ids(const KWFxNodeBlock& block) {
    std::vector<int> out;
    if (const KWIntArray* array = block.GetNodeIDs())
        out.assign(array->GetDataPtr(), array->GetDataPtr() + array->GetNum());
    return out;
}

class NodeBlock : public kwfxtest::DatabaseFixture {};

// The parameter is true for text data files and false for binary ones.
class NodeBlockForms : public kwfxtest::DatabaseFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(NodeBlockForms, WritesItsDocumentAndFilesAndReadsThemBack) {
    const bool ascii = GetParam();
    const char* ext = ascii ? ".txt" : ".dat";
    db->SetAsciiDataFiles(ascii);
    // The second point has FLT_MAX, the mark for an undefined value, in y only. The two file forms
    // treat such a point differently.
    const float xyz[] = {1.5f, 2.0f, -3.0f, 0.0f, FLT_MAX, 0.0f, 4.0f, 5.0f, 6.0f};
    // The IDs are deliberately out of order, so a lookup cannot pass by assuming sorted IDs.
    const int nodeIDs[] = {30, 10, 20};
    BlockRef<KWFxNodeBlock> block(new KWFxNodeBlock(nullptr, 7));
    ASSERT_TRUE(block->SetNodes(xyz, 3, nodeIDs));
    ASSERT_TRUE(block->WriteToDatabase(db.get()));
    BlockRef<KWFxNodeBlock> bare(new KWFxNodeBlock(nullptr, 8));
    ASSERT_TRUE(bare->WriteToDatabase(db.get()));

    auto doc = document("Nodes\\Nodes0007.xml");
    const wvk::XmlElement* root = doc->getRootElement("Nodes");
    EXPECT_EQ(attributes(root),
              Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=7", "WithID=true"}));
    // NumItems counts points, 3 here, not the 9 coordinates.
    EXPECT_EQ(attributes(root->firstChildElement("File")),
              Lines({std::string("Filename=Nodes\\Nodes0007") + ext, "NumItems=3",
                     std::string("IDs=Nodes\\Nodes0007-IDs") + ext}));
    if (ascii) {
        // One undefined coordinate turns the whole line into UNDEF, so the zeros in x and z are
        // lost in this form.
        EXPECT_EQ(entry("Nodes\\Nodes0007.txt"), "1.5 2 -3\nUNDEF\n4 5 6\n");
        EXPECT_EQ(entry("Nodes\\Nodes0007-IDs.txt"), "30\n10\n20\n");
    } else {
        // 3 points of 3 floats with 4 bytes each make 36 bytes.
        EXPECT_EQ(entry("Nodes\\Nodes0007.dat").size(), 36u);
        // The IDs are 32-bit integers with the low byte first: 0x1e is 30, 0x0a is 10 and 0x14 is
        // 20. The length 12 must be passed because the string would otherwise end at the first
        // zero byte.
        EXPECT_EQ(entry("Nodes\\Nodes0007-IDs.dat"), std::string("\x1e\0\0\0\x0a\0\0\0\x14\0\0\0", 12));
    }
    // No nodes: no File element and no data file.
    auto bareDoc = document("Nodes\\Nodes0008.xml");
    EXPECT_EQ(attributes(bareDoc->getRootElement()),
              Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=8", "WithID=false"}));
    EXPECT_EQ(bareDoc->getRootElement()->firstChildElement(), nullptr);

    reopen();
    // The block without nodes is listed as well, although it has no data file.
    ASSERT_EQ(db->GetNumBlocks(KWFX_BLOCK_NODES), 2);
    KWFxNodeBlock* read = registered<KWFxNodeBlock>(KWFX_BLOCK_NODES, 0);
    ASSERT_NE(read, nullptr);
    // The count comes from NumItems and must not trigger loading, which the next check confirms.
    EXPECT_EQ(read->GetNumNodes(), 3) << "from the document";
    EXPECT_FALSE(read->IsDataRead());
    ASSERT_TRUE(read->ReadBlock());
    // ASCII files know only wholly undefined points.
    const float x = ascii ? FLT_MAX : 0.0f;
    // From text the second point returns as FLT_MAX three times, from binary as 0, FLT_MAX, 0,
    // just as it was set.
    EXPECT_EQ(coordinates(*read), std::vector<float>({1.5f, 2.0f, -3.0f, x, FLT_MAX, x, 4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(ids(*read), std::vector<int>({30, 10, 20}));
    // The result is the position in the ID array: 20 was given third, so its index is 2. An
    // unknown ID gives -1.
    EXPECT_EQ(read->GetNodeIndex(20), 2);
    EXPECT_EQ(read->GetNodeIndex(15), -1);

    KWFxNodeBlock* empty = registered<KWFxNodeBlock>(KWFX_BLOCK_NODES, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetNumNodes(), 0);
    // With nothing to load the read still succeeds, and the block counts as read afterwards.
    ASSERT_TRUE(empty->ReadBlock());
    EXPECT_TRUE(empty->IsDataRead());
    EXPECT_EQ(empty->GetNodes().GetNum(), 0);
    EXPECT_FALSE(empty->HasNodeIDs());
    EXPECT_EQ(log.take(), Lines());
}

INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, NodeBlockForms, ::testing::Bool());

// The data file named here is never created, so the counts can only come from the documents.
TEST_F(NodeBlock, UnreadBlocksCountFromTheirDocument) {
    put("Nodes\\Nodes0001.xml", "<Nodes ID=\"1\"><File Filename=\"gone.dat\" NumItems=\"7\"/></Nodes>");
    put("Nodes\\Nodes0002.xml", "<Nodes ID=\"2\"><File Filename=\"gone.dat\"/></Nodes>");
    put("Nodes\\Nodes0003.xml", "<Nodes ID=\"3\"/>");
    struct Case {
        int id;
        const char* name;
        int count;
    };
    // A File element without NumItems gives -1, meaning the count is unknown. No File element, or
    // no document at all, gives 0.
    for (const Case& c : {Case{1, "Nodes\\Nodes0001.xml", 7}, Case{2, "Nodes\\Nodes0002.xml", -1},
                          Case{3, "Nodes\\Nodes0003.xml", 0}, Case{4, "Nodes\\Nodes0004.xml", 0}}) {
        auto block = named<KWFxNodeBlock>(KWFX_BLOCK_NODES, c.id, c.name);
        EXPECT_EQ(block->GetNumNodes(), c.count) << c.name;
        EXPECT_FALSE(block->IsDataRead());
    }
    // Only the missing document is reported (by the archive layer).
    EXPECT_EQ(log.take(), Lines({"Unable to read raw data from 'Database001\\Nodes\\Nodes0004.xml', file not found."}));

    // A block built in memory counts what it holds.
    KWFxNodeBlock memory(nullptr, 1);
    const float xyz[] = {0, 0, 0, 1, 1, 1};
    memory.SetNodes(xyz, 2, nullptr);
    EXPECT_EQ(memory.GetNumNodes(), 2);
}

// Each block fails at a different stage: the first has one point where two are announced, the
// second has good points but two IDs for one point, and the third has a document with a foreign
// ID. Good points alone do not make the second block count as read.
TEST_F(NodeBlock, ReadFailuresLeaveTheBlockUnread) {
    put("Nodes\\Nodes0001.xml", "<Nodes ID=\"1\"><File Filename=\"n.txt\" NumItems=\"2\"/></Nodes>");
    put("n.txt", "1 2 3\n");
    put("Nodes\\Nodes0002.xml",
        "<Nodes ID=\"2\" WithID=\"true\"><File Filename=\"m.txt\" NumItems=\"1\" IDs=\"m-IDs.txt\"/></Nodes>");
    put("m.txt", "1 2 3\n");
    put("m-IDs.txt", "5\n6\n");
    put("Nodes\\Nodes0003.xml", "<Nodes ID=\"99\"/>");
    put("Nodes\\Nodes0004.xml", "<Nodes ID=\"4\" WithID=\"true\"><File Filename=\"m.txt\" NumItems=\"1\"/></Nodes>");
    auto shortData = named<KWFxNodeBlock>(KWFX_BLOCK_NODES, 1, "Nodes\\Nodes0001.xml");
    auto longIDs = named<KWFxNodeBlock>(KWFX_BLOCK_NODES, 2, "Nodes\\Nodes0002.xml");
    auto foreign = named<KWFxNodeBlock>(KWFX_BLOCK_NODES, 3, "Nodes\\Nodes0003.xml");
    EXPECT_FALSE(shortData->ReadBlock());
    EXPECT_FALSE(longIDs->ReadBlock());
    EXPECT_FALSE(foreign->ReadBlock());
    for (auto* block : {shortData.get(), longIDs.get(), foreign.get()}) EXPECT_FALSE(block->IsDataRead());
    // Each failed read leaves two messages, first the detailed cause and then the block's summary,
    // in the order of the three calls above.
    EXPECT_EQ(
        log.take(),
        Lines({"Number of specified items (2) does not match number of items (1) in 'Database001\\n.txt'",
               "Error reading node data",
               "Number of specified items (1) does not match number of items (2) in 'Database001\\m-IDs.txt'",
               "Error reading node IDs",
               "Nodes block ID 99 in 'Nodes\\Nodes0003.xml' does not match ID 3 in Database-TOC", "Invalid XML"}));
    // WithID without an ID file reads the points alone.
    auto noIDsFile = named<KWFxNodeBlock>(KWFX_BLOCK_NODES, 4, "Nodes\\Nodes0004.xml");
    // The points come from the same m.txt that block 2 uses. The missing IDs attribute is not an
    // error; the block simply ends up without IDs.
    ASSERT_TRUE(noIDsFile->ReadBlock());
    EXPECT_FALSE(noIDsFile->HasNodeIDs());
    EXPECT_EQ(noIDsFile->GetNodes().GetNum(), 1);
}

TEST_F(NodeBlock, ReadOnceUntilFreed) {
    db->SetAsciiDataFiles(true);
    KWFxNodeBlock written(nullptr, 1);
    const float xyz[] = {1, 2, 3};
    written.SetNodes(xyz, 1, nullptr);
    ASSERT_TRUE(written.WriteToDatabase(db.get()));
    auto block = named<KWFxNodeBlock>(KWFX_BLOCK_NODES, 1, "Nodes\\Nodes0001.xml");
    ASSERT_TRUE(block->ReadBlock());
    // The changed value serves as a marker: a second read from the file would put 1 back in place
    // of 9.
    block->GetNodes()[0].x = 9.0f;
    ASSERT_TRUE(block->ReadBlock());
    EXPECT_EQ(block->GetNodes()[0].x, 9.0f) << "a read block is not read again";
    block->FreeData();
    EXPECT_FALSE(block->IsDataRead());
    EXPECT_EQ(block->GetNodes().GetNum(), 0);
    // FreeData resets the read state, so this call goes to the file again and the marker is gone.
    ASSERT_TRUE(block->ReadBlock());
    EXPECT_EQ(coordinates(*block), std::vector<float>({1, 2, 3}));
}

TEST_F(NodeBlock, IDsOutOfStepWithThePointsAreNotWritten) {
    KWFxNodeBlock block(nullptr, 1);
    const float xyz[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const int first[] = {1, 2, 3};
    block.SetNodes(xyz, 3, first);
    // SetNodes overwrites points from the start without shortening the array, but replaces the IDs
    // completely. That leaves 3 points with 2 IDs.
    block.SetNodes(xyz, 2, first); // three points, two IDs
    EXPECT_FALSE(block.WriteToDatabase(db.get()));
    EXPECT_EQ(log.take(), Lines{"Number of node IDs (2) does not match number of nodes (3) (block ID 1)"});
    // The counts are compared before any output, so the refused block leaves no point file behind.
    EXPECT_EQ(entry("Nodes\\Nodes0001.dat"), "<missing>");
    // Empties the log again after looking up the missing entry.
    log.take();
}

TEST(KWFxNodeBlock, NodeIndexWithAndWithoutIDs) {
    KWFxNodeBlock block(nullptr, 1);
    std::vector<float> xyz(30, 0.0f);
    block.SetNodes(xyz.data(), 10, nullptr);
    // Without IDs a node's ID is its index, valid from 0 to 9 for these ten points. 10 is the
    // first value past the end, and negative values down to INT_MIN must give -1 as well.
    for (auto [id, index] : std::vector<std::pair<int, int>>{{5, 5}, {0, 0}, {9, 9}, {10, -1}, {-1, -1}, {INT_MIN, -1}})
        EXPECT_EQ(block.GetNodeIndex(id), index) << id;

    const int ids[] = {30, 10, 20};
    // Ten points remain in the block, but the lookup now goes by the three IDs.
    block.SetNodes(xyz.data(), 3, ids);
    EXPECT_EQ(block.GetNodeIndex(20), 2);
    EXPECT_EQ(block.GetNodeIndex(15), -1);
    // Every change of the IDs is seen by the next lookup.
    const int others[] = {15, 16, 17};
    block.SetNodes(xyz.data(), 3, others);
    // 15 was unknown and 20 was known before the change, so a result kept from the old IDs would
    // fail one of these two checks.
    EXPECT_EQ(block.GetNodeIndex(15), 0);
    EXPECT_EQ(block.GetNodeIndex(20), -1);
    // Allocating discards the earlier IDs, which is why 15 is no longer found below.
    ASSERT_TRUE(block.AllocateNodes(2, true));
    const float p[3] = {0, 0, 0};
    ASSERT_TRUE(block.AddNode(p, 40));
    EXPECT_EQ(block.GetNodeIndex(15), -1);
    EXPECT_EQ(block.GetNodeIndex(40), 0);
    // This add comes after a lookup on purpose: if lookups prepare an index, it must also be
    // renewed when a single node is added.
    ASSERT_TRUE(block.AddNode(p, 41));
    EXPECT_EQ(block.GetNodeIndex(41), 1);
    block.FreeData();
    EXPECT_EQ(block.GetNodeIndex(40), -1);
}

TEST(KWFxNodeBlock, AllocateAndAddNeverGrow) {
    KWFxNodeBlock block(nullptr, 1);
    const float p[3] = {1, 2, 3};
    EXPECT_FALSE(block.AddNode(p, -1)) << "no room yet";
    // A count of zero is refused and must not leave an empty ID array behind.
    EXPECT_FALSE(block.AllocateNodes(0, true));
    EXPECT_FALSE(block.HasNodeIDs());

    ASSERT_TRUE(block.AllocateNodes(2, true));
    EXPECT_TRUE(block.AddNode(p, 10));
    EXPECT_TRUE(block.AddNode(p, 11));
    // The room for two is used up, so neither the points nor the IDs may change.
    EXPECT_FALSE(block.AddNode(p, 12));
    EXPECT_EQ(block.GetNodes().GetNum(), 2);
    EXPECT_EQ(ids(block), std::vector<int>({10, 11}));

    // An ID the block cannot store: the point stays.
    ASSERT_TRUE(block.AllocateNodes(2, false));
    EXPECT_EQ(block.GetNodes().GetNum(), 0);
    EXPECT_FALSE(block.HasNodeIDs());
    // The result is false although the point was stored, so a caller who repeats the call after a
    // failure would add the point twice.
    EXPECT_FALSE(block.AddNode(p, 5));
    EXPECT_EQ(block.GetNodes().GetNum(), 1);
    // -1 means no ID, which suits a block without an ID array; this point takes the second and
    // last place.
    EXPECT_TRUE(block.AddNode(p, -1));
    EXPECT_EQ(block.GetNodes().GetNum(), 2);

    // A refused allocation keeps the two points, whereas a successful one starts with an empty
    // block.
    EXPECT_FALSE(block.AllocateNodes(-3, true));
    EXPECT_EQ(block.GetNodes().GetNum(), 2);
}

TEST(KWFxNodeBlock, SetNodesOverwritesFromTheStartAndConvertsDoubles) {
    KWFxNodeBlock block(nullptr, 1);
    const float five[15] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
    block.SetNodes(five, 5, nullptr);
    KWVectorFloatArray two;
    two.Add(KWVectorFloat(7, 7, 7));
    two.Add(KWVectorFloat(8, 8, 8));
    KWIntArray twoIDs;
    twoIDs.Add(70);
    twoIDs.Add(80);
    // Only the first two of the five points are replaced, while the ID array shrinks to the two
    // new entries.
    ASSERT_TRUE(block.SetNodes(two, &twoIDs));
    EXPECT_EQ(coordinates(block), std::vector<float>({7, 7, 7, 8, 8, 8, 3, 3, 3, 4, 4, 4, 5, 5, 5}));
    EXPECT_EQ(ids(block), std::vector<int>({70, 80}));

    KWVectorArray doubles;
    doubles.Add(KWVector(0.1, 1e30, -2.0));
    // The doubles are narrowed to float, and the null ID argument removes the IDs set before.
    // Points after the first keep their values.
    ASSERT_TRUE(block.SetNodes(doubles, nullptr));
    EXPECT_FALSE(block.HasNodeIDs());
    EXPECT_EQ(block.GetNodes()[0].x, 0.1f);
    EXPECT_EQ(block.GetNodes()[1].x, 8.0f);

    KWVectorArray out;
    block.GetNodesAsDoubles(&out);
    ASSERT_EQ(out.GetNum(), 5);
    EXPECT_EQ(out[4].z, 5.0);
    // Widening cannot bring back the digits lost in the float, so the expected value is the double
    // of 0.1f and not 0.1.
    EXPECT_EQ(out[0].x, static_cast<double>(0.1f));

    KWMatrix4 move;
    move.SetIdentity();
    // The translation sits in the last row of the matrix, so x of the fifth point goes from 5 to
    // 15 and y stays 5.
    move[3][0] = 10.0;
    block.TransformNodes(move);
    EXPECT_EQ(block.GetNodes()[4].x, 15.0f);
    EXPECT_EQ(block.GetNodes()[4].y, 5.0f);

    KWFxNodeBlock empty(nullptr, 2);
    // The array still holds five points from above. An empty block must replace them and also
    // release the storage, hence the check of the capacity.
    empty.GetNodesAsDoubles(&out);
    EXPECT_EQ(out.GetNum(), 0);
    EXPECT_EQ(out.GetCapacity(), 0);
}

} // namespace
} // namespace kwokw_fx_node_block_test
