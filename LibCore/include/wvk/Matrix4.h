#pragma once

#include <cmath>

#include "wvk/Vector3.h"

namespace wvk {

// 4x4 matrix stored column-major (element (r, c) at index r + 4c), the order
// OpenGL takes without transposing. Points are column vectors multiplied
// from the right; the translation lies in values 12 to 14.
template <typename S>
class Matrix4 {
public:
    // Identity.
    constexpr Matrix4()
        : m_v{S(1), S(0), S(0), S(0), S(0), S(1), S(0), S(0), S(0), S(0), S(1), S(0), S(0), S(0), S(0), S(1)} {}
    // The arguments are given row by row, as the matrix is written.
    constexpr Matrix4(S m00, S m01, S m02, S m03, S m10, S m11, S m12, S m13, S m20, S m21, S m22, S m23, S m30, S m31,
                      S m32, S m33)
        : m_v{m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33} {}
    // Element by element conversion between precisions.
    template <typename T>
    explicit Matrix4(const Matrix4<T>& other) {
        for (int i = 0; i < 16; ++i) m_v[i] = static_cast<S>(other.ptr()[i]);
    }

    static const Matrix4 IDENTITY;
    static const Matrix4 ZERO;

    S& operator()(int row, int col) { return m_v[row + 4 * col]; }
    S operator()(int row, int col) const { return m_v[row + 4 * col]; }
    S rowCol(int row, int col) const { return m_v[row + 4 * col]; }
    void setRowCol(int row, int col, S value) { m_v[row + 4 * col] = value; }
    const S* ptr() const { return m_v; }
    S* ptr() { return m_v; }

    bool operator==(const Matrix4& o) const {
        for (int i = 0; i < 16; ++i) {
            if (!(m_v[i] == o.m_v[i])) return false;
        }
        return true;
    }
    bool operator!=(const Matrix4& o) const { return !(*this == o); }

    // this * b: b is applied first. Safe when the result is assigned to an operand.
    const Matrix4 operator*(const Matrix4& b) const {
        Matrix4 r(ZERO);
        for (int c = 0; c < 4; ++c) {
            for (int row = 0; row < 4; ++row) {
                S sum = S(0);
                for (int k = 0; k < 4; ++k) sum += (*this)(row, k) * b(k, c);
                r(row, c) = sum;
            }
        }
        return r;
    }
    // this = this * b
    void multiply(const Matrix4& b) { *this = *this * b; }

    void setIdentity() { *this = IDENTITY; }
    bool isIdentity() const { return *this == IDENTITY; }
    void setZero() { *this = ZERO; }
    bool isZero() const { return *this == ZERO; }

    void transpose() {
        for (int r = 0; r < 4; ++r) {
            for (int c = r + 1; c < 4; ++c) {
                const S t = (*this)(r, c);
                (*this)(r, c) = (*this)(c, r);
                (*this)(c, r) = t;
            }
        }
    }

    const Vector3<S> translation() const { return Vector3<S>(m_v[12], m_v[13], m_v[14]); }
    void setTranslation(const Vector3<S>& t) {
        m_v[12] = t.x();
        m_v[13] = t.y();
        m_v[14] = t.z();
    }
    // Replaces M by T(v) * M: the translation is applied after the matrix.
    void translatePostMultiply(const Vector3<S>& v) {
        for (int c = 0; c < 4; ++c) {
            const S w = (*this)(3, c);
            (*this)(0, c) += v.x() * w;
            (*this)(1, c) += v.y() * w;
            (*this)(2, c) += v.z() * w;
        }
    }

    S determinant() const {
        S s[6], c[6];
        minors(s, c);
        return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
    }

    // Inverse by the adjugate. Only an exactly zero (or not-a-number)
    // determinant fails; the matrix is then left unchanged.
    bool invert() {
        S s[6], c[6];
        minors(s, c);
        const S det = s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
        if (!(std::abs(det) > S(0))) return false;
        const S k = S(1) / det;
        const Matrix4& m = *this;
        const Matrix4 inv((m(1, 1) * c[5] - m(1, 2) * c[4] + m(1, 3) * c[3]) * k,
                          (-m(0, 1) * c[5] + m(0, 2) * c[4] - m(0, 3) * c[3]) * k,
                          (m(3, 1) * s[5] - m(3, 2) * s[4] + m(3, 3) * s[3]) * k,
                          (-m(2, 1) * s[5] + m(2, 2) * s[4] - m(2, 3) * s[3]) * k,

                          (-m(1, 0) * c[5] + m(1, 2) * c[2] - m(1, 3) * c[1]) * k,
                          (m(0, 0) * c[5] - m(0, 2) * c[2] + m(0, 3) * c[1]) * k,
                          (-m(3, 0) * s[5] + m(3, 2) * s[2] - m(3, 3) * s[1]) * k,
                          (m(2, 0) * s[5] - m(2, 2) * s[2] + m(2, 3) * s[1]) * k,

                          (m(1, 0) * c[4] - m(1, 1) * c[2] + m(1, 3) * c[0]) * k,
                          (-m(0, 0) * c[4] + m(0, 1) * c[2] - m(0, 3) * c[0]) * k,
                          (m(3, 0) * s[4] - m(3, 1) * s[2] + m(3, 3) * s[0]) * k,
                          (-m(2, 0) * s[4] + m(2, 1) * s[2] - m(2, 3) * s[0]) * k,

                          (-m(1, 0) * c[3] + m(1, 1) * c[1] - m(1, 2) * c[0]) * k,
                          (m(0, 0) * c[3] - m(0, 1) * c[1] + m(0, 2) * c[0]) * k,
                          (-m(3, 0) * s[3] + m(3, 1) * s[1] - m(3, 2) * s[0]) * k,
                          (m(2, 0) * s[3] - m(2, 1) * s[1] + m(2, 2) * s[0]) * k);
        *this = inv;
        return true;
    }
    const Matrix4 getInverted(bool* inverted = nullptr) const {
        Matrix4 m(*this);
        const bool ok = m.invert();
        if (inverted) *inverted = ok;
        return m;
    }

