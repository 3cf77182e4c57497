/*
 * Implements vector arithmetic in double precision, with a float and a four-component variant for
 * point transforms: comparison, normalising, angles, rotation, projection and distance to a line.
 * Most operations change the vector in place, so old components are saved before the first write.
 * Rotations about a main axis share one two-component turn, and quaternion rotation goes through
 * axis and angle. Degenerate input, such as a zero length, is caught before a division and handled
 * by a fixed result or an early return.
 */
#include "KWVector.h"

#include "KWMath.h"
#include "KWMatrix4.h"
#include "KWQuaternion.h"

#include <cmath>

namespace {

// Single-precision constants widened to double: the results of GetAngle
// depend on them (pi = 3.1415927410125732, limit = 0.9999989867210388).
constexpr double kPiFloat = static_cast<double>(3.14159265358979323846f);
// Beyond this cosine GetAngle snaps to 0 or pi, so directions less than about 0.0014 radians apart
// count as the same.
constexpr double kCosineLimit = static_cast<double>(0.999999f);

constexpr double kTolerance = 1e-12;

// Turns the pair (a, b) by the angle: a, b become a cos - b sin, a sin + b cos.
void RotatePair(double& a, double& b, double cosA, double sinA)
{
    // Both old values are kept because the second line still needs a after it has been
    // overwritten.
    const double oa = a;
    const double ob = b;
    a = oa * cosA - ob * sinA;
    b = oa * sinA + ob * cosA;
}

} // namespace

KWbool KWVector::IsZero(KWbool exact) const
{
    if (exact) {
        return x == 0.0 && y == 0.0 && z == 0.0;
    }
    return KWIsZero(x) && KWIsZero(y) && KWIsZero(z);
}

KWbool KWVector::IsEqual(const KWVector& o) const
{
    return KWIsEqual(x, o.x, kTolerance) && KWIsEqual(y, o.y, kTolerance) && KWIsEqual(z, o.z, kTolerance);
}

// Takes the ratio k from the first component of o that is not near zero, then checks it on all
// three: (2, 4, 0) against (1, 2, 0) gives k = 2, which fits. Opposite directions count as
// parallel through a negative k. A zero vector is parallel to everything as this, but as o only to
// another zero vector.
KWbool KWVector::IsParallel(const KWVector& o) const
{
    double k = 0.0;
    if (!KWIsZero(o.x)) {
        k = x / o.x;
    } else if (!KWIsZero(x)) {
        return false;
    } else if (!KWIsZero(o.y)) {
        k = y / o.y;
    } else if (!KWIsZero(y)) {
        return false;
    } else if (!KWIsZero(o.z)) {
        k = z / o.z;
    } else if (!KWIsZero(z)) {
        return false;
    }
    return KWIsEqual(k * o.x, x, kTolerance) && KWIsEqual(k * o.y, y, kTolerance) && KWIsEqual(k * o.z, z, kTolerance);
}

KWbool KWVector::Normalize()
{
    const double s = x * x + y * y + z * z;
    // Written as a negated comparison so that a NaN also ends in the zero branch. The limit is on
    // the squared length.
    if (!(s > 1e-60)) {
        x = y = z = 0.0;
        return false;
    }
    const double f = 1.0 / std::sqrt(s);
    x *= f;
    y *= f;
    z *= f;
    return true;
}

KWVector KWVector::GetNormalized() const
{
    KWVector v(*this);
    v.Normalize();
    return v;
}

// A negative length reverses the direction. Asking for length 0 gives the zero vector and true; a
// near-zero vector cannot be stretched, so it becomes zero and returns false.
KWbool KWVector::SetLength(double length)
{
    const double s = x * x + y * y + z * z;
    if (s < 1e-60 || length == 0.0) {
        x = y = z = 0.0;
        return length == 0.0;
    }
    // f is old length over new, hence the divisions: (3, 4, 0) set to 10 has f = 0.5 and becomes
    // (6, 8, 0).
    const double f = std::sqrt(s) / length;
    x /= f;
    y /= f;
    z /= f;
    return true;
}

void KWVector::Round()
{
    x = KWRound(x);
    y = KWRound(y);
    z = KWRound(z);
}

