/*
 * Holds one camera's view, projection and viewport together with an optional model matrix, and
 * derives combined, inverse and normal matrices from them. The view-projection product is stored
 * and refreshed when the view changes, while the other combinations are computed on each call.
 * Without a model matrix the getters act as if it were the identity. Changes made after
 * construction raise a version tick, so a consumer can compare ticks instead of matrices.
 */
#include "wvk/MatrixState.h"

#include "wvk/Camera.h"

namespace wvk {

namespace {

// Inverted in double from the float elements; zero when singular.
Mat4f inverted(const Mat4f& m) {
    Mat4d d(m);
    if (!d.invert()) return Mat4f(Mat4d::ZERO);
    return Mat4f(d);
}

} // namespace

MatrixState::MatrixState(const Camera& camera)
    : MatrixState(Vec2i(camera.viewport()->x(), camera.viewport()->y()),
                  Vec2ui(camera.viewport()->width(), camera.viewport()->height()), camera.projectionMatrix(),
                  camera.viewMatrix()) {}

// The view-projection product reads two other members, so both matrices must be declared before it
// in the class: members initialise in declaration order.
MatrixState::MatrixState(const Vec2i& viewportPosition, const Vec2ui& viewportSize, const Mat4d& projectionMatrix,
                         const Mat4d& viewMatrix)
    : m_projectionMatrix(projectionMatrix), m_viewMatrix(viewMatrix), m_isModelMatrixSet(false),
      m_viewProjectionMatrix(m_projectionMatrix * m_viewMatrix), m_viewportPosition(viewportPosition),
      m_viewportSize(viewportSize), m_pixelHeightAtUnitDistance(0.0f), m_versionTick(1) {
    computePixelHeightAtUnitDistance();
}

void MatrixState::computePixelHeightAtUnitDistance() {
    // Where the eye-space point (0, 1, -1) lands, in pixels above the centre.
    const Mat4f& p = m_projectionMatrix;
    // Row 1 and row 3 times (0, 1, -1, 1). A 90 degree perspective gives y = 1 and w = 1, so a 600
    // pixel high viewport yields s = 300 and a result of 1/300.
    const float y = p(1, 1) - p(1, 2) + p(1, 3);
    const float w = p(3, 1) - p(3, 2) + p(3, 3);
    const float s = (y / w) * 0.5f * static_cast<float>(m_viewportSize.y());
    // A zero height, a negative or a NaN result fails this test and leaves the constructor's 0.
    if (s > 0.0f) m_pixelHeightAtUnitDistance = 1.0f / s;
}

void MatrixState::setViewMatrix(const Mat4d& viewMatrix) {
    m_viewMatrix = Mat4f(viewMatrix);
    m_viewProjectionMatrix = m_projectionMatrix * m_viewMatrix;
    ++m_versionTick;
}

void MatrixState::setModelMatrix(const Mat4d& modelMatrix) {
    m_modelMatrix = Mat4f(modelMatrix);
    m_isModelMatrixSet = true;
    ++m_versionTick;
}

// Clearing an unset matrix changes nothing, so the tick stays put.
void MatrixState::clearModelMatrix() {
    if (!m_isModelMatrixSet) return;
    m_isModelMatrixSet = false;
    ++m_versionTick;
}

Mat4f MatrixState::viewMatrixInverse() const {
    return inverted(m_viewMatrix);
}

const Mat4f& MatrixState::modelMatrix() const {
    return m_isModelMatrixSet ? m_modelMatrix : Mat4f::IDENTITY;
}

Mat4f MatrixState::modelMatrixInverse() const {
    return m_isModelMatrixSet ? inverted(m_modelMatrix) : Mat4f::IDENTITY;
}

Mat4f MatrixState::modelMatrixInverseTranspose() const {
    if (!m_isModelMatrixSet) return Mat4f::IDENTITY;
    Mat4f m = inverted(m_modelMatrix);
    m.transpose();
    return m;
}

Mat4f MatrixState::modelViewMatrix() const {
    return m_isModelMatrixSet ? m_viewMatrix * m_modelMatrix : m_viewMatrix;
}

Mat4f MatrixState::modelViewMatrixInverse() const {
    return inverted(modelViewMatrix());
}

Mat4f MatrixState::modelViewProjectionMatrix() const {
    return m_isModelMatrixSet ? m_viewProjectionMatrix * m_modelMatrix : m_viewProjectionMatrix;
}

Mat4f MatrixState::modelViewProjectionMatrixInverse() const {
    return inverted(modelViewProjectionMatrix());
}

Mat3f MatrixState::normalMatrix() const {
    // The 3x3 part drops translation, which must not move normals. The inverse transpose keeps
    // them perpendicular under uneven scale: scale (2, 1, 1) gives (0.5, 1, 1).
    const Mat3f upperLeft(modelViewMatrix());
    Mat3d m(upperLeft);
    // A singular matrix stays as it is and is only transposed.
    m.invert();
    m.transpose();
    return Mat3f(m);
}

} // namespace wvk
