#pragma once

#include "qen/CoreExport.h"

namespace qen {

// Two-component vector of double values (x, y); a plain value, so large
// std::vectors of it stay contiguous.
class QEN_CORE_EXPORT Vec2d {
public:
    constexpr Vec2d() : m_vec{0, 0} {}
    constexpr Vec2d(double x, double y) : m_vec{x, y} {}

    bool operator==(const Vec2d& other) const;
    bool operator!=(const Vec2d& other) const;

    const Vec2d operator+(const Vec2d& other) const;
    const Vec2d operator-(const Vec2d& other) const;
    const Vec2d operator*(double scalar) const;
    const Vec2d operator/(double scalar) const;
    Vec2d& operator+=(const Vec2d& other);
    Vec2d& operator-=(const Vec2d& other);
    Vec2d& operator*=(double scalar);
    Vec2d& operator/=(double scalar);

    // Dot product.
    double operator*(const Vec2d& other) const;
    static double dot(const Vec2d& a, const Vec2d& b);

    const double& x() const { return m_vec[0]; }
    const double& y() const { return m_vec[1]; }
    double& x() { return m_vec[0]; }
    double& y() { return m_vec[1]; }
    void set(double x, double y) {
        m_vec[0] = x;
        m_vec[1] = y;
    }

    double length() const;
    // A zero or not-a-number length zeroes the vector and returns false.
    bool normalize();

private:
    double m_vec[2];
};

} // namespace qen
