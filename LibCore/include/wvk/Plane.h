#pragma once

#include "wvk/Array.h"
#include "wvk/Matrix4.h"
#include "wvk/Object.h"
#include "wvk/Vector3.h"

namespace wvk {

// The plane A*x + B*y + C*z + D = 0. The normal (A, B, C) is not kept at unit
// length: whatever needs a true distance divides by its length. All zero
// tests are exact.
class Plane : public Object {
public:
    enum Side { FRONT = 0, BACK = 1, ON = 2, BOTH = 3 };

    Plane();
    Plane(double A, double B, double C, double D);
    // Stays all zero when the normal is zero.
    Plane(const Vec3d& point, const Vec3d& normal);
    // Stays all zero when the points are collinear.
    Plane(const Vec3d& p1, const Vec3d& p2, const Vec3d& p3);
    Plane(const Plane& other);
    Plane& operator=(const Plane& other);
    ~Plane() override;

    bool operator==(const Plane& other) const;
    bool operator!=(const Plane& other) const { return !(*this == other); }

    double A() const { return m_A; }
    double B() const { return m_B; }
    double C() const { return m_C; }
    double D() const { return m_D; }

    bool isValid() const;
    // Stores the values even when the normal is zero (after reporting it).
    void set(double A, double B, double C, double D);
    bool setFromPointAndNormal(const Vec3d& point, const Vec3d& normal);
    bool setFromPoints(const Vec3d& p1, const Vec3d& p2, const Vec3d& p3);

    const Vec3d normal() const;
    double distanceToOrigin() const;
    // The plane's point nearest the origin.
    const Vec3d pointInPlane() const;
    void flip();

    double distance(const Vec3d& point) const;
    // A*x + B*y + C*z + D, not divided by the normal's length.
    double distanceSquared(const Vec3d& point) const;

    // The in-plane part of the vector; false (output untouched) when it has none.
    bool projectVector(const Vec3d& vector, Vec3d* projectedVector) const;
    const Vec3d projectPoint(const Vec3d& point) const;

    // Applies the matrix itself to the normal (not its inverse transpose), so
    // only rotations, translations and uniform scalings keep the plane exact.
    void transform(const Mat4d& matrix);

    // The line shared with the other plane; false for parallel planes.
    bool intersect(const Plane& other, Vec3d* point, Vec3d* direction = nullptr) const;
    // Both end points count.
    bool intersectLineSegment(const Vec3d& p1, const Vec3d& p2, Vec3d* intersection = nullptr) const;

    Side side(const Vec3d& point) const;
    Side side(const Array<Vec3d>& points) const;

private:
    // |(A, B, C)| with the check that it is not zero.
    double normalLength() const;

    double m_A;
    double m_B;
    double m_C;
    double m_D;
};

} // namespace wvk
