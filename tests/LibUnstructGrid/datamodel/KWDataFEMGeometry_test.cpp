/*
 * Checks how a geometry holds parts in numbered slots, from adding and replacing them to summing
 * and searching their data, and that an id pair resets to unset values. Each test hangs node sets,
 * elements or surfaces on parts, puts the parts into a geometry and compares return values, owner
 * pointers and reference counts. Held accounts for one reference per object, so a part counts 2
 * while a geometry has it and 1 after release. Several tests also add a null part, because code
 * that walks the slots has to cope with empty ones.
 */
#include "KWODataFEMGeometry.h"

#include "KWBoundingBox.h"
#include "KWIFS.h"
#include "KWMatrix4.h"
#include "KWNodes.h"

#include "AssertRecorder.h"
#include "KWDataFEMPartTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kw_data_fem_geometry_test {
namespace {

using namespace femparttest;

// Wrap the result in a Held at once, as the callers do; the count checks rely on that being the
// test's only reference.
KWDataFEMPart* MakePart(int id)
{
    KWDataFEMPart* part = new KWDataFEMPart();
    part->SetID(id);
    return part;
}

// Parts a and c share id 1, so adding c must fail with -1 and leave its owner and count untouched.
// The parts are declared outside the inner block so that they can still be inspected after the
// geometry is gone.
TEST(KWDataFEMGeometry, AddPartKeepsIdsUniqueAndOwnsItsParts)
{
    Held<KWDataFEMPart> a(MakePart(1));
    Held<KWDataFEMPart> b(MakePart(2));
    Held<KWDataFEMPart> c(MakePart(1));
    {
        Held<KWDataFEMGeometry> geometry(new KWDataFEMGeometry());
        EXPECT_EQ(geometry->GetID(), -1);
        geometry->SetID(7);
        EXPECT_EQ(geometry->AddPart(a.get()), 0);
        EXPECT_EQ(geometry->AddPart(b.get()), 1);
        EXPECT_EQ(geometry->AddPart(c.get()), -1);
        EXPECT_EQ(geometry->GetNumParts(), 2);
        EXPECT_EQ(a->GetOwnerGeometry(), geometry.get());
        EXPECT_EQ(b->GetOwnerGeometry(), geometry.get());
        EXPECT_EQ(c->GetOwnerGeometry(), nullptr);
        EXPECT_EQ(a->GetRefCount(), 2);
        EXPECT_EQ(c->GetRefCount(), 1);

        // The full id joins the geometry's id 7 with the part's own id 2.
        EXPECT_EQ(b->GetPartID(), KWFEMPartID(7, 2));
        EXPECT_EQ(b->GetIndexInGeometry(), 1);
        EXPECT_EQ(geometry->GetPartById(2), b.get());
        EXPECT_EQ(geometry->GetPartIndexById(2), 1);
        EXPECT_EQ(geometry->GetPartById(3), nullptr);
        EXPECT_EQ(geometry->GetPartIndexById(3), -1);
        EXPECT_EQ(geometry->GetPart(2), nullptr);

        // A null part adds an empty slot.
        EXPECT_EQ(geometry->AddPart(nullptr), 2);
        // Index 2 gave null above too, when it was out of range, so a null from GetPart does not
        // tell an empty slot from a missing one; GetNumParts does.
        EXPECT_EQ(geometry->GetPart(2), nullptr);
    }
    // The geometry's end clears the owners and releases the parts.
    EXPECT_EQ(a->GetOwnerGeometry(), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
}

// A failed check is reported but does not stop the operation: the part with id -1 still gets slot
// 0. The expected strings are the text of the checked expressions, so rewording a check means
// changing them here.
TEST(KWDataFEMGeometry, FailedChecksAreReported)
{
    AssertRecorder asserts(0);
    Held<KWDataFEMGeometry> first(new KWDataFEMGeometry());
    Held<KWDataFEMPart> unnamed(MakePart(-1));
    EXPECT_EQ(first->AddPart(unnamed.get()), 0);
    EXPECT_EQ(asserts.take(), (std::vector<std::string>{"pPart->GetID() >= 0"}));

    Held<KWDataFEMPart> owned(MakePart(4));
    first->AddPart(owned.get());
    // Empties the recorder so that the next comparison sees only what SetPart reports.
    asserts.take();
    {
        Held<KWDataFEMGeometry> second(new KWDataFEMGeometry());
        second->SetNumParts(1);
        EXPECT_TRUE(second->SetPart(0, owned.get()));
        EXPECT_EQ(asserts.take(), (std::vector<std::string>{"pPart->GetOwnerGeometry() == NULL"}));
        // The second geometry took the part over; the first one finds that
        // out when it goes.
        EXPECT_EQ(owned->GetOwnerGeometry(), second.get());
    }
    // The part's owner is no longer this geometry, yet emptying the slots reports nothing.
    // Destroying a geometry that still holds such a part does report it, as the stolen part below
    // shows.
    first->SetNumParts(0);
    EXPECT_TRUE(asserts.take().empty());

    Held<KWDataFEMPart> stolen(MakePart(5));
    {
        Held<KWDataFEMGeometry> geometry(new KWDataFEMGeometry());
        geometry->AddPart(stolen.get());
        // Clears the owner while the slot still holds the part, so the mismatch surfaces when the
        // block ends. The reference is dropped all the same.
        stolen->SetOwnerGeometry(nullptr);
    }
    EXPECT_EQ(asserts.take(), (std::vector<std::string>{"pPart->GetOwnerGeometry() == this"}));
    EXPECT_EQ(stolen->GetRefCount(), 1);
}

TEST(KWDataFEMGeometry, SlotsShrinkGrowAndMove)
{
    Held<KWDataFEMPart> p0(MakePart(10));
    Held<KWDataFEMPart> p1(MakePart(11));
    Held<KWDataFEMPart> p2(MakePart(12));
    Held<KWDataFEMGeometry> geometry(new KWDataFEMGeometry());
    geometry->AddPart(p0.get());
    geometry->AddPart(p1.get());
    geometry->AddPart(p2.get());

    // Cutting to one slot lets go of p1 and p2 but leaves p0 held.
    EXPECT_TRUE(geometry->SetNumParts(1));
    EXPECT_EQ(geometry->GetNumParts(), 1);
    EXPECT_EQ(p1->GetOwnerGeometry(), nullptr);
    EXPECT_EQ(p2->GetRefCount(), 1);
    EXPECT_EQ(p0->GetRefCount(), 2);

    EXPECT_TRUE(geometry->SetNumParts(4));
    EXPECT_EQ(geometry->GetNumParts(), 4);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(geometry->GetPart(i), nullptr);
    EXPECT_TRUE(geometry->SetPart(2, p2.get()));
    EXPECT_TRUE(geometry->SetPart(1, p1.get()));
    // With four slots the valid indices are 0 to 3, so 4 is refused.
    EXPECT_FALSE(geometry->SetPart(4, p1.get()));
    EXPECT_FALSE(geometry->SetNumParts(-1));

    // Replacing a slot releases the old part.
    Held<KWDataFEMPart> p3(MakePart(13));
    EXPECT_TRUE(geometry->SetPart(1, p3.get()));
    EXPECT_EQ(p1->GetOwnerGeometry(), nullptr);
    EXPECT_EQ(p1->GetRefCount(), 1);

    // Removing fails for an empty slot as well as for an index out of range, and the count stays
    // at 4.
    EXPECT_FALSE(geometry->RemovePart(3));
    EXPECT_FALSE(geometry->RemovePart(9));
    // The later slots move down by one: p0, p3, p2, null becomes p3, p2, null, and p2 now reports
    // index 1.
    EXPECT_TRUE(geometry->RemovePart(0));
    EXPECT_EQ(geometry->GetNumParts(), 3);
    EXPECT_EQ(geometry->GetPart(0), p3.get());
    EXPECT_EQ(geometry->GetPart(1), p2.get());
    EXPECT_EQ(p0->GetOwnerGeometry(), nullptr);
    EXPECT_EQ(p0->GetRefCount(), 1);
    EXPECT_EQ(p2->GetIndexInGeometry(), 1);

    EXPECT_TRUE(geometry->SetPart(1, nullptr));
    EXPECT_EQ(p2->GetRefCount(), 1);
    // Zero slots also gives up the buffer, whereas a cut to a smaller nonzero count keeps it.
    EXPECT_TRUE(geometry->SetNumParts(0));
    EXPECT_EQ(geometry->GetNumParts(), 0);
    EXPECT_EQ(geometry->GetPartCapacity(), 0);
    EXPECT_EQ(p3->GetRefCount(), 1);
}

TEST(KWDataFEMGeometry, SlotGrowthStepIsAnEighthWithinFourAnd1024)
{
    Held<KWDataFEMGeometry> geometry(new KWDataFEMGeometry());
    // The rows run in order on one geometry, so each capacity depends on the row before. When the
    // count no longer fits, the capacity becomes the larger of the count and the old capacity plus
    // its step: 100 + 12 = 112 for 101 slots, but 100 rather than 9 + 4 for 100 slots.
    const struct {
        int count;
        int capacity;
    } steps[] = {
        {1, 1}, // the first buffer is exact
        {2, 5}, // + 4
        {5, 5}, // fits
        {6, 9}, // + 4
        {100, 100}, // n beyond capacity + step
        {101, 112}, // + 100 / 8
        {90, 112}, // cutting keeps the buffer
        {10000, 10000}, //
        {10001, 11024}, // + 1024, not 1250
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.count);
        geometry->SetNumParts(s.count);
        EXPECT_EQ(geometry->GetNumParts(), s.count);
        EXPECT_EQ(geometry->GetPartCapacity(), s.capacity);
    }
}

TEST(KWDataFEMGeometry, BoundingBoxOfTransformedParts)
{
    Held<KWDataFEMGeometry> geometry(new KWDataFEMGeometry());
    // Starts with nonzero values to show that a failed call still resets the box.
    KWBoundingBox box(1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(geometry->GetBoundingBox(&box));
    KWBoundingBox reset;
    reset.Reset();
    EXPECT_EQ(box, reset);

    // A part without nodes, then one with an empty node set: still nothing.
    Held<KWDataFEMPart> empty(MakePart(1));
    geometry->AddPart(empty.get());
    Held<KWNodes> noNodes(new KWNodes());
    empty->SetNodes(noNodes.get());
    EXPECT_FALSE(geometry->GetBoundingBox(&box));

    Held<KWDataFEMPart> moved(MakePart(2));
    Held<KWNodes> cube(MakeNodes(UnitCubePoints()));
    moved->SetNodes(cube.get());
    KWMatrix4 translation;
    translation.SetIdentity();
    // The translation sits in row 3 of the matrix, so the unit cube lands at x = 10 to 11.
    translation[3][0] = 10.0;
    moved->SetTransformation(translation);
    geometry->AddPart(moved.get());
    ASSERT_TRUE(geometry->GetBoundingBox(&box));
    EXPECT_EQ(box, KWBoundingBox(10, 0, 0, 11, 1, 1));

    // A fresh node set whose held box was never computed still counts with
    // its own coordinates only (not the origin).
    Held<KWDataFEMPart> far(MakePart(3));
    Held<KWNodes> farNodes(MakeNodes(UnitCubePoints(KWVector(5, 5, 5))));
    far->SetNodes(farNodes.get());
    geometry->AddPart(far.get());
    ASSERT_TRUE(geometry->GetBoundingBox(&box));
    // Union of both cubes: x spans 5 to 11, while y and z run from 0 of the moved cube to 6 of the
    // far one.
    EXPECT_EQ(box, KWBoundingBox(5, 0, 0, 11, 6, 6));
}

TEST(KWDataFEMGeometry, MovingNodesRaisesCounters)
{
    Held<KWDataFEMGeometry> geometry(new KWDataFEMGeometry());
    Held<KWDataFEMPart> withNodes(MakePart(1));
    Held<KWDataFEMPart> without(MakePart(2));
    Held<KWNodes> nodes(MakeNodes({{1, 2, 3}}));
    withNodes->SetNodes(nodes.get());
    geometry->AddPart(withNodes.get());
    geometry->AddPart(without.get());
    geometry->AddPart(nullptr);
    // The part already has its nodes here, so later checks count from this value instead of
    // assuming zero.
    const int start = withNodes->GetNodesChangeCounter();

    geometry->TranslateNodes(1, 1, 1);
    EXPECT_EQ(nodes->GetCoordinate(0), KWVector(2, 3, 4));
    EXPECT_EQ(withNodes->GetNodesChangeCounter(), start + 1);
    // Translating skips the counter of a part without nodes, while each of the two scaling calls
    // below raises it.
    EXPECT_EQ(without->GetNodesChangeCounter(), 0);

    geometry->ScaleNodes(2);
    EXPECT_EQ(nodes->GetCoordinate(0), KWVector(4, 6, 8));
    EXPECT_EQ(withNodes->GetNodesChangeCounter(), start + 2);
    EXPECT_EQ(without->GetNodesChangeCounter(), 1);

    geometry->ScaleNodesPerAxis(1, 0.5, -1);
    EXPECT_EQ(nodes->GetCoordinate(0), KWVector(4, 3, -8));
    EXPECT_EQ(without->GetNodesChangeCounter(), 2);

    KWBoundingBox box;
    ASSERT_TRUE(geometry->GetBoundingBox(&box));
    // A single node gives a box whose minimum equals its maximum, and it must reflect all three
    // moves.
    EXPECT_EQ(box, KWBoundingBox(4, 3, -8, 4, 3, -8));
}

TEST(KWDataFEMGeometry, TotalsAndSearchesAcrossParts)
{
    Held<KWDataFEMGeometry> geometry(new KWDataFEMGeometry());
    Held<KWDataFEMPart> a(MakePart(1));
    Held<KWDataFEMPart> b(MakePart(2));
    Held<KWDataFEMPart> bare(MakePart(3));
    // Part a: elements without ids; part b: elements with ids.
    Held<KWNodes> nodesA(MakeNodes(UnitCubePoints(), {1, 2, 3, 4, 5, 6, 7, 8}));
    Held<KWNodes> nodesB(MakeNodes({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {8, 9, 10}));
    Held<KWDataFEMElements> hexa(MakeElements({{KWFEM_HEXAHEDRON, {0, 1, 2, 3, 4, 5, 6, 7}, -1}}));
    Held<KWDataFEMElements> tris(MakeElements({{KWFEM_TRIANGLE, {0, 1, 2}, 50}, {KWFEM_BEAM, {0, 1}, 51}}));
    Held<KWIFS> surface(new KWIFS());
    const int quad[4] = {0, 1, 2, 3};
    surface->AppendPolygon(quad, 4, -1);
    surface->AppendPolygon(quad, 3, -1);
    a->SetNodes(nodesA.get());
    a->SetElements(hexa.get());
    a->SetSurface(surface.get());
    b->SetNodes(nodesB.get());
    b->SetElements(tris.get());
    // Slot order matters for the searches below: bare is 0, a is 1, the empty slot is 2 and b is
    // 3.
    geometry->AddPart(bare.get());
    geometry->AddPart(a.get());
    geometry->AddPart(nullptr);
    geometry->AddPart(b.get());

    // Nodes are 8 + 3, elements 1 + 2, connectivity 8 + 3 + 2, and surface connectivity 4 + 3.
    // Node id 8 counts twice, since totals do not merge shared ids.
    EXPECT_EQ(geometry->GetTotalNumNodes(), 11);
    EXPECT_EQ(geometry->GetTotalNumElements(), 3);
    EXPECT_EQ(geometry->GetTotalNumConnectivity(), 13);
    EXPECT_EQ(geometry->GetTotalNumSurfacePolygons(), 2);
    EXPECT_EQ(geometry->GetTotalNumSurfaceConnectivity(), 7);

    int index = -7;
    int slot = -7;
    // Node id 8 is in both parts: the first slot wins.
    EXPECT_TRUE(geometry->FindNodeById(8, &index, &slot));
    EXPECT_EQ(index, 7);
    EXPECT_EQ(slot, 1);
    // Either output may be null when the caller does not need it. The index counts within the part
    // found, not across the geometry.
    EXPECT_TRUE(geometry->FindNodeById(10, &index, nullptr));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(geometry->FindNodeById(11, &index, &slot));

    EXPECT_TRUE(geometry->FindElementById(51, &index, &slot));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(slot, 3);
    EXPECT_TRUE(geometry->FindElementById(50, nullptr, nullptr));
    // The hexahedron carries id -1, so its index 0 must not be mistaken for an id.
    EXPECT_FALSE(geometry->FindElementById(0, &index, &slot));
}

TEST(KWDualIdPair, ResetsToMinusOne)
{
    KWDualIdPair pair;
    const auto allUnset = [](const KWDualIdPair& p) {
        return p.m_first == KWIdPair(-1, -1) && p.m_second == KWIdPair(-1, -1) && p.m_value == -1;
    };
    EXPECT_TRUE(allUnset(pair));
    // Gives all three fields other values first, so that Reset has something to undo.
    pair.Set(KWIdPair(1, 2), KWIdPair(3, 4), 5);
    EXPECT_EQ(pair.m_second, KWIdPair(3, 4));
    EXPECT_EQ(pair.m_value, 5);
    pair.Reset();
    EXPECT_TRUE(allUnset(pair));
}

} // namespace
} // namespace kw_data_fem_geometry_test
