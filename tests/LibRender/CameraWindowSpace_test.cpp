#include "AssertRecorder.h"
#include "GeometryExpect.h"

#include "wvk/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace camera_window_space_test {
namespace {

using Strings = std::vector<std::string>;
using wvk::BoundingBox;
using wvk::Camera;
using wvk::Mat4d;
using wvk::Partitioner;
using wvk::PartitionPlane;
using wvk::Vec2d;
using wvk::Vec2i;
using wvk::Vec3d;
using Partitioners = std::vector<wvk::ref<Partitioner>>;

const double PI = 3.141592653589793;
const unsigned int POS = PartitionPlane::POSITIVE_SIDE;
const unsigned int ON = PartitionPlane::ON_PLANE;

// Eye at the origin looking down -z (identity view); a 200 x 100 viewport
// at (10, 20); 90 degrees vertically, near 1, far 100.
wvk::ref<Camera> pickCamera() {
    wvk::ref<Camera> camera(new Camera);
    camera->setViewport(10, 20, 200, 100);
    camera->setProjectionAsPerspective(90.0, 1.0, 100.0);
    return camera;
}

// The scene point seen at a window position and depth.
Vec3d at(const Camera& camera, double wx, double wy, double depth) {
    Vec3d p;
    EXPECT_TRUE(camera.unproject(Vec3d(wx, wy, depth), &p));
    return p;
}

wvk::ref<wvk::Array<Vec2d>> polygon(const std::vector<Vec2d>& corners) {
    return wvk::ref<wvk::Array<Vec2d>>(new wvk::Array<Vec2d>(corners));
}

bool anyAccepts(const Partitioners& partitioners, const Vec3d& p) {
    for (const wvk::ref<Partitioner>& part : partitioners) {
        if (part->isPointAccepted(p)) return true;
    }
    return false;
}

TEST(CameraWindowSpace, ProjectAndUnprojectAreInverse) {
    wvk::ref<Camera> camera = pickCamera();
    // The viewport center at depth 0 lies on the near plane straight ahead.
    expectVec(at(*camera, 110, 70, 0), 0, 0, -1, 1e-12);
    Vec3d window;
    ASSERT_TRUE(camera->project(Vec3d(0, 0, -50), &window));
    expectVec(window, 110, 70, window.z(), 1e-12);
    // 45 degrees up reaches the top edge.
    ASSERT_TRUE(camera->project(Vec3d(0, 3, -3), &window));
    expectVec(window, 110, 120, window.z(), 1e-12);

    camera->setFromLookAt(Vec3d(3, -2, 8), Vec3d(0, 1, 0), Vec3d(0.3, 1, 0));
    const Vec3d points[] = {Vec3d(0, 0, 0), Vec3d(1, 2, 3), Vec3d(-4, 5, -6), Vec3d(3, -2, 6.5)};
    for (const Vec3d& p : points) {
        ASSERT_TRUE(camera->project(p, &window));
        Vec3d back;
        ASSERT_TRUE(camera->unproject(window, &back));
        expectVec(back, p.x(), p.y(), p.z(), 1e-9);
    }
    // The eye itself projects to w = 0.
    window = Vec3d(7, 7, 7);
    EXPECT_FALSE(camera->project(Vec3d(3, -2, 8), &window));
    expectVec(window, 7, 7, 7);
}

TEST(CameraWindowSpace, FailuresOfUnprojection) {
    AssertRecorder rec;
    // A zero projection cannot be inverted.
    wvk::ref<Camera> camera = pickCamera();
    camera->setProjectionMatrix(Mat4d::ZERO);
    camera->setViewMatrix(Mat4d());
    Vec3d p(1, 2, 3);
    std::vector<wvk::ref<Camera>> failing{camera};
    // Nor can anything be unprojected through an empty viewport.
    wvk::ref<Camera> empty(new Camera);
    failing.push_back(empty);
    for (const wvk::ref<Camera>& c : failing) {
        EXPECT_FALSE(c->unproject(Vec3d(0, 0, 0), &p));
        expectVec(p, 1, 2, 3);
        EXPECT_TRUE(c->rayFromWindowCoordinates(0, 0).isNull());
        EXPECT_TRUE(c->planeFromLineWindowCoordinates(Vec2i(0, 0), Vec2i(5, 5)).isNull());
        EXPECT_TRUE(c->computeRegionPartitioner(0, 0, 5, 5, POS).isNull());
        Partitioners triangles, edges;
        auto square = polygon({Vec2d(0, 0), Vec2d(5, 0), Vec2d(5, 5), Vec2d(0, 5)});
        EXPECT_FALSE(c->computePolygonPartitioners(square.p(), &triangles, &edges));
        EXPECT_TRUE(triangles.empty());
        EXPECT_TRUE(edges.empty());
    }

    EXPECT_FALSE(pickCamera()->unproject(Vec3d(0, 0, 0), nullptr));
    EXPECT_EQ(rec.take(), (Strings{"Invalid modelViewMatrix, cannot compute View Frustum", "out"}));
}

TEST(CameraWindowSpace, PickRays) {
    wvk::ref<Camera> camera = pickCamera();
    wvk::ref<wvk::Ray> ray = camera->rayFromWindowCoordinates(110, 70);
    ASSERT_TRUE(ray.notNull());
    expectVec(ray->origin(), 0, 0, -1, 1e-12);
    expectVec(ray->direction(), 0, 0, -1, 1e-12);
    const wvk::Ray::PixelSizeInfo* info = ray->pixelSizeInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isPerspective);
    EXPECT_DOUBLE_EQ(info->pixelSize, 2.0 / 100);
    EXPECT_EQ(info->nearDistance, 1.0);
    expectVec(info->viewDirection, 0, 0, -1, 1e-15);
    EXPECT_EQ(info->pointAndLineSizeInPixels, 5.0);

