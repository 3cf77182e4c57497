/*
 * Holds a camera's view and projection matrices and derives from them what drawing and culling ask
 * for: their product, the inverted view matrix, the frustum planes and the world size of a pixel.
 * The view setters and the perspective and orthographic setters store their input first and then
 * run updateCachedValues, which recomputes all of these together. The position and axis getters
 * read the cached inverse instead of inverting on each call. Projections shaped by the aspect
 * ratio depend on the viewport, so setViewport rebuilds them.
 */
#include "wvk/Camera.h"

#include "OpenGLConstants.h"
#include "wvk/Assert.h"
#include "wvk/CodeLocation.h"
#include "wvk/LogManager.h"
#include "wvk/Logger.h"
#include "wvk/Math.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"

#include <limits>

namespace wvk {

namespace {

// The field of view the orthographic projections store.
const double NO_FIELD_OF_VIEW = std::numeric_limits<double>::max();

// Row 3 plus or minus row r, read as plane coefficients (A, B, C, D).
Plane sumOfRows(const Mat4d& m, int r) {
    // A point is inside the clip volume when -w <= c <= w for each clip coordinate c. Row 3 gives
    // w and row r gives c, so this plane evaluates to w + c, which is positive on the inner side.
    return Plane(m(3, 0) + m(r, 0), m(3, 1) + m(r, 1), m(3, 2) + m(r, 2), m(3, 3) + m(r, 3));
}

Plane differenceOfRows(const Mat4d& m, int r) {
    // The opposite limit: w - c, again positive inside.
    return Plane(m(3, 0) - m(r, 0), m(3, 1) - m(r, 1), m(3, 2) - m(r, 2), m(3, 3) - m(r, 3));
}

} // namespace

Camera::Camera()
    : m_projectionType(PERSPECTIVE), m_fieldOfViewYDeg(40.0),
      m_frontPlaneFrustumHeight(2.0 * 0.05 * Math::tan(Math::toRadians(20.0))), m_nearPlane(0.05), m_farPlane(10000.0),
      m_viewport(new Viewport), m_frontPlanePixelHeight(0.0) {
    // Builds the matrices and cached values for the defaults; it reads the aspect ratio, so
    // m_viewport must already exist.
    setProjectionAsPerspective(40.0, 0.05, 10000.0);
}

Camera::~Camera() = default;

double Camera::aspectRatio() const {
    return m_viewport->aspectRatio();
}

void Camera::setViewport(int x, int y, unsigned int width, unsigned int height) {
    m_viewport->set(x, y, width, height);
    // The matrix depends on the aspect ratio, so it is rebuilt from the stored parameters. A
    // CUSTOM matrix has none to rebuild from and is kept.
    switch (m_projectionType) {
    case PERSPECTIVE:
        setProjectionAsPerspective(m_fieldOfViewYDeg, m_nearPlane, m_farPlane);
        break;
    case ORTHO:
        setProjectionAsOrtho(m_frontPlaneFrustumHeight, m_nearPlane, m_farPlane);
        break;
    case CUSTOM:
        break;
    }
}

void Camera::setViewMatrix(const Mat4d& viewMatrix) {
    m_viewMatrix = viewMatrix;
    updateCachedValues();
}

void Camera::setFromLookAt(const Vec3d& eye, const Vec3d& vrp, const Vec3d& up) {
    m_viewMatrix = createCameraFrameMatrix(eye, vrp, up);
    // The frame maps camera space to world space; the view matrix is its inverse. A singular frame
    // leaves a zero matrix, and position() then returns the origin.
    if (!m_viewMatrix.invert()) {
        m_viewMatrix.setZero();
        WVK_LOG_ERROR("qen.wvk", "Not able to invert view matrix. Illegal eye, center or up vector");
    }
    updateCachedValues();
}

const Vec3d Camera::position() const {
    const Mat4d& f = m_invertedViewMatrix;
    return Vec3d(f(0, 3), f(1, 3), f(2, 3));
}

const Vec3d Camera::direction() const {
    const Mat4d& f = m_invertedViewMatrix;
    // The camera looks along its negative z axis, hence the negated third column.
    return Vec3d(-f(0, 2), -f(1, 2), -f(2, 2));
}

const Vec3d Camera::up() const {
    const Mat4d& f = m_invertedViewMatrix;
    return Vec3d(f(0, 1), f(1, 1), f(2, 1));
}

const Vec3d Camera::right() const {
    const Mat4d& f = m_invertedViewMatrix;
    return Vec3d(f(0, 0), f(1, 0), f(2, 0));
}

void Camera::toLookAt(Vec3d* eye, Vec3d* vrp, Vec3d* up) const {
    const Vec3d e = position();
    if (eye) *eye = e;
    // The distance to the original target is not stored, so vrp lies one step ahead: eye (0, 0,
    // 10) looking at the origin gives (0, 0, 9).
    if (vrp) *vrp = e + direction();
    if (up) *up = this->up();
}

void Camera::setProjectionAsPerspective(double fieldOfViewYDeg, double nearPlane, double farPlane) {
    WVK_ASSERT(fieldOfViewYDeg > 0 && fieldOfViewYDeg < 180);
    WVK_ASSERT(nearPlane > 0);
    WVK_ASSERT(farPlane > nearPlane);

    m_projectionType = PERSPECTIVE;
    m_fieldOfViewYDeg = fieldOfViewYDeg;
    m_nearPlane = nearPlane;
    m_farPlane = farPlane;
    // Height of the view volume at the near plane: 90 degrees with near plane 1 gives 2 * 1 *
    // tan(45) = 2.
    m_frontPlaneFrustumHeight = 2.0 * nearPlane * Math::tan(Math::toRadians(fieldOfViewYDeg / 2.0));
    m_projectionMatrix = createPerspectiveMatrix(Math::toRadians(fieldOfViewYDeg), aspectRatio(), nearPlane, farPlane);
    updateCachedValues();
}

void Camera::setProjectionAsOrtho(double height, double nearPlane, double farPlane) {
    WVK_ASSERT(height > 0);
    // The height is fixed and the width follows the viewport: height 2 at aspect ratio 2 spans x
    // from -2 to 2 and y from -1 to 1.
    const double halfWidth = aspectRatio() * height / 2.0;
    const double halfHeight = height / 2.0;
    setOrtho(-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, farPlane, height);
}

void Camera::setProjectionAsOrtho(const Vec2d& min, const Vec2d& max, double nearPlane, double farPlane) {
    setOrtho(min.x(), max.x(), min.y(), max.y(), nearPlane, farPlane, max.y() - min.y());
}

void Camera::setProjectionAsUnitOrtho() {
    setOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0, 1.0);
}

