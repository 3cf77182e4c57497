/*
 * Checks the reader base class, the directory of reader factories and the specs that carry a
 * request's geometry, sets, results or query items. An in-memory reader and its factory stand in
 * for real file access, and a recorder collects assert reports so that refused calls can be
 * counted. Much of the checking concerns ownership: who deletes a factory, and how many references
 * a spec holds on a geometry. The query tests build a small geometry whose ids differ from its
 * positions, then map ids to indices under several mapping codes.
 */
#include "KWODataInterface.h"

#include "AssertRecorder.h"
#include "KWDataModelTestUtil.h"
#include "KWStateSpec.h"
#include "KWStringArray.h"
#include "KWTestReaders.h"

#include <gtest/gtest.h>

namespace kwo_data_interface_test {
namespace {

using datamodeltest::Held;
using testreaders::MemoryReader;
using testreaders::MemoryReaderFactory;

TEST(KWDataInterfaceTest, DefaultSlots)
{
    AssertRecorder asserts;
    MemoryReader reader(5);
    EXPECT_EQ(reader.id, 5);
    EXPECT_TRUE(reader.GetComputeNodeAverages());
    EXPECT_FALSE(reader.GetSecondaryOption());
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.IsOpen());

    KWDataInterface& base = reader;
    EXPECT_FALSE(base.ExtraQuery6());
    EXPECT_FALSE(base.ExtraQuery20());
    EXPECT_FALSE(base.ExtraQuery21());
    EXPECT_FALSE(base.ExtraQuery22());
    EXPECT_FALSE(base.ExtraQuery23());
    EXPECT_FALSE(base.ExtraQuery24());
    base.ExtraHook25();
    base.ExtraHook26();
    EXPECT_TRUE(asserts.take().empty());

    // Slots 9 to 19 the reader leaves alone, and ReadUnsupported.
    KWFEMGeometrySpec g;
    KWFEMSetSpec s;
    KWFEMResultSpec r;
    // The qualified calls bypass virtual dispatch, so the base version runs even where the reader
    // overrides it. Each of the twelve calls must return false and leave one report, which is the
    // count checked below.
    const bool results[] = {
        base.ExtraRead9(),
        base.KWDataInterface::ReadGeometry(g, nullptr, nullptr, nullptr),
        base.KWDataInterface::ReadSet(s, nullptr, nullptr, nullptr),
        base.KWDataInterface::ReadScalarResult(r, nullptr, nullptr, nullptr),
        base.KWDataInterface::ReadVectorResult(r, nullptr, nullptr, nullptr),
        base.KWDataInterface::ReadDisplacements(r, nullptr, nullptr, nullptr),
        base.KWDataInterface::ReadVisibilityResult(r, nullptr, nullptr, nullptr),
        base.KWDataInterface::ReadTensorResult(r, nullptr, nullptr, nullptr),
        base.KWDataInterface::ReadElementResult(r, nullptr, nullptr, nullptr),
        base.ExtraRead18(),
        base.KWDataInterface::ReadTransformations(r, nullptr, nullptr, nullptr),
        base.ReadUnsupported(),
    };
    for (bool result : results)
        EXPECT_FALSE(result);
    const std::vector<std::string> texts = asserts.take();
    ASSERT_EQ(texts.size(), 12u);
    for (const std::string& text : texts)
        EXPECT_NE(text.find("Not implemented"), std::string::npos) << text;

    // An empty name list and null arguments are enough for this reader to open. The open flag has
    // to follow Open and Close in turn.
    KWStringArray names;
    EXPECT_TRUE(reader.Open(names, nullptr, nullptr));
    EXPECT_TRUE(reader.IsOpen());
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.IsOpen());
}

TEST(KWDataInterfaceTest, AssignmentCopiesOnlyNodeAveraging)
{
    // The three settings of b are made to differ from those of a, so a field copied by mistake
    // would show up in a.
    MemoryReader a(1), b(2);
    b.SetComputeNodeAverages(false);
    b.secondaryOption = true;
    b.SetOpen(true);
    a = b;
    EXPECT_FALSE(a.GetComputeNodeAverages());
    EXPECT_EQ(a.id, 1);
    EXPECT_FALSE(a.GetSecondaryOption());
    EXPECT_FALSE(a.IsOpen());
}

