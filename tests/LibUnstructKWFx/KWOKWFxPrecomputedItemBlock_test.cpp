/*
 * Writes precomputed items to a database archive, reads them back and checks which parts of a
 * state are kept. The item type decides this: a cutting plane stores its grid, a particle trace
 * its trace block, and data of another kind is dropped on writing and ignored on reading. The
 * tests build states with raw pointers, hand them to the block, compare the XML, then reopen the
 * database and compare the fields. Absent values show up as -1, and the last test covers the texts
 * of the item types.
 */
#include "KWOKWFxPrecomputedItemBlock.h"

#include "KWFxDatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_precomputed_item_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

// Gives these tests a suite name of their own on top of the shared database fixture.
class PrecomputedItemBlock : public kwfxtest::DatabaseFixture {};

// Makes a part whose node block is the one after its IFS block, so 20 goes with 21. The result
// block IDs keep their default of -1. The caller passes the pointer on to AddPart and does not
// delete it.
KWFxPrecomputedPart* part(int ifs, int mapping) {
    KWFxPrecomputedPart* p = new KWFxPrecomputedPart;
    p->m_ifsBlockID = ifs;
    p->m_nodeBlockID = ifs + 1;
    p->m_fringesResultMapping = mapping;
    return p;
}

// Lists the child elements in document order with repeats kept, so a comparison checks order and
// number as well as names.
Lines childNames(const wvk::XmlElement* e) {
    Lines names;
    for (const wvk::XmlElement* c = e->firstChildElement(); c; c = c->nextSiblingElement())
        names.push_back(c->name().toStdString());
    return names;
}

