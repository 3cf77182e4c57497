/*
 * Checks a box held as a centre, three axes and half extents, together with the planes and corners
 * derived from it. Corner numbers are the thread through these tests: 3 is the minus side on all
 * axes, 5 the plus side, and the same numbering comes back from defining points, corner moves, ray
 * hits and grid order. Changes to the box mark its derived data stale, and Update or a query that
 * needs the data rebuilds it. Expected values are exact where the arithmetic is exact, and go
 * through ExpectNear once a rotation or a rounded fraction is involved.
 */
#include "KWOrientedBox.h"

#include "KWMatrix4.h"
#include "KWVectorArray.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace kw_oriented_box_test {
namespace {

// The tolerance is absolute and applies to each component, enough for the tiny residue that a
// quarter turn leaves where an exact zero is expected.
void ExpectNear(const KWVector& v, const KWVector& expected, double tol = 1e-12)
{
    EXPECT_NEAR(v.x, expected.x, tol);
    EXPECT_NEAR(v.y, expected.y, tol);
    EXPECT_NEAR(v.z, expected.z, tol);
}

// Centre at the origin, unit axes, the given half extents.
KWOrientedBox Centred(double e0, double e1, double e2)
{
    KWOrientedBox box;
    box.SetExtents(e0, e1, e2);
    return box;
}

// Turns x towards y, so (x, y) becomes (-y, x): the point (2, 0, 1) lands on (0, 2, 1).
KWMatrix4 QuarterTurnAboutZ()
{
    KWMatrix4 m;
    m.SetIdentity();
    m.RotateTransposed(0, 0, 1, 1.5707963267948966);
    return m;
}

TEST(KWOrientedBox, SetFromPointsAndDefiningCorners)
{
    struct Case {
        KWVector p1;
        KWVector p2;
        int corner1;
        int corner2;
    };
    // A corner number encodes on which side of the other point each coordinate lies. In the first
    // row p1 is (+,-,-), which is corner 2, and p2 is (-,+,+), which is corner 4. On a tie p1
    // takes the plus side, so the pair stays diagonally opposite.
    const Case cases[] = {
        {{2, 0, 1}, {0, 1, 3}, 2, 4},
        {{0, 0, 0}, {1, 1, 1}, 3, 5},
        {{1, 1, 1}, {0, 0, 0}, 5, 3},
        // Equal points: p1 on the plus side, p2 on the minus side.
        {{4, 4, 4}, {4, 4, 4}, 5, 3},
        // z equal: p1 (-,-,+), p2 (+,+,-).
        {{0, 0, 1}, {1, 1, 1}, 0, 6},
    };
    for (const Case& c : cases) {
        KWOrientedBox box;
        box.SetFromPoints(c.p1, c.p2);
        EXPECT_EQ(box.GetCornerIndex1(), c.corner1);
        EXPECT_EQ(box.GetCornerIndex2(), c.corner2);
        KWVector p1;
        KWVector p2;
        // Recomputed from the corner numbers, so the points must come back in the order given and
        // not sorted into minimum and maximum.
        box.GetDefiningPoints(&p1, &p2, false);
        ExpectNear(p1, c.p1);
        ExpectNear(p2, c.p2);
    }

    KWOrientedBox box;
    box.SetFromPoints(KWVector(2, 0, 1), KWVector(0, 1, 3));
    EXPECT_EQ(box.GetCenter(), KWVector(1, 0.5, 2));
    // Extents are half sizes: the points span 2, 1 and 2, which gives 1, 0.5 and 1.
    EXPECT_EQ(box.GetExtents(), KWVector(1, 0.5, 1));
    EXPECT_TRUE(box.IsModified());

    // The defining points follow the box; the enclosing box does not.
    box.Transform(QuarterTurnAboutZ());
    KWVector p1;
    KWVector p2;
    box.GetDefiningPoints(&p1, &p2, false);
    ExpectNear(p1, KWVector(0, 2, 1));
    ExpectNear(p2, KWVector(-1, 0, 3));
    KWBoundingBox enclosing;
    box.GetDefiningBox(&enclosing, true);
    ExpectNear(enclosing.m_min, KWVector(-1, 0, 1));
    ExpectNear(enclosing.m_max, KWVector(0, 2, 3));
    // Asking for the enclosing box with true has refreshed the derived data, so the stale mark
    // left by Transform is gone.
    EXPECT_FALSE(box.IsModified());

    // Without defining corners the enclosing box stands in.
    KWOrientedBox plain = Centred(1, 2, 3);
    plain.GetDefiningPoints(&p1, &p2, false);
    EXPECT_EQ(p1, KWVector(-1, -2, -3));
    EXPECT_EQ(p2, KWVector(1, 2, 3));
}

TEST(KWOrientedBox, CornersFacesAndPlanes)
{
    KWOrientedBox box;
    box.SetFromPoints(KWVector(0, 0, 0), KWVector(2, 4, 6));
    KWVector corners[8];
    int faces[6][4];
    KWVector normals[6];
    box.GetCorners(corners, faces, normals);
    EXPECT_EQ(corners[3], KWVector(0, 0, 0));
    // Together with the grid test this fixes the numbering by side: 3 is (-,-,-), 5 is (+,+,+), 0
    // is (-,-,+) and 6 is (+,+,-).
    EXPECT_EQ(corners[5], KWVector(2, 4, 6));
    EXPECT_EQ(corners[0], KWVector(0, 0, 6));
    EXPECT_EQ(corners[6], KWVector(2, 4, 0));
    EXPECT_EQ(faces[4][0], 3);
    EXPECT_EQ(faces[3][0], 2);
    EXPECT_EQ(normals[0], KWVector(0, -1, 0));
    EXPECT_EQ(normals[4], KWVector(-1, 0, 0));

    KWPlane planes[6];
    // Index -1 asks for all faces: six planes are copied out, so the buffer must hold six. The
    // returned pointer refers to the box's own array, as the check with face 5 shows.
    const KWPlane* all = box.GetFacePlane(-1, planes);
    ASSERT_NE(all, nullptr);
    // Normals point outwards and a point p on the face satisfies n.p + d = 0, so the face at x = 2
    // has d = -2. The face order is -y, +y, +z, -z, -x, +x.
    const double expected[6][4] = {
        {0, -1, 0, 0}, {0, 1, 0, -4}, {0, 0, 1, -6}, {0, 0, -1, 0}, {-1, 0, 0, 0}, {1, 0, 0, -2},
    };
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(planes[f].a, expected[f][0]) << f;
        EXPECT_EQ(planes[f].b, expected[f][1]) << f;
        EXPECT_EQ(planes[f].c, expected[f][2]) << f;
        // Adding 0.0 turns a negative zero into a positive one. The comparison treats both as
        // equal, so this matters only for the printed value.
        EXPECT_EQ(planes[f].d + 0.0, expected[f][3]) << f;
        EXPECT_EQ(all[f].d, planes[f].d);
    }
    KWPlane one;
    // For a single face only one plane is written, so one KWPlane is enough as the buffer.
    EXPECT_EQ(box.GetFacePlane(5, &one), all + 5);
    EXPECT_EQ(one.d, -2.0);
    EXPECT_EQ(box.GetFacePlane(6), nullptr);
    // Only -1 has the meaning of all faces; other values outside 0 to 5 give null.
    EXPECT_EQ(box.GetFacePlane(-2), nullptr);

