// A minimal database (nodes and states) written and parsed back, in both
// data-file forms, with the archive checked by Python's zipfile.

#include "KWFxDatabaseFixture.h"
#include "KWIntArray.h"
#include "KWOKWFxNodeBlock.h"
#include "KWOKWFxStateInfoBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw_fx_minimal_database_test {
namespace {

using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

// Runs one round trip per value of the bool parameter, which picks text or binary data files.
// Blocks filled in memory are written to db, and reopen() separates that writing from the reading.
// The test then checks the archive's entry list from outside, the blocks registered in db, and
// finally the values that ReadBlock loads. The log must be empty at the end.
class MinimalDatabase : public kwfxtest::DatabaseFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(MinimalDatabase, WritesAndParsesBack) {
    const bool ascii = GetParam();
    db->SetAsciiDataFiles(ascii);
    const int count = 1000;
    BlockRef<KWFxNodeBlock> nodes(new KWFxNodeBlock(nullptr, 1));
    ASSERT_TRUE(nodes->AllocateNodes(count, true));
    for (int i = 0; i < count; ++i) {
        // Every value follows from i, so the checks can recompute it. Node 3 is (1.5, -3, 0.003)
        // with ID 106. x and y need at most four digits and survive the text form exactly, while z
        // can be rounded.
        const float p[3] = {0.5f * static_cast<float>(i), -static_cast<float>(i % 7), 1e-3f * static_cast<float>(i)};
        ASSERT_TRUE(nodes->AddNode(p, 100 + 2 * i));
    }
    BlockRef<KWFxStateInfoBlock> states(new KWFxStateInfoBlock(nullptr, 1));
    for (int s = 1; s <= 3; ++s) {
        KWFxStateInfoItem* state = new KWFxStateInfoItem;
        state->m_id = s;
        state->m_name = KWString("State %d", s);
        state->m_refValue = 0.1f * static_cast<float>(s);
        states->AddStateInfo(state);
    }
    ASSERT_TRUE(nodes->WriteToDatabase(db.get()));
    ASSERT_TRUE(states->WriteToDatabase(db.get()));
    reopen();

    // A third party sees the entries and the text of the ASCII points.
    const std::string ext = ascii ? "txt" : "dat";
    // testzip returns None when every entry's checksum matches. Index 3 of the split text is node
    // 3's line; in binary form an empty line is printed instead.
    const kwfxtest::CommandResult listing =
        kwfxtest::run("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; "
                      "n=sorted(i for i in z.namelist() if i.startswith('Database001/')); print(' '.join(n)); "
                      "t=z.read('Database001/Nodes/Nodes0001.txt').decode() if sys.argv[2]=='txt' else ''; "
                      "print(t.splitlines()[3] if t else '')\" " +
                      path + " " + ext);
    ASSERT_EQ(listing.status, 0) << listing.output;
    // The names are in character order, where '-' comes before '.', so Database-TOC.xml precedes
    // Database.xml and the IDs entry precedes the points.
    EXPECT_EQ(listing.output, "Database001/Database-TOC.xml Database001/Database.xml Database001/Nodes/Nodes0001-IDs." +
                                  ext + " Database001/Nodes/Nodes0001." + ext +
                                  " Database001/Nodes/Nodes0001.xml Database001/StateInfo/StateInfo0001.xml\n" +
                                  (ascii ? "1.5 -3 0.003\n" : "\n"));

    ASSERT_EQ(db->GetNumBlocks(KWFX_BLOCK_NODES), 1);
    KWFxNodeBlock* readNodes = registered<KWFxNodeBlock>(KWFX_BLOCK_NODES, 0);
    KWFxStateInfoBlock* readStates = dynamic_cast<KWFxStateInfoBlock*>(db->GetStateInfoBlock());
    ASSERT_NE(readNodes, nullptr);
    ASSERT_NE(readStates, nullptr);
    // The node count is expected before ReadBlock, the node array only after it.
    EXPECT_EQ(readNodes->GetNumNodes(), count);
    ASSERT_TRUE(readNodes->ReadBlock());
    ASSERT_TRUE(readStates->ReadBlock());
    ASSERT_EQ(readNodes->GetNodes().GetNum(), count);
    // Steps of 97 sample 11 nodes, from 0 to 970.
    for (int i = 0; i < count; i += 97) {
        const KWVectorFloat& p = readNodes->GetNodes()[i];
        EXPECT_EQ(p.x, 0.5f * static_cast<float>(i)) << i;
        EXPECT_EQ(p.y, -static_cast<float>(i % 7)) << i;
        // Six significant digits in ASCII.
        EXPECT_NEAR(p.z, 1e-3f * static_cast<float>(i), ascii ? 1e-6f : 0.0f) << i;
        EXPECT_EQ(readNodes->GetNodeIndex(100 + 2 * i), i);
    }
    // IDs are the even numbers from 100 to 2098, so 101 lies inside the range but belongs to no
    // node.
    EXPECT_EQ(readNodes->GetNodeIndex(101), -1);
    ASSERT_EQ(readStates->GetNumStateInfos(), 3);
    EXPECT_EQ(readStates->GetStateInfo(2)->m_name, KWString(L"State 3"));
    EXPECT_EQ(readStates->GetStateInfo(2)->m_refValue, 0.3f);
    EXPECT_EQ(log.take(), Lines());
}

INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, MinimalDatabase, ::testing::Bool());

} // namespace
} // namespace kw_fx_minimal_database_test
