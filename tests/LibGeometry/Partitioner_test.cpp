/*
 * Checks which points, boxes, triangles and segments are accepted by a single PartitionPlane and
 * then by a Partitioner that combines several. A plane carries a mask of wanted sides and a
 * mandatory flag; the Partitioner asks its planes in the order they were added and holds their
 * answers against a minimum count. The segment tests also check the clipped end points written
 * through the two out pointers. Where a call is expected to report an assertion, an AssertRecorder
 * must exist before the call, and take() hands over the texts in call order.
 */
#include "wvk/Partitioner.h"

#include "AssertRecorder.h"
#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace partitioner_test {
namespace {

using wvk::BoundingBox;
using wvk::Partitioner;
using wvk::PartitionPlane;
using wvk::Plane;
using wvk::Vec3d;
using Strings = std::vector<std::string>;

const unsigned int POS = PartitionPlane::POSITIVE_SIDE;
const unsigned int ON = PartitionPlane::ON_PLANE;
const unsigned int NEG = PartitionPlane::NEGATIVE_SIDE;

// The unit cube [0, 1]^3 with all normals pointing inwards.
wvk::ref<Partitioner> unitCube(unsigned int mask) {
    wvk::ref<Partitioner> p(new Partitioner);
    // A plane's value is a*x + b*y + c*z + d, so (-1, 0, 0, 1) gives 1 - x, which is positive for
    // x < 1. The order x = 0, x = 1, y = 0, y = 1, z = 0, z = 1 matters: the segment tests expect
    // crossings in it, and the copy test expects x = 1 to follow x = 0.
    const Plane planes[] = {Plane(1, 0, 0, 0),  Plane(-1, 0, 0, 1), Plane(0, 1, 0, 0),
                            Plane(0, -1, 0, 1), Plane(0, 0, 1, 0),  Plane(0, 0, -1, 1)};
    for (const Plane& plane : planes) p->addPlane(PartitionPlane(plane, mask, true));
    return p;
}

TEST(PartitionPlane, DefaultIsThePlaneZEqualsZeroWithNothingWanted) {
    PartitionPlane p;
    expectPlane(p.plane(), 0, 0, 1, 0);
    EXPECT_EQ(p.positionMask(), 0u);
    EXPECT_FALSE(p.isMandatory());

    AssertRecorder rec;
    EXPECT_FALSE(p.isPointAccepted(Vec3d(0, 0, 1)));
    EXPECT_FALSE(p.isBoundingBoxAccepted(BoundingBox(Vec3d(0, 0, 0), Vec3d(1, 1, 1))));
    EXPECT_FALSE(p.isTriangleAccepted(Vec3d(0, 0, 1), Vec3d(1, 0, 1), Vec3d(0, 1, 1)));
    EXPECT_EQ(rec.take(), (Strings{"m_positionMask != 0", "m_positionMask != 0", "m_positionMask != 0"}));
}

TEST(PartitionPlane, PointSidesByMask) {
    struct Case {
        double z;
        unsigned int acceptingMasks; // bit k set: mask k (1 to 7) accepts
    };
    // The side found for z; a mask accepts when it holds that side's bit.
    auto masksWith = [](unsigned int bit) {
        // Builds a set of masks as bits. For side bit 1 the masks 1, 3, 5 and 7 hold it, which
        // gives 2 + 8 + 32 + 128 = 170.
        unsigned int set = 0;
        for (unsigned int m = 1; m <= 7; ++m) {
            if (m & bit) set |= 1u << m;
        }
        return set;
    };
    // The last four rows pin the tolerance to 1e-10 and make it exclusive: 9e-11 is still on the
    // plane, 1e-10 already lies on a side.
    const Case cases[] = {
        {1.0, masksWith(POS)},   {-1.0, masksWith(NEG)},  {0.0, masksWith(ON)},     {9e-11, masksWith(ON)},
        {-9e-11, masksWith(ON)}, {1e-10, masksWith(POS)}, {-1e-10, masksWith(NEG)},
    };
    for (const Case& c : cases) {
        for (unsigned int m = 1; m <= 7; ++m) {
            PartitionPlane p(Plane(0, 0, 1, 0), m, false);
            EXPECT_EQ(p.isPointAccepted(Vec3d(5, -3, c.z)), ((c.acceptingMasks >> m) & 1u) != 0)
                << "z " << c.z << " mask " << m;
        }
    }
}

TEST(PartitionPlane, PlaneValueIsNotDividedByTheNormalLength) {
    // |value| = 1e-9 * 0.05 is below the tolerance although the distance is 0.05.
    PartitionPlane tiny(Plane(0, 0, 1e-9, 0), ON, false);
    EXPECT_TRUE(tiny.isPointAccepted(Vec3d(0, 0, 0.05)));
    // A long normal pushes a point 1e-11 away out of the tolerance.
    PartitionPlane large(Plane(0, 0, 100, 0), POS, false);
    // The value is 100 * 2e-12 = 2e-10, twice the tolerance, so the point counts as positive. With
    // a unit normal the same distance would be on the plane.
    EXPECT_TRUE(large.isPointAccepted(Vec3d(0, 0, 2e-12)));
}

TEST(PartitionPlane, BoxPositions) {
    struct Case {
        const char* name;
        BoundingBox box;
        unsigned int position;
    };
    // Plane x + y = 1, so the nearest and farthest corners are the diagonal ones.
    const Plane plane(1, 1, 0, -1);
    // Two corners decide the position. "above" has 1 + 1 - 1 = 1 at its nearest corner, "below"
    // has -3 at its farthest, and "straddling" runs from -1 to 1. A corner with the value 0 is
    // enough for ON, as in both touching rows.
    const Case cases[] = {
        {"above", BoundingBox(Vec3d(1, 1, 0), Vec3d(2, 2, 1)), POS},
        {"below", BoundingBox(Vec3d(-2, -2, 0), Vec3d(-1, -1, 1)), NEG},
        {"straddling", BoundingBox(Vec3d(0, 0, 0), Vec3d(1, 1, 1)), ON},
        {"touching from above", BoundingBox(Vec3d(0.5, 0.5, 0), Vec3d(2, 2, 1)), ON},
        {"touching from below", BoundingBox(Vec3d(-1, -1, 0), Vec3d(0.5, 0.5, 1)), ON},
        {"point on the plane", BoundingBox(Vec3d(0.25, 0.75, 0), Vec3d(0.25, 0.75, 0)), ON},
    };
    for (const Case& c : cases) {
        for (unsigned int m = 1; m <= 7; ++m) {
            PartitionPlane p(plane, m, false);
            EXPECT_EQ(p.isBoundingBoxAccepted(c.box), (m & c.position) != 0) << c.name << " mask " << m;
        }
    }
    // Zero normal components pick the box maximum for the nearest corner.
    PartitionPlane down(Plane(0, 0, -1, 0), POS, false);
    // The value is -z, so the nearest corner has the largest z. Here that is z = -1 with the value
    // 1, and the whole box is positive; in the next line z = 1 gives -1 while z = -2 gives 2, so
    // that box straddles.
    EXPECT_TRUE(down.isBoundingBoxAccepted(BoundingBox(Vec3d(0, 0, -2), Vec3d(1, 1, -1))));
    EXPECT_FALSE(down.isBoundingBoxAccepted(BoundingBox(Vec3d(0, 0, -2), Vec3d(1, 1, 1))));
}

TEST(PartitionPlane, BoxWithNonNumbersIsRejectedWithAReport) {
    AssertRecorder rec;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    PartitionPlane p(Plane(0, 0, 1, 0), POS | ON | NEG, false);
    // Comparisons with NaN are false, so no position is found. The mask wants all three sides,
    // which shows that the refusal does not come from the mask.
    EXPECT_FALSE(p.isBoundingBoxAccepted(BoundingBox(Vec3d(0, 0, nan), Vec3d(1, 1, nan))));
    EXPECT_EQ(rec.take(), (Strings{"ASSERT:  'Should not get here!'"}));
}

TEST(PartitionPlane, TriangleNeedsOneCornerWithOnPlaneAndAllWithout) {
    const Vec3d above(0, 0, 1), on(1, 0, 0), below(0, 1, -1);
    PartitionPlane touching(Plane(0, 0, 1, 0), POS | ON, false);
    PartitionPlane strict(Plane(0, 0, 1, 0), POS, false);
    // With ON_PLANE wanted, a triangle that reaches the plane or crosses it counts, so one
    // accepted corner is enough. Without it the whole triangle must lie on the wanted side, and a
    // single corner on the plane spoils that.
    EXPECT_TRUE(touching.isTriangleAccepted(below, below, above));
    EXPECT_TRUE(touching.isTriangleAccepted(below, on, below));
    EXPECT_FALSE(touching.isTriangleAccepted(below, below, below));
    EXPECT_TRUE(strict.isTriangleAccepted(above, above, above));
    EXPECT_FALSE(strict.isTriangleAccepted(above, above, on));
    EXPECT_FALSE(strict.isTriangleAccepted(below, above, above));
}

TEST(PartitionPlane, TransformMovesThePlane) {
    PartitionPlane p(Plane(0, 0, 1, 0), POS, true);
    // The plane's value becomes z - 2, which is -1 for z = 1 and 1 for z = 3.
    p.transform(wvk::Mat4d::fromTranslation(Vec3d(0, 0, 2)));
    EXPECT_FALSE(p.isPointAccepted(Vec3d(0, 0, 1)));
    EXPECT_TRUE(p.isPointAccepted(Vec3d(0, 0, 3)));
    EXPECT_TRUE(p.isMandatory());
}

TEST(Partitioner, WithoutPlanesNothingIsAccepted) {
    Partitioner p;
    Vec3d start(7, 7, 7), end(8, 8, 8);
    EXPECT_FALSE(p.isPointAccepted(Vec3d(0, 0, 0)));
    EXPECT_FALSE(p.isBoundingBoxAccepted(BoundingBox(Vec3d(-1, -1, -1), Vec3d(1, 1, 1))));
    EXPECT_FALSE(p.isTriangleAccepted(Vec3d(0, 0, 0), Vec3d(1, 0, 0), Vec3d(0, 1, 0)));
    EXPECT_FALSE(p.isLineAccepted(Vec3d(0, 0, 0), Vec3d(1, 0, 0), &start, &end));
    expectVec(start, 7, 7, 7);
    expectVec(end, 8, 8, 8);
}

TEST(Partitioner, AcceptRules) {
    // Half-spaces x >= 0, y >= 0 and z >= 0 (strictly positive side wanted).
    const PartitionPlane X(Plane(1, 0, 0, 0), POS, false);
    const PartitionPlane Y(Plane(0, 1, 0, 0), POS, false);
    const PartitionPlane Zm(Plane(0, 0, 1, 0), POS, true);
    // Same half-space as X, but mandatory. With X in its place the fourth case below would be
    // accepted, since Y and Zm alone reach the count of 2.
    const PartitionPlane Xm(Plane(1, 0, 0, 0), POS, true);
    struct Case {
        const char* name;
        std::vector<PartitionPlane> planes;
        size_t minimum;
        Vec3d point;
        bool accepted;
    };
    // A minimum of 0 asks for all planes. Otherwise the walk ends with success once the count is
    // reached and with failure at a mandatory plane that rejects. For (1, -1, 1) with minimum 2, X
    // counts 1, Y is passed over and Zm counts 2: accepted. For (-1, 1, -1), X is passed over, Y
    // counts 1 and Zm rejects: refused.
    const Case cases[] = {
        {"all planes accept", {X, Y, Zm}, 0, Vec3d(1, 1, 1), true},
        {"a non-mandatory plane rejects, all wanted", {X, Y, Zm}, 0, Vec3d(1, -1, 1), false},
        {"first plane reaches the count, the mandatory one is not asked", {X, Y, Zm}, 1, Vec3d(1, -1, -1), true},
        {"a mandatory plane rejects before the count is reached", {Xm, Y, Zm}, 2, Vec3d(-1, 1, 1), false},
        {"a rejecting non-mandatory plane is skipped", {X, Y, Zm}, 2, Vec3d(1, -1, 1), true},
        {"the mandatory plane rejects after one acceptance", {X, Y, Zm}, 2, Vec3d(-1, 1, -1), false},
        {"too few planes accept", {X, Y}, 2, Vec3d(1, -1, 0), false},
        {"count above the plane count", {X, Y}, 3, Vec3d(1, 1, 1), false},
    };
    for (const Case& c : cases) {
        Partitioner p;
        for (const PartitionPlane& plane : c.planes) p.addPlane(plane);
        p.setMinimumAcceptCount(c.minimum);
        EXPECT_EQ(p.isPointAccepted(c.point), c.accepted) << c.name;
        // A point box follows the same walk.
        EXPECT_EQ(p.isBoundingBoxAccepted(BoundingBox(c.point, c.point)), c.accepted) << c.name;
    }
}

TEST(Partitioner, BoxesAgainstTheCube) {
    const BoundingBox inside(Vec3d(0.2, 0.2, 0.2), Vec3d(0.8, 0.8, 0.8));
    const BoundingBox straddling(Vec3d(0.5, 0.5, 0.5), Vec3d(1.5, 0.8, 0.8));
    const BoundingBox outside(Vec3d(2, 2, 2), Vec3d(3, 3, 3));
    wvk::ref<Partitioner> strict = unitCube(POS);
    wvk::ref<Partitioner> touching = unitCube(POS | ON);
    // The straddling box crosses x = 1 alone: 1 - x runs from 0.5 to -0.5, which is ON for that
    // plane and positive for the other five. So the mask decides its fate, while the outside box
    // is NEG there under both masks.
    EXPECT_TRUE(strict->isBoundingBoxAccepted(inside));
    EXPECT_FALSE(strict->isBoundingBoxAccepted(straddling));
    EXPECT_FALSE(strict->isBoundingBoxAccepted(outside));
    EXPECT_TRUE(touching->isBoundingBoxAccepted(inside));
    EXPECT_TRUE(touching->isBoundingBoxAccepted(straddling));
    EXPECT_FALSE(touching->isBoundingBoxAccepted(outside));
}

TEST(Partitioner, SegmentsAgainstTheCube) {
    const Vec3d U = Vec3d::UNDEFINED;
    struct Case {
        const char* name;
        Vec3d p0, p1;
        bool accepted;
        Vec3d start, end;
    };
    // An end inside the cube is written first, so "outside to inside" comes back reversed: start
    // is p1 and end the crossing at y = 1. "missing" does cross y = 0 and y = 1, but at x = 2,
    // where the plane x = 1 refuses both points. "ending short" stops at x = -1, before the first
    // plane.
    const Case cases[] = {
        {"both ends inside", Vec3d(0.2, 0.5, 0.5), Vec3d(0.8, 0.5, 0.5), true, Vec3d(0.2, 0.5, 0.5),
         Vec3d(0.8, 0.5, 0.5)},
        {"inside to outside", Vec3d(0.5, 0.5, 0.5), Vec3d(0.5, 0.5, 3), true, Vec3d(0.5, 0.5, 0.5), Vec3d(0.5, 0.5, 1)},
        {"outside to inside", Vec3d(0.5, 3, 0.5), Vec3d(0.5, 0.5, 0.5), true, Vec3d(0.5, 0.5, 0.5), Vec3d(0.5, 1, 0.5)},
        // Crossings come in plane order: x = 0 before x = 1, whatever the direction.
        {"through", Vec3d(2, 0.5, 0.5), Vec3d(-1, 0.5, 0.5), true, Vec3d(0, 0.5, 0.5), Vec3d(1, 0.5, 0.5)},
        {"missing", Vec3d(2, 2, 0.5), Vec3d(2, -1, 0.5), false, U, U},
        {"ending short", Vec3d(-2, 0.5, 0.5), Vec3d(-1, 0.5, 0.5), false, U, U},
    };
    wvk::ref<Partitioner> cube = unitCube(POS | ON);
    for (const Case& c : cases) {
        // Preset to the undefined vector, which both must still hold after a refused segment.
        Vec3d start = U, end = U;
        EXPECT_EQ(cube->isLineAccepted(c.p0, c.p1, &start, &end), c.accepted) << c.name;
        expectVec(start, c.start.x(), c.start.y(), c.start.z(), 1e-12);
        expectVec(end, c.end.x(), c.end.y(), c.end.z(), 1e-12);
        EXPECT_EQ(cube->isLineAccepted(c.p0, c.p1, nullptr, nullptr), c.accepted) << c.name;
    }

    // A crossing lies on its own plane, which counts as accepting it even
    // when that plane does not want ON_PLANE.
    Vec3d start, end;
    ASSERT_TRUE(unitCube(POS)->isLineAccepted(Vec3d(0.5, -1, 0.5), Vec3d(0.5, 2, 0.5), &start, &end));
    expectVec(start, 0.5, 0, 0.5);
    expectVec(end, 0.5, 1, 0.5);
}

TEST(Partitioner, SingleCrossingEndsWithTheUndefinedVector) {
    // Only the plane itself wanted, as for the swept surface of an edge.
    Partitioner p;
    // The end values are -2 and 6, so the crossing lies 2 / (2 + 6) = 1/4 along the segment, at z
    // = -1 + 4/4 = 0. The length of the normal cancels out. Neither end is on the plane, so there
    // is no second point to report.
    p.addPlane(PartitionPlane(Plane(0, 0, 2, 0), ON, true));
    Vec3d start, end;
    ASSERT_TRUE(p.isLineAccepted(Vec3d(1, 2, -1), Vec3d(1, 2, 3), &start, &end));
    expectVec(start, 1, 2, 0);
    EXPECT_EQ(end, Vec3d::UNDEFINED);
    // Parallel to the plane: no crossing.
    EXPECT_FALSE(p.isLineAccepted(Vec3d(0, 0, 1), Vec3d(1, 0, 1), nullptr, nullptr));
}

TEST(Partitioner, TrianglesNeedAnEdgeThroughTheRegionWhenTouchingCounts) {
    wvk::ref<Partitioner> touching = unitCube(POS | ON);
    // One corner inside: accepted through an edge leaving that corner.
    EXPECT_TRUE(touching->isTriangleAccepted(Vec3d(5, 5, 5), Vec3d(0.5, 0.5, 0.5), Vec3d(5, 6, 5)));
    // Covers the cube's cross-section, but no edge passes through the cube.
    const Vec3d big[] = {Vec3d(-10, -10, 0.5), Vec3d(10, -10, 0.5), Vec3d(0, 10, 0.5)};
    // The planes alone would let this triangle pass, because each finds some corner on its side: x
    // >= 0 the second, x <= 1 the first, y >= 0 the third. The edge check refuses it: between y =
    // 0 and y = 1 the slanted edges stay at least 4.5 away from x = 0.
    EXPECT_FALSE(touching->isTriangleAccepted(big[0], big[1], big[2]));
    // Without ON_PLANE the walk decides alone: all corners inside every plane.
    wvk::ref<Partitioner> strict = unitCube(POS);
    EXPECT_FALSE(strict->isTriangleAccepted(big[0], big[1], big[2]));
    EXPECT_TRUE(strict->isTriangleAccepted(Vec3d(0.1, 0.1, 0.1), Vec3d(0.9, 0.1, 0.1), Vec3d(0.1, 0.9, 0.9)));
    // Non-convex: x >= 0 or y >= 0, no edge check (no ON_PLANE).
    Partitioner either;
    either.addPlane(PartitionPlane(Plane(1, 0, 0, 0), POS, false));
    either.addPlane(PartitionPlane(Plane(0, 1, 0, 0), POS, false));
    // One accepting plane is now enough. The first triangle has x < 0 but y > 0, so the second
    // plane accepts it; the last one is refused by both.
    either.setMinimumAcceptCount(1);
    EXPECT_TRUE(either.isTriangleAccepted(Vec3d(-1, 1, 0), Vec3d(-2, 1, 0), Vec3d(-1, 2, 0)));
    EXPECT_FALSE(either.isTriangleAccepted(Vec3d(-1, -1, 0), Vec3d(-2, -1, 0), Vec3d(-1, -2, 0)));
}

TEST(Partitioner, CopyAssignmentAndPlaneList) {
    wvk::ref<Partitioner> cube = unitCube(POS);
    cube->setMinimumAcceptCount(6);
    wvk::ref<Partitioner> copy(new Partitioner(*cube));
    // The copy starts its own reference count instead of taking over the one of its source.
    EXPECT_EQ(copy->refCount(), 1);
    EXPECT_EQ(copy->planeCount(), 6u);
    EXPECT_EQ(copy->minimumAcceptCount(), 6u);

    // Assignment replaces what was held; self-assignment keeps it.
    Partitioner other;
    // This plane wants z > 100 and would refuse the point tested below, so its acceptance shows
    // that the old plane is gone.
    other.addPlane(PartitionPlane(Plane(0, 0, 1, -100), POS, true));
    other = *cube;
    EXPECT_EQ(other.planeCount(), 6u);
    EXPECT_TRUE(other.isPointAccepted(Vec3d(0.5, 0.5, 0.5)));
    Partitioner& self = other;
    // Source and target are one object here; clearing the target before copying would lose all six
    // planes.
    other = self;
    EXPECT_EQ(other.planeCount(), 6u);

    // The later planes move down by one, so index 0 now names x = 1.
    other.removePlane(0);
    EXPECT_EQ(other.planeCount(), 5u);
    expectPlane(other.plane(0).plane(), -1, 0, 0, 1);
    other.plane(0).setPositionMask(NEG);
    EXPECT_EQ(other.plane(0).positionMask(), NEG);
    other.removeAllPlanes();
    EXPECT_EQ(other.planeCount(), 0u);
    // The copies own their planes: emptying one leaves its source untouched.
    EXPECT_EQ(cube->planeCount(), 6u);
}

TEST(Partitioner, TransformMovesTheRegion) {
    wvk::ref<Partitioner> cube = unitCube(POS);
    // The region becomes 5 <= x <= 6, so x = 0.5 gives -4.5 at the first plane and x = 5.5 gives
    // 0.5.
    cube->transform(wvk::Mat4d::fromTranslation(Vec3d(5, 0, 0)));
    EXPECT_FALSE(cube->isPointAccepted(Vec3d(0.5, 0.5, 0.5)));
    EXPECT_TRUE(cube->isPointAccepted(Vec3d(5.5, 0.5, 0.5)));
}

} // namespace
} // namespace partitioner_test