void Camera::setProjectionAsPixelExact2D() {
    const double width = static_cast<double>(m_viewport->width());
    const double height = static_cast<double>(m_viewport->height());
    // One world unit per pixel, origin at the bottom left. The fallback keeps the stored height
    // positive, as setProjectionAsOrtho asserts when setViewport passes it back.
    setOrtho(0.0, width, 0.0, height, -1.0, 1.0, height > 0.0 ? height : 1.0);
}

void Camera::setOrtho(double left, double right, double bottom, double top, double nearPlane, double farPlane,
                      double frontPlaneFrustumHeight) {
    m_projectionType = ORTHO;
    m_fieldOfViewYDeg = NO_FIELD_OF_VIEW;
    m_nearPlane = nearPlane;
    m_farPlane = farPlane;
    m_frontPlaneFrustumHeight = frontPlaneFrustumHeight;
    m_projectionMatrix = createOrthoMatrix(left, right, bottom, top, nearPlane, farPlane);
    updateCachedValues();
}

void Camera::setProjectionMatrix(const Mat4d& projectionMatrix) {
    m_projectionMatrix = projectionMatrix;
    // CUSTOM makes setViewport leave this matrix alone.
    m_projectionType = CUSTOM;
}

void Camera::updateCachedValues() {
    // The view transform applies first, then the projection. The frustum below is taken from this
    // product, so its planes are in world space.
    m_projectionMultViewMatrix = m_projectionMatrix * m_viewMatrix;
    m_invertedViewMatrix = m_viewMatrix;
    if (!m_invertedViewMatrix.invert()) m_invertedViewMatrix.setZero();
    m_viewFrustum = computeViewFrustum(m_projectionMultViewMatrix);

    WVK_ASSERT(m_viewport.notNull());
    if (m_viewport.isNull() || m_viewport->width() == 0 || m_viewport->height() == 0) {
        m_frontPlanePixelHeight = 0.0;
    } else {
        // World units per pixel at the near plane: a height of 2 over 500 pixels gives 0.004. An
        // empty viewport gives 0 instead of a division by zero.
        m_frontPlanePixelHeight = m_frontPlaneFrustumHeight / static_cast<double>(m_viewport->height());
    }
}