// Writes three blocks, checks their documents, then reads them back from the reopened database.
// Several fields are filled in that the item type does not store, to show that they do not
// survive.
TEST_F(PrecomputedItemBlock, ItemsOfEachKindRoundTrip) {
    // A cutting plane with a grid, a state whose grid has no node block, and
    // a particle trace with only its position block.
    BlockRef<KWFxPrecomputedItemBlock> plane(new KWFxPrecomputedItemBlock(nullptr, 1));
    EXPECT_EQ(plane->GetItemType(), 5);
    plane->SetItemType(KWFX_PRECOMPUTED_CUTPLANE);
    plane->SetItemID(3);
    plane->SetCaseID(1);
    KWFxPrecomputedItemState* s0 = new KWFxPrecomputedItemState;
    s0->m_id = 10;
    s0->AddPart(part(20, 2));
    // 7 is not a known mapping. It is written as the text Unknown and comes back as 99, so the
    // original number is lost.
    s0->AddPart(part(30, 7));
    s0->m_grid.m_nodeBlockID = 5;
    s0->m_grid.m_numI = 4;
    s0->m_grid.m_numJ = 6;
    // A cutting plane does not store this, so it is -1 after reading.
    s0->m_particleTrace.m_positionNodeBlockID = 9;
    KWFxPrecomputedItemState* s1 = new KWFxPrecomputedItemState;
    s1->m_id = 11;
    // The grid's node block stays at -1, so the whole Grid element is left out and this 4 is lost
    // too.
    s1->m_grid.m_numI = 4;
    ASSERT_TRUE(plane->AddState(s0));
    ASSERT_TRUE(plane->AddState(s1));
    // A null state is refused with false and not counted; the block still has two states when it
    // is read back.
    EXPECT_FALSE(plane->AddState(nullptr));
    ASSERT_TRUE(plane->WriteToDatabase(db.get()));

    BlockRef<KWFxPrecomputedItemBlock> trace(new KWFxPrecomputedItemBlock(nullptr, 2));
    trace->SetItemType(KWFX_PRECOMPUTED_PARTICLETRACE);
    // The ID is left at its default of -1, which matters for the lookup by ID at the end of the
    // trace checks.
    KWFxPrecomputedItemState* t = new KWFxPrecomputedItemState;
    t->m_particleTrace.m_positionNodeBlockID = 8;
    t->m_grid.m_nodeBlockID = 5;
    trace->AddState(t);
    ASSERT_TRUE(trace->WriteToDatabase(db.get()));

    // Has neither type nor states, which is still a valid block to write and read.
    BlockRef<KWFxPrecomputedItemBlock> bare(new KWFxPrecomputedItemBlock(nullptr, 3));
    ASSERT_TRUE(bare->WriteToDatabase(db.get()));

    auto doc = document("PrecomputedItem\\PrecomputedItem0001.xml");
    const wvk::XmlElement* root = doc->getRootElement("PrecomputedItem");
    EXPECT_EQ(attributes(root), Lines({"xmlns=" + std::string(wvk::XmlDocument::namespaceUri()), "ID=1",
                                       "ItemType=Cutplane", "ItemID=3", "CaseID=1"}));
    const wvk::XmlElement* first = root->firstChildElement("State");
    EXPECT_EQ(childNames(first), Lines({"Part", "Part", "Grid"}));
    EXPECT_EQ(attributes(first->firstChildElement("Part")),
              Lines({"IFSBlockID=20", "NodeBlockID=21", "FringesResultBlockID=-1", "FringesResultMapping=Element",
                     "VectorResultBlockID=-1"}));
    // The mapping is the fourth attribute, hence index 3.
    EXPECT_EQ(attributes(first->firstChildElement("Part")->nextSiblingElement())[3], "FringesResultMapping=Unknown");
    EXPECT_EQ(attributes(first->firstChildElement("Grid")),
              Lines({"NodeBlockID=5", "NumI=4", "NumJ=6", "ComputedResultBlockID=-1", "ScalarResultBlockID=-1",
                     "VectorResultBlockID=-1"}));
    EXPECT_EQ(childNames(first->nextSiblingElement("State")), Lines()) << "no grid without its node block";

    auto traceDoc = document("PrecomputedItem\\PrecomputedItem0002.xml");
    const wvk::XmlElement* traceState = traceDoc->getRootElement()->firstChildElement("State");
    EXPECT_EQ(childNames(traceState), Lines({"ParticleTrace"}));
    EXPECT_EQ(attributes(traceState->firstChildElement()), Lines({"PositionNodeBlockID=8"}));
    auto bareDoc = document("PrecomputedItem\\PrecomputedItem0003.xml");
    EXPECT_EQ(attributes(bareDoc->getRootElement()).back(), "CaseID=-1");
    EXPECT_EQ(attributes(bareDoc->getRootElement())[2], "ItemType=Unknown");
    EXPECT_EQ(childNames(bareDoc->getRootElement()), Lines());

    reopen();
    auto* read = registered<KWFxPrecomputedItemBlock>(KWFX_BLOCK_PRECOMPUTED_ITEM, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(read->GetItemType(), 0);
    EXPECT_EQ(read->GetItemID(), 3);
    EXPECT_EQ(read->GetCaseID(), 1);
    ASSERT_EQ(read->GetNumStates(), 2);
    // The lookup by ID must return the very object that the lookup by position gives, not a copy.
    const KWFxPrecomputedItemState* r0 = read->GetStateByID(10);
    ASSERT_EQ(r0, read->GetState(0));
    ASSERT_EQ(r0->m_parts.GetNum(), 2);
    EXPECT_EQ(r0->m_parts[0]->m_fringesResultMapping, 2);
    EXPECT_EQ(r0->m_parts[1]->m_fringesResultMapping, 99);
    EXPECT_EQ(r0->m_parts[1]->m_nodeBlockID, 31);
    EXPECT_EQ(r0->m_grid.m_numJ, 6);
    EXPECT_EQ(r0->m_particleTrace.m_positionNodeBlockID, -1) << "never written for a cutting plane";
    EXPECT_EQ(read->GetState(1)->m_grid.m_numI, -1);
    EXPECT_EQ(read->GetStateByID(12), nullptr) << "with two states the search is plain";

    auto* readTrace = registered<KWFxPrecomputedItemBlock>(KWFX_BLOCK_PRECOMPUTED_ITEM, 1);
    ASSERT_TRUE(readTrace->ReadBlock());
    const KWFxPrecomputedItemState* rt = readTrace->GetState(0);
    EXPECT_EQ(rt->m_particleTrace.m_positionNodeBlockID, 8);
    // Only the position block was written for the trace, and absent attributes read as -1.
    EXPECT_EQ(rt->m_particleTrace.m_timeResultBlockID, -1);
    EXPECT_EQ(rt->m_particleTrace.m_vectorResultBlockID, -1);
    EXPECT_EQ(rt->m_grid.m_nodeBlockID, -1);
    // A single state with ID -1 stands for every state.
    EXPECT_EQ(readTrace->GetStateByID(42), rt);

    auto* readBare = registered<KWFxPrecomputedItemBlock>(KWFX_BLOCK_PRECOMPUTED_ITEM, 2);
    ASSERT_TRUE(readBare->ReadBlock());
    EXPECT_TRUE(readBare->IsDataRead());
    EXPECT_EQ(readBare->GetNumStates(), 0);
    // With no states there is nothing to stand in, so even -1 finds null.
    EXPECT_EQ(readBare->GetStateByID(-1), nullptr);
    EXPECT_EQ(log.take(), Lines());

    // Freeing deletes the states but leaves the block marked as read. The next ReadBlock therefore
    // succeeds without loading, and the count stays 0.
    read->FreeData();
    EXPECT_EQ(read->GetNumStates(), 0);
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(read->GetNumStates(), 0) << "a read block is not read again";
}

// Reads a handwritten document with elements that do not belong to its item type, an unknown
// element and parts that lack most attributes.
TEST_F(PrecomputedItemBlock, ForeignChildrenAndMissingAttributes) {
    put("PrecomputedItem\\PrecomputedItem0004.xml",
        "<PrecomputedItem ID=\"4\" ItemType=\"isosurface\">"
        "<State ID=\"2\"><Grid NodeBlockID=\"1\" NumI=\"3\"/><ParticleTrace PositionNodeBlockID=\"6\"/>"
        "<Part IFSBlockID=\"7\"/><Other/><Part FringesResultMapping=\"element\"/></State>"
        "</PrecomputedItem>");
    auto block =
        named<KWFxPrecomputedItemBlock>(KWFX_BLOCK_PRECOMPUTED_ITEM, 4, "PrecomputedItem\\PrecomputedItem0004.xml");
    // Added before reading, this state stays at index 0, and the one from the document follows at
    // index 1.
    KWFxPrecomputedItemState* held = new KWFxPrecomputedItemState;
    held->m_id = 1;
    block->AddState(held);
    ASSERT_TRUE(block->ReadBlock());
    EXPECT_EQ(block->GetItemType(), 1);
    EXPECT_EQ(block->GetItemID(), -1);
    ASSERT_EQ(block->GetNumStates(), 2) << "reading appends";
    const KWFxPrecomputedItemState* s = block->GetState(1);
    EXPECT_EQ(s->m_grid.m_nodeBlockID, -1) << "a grid of an isosurface is ignored";
    EXPECT_EQ(s->m_particleTrace.m_positionNodeBlockID, -1);
    ASSERT_EQ(s->m_parts.GetNum(), 2);
    EXPECT_EQ(s->m_parts[0]->m_ifsBlockID, 7);
    EXPECT_EQ(s->m_parts[0]->m_fringesResultMapping, 1) << "a missing mapping is Node";
    EXPECT_EQ(s->m_parts[0]->m_vectorResultBlockID, -1);
    // The mapping text is matched without regard to case, as the item type is.
    EXPECT_EQ(s->m_parts[1]->m_fringesResultMapping, 2);
    EXPECT_EQ(log.take(), Lines());

    // No document was stored under this name, so the read fails and the block stays unread.
    auto missing =
        named<KWFxPrecomputedItemBlock>(KWFX_BLOCK_PRECOMPUTED_ITEM, 5, "PrecomputedItem\\PrecomputedItem0005.xml");
    EXPECT_FALSE(missing->ReadBlock());
    EXPECT_FALSE(missing->IsDataRead());
    EXPECT_EQ(log.take().size(), 1u) << "the base's message only";
}

// Reading ignores case, but a blank inside the word makes it unknown: "Cut plane" gives 5, as does
// empty text.
TEST(KWFxPrecomputedItem, ItemTypeTexts) {
    struct Case {
        const char* text;
        int type;
    };
    for (const Case& c :
         {Case{"Cutplane", 0}, Case{"cutplane", 0}, Case{"ISOSURFACE", 1}, Case{"IsoVolume", 2}, Case{"cutSurface", 3},
          Case{"ParticleTrace", 4}, Case{"Cut plane", 5}, Case{"", 5}, Case{"Unknown", 5}})
        EXPECT_EQ(KWFxPrecomputedItemTypeFromText(K(c.text)), c.type) << c.text;
    // The position in this table is the type code, so its order must follow the codes 0 to 5. A
    // code outside them, such as -1, is written as Unknown as well.
    const char* written[] = {"Cutplane", "IsoSurface", "IsoVolume", "CutSurface", "ParticleTrace", "Unknown"};
    for (int type = 0; type < 6; ++type) EXPECT_EQ(KWFxPrecomputedItemTypeText(type), K(written[type]));
    EXPECT_EQ(KWFxPrecomputedItemTypeText(-1), K("Unknown"));
}

} // namespace
} // namespace kwokw_fx_precomputed_item_block_test
