/*
 * Checks how a KWFxSetBlock gathers items into groups by block ID, writes them to a database and
 * reads them back. The fixture supplies the database and the message log; a typical test fills
 * blocks or puts XML text into the archive, runs the write or read, then compares the flattened
 * groups and the logged messages. Metadata such as the set ID and the total is there after
 * reopening, while the groups arrive with ReadBlock and go with FreeData. Taking the log also
 * empties it, so the place of each take decides which messages a later check sees.
 */
#include "KWOKWFxSetBlock.h"

#include "KWFxDatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_set_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

std::vector<int> values(const KWIntArray& array) {
    return std::vector<int>(array.GetDataPtr(), array.GetDataPtr() + array.GetNum());
}

// Block ID, then the items of each group.
std::vector<std::vector<int>> groups(const KWFxSetBlock& block) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < block.GetNumItemGroups(); ++i) {
        // The block ID leads, so a group without items still shows up, as {6} does in the round
        // trip.
        std::vector<int> group{block.GetItemGroup(i)->m_blockID};
        const std::vector<int> items = values(block.GetItemGroup(i)->m_items);
        group.insert(group.end(), items.begin(), items.end());
        out.push_back(group);
    }
    return out;
}

// The new group starts with a reference count of 0, so the block that takes it in becomes its
// first holder and frees it; the caller keeps no reference unless it calls AddRef itself.
KWFxSetBlockItems* group(int blockID, int blockType) {
    KWFxSetBlockItems* items = new KWFxSetBlockItems;
    items->m_blockID = blockID;
    items->m_blockType = blockType;
    return items;
}

class SetBlock : public kwfxtest::DatabaseFixture {};

// The parameter chooses the data file format: true for ASCII (.txt), false for binary (.dat).
class SetBlockForms : public kwfxtest::DatabaseFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(SetBlockForms, GroupsRoundTripWithTheirFiles) {
    const bool ascii = GetParam();
    const std::string ext = ascii ? ".txt" : ".dat";
    // Has to come before WriteToDatabase, since the format decides both the extension and the
    // content of the item files.
    db->SetAsciiDataFiles(ascii);
    BlockRef<KWFxSetBlock> block(new KWFxSetBlock(nullptr, 3));
    block->SetSetID(5);
    block->SetSetName(K("Left side"));
    block->SetItemsSpecifiedAsIDs(true);
    // The first item for block ID 4 creates its group. Item 11 below joins that same group
    // although groups 6 and 9 were added in between, so the list order stays 4, 6, 9.
    ASSERT_TRUE(block->AddItem(10, 4));
    ASSERT_TRUE(block->AddItemGroup(group(6, KWFX_BLOCK_ELEMENTS)));
    const int more[] = {20, 21, 22};
    ASSERT_TRUE(block->AddItems(more, 3, 9));
    ASSERT_TRUE(block->AddItem(11, 4));
    ASSERT_TRUE(block->WriteToDatabase(db.get()));

