/*
 * Checks the camera's matrices and the values derived from them: frame vectors, frustum planes,
 * field of view, aspect ratio and front plane sizes. Changes to the view, projection or viewport
 * go in through the setters, and the getters are then compared with numbers worked out by hand.
 * Much of this depends on call order, because a viewport change rebuilds a perspective or
 * orthographic projection but leaves a custom one alone. Degenerate input is expected to give a
 * zero matrix, a default Frustum, or both, together with an error caught by LogCapture or
 * AssertRecorder. The static matrix builders and the OpenGL upload are tested separately.
 */
#include "RenderTestSupport.h"

#include "AssertRecorder.h"
#include "GeometryExpect.h"

#include "wvk/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace camera_test {
namespace {

using Strings = std::vector<std::string>;
using wvk::Camera;
using wvk::Frustum;
using wvk::Mat4d;
using wvk::Vec2d;
using wvk::Vec3d;

// An orthographic camera has no opening angle and reports this value as its field of view.
const double DBL_MAXIMUM = std::numeric_limits<double>::max();
// LogCapture lines carry a prefix before the message. AssertRecorder yields the same text without
// it, so the precondition test spells out its own copy.
const char* const FRUSTUM_ERROR = "1:qen.wvk:Invalid modelViewMatrix, cannot compute View Frustum";
const char* const LOOK_AT_ERROR = "1:qen.wvk:Not able to invert view matrix. Illegal eye, center or up vector";

// The elements (row, column, value) that are not 0; every other one must be.
struct Element {
    int row, col;
    double value;
};

// Fills a zeroed 4x4 array from the list and compares all 16 elements, so an unexpected non-zero
// entry fails as surely as a wrong one. With tol 0 the comparison is exact; pass a tolerance where
// trigonometry or normalisation rounds.
void expectMatrix(const Mat4d& m, std::vector<Element> nonZero, double tol = 0.0) {
    double expected[4][4] = {};
    for (const Element& e : nonZero) expected[e.row][e.col] = e.value;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (tol == 0.0) {
                EXPECT_EQ(m(r, c), expected[r][c]) << "(" << r << ", " << c << ")";
            } else {
                EXPECT_NEAR(m(r, c), expected[r][c], tol) << "(" << r << ", " << c << ")";
            }
        }
    }
}

Vec3d transformed(const Mat4d& m, const Vec3d& p) {
    return p.getTransformedPoint(m);
}

TEST(Camera, NewCameraLooksDownMinusZWithA40DegreePerspective) {
    AssertRecorder rec(0);
    wvk::ref<Camera> camera = new Camera;
    EXPECT_TRUE(camera->viewMatrix().isIdentity());
    EXPECT_TRUE(camera->invertedViewMatrix().isIdentity());
    EXPECT_EQ(camera->projectionType(), Camera::PERSPECTIVE);
    EXPECT_EQ(camera->fieldOfViewYDeg(), 40.0);
    EXPECT_EQ(camera->nearPlane(), 0.05);
    EXPECT_EQ(camera->farPlane(), 10000.0);
    // Height is 2 * near * tan(half angle), here 0.1 * tan 20 degrees, about 0.0364.
    EXPECT_EQ(camera->frontPlaneFrustumHeight(), 2.0 * 0.05 * std::tan(20.0 * 3.141592653589793 / 180.0));
    // A new camera's viewport is 0 x 0, so there is no pixel to measure. The size is reported as 0
    // instead of dividing by the height, and the aspect ratio falls back to 1.
    EXPECT_EQ(camera->frontPlanePixelHeight(), 0.0);
    ASSERT_NE(camera->viewport(), nullptr);
    EXPECT_EQ(camera->viewport()->width(), 0u);
    EXPECT_EQ(camera->aspectRatio(), 1.0);

    // With aspect 1 both scales equal 1 / tan 20 degrees = 2.747. The depth terms are -(far +
    // near) / (far - near) and -2 * far * near / (far - near).
    expectMatrix(camera->projectionMatrix(), {{0, 0, 2.7474774194546225},
                                              {1, 1, 2.7474774194546225},
                                              {2, 2, -10000.05 / 9999.95},
                                              {3, 2, -1.0},
                                              {2, 3, -2.0 * 0.05 * 10000.0 / 9999.95}});
    EXPECT_EQ(camera->projectionMultViewMatrix(), camera->projectionMatrix());
    expectVec(camera->position(), 0, 0, 0);
    expectVec(camera->direction(), 0, 0, -1);
    expectVec(camera->up(), 0, 1, 0);
    expectVec(camera->right(), 1, 0, 0);

    // At z = -1 the upper side plane lies at y = tan 20 degrees = 0.364, so 0.36 is inside and 0.4
    // outside.
    const Frustum f = camera->frustum();
    EXPECT_FALSE(f.isOutside(Vec3d(0, 0, -1)));
    EXPECT_TRUE(f.isOutside(Vec3d(0, 0, 1)));
    EXPECT_TRUE(f.isOutside(Vec3d(0, 0, -0.01))); // before the near plane
    EXPECT_TRUE(f.isOutside(Vec3d(0, 0, -20000))); // beyond the far plane
    EXPECT_TRUE(f.isOutside(Vec3d(0, 0.4, -1))); // above tan 20 deg
    EXPECT_FALSE(f.isOutside(Vec3d(0, 0.36, -1)));
    EXPECT_TRUE(rec.take().empty());
}

