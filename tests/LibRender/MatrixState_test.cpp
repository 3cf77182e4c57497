/*
 * Checks the matrices a MatrixState derives from a projection, a view and an optional model
 * matrix, along with its pixel height and version tick. Expected products are rebuilt here in
 * float and expected inverses through a double round trip, then mostly compared exactly, so
 * multiplication order and precision are part of what is tested. States come either from a Camera
 * or from explicit viewport, projection and view values; later cases change the model or view
 * matrix and read the derived values again.
 */
#include "wvk/MatrixState.h"

#include "wvk/Camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace matrix_state_test {
namespace {

using wvk::Camera;
using wvk::Mat3f;
using wvk::Mat4d;
using wvk::Mat4f;
using wvk::MatrixState;
using wvk::Vec2i;
using wvk::Vec2ui;
using wvk::Vec3d;

// Ill-conditioned enough that inverting in float and in double differ.
const Mat4d MODEL(0.1, 0.7, 0.3, 1.1, 0.2, 0.9, 0.5, -2.3, 0.4, 0.6, 0.8, 3.7, 0.0, 0.0, 0.0, 1.0);

// The inverse as the state must compute it: in double from the float elements.
Mat4f invertedInDouble(const Mat4f& m) {
    // Widening adds no digits: the inverse is that of the rounded float matrix, and only the
    // result is narrowed. A singular input fails the test here, so singular cases need their own
    // expectations.
    Mat4d d(m);
    EXPECT_TRUE(d.invert());
    return Mat4f(d);
}

void expectNear(const Mat4f& a, const Mat4f& b, float tol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.ptr()[i], b.ptr()[i], tol) << i;
}

TEST(MatrixState, FromAPerspectiveCamera) {
    Camera camera;
    camera.setViewport(10, 20, 300, 100);
    camera.setFromLookAt(Vec3d(1, 2, 10), Vec3d(0, 0, 0), Vec3d(0, 1, 0));
    const MatrixState state(camera);

    EXPECT_EQ(state.projectionMatrix(), Mat4f(camera.projectionMatrix()));
    EXPECT_EQ(state.viewMatrix(), Mat4f(camera.viewMatrix()));
    EXPECT_EQ(state.viewportPosition(), Vec2i(10, 20));
    EXPECT_EQ(state.viewportSize(), Vec2ui(300, 100));
    EXPECT_EQ(state.versionTick(), 1u);
    // 2 tan(20 deg) / 100 in single precision.
    EXPECT_NEAR(state.pixelHeightAtUnitDistance(), 0.0072794f, 1e-8f);
    // Floats near 0.0073 are about 4.7e-10 apart, so this tolerance allows only around two steps
    // of rounding.
    EXPECT_NEAR(state.pixelHeightAtUnitDistance(), 2.0 * std::tan(20.0 * 3.141592653589793 / 180.0) / 100.0, 1e-9);

    // Without a model matrix the model-view products are the view ones.
    EXPECT_EQ(&state.modelMatrix(), &Mat4f::IDENTITY);
    EXPECT_EQ(state.modelMatrixInverse(), Mat4f::IDENTITY);
    EXPECT_EQ(state.modelMatrixInverseTranspose(), Mat4f::IDENTITY);
    EXPECT_EQ(state.modelViewMatrix(), state.viewMatrix());
    // The inverse expected below is taken from this float product, not assembled from separate
    // projection and view inverses.
    const Mat4f pv = state.projectionMatrix() * state.viewMatrix();
    EXPECT_EQ(state.modelViewProjectionMatrix(), pv);
    EXPECT_EQ(state.viewMatrixInverse(), invertedInDouble(state.viewMatrix()));
    EXPECT_EQ(state.modelViewMatrixInverse(), state.viewMatrixInverse());
    EXPECT_EQ(state.modelViewProjectionMatrixInverse(), invertedInDouble(pv));
    // Only close agreement is asked for, because the state inverts a view already rounded to
    // float.
    expectNear(state.viewMatrixInverse(), Mat4f(camera.invertedViewMatrix()), 1e-6f);

    // A rigid view: the normal matrix is its rotation.
    const Mat3f rotation(state.viewMatrix());
    // The inverse of a rotation is its transpose, so the inverse transpose gives the rotation
    // back.
    const Mat3f normal = state.normalMatrix();
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(normal.ptr()[i], rotation.ptr()[i], 1e-6f) << i;
}