    KWVector centres[6];
    EXPECT_FALSE(box.GetFaceCenters(nullptr));
    ASSERT_TRUE(box.GetFaceCenters(centres));
    // Each centre is the box centre (1, 2, 3) moved by one half extent along the face normal, here
    // 2 against y.
    EXPECT_EQ(centres[0], KWVector(1, 0, 3));
    EXPECT_EQ(centres[2], KWVector(1, 2, 6));
    EXPECT_EQ(centres[5], KWVector(2, 2, 3));
}

TEST(KWOrientedBox, CopiesAndCaches)
{
    KWOrientedBox box = Centred(1, 1, 1);
    // Needed so that the caches are current before copying; otherwise the copy and the assigned
    // box could not be told apart by IsModified.
    box.Update();
    EXPECT_FALSE(box.IsModified());
    const KWOrientedBox copy(box);
    EXPECT_TRUE(copy.IsModified()); // the copy rebuilds its planes
    // The query works on a const box, so a stale cache is rebuilt behind a const interface.
    EXPECT_EQ(copy.GetFacePlane(5)->d, -1.0);
    KWOrientedBox assigned;
    assigned = box;
    EXPECT_FALSE(assigned.IsModified()); // assignment takes the caches along
    EXPECT_EQ(assigned.GetFacePlane(5)->d, -1.0);

    // Every change marks the caches stale.
    box.Expand(1);
    EXPECT_TRUE(box.IsModified());
    // Expand adds to the half extent, 1 + 1 = 2, which moves the +x face to 2. Scaling by 2 then
    // makes it 4, and the move by 1 puts the face at 5.
    EXPECT_EQ(box.GetFacePlane(5)->d, -2.0);
    box.ScaleExtents(2, 1, 1);
    EXPECT_EQ(box.GetExtents(), KWVector(4, 2, 2));
    box.MoveAlongAxes(1, 0, 0);
    EXPECT_EQ(box.GetFacePlane(5)->d, -5.0);
}