    // The corner ray passes the window corner at every depth.
    ray = camera->rayFromWindowCoordinates(10, 120);
    const double r6 = std::sqrt(6.0);
    expectVec(ray->direction(), -2 / r6, 1 / r6, -1 / r6, 1e-12);

    camera->setProjectionAsOrtho(10.0, 1.0, 100.0);
    camera->setFromLookAt(Vec3d(5, 0, 0), Vec3d(0, 0, 0), Vec3d(0, 1, 0));
    ray = camera->rayFromWindowCoordinates(10, 20);
    ASSERT_TRUE(ray.notNull());
    expectVec(ray->origin(), 4, -5, 10, 1e-12);
    expectVec(ray->direction(), -1, 0, 0, 1e-12);
    EXPECT_FALSE(ray->pixelSizeInfo()->isPerspective);
    EXPECT_DOUBLE_EQ(ray->pixelSizeInfo()->pixelSize, 0.1);
    expectVec(ray->pixelSizeInfo()->viewDirection, -1, 0, 0, 1e-15);
}

TEST(CameraWindowSpace, PlaneFromAWindowLineHoldsBothViewingRays) {
    wvk::ref<Camera> camera = pickCamera();
    camera->setFromLookAt(Vec3d(1, 2, 3), Vec3d(-1, 0, -4), Vec3d(0, 1, 0));
    const Vec2i p1(30, 40), p2(150, 110);
    wvk::ref<wvk::Plane> plane = camera->planeFromLineWindowCoordinates(p1, p2);
    ASSERT_TRUE(plane.notNull());
    for (const Vec2i& p : {p1, p2}) {
        for (double depth : {0.0, 0.3, 0.99}) {
            EXPECT_NEAR(plane->distance(at(*camera, p.x(), p.y(), depth)), 0.0, 1e-9);
        }
    }
    EXPECT_NEAR(plane->distance(camera->position()), 0.0, 1e-9);
    // A window point is no line.
    EXPECT_TRUE(camera->planeFromLineWindowCoordinates(p1, p1).isNull());
}

