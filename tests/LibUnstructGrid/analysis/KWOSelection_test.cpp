/*
 * Checks how picked items describe, compare and collect themselves. Item tests fill index and ID
 * pairs by hand, then read them back through display texts, typed access and matching, where an
 * unset index or ID is -1 and an unset element node or face is 255. Selection tests feed items
 * built by PickAt into a KWSelection and read the surviving order back with Distances. Indices are
 * stored zero-based and shown one-based, and an ID, once set, takes the place of the index in the
 * text.
 */
#include "KWOSelection.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kwo_selection_test {
namespace {

std::string Str(const KWString& s)
{
    return s.ToWvkString().toStdString();
}

// Sets only the distance and the element index, so the other fields keep their unset defaults and
// tests can tell items apart by these two values.
KWPickItem PickAt(double distance, int element = -1)
{
    KWPickItem item;
    item.m_distance = distance;
    item.m_element.first = element;
    return item;
}

std::vector<double> Distances(const KWSelection& s)
{
    std::vector<double> d;
    // GetItem hands out the base type. The downcast relies on the stored items being KWPickItem
    // objects, which holds here because everything these tests add comes from PickAt.
    for (int i = 0; i < s.GetCount(); ++i)
        d.push_back(static_cast<const KWPickItem*>(s.GetItem(i))->m_distance);
    return d;
}

TEST(KWSelectItemTest, NewItemIsInvalidAndShowsOneBasedUnsetIndices)
{
    KWSelectItem item;
    // The range runs from -1 to 13, the two values that GetItemTypeName below reports as Unknown,
    // so invalid type numbers must also yield false and not just the named ones.
    for (int type = -1; type <= 13; ++type)
        EXPECT_FALSE(item.IsValid(type)) << type;
    // An unset index of -1 still goes through the one-based shift: -1 + 1 gives 0 for both part
    // and node.
    EXPECT_EQ(Str(item.GetItemText(KWSelectItem::Node)), "0:#0");
    // This is the float 1e30f widened to double. A plain 1e30 literal would not compare equal, so
    // the digits have to stay.
    EXPECT_EQ(KWPickItem().m_distance, 1.0000000150474662e30);
}

TEST(KWSelectItemTest, ItemTexts)
{
    KWSelectItem item;
    item.m_part.first = 2;
    item.m_node.first = 6;
    // Part index 2 shows as 3 and node index 6 as #7; the # marks an index that stands in for a
    // missing ID.
    EXPECT_EQ(Str(item.GetItemText(KWSelectItem::Node)), "3:#7");
    // With an ID present the whole index form disappears, including the part prefix.
    item.m_node.second = 1234;
    EXPECT_EQ(Str(item.GetItemText(KWSelectItem::Node)), "1234");

    KWSelectItem poly;
    poly.m_part.first = 0;
    poly.m_polygonIndex = 4;
    poly.m_polygonEdgeIndex = 1;
    // Polygon texts put the # on the part instead: part index 0 gives #1 and polygon index 4 gives
    // 5. The edge text shows part and edge, without the polygon index.
    EXPECT_EQ(Str(poly.GetItemText(KWSelectItem::Polygon)), "#1:5");
    EXPECT_EQ(Str(poly.GetItemText(KWSelectItem::PolygonEdge)), "#1:2");

    KWSelectItem face;
    face.m_part.first = 1;
    face.m_element.first = 9;
    face.m_elementFace = 2;
    // Three one-based shifts in one text: part 1 to 2, element 9 to 10, face 2 to 3.
    EXPECT_EQ(Str(face.GetItemText(KWSelectItem::ElementFace)), "2:#10.3");
    EXPECT_EQ(Str(face.GetTypeAndItemText(KWSelectItem::ElementFace)), "Element Face 2:#10.3");
    face.m_element.second = 77;
    EXPECT_EQ(Str(face.GetItemText(KWSelectItem::Element)), "77");
    // The part text is the bare one-based index without a #, so index 1 reads 2 until the ID 40
    // replaces it.
    EXPECT_EQ(Str(face.GetItemText(KWSelectItem::Part)), "2");
    face.m_part.second = 40;
    EXPECT_EQ(Str(face.GetItemText(KWSelectItem::Part)), "40");
    // A coordinate has no index or ID to show, and it gives the same empty text as the unknown
    // type 99.
    EXPECT_EQ(Str(face.GetItemText(KWSelectItem::Coordinate3D)), "");
    EXPECT_EQ(Str(face.GetItemText(99)), "");

    // Raw numbers are used on purpose of the check: they pin the numeric value of a type to its
    // name, so renumbering the types fails here.
    EXPECT_EQ(Str(KWSelectItem::GetItemTypeName(11)), "3D coordinate");
    EXPECT_EQ(Str(KWSelectItem::GetItemTypeName(12)), "A 2D coordinate");
    EXPECT_EQ(Str(KWSelectItem::GetItemTypeName(7)), "Element Face Node");
    EXPECT_EQ(Str(KWSelectItem::GetItemTypeName(13)), "Unknown");
    EXPECT_EQ(Str(KWSelectItem::GetItemTypeName(-1)), "Unknown");
}

TEST(KWSelectItemTest, DumpText)
{
    KWSelectItem item;
    item.m_partType = 3;
    item.m_element.Set(4, 5);
    item.m_elementFace = 1;
    item.m_intersectionPoint = KWVector(1.5, 0, -2);
    item.m_intersectionNormal = KWVector(0, 0, 1);
    // Unlike GetItemText, the dump prints stored values raw: index 4 stays 4, unset pairs read
    // -1,-1 and the unset element node and face node read 255.
    EXPECT_EQ(Str(item.GetDumpText()), ">>>>KWSelectItem\n"
                                       "  Part type:         3\n"
                                       "  partTypeItem:      -1,-1\n"
                                       "  part item version: -1\n"
                                       "  frame (idx,ID):    -1,-1\n"
                                       "  part (idx,ID):     -1,-1\n"
                                       "  geometry ID:       -1\n"
                                       "  FEMModel ID:       -1\n"
                                       "  element (idx,ID):  4,5\n"
                                       "  element node:      255\n"
                                       "  element face:      1\n"
                                       "  element face node: 255\n"
                                       "  node (idx,ID):     -1,-1\n"
                                       "  polygon idx:       -1\n"
                                       "  intersect.point:   <1.5,0,-2>\n"
                                       "  intersect.normal:  <0,0,1>\n");
}

TEST(KWSelectItemTest, IndexAndIdAccessByType)
{
    KWSelectItem item;
    // Element sub-types share the element's index and ID. An index set through ElementFaceNode and
    // an ID set through Element are both read back through ElementNode below, while Node has its
    // own pair.
    EXPECT_TRUE(item.SetIndex(3, KWSelectItem::ElementFaceNode));
    EXPECT_TRUE(item.SetId(30, KWSelectItem::Element));
    EXPECT_TRUE(item.SetIndex(8, KWSelectItem::Node));
    // Setters return false for a type they do not serve: no index is stored through ElementEdge
    // and no ID through Polygon.
    EXPECT_FALSE(item.SetIndex(1, KWSelectItem::ElementEdge));
    EXPECT_FALSE(item.SetId(1, KWSelectItem::Polygon));
    item.m_elementNode = 2;
    EXPECT_EQ(item.GetIndex(KWSelectItem::ElementNode), 3);
    EXPECT_EQ(item.GetId(KWSelectItem::ElementNode), 30);
    EXPECT_EQ(item.GetIndex(KWSelectItem::Node), 8);
    EXPECT_EQ(item.GetSubIndex(KWSelectItem::ElementNode), 2);
    // 255 means that the type has a sub-index which is unset; -1 on the next line means that the
    // type has none.
    EXPECT_EQ(item.GetSubIndex(KWSelectItem::ElementFace), 255);
    EXPECT_EQ(item.GetSubIndex(KWSelectItem::Element), -1);
    EXPECT_EQ(item.GetIndex(KWSelectItem::Intersection), -1);
    // Validity needs both parts: element index 3 and node 2 are set, so ElementNode is valid,
    // while the face is still 255 and ElementFace is not.
    EXPECT_TRUE(item.IsValid(KWSelectItem::ElementNode));
    EXPECT_FALSE(item.IsValid(KWSelectItem::ElementFace));
}

TEST(KWSelectItemTest, WildcardAndExactMatching)
{
    KWSelectItem item;
    item.m_partType = 2;
    item.m_geometryId = 1;
    item.m_femModelId = 4;
    item.m_part.Set(0, 10);
    item.m_element.Set(5, 50);
    item.m_elementFace = 2;

    // Only the part type and element index are filled in. The unset geometry, part and ID fields
    // act as wildcards when the last argument is false, and count as differences when it is true.
    KWSelectItem pattern;
    pattern.m_partType = 2;
    pattern.m_element.first = 5;
    EXPECT_TRUE(item.IsMatch(pattern, KWSelectItem::Element, false));
    EXPECT_FALSE(item.IsMatch(pattern, KWSelectItem::Element, true));

    KWSelectItem same = item;
    EXPECT_TRUE(item.IsMatch(same, KWSelectItem::Element, true));
    same.m_femModelId = 9; // ignored by wildcards only
    EXPECT_TRUE(item.IsMatch(same, KWSelectItem::Element, false));
    EXPECT_FALSE(item.IsMatch(same, KWSelectItem::Element, true));
    same = item;
    // A geometry ID set on both sides, 1 against 2, is compared in both modes, unlike the model ID
    // above.
    same.m_geometryId = 2;
    EXPECT_FALSE(item.IsMatch(same, KWSelectItem::Element, true));
    EXPECT_FALSE(item.IsMatch(same, KWSelectItem::Element, false));

    // The part type is no wildcard once set: 3 against 2 fails although element index 5 still
    // agrees.
    pattern.m_partType = 3;
    EXPECT_FALSE(item.IsMatch(pattern, KWSelectItem::Element, false));

    // Type 6 compares the face; 255 on the other side is a wildcard there,
    // but fails the validity step.
    KWSelectItem otherFace = item;
    otherFace.m_elementFace = 3;
    EXPECT_FALSE(item.IsMatch(otherFace, KWSelectItem::ElementFace, false));
    otherFace.m_elementFace = 2;
    EXPECT_TRUE(item.IsMatch(otherFace, KWSelectItem::ElementFace, false));
    otherFace.m_elementFace = 255;
    EXPECT_FALSE(item.IsMatch(otherFace, KWSelectItem::ElementFace, false));
    EXPECT_TRUE(item.IsMatch(otherFace, KWSelectItem::Element, false));

    // ElementEdge never matches, not even an item against itself, whereas None matches without any
    // valid index.
    EXPECT_FALSE(item.IsMatch(item, KWSelectItem::ElementEdge, false));
    EXPECT_TRUE(item.IsMatch(item, KWSelectItem::None, true));

    KWSelectItem point = item;
    point.m_intersectionPoint = KWVector(1, 2, 3);
    KWSelectItem otherPoint = point;
    EXPECT_TRUE(point.IsMatch(otherPoint, KWSelectItem::Coordinate3D, true));
    // Coordinates are compared by the intersection point, and a difference counts even in wildcard
    // mode.
    otherPoint.m_intersectionPoint = KWVector(1, 2, 3.5);
    EXPECT_FALSE(point.IsMatch(otherPoint, KWSelectItem::Coordinate3D, false));
}

TEST(KWSelectionTest, AddIfNearestKeepsEqualNearestAndRejectsNaN)
{
    KWSelection s;
    EXPECT_EQ(s.GetFirst(), nullptr);
    // 5 is kept, 3 replaces it, the second 3 ties and is appended, 4 is dropped. The call returns
    // true even for the dropped 4, so the return value does not say whether an item was kept.
    for (double d : {5.0, 3.0, 3.0, 4.0})
        EXPECT_TRUE(s.AddIfNearest(PickAt(d)));
    EXPECT_EQ(Distances(s), (std::vector<double>{3.0, 3.0}));
    // Comparisons with NaN are false in both directions, so a NaN distance must neither replace
    // the nearest items nor count as a tie.
    s.AddIfNearest(PickAt(std::nan("")));
    EXPECT_EQ(s.GetCount(), 2);

    KWSelection other;
    other.Add(PickAt(1.0, 7));
    other.Add(PickAt(9.0, 8));
    // A nearer selection is taken over whole: 1.0 beats 3.0, so the 9.0 comes along even though it
    // is farther than what it replaces.
    s.AddNearest(other);
    EXPECT_EQ(Distances(s), (std::vector<double>{1.0, 9.0}));
    KWSelection farther;
    farther.Add(PickAt(2.0));
    s.AddNearest(farther);
    EXPECT_EQ(s.GetCount(), 2);
    KWSelection empty;
    empty.AddNearest(other);
    EXPECT_EQ(empty.GetCount(), 2);
}

TEST(KWSelectionTest, SingleItemSelectionOverwritesItemZero)
{
    KWSelection s;
    // With this flag off, Add writes over item 0 instead of appending, so the last item added
    // wins.
    s.m_multipleItems = false;
    s.Add(PickAt(1.0, 1));
    s.Add(PickAt(2.0, 2));
    KWPickItem last = PickAt(3.0, 3);
    // m_pickValue is set to prove that overwriting copies the pick item's further fields along
    // with element and distance.
    last.m_pickValue = 12;
    s.Add(last);
    ASSERT_EQ(s.GetCount(), 1);
    const KWPickItem* item = static_cast<const KWPickItem*>(s.GetFirst());
    EXPECT_EQ(item->m_element.first, 3);
    EXPECT_EQ(item->m_distance, 3.0);
    EXPECT_EQ(item->m_pickValue, 12);

    KWSelection many;
    many.Add(PickAt(4.0, 4));
    many.Add(PickAt(5.0, 5));
    // Adding a whole selection in this mode keeps its first item, 4, not the last one as separate
    // Add calls would.
    s.Add(many);
    EXPECT_EQ(s.GetCount(), 1);
    EXPECT_EQ(s.GetFirst()->m_element.first, 4);
}

TEST(KWSelectionTest, SortKeepFirstBulkSettersAndRangeAssert)
{
    KWSelection s;
    for (double d : {3.0, 1.0, 2.0})
        s.Add(PickAt(d));
    s.SortByDistance();
    EXPECT_EQ(Distances(s), (std::vector<double>{1.0, 2.0, 3.0}));

    // The bulk setters return the number of items they changed, here all three.
    EXPECT_EQ(s.SetGeometryId(6), 3);
    EXPECT_EQ(s.SetPart(KWIdPair(1, 11)), 3);
    EXPECT_EQ(s.SetFrameId(8), 3);
    EXPECT_EQ(s.GetItem(2)->m_geometryId, 6);
    EXPECT_EQ(s.GetItem(2)->GetFEMPartID(), KWFEMPartID(6, 11));
    // SetFrameId writes only the ID half of the pair, so the frame index stays -1.
    EXPECT_EQ(s.GetItem(1)->m_frame, KWIdPair(-1, 8));

    s.KeepFirstOnly();
    EXPECT_EQ(Distances(s), (std::vector<double>{1.0}));

    // Captures assertion reports so that the two bad indices can be checked as reports. One item
    // is left, so index 1 is just past the end.
    AssertRecorder recorder;
    EXPECT_EQ(s.GetItem(1), nullptr);
    EXPECT_EQ(s.GetItem(-1), nullptr);
    const std::vector<std::string> reports = recorder.take();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("iItem >= 0 && iItem < m_apItems.GetSize()"), std::string::npos);

    s.RemoveAll();
    EXPECT_EQ(s.GetCount(), 0);
    // On an empty selection this must leave the count at zero and not create or touch an item 0.
    s.KeepFirstOnly();
    EXPECT_EQ(s.GetCount(), 0);
}

} // namespace
} // namespace kwo_selection_test
