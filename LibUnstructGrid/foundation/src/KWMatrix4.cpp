/*
 * Implements a 4x4 matrix of doubles stored column by column: row r, column c is m_values[r + 4 *
 * c], with the translation in values 12 to 14 when vectors are columns. Products go through
 * Multiply, and inversion builds on minor3 by way of the determinant and the adjugate. Translate,
 * Scale and Rotate act as factors on the left, so they apply after what the matrix already does,
 * while PreTranslate acts on the right. Quaternions are four doubles x, y, z, w and come in two
 * mutually transposed conventions, so a matrix set with one has to be read back with the getter of
 * the same convention.
 */
#include "KWMatrix4.h"

#include "KWMath.h"
#include "KWQuaternion.h"

#include <cmath>

namespace {

constexpr double kTolerance = 1e-12;

// The single-precision 1e-8f widened (9.99999993922529e-9).
constexpr double kTraceLimitTransposed = static_cast<double>(1e-8f);

inline double element(const double* m, int row, int col)
{
    return m[row + 4 * col];
}

// Determinant of the 3x3 minor left after removing one row and one column.
double minor3(const double* m, int skipRow, int skipCol)
{
    int r[3];
    int c[3];
    // Collects the three remaining indices in ascending order, so skipping 1 leaves 0, 2, 3. The
    // cofactor signs in the callers rely on that order.
    for (int i = 0, n = 0; i < 4; ++i) {
        if (i != skipRow) {
            r[n++] = i;
        }
    }
    for (int i = 0, n = 0; i < 4; ++i) {
        if (i != skipCol) {
            c[n++] = i;
        }
    }
    const double e00 = element(m, r[0], c[0]);
    const double e01 = element(m, r[0], c[1]);
    const double e02 = element(m, r[0], c[2]);
    const double e10 = element(m, r[1], c[0]);
    const double e11 = element(m, r[1], c[1]);
    const double e12 = element(m, r[1], c[2]);
    const double e20 = element(m, r[2], c[0]);
    const double e21 = element(m, r[2], c[1]);
    const double e22 = element(m, r[2], c[2]);
    return e00 * (e11 * e22 - e12 * e21) - e01 * (e10 * e22 - e12 * e20) + e02 * (e10 * e21 - e11 * e20);
}

} // namespace

void KWMatrix4::SetAll(double v)
{
    for (double& value : m_values) {
        value = v;
    }
}

void KWMatrix4::SetIdentity()
{
    SetAll(0.0);
    m_values[0] = 1.0;
    m_values[5] = 1.0;
    m_values[10] = 1.0;
    m_values[15] = 1.0;
}

void KWMatrix4::SetFromArray(const double* v)
{
    for (int i = 0; i < 16; ++i) {
        m_values[i] = v[i];
    }
}

void KWMatrix4::CopyToArray(double* v) const
{
    for (int i = 0; i < 16; ++i) {
        v[i] = m_values[i];
    }
}

// The axes become columns 0 to 2 as given, with no normalizing or check that they are
// perpendicular.
void KWMatrix4::SetFromAxes(const KWVector& x, const KWVector& y, const KWVector& z)
{
    const KWVector* axes[3] = {&x, &y, &z};
    for (int c = 0; c < 3; ++c) {
        m_values[4 * c] = axes[c]->x;
        m_values[4 * c + 1] = axes[c]->y;
        m_values[4 * c + 2] = axes[c]->z;
        m_values[4 * c + 3] = 0.0;
    }
    m_values[12] = 0.0;
    m_values[13] = 0.0;
    m_values[14] = 0.0;
    m_values[15] = 1.0;
}

// A null pointer skips that axis.
void KWMatrix4::GetAxes(KWVector* x, KWVector* y, KWVector* z) const
{
    KWVector* axes[3] = {x, y, z};
    for (int c = 0; c < 3; ++c) {
        if (axes[c]) {
            *axes[c] = KWVector(m_values[4 * c], m_values[4 * c + 1], m_values[4 * c + 2]);
        }
    }
}

