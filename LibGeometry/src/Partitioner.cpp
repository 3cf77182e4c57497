/*
 * Combines several partition planes into one verdict on points, boxes, triangles and lines. The
 * point, box and triangle tests go through walk, which counts accepting planes up to requiredCount
 * and gives up when a mandatory plane rejects. Lines are judged by their end points first and then
 * by their crossings with the planes, each crossing being put to the other planes by
 * isCrossingAccepted. Triangles fall back on the line test when a plane that wants ON_PLANE was
 * visited.
 */
#include "wvk/Partitioner.h"

namespace wvk {

Partitioner::Partitioner() : m_minimumAcceptCount(0) {}

Partitioner::Partitioner(const Partitioner& other)
    : Object(), m_partitionPlanes(other.m_partitionPlanes), m_minimumAcceptCount(other.m_minimumAcceptCount) {}

Partitioner& Partitioner::operator=(const Partitioner& other) {
    if (this != &other) {
        m_partitionPlanes = other.m_partitionPlanes;
        m_minimumAcceptCount = other.m_minimumAcceptCount;
    }
    return *this;
}

Partitioner::~Partitioner() {}

void Partitioner::addPlane(const PartitionPlane& plane) {
    m_partitionPlanes.push_back(plane);
}

// index must be below the number of planes; it is not checked, and erasing at the end is
// undefined.
void Partitioner::removePlane(size_t index) {
    m_partitionPlanes.erase(m_partitionPlanes.begin() + static_cast<std::ptrdiff_t>(index));
}

void Partitioner::removeAllPlanes() {
    m_partitionPlanes.clear();
}

void Partitioner::transform(const Mat4d& matrix) {
    for (PartitionPlane& p : m_partitionPlanes) p.transform(matrix);
}

// Zero stands for all planes. A minimum above the number of planes cannot be met, so everything is
// then rejected.
size_t Partitioner::requiredCount() const {
    return m_minimumAcceptCount != 0 ? m_minimumAcceptCount : m_partitionPlanes.size();
}

// Visits the planes in order until a mandatory plane rejects or enough
// planes have accepted. Reports whether a visited plane wants ON_PLANE.
template <typename Test>
bool Partitioner::walk(Test test, bool* visitedOnPlane) const {
    if (visitedOnPlane) *visitedOnPlane = false;
    const size_t required = requiredCount();
    size_t accepted = 0;
    for (const PartitionPlane& p : m_partitionPlanes) {
        if (visitedOnPlane && (p.positionMask() & PartitionPlane::ON_PLANE)) *visitedOnPlane = true;
        if (test(p)) {
            ++accepted;
            // Later planes are not asked, mandatory or not, so the order of the addPlane calls
            // matters.
            if (accepted >= required) return true;
        } else if (p.isMandatory()) {
            return false;
        }
    }
    // Also the answer when there are no planes at all.
    return false;
}

bool Partitioner::isPointAccepted(const Vec3d& point) const {
    return walk([&](const PartitionPlane& p) { return p.isPointAccepted(point); }, nullptr);
}

bool Partitioner::isBoundingBoxAccepted(const BoundingBox& box) const {
    return walk([&](const PartitionPlane& p) { return p.isBoundingBoxAccepted(box); }, nullptr);
}

bool Partitioner::isTriangleAccepted(const Vec3d& p0, const Vec3d& p1, const Vec3d& p2) const {
    bool visitedOnPlane = false;
    if (!walk([&](const PartitionPlane& p) { return p.isTriangleAccepted(p0, p1, p2); }, &visitedOnPlane)) {
        return false;
    }
    // A plane with ON_PLANE passes a triangle on a single corner, so the edges are tested too; one
    // accepted edge is enough.
    if (!visitedOnPlane) return true;
    return isLineAccepted(p0, p1, nullptr, nullptr) || isLineAccepted(p1, p2, nullptr, nullptr) ||
           isLineAccepted(p2, p0, nullptr, nullptr);
}

// A crossing lies on its own plane, which therefore accepts it untested;
// every other plane judges it, and all of them are asked.
bool Partitioner::isCrossingAccepted(size_t crossedPlane, const Vec3d& crossing) const {
    size_t accepted = 0;
    for (size_t j = 0; j < m_partitionPlanes.size(); ++j) {
        const PartitionPlane& p = m_partitionPlanes[j];
        if (j == crossedPlane || p.isPointAccepted(crossing)) {
            ++accepted;
        } else if (p.isMandatory()) {
            return false;
        }
    }
    return accepted >= requiredCount();
}

bool Partitioner::isLineAccepted(const Vec3d& p0, const Vec3d& p1, Vec3d* acceptedStart, Vec3d* acceptedEnd) const {
    if (m_partitionPlanes.empty()) return false;

    Vec3d collected[2];
    size_t count = 0;
    if (isPointAccepted(p0)) collected[count++] = p0;
    if (isPointAccepted(p1)) collected[count++] = p1;
    const size_t endPointCount = count;

    if (count < 2) {
        const Vec3d d = p1 - p0;
        for (size_t i = 0; i < m_partitionPlanes.size() && count < 2; ++i) {
            const Plane& plane = m_partitionPlanes[i].plane();
            const double denominator = plane.normal() * d;
            // Parallel to the plane: no crossing.
            if (denominator == 0.0) continue;
            // Fraction of the way from p0 to p1: a plane value of -1 at p0 and a denominator of 4
            // give t = 0.25. The range test below is negated so that NaN is skipped too.
            const double t = -plane.distanceSquared(p0) / denominator;
            if (!(t >= 0.0 && t <= 1.0)) continue;
            const Vec3d q = p0 + d * t;
            if (isCrossingAccepted(i, q)) collected[count++] = q;
        }
    }

    // The points come in the order found: if p1 is the only accepted end point, acceptedStart is
    // p1 and acceptedEnd a crossing.
    if (count == 2) {
        if (acceptedStart) *acceptedStart = collected[0];
        if (acceptedEnd) *acceptedEnd = collected[1];
        return true;
    }
    // A lone crossing is accepted as a single point, with the end marked undefined. A lone end
    // point is not enough: the result is false and the outputs stay untouched.
    if (count == 1 && endPointCount == 0) {
        if (acceptedStart) *acceptedStart = collected[0];
        if (acceptedEnd) *acceptedEnd = Vec3d::UNDEFINED;
        return true;
    }
    return false;
}

} // namespace wvk
