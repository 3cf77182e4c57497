// Camera placement around a model: view fitting, clip planes and rotation.
#include "wvk/Camera.h"

#include "wvk/Assert.h"
#include "wvk/Math.h"

#include <algorithm>
#include <cmath>

namespace wvk {

namespace {

// v without its component along the unit (or zero) vector a.
Vec3d withoutComponent(const Vec3d& v, const Vec3d& a) {
    // For v = (3, 4, 0) and a = (0, 1, 0) the dot product is 4 and (3, 0, 0) remains. A zero a
    // returns v unchanged.
    return v - a * (v * a);
}

} // namespace

// Works out the distance that each of the eight corners needs, takes the largest, and puts the eye
// that far from the center against dir. coverageFactor divides the distance, so it must be
// positive; 0.5 doubles the distance.
Vec3d Camera::computeFitViewEyePosition(const BoundingBox& boundingBox, const Vec3d& dir, const Vec3d& up,
                                        double coverageFactor, double fieldOfViewYDeg, double aspectRatio) {
    const Vec3d m = boundingBox.center();
    const Vec3d u = up.getNormalized();
    const Vec3d r = (dir ^ up).getNormalized();
    const Vec3d b = (-dir).getNormalized();

    const double betaY = Math::toRadians(fieldOfViewYDeg / 2.0);
    // The aspect ratio scales tangents, not angles: a field of view of 90 degrees gives tanY = 1,
    // and an aspect ratio of 2 then gives tanX = 2.
    const double betaX = Math::atan(Math::tan(betaY) * aspectRatio);
    const double tanX = Math::tan(betaX);
    const double tanY = Math::tan(betaY);

    // Each corner needs the eye far enough back to fit in both half angles,
    // counting the corner's own depth towards the eye.
    Vec3d corners[8];
    boundingBox.cornerVertices(corners);
    double d = 0.0;
    for (const Vec3d& corner : corners) {
        const Vec3d v = corner - m;
        const Vec3d vu = withoutComponent(v, u);
        // At eye distance d a corner lying z nearer to the eye sees a half width of (d - z) *
        // tanX, so it fits from d = |x| / tanX + z on. With x = 3, z = 2 and tanX = 1 the eye
        // needs distance 5.
        const double dA = std::abs(vu * r) / tanX + vu * b;
        const Vec3d vr = withoutComponent(v, r);
        const double dB = std::abs(vr * u) / tanY + vr * b;
        d = std::max(d, std::max(dA / coverageFactor, dB / coverageFactor));
    }
    // A box shrunk to a point needs no distance, but the eye must not coincide with the point it
    // looks at.
    if (!(d > 0.0)) d = 1.0;

    return m - dir.getNormalized() * d;
}

void Camera::fitView(const BoundingBox& boundingBox, const Vec3d& dir, const Vec3d& up, double coverageFactor) {
    // An empty box has no center to look at.
    if (!boundingBox.isValid()) return;
    const Vec3d eye = computeFitViewEyePosition(boundingBox, dir, up, coverageFactor, m_fieldOfViewYDeg, aspectRatio());
    setFromLookAt(eye, boundingBox.center(), up);
}

// In a parallel projection the size on screen comes from the frustum height alone; eyeDistance
// only decides where the eye stands relative to the clip planes, which keep their current values.
void Camera::fitViewOrtho(const BoundingBox& boundingBox, double eyeDistance, const Vec3d& dir, const Vec3d& up,
                          double coverageFactor) {
    if (!boundingBox.isValid()) return;

    const Vec3d m = boundingBox.center();
    const Vec3d n = (-dir).getNormalized();
    const Vec3d u = up.getNormalized();
    const Vec3d s = (up ^ dir).getNormalized();

    // Extent of the corners projected onto the plane through the center
    // facing the eye.
    double minS = 1e308, maxS = -1e308;
    double minU = 1e308, maxU = -1e308;
    Vec3d corners[8];
    boundingBox.cornerVertices(corners);
    for (const Vec3d& corner : corners) {
        const Vec3d p = withoutComponent(corner - m, n);
        const double ps = p * s;
        const double pu = p * u;
        minS = std::min(minS, ps);
        maxS = std::max(maxS, ps);
        minU = std::min(minU, pu);
        maxU = std::max(maxU, pu);
    }
    const double w = maxS - minS;
    const double h = maxU - minU;
    const double a = aspectRatio();

    // The height must hold the box's height and, through the aspect ratio, its width. For w = 8, h
    // = 3 and a = 2 the width asks for 4, which wins over 3; a coverage of 0.5 then makes it 8.
    double height = h > w / a ? h : w / a;
    height /= coverageFactor;

    setProjectionAsOrtho(height, m_nearPlane, m_farPlane);
    setFromLookAt(m - dir.getNormalized() * eyeDistance, m, up);
}

void Camera::setClipPlanesFromBoundingBox(const BoundingBox& boundingBox, double minNearPlaneDistance) {
    WVK_ASSERT(minNearPlaneDistance > 0);
    // An empty box would give infinite planes.
    if (!boundingBox.isValid()) return;

    const Vec3d e = position();
    const Vec3d v = direction().getNormalized();
    // Signed distance along the view direction, negative when the center is behind the eye.
    const double t = (boundingBox.center() - e) * v;
    const double radius = boundingBox.radius();

    double nearPlane = t - radius;
    double farPlane = t + radius;
    if (nearPlane == farPlane) {
        nearPlane -= 0.5;
        farPlane += 0.5;
    }
    // A box around or behind the eye would put the near plane at or behind it. With t = -5, radius
    // 2 and a minimum of 0.1, the planes -7 and -3 become 0.1 and 1.1.
    nearPlane = std::max(minNearPlaneDistance, nearPlane);
    if (nearPlane >= farPlane) farPlane = nearPlane + 1.0;

    if (m_projectionType == PERSPECTIVE) {
        setProjectionAsPerspective(m_fieldOfViewYDeg, nearPlane, farPlane);
    } else {
        setProjectionAsOrtho(m_frontPlaneFrustumHeight, nearPlane, farPlane);
    }
}

void Camera::rotate(const Vec3d& axis, const Vec3d& rotationPoint, double angleRadians) {
    // No axis, no rotation (the rotation formula would scale the view).
    if (axis.isZero()) return;
    const Mat4d R = Mat4d::fromRotation(axis, angleRadians);
    // Read from right to left: move the rotation point to the origin, rotate, move back, then
    // apply the old view. The rotation point therefore keeps its place on screen.
    setViewMatrix(m_viewMatrix * Mat4d::fromTranslation(rotationPoint) * R * Mat4d::fromTranslation(-rotationPoint));
}

void Camera::rotateAroundCameraAxis(int axisIndex, const Vec3d& rotationPoint, double angleRadians) {
    const Mat4d& f = m_invertedViewMatrix;
    // The columns of the inverted view matrix are the camera's own axes in world coordinates,
    // which is the space rotate expects.
    const Vec3d y = Vec3d(f(0, 1), f(1, 1), f(2, 1)).getNormalized();
    const Vec3d z = Vec3d(f(0, 2), f(1, 2), f(2, 2)).getNormalized();
    const Vec3d x = y ^ z;
    switch (axisIndex) {
    case 0:
        rotate(x, rotationPoint, angleRadians);
        break;
    case 1:
        rotate(y, rotationPoint, angleRadians);
        break;
    case 2:
        rotate(z, rotationPoint, angleRadians);
        break;
    default:
        break;
    }
}

} // namespace wvk
