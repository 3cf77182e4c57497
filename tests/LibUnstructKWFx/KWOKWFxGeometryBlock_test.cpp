/*
 * Checks the block that lists, per state and geometry, which element or face set block holds each
 * part, and the companion block that describes the parts by name and parent. Blocks are built
 * through the API, written, compared with a text picture of their XML, and read again after
 * reopen(). Other tests write XML by hand to reach the older document form, default values and
 * malformed input. The shared message log is compared exactly, so an unexpected extra message
 * fails a test just as a missing one does.
 */
#include "KWOKWFxGeometryBlock.h"
#include "KWOKWFxGeometryInfoBlock.h"

#include "KWError.h"
#include "KWFxDatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_geometry_block_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

class GeometryBlock : public kwfxtest::DatabaseFixture {
protected:
    // Supplies the namespace attribute for handwritten documents.
    std::string ns() const { return std::string("xmlns=\"") + wvk::XmlDocument::namespaceUri() + "\""; }
    // Stores a document around the given body and returns a block for it that has not been read
    // yet. The document name is fixed, so a second call in the same test replaces the first
    // document. rootAttributes is appended straight after the ID and therefore has to begin with a
    // space.
    BlockRef<KWFxGeometryBlock> crafted(const std::string& body, const std::string& rootAttributes = "") {
        put("Geometry\\Geometry0001.xml",
            "<Geometry " + ns() + " ID=\"1\"" + rootAttributes + ">" + body + "</Geometry>");
        return named<KWFxGeometryBlock>(KWFX_BLOCK_GEOMETRY, 1, "Geometry\\Geometry0001.xml");
    }
    // The same for the info block, except that the caller has to state the root attributes,
    // because the geometry count is what these tests vary.
    BlockRef<KWFxGeometryInfoBlock> craftedInfo(const std::string& body, const std::string& rootAttributes) {
        put("GeometryInfo\\GeometryInfo0001.xml",
            "<GeometryInfo " + ns() + " ID=\"1\"" + rootAttributes + ">" + body + "</GeometryInfo>");
        return named<KWFxGeometryInfoBlock>(KWFX_BLOCK_GEOMETRY_INFO, 1, "GeometryInfo\\GeometryInfo0001.xml");
    }
};

std::vector<int> values(const KWIntArray& array) {
    return std::vector<int>(array.GetDataPtr(), array.GetDataPtr() + array.GetNum());
}

// Turns an element tree into text, one line per element, indented by two spaces per level and
// followed by its attributes. The namespace is left out to keep the expected strings short. Text
// content is not shown, so a difference there would go unnoticed.
std::string describe(const wvk::XmlElement* element, int depth = 0) {
    std::string text = std::string(static_cast<size_t>(depth) * 2, ' ') + element->name().toStdString();
    for (const std::string& a : attributes(element))
        if (a.compare(0, 6, "xmlns=") != 0) text += " " + a;
    text += "\n";
    for (const wvk::XmlElement* c = element->firstChildElement(); c; c = c->nextSiblingElement())
        text += describe(c, depth + 1);
    return text;
}