TEST(KWDataInterfaceDirectoryTest, AddFindRemove)
{
    // The counter is shared by the factories of the whole program, so it is reset first. The inner
    // block destroys the directory before the final count is read.
    MemoryReaderFactory::alive() = 0;
    {
        KWDataInterfaceDirectory dir(nullptr);
        EXPECT_EQ(dir.FindFactoryId(L"a"), 0);
        EXPECT_EQ(dir.CreateDataInterface(1, nullptr), nullptr);
        EXPECT_FALSE(dir.RemoveFactory(1));

        EXPECT_TRUE(dir.AddFactory(new MemoryReaderFactory(1, L"a", L"A1", L"A2")));
        EXPECT_TRUE(dir.AddFactory(new MemoryReaderFactory(2, L"b", L"B1", L"B2")));
        // Id 2 is already listed, so both add calls refuse this factory although its name is new.
        // It lives on the stack: a directory that kept it after refusing would later delete memory
        // it does not own.
        MemoryReaderFactory duplicate(2, L"c");
        EXPECT_FALSE(dir.AddFactory(&duplicate));
        EXPECT_FALSE(dir.AddFactoryFirst(&duplicate));
        // Names may repeat, ids may not. Placing id 3 at the front gives the order 3, 1, 2.
        EXPECT_TRUE(dir.AddFactoryFirst(new MemoryReaderFactory(3, L"b", L"C1", L"C2")));
        ASSERT_EQ(dir.GetNumFactories(), 3);
        EXPECT_EQ(dir.GetFactory(0)->id, 3);
        EXPECT_EQ(dir.GetFactory(1)->id, 1);
        EXPECT_EQ(dir.GetFactory(2)->id, 2);

        // The first in list order that can read wins.
        EXPECT_EQ(dir.FindFactoryId(L"b"), 3);
        EXPECT_EQ(dir.FindFactoryId(L"a"), 1);
        EXPECT_EQ(dir.FindFactoryId(L"zzz"), 0);
        EXPECT_EQ(dir.GetFactoryById(2), dir.GetFactory(2));
        EXPECT_EQ(dir.GetFactoryById(9), nullptr);

        // The caller owns the reader that the directory creates and has to delete it.
        KWDataInterface* reader = dir.CreateDataInterface(2, nullptr);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->id, 2);
        delete reader;

        // Both calls append and leave the earlier "x" in place. The texts follow list order 3, 1,
        // 2: first C1, A1, B1, then C2, A2, B2.
        KWStringArray texts;
        texts.Add(KWString(L"x"));
        dir.CollectText1(&texts);
        dir.CollectText2(&texts);
        ASSERT_EQ(texts.GetNum(), 7);
        const wchar_t* expected[] = {L"x", L"C1", L"A1", L"B1", L"C2", L"A2", L"B2"};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(texts[i].ToWvkString(), wvk::String(expected[i]));

        // Removal also deletes the factory, so the live count falls from four to three.
        EXPECT_TRUE(dir.RemoveFactory(1));
        EXPECT_EQ(MemoryReaderFactory::alive(), 3); // two listed, the rejected duplicate
        ASSERT_EQ(dir.GetNumFactories(), 2);
        EXPECT_EQ(dir.GetFactory(0)->id, 3);
        EXPECT_EQ(dir.GetFactory(1)->id, 2);
    }
    // The directory's destructor deletes the two factories still listed; the duplicate ended with
    // its own scope.
    EXPECT_EQ(MemoryReaderFactory::alive(), 0);
}

TEST(KWFEMSpecTest, ResultAndSetSpecsHoldTheirOwnReferences)
{
    Held<KWDataFEMGeometry> g1(datamodeltest::MakeGeometryWithParts(1, 1));
    Held<KWDataFEMGeometry> g2(datamodeltest::MakeGeometryWithParts(2, 1));
    // Counts are compared with this starting value, so the test does not depend on how many
    // references the setup itself holds.
    const int base = g1->GetRefCount();
    {
        KWFEMResultSpec a;
        EXPECT_EQ(a.option, 1);
        a.SetGeometry(g1.get());
        a.resultId = 4;
        KWFEMResultSpec b;
        b.SetGeometry(g2.get());
        b = a; // takes over: g2 released, g1 referenced
        EXPECT_EQ(b.resultId, 4);
        EXPECT_EQ(b.geometry, g1.get());
        EXPECT_EQ(g1->GetRefCount(), base + 2);
        EXPECT_EQ(g2->GetRefCount(), base);
    }
    EXPECT_EQ(g1->GetRefCount(), base);

    KWDataFEMGeometryPtrArray list;
    list.Add(g1.get());
    list.Add(g2.get());
    KWFEMSetSpec* source = new KWFEMSetSpec;
    source->setId = 3;
    source->SetGeometries(list);
    KWFEMSetSpec copy(*source);
    // Deleting the source first proves that the copy keeps its geometries through its own
    // references. The remaining base + 1 is the copy's share; the plain list adds none.
    delete source;
    EXPECT_EQ(copy.setId, 3);
    EXPECT_EQ(copy.GetGeometryById(2), g2.get());
    EXPECT_EQ(copy.GetGeometryById(7), nullptr);
    EXPECT_EQ(g1->GetRefCount(), base + 1);
    // Self-assignment must neither drop the references nor take them twice.
    copy = copy;
    EXPECT_EQ(g1->GetRefCount(), base + 1);
}

TEST(KWFEMQuerySpecTest, NumComponents)
{
    KWFEMQuerySpec spec;
    // Pairs of result type and component count. Type 4 has no count and yields -1 here, whereas
    // KWDataResultInfo yields 0 for it.
    const std::pair<int, int> cases[] = {{1, 1}, {2, 3}, {3, 3}, {5, 6}, {4, -1}};
    for (const auto& c : cases) {
        spec.resultType = c.first;
        EXPECT_EQ(spec.GetNumComponents(), c.second) << c.first;
    }
}