// Compares signed values, unlike GetDominantAxis: for (-5, 1, 0) this gives 1 at index 1, the
// other axis 0. Ties keep the lower index in both.
double KWVector::GetMaxComponent(int* index) const
{
    double value = x;
    int i = 0;
    if (y > value) {
        value = y;
        i = 1;
    }
    if (z > value) {
        value = z;
        i = 2;
    }
    if (index) {
        *index = i;
    }
    return value;
}

int KWVector::GetDominantAxis() const
{
    double value = std::fabs(x);
    int i = 0;
    if (std::fabs(y) > value) {
        value = std::fabs(y);
        i = 1;
    }
    if (std::fabs(z) > value) {
        i = 2;
    }
    return i;
}

double KWVector::GetAngle(const KWVector& o, KWbool degrees) const
{
    const double length = std::sqrt(Dot(*this) * o.Dot(o));
    if (KWIsZero(length)) {
        return 0.0;
    }
    const double c = Dot(o) / length;
    double angle;
    // Rounding can push the cosine slightly past 1 or -1, where acos yields NaN; the snapping
    // keeps it inside the domain.
    if (c < -kCosineLimit) {
        angle = kPiFloat;
    } else if (c > kCosineLimit) {
        angle = 0.0;
    } else {
        angle = std::acos(c);
    }
    if (degrees) {
        // Divides by the same widened float pi that the snapped angle uses, so opposite vectors
        // give exactly 180.
        angle = angle * 180.0 / kPiFloat;
    }
    return angle;
}

// The matrix is stored by columns, with the translation in elements 12 to 14. Elements 3, 7, 11
// and 15 are ignored, so there is no perspective division.
void KWVector::TransformPoint(const KWMatrix4& matrix)
{
    const double* m = matrix.m_values;
    const double ox = x;
    const double oy = y;
    const double oz = z;
    x = m[0] * ox + m[4] * oy + m[8] * oz + m[12];
    y = m[1] * ox + m[5] * oy + m[9] * oz + m[13];
    z = m[2] * ox + m[6] * oy + m[10] * oz + m[14];
}

// Leaves out the translation, as suits directions and offsets.
void KWVector::TransformVector(const KWMatrix4& matrix)
{
    const double* m = matrix.m_values;
    const double ox = x;
    const double oy = y;
    const double oz = z;
    x = m[0] * ox + m[4] * oy + m[8] * oz;
    y = m[1] * ox + m[5] * oy + m[9] * oz;
    z = m[2] * ox + m[6] * oy + m[10] * oz;
}

void KWVector::RotateX(double angle)
{
    KWRotateAboutX(this, std::cos(angle), std::sin(angle));
}

void KWVector::RotateY(double angle)
{
    KWRotateAboutY(this, std::cos(angle), std::sin(angle));
}

void KWVector::RotateZ(double angle)
{
    KWRotateAboutZ(this, std::cos(angle), std::sin(angle));
}

// The axis is passed by value, so normalising it does not touch the caller's vector. Positive
// angles turn as in RotateZ: about (0, 0, 1) by a quarter turn, (1, 0, 0) becomes (0, 1, 0).
void KWVector::RotateAboutAxis(KWVector axis, double angle)
{
    if (!axis.Normalize()) {
        return;
    }
    const double ax = axis.x;
    const double ay = axis.y;
    const double az = axis.z;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    const double ox = x;
    const double oy = y;
    const double oz = z;
    x = (t * ax * ax + c) * ox + (t * ax * ay - s * az) * oy + (t * ax * az + s * ay) * oz;
    y = (t * ax * ay + s * az) * ox + (t * ay * ay + c) * oy + (t * ay * az - s * ax) * oz;
    z = (t * ax * az - s * ay) * ox + (t * ay * az + s * ax) * oy + (t * az * az + c) * oz;
}

void KWVector::RotateByQuaternion(const double* q)
{
    KWVector axis(0.0, 0.0, 0.0);
    double angle = 0.0;
    KWQuaternionToAxisAngle(q, &axis, &angle);
    // RotateAboutAxis leaves the vector alone for an axis whose squared length
    // is not above 1e-60, and normalises any other.
    RotateAboutAxis(axis, angle);
}

