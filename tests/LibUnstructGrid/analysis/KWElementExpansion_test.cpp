/*
 * Exercises beam cross sections and the container that assigns them to elements. The section tests
 * feed flat number lists to Create or SetParameters, where position decides meaning, and read them
 * back through GetParameters, so the reading order and the writing order must stay the same. The
 * container tests add sections, size the tables with Allocate, then look up expansions, vectors
 * and coordinates by element index. Adding a section hands over its ownership, and the coordinate
 * table exists only after Allocate. Indices past the end are tried beside valid ones.
 */
#include "KWElementExpansion.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace kw_element_expansion_test {
namespace {

// Appends in list order, because the sections take each value by its position.
KWFloatArray Floats(const std::vector<float>& values)
{
    KWFloatArray a;
    for (float v : values)
        a.Add(v);
    return a;
}

// Copies the whole range into a vector so that one comparison covers both length and content, and
// a failure prints the elements. An empty array gives an empty vector.
std::vector<float> Values(const KWFloatArray& a)
{
    return std::vector<float>(a.GetDataPtr(), a.GetDataPtr() + a.GetNum());
}

std::vector<std::string> Names(const KWStringArray& a)
{
    std::vector<std::string> names;
    // The temporary KWString lives until the end of the statement, so its character pointer is
    // still valid while push_back builds the std::string from it.
    for (int i = 0; i < a.GetNum(); ++i)
        names.push_back(KWString(a[i]).GetNarrowChars());
    return names;
}

TEST(KWBeamCrossSection, EachKindIsCreatedReadBackAndScaled)
{
    // A list starts with OffsetY and OffsetZ, followed by the section's own values in the order of
    // names. For type 1, {1, 2, 10, 11} means offsets 1 and 2, OuterDiameter 10 and Thickness 11.
    // The lengths and offsets within a row differ from each other, so two swapped values show up.
    const struct {
        int type;
        std::vector<float> list;
        std::vector<std::string> names;
        // Scaled by 2; the Orientation stays.
        std::vector<float> scaled;
    } cases[] = {
        {0,
         {1, 2, 10, 11, 12, 13, 14, 15},
         {"Height", "WidthTop", "ThicknessTop", "ThicknessWeb", "WidthBottom", "ThicknessBottom"},
         {2, 4, 20, 22, 24, 26, 28, 30}},
        {1, {1, 2, 10, 11}, {"OuterDiameter", "Thickness"}, {2, 4, 20, 22}},
        {2,
         {1, 2, 10, 11, 12, 13, 14},
         {"Height", "Width", "ThicknessTop", "ThicknessWebs", "ThicknessBottom"},
         {2, 4, 20, 22, 24, 26, 28}},
        {3, {1, 2, 10}, {"OuterDiameter"}, {2, 4, 20}},
        {4,
         {1, 2, 10, 11, 12, 13, 1},
         {"Height", "Width", "ThicknessWeb", "ThicknessFlange", "Orientation"},
         {2, 4, 20, 22, 24, 26, 1}},
        {5,
         {1, 2, 10, 11, 12, 13, 1},
         {"Height", "Width", "ThicknessWeb", "ThicknessFlange", "Orientation"},
         {2, 4, 20, 22, 24, 26, 1}},
        {6, {1, 2, 10, 11, 12}, {"Height", "WidthTop", "WidthBottom"}, {2, 4, 20, 22, 24}},
        {7,
         {1, 2, 10, 11, 12, 13, 14, 15, 16, 17},
         {"Height", "ThicknessWeb", "WidthTop", "WidthTopPos", "ThicknessTop", "WidthBottom", "WidthBottomPos",
          "ThicknessBottom"},
         {2, 4, 20, 22, 24, 26, 28, 30, 32, 34}},
        {8, {1, 2, 10, 11}, {"OuterDiameter1", "OuterDiameter2"}, {2, 4, 20, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<KWBeamCrossSection> section(KWBeamCrossSection::Create(c.type, Floats(c.list)));
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->GetSectionType(), c.type);
        EXPECT_EQ(section->GetExpansionKind(), 0);
        EXPECT_EQ(section->GetOffsetY(), 1.0f);
        EXPECT_EQ(section->GetOffsetZ(), 2.0f);
        // The two offsets are not section parameters, so the comparison starts at the third value
        // of the list.
        EXPECT_EQ(Values(section->GetSectionParameters()), std::vector<float>(c.list.begin() + 2, c.list.end()));

        // Appended after what the lists hold already.
        KWStringArray names;
        KWFloatArray values;
        names.Add(KWString("Before"));
        values.Add(-1.0f);
        section->GetParameters(names, values);
        std::vector<std::string> expectedNames = {"Before", "OffsetY", "OffsetZ"};
        expectedNames.insert(expectedNames.end(), c.names.begin(), c.names.end());
        EXPECT_EQ(Names(names), expectedNames);
        std::vector<float> expectedValues = {-1.0f};
        expectedValues.insert(expectedValues.end(), c.list.begin(), c.list.end());
        EXPECT_EQ(Values(values), expectedValues);

        section->Scale(2.0f);
        // Fresh lists are needed because GetParameters appends: reusing the earlier ones would
        // leave the unscaled values in front of the scaled ones.
        KWStringArray scaledNames;
        KWFloatArray scaled;
        section->GetParameters(scaledNames, scaled);
        EXPECT_EQ(Values(scaled), c.scaled);

        // Read back as a list, the values rebuild an equal section.
        std::unique_ptr<KWBeamCrossSection> copy(KWBeamCrossSection::Create(c.type, scaled));
        // Create can take the list unchanged because GetParameters writes the offsets first and
        // then the section's values, the very order Create reads.
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(Values(copy->GetSectionParameters()), Values(section->GetSectionParameters()));
    }
}

TEST(KWBeamCrossSection, NewSectionsStartAtZeroWithTheDefaultSlices)
{
    // Built directly rather than through Create, so what is read here comes from the constructors
    // alone. The slice count has its own getter and does not appear among the named parameters.
    KWBeamCrossSectionPipe pipe;
    KWStringArray names;
    KWFloatArray values;
    pipe.GetParameters(names, values);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"OffsetY", "OffsetZ", "OuterDiameter", "Thickness"}));
    EXPECT_EQ(Values(values), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(pipe.GetSliceCount(), 8u);
    EXPECT_EQ(KWBeamCrossSectionCylinder().GetSliceCount(), 8u);
    EXPECT_EQ(KWBeamCrossSectionCone().GetSliceCount(), 8u);
    EXPECT_EQ(KWBeamCrossSectionL().GetOrientation(), 0);
    EXPECT_EQ(KWBeamCrossSectionUnsymmetricI().GetSectionType(), 7);
}