TEST(CameraWindowSpace, SizesOnScreen) {
    // 10 pixels per unit: 20 units across 200 pixels, 10 up 100.
    wvk::ref<Camera> ortho = pickCamera();
    ortho->setProjectionAsOrtho(10.0, 1.0, 100.0);
    EXPECT_NEAR(ortho->computeProjectedBoundingBoxArea(BoundingBox(Vec3d(0, 0, -5), Vec3d(2, 1, -3))), 200.0, 1e-9);

    // A flat box in the eye's own plane projects no corner.
    wvk::ref<Camera> camera = pickCamera();
    EXPECT_EQ(camera->computeProjectedBoundingBoxArea(BoundingBox(Vec3d(-1, -1, 0), Vec3d(1, 1, 0))),
              std::numeric_limits<double>::infinity());

    // 0.02 units per pixel at the near plane (distance 1).
    EXPECT_NEAR(camera->computeProjectedSphereArea(Vec3d(0, 0, -10), 1.0), 25 * PI, 1e-9);
    EXPECT_EQ(camera->computeProjectedSphereArea(Vec3d(0, 0, 0), 1.0), std::numeric_limits<double>::max());
    EXPECT_NEAR(camera->distanceForPixelExtent(2.0, 10.0), 10.0, 1e-12);

    // Radius sqrt 3: it spans 10 pixels at 2 sqrt 3 / 0.2 = 17.3, so it is
    // below that size once its center is farther than 19.05.
    const Vec3d h(1, 1, 1);
    EXPECT_TRUE(camera->isBoundingBoxBelowPixelExtent(BoundingBox(Vec3d(0, 0, -19.1) - h, Vec3d(0, 0, -19.1) + h), 10));
    EXPECT_FALSE(camera->isBoundingBoxBelowPixelExtent(BoundingBox(Vec3d(0, 0, -19) - h, Vec3d(0, 0, -19) + h), 10));

    // An empty viewport has no pixel size.
    wvk::ref<Camera> empty(new Camera);
    EXPECT_EQ(empty->computeProjectedSphereArea(Vec3d(0, 0, -10), 1.0), 0.0);
    EXPECT_EQ(empty->distanceForPixelExtent(2.0, 10.0), 0.0);

    AssertRecorder rec;
    camera->distanceForPixelExtent(2.0, 0.0);
    EXPECT_EQ(rec.take(), (Strings{"objectExtentPixels > 0"}));
}

TEST(CameraWindowSpace, RectangleVolumePlaneOrder) {
    wvk::ref<Camera> camera = pickCamera();
    camera->setFromLookAt(Vec3d(1, 2, 3), Vec3d(-1, 0, -4), Vec3d(0, 1, 0));
    // The rectangle from (60, 40) to (100, 70) in window pixels.
    wvk::ref<Partitioner> region = camera->computeRegionPartitioner(60, 40, 40, 30, POS);
    ASSERT_TRUE(region.notNull());
    ASSERT_EQ(region->planeCount(), 6u);
    EXPECT_EQ(region->minimumAcceptCount(), 0u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(region->plane(i).positionMask(), POS);
        EXPECT_TRUE(region->plane(i).isMandatory());
    }
    EXPECT_TRUE(region->isPointAccepted(at(*camera, 80, 55, 0.5)));

    // Just outside each side only that side's plane has the point behind it.
    struct Case {
        const char* name;
        double wx, wy, depth;
        size_t plane;
    };
    const Case cases[] = {
        {"left", 59, 55, 0.5, 0},   {"right", 101, 55, 0.5, 1}, {"top", 80, 71, 0.5, 2},
        {"bottom", 80, 39, 0.5, 3}, {"near", 80, 55, -0.01, 4}, {"far", 80, 55, 1.001, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3d p = at(*camera, c.wx, c.wy, c.depth);
        EXPECT_FALSE(region->isPointAccepted(p));
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(region->plane(i).plane().distanceSquared(p) < 0.0, i == c.plane) << "plane " << i;
        }
    }
}

TEST(CameraWindowSpace, RectangleLeftOfTheWindowStaysThere) {
    wvk::ref<Camera> camera = pickCamera();
    // From x = -50 to -30, outside the window on its left.
    wvk::ref<Partitioner> region = camera->computeRegionPartitioner(-50, 40, 20, 30, POS | ON);
    ASSERT_TRUE(region.notNull());
    EXPECT_TRUE(region->isPointAccepted(at(*camera, -40, 55, 0.5)));
    EXPECT_FALSE(region->isPointAccepted(at(*camera, 110, 55, 0.5)));
}