    auto doc = document("Set\\Set0003.xml");
    const wvk::XmlElement* root = doc->getRootElement("Set");
    EXPECT_EQ(attributes(root),
              Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=3", "SetID=5", "Name=Left side",
                     "ItemsSpecifiedAsIDs=true", "TotalNumItems=5", "ItemType=Element"}));
    // Flattens the two element levels into one list, with one more space of indent per level, so
    // that a single comparison covers names, attributes, nesting and order.
    Lines written;
    for (const wvk::XmlElement* e = root->firstChildElement(); e; e = e->nextSiblingElement()) {
        written.push_back(e->name().toStdString());
        for (const std::string& a : attributes(e)) written.push_back(" " + a);
        for (const wvk::XmlElement* f = e->firstChildElement(); f; f = f->nextSiblingElement()) {
            written.push_back(" " + f->name().toStdString());
            for (const std::string& a : attributes(f)) written.push_back("  " + a);
        }
    }
    // Files are numbered by list position; an empty group has none.
    EXPECT_EQ(written,
              Lines({"Items", " BlockID=4", " BlockType=Elements", " File", "  Filename=Set\\Set0003-0001" + ext,
                     "  NumItems=2", "Items", " BlockID=6", " BlockType=Elements", "Items", " BlockID=9",
                     " BlockType=Elements", " File", "  Filename=Set\\Set0003-0003" + ext, "  NumItems=3"}));
    if (ascii) {
        EXPECT_EQ(entry("Set\\Set0003-0003.txt"), "20\n21\n22\n");
    }
    EXPECT_EQ(entry("Set\\Set0003-0002" + ext), "<missing>");
    // Drops what was logged so far, so that the empty log expected at the end speaks for reopening
    // and reading alone.
    log.take();

    reopen();
    KWFxSetBlock* read = registered<KWFxSetBlock>(KWFX_BLOCK_SET, 0);
    ASSERT_NE(read, nullptr);
    // The description is metadata: the size is known before the groups.
    EXPECT_EQ(read->GetSetID(), 5);
    EXPECT_EQ(read->GetSetName(), K("Left side"));
    EXPECT_TRUE(read->GetItemsSpecifiedAsIDs());
    EXPECT_EQ(read->GetTotalNumItems(), 5);
    EXPECT_EQ(read->GetNumItemGroups(), 0);
    ASSERT_TRUE(read->ReadBlock());
    const std::vector<std::vector<int>> expected{{4, 10, 11}, {6}, {9, 20, 21, 22}};
    EXPECT_EQ(groups(*read), expected);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read->GetItemGroup(i)->m_blockType, KWFX_BLOCK_ELEMENTS);
    // Clears the groups and the read flag together. With the flag still set, the next ReadBlock
    // would have no reason to fetch the groups again.
    read->FreeData();
    EXPECT_EQ(read->GetNumItemGroups(), 0);
    EXPECT_FALSE(read->IsDataRead());
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(groups(*read), expected) << "the same groups, not twice as many";
    EXPECT_EQ(log.take(), Lines());
}

INSTANTIATE_TEST_SUITE_P(AsciiAndBinary, SetBlockForms, ::testing::Bool());