Frustum Camera::computeViewFrustum(const Mat4d& projectionMultViewMatrix) {
    const Mat4d& m = projectionMultViewMatrix;
    const Plane planes[Frustum::COUNT] = {
        sumOfRows(m, 1), // BOTTOM
        differenceOfRows(m, 1), // TOP
        sumOfRows(m, 0), // LEFT
        differenceOfRows(m, 0), // RIGHT
        sumOfRows(m, 2), // FRONT
        differenceOfRows(m, 2), // BACK
    };
    Frustum frustum;
    for (const Plane& p : planes) {
        // All planes are checked before one is set, so a failure returns a default Frustum, never
        // a partly filled one.
        if (!p.isValid()) {
            WVK_LOG_ERROR("qen.wvk", "Invalid modelViewMatrix, cannot compute View Frustum");
            return frustum;
        }
    }
    // The index is cast to a Side, so the array above must keep the order of that enumeration.
    for (int side = 0; side < Frustum::COUNT; ++side) frustum.setPlane(static_cast<Frustum::Side>(side), planes[side]);
    return frustum;
}

Mat4d Camera::createFrustumMatrix(double left, double right, double bottom, double top, double nearPlane,
                                  double farPlane) {
    // These values would divide by zero or put a plane at or behind the eye; the caller gets a
    // zero matrix instead.
    if (nearPlane <= 0.0 || farPlane <= 0.0 || nearPlane == farPlane || left == right || bottom == top) {
        return Mat4d::ZERO;
    }
    Mat4d m(Mat4d::ZERO);
    m(0, 0) = 2.0 * nearPlane / (right - left);
    m(1, 1) = 2.0 * nearPlane / (top - bottom);
    m(0, 2) = (right + left) / (right - left);
    m(1, 2) = (top + bottom) / (top - bottom);
    m(2, 2) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    // Puts -z into w, so the later division by w shrinks distant points.
    m(3, 2) = -1.0;
    m(2, 3) = -2.0 * farPlane * nearPlane / (farPlane - nearPlane);
    return m;
}

Mat4d Camera::createPerspectiveMatrix(double fieldOfViewYRad, double aspectRatio, double nearPlane, double farPlane) {
    const double a = fieldOfViewYRad / 2.0;
    const double depth = farPlane - nearPlane;
    const double sine = Math::sin(a);
    if (depth == 0.0 || sine == 0.0 || aspectRatio == 0.0) return Mat4d::ZERO;
    // Cotangent of the half angle. With 90 degrees and aspect ratio 2, k is 1 and the x scale 0.5,
    // so at distance 1 the edges lie at x = 2 and y = 1.
    const double k = Math::cos(a) / sine;
    Mat4d m(Mat4d::ZERO);
    m(0, 0) = k / aspectRatio;
    m(1, 1) = k;
    m(2, 2) = -(farPlane + nearPlane) / depth;
    m(3, 2) = -1.0;
    m(2, 3) = -2.0 * nearPlane * farPlane / depth;
    return m;
}

Mat4d Camera::createOrthoMatrix(double left, double right, double bottom, double top, double nearPlane,
                                double farPlane) {
    Mat4d m(Mat4d::ZERO);
    // Scale and offset map each range to -1..1: left 0 and right 800 give 1/400 and -1, so x = 400
    // lands on 0. w stays 1, so distance does not change size.
    m(0, 0) = 2.0 / (right - left);
    m(1, 1) = 2.0 / (top - bottom);
    m(2, 2) = -2.0 / (farPlane - nearPlane);
    m(0, 3) = -(right + left) / (right - left);
    m(1, 3) = -(top + bottom) / (top - bottom);
    m(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m(3, 3) = 1.0;
    return m;
}

Mat4d Camera::createCameraFrameMatrix(const Vec3d& eye, const Vec3d& vrp, const Vec3d& up) {
    // normalize() leaves a zero vector zero, which makes the frame singular.
    const Vec3d u = up.getNormalized();
    const Vec3d z = (eye - vrp).getNormalized();
    // If up is parallel to the viewing direction, this cross product is zero and the matrix
    // singular, which setFromLookAt detects when inverting. y is then derived from z and x, so up
    // need not be perpendicular to the view.
    const Vec3d x = (u ^ z).getNormalized();
    const Vec3d y = (z ^ x).getNormalized();
    return Mat4d(x.x(), y.x(), z.x(), eye.x(), x.y(), y.y(), z.y(), eye.y(), x.z(), y.z(), z.z(), eye.z(), 0.0, 0.0,
                 0.0, 1.0);
}

void Camera::applyOpenGL(OpenGLContext* oglContext) const {
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    if (!oglContext) return;
    OpenGLFunctions_FF* ff = oglContext->functions()->fixedFunction();
    if (!ff) return;
    ff->glMatrixMode(GL_PROJECTION);
    ff->glLoadMatrixd(m_projectionMatrix.ptr());
    // GL_MODELVIEW stays the current mode on return, so matrix calls that follow build on the view
    // matrix.
    ff->glMatrixMode(GL_MODELVIEW);
    ff->glLoadMatrixd(m_viewMatrix.ptr());
}

} // namespace wvk
