/*
 * Pins down how a box grows, compares and moves. An empty box has DBL_MAX as its minimum and
 * -DBL_MAX as its maximum, so the first point added becomes both corners; a minimum above the
 * maximum, even on one axis, makes a box invalid. The tests build on that state with points,
 * arrays and other boxes, then go on to intersection, corner order, expansion and matrix
 * transforms.
 */
#include "wvk/BoundingBox.h"

#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace bounding_box_test {
namespace {

using wvk::BoundingBox;
using wvk::Vec3d;
using wvk::Vec3f;

BoundingBox unitBox() {
    return BoundingBox(Vec3d(0, 0, 0), Vec3d(1, 1, 1));
}

TEST(BoundingBox, EmptyUntilFirstPoint) {
    BoundingBox box;
    EXPECT_FALSE(box.isValid());
    expectVec(box.minimum(), DBL_MAX, DBL_MAX, DBL_MAX);
    expectVec(box.maximum(), -DBL_MAX, -DBL_MAX, -DBL_MAX);

    box.add(Vec3d(1, 2, 3));
    EXPECT_TRUE(box.isValid());
    expectVec(box.minimum(), 1, 2, 3);
    expectVec(box.maximum(), 1, 2, 3);
    // A single point already makes a valid box, one with no size.
    expectVec(box.extent(), 0, 0, 0);
    EXPECT_EQ(box.radius(), 0.0);

    box.add(Vec3f(-1.5f, 4, 3));
    expectVec(box.minimum(), -1.5, 2, 3);
    expectVec(box.maximum(), 1, 4, 3);
    // The centre is halfway between the corners: (-1.5 + 1) / 2 = -0.25 and (2 + 4) / 2 = 3.
    expectVec(box.center(), -0.25, 3, 3);

    box.reset();
    EXPECT_FALSE(box.isValid());
    expectVec(box.minimum(), DBL_MAX, DBL_MAX, DBL_MAX);
}

TEST(BoundingBox, CornersAreTakenUnordered) {
    // The corners are stored as given and not sorted: x runs from 1 down to 0, which spoils the
    // box although y and z are in order.
    const BoundingBox inverted(Vec3d(1, 0, 0), Vec3d(0, 1, 1));
    EXPECT_FALSE(inverted.isValid());
    const BoundingBox fromFloats(Vec3f(0.1f, 0, 0), Vec3f(1, 2, 3));
    EXPECT_EQ(fromFloats.minimum().x(), static_cast<double>(0.1f));
    // The radius is half the diagonal: the sides 0.9, 2 and 3 give sqrt(13.81) / 2, about 1.858.
    // The tolerance covers 0.1f not being exactly 0.1.
    EXPECT_NEAR(fromFloats.radius(), std::sqrt(0.9 * 0.9 + 4 + 9) / 2, 1e-7);
}

TEST(BoundingBox, AddsArraysAndBoxes) {
    wvk::ref<wvk::Array<Vec3d>> points(new wvk::Array<Vec3d>(3));
    (*points)[0] = Vec3d(0, 5, -1);
    (*points)[1] = Vec3d(2, -3, 0);
    (*points)[2] = Vec3d(1, 1, 7);
    BoundingBox box;
    box.add(*points);
    expectVec(box.minimum(), 0, -3, -1);
    expectVec(box.maximum(), 2, 5, 7);

    wvk::ref<wvk::Array<Vec3f>> floats(new wvk::Array<Vec3f>(2));
    (*floats)[0] = Vec3f(-4, 0, 0);
    (*floats)[1] = Vec3f(0, 0, 9);
    box.add(*floats);
    expectVec(box.minimum(), -4, -3, -1);
    expectVec(box.maximum(), 2, 5, 9);

    const wvk::ref<wvk::Array<Vec3d>> none(new wvk::Array<Vec3d>);
    box.add(*none);
    expectVec(box.maximum(), 2, 5, 9);

    // An invalid box adds nothing; a valid one added to the empty box is copied.
    box.add(BoundingBox());
    // Taken as two plain points, these corners would stretch the box to -100..100, so validity has
    // to be tested before anything is merged.
    box.add(BoundingBox(Vec3d(100, 100, 100), Vec3d(-100, -100, -100)));
    expectVec(box.minimum(), -4, -3, -1);
    expectVec(box.maximum(), 2, 5, 9);
    BoundingBox empty;
    empty.add(box);
    expectVec(empty.minimum(), -4, -3, -1);
    expectVec(empty.maximum(), 2, 5, 9);
}

TEST(BoundingBox, ContainsAndIntersects) {
    const BoundingBox box = unitBox();
    // This point lies on the faces x = 1 and z = 0: the bounds belong to the box.
    EXPECT_TRUE(box.contains(Vec3d(1, 0.5, 0)));
    EXPECT_TRUE(box.contains(Vec3d(0.5, 0.5, 0.5)));
    EXPECT_FALSE(box.contains(Vec3d(0.5, 1.0000001, 0.5)));
    EXPECT_FALSE(BoundingBox().contains(Vec3d(0, 0, 0)));

    // Sharing the single point (1, 1, 1) counts as an intersection.
    EXPECT_TRUE(box.intersects(BoundingBox(Vec3d(1, 1, 1), Vec3d(2, 2, 2))));
    EXPECT_FALSE(box.intersects(BoundingBox(Vec3d(1.5, 1.5, 1.5), Vec3d(2, 2, 2))));
    // Overlapping on two axes only is not enough.
    EXPECT_FALSE(box.intersects(BoundingBox(Vec3d(0, 0, -3), Vec3d(1, 1, -2))));
    // A box that surrounds the other one intersects it, although none of its own corners lies
    // inside.
    EXPECT_TRUE(BoundingBox(Vec3d(-1, -1, -1), Vec3d(3, 3, 3)).intersects(box));
}

TEST(BoundingBox, CornerOrder) {
    Vec3d c[8];
    BoundingBox(Vec3d(0, 1, 2), Vec3d(10, 11, 12)).cornerVertices(c);
    // The order goes round the face at minimum z, starting at the minimum corner and moving along
    // x first, then repeats at maximum z, so corner i + 4 has the x and y of corner i.
    const double expected[8][3] = {{0, 1, 2},  {10, 1, 2},  {10, 11, 2},  {0, 11, 2},
                                   {0, 1, 12}, {10, 1, 12}, {10, 11, 12}, {0, 11, 12}};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        expectVec(c[i], expected[i][0], expected[i][1], expected[i][2]);
    }
}

