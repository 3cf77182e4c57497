/*
 * Value arithmetic on pairs of scalars: the plain operators return new vectors, while the compound
 * forms change the object and return it for chaining. Distance is the length of a difference, and
 * normalizing passes the vector's own length and its component array to Math::normalizeComponents.
 * The component type S decides the arithmetic, so the integer aliases divide and take lengths in
 * whole numbers.
 */
#pragma once

#include <cmath>

#include "wvk/Math.h"

namespace wvk {

// Two-component value vector; x and y lie contiguously so arrays of them can
// be handed to C and OpenGL interfaces as plain scalars.
template <typename S>
class Vector2 {
public:
    constexpr Vector2() : m_v{S(0), S(0)} {}
    constexpr Vector2(S x, S y) : m_v{x, y} {}
    // Explicit because the conversion can lose data: Vec2d (2.7, -2.7) becomes Vec2i (2, -2).
    template <typename T>
    constexpr explicit Vector2(const Vector2<T>& other) : m_v{S(other.x()), S(other.y())} {}

    const S& x() const { return m_v[0]; }
    const S& y() const { return m_v[1]; }
    S& x() { return m_v[0]; }
    S& y() { return m_v[1]; }
    const S& operator[](int i) const { return m_v[i]; }
    S& operator[](int i) { return m_v[i]; }
    const S* ptr() const { return m_v; }
    S* ptr() { return m_v; }

    void set(S x, S y) {
        m_v[0] = x;
        m_v[1] = y;
    }
    void setZero() { set(S(0), S(0)); }
    bool isZero() const { return m_v[0] == S(0) && m_v[1] == S(0); }

    // Exact comparison without a tolerance; a not-a-number component makes a vector unequal even
    // to itself.
    bool operator==(const Vector2& o) const { return m_v[0] == o.m_v[0] && m_v[1] == o.m_v[1]; }
    bool operator!=(const Vector2& o) const { return !(*this == o); }

    const Vector2 operator+(const Vector2& o) const { return Vector2(m_v[0] + o.m_v[0], m_v[1] + o.m_v[1]); }
    const Vector2 operator-(const Vector2& o) const { return Vector2(m_v[0] - o.m_v[0], m_v[1] - o.m_v[1]); }
    const Vector2 operator-() const { return Vector2(-m_v[0], -m_v[1]); }
    const Vector2 operator*(S s) const { return Vector2(m_v[0] * s, m_v[1] * s); }
    const Vector2 operator/(S s) const { return Vector2(m_v[0] / s, m_v[1] / s); }
    Vector2& operator+=(const Vector2& o) {
        m_v[0] += o.m_v[0];
        m_v[1] += o.m_v[1];
        return *this;
    }
    Vector2& operator-=(const Vector2& o) {
        m_v[0] -= o.m_v[0];
        m_v[1] -= o.m_v[1];
        return *this;
    }
    Vector2& operator*=(S s) {
        m_v[0] *= s;
        m_v[1] *= s;
        return *this;
    }
    // The divisor is taken by value, so v /= v.x() still uses the old x after the first component
    // changes: (4, 2) becomes (1, 0.5).
    Vector2& operator/=(S s) {
        m_v[0] /= s;
        m_v[1] /= s;
        return *this;
    }

    // Dot product.
    S operator*(const Vector2& o) const { return m_v[0] * o.m_v[0] + m_v[1] * o.m_v[1]; }
    static S dot(const Vector2& a, const Vector2& b) { return a * b; }

    S lengthSquared() const { return m_v[0] * m_v[0] + m_v[1] * m_v[1]; }
    // The squares are summed in S before the root, so large components can overflow first. For
    // Vec2i (1, 1) the root 1.414 is cut to 1.
    S length() const { return static_cast<S>(std::sqrt(lengthSquared())); }
    S pointDistance(const Vector2& o) const { return (*this - o).length(); }

    // A zero or not-a-number length leaves the zero vector and returns false.
    bool normalize() { return Math::normalizeComponents(length(), m_v, 2); }
    const Vector2 getNormalized(bool* normalized = nullptr) const {
        Vector2 v(*this);
        const bool ok = v.normalize();
        if (normalized) *normalized = ok;
        return v;
    }

private:
    S m_v[2];
};

// S is deduced from both operands, so the scalar must have the exact component type: 2.0f * Vec2f
// compiles, 2 * Vec2f does not.
template <typename S>
inline const Vector2<S> operator*(S s, const Vector2<S>& v) {
    return v * s;
}

using Vec2f = Vector2<float>;
using Vec2d = Vector2<double>;
using Vec2i = Vector2<int>;
using Vec2ui = Vector2<unsigned int>;

} // namespace wvk
