/*
 * Exercises a node set that keeps coordinates, optional ids and optional user ids side by side,
 * together with a change counter and a lazily refreshed bounding box. The sets under test are
 * built on the heap and kept alive by a small reference holder, mostly from a pattern in which
 * coordinates and ids follow from the index, so expected values can be worked out by hand. The
 * tests cover which edits count as changes and which mark the box as stale, how the arrays stay in
 * step, and who owns the buffers. The last test reads the coordinates through a float view.
 */
#include "KWNodes.h"

#include "KWNode.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <vector>

namespace kw_nodes_test {
namespace {

// Nodes (i, 10 i, -i) with ids 100 + i and user ids 200 + i.
KWNodes* MakeNodes(int n, bool ids = true, bool userIds = true)
{
    // Ids are passed to AddNode even when the set was built without the matching array; such a set
    // drops them, so the loop needs no special case.
    KWNodes* nodes = new KWNodes(ids, userIds);
    for (int i = 0; i < n; ++i)
        nodes->AddNode(KWVector(i, 10.0 * i, -i), 100 + i, 200 + i);
    // The set is handed over as a raw pointer, to be wrapped in a Holder. Its change counter
    // already stands at n, one for each AddNode.
    return nodes;
}

// A null array and an empty one both give an empty vector, so tests that care about the difference
// compare the pointer with nullptr themselves.
std::vector<int> Values(const KWIntArray* array)
{
    return array ? std::vector<int>(array->GetDataPtr(), array->GetDataPtr() + array->GetNum()) : std::vector<int>();
}

// Keeps one reference for the length of a scope. Release runs in the destructor, so the set is let
// go even when a failing ASSERT leaves the test early.
struct Holder {
    explicit Holder(KWNodes* n) : nodes(n) { nodes->AddRef(); }
    ~Holder() { nodes->Release(); }
    KWNodes* operator->() const { return nodes; }
    KWNodes& operator*() const { return *nodes; }
    KWNodes* nodes;
};

// Runs each edit on its own set of three nodes with a current box, then checks how far the counter
// moved and whether the box was marked stale. The two are independent: inserting, resizing and
// replacing ids leave both alone, while Interpolate counts once but ends with a current box.
TEST(KWNodes, ChangeCounterAndBoxMarker)
{
    enum Marker { kSet, kCleared };
    struct Case {
        const char* name;
        // std::function rather than a function pointer, because some of the lambdas capture the
        // records.
        std::function<void(KWNodes&)> change;
        int delta;
        Marker marker;
    };
    // Static, so that the lambda can use it without a capture and the buffer outlives the sets
    // that share it.
    static KWVector shared[2] = {{1, 2, 3}, {4, 5, 6}};
    const KWNode records[2] = {KWNode(1, 0, 0, 0, -1), KWNode(2, 1, 1, 1, -1)};
    // Bulk edits count once per node and once for the call: two nodes give 2 + 1 = 3, and none
    // still give 1. SetNode counts twice for a single record.
    const Case cases[] = {
        {"AddNode", [](KWNodes& n) { n.AddNode(KWVector(1, 1, 1)); }, 1, kSet},
        {"AddNodes of 2", [&](KWNodes& n) { n.AddNodes(records, 2); }, 3, kSet},
        {"AddNodes of 0", [&](KWNodes& n) { n.AddNodes(records, 0); }, 1, kSet},
        {"RemoveNode", [](KWNodes& n) { n.RemoveNode(1); }, 1, kSet},
        {"RemoveNodes of 2", [](KWNodes& n) { n.RemoveNodes(0, 2); }, 3, kSet},
        {"RemoveNodes of 0", [](KWNodes& n) { n.RemoveNodes(0, 0); }, 1, kSet},
        {"SetNode", [&](KWNodes& n) { n.SetNode(0, records[1]); }, 2, kSet},
        {"Translate", [](KWNodes& n) { n.Translate(KWVector(1, 0, 0)); }, 1, kSet},
        {"Scale", [](KWNodes& n) { n.Scale(2.0); }, 1, kSet},
        {"Scale per axis", [](KWNodes& n) { n.Scale(1, 2, 3); }, 1, kSet},
        {"SetCoordinates", [](KWNodes& n) { n.SetCoordinates(KWVectorArray()); }, 1, kSet},
        {"SetCoordinateArray", [](KWNodes& n) { n.SetCoordinateArray(new KWVectorArray()); }, 1, kSet},
        {"TakeCoordinates", [](KWNodes& n) { n.TakeCoordinates(new KWVector[2], 2); }, 1, kSet},
        {"SetSharedCoordinates", [](KWNodes& n) { n.SetSharedCoordinates(shared, 2); }, 1, kSet},
        {"InsertNode", [](KWNodes& n) { n.InsertNode(1, KWVector(0.5, 0, 0)); }, 0, kCleared},
        {"InsertNode of a record", [&](KWNodes& n) { n.InsertNode(0, records[0]); }, 0, kCleared},
        {"Resize", [](KWNodes& n) { n.Resize(1); }, 0, kCleared},
        {"SetIds", [](KWNodes& n) { n.SetIds(KWIntArray(5, 6, 7)); }, 0, kCleared},
        {"SetUserIdArray", [](KWNodes& n) { n.SetUserIdArray(nullptr); }, 0, kCleared},
        {"TakeIds",
         [](KWNodes& n) {
             // The set takes over this buffer, so it must come from new[] and is not deleted here.
             n.TakeIds(new int[3]{1, 2, 3}, 3);
         },
         0, kCleared},
        {"GetBoundingBox", [](KWNodes& n) { n.GetBoundingBox(); }, 0, kCleared},
        {"Interpolate", [](KWNodes& n) { n.Interpolate(n, n, true, 0.5); }, 1, kCleared},
    };
    for (const Case& c : cases) {
        Holder nodes(MakeNodes(3));
        // Clears the marker left by the three AddNode calls; without this the kCleared cases could
        // not be told from the kSet ones.
        nodes->ComputeBoundingBox();
        const int before = nodes->GetChangeCounter();
        c.change(*nodes);
        EXPECT_EQ(nodes->GetChangeCounter() - before, c.delta) << c.name;
        // A set left without nodes returns no box, which is accepted as marked. SetCoordinates
        // with an empty array takes this path.
        EXPECT_EQ(nodes->GetBoundingBox() ? nodes->GetBoundingBox()->m_dirty : true, c.marker == kSet) << c.name;
    }

    Holder fresh(new KWNodes());
    EXPECT_EQ(fresh->GetChangeCounter(), 0);
    fresh->AddNode(KWVector(1, 2, 3));
    EXPECT_TRUE(fresh->GetBoundingBox()->m_dirty);
    // Refreshing clears the marker and, as the final count of 2 shows, is not a change itself.
    fresh->UpdateBoundingBox();
    EXPECT_FALSE(fresh->GetBoundingBox()->m_dirty);
    fresh->AddNode(KWVector(0, 0, 0));
    // Deliberately does not enclose the nodes: (0, 0, 0) lies outside it. A box that is set by
    // hand is taken as given and counts as current.
    KWBoundingBox given(1, 1, 1, 2, 2, 2);
    fresh->SetBoundingBox(given);
    EXPECT_FALSE(fresh->GetBoundingBox()->m_dirty);
    EXPECT_EQ(*fresh->GetBoundingBox(), given);
    EXPECT_EQ(fresh->GetChangeCounter(), 2);
}

// GetBoundingBox returns the held box even when it is stale, while UpdateBoundingBox recomputes it
// first. The single node at (10, 10, 10) shows the difference, since the held box still reaches
// back to the origin.
TEST(KWNodes, LazyBoxStartsFromWhatIsHeld)
{
    Holder nodes(new KWNodes());
    KWBoundingBox out(9, 9, 9, 9, 9, 9);
    EXPECT_EQ(nodes->GetBoundingBox(&out), nullptr);
    EXPECT_EQ(nodes->UpdateBoundingBox(&out), nullptr);
    EXPECT_EQ(out, KWBoundingBox(9, 9, 9, 9, 9, 9)) << "an empty set writes nothing";

    nodes->AddNode(KWVector(10, 10, 10));
    // The default box held the origin, and adding grows what is held.
    ASSERT_NE(nodes->GetBoundingBox(&out), nullptr);
    EXPECT_EQ(out, KWBoundingBox(0, 0, 0, 10, 10, 10));
    const KWBoundingBox* held = nodes->UpdateBoundingBox(&out);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(*held, KWBoundingBox(10, 10, 10, 10, 10, 10));
    EXPECT_EQ(out, *held);
    EXPECT_FALSE(out.m_dirty) << "copied out by assignment";

    // Inserting grows the recomputed box without marking it.
    nodes->InsertNode(0, KWVector(-1, 20, 10));
    // The box was the point (10, 10, 10). Adding (-1, 20, 10) lowers the x minimum to -1 and
    // raises the y maximum to 20.
    EXPECT_EQ(*nodes->UpdateBoundingBox(), KWBoundingBox(-1, 10, 10, 10, 20, 10));
}

TEST(KWNodes, InsertAndRemoveKeepTheArraysParallel)
{
    Holder nodes(MakeNodes(5));
    // The arguments are a start index and a count: nodes 1 and 2 go, and the old node 3 moves to
    // index 1 in all three arrays.
    EXPECT_TRUE(nodes->RemoveNodes(1, 2));
    ASSERT_EQ(nodes->GetNumNodes(), 3);
    EXPECT_EQ(nodes->GetCoordinate(1), KWVector(3, 30, -3));
    EXPECT_EQ(Values(nodes->GetIds()), (std::vector<int>{100, 103, 104}));
    EXPECT_EQ(Values(nodes->GetUserIds()), (std::vector<int>{200, 203, 204}));

    EXPECT_TRUE(nodes->InsertNode(1, KWNode(KWVector(7, 7, 7), 107, 207)));
    EXPECT_TRUE(nodes->InsertNode(4, KWVector(8, 8, 8), 108, 208)) << "at the count: appended";
    EXPECT_EQ(Values(nodes->GetIds()), (std::vector<int>{100, 107, 103, 104, 108}));
    EXPECT_EQ(Values(nodes->GetUserIds()), (std::vector<int>{200, 207, 203, 204, 208}));
    EXPECT_EQ(nodes->GetCoordinate(4), KWVector(8, 8, 8));

    EXPECT_TRUE(nodes->RemoveNode(0));
    EXPECT_EQ(Values(nodes->GetIds()), (std::vector<int>{107, 103, 104, 108}));

    // Indices outside the set change nothing.
    EXPECT_FALSE(nodes->InsertNode(9, KWVector()));
    EXPECT_FALSE(nodes->RemoveNode(4));
    // Four nodes are left, so of the ten asked for only index 3 exists, and id 108 goes.
    nodes->RemoveNodes(3, 10);
    EXPECT_EQ(Values(nodes->GetIds()), (std::vector<int>{107, 103, 104})) << "cut at the last node";
    EXPECT_EQ(nodes->GetNumNodes(), 3);
}

TEST(KWNodes, NodeRecords)
{
    Holder nodes(MakeNodes(3));
    KWNode node;
    nodes->GetNode(2, &node);
    EXPECT_EQ(node.m_position, KWVector(2, 20, -2));
    EXPECT_EQ(node.m_id, 102);
    EXPECT_EQ(node.m_userId, 202);

    // Negative ids in the record leave the stored ones.
    nodes->SetNode(2, KWNode(KWVector(5, 5, 5), -1, 999));
    nodes->GetNode(2, &node);
    EXPECT_EQ(node.m_position, KWVector(5, 5, 5));
    EXPECT_EQ(node.m_id, 102);
    EXPECT_EQ(node.m_userId, 999);

    // Without id arrays the 50 and 60 have nowhere to go. The record still holds 102 and 999 from
    // the read above, so this also shows that GetNode overwrites both with -1.
    Holder bare(MakeNodes(2, false, false));
    bare->SetNode(1, KWNode(KWVector(1, 1, 1), 50, 60));
    bare->GetNode(1, &node);
    EXPECT_EQ(node.m_id, -1);
    EXPECT_EQ(node.m_userId, -1);
    EXPECT_TRUE(bare->IsValidIndex(1));
    EXPECT_FALSE(bare->IsValidIndex(2));
    EXPECT_FALSE(bare->IsValidIndex(-1));

    node.Set(KWVector(1, 2, 3), 4, 5);
    node.Translate(KWVector(1, 1, 1));
    EXPECT_EQ(node.m_position, KWVector(2, 3, 4));
    const KWNode plain;
    EXPECT_EQ(plain.m_id, -1);
    EXPECT_EQ(plain.m_userId, -1);
}

TEST(KWNodes, FindNode)
{
    Holder nodes(MakeNodes(4));
    // The ids become 100, 101, 102, 101, which puts a duplicate at index 3.
    nodes->GetIds()->Set(3, 101);
    EXPECT_EQ(nodes->FindNode(101), 1) << "the lower of two equal ids";
    EXPECT_EQ(nodes->FindNode(102), 2);
    EXPECT_EQ(nodes->FindNode(555), -1);
    Holder bare(MakeNodes(4, false));
    EXPECT_EQ(bare->FindNode(101), -1);
    Holder empty(new KWNodes(true));
    EXPECT_EQ(empty->FindNode(0), -1);
}

// All arrays are resized together. After growing, only the old nodes are checked for their values;
// the test makes no claim about what the two new ones hold.
TEST(KWNodes, Resize)
{
    Holder nodes(MakeNodes(3));
    EXPECT_TRUE(nodes->Resize(5));
    EXPECT_EQ(nodes->GetNumNodes(), 5);
    EXPECT_EQ(nodes->GetIds()->GetNum(), 5);
    EXPECT_EQ(nodes->GetCoordinate(2), KWVector(2, 20, -2));
    EXPECT_TRUE(nodes->Resize(2));
    EXPECT_EQ(Values(nodes->GetUserIds()), (std::vector<int>{200, 201}));
    EXPECT_TRUE(nodes->Resize(0));
    EXPECT_EQ(nodes->GetNumNodes(), 0);
    EXPECT_EQ(nodes->GetIds()->GetNum(), 0);
    EXPECT_EQ(nodes->GetUserIds()->GetNum(), 0);
    EXPECT_EQ(nodes->GetCoordinates()->GetCapacity(), 0) << "freed";
}

// The result takes its node count and ids from the first set, and the last argument blends from
// the first (0) to the second (1). The second set may be longer, as b is with four nodes against
// three, but not shorter. Passing false drops the id arrays from the result.
TEST(KWNodes, Interpolate)
{
    Holder a(MakeNodes(3, true, false));
    Holder b(new KWNodes());
    for (int i = 0; i < 4; ++i)
        b->AddNode(KWVector(i + 2.0, 10.0 * i, 4 - i));

    Holder result(MakeNodes(1));
    EXPECT_TRUE(result->Interpolate(*a, *b, true, 0.0));
    ASSERT_EQ(result->GetNumNodes(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(result->GetCoordinate(i), a->GetCoordinate(i));
    EXPECT_EQ(Values(result->GetIds()), (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(result->GetUserIds(), nullptr) << "a keeps no user ids";
    EXPECT_FALSE(result->GetBoundingBox()->m_dirty);
    EXPECT_EQ(*result->GetBoundingBox(), KWBoundingBox(0, 0, -2, 2, 20, 0));

    EXPECT_TRUE(result->Interpolate(*a, *b, false, 0.5));
    // Halfway between (2, 20, -2) in a and (4, 20, 2) in b.
    EXPECT_EQ(result->GetCoordinate(2), KWVector(3, 20, 0));
    EXPECT_EQ(result->GetIds(), nullptr);

    // In place: a is the set itself.
    EXPECT_TRUE(a->Interpolate(*a, *b, true, 1.0));
    // At 1.0 the values are those of b: node 1 there is (3, 10, 3).
    EXPECT_EQ(a->GetCoordinate(1), KWVector(3, 10, 3));
    EXPECT_EQ(Values(a->GetIds()), (std::vector<int>{100, 101, 102}));

    // b shorter than a: nothing would be there to read.
    Holder shortB(MakeNodes(2));
    const int counter = result->GetChangeCounter();
    // The refusal comes before anything is written, so the counter and the three earlier nodes
    // stay as they were.
    EXPECT_FALSE(result->Interpolate(*b, *shortB, true, 0.5));
    EXPECT_EQ(result->GetChangeCounter(), counter);
    EXPECT_EQ(result->GetNumNodes(), 3);

    Holder empty(new KWNodes());
    EXPECT_TRUE(result->Interpolate(*empty, *b, true, 0.5));
    EXPECT_EQ(result->GetNumNodes(), 0);
    EXPECT_EQ(result->GetBoundingBox(), nullptr);
}

// Assignment carries over the counter, the box and its marker, and drops an id array that the
// source lacks, here the user ids the target had before. The reference count is not copied: a new
// copy starts at 0.
TEST(KWNodes, CopiesAreDeep)
{
    Holder source(MakeNodes(3, true, false));
    source->ComputeBoundingBox();
    source->Translate(KWVector(1, 0, 0)); // counter 4, marker set

    Holder target(MakeNodes(1));
    *target = *source;
    EXPECT_EQ(target->GetChangeCounter(), source->GetChangeCounter());
    EXPECT_TRUE(target->GetBoundingBox()->m_dirty);
    EXPECT_EQ(*target->GetBoundingBox(), *source->GetBoundingBox());
    EXPECT_EQ(target->GetUserIds(), nullptr);
    ASSERT_NE(target->GetIds(), source->GetIds());
    EXPECT_EQ(Values(target->GetIds()), Values(source->GetIds()));
    // Writes through the target's own array; the source still has its first node at (1, 0, 0)
    // after the translation.
    target->GetCoordinates()->Set(0, KWVector(9, 9, 9));
    EXPECT_EQ(source->GetCoordinate(0), KWVector(1, 0, 0));

    *target = *target;
    EXPECT_EQ(target->GetCoordinate(0), KWVector(9, 9, 9));

    // Lives on the stack and ends with the scope, so it is never wrapped in a Holder.
    const KWNodes copy(*source);
    EXPECT_EQ(copy.GetRefCount(), 0);
    EXPECT_EQ(copy.GetNumNodes(), 3);
    EXPECT_EQ(copy.GetChangeCounter(), source->GetChangeCounter());
}

TEST(KWNodes, BuffersAdoptedOrShared)
{
    // Adopted buffers are freed with the set (the sanitizer checks the pairing).
    Holder adopted(new KWNodes(new KWVector[2]{{1, 2, 3}, {4, 5, 6}}, 2, new int[2]{7, 8}, nullptr));
    EXPECT_EQ(adopted->GetNumNodes(), 2);
    EXPECT_EQ(adopted->FindNode(8), 1);
    EXPECT_EQ(adopted->GetUserIds(), nullptr);
    adopted->TakeUserIds(new int[2]{1, 2}, 2);
    EXPECT_EQ(Values(adopted->GetUserIds()), (std::vector<int>{1, 2}));

    // Shared buffers stay the caller's, also when the set grows past them.
    KWVector coordinates[2] = {{1, 1, 1}, {2, 2, 2}};
    int ids[2] = {5, 6};
    {
        // The inner scope destroys the set first, so the checks after it show that the caller's
        // buffers survive.
        Holder shared(new KWNodes());
        shared->SetSharedCoordinates(coordinates, 2);
        shared->SetSharedIds(ids, 2);
        EXPECT_EQ(shared->FindNode(6), 1);
        shared->Translate(KWVector(1, 0, 0));
        shared->AddNode(KWVector(3, 3, 3), 7);
        EXPECT_EQ(shared->GetNumNodes(), 3);
        // Translation gives (2, 1, 1) and (3, 2, 2); with the added (3, 3, 3) the box runs from
        // (2, 1, 1) to (3, 3, 3).
        EXPECT_EQ(*shared->UpdateBoundingBox(), KWBoundingBox(2, 1, 1, 3, 3, 3));
    }
    EXPECT_EQ(coordinates[0], KWVector(2, 1, 1)) << "the shared buffer was moved in place";
    EXPECT_EQ(ids[1], 6);

    Holder arrays(new KWNodes(new KWVectorArray(), new KWIntArray(), nullptr));
    // The user id 4 is dropped, because AddNode does not create an array the set was built
    // without.
    arrays->AddNode(KWVector(1, 1, 1), 3, 4);
    EXPECT_EQ(arrays->FindNode(3), 0);
    EXPECT_EQ(arrays->GetUserIds(), nullptr);
    Holder none(new KWNodes(static_cast<KWVectorArray*>(nullptr), nullptr, nullptr));
    EXPECT_EQ(none->GetNumNodes(), 0);
}

TEST(KWNodes, TranslateAndScaleMoveUndefinedCoordinatesToo)
{
    Holder nodes(new KWNodes());
    nodes->AddNode(KWVector(1, 2, 3));
    nodes->AddNode(KW_VECTOR_UNDEFINED);
    // Halving comes first so that doubling x afterwards returns exactly to DBL_MAX instead of
    // overflowing; powers of two lose no digits here.
    nodes->Scale(0.5);
    EXPECT_EQ(nodes->GetCoordinate(0), KWVector(0.5, 1, 1.5));
    EXPECT_EQ(nodes->GetCoordinate(1).x, DBL_MAX * 0.5);
    nodes->Scale(2.0, 3.0, 4.0);
    EXPECT_EQ(nodes->GetCoordinate(0), KWVector(1, 3, 6));
    EXPECT_EQ(nodes->GetCoordinate(1).x, DBL_MAX);
    nodes->Translate(KWVector(-1, 0, 0));
    EXPECT_EQ(nodes->GetCoordinate(0), KWVector(0, 3, 6));
}

TEST(KWNodesValueArray, ShowsCoordinatesAsFloats)
{
    Holder nodes(new KWNodes());
    nodes->AddNode(KWVector(0.1, 2, 7));
    nodes->AddNode(KWVector(-3, 4.5, 6));
    // Declared after the holder, so the view is destroyed before the set it reads from.
    const KWNodesValueArray view(nodes.nodes);
    const wvk::ValueArray<wvk::Vec3f>& values = view;
    EXPECT_EQ(values.size(), 2u);
    const wvk::Vec3f first = values.val(0);
    // Exact comparison works because 0.1 narrowed to float is the same value as the literal 0.1f.
    EXPECT_EQ(first.x(), 0.1f);
    EXPECT_EQ(first.y(), 2.0f);
    EXPECT_EQ(values.val(1).z(), 6.0f);
}

} // namespace
} // namespace kw_nodes_test
