/*
 * Decides whether a point, box or triangle lies where a plane's mask allows. Each test derives a
 * position from the sign of the plane value and looks up its bit in m_positionMask: ON_PLANE,
 * POSITIVE_SIDE or NEGATIVE_SIDE. An empty mask accepts nothing and trips the assertions.
 */
#include "wvk/PartitionPlane.h"

#include "wvk/Assert.h"

#include <cmath>

namespace wvk {

namespace {

const double kTolerance = 1e-10;

} // namespace

PartitionPlane::PartitionPlane() : m_plane(0.0, 0.0, 1.0, 0.0), m_positionMask(0), m_isMandatory(false) {}

PartitionPlane::PartitionPlane(const Plane& plane, unsigned int positionMask, bool isMandatory)
    : m_plane(plane), m_positionMask(positionMask), m_isMandatory(isMandatory) {}

void PartitionPlane::transform(const Mat4d& matrix) {
    m_plane.transform(matrix);
}

bool PartitionPlane::acceptsPoint(const Vec3d& point) const {
    const double v = m_plane.distanceSquared(point);
    // Only the sign and the nearness to zero matter; 1e-11 and -1e-11 both count as on the plane.
    if (std::abs(v) < kTolerance) return (m_positionMask & ON_PLANE) != 0;
    if (v > 0.0) return (m_positionMask & POSITIVE_SIDE) != 0;
    return (m_positionMask & NEGATIVE_SIDE) != 0;
}

bool PartitionPlane::isPointAccepted(const Vec3d& point) const {
    WVK_ASSERT(m_positionMask != 0);
    return acceptsPoint(point);
}

bool PartitionPlane::isBoundingBoxAccepted(const BoundingBox& box) const {
    WVK_ASSERT(m_positionMask != 0);

    // The corner lowest against the normal and the one highest along it
    // bound the plane values of the whole box.
    const Vec3d n = m_plane.normal();
    const Vec3d& lo = box.minimum();
    const Vec3d& hi = box.maximum();
    Vec3d nearest;
    Vec3d farthest;
    for (int i = 0; i < 3; ++i) {
        // For normal (0,0,1) and a box from z -1 to z 2, nearest gets z -1 and farthest z 2. The
        // plane values then differ in sign, so the box counts as ON_PLANE.
        nearest[i] = n[i] > 0.0 ? lo[i] : hi[i];
        farthest[i] = n[i] > 0.0 ? hi[i] : lo[i];
    }
    const double dmin = m_plane.distanceSquared(nearest);
    const double dmax = m_plane.distanceSquared(farthest);

    unsigned int position;
    if (std::abs(dmin) < kTolerance || std::abs(dmax) < kTolerance || (dmin < 0.0 && dmax > 0.0)) {
        position = ON_PLANE;
    } else if (dmin > 0.0) {
        position = POSITIVE_SIDE;
    } else if (dmax < 0.0) {
        position = NEGATIVE_SIDE;
    } else {
        // Only a NaN plane value can leave all the cases above unmatched.
        WVK_FAIL_MSG("Should not get here!");
        return false;
    }
    return (m_positionMask & position) != 0;
}

bool PartitionPlane::isTriangleAccepted(const Vec3d& p0, const Vec3d& p1, const Vec3d& p2) const {
    WVK_ASSERT(m_positionMask != 0);
    // With ON_PLANE allowed one accepted corner is enough. Without it all three are needed, so a
    // single corner on the plane rejects the triangle.
    if (m_positionMask & ON_PLANE) {
        return acceptsPoint(p0) || acceptsPoint(p1) || acceptsPoint(p2);
    }
    return acceptsPoint(p0) && acceptsPoint(p1) && acceptsPoint(p2);
}

} // namespace wvk