// Builds two frames, each from a direction, an up vector and their cross product, and stores the
// dot products of their axes. Column i holds axis i of the second frame measured along the first
// frame's axes, so for perpendicular inputs the matrix turns second-frame components into
// first-frame ones. The up vectors are normalized but not made perpendicular, so that is up to the
// caller.
void KWMatrix4::SetFrameAlignment(const KWVector& d1, const KWVector& u1, const KWVector& d2, const KWVector& u2)
{
    const KWVector a = d1.GetNormalized();
    const KWVector b = u1.GetNormalized();
    const KWVector h = a.Cross(b).GetNormalized();
    const KWVector e = d2.GetNormalized();
    const KWVector f = u2.GetNormalized();
    const KWVector g = e.Cross(f).GetNormalized();
    const KWVector* first[3] = {&a, &b, &h};
    const KWVector* second[3] = {&e, &f, &g};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m_values[j + 4 * i] = second[i]->Dot(*first[j]);
        }
        m_values[3 + 4 * i] = 0.0;
    }
    m_values[12] = 0.0;
    m_values[13] = 0.0;
    m_values[14] = 0.0;
    m_values[15] = 1.0;
}

// Dividing by the squared length n lets q have any nonzero length; a zero quaternion gives s = 0
// and so the identity. For a quarter turn about z, with z = w = 0.7071, m[1] is -1 and m[4] is 1,
// so applied to column vectors x goes to -y. The transposed form sends x to +y.
void KWMatrix4::SetFromQuaternion(const double* q)
{
    const double x = q[0];
    const double y = q[1];
    const double z = q[2];
    const double w = q[3];
    const double n = x * x + y * y + z * z + w * w;
    const double s = n > 0.0 ? 2.0 / n : 0.0;
    double* m = m_values;
    m[0] = 1.0 - s * (y * y + z * z);
    m[1] = s * (x * y - w * z);
    m[2] = s * (x * z + w * y);
    m[3] = 0.0;
    m[4] = s * (x * y + w * z);
    m[5] = 1.0 - s * (x * x + z * z);
    m[6] = s * (y * z - w * x);
    m[7] = 0.0;
    m[8] = s * (x * z - w * y);
    m[9] = s * (y * z + w * x);
    m[10] = 1.0 - s * (x * x + y * y);
    m[11] = 0.0;
    m[12] = 0.0;
    m[13] = 0.0;
    m[14] = 0.0;
    m[15] = 1.0;
}

void KWMatrix4::SetFromQuaternionTransposed(const double* q)
{
    SetFromQuaternion(q);
    Transpose();
}

// Reads back what SetFromQuaternion writes, assuming a pure rotation in the upper 3x3. The
// identity quaternion is stored first, so it is the result if a branch below gives up.
void KWMatrix4::GetQuaternion(double* q) const
{
    const double* m = m_values;
    q[0] = 0.0;
    q[1] = 0.0;
    q[2] = 0.0;
    q[3] = 1.0;
    // For a rotation this sum is 4 * w * w, so s is 1 / (4w) and 0.25 / s gives w again.
    const double trace = m[0] + m[5] + m[10] + 1.0;
    if (trace > 0.0) {
        const double s = 0.5 / std::sqrt(trace);
        q[0] = (m[9] - m[6]) * s;
        q[1] = (m[2] - m[8]) * s;
        q[2] = (m[4] - m[1]) * s;
        q[3] = 0.25 / s;
        return;
    }
    // With w at or near zero, the largest diagonal value picks the component to divide by, which
    // keeps r away from zero. A half turn about x has the diagonal 1, -1, -1: the sum above is 0,
    // the x branch gets r = 4, and q becomes 1, 0, 0, 0.
    if (m[5] > m[0] && !(m[10] > m[5])) {
        const double r = 2.0 * std::sqrt(1.0 + m[5] - m[0] - m[10]);
        if (KWIsZero(r)) {
            return;
        }
        q[0] = (m[1] + m[4]) / r;
        q[1] = 0.25 * r;
        q[2] = (m[6] + m[9]) / r;
        q[3] = (m[2] - m[8]) / r;
    } else if (!(m[5] > m[0]) && !(m[10] > m[0])) {
        const double r = 2.0 * std::sqrt(1.0 + m[0] - m[5] - m[10]);
        if (KWIsZero(r)) {
            return;
        }
        q[0] = 0.25 * r;
        q[1] = (m[1] + m[4]) / r;
        q[2] = (m[2] + m[8]) / r;
        q[3] = (m[9] - m[6]) / r;
    } else {
        const double r = 2.0 * std::sqrt(1.0 + m[10] - m[0] - m[5]);
        if (KWIsZero(r)) {
            return;
        }
        q[0] = (m[2] + m[8]) / r;
        q[1] = (m[6] + m[9]) / r;
        q[2] = 0.25 * r;
        q[3] = (m[4] - m[1]) / r;
    }
}