TEST(MatrixState, FromAnOrthographicCameraAndFromValues) {
    Camera camera;
    camera.setViewport(0, 0, 400, 200);
    camera.setProjectionAsOrtho(4.0, 1.0, 100.0);
    const MatrixState ortho(camera);
    // The half width is 4 and the aspect is 400 / 200, so the half height is 2. The view is 4
    // units high over 200 pixels, or 0.02 per pixel, and the diagonal terms below are 1/4 and 1/2.
    EXPECT_EQ(ortho.pixelHeightAtUnitDistance(), 0.02f);
    EXPECT_EQ(ortho.projectionMatrix()(0, 0), 0.25f);
    EXPECT_EQ(ortho.projectionMatrix()(1, 1), 0.5f);

    // An empty viewport, or a projection that puts the point below the
    // centre, leaves the pixel height at 0.
    const Camera empty;
    EXPECT_EQ(MatrixState(empty).pixelHeightAtUnitDistance(), 0.0f);
    Mat4d flipped = camera.projectionMatrix();
    flipped(1, 1) = -flipped(1, 1);
    // The viewport is not empty here, so the zero comes from the flipped projection alone.
    EXPECT_EQ(MatrixState(Vec2i(0, 0), Vec2ui(10, 10), flipped, Mat4d()).pixelHeightAtUnitDistance(), 0.0f);

    const Mat4d view = Mat4d::fromTranslation(Vec3d(0.5, -1, -7));
    // The projection still spans 4 units vertically, but the pixel height divides by the 480
    // passed here, not by the camera's 200.
    const MatrixState explicitState(Vec2i(-3, 4), Vec2ui(640, 480), camera.projectionMatrix(), view);
    EXPECT_EQ(explicitState.viewportPosition(), Vec2i(-3, 4));
    EXPECT_EQ(explicitState.viewportSize(), Vec2ui(640, 480));
    EXPECT_EQ(explicitState.viewMatrix(), Mat4f(view));
    EXPECT_EQ(explicitState.pixelHeightAtUnitDistance(), 4.0f / 480.0f);
    EXPECT_EQ(explicitState.versionTick(), 1u);
}

TEST(MatrixState, ModelMatrixProductsAndInverses) {
    Camera camera;
    camera.setViewport(0, 0, 300, 100);
    camera.setFromLookAt(Vec3d(1, 2, 10), Vec3d(0, 0, 0), Vec3d(0, 1, 0));
    MatrixState state(camera);

    // The state keeps the model in float, so expected values start from this rounded copy rather
    // than from MODEL.
    const Mat4f m(MODEL);
    // The test only means something if float inversion would differ.
    ASSERT_NE(m.getInverted(), invertedInDouble(m));

    state.setModelMatrix(MODEL);
    EXPECT_EQ(state.modelMatrix(), m);
    EXPECT_EQ(state.modelMatrixInverse(), invertedInDouble(m));
    Mat4f inverseTranspose = invertedInDouble(m);
    inverseTranspose.transpose();
    EXPECT_EQ(state.modelMatrixInverseTranspose(), inverseTranspose);

    const Mat4f mv = state.viewMatrix() * m;
    EXPECT_EQ(state.modelViewMatrix(), mv);
    EXPECT_EQ(state.modelViewMatrixInverse(), invertedInDouble(mv));
    // The grouping matters: float products are not associative, and projection * (view * model)
    // could differ in the last bits and fail the exact comparison.
    const Mat4f mvp = (state.projectionMatrix() * state.viewMatrix()) * m;
    EXPECT_EQ(state.modelViewProjectionMatrix(), mvp);
    EXPECT_EQ(state.modelViewProjectionMatrixInverse(), invertedInDouble(mvp));

    // Normal matrix: transpose of the inverse of the model-view's 3x3.
    wvk::Mat3d upperLeft{Mat3f(mv)};
    ASSERT_TRUE(upperLeft.invert());
    upperLeft.transpose();
    EXPECT_EQ(state.normalMatrix(), Mat3f(upperLeft));
}

