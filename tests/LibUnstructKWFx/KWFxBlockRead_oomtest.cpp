// Memory running out at each allocation in turn while a block of each class
// that reads records (states, groups, parts, sections ...) reads its document
// and data files: whatever fails, nothing read on the way is left behind.
// LeakSanitizer judges, with the suppressions tests/CMakeLists.txt gives
// this program (TinyXML's own nodes).

#include "AllocFailureInjector.h"
#include "KWElementType.h"
#include "KWFxDatabaseFixture.h"
#include "KWFxZipArchive.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QEN_LEAK_CHECK_KNOWN 1
#endif

namespace kw_fx_block_read_oomtest {
namespace {

using kwfxtest::BlockRef;
using kwfxtest::K;

struct Document {
    int type;
    const char* name; // in the database folder
    const char* text;
};

// Two records (and two parts a record) where the class reads a list.
const Document kDocuments[] = {
    {KWFX_BLOCK_STATE_INFO, "StateInfo\\StateInfo0001.xml",
     "<StateInfo ID=\"1\"><State ID=\"1\" Name=\"a\" RefValue=\"0.5\" RefType=\"Time\">"
     "<KWFxExportInfo><VisibleSetIDs><Value0>1</Value0></VisibleSetIDs>"
     "<PartFlags><Value0>2</Value0></PartFlags></KWFxExportInfo></State>"
     "<State ID=\"2\" Name=\"b\" RefType=\"Frequency\"/></StateInfo>"},
    {KWFX_BLOCK_GEOMETRY, "Geometry\\Geometry0001.xml",
     "<Geometry ID=\"1\" GeometryCountPerState=\"1\">"
     "<State ID=\"1\"><Geometry Index=\"0\"><Elements BlockID=\"1\" PartID=\"1\"/>"
     "<IndexedFaceSet BlockID=\"2\" PartID=\"2\"/></Geometry></State>"
     "<State ID=\"2\"><Geometry Index=\"0\" APIGeometryID=\"3\"><Elements BlockID=\"1\" PartID=\"1\"/>"
     "</Geometry></State></Geometry>"},
    {KWFX_BLOCK_RESULTS, "Results\\Results0001.xml",
     "<Results ID=\"1\" Name=\"r\" ResultType=\"Scalar\"><Attribute Name=\"n\" Value=\"v\"/>"
     "<State ID=\"1\"><ResultValues><Value0>4</Value0><Value1>5</Value1></ResultValues></State>"
     "<State ID=\"2\"><ResultValues><Value0>6</Value0></ResultValues></State></Results>"},
    {KWFX_BLOCK_TRANSFORMATION_RESULTS, "TransformationResults\\TransformationResults0001.xml",
     "<TransformationResults ID=\"1\" Name=\"t\">"
     "<State ID=\"1\"><ResultValues><Value0>4</Value0></ResultValues></State>"
     "<State ID=\"2\"><ResultValues><Value0>6</Value0></ResultValues></State></TransformationResults>"},
    {KWFX_BLOCK_CROSS_SECTIONS, "CrossSections\\CrossSections0001.xml",
     "<CrossSections ID=\"1\"><CrossSection Type=\"PIPE\" Radius=\"1\" Thickness=\"0.1\"/>"
     "<CrossSection Type=\"BAR\" Width=\"2\" Height=\"3\"/></CrossSections>"},
    {KWFX_BLOCK_PRECOMPUTED_ITEM, "PrecomputedItem\\PrecomputedItem0001.xml",
     "<PrecomputedItem ID=\"1\" ItemType=\"Cutplane\"><State ID=\"1\"><Part IFSBlockID=\"1\"/><Part IFSBlockID=\"2\"/>"
     "<Grid NodeBlockID=\"1\" NumI=\"2\" NumJ=\"2\"/></State><State ID=\"2\"><Part IFSBlockID=\"3\"/></State>"
     "</PrecomputedItem>"},
    {KWFX_BLOCK_PRECOMPUTED_PARTICLE_TRACE_GROUP,
     "PrecomputedParticleTraceGroup\\PrecomputedParticleTraceGroup0001.xml",
     "<PrecomputedParticleTraceGroup ID=\"1\"><Trace PositionsBlockID=\"1\"/><Trace PositionsBlockID=\"2\"/>"
     "</PrecomputedParticleTraceGroup>"},
    {KWFX_BLOCK_PRECOMPUTED_CUTTING_PLANE, "PrecomputedCuttingPlane\\PrecomputedCuttingPlane0001.xml",
     "<PrecomputedCuttingPlane ID=\"1\"><State ID=\"1\"><Part IFSBlockID=\"1\" SurfaceColor=\"1 0 0\"/>"
     "<Part IFSBlockID=\"2\"/><Grid NodeBlockID=\"1\"/></State><State ID=\"2\"><Part IFSBlockID=\"3\"/></State>"
     "</PrecomputedCuttingPlane>"},
    {KWFX_BLOCK_PRECOMPUTED_ISOSURFACE, "PrecomputedIsosurface\\PrecomputedIsosurface0001.xml",
     "<PrecomputedIsosurface ID=\"1\"><State ID=\"1\"><Part IFSBlockID=\"1\"/><Part IFSBlockID=\"2\"/></State>"
     "<State ID=\"2\"><Part IFSBlockID=\"3\"/></State></PrecomputedIsosurface>"},
    {KWFX_BLOCK_PRECOMPUTED_ISOVOLUME, "PrecomputedIsovolume\\PrecomputedIsovolume0001.xml",
     "<PrecomputedIsovolume ID=\"1\"><State ID=\"1\"><Part IFSBlockID=\"1\"/><Part IFSBlockID=\"2\"/></State>"
     "<State ID=\"2\"><Part IFSBlockID=\"3\"/></State></PrecomputedIsovolume>"},
};

KWFxElementBlockGroup* elementGroup(int count, int firstID) {
    KWFxElementBlockGroup* group = new KWFxElementBlockGroup;
    group->m_elementType = KWFEM_BEAM;
    group->m_numElements = count;
    for (int i = 0; i < count; ++i) {
        group->m_connectivity.Add(i);
        group->m_connectivity.Add(i + 1);
        group->m_elementIDs.Add(firstID + i);
    }
    return group;
}

KWFx2DPlotVariable* plotVariable(int id) {
    KWFx2DPlotVariable* variable = new KWFx2DPlotVariable;
    variable->m_id = id;
    variable->m_name = K("v");
    for (int i = 0; i < 3; ++i) variable->m_values.Add(static_cast<float>(i * id));
    return variable;
}

class BlockReadLeaks : public kwfxtest::DatabaseFixture {
protected:
    // The blocks whose lists come from data files, written by the classes.
    void writeDataBlocks() {
        BlockRef<KWFxElementBlock> elements(new KWFxElementBlock(nullptr, 1));
        ASSERT_TRUE(elements->AddElementGroup(elementGroup(2, 10)));
        ASSERT_TRUE(elements->AddElementGroup(elementGroup(3, 20)));
        KWIntArray properties;
        properties.Add(7);
        properties.Add(8);
        ASSERT_TRUE(elements->AddProperties(properties));
        ASSERT_TRUE(elements->AddProperties(properties));
        ASSERT_TRUE(elements->WriteToDatabase(db.get()));

        BlockRef<KWFxSetBlock> set(new KWFxSetBlock(nullptr, 1));
        const int items[] = {1, 2, 3};
        ASSERT_TRUE(set->AddItems(items, 3, 1));
        ASSERT_TRUE(set->AddItems(items, 2, 2));
        ASSERT_TRUE(set->WriteToDatabase(db.get()));

        BlockRef<KWFx2DPlotDataBlock> plot(new KWFx2DPlotDataBlock(nullptr, 1));
        ASSERT_TRUE(plot->AddVariable(plotVariable(1)));
        ASSERT_TRUE(plot->AddVariable(plotVariable(2)));
        ASSERT_TRUE(plot->WriteToDatabase(db.get()));
    }

