/*
 * Implements the public plane by forwarding to a wvk::Plane it owns, converting vectors on the way
 * in and out. The static create functions go through the setters, and transform() rebuilds the
 * plane from its normal and one of its points. The ray tests are computed here rather than
 * forwarded, and the one that yields a point builds on the one that yields a distance.
 */
#include "qen/Plane.h"

#include "qen/Convert.h"
#include "qen/Mat4d.h"
#include "qen/Ray.h"
#include "wvk/Assert.h"
#include "wvk/Plane.h"
#include "wvk/Ray.h"

#include <cfloat>
#include <cmath>

namespace qen {

Plane::Plane() : m_plane(new wvk::Plane) {}

Plane::Plane(double A, double B, double C, double D) : m_plane(new wvk::Plane(A, B, C, D)) {}

Plane::Plane(const Plane& other) : m_plane(new wvk::Plane(*other.m_plane)) {}

Plane& Plane::operator=(const Plane& other) {
    *m_plane = *other.m_plane;
    return *this;
}

Plane::~Plane() {
    delete m_plane;
}

void Plane::set(double A, double B, double C, double D) {
    if (A == 0.0 && B == 0.0 && C == 0.0) {
        // An invalid plane keeps no offset.
        *m_plane = wvk::Plane();
    } else {
        m_plane->set(A, B, C, D);
    }
}

Plane Plane::createFromPointAndNormal(const Vec3d& point, const Vec3d& normal) {
    Plane plane;
    plane.setFromPointAndNormal(point, normal);
    return plane;
}

Plane Plane::createFromPoints(const Vec3d& p1, const Vec3d& p2, const Vec3d& p3) {
    Plane plane;
    plane.setFromPoints(p1, p2, p3);
    return plane;
}

double Plane::A() const {
    return m_plane->A();
}
double Plane::B() const {
    return m_plane->B();
}
double Plane::C() const {
    return m_plane->C();
}
double Plane::D() const {
    return m_plane->D();
}

bool Plane::operator==(const Plane& other) const {
    return *m_plane == *other.m_plane;
}

bool Plane::operator!=(const Plane& other) const {
    return *m_plane != *other.m_plane;
}

bool Plane::isValid() const {
    return m_plane->isValid();
}

double Plane::distance(const Vec3d& point) const {
    return m_plane->distance(Convert::toWvkVec3d(point));
}

double Plane::distanceSquared(const Vec3d& point) const {
    return m_plane->distanceSquared(Convert::toWvkVec3d(point));
}

Vec3d Plane::normal() const {
    return Convert::toVec3d(m_plane->normal());
}

Vec3d Plane::pointInPlane() const {
    return Convert::toVec3d(m_plane->pointInPlane());
}

bool Plane::setFromPointAndNormal(const Vec3d& point, const Vec3d& normal) {
    return m_plane->setFromPointAndNormal(Convert::toWvkVec3d(point), Convert::toWvkVec3d(normal));
}

bool Plane::setFromPoints(const Vec3d& p1, const Vec3d& p2, const Vec3d& p3) {
    return m_plane->setFromPoints(Convert::toWvkVec3d(p1), Convert::toWvkVec3d(p2), Convert::toWvkVec3d(p3));
}

// The output is written on failure as well, so the caller's earlier vector does not survive. With
// a null output nothing is computed and the result is false.
bool Plane::projectVector(const Vec3d& vector, Vec3d* projectedVector) const {
    WVK_ASSERT(projectedVector);
    if (!projectedVector) return false;
    // Zero unless the projection succeeds.
    wvk::Vec3d projected;
    const bool ok = m_plane->projectVector(Convert::toWvkVec3d(vector), &projected);
    *projectedVector = Convert::toVec3d(projected);
    return ok;
}

Vec3d Plane::projectPoint(const Vec3d& point) const {
    return Convert::toVec3d(m_plane->projectPoint(Convert::toWvkVec3d(point)));
}

bool Plane::rayIntersect(const Ray& ray, double* distance) const {
    const wvk::Ray& r = *ray.internal_wvkRay();
    const wvk::Vec3d n = m_plane->normal();
    // Solves n * (origin + t * direction) = n * p0 for t. For normal (0, 0, 1), p0 (0, 0, 5),
    // origin (0, 0, 1) and direction (0, 0, 1), d is 1 and t is (5 - 1) / 1 = 4.
    const double d = n * r.direction();
    // A ray parallel to the plane, or a zero normal, would lead to a division by about zero;
    // distance is then left untouched.
    if (std::fabs(d) < 1e-60) return false;
    const wvk::Vec3d p0 = m_plane->pointInPlane();
    // A plane behind the origin counts as a hit with a negative distance: origin (0, 0, 8) in the
    // case above gives (5 - 8) / 1 = -3.
    if (distance) *distance = (n * p0 - n * r.origin()) / d;
    return true;
}

bool Plane::rayIntersect(const Ray& ray, Vec3d* intersectionPoint) const {
    // Stays DBL_MAX on a miss, so the point written below is then far off along the ray and no
    // intersection; go by the return value.
    double t = DBL_MAX;
    const bool hit = rayIntersect(ray, &t);
    if (intersectionPoint) {
        const wvk::Ray& r = *ray.internal_wvkRay();
        *intersectionPoint = Convert::toVec3d(r.origin() + r.direction() * t);
    }
    return hit;
}

bool Plane::transform(const Mat4d& matrix) {
    Vec3d n = normal();
    // Normal and point are both read before the plane is overwritten; the offset is then derived
    // anew from the moved point.
    Vec3d p = pointInPlane();
    n.transformVector(matrix);
    p.transformPoint(matrix);
    return setFromPointAndNormal(p, n);
}

} // namespace qen
