#pragma once

#include "qen/CoreExport.h"
#include "qen/PimplPointerHolder.h"

namespace qen {

class Mat4dPrivate;
class Vec3d;

// 4x4 double matrix stored column-major: element (row r, column c) is value
// r + 4c of rawPointer(). Points are column vectors multiplied from the
// right (p' = M * p); the translation lies in values 12 to 14.
class QEN_CORE_EXPORT Mat4d {
public:
    // Identity.
    Mat4d();
    // The values are given row by row, as the matrix is written.
    Mat4d(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13, double m20,
          double m21, double m22, double m23, double m30, double m31, double m32, double m33);
    Mat4d(const Mat4d& other);
    Mat4d& operator=(const Mat4d& other);
    ~Mat4d();

    bool operator==(const Mat4d& other) const;
    bool operator!=(const Mat4d& other) const;
    // this * other; other is applied first.
    const Mat4d operator*(const Mat4d& other) const;

    void setIdentity();
    bool isIdentity() const;
    void setZero();
    bool isZero() const;

    double& operator()(int row, int column);
    double operator()(int row, int column) const;
    double rowCol(int row, int column) const;
    void setRowCol(int row, int column, double value);
    const double* rawPointer() const;

    static const Mat4d fromTranslation(const Vec3d& translation);
    static const Mat4d fromScaling(const Vec3d& factors);
    // Right-handed rotation by the angle (radians) about the axis.
    static const Mat4d fromRotation(const Vec3d& axis, double angle);

    // False, and the matrix unchanged, only for an exactly zero determinant.
    bool invert();

private:
    internal::PimplPointerHolder<Mat4dPrivate> m_pimpl;
};

} // namespace qen