KWbool KWVector::ProjectOntoPlane(const KWVector& n)
{
    // The double cross product points along the in-plane part of this vector, and n need not have
    // unit length. For (1, 2, 3) and n = (0, 0, 2) it is (4, 8, 0), and the projection becomes (1,
    // 2, 0). If the vector is parallel to n, the length is zero and the vector stays unchanged.
    const KWVector e = n.Cross(*this).Cross(n);
    const double length = e.GetLength();
    if (KWIsZero(length)) {
        return false;
    }
    const KWVector u = e / length;
    *this = u * Dot(u);
    return true;
}

// The result is not normalised: (2, 0, 4) gives (1, 0, -0.5). A vector along x, and the zero
// vector, give the y axis.
KWVector KWVector::GetPerpendicular() const
{
    if (z != 0.0) {
        return KWVector(1.0, 0.0, -x / z);
    }
    if (y != 0.0) {
        return KWVector(1.0, -x / y, 0.0);
    }
    return KWVector(0.0, 1.0, 0.0);
}

void KWVectorFloat::TransformPoint(const KWMatrix4& matrix)
{
    const double* m = matrix.m_values;
    // The matrix is narrowed before the arithmetic, so the result can differ in the last digits
    // from a double transform rounded at the end.
    const float m0 = static_cast<float>(m[0]);
    const float m1 = static_cast<float>(m[1]);
    const float m2 = static_cast<float>(m[2]);
    const float m4 = static_cast<float>(m[4]);
    const float m5 = static_cast<float>(m[5]);
    const float m6 = static_cast<float>(m[6]);
    const float m8 = static_cast<float>(m[8]);
    const float m9 = static_cast<float>(m[9]);
    const float m10 = static_cast<float>(m[10]);
    const float m12 = static_cast<float>(m[12]);
    const float m13 = static_cast<float>(m[13]);
    const float m14 = static_cast<float>(m[14]);
    const float ox = x;
    const float oy = y;
    const float oz = z;
    x = ((m0 * ox + m4 * oy) + m8 * oz) + m12;
    y = ((m1 * ox + m5 * oy) + m9 * oz) + m13;
    z = ((m2 * ox + m6 * oy) + m10 * oz) + m14;
}

// The old w is not read; the point is transformed as if it were 1. The new w is stored without
// dividing x, y and z by it.
void KWVector4::Transform(const KWMatrix4& matrix)
{
    const double* m = matrix.m_values;
    const double ox = x;
    const double oy = y;
    const double oz = z;
    x = ox * m[0] + oy * m[4] + oz * m[8] + m[12];
    y = ox * m[1] + oy * m[5] + oz * m[9] + m[13];
    z = ox * m[2] + oy * m[6] + oz * m[10] + m[14];
    w = ox * m[3] + oy * m[7] + oz * m[11] + m[15];
}

void KWRotateAboutX(KWVector* v, double cosA, double sinA)
{
    if (v) {
        RotatePair(v->y, v->z, cosA, sinA);
    }
}

// z then x: the turn from z towards x is positive about y.
void KWRotateAboutY(KWVector* v, double cosA, double sinA)
{
    if (v) {
        RotatePair(v->z, v->x, cosA, sinA);
    }
}

void KWRotateAboutZ(KWVector* v, double cosA, double sinA)
{
    if (v) {
        RotatePair(v->x, v->y, cosA, sinA);
    }
}

double KWPointLineSquaredDistance(const KWVector& a, const KWVector& b, const KWVector& p)
{
    const KWVector d = b - a;
    if (d.IsZero(true)) {
        return p.GetSquaredDistance(a);
    }
    // t is not limited to 0 to 1, so the distance is to the infinite line: for a = (0, 0, 0), b =
    // (2, 0, 0), p = (5, 3, 0), t is 2.5 and the result 9.
    const double t = (p - a).Dot(d) / d.Dot(d);
    const KWVector foot = a + d * t;
    return p.GetSquaredDistance(foot);
}

double KWPointLineDistance(const KWVector& a, const KWVector& b, const KWVector& p)
{
    return std::sqrt(KWPointLineSquaredDistance(a, b, p));
}
