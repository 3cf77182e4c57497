#pragma once

#include "qen/CoreExport.h"
#include "qen/Vec3d.h"

namespace wvk {
class Plane;
}

namespace qen {

class Mat4d;
class Ray;

// The plane A*x + B*y + C*z + D = 0; the normal (A, B, C) is not kept at
// unit length. A plane with a zero normal is invalid.
class QEN_CORE_EXPORT Plane {
public:
    Plane();
    // Kept as given, also with a zero normal.
    Plane(double A, double B, double C, double D);
    Plane(const Plane& other);
    Plane& operator=(const Plane& other);
    ~Plane();

    // A zero normal gives the plane (0, 0, 0, 0).
    void set(double A, double B, double C, double D);
    // (0, 0, 0, 0) for a zero normal.
    static Plane createFromPointAndNormal(const Vec3d& point, const Vec3d& normal);
    // (0, 0, 0, 0) for collinear points.
    static Plane createFromPoints(const Vec3d& p1, const Vec3d& p2, const Vec3d& p3);

    double A() const;
    double B() const;
    double C() const;
    double D() const;

    bool operator==(const Plane& other) const;
    bool operator!=(const Plane& other) const;
    bool isValid() const;

    // Signed distance.
    double distance(const Vec3d& point) const;
    // A*x + B*y + C*z + D, not divided by the normal's length.
    double distanceSquared(const Vec3d& point) const;
    // (A, B, C) as stored.
    Vec3d normal() const;
    // The plane's point nearest the origin.
    Vec3d pointInPlane() const;

    // False, and the plane unchanged, for a zero normal or collinear points.
    bool setFromPointAndNormal(const Vec3d& point, const Vec3d& normal);
    bool setFromPoints(const Vec3d& p1, const Vec3d& p2, const Vec3d& p3);

    // The in-plane part of the vector; false, with the zero vector written,
    // when it has none.
    bool projectVector(const Vec3d& vector, Vec3d* projectedVector) const;
    Vec3d projectPoint(const Vec3d& point) const;

    // The signed distance along the ray's direction to the plane: negative
    // behind the origin. False only when the ray is parallel to the plane.
    bool rayIntersect(const Ray& ray, double* distance) const;
    // As above; the point is written even after a miss, then lying at the
    // largest double along the direction.
    bool rayIntersect(const Ray& ray, Vec3d* intersectionPoint) const;

    // Applies the matrix itself to the normal (not its inverse transpose), so
    // only rotations, translations and uniform scalings keep the plane exact.
    // False, and the plane unchanged, when the normal becomes zero.
    bool transform(const Mat4d& matrix);

private:
    wvk::Plane* m_plane;
};

} // namespace qen