    static const Matrix4 fromTranslation(const Vector3<S>& t) {
        Matrix4 m;
        m.setTranslation(t);
        return m;
    }
    static const Matrix4 fromScaling(const Vector3<S>& f) {
        return Matrix4(f.x(), S(0), S(0), S(0), S(0), f.y(), S(0), S(0), S(0), S(0), f.z(), S(0), S(0), S(0), S(0),
                       S(1));
    }
    // Right-handed rotation by the angle (radians) about the axis, which is
    // normalised first; a zero axis leaves cos(angle) on the diagonal.
    static const Matrix4 fromRotation(const Vector3<S>& axis, S angle) {
        Vector3<S> a(axis);
        return fromRotation(a, angle);
    }
    // As above; a caller's own axis is left normalised.
    static const Matrix4 fromRotation(Vector3<S>& axis, S angle) {
        axis.normalize();
        const S x = axis.x(), y = axis.y(), z = axis.z();
        const S c = static_cast<S>(std::cos(angle));
        const S s = static_cast<S>(std::sin(angle));
        const S t = S(1) - c;
        return Matrix4(t * x * x + c, t * x * y - s * z, t * x * z + s * y, S(0), t * x * y + s * z, t * y * y + c,
                       t * y * z - s * x, S(0), t * x * z - s * y, t * y * z + s * x, t * z * z + c, S(0), S(0), S(0),
                       S(0), S(1));
    }

private:
    // 2x2 minors of the upper two rows (s) and the lower two rows (c), over
    // the column pairs (0,1), (0,2), (0,3), (1,2), (1,3), (2,3); c is stored
    // in reverse pair order so that det = sum of +-s[i] * c[5 - i].
    void minors(S* s, S* c) const {
        const Matrix4& m = *this;
        s[0] = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
        s[1] = m(0, 0) * m(1, 2) - m(0, 2) * m(1, 0);
        s[2] = m(0, 0) * m(1, 3) - m(0, 3) * m(1, 0);
        s[3] = m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1);
        s[4] = m(0, 1) * m(1, 3) - m(0, 3) * m(1, 1);
        s[5] = m(0, 2) * m(1, 3) - m(0, 3) * m(1, 2);
        c[5] = m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2);
        c[4] = m(2, 1) * m(3, 3) - m(2, 3) * m(3, 1);
        c[3] = m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1);
        c[2] = m(2, 0) * m(3, 3) - m(2, 3) * m(3, 0);
        c[1] = m(2, 0) * m(3, 2) - m(2, 2) * m(3, 0);
        c[0] = m(2, 0) * m(3, 1) - m(2, 1) * m(3, 0);
    }

    S m_v[16];
};

template <typename S>
const Matrix4<S> Matrix4<S>::IDENTITY;
template <typename S>
const Matrix4<S> Matrix4<S>::ZERO(S(0), S(0), S(0), S(0), S(0), S(0), S(0), S(0), S(0), S(0), S(0), S(0), S(0), S(0),
                                  S(0), S(0));

template <typename S>
Vector3<S>& Vector3<S>::transformPoint(const Matrix4<S>& m) {
    const S* v = m.ptr();
    const S x = m_v[0], y = m_v[1], z = m_v[2];
    m_v[0] = v[0] * x + v[4] * y + v[8] * z + v[12];
    m_v[1] = v[1] * x + v[5] * y + v[9] * z + v[13];
    m_v[2] = v[2] * x + v[6] * y + v[10] * z + v[14];
    return *this;
}

template <typename S>
Vector3<S>& Vector3<S>::transformVector(const Matrix4<S>& m) {
    const S* v = m.ptr();
    const S x = m_v[0], y = m_v[1], z = m_v[2];
    m_v[0] = v[0] * x + v[4] * y + v[8] * z;
    m_v[1] = v[1] * x + v[5] * y + v[9] * z;
    m_v[2] = v[2] * x + v[6] * y + v[10] * z;
    return *this;
}

template <typename S>
const Vector3<S> Vector3<S>::getTransformedPoint(const Matrix4<S>& m) const {
    Vector3 r(*this);
    return r.transformPoint(m);
}

template <typename S>
const Vector3<S> Vector3<S>::getTransformedVector(const Matrix4<S>& m) const {
    Vector3 r(*this);
    return r.transformVector(m);
}

using Mat4f = Matrix4<float>;
using Mat4d = Matrix4<double>;

} // namespace wvk
