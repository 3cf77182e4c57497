#pragma once

#include "wvk/BoundingBox.h"
#include "wvk/Matrix4.h"
#include "wvk/Plane.h"
#include "wvk/Vector3.h"

namespace wvk {

// One bounding plane of a partitioner: the plane, which positions relative to
// it are wanted, and whether its verdict alone can reject.
// Plane values are taken as stored (not divided by the normal's length) and
// compared against a tolerance of 1e-10.
class PartitionPlane {
public:
    enum PositionBits {
        POSITIVE_SIDE = 1,
        ON_PLANE = 2, // within the tolerance, or a box touching or straddling the plane
        NEGATIVE_SIDE = 4
    };

    // The plane z = 0, no position wanted, not mandatory.
    PartitionPlane();
    PartitionPlane(const Plane& plane, unsigned int positionMask, bool isMandatory);

    const Plane& plane() const { return m_plane; }
    Plane& plane() { return m_plane; }
    void setPlane(const Plane& plane) { m_plane = plane; }
    unsigned int positionMask() const { return m_positionMask; }
    void setPositionMask(unsigned int positionMask) { m_positionMask = positionMask; }
    bool isMandatory() const { return m_isMandatory; }
    void setMandatory(bool isMandatory) { m_isMandatory = isMandatory; }

    void transform(const Mat4d& matrix);

    bool isPointAccepted(const Vec3d& point) const;
    bool isBoundingBoxAccepted(const BoundingBox& box) const;
    // With ON_PLANE wanted one accepted corner suffices, otherwise all three
    // corners must be accepted.
    bool isTriangleAccepted(const Vec3d& p0, const Vec3d& p1, const Vec3d& p2) const;

private:
    // The point test without the mask check.
    bool acceptsPoint(const Vec3d& point) const;

    Plane m_plane;
    unsigned int m_positionMask;
    bool m_isMandatory;
};

} // namespace wvk
