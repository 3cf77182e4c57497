/*
 * Checks the conversions between the public qen value types and their wvk counterparts, in both
 * directions where both exist. Plain values must arrive unchanged apart from the change of
 * precision, invalid boxes collapse to the default box, and rays and arrays are copied so that
 * nothing is shared with the source. AssertRecorder shows which conversions report bad input and
 * which let it through silently.
 */
#include "qen/BoundingBox.h"
#include "qen/Color3f.h"
#include "qen/Color4f.h"
#include "qen/Convert.h"
#include "qen/Mat4d.h"
#include "qen/Ray.h"
#include "qen/Vec2f.h"
#include "qen/Vec3d.h"
#include "wvk/Array.h"
#include "wvk/BoundingBox.h"
#include "wvk/Color.h"
#include "wvk/Matrix4.h"
#include "wvk/Ray.h"
#include "wvk/Vector2.h"
#include "wvk/Vector3.h"

#include "AssertRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace convert_values_test {
namespace {

using qen::Convert;

TEST(ConvertValues, Vectors) {
    EXPECT_EQ(Convert::toVec3d(wvk::Vec3d(0.1, -2, 3e300)), qen::Vec3d(0.1, -2, 3e300));
    // The float is widened as it stands: 0.1f becomes about 0.10000000149, not the double 0.1, so
    // the expected value has to be built from the float too.
    EXPECT_EQ(Convert::toVec3d(wvk::Vec3f(0.1f, 1, 2)), qen::Vec3d(static_cast<double>(0.1f), 1, 2));
    EXPECT_EQ(Convert::toWvkVec3d(qen::Vec3d(0.1, 2, 3)), wvk::Vec3d(0.1, 2, 3));
    EXPECT_EQ(Convert::toWvkVec3f(qen::Vec3d(0.1, 2, 3)), wvk::Vec3f(0.1f, 2, 3));
}

TEST(ConvertValues, MatrixKeepsEveryElementInPlace) {
    const qen::Mat4d m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const wvk::Mat4d w = Convert::toWvkMat4d(m);
    EXPECT_EQ(w, wvk::Mat4d(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    // Equality of the two matrices does not show how they are laid out, so the raw elements are
    // compared as well; code that passes the pointer on depends on this order.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(w.ptr()[i], m.rawPointer()[i]);
    // Both sides apply a translation the same way.
    const wvk::Vec3d p =
        wvk::Vec3d(1, 1, 1).getTransformedPoint(Convert::toWvkMat4d(qen::Mat4d::fromTranslation(qen::Vec3d(5, 6, 7))));
    // The point (1, 1, 1) moved by (5, 6, 7). A transposed matrix would put the offsets in the
    // wrong elements and give another point.
    EXPECT_EQ(p, wvk::Vec3d(6, 7, 8));
}

TEST(ConvertValues, Colours) {
    AssertRecorder rec;
    // The three-component conversion does not report a bad value, so it cannot go through the
    // public constructor, which checks the range. The four-component one further down does report
    // it.
    const qen::Color3f fromInvalid = Convert::toColor3f(wvk::Color3f(1.5f, 0, 0));
    EXPECT_EQ(fromInvalid.r(), 1.5f);
    EXPECT_TRUE(rec.take().empty());
    EXPECT_EQ(Convert::toColor3f(wvk::Color3f(0.1f, 0.2f, 0.3f)), qen::Color3f(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(Convert::toWvkColor3f(qen::Color3f(0.1f, 0.2f, 0.3f)), wvk::Color3f(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(Convert::toWvkColor4f(qen::Color4f(0.1f, 0.2f, 0.3f, 0.4f)), wvk::Color4f(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(Convert::toColor4f(wvk::Color4f(0.1f, 0.2f, 0.3f, 0.4f)).a(), 0.4f);
    EXPECT_TRUE(rec.take().empty());

    // Red at 1.5 is reported once on the way to the public type, and the value is still kept, not
    // clamped.
    const qen::Color4f reported = Convert::toColor4f(wvk::Color4f(1.5f, 0, 0, 1));
    EXPECT_EQ(rec.take(), (std::vector<std::string>{
                              "ASSERT:  (r >= 0.0f && r <= 1.0f) 'Red component must be in the 0.0 -> 1.0 range'"}));
    EXPECT_EQ(reported.r(), 1.5f);
}

TEST(ConvertValues, BoundingBoxes) {
    const qen::BoundingBox box = Convert::toBoundingBox(wvk::BoundingBox(wvk::Vec3d(1, 2, 3), wvk::Vec3d(4, 5, 6)));
    EXPECT_EQ(box.minimum(), qen::Vec3d(1, 2, 3));
    EXPECT_EQ(box.maximum(), qen::Vec3d(4, 5, 6));
    const wvk::BoundingBox back = Convert::toWvkBoundingBox(box);
    EXPECT_EQ(back.minimum(), wvk::Vec3d(1, 2, 3));
    EXPECT_EQ(back.maximum(), wvk::Vec3d(4, 5, 6));

    // Any invalid box becomes the default one on the other side.
    const wvk::BoundingBox emptyFramework;
    // The x axis is inverted (1 down to 0). The corners must not be carried over as they are: the
    // result has to hold the same corners as a default box, so that later additions to it start
    // from empty.
    const qen::BoundingBox fromInverted =
        Convert::toBoundingBox(wvk::BoundingBox(wvk::Vec3d(1, 0, 0), wvk::Vec3d(0, 1, 1)));
    EXPECT_FALSE(fromInverted.isValid());
    EXPECT_EQ(fromInverted.minimum(), Convert::toVec3d(emptyFramework.minimum()));
    EXPECT_EQ(fromInverted.maximum(), Convert::toVec3d(emptyFramework.maximum()));
    EXPECT_FALSE(Convert::toBoundingBox(emptyFramework).isValid());
    const wvk::BoundingBox fromDefault = Convert::toWvkBoundingBox(qen::BoundingBox());
    EXPECT_EQ(fromDefault.minimum(), emptyFramework.minimum());
    EXPECT_EQ(fromDefault.maximum(), emptyFramework.maximum());
    // The same rule in the other direction: the inverted corner (1, 0, 0) is dropped in favour of
    // the default minimum.
    const wvk::BoundingBox fromInvertedPublic =
        Convert::toWvkBoundingBox(qen::BoundingBox(qen::Vec3d(1, 0, 0), qen::Vec3d(0, 1, 1)));
    EXPECT_EQ(fromInvertedPublic.minimum(), emptyFramework.minimum());
}

TEST(ConvertValues, RayIsANewDeepCopy) {
    qen::Ray ray;
    ray.setOrigin(qen::Vec3d(1, 2, 3));
    // The length of 2 is deliberate: the converted ray is expected to hold the unit vector (0, 1,
    // 0).
    ray.setDirection(qen::Vec3d(0, 2, 0));
    ray.setPointAndLineSizeInPixels(4);
    // The filter is set on the wrapped ray directly, to check that the conversion copies it along
    // with the origin and direction.
    ray.internal_wvkRay()->setDistanceFilter(wvk::DistanceFilter::fromDistanceRange(1, 2));

    const wvk::ref<wvk::Ray> converted = Convert::toWvkRay(ray);
    ASSERT_TRUE(converted.notNull());
    // One reference means that the returned ref is the sole owner; the ray lives just as long as
    // the caller holds it.
    EXPECT_EQ(converted->refCount(), 1);
    EXPECT_NE(converted.p(), ray.internal_wvkRay());
    EXPECT_EQ(converted->origin(), wvk::Vec3d(1, 2, 3));
    EXPECT_EQ(converted->direction(), wvk::Vec3d(0, 1, 0));
    ASSERT_NE(converted->pixelSizeInfo(), nullptr);
    EXPECT_EQ(converted->pixelSizeInfo()->pointAndLineSizeInPixels, 4.0);
    ASSERT_NE(converted->distanceFilter(), nullptr);
    // The filter must be a separate object with equal ranges. If the pointer were shared, a change
    // to one ray's filter would show up in the other.
    EXPECT_NE(converted->distanceFilter(), ray.internal_wvkRay()->distanceFilter());
    EXPECT_EQ(converted->distanceFilter()->ranges(), ray.internal_wvkRay()->distanceFilter()->ranges());
}

TEST(ConvertValues, ArraysReplaceTheTarget) {
    const wvk::ref<wvk::Array<wvk::Vec3f>> points(
        new wvk::Array<wvk::Vec3f>(std::vector<wvk::Vec3f>{wvk::Vec3f(0.1f, 2, 3), wvk::Vec3f(-4, 5, 6)}));
    // The target starts with more elements than the source, three against two, so leftovers would
    // show if the conversion overwrote in place or appended.
    std::vector<qen::Vec3d> vec3{qen::Vec3d(9, 9, 9), qen::Vec3d(8, 8, 8), qen::Vec3d(7, 7, 7)};
    Convert::toStdVector(points.p(), &vec3);
    EXPECT_EQ(vec3, (std::vector<qen::Vec3d>{qen::Vec3d(static_cast<double>(0.1f), 2, 3), qen::Vec3d(-4, 5, 6)}));

    const wvk::ref<wvk::Array<wvk::Vec2f>> uvs(
        new wvk::Array<wvk::Vec2f>(std::vector<wvk::Vec2f>{wvk::Vec2f(0.5f, 0.25f)}));
    std::vector<qen::Vec2f> vec2{qen::Vec2f(1, 1), qen::Vec2f(2, 2)};
    Convert::toStdVector(uvs.p(), &vec2);
    EXPECT_EQ(vec2, std::vector<qen::Vec2f>{qen::Vec2f(0.5f, 0.25f)});

    const wvk::ref<wvk::Array<wvk::Vec3f>> none(new wvk::Array<wvk::Vec3f>);
    // An empty source still empties the target, which holds two points at this moment.
    Convert::toStdVector(none.p(), &vec3);
    EXPECT_TRUE(vec3.empty());
    const wvk::ref<wvk::Array<wvk::Vec2f>> noUvs(new wvk::Array<wvk::Vec2f>);
    Convert::toStdVector(noUvs.p(), &vec2);
    EXPECT_TRUE(vec2.empty());

    AssertRecorder rec;
    // The target is filled again first, as the empty array above cleared it; otherwise the check
    // for a null source could not tell clearing from doing nothing.
    vec3.assign(2, qen::Vec3d(1, 1, 1));
    Convert::toStdVector(static_cast<const wvk::Array<wvk::Vec3f>*>(nullptr), &vec3);
    EXPECT_TRUE(vec3.empty());
    Convert::toStdVector(points.p(), nullptr);
    // A null source is reported and leaves the target empty; a null target is reported and the
    // call returns. The order of the reports follows the two calls.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"source", "target"}));
}

} // namespace
} // namespace convert_values_test
