/*
 * Checks the arithmetic with which Camera fits a bounding box into the view, places its clip
 * planes and turns around an axis. No OpenGL context is needed, as the results are read from the
 * camera's own values. Most tests run a table of cases whose numbers can be worked out by hand,
 * with a 90 degree field of view or a box around the origin keeping them simple. Edge cases follow
 * in the same tests: empty boxes, points, zero axes and values out of range.
 */
#include "AssertRecorder.h"
#include "GeometryExpect.h"

#include "wvk/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace camera_view_fitting_test {
namespace {

using Strings = std::vector<std::string>;
using wvk::BoundingBox;
using wvk::Camera;
using wvk::Mat4d;
using wvk::Vec3d;

const double PI = 3.141592653589793;
const Vec3d X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

// A square viewport and a 90 degree perspective: the view spans exactly
// one unit sideways per unit of depth.
wvk::ref<Camera> squareCamera(double fieldOfViewYDeg = 90.0) {
    wvk::ref<Camera> camera(new Camera);
    camera->setViewport(0, 0, 100, 100);
    camera->setProjectionAsPerspective(fieldOfViewYDeg, 0.1, 100.0);
    return camera;
}

// A half edge of 0 gives a box that is a single point, which is different from the empty
// BoundingBox(). The corners lie halfEdge * sqrt(3) from the centre.
BoundingBox cube(const Vec3d& center, double halfEdge) {
    const Vec3d h(halfEdge, halfEdge, halfEdge);
    return BoundingBox(center - h, center + h);
}

// Compares in storage order. A tolerance of 0 asks for equal values.
void expectSameMatrix(const Mat4d& a, const Mat4d& b, double tol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.ptr()[i], b.ptr()[i], tol) << "element " << i;
}

