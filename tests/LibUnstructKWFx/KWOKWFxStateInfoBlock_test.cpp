/*
 * Checks the list of state records that a KWFxStateInfoBlock holds: writing it to the archive,
 * reading it back, the defaults for absent attributes and the texts for reference types. Tests
 * either fill a block with item() and write it, or put XML text into the archive and read it
 * through a named block. Records keep the order in which they were added or stand in the document,
 * and a lookup by ID searches that list. ReadBlock has to be called before any stored state is
 * visible, and it appends to what the block already holds.
 */
#include "KWOKWFxStateInfoBlock.h"

#include "KWFxDatabaseFixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace kwokw_fx_state_info_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

class StateInfoBlock : public kwfxtest::DatabaseFixture {};

std::vector<int> values(const KWIntArray& array) {
    return std::vector<int>(array.GetDataPtr(), array.GetDataPtr() + array.GetNum());
}

// Sets the fields that most checks need and leaves the rest at their defaults, such as FLT_MAX for
// the reference value and true for the polygon model. The record is handed over to the block by
// AddStateInfo and is not deleted here.
KWFxStateInfoItem* item(int id, const char* name, int parent, bool group) {
    KWFxStateInfoItem* record = new KWFxStateInfoItem;
    record->m_id = id;
    record->m_name = K(name);
    record->m_parentID = parent;
    record->m_group = group;
    return record;
}

TEST_F(StateInfoBlock, StatesAndGroupsRoundTripThroughTheArchive) {
    BlockRef<KWFxStateInfoBlock> block(new KWFxStateInfoBlock(nullptr, 1));
    // A parent ID of -1 puts a record at the top level; the state below names this group's ID 5 as
    // its parent.
    KWFxStateInfoItem* group = item(5, "Loads", -1, true);
    group->m_refType = KW_REFTYPE_LOADCASE;
    KWFxStateInfoItem* state = item(6, "Step 1", 5, false);
    // 0.25 has an exact binary form and a short decimal one, so it can be compared for equality
    // after the trip through text.
    state->m_refValue = 0.25f;
    state->m_refType = KW_REFTYPE_FREQUENCY;
    // This flag and the two after it are the opposite of their defaults, so a flag lost in writing
    // or reading would show.
    state->m_polygonModel = false;
    state->m_visiblePartsOnly = true;
    state->m_firstOrderNodesOnly = true;
    state->m_visibleSetIDs.Add(3);
    state->m_visibleSetIDs.Add(4);
    state->m_partFlags.Add(-1);
    KWFxStateInfoItem* odd = item(7, "", -1, false);
    // Outside the known range 0 to 3. It is written as Unknown and comes back as KW_REFTYPE_OTHER,
    // so this value does not survive a round trip.
    odd->m_refType = 7;
    ASSERT_TRUE(block->AddStateInfo(group));
    ASSERT_TRUE(block->AddStateInfo(state));
    ASSERT_TRUE(block->AddStateInfo(odd));
    EXPECT_FALSE(block->AddStateInfo(nullptr));
    ASSERT_TRUE(block->WriteToDatabase(db.get()));

    auto doc = document("StateInfo\\StateInfo0001.xml");
    const wvk::XmlElement* root = doc->getRootElement("StateInfo");
    EXPECT_EQ(attributes(root), Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=1"}));
    const wvk::XmlElement* first = root->firstChildElement("State");
    // The untouched reference value FLT_MAX is written as the word Undefined and turns into
    // FLT_MAX again when read.
    EXPECT_EQ(attributes(first),
              Lines({"ID=5", "Name=Loads", "RefValue=Undefined", "RefType=LoadCase", "ParentID=-1", "Group=true"}));
    const wvk::XmlElement* info = first->firstChildElement("KWFxExportInfo");
    EXPECT_EQ(attributes(info), Lines({"PolygonModel=true", "VisiblePartsOnly=false", "FirstOrderNodesOnly=false"}));
    // Both lists are always there, also empty.
    ASSERT_NE(info->firstChildElement("VisibleSetIDs"), nullptr);
    EXPECT_EQ(info->firstChildElement("VisibleSetIDs")->firstChildElement(), nullptr);
    ASSERT_NE(info->firstChildElement("PartFlags"), nullptr);
    const wvk::XmlElement* second = first->nextSiblingElement("State");
    // Index 3 is RefType, after ID, Name and RefValue.
    EXPECT_EQ(attributes(second)[3], "RefType=Frequency");
    EXPECT_EQ(attributes(second->nextSiblingElement("State"))[3], "RefType=Unknown");

    reopen();
    KWFxStateInfoBlock* read = registered<KWFxStateInfoBlock>(KWFX_BLOCK_STATE_INFO, 0);
    ASSERT_NE(read, nullptr);
    // The database accessor and the registry must hand out the same object, or reading through one
    // would leave the other empty.
    EXPECT_EQ(read, db->GetStateInfoBlock());
    EXPECT_EQ(read->GetNumStateInfos(), 0) << "nothing is read on demand";
    ASSERT_TRUE(read->ReadBlock());
    ASSERT_EQ(read->GetNumStateInfos(), 3);
    const KWFxStateInfoItem* g = read->FindStateInfo(5);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->m_group);
    EXPECT_EQ(g->m_refValue, FLT_MAX);
    EXPECT_EQ(g->m_refType, KW_REFTYPE_LOADCASE);
    EXPECT_EQ(g->m_name, KWString(L"Loads"));
    // Access by index follows the document order, so index 1 is the state with ID 6.
    const KWFxStateInfoItem* s = read->GetStateInfo(1);
    EXPECT_EQ(s->m_id, 6);
    EXPECT_EQ(s->m_parentID, 5);
    EXPECT_FALSE(s->m_group);
    EXPECT_EQ(s->m_refValue, 0.25f);
    EXPECT_EQ(s->m_refType, KW_REFTYPE_FREQUENCY);
    EXPECT_FALSE(s->m_polygonModel);
    EXPECT_TRUE(s->m_visiblePartsOnly);
    EXPECT_TRUE(s->m_firstOrderNodesOnly);
    EXPECT_EQ(values(s->m_visibleSetIDs), std::vector<int>({3, 4}));
    EXPECT_EQ(values(s->m_partFlags), std::vector<int>({-1}));
    EXPECT_EQ(read->GetStateInfo(2)->m_refType, KW_REFTYPE_OTHER) << "Unknown reads as other";
    EXPECT_EQ(read->FindStateInfo(8), nullptr);
    EXPECT_EQ(log.take(), Lines());
}

