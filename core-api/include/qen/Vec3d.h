#pragma once

#include "qen/CoreExport.h"

namespace qen {

class Mat4d;

// Three-component vector of double values (x, y, z); a plain value, so large
// std::vectors of it (node coordinates) stay contiguous.
class QEN_CORE_EXPORT Vec3d {
public:
    constexpr Vec3d() : m_vec{0, 0, 0} {}
    constexpr Vec3d(double x, double y, double z) : m_vec{x, y, z} {}

    bool operator==(const Vec3d& other) const;
    bool operator!=(const Vec3d& other) const;

    const Vec3d operator+(const Vec3d& other) const;
    const Vec3d operator-(const Vec3d& other) const;
    const Vec3d operator*(double scalar) const;
    const Vec3d operator/(double scalar) const;
    Vec3d& operator+=(const Vec3d& other);
    Vec3d& operator-=(const Vec3d& other);
    Vec3d& operator*=(double scalar);
    Vec3d& operator/=(double scalar);

    // Dot product.
    double operator*(const Vec3d& other) const;
    static double dot(const Vec3d& a, const Vec3d& b);
    // Cross product.
    const Vec3d operator^(const Vec3d& other) const;
    static const Vec3d cross(const Vec3d& a, const Vec3d& b);

    const double& x() const { return m_vec[0]; }
    const double& y() const { return m_vec[1]; }
    const double& z() const { return m_vec[2]; }
    double& x() { return m_vec[0]; }
    double& y() { return m_vec[1]; }
    double& z() { return m_vec[2]; }
    void set(double x, double y, double z) {
        m_vec[0] = x;
        m_vec[1] = y;
        m_vec[2] = z;
    }

    double length() const;
    double lengthSquared() const;
    // A zero or not-a-number length zeroes the vector and returns false.
    bool normalize();

    // In place, p' = M * p (points are column vectors); row 3 is ignored.
    void transformPoint(const Mat4d& m);
    // As transformPoint without the translation.
    void transformVector(const Mat4d& m);

    // Angle to the other vector in radians; 0 when either is zero.
    double angle(const Vec3d& other);

private:
    double m_vec[3];
};

} // namespace qen