TEST(CameraViewFitting, PerspectiveEyePositions) {
    struct Case {
        const char* name;
        BoundingBox box;
        Vec3d dir, up;
        // Coverage divides the whole distance: at 0.5 the cube's 2 becomes 4. Scaling only the
        // sideways part would give 1 / 0.5 + 1 = 3.
        double coverage, aspect;
        Vec3d eye;
    };
    // A corner needs its sideways offset divided by the tangent of the half angle, plus its depth
    // towards the eye, and the largest need wins. The wide box takes 2 / 1 + 1 = 3 in the square
    // view, but 2 / 2 + 1 = 2 in the wide one, equal to the 1 / 1 + 1 for its height.
    const Case cases[] = {
        // Every corner of the cube gives 1 / tan 45 + 1 = 2.
        {"cube", cube(Vec3d(0, 0, 0), 1), -Z, Y, 1.0, 1.0, Vec3d(0, 0, 2)},
        {"cube with margin", cube(Vec3d(0, 0, 0), 1), -Z, Y, 0.5, 1.0, Vec3d(0, 0, 4)},
        {"unnormalised direction and up", cube(Vec3d(0, 0, 0), 1), -Z * 7.0, Y * 3.0, 1.0, 1.0, Vec3d(0, 0, 2)},
        {"wide box, square view", BoundingBox(Vec3d(-2, -1, -1), Vec3d(2, 1, 1)), -Z, Y, 1.0, 1.0, Vec3d(0, 0, 3)},
        // The wider horizontal half angle (tan = 2) lets the height decide.
        {"wide box, wide view", BoundingBox(Vec3d(-2, -1, -1), Vec3d(2, 1, 1)), -Z, Y, 1.0, 2.0, Vec3d(0, 0, 2)},
        {"along x, z up", cube(Vec3d(5, 6, 7), 1), X, Z, 1.0, 1.0, Vec3d(3, 6, 7)},
        // No extent: the eye stands one unit back.
        {"point", cube(Vec3d(1, 2, 3), 0), Y, Z, 1.0, 1.0, Vec3d(1, 1, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3d eye = Camera::computeFitViewEyePosition(c.box, c.dir, c.up, c.coverage, 90.0, c.aspect);
        // The eye lies at the box centre, moved back along the normalised direction: for the cube
        // at (5, 6, 7) seen along x, 5 - 2 = 3.
        expectVec(eye, c.eye.x(), c.eye.y(), c.eye.z(), 1e-12);
    }
}

TEST(CameraViewFitting, FitViewLooksAtTheCenterAndKeepsTheProjection) {
    wvk::ref<Camera> camera = squareCamera();
    const Mat4d projection = camera->projectionMatrix();
    camera->fitView(cube(Vec3d(1, 1, 1), 1), -Z, Y, 0.5);
    // The fitted distance is 2 / 0.5 = 4, so the eye is at z = 1 + 4 = 5.
    expectVec(camera->position(), 1, 1, 5, 1e-12);
    expectVec(camera->direction(), 0, 0, -1, 1e-12);
    expectVec(camera->up(), 0, 1, 0, 1e-12);
    EXPECT_EQ(camera->projectionMatrix(), projection);

    // An empty box leaves the view alone.
    const Mat4d view = camera->viewMatrix();
    // A default box is empty and has no centre to look at, so the view matrix must stay exactly
    // the same.
    camera->fitView(BoundingBox(), -Z, Y, 1.0);
    EXPECT_EQ(camera->viewMatrix(), view);
}

TEST(CameraViewFitting, OrthographicFitTakesTheLimitingExtent) {
    struct Case {
        const char* name;
        BoundingBox box;
        double coverage;
        // Expected view height: the larger of the box height and the box width divided by the
        // aspect, then divided by the coverage. The first box needs max(2, 8 / 2) / 0.5 = 8, the
        // second max(6, 2 / 2) / 1 = 6.
        double height;
    };
    // Viewport aspect 2.
    const Case cases[] = {
        {"too wide", BoundingBox(Vec3d(-4, -1, -1), Vec3d(4, 1, 1)), 0.5, 8.0},
        {"too tall", BoundingBox(Vec3d(-1, -3, -1), Vec3d(1, 3, 1)), 1.0, 6.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wvk::ref<Camera> camera(new Camera);
        camera->setViewport(0, 0, 200, 100);
        // Starts from perspective so that the fit has to switch the projection type, while the
        // clip planes at 0.5 and 50 are carried over.
        camera->setProjectionAsPerspective(40, 0.5, 50);
        camera->fitViewOrtho(c.box, 10.0, -Z * 2.0, Y, c.coverage);
        EXPECT_EQ(camera->projectionType(), Camera::ORTHO);
        EXPECT_NEAR(camera->frontPlaneFrustumHeight(), c.height, 1e-12);
        EXPECT_EQ(camera->nearPlane(), 0.5);
        EXPECT_EQ(camera->farPlane(), 50.0);
        // The distance is passed in and not computed. The direction has length 2, and without
        // normalising it the eye would end up at 20.
        expectVec(camera->position(), 0, 0, 10, 1e-12);
        expectVec(camera->direction(), 0, 0, -1, 1e-12);
    }

    // Seen along x, the box's y extent is the width.
    wvk::ref<Camera> camera(new Camera);
    camera->setViewport(0, 0, 100, 100);
    camera->fitViewOrtho(BoundingBox(Vec3d(-1, -5, -2), Vec3d(1, 5, 2)), 3.0, X, Z, 1.0);
    // The y extent of 10 beats the z extent of 4, and the square viewport leaves it as the height.
    EXPECT_NEAR(camera->frontPlaneFrustumHeight(), 10.0, 1e-12);
    expectVec(camera->position(), -3, 0, 0, 1e-12);
}

// The planes enclose a sphere around the box, so they lie half a diagonal in front of and behind
// the centre's depth. They do not depend on how the box is turned towards the camera.
TEST(CameraViewFitting, ClipPlanesFromABox) {
    struct Case {
        const char* name;
        BoundingBox box;
        double minNear;
        double nearPlane, farPlane;
    };
    // Half the diagonal of a cube with half edge 1: the planes around depth 10 are at about 8.27
    // and 11.73. A minimum of 9 therefore moves the near plane, but not the far one.
    const double r3 = std::sqrt(3.0);
    // The camera stands at (0, 0, 10) looking down -z.
    const Case cases[] = {
        {"around the box", cube(Vec3d(0, 0, 0), 1), 0.1, 10 - r3, 10 + r3},
        {"near clamped to the minimum", cube(Vec3d(0, 0, 0), 1), 9.0, 9.0, 10 + r3},
        {"off the axis counts by depth only", cube(Vec3d(30, -40, 0), 1), 0.1, 10 - r3, 10 + r3},
        {"a point gets a span of 1", cube(Vec3d(0, 0, 0), 0), 0.1, 9.5, 10.5},
        {"behind the eye", cube(Vec3d(0, 0, 20), 1), 0.1, 0.1, 1.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wvk::ref<Camera> camera = squareCamera(60.0);
        camera->setFromLookAt(Vec3d(0, 0, 10), Vec3d(0, 0, 0), Y);
        // For the box behind the eye the centre's depth is -10 and both planes would be negative.
        // The near plane then takes the minimum 0.1 and the far plane is set 1 beyond it, at 1.1.
        camera->setClipPlanesFromBoundingBox(c.box, c.minNear);
        EXPECT_EQ(camera->projectionType(), Camera::PERSPECTIVE);
        EXPECT_EQ(camera->fieldOfViewYDeg(), 60.0);
        EXPECT_NEAR(camera->nearPlane(), c.nearPlane, 1e-12);
        EXPECT_NEAR(camera->farPlane(), c.farPlane, 1e-12);
    }
}

TEST(CameraViewFitting, ClipPlanesKeepOrthographicHeightAndReplaceACustomProjection) {
    wvk::ref<Camera> camera = squareCamera();
    camera->setProjectionAsOrtho(7.0, 1.0, 2.0);
    // The view has not been set, and the box at z = -10 is met at depth 10, so the camera looks
    // down -z from the origin.
    camera->setClipPlanesFromBoundingBox(cube(Vec3d(0, 0, -10), 1), 0.5);
    EXPECT_EQ(camera->projectionType(), Camera::ORTHO);
    EXPECT_EQ(camera->frontPlaneFrustumHeight(), 7.0);
    EXPECT_NEAR(camera->nearPlane(), 10 - std::sqrt(3.0), 1e-12);

    // A matrix given directly has no planes of its own to adjust. The next call builds an
    // orthographic projection again in its place.
    camera->setProjectionMatrix(Mat4d::fromScaling(Vec3d(2, 2, 2)));
    camera->setClipPlanesFromBoundingBox(cube(Vec3d(0, 0, -10), 1), 0.5);
    EXPECT_EQ(camera->projectionType(), Camera::ORTHO);
    EXPECT_NEAR(camera->farPlane(), 10 + std::sqrt(3.0), 1e-12);

    // The minimum is checked; an empty box changes nothing.
    AssertRecorder rec;
    // Taken after the last successful call, so that it shows whether the rejected call below
    // changed anything.
    const Mat4d projection = camera->projectionMatrix();
    camera->setClipPlanesFromBoundingBox(BoundingBox(), 0.0);
    // Taking the record also shows that the earlier calls, with a positive minimum, had not been
    // reported since the recorder was set up.
    EXPECT_EQ(rec.take(), (Strings{"minNearPlaneDistance > 0"}));
    EXPECT_EQ(camera->projectionMatrix(), projection);
}

TEST(CameraViewFitting, RotationAboutWorldAxes) {
    struct Case {
        const char* name;
        Vec3d axis, point;
        // In radians. A positive angle turns the scene counterclockwise about the axis, so the eye
        // at (0, 0, 5) goes to (-5, 0, 0) for a quarter turn about y.
        double angle;
        Vec3d position, direction, up;
    };
    // The camera starts at (0, 0, 5) looking at the origin; it moves the
    // opposite way round the axis from the scene.
    const Case cases[] = {
        {"about y through the origin", Y, Vec3d(0, 0, 0), PI / 2, Vec3d(-5, 0, 0), Vec3d(1, 0, 0), Y},
        {"about a long x axis", X * 4.0, Vec3d(0, 0, 0), PI / 2, Vec3d(0, 5, 0), Vec3d(0, -1, 0), Vec3d(0, 0, -1)},
        {"about y through (1, 0, 0)", Y, Vec3d(1, 0, 0), PI, Vec3d(2, 0, -5), Vec3d(0, 0, 1), Y},
        {"about z through the eye", Z, Vec3d(0, 0, 5), PI / 2, Vec3d(0, 0, 5), Vec3d(0, 0, -1), Vec3d(1, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wvk::ref<Camera> camera = squareCamera();
        camera->setFromLookAt(Vec3d(0, 0, 5), Vec3d(0, 0, 0), Y);
        // Turning about a point off the origin moves the eye around that point: half a turn about
        // y through (1, 0, 0) takes (0, 0, 5) to (2, 0, -5). With the point at the eye, only the
        // up vector changes.
        camera->rotate(c.axis, c.point, c.angle);
        expectVec(camera->position(), c.position.x(), c.position.y(), c.position.z(), 1e-12);
        expectVec(camera->direction(), c.direction.x(), c.direction.y(), c.direction.z(), 1e-12);
        expectVec(camera->up(), c.up.x(), c.up.y(), c.up.z(), 1e-12);
        // The derived values follow.
        expectSameMatrix(camera->projectionMultViewMatrix(), camera->projectionMatrix() * camera->viewMatrix(), 0);
    }

    wvk::ref<Camera> camera = squareCamera();
    camera->setFromLookAt(Vec3d(1, 2, 5), Vec3d(0, 0, 0), Y);
    const Mat4d view = camera->viewMatrix();
    camera->rotate(Vec3d(1, 1, 0), Vec3d(3, 0, 0), 0.0);
    // Moving to the point and back may round in the last digits even for angle 0, hence the small
    // tolerance.
    expectSameMatrix(camera->viewMatrix(), view, 1e-15);
    // A zero axis is no rotation.
    const Mat4d rotatedByZero = camera->viewMatrix();
    camera->rotate(Vec3d(0, 0, 0), Vec3d(3, 0, 0), 1.0);
    EXPECT_EQ(camera->viewMatrix(), rotatedByZero);
}

// Turning about the camera's own axis must match turning a second camera about the same axis
// written in world coordinates.
TEST(CameraViewFitting, RotationAboutCameraAxes) {
    wvk::ref<Camera> camera = squareCamera();
    wvk::ref<Camera> reference = squareCamera();
    // A tilted camera, so that its axes are not the world's.
    const Vec3d eye(3, 4, 5), target(0, 1, -1), up(0.2, 1, 0.1);
    for (int index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        // Both cameras start afresh for each index, since the previous turn changed their axes.
        camera->setFromLookAt(eye, target, up);
        reference->setFromLookAt(eye, target, up);
        const Mat4d& f = reference->invertedViewMatrix();
        // The first three columns of the inverted view matrix are the camera's right, up and
        // backward axes in world space. They are copied here because f refers to the camera's own
        // matrix, which the rotation below replaces.
        const Vec3d axes[] = {Vec3d(f(0, 0), f(1, 0), f(2, 0)), Vec3d(f(0, 1), f(1, 1), f(2, 1)),
                              Vec3d(f(0, 2), f(1, 2), f(2, 2))};
        camera->rotateAroundCameraAxis(index, target, 0.3);
        reference->rotate(axes[index], target, 0.3);
        expectSameMatrix(camera->viewMatrix(), reference->viewMatrix(), 1e-14);
    }
    camera->setFromLookAt(eye, target, up);
    const Mat4d view = camera->viewMatrix();
    // Valid indices are 0 to 2. The values just outside on either side must leave the view exactly
    // as it was.
    camera->rotateAroundCameraAxis(3, target, 0.3);
    camera->rotateAroundCameraAxis(-1, target, 0.3);
    EXPECT_EQ(camera->viewMatrix(), view);
}

} // namespace
} // namespace camera_view_fitting_test