TEST_F(GeometryBlock, StatesWithTwoGeometriesRoundTrip) {
    BlockRef<KWFxGeometryBlock> block(new KWFxGeometryBlock(nullptr, 1));
    block->SetGeometryCountPerState(2);
    // State ID 4 with room for two geometries, matching the count set on the block.
    KWFxGeometryBlockState* state = new KWFxGeometryBlockState(4, 2);
    // The arguments are part ID, block ID and block type: this part is written as Elements
    // BlockID=2 PartID=1.
    state->AddPart(0, KWFxGeometryBlockPart(1, 2, KWFX_BLOCK_ELEMENTS));
    state->AddPart(0, KWFxGeometryBlockPart(2, 5, KWFX_BLOCK_INDEXED_FACE_SET));
    // Geometry 1 gets an API ID but no parts, and it is still written as an element of its own.
    // Geometry 0 gets no API ID, so its attribute is missing in the XML and reads back as -1.
    state->SetAPIGeometryID(1, 9);
    ASSERT_TRUE(block->AddState(state));
    ASSERT_TRUE(block->WriteToDatabase(db.get()));
    auto doc = document("Geometry\\Geometry0001.xml");
    EXPECT_EQ(describe(doc->getRootElement()), "Geometry ID=1 GeometryCountPerState=2\n"
                                               "  State ID=4\n"
                                               "    Geometry Index=0\n"
                                               "      Elements BlockID=2 PartID=1\n"
                                               "      IndexedFaceSet BlockID=5 PartID=2\n"
                                               "    Geometry Index=1 APIGeometryID=9\n");

    reopen();
    KWFxGeometryBlock* read = dynamic_cast<KWFxGeometryBlock*>(db->GetGeometryBlock());
    ASSERT_NE(read, nullptr);
    // Answered before ReadBlock, so a caller can tell the two document forms apart without loading
    // the states.
    EXPECT_TRUE(read->HasGeometryCountPerState());
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(read->GetGeometryCountPerState(), 2);
    ASSERT_EQ(read->GetNumStates(), 1);
    const KWFxGeometryBlockState* back = read->GetStateByID(123);
    ASSERT_EQ(back, read->GetStateByIndex(0)) << "a single state answers every ID";
    EXPECT_EQ(back->GetStateID(), 4);
    EXPECT_EQ(back->GetAPIGeometryID(0), -1);
    EXPECT_EQ(back->GetAPIGeometryID(1), 9);
    EXPECT_EQ(back->GetNumParts(1), 0);
    EXPECT_EQ(back->GetPart(0, 2).m_blockID, 5);
    EXPECT_EQ(back->GetPart(0, 2).m_blockType, KWFX_BLOCK_INDEXED_FACE_SET);
    // There is no part 7. The part returned still has the type KWFX_BLOCK_ELEMENTS, so the type
    // alone does not tell a found part from a missing one.
    EXPECT_EQ(back->GetPart(0, 7).m_blockType, KWFX_BLOCK_ELEMENTS);
    // Unlike GetStateByID, this check stays strict even when there is a single state.
    EXPECT_FALSE(read->HasStateID(123));
    int type = -1;
    // The first arguments used here equal the API geometry IDs of the two geometries: -1 belongs
    // to geometry 0, which has part 1 in block 2, and 9 belongs to geometry 1, which has no parts
    // and gives -1.
    EXPECT_EQ(read->GetPartBlockID(-1, 1, &type), 2);
    EXPECT_EQ(type, KWFX_BLOCK_ELEMENTS);
    EXPECT_EQ(read->GetPartBlockID(9, 1, nullptr), -1);
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(GeometryBlock, OlderFormAndStateGeometryIDs) {
    // In the older form the parts sit directly under the state and the root has no geometry count.
    // It reads as one geometry per state. The ID list between the two parts is not counted as a
    // part.
    BlockRef<KWFxGeometryBlock> block =
        crafted("<State ID=\"1\"><Elements BlockID=\"3\" PartID=\"1\" PartName=\"Wing\"/>"
                "<VistrelAPIGeometryIDs>7</VistrelAPIGeometryIDs><IndexedFaceSet BlockID=\"4\" PartID=\"-5\"/></State>"
                "<State ID=\"2\"><Elements BlockID=\"3\" PartID=\"1\"/></State>");
    EXPECT_FALSE(block->HasGeometryCountPerState());
    ASSERT_TRUE(block->ReadBlock());
    EXPECT_EQ(block->GetGeometryCountPerState(), 1);
    ASSERT_EQ(block->GetNumStates(), 2);
    EXPECT_EQ(block->GetStateByIndex(0)->GetNumParts(0), 2);
    // With two states an unknown ID gives null; the fallback to a lone state does not apply.
    EXPECT_EQ(block->GetStateByID(5), nullptr);
    EXPECT_EQ(block->GetStateByID(2), block->GetStateByIndex(1));

    KWDataFEMGeometryInfoINPArray infos;
    ASSERT_TRUE(block->GetLegacyGeometryInfo(&infos, nullptr));
    // Both states end up in a single info. Part 1 occurs in each of them but is listed once, and
    // the second part's -5 turns into 1 + 1 = 2.
    ASSERT_EQ(infos.GetSize(), 1);
    EXPECT_EQ(values(infos[0]->m_geometryIDs), std::vector<int>({0}));
    ASSERT_EQ(infos[0]->m_partInfos.GetSize(), 2);
    EXPECT_EQ(infos[0]->m_partInfos[0]->GetID(), 1);
    EXPECT_EQ(infos[0]->m_partInfos[0]->GetName(), K("Wing"));
    EXPECT_EQ(infos[0]->m_partInfos[1]->GetID(), 2) << "a negative part ID becomes the count + 1";

    // Both states use the block-ID list (3, 4) and (3): geometry IDs 0 and 1.
    KWDataStateInfoINPArray states;
    // The caller provides one entry per state beforehand; the call fills in their model and
    // geometry IDs.
    states.Add(new KWDataStateInfo);
    states.Add(new KWDataStateInfo);
    std::vector<KWIntArray> sets(1);
    // A leftover value that must be gone afterwards: the set is replaced by 0 and 1, not extended.
    sets[0].Add(42);
    block->GetLegacyStateGeometryIDs(&sets, states);
    EXPECT_EQ(values(sets[0]), std::vector<int>({0, 1}));
    EXPECT_EQ(values(states[0]->m_modelIDs), std::vector<int>({0}));
    EXPECT_EQ(values(states[0]->m_geometryIDs), std::vector<int>({0}));
    EXPECT_EQ(values(states[1]->m_geometryIDs), std::vector<int>({1}));
    // Looking up the first state's block IDs, 3 and 4, gives geometry ID 0, the same number that
    // state received above.
    KWIntArray list(3, 4);
    EXPECT_EQ(block->FindBlockIDList(list), 0);
    EXPECT_EQ(log.take(), Lines());

    // The current form has no legacy geometry info.
    BlockRef<KWFxGeometryBlock> current =
        crafted("<State ID=\"1\"><Geometry Index=\"0\"/></State>", " GeometryCountPerState=\"1\"");
    KWError error;
    EXPECT_FALSE(current->GetLegacyGeometryInfo(&infos, &error));
    EXPECT_EQ(error.GetCode(), 9);
    // The refused call leaves the array alone; the one entry is from the earlier successful call.
    EXPECT_EQ(infos.GetSize(), 1);
    EXPECT_EQ(log.take(), Lines({"Only Elements and Indexed face sets are allowed in geometry spec"}));
}

TEST_F(GeometryBlock, BadDocumentsFailTheRead) {
    // A complete state for a count of two. Cases that append a second state to it fail after this
    // one has been read, which shows that earlier states are dropped as well.
    const std::string good = "<State ID=\"1\"><Geometry Index=\"0\"><Elements BlockID=\"1\"/></Geometry>"
                             "<Geometry Index=\"1\"/></State>";
    // With two geometries the valid indices are 0 and 1, so index 2 is refused. A Nodes element is
    // refused in both the current and the older form, and a negative or absurdly large count is
    // rejected for a state that is otherwise well formed.
    struct Case {
        std::string body;
        std::string rootAttributes;
        const char* message;
    } cases[] = {
        {good + "<State ID=\"2\"><Geometry Index=\"2\"/><Geometry Index=\"0\"/></State>",
         " GeometryCountPerState=\"2\"", "Illegal Geometry Index specified in Geometry::State::Geometry block"},
        {good +
             "<State ID=\"2\"><Geometry Index=\"0\"><Nodes BlockID=\"1\"/></Geometry><Geometry Index=\"1\"/></State>",
         " GeometryCountPerState=\"2\"", "Only Elements and Indexed face sets are allowed in geometry spec"},
        {"<State ID=\"1\"><Nodes BlockID=\"1\"/></State>", "",
         "Only Elements and Indexed face sets are allowed in geometry spec"},
        {good, " GeometryCountPerState=\"-1\"", "Invalid XML"},
        // A count no document holds never sizes a record.
        {good, " GeometryCountPerState=\"2000000000\"", "Invalid XML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BlockRef<KWFxGeometryBlock> block = crafted(c.body, c.rootAttributes);
        EXPECT_FALSE(block->ReadBlock());
        EXPECT_FALSE(block->IsDataRead());
        EXPECT_EQ(block->GetNumStates(), 0) << "states read before the failure are dropped";
        EXPECT_EQ(log.take(), Lines({c.message}));
    }
    // Zero geometries and no states is a valid document, not an error: the read succeeds and gives
    // an empty block.
    BlockRef<KWFxGeometryBlock> empty = crafted("", " GeometryCountPerState=\"0\"");
    EXPECT_TRUE(empty->ReadBlock());
    EXPECT_EQ(empty->GetNumStates(), 0);
}

TEST_F(GeometryBlock, GeometryInfoRoundTrip) {
    BlockRef<KWFxGeometryInfoBlock> block(new KWFxGeometryInfoBlock(nullptr, 1));
    // Sets the number of part lists first, so that index 0 exists when SetParts is called.
    block->SetGeometryCountPerState(2);
    KWFxGeometryInfoPartList parts;
    // AddPart works on a separate list, which reaches the block through SetParts. A parent of -1
    // marks a part without a parent; Load names part 3, the Body, as its parent.
    KWFxGeometryInfoBlock::AddPart(parts, 3, -1, K("Body"), false);
    KWFxGeometryInfoBlock::AddPart(parts, 4, 3, K("Load"), true);
    block->SetParts(0, parts);
    ASSERT_TRUE(block->WriteToDatabase(db.get()));
    auto doc = document("GeometryInfo\\GeometryInfo0001.xml");
    EXPECT_EQ(describe(doc->getRootElement()),
              "GeometryInfo ID=1 GeometryCountPerState=2\n"
              "  Geometry Index=0\n"
              "    Part PartID=3 ParentPartID=-1 PartName=Body BoundaryCondition=false\n"
              "    Part PartID=4 ParentPartID=3 PartName=Load BoundaryCondition=true\n"
              "  Geometry Index=1\n");
    reopen();
    KWFxGeometryInfoBlock* read = dynamic_cast<KWFxGeometryInfoBlock*>(db->GetGeometryInfoBlock());
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->ReadBlock());
    ASSERT_EQ(read->GetGeometryCountPerState(), 2);
    // Lists are examined through static functions of the block class, as they were built.
    // Positions count from 0 in the order of adding, so position 1 is part 4.
    const KWFxGeometryInfoPartList back = read->GetParts(0);
    ASSERT_EQ(KWFxGeometryInfoBlock::GetNumParts(back), 2);
    const KWFxGeometryInfoPart load = KWFxGeometryInfoBlock::GetPart(back, 1);
    EXPECT_EQ(load.m_partID, 4);
    EXPECT_EQ(load.m_parentPartID, 3);
    EXPECT_EQ(load.m_partName, K("Load"));
    EXPECT_TRUE(load.m_boundaryCondition);
    EXPECT_EQ(KWFxGeometryInfoBlock::GetNumParts(read->GetParts(1)), 0);
    // Freeing the data also resets the geometry count to 0, so it has to be read before this call.
    read->FreeData();
    EXPECT_EQ(read->GetGeometryCountPerState(), 0);
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(GeometryBlock, GeometryInfoDocuments) {
    // A part without attributes is accepted and gets defaults: -1 for both IDs, an empty name and
    // no boundary condition.
    BlockRef<KWFxGeometryInfoBlock> bare =
        craftedInfo("<Geometry Index=\"0\"><Part/></Geometry>", " GeometryCountPerState=\"1\"");
    ASSERT_TRUE(bare->ReadBlock());
    const KWFxGeometryInfoPart part = KWFxGeometryInfoBlock::GetPart(bare->GetParts(0), 0);
    EXPECT_EQ(part.m_partID, -1);
    EXPECT_EQ(part.m_parentPartID, -1);
    EXPECT_TRUE(part.m_partName.IsEmpty());
    EXPECT_FALSE(part.m_boundaryCondition);
    // A stated count of zero is valid and the block counts as read, while the first case below
    // shows that leaving the count out is an error.
    BlockRef<KWFxGeometryInfoBlock> empty = craftedInfo("", " GeometryCountPerState=\"0\"");
    EXPECT_TRUE(empty->ReadBlock());
    EXPECT_TRUE(empty->IsDataRead());

    // The count is missing, negative, or far above the one geometry present. In the last case the
    // count is 1, so index 1 is out of range, and it comes after a good geometry whose part must
    // not be kept.
    struct Case {
        std::string body;
        std::string rootAttributes;
        const char* message;
    } cases[] = {
        {"<Geometry Index=\"0\"/>", "", "GeometryInfo::GeometryCountPerState invalid"},
        {"<Geometry Index=\"0\"/>", " GeometryCountPerState=\"-2\"", "GeometryInfo::GeometryCountPerState invalid"},
        {"<Geometry Index=\"0\"/>", " GeometryCountPerState=\"1000000000\"",
         "GeometryInfo::GeometryCountPerState invalid"},
        {"<Geometry Index=\"0\"><Part PartID=\"1\"/></Geometry><Geometry Index=\"1\"/>", " GeometryCountPerState=\"1\"",
         "GeometryInfo::Geometry::Index invalid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        BlockRef<KWFxGeometryInfoBlock> block = craftedInfo(c.body, c.rootAttributes);
        EXPECT_FALSE(block->ReadBlock());
        EXPECT_FALSE(block->IsDataRead());
        EXPECT_EQ(block->GetGeometryCountPerState(), 0) << "nothing kept from the failed read";
        // Exactly one message is expected per failure, and taking it leaves the log empty for the
        // next case.
        EXPECT_EQ(log.take(), Lines({c.message}));
    }
}

} // namespace
} // namespace kwokw_fx_geometry_block_test