// Counterpart of SetFromQuaternionTransposed: the differences that carry the sign of w are
// reversed relative to GetQuaternion, while the sums stay the same.
void KWMatrix4::GetQuaternionTransposed(double* q) const
{
    const double* m = m_values;
    q[0] = 0.0;
    q[1] = 0.0;
    q[2] = 0.0;
    q[3] = 1.0;
    // The 1 is left out of this test, so the direct route needs w * w above about a quarter, not
    // just above zero. A 150 degree turn about x sums to about -0.73 and takes the x branch here,
    // whereas GetQuaternion still takes its direct route.
    if (m[0] + m[5] + m[10] > kTraceLimitTransposed) {
        const double s = 0.5 / std::sqrt(1.0 + m[0] + m[5] + m[10]);
        q[0] = (m[6] - m[9]) * s;
        q[1] = (m[8] - m[2]) * s;
        q[2] = (m[1] - m[4]) * s;
        q[3] = 0.25 / s;
        return;
    }
    if (m[5] > m[0] && !(m[10] > m[5])) {
        const double r = 2.0 * std::sqrt(1.0 + m[5] - m[0] - m[10]);
        // Written as a negated comparison so that a NaN root also leaves the identity in q.
        if (!(r > 0.0)) {
            return;
        }
        q[0] = (m[1] + m[4]) / r;
        q[1] = 0.25 * r;
        q[2] = (m[6] + m[9]) / r;
        q[3] = (m[8] - m[2]) / r;
    } else if (!(m[5] > m[0]) && !(m[10] > m[0])) {
        const double r = 2.0 * std::sqrt(1.0 + m[0] - m[5] - m[10]);
        if (!(r > 0.0)) {
            return;
        }
        q[0] = 0.25 * r;
        q[1] = (m[1] + m[4]) / r;
        q[2] = (m[2] + m[8]) / r;
        q[3] = (m[6] - m[9]) / r;
    } else {
        const double r = 2.0 * std::sqrt(1.0 + m[10] - m[0] - m[5]);
        if (!(r > 0.0)) {
            return;
        }
        q[0] = (m[2] + m[8]) / r;
        q[1] = (m[6] + m[9]) / r;
        q[2] = 0.25 * r;
        q[3] = (m[1] - m[4]) / r;
    }
}

// The source is packed column by column with rows values each. With col0 = 1, row0 = 0, cols = 2
// and rows = 3, src[3] starts the second column and lands in m_values[8]. The ranges are not
// checked: col0 + cols and row0 + rows may not exceed 4.
void KWMatrix4::SetBlock(const double* src, int col0, int row0, int cols, int rows)
{
    for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < rows; ++j) {
            m_values[4 * (col0 + i) + row0 + j] = src[i * rows + j];
        }
    }
}

