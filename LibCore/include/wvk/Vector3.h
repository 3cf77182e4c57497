/*
 * Three-component arithmetic for points and directions, in which * between two vectors is the dot
 * product and ^ the cross product. Lengths and distances all come down to lengthSquared, and
 * normalizing passes the length to Math::normalizeComponents. The constants are defined below the
 * class for every scalar type. The matrix transforms are just declared here, so code that calls
 * them must also include Matrix4.h.
 */
#pragma once

#include <cmath>
#include <limits>

#include "wvk/Math.h"

namespace wvk {

// A declaration is enough because this header names the matrix type just in reference parameters,
// so it need not include the matrix header.
template <typename S>
class Matrix4;

// Three-component value vector (x, y, z contiguous). Points and directions
// are column vectors: see Matrix4 for the transforms.
template <typename S>
class Vector3 {
public:
    constexpr Vector3() : m_v{S(0), S(0), S(0)} {}
    constexpr Vector3(S x, S y, S z) : m_v{x, y, z} {}
    template <typename T>
    constexpr explicit Vector3(const Vector3<T>& other) : m_v{S(other.x()), S(other.y()), S(other.z())} {}

    // Constant-initialised, so usable from any static initialiser.
    static const Vector3 ZERO;
    static const Vector3 X_AXIS;
    static const Vector3 Y_AXIS;
    static const Vector3 Z_AXIS;
    // Can be recognised with ==, which a not-a-number marker could not, since that never equals
    // itself. Do not calculate with it: squaring a component already overflows, so its length is
    // infinite for float and double.
    static const Vector3 UNDEFINED; // every component the largest finite value

    const S& x() const { return m_v[0]; }
    const S& y() const { return m_v[1]; }
    const S& z() const { return m_v[2]; }
    S& x() { return m_v[0]; }
    S& y() { return m_v[1]; }
    S& z() { return m_v[2]; }
    // The index is not checked and must be 0, 1 or 2.
    const S& operator[](int i) const { return m_v[i]; }
    S& operator[](int i) { return m_v[i]; }
    const S* ptr() const { return m_v; }
    S* ptr() { return m_v; }

    void set(S x, S y, S z) {
        m_v[0] = x;
        m_v[1] = y;
        m_v[2] = z;
    }
    void setZero() { set(S(0), S(0), S(0)); }
    bool isZero() const { return m_v[0] == S(0) && m_v[1] == S(0) && m_v[2] == S(0); }

