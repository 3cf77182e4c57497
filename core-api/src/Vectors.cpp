/*
 * Implements the arithmetic of the 2D and 3D vectors in double and float. Two macros hold the
 * member definitions, one per dimension, and are expanded once for each component type, so a
 * change in a macro reaches both precisions. Within them the operators build on each other:
 * compound forms use the binary ones, length() uses the dot product and normalize() uses length().
 * Matrix transforms go through one template, while angle() is written out separately for each 3D
 * class because its thresholds and precision differ in handling.
 */
#include "qen/Mat4d.h"
#include "qen/Vec2d.h"
#include "qen/Vec2f.h"
#include "qen/Vec3d.h"
#include "qen/Vec3f.h"

#include "wvk/Math.h"

#include <cmath>

namespace qen {

namespace {

// All arithmetic of a vector class is done in its own component type.
template <typename S>
S squareRoot(S v) {
    // std::sqrt is overloaded, so a float argument is computed and returned in single precision,
    // without a detour through double.
    return std::sqrt(v);
}

// p' = M * p from the components held before the call; the float vector
// computes in double with the double matrix and narrows when storing.
template <typename S>
void transform(S* c, const Mat4d& matrix, bool withTranslation) {
    // The matrix is read column by column: row r, column c is m[c * 4 + r], so m[4] is what y
    // contributes to x, and m[12] to m[14] are the translation. The bottom row (m[3], m[7], m[11],
    // m[15]) is not read, so there is no division by w and projective matrices are not covered.
    const double* m = matrix.rawPointer();
    // The copies are needed because c is both input and output. For a quarter turn about z, (1, 2,
    // 0) must become (-2, 1, 0); reading x back after it was stored would give a y of -2.
    const double x = c[0], y = c[1], z = c[2];
    double rx = m[0] * x + m[4] * y + m[8] * z;
    double ry = m[1] * x + m[5] * y + m[9] * z;
    double rz = m[2] * x + m[6] * y + m[10] * z;
    // Added only for points: adding a zero would turn a -0 result into +0.
    if (withTranslation) {
        // With an identity rotation and m[12] = 5, the point (1, 2, 3) moves to (6, 2, 3), while
        // the same numbers taken as a vector stay (1, 2, 3).
        rx += m[12];
        ry += m[13];
        rz += m[14];
    }
    // Storing happens only after all three sums are complete, so a float vector is rounded once
    // per component, at the very end.
    c[0] = static_cast<S>(rx);
    c[1] = static_cast<S>(ry);
    c[2] = static_cast<S>(rz);
}

} // namespace

// The operand type selects the meaning of *: a scalar scales, a vector gives the dot product, as
// in (1, 2) * (3, 4) = 11. Equality is exact, so 0 equals -0 and a NaN component makes a vector
// unequal to itself. The compound operators build a complete temporary before assigning, so v += v
// and v -= v work. Division does not check for a zero divisor. The count 2 passed by normalize()
// must match the size of m_vec, and its result is handed on unchanged.
#define QEN_VEC2_OPERATIONS(V, S)                                                                                      \
    bool V::operator==(const V& o) const {                                                                             \
        return m_vec[0] == o.m_vec[0] && m_vec[1] == o.m_vec[1];                                                       \
    }                                                                                                                  \
    bool V::operator!=(const V& o) const {                                                                             \
        return !(*this == o);                                                                                          \
    }                                                                                                                  \
    const V V::operator+(const V& o) const {                                                                           \
        return V(m_vec[0] + o.m_vec[0], m_vec[1] + o.m_vec[1]);                                                        \
    }                                                                                                                  \
    const V V::operator-(const V& o) const {                                                                           \
        return V(m_vec[0] - o.m_vec[0], m_vec[1] - o.m_vec[1]);                                                        \
    }                                                                                                                  \
    const V V::operator*(S s) const {                                                                                  \
        return V(m_vec[0] * s, m_vec[1] * s);                                                                          \
    }                                                                                                                  \
    const V V::operator/(S s) const {                                                                                  \
        return V(m_vec[0] / s, m_vec[1] / s);                                                                          \
    }                                                                                                                  \
    V& V::operator+=(const V& o) {                                                                                     \
        return *this = *this + o;                                                                                      \
    }                                                                                                                  \
    V& V::operator-=(const V& o) {                                                                                     \
        return *this = *this - o;                                                                                      \
    }                                                                                                                  \
    V& V::operator*=(S s) {                                                                                            \
        return *this = *this * s;                                                                                      \
    }                                                                                                                  \
    V& V::operator/=(S s) {                                                                                            \
        return *this = *this / s;                                                                                      \
    }                                                                                                                  \
    S V::operator*(const V& o) const {                                                                                 \
        return m_vec[0] * o.m_vec[0] + m_vec[1] * o.m_vec[1];                                                          \
    }                                                                                                                  \
    S V::dot(const V& a, const V& b) {                                                                                 \
        return a * b;                                                                                                  \
    }                                                                                                                  \
    S V::length() const {                                                                                              \
        return squareRoot(*this * *this);                                                                              \
    }                                                                                                                  \
    bool V::normalize() {                                                                                              \
        return wvk::Math::normalizeComponents(length(), m_vec, 2);                                                     \
    }

// Follows the 2D macro and adds the cross product and the matrix transforms. The ^ operator is
// right-handed: (1, 0, 0) ^ (0, 1, 0) is (0, 0, 1), and swapping the operands flips the sign. It
// binds more loosely than +, * and ==, so a ^ b + c means a ^ (b + c) and needs parentheses for
// the other reading. Both transforms change the vector in place; use the point form for positions
// and the vector form for directions, which must ignore translation. The vector form applies the
// matrix itself, not its inverse transpose, which matters for surface normals under uneven
// scaling.
#define QEN_VEC3_OPERATIONS(V, S)                                                                                      \
    bool V::operator==(const V& o) const {                                                                             \
        return m_vec[0] == o.m_vec[0] && m_vec[1] == o.m_vec[1] && m_vec[2] == o.m_vec[2];                             \
    }                                                                                                                  \
    bool V::operator!=(const V& o) const {                                                                             \
        return !(*this == o);                                                                                          \
    }                                                                                                                  \
    const V V::operator+(const V& o) const {                                                                           \
        return V(m_vec[0] + o.m_vec[0], m_vec[1] + o.m_vec[1], m_vec[2] + o.m_vec[2]);                                 \
    }                                                                                                                  \
    const V V::operator-(const V& o) const {                                                                           \
        return V(m_vec[0] - o.m_vec[0], m_vec[1] - o.m_vec[1], m_vec[2] - o.m_vec[2]);                                 \
    }                                                                                                                  \
    const V V::operator*(S s) const {                                                                                  \
        return V(m_vec[0] * s, m_vec[1] * s, m_vec[2] * s);                                                            \
    }                                                                                                                  \
    const V V::operator/(S s) const {                                                                                  \
        return V(m_vec[0] / s, m_vec[1] / s, m_vec[2] / s);                                                            \
    }                                                                                                                  \
    V& V::operator+=(const V& o) {                                                                                     \
        return *this = *this + o;                                                                                      \
    }                                                                                                                  \
    V& V::operator-=(const V& o) {                                                                                     \
        return *this = *this - o;                                                                                      \
    }                                                                                                                  \
    V& V::operator*=(S s) {                                                                                            \
        return *this = *this * s;                                                                                      \
    }                                                                                                                  \
    V& V::operator/=(S s) {                                                                                            \
        return *this = *this / s;                                                                                      \
    }                                                                                                                  \
    S V::operator*(const V& o) const {                                                                                 \
        return m_vec[0] * o.m_vec[0] + m_vec[1] * o.m_vec[1] + m_vec[2] * o.m_vec[2];                                  \
    }                                                                                                                  \
    S V::dot(const V& a, const V& b) {                                                                                 \
        return a * b;                                                                                                  \
    }                                                                                                                  \
    const V V::operator^(const V& o) const {                                                                           \
        return V(m_vec[1] * o.m_vec[2] - m_vec[2] * o.m_vec[1], m_vec[2] * o.m_vec[0] - m_vec[0] * o.m_vec[2],         \
                 m_vec[0] * o.m_vec[1] - m_vec[1] * o.m_vec[0]);                                                       \
    }                                                                                                                  \
    const V V::cross(const V& a, const V& b) {                                                                         \
        return a ^ b;                                                                                                  \
    }                                                                                                                  \
    S V::length() const {                                                                                              \
        return squareRoot(*this * *this);                                                                              \
    }                                                                                                                  \
    bool V::normalize() {                                                                                              \
        return wvk::Math::normalizeComponents(length(), m_vec, 3);                                                     \
    }                                                                                                                  \
    void V::transformPoint(const Mat4d& m) {                                                                           \
        transform(m_vec, m, true);                                                                                     \
    }                                                                                                                  \
    void V::transformVector(const Mat4d& m) {                                                                          \
        transform(m_vec, m, false);                                                                                    \
    }

// The second argument has to be the component type declared in the class, as it sets the scalar
// parameters and return types. It also sets the range: the float classes square in single
// precision, so a component above about 1.8e19 makes length() infinite, whereas the double classes
// still handle it.
QEN_VEC2_OPERATIONS(Vec2d, double)
QEN_VEC2_OPERATIONS(Vec2f, float)
QEN_VEC3_OPERATIONS(Vec3d, double)
QEN_VEC3_OPERATIONS(Vec3f, float)

double Vec3d::lengthSquared() const {
    // Skips the square root, which is enough for comparing lengths: (1, 2, 2) gives 9 where
    // length() gives 3.
    return *this * *this;
}

// Unsigned angle in radians, from 0 to pi; swapping the two vectors gives the same result, so it
// does not tell the turning direction.
double Vec3d::angle(const Vec3d& other) {
    // One root of the product of both squared lengths replaces two separate roots: (1, 0, 0) and
    // (0, 2, 0) give the root of 1 * 4, which is 2.
    const double d = std::sqrt((*this * *this) * (other * other));
    // A zero vector has no direction, so the angle is defined as 0 and the division below is
    // avoided. The negated test also sends a NaN here.
    if (!(d > 0.0)) return 0.0;
    // Cosine of the angle: for (1, 0, 0) and (1, 1, 0) it is 1 / 1.4142 = 0.7071, which acos turns
    // into pi / 4.
    const double k = (*this * other) / d;
    // Rounding can take k slightly beyond -1 or 1, where acos returns NaN, so both ends are cut
    // off before the call. As a result, angles within about 0.0014 radians of pi come back as
    // exactly pi.
    if (k < -0.999999) return 3.141592653589793;
    // The same cut at the other end: directions less than about 0.0014 radians apart count as
    // parallel.
    if (k > 0.999999) return 0.0;
    return std::acos(k);
}

// Single precision throughout, with the double thresholds and the float pi.
float Vec3f::angle(const Vec3f& other) {
    // The float overload of std::sqrt is chosen here, and the product under it is a float as well,
    // so its range is much smaller than in the double version.
    const float d = std::sqrt((*this * *this) * (other * other));
    // The test sees the product, not each vector, so very short vectors end here too: two of
    // length 1e-12 give 1e-48, which is below the smallest float and becomes 0.
    if (!(d > 0.0f)) return 0.0f;
    const float k = (*this * other) / d;
    // Widening k keeps the limits identical to those of Vec3d, instead of rounding them to the
    // nearest float first. The float pi returned is slightly larger than the double one, so
    // compare results of the two classes with a tolerance.
    if (static_cast<double>(k) < -0.999999) return 3.1415927f;
    if (static_cast<double>(k) > 0.999999) return 0.0f;
    // k is now within the range acos accepts, and its float overload keeps the result in single
    // precision.
    return std::acos(k);
}

} // namespace qen