void KWMatrix4::FillBlock(int col0, int row0, int cols, int rows, double v)
{
    for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < rows; ++j) {
            m_values[4 * (col0 + i) + row0 + j] = v;
        }
    }
}

// Uses the same packing as SetBlock, so a block read here can be written back unchanged; dst needs
// room for cols * rows values.
void KWMatrix4::GetBlock(double* dst, int col0, int row0, int cols, int rows) const
{
    for (int i = 0; i < cols; ++i) {
        for (int j = 0; j < rows; ++j) {
            dst[i * rows + j] = m_values[4 * (col0 + i) + row0 + j];
        }
    }
}

KWbool KWMatrix4::operator==(const KWMatrix4& a) const
{
    for (int i = 0; i < 16; ++i) {
        // Comparison is exact, and a NaN makes a matrix unequal even to itself.
        if (!(m_values[i] == a.m_values[i])) {
            return false;
        }
    }
    return true;
}

KWbool KWMatrix4::IsEqual(const KWMatrix4& a, KWbool exact) const
{
    if (exact) {
        return *this == a;
    }
    for (int i = 0; i < 16; ++i) {
        if (!KWIsEqual(m_values[i], a.m_values[i], kTolerance)) {
            return false;
        }
    }
    return true;
}

KWbool KWMatrix4::IsIdentity() const
{
    for (int i = 0; i < 16; ++i) {
        // Diagonal values sit at 0, 5, 10 and 15.
        const bool diagonal = (i % 5) == 0;
        if (diagonal ? !KWIsEqual(m_values[i], 1.0, kTolerance) : !KWIsZero(m_values[i])) {
            return false;
        }
    }
    return true;
}

KWMatrix4& KWMatrix4::operator+=(const KWMatrix4& a)
{
    for (int i = 0; i < 16; ++i) {
        m_values[i] += a.m_values[i];
    }
    return *this;
}

KWMatrix4& KWMatrix4::operator-=(const KWMatrix4& a)
{
    for (int i = 0; i < 16; ++i) {
        m_values[i] -= a.m_values[i];
    }
    return *this;
}

KWMatrix4& KWMatrix4::operator*=(double f)
{
    for (double& value : m_values) {
        value *= f;
    }
    return *this;
}

KWMatrix4& KWMatrix4::operator/=(double f)
{
    for (double& value : m_values) {
        value /= f;
    }
    return *this;
}

// The argument becomes the right factor, so on column vectors b acts before the current matrix.
KWMatrix4& KWMatrix4::operator*=(const KWMatrix4& b)
{
    Multiply(this, *this, b);
    return *this;
}

KWMatrix4 KWMatrix4::operator-() const
{
    KWMatrix4 result;
    for (int i = 0; i < 16; ++i) {
        result.m_values[i] = -m_values[i];
    }
    return result;
}

KWMatrix4 KWMatrix4::operator+(const KWMatrix4& b) const
{
    KWMatrix4 result(*this);
    result += b;
    return result;
}

KWMatrix4 KWMatrix4::operator-(const KWMatrix4& b) const
{
    KWMatrix4 result(*this);
    result -= b;
    return result;
}

void KWMatrix4::Multiply(KWMatrix4* result, const KWMatrix4& a, const KWMatrix4& b)
{
    // Operands are copied first so that result may be either of them.
    const KWMatrix4 left(a);
    const KWMatrix4 right(b);
    KWMatrix4 product(0.0);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += element(left.m_values, i, k) * element(right.m_values, k, j);
            }
            product.m_values[i + 4 * j] = sum;
        }
    }
    *result = product;
}

void KWMatrix4::MultiplyInto(const KWMatrix4& b, KWMatrix4* result) const
{
    Multiply(result, *this, b);
}

KWMatrix4 KWMatrix4::GetTransposed() const
{
    KWMatrix4 result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            result.m_values[c + 4 * r] = m_values[r + 4 * c];
        }
    }
    return result;
}

void KWMatrix4::Transpose()
{
    *this = GetTransposed();
}