// Reading ignores case but needs the whole word: "Load Case" with a blank falls to 3, like an
// empty text. Writing gives one fixed spelling per type.
TEST(KWFxStateInfoBlock, ReferenceTypeTexts) {
    struct Case {
        const char* text;
        int type;
    };
    for (const Case& c : {Case{"Time", 0}, Case{"time", 0}, Case{"FREQUENCY", 1}, Case{"frequency", 1},
                          Case{"Frequency", 1}, Case{"LoadCase", 2}, Case{"loadcase", 2}, Case{"Other", 3},
                          Case{"OTHER", 3}, Case{"Load Case", 3}, Case{"", 3}, Case{"Unknown", 3}})
        EXPECT_EQ(KWFxStateInfoBlock::ReferenceTypeFromText(K(c.text)), c.type) << c.text;
    EXPECT_EQ(KWFxStateInfoBlock::ReferenceTypeFromText(KWString()), 3);
    const char* written[] = {"Time", "Frequency", "LoadCase", "Other"};
    for (int type = 0; type < 4; ++type) EXPECT_STREQ(KWFxStateInfoBlock::ReferenceTypeText(type), written[type]);
    // Values just below, just above and well above the range 0 to 3, none of which may index past
    // the table of texts.
    for (int type : {-1, 4, 7}) EXPECT_STREQ(KWFxStateInfoBlock::ReferenceTypeText(type), "Unknown");
}

