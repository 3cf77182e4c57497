/*
 * Tests the record lists that describe a database: collecting IDs and ID/section pairs, finding
 * single records, naming types, and clearing. Small helpers fill the public lists directly, after
 * which the queries are compared as ordinary vectors. Collectors empty the list they are given
 * before filling it, which is why one list can serve several calls in a row. Records belong to the
 * lists once added, so the tests do not delete them. The order in which records are added matters,
 * since it decides the order of the collected IDs and which match is found first.
 */
#include "KWDatabaseMetaData.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kw_database_meta_data_test {
namespace {

// Turns a null string into visible text, so that no null pointer reaches std::wstring and a null
// string can be told from an empty one in a failure message.
std::wstring W(const KWString& s)
{
    return s.IsNull() ? std::wstring(L"<null>") : std::wstring(s.GetWideChars());
}

std::vector<int> Ints(const KWIntArray& a)
{
    std::vector<int> v;
    for (int i = 0; i < a.GetNum(); ++i)
        v.push_back(a[i]);
    return v;
}

// Copies the pairs in list order, so a comparison checks the order of the entries as well as their
// content.
std::vector<std::pair<int, int>> Pairs(const KWIntCoord2DArray& a)
{
    std::vector<std::pair<int, int>> v;
    for (int i = 0; i < a.GetNum(); ++i)
        v.emplace_back(a.Get(i).x, a.Get(i).y);
    return v;
}

// The record type appears only in the return type and cannot be deduced, so callers name it; the
// list type follows from the argument. The returned pointer is for filling in further fields and
// stays valid as long as the list keeps the record.
template <class Record, class List>
Record* AddRecord(List& list, int id)
{
    Record* record = new Record;
    record->SetID(id);
    list.Add(record);
    return record;
}

// Without sections the record's section list stays empty, which the pair collectors report as
// section -1.
KWDataResultInfo* AddResult(KWDataResultInfoINPArray& list, int id, std::vector<int> sections = {})
{
    KWDataResultInfo* info = AddRecord<KWDataResultInfo>(list, id);
    for (int s : sections)
        info->m_sectionIDs.Add(s);
    return info;
}

// Adds one geometry record with its part records. An empty list of geometry IDs is meaningful:
// such a record answers for a geometry that no other record lists.
KWDataFEMGeometryInfo* AddGeometry(KWDatabaseMetaData& meta, std::vector<int> geometries, std::vector<int> parts)
{
    KWDataFEMGeometryInfo* info = new KWDataFEMGeometryInfo;
    for (int g : geometries)
        info->m_geometryIDs.Add(g);
    for (int p : parts) {
        KWDataFEMPartInfo* part = new KWDataFEMPartInfo;
        // The ID is set before the part is added, so the list already sees it when it takes the
        // record in.
        part->SetID(p);
        info->m_partInfos.Add(part);
    }
    meta.m_geometryInfos.Add(info);
    return info;
}

// A fresh object has both types at their "Other" value, all flags off and nothing to collect.
TEST(KWDatabaseMetaData, NewObjectIsEmptyAndOfTypeOther)
{
    KWDatabaseMetaData meta;
    EXPECT_EQ(W(KWDatabaseMetaData::SimulationTypeToString(meta.m_description.m_iSimulationType)), L"Other");
    EXPECT_EQ(W(KWDatabaseMetaData::SolutionTypeToString(meta.m_description.m_iSolutionType)), L"Other");
    EXPECT_FALSE(meta.m_description.m_fileName.IsNull());
    EXPECT_TRUE(meta.m_description.m_fourthText.IsEmpty());
    for (bool flag : meta.m_abFlags)
        EXPECT_FALSE(flag);

    // A pointer to member function lets one loop run the same check on all the ID collectors,
    // which share this signature.
    typedef void (KWDatabaseMetaData::*Collector)(KWIntArray*) const;
    const Collector collectors[] = {
        &KWDatabaseMetaData::GetStateIDs,
        &KWDatabaseMetaData::GetFEMModelIDs,
        &KWDatabaseMetaData::GetGeometryIDs,
        &KWDatabaseMetaData::GetPartIDs,
        &KWDatabaseMetaData::GetScalarResultIDs,
        &KWDatabaseMetaData::GetVectorResultIDs,
        &KWDatabaseMetaData::GetTensorResultIDs,
        &KWDatabaseMetaData::GetDisplacementResultIDs,
        &KWDatabaseMetaData::GetVisibilityResultIDs,
        &KWDatabaseMetaData::GetElementResultIDs,
        &KWDatabaseMetaData::GetTransformationIDs,
        &KWDatabaseMetaData::GetSetIDs,
    };
    for (Collector collect : collectors) {
        KWIntArray ids;
        ids.Add(42); // emptied first
        (meta.*collect)(&ids);
        EXPECT_EQ(ids.GetNum(), 0);
    }
    // The pair collectors take another list type and cannot join the table above, so one of them
    // is checked by itself for the same emptying.
    KWIntCoord2DArray keys;
    keys.Add(KWIntCoord2D(1, 1));
    meta.GetTensorResultSections(&keys);
    EXPECT_EQ(keys.GetNum(), 0);
}

// Numbers just outside the tables, 8 and -1 for simulations and 12 for solutions, give "Unknown".
// This differs from "Other", which is a regular entry and the default of a new object.
TEST(KWDatabaseMetaData, TypeNamesComeFromTheKernelTables)
{
    EXPECT_EQ(W(KWDatabaseMetaData::SimulationTypeToString(0)), L"Structural");
    EXPECT_EQ(W(KWDatabaseMetaData::SimulationTypeToString(8)), L"Unknown");
    EXPECT_EQ(W(KWDatabaseMetaData::SimulationTypeToString(-1)), L"Unknown");
    EXPECT_EQ(W(KWDatabaseMetaData::SolutionTypeToString(6)), L"Frequency response");
    EXPECT_EQ(W(KWDatabaseMetaData::SolutionTypeToString(12)), L"Unknown");
}

// An ID is collected at its first appearance and later repeats are dropped, so 3, 1, 3 gives 3, 1.
// Set IDs are passed on as they are, repeats included.
TEST(KWDatabaseMetaData, CollectorsSkipRepeatsExceptForSets)
{
    KWDatabaseMetaData meta;
    for (int id : {3, 1, 3}) {
        AddRecord<KWDataStateInfo>(meta.m_stateInfos, id);
        // The offsets 10 to 40 give each list its own numbers, so a collector reading the wrong
        // list would be noticed.
        AddRecord<KWDataFEMModelInfo>(meta.m_femModelInfos, id + 10);
        AddRecord<KWDataSetInfo>(meta.m_setInfos, id + 20);
        AddRecord<KWDataTransformationInfo>(meta.m_transformationInfos, id + 30);
        AddResult(meta.m_elementResultInfos, id + 40);
    }
    // A state marked as a group is left out, so 9 does not appear among the state IDs.
    AddRecord<KWDataStateInfo>(meta.m_stateInfos, 9)->m_bGroup = true;
    AddGeometry(meta, {5, 2}, {7, 8});
    AddGeometry(meta, {2, 6}, {8, 9, 7});

    KWIntArray ids;
    meta.GetStateIDs(&ids);
    EXPECT_EQ(Ints(ids), (std::vector<int>{3, 1}));
    meta.GetFEMModelIDs(&ids);
    EXPECT_EQ(Ints(ids), (std::vector<int>{13, 11}));
    meta.GetSetIDs(&ids);
    EXPECT_EQ(Ints(ids), (std::vector<int>{23, 21, 23}));
    meta.GetTransformationIDs(&ids);
    EXPECT_EQ(Ints(ids), (std::vector<int>{33, 31}));
    meta.GetElementResultIDs(&ids);
    EXPECT_EQ(Ints(ids), (std::vector<int>{43, 41}));
    meta.GetGeometryIDs(&ids);
    // Repeats are dropped across records too: {5, 2} and {2, 6} give 5, 2, 6, and the part IDs {7,
    // 8} and {8, 9, 7} give 7, 8, 9.
    EXPECT_EQ(Ints(ids), (std::vector<int>{5, 2, 6}));
    meta.GetPartIDs(&ids);
    EXPECT_EQ(Ints(ids), (std::vector<int>{7, 8, 9}));
}

// Each result contributes one pair per section, or a single pair with -1 if it has none.
TEST(KWDatabaseMetaData, ResultSectionPairs)
{
    KWDatabaseMetaData meta;
    AddResult(meta.m_scalarResultInfos, 4, {2, 5});
    AddResult(meta.m_scalarResultInfos, 6);
    AddResult(meta.m_scalarResultInfos, 4, {5, 3});
    KWIntCoord2DArray keys;
    meta.GetScalarResultSections(&keys);
    // Result 4 occurs twice. Its second record repeats (4, 5), which is dropped, and adds (4, 3),
    // which comes after (6, -1) because pairs keep the order of first appearance.
    EXPECT_EQ(Pairs(keys), (std::vector<std::pair<int, int>>{{4, 2}, {4, 5}, {6, -1}, {4, 3}}));

    AddResult(meta.m_vectorResultInfos, 1, {0});
    AddResult(meta.m_displacementResultInfos, 2);
    AddResult(meta.m_tensorResultInfos, 3, {7});
    AddResult(meta.m_elementResultInfos, 8);
    meta.GetVectorResultSections(&keys);
    EXPECT_EQ(Pairs(keys), (std::vector<std::pair<int, int>>{{1, 0}}));
    meta.GetDisplacementResultSections(&keys);
    EXPECT_EQ(Pairs(keys), (std::vector<std::pair<int, int>>{{2, -1}}));
    meta.GetTensorResultSections(&keys);
    EXPECT_EQ(Pairs(keys), (std::vector<std::pair<int, int>>{{3, 7}}));
    meta.GetElementResultSections(&keys);
    EXPECT_EQ(Pairs(keys), (std::vector<std::pair<int, int>>{{8, -1}}));
}

// Types 1 to 6 select a list and the neighbours 0 and 7 give null. Displacements are 3 and tensors
// 5, which is not the order of the section tests above.
TEST(KWDatabaseMetaData, ResultInfoListByType)
{
    KWDatabaseMetaData meta;
    const struct {
        int type;
        KWDataResultInfoINPArray* list;
    } cases[] = {
        {0, nullptr},
        {1, &meta.m_scalarResultInfos},
        {2, &meta.m_vectorResultInfos},
        {3, &meta.m_displacementResultInfos},
        {4, &meta.m_visibilityResultInfos},
        {5, &meta.m_tensorResultInfos},
        {6, &meta.m_elementResultInfos},
        {7, nullptr},
    };
    // Calling through a const reference picks the const overload, which must return the same list.
    const KWDatabaseMetaData& constMeta = meta;
    for (const auto& c : cases) {
        EXPECT_EQ(meta.GetResultInfoList(c.type), c.list) << c.type;
        EXPECT_EQ(constMeta.GetResultInfoList(c.type), c.list) << c.type;
    }
}

// The search takes a geometry ID and a part ID. Records listing the geometry are asked, -1 accepts
// any geometry, and a record without geometry IDs serves as the fallback. The null record at the
// front has to be skipped.
TEST(KWDatabaseMetaData, FindPartInfoByGeometry)
{
    KWDatabaseMetaData meta;
    meta.m_geometryInfos.Add(nullptr);
    KWDataFEMGeometryInfo* listed = AddGeometry(meta, {1, 2}, {5});
    KWDataFEMGeometryInfo* all = AddGeometry(meta, {}, {5, 6});
    // A part stored without the index is found by the scan.
    KWDataFEMPartInfo* unindexed = new KWDataFEMPartInfo;
    unindexed->SetID(7);
    // Resizing and assigning the place directly bypasses Add, and that is how the part ends up
    // outside the index.
    listed->m_partInfos.SetSize(2);
    listed->m_partInfos[1] = unindexed;

    EXPECT_EQ(meta.FindPartInfo(KWFEMPartID(2, 5)), listed->m_partInfos[0]);
    // Both records hold a part 5; the one added first wins when the geometry is left open.
    EXPECT_EQ(meta.FindPartInfo(KWFEMPartID(-1, 5)), listed->m_partInfos[0]);
    // Geometry 9 is listed by no record: only the record without IDs is asked.
    EXPECT_EQ(meta.FindPartInfo(KWFEMPartID(9, 5)), all->m_partInfos[0]);
    // Part 7 exists only in the record for geometries 1 and 2, so asking for it under geometry 9
    // finds nothing, whereas -1 finds it.
    EXPECT_EQ(meta.FindPartInfo(KWFEMPartID(9, 7)), nullptr);
    EXPECT_EQ(meta.FindPartInfo(KWFEMPartID(-1, 7)), unindexed);
    // Geometry 1 is listed, but its record has no part 6. The search then goes on to the record
    // without IDs.
    EXPECT_EQ(meta.FindPartInfo(KWFEMPartID(1, 6)), all->m_partInfos[1]);
    EXPECT_EQ(meta.FindPartInfo(KWFEMPartID(1, 8)), nullptr);
}

// Both the text and the key must match, and the key is compared with regard to case.
TEST(KWDatabaseMetaData, FindScalarResultIDMatchesTextAndKey)
{
    KWDatabaseMetaData meta;
    KWDataResultInfo* a = AddResult(meta.m_scalarResultInfos, 3);
    a->m_fifthText = L"calc";
    a->SetName(L"temp");
    KWDataResultInfo* b = AddResult(meta.m_scalarResultInfos, 4);
    b->m_fifthText = L"calc";
    b->SetKey(L"K");

    bool found = false;
    int id = -5;
    // Lower-case "k" does not match "K". After a failed search the two output values are still
    // what the caller put in.
    EXPECT_FALSE(meta.FindScalarResultID(L"calc", L"k", &found, &id));
    EXPECT_FALSE(found);
    EXPECT_EQ(id, -5);
    EXPECT_TRUE(meta.FindScalarResultID(L"calc", L"K", &found, &id));
    EXPECT_TRUE(found);
    EXPECT_EQ(id, 4);
    // The first record was given a name but no key, and "TEMP_UN" still finds it: a result named
    // "temp" can be looked up that way.
    EXPECT_TRUE(meta.FindScalarResultID(L"calc", L"TEMP_UN", &found, &id));
    EXPECT_EQ(id, 3);
    EXPECT_FALSE(meta.FindScalarResultID(L"other", L"K", &found, &id));
}

// Clearing removes the records but leaves the description and the flags alone, so the object can
// be refilled for the same database.
TEST(KWDatabaseMetaData, RemoveAllKeepsTheDescription)
{
    KWDatabaseMetaData* meta = new KWDatabaseMetaData;
    meta->AddRef();
    meta->m_description.m_fileName = L"model.fem";
    meta->m_description.m_iSolutionType = 4;
    meta->m_abFlags[2] = true;
    // The records are given nested content, such as result IDs, parts, attributes and property
    // names, so that clearing has to free more than the records themselves.
    AddRecord<KWDataStateInfo>(meta->m_stateInfos, 1)->AddScalarResultID(3);
    AddGeometry(*meta, {1}, {2});
    AddResult(meta->m_visibilityResultInfos, 1)->SetAttribute(L"a", L"b");
    AddRecord<KWDataResultSectionInfo>(meta->m_resultSectionInfos, 1);
    AddRecord<KWDataResultSectionGroupInfo>(meta->m_resultSectionGroupInfos, 1);
    AddRecord<KWDataElementPropertyInfo>(meta->m_elementPropertyInfos, 1)
        ->m_propertyNames.Add(new KWDataElementPropertyName);

    meta->RemoveAll();
    EXPECT_EQ(meta->m_stateInfos.GetSize(), 0);
    // A capacity of 0 shows that the storage of the list is given back too, not just its entries.
    EXPECT_EQ(meta->m_geometryInfos.GetCapacity(), 0);
    EXPECT_EQ(meta->m_elementPropertyInfos.GetSize(), 0);
    EXPECT_EQ(W(meta->m_description.m_fileName), L"model.fem");
    EXPECT_EQ(meta->m_description.m_iSolutionType, 4);
    EXPECT_TRUE(meta->m_abFlags[2]);

    // Refilled records go with the object (the leak checker watches).
    AddGeometry(*meta, {1}, {2});
    AddRecord<KWDataSetInfo>(meta->m_setInfos, 1);
    meta->Release();

    // A description is a plain value. Its copy carries the text and the two defaults, 7 and 11,
    // the numbers behind "Other".
    KWDatabaseDescription description;
    description.m_thirdText = L"x";
    KWDatabaseDescription copy(description);
    EXPECT_EQ(W(copy.m_thirdText), L"x");
    EXPECT_EQ(copy.m_iSimulationType, 7);
    EXPECT_EQ(copy.m_iSolutionType, 11);
}

} // namespace
} // namespace kw_database_meta_data_test