TEST(KWOrientedBox, ContainsHasNoToleranceOnTheFaces)
{
    KWOrientedBox box;
    box.SetFromPoints(KWVector(0, 0, 0), KWVector(2, 2, 2));
    struct Case {
        KWVector point;
        bool inside;
    };
    // Points exactly on a face, edge or corner count as inside. The offsets of 1e-13 are far above
    // the spacing of doubles near 2, so they are real excursions and must be rejected.
    const Case cases[] = {
        {{1, 1, 1}, true}, {{0, 0, 0}, true},          {{2, 2, 2}, true},       {{2, 1, 1}, true},
        {{1, 0, 1}, true}, {{2 + 1e-13, 1, 1}, false}, {{1, -1e-13, 1}, false}, {{3, 1, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.Contains(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;

    // A turned box: the corner region of its enclosing box is outside.
    KWOrientedBox turned = Centred(1, 1, 1);
    const double s = std::sqrt(0.5);
    turned.SetAxes(KWVector(s, s, 0), KWVector(-s, s, 0), KWVector(0, 0, 1));
    // Turned by 45 degrees, the box reaches sqrt(2), about 1.414, along x. The point (1.4, 0, 0)
    // has local coordinates of about 0.99 in size, while (1, 1, 0) has 1.414 along the first axis
    // and lies outside.
    EXPECT_TRUE(turned.Contains(KWVector(1.4, 0, 0)));
    EXPECT_FALSE(turned.Contains(KWVector(1.0, 1.0, 0)));
}

TEST(KWOrientedBox, DistanceAndClosestPoint)
{
    const KWOrientedBox box = Centred(1, 1, 1);
    KWVector closest;
    // A point inside is its own closest point at distance zero; the distance is not measured to
    // the nearest face.
    EXPECT_EQ(box.GetSquaredDistance(KWVector(0.5, 0, 0), &closest), 0.0);
    EXPECT_EQ(closest, KWVector(0.5, 0, 0));
    // The point exceeds the box by 2 in x and in y, so the square is 4 + 4 and the closest point
    // lies on the edge.
    EXPECT_EQ(box.GetSquaredDistance(KWVector(3, 3, 0), &closest), 8.0);
    EXPECT_EQ(closest, KWVector(1, 1, 0));
    EXPECT_EQ(box.GetDistance(KWVector(0, 0, -4)), 3.0);
}

TEST(KWOrientedBox, SeparatingAxes)
{
    const KWOrientedBox a = Centred(1, 1, 1);
    KWOrientedBox b = Centred(1, 1, 1);
    // The centre distance 2 equals the sum of the half extents, and touching counts as
    // intersecting. A gap of 1e-9 already separates the boxes.
    b.SetCenter(2, 0, 0); // face to face
    EXPECT_TRUE(a.Intersects(b));
    b.SetCenter(2 + 1e-9, 0, 0);
    EXPECT_FALSE(a.Intersects(b));
    b.SetCenter(1.5, 1.5, 1.5);
    EXPECT_TRUE(a.Intersects(b));
    // Negative extents enter as their absolute values.
    b.SetExtents(-1, -1, -1);
    EXPECT_TRUE(a.Intersects(b));

    // Edges facing each other along y: a turned a quarter about z, b about
    // x; no face axis separates them, only the cross product of their edges.
    const double s = std::sqrt(0.5);
    KWOrientedBox ridgeA = Centred(1, 1, 1);
    ridgeA.SetAxes(KWVector(s, s, 0), KWVector(-s, s, 0), KWVector(0, 0, 1));
    KWOrientedBox ridgeB = Centred(1, 1, 1);
    ridgeB.SetAxes(KWVector(1, 0, 0), KWVector(0, s, s), KWVector(0, -s, s));
    // Both ridges reach sqrt(2) along y, so this leaves a gap of 0.1. On the axis (s, s, 0) the
    // centres are 2.07 apart but the radii add up to 2.71, so that axis reports overlap; only y,
    // the cross product of the z and x edges, shows the gap.
    ridgeB.SetCenter(0, 2 * std::sqrt(2.0) + 0.1, 0);
    EXPECT_FALSE(ridgeA.Intersects(ridgeB));
    EXPECT_FALSE(ridgeB.Intersects(ridgeA));
    ridgeB.SetCenter(0, 2 * std::sqrt(2.0) - 0.1, 0);
    EXPECT_TRUE(ridgeA.Intersects(ridgeB));
}

TEST(KWOrientedBox, MoveCornerAndFlips)
{
    struct Case {
        const char* what;
        KWVector target;
        bool lockZ;
        KWVector center;
        KWVector extents;
        int corner;
    };
    // The corner opposite to the moved one stays put. Growing spans -0.5 to 2, so the centre is
    // 0.75 and the half extent 1.25. Dragging to -2 spans -2 to -0.5, and the moved corner is now
    // the minus one, so the call returns 3 instead of 5.
    const Case cases[] = {
        {"grow", {2, 2, 2}, false, {0.75, 0.75, 0.75}, {1.25, 1.25, 1.25}, 5},
        {"through the opposite corner", {-2, -2, -2}, false, {-1.25, -1.25, -1.25}, {0.75, 0.75, 0.75}, 3},
        {"z locked", {2, 2, 2}, true, {0.75, 0.75, 0}, {1.25, 1.25, 0.5}, 5},
    };
    for (const Case& c : cases) {
        KWOrientedBox box = Centred(0.5, 0.5, 0.5);
        EXPECT_EQ(box.MoveCorner(5, c.target, false, false, c.lockZ), c.corner) << c.what;
        ExpectNear(box.GetCenter(), c.center);
        ExpectNear(box.GetExtents(), c.extents);
        // The opposite corner (3) stayed.
        KWVector corners[8];
        box.GetCorners(corners);
        // If the moved corner kept number 5, the fixed one is 3; after the drag through it the
        // numbers have swapped.
        const int opposite = c.corner == 5 ? 3 : 5;
        ExpectNear(corners[opposite], KWVector(-0.5, -0.5, -0.5));
    }

    KWOrientedBox box = Centred(0.5, 0.5, 0.5);
    // Clears the stale mark first, so that the check below proves that a rejected corner number
    // leaves the box untouched.
    box.Update();
    EXPECT_EQ(box.MoveCorner(8, KWVector(2, 2, 2), false, false, false), 8);
    EXPECT_EQ(box.MoveCorner(-1, KWVector(2, 2, 2), false, false, false), -1);
    EXPECT_EQ(box.GetExtents(), KWVector(0.5, 0.5, 0.5));
    EXPECT_FALSE(box.IsModified());

    struct Flip {
        KWVector extents;
        int corner;
        int mapped;
    };
    // Each negative extent flips the corner's side on that axis. Corner 0 is (-,-,+): three flips
    // give (+,+,-), which is 6, and a flip in x alone gives (+,-,+), which is 1. An invalid corner
    // maps to -1, but the extents are still made positive.
    const Flip flips[] = {
        {{-1, -1, -1}, 0, 6}, {{-1, 1, 1}, 0, 1},  {{1, -1, 1}, 2, 6},  {{1, 1, -1}, 4, 7},
        {{1, 1, 1}, 4, 4},    {{-1, 1, 1}, 8, -1}, {{1, 1, 1}, -3, -1},
    };
    for (const Flip& f : flips) {
        KWOrientedBox flipped = Centred(f.extents.x, f.extents.y, f.extents.z);
        EXPECT_EQ(flipped.MakeExtentsPositive(f.corner), f.mapped) << f.corner;
        EXPECT_EQ(flipped.GetExtents(), KWVector(1, 1, 1));
    }
}

TEST(KWOrientedBox, Rays)
{
    const KWOrientedBox box = Centred(1, 1, 1);
    struct Case {
        const char* what;
        KWVector origin;
        KWVector direction;
        bool hit;
        double distance;
        int face;
        int corner;
        KWVector point;
    };
    // The distance counts in lengths of the direction vector: 4 units of travel along (-2, 0, 0)
    // give 2. A ray starting inside reports the face where it leaves. The corner is the one of the
    // hit face nearest to the hit point, such as 7, (-,+,-), for (-0.1, 1, -0.3).
    const Case cases[] = {
        {"towards face 5", {5, 0.5, 0.5}, {-1, 0, 0}, true, 4, 5, 5, {1, 0.5, 0.5}},
        {"a longer direction", {5, 0.5, 0.5}, {-2, 0, 0}, true, 2, 5, 5, {1, 0.5, 0.5}},
        {"from inside", {-0.1, 0.2, -0.3}, {0, 1, 0}, true, 0.8, 1, 7, {-0.1, 1, -0.3}},
        {"towards face 2", {0.5, -0.5, 3}, {0, 0, -1}, true, 2, 2, 1, {0.5, -0.5, 1}},
    };
    for (const Case& c : cases) {
        double distance = 0;
        int face = -1;
        int corner = -1;
        KWVector point;
        ASSERT_EQ(box.IntersectRay(c.origin, c.direction, &distance, &corner, &face, &point), c.hit) << c.what;
        EXPECT_NEAR(distance, c.distance, 1e-12) << c.what;
        EXPECT_EQ(face, c.face) << c.what;
        EXPECT_EQ(corner, c.corner) << c.what;
        ExpectNear(point, c.point);
    }
    double distance = 0;
    int face = -1;
    EXPECT_FALSE(box.IntersectRay(KWVector(5, 0, 0), KWVector(1, 0, 0), &distance, nullptr, &face));
    // A miss still writes the distance, a huge value instead of the 0 set above, so callers must
    // go by the return value. The face stays -1, and unwanted outputs may be null.
    EXPECT_EQ(distance, 1.0000000150474662e30);
    EXPECT_EQ(face, -1);
    EXPECT_FALSE(box.IntersectRay(KWVector(5, 3, 0), KWVector(-1, 0, 0), &distance));
}

TEST(KWOrientedBox, GridPoints)
{
    KWOrientedBox box;
    box.SetFromPoints(KWVector(0, 0, 0), KWVector(2, 4, 6));
    KWVector corners[8];
    box.GetCorners(corners);

    KWVectorArray points;
    box.GenerateGridPoints(2, 2, 2, &points);
    ASSERT_EQ(points.GetNum(), 8);
    // With two points per direction the grid is just the corners, x running fastest, then y, then
    // z. This list therefore also reads as the corner numbers sorted by side.
    const int order[8] = {3, 2, 7, 6, 0, 1, 4, 5};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(points[k], corners[order[k]]) << k;

    // A count of one places the point in the middle of that direction, not at its start.
    box.GenerateGridPoints(1, 1, 1, &points);
    ASSERT_EQ(points.GetNum(), 1);
    EXPECT_EQ(points[0], KWVector(1, 2, 3));

    box.GenerateGridPoints(3, 1, 2, &points);
    ASSERT_EQ(points.GetNum(), 6);
    EXPECT_EQ(points[0], KWVector(0, 2, 0));
    EXPECT_EQ(points[1], KWVector(1, 2, 0));
    // Three x steps 0, 1, 2 per layer and two layers in z: index 5 is the last x of the second
    // layer, with y in the middle.
    EXPECT_EQ(points[5], KWVector(2, 2, 6));

    // A turned box: the grid turns with it.
    KWOrientedBox turned(box);
    turned.Transform(QuarterTurnAboutZ());
    turned.GenerateGridPoints(2, 1, 1, &points);
    ASSERT_EQ(points.GetNum(), 2);
    // The unturned points are (0, 2, 3) and (2, 2, 3); the quarter turn sends them to (-2, 0, 3)
    // and (-2, 2, 3).
    ExpectNear(points[0], KWVector(-2, 0, 3));
    ExpectNear(points[1], KWVector(-2, 2, 3));

    // Zero and negative counts ask for no points. The last row would need 1e15 points, more than a
    // 32-bit count can hold, and must be refused without trying to allocate.
    const std::array<int, 3> empties[] = {{-1, 2, 2}, {2, 2, -5}, {0, 3, 3}, {3, 3, 0}, {100000, 100000, 100000}};
    for (const std::array<int, 3>& counts : empties) {
        // Puts a point in first, so that an empty array afterwards proves that the call cleared
        // it.
        points.Add(KWVector());
        box.GenerateGridPoints(counts[0], counts[1], counts[2], &points);
        EXPECT_EQ(points.GetNum(), 0) << counts[0] << " " << counts[1] << " " << counts[2];
    }

    KWOrientedBox::GenerateGridPoints(KWBoundingBox(0, 0, 0, 1, 1, 1), 2, 1, 1, &points);
    ASSERT_EQ(points.GetNum(), 2);
    EXPECT_EQ(points[0], KWVector(0, 0.5, 0.5));
    EXPECT_EQ(points[1], KWVector(1, 0.5, 0.5));
}

TEST(KWOrientedBox, AlignmentAndNormalisation)
{
    KWOrientedBox box = Centred(1, 2, 3);
    // The axes have length 2 on purpose: normalising must move that length into the extents, (1,
    // 2, 3) to (2, 4, 6), so the box keeps its shape.
    box.SetAxes(KWVector(0, 2, 0), KWVector(-2, 0, 0), KWVector(0, 0, 2));
    box.NormalizeAxes();
    EXPECT_EQ(box.GetAxis(0), KWVector(0, 1, 0));
    EXPECT_EQ(box.GetExtents(), KWVector(2, 4, 6));
    box.SetCenter(1, 2, 3);

    // Null other: local to world.
    KWMatrix4 m;
    ASSERT_TRUE(box.GetAlignmentMatrix(nullptr, &m));
    KWVector p(1, 0, 0);
    p.TransformPoint(m);
    // Local x is the world direction (0, 1, 0), so the result is the centre (1, 2, 3) plus one
    // step in y. Local y points along -x and gives (0, 2, 3).
    ExpectNear(p, KWVector(1, 3, 3));
    p = KWVector(0, 1, 0);
    p.TransformPoint(m);
    ExpectNear(p, KWVector(0, 2, 3));

    // From another box: its centre lands on this centre, its axes on ours.
    KWOrientedBox other = Centred(1, 1, 1);
    other.SetCenter(5, 0, 0);
    ASSERT_TRUE(box.GetAlignmentMatrix(&other, &m));
    KWVector axis(1, 0, 0);
    // A direction is not shifted by the matrix, so this checks the turning alone, whatever the two
    // centres are.
    axis.TransformVector(m);
    ExpectNear(axis, KWVector(0, 1, 0));
}

} // namespace
} // namespace kw_oriented_box_test
