#pragma once

// Points and directions of the kernel: KWVector (doubles), KWVectorFloat
// (floats, as node coordinates are stored) and the homogeneous KWVector4.
// All three are plain runs of components so that arrays of them are
// contiguous and can be read and written as one block.

#include "KWTypes.h"

#include <cfloat>
#include <cmath>

class KWMatrix4;

class KWVector {
public:
    constexpr KWVector() : x(0.0), y(0.0), z(0.0) {}
    constexpr KWVector(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}

    KWbool operator==(const KWVector& o) const { return x == o.x && y == o.y && z == o.z; }
    KWbool operator!=(const KWVector& o) const { return !(*this == o); }

    KWVector operator+(const KWVector& o) const { return KWVector(x + o.x, y + o.y, z + o.z); }
    KWVector operator-(const KWVector& o) const { return KWVector(x - o.x, y - o.y, z - o.z); }
    KWVector operator-() const { return KWVector(-x, -y, -z); }
    KWVector operator*(double f) const { return KWVector(x * f, y * f, z * f); }
    KWVector operator/(double f) const { return KWVector(x / f, y / f, z / f); }
    KWVector& operator+=(const KWVector& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    KWVector& operator-=(const KWVector& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    KWVector& operator*=(double f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    KWVector& operator/=(double f)
    {
        x /= f;
        y /= f;
        z /= f;
        return *this;
    }

    double Dot(const KWVector& o) const { return x * o.x + y * o.y + z * o.z; }
    KWVector Cross(const KWVector& o) const
    {
        return KWVector(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    double GetSquaredLength() const { return x * x + y * y + z * z; }

    // exact: all three components are 0.0; otherwise each passes KWIsZero.
    KWbool IsZero(KWbool exact = false) const;
    // Every component equal within the relative tolerance 1e-12.
    KWbool IsEqual(const KWVector& o) const;
    // Parallel in either sense; a zero vector is parallel to every vector.
    KWbool IsParallel(const KWVector& o) const;

    double GetLength() const { return std::sqrt(x * x + y * y + z * z); }
    // False, and the vector becomes (0, 0, 0), when the squared length is not
    // above 1e-60 (or NaN).
    KWbool Normalize();
    KWVector GetNormalized() const;
    KWbool SetLength(double length);
    void Round();

    double GetMaxComponent(int* index = nullptr) const;
    int GetDominantAxis() const;

    double GetDistance(const KWVector& p) const { return std::sqrt(GetSquaredDistance(p)); }
    double GetSquaredDistance(const KWVector& p) const
    {
        const double dx = x - p.x;
        const double dy = y - p.y;
        const double dz = z - p.z;
        return dx * dx + dy * dy + dz * dz;
    }

    // Angle between the two directions; 0 for a zero vector. Directions closer
    // than about 0.08 degrees give exactly 0, opposite ones the float pi.
    double GetAngle(const KWVector& o, KWbool degrees = false) const;

    // In place, M applied from the left (column vectors); no division by w.
    void TransformPoint(const KWMatrix4& m);
    void TransformVector(const KWMatrix4& m);

    // Right-handed rotations about the coordinate axes.
    void RotateX(double angle);
    void RotateY(double angle);
    void RotateZ(double angle);
    // Rotation about an axis through the origin; a zero axis leaves the vector.
    void RotateAboutAxis(KWVector axis, double angle);
    // Rotation by the quaternion q (x, y, z, w).
    void RotateByQuaternion(const double* q);

    // Removes the component along n; false (unchanged) when this vector is
    // parallel to n or either is zero.
    KWbool ProjectOntoPlane(const KWVector& n);
    // A vector perpendicular to this one, not normalised.
    KWVector GetPerpendicular() const;

    void SetUndefined()
    {
        x = DBL_MAX;
        y = DBL_MAX;
        z = DBL_MAX;
    }

    double x;
    double y;
    double z;
};

inline KWVector operator*(double f, const KWVector& v)
{
    return v * f;
}

class KWVectorFloat {
public:
    constexpr KWVectorFloat() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr KWVectorFloat(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    KWbool operator==(const KWVectorFloat& o) const { return x == o.x && y == o.y && z == o.z; }
    KWbool operator!=(const KWVectorFloat& o) const { return !(*this == o); }

    // In place, in single precision with the matrix values narrowed to float.
    void TransformPoint(const KWMatrix4& m);
    float GetLength() const { return std::sqrt(x * x + y * y + z * z); }

    float x;
    float y;
    float z;
};

class KWVector4 {
public:
    constexpr KWVector4() : x(0.0), y(0.0), z(0.0), w(0.0) {}
    constexpr KWVector4(double vx, double vy, double vz, double vw) : x(vx), y(vy), z(vz), w(vw) {}

    KWbool operator==(const KWVector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    KWbool operator!=(const KWVector4& o) const { return !(*this == o); }

    // In place M·(x, y, z, 1): the stored w is not read.
    void Transform(const KWMatrix4& m);

    double x;
    double y;
    double z;
    double w;
};

// Rotations by a given cosine and sine; nothing happens for a null vector.
void KWRotateAboutX(KWVector* v, double cosA, double sinA);
void KWRotateAboutY(KWVector* v, double cosA, double sinA);
void KWRotateAboutZ(KWVector* v, double cosA, double sinA);

// Distance of p from the infinite line through a and b (from a when a == b).
double KWPointLineDistance(const KWVector& a, const KWVector& b, const KWVector& p);
double KWPointLineSquaredDistance(const KWVector& a, const KWVector& b, const KWVector& p);

// Constants, usable from any unit regardless of initialisation order.
inline constexpr KWVector KW_VECTOR_ZERO(0.0, 0.0, 0.0);
inline constexpr KWVector KW_VECTOR_ONE(1.0, 1.0, 1.0);
inline constexpr KWVector KW_VECTOR_X(1.0, 0.0, 0.0);
inline constexpr KWVector KW_VECTOR_Y(0.0, 1.0, 0.0);
inline constexpr KWVector KW_VECTOR_Z(0.0, 0.0, 1.0);
inline constexpr KWVector KW_VECTOR_NEG_X(-1.0, 0.0, 0.0);
inline constexpr KWVector KW_VECTOR_NEG_Y(0.0, -1.0, 0.0);
inline constexpr KWVector KW_VECTOR_NEG_Z(0.0, 0.0, -1.0);
inline constexpr KWVector KW_VECTOR_UNDEFINED(DBL_MAX, DBL_MAX, DBL_MAX);