TEST(KWBeamCrossSection, OrientationIsTruncatedTowardZero)
{
    // The fraction is dropped, so -3.7 becomes -3 and not -4. Converting NaN or 1e20 to int with a
    // plain cast is undefined in C++; the last rows therefore pin NaN to 0 and values too large
    // for int to the nearest int limit.
    const struct {
        float value;
        int orientation;
    } cases[] = {
        {1.9f, 1},        {2.9f, 2},        {-0.5f, 0}, {-3.7f, -3}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {1e20f, INT_MAX}, {-1e20f, INT_MIN}};
    for (const auto& c : cases) {
        std::unique_ptr<KWBeamCrossSection> l(KWBeamCrossSection::Create(4, Floats({0, 0, 100, 50, 5, 8, c.value})));
        ASSERT_NE(l, nullptr);
        // The downcast has no check at run time and relies on type 4 creating an L section.
        EXPECT_EQ(static_cast<KWBeamCrossSectionL*>(l.get())->GetOrientation(), c.orientation) << c.value;
        KWBeamCrossSectionChannel channel;
        channel.SetParameters(Floats({0, 0, 100, 50, 5, 8, c.value}));
        EXPECT_EQ(channel.GetOrientation(), c.orientation) << c.value;
        // The orientation is the seventh value of the list but has index 4 here, since the two
        // offsets are left out. It reads back as the truncated number: 1.9 comes back as 1.
        EXPECT_EQ(channel.GetSectionParameters()[4], static_cast<float>(c.orientation));
    }
}

