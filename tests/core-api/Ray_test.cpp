/*
 * Checks the public ray, which wraps a wvk ray reachable through internal_wvkRay(). Values set on
 * the wrapper are read back from both sides, and some state is set directly on the inner ray to
 * see that later setters and copies preserve it.
 */
#include "qen/Ray.h"
#include "qen/Vec3d.h"
#include "wvk/Ray.h"

#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ray_test {
namespace {

using qen::Ray;
using qen::Vec3d;

TEST(PublicRay, OriginAndDirection) {
    Ray ray;
    expectVec(ray.origin(), 0, 0, 0);
    expectVec(ray.direction(), 0, 0, -1);
    ray.setOrigin(Vec3d(1, 2, 3));
    ray.setDirection(Vec3d(0, 3, 4));
    expectVec(ray.origin(), 1, 2, 3);
    // (0, 3, 4) has length 5. Multiplying by 0.2 gives 0.6000000000000001 in double arithmetic,
    // while 3 / 5 would give 0.6.
    expectVec(ray.direction(), 0, 0.6000000000000001, 0.8);
    EXPECT_NEAR(ray.direction().length(), 1.0, 1e-15);
    // A zero vector cannot be normalized; it stays zero instead of becoming NaN.
    ray.setDirection(Vec3d(0, 0, 0));
    expectVec(ray.direction(), 0, 0, 0);
}

TEST(PublicRay, PointAndLineSize) {
    Ray ray;
    EXPECT_EQ(ray.pointAndLineSizeInPixels(), 0.0);
    EXPECT_EQ(ray.internal_wvkRay()->pixelSizeInfo(), nullptr);
    ray.setPointAndLineSizeInPixels(3);
    EXPECT_EQ(ray.pointAndLineSizeInPixels(), 3.0);
    // Setting the size creates the missing info, with these defaults for its other fields.
    const wvk::Ray::PixelSizeInfo* info = ray.internal_wvkRay()->pixelSizeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isPerspective);
    EXPECT_EQ(info->pixelSize, 1.0);
    EXPECT_EQ(info->nearDistance, 0.0);

    // The rest of existing information is kept.
    wvk::Ray::PixelSizeInfo perspective;
    perspective.isPerspective = true;
    perspective.pixelSize = 0.25;
    ray.internal_wvkRay()->setPixelSizeInfo(perspective);
    ray.setPointAndLineSizeInPixels(5);
    EXPECT_TRUE(ray.internal_wvkRay()->pixelSizeInfo()->isPerspective);
    EXPECT_EQ(ray.internal_wvkRay()->pixelSizeInfo()->pixelSize, 0.25);
    EXPECT_EQ(ray.pointAndLineSizeInPixels(), 5.0);
}

TEST(PublicRay, CopiesAreDeep) {
    Ray a;
    a.setOrigin(Vec3d(1, 1, 1));
    a.setPointAndLineSizeInPixels(2);
    a.internal_wvkRay()->setDistanceFilter(wvk::DistanceFilter::fromDistanceRange(0, 1));
    Ray b(a);
    Ray c;
    c = a;
    // Changes the source only after both copies exist, so any state still shared would show up in
    // b or c.
    a.setPointAndLineSizeInPixels(7);
    a.setOrigin(Vec3d(0, 0, 0));
    a.internal_wvkRay()->removeDistanceFilter();
    for (const Ray* r : {&b, &c}) {
        EXPECT_EQ(r->pointAndLineSizeInPixels(), 2.0);
        expectVec(r->origin(), 1, 1, 1);
        EXPECT_NE(r->internal_wvkRay()->distanceFilter(), nullptr);
        EXPECT_NE(r->internal_wvkRay(), a.internal_wvkRay());
        EXPECT_EQ(r->internal_wvkRay()->refCount(), 0);
    }
    // Assigning a fresh ray must also remove the size and the filter that c already had.
    c = Ray();
    EXPECT_EQ(c.pointAndLineSizeInPixels(), 0.0);
    EXPECT_EQ(c.internal_wvkRay()->distanceFilter(), nullptr);
}

} // namespace
} // namespace ray_test
