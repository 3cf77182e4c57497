#pragma once

#include "qen/CoreExport.h"

namespace qen {

class Mat4d;

// Three-component vector of float values (x, y, z); a plain value, so large
// std::vectors of it (node coordinates) stay contiguous.
class QEN_CORE_EXPORT Vec3f {
public:
    constexpr Vec3f() : m_vec{0, 0, 0} {}
    constexpr Vec3f(float x, float y, float z) : m_vec{x, y, z} {}

    bool operator==(const Vec3f& other) const;
    bool operator!=(const Vec3f& other) const;

    const Vec3f operator+(const Vec3f& other) const;
    const Vec3f operator-(const Vec3f& other) const;
    const Vec3f operator*(float scalar) const;
    const Vec3f operator/(float scalar) const;
    Vec3f& operator+=(const Vec3f& other);
    Vec3f& operator-=(const Vec3f& other);
    Vec3f& operator*=(float scalar);
    Vec3f& operator/=(float scalar);

    // Dot product.
    float operator*(const Vec3f& other) const;
    static float dot(const Vec3f& a, const Vec3f& b);
    // Cross product.
    const Vec3f operator^(const Vec3f& other) const;
    static const Vec3f cross(const Vec3f& a, const Vec3f& b);

    const float& x() const { return m_vec[0]; }
    const float& y() const { return m_vec[1]; }
    const float& z() const { return m_vec[2]; }
    float& x() { return m_vec[0]; }
    float& y() { return m_vec[1]; }
    float& z() { return m_vec[2]; }
    void set(float x, float y, float z) {
        m_vec[0] = x;
        m_vec[1] = y;
        m_vec[2] = z;
    }

    float length() const;
    // A zero or not-a-number length zeroes the vector and returns false.
    bool normalize();

    // In place, p' = M * p (points are column vectors); row 3 is ignored.
    void transformPoint(const Mat4d& m);
    // As transformPoint without the translation.
    void transformVector(const Mat4d& m);

    // Angle to the other vector in radians; 0 when either is zero.
    float angle(const Vec3f& other);

private:
    float m_vec[3];
};

} // namespace qen
