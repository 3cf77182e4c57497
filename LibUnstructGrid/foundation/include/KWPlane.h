#pragma once

// Infinite plane a·x + b·y + c·z + d = 0. The normal (a, b, c) need not have
// unit length; Evaluate is positive on the side it points to. A plane whose
// normal is exactly zero is invalid.

#include "KWTypes.h"
#include "KWVector.h"

class KWMatrix4;
class KWVectorArray;

class KWPlane {
public:
    constexpr KWPlane() : a(0.0), b(0.0), c(0.0), d(0.0) {}
    constexpr KWPlane(double pa, double pb, double pc, double pd) : a(pa), b(pb), c(pc), d(pd) {}

    // Through point with the normalised normal.
    void Set(const KWVector& point, const KWVector& normal);
    // Normal (p1 - p0) × (p2 - p0), not normalised.
    void SetFromPoints(const KWVector& p0, const KWVector& p1, const KWVector& p2);
    // Newell's normal through the centroid of count points; false, with the
    // plane zeroed, for no points or a degenerate polygon.
    KWbool SetFromPolygon(const KWVector* points, int count);
    KWbool SetFromPolygon(const KWVectorArray& points);

    void Normalize();
    void Flip();
    KWbool IsValid() const { return a != 0.0 || b != 0.0 || c != 0.0; }
    // Compared after scaling each to a unit normal; a flipped plane differs.
    KWbool IsEqual(const KWPlane& o) const;

    double Evaluate(const KWVector& p) const { return a * p.x + b * p.y + c * p.z + d; }
    // Signed distance; DBL_MAX for a zero normal.
    double GetDistance(const KWVector& p) const;
    // -d / |n|; DBL_MAX for a zero normal.
    double GetOffset() const;
    double GetNormalDisplacement(const KWVector& p, const KWVector& q) const;
    void GetNormal(KWVector* out) const;
    // The point of the plane nearest the origin.
    void GetPointOnPlane(KWVector* out) const;
    void ProjectPoint(const KWVector& p, KWVector* out) const;
    // False, out unchanged, when v is along the normal or zero.
    KWbool ProjectVector(const KWVector& v, KWVector* out) const;
    void GetProjectedXAxis(KWVector* out) const;
    // The normal is carried by M itself (right for rotations, translations and
    // uniform scalings); false when M collapses it.
    KWbool Transform(const KWMatrix4& m);
    // The common line; false for parallel planes. The point lies on both
    // planes when both normals have unit length.
    KWbool Intersect(const KWPlane& o, KWVector* point, KWVector* direction) const;

    double a;
    double b;
    double c;
    double d;
};

inline constexpr KWPlane KW_PLANE_XY(0.0, 0.0, 1.0, 0.0);
inline constexpr KWPlane KW_PLANE_YZ(1.0, 0.0, 0.0, 0.0);
inline constexpr KWPlane KW_PLANE_XZ(0.0, 1.0, 0.0, 0.0);