TEST(KWBeamCrossSection, UnknownTypesAndShortListsGiveNoSection)
{
    AssertRecorder recorder;
    // Twelve values are more than the longest list any type needs, so a null result must come from
    // the type and not from the length.
    const KWFloatArray longList = Floats(std::vector<float>(12, 1.0f));
    for (int type : {9, -1, 1000}) {
        EXPECT_EQ(KWBeamCrossSection::Create(type, longList), nullptr) << type;
    }
    // The recorder has to be shown empty at this point, so that the single report expected below
    // can only come from -999.
    EXPECT_TRUE(recorder.take().empty()) << "only -999 is reported";

    EXPECT_EQ(KWBeamCrossSection::Create(-999, longList), nullptr);
    const std::vector<std::string> reports = recorder.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Unhandled cross section type"), std::string::npos) << reports[0];

    // One value short of the full list of each type.
    const int needed[] = {8, 4, 7, 3, 7, 7, 5, 10, 4};
    // The needed counts are indexed by type and include the two offsets: type 7 has eight values
    // of its own, so it needs 2 + 8 = 10. Nine values must give null and ten a section.
    for (int type = 0; type <= 8; ++type) {
        EXPECT_EQ(KWBeamCrossSection::Create(type, Floats(std::vector<float>(needed[type] - 1, 1.0f))), nullptr)
            << type;
        std::unique_ptr<KWBeamCrossSection> full(
            KWBeamCrossSection::Create(type, Floats(std::vector<float>(needed[type], 1.0f))));
        EXPECT_NE(full, nullptr) << type;
    }

    // A short list leaves an existing section as it was.
    KWBeamCrossSectionBox box;
    box.SetParameters(Floats({1, 2, 10, 11, 12, 13, 14}));
    // A box needs seven values. With three, nothing is taken over, not even the offsets 5 and 6
    // that are present, so a rejected list cannot leave a half-changed section.
    box.SetParameters(Floats({5, 6, 20}));
    EXPECT_EQ(box.GetOffsetY(), 1.0f);
    EXPECT_EQ(Values(box.GetSectionParameters()), (std::vector<float>{10, 11, 12, 13, 14}));
    box.SetParameters(KWFloatArray());
    EXPECT_EQ(box.GetOffsetZ(), 2.0f);
}

TEST(KWBeamCrossSection, CircularSize)
{
    // Type 3 gives half its diameter, 5 for 10, while type 1 gives its full outer diameter. Type 8
    // gives the larger of its two diameters, 12 in either order. The kinds that are not round
    // answer -1.
    const struct {
        int type;
        std::vector<float> list;
        float size;
    } cases[] = {
        {3, {0, 0, 10}, 5},      {1, {0, 0, 10, 1}, 10},         {8, {0, 0, 10, 12}, 12},
        {8, {0, 0, 12, 10}, 12}, {2, {0, 0, 1, 1, 1, 1, 1}, -1}, {6, {0, 0, 1, 1, 1}, -1},
    };
    for (const auto& c : cases) {
        std::unique_ptr<KWBeamCrossSection> section(KWBeamCrossSection::Create(c.type, Floats(c.list)));
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(section->GetCircularSize(), c.size) << c.type;
    }
}

// Counts deletions in an int that belongs to the test. That int must outlive every container
// holding such an object, which is why it is declared before the container.
struct CountedExpansion : KWBeamCrossSectionCylinder {
    explicit CountedExpansion(int* deleted) : m_deleted(deleted) {}
    ~CountedExpansion() override { ++*m_deleted; }
    int* m_deleted;
};

TEST(KWElementExpansionData, HoldsExpansionsAndSizesItsTables)
{
    int deleted = 0;
    {
        KWElementExpansionData data(2);
        // AddExpansion returns the index of the new entry. A null entry takes an index as well, so
        // the section added after it gets 2 and not 1.
        EXPECT_EQ(data.AddExpansion(new CountedExpansion(&deleted)), 0);
        EXPECT_EQ(data.AddExpansion(nullptr), 1);
        EXPECT_EQ(data.AddExpansion(new CountedExpansion(&deleted)), 2);
        EXPECT_EQ(data.GetNumExpansions(true), 3);
        EXPECT_EQ(data.GetNumExpansions(false), 2) << "null entries only with includeEmpty";
        EXPECT_EQ(data.GetExpansion(2)->GetSectionType(), 3);
        EXPECT_EQ(data.GetExpansion(3), nullptr);
        EXPECT_EQ(data.GetExpandedCoordinates(), nullptr) << "no table before Allocate";

        EXPECT_TRUE(data.Allocate(4, true));
        ASSERT_NE(data.GetExpandedCoordinates(), nullptr);
        // Four elements with two coordinates each make 8 entries, all starting at zero. In the
        // element map -1 stands for no expansion, since 0 is a valid index.
        EXPECT_EQ(data.GetExpandedCoordinates()->GetNum(), 8);
        EXPECT_EQ((*data.GetExpandedCoordinates())[7], KWVector(0, 0, 0));
        EXPECT_EQ(data.GetElementVectors()->GetNum(), 4);
        EXPECT_EQ((*data.GetElementVectors())[3], KWVector(0, 0, 0));
        EXPECT_EQ((*data.GetElementExpansionIndices())[3], -1);

        // A second call replaces the table (ASan reports a leaked first one).
        EXPECT_TRUE(data.Allocate(2, false));
        EXPECT_EQ(data.GetExpandedCoordinates()->GetNum(), 4);
    }
    // The inner block has ended, so the container is already destroyed. Two deletions for three
    // entries: the null one adds nothing.
    EXPECT_EQ(deleted, 2) << "the destructor deletes every expansion";

    // With zero coordinates per element Allocate succeeds without making a table. Single lookups
    // still return a pointer to a zero vector, so the result can be dereferenced.
    KWElementExpansionData noTable(0);
    EXPECT_TRUE(noTable.Allocate(3, true));
    EXPECT_EQ(noTable.GetExpandedCoordinates(), nullptr);
    EXPECT_EQ(*noTable.GetExpandedCoordinate(1, 0), KWVector(0, 0, 0));

    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits and would pass for an empty table. The
    // size has to be checked before or without such a product.
    KWElementExpansionData huge(1 << 16);
    EXPECT_FALSE(huge.Allocate(1 << 16, true)) << "a table past the array limit";
    EXPECT_EQ(huge.GetExpandedCoordinates(), nullptr);
}

