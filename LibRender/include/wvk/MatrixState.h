#pragma once

#include <cstdint>

#include "wvk/Matrix3.h"
#include "wvk/Matrix4.h"
#include "wvk/Vector2.h"

namespace wvk {

class Camera;

// The single-precision matrices and viewport values of one render pass, as
// the fixed uniforms of a shader program take them (column-major, so they
// go to OpenGL untransposed). Projection x view is kept current; every
// other derived matrix is computed on request.
class MatrixState {
public:
    explicit MatrixState(const Camera& camera);
    MatrixState(const Vec2i& viewportPosition, const Vec2ui& viewportSize, const Mat4d& projectionMatrix,
                const Mat4d& viewMatrix);

    // None of the setters changes the pixel height.
    void setViewMatrix(const Mat4d& viewMatrix);
    void setModelMatrix(const Mat4d& modelMatrix);
    void clearModelMatrix();

    const Mat4f& projectionMatrix() const { return m_projectionMatrix; }
    const Mat4f& viewMatrix() const { return m_viewMatrix; }
    Mat4f viewMatrixInverse() const;
    // The identity while no model matrix is set.
    const Mat4f& modelMatrix() const;
    Mat4f modelMatrixInverse() const;
    Mat4f modelMatrixInverseTranspose() const;
    Mat4f modelViewMatrix() const;
    Mat4f modelViewMatrixInverse() const;
    Mat4f modelViewProjectionMatrix() const;
    Mat4f modelViewProjectionMatrixInverse() const;
    // Transpose of the inverse of the model-view's upper-left 3x3; a
    // singular one is only transposed.
    Mat3f normalMatrix() const;

    Vec2i viewportPosition() const { return m_viewportPosition; }
    Vec2ui viewportSize() const { return m_viewportSize; }
    // World height of one pixel at distance 1 in front of the eye.
    float pixelHeightAtUnitDistance() const { return m_pixelHeightAtUnitDistance; }
    // Changes exactly when the view matrix changes or a model matrix is set or cleared.
    uint32_t versionTick() const { return m_versionTick; }

private:
    void computePixelHeightAtUnitDistance();

    Mat4f m_projectionMatrix;
    Mat4f m_viewMatrix;
    Mat4f m_modelMatrix;
    bool m_isModelMatrixSet;
    Mat4f m_viewProjectionMatrix;
    Vec2i m_viewportPosition;
    Vec2ui m_viewportSize;
    float m_pixelHeightAtUnitDistance;
    uint32_t m_versionTick;
};

} // namespace wvk
