/*
 * Tests the storage of KWIFS: how polygons are laid out in one connectivity array, appended,
 * replaced, removed, copied and measured, and how element faces enter a set through the
 * element-type table. A set locates its polygons either by an offsets array or, when uniform, by
 * index times the node count given in its type code. Code 0 stands for undetermined and 255 for
 * mixed. Ids, face numbers, offsets and sizes run parallel to the polygons, and many checks are
 * about keeping them aligned. Refused calls are followed by checks that the set is unchanged.
 */
#include "KWIFS.h"

#include "KWBoundingBox.h"
#include "KWElementType.h"
#include "KWIFSTestUtil.h"
#include "KWNode.h"
#include "KWNodes.h"
#include "KWPolygon.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace kwifs_test {
namespace {

using namespace ifstest;

// Whether the room check of the fast appends reports in this build.
#ifndef NDEBUG
constexpr bool kRoomCheckReports = true;
#else
// NDEBUG changes only the reports. The appends return false for lack of room in both kinds of
// build.
constexpr bool kRoomCheckReports = false;
#endif

TEST(KWIFS, BuiltAsTheBlockReaderDoes)
{
    Held ifs(FromBlock({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {0, 3, 7}));
    EXPECT_EQ(ifs->GetNumPolygons(), 3);
    EXPECT_EQ(ifs->GetConnectivityLength(), 12);
    // A size is the distance to the next offset: 3 - 0 and 7 - 3. The last polygon reaches to the
    // end of the connectivity, 12 - 7 = 5.
    EXPECT_EQ(Bytes(ifs->GetPolygonSizes()), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(ifs->GetPolygonType(), 0);
    EXPECT_EQ(ifs->GetPolygonIds(), nullptr);
    EXPECT_EQ(ifs->GetFaceNumbers(), nullptr);
    EXPECT_EQ(ifs->GetNumElementFlags(), 0);
    EXPECT_EQ(ifs->GetPolygonOffset(2), 7);
    EXPECT_EQ(*ifs->GetPolygonNodes(1), 3);
    EXPECT_EQ(ifs->GetPolygonId(1), -1);
    EXPECT_EQ(ifs->GetFaceNumber(1), -1);
    EXPECT_EQ(PolygonsOf(*ifs), (Polygons{{0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10, 11}}));

    // The record starts with other content, so it shows that GetPolygon replaces both the nodes
    // and the id. The id becomes -1 because the set has none.
    KWPolygon record;
    record.Set(99);
    record.SetId(5);
    ifs->GetPolygon(1, &record);
    EXPECT_EQ(Ints(record.m_nodeIndices), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(record.m_id, -1);

    EXPECT_TRUE(ifs->UpdatePolygonType());
    // Sizes 3, 4 and 5 differ, which makes the code 255.
    EXPECT_EQ(ifs->GetPolygonType(), 255);

    Held triangles(FromBlock({0, 1, 2, 2, 1, 3, 3, 1, 4}, {0, 3, 6}));
    EXPECT_TRUE(triangles->UpdatePolygonType());
    EXPECT_EQ(triangles->GetPolygonType(), 3);
    // Only an undetermined code is derived again.
    triangles->SetPolygonType(4);
    EXPECT_TRUE(triangles->UpdatePolygonType());
    EXPECT_EQ(triangles->GetPolygonType(), 4);
}

TEST(KWIFS, OffsetsFromAFileAreCheckedBeforeSizesAreDerived)
{
    struct Case {
        const char* name;
        std::vector<int> offsets;
        int connectivityLength;
        bool ok;
    };
    // A size is stored in a byte, so 256 nodes would wrap to 0 and must be refused. This also
    // holds for the last polygon, whose size comes from the connectivity length: 260 - 4 = 256.
    // With offsets 0 and 255 in 300 numbers the sizes are 255 and 45, and both fit. Two equal
    // offsets are valid and mean a polygon without nodes.
    const Case cases[] = {
        {"valid", {0, 3, 7}, 12, true},
        {"empty polygon in between", {0, 3, 3}, 6, true},
        {"first not at 0", {1, 3, 7}, 12, false},
        {"falling", {0, 7, 3}, 12, false},
        {"past the connectivity", {0, 3, 13}, 12, false},
        {"negative", {0, -5, 3}, 12, false},
        {"polygon of 256 nodes", {0, 256}, 300, false},
        {"last polygon of 256 nodes", {0, 4}, 260, false},
        {"255 nodes fit", {0, 255}, 300, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> connectivity(static_cast<size_t>(c.connectivityLength));
        for (size_t i = 0; i < connectivity.size(); ++i)
            connectivity[i] = static_cast<int>(i);
        bool ok = false;
        Held ifs(FromBlock(connectivity, c.offsets, &ok));
        EXPECT_EQ(ok, c.ok);
        if (!ok) {
            EXPECT_EQ(ifs->GetPolygonSizes(), nullptr) << "no wrapped sizes kept";
            continue;
        }
        // Accepted offsets divide the whole connectivity, so the sizes add up to its length.
        int total = 0;
        for (int i = 0; i < ifs->GetNumPolygons(); ++i)
            total += ifs->GetPolygonNodeCount(i);
        EXPECT_EQ(total, c.connectivityLength);
    }

    // A refusal keeps the sizes there were.
    Held ifs(FromBlock({0, 1, 2, 3}, {0, 2}));
    // Offset 9 lies past the four node numbers. The sizes 2 and 2 from the first computation must
    // survive the refusal.
    ifs->GetPolygonOffsets()->Set(1, 9);
    EXPECT_FALSE(ifs->ComputePolygonSizes());
    EXPECT_EQ(Bytes(ifs->GetPolygonSizes()), (std::vector<int>{2, 2}));
    // More polygons than offsets, and no offsets at all.
    ifs->GetPolygonOffsets()->Set(1, 2);
    // The count now says three polygons, but there are only two offsets.
    ifs->SetNumPolygons(3);
    EXPECT_FALSE(ifs->ComputePolygonSizes());
    // Setting the offsets also sets the polygon count, here to 0, which is why the count is raised
    // again for the last check.
    ifs->SetPolygonOffsets(nullptr);
    EXPECT_EQ(ifs->GetNumPolygons(), 0);
    EXPECT_TRUE(ifs->ComputePolygonSizes()) << "nothing to do without polygons";
    ifs->SetNumPolygons(1);
    EXPECT_FALSE(ifs->ComputePolygonSizes());
}

TEST(KWIFS, LayoutRule)
{
    // Uniform triangles: no offsets, no sizes.
    KWIFS uniform;
    ASSERT_TRUE(uniform.Allocate(6, 18, false, 0, false, true, false));
    for (int i = 0; i < 6; ++i) {
        const int nodes[3] = {3 * i, 3 * i + 1, 3 * i + 2};
        ASSERT_TRUE(uniform.AddPolygonIndices(nodes, 3, -1));
    }
    uniform.SetPolygonType(3);
    EXPECT_EQ(uniform.GetPolygonOffsets(), nullptr);
    EXPECT_EQ(uniform.GetPolygonSizes(), nullptr);
    // Without offsets the start is index times code, 5 * 3 = 15, and the size is the code itself.
    // The last node is then at position 17, which holds the number 17.
    EXPECT_EQ(uniform.GetPolygonOffset(5), 15);
    EXPECT_EQ(uniform.GetPolygonNodeCount(5), 3);
    EXPECT_EQ(uniform.GetPolygonNodes(5)[2], 17);

    // A mixed code without offsets has no start.
    AssertRecorder recorder(0);
    uniform.SetPolygonType(255);
    // Code 255 gives no size to multiply by, so the start falls back to 0 and a report is made.
    EXPECT_EQ(uniform.GetPolygonOffset(5), 0);
    const std::vector<std::string> reports = recorder.take();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("'Unhandled polygon type'"), std::string::npos) << reports[0];
    EXPECT_EQ(uniform.GetPolygonNodeCount(5), 0);

    // Offsets without sizes on an undetermined code: the offsets tell the size.
    KWIFS offsetsOnly;
    offsetsOnly.SetConnectivity(IntArray({1, 2, 3, 4, 5}));
    offsetsOnly.SetPolygonOffsets(new KWIntArray(IntArray({0, 2})));
    // The first size is 2 - 0, and the last one comes from the connectivity length, 5 - 2 = 3.
    EXPECT_EQ(PolygonsOf(offsetsOnly), (Polygons{{1, 2}, {3, 4, 5}}));
    // Covers the node count asked for under the mixed code too, as the recorder was last emptied
    // before that call.
    EXPECT_TRUE(recorder.take().empty());
}

TEST(KWIFS, AllocatePreparesTheArraysItIsAskedFor)
{
    KWIFS ifs;
    ifs.SetPolygonType(3);
    // The arguments are, in order: room for polygons, room for node numbers, ids, element count,
    // face numbers, uniform, and whether to set the polygon count at once.
    ASSERT_TRUE(ifs.Allocate(4, 10, true, 3, true, false, false));
    EXPECT_EQ(ifs.GetNumPolygons(), 0);
    EXPECT_EQ(ifs.GetPolygonType(), 3) << "the code is not touched";
    ASSERT_NE(ifs.GetPolygonOffsets(), nullptr);
    ASSERT_NE(ifs.GetPolygonSizes(), nullptr);
    ASSERT_NE(ifs.GetPolygonIds(), nullptr);
    ASSERT_NE(ifs.GetFaceNumbers(), nullptr);
    // The room is reserved but not filled, so the appends that follow start at polygon 0.
    EXPECT_EQ(ifs.GetPolygonOffsets()->GetCapacity(), 4);
    EXPECT_EQ(ifs.GetPolygonOffsets()->GetNum(), 0);
    EXPECT_EQ(ifs.GetConnectivity().GetCapacity(), 10);
    EXPECT_EQ(ifs.GetNumElementFlags(), 3);
    EXPECT_EQ(Bytes(nullptr), std::vector<int>());
    for (int e = 0; e < 3; ++e)
        EXPECT_EQ(ifs.GetElementFlags()[e], 0);

    const int nodes[4] = {10, 11, 12, 13};
    const KWubyte tri[3] = {0, 1, 2};
    const KWubyte quad[4] = {3, 2, 1, 0};
    ASSERT_TRUE(ifs.AddPolygon(nodes, tri, 3, 7, 1));
    ASSERT_TRUE(ifs.AddPolygon(nodes, quad, 4, 8, 2));
    // The local numbers select from nodes by position, so 3, 2, 1, 0 stores the quadrilateral as
    // 13, 12, 11, 10.
    EXPECT_EQ(PolygonsOf(ifs), (Polygons{{10, 11, 12}, {13, 12, 11, 10}}));
    EXPECT_EQ(IdsOf(ifs), (std::vector<int>{7, 8}));
    EXPECT_EQ(FacesOf(ifs), (std::vector<int>{1, 2}));

    // Marks the flags, so that kept ones can be told from newly made ones below.
    ifs.GetElementFlags()[1] = 5;
    // Element count 0 keeps the flags; without ids the face numbers stay.
    ASSERT_TRUE(ifs.Allocate(2, 4, false, 0, true, false, true));
    EXPECT_EQ(ifs.GetNumPolygons(), 2) << "set count";
    EXPECT_EQ(ifs.GetPolygonIds(), nullptr);
    ASSERT_NE(ifs.GetFaceNumbers(), nullptr);
    EXPECT_EQ(ifs.GetNumElementFlags(), 3);
    EXPECT_EQ(ifs.GetElementFlags()[1], 5);

    // Ids without face numbers keep the face numbers as they are; uniform
    // drops offsets and sizes; a new element count gives fresh zero flags.
    ASSERT_TRUE(ifs.Allocate(2, 4, true, 2, false, true, false));
    EXPECT_EQ(ifs.GetPolygonOffsets(), nullptr);
    EXPECT_EQ(ifs.GetPolygonSizes(), nullptr);
    EXPECT_NE(ifs.GetPolygonIds(), nullptr);
    EXPECT_NE(ifs.GetFaceNumbers(), nullptr);
    EXPECT_EQ(ifs.GetNumElementFlags(), 2);
    EXPECT_EQ(ifs.GetElementFlags()[1], 0);

    // A negative id appends no id.
    ASSERT_TRUE(ifs.Allocate(2, 6, true, 0, false, false, false));
    const int line[2] = {1, 2};
    ASSERT_TRUE(ifs.AddPolygonIndices(line, 2, -1));
    ASSERT_TRUE(ifs.AddPolygonIndices(line, 2, 4));
    // Two polygons but one id: the array is then shorter than the polygon count, and its entries
    // no longer line up with the polygons. Callers should pass an id for all polygons or for none.
    EXPECT_EQ(Ints(ifs.GetPolygonIds()), (std::vector<int>{4}));

    EXPECT_FALSE(ifs.Allocate(-1, 4, false, 0, false, false, false));
    EXPECT_EQ(ifs.GetNumPolygons(), 2) << "refused: unchanged";

    // Element flags handed over.
    KWubyte* flags = new KWubyte[4]{1, 2, 3, 4};
    KWIFS fresh;
    // The set takes ownership of the array, so the test does not delete it.
    fresh.TakeElementFlags(flags, 4);
    EXPECT_EQ(fresh.GetNumElementFlags(), 4);
    EXPECT_EQ(fresh.GetElementFlags()[3], 4);
}

TEST(KWIFS, FastAppendsRefuseWithoutRoom)
{
    AssertRecorder recorder(0);
    const int nodes[4] = {1, 2, 3, 4};
    const KWubyte local[4] = {0, 1, 2, 3};
    struct Case {
        const char* name;
        int polygons;
        int capacity;
        bool withIds;
    };
    // Each allows exactly one triangle with id 7 and face 0.
    const Case cases[] = {
        {"polygon arrays full", 1, 12, true},
        {"connectivity full", 4, 5, true},
    };
    // In the first case there is plenty of connectivity but only one polygon entry. In the second,
    // 5 - 3 = 2 node numbers are left where a triangle needs 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWIFS ifs;
        ASSERT_TRUE(ifs.Allocate(c.polygons, c.capacity, c.withIds, 0, true, false, false));
        ASSERT_TRUE(ifs.AddPolygon(nodes, local, 3, 7, 0));
        // Empties the recorder, so that the count below belongs to the three refused appends
        // alone.
        recorder.take();
        EXPECT_FALSE(ifs.AddPolygon(nodes, local, 3, 7, 0));
        EXPECT_FALSE(ifs.AddPolygonIndices(nodes, 3, 7));
        EXPECT_FALSE(ifs.AddCompactedPolygon(false, false, nodes, 3, 7));
        EXPECT_EQ(recorder.take().size(), kRoomCheckReports ? 3u : 0u);
        EXPECT_EQ(ifs.GetNumPolygons(), 1);
        EXPECT_EQ(ifs.GetConnectivityLength(), 3);
        // A refused append must not leave a start, a size or an id behind, or the parallel arrays
        // would drift apart.
        EXPECT_EQ(Ints(ifs.GetPolygonOffsets()), (std::vector<int>{0}));
        EXPECT_EQ(IdsOf(ifs), (std::vector<int>{7}));
        EXPECT_EQ(ifs.GetPolygonOffsets()->GetCapacity(), c.polygons) << "nothing grew";
        EXPECT_EQ(ifs.GetConnectivity().GetCapacity(), c.capacity);
    }
}

TEST(KWIFS, AddCompactedPolygon)
{
    struct Case {
        const char* name;
        std::vector<int> nodes;
        bool removeDuplicates;
        bool keepCollapsedLines;
        std::vector<int> expected; // empty: rejected
    };
    // A polygon of more than two nodes that is left with two is a collapsed line and needs
    // keepCollapsedLines, while a line given as such is accepted without it. The last node is also
    // compared with the first, so 4 5 6 4 becomes 4 5 6. With a single distinct node the polygon
    // is rejected whatever the flags say.
    const Case cases[] = {
        {"quad collapsing to a line", {1, 1, 2, 2}, true, false, {}},
        {"collapsed line kept", {1, 1, 2, 2}, true, true, {1, 2}},
        {"a line itself", {1, 2}, true, false, {1, 2}},
        {"repeats kept without removal", {1, 1, 2, 2}, false, false, {1, 1, 2, 2}},
        {"closing repeat removed", {4, 5, 6, 4}, true, false, {4, 5, 6}},
        {"all the same", {3, 3, 3}, false, true, {}},
        {"a point", {3}, true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KWIFS ifs;
        ASSERT_TRUE(ifs.Allocate(2, 8, true, 0, false, false, false));
        const int first[3] = {7, 8, 9};
        // A polygon stored beforehand shows that a rejected one leaves nothing after it and does
        // not disturb what was there.
        ASSERT_TRUE(ifs.AddCompactedPolygon(true, false, first, 3, 1));
        const bool added = ifs.AddCompactedPolygon(c.removeDuplicates, c.keepCollapsedLines, c.nodes.data(),
                                                   static_cast<KWubyte>(c.nodes.size()), 2);
        EXPECT_EQ(added, !c.expected.empty());
        Polygons expected{{7, 8, 9}};
        if (added)
            expected.push_back(c.expected);
        EXPECT_EQ(PolygonsOf(ifs), expected);
        EXPECT_EQ(IdsOf(ifs), added ? (std::vector<int>{1, 2}) : (std::vector<int>{1}));
        // Only the nodes that are kept count: a collapsed line adds 2 to the 3 already there, not
        // the 4 passed in.
        EXPECT_EQ(ifs.GetConnectivityLength(), added ? 3 + static_cast<int>(c.expected.size()) : 3);
    }
}

TEST(KWIFS, AppendingRecordsAndPolygons)
{
    KWIFS ifs;
    const int tri[3] = {0, 1, 2};
    ASSERT_TRUE(ifs.AppendPolygon(tri, 3, 5)); // no id array: no id
    EXPECT_NE(ifs.GetPolygonOffsets(), nullptr);
    EXPECT_NE(ifs.GetPolygonSizes(), nullptr);
    EXPECT_EQ(ifs.GetPolygonIds(), nullptr);
    EXPECT_EQ(ifs.GetPolygonType(), 0) << "AppendPolygon leaves the code";

    KWPolygon records[2];
    records[0].Set(3, 4, 5, 6);
    records[0].SetId(10);
    records[1].Set(7, 8, 9);
    records[1].SetId(-1);
    // Unlike AppendPolygon, this creates the id array when a record brings an id, and it updates
    // the code.
    ASSERT_TRUE(ifs.AddPolygons(records, 2));
    EXPECT_EQ(PolygonsOf(ifs), (Polygons{{0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9}}));
    EXPECT_EQ(Ints(ifs.GetPolygonOffsets()), (std::vector<int>{0, 3, 7}));
    // The id array came with the first record's id; the polygon that was
    // there gets none, a negative record id is stored as it is.
    EXPECT_EQ(IdsOf(ifs), (std::vector<int>{-1, 10, -1}));
    EXPECT_EQ(ifs.GetPolygonType(), 255);

    KWPolygon single;
    single.Set(1, 2, 3);
    KWIFS triangles;
    ASSERT_TRUE(triangles.AddPolygon(single));
    EXPECT_EQ(triangles.GetPolygonIds(), nullptr) << "record id -1 creates no ids";
    triangles.SetPolygonType(3);
    ASSERT_TRUE(triangles.AddPolygon(single));
    EXPECT_EQ(triangles.GetPolygonType(), 3) << "same size keeps the code";

    // Records that cannot be stored are refused before anything changes.
    KWPolygon nodeRecords;
    // This record holds node objects instead of node numbers. The next one has 256 nodes, one more
    // than a size byte can express.
    nodeRecords.TakeNodes(new KWNode[2](), 2);
    KWPolygon tooLong;
    std::vector<int> many(256, 1);
    tooLong.SetNodeIndices(IntArray(many));
    for (const KWPolygon* bad : {&nodeRecords, &tooLong}) {
        // The good record comes first, so all records must be checked before any is stored.
        // Otherwise the count would become 3.
        const KWPolygon pair[2] = {single, *bad};
        EXPECT_FALSE(triangles.AddPolygons(pair, 2));
        EXPECT_FALSE(triangles.AddPolygon(*bad));
        EXPECT_EQ(triangles.GetNumPolygons(), 2);
        EXPECT_EQ(triangles.GetConnectivityLength(), 6);
    }
}

TEST(KWIFS, AppendSets)
{
    KWIFS a;
    Fill(a, {{0, 1, 2}, {2, 1, 3}}, {10, 11});
    KWIFS b;
    ASSERT_TRUE(b.Allocate(2, 7, true, 0, true, false, false));
    const int nodes[4] = {0, 1, 2, 3};
    const KWubyte tri[3] = {0, 1, 2};
    const KWubyte quad[4] = {0, 1, 2, 3};
    b.AddPolygon(nodes, tri, 3, 20, 4);
    b.AddPolygon(nodes, quad, 4, 21, 5);
    KWIFS noIds;
    Fill(noIds, {{5, 6, 7}});

    ASSERT_TRUE(b.Append(a, 100));
    // The second argument is added to the node numbers taken over, so 2 1 3 arrives as 102 101
    // 103. Polygons already in the set are not shifted.
    EXPECT_EQ(PolygonsOf(b), (Polygons{{0, 1, 2}, {0, 1, 2, 3}, {100, 101, 102}, {102, 101, 103}}));
    EXPECT_EQ(IdsOf(b), (std::vector<int>{20, 21, 10, 11}));
    EXPECT_EQ(FacesOf(b), (std::vector<int>{4, 5, 255, 255})) << "no face from a set without faces";
    EXPECT_EQ(b.GetPolygonType(), 255);

    ASSERT_TRUE(a.Append(noIds, 0));
    // The set without ids contributes -1, which keeps the id array as long as the polygon count.
    EXPECT_EQ(IdsOf(a), (std::vector<int>{10, 11, -1}));
    EXPECT_EQ(a.GetPolygonType(), 3) << "derived from the offsets";

    ASSERT_TRUE(a.Append(a, 1)) << "a set appended to itself";
    // Source and target are the same object, so the loop has to end at the old count of three, and
    // growing the arrays must not invalidate what is still being read.
    EXPECT_EQ(PolygonsOf(a), (Polygons{{0, 1, 2}, {2, 1, 3}, {5, 6, 7}, {1, 2, 3}, {3, 2, 4}, {6, 7, 8}}));

    // A uniform set that already holds polygons gets offsets and sizes for
    // them too.
    KWIFS uniform;
    ASSERT_TRUE(uniform.Allocate(2, 6, false, 0, false, true, false));
    uniform.AddPolygonIndices(nodes, 3, -1);
    uniform.AddPolygonIndices(nodes + 1, 3, -1);
    uniform.SetPolygonType(3);
    KWIFS quads;
    Fill(quads, {{7, 8, 9, 10}});
    // The room allocated was for two triangles only. Append grows the arrays, where the fast
    // appends would refuse.
    ASSERT_TRUE(uniform.Append(quads, 0));
    // The two triangles get the starts 0 and 3 that their code implied, and the quadrilateral
    // follows at 6.
    EXPECT_EQ(Ints(uniform.GetPolygonOffsets()), (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(Bytes(uniform.GetPolygonSizes()), (std::vector<int>{3, 3, 4}));
    EXPECT_EQ(PolygonsOf(uniform), (Polygons{{0, 1, 2}, {1, 2, 3}, {7, 8, 9, 10}}));

    // Empty sets add nothing.
    KWIFS empty;
    const KWIFS before(a);
    ASSERT_TRUE(a.Append(empty, 3));
    EXPECT_EQ(PolygonsOf(a), PolygonsOf(before));
}

TEST(KWIFS, AppendList)
{
    KWIFS a;
    Fill(a, {{0, 1}});
    KWIFS b;
    Fill(b, {{0, 1, 2}}, {9});
    KWIFS target;
    Fill(target, {{4, 5, 6}}, {1});

    // A null entry adds nothing but still uses up its place in the list of node offsets, so b is
    // shifted by 20 and not by 0.
    const KWIFS* list[3] = {&a, nullptr, &b};
    EXPECT_FALSE(target.Append(list, 0, KWIntArray())) << "empty list";
    EXPECT_FALSE(target.Append(list, 3, IntArray({0, 0}))) << "count mismatch";
    EXPECT_EQ(target.GetNumPolygons(), 1);

    ASSERT_TRUE(target.Append(list, 3, IntArray({10, 0, 20})));
    EXPECT_EQ(PolygonsOf(target), (Polygons{{4, 5, 6}, {10, 11}, {20, 21, 22}}));
    EXPECT_EQ(IdsOf(target), (std::vector<int>{1, -1, 9}));
    EXPECT_EQ(target.GetPolygonType(), 255);

    // The target itself in the list appends it as it was.
    const KWIFS* self[2] = {&target, &a};
    ASSERT_TRUE(target.Append(self, 2, IntArray({1, 2})));
    // The three polygons the target had are added once, shifted by 1. The set a then follows,
    // shifted by 2: 0 1 becomes 2 3.
    EXPECT_EQ(PolygonsOf(target),
              (Polygons{{4, 5, 6}, {10, 11}, {20, 21, 22}, {5, 6, 7}, {11, 12}, {21, 22, 23}, {2, 3}}));

    const KWIFS* nothing[2] = {nullptr, nullptr};
    EXPECT_TRUE(target.Append(nothing, 2, IntArray({0, 0})));
    EXPECT_EQ(target.GetNumPolygons(), 7);
}

TEST(KWIFS, CopiesTakeSizesWithOffsetsAndFacesWithIds)
{
    KWIFS full;
    ASSERT_TRUE(full.Allocate(2, 8, true, 3, true, false, false));
    const int nodes[4] = {1, 2, 3, 4};
    const KWubyte local[4] = {0, 1, 2, 3};
    full.AddPolygon(nodes, local, 3, 6, 1);
    full.AddPolygon(nodes, local, 4, 7, 2);
    full.SetPolygonType(255);

    KWIFS copy(full);
    EXPECT_EQ(PolygonsOf(copy), PolygonsOf(full));
    EXPECT_EQ(IdsOf(copy), (std::vector<int>{6, 7}));
    EXPECT_EQ(FacesOf(copy), (std::vector<int>{1, 2}));
    EXPECT_EQ(copy.GetNumElementFlags(), 3);
    EXPECT_EQ(copy.GetPolygonType(), 255);
    // The reference count belongs to the object and is not copied with the data.
    EXPECT_EQ(copy.GetRefCount(), 0);

    // Sizes without offsets, and face numbers without ids, are not copied.
    KWIFS partial(full);
    partial.SetPolygonOffsets(nullptr);
    // Dropping the offsets has set the count to 0, so it is put back to give a set with polygons
    // but no offsets.
    partial.SetNumPolygons(2);
    partial.SetPolygonIdArray(nullptr);
    partial.SetPolygonType(0);
    // The target starts with all arrays filled, which shows that assignment drops those the source
    // does not pass on.
    KWIFS target(full);
    target = partial;
    EXPECT_EQ(target.GetPolygonOffsets(), nullptr);
    EXPECT_EQ(target.GetPolygonSizes(), nullptr);
    EXPECT_EQ(target.GetPolygonIds(), nullptr);
    EXPECT_EQ(target.GetFaceNumbers(), nullptr);
    EXPECT_EQ(target.GetNumElementFlags(), 3);
    EXPECT_EQ(target.GetNumPolygons(), 2);

    // Self-assignment must not free arrays it is about to read.
    target = target;
    EXPECT_EQ(target.GetNumPolygons(), 2);
}

TEST(KWIFS, SetPolygon)
{
    KWIFS ifs;
    Fill(ifs, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}, {1, 2, 3});
    ifs.SetPolygonType(3);
    KWPolygon quad;
    quad.Set(9, 10, 11, 12);
    quad.SetId(20);
    ASSERT_TRUE(ifs.SetPolygon(1, quad));
    EXPECT_EQ(PolygonsOf(ifs), (Polygons{{0, 1, 2}, {9, 10, 11, 12}, {6, 7, 8}}));
    // The new polygon is one node longer, so the start of the one after it moves from 6 to 7. Code
    // 3 no longer holds for all and becomes 255.
    EXPECT_EQ(Ints(ifs.GetPolygonOffsets()), (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(IdsOf(ifs), (std::vector<int>{1, 20, 3}));
    EXPECT_EQ(ifs.GetPolygonType(), 255);
    // Index 3 is one past the end; SetPolygon replaces and does not append.
    EXPECT_FALSE(ifs.SetPolygon(3, quad));
    EXPECT_FALSE(ifs.SetPolygon(-1, quad));

    // A uniform set takes a polygon of another size by keeping offsets.
    KWIFS uniform;
    ASSERT_TRUE(uniform.Allocate(2, 6, false, 0, false, true, false));
    const int nodes[6] = {0, 1, 2, 3, 4, 5};
    uniform.AddPolygonIndices(nodes, 3, -1);
    uniform.AddPolygonIndices(nodes + 3, 3, -1);
    uniform.SetPolygonType(3);
    KWPolygon line;
    line.Set(7, 8);
    // Two nodes instead of three: the second triangle now starts at 2, which index times code
    // cannot express.
    ASSERT_TRUE(uniform.SetPolygon(0, line));
    EXPECT_EQ(PolygonsOf(uniform), (Polygons{{7, 8}, {3, 4, 5}}));
    EXPECT_EQ(uniform.GetPolygonType(), 255);

    // Same size on a uniform set: still uniform.
    KWIFS same;
    ASSERT_TRUE(same.Allocate(2, 6, false, 0, false, true, false));
    same.AddPolygonIndices(nodes, 3, -1);
    same.AddPolygonIndices(nodes + 3, 3, -1);
    same.SetPolygonType(3);
    KWPolygon tri;
    tri.Set(9, 9, 9);
    ASSERT_TRUE(same.SetPolygon(1, tri));
    EXPECT_EQ(same.GetPolygonOffsets(), nullptr);
    // Repeated node numbers are stored as given.
    EXPECT_EQ(PolygonsOf(same), (Polygons{{0, 1, 2}, {9, 9, 9}}));
}

TEST(KWIFS, RemovePolygonsKeepsTheParallelArraysAligned)
{
    KWIFS ifs;
    ASSERT_TRUE(ifs.Allocate(5, 20, true, 0, true, false, false));
    const int nodes[5] = {10, 11, 12, 13, 14};
    const KWubyte local[5] = {0, 1, 2, 3, 4};
    // Polygon i has i + 1 nodes, id 100 + i and face i, so a shift in any one array would show.
    for (int i = 0; i < 5; ++i)
        ifs.AddPolygon(nodes, local, static_cast<KWubyte>(1 + i), 100 + i, static_cast<KWubyte>(i));

    ASSERT_TRUE(ifs.RemovePolygon(1));
    EXPECT_EQ(PolygonsOf(ifs), (Polygons{{10}, {10, 11, 12}, {10, 11, 12, 13}, {10, 11, 12, 13, 14}}));
    EXPECT_EQ(IdsOf(ifs), (std::vector<int>{100, 102, 103, 104}));
    EXPECT_EQ(FacesOf(ifs), (std::vector<int>{0, 2, 3, 4}));
    // The starts were 0, 1, 3, 6, 10. Removing the two nodes of polygon 1 takes out its start and
    // lowers the later ones by 2.
    EXPECT_EQ(Ints(ifs.GetPolygonOffsets()), (std::vector<int>{0, 1, 4, 8}));

    // The arguments are the first polygon and a count. Polygons of 3 and 4 nodes go, and 1 + 5 = 6
    // node numbers remain.
    ASSERT_TRUE(ifs.RemovePolygons(1, 2));
    EXPECT_EQ(PolygonsOf(ifs), (Polygons{{10}, {10, 11, 12, 13, 14}}));
    EXPECT_EQ(IdsOf(ifs), (std::vector<int>{100, 104}));
    EXPECT_EQ(FacesOf(ifs), (std::vector<int>{0, 4}));
    EXPECT_EQ(ifs.GetConnectivityLength(), 6);

    // With two polygons left these are a start past the end, a negative start, a range reaching
    // too far and a negative count.
    for (auto range : {std::pair<int, int>{2, 1}, {-1, 1}, {1, 2}, {0, -1}})
        EXPECT_FALSE(ifs.RemovePolygons(range.first, range.second));
    EXPECT_EQ(ifs.GetNumPolygons(), 2);

    // Uniform: the removed size comes from the code.
    KWIFS uniform;
    ASSERT_TRUE(uniform.Allocate(3, 6, false, 0, false, true, false));
    const int line[6] = {1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 3; ++i)
        uniform.AddPolygonIndices(line + 2 * i, 2, -1);
    uniform.SetPolygonType(2);
    ASSERT_TRUE(uniform.RemovePolygon(0));
    EXPECT_EQ(PolygonsOf(uniform), (Polygons{{3, 4}, {5, 6}}));
}

TEST(KWIFS, DerivedData)
{
    // Offsets from sizes, and from the code of a uniform set.
    KWIFS ifs;
    Fill(ifs, {{1, 2, 3}, {4, 5, 6, 7}, {8}});
    // Spoils the third start, so the right value 3 + 4 = 7 can only come from the sizes.
    ifs.GetPolygonOffsets()->Set(2, 0);
    ASSERT_TRUE(ifs.ComputePolygonOffsets());
    EXPECT_EQ(Ints(ifs.GetPolygonOffsets()), (std::vector<int>{0, 3, 7}));

    KWIFS uniform;
    ASSERT_TRUE(uniform.Allocate(3, 9, false, 0, false, true, false));
    // Only the count is set, with no node numbers appended: the code and the count are enough to
    // derive 0, 3, 6.
    uniform.SetNumPolygons(3);
    uniform.SetPolygonType(3);
    ASSERT_TRUE(uniform.ComputePolygonOffsets());
    EXPECT_EQ(Ints(uniform.GetPolygonOffsets()), (std::vector<int>{0, 3, 6}));

    // The type comes from the offsets only.
    KWIFS quads;
    Fill(quads, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    // A wrong stored size that would make the set mixed if it were read.
    quads.GetPolygonSizes()->Set(0, 9);
    ASSERT_TRUE(quads.ComputePolygonType());
    EXPECT_EQ(quads.GetPolygonType(), 4);
    KWIFS pentagons;
    Fill(pentagons, {{1, 2, 3, 4, 5}});
    ASSERT_TRUE(pentagons.ComputePolygonType());
    // All polygons have the same size here, yet five nodes get no uniform code.
    EXPECT_EQ(pentagons.GetPolygonType(), 255);
    uniform.SetPolygonOffsets(nullptr);
    uniform.SetNumPolygons(3);
    EXPECT_FALSE(uniform.ComputePolygonType());
    // Even when the result is false, the code is replaced: it was 3 and is now 255.
    EXPECT_EQ(uniform.GetPolygonType(), 255);
    KWIFS empty;
    EXPECT_TRUE(empty.ComputePolygonType());
    EXPECT_EQ(empty.GetPolygonType(), 255);

    // Histogram.
    KWIntArray histogram(7, 7);
    KWIFS mixed;
    Fill(mixed, {{1, 2, 3}, {4, 5, 6}, {1, 2, 3, 4}});
    mixed.GetPolygonSizeHistogram(&histogram);
    // Entry n counts the polygons of n nodes. The array is resized to the largest size plus one,
    // here 5 entries with two triangles and one quadrilateral, and its old content is gone.
    EXPECT_EQ(Ints(&histogram), (std::vector<int>{0, 0, 0, 2, 1}));
    empty.GetPolygonSizeHistogram(&histogram);
    EXPECT_EQ(Ints(&histogram), (std::vector<int>{0}));
}

TEST(KWIFS, HashAndMatch)
{
    KWIFS ifs;
    Fill(ifs, {{1, 2, 3}, {3, 1, 2}, {1, 2, 4}, {INT_MAX, INT_MAX, 5}, {-7, 2, 1}, {}, {1, 2, 3, 3}});
    struct Case {
        int polygon;
        int modulus;
        int hash;
    };
    // The hash is the sum of the node numbers modulo the second argument, which makes it
    // independent of their order: 1 + 2 + 3 = 6 and 6 mod 4 = 2, also for the rotated triangle.
    // Modulus 0 gives 0 instead of a division by zero.
    const Case cases[] = {
        {0, 4, 2},
        {1, 4, 2},
        {2, 5, 2},
        // Sums in unsigned 32-bit arithmetic: 2^32 + 3 wraps to 3.
        {3, 1000, 3},
        // -7 + 2 + 1 = -4, i.e. 2^32 - 4.
        {4, 10, static_cast<int>((4294967296ull - 4) % 10)},
        {5, 3, 0},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        const int hash = ifs.GetPolygonHash(c.polygon, c.modulus);
        EXPECT_EQ(hash, c.hash) << c.polygon << " mod " << c.modulus;
        if (c.modulus > 0) {
            EXPECT_TRUE(hash >= 0 && hash < c.modulus);
        }
    }

    EXPECT_TRUE(ifs.PolygonNodesMatch(0, 1));
    EXPECT_TRUE(ifs.PolygonNodesMatch(1, 0));
    EXPECT_FALSE(ifs.PolygonNodesMatch(0, 2));
    // Both contain just the nodes 1, 2 and 3, but the second lists 3 twice.
    EXPECT_FALSE(ifs.PolygonNodesMatch(0, 6)) << "sizes differ";
    EXPECT_TRUE(ifs.PolygonNodesMatch(5, 5)) << "no nodes";
}

TEST(KWIFS, BoundingBoxes)
{
    KWNodes nodes;
    for (int i = 0; i < 5; ++i)
        nodes.AddNode(KWVector(i, -2.0 * i, 0.5 * i));
    KWIFS ifs;
    Fill(ifs, {{0, 1}, {3, 2, 1}});
    // The box starts larger than the nodes, so the result shows that it is computed afresh and not
    // merely grown.
    KWBoundingBox box(-9, -9, -9, 9, 9, 9);
    box.m_dirty = true;
    ASSERT_TRUE(ifs.ComputeBoundingBox(nodes, &box));
    // Nodes 0 to 3 are in use, which gives y from -6 to 0. Node 4 is in no polygon and must not
    // widen the box.
    EXPECT_EQ(box, KWBoundingBox(0, -6, 0, 3, 0, 1.5));
    EXPECT_FALSE(box.m_dirty);

    // Starts as the single point of node 1. Node 3 at (3, -6, 1.5) then stretches it.
    KWBoundingBox grown(1, -2, 0.5, 1, -2, 0.5);
    EXPECT_TRUE(ifs.AddPolygonToBoundingBox(1, nodes, &grown));
    EXPECT_EQ(grown, KWBoundingBox(1, -6, 0.5, 3, -2, 1.5));
    // The result tells whether the box grew, so false does not by itself mean a refusal.
    EXPECT_FALSE(ifs.AddPolygonToBoundingBox(1, nodes, &grown)) << "nothing new";

    // Node numbers outside the node set are refused, the box untouched.
    for (int bad : {5, -1, INT_MAX}) {
        KWIFS broken;
        // Valid numbers are 0 to 4. The bad one comes after valid nodes, so the numbers must be
        // checked before the box is changed.
        Fill(broken, {{0, 1}, {2, bad}});
        KWBoundingBox kept(1, 1, 1, 2, 2, 2);
        EXPECT_FALSE(broken.ComputeBoundingBox(nodes, &kept));
        EXPECT_FALSE(broken.AddPolygonToBoundingBox(1, nodes, &kept));
        EXPECT_EQ(kept, KWBoundingBox(1, 1, 1, 2, 2, 2));
    }
    EXPECT_FALSE(ifs.AddPolygonToBoundingBox(2, nodes, &grown));
}

TEST(KWIFS, ClearKeepsTheCode)
{
    KWIFS ifs;
    ASSERT_TRUE(ifs.Allocate(2, 6, true, 4, true, false, false));
    const int nodes[3] = {1, 2, 3};
    ifs.AddPolygonIndices(nodes, 3, 1);
    ifs.SetPolygonType(3);
    ifs.Clear();
    EXPECT_EQ(ifs.GetNumPolygons(), 0);
    EXPECT_EQ(ifs.GetConnectivityLength(), 0);
    // Clear also gives the memory back; it does not just reset the length.
    EXPECT_EQ(ifs.GetConnectivity().GetCapacity(), 0);
    EXPECT_EQ(ifs.GetPolygonOffsets(), nullptr);
    EXPECT_EQ(ifs.GetPolygonSizes(), nullptr);
    EXPECT_EQ(ifs.GetPolygonIds(), nullptr);
    EXPECT_EQ(ifs.GetFaceNumbers(), nullptr);
    EXPECT_EQ(ifs.GetNumElementFlags(), 0);
    EXPECT_EQ(ifs.GetPolygonType(), 3);
}

// Element faces through the element-type table.

struct FaceCase {
    const char* name;
    int type;
    // -1 selects all primitives, and 255 those that belong to no face.
    int face;
    // True asks for one polygon of corner nodes per face, false for the primitives listed in the
    // table.
    bool corners;
    Polygons polygons; // local node numbers
    std::vector<int> faces;
};

TEST(KWElementTypeAddFacePolygons, AppendsTheFacesOfOneElement)
{
    // The table's own triangles, in table order.
    Polygons hexTriangles;
    // The expected triangles are read from the table itself, so this part checks order and node
    // mapping, not the table's content.
    const KWElementTypeInfo& hexInfo = KWElementTypeTable[KWFEM_HEXAHEDRON];
    for (int i = 0; i < hexInfo.numPrimitives; ++i) {
        const KWElementPrimitive& p = hexInfo.primitives[i];
        hexTriangles.emplace_back(p.nodes, p.nodes + p.numNodes);
    }
    const FaceCase cases[] = {
        {"hexahedron, corner face 2", KWFEM_HEXAHEDRON, 2, true, {{0, 1, 5, 4}}, {2}},
        {"quad, corner polygons of all faces", KWFEM_QUAD, -1, true, {{0, 1, 2}}, {0}},
        {"beam_3, corner polygons", KWFEM_BEAM_3, -1, true, {{0, 2}}, {255}},
        {"beam_3, all primitives", KWFEM_BEAM_3, -1, false, {{0, 1}, {1, 2}}, {255, 255}},
        {"beam_3, the no-face primitives", KWFEM_BEAM_3, 255, false, {{0, 1}, {1, 2}}, {255, 255}},
        {"beam, a face it lacks", KWFEM_BEAM, 0, true, {}, {}},
        {"point", KWFEM_POINT, -1, false, {{0}}, {255}},
        {"quad, face -2 selects nothing", KWFEM_QUAD, -2, false, {}, {}},
        {"unknown", KWFEM_UNKNOWN, -1, false, {}, {}},
        {"polyhedron has no table", KWFEM_POLYHEDRON, -1, true, {}, {}},
    };
    // Shifted by 10 against the local numbers, so a local number stored by mistake would be
    // noticed.
    const int nodes[8] = {10, 11, 12, 13, 14, 15, 16, 17};
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        KWIFS ifs;
        ASSERT_TRUE(ifs.Allocate(12, 40, true, 0, true, false, false));
        // True also when nothing is selected, as for an unknown type or a face the element lacks.
        // The element number 6 becomes the polygon id.
        ASSERT_TRUE(KWElementTypeAddFacePolygons(c.type, nodes, &ifs, 6, c.face, c.corners));
        Polygons expected;
        for (const std::vector<int>& local : c.polygons) {
            expected.emplace_back();
            for (int n : local)
                expected.back().push_back(nodes[n]);
        }
        EXPECT_EQ(PolygonsOf(ifs), expected);
        EXPECT_EQ(FacesOf(ifs), c.faces);
        EXPECT_EQ(IdsOf(ifs), std::vector<int>(c.polygons.size(), 6));
    }

    // Hexahedron, all faces: two triangles per face in face order; the
    // count matches what the table says to allocate.
    int numPolygons = 0;
    int numNodes = 0;
    KWElementTypeFacePolygonCount(KWFEM_HEXAHEDRON, -1, &numPolygons, &numNodes, false);
    KWIFS hex;
    ASSERT_TRUE(hex.Allocate(numPolygons, numNodes, true, 0, true, false, false));
    ASSERT_TRUE(KWElementTypeAddFacePolygons(KWFEM_HEXAHEDRON, nodes, &hex, 3, -1, false));
    ASSERT_EQ(hex.GetNumPolygons(), 12);
    // Length equal to capacity means that the count function asked for exactly the room the append
    // needs, 12 triangles with 36 node numbers.
    EXPECT_EQ(hex.GetConnectivityLength(), hex.GetConnectivity().GetCapacity());
    EXPECT_EQ(FacesOf(hex), (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
    Polygons local;
    for (const std::vector<int>& polygon : PolygonsOf(hex)) {
        local.emplace_back();
        for (int n : polygon)
            local.back().push_back(n - 10);
    }
    EXPECT_EQ(local, hexTriangles);

    // Faces are compared as bytes: 258 is face 2.
    KWIFS byFace;
    ASSERT_TRUE(byFace.Allocate(4, 12, true, 0, true, false, false));
    ASSERT_TRUE(KWElementTypeAddFacePolygons(KWFEM_HEXAHEDRON, nodes, &byFace, 0, 258, false));
    EXPECT_EQ(FacesOf(byFace), (std::vector<int>{2, 2}));
}

TEST(KWElementTypeAddFacePolygons, StopsAtTheFirstRefusedAppend)
{
    AssertRecorder recorder(0);
    const int nodes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    KWIFS ifs;
    // Room for three triangles: both of face 0 and the first of face 1. The fourth append is
    // refused, and the three already stored stay; the call does not undo them.
    ASSERT_TRUE(ifs.Allocate(3, 9, true, 0, true, false, false));
    EXPECT_FALSE(KWElementTypeAddFacePolygons(KWFEM_HEXAHEDRON, nodes, &ifs, 0, -1, false));
    EXPECT_EQ(ifs.GetNumPolygons(), 3);
    EXPECT_EQ(FacesOf(ifs), (std::vector<int>{0, 0, 1}));
    // A type number outside the table is an error and gives false, unlike KWFEM_UNKNOWN, which is
    // in the table and merely adds nothing.
    EXPECT_FALSE(KWElementTypeAddFacePolygons(KWFEM_NUM_ELEMENT_TYPES, nodes, &ifs, 0, -1, false));
    EXPECT_FALSE(KWElementTypeAddFacePolygons(-1, nodes, &ifs, 0, -1, false));
    EXPECT_FALSE(KWElementTypeAddFacePolygons(KWFEM_QUAD, nodes, nullptr, 0, -1, false));
}

} // namespace
} // namespace kwifs_test
