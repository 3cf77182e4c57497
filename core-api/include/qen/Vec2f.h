#pragma once

#include "qen/CoreExport.h"

namespace qen {

// Two-component vector of float values (x, y); a plain value, so large
// std::vectors of it stay contiguous.
class QEN_CORE_EXPORT Vec2f {
public:
    constexpr Vec2f() : m_vec{0, 0} {}
    constexpr Vec2f(float x, float y) : m_vec{x, y} {}

    bool operator==(const Vec2f& other) const;
    bool operator!=(const Vec2f& other) const;

    const Vec2f operator+(const Vec2f& other) const;
    const Vec2f operator-(const Vec2f& other) const;
    const Vec2f operator*(float scalar) const;
    const Vec2f operator/(float scalar) const;
    Vec2f& operator+=(const Vec2f& other);
    Vec2f& operator-=(const Vec2f& other);
    Vec2f& operator*=(float scalar);
    Vec2f& operator/=(float scalar);

    // Dot product.
    float operator*(const Vec2f& other) const;
    static float dot(const Vec2f& a, const Vec2f& b);

    const float& x() const { return m_vec[0]; }
    const float& y() const { return m_vec[1]; }
    float& x() { return m_vec[0]; }
    float& y() { return m_vec[1]; }
    void set(float x, float y) {
        m_vec[0] = x;
        m_vec[1] = y;
    }

    float length() const;
    // A zero or not-a-number length zeroes the vector and returns false.
    bool normalize();

private:
    float m_vec[2];
};

} // namespace qen
