/*
 * Casts rays at small hand-built geometries and checks which faces are hit, where, and in what
 * order. A test starts from vertices and adds primitive sets one by one; the order of those calls
 * decides the face numbers, which run on from one set to the next. rayIntersect then gives the
 * nearest hit, while rayIntersectAll and appendRayIntersections list all of them in face order.
 */
#include "AssertRecorder.h"

#include "wvk/DrawableGeo.h"
#include "wvk/HitDetail.h"
#include "wvk/PrimitiveSetIndexedUInt.h"
#include "wvk/PrimitiveSetIndexedUShortScoped.h"
#include "wvk/Ray.h"

#include <gtest/gtest.h>

#include <vector>

namespace drawable_geo_picking_test {
namespace {

using wvk::Array;
using wvk::DrawableGeo;
using wvk::PrimitiveSetIndexedUInt;
using wvk::ref;
using wvk::Vec3d;
using wvk::Vec3f;

void addSet(DrawableGeo* geo, wvk::PrimitiveType type, const std::vector<uint32_t>& indices) {
    geo->addPrimitiveSet(new PrimitiveSetIndexedUInt(type, new Array<uint32_t>(indices)));
}

// Straight down the z axis from z = 10 at (x, y).
wvk::Ray downAt(double x, double y, bool pixelSizes = true) {
    wvk::Ray ray;
    ray.setOrigin(Vec3d(x, y, 10));
    // The direction has length one, so the distance to a hit is 10 minus its z: a face at z = 1
    // lies 9 away.
    ray.setDirection(Vec3d(0, 0, -1));
    if (pixelSizes) {
        wvk::Ray::PixelSizeInfo info;
        info.pixelSize = 1.0;
        info.pointAndLineSizeInPixels = 1.0; // half a unit around points and lines
        ray.setPixelSizeInfo(info);
    }
    return ray;
}

// Vertices 0-2: a triangle at z = 0; 3-5: a larger one at z = 1 above it;
// 6: a point at z = 2; 7-8: a segment at z = 3 along x.
ref<DrawableGeo> layered() {
    ref<DrawableGeo> geo = new DrawableGeo;
    // A ray down at (0.25, 0.25) meets all four layers. Both triangles run counter-clockwise seen
    // from above, so their normals point towards such a ray. No sets are added here; the test
    // decides which vertices become faces.
    geo->setVertexArray(new Array<Vec3f>(std::vector<Vec3f>{{0, 0, 0},
                                                            {1, 0, 0},
                                                            {0, 1, 0},
                                                            {-1, -1, 1},
                                                            {2, -1, 1},
                                                            {-1, 2, 1},
                                                            {0.25f, 0.25f, 2},
                                                            {-1, 0.25f, 3},
                                                            {1, 0.25f, 3}}));
    return geo;
}

std::vector<uint32_t> values(const Array<uint32_t>& a) {
    return std::vector<uint32_t>(a.ptr(), a.ptr() + a.size());
}
std::vector<Vec3d> values(const Array<Vec3d>& a) {
    return std::vector<Vec3d>(a.ptr(), a.ptr() + a.size());
}

TEST(DrawableGeoPicking, NearestHitAndAllHitsInWalkOrderWithExactDistances) {
    ref<DrawableGeo> geo = layered();
    addSet(geo.p(), wvk::TRIANGLES, {0, 1, 2, 3, 4, 5}); // far one first
    addSet(geo.p(), wvk::POINTS, {6});
    addSet(geo.p(), wvk::LINES, {7, 8});
    const wvk::Ray ray = downAt(0.25, 0.25);

    Vec3d point, normal;
    uint32_t face = 99;
    ASSERT_TRUE(geo->rayIntersect(ray, &point, &normal, &face));
    EXPECT_EQ(face, 3u) << "the segment is nearest";
    EXPECT_EQ(point, Vec3d(0.25, 0.25, 3));
    EXPECT_EQ(normal, Vec3d(0, 0, 0)) << "segments have no normal";

    // Both arrays start with an entry that the expected results lack: rayIntersectAll replaces the
    // contents.
    Array<Vec3d> points(std::vector<Vec3d>{Vec3d(7, 7, 7)});
    Array<uint32_t> faces(std::vector<uint32_t>{42});
    // Points are hit where the ray enters their pick sphere.
    ASSERT_TRUE(geo->rayIntersectAll(ray, &points, &faces));
    EXPECT_EQ(values(faces), (std::vector<uint32_t>{0, 1, 2, 3}));
    // The point at z = 2 has a pick radius of 0.5, so it is hit at z = 2.5, 7.5 from the origin;
    // the segment is reported at its own z = 3.
    EXPECT_EQ(values(points), (std::vector<Vec3d>{Vec3d(0.25, 0.25, 0), Vec3d(0.25, 0.25, 1), Vec3d(0.25, 0.25, 2.5),
                                                  Vec3d(0.25, 0.25, 3)}));

    // Appended after what the lists hold, with unit normals facing the ray.
    std::vector<Vec3d> appendedPoints(1), normals(1);
    std::vector<uint32_t> faceIndices(1, 77);
    std::vector<double> distances;
    ASSERT_TRUE(geo->appendRayIntersections(ray, &appendedPoints, &normals, &faceIndices, &distances));
    EXPECT_EQ(faceIndices, (std::vector<uint32_t>{77, 0, 1, 2, 3}));
    EXPECT_EQ(appendedPoints.size(), 5u);
    // The first zero vector is the old entry. The last two belong to the point and the segment,
    // which have no normal but still take a slot, so that the lists stay in step.
    EXPECT_EQ(normals, (std::vector<Vec3d>{Vec3d(), Vec3d(0, 0, 1), Vec3d(0, 0, 1), Vec3d(), Vec3d()}));
    ASSERT_EQ(distances.size(), 4u);
    EXPECT_DOUBLE_EQ(distances[0], 10.0);
    EXPECT_DOUBLE_EQ(distances[1], 9.0);
    EXPECT_NEAR(distances[2], 7.5, 1e-7);
    EXPECT_DOUBLE_EQ(distances[3], 7.0);
    EXPECT_TRUE(geo->appendRayIntersections(ray, nullptr, nullptr, nullptr, nullptr));

    // Only the triangles remain: the nearer one, with the normal facing the ray.
    geo = layered();
    addSet(geo.p(), wvk::TRIANGLES, {0, 1, 2, 3, 4, 5});
    ASSERT_TRUE(geo->rayIntersect(ray, &point, &normal, &face));
    EXPECT_EQ(face, 1u);
    EXPECT_EQ(point, Vec3d(0.25, 0.25, 1));
    EXPECT_EQ(normal, Vec3d(0, 0, 1));
}

TEST(DrawableGeoPicking, FaceNumbersCountEveryFaceOfEverySet) {
    // Four segments, then two triangles: the second triangle is face 5.
    ref<DrawableGeo> geo = new DrawableGeo;
    geo->setVertexArray(new Array<Vec3f>(std::vector<Vec3f>{
        {10, 10, 0}, {11, 10, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}));
    // Eight indices make four segments, faces 0 to 3, all far from the ray. (5.2, 0.25) lies
    // inside the second triangle since 0.2 + 0.25 < 1.
    addSet(geo.p(), wvk::LINES, {0, 1, 1, 0, 0, 1, 1, 0});
    addSet(geo.p(), wvk::TRIANGLES, {2, 3, 4, 5, 6, 7});
    uint32_t face = 0;
    ASSERT_TRUE(geo->rayIntersect(downAt(5.2, 0.25), nullptr, nullptr, &face));
    EXPECT_EQ(face, 5u);

    // Faces that cannot be tested keep their numbers: a ray without pixel sizes
    // finds no point or segment, but a strip of a scoped 16-bit set after them.
    geo = layered();
    // The line strip gives faces 0 and 1 and the point face 2, so the triangle strip starts at
    // face 3.
    addSet(geo.p(), wvk::LINE_STRIP, {7, 8, 7});
    addSet(geo.p(), wvk::POINTS, {6});
    ref<wvk::PrimitiveSetIndexedUShortScoped> strip = new wvk::PrimitiveSetIndexedUShortScoped(wvk::TRIANGLE_STRIP);
    // The scope starts at position 1 and spans three indices, leaving 0, 1, 2. With the outer
    // sixes the strip would open with 6, 0, 1 and the expected triangle would be face 4.
    strip->setIndices(new Array<uint16_t>(std::vector<uint16_t>{6, 0, 1, 2, 6}), 1, 3);
    geo->addPrimitiveSet(strip.p());
    const wvk::Ray plain = downAt(0.25, 0.25, false);
    Vec3d point;
    ASSERT_TRUE(geo->rayIntersect(plain, &point, nullptr, &face));
    EXPECT_EQ(face, 3u);
    EXPECT_EQ(point, Vec3d(0.25, 0.25, 0));
    Array<uint32_t> faces;
    ASSERT_TRUE(geo->rayIntersectAll(plain, nullptr, &faces));
    EXPECT_EQ(values(faces), std::vector<uint32_t>{3});

    // Two equally near faces: the first in walk order.
    geo = layered();
    // All three faces cover the same triangle at z = 0, one of them with reversed winding, so
    // depth cannot decide between them.
    addSet(geo.p(), wvk::TRIANGLE_FAN, {0, 1, 2});
    addSet(geo.p(), wvk::TRIANGLES, {2, 1, 0, 0, 1, 2});
    ASSERT_TRUE(geo->rayIntersect(downAt(0.25, 0.25), nullptr, nullptr, &face));
    EXPECT_EQ(face, 0u);
}

TEST(DrawableGeoPicking, StripFacesFromEitherSideWithTheNormalTowardsTheRay) {
    ref<DrawableGeo> geo = layered();
    addSet(geo.p(), wvk::TRIANGLE_STRIP, {3, 4, 5});
    // The direction -z aims at the origin from above and then from below. Both rays hit the strip
    // at (0, 0, 1), but the normal turns from +1 to -1 with the side.
    for (double z : {10.0, -10.0}) {
        wvk::Ray ray;
        ray.setOrigin(Vec3d(0, 0, z));
        ray.setDirection(Vec3d(0, 0, -z));
        Vec3d point, normal;
        ASSERT_TRUE(geo->rayIntersect(ray, &point, &normal, nullptr)) << z;
        EXPECT_EQ(point, Vec3d(0, 0, 1));
        EXPECT_EQ(normal, Vec3d(0, 0, z > 0 ? 1 : -1));
        std::vector<Vec3d> normals;
        ASSERT_TRUE(geo->appendRayIntersections(ray, nullptr, &normals, nullptr, nullptr));
        EXPECT_EQ(normals, std::vector<Vec3d>{normal});
    }
}

TEST(DrawableGeoPicking, MissesLeaveOutputsAloneAndDetailsNameTheFace) {
    ref<DrawableGeo> geo = layered();
    addSet(geo.p(), wvk::TRIANGLES, {3, 4, 5, 0, 1, 2});
    const wvk::Ray miss = downAt(50, 50);

    Vec3d point(1, 2, 3), normal(4, 5, 6);
    uint32_t face = 7;
    EXPECT_FALSE(geo->rayIntersect(miss, &point, &normal, &face));
    EXPECT_EQ(point, Vec3d(1, 2, 3));
    EXPECT_EQ(normal, Vec3d(4, 5, 6));
    EXPECT_EQ(face, 7u);
    // Unlike the single hit, rayIntersectAll empties its arrays on a miss, so old entries cannot
    // be taken for hits.
    Array<Vec3d> points(std::vector<Vec3d>{Vec3d()});
    Array<uint32_t> faces(std::vector<uint32_t>{1, 2});
    EXPECT_FALSE(geo->rayIntersectAll(miss, &points, &faces));
    EXPECT_EQ(points.size(), 0u);
    EXPECT_EQ(faces.size(), 0u);
    std::vector<double> distances(2, 1.0);
    EXPECT_FALSE(geo->appendRayIntersections(miss, nullptr, nullptr, nullptr, &distances));
    EXPECT_EQ(distances.size(), 2u);

    // Through the drawable interface.
    const wvk::Drawable& drawable = *geo;
    const wvk::Ray hit = downAt(0.25, 0.25);
    // A detail of another type is put in first: the miss must leave that object, and the hit must
    // replace it with one naming the face.
    ref<wvk::HitDetail> detail = new wvk::HitDetailDrawableVectors(3);
    EXPECT_FALSE(drawable.rayIntersectWithDetail(miss, &point, &detail));
    EXPECT_NE(dynamic_cast<wvk::HitDetailDrawableVectors*>(detail.p()), nullptr) << "kept on a miss";
    ASSERT_TRUE(drawable.rayIntersectWithDetail(hit, &point, &detail));
    const auto* geoDetail = dynamic_cast<wvk::HitDetailDrawableGeo*>(detail.p());
    ASSERT_NE(geoDetail, nullptr);
    EXPECT_EQ(geoDetail->faceIndex(), 0u);
    EXPECT_EQ(point, Vec3d(0.25, 0.25, 1));
    point = Vec3d();
    EXPECT_TRUE(drawable.rayIntersectWithDetail(hit, &point, nullptr));
    EXPECT_EQ(point, Vec3d(0.25, 0.25, 1));

    // Faces but no positions: nothing to hit.
    AssertRecorder rec(0);
    ref<DrawableGeo> bare = new DrawableGeo;
    addSet(bare.p(), wvk::TRIANGLES, {0, 1, 2});
    EXPECT_FALSE(bare->rayIntersect(hit, nullptr, nullptr, nullptr));
    EXPECT_FALSE(bare->rayIntersectAll(hit, nullptr, nullptr));
    // Indices beyond the positions make a face that cannot be tested.
    ref<DrawableGeo> broken = layered();
    // Index 20 is past the nine vertices, so face 0 is passed over but still counted, and the hit
    // is face 1.
    addSet(broken.p(), wvk::TRIANGLES, {0, 1, 20, 0, 1, 2});
    ASSERT_TRUE(broken->rayIntersect(hit, nullptr, nullptr, &face));
    EXPECT_EQ(face, 1u);
    EXPECT_TRUE(rec.take().empty());
}

} // namespace
} // namespace drawable_geo_picking_test
