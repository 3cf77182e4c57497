/*
 * Four-component arithmetic in which w is treated exactly like x, y and z, including in
 * comparisons, dot products and lengths. The compound operators are built on the plain ones, and
 * lengthSquared on the dot product, so a change to one of those carries over to the others.
 * Vector3 values enter through the constructor that adds w and leave through xyz.
 */
#pragma once

#include <cmath>

#include "wvk/Vector3.h"

namespace wvk {

// Four-component value vector (x, y, z, w contiguous).
template <typename S>
class Vector4 {
public:
    constexpr Vector4() : m_v{S(0), S(0), S(0), S(0)} {}
    constexpr Vector4(S x, S y, S z, S w) : m_v{x, y, z, w} {}
    constexpr Vector4(const Vector3<S>& xyz, S w) : m_v{xyz.x(), xyz.y(), xyz.z(), w} {}
    template <typename T>
    constexpr explicit Vector4(const Vector4<T>& o) : m_v{S(o.x()), S(o.y()), S(o.z()), S(o.w())} {}

    const S& x() const { return m_v[0]; }
    const S& y() const { return m_v[1]; }
    const S& z() const { return m_v[2]; }
    const S& w() const { return m_v[3]; }
    S& x() { return m_v[0]; }
    S& y() { return m_v[1]; }
    S& z() { return m_v[2]; }
    S& w() { return m_v[3]; }
    // The index is not checked and must lie in 0 to 3, with 3 being w.
    const S& operator[](int i) const { return m_v[i]; }
    S& operator[](int i) { return m_v[i]; }
    const S* ptr() const { return m_v; }
    S* ptr() { return m_v; }
    // Drops w without dividing by it: (2, 4, 6, 2) gives (2, 4, 6), not (1, 2, 3).
    const Vector3<S> xyz() const { return Vector3<S>(m_v[0], m_v[1], m_v[2]); }

    void set(S x, S y, S z, S w) {
        m_v[0] = x;
        m_v[1] = y;
        m_v[2] = z;
        m_v[3] = w;
    }
    void setZero() { set(S(0), S(0), S(0), S(0)); }
    bool isZero() const { return m_v[0] == S(0) && m_v[1] == S(0) && m_v[2] == S(0) && m_v[3] == S(0); }

    // Exact on all four components, so vectors that differ just in w are unequal.
    bool operator==(const Vector4& o) const {
        return m_v[0] == o.m_v[0] && m_v[1] == o.m_v[1] && m_v[2] == o.m_v[2] && m_v[3] == o.m_v[3];
    }
    bool operator!=(const Vector4& o) const { return !(*this == o); }

    const Vector4 operator+(const Vector4& o) const {
        return Vector4(m_v[0] + o.m_v[0], m_v[1] + o.m_v[1], m_v[2] + o.m_v[2], m_v[3] + o.m_v[3]);
    }
    const Vector4 operator-(const Vector4& o) const {
        return Vector4(m_v[0] - o.m_v[0], m_v[1] - o.m_v[1], m_v[2] - o.m_v[2], m_v[3] - o.m_v[3]);
    }
    const Vector4 operator-() const { return Vector4(-m_v[0], -m_v[1], -m_v[2], -m_v[3]); }
    const Vector4 operator*(S s) const { return Vector4(m_v[0] * s, m_v[1] * s, m_v[2] * s, m_v[3] * s); }
    const Vector4 operator/(S s) const { return Vector4(m_v[0] / s, m_v[1] / s, m_v[2] / s, m_v[3] / s); }
    // The whole sum is built in a temporary before the assignment, so v += v doubles every
    // component without reading one already changed.
    Vector4& operator+=(const Vector4& o) { return *this = *this + o; }
    Vector4& operator-=(const Vector4& o) { return *this = *this - o; }
    Vector4& operator*=(S s) { return *this = *this * s; }
    Vector4& operator/=(S s) { return *this = *this / s; }

    // Dot product.
    S operator*(const Vector4& o) const {
        return m_v[0] * o.m_v[0] + m_v[1] * o.m_v[1] + m_v[2] * o.m_v[2] + m_v[3] * o.m_v[3];
    }
    static S dot(const Vector4& a, const Vector4& b) { return a * b; }

    // Both operands are vectors, so this picks the dot product overload. For (1, 2, 2, 4) it gives
    // 1 + 4 + 4 + 16 = 25, and length gives 5.
    S lengthSquared() const { return *this * *this; }
    S length() const { return static_cast<S>(std::sqrt(lengthSquared())); }

    // A zero or not-a-number length leaves the zero vector and returns false.
    bool normalize() { return Math::normalizeComponents(length(), m_v, 4); }

private:
    S m_v[4];
};

// Allows the scalar on the left; its type must match the component type exactly, as S is deduced
// from both arguments.
template <typename S>
inline const Vector4<S> operator*(S s, const Vector4<S>& v) {
    return v * s;
}

using Vec4f = Vector4<float>;
using Vec4d = Vector4<double>;

} // namespace wvk