TEST(Camera, LookAtBuildsTheFrameAndItsInverse) {
    LogCapture log("qen.wvk", 1);
    Camera camera;
    camera.setFromLookAt(Vec3d(0, 0, 5), Vec3d(0, 0, 0), Vec3d(0, 1, 0));
    expectVec(camera.right(), 1, 0, 0);
    expectVec(camera.up(), 0, 1, 0);
    expectVec(camera.direction(), 0, 0, -1);
    expectVec(camera.position(), 0, 0, 5);
    expectMatrix(camera.viewMatrix(), {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {2, 3, -5}});

    // Off the axes, with an up vector that is neither unit nor perpendicular
    // to the viewing direction (0.6, 0.8, 0).
    const Vec3d eye(1, 2, 3), vrp(4, 6, 3), up(0.3, 0.4, 2);
    // The direction is (3, 4, 0) / 5. Direction x up gives (1.6, -1.2, 0), normalised to the right
    // vector (0.8, -0.6, 0), and right x direction then gives the corrected up (0, 0, 1).
    camera.setFromLookAt(eye, vrp, up);
    const double tol = 1e-15;
    expectVec(camera.direction(), 0.6, 0.8, 0, tol);
    expectVec(camera.position(), 1, 2, 3, tol);
    expectVec(camera.up(), 0, 0, 1, tol);
    expectVec(camera.right(), 0.8, -0.6, 0, tol);
    const double tol2 = 1e-14;
    expectVec(transformed(camera.viewMatrix(), eye), 0, 0, 0, tol2);
    // The reference point is 5 units from the eye and must land on the negative z axis at that
    // distance, which shows that the view matrix does not scale.
    expectVec(transformed(camera.viewMatrix(), vrp), 0, 0, -5, tol2);
    expectVec(transformed(camera.viewMatrix(), Vec3d(1, 2, 4)), 0, 1, 0, tol2);
    // The frame matrix maps camera space to the world, so the view matrix times it must be the
    // identity.
    expectMatrix(camera.viewMatrix() * Camera::createCameraFrameMatrix(eye, vrp, up),
                 {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}}, tol2);

    Vec3d outEye, outVrp, outUp;
    camera.toLookAt(&outEye, &outVrp, &outUp);
    expectVec(outEye, 1, 2, 3, tol);
    // The returned reference point is the eye plus the unit direction, (1 + 0.6, 2 + 0.8, 3). The
    // original distance of 5 is not kept, so a round trip preserves the view but not the point
    // passed in.
    expectVec(outVrp, 1.6, 2.8, 3, tol);
    expectVec(outUp, 0, 0, 1, tol);
    // Each output is optional; a null pointer skips it.
    camera.toLookAt(nullptr, &outVrp, nullptr);
    camera.toLookAt(nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.lines().empty());

    // setViewMatrix takes the matrix as it is and refreshes the frame.
    camera.setViewMatrix(Mat4d::fromTranslation(Vec3d(-1, -2, -3)));
    expectVec(camera.position(), 1, 2, 3);
    EXPECT_EQ(camera.projectionMultViewMatrix(), camera.projectionMatrix() * Mat4d::fromTranslation(Vec3d(-1, -2, -3)));
}

