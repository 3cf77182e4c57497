/*
 * Represents a plane as a*x + b*y + c*z + d = 0 and offers ways to build, measure, project,
 * transform and intersect it. Set and SetFromPolygon store a unit normal, but SetFromPoints keeps
 * the raw cross product, so the stored normal can have another length. Distances, offsets and the
 * foot point therefore divide by that length when they are asked for. Projection goes through
 * InPlanePart, which also reports when nothing remains in the plane.
 */
#include "KWPlane.h"

#include "KWMath.h"
#include "KWMatrix4.h"
#include "KWVectorArray.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr double kTolerance = 1e-12;

// The part of v that lies in the plane with the given normal; false, with out
// untouched, when nothing of v does (v along the normal, or zero).
bool InPlanePart(const KWVector& normal, const KWVector& v, KWVector* out)
{
    const KWVector u = normal.GetNormalized();
    // For a unit u this double cross product removes the share of v along u. With u = (0,0,1) and
    // v = (3,4,5) it gives (3,4,0).
    const KWVector e = u.Cross(v).Cross(u);
    const double length = e.GetLength();
    if (KWIsZero(length)) {
        return false;
    }
    const KWVector w = e / length;
    *out = w * v.Dot(w);
    return true;
}

} // namespace

void KWPlane::Set(const KWVector& point, const KWVector& normal)
{
    const KWVector u = normal.GetNormalized();
    a = u.x;
    b = u.y;
    c = u.z;
    d = -u.Dot(point);
}

// The normal follows the right-hand rule for p0, p1, p2, and its length is twice the triangle's
// area. Collinear points give a zero normal.
void KWPlane::SetFromPoints(const KWVector& p0, const KWVector& p1, const KWVector& p2)
{
    const KWVector n = (p1 - p0).Cross(p2 - p0);
    a = n.x;
    b = n.y;
    c = n.z;
    d = -n.Dot(p0);
}

KWbool KWPlane::SetFromPolygon(const KWVectorArray& points)
{
    return SetFromPolygon(points.GetDataPtr(), points.GetNum());
}

// On failure the four coefficients remain zero. That happens for a null or empty input and for
// points that enclose no area, such as one or two points.
KWbool KWPlane::SetFromPolygon(const KWVector* points, int count)
{
    a = b = c = d = 0.0;
    if (!points || count < 1) {
        return false;
    }
    KWVector n(0.0, 0.0, 0.0);
    KWVector sum(0.0, 0.0, 0.0);
    for (int i = 0; i < count; ++i) {
        const KWVector& pi = points[i];
        const KWVector& pj = points[(i + 1) % count];
        // Newell's method: summing over the edges, including the closing one, uses every vertex
        // and so tolerates slightly non-planar polygons. The unit square in the xy plane, taken
        // counter-clockwise, sums to (0,0,2), twice its area.
        n.x += (pi.y - pj.y) * (pi.z + pj.z);
        n.y += (pi.z - pj.z) * (pi.x + pj.x);
        n.z += (pi.x - pj.x) * (pi.y + pj.y);
        sum += pi;
    }
    const double length = n.GetLength();
    // Written as a negated test so that a NaN length is rejected as well.
    if (!(length > 0.0)) {
        return false;
    }
    a = n.x / length;
    b = n.y / length;
    c = n.z / length;
    // Puts the plane through the average of the vertices: sum / count is that point and n / length
    // the unit normal.
    d = -sum.Dot(n) / (count * length);
    return true;
}

void KWPlane::Normalize()
{
    const double length = std::sqrt(a * a + b * b + c * c);
    if (length > 0.0) {
        a /= length;
        b /= length;
        c /= length;
        d /= length;
    }
}

void KWPlane::Flip()
{
    a = -a;
    b = -b;
    c = -c;
    d = -d;
}

// Normalizing copies makes planes with proportional coefficients equal, while a flipped plane
// stays different because its signs are reversed.
KWbool KWPlane::IsEqual(const KWPlane& o) const
{
    KWPlane p(*this);
    KWPlane q(o);
    p.Normalize();
    q.Normalize();
    return KWIsEqual(p.a, q.a, kTolerance) && KWIsEqual(p.b, q.b, kTolerance) && KWIsEqual(p.c, q.c, kTolerance) &&
           KWIsEqual(p.d, q.d, kTolerance);
}

