/*
 * Checks the 3x3 and 4x4 matrices: element order, products, transforms of points and vectors,
 * rotation and inversion. Constructors take elements row by row while storage is by column, and
 * most tests rest on that difference. Results that are exact in floating point are compared with
 * ==, the rest through expectNear with a small tolerance. A failed inversion has to return false
 * and leave the matrix as it was.
 */
#include "wvk/Matrix3.h"
#include "wvk/Matrix4.h"

#include <gtest/gtest.h>

#include <cmath>

namespace matrix_test {
namespace {

using wvk::Mat3f;
using wvk::Mat4d;
using wvk::Mat4f;
using wvk::Vec3d;
using wvk::Vec3f;

const double PI = 3.141592653589793;

// Every element differs, so a swapped row and column shows up. The rows are evenly spaced, row 0 +
// row 2 = 2 * row 1, which also makes it the singular matrix of the inversion test.
Mat4d sequence() {
    return Mat4d(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}

void expectNear(const Mat4d& a, const Mat4d& b, double tol) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.ptr()[i], b.ptr()[i], tol) << "element " << i;
}

TEST(Matrix4, ColumnMajorStorage) {
    const Mat4d m = sequence();
    EXPECT_EQ(m(0, 1), 2.0);
    EXPECT_EQ(m(1, 0), 5.0);
    EXPECT_EQ(m.rowCol(3, 2), 15.0);
    // Element (row, column) is at column * 4 + row: (3, 2) is at index 11 and holds 15.
    const double expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.ptr()[i], expected[i]);
    static_assert(sizeof(Mat4f) == 16 * sizeof(float), "plain 16 floats for OpenGL");
    static_assert(sizeof(Mat3f) == 9 * sizeof(float), "plain 9 floats for OpenGL");
}

TEST(Matrix4, ConstantsAndTests) {
    EXPECT_TRUE(Mat4d().isIdentity());
    EXPECT_TRUE(Mat4f::IDENTITY.isIdentity());
    EXPECT_TRUE(Mat4d::ZERO.isZero());
    Mat4d m;
    // 1 + 1e-15 is still a double distinct from 1, so this proves that isIdentity() has no
    // tolerance.
    m(2, 2) = 1.0 + 1e-15;
    EXPECT_FALSE(m.isIdentity());
    m.setZero();
    EXPECT_TRUE(m.isZero());
    m.setIdentity();
    EXPECT_EQ(m, Mat4d::IDENTITY);
    Mat4d n;
    // Equality must follow floating-point rules element by element; comparing the bytes would find
    // a matrix with NaN equal to itself.
    n(1, 2) = std::nan("");
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n != n);
}

TEST(Matrix4, ProductAppliesRightOperandFirst) {
    const Mat4d t = Mat4d::fromTranslation(Vec3d(1, 0, 0));
    const Mat4d s = Mat4d::fromScaling(Vec3d(2, 2, 2));
    // Scale first, then translate.
    EXPECT_EQ(Vec3d(1, 1, 1).getTransformedPoint(t * s), Vec3d(3, 2, 2));
    // Here the translation comes first: (1, 1, 1) becomes (2, 1, 1), then doubles to (4, 2, 2).
    EXPECT_EQ(Vec3d(1, 1, 1).getTransformedPoint(s * t), Vec3d(4, 2, 2));
    Mat4d a = sequence();
    const Mat4d b = sequence();
    // The operand is the matrix being written, so no element may be overwritten while it is still
    // to be read. The first element is 1*1 + 2*5 + 3*9 + 4*13 = 90.
    a.multiply(a);
    const Mat4d expected(90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600);
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b * b, expected);
    EXPECT_EQ(b * Mat4d(), b);
}

TEST(Matrix4, TransformsIgnoreRowThree) {
    Mat4d m = Mat4d::fromTranslation(Vec3d(5, 6, 7));
    EXPECT_EQ(m.rowCol(1, 3), 6.0);
    // The translation fills column 3, at indices 12 to 14 of the storage.
    EXPECT_EQ(m.ptr()[13], 6.0);
    m(3, 0) = 9; // never read: no homogeneous division
    EXPECT_EQ(Vec3d(1, 1, 1).getTransformedPoint(m), Vec3d(6, 7, 8));
    // A vector is a direction, so the translation does not move it.
    EXPECT_EQ(Vec3d(1, 1, 1).getTransformedVector(m), Vec3d(1, 1, 1));
    EXPECT_EQ(m.translation(), Vec3d(5, 6, 7));
}

TEST(Matrix4, Rotation) {
    // The axis has length 3 and must be normalised first, or the result would be scaled. A quarter
    // turn about z takes x to y.
    const Vec3d r = Vec3d(1, 0, 0).getTransformedVector(Mat4d::fromRotation(Vec3d(0, 0, 3), PI / 2));
    EXPECT_NEAR(r.x(), 0, 1e-15);
    EXPECT_NEAR(r.y(), 1, 1e-15);
    EXPECT_EQ(r.z(), 0);
    Vec3d axis(0, 0, 3); // a caller's axis comes back normalised
    EXPECT_EQ(Mat4d::fromRotation(axis, 0.5), Mat4d::fromRotation(Vec3d(0, 0, 1), 0.5));
    EXPECT_EQ(axis, Vec3d(0, 0, 1));
    const float a = 0.7f;
    // A zero axis has no direction to normalise: the axis products vanish and cos(a) is left on
    // the diagonal, which is neither a rotation nor the identity.
    const Mat4f zeroAxis = Mat4f::fromRotation(Vec3f::ZERO, a);
    EXPECT_EQ(zeroAxis, Mat4f(std::cos(a), 0, 0, 0, 0, std::cos(a), 0, 0, 0, 0, std::cos(a), 0, 0, 0, 0, 1));
    // Single precision: (row 0, column 1) = xy(1 - c) - zs with c, s from cosf, sinf.
    const Mat4f rz = Mat4f::fromRotation(Vec3f(0, 0, 1), a);
    EXPECT_EQ(rz(0, 1), -std::sin(a));
    EXPECT_EQ(rz(1, 0), std::sin(a));
}