TEST(MatrixState, SingularMatrices) {
    // Row 1 of the model is zero.
    const Mat4d singular(1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6, 0, 0, 0, 0, 1);
    // Projection and view are identity, so each product equals the model and is singular too.
    MatrixState state(Vec2i(0, 0), Vec2ui(10, 10), Mat4d(), Mat4d());
    state.setModelMatrix(singular);
    // A failed 4x4 inversion yields the zero matrix, unlike the normal matrix below.
    EXPECT_TRUE(state.modelMatrixInverse().isZero());
    EXPECT_TRUE(state.modelMatrixInverseTranspose().isZero());
    EXPECT_TRUE(state.modelViewMatrixInverse().isZero());
    EXPECT_TRUE(state.modelViewProjectionMatrixInverse().isZero());
    // The 3x3 inversion leaves a singular matrix as it is: only the transpose.
    EXPECT_EQ(state.normalMatrix(), Mat3f(1, 0, 4, 2, 0, 5, 3, 0, 6));

    // The normal matrix was already read for the previous model, so this also catches a stale
    // result. Inverting the 3x3 turns the 2 into -2 and the 4 into 0.25, and transposing moves the
    // -2 to row 1, column 0.
    state.setModelMatrix(Mat4d(1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1));
    EXPECT_EQ(state.normalMatrix(), Mat3f(1, 0, 0, -2, 1, 0, 0, 0, 0.25f));

    // A zero projection has no inverse of projection x view.
    const MatrixState zero(Vec2i(0, 0), Vec2ui(10, 10), Mat4d::ZERO, Mat4d());
    EXPECT_TRUE(zero.modelViewProjectionMatrixInverse().isZero());
    // The view is still invertible, so its inverse is unaffected by the zero projection.
    EXPECT_EQ(zero.viewMatrixInverse(), Mat4f::IDENTITY);
}

TEST(MatrixState, TickChangesWithViewAndModelOnly) {
    MatrixState state(Vec2i(0, 0), Vec2ui(100, 100), Camera::createOrthoMatrix(-1, 1, -1, 1, -1, 1), Mat4d());
    const float pixelHeight = state.pixelHeightAtUnitDistance();
    EXPECT_EQ(state.versionTick(), 1u);

    // Clearing when no model matrix is set changes nothing, so the tick stays.
    state.clearModelMatrix();
    EXPECT_EQ(state.versionTick(), 1u);

    // Setting an identity model still counts as a change, although the products keep their values.
    state.setModelMatrix(Mat4d());
    EXPECT_EQ(state.versionTick(), 2u);
    // Comparing addresses tells a stored identity from the shared constant returned when no model
    // is set.
    EXPECT_NE(&state.modelMatrix(), &Mat4f::IDENTITY);
    EXPECT_EQ(state.modelViewMatrix(), state.viewMatrix());

    state.clearModelMatrix();
    // The second clear finds nothing to remove, so the pair advances the tick only once, from 2 to
    // 3.
    state.clearModelMatrix();
    EXPECT_EQ(state.versionTick(), 3u);
    EXPECT_EQ(&state.modelMatrix(), &Mat4f::IDENTITY);

    const Mat4d view = Mat4d::fromTranslation(Vec3d(1, 2, 3));
    state.setViewMatrix(view);
    EXPECT_EQ(state.versionTick(), 4u);
    EXPECT_EQ(state.viewMatrix(), Mat4f(view));
    EXPECT_EQ(state.modelViewProjectionMatrix(), state.projectionMatrix() * Mat4f(view));
    // Pixel height depends on projection and viewport, so a new view leaves it alone.
    EXPECT_EQ(state.pixelHeightAtUnitDistance(), pixelHeight);
}

} // namespace
} // namespace matrix_state_test
