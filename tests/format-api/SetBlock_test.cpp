/*
 * Checks how a set block sorts items into groups, one per block id, and how those groups are
 * shared and kept alive. Items enter through the set, through a group added to it, or through the
 * kernel block beneath, and the tests read them back by another of these ways. References decide
 * lifetime: a group held by a PtrRef stays usable after its set is gone. Bad input is checked by
 * the text it leaves in the log or the assert recorder and by the unchanged group count.
 */
#include "AssertRecorder.h"
#include "FormatApiTestSupport.h"
#include "KWOKWFxSetBlock.h"
#include "qen/kwfx/SetBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace set_block_test {
namespace {

using qen::PtrRef;
using qen::Str;
using qen::kwfx::Block;
using qen::kwfx::SetBlock;
using qen::kwfx::SetItemGroup;

using Texts = std::vector<std::string>;
using Ids = std::vector<int>;

class SetBlockTest : public ::testing::Test {
protected:
    void SetUp() override { formatapitest::instance(); }
};

// Reads the group through its public index access, so a comparison covers order as well as
// content.
Ids items(const SetItemGroup& group) {
    Ids result;
    for (size_t i = 0; i < group.itemCount(); ++i) result.push_back(group.itemIdOrIndex(i));
    return result;
}

TEST_F(SetBlockTest, NewBlockDefaults) {
    PtrRef<SetBlock> set(new SetBlock(1, true));
    EXPECT_EQ(set->blockType(), Block::SET);
    EXPECT_EQ(set->setId(), -1);
    EXPECT_EQ(set->setName(), Str());
    EXPECT_EQ(set->itemType(), SetBlock::ELEMENT);
    EXPECT_EQ(set->itemGroupCount(), 0);
    // A new set without groups reports this large number, not 0, so the total cannot serve as a
    // loop bound before a group exists.
    EXPECT_EQ(set->totalItemCount(), 2147483647u);
    EXPECT_TRUE(static_cast<KWFxSetBlock*>(set->internal_kwfxBlock())->GetItemsSpecifiedAsIDs());
    EXPECT_TRUE(set->checkValidity());

    set->setSetId(4);
    set->setSetName("Welds");
    // This type is not kept: the set still reads back as ELEMENT.
    set->setItemType(SetBlock::UNKNOWN_ITEM_TYPE);
    EXPECT_EQ(set->setId(), 4);
    EXPECT_EQ(set->setName(), Str("Welds"));
    EXPECT_EQ(set->itemType(), SetBlock::ELEMENT);
}

TEST_F(SetBlockTest, ItemsGoToTheGroupOfTheirBlock) {
    PtrRef<SetBlock> set(new SetBlock(1, false));
    // The second argument is the block id: 5 and 6 share block 10, while 7 opens a group for block
    // 11, giving 2 groups and 3 items.
    set->addItem(5, 10);
    set->addItem(6, 10);
    set->addItem(7, 11);
    ASSERT_EQ(set->itemGroupCount(), 2);
    EXPECT_EQ(set->totalItemCount(), 3u);
    EXPECT_EQ(set->itemGroup(0)->blockId(), 10);
    EXPECT_EQ(set->itemGroup(1)->blockId(), 11);
    EXPECT_EQ(set->itemGroup(0)->blockType(), Block::ELEMENTS);
    EXPECT_EQ(items(*set->itemGroup(0)), (Ids{5, 6}));
    EXPECT_EQ(items(*set->itemGroup(1)), Ids{7});

    const int array[] = {1, 2, 3};
    set->addItems(array, 3, 4);
    set->addItem(9, 4);
    EXPECT_EQ(items(*set->itemGroup(2)), (Ids{1, 2, 3, 9}));
    // No items still makes the group.
    set->addItems(array, 0, 12);
    ASSERT_EQ(set->itemGroupCount(), 4);
    EXPECT_EQ(set->itemGroup(3)->itemCount(), 0u);
    // The earlier 3 items plus 1, 2, 3 and 9 make 7; the empty group adds nothing.
    EXPECT_EQ(set->totalItemCount(), 7u);

    // A null array with items is refused before it is read.
    formatapitest::LogCapture log;
    set->addItems(nullptr, 2, 13);
    // The id in the message is the set's own, 1, not the 13 passed in.
    EXPECT_EQ(log.take(), Texts{"Given pointer to items was NULL. (block id 1)"});
    EXPECT_EQ(set->itemGroupCount(), 4);
}

TEST_F(SetBlockTest, GroupItemsAreSharedWithTheSet) {
    PtrRef<SetBlock> set(new SetBlock(1, true));
    PtrRef<SetItemGroup> group(new SetItemGroup);
    EXPECT_EQ(group->blockId(), -1);
    EXPECT_EQ(group->itemCount(), 0u);
    group->setBlockType(Block::ELEMENTS);
    group->setBlockId(3);
    group->setItems({7, 8, 9});
    set->addItemGroup(group.get());
    EXPECT_EQ(set->totalItemCount(), 3u);
    // setItems replaces 7, 8, 9, while the two calls after it append. The set's total follows from
    // 3 to 4 without being told.
    group->setItems({1, 2});
    group->addItems({3});
    group->addItem(4);
    EXPECT_EQ(items(*group), (Ids{1, 2, 3, 4}));
    EXPECT_EQ(set->totalItemCount(), 4u);
    EXPECT_EQ(set->itemGroup(0), group.get());
    // Items added through the set reach the group.
    set->addItem(5, 3);
    EXPECT_EQ(group->itemCount(), 5u);
    // Block 3 already has a group, so item 5 joined it and no second group was made.
    EXPECT_EQ(set->itemGroupCount(), 1);
}

TEST_F(SetBlockTest, GroupsOutliveTheirSetBlock) {
    PtrRef<SetItemGroup> kept(new SetItemGroup);
    PtrRef<SetItemGroup> made;
    {
        PtrRef<SetBlock> set(new SetBlock(1, false));
        kept->setBlockType(Block::ELEMENTS);
        kept->setBlockId(1);
        set->addItemGroup(kept.get());
        set->addItem(5, 2);
        // Index 1, since the added group took index 0. The reference taken here keeps the group
        // past the set's end.
        made = set->itemGroup(1);
        kept->addItem(3);
    }
    // Both records are still whole; the sanitizers watch the reads.
    EXPECT_EQ(items(*kept), Ids{3});
    EXPECT_EQ(items(*made), Ids{5});
    kept->addItem(4);
    EXPECT_EQ(kept->itemCount(), 2u);
    // A group never added goes with its last reference (the leak check sees it).
    PtrRef<SetItemGroup> alone(new SetItemGroup);
    alone->addItems({1, 2, 3});
}

TEST_F(SetBlockTest, OutOfRangeAndNullAreRefused) {
    formatapitest::LogCapture log;
    AssertRecorder asserts;
    PtrRef<SetBlock> set(new SetBlock(2, false));
    EXPECT_EQ(set->itemGroup(0), nullptr);
    // The const reference selects the const overload; both overloads assert, hence two equal texts
    // below.
    const SetBlock& constSet = *set;
    EXPECT_EQ(constSet.itemGroup(0), nullptr);
    EXPECT_EQ(asserts.take(), Texts(2, "ASSERT:  (index < m_itemGroups.size()) 'Item group index out of bounds'"));

    set->addItemGroup(nullptr);
    EXPECT_EQ(log.take(), Texts{"Given item group was NULL. (block id 2)"});
    EXPECT_EQ(set->itemGroupCount(), 0);

    PtrRef<SetItemGroup> group(new SetItemGroup);
    group->addItem(6);
    // With one item only index 0 is valid. A bad item index gives -1 and a log line, where a bad
    // group index asserts.
    EXPECT_EQ(group->itemIdOrIndex(1), -1);
    EXPECT_EQ(log.take(), Texts{"Item index 1 out of range. (item count 1)"});

    // The unset block type comes back as ILLEGAL, without a report.
    EXPECT_EQ(group->blockType(), Block::ILLEGAL);
    EXPECT_TRUE(log.take().empty());
    EXPECT_TRUE(asserts.take().empty());
    group->setBlockType(Block::ELEMENTS);
    EXPECT_EQ(group->blockType(), Block::ELEMENTS);
}

TEST_F(SetBlockTest, WrappedKernelBlockSharesItsGroups) {
    // The test takes its own reference, so the kernel block can still be read after the wrapper is
    // gone; the Release at the end gives it back.
    KWFxSetBlock* kernel = new KWFxSetBlock(nullptr, 6);
    kernel->AddRef();
    kernel->AddItem(1, 4);
    PtrRef<SetItemGroup> group;
    {
        PtrRef<SetBlock> set(new SetBlock(kernel, 6));
        ASSERT_EQ(set->itemGroupCount(), 1);
        group = set->itemGroup(0);
        EXPECT_EQ(group->blockId(), 4);
        set->addItem(2, 4);
        EXPECT_EQ(set->itemGroupCount(), 1);
        EXPECT_EQ(kernel->GetTotalNumItems(), 2);
    }
    // The set block freed the kernel's data; the group keeps its record.
    EXPECT_EQ(kernel->GetNumItemGroups(), 0);
    EXPECT_EQ(items(*group), (Ids{1, 2}));
    kernel->Release();
}

} // namespace
} // namespace set_block_test