TEST(Matrix4, TranslatePostMultiply) {
    Mat4f m = Mat4f::fromScaling(Vec3f(2, 2, 2));
    m.translatePostMultiply(Vec3f(1, 2, 3));
    // The translation acts after the scaling despite the method's name, so it stays (1, 2, 3); the
    // other order would give (2, 4, 6).
    EXPECT_EQ(m, Mat4f::fromTranslation(Vec3f(1, 2, 3)) * Mat4f::fromScaling(Vec3f(2, 2, 2)));
}

TEST(Matrix4, Invert) {
    Mat4d zero = Mat4d::ZERO;
    EXPECT_FALSE(zero.invert());
    EXPECT_TRUE(zero.isZero());

    Mat4d singular = sequence(); // dependent rows; integer minors make det exactly 0
    EXPECT_EQ(singular.determinant(), 0.0);
    EXPECT_FALSE(singular.invert());
    EXPECT_EQ(singular, sequence());

    Mat4d s = Mat4d::fromScaling(Vec3d(2, 4, 8));
    EXPECT_TRUE(s.invert());
    EXPECT_EQ(s, Mat4d::fromScaling(Vec3d(0.5, 0.25, 0.125)));

    // Nearly singular is still inverted: no tolerance.
    Mat4d tiny = Mat4d::fromScaling(Vec3d(1e-200, 1e-100, 1));
    EXPECT_TRUE(tiny.invert());
    EXPECT_DOUBLE_EQ(tiny(1, 1), 1e100);

    // A NaN determinant is not equal to 0, so a test for zero alone would let this matrix through.
    Mat4d nan;
    nan(0, 0) = std::nan("");
    EXPECT_FALSE(nan.invert());

    const Mat4d m = Mat4d::fromTranslation(Vec3d(1, -2, 3)) * Mat4d::fromRotation(Vec3d(1, 2, 3), 0.4) *
                    Mat4d(2, 0.5, 0, 0, 0, 1, 0.25, 0, 0.1, 0, 3, 0, 0, 0, 0, 1);
    Mat4d inv = m;
    EXPECT_TRUE(inv.invert());
    expectNear(m * inv, Mat4d(), 1e-14);
    expectNear(inv * m, Mat4d(), 1e-14);
    // Starts as false so that getInverted() has to set it.
    bool ok = false;
    expectNear(inv.getInverted(&ok), m, 1e-14);
    EXPECT_TRUE(ok);

    // A general (non-affine) matrix too.
    const Mat4d g(4, 7, 2, 3, 0, 5, 0, 1, 1, 0, 3, 2, 6, 1, 1, 9);
    Mat4d gi = g;
    EXPECT_TRUE(gi.invert());
    expectNear(g * gi, Mat4d(), 1e-14);
}

TEST(Matrix4, PrecisionConversion) {
    const Mat4f f(sequence());
    EXPECT_EQ(f(1, 0), 5.0f);
    const Mat4d d(Mat4f::fromTranslation(Vec3f(0.1f, 0, 0)));
    // Widening keeps the rounded float value, which is not the double 0.1.
    EXPECT_EQ(d(0, 3), static_cast<double>(0.1f));
}

TEST(Matrix3, UpperLeftInvertTranspose) {
    const Mat4f m4(1, 2, 3, 10, 0, 1, 4, 11, 5, 6, 0, 12, 0, 0, 0, 1);
    // Takes the upper left 3x3 part and drops the translation 10, 11, 12.
    Mat3f m(m4);
    EXPECT_EQ(m(0, 1), 2.0f);
    EXPECT_EQ(m(2, 0), 5.0f);
    EXPECT_EQ(m.ptr()[1], 0.0f); // column-major
    const Mat3f original = m;
    EXPECT_TRUE(m.invert());
    // The determinant is -24 + 40 - 15 = 1, so the inverse has whole numbers and can be compared
    // exactly.
    EXPECT_EQ(m, Mat3f(-24, 18, 5, 20, -15, -4, -5, 4, 1));
    EXPECT_TRUE((original * m).isIdentity());
    m.transpose();
    EXPECT_EQ(m(0, 1), 20.0f);
    // The second row is twice the first, so there is no inverse and the matrix must stay
    // unchanged.
    Mat3f singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    EXPECT_FALSE(singular.invert());
    EXPECT_EQ(singular, Mat3f(1, 2, 3, 2, 4, 6, 0, 0, 1));
    EXPECT_EQ(Mat3f() * Vec3f(1, 2, 3), Vec3f(1, 2, 3));
}

} // namespace
} // namespace matrix_test