// The default flag is a marker value that lets the mapping test see that flags survive unchanged.
KWFEMQueryItem Item(int partIndex, int partId, int itemIndex, int itemId, unsigned char flag = 7)
{
    KWFEMQueryItem item;
    item.part = KWIdPair(partIndex, partId);
    item.item = KWIdPair(itemIndex, itemId);
    item.flag = flag;
    return item;
}

// Geometry 1: part 10 with node ids 100..107 and element id 50; part 20
// without ids.
KWDataFEMGeometry* QueryGeometry()
{
    KWDataFEMGeometry* g = datamodeltest::MakeTwoPartGeometry(1);
    KWIntArray nodeIds;
    for (int i = 0; i < 8; ++i)
        nodeIds.Add(100 + i);
    // Starting at 100 keeps ids apart from indices: id 103 must come out as index 3, so a mix-up
    // of the two cannot pass unnoticed.
    g->GetPart(0)->GetNodes()->SetIds(nodeIds);
    std::vector<femparttest::TestElement> hex = {{KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}, 50}};
    g->GetPart(0)->SetElements(femparttest::MakeElements(hex));
    return g;
}

TEST(KWFEMQuerySpecTest, MapIdsToIndices)
{
    AssertRecorder asserts;
    KWFEMQuerySpec spec;
    spec.SetSingleItem(Item(-1, 10, -1, 103));
    EXPECT_FALSE(spec.MapIdsToIndices()); // no geometry
    EXPECT_EQ(spec.GetItem(0)->part.first, -1);

    Held<KWDataFEMGeometry> g(QueryGeometry());
    spec.SetGeometry(g.get());
    // The items cover a full match, an unknown part, a part without ids and an unknown item id.
    // Part index 5 in the second one must be overwritten with -1, because id 99 is not found,
    // while its item index 4 stays.
    KWFEMQueryItemArray items = {Item(-1, 10, -1, 103), Item(5, 99, 4, 103), Item(-1, 20, 3, 101),
                                 Item(-1, 10, 2, 555)};
    struct Case {
        int mapping;
        std::vector<std::pair<int, int>> expected; // (part index, item index)
    };
    // Mapping 1 looks up node ids, so 103 becomes 3. Mapping 2 looks for elements, where 103 is
    // unknown and gives -1. Mapping 7 resolves the part alone and keeps the item indices as given,
    // here -1, 3 and 2.
    const Case cases[] = {
        {1, {{0, 3}, {-1, 4}, {1, -1}, {0, -1}}},
        {2, {{0, -1}, {-1, 4}, {1, -1}, {0, -1}}},
        {7, {{0, -1}, {-1, 4}, {1, 3}, {0, 2}}},
    };
    for (const Case& c : cases) {
        spec.mapping = c.mapping;
        // Mapping overwrites the indices inside the spec, so the original items are set again for
        // each case.
        spec.SetItems(items);
        // Ids that are not found still count as success; they show up as -1 in the items.
        EXPECT_TRUE(spec.MapIdsToIndices());
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(spec.GetItem(i)->part.first, c.expected[i].first) << c.mapping << " " << i;
            EXPECT_EQ(spec.GetItem(i)->item.first, c.expected[i].second) << c.mapping << " " << i;
            EXPECT_EQ(spec.GetItem(i)->flag, 7);
        }
    }
    EXPECT_TRUE(asserts.take().empty());

    // Element based mappings find the element id.
    spec.mapping = 3;
    spec.SetSingleItem(Item(-1, 10, -1, 50));
    EXPECT_TRUE(spec.MapIdsToIndices());
    EXPECT_EQ(spec.GetItem(0)->item.first, 0);

    // An unhandled mapping code leaves one report but still succeeds, with item index 6 untouched.
    spec.mapping = 99;
    spec.SetSingleItem(Item(-1, 10, 6, 103));
    EXPECT_TRUE(spec.MapIdsToIndices());
    EXPECT_EQ(spec.GetItem(0)->item.first, 6);
    ASSERT_EQ(asserts.take().size(), 1u);

    spec.SetItems({});
    EXPECT_TRUE(spec.MapIdsToIndices());

    KWFEMQuerySpec copy(spec);
    EXPECT_EQ(copy.geometry, g.get());
    // Starting with one entry shows that GetItems replaces the contents of the output instead of
    // appending to it.
    KWFEMQueryItemArray out = {Item(1, 1, 1, 1)};
    copy.GetItems(&out);
    EXPECT_TRUE(out.empty());
}

TEST(KWStateSpecTest, DefaultIsAllNull)
{
    KWStateSpec spec;
    EXPECT_EQ(spec.modelIds, nullptr);
    EXPECT_EQ(spec.scalarResults, nullptr);
    EXPECT_EQ(spec.setIds, nullptr);
    EXPECT_EQ(spec.visibilityResults, nullptr);
}

} // namespace
} // namespace kwo_data_interface_test
