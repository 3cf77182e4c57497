/*
 * Checks the box's arithmetic on cases small enough to work out by hand: growing by points and by
 * other boxes, copying, and transforming. The cases lean on one rule, that an empty box holds
 * DBL_MAX as its minimum and -DBL_MAX as its maximum, so the first thing added sets both corners.
 */
#include "qen/BoundingBox.h"
#include "qen/Mat4d.h"
#include "qen/Vec3d.h"

#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace bounding_box_test {
namespace {

using qen::BoundingBox;
using qen::Vec3d;

TEST(PublicBoundingBox, GrowsFromEmpty) {
    BoundingBox box;
    EXPECT_FALSE(box.isValid());
    expectVec(box.minimum(), DBL_MAX, DBL_MAX, DBL_MAX);
    expectVec(box.maximum(), -DBL_MAX, -DBL_MAX, -DBL_MAX);

    box.add(Vec3d(1, 2, 3));
    box.add(Vec3d(-1, 4, 3));
    EXPECT_TRUE(box.isValid());
    expectVec(box.minimum(), -1, 2, 3);
    expectVec(box.maximum(), 1, 4, 3);
    expectVec(box.center(), 0, 3, 3);
    expectVec(box.extent(), 2, 2, 0);
    // Half the diagonal of the extent: sqrt(2*2 + 2*2 + 0*0) / 2, about 1.414.
    EXPECT_DOUBLE_EQ(box.radius(), std::sqrt(8.0) / 2);

    box.reset();
    EXPECT_FALSE(box.isValid());
    // One inverted axis is enough to make a box invalid: x runs from 1 to 0 here, while y and z
    // are in order.
    EXPECT_FALSE(BoundingBox(Vec3d(1, 0, 0), Vec3d(0, 1, 1)).isValid());
}

TEST(PublicBoundingBox, AddingBoxes) {
    const BoundingBox a(Vec3d(0, 0, 0), Vec3d(1, 1, 1));
    const BoundingBox sum = a + BoundingBox();
    expectVec(sum.minimum(), 0, 0, 0);
    expectVec(sum.maximum(), 1, 1, 1);

    const BoundingBox both = a + BoundingBox(Vec3d(-2, 0.5, 0.5), Vec3d(0, 3, 0.5));
    expectVec(both.minimum(), -2, 0, 0);
    expectVec(both.maximum(), 1, 3, 1);
    expectVec(a.maximum(), 1, 1, 1);

    BoundingBox empty;
    empty.add(a);
    expectVec(empty.minimum(), 0, 0, 0);
    expectVec(empty.maximum(), 1, 1, 1);
}

TEST(PublicBoundingBox, CopiesAreIndependent) {
    BoundingBox a(Vec3d(0, 0, 0), Vec3d(1, 1, 1));
    BoundingBox b(a);
    BoundingBox c;
    c = a;
    a.add(Vec3d(5, 5, 5));
    expectVec(b.maximum(), 1, 1, 1);
    expectVec(c.maximum(), 1, 1, 1);
    c = c;
    expectVec(c.maximum(), 1, 1, 1);
}

TEST(PublicBoundingBox, Transform) {
    BoundingBox box(Vec3d(0, 0, 0), Vec3d(1, 1, 1));
    // A quarter turn about z takes (x, y) to (-y, x), so x now spans -1 to 0. The cosine of the
    // rounded angle is not exactly 0, hence the tolerance.
    box.transform(qen::Mat4d::fromRotation(Vec3d(0, 0, 1), 3.141592653589793 / 2));
    expectVec(box.minimum(), -1, 0, 0, 1e-15);
    expectVec(box.maximum(), 0, 1, 1, 1e-15);
    box.transform(qen::Mat4d::fromTranslation(Vec3d(1, 2, 3)));
    expectVec(box.minimum(), 0, 2, 3, 1e-15);

    BoundingBox empty;
    empty.transform(qen::Mat4d::fromTranslation(Vec3d(1, 2, 3)));
    expectVec(empty.minimum(), DBL_MAX, DBL_MAX, DBL_MAX);
}

} // namespace
} // namespace bounding_box_test
