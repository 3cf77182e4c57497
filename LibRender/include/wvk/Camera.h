#pragma once

#include "wvk/Array.h"
#include "wvk/BoundingBox.h"
#include "wvk/Frustum.h"
#include "wvk/Matrix4.h"
#include "wvk/Object.h"
#include "wvk/Partitioner.h"
#include "wvk/Plane.h"
#include "wvk/Ray.h"
#include "wvk/Vector2.h"
#include "wvk/Vector3.h"
#include "wvk/Viewport.h"

#include <vector>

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
    static Mat4d createPerspectiveMatrix(double fieldOfViewYRad, double aspectRatio, double nearPlane, double farPlane);
    static Mat4d createOrthoMatrix(double left, double right, double bottom, double top, double nearPlane,
                                   double farPlane);
    // Eye to world for a camera at eye looking at vrp.
    static Mat4d createCameraFrameMatrix(const Vec3d& eye, const Vec3d& vrp, const Vec3d& up);

    // View fitting. dir is the viewing direction into the scene, up the
    // wanted up vector (neither normalised); a coverage factor below 1
    // leaves a margin around the box. An empty box changes nothing.
    void fitView(const BoundingBox& boundingBox, const Vec3d& dir, const Vec3d& up, double coverageFactor);
    static Vec3d computeFitViewEyePosition(const BoundingBox& boundingBox, const Vec3d& dir, const Vec3d& up,
                                           double coverageFactor, double fieldOfViewYDeg, double aspectRatio);
    // Replaces the projection by an orthographic one that frames the box.
    void fitViewOrtho(const BoundingBox& boundingBox, double eyeDistance, const Vec3d& dir, const Vec3d& up,
                      double coverageFactor);
    // Near and far planes tight around the box, near at least the given minimum.
    void setClipPlanesFromBoundingBox(const BoundingBox& boundingBox, double minNearPlaneDistance);
    // Turns the scene about the axis through the point (right-handed); a
    // zero axis changes nothing.
    void rotate(const Vec3d& axis, const Vec3d& rotationPoint, double angleRadians);
    // Axis 0 right, 1 up, 2 backward; other indices change nothing.
    void rotateAroundCameraAxis(int axisIndex, const Vec3d& rotationPoint, double angleRadians);

    // Window coordinates: pixels of the render target, origin bottom left,
    // depth 0 at the near plane and 1 at the far plane.
    bool project(const Vec3d& point, Vec3d* windowCoord) const;
    // False for a singular projection x view, an empty viewport or a point at infinity.
    bool unproject(const Vec3d& windowCoord, Vec3d* out) const;
    // From the near to the far plane, with a pick size of 5 pixels for
    // points and lines; null when the window point cannot be unprojected.
    ref<Ray> rayFromWindowCoordinates(int x, int y) const;
    // The plane through the viewing rays of the two window points.
    ref<Plane> planeFromLineWindowCoordinates(const Vec2i& p1, const Vec2i& p2) const;

    // In square pixels; infinite when no corner projects.
    double computeProjectedBoundingBoxArea(const BoundingBox& boundingBox) const;
    double computeProjectedSphereArea(const Vec3d& center, double radius) const;
    // Distance from the eye at which an object of that size spans that many pixels.
    double distanceForPixelExtent(double objectExtentWorld, double objectExtentPixels) const;
    bool isBoundingBoxBelowPixelExtent(const BoundingBox& boundingBox, double objectExtentPixels) const;

    // Selection volume under a window rectangle: left, right, top, bottom,
    // near and far planes, all mandatory with the given mask and normals
    // pointing inwards.
    ref<Partitioner> computeRegionPartitioner(int x, int y, unsigned int width, unsigned int height,
                                              unsigned int positionMask) const;
    // One prism per triangle of the window polygon and, when asked, one
    // volume per polygon edge for what the edge's sweep touches.
    bool computePolygonPartitioners(const ValueArray<Vec2d>* windowPolygon,
                                    std::vector<ref<Partitioner>>* trianglePartitioners,
                                    std::vector<ref<Partitioner>>* edgePartitioners) const;

    // Loads projection and view into the fixed-function matrix stacks; does
    // nothing on a context without them.
    void applyOpenGL(OpenGLContext* oglContext) const;

private:
    void setOrtho(double left, double right, double bottom, double top, double nearPlane, double farPlane,
                  double frontPlaneFrustumHeight);
    void updateCachedValues();
    // unproject with the inverse of projection x view already at hand.
    bool unprojectWith(const Mat4d& inverse, const Vec3d& windowCoord, Vec3d* out) const;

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