TEST_F(StateInfoBlock, MissingAttributesTakeTheirDefaults) {
    put("StateInfo\\StateInfo0002.xml",
        "<StateInfo ID=\"2\"><State/>"
        "<State ID=\"1\" RefType=\"frequency\"><KWFxExportInfo VisiblePartsOnly=\"true\"/></State>"
        "<Other/><State ID=\"1\" Name=\"dup\"/></StateInfo>");
    put("StateInfo\\StateInfo0003.xml", "<StateInfo ID=\"3\"/>");
    auto block = named<KWFxStateInfoBlock>(KWFX_BLOCK_STATE_INFO, 2, "StateInfo\\StateInfo0002.xml");
    ASSERT_TRUE(block->ReadBlock());
    // Four child elements give three records, as the one named Other is skipped. The two records
    // with ID 1 are both kept.
    ASSERT_EQ(block->GetNumStateInfos(), 3);
    const KWFxStateInfoItem* bare = block->GetStateInfo(0);
    EXPECT_EQ(bare->m_id, -1);
    EXPECT_EQ(bare->m_name, KWString(L""));
    EXPECT_EQ(bare->m_refValue, FLT_MAX);
    EXPECT_EQ(bare->m_refType, 3) << "a missing RefType is other";
    EXPECT_EQ(bare->m_parentID, -1);
    EXPECT_FALSE(bare->m_group);
    EXPECT_TRUE(bare->m_polygonModel);
    EXPECT_FALSE(bare->m_visiblePartsOnly);
    const KWFxStateInfoItem* partial = block->GetStateInfo(1);
    EXPECT_EQ(partial->m_refType, 1);
    // The export element is present but lacks this attribute, so the default applies to each
    // attribute and not just to a missing element.
    EXPECT_TRUE(partial->m_polygonModel);
    EXPECT_TRUE(partial->m_visiblePartsOnly);
    EXPECT_EQ(block->FindStateInfo(1), partial) << "the first of equal IDs";

    auto empty = named<KWFxStateInfoBlock>(KWFX_BLOCK_STATE_INFO, 3, "StateInfo\\StateInfo0003.xml");
    ASSERT_TRUE(empty->ReadBlock());
    // A document without states is a successful read, unlike the absent document below, which
    // leaves the block unread.
    EXPECT_TRUE(empty->IsDataRead());
    EXPECT_EQ(empty->GetNumStateInfos(), 0);
    EXPECT_EQ(log.take(), Lines());

    auto missing = named<KWFxStateInfoBlock>(KWFX_BLOCK_STATE_INFO, 4, "StateInfo\\StateInfo0004.xml");
    EXPECT_FALSE(missing->ReadBlock());
    EXPECT_FALSE(missing->IsDataRead());
    EXPECT_EQ(log.take(), Lines({"Unable to read raw data from 'Database001\\StateInfo\\StateInfo0004.xml', file not "
                                 "found.",
                                 "Invalid XML"}));
}

TEST_F(StateInfoBlock, ReadingAppendsAndFreeingStartsOver) {
    put("StateInfo\\StateInfo0001.xml", "<StateInfo ID=\"1\"><State ID=\"10\"/><State ID=\"11\"/></StateInfo>");
    auto block = named<KWFxStateInfoBlock>(KWFX_BLOCK_STATE_INFO, 1, "StateInfo\\StateInfo0001.xml");
    // Held before reading, so it keeps index 0 and the two states of the document follow: 1 + 2 =
    // 3.
    block->AddStateInfo(item(1, "held", -1, false));
    ASSERT_TRUE(block->ReadBlock());
    ASSERT_EQ(block->GetNumStateInfos(), 3);
    EXPECT_EQ(block->GetStateInfo(0)->m_id, 1);
    EXPECT_EQ(block->GetStateInfo(2)->m_id, 11);
    // The block is already marked as read, so nothing is appended; a second pass would give 5.
    ASSERT_TRUE(block->ReadBlock());
    EXPECT_EQ(block->GetNumStateInfos(), 3);
    // Drops the added record along with the read ones, which is why the next read ends with 2 and
    // not 3.
    block->FreeData();
    EXPECT_EQ(block->GetNumStateInfos(), 0);
    EXPECT_FALSE(block->IsDataRead());
    ASSERT_TRUE(block->ReadBlock());
    EXPECT_EQ(block->GetNumStateInfos(), 2);
}

} // namespace
} // namespace kwokw_fx_state_info_block_test