    bool operator==(const Vector3& o) const { return m_v[0] == o.m_v[0] && m_v[1] == o.m_v[1] && m_v[2] == o.m_v[2]; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    const Vector3 operator+(const Vector3& o) const {
        return Vector3(m_v[0] + o.m_v[0], m_v[1] + o.m_v[1], m_v[2] + o.m_v[2]);
    }
    const Vector3 operator-(const Vector3& o) const {
        return Vector3(m_v[0] - o.m_v[0], m_v[1] - o.m_v[1], m_v[2] - o.m_v[2]);
    }
    const Vector3 operator-() const { return Vector3(-m_v[0], -m_v[1], -m_v[2]); }
    const Vector3 operator*(S s) const { return Vector3(m_v[0] * s, m_v[1] * s, m_v[2] * s); }
    const Vector3 operator/(S s) const { return Vector3(m_v[0] / s, m_v[1] / s, m_v[2] / s); }
    Vector3& operator+=(const Vector3& o) {
        m_v[0] += o.m_v[0];
        m_v[1] += o.m_v[1];
        m_v[2] += o.m_v[2];
        return *this;
    }
    Vector3& operator-=(const Vector3& o) {
        m_v[0] -= o.m_v[0];
        m_v[1] -= o.m_v[1];
        m_v[2] -= o.m_v[2];
        return *this;
    }
    // The factor is a copy, so scaling by one of the vector's own components works: (2, 3, 4) *= x
    // gives (4, 6, 8), not a mix of old and new factors.
    Vector3& operator*=(S s) {
        m_v[0] *= s;
        m_v[1] *= s;
        m_v[2] *= s;
        return *this;
    }
    Vector3& operator/=(S s) {
        m_v[0] /= s;
        m_v[1] /= s;
        m_v[2] /= s;
        return *this;
    }

    // Dot product.
    S operator*(const Vector3& o) const { return m_v[0] * o.m_v[0] + m_v[1] * o.m_v[1] + m_v[2] * o.m_v[2]; }
    // Cross product.
    const Vector3 operator^(const Vector3& o) const {
        // Right-handed order: (1, 0, 0) ^ (0, 1, 0) has z = 1 * 1 - 0 * 0 = 1, giving (0, 0, 1).
        // Swapping the operands flips the sign, and parallel vectors give zero, which normalize
        // then reports as false.
        return Vector3(m_v[1] * o.m_v[2] - m_v[2] * o.m_v[1], m_v[2] * o.m_v[0] - m_v[0] * o.m_v[2],
                       m_v[0] * o.m_v[1] - m_v[1] * o.m_v[0]);
    }
    static S dot(const Vector3& a, const Vector3& b) { return a * b; }
    // In C++ the ^ operator binds more loosely than + and ==, so a + b ^ c means (a + b) ^ c. This
    // named form needs no extra parentheses.
    static const Vector3 cross(const Vector3& a, const Vector3& b) { return a ^ b; }

    S lengthSquared() const { return m_v[0] * m_v[0] + m_v[1] * m_v[1] + m_v[2] * m_v[2]; }
    S length() const { return static_cast<S>(std::sqrt(lengthSquared())); }
    // Saves the square root when distances are just compared; compare against a squared limit,
    // such as 25 for a distance of 5.
    S pointDistanceSquared(const Vector3& o) const { return (*this - o).lengthSquared(); }
    S pointDistance(const Vector3& o) const { return (*this - o).length(); }

    // A zero or not-a-number length leaves the zero vector and returns false.
    bool normalize() { return Math::normalizeComponents(length(), m_v, 3); }
    // Normalizes a copy and leaves this vector unchanged. The flag is optional; without it, a
    // failure shows as a zero result.
    const Vector3 getNormalized(bool* normalized = nullptr) const {
        Vector3 v(*this);
        const bool ok = v.normalize();
        if (normalized) *normalized = ok;
        return v;
    }

    // Defined in Matrix4.h: p' = M * p with the translation (row 3 ignored),
    // and the same without the translation.
    Vector3& transformPoint(const Matrix4<S>& m);
    Vector3& transformVector(const Matrix4<S>& m);
    const Vector3 getTransformedPoint(const Matrix4<S>& m) const;
    const Vector3 getTransformedVector(const Matrix4<S>& m) const;

private:
    // The sole data member, and the class has no virtual functions, so ptr() on the first element
    // of an array reaches all its scalars in sequence. Another member would break that.
    S m_v[3];
};

// Static members of a class template may be defined in a header that many sources include without
// duplicate definitions at link time.
template <typename S>
const Vector3<S> Vector3<S>::ZERO(S(0), S(0), S(0));
template <typename S>
const Vector3<S> Vector3<S>::X_AXIS(S(1), S(0), S(0));
template <typename S>
const Vector3<S> Vector3<S>::Y_AXIS(S(0), S(1), S(0));
template <typename S>
const Vector3<S> Vector3<S>::Z_AXIS(S(0), S(0), S(1));
template <typename S>
const Vector3<S> Vector3<S>::UNDEFINED(std::numeric_limits<S>::max(), std::numeric_limits<S>::max(),
                                       std::numeric_limits<S>::max());

template <typename S>
inline const Vector3<S> operator*(S s, const Vector3<S>& v) {
    return v * s;
}

using Vec3f = Vector3<float>;
using Vec3d = Vector3<double>;

} // namespace wvk