// In all three cases the cross product of viewing direction and up is zero, so no right vector
// exists. The view, its inverse and the product with the projection must all become zero, not keep
// earlier values.
TEST(Camera, IllegalLookAtGivesTheZeroViewAndLogs) {
    const struct {
        Vec3d eye, vrp, up;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, {0, 1, 0}}, // eye at the reference point
        {{0, 5, 0}, {0, 0, 0}, {0, 2, 0}}, // up along the viewing direction
        {{0, 0, 5}, {0, 0, 0}, {0, 0, 0}}, // no up
    };
    for (const auto& c : cases) {
        LogCapture log("qen.wvk", 1);
        Camera camera;
        camera.setFromLookAt(c.eye, c.vrp, c.up);
        EXPECT_TRUE(camera.viewMatrix().isZero());
        EXPECT_TRUE(camera.invertedViewMatrix().isZero());
        EXPECT_TRUE(camera.projectionMultViewMatrix().isZero());
        // The zero product has no frustum either.
        EXPECT_EQ(log.lines(), (Strings{LOOK_AT_ERROR, FRUSTUM_ERROR}));
        EXPECT_TRUE(camera.frustum() == Frustum());
        const std::vector<wvk::LogEvent> events = log.events();
        ASSERT_FALSE(events.empty());
        // The look-at error has to come first and name the public setter as its source; the
        // frustum error follows from the zero product.
        EXPECT_STREQ(events[0].location().shortFunctionName(), "setFromLookAt");
    }
}

TEST(Camera, ViewportChangesRebuildThePerspective) {
    Camera camera;
    // The projection is set while the viewport is still empty, so the aspect of 2 checked below
    // can only come from setViewport rebuilding the matrix.
    camera.setProjectionAsPerspective(60.0, 1.0, 101.0);
    camera.setViewport(10, 20, 200, 100);
    EXPECT_EQ(camera.viewport()->x(), 10);
    EXPECT_EQ(camera.viewport()->height(), 100u);
    EXPECT_EQ(camera.aspectRatio(), 2.0);
    const Mat4d& p = camera.projectionMatrix();
    EXPECT_EQ(p(0, 0), p(1, 1) / 2.0);
    // The vertical scale is 1 / tan 30 degrees = sqrt 3. The horizontal one is half of that, as
    // the viewport is twice as wide as it is high.
    EXPECT_NEAR(p(1, 1), std::sqrt(3.0), 1e-15);
    EXPECT_EQ(p(2, 2), -102.0 / 100.0);
    EXPECT_EQ(p(2, 3), -2.0 * 101.0 / 100.0);
    EXPECT_EQ(camera.fieldOfViewYDeg(), 60.0);
    EXPECT_EQ(camera.frontPlanePixelHeight(), camera.frontPlaneFrustumHeight() / 100.0);
    EXPECT_NEAR(camera.frontPlaneFrustumHeight(), 2.0 / std::sqrt(3.0), 1e-15);

    // Zero height would make width / height a division by zero. The aspect becomes 1 instead, so
    // both scales agree.
    camera.setViewport(0, 0, 200, 0);
    EXPECT_EQ(camera.frontPlanePixelHeight(), 0.0);
    EXPECT_EQ(camera.aspectRatio(), 1.0);
    EXPECT_EQ(camera.projectionMatrix()(0, 0), camera.projectionMatrix()(1, 1));
    LogCapture log("qen.wvk", 1);
    // Zero width is a different case: the aspect is really 0 / 50 = 0, which the matrix builder
    // answers with a zero matrix. The pixel height is 0 too, although the viewport height is 50.
    camera.setViewport(0, 0, 0, 50);
    EXPECT_EQ(camera.frontPlanePixelHeight(), 0.0);
    EXPECT_TRUE(camera.projectionMatrix().isZero()) << "aspect 0";
    EXPECT_EQ(log.lines(), Strings{FRUSTUM_ERROR});
}