TEST(BoundingBox, ExpandAndTransform) {
    BoundingBox box = unitBox();
    // The amount is added to the whole extent, half on each side: 1 + 2 = 3, from -1 to 2.
    box.expand(2);
    expectVec(box.minimum(), -1, -1, -1);
    expectVec(box.maximum(), 2, 2, 2);

    const wvk::Mat4d rotation = wvk::Mat4d::fromRotation(Vec3d(0, 0, 1), 3.141592653589793 / 2);
    box = unitBox();
    box.transform(rotation);
    // A quarter turn about z takes (x, y) to (-y, x), so x covers -1..0 and y covers 0..1. The
    // cosine of the rounded angle is not exactly 0, hence the tolerance.
    expectVec(box.minimum(), -1, 0, 0, 1e-15);
    expectVec(box.maximum(), 0, 1, 1, 1e-15);

    // Row 3 of the matrix plays no part.
    wvk::Mat4d shifted = wvk::Mat4d::fromTranslation(Vec3d(5, 6, 7));
    shifted(3, 0) = 9;
    // If row 3 were applied, the corners at x = 1 would be divided by 9 + 1 = 10.
    const BoundingBox moved = unitBox().transformed(shifted);
    expectVec(moved.minimum(), 5, 6, 7);
    expectVec(moved.maximum(), 6, 7, 8);

    BoundingBox empty;
    empty.transform(rotation);
    expectVec(empty.minimum(), DBL_MAX, DBL_MAX, DBL_MAX);
    expectVec(empty.maximum(), -DBL_MAX, -DBL_MAX, -DBL_MAX);
    EXPECT_FALSE(BoundingBox().transformed(shifted).isValid());
}

TEST(BoundingBox, DebugString) {
    EXPECT_EQ(BoundingBox(Vec3d(0, 0, 0), Vec3d(1.5, 2, 3)).debugString().toStdWString(),
              L"BoundingBox: min: x=0 y=0 z=0 max: x=1.5 y=2 z=3");
    EXPECT_EQ(BoundingBox().debugString().toStdWString(),
              L"BoundingBox: min: x=1.79769e+308 y=1.79769e+308 z=1.79769e+308 "
              L"max: x=-1.79769e+308 y=-1.79769e+308 z=-1.79769e+308");
    // Numbers have six significant digits, so 1234567 becomes 1.23457e+06, and negative zero keeps
    // its sign.
    EXPECT_EQ(
        BoundingBox(Vec3d(-0.0, 1234567, 0.000012345678), Vec3d(1e-5, 100000, 1e100)).debugString().toStdWString(),
        L"BoundingBox: min: x=-0 y=1.23457e+06 z=1.23457e-05 max: x=1e-05 y=100000 z=1e+100");
}

} // namespace
} // namespace bounding_box_test
