#include "KWPartitioner.h"

#include "KWBoundingBox.h"
#include "KWElementType.h"
#include "KWMatrix4.h"
#include "KWODataFEMGeometry.h"
#include "KWVectorArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kw_partitioner_test {
namespace {

KWPartitionerPlane Plane(const KWPlane& p, int mask, bool mandatory = false, int id = -1)
{
    KWPartitionerPlane plane;
    plane.SetPlane(p);
    plane.SetAcceptMask(static_cast<KWubyte>(mask));
    plane.SetMandatory(mandatory);
    plane.SetId(id);
    return plane;
}

KWVectorArray Points(const std::vector<KWVector>& points)
{
    KWVectorArray array;
    for (const KWVector& p : points)
        array.Add(p);
    return array;
}

// The slab 0 < z < 1 as two planes with the given mask.
KWPartitionerPlanes Slab(int mask, double low = 0.0, double high = 1.0)
{
    KWPartitionerPlanes slab;
    slab.AddPlane(Plane(KWPlane(0, 0, 1, -low), mask));
    slab.AddPlane(Plane(KWPlane(0, 0, -1, high), mask));
    return slab;
}

const KWPlane kZ0(0, 0, 1, 0);
const KWPlane kX0(1, 0, 0, 0);

TEST(KWPartitionerPlane, DefaultsAndClasses)
{
    const KWPartitionerPlane plane;
    EXPECT_EQ(plane.GetId(), -1);
    EXPECT_EQ(plane.GetPlane().c, 1.0);
    EXPECT_EQ(plane.GetAcceptMask(), 0);
    EXPECT_FALSE(plane.IsMandatory());

    const KWPartitionerPlane z = Plane(kZ0, 0);
    EXPECT_EQ(z.ClassifyPoint(KWVector(0, 0, 1)), 1);
    EXPECT_EQ(z.ClassifyPoint(KWVector(0, 0, 1e-61)), 2);
    EXPECT_EQ(z.ClassifyPoint(KWVector(0, 0, -1)), 4);
    const KWVectorArray both = Points({{0, 0, 1}, {0, 0, -1}});
    const KWVectorArray above = Points({{0, 0, 1}, {5, 5, 2}});
    const KWVectorArray touching = Points({{0, 0, 1}, {1, 1, 0}});
    EXPECT_EQ(z.ClassifyPoints(both.GetDataPtr(), 2), 2);
    EXPECT_EQ(z.ClassifyPoints(above.GetDataPtr(), 2), 1);
    EXPECT_EQ(z.ClassifyPoints(touching.GetDataPtr(), 2), 2);
    EXPECT_EQ(z.ClassifyPoints(nullptr, 0), 4);

    EXPECT_TRUE(Plane(kZ0, 4).IsPointSetAccepted(KWVectorArray()));
    EXPECT_FALSE(Plane(kZ0, 3).IsPointSetAccepted(KWVectorArray()));
    const int indices[] = {0, 1};
    EXPECT_FALSE(Plane(kZ0, 7).IsPolygonAccepted(above, indices, 0));
    EXPECT_TRUE(Plane(kZ0, 1).IsPolygonAccepted(above, indices, 2));
    const int outside[] = {0, 2};
    EXPECT_FALSE(Plane(kZ0, 7).IsPolygonAccepted(above, outside, 2));
}

TEST(KWPartitionerPlanes, RequiredCountAndMandatoryPlanes)
{
    struct Case {
        const char* what;
        std::vector<KWPartitionerPlane> planes;
        int required;
        KWVector point;
        bool accepted;
    };
    const KWVector p(0, 0, 1); // positive for z = 0, negative for x = 0 flipped
    const KWPlane negX(-1, 0, 0, 0.5); // value at p: 0.5, positive
    const KWPlane posX(1, 0, 0, 0.5);
    const Case cases[] = {
        {"mask 1 accepts the positive side", {Plane(kZ0, 1)}, -1, {0, 0, 1}, true},
        {"on the plane is class 2", {Plane(kZ0, 1)}, -1, {0, 0, 0}, false},
        {"mask 3 takes class 2", {Plane(kZ0, 3)}, -1, {0, 0, 0}, true},
        {"mask 4", {Plane(kZ0, 4)}, -1, {0, 0, -1}, true},
        {"no planes accept nothing", {}, -1, p, false},
        {"no planes, required 0", {}, 0, p, false},
        {"all required, one fails", {Plane(kZ0, 1), Plane(kZ0, 4)}, -1, p, false},
        {"one of two, the second accepts", {Plane(kZ0, 4), Plane(negX, 1)}, 1, p, true},
        {"a mandatory first plane rejects at once", {Plane(kZ0, 4, true), Plane(negX, 1)}, 1, p, false},
        {"the count is reached before the mandatory plane", {Plane(kZ0, 1), Plane(kZ0, 4, true)}, 1, p, true},
        {"required 2 of 3", {Plane(kZ0, 1), Plane(kZ0, 4), Plane(posX, 1)}, 2, p, true},
        {"required 0 stops after the first plane", {Plane(kZ0, 4), Plane(kZ0, 4, true)}, 0, p, true},
    };
    for (const Case& c : cases) {
        KWPartitionerPlanes planes;
        for (const KWPartitionerPlane& plane : c.planes)
            planes.AddPlane(plane);
        planes.SetRequiredCount(c.required);
        EXPECT_EQ(planes.IsPointAccepted(c.point), c.accepted) << c.what;
        // A point set of that one point follows the same rules.
        EXPECT_EQ(planes.IsPointSetAccepted(Points({c.point})), c.accepted) << c.what;
    }
}

TEST(KWPartitionerPlanes, EmptyPointListsAndPolygons)
{
    KWPartitionerPlanes planes;
    planes.AddPlane(Plane(kZ0, 4));
    const KWVectorArray coordinates = Points({{0, 0, -1}, {1, 0, -1}, {1, 1, -1}});
    const int triangle[] = {0, 1, 2};

    // An empty point set is class 4 everywhere ...
    EXPECT_TRUE(planes.IsPointSetAccepted(KWVectorArray()));
    // ... while a polygon of no corners counts no plane ...
    EXPECT_FALSE(planes.IsPolygonAccepted(coordinates, triangle, 0));
    planes.SetRequiredCount(0);
    EXPECT_TRUE(planes.IsPolygonAccepted(coordinates, triangle, 0));
    // ... and an outline of no corners is never accepted.
    EXPECT_FALSE(planes.IsPolygonOutlineAccepted(coordinates, triangle, 0));
    planes.SetRequiredCount(-1);
    planes.GetPlane(0).SetMandatory(true);
    EXPECT_FALSE(planes.IsPolygonAccepted(coordinates, triangle, 0));

    EXPECT_TRUE(planes.IsPolygonAccepted(coordinates, triangle, 3));
    EXPECT_TRUE(planes.IsPolygonOutlineAccepted(coordinates, triangle, 3));
    // Corner indices outside the coordinates are refused.
    const int bad[] = {0, 1, 3};
    EXPECT_FALSE(planes.IsPolygonAccepted(coordinates, bad, 3));
    EXPECT_FALSE(planes.IsPolygonOutlineAccepted(coordinates, bad, 3));
    const int negative[] = {0, -1, 2};
    EXPECT_FALSE(planes.IsPolygonAccepted(coordinates, negative, 3));
    EXPECT_FALSE(planes.IsPolygonAccepted(coordinates, nullptr, 3));
}

TEST(KWPartitionerPlanes, SegmentsCrossingTheRegion)
{
    struct Case {
        const char* what;
        KWVector p;
        KWVector q;
        bool accepted;
    };
    const Case cases[] = {
        {"both ends inside", {0, 0, 0.2}, {1, 1, 0.8}, true},
        {"through the slab", {0, 0, -1}, {0, 0, 2}, true},
        {"entering it", {0, 0, -1}, {0, 0, 0.5}, true},
        {"below it", {0, 0, -1}, {0, 0, -0.5}, false},
        {"crossing z = 0 beyond z = 1 is not enough", {0, 0, 3}, {0, 0, 1.5}, false},
        {"parallel below", {0, 0, -1}, {5, 0, -1}, false},
        {"a point below", {0, 0, -1}, {0, 0, -1}, false},
    };
    const KWPartitionerPlanes slab = Slab(1);
    for (const Case& c : cases) {
        EXPECT_EQ(slab.IsSegmentAccepted(c.p, c.q), c.accepted) << c.what;
        EXPECT_EQ(slab.IsSegmentAccepted(c.q, c.p), c.accepted) << c.what << " reversed";
    }

    // A segment lying in a plane has no crossing with it: one plane z = 0
    // of mask 1 does not take a segment along z = 0.
    KWPartitionerPlanes floor;
    floor.AddPlane(Plane(kZ0, 1));
    EXPECT_FALSE(floor.IsSegmentAccepted(KWVector(0, 0, 0), KWVector(1, 0, 0)));
    EXPECT_FALSE(floor.IsSegmentAccepted(KWVector(0, 0, 0), KWVector(0, 0, 0)));
    EXPECT_TRUE(floor.IsSegmentAccepted(KWVector(0, 0, 0), KWVector(1, 0, 1)));

    // A mandatory plane that refuses the crossing point discards it.
    KWPartitionerPlanes guarded = Slab(1);
    guarded.AddPlane(Plane(kX0, 1, true));
    EXPECT_FALSE(guarded.IsSegmentAccepted(KWVector(-1, 0, -1), KWVector(-1, 0, 2)));
    EXPECT_TRUE(guarded.IsSegmentAccepted(KWVector(1, 0, -1), KWVector(1, 0, 2)));
}

TEST(KWPartitionerPlanes, OutlinesNeedAnAcceptedEdge)
{
    // The quadrant x > 0, z > 0, the crossing bit included. The segment from
    // (1, 0, -2) to (-2, 0, 1) straddles both planes but passes outside the
    // quadrant.
    KWPartitionerPlanes quadrant;
    quadrant.AddPlane(Plane(kX0, 3));
    quadrant.AddPlane(Plane(kZ0, 3));
    const KWVectorArray coordinates = Points({{1, 0, -2}, {-2, 0, 1}, {1, 0, 1}});
    const int outside[] = {0, 1};
    EXPECT_TRUE(quadrant.IsPolygonAccepted(coordinates, outside, 2));
    EXPECT_FALSE(quadrant.IsPolygonOutlineAccepted(coordinates, outside, 2));
    EXPECT_FALSE(quadrant.IsSegmentAccepted(coordinates[0], coordinates[1]));
    // A third corner inside gives edges that reach it.
    const int triangle[] = {0, 1, 2};
    EXPECT_TRUE(quadrant.IsPolygonOutlineAccepted(coordinates, triangle, 3));
    // The closing edge counts: only the edge from the last corner back to
    // the first enters the quadrant.
    const KWVectorArray closing = Points({{3, 0, -1}, {-1, 0, -1}, {-1, 0, 3}});
    const int corners[] = {0, 1, 2};
    EXPECT_TRUE(quadrant.IsPolygonOutlineAccepted(closing, corners, 3));
    EXPECT_FALSE(quadrant.IsSegmentAccepted(closing[0], closing[1]));
    EXPECT_FALSE(quadrant.IsSegmentAccepted(closing[1], closing[2]));
    EXPECT_TRUE(quadrant.IsSegmentAccepted(closing[2], closing[0]));
}

TEST(KWPartitionerPlanes, BoxesByCornersOrFaces)
{
    const KWBoundingBox straddling(0, 0, -1, 1, 1, 1);
    KWPartitionerPlanes planes;
    planes.AddPlane(Plane(kZ0, 1));
    KWVector corners[8];
    straddling.GetCornersAndFaces(corners);
    KWVectorArray cornerSet;
    cornerSet.SetData(corners, 8, 0);
    // Mask 1: the corners straddle, but the top face lies above.
    EXPECT_FALSE(planes.IsPointSetAccepted(cornerSet));
    EXPECT_TRUE(planes.IsBoxAccepted(straddling));
    // Wholly below.
    EXPECT_FALSE(planes.IsBoxAccepted(KWBoundingBox(0, 0, -2, 1, 1, -1)));
    // Mask 3: the corner set itself is accepted.
    planes.GetPlane(0).SetAcceptMask(3);
    EXPECT_TRUE(planes.IsPointSetAccepted(cornerSet));
    EXPECT_TRUE(planes.IsBoxAccepted(straddling));

    // A slab thinner than the box, inside it: the corners are outside both
    // planes' positive sides and no face lies within, but the vertical
    // faces' edges cross it.
    const KWPartitionerPlanes thin = Slab(3, 0.25, 0.5);
    EXPECT_TRUE(thin.IsBoxAccepted(KWBoundingBox(0, 0, 0, 1, 1, 1)));
    EXPECT_FALSE(thin.IsBoxAccepted(KWBoundingBox(0, 0, 0.6, 1, 1, 1)));
}

TEST(KWPartitionerPlanes, ElementsByNodesAndEdges)
{
    // Two unit hexahedra, the second above the first (z 1 .. 2).
    KWVectorArray coordinates;
    for (int k = 0; k <= 2; ++k) {
        coordinates.Add(KWVector(0, 0, k));
        coordinates.Add(KWVector(1, 0, k));
        coordinates.Add(KWVector(1, 1, k));
        coordinates.Add(KWVector(0, 1, k));
    }
    KWDataFEMElements elements;
    elements.Allocate(3, 8 + 8 + 4, true, false, false, 0, false);
    const int lower[] = {0, 1, 2, 3, 4, 5, 6, 7};
    const int upper[] = {4, 5, 6, 7, 8, 9, 10, 11};
    const int quad[] = {0, 1, 2, 12}; // names a node outside the coordinates
    elements.SetElementType(0, KWFEM_HEXAHEDRON);
    elements.SetElementType(1, KWFEM_HEXAHEDRON);
    elements.SetElementType(2, KWFEM_QUAD);
    elements.SetElementStart(0, 0);
    elements.SetElementNodes(0, 8, lower);
    elements.SetElementStart(1, 8);
    elements.SetElementNodes(1, 8, upper);
    elements.SetElementStart(2, 16);
    elements.SetElementNodes(2, 4, quad);
    elements.SetNumElements(3);

    // The slab 0.25 < z < 0.5 with the crossing bit, as the element
    // selection uses it.
    const KWPartitionerPlanes slab = Slab(3, 0.25, 0.5);
    EXPECT_TRUE(slab.IsElementAccepted(elements, 0, coordinates));
    EXPECT_FALSE(slab.IsElementAccepted(elements, 1, coordinates));
    EXPECT_FALSE(slab.IsElementAccepted(elements, 2, coordinates));
    EXPECT_FALSE(slab.IsElementAccepted(elements, 3, coordinates));
    EXPECT_FALSE(slab.IsElementAccepted(elements, -1, coordinates));
    // Without the crossing bit the straddling element is refused by its nodes.
    EXPECT_FALSE(Slab(1, 0.25, 0.5).IsElementAccepted(elements, 0, coordinates));
}

TEST(KWPartitionerPlanes, FrustumPlanes)
{
    const float window[4] = {-1, -1, 1, 1};
    KWMatrix4 identity;
    identity.SetIdentity();

    // A plane already present stays, moves with the others and takes part
    // in the count; this one never accepts.
    KWPartitionerPlanes frustum;
    frustum.AddPlane(Plane(kX0, 0, false, 42));
    EXPECT_FALSE(frustum.SetFromFrustum(0.0f, 10.0f, window, identity));
    KWMatrix4 singular;
    singular.SetZero();
    EXPECT_FALSE(frustum.SetFromFrustum(1.0f, 10.0f, window, singular));
    EXPECT_EQ(frustum.GetNumPlanes(), 1);
    EXPECT_EQ(frustum.GetRequiredCount(), -1);

    ASSERT_TRUE(frustum.SetFromFrustum(1.0f, 10.0f, window, identity));
    ASSERT_EQ(frustum.GetNumPlanes(), 7);
    EXPECT_EQ(frustum.GetRequiredCount(), 6);
    for (int i = 1; i < 7; ++i) {
        EXPECT_EQ(frustum.GetPlane(i).GetId(), -1);
        EXPECT_EQ(frustum.GetPlane(i).GetAcceptMask(), 1);
        EXPECT_TRUE(frustum.GetPlane(i).IsMandatory());
    }
    // Left plane through N0 (-1, -1, -1), F0 (-10, -10, -10), F2 (-10, 10, -10).
    const KWPlane& left = frustum.GetPlane(1).GetPlane();
    EXPECT_NEAR(left.a, 1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(left.c, -1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(left.d, 0.0, 1e-12);

    struct Case {
        KWVector point;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, -5}, true},   {{0, 0, 0}, false},    {{0, 0, -0.5}, false},  {{0, 0, -11}, false},
        {{4.9, 0, -5}, true}, {{5.1, 0, -5}, false}, {{0, -5.1, -5}, false}, {{0, 4.9, -5}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frustum.IsPointAccepted(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;

    // Six of seven planes are required: a first plane that accepts
    // everything makes the far plane's verdict unneeded.
    frustum.GetPlane(0).SetAcceptMask(7);
    EXPECT_TRUE(frustum.IsPointAccepted(KWVector(0, 0, -11)));

    // A camera matrix: the world is moved by -20 along z into the eye frame,
    // so the frustum's planes move by +20.
    KWMatrix4 view;
    view.SetIdentity();
    view.Translate(0, 0, -20);
    KWPartitionerPlanes moved;
    ASSERT_TRUE(moved.SetFromFrustum(1.0f, 10.0f, window, view));
    EXPECT_TRUE(moved.IsPointAccepted(KWVector(0, 0, 15)));
    EXPECT_FALSE(moved.IsPointAccepted(KWVector(0, 0, -5)));
}

TEST(KWPartitionerPlanes, ExpandTransformAndTolerance)
{
    KWPartitionerPlanes planes;
    planes.AddPlane(Plane(kZ0, 1));
    planes.Expand(1.0f);
    const KWPlane& moved = planes.GetPlane(0).GetPlane();
    EXPECT_EQ(moved.a, 0.0);
    EXPECT_EQ(moved.b, 0.0);
    EXPECT_EQ(moved.c, 1.0);
    EXPECT_EQ(moved.d, 1.0);
    EXPECT_TRUE(planes.IsPointAccepted(KWVector(0, 0, -0.5)));

    // Transform moves the planes with the matrix.
    KWMatrix4 up;
    up.SetIdentity();
    up.Translate(0, 0, 3);
    planes.Transform(up);
    EXPECT_NEAR(planes.GetPlane(0).GetPlane().d, -2.0, 1e-12);

    KWPartitionerPlanes tolerant;
    tolerant.AddPlane(Plane(KWPlane(0, 0, 2, 0), 0)); // masks do not matter here
    tolerant.AddPlane(Plane(KWPlane(0, 0, 0, -5), 0)); // a zero normal never rejects
    EXPECT_TRUE(tolerant.IsPointWithinTolerance(0.6f, KWVector(0, 0, -0.5)));
    EXPECT_FALSE(tolerant.IsPointWithinTolerance(0.4f, KWVector(0, 0, -0.5)));
    EXPECT_TRUE(tolerant.IsPointWithinTolerance(0.0f, KWVector(0, 0, 7)));
}

TEST(KWPartitionerPlanes, ListEditingAndClones)
{
    KWPartitionerPlanes planes;
    EXPECT_EQ(planes.AddPlane(Plane(kZ0, 1, false, 7)), 0);
    EXPECT_EQ(planes.AddPlane(Plane(kX0, 4, true, 8)), 1);
    EXPECT_EQ(planes.AddPlane(Plane(kZ0, 2, false, 7)), 2);
    EXPECT_EQ(planes.GetPlaneIndex(7), 0);
    EXPECT_EQ(planes.GetPlaneIndex(9), -1);
    ASSERT_NE(planes.FindPlane(8), nullptr);
    EXPECT_TRUE(planes.FindPlane(8)->IsMandatory());
    EXPECT_EQ(planes.FindPlane(9), nullptr);

    planes.SetRequiredCount(2);
    std::unique_ptr<KWPartitioner> clone(planes.Clone());
    auto* copy = dynamic_cast<KWPartitionerPlanes*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetNumPlanes(), 3);
    EXPECT_EQ(copy->GetRequiredCount(), 2);

    EXPECT_TRUE(planes.RemovePlaneById(7));
    EXPECT_EQ(planes.GetNumPlanes(), 2);
    EXPECT_EQ(planes.GetPlane(0).GetId(), 8);
    EXPECT_EQ(planes.GetPlane(1).GetAcceptMask(), 2);
    EXPECT_FALSE(planes.RemovePlaneById(9));
    planes.RemovePlane(5); // outside the list: nothing happens
    planes.RemovePlane(0);
    EXPECT_EQ(planes.GetNumPlanes(), 1);
    planes.RemoveAllPlanes();
    EXPECT_EQ(planes.GetNumPlanes(), 0);
    // The clone is unaffected.
    EXPECT_EQ(copy->GetNumPlanes(), 3);
    EXPECT_EQ(copy->GetPlane(0).GetId(), 7);
}

} // namespace
} // namespace kw_partitioner_test