TEST(Camera, PerspectivePreconditionsAreReportedAndDegenerateOnesGiveZero) {
    AssertRecorder rec(0); // also records the errors logged to "qen.wvk"
    const std::string frustumError = "Invalid modelViewMatrix, cannot compute View Frustum";
    Camera camera;
    camera.setViewport(0, 0, 100, 100);

    // A failed precondition is reported but does not stop the call: the angle 0 is stored, the
    // zero matrix is built from it, and the frustum error follows. The recorded order reflects
    // that sequence.
    camera.setProjectionAsPerspective(0.0, 1.0, 10.0);
    EXPECT_EQ(rec.take(), (Strings{"fieldOfViewYDeg > 0 && fieldOfViewYDeg < 180", frustumError}));
    EXPECT_TRUE(camera.projectionMatrix().isZero()) << "sin a = 0";
    EXPECT_EQ(camera.fieldOfViewYDeg(), 0.0);

    camera.setProjectionAsPerspective(180.0, 1.0, 10.0);
    // No frustum error here: the sine of the half angle, 90 degrees, is 1, so the matrix is not
    // degenerate.
    EXPECT_EQ(rec.take(), Strings{"fieldOfViewYDeg > 0 && fieldOfViewYDeg < 180"});

    // The far plane collapses onto the eye: no frustum.
    camera.setProjectionAsPerspective(40.0, 0.0, 10.0);
    EXPECT_EQ(rec.take(), (Strings{"nearPlane > 0", frustumError}));
    EXPECT_EQ(camera.nearPlane(), 0.0);

    camera.setProjectionAsPerspective(40.0, 5.0, 5.0);
    EXPECT_EQ(rec.take(), (Strings{"farPlane > nearPlane", frustumError}));
    EXPECT_TRUE(camera.projectionMatrix().isZero());
    EXPECT_TRUE(camera.frustum() == Frustum());
}

TEST(Camera, OrthographicForms) {
    AssertRecorder rec(0);
    Camera camera;
    camera.setViewport(0, 0, 200, 100);

    camera.setProjectionAsOrtho(4.0, 1.0, 11.0);
    EXPECT_EQ(camera.projectionType(), Camera::ORTHO);
    EXPECT_EQ(camera.fieldOfViewYDeg(), DBL_MAXIMUM);
    EXPECT_EQ(camera.frontPlaneFrustumHeight(), 4.0);
    EXPECT_EQ(camera.frontPlanePixelHeight(), 0.04);
    EXPECT_EQ(camera.nearPlane(), 1.0);
    EXPECT_EQ(camera.farPlane(), 11.0);
    // Height 4 at aspect 2 gives width 8, hence scales 2/8 and 2/4. The depth range 1 to 11 gives
    // -2/10 and -(11 + 1)/10.
    expectMatrix(camera.projectionMatrix(), {{0, 0, 0.25}, {1, 1, 0.5}, {2, 2, -0.2}, {2, 3, -1.2}, {3, 3, 1}});

    camera.setProjectionAsOrtho(Vec2d(-1, -2), Vec2d(3, 6), 0.5, 2.5);
    EXPECT_EQ(camera.frontPlaneFrustumHeight(), 8.0);
    // The window spans 4 x 8 and is off centre, so offsets appear: -(3 - 1)/4 and -(6 - 2)/8, both
    // -0.5.
    expectMatrix(camera.projectionMatrix(),
                 {{0, 0, 0.5}, {1, 1, 0.25}, {2, 2, -1}, {0, 3, -0.5}, {1, 3, -0.5}, {2, 3, -1.5}, {3, 3, 1}});

    // After a viewport change any orthographic form is the centred one.
    camera.setViewport(0, 0, 100, 100);
    // Height 8 and the depth range survive the rebuild, while the width is recomputed as 8 *
    // aspect 1 and the offsets vanish. Callers needing an off-centre window must set it again
    // after resizing.
    expectMatrix(camera.projectionMatrix(), {{0, 0, 0.25}, {1, 1, 0.25}, {2, 2, -1}, {2, 3, -1.5}, {3, 3, 1}});

    camera.setProjectionAsUnitOrtho();
    EXPECT_EQ(camera.frontPlaneFrustumHeight(), 1.0);
    EXPECT_EQ(camera.nearPlane(), -1.0);
    EXPECT_EQ(camera.farPlane(), 1.0);
    // The unit square from 0 to 1 is mapped to clip space -1 to 1, hence scale 2 and offset -1.
    // The symmetric depth range leaves no depth offset.
    expectMatrix(camera.projectionMatrix(), {{0, 0, 2}, {1, 1, 2}, {2, 2, -1}, {0, 3, -1}, {1, 3, -1}, {3, 3, 1}});

    camera.setViewport(0, 0, 200, 100);
    camera.setProjectionAsPixelExact2D();
    EXPECT_EQ(camera.frontPlaneFrustumHeight(), 100.0);
    EXPECT_EQ(camera.frontPlanePixelHeight(), 1.0);
    expectMatrix(camera.projectionMatrix(),
                 {{0, 0, 0.01}, {1, 1, 0.02}, {2, 2, -1}, {0, 3, -1}, {1, 3, -1}, {3, 3, 1}});
    // Pixel (200, 100) maps to the clip corner.
    expectVec(transformed(camera.projectionMatrix(), Vec3d(200, 100, 0)), 1, 1, 0);
    EXPECT_TRUE(rec.take().empty());

    camera.setViewport(0, 0, 0, 0);
    camera.setProjectionAsPixelExact2D();
    // The height falls back to 1 for an empty viewport, but the horizontal scale still divides by
    // the zero width and is not finite.
    EXPECT_EQ(camera.frontPlaneFrustumHeight(), 1.0);
    EXPECT_FALSE(std::isfinite(camera.projectionMatrix()(0, 0)));
    // Discards the reports of the empty viewport, so that front() below sees the height
    // precondition.
    rec.take();

    camera.setProjectionAsOrtho(0.0, 1.0, 2.0);
    EXPECT_EQ(rec.take().front(), "height > 0");
    EXPECT_EQ(camera.frontPlaneFrustumHeight(), 0.0);
}