    // A new block of the type reads the document with allocation n failed
    // (none for 0); says whether the read went through.
    bool read(int type, const std::string& name, long n) {
        BlockRef<KWFxBlock> block(KWFxCreateBlock(type, db.get(), 1));
        block->SetName(K(name));
        allocfail::Scope scope(n == 0 ? allocfail::COUNT : allocfail::ONCE, n);
        try {
            return block->ReadBlock();
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
};

TEST_F(BlockReadLeaks, FailedReadsKeepNothingTheyRead) {
#ifndef QEN_LEAK_CHECK_KNOWN
    GTEST_SKIP() << "needs LeakSanitizer";
#else
    for (const Document& d : kDocuments) put(d.name, d.text);
    writeDataBlocks();
    reopen();
    std::vector<Document> blocks(std::begin(kDocuments), std::end(kDocuments));
    blocks.push_back({KWFX_BLOCK_ELEMENTS, "Elements\\Elements0001.xml", ""});
    blocks.push_back({KWFX_BLOCK_SET, "Set\\Set0001.xml", ""});
    blocks.push_back({KWFX_BLOCK_PLOT_2D, "Plot2D\\Plot2D0001.xml", ""});

    // The failures are logged by the dozen; the fixture's capture restores
    // the level.
    wvk::LogManager::instance()->logger("qen.wvk.unstruct.kwfx")->setLevel(0);
    for (const Document& d : blocks) {
        ASSERT_TRUE(read(d.type, d.name, 0)) << d.name;
        const long count = allocfail::count();
        ASSERT_GT(count, 0);
        for (long n = 1; n <= count; ++n) read(d.type, d.name, n);
    }
    // The archive's idle workers keep their compressors on their stacks
    // until it goes. LeakSanitizer skips a live thread whose id an earlier,
    // joined thread of the process had (the system reuses ids once it has
    // handed out its 32768, sooner with other programs busy) and would take
    // those compressors for leaks: the workers stop first.
    access.GetZipArchive()->SetWorkerCount(0);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see LeakSanitizer's report above";
#endif
}

} // namespace
} // namespace kw_fx_block_read_oomtest
