/*
 * Keeps a set of planes keyed by side and tests points and boxes against them. The planes' normals
 * must point inward, since a negative signed distance to any one plane means outside. Both tests
 * expect six planes to have been set beforehand.
 */
#include "wvk/Frustum.h"

#include "wvk/Assert.h"

namespace wvk {

Frustum::Frustum() {}

Frustum::Frustum(const Frustum& other) : Object(), m_planes(other.m_planes) {}

Frustum& Frustum::operator=(const Frustum& other) {
    if (this != &other) m_planes = other.m_planes;
    return *this;
}

Frustum::~Frustum() = default;

// Setting a side again replaces its earlier plane.
void Frustum::setPlane(Side side, const Plane& plane) {
    const int key = static_cast<int>(side);
    WVK_ASSERT_TEXT(key >= 0 && key < COUNT, "side < COUNT");
    WVK_ASSERT(plane.isValid());
    m_planes[key] = plane;
}

Plane Frustum::plane(Side side) const {
    const auto it = m_planes.find(static_cast<int>(side));
    // A side that was not set yields a default-constructed Plane, and the lookup adds no entry.
    return it != m_planes.end() ? it->second : Plane();
}

void Frustum::transform(const Mat4d& matrix) {
    for (auto& entry : m_planes) entry.second.transform(matrix);
}

bool Frustum::isOutside(const Vec3d& point) const {
    WVK_ASSERT(m_planes.size() == 6);
    for (const auto& entry : m_planes) {
        // Only the sign matters here; a point exactly on a plane counts as inside.
        if (entry.second.distanceSquared(point) < 0.0) return true;
    }
    return false;
}

// The test is conservative: a box beyond an edge of the frustum, yet not wholly behind any single
// plane, still gives false.
bool Frustum::isOutside(const BoundingBox& box) const {
    WVK_ASSERT(m_planes.size() == 6);
    const Vec3d& lo = box.minimum();
    const Vec3d& hi = box.maximum();
    for (const auto& entry : m_planes) {
        const Plane& p = entry.second;
        // The corner farthest along the normal: if even that one is on the
        // negative side, the whole box is.
        const Vec3d corner(p.A() > 0.0 ? hi.x() : lo.x(), p.B() > 0.0 ? hi.y() : lo.y(), p.C() > 0.0 ? hi.z() : lo.z());
        if (p.distanceSquared(corner) < 0.0) return true;
    }
    return false;
}

bool Frustum::operator==(const Frustum& other) const {
    if (m_planes.size() != other.m_planes.size()) return false;
    auto a = m_planes.begin();
    auto b = other.m_planes.begin();
    for (; a != m_planes.end(); ++a, ++b) {
        if (a->first != b->first || a->second != b->second) return false;
    }
    return true;
}

} // namespace wvk