double KWMatrix4::GetDeterminant() const
{
    // Laplace expansion along column 0 (values 0 .. 3).
    return m_values[0] * minor3(m_values, 0, 0) - m_values[1] * minor3(m_values, 1, 0) +
           m_values[2] * minor3(m_values, 2, 0) - m_values[3] * minor3(m_values, 3, 0);
}

// Collected in a local matrix because the minors are read from this one throughout, which lets out
// be the matrix itself. The matrix times its adjugate is the determinant times the identity, and
// Invert relies on this.
void KWMatrix4::GetAdjugate(KWMatrix4* out) const
{
    KWMatrix4 adjugate;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const double cofactor = ((i + j) % 2 == 0 ? 1.0 : -1.0) * minor3(m_values, i, j);
            // out(j, i) = cofactor(i, j)
            adjugate.m_values[j + 4 * i] = cofactor;
        }
    }
    *out = adjugate;
}

// Returns false and leaves out untouched when the determinant is within 1e-60 of zero. The limit
// is absolute, so tiny scales count as singular too: 1e-16 times the identity has a determinant of
// 1e-64.
KWbool KWMatrix4::Invert(KWMatrix4* out) const
{
    const double det = GetDeterminant();
    if (std::fabs(det) < 1e-60) {
        return false;
    }
    KWMatrix4 inverse;
    GetAdjugate(&inverse);
    // A division per value, not a multiplication by 1/det.
    for (double& value : inverse.m_values) {
        value /= det;
    }
    *out = inverse;
    return true;
}

KWbool KWMatrix4::Invert()
{
    return Invert(this);
}

// A singular matrix returns the starting value KWMatrix4(0.0) with no other sign of failure;
// callers that need to know should use Invert.
KWMatrix4 KWMatrix4::GetInverse() const
{
    KWMatrix4 inverse(0.0);
    Invert(&inverse);
    return inverse;
}

// Same as multiplying by a translation on the left: each column moves by its own bottom value,
// which is 1 only for the last column of an affine matrix.
void KWMatrix4::Translate(double tx, double ty, double tz)
{
    for (int c = 0; c < 4; ++c) {
        double* column = m_values + 4 * c;
        const double w = column[3];
        column[0] += tx * w;
        column[1] += ty * w;
        column[2] += tz * w;
    }
}

// Same as multiplying by a translation on the right, so the offset passes through the existing
// matrix first. On a uniform scale of 2, an offset of 1 along x adds 2 to m_values[12], where
// Translate adds 1. Only the last column is written, so the values read stay intact.
void KWMatrix4::PreTranslate(double tx, double ty, double tz)
{
    for (int r = 0; r < 4; ++r) {
        m_values[12 + r] += tx * m_values[r] + ty * m_values[4 + r] + tz * m_values[8 + r];
    }
}

// Scales rows 0 to 2 across all four columns, so an existing translation is scaled as well.
void KWMatrix4::Scale(double sx, double sy, double sz)
{
    for (int c = 0; c < 4; ++c) {
        m_values[4 * c] *= sx;
        m_values[4 * c + 1] *= sy;
        m_values[4 * c + 2] *= sz;
    }
}

// The rotation is the left factor, so it also turns any translation already present. Its direction
// follows the SetFromQuaternion convention; RotateTransposed turns the opposite way for the same
// arguments.
void KWMatrix4::Rotate(double x, double y, double z, double angle)
{
    double q[4];
    KWQuaternionFromAxisAngle(q, x, y, z, angle);
    KWMatrix4 rotation;
    rotation.SetFromQuaternion(q);
    Multiply(this, rotation, *this);
}

void KWMatrix4::RotateTransposed(double x, double y, double z, double angle)
{
    double q[4];
    KWQuaternionFromAxisAngle(q, x, y, z, angle);
    KWMatrix4 rotation;
    rotation.SetFromQuaternionTransposed(q);
    Multiply(this, rotation, *this);
}
