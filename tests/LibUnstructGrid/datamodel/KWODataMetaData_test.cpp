/*
 * Checks the metadata records that describe parts, geometries, results and states. The part list
 * keeps an index from ID to position beside its records, and several tests make sure the two agree
 * after adding, replacing, growing, shrinking and removing. Others cover names and keys derived
 * from a component or mapping code, and the sorting of a state's result IDs by the lists in the
 * database metadata. Copies get special attention, since some records copy fully and others just
 * in part, and constructor and assignment can differ.
 */
#include "KWDatabaseMetaData.h"
#include "KWODataMetaData.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwo_data_meta_data_test {
namespace {

// A null string gets its own marker, so a comparison can tell null from empty.
std::wstring W(const KWString& s)
{
    return s.IsNull() ? std::wstring(L"<null>") : std::wstring(s.GetWideChars());
}

// A null list and an empty one both come out as an empty vector, so tests that care about the
// difference check the pointer itself.
std::vector<int> Ints(const KWIntArray* a)
{
    std::vector<int> v;
    if (a) {
        for (int i = 0; i < a->GetNum(); ++i)
            v.push_back((*a)[i]);
    }
    return v;
}

// Returns a heap record. A list that accepts it takes it over; after a refused call the test
// deletes it itself.
KWDataFEMPartInfo* Part(int id)
{
    KWDataFEMPartInfo* info = new KWDataFEMPartInfo;
    info->SetID(id);
    return info;
}

TEST(KWDataFEMPartInfoINPArray, IndexFollowsAddAndLaterDuplicatesWin)
{
    KWDataFEMPartInfoINPArray list;
    KWDataFEMPartInfo* first = Part(5);
    KWDataFEMPartInfo* second = Part(5);
    EXPECT_EQ(list.Add(Part(3)), 0);
    EXPECT_EQ(list.Add(first), 1);
    EXPECT_EQ(list.Add(second), 2);
    // The index holds one position per ID and the last Add overwrites it, so 5 leads to 2. The
    // scan below starts at the front and stops at 1.
    EXPECT_EQ(list.FindIndexByID(5), 2);
    EXPECT_EQ(list.FindByID(5), second);
    EXPECT_EQ(list.FindPositionByID(5), 1); // the plain scan finds the earlier one
    EXPECT_EQ(list.FindByID(4), nullptr);
    EXPECT_EQ(list.FindIndexByID(4), -1);
}

TEST(KWDataFEMPartInfoINPArray, RecordsStoredDirectlyAreFoundByScanOnly)
{
    KWDataFEMPartInfoINPArray list;
    // SetSize creates null slots, and writing through the brackets does not touch the index. Slot
    // 1 stays null, so the scan also has to step over it.
    list.SetSize(3);
    list[0] = Part(10);
    list[2] = Part(12);
    // FindIndexByID relies on the index alone and misses the record, while FindByID falls back to
    // scanning the list.
    EXPECT_EQ(list.FindIndexByID(12), -1);
    EXPECT_EQ(list.FindByID(12), list[2]);

    // With positions only those are visited, in their order.
    KWIntArray positions;
    positions.Add(7); // outside the list: skipped
    positions.Add(0);
    // ID 12 sits at position 2, which is not among the given positions, so there is no fallback to
    // the rest of the list.
    EXPECT_EQ(list.FindByID(12, &positions), nullptr);
    EXPECT_EQ(list.FindByID(10, &positions), list[0]);
}

TEST(KWDataFEMPartInfoINPArray, ReplacedAndRemovedRecordsLeaveNoStaleIndex)
{
    KWDataFEMPartInfoINPArray list;
    list.Add(Part(1));
    list.Add(Part(2));
    list.Add(Part(3));

    // Replacing record 2 by record 9 forgets ID 2.
    EXPECT_TRUE(list.SetAt(1, Part(9), true));
    EXPECT_EQ(list.FindIndexByID(2), -1);
    EXPECT_EQ(list.FindByID(2), nullptr);
    EXPECT_EQ(list.FindIndexByID(9), 1);

    // Not deleted when asked so: the caller takes it back.
    KWDataFEMPartInfo* taken = list[1];
    EXPECT_TRUE(list.SetAt(1, Part(4), false));
    EXPECT_EQ(list.FindByID(9), nullptr);
    delete taken;

    KWDataFEMPartInfo* outside = Part(0);
    // Position 3 is one past the end of three records. The refusal leaves ownership with the
    // caller, hence the delete below.
    EXPECT_FALSE(list.SetAt(3, outside, true));
    EXPECT_EQ(list.GetSize(), 3);
    delete outside;

    // Growth past the end stores null entries between.
    KWDataFEMPartInfo* far = Part(6);
    // Growing from three to six leaves positions 3 and 4 null and puts the record at 5.
    EXPECT_TRUE(list.SetAtGrow(5, far, true));
    EXPECT_EQ(list.GetSize(), 6);
    EXPECT_EQ(list[4], nullptr);
    EXPECT_EQ(list.FindIndexByID(6), 5);

    // Removal moves the later positions down with their index entries.
    EXPECT_TRUE(list.RemoveAt(0));
    EXPECT_EQ(list.FindIndexByID(1), -1);
    EXPECT_EQ(list.FindIndexByID(3), 1);
    EXPECT_EQ(list.FindIndexByID(6), 4);
    EXPECT_EQ(list.FindByID(6), far);

    // A plain shrink drops indexed positions from view.
    list.SetSize(2);
    EXPECT_EQ(list.FindIndexByID(6), -1);
    EXPECT_EQ(list.FindByID(6), nullptr);
    list.SetSize(5); // the record beyond is the caller's; the slot is null again
    delete far;
    // The list has grown over position 4 again after the record was freed. The slot must be null,
    // or the search would read deleted memory.
    EXPECT_EQ(list.FindByID(6), nullptr);

    list.RemoveAll();
    EXPECT_EQ(list.GetSize(), 0);
    EXPECT_EQ(list.FindIndexByID(3), -1);
}

TEST(KWDataFEMPartInfoINPArray, SetAtOutsideTheListIsRefused)
{
    KWDataFEMPartInfoINPArray list;
    KWDataFEMPartInfo* info = Part(1);
    // Neither the end of an empty list nor a negative position is accepted. Both calls must leave
    // the record alone, since it is deleted once below.
    EXPECT_FALSE(list.SetAt(0, info, true));
    EXPECT_FALSE(list.SetAtGrow(-1, info, true));
    delete info;
}

TEST(KWDataFEMPartInfo, DefaultsAndAttributesKeepTheFirstValue)
{
    KWDataFEMPartInfo info;
    EXPECT_EQ(info.GetID(), -1);
    EXPECT_TRUE(info.GetName().IsNull());
    EXPECT_EQ(info.m_afValues[3], -1.0f);
    EXPECT_EQ(info.m_iParentPartID, -1);
    EXPECT_FALSE(info.m_bBoundaryCondition);

    // The third call repeats "b" and is ignored, so the value stays "1".
    info.SetAttribute(L"b", L"1");
    info.SetAttribute(L"a", L"2");
    info.SetAttribute(L"b", L"3");
    EXPECT_EQ(W(info.GetAttribute(L"b")), L"1");
    // A missing attribute gives an empty string, not a null one, so testing for null does not
    // reveal that it is absent.
    const KWString& missing = info.GetAttribute(L"c");
    EXPECT_FALSE(missing.IsNull());
    EXPECT_TRUE(missing.IsEmpty());
    // Names come back sorted: "a" precedes "b" although "b" was set first.
    const KWStringArray names = info.GetAttributeNames();
    ASSERT_EQ(names.GetNum(), 2);
    EXPECT_EQ(W(names[0]), L"a");
    EXPECT_EQ(W(names[1]), L"b");

    // Clearing the original shows that the copy has its own attributes. The self-assignment must
    // not clear them before reading them.
    KWDataFEMPartInfo copy(info);
    info.ClearAttributes();
    EXPECT_EQ(W(copy.GetAttribute(L"a")), L"2");
    copy = copy;
    EXPECT_EQ(copy.GetAttributeNames().GetNum(), 2);
}

TEST(KWDataFEMGeometryInfo, CopyRebuildsThePartIndexAndSkipsNullParts)
{
    KWDataFEMGeometryInfo info;
    info.m_geometryIDs.Add(3);
    info.m_name = L"geo";
    // The list ends up as null, 8, 4, 8. The index knows the 8 at position 3 but not the one at
    // position 1.
    info.m_partInfos.SetSize(2); // a null part, then one stored without the index
    info.m_partInfos[1] = Part(8);
    info.m_partInfos.Add(Part(4));
    info.m_partInfos.Add(Part(8));
    EXPECT_EQ(info.m_partInfos.FindIndexByID(8), 3);

    // The copy drops the null and becomes 8, 4, 8 at positions 0 to 2, with an index of its own.
    // The later 8 wins again, now at position 2, and the records are new objects.
    KWDataFEMGeometryInfo copy(info);
    EXPECT_EQ(copy.m_partInfos.GetSize(), 3);
    EXPECT_EQ(copy.m_partInfos.FindIndexByID(8), 2);
    EXPECT_EQ(copy.m_partInfos.FindIndexByID(4), 1);
    EXPECT_NE(copy.m_partInfos[0], info.m_partInfos[1]);
    EXPECT_EQ(W(copy.m_name), L"geo");

    // The old entry 99 is cleared first. The result keeps list order, skips the null part and
    // names the repeated 8 once.
    KWIntArray ids;
    ids.Add(99);
    info.GetPartIDs(&ids);
    EXPECT_EQ(Ints(&ids), (std::vector<int>{8, 4}));

    // Assignment replaces the former contents, so part 1 must vanish from the index as well.
    KWDataFEMGeometryInfo assigned;
    assigned.m_partInfos.Add(Part(1));
    assigned = info;
    EXPECT_EQ(assigned.m_partInfos.GetSize(), 3);
    EXPECT_EQ(assigned.m_partInfos.FindIndexByID(1), -1);
}

TEST(KWDataFEMGeometryInfo, IsForGeometry)
{
    KWDataFEMGeometryInfo info;
    // An empty ID list means the info applies to whatever geometry is asked for. Once it has an
    // entry, an ID must be listed, and -1 is no wildcard.
    EXPECT_TRUE(info.IsForGeometry(7));
    info.m_geometryIDs.Add(3);
    EXPECT_FALSE(info.IsForGeometry(7));
    EXPECT_TRUE(info.IsForGeometry(3));
    info.m_geometryIDs.Add(7);
    EXPECT_TRUE(info.IsForGeometry(7));
    EXPECT_FALSE(info.IsForGeometry(-1));
}

TEST(KWDataResultInfo, Defaults)
{
    KWDataResultInfo info;
    EXPECT_EQ(info.GetID(), -1);
    EXPECT_EQ(info.m_iResultType, KW_RESTYPE_SCALAR);
    EXPECT_EQ(info.m_iMapping, KWFEM_RESMAPPING_UNKNOWN);
    EXPECT_EQ(info.m_fDefaultScaleFactor, 1.0f);
    EXPECT_TRUE(info.GetLoadFlag());
    // The calculator ID starts as an empty string but the key as a null one, so the two need
    // different tests for "not set".
    EXPECT_FALSE(info.m_calculatorID.IsNull());
    EXPECT_TRUE(info.m_calculatorID.IsEmpty());
    EXPECT_TRUE(info.m_key.IsNull());
    EXPECT_EQ(info.m_iComponent, 0);
    EXPECT_EQ(info.m_iValue2, -1);
    EXPECT_EQ(info.m_iValue5, -1);
}

TEST(KWDataResultInfo, ResultKeysBySuffix)
{
    // The name is put in upper case, blanks become underscores and the mapping adds a suffix.
    // Codes 0 and 5 add none.
    const struct {
        int mapping;
        const wchar_t* key;
    } cases[] = {
        {1, L"MAX_STRESS_N"},   {2, L"MAX_STRESS_E"}, {3, L"MAX_STRESS_EL"}, {4, L"MAX_STRESS_ES"},
        {99, L"MAX_STRESS_UN"}, {0, L"MAX_STRESS"},   {5, L"MAX_STRESS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(W(KWDataResultInfo::MakeResultKey(L"Max stress", c.mapping)), c.key) << c.mapping;
    // Every blank is replaced, and a null name still gets its suffix.
    EXPECT_EQ(W(KWDataResultInfo::MakeResultKey(L" a b ", 1)), L"_A_B__N");
    EXPECT_EQ(W(KWDataResultInfo::MakeResultKey(KWString(), 2)), L"_E");

    KWDataResultInfo info;
    info.SetName(L"Temp");
    info.m_iMapping = KWFEM_RESMAPPING_NODES;
    // A key made of white space counts as unset, so GetKey builds one from name and mapping. A
    // real key such as "abc" is returned as it is, without upper case or suffix.
    info.SetKey(L"  ");
    EXPECT_EQ(W(info.GetKey()), L"TEMP_N");
    info.SetKey(L"\t\r\n");
    EXPECT_EQ(W(info.GetKey()), L"TEMP_N");
    info.SetKey(L"abc");
    EXPECT_EQ(W(info.GetKey()), L"abc");
}

TEST(KWDataResultInfo, ComponentNamesAndDerivedNamesKeysAndTypes)
{
    // Indexed by component code. Codes 12 to 14 and 15 to 17 share their names, so a name alone
    // does not identify the code; 0 and 18 have an empty one.
    const wchar_t* const names[] = {L"",
                                    L"X",
                                    L"Y",
                                    L"Z",
                                    L"All",
                                    L"XX",
                                    L"YY",
                                    L"ZZ",
                                    L"XY",
                                    L"YZ",
                                    L"ZX",
                                    L"vonMises",
                                    L"1st Principal",
                                    L"2nd Principal",
                                    L"3rd Principal",
                                    L"1st Principal",
                                    L"2nd Principal",
                                    L"3rd Principal",
                                    L""};
    KWDataResultInfo info;
    for (int c = 0; c < 19; ++c) {
        info.m_iComponent = c;
        EXPECT_EQ(W(info.GetComponentName()), names[c]) << c;
    }
    // Codes outside the table must give an empty name instead of reading past its ends.
    for (int c : {-1, 19, 1000}) {
        info.m_iComponent = c;
        EXPECT_EQ(W(info.GetComponentName()), L"") << c;
    }

    info.m_iComponent = 11;
    // The key joins the given name and the component name with a dot, in upper case and with
    // underscores for blanks. No mapping suffix is added.
    info.SetKeyFromComponent(L"Stress tensor");
    EXPECT_EQ(W(info.m_key), L"STRESS_TENSOR.VONMISES");
    info.m_iComponent = 12;
    info.SetKeyFromComponent(L"s");
    EXPECT_EQ(W(info.m_key), L"S.1ST_PRINCIPAL");
    // In display names the component comes first, followed by a blank and the given name.
    info.SetNameFromComponent(L"Stress");
    EXPECT_EQ(W(info.GetName()), L"1st Principal Stress");
    // With an empty component name the separator is dropped too, so neither a dot nor a leading
    // blank is left over.
    info.m_iComponent = 0;
    info.SetKeyFromComponent(L"Stress tensor");
    EXPECT_EQ(W(info.m_key), L"STRESS_TENSOR");
    info.m_iComponent = 18;
    info.SetNameFromComponent(L"Stress");
    EXPECT_EQ(W(info.GetName()), L"Stress");

    // Components 1..14 scalar, 15..18 vector, others leave the type.
    const struct {
        int component;
        int type;
    } types[] = {{1, KW_RESTYPE_SCALAR},  {14, KW_RESTYPE_SCALAR}, {15, KW_RESTYPE_VECTOR},
                 {18, KW_RESTYPE_VECTOR}, {0, KW_RESTYPE_TENSOR},  {19, KW_RESTYPE_TENSOR}};
    for (const auto& t : types) {
        // The type is set back to tensor each time, so codes 0 and 19 can be seen to leave it
        // unchanged.
        info.m_iResultType = KW_RESTYPE_TENSOR;
        info.m_iComponent = t.component;
        info.SetResultTypeFromComponent();
        EXPECT_EQ(info.m_iResultType, t.type) << t.component;
    }
}

TEST(KWDataResultInfo, NumComponentsReportsElementResults)
{
    AssertRecorder recorder;
    const struct {
        int type;
        int components;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 0}, {5, 6}, {7, 0}};
    KWDataResultInfo info;
    for (const auto& c : cases) {
        info.m_iResultType = c.type;
        EXPECT_EQ(info.GetNumComponents(), c.components) << c.type;
    }
    EXPECT_TRUE(recorder.take().empty());
    info.m_iResultType = KW_RESTYPE_ELEMENT;
    EXPECT_EQ(info.GetNumComponents(), 0);
    const std::vector<std::string> reports = recorder.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Unhandled result type"), std::string::npos);
}

TEST(KWDataResultInfo, FindByKeyWithAndWithoutPositions)
{
    KWDataResultInfoINPArray list;
    // The null entry at position 0 must be skipped by the search. The others follow at 1, 2 and 3
    // as a, b, a.
    list.Add(nullptr);
    for (const wchar_t* name : {L"a", L"b", L"a"}) {
        KWDataResultInfo* info = new KWDataResultInfo;
        info->SetName(name);
        list.Add(info);
    }
    // No key was set, so the search compares derived keys: name "a" with the default mapping gives
    // "A_UN".
    EXPECT_EQ(KWDataResultInfo::FindResultInfoIndex(list, L"A_UN"), 1);
    EXPECT_EQ(KWDataResultInfo::FindResultInfo(list, L"B_UN"), list[2]);
    EXPECT_EQ(KWDataResultInfo::FindResultInfoIndex(list, L"C_UN"), -1);
    KWIntArray positions;
    positions.Add(-3);
    positions.Add(0);
    positions.Add(3);
    positions.Add(1);
    // Positions are tried in the given order: -3 is out of range, 0 is null, and 3 matches before
    // 1 is reached. The "b" at position 2 is not listed and therefore not found.
    EXPECT_EQ(KWDataResultInfo::FindResultInfoIndex(list, L"A_UN", &positions), 3);
    EXPECT_EQ(KWDataResultInfo::FindResultInfo(list, L"B_UN", &positions), nullptr);
}

TEST(KWDataStateInfo, ReferenceTypeNames)
{
    const wchar_t* const names[] = {L"Time", L"Frequency", L"Load case"};
    KWDataStateInfo info;
    EXPECT_EQ(info.m_iReferenceValueType, 0);
    for (int t = 0; t < 3; ++t) {
        info.m_iReferenceValueType = t;
        EXPECT_EQ(W(info.GetReferenceValueTypeName()), names[t]);
    }
    // Unknown types give a null string, unlike unknown components, which give an empty one.
    for (int t : {3, -1, 4}) {
        info.m_iReferenceValueType = t;
        EXPECT_TRUE(info.GetReferenceValueTypeName().IsNull()) << t;
    }
}

TEST(KWDataStateInfo, OptionalListsAndCopies)
{
    KWDataStateInfo info;
    EXPECT_EQ(info.GetScalarResultIDs(), nullptr);
    info.AddScalarResultID(4); // starts the list
    // Adding an ID already in the list changes nothing, so the result is 4, 2.
    info.AddScalarResultID(4);
    info.AddScalarResultID(2);
    EXPECT_EQ(Ints(info.GetScalarResultIDs()), (std::vector<int>{4, 2}));
    KWIntArray ids;
    ids.Add(9);
    info.SetTensorResultIDs(&ids);
    info.SetVisibilityResultIDs(&ids);
    info.SetElementResultIDs(&ids);
    info.ClearElementResultIDs();
    EXPECT_EQ(info.GetElementResultIDs(), nullptr);
    // Source and target are the same list here. Deleting the old list before copying would lose
    // the 9.
    info.SetTensorResultIDs(info.GetTensorResultIDs()); // its own list
    EXPECT_EQ(Ints(info.GetTensorResultIDs()), (std::vector<int>{9}));
    info.m_modelIDs.Add(0);
    info.m_geometryIDs.Add(11);
    info.SetName(L"state");

    KWDataStateInfo copy(info);
    // The copy gets its own lists with equal contents, and a list missing in the source stays
    // null.
    EXPECT_NE(copy.GetScalarResultIDs(), info.GetScalarResultIDs());
    EXPECT_EQ(Ints(copy.GetScalarResultIDs()), (std::vector<int>{4, 2}));
    EXPECT_EQ(Ints(copy.GetVisibilityResultIDs()), (std::vector<int>{9}));
    EXPECT_EQ(copy.GetVectorResultIDs(), nullptr);
    EXPECT_EQ(Ints(&copy.m_geometryIDs), (std::vector<int>{11}));

    // Assignment deletes the lists the source lacks.
    KWDataStateInfo other;
    other.AddVectorResultID(1);
    copy = other;
    EXPECT_EQ(copy.GetScalarResultIDs(), nullptr);
    EXPECT_EQ(copy.GetTensorResultIDs(), nullptr);
    EXPECT_EQ(Ints(copy.GetVectorResultIDs()), (std::vector<int>{1}));
    EXPECT_TRUE(copy.GetName().IsNull());
}

TEST(KWDataStateInfo, SetResultIDsSortsByKindInLookupOrder)
{
    KWDatabaseMetaData meta;
    auto add = [](KWDataResultInfoINPArray& list, int id) {
        KWDataResultInfo* info = new KWDataResultInfo;
        info->SetID(id);
        list.Add(info);
    };
    add(meta.m_scalarResultInfos, 1);
    add(meta.m_vectorResultInfos, 1); // also scalar: goes to the scalar list
    add(meta.m_vectorResultInfos, 2);
    add(meta.m_displacementResultInfos, 3);
    add(meta.m_tensorResultInfos, 4);
    add(meta.m_elementResultInfos, 5);
    add(meta.m_visibilityResultInfos, 6);
    // The lookup by ID has to pass over null entries in the metadata lists.
    meta.m_scalarResultInfos.Add(nullptr);

    KWIntArray ids;
    // ID 77 is in none of the lists: it is left out and causes the single report. ID 1 occurs
    // twice and is kept twice, unlike with AddScalarResultID, which drops repeats.
    for (int id : {6, 1, 2, 77, 1, 5, 4, 3})
        ids.Add(id);
    KWDataStateInfo info;
    AssertRecorder recorder;
    info.SetResultIDs(meta, &ids);
    const std::vector<std::string> reports = recorder.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Unhandled condition"), std::string::npos);
    EXPECT_EQ(Ints(info.GetScalarResultIDs()), (std::vector<int>{1, 1}));
    EXPECT_EQ(Ints(info.GetVectorResultIDs()), (std::vector<int>{2}));
    EXPECT_EQ(Ints(info.GetDisplacementResultIDs()), (std::vector<int>{3}));
    EXPECT_EQ(Ints(info.GetTensorResultIDs()), (std::vector<int>{4}));
    EXPECT_EQ(Ints(info.GetElementResultIDs()), (std::vector<int>{5}));
    EXPECT_EQ(Ints(info.GetVisibilityResultIDs()), (std::vector<int>{6}));

    // Every list exists afterwards, empty or not; null drops them all.
    KWIntArray none;
    info.SetResultIDs(meta, &none);
    ASSERT_NE(info.GetVisibilityResultIDs(), nullptr);
    EXPECT_EQ(info.GetVisibilityResultIDs()->GetNum(), 0);
    info.SetResultIDs(meta, nullptr);
    EXPECT_EQ(info.GetScalarResultIDs(), nullptr);
    EXPECT_EQ(info.GetVisibilityResultIDs(), nullptr);
}

TEST(KWDataMetaDataRecords, PartialCopiesOfTransformationAndPropertyInfos)
{
    KWDataTransformationInfo transformation;
    transformation.SetID(3);
    transformation.SetName(L"t");
    transformation.m_modelIDs.Add(1);
    transformation.m_bFlag = true;
    KWDataTransformationInfo copied(transformation);
    EXPECT_EQ(copied.GetID(), 3);
    EXPECT_EQ(W(copied.GetName()), L"t");
    // The copy constructor takes over ID and name but neither the model IDs nor the flag.
    EXPECT_EQ(copied.m_modelIDs.GetNum(), 0);
    EXPECT_FALSE(copied.m_bFlag);
    KWDataTransformationInfo assigned;
    assigned.m_modelIDs.Add(5);
    assigned = transformation;
    // Assignment leaves the target's model IDs as they were: 5 stays and the source's 1 does not
    // arrive.
    EXPECT_EQ(Ints(&assigned.m_modelIDs), (std::vector<int>{5}));

    KWDataElementPropertyInfo property;
    property.SetID(2);
    property.SetName(L"p");
    property.m_propertyNames.Add(new KWDataElementPropertyName);
    KWDataElementPropertyInfo propertyCopy(property);
    EXPECT_EQ(propertyCopy.GetID(), 2);
    // The copy constructor leaves the property names behind, so the new record starts with an
    // empty list.
    EXPECT_EQ(propertyCopy.m_propertyNames.GetSize(), 0);
    KWDataElementPropertyInfo propertyAssigned;
    propertyAssigned.m_propertyNames.Add(new KWDataElementPropertyName);
    propertyAssigned = property;
    // After assignment there is one name, not two, so nothing was appended. The next check shows
    // that the two records do not share the object, which both lists could otherwise try to
    // delete.
    EXPECT_EQ(propertyAssigned.m_propertyNames.GetSize(), 1);
    EXPECT_NE(propertyAssigned.m_propertyNames[0], property.m_propertyNames[0]);

    // The full copies are deep.
    KWDataResultSectionGroupInfo group;
    group.m_sectionIDs.Add(4);
    KWDataResultSectionGroupInfo groupCopy(group);
    // Changing the original after the copy was made shows that the section IDs are not shared.
    group.m_sectionIDs[0] = 5;
    EXPECT_EQ(Ints(&groupCopy.m_sectionIDs), (std::vector<int>{4}));
}

} // namespace
} // namespace kwo_data_meta_data_test