TEST(Camera, CustomProjectionKeepsTheDerivedValuesUntilTheNextChange) {
    Camera camera;
    camera.setViewport(0, 0, 100, 50);
    camera.setFromLookAt(Vec3d(0, 0, 5), Vec3d(0, 0, 0), Vec3d(0, 1, 0));
    const Mat4d before = camera.projectionMultViewMatrix();
    const Frustum frustumBefore = camera.frustum();
    const double pixelBefore = camera.frontPlanePixelHeight();

    const Mat4d custom = Camera::createOrthoMatrix(-3, 3, -2, 2, 1, 9);
    // Replaces the matrix and the type, nothing else. The product with the view and the frustum
    // stay stale until the view is next set.
    camera.setProjectionMatrix(custom);
    EXPECT_EQ(camera.projectionType(), Camera::CUSTOM);
    EXPECT_EQ(camera.projectionMatrix(), custom);
    EXPECT_EQ(camera.projectionMultViewMatrix(), before);
    EXPECT_TRUE(camera.frustum() == frustumBefore);

    // A custom projection is not rebuilt for a new viewport, and even the pixel height keeps its
    // old value.
    camera.setViewport(0, 0, 300, 60);
    EXPECT_EQ(camera.projectionMatrix(), custom);
    EXPECT_EQ(camera.projectionMultViewMatrix(), before);
    EXPECT_EQ(camera.frontPlanePixelHeight(), pixelBefore);

    // Setting the same view again is enough to bring the product, frustum and pixel height up to
    // date, the last now for 60 pixels.
    camera.setViewMatrix(camera.viewMatrix());
    EXPECT_EQ(camera.projectionMultViewMatrix(), custom * camera.viewMatrix());
    EXPECT_TRUE(camera.frustum() == Camera::computeViewFrustum(custom * camera.viewMatrix()));
    EXPECT_EQ(camera.frontPlanePixelHeight(), camera.frontPlaneFrustumHeight() / 60.0);
}

