/*
 * Provides the 3x3 linear part of a transform, in float and double, for composing, applying to
 * vectors, transposing and inverting. All access goes through one array of nine values, by row and
 * column or raw through ptr(), and no index is range-checked. The operators return new matrices or
 * vectors, while transpose, invert and the setters change the matrix in place. Comparisons are
 * exact, with no tolerance, so a computed product that should be the identity may fail isIdentity
 * by a rounding error.
 */
#pragma once

#include <cmath>

#include "wvk/Matrix4.h"
#include "wvk/Vector3.h"

namespace wvk {

// 3x3 matrix stored column-major (element (r, c) at index r + 3c), in the
// order OpenGL takes without transposing.
template <typename S>
class Matrix3 {
public:
    // Identity.
    constexpr Matrix3() : m_v{S(1), S(0), S(0), S(0), S(1), S(0), S(0), S(0), S(1)} {}
    // The arguments are given row by row, as the matrix is written.
    constexpr Matrix3(S m00, S m01, S m02, S m10, S m11, S m12, S m20, S m21, S m22)
        : m_v{m00, m10, m20, m01, m11, m21, m02, m12, m22} {}
    // The upper-left 3x3 part of a 4x4 matrix.
    explicit Matrix3(const Matrix4<S>& m)
        : m_v{m(0, 0), m(1, 0), m(2, 0), m(0, 1), m(1, 1), m(2, 1), m(0, 2), m(1, 2), m(2, 2)} {}
    template <typename T>
    explicit Matrix3(const Matrix3<T>& other) {
        // Reads through ptr() because Matrix3<T> is a different class whose m_v is private here.
        for (int i = 0; i < 9; ++i) m_v[i] = static_cast<S>(other.ptr()[i]);
    }

    // Element (1, 2) is at 1 + 3 * 2 = index 7.
    S& operator()(int row, int col) { return m_v[row + 3 * col]; }
    S operator()(int row, int col) const { return m_v[row + 3 * col]; }
    S rowCol(int row, int col) const { return m_v[row + 3 * col]; }
    void setRowCol(int row, int col, S value) { m_v[row + 3 * col] = value; }
    const S* ptr() const { return m_v; }
    S* ptr() { return m_v; }

    // A NaN element makes a matrix unequal even to itself; 0 and -0 compare equal.
    bool operator==(const Matrix3& o) const {
        for (int i = 0; i < 9; ++i) {
            if (!(m_v[i] == o.m_v[i])) return false;
        }
        return true;
    }
    bool operator!=(const Matrix3& o) const { return !(*this == o); }

    // Applied to a vector, the product applies b first. The sums go into a separate r, so a = a *
    // b reads only old values.
    const Matrix3 operator*(const Matrix3& b) const {
        Matrix3 r;
        for (int c = 0; c < 3; ++c) {
            for (int row = 0; row < 3; ++row) {
                S sum = S(0);
                for (int k = 0; k < 3; ++k) sum += (*this)(row, k) * b(k, c);
                r(row, c) = sum;
            }
        }
        return r;
    }
    const Vector3<S> operator*(const Vector3<S>& v) const {
        return Vector3<S>(m_v[0] * v.x() + m_v[3] * v.y() + m_v[6] * v.z(),
                          m_v[1] * v.x() + m_v[4] * v.y() + m_v[7] * v.z(),
                          m_v[2] * v.x() + m_v[5] * v.y() + m_v[8] * v.z());
    }

    void setIdentity() { *this = Matrix3(); }
    bool isIdentity() const { return *this == Matrix3(); }
    void setZero() {
        for (S& v : m_v) v = S(0);
    }
    bool isZero() const {
        for (S v : m_v) {
            if (!(v == S(0))) return false;
        }
        return true;
    }

    void transpose() {
        for (int r = 0; r < 3; ++r) {
            // Starting at r + 1 swaps each pair once; starting at 0 would swap it back.
            for (int c = r + 1; c < 3; ++c) {
                const S t = (*this)(r, c);
                (*this)(r, c) = (*this)(c, r);
                (*this)(c, r) = t;
            }
        }
    }

    // Expands along the first row.
    S determinant() const {
        const Matrix3& m = *this;
        return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
               m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
    }

    // Inverse by cofactors; false and unchanged when the determinant is
    // exactly zero (or not a number).
    bool invert() {
        const S det = determinant();
        // Written as a negated comparison so that NaN fails too.
        if (!(std::abs(det) > S(0))) return false;
        const S k = S(1) / det;
        const Matrix3& m = *this;
        // Built in full before the assignment, since m refers to this matrix. For diagonal 2, 4, 5
        // the determinant is 40, and the first element is 4 * 5 / 40 = 0.5.
        const Matrix3 inv((m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) * k, (m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2)) * k,
                          (m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1)) * k, (m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2)) * k,
                          (m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0)) * k, (m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2)) * k,
                          (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)) * k, (m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)) * k,
                          (m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)) * k);
        *this = inv;
        return true;
    }

private:
    S m_v[9];
};

using Mat3f = Matrix3<float>;
using Mat3d = Matrix3<double>;

} // namespace wvk
