/*
 * Checks an axis-aligned box held as two corners and a dirty marker, reading and writing these
 * fields directly. A box is empty when its minimum exceeds its maximum; the reset state uses huge
 * reversed corners, so that the first point or box added replaces them. Growth, measures, corner
 * numbering, ray and plane queries, transformation and distances are each tested on small boxes
 * with results that can be worked out by hand. The marker is followed separately: construction,
 * copy construction and a transformation of a valid box set it, assignment copies it, and
 * resetting or zeroing leaves it as it was.
 */
#include "KWBoundingBox.h"

#include "KWIntArray.h"
#include "KWMatrix4.h"
#include "KWPlane.h"
#include "KWVectorArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <type_traits>

namespace kw_bounding_box_test {
namespace {

// A plain value without heap storage or virtual calls; its copy constructor
// is its own because a copy starts marked.
static_assert(std::is_standard_layout<KWBoundingBox>::value, "plain value type");
static_assert(!std::is_polymorphic<KWBoundingBox>::value, "no virtual operations");
// offsetof is dependable for standard-layout types, so this check relies on the first assertion
// above.
static_assert(offsetof(KWBoundingBox, m_min) < offsetof(KWBoundingBox, m_max), "min before max");

// The default box is a single point at the origin, which counts as valid; it is not the empty box
// that Reset gives.
TEST(KWBoundingBox, ConstructedAtOriginAndValid)
{
    KWBoundingBox box;
    EXPECT_TRUE(box.m_dirty);
    EXPECT_EQ(box.m_min, KWVector(0.0, 0.0, 0.0));
    EXPECT_EQ(box.m_max, KWVector(0.0, 0.0, 0.0));
    EXPECT_TRUE(box.IsValid());
}

TEST(KWBoundingBox, ResetGivesTheFloatEmptyValue)
{
    KWBoundingBox box;
    // The constructor sets the marker, so it is cleared first; otherwise a Reset that set it would
    // go unnoticed.
    box.m_dirty = false;
    box.Reset();
    // The single-precision 1e30, not the double one.
    EXPECT_EQ(box.m_min.x, 1.0000000150474662e30);
    // 1e30 has no exact float form. The nearest float, widened to double, is slightly larger, and
    // code comparing with the empty value has to use that number.
    EXPECT_NE(box.m_min.x, 1e30);
    EXPECT_EQ(box.m_min, KWVector(1.0000000150474662e30, 1.0000000150474662e30, 1.0000000150474662e30));
    EXPECT_EQ(box.m_max, KWVector(-1.0000000150474662e30, -1.0000000150474662e30, -1.0000000150474662e30));
    EXPECT_FALSE(box.m_dirty) << "Reset leaves the marker alone";
    EXPECT_FALSE(box.IsValid());
}

// A box is rejected when the minimum is greater than the maximum on some axis. Each axis is broken
// in turn, and equal corners still pass.
TEST(KWBoundingBox, ValidityPerAxis)
{
    struct Case {
        KWVector min, max;
        bool valid;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {{0, 0, 0}, {1, 2, 3}, true},  {{1, 1, 1}, {1, 1, 1}, true}, // a point box
        {{2, 0, 0}, {1, 1, 1}, false}, {{0, 2, 0}, {1, 1, 1}, false},
        {{0, 0, 2}, {1, 1, 1}, false}, {{nan, 0, 0}, {1, 1, 1}, true}, // NaN compares false, so it passes
    };
    for (const Case& c : cases) {
        KWBoundingBox box;
        box.m_min = c.min;
        box.m_max = c.max;
        EXPECT_EQ(box.IsValid(), c.valid) << c.min.x << "," << c.min.y << "," << c.min.z;
    }
}

// The float value of 1e30 as a double, which is where an empty box's corners lie, positive for the
// minimum and negative for the maximum.
constexpr double kEmpty = 1.0000000150474662e30;

KWBoundingBox UnitBox()
{
    return KWBoundingBox(0.0, 0.0, 0.0, 1.0, 1.0, 1.0);
}

TEST(KWBoundingBox, CopyConstructionMarksAssignmentCopiesTheMarker)
{
    KWBoundingBox source(1, 2, 3, 4, 5, 6);
    // Clearing the marker on the source makes the two kinds of copy distinguishable: a
    // copy-constructed box starts marked regardless, while an assigned one takes over the cleared
    // state.
    source.m_dirty = false;

    const KWBoundingBox copied(source);
    EXPECT_TRUE(copied.m_dirty);
    EXPECT_EQ(copied, source);

    KWBoundingBox assigned;
    assigned = source;
    EXPECT_FALSE(assigned.m_dirty);
    EXPECT_EQ(assigned, source);

    // The marker plays no part in equality; corners compare exactly.
    EXPECT_TRUE(copied == assigned);
    // The last coordinate is the next double above 1, so even the smallest possible difference
    // makes two boxes unequal.
    EXPECT_FALSE(KWBoundingBox(0, 0, 0, 1, 1, 1) == KWBoundingBox(0, 0, 0, 1, 1, 1.0000000000000002));
}

TEST(KWBoundingBox, GrowingReportsOnlyStrictGrowth)
{
    KWBoundingBox box;
    // The return value tells whether a corner moved, so a caller can use it to detect a change.
    EXPECT_TRUE(box.Add(KWVector(5, 5, 5)));
    EXPECT_EQ(box.m_min, KWVector(0, 0, 0)) << "a default box holds the origin";
    EXPECT_EQ(box.m_max, KWVector(5, 5, 5));
    EXPECT_FALSE(box.Add(KWVector(5, 5, 5))) << "a point on a corner changes nothing";
    EXPECT_FALSE(box.Add(KWVectorArray()));
    // A null array with a count of zero is accepted and reports no growth.
    EXPECT_FALSE(box.Add(static_cast<const KWVector*>(nullptr), 0));

    box.Reset();
    // After a reset the first point becomes both corners, because each coordinate lies below the
    // huge minimum and above the huge negative maximum.
    EXPECT_TRUE(box.Add(KWVector(2, -3, 4)));
    EXPECT_EQ(box.m_min, KWVector(2, -3, 4));
    EXPECT_EQ(box.m_max, KWVector(2, -3, 4));

    // Listed positions only, in list order; an empty list is no growth.
    KWVectorArray coordinates;
    coordinates.Add(KWVector(-9, 0, 0));
    coordinates.Add(KWVector(0, 10, 0));
    coordinates.Add(KWVector(0, 0, -7));
    KWIntArray positions;
    // Position 0 is left out, so the -9 of the first point must not reach the box until it is
    // added through the pointer form below.
    positions.Add(2);
    positions.Add(1);
    box.Reset();
    EXPECT_TRUE(box.AddPoints(coordinates, positions));
    EXPECT_EQ(box.m_min, KWVector(0, 0, -7));
    EXPECT_EQ(box.m_max, KWVector(0, 10, 0));
    EXPECT_FALSE(box.AddPoints(coordinates, KWIntArray()));
    const int first[] = {0};
    // The pointer form takes the number of positions separately. Adding position 0 now moves the
    // minimum x to -9, and a count of zero reads as no growth even with a filled list.
    EXPECT_TRUE(box.AddPoints(coordinates.GetDataPtr(), first, 1));
    EXPECT_EQ(box.m_min.x, -9.0);
    EXPECT_FALSE(box.AddPoints(coordinates.GetDataPtr(), first, 0));
}

TEST(KWBoundingBox, AddingBoxesTakesMinimaAndMaxima)
{
    KWBoundingBox box = UnitBox();
    KWBoundingBox empty;
    empty.Reset();
    // No special case is needed for the result: the reversed huge corners lose every minimum and
    // maximum against the unit box.
    EXPECT_FALSE(box.Add(empty)) << "an empty box adds nothing";
    EXPECT_EQ(box, UnitBox());

    // The added box reaches outside on two sides only, x down to -1 and z up to 3; the other four
    // limits stay.
    EXPECT_TRUE(box.Add(KWBoundingBox(-1, 0.5, 0.5, 0.5, 0.5, 3)));
    EXPECT_EQ(box, KWBoundingBox(-1, 0, 0, 1, 1, 3));
    EXPECT_FALSE(box.Add(KWBoundingBox(0, 0, 0, 1, 1, 1)));

    empty.Add(box);
    EXPECT_EQ(empty, box);
}

TEST(KWBoundingBox, Measures)
{
    const KWBoundingBox box(1, 2, 3, 4, 8, 5);
    EXPECT_EQ(box.GetCenter(), KWVector(2.5, 5, 4));
    EXPECT_EQ(box.GetExtent(), KWVector(3, 6, 2));
    EXPECT_EQ(box.GetMaxExtent(), 6.0);
    // The radius is half the diagonal, so it belongs to the sphere through the corners: sqrt(49) /
    // 2 = 3.5.
    EXPECT_EQ(box.GetRadius(), 3.5); // half of sqrt(9 + 36 + 4)

    KWBoundingBox empty;
    empty.Reset();
    // The two huge corners cancel, so an empty box reports the origin as its centre. The negative
    // extent, not the centre, reveals that it is empty.
    EXPECT_EQ(empty.GetCenter(), KWVector(0, 0, 0));
    EXPECT_LT(empty.GetExtent().x, 0.0);

    KWBoundingBox sized;
    // The size is the full edge length, so half of it goes to each side: on y, 1 - 2 = -1 and 1 +
    // 2 = 3.
    sized.SetCenterAndSize(KWVector(1, 1, 1), KWVector(2, 4, 6));
    EXPECT_EQ(sized, KWBoundingBox(0, -1, -2, 2, 3, 4));
    // The amount is added on every side, so each extent grows by twice that amount, here by 1.
    sized.Expand(0.5);
    EXPECT_EQ(sized, KWBoundingBox(-0.5, -1.5, -2.5, 2.5, 3.5, 4.5));
    // Each factor multiplies its axis's extent and the product goes on both sides: on x, 0.5 x 3 =
    // 1.5 turns -0.5 to 2.5 into -2 to 4, and on z, 1 x 7 turns -2.5 to 4.5 into -9.5 to 11.5.
    sized.ExpandRelative(0.5, 0, 1); // extents 3, 5, 7 measured before
    EXPECT_EQ(sized, KWBoundingBox(-2, -1.5, -9.5, 4, 3.5, 11.5));
    sized.m_dirty = false;
    sized.SetZero();
    EXPECT_EQ(sized, KWBoundingBox(0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(sized.m_dirty);
}

// Z wins a tie it takes part in, and x wins over y when those two tie above z.
TEST(KWBoundingBox, LongestAxisTies)
{
    struct Case {
        KWVector extent;
        int axis;
    };
    const Case cases[] = {
        {{3, 1, 3}, 2}, {{1, 3, 3}, 2}, {{3, 3, 3}, 2}, {{3, 3, 1}, 0}, {{3, 2, 1}, 0}, {{1, 3, 2}, 1}, {{1, 2, 3}, 2},
    };
    for (const Case& c : cases) {
        const KWBoundingBox box(KWVector(0, 0, 0), c.extent);
        EXPECT_EQ(box.GetLongestAxis(), c.axis) << c.extent.x << " " << c.extent.y << " " << c.extent.z;
    }
}

TEST(KWBoundingBox, CornerNumberings)
{
    // Three different edge lengths make each coordinate of a corner show which axis it came from.
    const KWBoundingBox box(0, 0, 0, 1, 2, 3);
    KWVector a[8];
    box.GetCorners(a);
    EXPECT_EQ(a[0], KWVector(0, 0, 0));
    EXPECT_EQ(a[2], KWVector(1, 2, 0));
    EXPECT_EQ(a[5], KWVector(1, 0, 3));
    EXPECT_EQ(a[7], KWVector(0, 2, 3));

    KWVector b[8];
    int faces[6][4];
    KWVector normals[6];
    // This numbering differs from that of GetCorners: corner 0 is at z = 3 here and at z = 0
    // there. The face indices refer to this array and must not be used with the other one.
    box.GetCornersAndFaces(b, faces, normals);
    EXPECT_EQ(b[0], KWVector(0, 0, 3));
    EXPECT_EQ(b[2], KWVector(1, 0, 0));
    EXPECT_EQ(b[3], KWVector(0, 0, 0));
    EXPECT_EQ(b[5], KWVector(1, 2, 3));
    EXPECT_EQ(b[7], KWVector(0, 2, 0));
    // Every face is wound counter-clockwise seen from outside, so its first
    // three corners give the outward normal; each face lies on its side.
    for (int f = 0; f < 6; ++f) {
        KWVector n = (b[faces[f][1]] - b[faces[f][0]]).Cross(b[faces[f][2]] - b[faces[f][0]]);
        // The raw cross product has the length of the face's area, so it is normalised before the
        // exact comparison with the unit normal.
        n.Normalize();
        EXPECT_EQ(n, normals[f]) << "face " << f;
        for (int k = 0; k < 4; ++k)
            EXPECT_GT((b[faces[f][k]] - box.GetCenter()).Dot(normals[f]), 0.0) << "face " << f;
    }
    KWVector onlyCorners[8];
    // The faces and normals may be left out when just the corners are wanted.
    box.GetCornersAndFaces(onlyCorners);
    EXPECT_EQ(onlyCorners[6], KWVector(1, 2, 0));
}

TEST(KWBoundingBox, ContainsAndIntersects)
{
    const KWBoundingBox box = UnitBox();
    EXPECT_TRUE(box.Contains(KWVector(1, 0, 0.5), 0.0)) << "borders belong to the box";
    EXPECT_FALSE(box.Contains(KWVector(1.1, 0.5, 0.5), 0.0));
    // The tolerance widens the box on every side and the widened border still belongs to it.
    // 0.0625 is a power of two, so 1 + 0.0625 is exact and the point lies precisely on that
    // border.
    EXPECT_TRUE(box.Contains(KWVector(1.0625, 0.5, -0.0625), 0.0625));
    EXPECT_FALSE(box.Contains(KWVector(0.5, 1.125, 0.5), 0.0625));

    EXPECT_TRUE(box.Intersects(KWBoundingBox(1, 0, 0, 2, 1, 1))) << "a shared face";
    EXPECT_TRUE(box.Intersects(KWBoundingBox(0.2, 0.2, 0.2, 0.3, 0.3, 0.3)));
    EXPECT_FALSE(box.Intersects(KWBoundingBox(0, 0, 1.5, 1, 1, 2)));
    EXPECT_FALSE(KWBoundingBox(0, 0, 1.5, 1, 1, 2).Intersects(box));
}

TEST(KWBoundingBox, IntersectRay)
{
    const KWBoundingBox box = UnitBox();
    struct Case {
        const char* name;
        KWVector origin, direction;
        bool hit;
        KWVector point;
        double t;
    };
    // An origin inside the box is itself the hit, at t = 0, whatever the direction. Otherwise t
    // counts direction vectors: from x = -2 with direction 2, the face at x = 0 is reached at t =
    // 1. The ray that passes beside reaches x = 0 at y = 0.5 + 2 = 2.5, outside the face.
    const Case cases[] = {
        {"inside", {0.25, 0.5, 0.75}, {1, 0, 0}, true, {0.25, 0.5, 0.75}, 0.0},
        {"inside, zero direction", {0.5, 0.5, 0.5}, {0, 0, 0}, true, {0.5, 0.5, 0.5}, 0.0},
        {"from -x, t in direction lengths", {-2, 0.5, 0.5}, {2, 0, 0}, true, {0, 0.5, 0.5}, 1.0},
        {"from +z", {0.5, 0.25, 3}, {0, 0, -1}, true, {0.5, 0.25, 1}, 2.0},
        {"on the border edge", {-1, 1, 0.5}, {1, 0, 0}, true, {0, 1, 0.5}, 1.0},
        {"pointing away", {-2, 0.5, 0.5}, {-1, 0, 0}, false, {}, 0},
        {"parallel outside a slab", {-1, 2, 0.5}, {1, 0, 0}, false, {}, 0},
        {"passes beside", {-1, 0.5, 0.5}, {1, 2, 0}, false, {}, 0},
        // Equal distances on x and y: x is chosen, so x is the plane itself
        // and y the computed coordinate.
        {"tie goes to the lower axis",
         {-0.37, -0.37, 0.5},
         {0.18, 0.18, 0},
         true,
         {0, 5.551115123125783e-17, 0.5},
         2.055555555555556},
    };
    for (const Case& c : cases) {
        // The outputs start at values that no case expects, so a write on a miss can be seen.
        KWVector point(7, 7, 7);
        double t = 7.0;
        EXPECT_EQ(box.IntersectRay(c.origin, c.direction, &t, &point), c.hit) << c.name;
        if (c.hit) {
            EXPECT_EQ(point, c.point) << c.name;
            EXPECT_EQ(t, c.t) << c.name;
        } else {
            EXPECT_EQ(point, KWVector(7, 7, 7)) << c.name << ": nothing written on a miss";
            EXPECT_EQ(t, 7.0) << c.name;
        }
        // Both outputs are optional, and leaving them out must not change the answer.
        EXPECT_EQ(box.IntersectRay(c.origin, c.direction), c.hit) << c.name << " without outputs";
    }
}

TEST(KWBoundingBox, ClassifyAgainstPlanes)
{
    const KWBoundingBox box = UnitBox();
    // a x + b y + c z - d >= 0 is inside.
    const double cut[][4] = {{1, 0, 0, 0.5}};
    const double holds[][4] = {{1, 0, 0, -1}, {0, -1, 0, -2}};
    const double behind[][4] = {{0, 0, 1, 2}};
    const double mixed[][4] = {{0, 0, 1, 2}, {1, 0, 0, 0.5}, {0, 1, 0, -5}};
    // The plane x = 0.5 cuts the box. The flag decides whether this is reported: with true a
    // crossing gives 0, with false it counts as 1, like a box that no plane rejects.
    EXPECT_EQ(box.ClassifyAgainstPlanes(cut, 1, true), 0);
    EXPECT_EQ(box.ClassifyAgainstPlanes(cut, 1, false), 1);
    EXPECT_EQ(box.ClassifyAgainstPlanes(holds, 2, true), 1);
    // The box ends at z = 1 and the plane requires z of at least 2, so every corner is outside and
    // the flag makes no difference.
    EXPECT_EQ(box.ClassifyAgainstPlanes(behind, 1, true), -1);
    EXPECT_EQ(box.ClassifyAgainstPlanes(behind, 1, false), -1);
    EXPECT_EQ(box.ClassifyAgainstPlanes(mixed, 3, true), -1) << "one plane rejecting wins over crossings";
    EXPECT_EQ(box.ClassifyAgainstPlanes(cut, 0, true), 1) << "no plane rejects";
}

TEST(KWBoundingBox, TransformRotatesCornersAndMarks)
{
    KWMatrix4 turn; // +90 degrees about z: (x, y) -> (-y, x)
    turn.SetIdentity();
    // The first four values hold the image of the x axis, the next four that of the y axis, and
    // the translation starts at index 12.
    turn.m_values[0] = 0;
    turn.m_values[1] = 1;
    turn.m_values[4] = -1;
    turn.m_values[5] = 0;
    turn.m_values[12] = 10; // then moved along x

    KWBoundingBox box(0, 0, 0, 2, 1, 3);
    box.m_dirty = false;
    box.Transform(turn);
    // The new x is 10 - y, from 9 to 10, and the new y is the old x, from 0 to 2. The turn swaps
    // which corners are extreme, so transforming the two stored corners alone would not give
    // ordered limits.
    EXPECT_EQ(box, KWBoundingBox(9, 0, 0, 10, 2, 3));
    EXPECT_TRUE(box.m_dirty);

    KWBoundingBox empty;
    empty.Reset();
    empty.m_dirty = false;
    // Transforming the eight huge corners and collecting them again would produce a huge valid
    // box, so emptiness has to be tested first.
    empty.Transform(turn);
    EXPECT_EQ(empty.m_min, KWVector(kEmpty, kEmpty, kEmpty));
    EXPECT_EQ(empty.m_max, KWVector(-kEmpty, -kEmpty, -kEmpty));
    EXPECT_FALSE(empty.m_dirty) << "an invalid box is left alone";

    // The result is grown from the empty value: huge corners are capped by it.
    KWMatrix4 stretch;
    stretch.SetIdentity();
    stretch.m_values[0] = 1e40;
    KWBoundingBox wide(1, 0, 0, 2, 1, 1);
    wide.Transform(stretch);
    // Both x values, 1e40 and 2e40, exceed the starting minimum of about 1e30, so that start value
    // remains, while the maximum is replaced normally.
    EXPECT_EQ(wide.m_min.x, kEmpty);
    EXPECT_EQ(wide.m_max.x, 2e40);
}

TEST(KWBoundingBox, PlaneDistanceRange)
{
    const KWBoundingBox box(0, 0, 1, 1, 1, 3);
    // The plane's normal has length 2. Distances are divided by it, so z from 1 to 3 gives the
    // range 1 to 3 rather than 2 to 6.
    const KWRealRange range = box.GetPlaneDistanceRange(KWPlane(0, 0, 2, 0));
    EXPECT_EQ(range.min, 1.0);
    EXPECT_EQ(range.max, 3.0);

    const KWRealRange none = box.GetPlaneDistanceRange(KWPlane(0, 0, 0, 1));
    // A range whose minimum exceeds its maximum means that no distance was collected, and an
    // invalid box gives the same result.
    EXPECT_EQ(none.min, 1e300) << "a zero normal gives undefined distances, skipped";
    EXPECT_EQ(none.max, -1e300);

    KWBoundingBox invalid;
    invalid.Reset();
    const KWRealRange empty = invalid.GetPlaneDistanceRange(KWPlane(0, 0, 1, 0));
    EXPECT_EQ(empty.min, 1e300);
    EXPECT_EQ(empty.max, -1e300);
}

TEST(KWBoundingBox, DistancesAndNearestCorner)
{
    const KWBoundingBox box = UnitBox();
    KWVector closest;
    // The point is clamped to the box on each axis: x is 2 beyond it, y is within, and z is 1
    // beyond, so the squared distance is 4 + 1 = 5.
    EXPECT_EQ(box.GetSquaredDistance(KWVector(3, 0.5, 2), &closest), 5.0);
    EXPECT_EQ(closest, KWVector(1, 0.5, 1));
    EXPECT_EQ(box.GetDistance(KWVector(0.5, -4, 0.5)), 4.0);
    EXPECT_EQ(box.GetSquaredDistance(KWVector(0.25, 0.5, 0.75), &closest), 0.0);
    EXPECT_EQ(closest, KWVector(0.25, 0.5, 0.75));

    KWVector corner;
    // The value returned is a squared distance: one unit off on each axis gives 3, not sqrt(3).
    EXPECT_EQ(box.GetNearestCorner(KWVector(2, 2, -1), &corner), 3.0);
    EXPECT_EQ(corner, KWVector(1, 1, 0));
    // All eight corners tie from the centre: the first of numbering B wins.
    EXPECT_EQ(box.GetNearestCorner(KWVector(0.5, 0.5, 0.5), &corner), 0.75);
    EXPECT_EQ(corner, KWVector(0, 0, 1));
}

} // namespace
} // namespace kw_bounding_box_test