TEST(KWElementExpansionData, MapsElementsToExpansionsVectorsAndCoordinates)
{
    int deleted = 0;
    KWElementExpansionData data(2);
    data.AddExpansion(new CountedExpansion(&deleted));
    data.AddExpansion(new CountedExpansion(&deleted));
    ASSERT_TRUE(data.Allocate(3, true));
    data.SetElementExpansionIndex(0, 1);
    // An index with no expansion behind it reads as null later on, just like the entry -1 that
    // element 1 keeps.
    data.SetElementExpansionIndex(2, 7); // past the expansions
    data.SetElementExpansionIndex(3, 0); // past the elements: ignored

    EXPECT_EQ(data.GetElementExpansion(0), data.GetExpansion(1));
    EXPECT_EQ(data.GetElementExpansion(1), nullptr) << "map entry -1";
    EXPECT_EQ(data.GetElementExpansion(2), nullptr);
    EXPECT_EQ(data.GetElementExpansion(-1), nullptr);
    EXPECT_EQ(data.GetElementExpansion(3), nullptr);

    // Shared: the first expansion whatever the map says.
    data.SetSharedExpansion(true);
    const KWElementExpansionData& view = data;
    for (int element : {0, 1, 2})
        EXPECT_EQ(view.GetElementExpansion(element), data.GetExpansion(0)) << element;
    data.SetSharedExpansion(false);
    // Element 1 is back to null, so sharing only bypasses the map while it is on and does not
    // overwrite it.
    EXPECT_EQ(data.GetElementExpansion(1), nullptr);

    data.SetElementVector(1, KWVector(1, 2, 3));
    // Element 5 lies past the three allocated ones; the vector of element 1 must survive the call.
    data.SetElementVector(5, KWVector(9, 9, 9));
    ASSERT_NE(data.GetElementVector(1), nullptr);
    EXPECT_EQ(*data.GetElementVector(1), KWVector(1, 2, 3));
    EXPECT_EQ(data.GetElementVector(3), nullptr);

    data.SetExpandedCoordinate(2, 1, KWVector(4, 5, 6));
    data.SetExpandedCoordinate(3, 0, KWVector(9, 9, 9)); // past the table: ignored
    // Coordinate j of element i sits at i * k + j, here 2 * 2 + 1 = 5. Indices out of range give a
    // zero vector, whereas GetElementVector gives null, so callers must test the two differently.
    EXPECT_EQ(*data.GetExpandedCoordinate(2, 1), KWVector(4, 5, 6));
    EXPECT_EQ((*data.GetExpandedCoordinates())[5], KWVector(4, 5, 6)) << "element after element";
    EXPECT_EQ(*data.GetExpandedCoordinate(2, 2), KWVector(0, 0, 0)) << "j = k";
    EXPECT_EQ(*data.GetExpandedCoordinate(3, 0), KWVector(0, 0, 0));
    EXPECT_EQ(data.GetNumCoordinatesPerElement(), 2);

    EXPECT_FALSE(data.GetFlag1());
    data.SetFlag1(true);
    EXPECT_TRUE(data.GetFlag1());
    // The two flags are stored apart: setting the first leaves the second off.
    EXPECT_FALSE(data.GetFlag2());
}

} // namespace
} // namespace kw_element_expansion_test