TEST(Camera, MatrixBuilders) {
    // The window -1 to 3 is off centre, so the third column holds (3 - 1)/4 = 0.5. The vertical
    // window is symmetric and leaves a zero there.
    expectMatrix(Camera::createFrustumMatrix(-1, 3, -2, 2, 1, 3),
                 {{0, 0, 0.5}, {1, 1, 0.5}, {0, 2, 0.5}, {2, 2, -2}, {3, 2, -1}, {2, 3, -3}});
    // In order: near 0, far negative, near equal to far, left equal to right, bottom equal to top.
    const double zeroFrustum[][6] = {
        {-1, 1, -1, 1, 0, 3}, {-1, 1, -1, 1, 1, -3}, {-1, 1, -1, 1, 2, 2}, {1, 1, -1, 1, 1, 3}, {-1, 1, 2, 2, 1, 3},
    };
    for (const auto& a : zeroFrustum) {
        EXPECT_TRUE(Camera::createFrustumMatrix(a[0], a[1], a[2], a[3], a[4], a[5]).isZero()) << a[0] << a[4];
    }

    const double pi = 3.141592653589793;
    // The builder takes radians, unlike setProjectionAsPerspective, which takes degrees. 1 /
    // tan(pi/4) = 1, halved horizontally by aspect 2.
    expectMatrix(Camera::createPerspectiveMatrix(pi / 2, 2.0, 1.0, 3.0),
                 {{0, 0, 0.5}, {1, 1, 1}, {2, 2, -2}, {3, 2, -1}, {2, 3, -3}}, 1e-15);
    EXPECT_TRUE(Camera::createPerspectiveMatrix(pi / 2, 0.0, 1.0, 3.0).isZero());
    EXPECT_TRUE(Camera::createPerspectiveMatrix(0.0, 1.0, 1.0, 3.0).isZero());
    EXPECT_TRUE(Camera::createPerspectiveMatrix(pi / 2, 1.0, 3.0, 3.0).isZero());

    expectMatrix(Camera::createOrthoMatrix(1, 3, -4, 0, -1, 3),
                 {{0, 0, 1}, {1, 1, 0.5}, {2, 2, -0.5}, {0, 3, -2}, {1, 3, 1}, {2, 3, -0.5}, {3, 3, 1}});
}

TEST(Camera, ViewFrustumPlanesComeFromTheRows) {
    LogCapture log("qen.wvk", 1);
    const Mat4d m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Frustum f = Camera::computeViewFrustum(m);
    // Each plane is row 3 plus or minus another row, unnormalised: bottom is (13, 14, 15, 16) +
    // (5, 6, 7, 8), and top is their difference. Rows 0 and 2 give left/right and front/back in
    // the same way.
    expectPlane(f.plane(Frustum::BOTTOM), 18, 20, 22, 24);
    expectPlane(f.plane(Frustum::TOP), 8, 8, 8, 8);
    expectPlane(f.plane(Frustum::LEFT), 14, 16, 18, 20);
    expectPlane(f.plane(Frustum::RIGHT), 12, 12, 12, 12);
    expectPlane(f.plane(Frustum::FRONT), 22, 24, 26, 28);
    expectPlane(f.plane(Frustum::BACK), 4, 4, 4, 4);
    EXPECT_TRUE(f == Camera::computeViewFrustum(m));
    EXPECT_TRUE(log.lines().empty());

    // Rows 3 and 0 agree in A, B, C: the right plane degenerates.
    const Mat4d flat(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1);
    // One plane with a zero normal, here (0, 0, 0, 1), discards the whole frustum; the five usable
    // planes are not returned.
    EXPECT_TRUE(Camera::computeViewFrustum(flat) == Frustum());
    EXPECT_EQ(log.lines(), Strings{FRUSTUM_ERROR});
}

TEST(Camera, ApplyLoadsProjectionThenViewIntoTheFixedFunctionStacks) {
    RecordingGroup fake;
    Camera camera;
    camera.setFromLookAt(Vec3d(1, 2, 3), Vec3d(0, 0, 0), Vec3d(0, 1, 0));

    camera.applyOpenGL(fake.context.p());
    // The error query comes before the check for the fixed-function table, so it is recorded even
    // when no matrix is loaded.
    EXPECT_EQ(fake.calls(), Strings{"glGetError()"}) << "no fixed-function table";

    // With the table present, the view is loaded last, which leaves its matrix mode current for
    // whatever is loaded next.
    fake.gl->hasFixedFunction = true;
    camera.applyOpenGL(fake.context.p());
    // The stored arrays go over as they are, not a transposed copy.
    EXPECT_EQ(fake.calls(),
              (Strings{"glGetError()", Call("glMatrixMode", GLenum(0x1701)),
                       Call("glLoadMatrixd", camera.projectionMatrix().ptr()), Call("glMatrixMode", GLenum(0x1700)),
                       Call("glLoadMatrixd", camera.viewMatrix().ptr())}));
}

} // namespace
} // namespace camera_test
