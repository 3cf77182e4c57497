#pragma once

#include "wvk/Frustum.h"
#include "wvk/Matrix4.h"
#include "wvk/Object.h"
#include "wvk/Vector2.h"
#include "wvk/Vector3.h"
#include "wvk/Viewport.h"

namespace wvk {

class OpenGLContext;

// View transformation, projection and viewport of one view. Every setter
// (but setProjectionMatrix) refreshes the derived values: projection x view,
// the camera frame, the view frustum and the world height of a pixel at the
// near plane. Matrices are column-major, as OpenGL takes them.
class Camera : public Object {
public:
    enum ProjectionType { PERSPECTIVE = 0, ORTHO = 1, CUSTOM = 2 };

    // Identity view, empty viewport, perspective of 40 degrees, near 0.05, far 10000.
    Camera();
    ~Camera() override;

    Viewport* viewport() { return m_viewport.p(); }
    const Viewport* viewport() const { return m_viewport.p(); }
    double aspectRatio() const;
    // Perspective and orthographic projections are rebuilt for the new
    // aspect ratio; a custom one is kept as it is.
    void setViewport(int x, int y, unsigned int width, unsigned int height);

    void setViewMatrix(const Mat4d& viewMatrix);
    // On an eye equal to the reference point or an up along the viewing
    // direction the view matrix becomes zero and an error is logged.
    void setFromLookAt(const Vec3d& eye, const Vec3d& vrp, const Vec3d& up);
    const Mat4d& viewMatrix() const { return m_viewMatrix; }
    // Eye to world: right, up and backward axes, then the eye position.
    const Mat4d& invertedViewMatrix() const { return m_invertedViewMatrix; }
    const Vec3d position() const;
    const Vec3d direction() const;
    const Vec3d up() const;
    const Vec3d right() const;
    // Writes eye, a point one unit ahead and up; null outputs are skipped.
    void toLookAt(Vec3d* eye, Vec3d* vrp, Vec3d* up) const;

    void setProjectionAsPerspective(double fieldOfViewYDeg, double nearPlane, double farPlane);
    // Centred box of the given height; the width follows the aspect ratio.
    void setProjectionAsOrtho(double height, double nearPlane, double farPlane);
    void setProjectionAsOrtho(const Vec2d& min, const Vec2d& max, double nearPlane, double farPlane);
    // [0, 1] x [0, 1], near -1, far 1.
    void setProjectionAsUnitOrtho();
    // One unit per pixel of the viewport, near -1, far 1.
    void setProjectionAsPixelExact2D();
    // Leaves the derived values as they were until the next view,
    // projection or viewport change.
    void setProjectionMatrix(const Mat4d& projectionMatrix);

    const Mat4d& projectionMatrix() const { return m_projectionMatrix; }
    // Projection x view.
    const Mat4d& projectionMultViewMatrix() const { return m_projectionMultViewMatrix; }
    ProjectionType projectionType() const { return m_projectionType; }
    double fieldOfViewYDeg() const { return m_fieldOfViewYDeg; }
    double nearPlane() const { return m_nearPlane; }
    double farPlane() const { return m_farPlane; }
    double frontPlaneFrustumHeight() const { return m_frontPlaneFrustumHeight; }
    double frontPlanePixelHeight() const { return m_frontPlanePixelHeight; }

    Frustum frustum() const { return m_viewFrustum; }

    // Planes of the volume the matrix maps into the clip cube, normals
    // inwards; empty (and an error logged) when a plane degenerates.
    static Frustum computeViewFrustum(const Mat4d& projectionMultViewMatrix);
    static Mat4d createFrustumMatrix(double left, double right, double bottom, double top, double nearPlane,
                                     double farPlane);
    static Mat4d createPerspectiveMatrix(double fieldOfViewYRad, double aspectRatio, double nearPlane,
                                         double farPlane);
    static Mat4d createOrthoMatrix(double left, double right, double bottom, double top, double nearPlane,
                                   double farPlane);
    // Eye to world for a camera at eye looking at vrp.
    static Mat4d createCameraFrameMatrix(const Vec3d& eye, const Vec3d& vrp, const Vec3d& up);

    // Loads projection and view into the fixed-function matrix stacks; does
    // nothing on a context without them.
    void applyOpenGL(OpenGLContext* oglContext) const;

private:
    void setOrtho(double left, double right, double bottom, double top, double nearPlane, double farPlane,
                  double frontPlaneFrustumHeight);
    void updateCachedValues();

    Mat4d m_viewMatrix;
    Mat4d m_invertedViewMatrix;
    Mat4d m_projectionMatrix;
    Mat4d m_projectionMultViewMatrix;
    ProjectionType m_projectionType;
    double m_fieldOfViewYDeg;
    double m_frontPlaneFrustumHeight;
    double m_nearPlane;
    double m_farPlane;
    ref<Viewport> m_viewport;
    double m_frontPlanePixelHeight;
    Frustum m_viewFrustum;
};

} // namespace wvk
