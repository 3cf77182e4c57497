/*
 * Exercises the operations of KWIFS that rearrange an existing polygon set, and KWIFSIndexBuilder,
 * which turns a set into index arrays for points, lines and triangles. The tests build small sets
 * with Fill or with Allocate and the append calls, run an operation, and compare node numbers,
 * offsets, ids and face numbers with written-out results. Ids are mostly chosen so that they name
 * the original polygon, which makes the surviving order readable from them. Where a call has to
 * leave the set as it was, a Snapshot taken before it is compared with one taken after.
 */
#include "KWIFS.h"

#include "KWElementType.h"
#include "KWIFSTestUtil.h"
#include "KWNodes.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace kwifs_restructure_test {
namespace {

using namespace ifstest;

typedef wvk::Array<unsigned int> UIntArray;

// A null array reads as an empty vector, so a null result and an empty one look the same here.
// Tests that care about the difference look at the pointer itself.
std::vector<unsigned int> Values(const UIntArray* array)
{
    return array ? std::vector<unsigned int>(array->ptr(), array->ptr() + array->size()) : std::vector<unsigned int>();
}

// The state a false result must leave alone.
struct Snapshot {
    // Copies the values, so the snapshot stays valid while the set changes. Nodes are taken twice,
    // through the layout and as raw connectivity, so that numbers moved together with their
    // offsets are noticed too.
    explicit Snapshot(const KWIFS& ifs)
        : polygons(PolygonsOf(ifs)), connectivity(Ints(&ifs.GetConnectivity())), offsets(Ints(ifs.GetPolygonOffsets())),
          sizes(Bytes(ifs.GetPolygonSizes())), ids(Ints(ifs.GetPolygonIds())), faces(FacesOf(ifs)),
          type(ifs.GetPolygonType())
    {
    }
    bool operator==(const Snapshot& o) const
    {
        // Element flags and array capacities take no part in the comparison. A missing array
        // equals an empty one, because both were read as empty vectors.
        return polygons == o.polygons && connectivity == o.connectivity && offsets == o.offsets && sizes == o.sizes &&
               ids == o.ids && faces == o.faces && type == o.type;
    }
    Polygons polygons;
    std::vector<int> connectivity, offsets, sizes, ids, faces;
    int type;
};

// Hexahedron corner faces appended with element index as id.
void AddHexahedronFaces(KWIFS& ifs, const int* nodes, int element)
{
    // The last argument asks for one corner polygon per face instead of triangles, so an element
    // adds 6 polygons and 24 node numbers. A failing ASSERT_TRUE leaves only this helper; the
    // calling test goes on.
    for (int face = 0; face < 6; ++face)
        ASSERT_TRUE(KWElementTypeAddFacePolygons(KWFEM_HEXAHEDRON, nodes, &ifs, element, face, true));
}

TEST(KWIFSIndexBuilder, TrianglesAsFansWithRunningCorners)
{
    // The triangles member holds node numbers, while corners holds positions in the connectivity,
    // three of either per triangle.
    struct Case {
        const char* name;
        Polygons polygons;
        std::vector<unsigned int> triangles;
        std::vector<unsigned int> corners;
    };
    const Case cases[] = {
        {"quadrilateral", {{10, 11, 12, 13}}, {10, 11, 12, 10, 12, 13}, {0, 1, 2, 0, 2, 3}},
        {"pentagon then triangle",
         {{1, 2, 3, 4, 5}, {6, 7, 8}},
         {1, 2, 3, 1, 3, 4, 1, 4, 5, 6, 7, 8},
         {0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 6, 7}},
        {"a point first", {{9}, {1, 2, 3}}, {1, 2, 3}, {1, 2, 3}},
        {"a line between", {{1, 2, 3}, {4, 5}, {6, 7, 8}}, {1, 2, 3, 6, 7, 8}, {0, 1, 2, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWIFS ifs;
        Fill(ifs, c.polygons);
        UIntArray corners;
        // The ids output is not wanted here, so null is passed for it. The builder is a temporary
        // and gone after this statement; the result has to live on through the ref.
        wvk::ref<UIntArray> triangles = KWIFSIndexBuilder(&ifs).GetTriangleIndices(nullptr, &corners);
        ASSERT_TRUE(triangles.p());
        EXPECT_EQ(Values(triangles.p()), c.triangles);
        EXPECT_EQ(Values(&corners), c.corners);
    }
}

TEST(KWIFSIndexBuilder, MixedSetWithAndWithoutIds)
{
    // By index: points at 0 and 3, lines at 1 and 4, a quadrilateral at 2 and a triangle at 5.
    const Polygons mixed = {{5}, {1, 2}, {1, 2, 3, 4}, {7}, {3, 4}, {2, 3, 4}};
    KWIFS plain;
    Fill(plain, mixed);
    KWIFS withIds;
    Fill(withIds, mixed, {50, 51, 52, 53, 54, 55});

    // This is -1 as an unsigned value, the id of a polygon in a set without ids.
    const unsigned int none = 0xFFFFFFFFu;
    struct Case {
        const char* name;
        const KWIFS* ifs;
        std::vector<unsigned int> pointIds, lineIds, triangleIds;
    };
    // The id outputs have one entry per primitive, not per node. The quadrilateral at index 2
    // becomes two triangles, so its id 52 appears twice. Without ids, points and lines get the
    // none value, but triangles get the index of their polygon: 2, 2, 5.
    const Case cases[] = {
        {"without ids", &plain, {none, none}, {none, none}, {2, 2, 5}},
        {"with ids", &withIds, {50, 53}, {51, 54}, {52, 52, 55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWIFSIndexBuilder builder(c.ifs);
        UIntArray pointIds, lineIds, triangleIds;
        wvk::ref<UIntArray> points = builder.GetPointIndices(&pointIds);
        wvk::ref<UIntArray> lines = builder.GetLineIndices(&lineIds);
        wvk::ref<UIntArray> triangles = builder.GetTriangleIndices(&triangleIds);
        EXPECT_EQ(Values(points.p()), (std::vector<unsigned int>{5, 7}));
        EXPECT_EQ(Values(lines.p()), (std::vector<unsigned int>{1, 2, 3, 4}));
        EXPECT_EQ(Values(triangles.p()), (std::vector<unsigned int>{1, 2, 3, 1, 3, 4, 2, 3, 4}));
        EXPECT_EQ(Values(&pointIds), c.pointIds);
        EXPECT_EQ(Values(&lineIds), c.lineIds);
        EXPECT_EQ(Values(&triangleIds), c.triangleIds);
        // Outputs are optional.
        EXPECT_EQ(Values(builder.GetTriangleIndices().p()), Values(triangles.p()));
    }
}

TEST(KWIFSIndexBuilder, NothingToDrawGivesNullAndKeepsTheOutputs)
{
    KWIFS triangles;
    Fill(triangles, {{1, 2, 3}});
    KWIFS pointsOnly;
    Fill(pointsOnly, {{1}, {2}});
    KWIFS empty;

    // The outputs start with recognisable values, so a call that clears or resizes them before
    // finding nothing to draw would show up in the two checks at the end.
    std::vector<unsigned int> previous{42, 43};
    UIntArray ids(previous);
    UIntArray corners(previous);
    EXPECT_FALSE(KWIFSIndexBuilder(&triangles).GetPointIndices(&ids).p());
    EXPECT_FALSE(KWIFSIndexBuilder(&triangles).GetLineIndices(&ids).p());
    EXPECT_FALSE(KWIFSIndexBuilder(&pointsOnly).GetTriangleIndices(&ids, &corners).p());
    EXPECT_FALSE(KWIFSIndexBuilder(&empty).GetTriangleIndices(&ids, &corners).p());
    // A builder without a set gives null just as an empty set does.
    EXPECT_FALSE(KWIFSIndexBuilder(nullptr).GetPointIndices(&ids).p());
    EXPECT_EQ(Values(&ids), previous);
    EXPECT_EQ(Values(&corners), previous);
}

TEST(KWIFS, RemoveSharedPolygonsDropsBothCopies)
{
    // Two hexahedra sharing the face 1 of the first (4, 5, 6, 7), which is
    // face 0 of the second.
    const int first[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The shared nodes are listed here as 4, 7, 6, 5, an order other than in the first element, so
    // the match cannot depend on the order of the nodes.
    const int second[8] = {4, 7, 6, 5, 8, 9, 10, 11};
    KWIFS ifs;
    ASSERT_TRUE(ifs.Allocate(12, 48, true, 2, true, false, false));
    AddHexahedronFaces(ifs, first, 0);
    AddHexahedronFaces(ifs, second, 1);
    // A nonzero flag and a set code show below that the removal touches polygons only, not the
    // data kept per element or for the whole set.
    ifs.GetElementFlags()[1] = 3;
    ifs.SetPolygonType(4);
    ASSERT_TRUE(ifs.RemoveSharedPolygons());
    EXPECT_EQ(ifs.GetNumPolygons(), 10);
    // Of 12 polygons 2 go, one per element: the first element loses its face 1, the second its
    // face 0. The 10 left have 4 nodes each, hence 40 node numbers and offsets in steps of 4.
    EXPECT_EQ(IdsOf(ifs), (std::vector<int>{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(FacesOf(ifs), (std::vector<int>{0, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Ints(ifs.GetPolygonOffsets()), (std::vector<int>{0, 4, 8, 12, 16, 20, 24, 28, 32, 36}));
    EXPECT_EQ(ifs.GetConnectivityLength(), 40);
    EXPECT_EQ(ifs.GetPolygonType(), 4) << "the code stays";
    EXPECT_EQ(ifs.GetNumElementFlags(), 2);
    EXPECT_EQ(ifs.GetElementFlags()[1], 3);
    for (const std::vector<int>& polygon : PolygonsOf(ifs))
        EXPECT_NE(polygon, (std::vector<int>{4, 5, 6, 7}));

    // Three copies of one polygon all go; different sizes never match.
    KWIFS triple;
    // Polygons 0 to 2 hold the same three nodes, one reversed and one rotated. Polygon 3 contains
    // these nodes and one more, polygon 4 only two of them, so neither matches. Ids equal the
    // index, and 3, 4, 5, 6 are left.
    Fill(triple, {{1, 2, 3}, {3, 2, 1}, {2, 3, 1}, {1, 2, 3, 4}, {1, 2}, {5, 6, 7}, {8, 9}}, {0, 1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(triple.RemoveSharedPolygons());
    EXPECT_EQ(IdsOf(triple), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(PolygonsOf(triple), (Polygons{{1, 2, 3, 4}, {1, 2}, {5, 6, 7}, {8, 9}}));
}

TEST(KWIFS, RemoveSharedPolygonsFalseCases)
{
    // Every polygon shared: false, nothing changes.
    KWIFS pair;
    // The second polygon is the first one rotated, so a removal would leave an empty set.
    Fill(pair, {{1, 2, 3}, {3, 1, 2}}, {7, 8});
    const Snapshot before(pair);
    EXPECT_FALSE(pair.RemoveSharedPolygons());
    EXPECT_TRUE(Snapshot(pair) == before);

    // One polygon, no polygon, and nothing shared: true and unchanged.
    KWIFS single;
    Fill(single, {{1, 2, 3}});
    KWIFS empty;
    KWIFS distinct;
    Fill(distinct, {{1, 2, 3}, {1, 2, 4}, {1, 2}});
    for (KWIFS* ifs : {&single, &empty, &distinct}) {
        const Snapshot kept(*ifs);
        EXPECT_TRUE(ifs->RemoveSharedPolygons());
        EXPECT_TRUE(Snapshot(*ifs) == kept);
    }

    // Node numbers of any size give valid buckets.
    KWIFS large;
    // The nodes of the first polygon add up to 2147483647 + 2147483646 - 5 = 4294967288. That is
    // beyond INT_MAX and would be -8 as a signed 32-bit value, whose remainder could be a negative
    // bucket number.
    Fill(large, {{INT_MAX, INT_MAX - 1, -5}, {-5, INT_MAX, INT_MAX - 1}, {0, 1, 2}});
    EXPECT_TRUE(large.RemoveSharedPolygons());
    EXPECT_EQ(PolygonsOf(large), (Polygons{{0, 1, 2}}));
}

TEST(KWIFS, Compact)
{
    // Without removal: points go, lines and repeats stay; ids and face
    // numbers follow their polygons.
    KWIFS ifs;
    ASSERT_TRUE(ifs.Allocate(5, 20, true, 0, true, false, false));
    // The local arrays below pick from these by position, so the repeated 2 and 4 can be brought
    // into a polygon on purpose.
    const int nodes[6] = {1, 2, 2, 3, 4, 4};
    const KWubyte point[1] = {0};
    const KWubyte line[2] = {0, 1};
    const KWubyte repeated[4] = {0, 1, 2, 3};
    // Picks nodes[1], nodes[2] and nodes[1], which is 2, 2, 2. With a single distinct node it is
    // dropped like a point, even when repeats are not to be removed.
    const KWubyte same[3] = {1, 2, 1};
    ifs.AddPolygon(nodes, point, 1, 10, 0);
    ifs.AddPolygon(nodes, line, 2, 11, 1);
    ifs.AddPolygon(nodes, repeated, 4, 12, 2);
    ifs.AddPolygon(nodes, same, 3, 13, 3);
    ifs.AddPolygon(nodes, point, 1, 14, 4);
    ifs.SetPolygonType(255);

    // Copied before the first Compact, so both modes start from the same five polygons.
    KWIFS withRemoval(ifs);
    ASSERT_TRUE(ifs.Compact(false));
    // The repeat in 1 2 2 3 stays, so the two polygons left keep 2 + 4 = 6 node numbers.
    EXPECT_EQ(PolygonsOf(ifs), (Polygons{{1, 2}, {1, 2, 2, 3}}));
    EXPECT_EQ(IdsOf(ifs), (std::vector<int>{11, 12}));
    EXPECT_EQ(FacesOf(ifs), (std::vector<int>{1, 2}));
    EXPECT_EQ(Ints(ifs.GetPolygonOffsets()), (std::vector<int>{0, 2}));
    EXPECT_EQ(ifs.GetConnectivityLength(), 6);

    ASSERT_TRUE(withRemoval.Compact(true));
    // With removal the second polygon shrinks to 1 2 3. The set was mixed before and still is, so
    // the code remains 255.
    EXPECT_EQ(PolygonsOf(withRemoval), (Polygons{{1, 2}, {1, 2, 3}}));
    EXPECT_EQ(IdsOf(withRemoval), (std::vector<int>{11, 12}));
    EXPECT_EQ(withRemoval.GetPolygonType(), 255);

    // Uniform triangles that shrink get offsets and sizes and a new code.
    KWIFS uniform;
    ASSERT_TRUE(uniform.Allocate(2, 6, false, 0, false, true, false));
    const int tris[6] = {1, 2, 2, 3, 4, 5};
    uniform.AddPolygonIndices(tris, 3, -1);
    uniform.AddPolygonIndices(tris + 3, 3, -1);
    uniform.SetPolygonType(3);
    // The first triangle 1 2 2 shrinks to 1 2, and the second now starts at 2. Code 3 alone would
    // place it at 3, so the set can no longer do without offsets.
    ASSERT_TRUE(uniform.Compact(true));
    EXPECT_EQ(PolygonsOf(uniform), (Polygons{{1, 2}, {3, 4, 5}}));
    EXPECT_EQ(Ints(uniform.GetPolygonOffsets()), (std::vector<int>{0, 2}));
    EXPECT_EQ(uniform.GetPolygonType(), 255);

    // Nothing to do: unchanged, also no offsets made.
    KWIFS clean;
    ASSERT_TRUE(clean.Allocate(2, 6, false, 0, false, true, false));
    // These are 3 4 5 and 2 3 4, neither with a repeated node.
    clean.AddPolygonIndices(tris + 3, 3, -1);
    clean.AddPolygonIndices(tris + 2, 3, -1);
    clean.SetPolygonType(3);
    const Snapshot before(clean);
    ASSERT_TRUE(clean.Compact(true));
    EXPECT_TRUE(Snapshot(clean) == before);
    // Checked on its own because a Snapshot cannot tell a missing offsets array from an empty one.
    EXPECT_EQ(clean.GetPolygonOffsets(), nullptr);
}

TEST(KWIFS, ReorderPolygons)
{
    KWIFS ifs;
    ASSERT_TRUE(ifs.Allocate(3, 9, true, 0, true, false, false));
    const int nodes[4] = {1, 2, 3, 4};
    const KWubyte local[4] = {0, 1, 2, 3};
    ifs.AddPolygon(nodes, local, 4, 10, 0);
    ifs.AddPolygon(nodes, local, 1, 11, 1);
    ifs.AddPolygon(nodes, local, 3, 12, 2);
    ifs.SetPolygonType(255);

    const Snapshot before(ifs);
    // The order must name each polygon from 0 to 2 exactly once. Tried are one that is too short,
    // one too long, one with 0 twice, one with index 3 and one with a negative index. They must be
    // turned down before anything has moved.
    for (const std::vector<int>& bad :
         std::vector<std::vector<int>>{{0, 1}, {0, 1, 2, 0}, {0, 0, 1}, {2, 1, 3}, {-1, 0, 1}}) {
        EXPECT_FALSE(ifs.ReorderPolygons(IntArray(bad)));
        EXPECT_TRUE(Snapshot(ifs) == before);
    }

    // Entry i names the old polygon that goes to place i. With 2, 0, 1 the old triangle comes
    // first, then the quadrilateral, then the point, so the sizes 3, 4, 1 give the starts 0, 3, 7.
    ASSERT_TRUE(ifs.ReorderPolygons(IntArray({2, 0, 1})));
    EXPECT_EQ(PolygonsOf(ifs), (Polygons{{1, 2, 3}, {1, 2, 3, 4}, {1}}));
    EXPECT_EQ(Ints(ifs.GetPolygonOffsets()), (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(Bytes(ifs.GetPolygonSizes()), (std::vector<int>{3, 4, 1}));
    EXPECT_EQ(IdsOf(ifs), (std::vector<int>{12, 10, 11}));
    EXPECT_EQ(FacesOf(ifs), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(ifs.GetPolygonType(), 255);

    // A uniform set keeps its layout.
    KWIFS uniform;
    ASSERT_TRUE(uniform.Allocate(3, 6, false, 0, false, true, false));
    const int lines[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 3; ++i)
        uniform.AddPolygonIndices(lines + 2 * i, 2, -1);
    uniform.SetPolygonType(2);
    ASSERT_TRUE(uniform.ReorderPolygons(IntArray({1, 2, 0})));
    EXPECT_EQ(PolygonsOf(uniform), (Polygons{{3, 4}, {5, 6}, {1, 2}}));
    EXPECT_EQ(uniform.GetPolygonOffsets(), nullptr);

    // A mixed code without offsets has no layout to reorder.
    AssertRecorder recorder(0);
    uniform.SetPolygonType(255);
    EXPECT_FALSE(uniform.ReorderPolygons(IntArray({1, 2, 0})));
    // This refusal is also reported, exactly once.
    EXPECT_EQ(recorder.take().size(), 1u);
}

TEST(KWIFS, SortPolygonsBySize)
{
    KWIFS ifs;
    Fill(ifs, {{1, 2, 3, 4}, {5}, {6, 7, 8}, {9}}, {0, 1, 2, 3});
    ifs.SetPolygonType(255);
    ASSERT_TRUE(ifs.SortPolygonsBySize());
    // Smaller polygons come first, and those of the same size keep their order: the points 1 and
    // 3, then the triangle, then the quadrilateral.
    EXPECT_EQ(IdsOf(ifs), (std::vector<int>{1, 3, 2, 0}));
    EXPECT_EQ(PolygonsOf(ifs), (Polygons{{5}, {9}, {6, 7, 8}, {1, 2, 3, 4}}));

    KWIFS larger;
    // The sizes are 6, 2, 5, 3. Polygons of five and of six nodes share the last group and keep
    // their order there, so id 0 with six nodes stays ahead of id 2 with five.
    Fill(larger, {{1, 2, 3, 4, 5, 6}, {1, 2}, {1, 2, 3, 4, 5}, {1, 2, 3}}, {0, 1, 2, 3});
    ASSERT_EQ(larger.GetPolygonType(), 0);
    ASSERT_TRUE(larger.SortPolygonsBySize());
    EXPECT_EQ(IdsOf(larger), (std::vector<int>{1, 3, 0, 2}));

    // A uniform code: nothing to sort.
    KWIFS coded;
    Fill(coded, {{1, 2, 3, 4}, {5}}, {0, 1});
    // The code decides, not the stored sizes. It says four nodes throughout, so the point is not
    // moved to the front.
    coded.SetPolygonType(4);
    ASSERT_TRUE(coded.SortPolygonsBySize());
    EXPECT_EQ(IdsOf(coded), (std::vector<int>{0, 1}));

    // A polygon without nodes fits no group: false, unchanged.
    KWIFS withEmpty;
    Fill(withEmpty, {{1, 2, 3}, {}, {4}}, {0, 1, 2});
    const Snapshot before(withEmpty);
    EXPECT_FALSE(withEmpty.SortPolygonsBySize());
    EXPECT_TRUE(Snapshot(withEmpty) == before);
}

// Ten nodes at (i, 2i, 3i), ids 100 + i, user ids 200 + i.
void MakeTen(KWNodes& nodes)
{
    // Coordinates, ids and user ids all follow from i, so a moved node can be recognised in any of
    // these arrays.
    for (int i = 0; i < 10; ++i)
        nodes.AddNode(KWVector(i, 2.0 * i, 3.0 * i), 100 + i, 200 + i);
}

TEST(KWIFS, CompactNodes)
{
    KWNodes source(true, true);
    MakeTen(source);
    KWNodes target(true, false);
    // This node must be replaced by the result, not kept in front of it.
    target.AddNode(KWVector(9, 9, 9), 1);
    KWIFS ifs;
    Fill(ifs, {{7, 2}, {9, 7, 2}});
    const int counter = target.GetChangeCounter();
    ASSERT_TRUE(ifs.CompactNodes(&source, &target));
    // Used nodes are renumbered in ascending order of their old number, not in the order of first
    // use: 2 becomes 0, 7 becomes 1 and 9 becomes 2. So 7 2 turns into 1 0, and 9 7 2 into 2 1 0.
    EXPECT_EQ(PolygonsOf(ifs), (Polygons{{1, 0}, {2, 1, 0}}));
    ASSERT_EQ(target.GetNumNodes(), 3);
    EXPECT_EQ(target.GetCoordinate(0), KWVector(2, 4, 6));
    EXPECT_EQ(target.GetCoordinate(1), KWVector(7, 14, 21));
    EXPECT_EQ(target.GetCoordinate(2), KWVector(9, 18, 27));
    EXPECT_EQ(Ints(target.GetIds()), (std::vector<int>{102, 107, 109}));
    EXPECT_EQ(target.GetUserIds(), nullptr) << "only the arrays both sets keep";
    EXPECT_NE(target.GetChangeCounter(), counter);
    EXPECT_EQ(source.GetNumNodes(), 10) << "a separate source stays";

    // In place.
    KWIFS again;
    Fill(again, {{7, 2}, {9, 7, 2}});
    // With one node set as source and target, nodes have to be moved down without overwriting any
    // still to be read. User ids survive here, since both sides keep them.
    ASSERT_TRUE(again.CompactNodes(&source, &source));
    ASSERT_EQ(source.GetNumNodes(), 3);
    EXPECT_EQ(source.GetCoordinate(2), KWVector(9, 18, 27));
    EXPECT_EQ(Ints(source.GetIds()), (std::vector<int>{102, 107, 109}));
    EXPECT_EQ(Ints(source.GetUserIds()), (std::vector<int>{202, 207, 209}));

    // No polygons: the target is emptied.
    KWIFS empty;
    ASSERT_TRUE(empty.CompactNodes(&source, &target));
    EXPECT_EQ(target.GetNumNodes(), 0);
}

TEST(KWIFS, CompactNodesRefusesNodeNumbersOutsideTheSource)
{
    struct Case {
        const char* name;
        Polygons polygons;
    };
    // Ten nodes allow the numbers 0 to 9, so 10 is the first one too large. Where the bad number
    // comes last, the valid ones before it must not have been renumbered already. The last case
    // has one polygon without nodes and is refused, unlike a set with no polygons.
    const Case cases[] = {
        {"negative", {{1, 2, -3}}},
        {"at the node count", {{1, 2, 10}}},
        {"far above", {{INT_MAX, 1, 2}}},
        {"no nodes at all", {{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWNodes nodes(true, true);
        MakeTen(nodes);
        KWNodes target;
        target.AddNode(KWVector(1, 1, 1));
        KWIFS ifs;
        Fill(ifs, c.polygons);
        const Snapshot before(ifs);
        EXPECT_FALSE(ifs.CompactNodes(&nodes, &target));
        // In place as well, a refusal must keep all ten nodes.
        EXPECT_FALSE(ifs.CompactNodes(&nodes, &nodes));
        EXPECT_TRUE(Snapshot(ifs) == before);
        EXPECT_EQ(nodes.GetNumNodes(), 10);
        EXPECT_EQ(target.GetNumNodes(), 1);
    }
}

} // namespace
} // namespace kwifs_restructure_test
