#pragma once

// 4x4 matrix of doubles. Column-major: element (row r, column c) is
// m_values[r + 4c]. Points are column vectors multiplied from the right, so
// the translation of an affine matrix is m_values[12..14], and A·B applied to a
// point applies B first. The archive's "Row1" is values 0, 4, 8, 12.

#include "KWTypes.h"
#include "KWVector.h"

#include <cfloat>

class KWMatrix4 {
public:
    // Values are left unset, as for the matrix arrays.
    KWMatrix4() = default;
    KWMatrix4(const KWMatrix4&) = default;
    KWMatrix4& operator=(const KWMatrix4&) = default;
    // All sixteen values v.
    explicit constexpr KWMatrix4(double v) : m_values{v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v} {}

    void Set(const KWMatrix4& a) { *this = a; }
    void SetAll(double v);
    void SetZero() { SetAll(0.0); }
    void SetIdentity();
    void SetUndefined() { SetAll(DBL_MAX); }
    void SetFromArray(const double* v);
    void CopyToArray(double* v) const;
    // Columns 0, 1, 2 from the axes; column 3 = (0, 0, 0, 1).
    void SetFromAxes(const KWVector& x, const KWVector& y, const KWVector& z);
    void GetAxes(KWVector* x, KWVector* y, KWVector* z) const;
    // Turns coordinates in the frame (d2, u2, d2 × u2) into coordinates in the
    // frame (d1, u1, d1 × u1).
    void SetFrameAlignment(const KWVector& d1, const KWVector& u1, const KWVector& d2, const KWVector& u2);

    // Q(q) turns points by -angle about the quaternion's axis; its transpose
    // by +angle.
    void SetFromQuaternion(const double* q);
    void SetFromQuaternionTransposed(const double* q);
    void GetQuaternion(double* q) const;
    void GetQuaternionTransposed(double* q) const;

    // Column c (0 .. 3); any other index gives column 0.
    const double* operator[](int c) const { return (c >= 0 && c < 4) ? m_values + 4 * c : m_values; }
    double* operator[](int c) { return (c >= 0 && c < 4) ? m_values + 4 * c : m_values; }

    // Blocks are held column by column: src[i * rows + j] is element
    // (row0 + j, col0 + i).
    void SetBlock(const double* src, int col0, int row0, int cols, int rows);
    void FillBlock(int col0, int row0, int cols, int rows, double v);
    void GetBlock(double* dst, int col0, int row0, int cols, int rows) const;

    KWbool operator==(const KWMatrix4& a) const;
    KWbool operator!=(const KWMatrix4& a) const { return !(*this == a); }
    // Exact, or every value within the relative tolerance 1e-12.
    KWbool IsEqual(const KWMatrix4& a, KWbool exact) const;
    KWbool IsIdentity() const;
    // Only m0 is looked at: 1e308 or more, or NaN.
    KWbool IsUndefined() const { return !(m_values[0] < 1e308); }

    KWMatrix4& operator+=(const KWMatrix4& a);
    KWMatrix4& operator-=(const KWMatrix4& a);
    KWMatrix4& operator*=(double f);
    KWMatrix4& operator/=(double f);
    // this = this·b
    KWMatrix4& operator*=(const KWMatrix4& b);
    KWMatrix4 operator+() const { return *this; }
    KWMatrix4 operator-() const;
    KWMatrix4 operator+(const KWMatrix4& b) const;
    KWMatrix4 operator-(const KWMatrix4& b) const;

    // result = a·b; result may be a or b.
    static void Multiply(KWMatrix4* result, const KWMatrix4& a, const KWMatrix4& b);
    // result = this·b; result may be this matrix or b.
    void MultiplyInto(const KWMatrix4& b, KWMatrix4* result) const;

    KWMatrix4 GetTransposed() const;
    void Transpose();
    double GetDeterminant() const;
    void GetAdjugate(KWMatrix4* out) const;
    // False, and nothing changed, when |det| < 1e-60.
    KWbool Invert();
    KWbool Invert(KWMatrix4* out) const;
    // The zero matrix when |det| < 1e-60.
    KWMatrix4 GetInverse() const;

    // M = T·M: the translation is applied after M.
    void Translate(const KWVector& t) { Translate(t.x, t.y, t.z); }
    void Translate(double tx, double ty, double tz);
    // M = M·T: the translation is applied before M.
    void PreTranslate(double tx, double ty, double tz);
    // M = S·M
    void Scale(double sx, double sy, double sz);
    // M = Q(q)·M: points are turned by -angle about the axis after M.
    void Rotate(double x, double y, double z, double angle);
    void Rotate(const KWVector& axis, double angle) { Rotate(axis.x, axis.y, axis.z, angle); }
    // M = Q(q)ᵀ·M: points are turned by +angle about the axis after M.
    void RotateTransposed(double x, double y, double z, double angle);
    void RotateTransposed(const KWVector& axis, double angle) { RotateTransposed(axis.x, axis.y, axis.z, angle); }

    double m_values[16];
};

// DBL_MAX in all sixteen values.
inline constexpr KWMatrix4 KW_MATRIX4_UNDEFINED(DBL_MAX);
