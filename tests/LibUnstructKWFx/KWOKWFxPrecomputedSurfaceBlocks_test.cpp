/*
 * Checks how the cutting plane, isosurface and isovolume blocks become XML documents and are read
 * back. A test either fills a block, writes it to the fixture's database and compares attributes
 * and children in document order, or puts handwritten XML in place and reads it through a block of
 * that ID and name. Round trips call reopen() and fetch the block from the database's register, so
 * the compared values come from the stored document and not from the object that was filled. An
 * empty log.take() at the end of a successful path shows that nothing was reported.
 */
#include "KWOKWFxPrecomputedSurfaceBlocks.h"

#include "KWFxDatabaseFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwokw_fx_precomputed_surface_blocks_test {
namespace {

using kwfxtest::attributes;
using kwfxtest::BlockRef;
using kwfxtest::K;
using Lines = std::vector<std::string>;

class PrecomputedSurfaceBlocks : public kwfxtest::DatabaseFixture {
protected:
    // The root attributes after xmlns and ID.
    Lines rootAttributes(const std::string& name) {
        auto doc = document(name);
        const Lines all = attributes(doc->getRootElement());
        // The first two entries are skipped by position, so the root must have at least two
        // attributes and they must be xmlns and ID; otherwise the range is invalid or a real
        // attribute is lost.
        return Lines(all.begin() + 2, all.end());
    }
};

// Walks the direct children in document order; grandchildren are not listed, and an element
// without children gives an empty list. The element itself must not be null.
Lines childNames(const wvk::XmlElement* e) {
    Lines names;
    for (const wvk::XmlElement* c = e->firstChildElement(); c; c = c->nextSiblingElement())
        names.push_back(c->name().toStdString());
    return names;
}

TEST_F(PrecomputedSurfaceBlocks, NewBlocksWriteTheirDefaultsInClassOrder) {
    // The blocks are made without a database; the one to write to comes with WriteToDatabase. The
    // ID 1 shows up as 0001 in the document name.
    BlockRef<KWFxPrecomputedCuttingPlaneBlock> plane(new KWFxPrecomputedCuttingPlaneBlock(nullptr, 1));
    BlockRef<KWFxPrecomputedIsosurfaceBlock> surface(new KWFxPrecomputedIsosurfaceBlock(nullptr, 1));
    BlockRef<KWFxPrecomputedIsovolumeBlock> volume(new KWFxPrecomputedIsovolumeBlock(nullptr, 1));
    ASSERT_TRUE(plane->WriteToDatabase(db.get()));
    ASSERT_TRUE(surface->WriteToDatabase(db.get()));
    ASSERT_TRUE(volume->WriteToDatabase(db.get()));
    // Lines compare element by element, so this fixes the order of the attributes as well as their
    // text. The normal of a new plane is 0 0 1, which differs from what a document without a
    // Normal gives when read.
    EXPECT_EQ(rootAttributes("PrecomputedCuttingPlane\\PrecomputedCuttingPlane0001.xml"),
              Lines({"CaseID=-1", "CuttingPlaneID=-1", "Point=0 0 0", "Normal=0 0 1", "MapScalarResultId=-1",
                     "MapVectorResultId=-1", "GridSpacing=0", "SurfaceVisible=true", "SurfaceColor=1 1 1", "Opacity=1",
                     "SpecularIntensity=0.5", "UseClipping=false", "GridLinesVisible=false", "DrawStyle=surface"}));
    EXPECT_EQ(rootAttributes("PrecomputedIsosurface\\PrecomputedIsosurface0001.xml"),
              Lines({"CaseID=-1", "IsosurfaceID=-1", "IsoValue=0", "IsoScalarResultId=-1", "MapScalarResultId=-1",
                     "MapVectorResultId=-1", "SurfaceVisible=true", "SurfaceColor=1 1 1", "Opacity=1",
                     "SpecularIntensity=0.5", "DrawStyle=surface"}));
    // An isovolume is bounded by a minimum and a maximum where the isosurface has a single
    // IsoValue. TextureName is written even though no texture was set.
    EXPECT_EQ(
        rootAttributes("PrecomputedIsovolume\\PrecomputedIsovolume0001.xml"),
        Lines({"CaseID=-1", "IsovolumeID=-1", "MinIsoValue=0", "MaxIsoValue=0", "IsoScalarResultId=-1",
               "MapScalarResultId=-1", "MapVectorResultId=-1", "SurfaceVisible=true", "SurfaceColor=1 1 1", "Opacity=1",
               "SpecularIntensity=0.5", "DrawStyle=surface", "TextureName=", "EnvironmentMapping=false"}));
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(PrecomputedSurfaceBlocks, CuttingPlaneRoundTripsWithColoursAndGrids) {
    BlockRef<KWFxPrecomputedCuttingPlaneBlock> plane(new KWFxPrecomputedCuttingPlaneBlock(nullptr, 2));
    plane->SetCaseID(1);
    plane->SetCuttingPlaneID(4);
    plane->SetPoint(KWVector(1.0, 2.5, -3.0));
    plane->SetNormal(KWVector(1.0, 0.0, 0.0));
    plane->SetGridSpacing(0.125);
    // Colours are bytes in memory and fractions of 255 in the document: 128 / 255 is written as
    // 0.501961 with six digits.
    plane->SetSurfaceColor(KWColor3ub(255, 128, 0));
    plane->SetOpacity(0.75f);
    plane->SetUseClipping(true);
    plane->SetDrawStyle(K("lines"));
    // States and parts are created with new and not deleted here: a part is handed to its state by
    // AddPart, a state to its block by AddState.
    KWFxPrecomputedCuttingPlaneState* s0 = new KWFxPrecomputedCuttingPlaneState;
    s0->m_id = 7;
    KWFxPrecomputedCuttingPlanePart* p = new KWFxPrecomputedCuttingPlanePart;
    p->m_ifsBlockID = 3;
    // The document holds the mapping as a word: code 3 is written as ElementNode and has to come
    // back as 3.
    p->m_fringesResultMapping = 3;
    p->m_surfaceColor = KWColor3ub(10, 20, 30);
    s0->AddPart(p);
    // Node block 0 counts as a real one, so this state's grid is written. The second state sets
    // m_numI but no node block, and its grid is left out.
    s0->m_grid.m_nodeBlockID = 0;
    s0->m_grid.m_numI = 8;
    KWFxPrecomputedCuttingPlaneState* s1 = new KWFxPrecomputedCuttingPlaneState;
    s1->m_id = 8;
    s1->m_grid.m_numI = 8;
    ASSERT_TRUE(plane->AddState(s0));
    ASSERT_TRUE(plane->AddState(s1));
    EXPECT_FALSE(plane->AddState(nullptr));
    ASSERT_TRUE(plane->WriteToDatabase(db.get()));

    auto doc = document("PrecomputedCuttingPlane\\PrecomputedCuttingPlane0002.xml");
    const wvk::XmlElement* state = doc->getRootElement()->firstChildElement("State");
    EXPECT_EQ(childNames(state), Lines({"Part", "Grid"}));
    // The part's colour is written as fractions too: 10 / 255 is 0.0392157, 20 / 255 is 0.0784314
    // and 30 / 255 is 0.117647.
    EXPECT_EQ(attributes(state->firstChildElement("Part")),
              Lines({"IFSBlockID=3", "NodeBlockID=-1", "FringesResultBlockID=-1", "FringesResultMapping=ElementNode",
                     "VectorResultBlockID=-1", "SurfaceColor=0.0392157 0.0784314 0.117647"}));
    EXPECT_EQ(childNames(state->nextSiblingElement("State")), Lines()) << "no grid without its node block";
    // Position 8 is counted without xmlns and ID: CaseID is 0, Point is 2, GridSpacing is 6,
    // SurfaceVisible is 7 and SurfaceColor is 8. A new attribute before it shifts this index.
    EXPECT_EQ(rootAttributes("PrecomputedCuttingPlane\\PrecomputedCuttingPlane0002.xml")[8],
              "SurfaceColor=1 0.501961 0");

    reopen();
    // The last argument is the position among the registered blocks of this type, not the block
    // ID: the plane with ID 2 is the only one written, so it is at 0.
    auto* read = registered<KWFxPrecomputedCuttingPlaneBlock>(KWFX_BLOCK_PRECOMPUTED_CUTTING_PLANE, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(read->GetCaseID(), 1);
    EXPECT_EQ(read->GetCuttingPlaneID(), 4);
    EXPECT_EQ(read->GetPoint().y, 2.5);
    EXPECT_EQ(read->GetNormal().x, 1.0);
    EXPECT_EQ(read->GetNormal().z, 0.0);
    EXPECT_EQ(read->GetGridSpacing(), 0.125);
    EXPECT_EQ(read->GetSurfaceColor(), KWColor3ub(255, 128, 0));
    EXPECT_EQ(read->GetOpacity(), 0.75f);
    EXPECT_TRUE(read->GetUseClipping());
    EXPECT_FALSE(read->GetGridLinesVisible());
    EXPECT_EQ(read->GetDrawStyle(), K("lines"));
    ASSERT_EQ(read->GetNumStates(), 2);
    // States are looked up by their m_id, 7 and 8 here, and not by position; an ID that no state
    // has gives null.
    const KWFxPrecomputedCuttingPlaneState* r0 = read->GetStateByID(7);
    ASSERT_NE(r0, nullptr);
    ASSERT_EQ(r0->m_parts.GetNum(), 1);
    // The text 0.117647 times 255 is 29.999985 and must still give 30, while 0.5, which is 127.5,
    // must give 127 in the next test. Plain truncation breaks the first and rounding half up
    // breaks the second, so a change to the conversion has to satisfy both.
    EXPECT_EQ(r0->m_parts[0]->m_surfaceColor, KWColor3ub(10, 20, 30));
    EXPECT_EQ(r0->m_parts[0]->m_fringesResultMapping, 3);
    EXPECT_EQ(r0->m_grid.m_nodeBlockID, 0);
    EXPECT_EQ(r0->m_grid.m_numI, 8);
    // The 8 set before writing is gone because that grid never reached the document; -1 is the
    // value of a grid that was not read.
    EXPECT_EQ(read->GetStateByID(8)->m_grid.m_numI, -1);
    EXPECT_EQ(read->GetStateByID(9), nullptr);
    EXPECT_EQ(log.take(), Lines());
}

TEST_F(PrecomputedSurfaceBlocks, MissingAttributesAndForeignChildren) {
    // The part has no colour of its own and the grid names no node block, which is a grid that
    // WriteToDatabase would leave out but ReadBlock has to accept.
    put("PrecomputedCuttingPlane\\PrecomputedCuttingPlane0003.xml",
        "<PrecomputedCuttingPlane ID=\"3\" SurfaceColor=\"0 0.5 1\">"
        "<State><Part/><Grid NodeBlockID=\"-1\" NumJ=\"4\"/></State></PrecomputedCuttingPlane>");
    put("PrecomputedCuttingPlane\\PrecomputedCuttingPlane0004.xml",
        "<PrecomputedCuttingPlane ID=\"4\"><State ID=\"1\"><Part/></State></PrecomputedCuttingPlane>");
    // The Grid child stands before the Part, and the part's attributes are not in written order,
    // so reading must not depend on either order. An isosurface state has no use for a grid and
    // has to pass over it without a message.
    put("PrecomputedIsosurface\\PrecomputedIsosurface0003.xml",
        "<PrecomputedIsosurface ID=\"3\" IsoValue=\"2.5\"><State ID=\"-1\"><Grid NodeBlockID=\"1\"/>"
        "<Part SurfaceColor=\"1 0 0\" IFSBlockID=\"4\"/></State></PrecomputedIsosurface>");
    put("PrecomputedIsovolume\\PrecomputedIsovolume0003.xml",
        "<PrecomputedIsovolume ID=\"3\" MaxIsoValue=\"7\" TextureName=\"\" EnvironmentMapping=\"yes\"/>");

    auto plane = named<KWFxPrecomputedCuttingPlaneBlock>(KWFX_BLOCK_PRECOMPUTED_CUTTING_PLANE, 3,
                                                         "PrecomputedCuttingPlane\\PrecomputedCuttingPlane0003.xml");
    ASSERT_TRUE(plane->ReadBlock());
    EXPECT_EQ(plane->GetNormal().z, 0.0) << "a missing Normal is (0, 0, 0), unlike a new block";
    EXPECT_EQ(plane->GetSurfaceColor(), KWColor3ub(0, 127, 255)) << "0.5 gives 127";
    EXPECT_EQ(plane->GetOpacity(), 1.0f);
    EXPECT_EQ(plane->GetSpecularIntensity(), 0.5f);
    EXPECT_EQ(plane->GetDrawStyle(), K("surface"));
    ASSERT_EQ(plane->GetNumStates(), 1);
    EXPECT_EQ(plane->GetState(0)->m_parts[0]->m_surfaceColor, KWColor3ub(0, 127, 255)) << "the block's colour";
    EXPECT_EQ(plane->GetState(0)->m_grid.m_numJ, 4) << "a grid is read whatever its node block";
    EXPECT_EQ(plane->GetStateByID(5), nullptr) << "no stand-in state";

    auto white = named<KWFxPrecomputedCuttingPlaneBlock>(KWFX_BLOCK_PRECOMPUTED_CUTTING_PLANE, 4,
                                                         "PrecomputedCuttingPlane\\PrecomputedCuttingPlane0004.xml");
    ASSERT_TRUE(white->ReadBlock());
    // Neither the part nor its block has a colour in this document, so the fallback ends at white.
    EXPECT_EQ(white->GetState(0)->m_parts[0]->m_surfaceColor, KW_COLOR_WHITE);

    auto surface = named<KWFxPrecomputedIsosurfaceBlock>(KWFX_BLOCK_PRECOMPUTED_ISOSURFACE, 3,
                                                         "PrecomputedIsosurface\\PrecomputedIsosurface0003.xml");
    ASSERT_TRUE(surface->ReadBlock());
    EXPECT_EQ(surface->GetIsoValue(), 2.5);
    EXPECT_EQ(surface->GetIsoScalarResultId(), -1);
    EXPECT_EQ(surface->GetSurfaceColor(), KW_COLOR_WHITE);
    ASSERT_EQ(surface->GetNumStates(), 1);
    EXPECT_EQ(surface->GetState(0)->m_parts[0]->m_ifsBlockID, 4);
    // The only state has the ID -1 and still does not answer for ID 2. KWFxResultBlock differs:
    // there a lone state with ID -1 is returned for other IDs as well.
    EXPECT_EQ(surface->GetStateByID(2), nullptr);
    // Written back: no grid and no part colour.
    surface->SetName(KWString(L""));
    ASSERT_TRUE(surface->WriteToDatabase(db.get()));
    auto doc = document("PrecomputedIsosurface\\PrecomputedIsosurface0003.xml");
    const wvk::XmlElement* state = doc->getRootElement()->firstChildElement("State");
    EXPECT_EQ(childNames(state), Lines({"Part"}));
    // A cutting plane part is written with six attributes, the last being SurfaceColor; an
    // isosurface part stops at five, although its document had a colour.
    EXPECT_EQ(attributes(state->firstChildElement()).size(), 5u);

    auto volume = named<KWFxPrecomputedIsovolumeBlock>(KWFX_BLOCK_PRECOMPUTED_ISOVOLUME, 3,
                                                       "PrecomputedIsovolume\\PrecomputedIsovolume0003.xml");
    ASSERT_TRUE(volume->ReadBlock());
    EXPECT_EQ(volume->GetMaxIsoValue(), 7.0);
    EXPECT_EQ(volume->GetMinIsoValue(), 0.0);
    EXPECT_EQ(volume->GetTextureName(), KWString(L""));
    // The text was "yes", so "true" is not the only spelling that turns the flag on.
    EXPECT_TRUE(volume->GetEnvironmentMapping());
    EXPECT_TRUE(volume->IsDataRead());
    // A document without State children is a complete read: the block counts as read and has no
    // states.
    EXPECT_EQ(volume->GetNumStates(), 0);
    EXPECT_EQ(log.take(), Lines());

    // FreeData drops the states but leaves this block marked as read, so the next ReadBlock
    // succeeds without loading them. KWFxResultBlock and KWFxResultValuesBlock do load their data
    // again after FreeData.
    plane->FreeData();
    EXPECT_EQ(plane->GetNumStates(), 0);
    ASSERT_TRUE(plane->ReadBlock());
    EXPECT_EQ(plane->GetNumStates(), 0) << "a read block is not read again";

    auto missing = named<KWFxPrecomputedIsovolumeBlock>(KWFX_BLOCK_PRECOMPUTED_ISOVOLUME, 9,
                                                        "PrecomputedIsovolume\\PrecomputedIsovolume0009.xml");
    EXPECT_FALSE(missing->ReadBlock());
    EXPECT_EQ(log.take().size(), 1u) << "the base's message only";
}

TEST_F(PrecomputedSurfaceBlocks, IsovolumeRoundTrip) {
    BlockRef<KWFxPrecomputedIsovolumeBlock> volume(new KWFxPrecomputedIsovolumeBlock(nullptr, 5));
    volume->SetIsovolumeID(2);
    volume->SetMinIsoValue(-1.5);
    // Seven digits are needed here: with the six digits used for colours the value would become
    // 1.23457e+06 and read back as 1234570.
    volume->SetMaxIsoValue(1234567.0);
    volume->SetIsoScalarResultId(6);
    volume->SetMapVectorResultId(9);
    volume->SetSurfaceVisible(false);
    volume->SetTextureName(K("wood"));
    KWFxPrecomputedSurfaceState* s = new KWFxPrecomputedSurfaceState;
    s->m_id = 3;
    KWFxPrecomputedPart* p = new KWFxPrecomputedPart;
    p->m_vectorResultBlockID = 12;
    s->AddPart(p);
    ASSERT_TRUE(volume->AddState(s));
    ASSERT_TRUE(volume->WriteToDatabase(db.get()));
    reopen();
    auto* read = registered<KWFxPrecomputedIsovolumeBlock>(KWFX_BLOCK_PRECOMPUTED_ISOVOLUME, 0);
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->ReadBlock());
    EXPECT_EQ(read->GetIsovolumeID(), 2);
    EXPECT_EQ(read->GetMinIsoValue(), -1.5);
    EXPECT_EQ(read->GetMaxIsoValue(), 1234567.0) << "every digit";
    EXPECT_EQ(read->GetIsoScalarResultId(), 6);
    EXPECT_EQ(read->GetMapVectorResultId(), 9);
    EXPECT_FALSE(read->GetSurfaceVisible());
    EXPECT_EQ(read->GetTextureName(), K("wood"));
    ASSERT_EQ(read->GetNumStates(), 1);
    EXPECT_EQ(read->GetState(0)->m_parts[0]->m_vectorResultBlockID, 12);
    // The mapping was never set on the part, so this is the default, 1, after passing through the
    // document.
    EXPECT_EQ(read->GetState(0)->m_parts[0]->m_fringesResultMapping, 1);
    EXPECT_EQ(log.take(), Lines());
}

} // namespace
} // namespace kwokw_fx_precomputed_surface_blocks_test