// The total has three sources: a value that was set wins, otherwise the group sizes are summed,
// and a block that was neither filled nor read reports 2147483647.
TEST_F(SetBlock, TotalNumberOfItems) {
    BlockRef<KWFxSetBlock> empty(new KWFxSetBlock(nullptr, 1));
    BlockRef<KWFxSetBlock> summed(new KWFxSetBlock(nullptr, 2));
    BlockRef<KWFxSetBlock> given(new KWFxSetBlock(nullptr, 3));
    for (KWFxSetBlock* block : {summed.get(), given.get()}) {
        // The counts differ although the array is the same: 3 items for block 1 and 4 for block 2
        // make the sum of 7.
        const int items[] = {1, 2, 3, 4};
        block->AddItems(items, 3, 1);
        block->AddItems(items, 4, 2);
    }
    // Differs from the real sum of 7 on purpose, to show that the set value is not corrected.
    given->SetTotalNumItems(10);
    EXPECT_EQ(empty->GetTotalNumItems(), 2147483647) << "undefined";
    EXPECT_EQ(summed->GetTotalNumItems(), 7);
    EXPECT_EQ(given->GetTotalNumItems(), 10);
    for (KWFxSetBlock* block : {empty.get(), summed.get(), given.get()}) ASSERT_TRUE(block->WriteToDatabase(db.get()));
    const char* totals[] = {"TotalNumItems=2147483647", "TotalNumItems=7", "TotalNumItems=10"};
    // Index 5 is TotalNumItems, after xmlns, ID, SetID, Name and ItemsSpecifiedAsIDs. The fixed
    // zeros in the path work for one-digit IDs.
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(attributes(document("Set\\Set000" + std::to_string(id) + ".xml")->getRootElement())[5],
                  totals[id - 1]);

    // Without the attribute the stored total is 0, whatever the groups hold.
    put("one.txt", "8\n");
    put("Set\\Set0004.xml",
        "<Set ID=\"4\"><Items BlockID=\"1\" BlockType=\"Elements\"><File Filename=\"one.txt\" NumItems=\"1\"/>"
        "</Items></Set>");
    auto read = named<KWFxSetBlock>(KWFX_BLOCK_SET, 4, "Set\\Set0004.xml");
    ASSERT_TRUE(read->ReadMetaData());
    // This 0 counts as a given total, which is why it still stands after ReadBlock has brought in
    // one item.
    EXPECT_EQ(read->GetTotalNumItems(), 0);
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(groups(*read), std::vector<std::vector<int>>({{1, 8}}));
    EXPECT_EQ(read->GetTotalNumItems(), 0);
    // A read block without groups sums to 0.
    BlockRef<KWFxSetBlock> none(new KWFxSetBlock(nullptr, 5));
    none->WriteToDatabase(db.get());
    auto readNone = named<KWFxSetBlock>(KWFX_BLOCK_SET, 5, "Set\\Set0005.xml");
    ASSERT_TRUE(readNone->ReadBlock());
    // A negative total counts as not given and replaces the 2147483647 stored in the document, so
    // the sum over the groups is used again.
    readNone->SetTotalNumItems(-1);
    EXPECT_EQ(readNone->GetTotalNumItems(), 0);
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(SetBlock, OnlyElementSetsAreRead) {
    put("one.txt", "8\n");
    // One document with the expected outcome of ReadMetaData followed by ReadBlock on a fresh
    // block.
    struct Case {
        const char* document;
        // Metadata covers the ItemType of the root, compared without regard to case or outer
        // blanks. A wrong BlockType further down does not make it fail.
        bool metaData;
        bool block;
        // Messages of both calls in order; the Node document is refused by each call and so logs
        // its message twice.
        Lines messages;
    } cases[] = {
        {"<Set ID=\"1\" ItemType=\"  ELEMENT \"/>", true, true, {}},
        {"<Set ID=\"1\" ItemType=\"Node\"/>",
         false,
         false,
         {"Only element sets are supported", "Only element sets are supported"}},
        {"<Set ID=\"1\"><Items BlockType=\"Elements\"><File Filename=\"one.txt\" NumItems=\"1\"/></Items>"
         "<Items BlockType=\"Nodes\"/></Set>",
         true,
         false,
         {"Only element sets are supported"}},
        {"<Set ID=\"1\"><Items BlockType=\"Elements\"><File Filename=\"one.txt\" NumItems=\"1\"/></Items>"
         "<Items BlockType=\"Elements\"><File Filename=\"one.txt\" NumItems=\"2\"/></Items></Set>",
         true,
         false,
         {"Number of specified items (2) does not match number of items (1) in 'Database001\\one.txt'",
          "Error reading set data"}},
    };
    for (const Case& c : cases) {
        // Replaces the document of the previous case under the same path. The last one stays in
        // place and is used again after the loop.
        put("Set\\Set0001.xml", c.document);
        auto block = named<KWFxSetBlock>(KWFX_BLOCK_SET, 1, "Set\\Set0001.xml");
        EXPECT_EQ(block->ReadMetaData(), c.metaData) << c.document;
        EXPECT_EQ(block->ReadBlock(), c.block) << c.document;
        EXPECT_EQ(log.take(), c.messages) << c.document;
        EXPECT_EQ(block->GetItemType(), KW_ITEMTYPE_ELEMENT);
        if (c.block) continue;
        // A failed read keeps none of the groups it read.
        EXPECT_EQ(block->GetNumItemGroups(), 0) << c.document;
        // A failed read does not mark the block as read, so a second call tries again and fails
        // again instead of reporting success.
        EXPECT_FALSE(block->ReadBlock());
        EXPECT_EQ(block->GetNumItemGroups(), 0) << c.document;
        log.take();
    }

    // The groups held before a failed read stay.
    auto block = named<KWFxSetBlock>(KWFX_BLOCK_SET, 1, "Set\\Set0001.xml");
    // The document on hand has one good group and one whose file holds 1 item instead of 2. The
    // good group must not be left behind next to the held {2, 3}.
    block->AddItem(3, 2);
    EXPECT_FALSE(block->ReadBlock());
    EXPECT_EQ(groups(*block), std::vector<std::vector<int>>({{2, 3}}));
    log.take();

    auto missing = named<KWFxSetBlock>(KWFX_BLOCK_SET, 2, "Set\\Set0002.xml");
    EXPECT_FALSE(missing->ReadMetaData());
    // The metadata flag is set even though reading failed, so the next call returns true without
    // another attempt.
    EXPECT_TRUE(missing->IsMetaDataRead());
    EXPECT_TRUE(missing->ReadMetaData());
    EXPECT_EQ(log.take().back(), "Invalid XML");
}

TEST_F(SetBlock, GroupsOfOtherBlocksAreNotWritten) {
    BlockRef<KWFxSetBlock> block(new KWFxSetBlock(nullptr, 1));
    block->AddItem(1, 2);
    // One unsuitable group is enough to refuse the whole block: no document appears, although the
    // first group is fine.
    block->AddItemGroup(new KWFxSetBlockItems); // block type unset
    EXPECT_FALSE(block->WriteToDatabase(db.get()));
    EXPECT_EQ(log.take(), Lines{"Only element sets are supported"});
    EXPECT_EQ(entry("Set\\Set0001.xml"), "<missing>");
    log.take();
}

TEST(KWFxSetBlock, FillingAndFlags) {
    KWFxSetBlock block(nullptr, 1);
    // 4 is the one item type accepted here; a refused value leaves the type as it was.
    EXPECT_FALSE(block.SetItemType(0));
    EXPECT_EQ(block.GetItemType(), 4);
    EXPECT_TRUE(block.SetItemType(4));
    EXPECT_FALSE(block.AddItemGroup(nullptr));
    EXPECT_TRUE(block.AddItem(7, 4));
    EXPECT_TRUE(block.AddItem(8, 4));
    EXPECT_TRUE(block.AddItem(1, 9));
    // A null array is fine with a count of 0 and adds nothing. With a positive count the call is
    // refused and group 9 keeps its single item.
    EXPECT_TRUE(block.AddItems(nullptr, 0, 9));
    EXPECT_FALSE(block.AddItems(nullptr, 2, 9));
    EXPECT_EQ(groups(block), std::vector<std::vector<int>>({{4, 7, 8}, {9, 1}}));
    // Groups that AddItem creates by itself get the element block type, which writing requires.
    EXPECT_EQ(block.GetItemGroup(1)->m_blockType, KWFX_BLOCK_ELEMENTS);

    // Held in memory: nothing is read, the groups stay.
    block.SetDataInMemory(true);
    EXPECT_TRUE(block.ReadBlock());
    EXPECT_EQ(block.GetNumItemGroups(), 2);
    EXPECT_FALSE(block.IsDataRead());
}

TEST_F(SetBlock, SharedGroupsAreReleasedNotDeleted) {
    // A group held outside the block (as a public item group holds one)
    // outlives FreeData and the block; a group the block alone holds goes
    // with it (the leak check sees both).
    KWFxSetBlockItems* shared = group(4, KWFX_BLOCK_ELEMENTS);
    // Raises the count from 0 to 1. Without this reference FreeData would delete the group and the
    // checks below would read freed memory.
    shared->AddRef();
    {
        BlockRef<KWFxSetBlock> block(new KWFxSetBlock(nullptr, 1));
        ASSERT_TRUE(block->AddItemGroup(shared));
        ASSERT_TRUE(block->AddItem(7, 5));
        EXPECT_EQ(shared->GetRefCount(), 2);
        block->FreeData();
        EXPECT_EQ(block->GetNumItemGroups(), 0);
        EXPECT_EQ(shared->GetRefCount(), 1);
        ASSERT_TRUE(block->AddItemGroup(shared));
        // Added through the outside pointer after the block took the group, and still counted: the
        // sum is formed when it is asked for. The item 7 went with FreeData, so the total is 1.
        shared->m_items.Add(3);
        EXPECT_EQ(block->GetTotalNumItems(), 1);
    }
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_EQ(values(shared->m_items), std::vector<int>{3});
    // Gives back the last reference, which deletes the group.
    shared->Release();
}

} // namespace
} // namespace kwokw_fx_set_block_test
