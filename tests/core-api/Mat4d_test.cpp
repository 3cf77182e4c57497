/*
 * Checks the 4x4 matrix class qen::Mat4d: storage order, copying, exact comparison, products,
 * factories and inversion. Arguments are given row by row while rawPointer() runs column by
 * column, and products act on column vectors, so the right-hand factor is applied first. Vec3d
 * serves as the probe that shows what a matrix does to a point or a direction.
 */
#include "qen/Mat4d.h"
#include "qen/Vec3d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mat4d_test {
namespace {

using qen::Mat4d;
using qen::Vec3d;

const double PI = 3.141592653589793;

// Sixteen different values, so a misplaced element shows. The matrix is singular, which Invert
// relies on: row 1 - 2 * row 2 + row 3 is zero, as in 1 - 10 + 9.
Mat4d sequence() {
    return Mat4d(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
}

TEST(Mat4d, RowByRowArgumentsColumnMajorStorage) {
    const Mat4d m = sequence();
    EXPECT_EQ(m.rowCol(0, 1), 2.0);
    EXPECT_EQ(m.rowCol(1, 0), 5.0);
    EXPECT_EQ(m(3, 3), 16.0);
    // Element (row, col) sits at col * 4 + row, so (0, 1) = 2 is at index 4.
    const double expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.rawPointer()[i], expected[i]) << i;
}

TEST(Mat4d, ElementAccess) {
    Mat4d m;
    EXPECT_TRUE(m.isIdentity());
    m.setRowCol(2, 3, 4.5);
    EXPECT_EQ(m.rawPointer()[14], 4.5);
    m(0, 3) = -1;
    EXPECT_EQ(m.rawPointer()[12], -1.0);
    const Mat4d& c = m;
    EXPECT_EQ(c(2, 3), 4.5);
}

TEST(Mat4d, CopiesValuesNeverThePrivateObject) {
    Mat4d a = sequence();
    Mat4d b(a);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.rawPointer(), b.rawPointer());
    b(0, 0) = 100;
    EXPECT_EQ(a(0, 0), 1.0);
    Mat4d c;
    const double* own = c.rawPointer();
    c = a;
    // Assignment writes into the existing private object, so a pointer taken earlier still points
    // at the values.
    EXPECT_EQ(c.rawPointer(), own);
    EXPECT_EQ(c, a);
    c = c;
    EXPECT_EQ(c, a);
}

TEST(Mat4d, IdentityAndZero) {
    Mat4d m;
    // The next double above 1 already counts as different: there is no tolerance.
    m(1, 1) = std::nextafter(1.0, 2.0);
    EXPECT_FALSE(m.isIdentity());
    m.setIdentity();
    EXPECT_TRUE(m.isIdentity());
    EXPECT_FALSE(m.isZero());
    m.setZero();
    EXPECT_TRUE(m.isZero());
    m(3, 0) = -0.0;
    EXPECT_TRUE(m.isZero());
    Mat4d n;
    // NaN differs from itself, and so does a matrix that holds one.
    n(2, 1) = std::nan("");
    EXPECT_FALSE(n == n);
    EXPECT_TRUE(n != n);
}

TEST(Mat4d, Product) {
    const Mat4d a = sequence();
    // First element: 1*1 + 2*5 + 3*9 + 4*13 = 90.
    const Mat4d expected(90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600);
    EXPECT_EQ(a * a, expected);
    Mat4d b = a;
    b = b * b; // assigning a product to one of its operands
    EXPECT_EQ(b, expected);
    const Mat4d t = Mat4d::fromTranslation(Vec3d(1, 0, 0));
    const Mat4d s = Mat4d::fromScaling(Vec3d(2, 2, 2));
    Vec3d p(1, 1, 1);
    // (1, 1, 1) becomes (2, 2, 2), then (3, 2, 2); the other order would give (4, 2, 2).
    p.transformPoint(t * s); // scaling applied first
    EXPECT_EQ(p, Vec3d(3, 2, 2));
}

TEST(Mat4d, Factories) {
    const Mat4d t = Mat4d::fromTranslation(Vec3d(5, 6, 7));
    EXPECT_EQ(t.rowCol(1, 3), 6.0);
    EXPECT_EQ(t.rawPointer()[13], 6.0);
    EXPECT_EQ(t, Mat4d(1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1));
    EXPECT_EQ(Mat4d::fromScaling(Vec3d(2, 3, 4)), Mat4d(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1));

    Vec3d v(1, 0, 0);
    v.transformVector(Mat4d::fromRotation(Vec3d(0, 0, 1), PI / 2));
    EXPECT_NEAR(v.x(), 0.0, 1e-15);
    EXPECT_NEAR(v.y(), 1.0, 1e-15);
    EXPECT_EQ(v.z(), 0.0);

    const double a = 0.3;
    const double c = std::cos(a);
    // A zero axis cannot be normalised; its terms drop out and the cosine is left on the diagonal.
    EXPECT_EQ(Mat4d::fromRotation(Vec3d(0, 0, 0), a), Mat4d(c, 0, 0, 0, 0, c, 0, 0, 0, 0, c, 0, 0, 0, 0, 1));

    // Any axis length: the axis is normalised; the rotation is orthonormal.
    const Mat4d r = Mat4d::fromRotation(Vec3d(1, 2, 2), 1.1);
    Mat4d rt;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) rt(i, j) = r(j, i);
    const Mat4d i = r * rt;
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(i.rawPointer()[k], Mat4d().rawPointer()[k], 1e-15);
    Vec3d axis(1, 2, 2);
    axis.transformVector(r);
    EXPECT_NEAR(axis.x(), 1, 1e-15);
    EXPECT_NEAR(axis.y(), 2, 1e-15);
    EXPECT_NEAR(axis.z(), 2, 1e-15);
}

TEST(Mat4d, Invert) {
    Mat4d zero;
    zero.setZero();
    // A failed invert leaves the matrix as it was.
    EXPECT_FALSE(zero.invert());
    EXPECT_TRUE(zero.isZero());

    Mat4d singular = sequence();
    EXPECT_FALSE(singular.invert());
    EXPECT_EQ(singular, sequence());

    Mat4d s = Mat4d::fromScaling(Vec3d(2, 4, 8));
    EXPECT_TRUE(s.invert());
    EXPECT_EQ(s, Mat4d::fromScaling(Vec3d(0.5, 0.25, 0.125)));

    // The determinant is 1e-300: tiny, but not zero, so it inverts.
    Mat4d nearlySingular = Mat4d::fromScaling(Vec3d(1, 1, 1e-300));
    EXPECT_TRUE(nearlySingular.invert());

    const Mat4d m = Mat4d::fromTranslation(Vec3d(1, 2, 3)) * Mat4d::fromRotation(Vec3d(0, 1, 1), 0.5) *
                    Mat4d(4, 7, 2, 3, 0, 5, 0, 1, 1, 0, 3, 2, 6, 1, 1, 9);
    Mat4d inv = m;
    EXPECT_TRUE(inv.invert());
    const Mat4d p = m * inv;
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(p.rawPointer()[k], Mat4d().rawPointer()[k], 1e-13) << k;
}

} // namespace
} // namespace mat4d_test