// The distance is signed, positive on the side the normal points to. DBL_MAX marks a plane without
// a normal.
double KWPlane::GetDistance(const KWVector& p) const
{
    const double length = std::sqrt(a * a + b * b + c * c);
    if (!(length > 0.0)) {
        return DBL_MAX;
    }
    return (a * p.x + b * p.y + c * p.z + d) / length;
}

// Signed distance of the plane from the origin along its normal: c = 2 and d = -10 give 5.
double KWPlane::GetOffset() const
{
    const double length = std::sqrt(a * a + b * b + c * c);
    if (!(length > 0.0)) {
        return DBL_MAX;
    }
    return -d / length;
}

// Not divided by the normal's length, so the result scales with the stored coefficients.
double KWPlane::GetNormalDisplacement(const KWVector& p, const KWVector& q) const
{
    return KWVector(a, b, c).Dot(q - p);
}

void KWPlane::GetNormal(KWVector* out) const
{
    *out = KWVector(a, b, c).GetNormalized();
}

void KWPlane::GetPointOnPlane(KWVector* out) const
{
    const double length = std::sqrt(a * a + b * b + c * c);
    const double k = length > 0.0 ? -d / length : DBL_MAX;
    *out = KWVector(a, b, c).GetNormalized() * k;
}

void KWPlane::ProjectPoint(const KWVector& p, KWVector* out) const
{
    KWVector q0;
    GetPointOnPlane(&q0);
    KWVector along;
    // No in-plane part means that p lies on the normal line through q0, so q0 is itself the
    // projection.
    if (!InPlanePart(KWVector(a, b, c), p - q0, &along)) {
        *out = q0;
        return;
    }
    *out = q0 + along;
}

KWbool KWPlane::ProjectVector(const KWVector& v, KWVector* out) const
{
    return InPlanePart(KWVector(a, b, c), v, out);
}

void KWPlane::GetProjectedXAxis(KWVector* out) const
{
    // A normal along x leaves nothing of the x axis in the plane, so y takes its place.
    if (KWIsZero(b) && KWIsZero(c)) {
        *out = KW_VECTOR_Y;
        return;
    }
    InPlanePart(KWVector(a, b, c), KW_VECTOR_X, out);
}

// The point must be taken before a to d are overwritten, since it is derived from them; d is then
// rebuilt from the moved point and normal.
KWbool KWPlane::Transform(const KWMatrix4& m)
{
    KWVector u = KWVector(a, b, c).GetNormalized();
    KWVector p;
    GetPointOnPlane(&p);
    u.TransformVector(m);
    p.TransformPoint(m);
    const KWbool valid = u.Normalize();
    a = u.x;
    b = u.y;
    c = u.z;
    d = -u.Dot(p);
    return valid;
}

KWbool KWPlane::Intersect(const KWPlane& o, KWVector* point, KWVector* direction) const
{
    const double a1 = a, b1 = b, c1 = c, d1 = d;
    const double a2 = o.a, b2 = o.b, c2 = o.c, d2 = o.d;
    const KWVector u1 = KWVector(a1, b1, c1).GetNormalized();
    const KWVector u2 = KWVector(a2, b2, c2).GetNormalized();
    const KWVector r = u1.Cross(u2);
    const double rx2 = r.x * r.x;
    const double ry2 = r.y * r.y;
    const double rz2 = r.z * r.z;

    // Dividing by the largest component of r keeps the solution stable, and the matching
    // coordinate is set to zero. The planes x = 2 and y = 3 give r = (0,0,1) and the point
    // (2,3,0).
    if (rz2 > ry2 && rz2 > rx2 && !KWIsZero(rz2)) {
        *point = KWVector((b1 * d2 - b2 * d1) / r.z, (d1 * a2 - d2 * a1) / r.z, 0.0);
    } else if (ry2 > rx2 && !KWIsZero(ry2)) {
        *point = KWVector((c2 * d1 - c1 * d2) / r.y, 0.0, (d2 * a1 - d1 * a2) / r.y);
    } else if (KWIsZero(rx2)) {
        return false; // parallel planes
    } else {
        *point = KWVector(0.0, (c1 * d2 - c2 * d1) / r.x, (d1 * b2 - d2 * b1) / r.x);
    }
    if (direction) {
        *direction = r.GetNormalized();
    }
    return true;
}
