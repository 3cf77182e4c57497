#pragma once

#include "wvk/BoundingBox.h"
#include "wvk/Matrix4.h"
#include "wvk/Object.h"
#include "wvk/PartitionPlane.h"
#include "wvk/Vector3.h"

#include <cstddef>
#include <vector>

namespace wvk {

// Decides whether geometry lies in a region bounded by planes. The planes are
// visited in order: a mandatory plane that rejects makes the whole test
// reject, and the test accepts as soon as the required number of planes has
// accepted (the minimum accept count, or all planes when it is 0). Later
// planes are then not consulted, mandatory or not. Without planes nothing is
// accepted.
class Partitioner : public Object {
public:
    Partitioner();
    Partitioner(const Partitioner& other);
    // Replaces the planes and the minimum accept count with the other's.
    Partitioner& operator=(const Partitioner& other);
    ~Partitioner() override;

    void addPlane(const PartitionPlane& plane);
    void removePlane(size_t index);
    void removeAllPlanes();
    size_t planeCount() const { return m_partitionPlanes.size(); }
    const PartitionPlane& plane(size_t index) const { return m_partitionPlanes[index]; }
    PartitionPlane& plane(size_t index) { return m_partitionPlanes[index]; }

    void setMinimumAcceptCount(size_t count) { m_minimumAcceptCount = count; }
    size_t minimumAcceptCount() const { return m_minimumAcceptCount; }

    void transform(const Mat4d& matrix);

    bool isPointAccepted(const Vec3d& point) const;
    bool isBoundingBoxAccepted(const BoundingBox& box) const;
    // When a visited plane wants ON_PLANE, touching every plane is not enough:
    // one of the triangle's edges must also pass the segment test.
    bool isTriangleAccepted(const Vec3d& p0, const Vec3d& p1, const Vec3d& p2) const;

    // The part of the segment inside the region, as two points: an accepted
    // end point and a crossing, or two crossings in plane order. A single
    // crossing comes with Vec3d::UNDEFINED as its end. Either output may be
    // null.
    bool isLineAccepted(const Vec3d& p0, const Vec3d& p1, Vec3d* acceptedStart, Vec3d* acceptedEnd) const;

private:
    size_t requiredCount() const;
    template <typename Test>
    bool walk(Test test, bool* visitedOnPlane) const;
    bool isCrossingAccepted(size_t crossedPlane, const Vec3d& crossing) const;

    std::vector<PartitionPlane> m_partitionPlanes;
    size_t m_minimumAcceptCount;
};

} // namespace wvk