TEST(CameraWindowSpace, PolygonPrismsAndEdgeVolumes) {
    wvk::ref<Camera> camera = pickCamera();
    camera->setFromLookAt(Vec3d(1, 2, 3), Vec3d(-1, 0, -4), Vec3d(0, 1, 0));
    // An L in window pixels, given clockwise.
    const std::vector<Vec2d> corners{Vec2d(40, 30), Vec2d(40, 110), Vec2d(80, 110),
                                     Vec2d(80, 70), Vec2d(160, 70), Vec2d(160, 30)};
    auto outline = polygon(corners);
    Partitioners triangles, edges;
    ASSERT_TRUE(camera->computePolygonPartitioners(outline.p(), &triangles, &edges));
    ASSERT_EQ(triangles.size(), 4u);
    ASSERT_EQ(edges.size(), 6u);
    for (const wvk::ref<Partitioner>& prism : triangles) {
        ASSERT_EQ(prism->planeCount(), 5u);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(prism->plane(i).positionMask(), POS | ON);
            EXPECT_TRUE(prism->plane(i).isMandatory());
        }
    }
    for (const wvk::ref<Partitioner>& edge : edges) {
        ASSERT_EQ(edge->planeCount(), 3u);
        EXPECT_EQ(edge->plane(0).positionMask(), ON);
        EXPECT_EQ(edge->plane(1).positionMask(), POS | ON);
        EXPECT_EQ(edge->plane(2).positionMask(), POS | ON);
        for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(edge->plane(i).isMandatory());
    }

    // Inside the L, in its notch, outside, in front of the near and behind the far plane.
    EXPECT_TRUE(anyAccepts(triangles, at(*camera, 60, 100, 0.5)));
    EXPECT_TRUE(anyAccepts(triangles, at(*camera, 150, 40, 0.9)));
    EXPECT_FALSE(anyAccepts(triangles, at(*camera, 120, 100, 0.5)));
    EXPECT_FALSE(anyAccepts(triangles, at(*camera, 30, 50, 0.5)));
    EXPECT_FALSE(anyAccepts(triangles, at(*camera, 60, 100, -0.01)));
    EXPECT_FALSE(anyAccepts(triangles, at(*camera, 60, 100, 1.001)));

    // Edge 3 runs from (80, 70) to (160, 70): a segment across its middle is
    // accepted where it crosses, one across the edge's line beyond its ends is not.
    const wvk::ref<Partitioner>& edge = edges[3];
    Vec3d start, end;
    ASSERT_TRUE(edge->isLineAccepted(at(*camera, 120, 60, 0.5), at(*camera, 120, 80, 0.5), &start, &end));
    Vec3d crossing;
    ASSERT_TRUE(camera->project(start, &crossing));
    expectVec(crossing, 120, 70, crossing.z(), 1e-6);
    EXPECT_EQ(end, Vec3d::UNDEFINED);
    EXPECT_FALSE(edge->isLineAccepted(at(*camera, 170, 60, 0.5), at(*camera, 170, 80, 0.5), nullptr, nullptr));
    EXPECT_FALSE(edge->isLineAccepted(at(*camera, 70, 60, 0.5), at(*camera, 70, 80, 0.5), nullptr, nullptr));
}

TEST(CameraWindowSpace, PrismPlaneOrder) {
    wvk::ref<Camera> camera = pickCamera();
    // The counter-clockwise triangle p0, p1, p2 comes out as (p2, p0, p1):
    // A = (100, 100), B = (50, 40), C = (150, 40).
    auto window = polygon({Vec2d(50, 40), Vec2d(150, 40), Vec2d(100, 100)});
    Partitioners triangles;
    ASSERT_TRUE(camera->computePolygonPartitioners(window.p(), &triangles, nullptr));
    ASSERT_EQ(triangles.size(), 1u);
    const Partitioner& prism = *triangles[0];
    EXPECT_TRUE(prism.isPointAccepted(at(*camera, 100, 60, 0.5)));
    struct Case {
        const char* name;
        double wx, wy, depth;
        size_t plane;
    };
    const Case cases[] = {
        {"beyond AB", 60, 80, 0.5, 0},      {"beyond BC", 100, 30, 0.5, 1},    {"beyond CA", 140, 80, 0.5, 2},
        {"before near", 100, 60, -0.01, 3}, {"behind far", 100, 60, 1.001, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3d p = at(*camera, c.wx, c.wy, c.depth);
        EXPECT_FALSE(prism.isPointAccepted(p));
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(prism.plane(i).plane().distanceSquared(p) < 0.0, i == c.plane) << "plane " << i;
        }
    }

    // Too few corners, or a polygon crossing itself: false, nothing appended.
    Partitioners none;
    auto line = polygon({Vec2d(0, 0), Vec2d(10, 10)});
    EXPECT_FALSE(camera->computePolygonPartitioners(line.p(), &none, &none));
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace camera_window_space_test
