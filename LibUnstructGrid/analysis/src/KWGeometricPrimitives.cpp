/*
 * Answers geometric queries on vectors: hits of lines and rays with planes, polygons, discs,
 * spheres and cylinders, closest points of lines, polygon normals and centroids, and the clean-up
 * of polygon node lists. Several public functions are thin layers over templates in the unnamed
 * namespace, where a small accessor hides whether corners come straight from an array or through
 * node indices. Ray parameters are measured in lengths of the caller's direction vector, which
 * need not be normalized. Nothing is kept between calls. Some intersection functions write outputs
 * before they decide on a hit, so the returned value has to be tested before the outputs are used.
 */
#include "KWGeometricPrimitives.h"

#include "KWMath.h"
#include "KWPlane.h"
#include "KWSorter.h"
#include "KWVectorArray.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Single-precision tolerances widened to double; results depend on the bits.
constexpr double kFarValue = static_cast<double>(1e30f);
// Compared with the squared length of an edge cross product, which is four times the squared
// triangle area. Two perpendicular edges of 1e-6 give 1e-24 and pass; edges of 5e-7 give 6.25e-26
// and count as degenerate.
constexpr double kDegenerateTriangle = static_cast<double>(1e-25f);
// Serves both as a limit for single direction components and as a limit for the denominator in
// ClosestPoints, which grows with the fourth power of the lengths.
constexpr double kDegenerateLine = static_cast<double>(1e-30f);
constexpr double kDegeneratePolygonNormal = 1e-80;

// Any axis other than 0 and 1 reads z, so callers have to keep the axis within 0 to 2.
inline double Component(const KWVector& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The limit is absolute, not an angle: the dot product scales with the lengths of both vectors. It
// mainly keeps the following division away from zero.
inline bool IsParallelTo(double nd)
{
    return std::fabs(nd) < 1e-60;
}

// All three components have to be tiny; one component above the limit is enough to define a
// direction.
inline bool IsDegenerateLine(const KWVector& d)
{
    return std::fabs(d.x) < kDegenerateLine && std::fabs(d.y) < kDegenerateLine && std::fabs(d.z) < kDegenerateLine;
}

// Even-odd crossings of a ray from q towards +u. In the intercept, A is the
// edge end at the odd list position (the last point for the closing edge).
template <class PointAt>
bool CrossingsTest(PointAt at, int n, const KWVector& normal, const KWVector& q)
{
    // Projecting along the dominant axis of the normal keeps the flattened polygon from collapsing
    // to a line. The other two axes follow cyclically: dropping z (2) gives u = x (0) and v = y
    // (1).
    const int dropped = normal.GetDominantAxis();
    const int u = (dropped + 1) % 3;
    const int v = (dropped + 2) % 3;
    const double qu = Component(q, u);
    const double qv = Component(q, v);
    bool inside = false;
    auto edge = [&](const KWVector& a, const KWVector& b) {
        const double av = Component(a, v);
        const double bv = Component(b, v);
        // The half-open rule counts an end lying exactly at qv as above. A vertex on the ray is
        // therefore not counted twice where the outline passes through it, edges of constant v are
        // skipped, and bv - av below cannot be zero.
        if ((av >= qv) == (bv >= qv))
            return;
        const double au = Component(a, u);
        const double bu = Component(b, u);
        const bool aRight = au >= qu;
        // With both ends on the same side of q in u the answer needs no division: right of q is a
        // crossing, left of q is none. Otherwise the intercept decides. For a = (0,0), b = (2,2)
        // and q = (0.5,1) it is 0 - 2 * (0 - 1) / 2 = 1, which is right of 0.5 and toggles the
        // state.
        if (aRight == (bu >= qu)) {
            if (aRight)
                inside = !inside;
        } else if (au - (bu - au) * (av - qv) / (bv - av) >= qu) {
            inside = !inside;
        }
    };
    // The closing edge goes first. With two points this edge and the edge from the loop are the
    // same, so they cancel and the result is outside.
    edge(at(n - 1), at(0));
    for (int j = 1; j < n; ++j) {
        // Swapping the ends leaves the exact intercept unchanged but can alter its rounding, and
        // with it the answer for points lying right on an edge.
        if (j & 1)
            edge(at(j), at(j - 1));
        else
            edge(at(j - 1), at(j));
    }
    return inside;
}

// Plane hit of a ray for a triangle (c0 on the plane); false when parallel.
// The hit and t are written where asked before t is judged.
template <class PointAt>
bool RayTriangle(PointAt at, const KWVector& normal, const KWVector& origin, const KWVector& direction,
                 KWVector* hitOut, double* tOut)
{
    // The normal may have any length: it appears in both numerator and denominator of t and
    // cancels out.
    const double nd = normal.Dot(direction);
    if (IsParallelTo(nd))
        return false;
    // For c0 = (0,0,5), normal (0,0,2), origin zero and direction (0,0,1) this gives (10 - 0) / 2
    // = 5.
    const double t = (at(0).Dot(normal) - normal.Dot(origin)) / nd;
    const KWVector hit = origin + direction * t;
    if (hitOut)
        *hitOut = hit;
    if (tOut)
        *tOut = t;
    // A start point on the plane itself, with t = 0, still counts as a hit.
    if (t < 0.0)
        return false;
    return CrossingsTest(at, 3, normal, hit);
}

// Closest points of the line a1 + s (a2 - a1) and the line b1 + s d2.
bool ClosestPoints(const KWVector& a1, const KWVector& a2, const KWVector& b1, const KWVector& d2, KWVector* onA,
                   KWVector* onB, double* sAOut, double* sBOut)
{
    // A false return leaves all outputs untouched. The point outputs are required, while the two
    // parameters may be null.
    if (IsDegenerateLine(d2))
        return false;
    const KWVector d1 = a2 - a1;
    if (IsDegenerateLine(d1))
        return false;
    const KWVector w = a1 - b1;
    const double d11 = d1.Dot(d1);
    const double d12 = d1.Dot(d2);
    const double d22 = d2.Dot(d2);
    // Equals the squared length of d1 x d2, so it approaches zero as the lines become parallel and
    // no unique closest pair exists.
    const double denom = d11 * d22 - d12 * d12;
    if (std::fabs(denom) < kDegenerateLine)
        return false;
    const double d2w = d2.Dot(w);
    // Minimizes the distance between both infinite lines, without limiting either parameter. For
    // a1 = (0,0,0), a2 = (2,0,0), b1 = (1,1,1) and d2 = (0,1,0), w is (-1,-1,-1) and denom is 4,
    // so sA = 2 / 4 = 0.5 and sB = -1, giving the points (1,0,0) and (1,0,1).
    const double sA = (d2w * d12 - d1.Dot(w) * d22) / denom;
    // Projects the point found on the first line onto the second one, which is why sA has to be
    // known first.
    const double sB = (d12 * sA + d2w) / d22;
    *onA = a1 + d1 * sA;
    *onB = b1 + d2 * sB;
    if (sAOut)
        *sAOut = sA;
    if (sBOut)
        *sBOut = sB;
    return true;
}

// One plane of the interval clip; false when the interval vanishes.
bool ClipByPlane(const KWVector& origin, const KWVector& direction, const KWPlane& plane, int code, double& in,
                 double& out, int* surfaceIn, int* surfaceOut)
{
    // The kept side is where n.x + d is not positive, so plane normals point out of the clipped
    // body.
    const KWVector n(plane.a, plane.b, plane.c);
    const double dc = n.Dot(direction);
    const double dw = n.Dot(origin) + plane.d;
    // A ray parallel to the plane is either kept whole or lost whole. Lying exactly in the plane
    // counts as outside.
    if (dc == 0.0)
        return dw < 0.0;
    // For the plane x = 3 (a = 1, d = -3), origin zero and direction (2,0,0), dc is 2 and dw is
    // -3, so t = 1.5 and an interval of 0 to 10 shrinks to 0 to 1.5.
    const double t = -dw / dc;
    // Running along the normal the ray leaves the kept side at t, so only the far end can move.
    // Against the normal it enters there, and only the near end can move.
    if (dc >= 0.0) {
        if (in < t && t < out) {
            out = t;
            if (surfaceOut)
                *surfaceOut = code;
        }
        // The exit lies before the interval begins, so nothing remains. With t equal to in the
        // interval is left unchanged.
        if (t < in)
            return false;
    } else {
        if (in < t && t < out) {
            in = t;
            if (surfaceIn)
                *surfaceIn = code;
        }
        if (t > out)
            return false;
    }
    return true;
}

bool ClipInterval(const KWVector& origin, const KWVector& direction, const KWPlane& bottom, const KWPlane& top,
                  double& in, double& out, int* surfaceIn, int* surfaceOut)
{
    // Code 1 stands for the bottom plane and 2 for the top one. If the bottom plane succeeds and
    // the top plane fails, in, out and the surface codes may already have changed, so after a
    // false return they are not to be used.
    return ClipByPlane(origin, direction, bottom, 1, in, out, surfaceIn, surfaceOut) &&
           ClipByPlane(origin, direction, top, 2, in, out, surfaceIn, surfaceOut);
}

template <class Equal>
void MergeNodes(int* nodes, int indexCount, const KWVector* coordinates, int pointCount, const int order[3],
                Equal equal)
{
    // The entries of nodes must be valid indices below pointCount, since they index the table
    // below directly. Coordinates are never moved or removed; only the entries of nodes change.
    if (indexCount <= 0 || pointCount <= 0)
        return;
    // Sorting brings matching points next to each other, so one pass over neighbours replaces
    // comparing all pairs. Only direct neighbours in the sorted order are tested.
    std::vector<int> sorted(static_cast<size_t>(pointCount));
    KWSortVectorIndices(coordinates, sorted.data(), pointCount, order);
    // The value -1 marks a point that keeps its own index.
    std::vector<int> representative(static_cast<size_t>(pointCount), -1);
    for (int k = 1; k < pointCount; ++k) {
        const int previous = sorted[static_cast<size_t>(k - 1)];
        const int current = sorted[static_cast<size_t>(k)];
        if (equal(coordinates[current], coordinates[previous])) {
            // Passing on the representative of the predecessor maps a whole run to its first
            // member. If 4, 7 and 2 follow each other and match, 7 becomes 4 and 2 also becomes 4
            // instead of 7.
            const int r = representative[static_cast<size_t>(previous)];
            representative[static_cast<size_t>(current)] = r >= 0 ? r : previous;
        }
    }
    for (int i = 0; i < indexCount; ++i) {
        const int r = representative[static_cast<size_t>(nodes[i])];
        if (r >= 0)
            nodes[i] = r;
    }
}

} // namespace

// Treats the line as infinite, so a negative t is a valid result. For a parallel line neither
// output is written.
KWbool KWIntersectLinePlane(const KWVector& normal, const KWVector& planePoint, const KWVector& linePoint,
                            const KWVector& lineDirection, KWVector* hit, double* t)
{
    const double nd = normal.Dot(lineDirection);
    if (IsParallelTo(nd))
        return false;
    const double s = (planePoint.Dot(normal) - normal.Dot(linePoint)) / nd;
    if (hit)
        *hit = linePoint + lineDirection * s;
    if (t)
        *t = s;
    return true;
}

KWbool KWIsSamePlane(const KWVector& pointA, const KWVector& normalA, const KWVector& pointB, const KWVector& normalB)
{
    // Point A has to lie in plane B and the normals have to be parallel. The first test measures
    // the offset along normalB, so it scales with the length of that vector.
    return KWIsZero(normalB.Dot(pointA) - normalB.Dot(pointB)) && normalA.IsParallel(normalB);
}

// The point is assumed to lie in the polygon's plane. Its distance from that plane is not checked,
// because the test drops one coordinate.
KWbool KWPointInPolygon(const KWVector& normal, const KWVector* points, int count, const KWVector& point)
{
    if (count < 1)
        return false;
    return CrossingsTest([points](int i) -> const KWVector& { return points[i]; }, count, normal, point);
}

KWbool KWPointInIndexedPolygon(const KWVector& normal, const KWVector* coordinates, const int* nodes, int count,
                               const KWVector& point)
{
    if (count < 1)
        return false;
    return CrossingsTest([coordinates, nodes](int i) -> const KWVector& { return coordinates[nodes[i]]; }, count,
                         normal, point);
}

KWbool KWIsPointOnSegment(const KWVector& start, const KWVector& end, const KWVector& point)
{
    // The ends are settled here with the tolerance of IsEqual, so the interval test at the bottom
    // can leave out 0 and 1.
    if (point.IsEqual(start) || point.IsEqual(end))
        return true;
    const KWVector d = end - start;
    if (d.IsZero(true))
        return false;
    const KWVector q = point - start;
    if (!d.IsParallel(q))
        return false;
    // Once q is parallel to d, a component of d that is not near zero yields the position along
    // the segment. For d = (0,4,0) and q = (0,1,0) x is skipped and y gives s = 0.25.
    double s;
    if (!KWIsZero(d.x))
        s = q.x / d.x;
    else if (!KWIsZero(d.y))
        s = q.y / d.y;
    else if (!KWIsZero(d.z))
        s = q.z / d.z;
    else
        return false;
    return s > 0.0 && s < 1.0;
}

// The normal is taken as given. It has to belong to the three corners, because both the plane and
// the projection axis are derived from it.
KWbool KWIntersectRayTriangle(const KWVector* corners, const KWVector& normal, const KWVector& origin,
                              const KWVector& direction, KWVector* hit, double* t)
{
    return RayTriangle([corners](int i) -> const KWVector& { return corners[i]; }, normal, origin, direction, hit, t);
}

KWbool KWIntersectRayIndexedTriangle(const KWVector* coordinates, const int* corners, const KWVector& normal,
                                     const KWVector& origin, const KWVector& direction, KWVector* hit, double* t)
{
    return RayTriangle([coordinates, corners](int i) -> const KWVector& { return coordinates[corners[i]]; }, normal,
                       origin, direction, hit, t);
}

// Splits the polygon into a fan around its first node and returns the first triangle hit in fan
// order, without looking for a nearer one.
KWbool KWIntersectRayPolygon(const KWVector* coordinates, const int* nodes, int count, const KWVector& origin,
                             const KWVector& direction, KWVector* hit, double* t)
{
    if (count < 3)
        return false;
    const KWVector& n0 = coordinates[nodes[0]];
    for (int i = 0; i + 2 < count; ++i) {
        const KWVector& n1 = coordinates[nodes[i + 1]];
        const KWVector& n2 = coordinates[nodes[i + 2]];
        const KWVector normal = (n1 - n0).Cross(n2 - n0);
        // Written as a negated comparison so that a NaN area is skipped along with slivers.
        if (!(normal.GetSquaredLength() > kDegenerateTriangle))
            continue;
        const KWVector* fan[3] = {&n0, &n1, &n2};
        // RayTriangle also writes its outputs for misses. These locals keep the caller's values
        // untouched until a triangle is really hit.
        KWVector h;
        double s;
        if (RayTriangle([&fan](int k) -> const KWVector& { return *fan[k]; }, normal, origin, direction, &h, &s)) {
            if (hit)
                *hit = h;
            if (t)
                *t = s;
            return true;
        }
    }
    return false;
}

KWbool KWFindPolygonEdgeCrossing(const KWVector& origin, const KWVector& direction, const KWVector& sweepDirection,
                                 const int* nodes, int count, const KWVector* coordinates, KWVector* edgePoint,
                                 int* edgeStart, int* edgeEnd)
{
    if (!nodes || !coordinates || !edgePoint || !edgeStart || !edgeEnd || count < 1)
        return false;
    // Accepted parameters are above zero, so a negative best at the end means that no edge
    // qualified.
    double best = -1.0;
    for (int i = 0; i < count; ++i) {
        const int next = i + 1 < count ? i + 1 : 0;
        const KWVector& p = coordinates[nodes[i]];
        const KWVector& r = coordinates[nodes[next]];
        const KWVector e = r - p;
        // Normal of the plane spanned by the edge and the sweep direction; the ray is intersected
        // with that plane. For the edge (2,-1,0) to (2,1,0) swept along z, m becomes (1,0,0), and
        // a ray from zero along x meets it at t = 2.
        KWVector m = e.Cross(sweepDirection);
        m.Normalize();
        const double md = m.Dot(direction);
        if (IsParallelTo(md))
            continue;
        const double t = (p.Dot(m) - m.Dot(origin)) / md;
        const KWVector h = origin + direction * t;
        // The hit has to project between both ends of the edge and lie ahead of the origin.
        // Requiring t above best keeps the farthest crossing, not the nearest. The negation also
        // rejects NaN.
        if (!((h - p).Dot(e) >= 0.0 && (h - r).Dot(p - r) >= 0.0 && t > 0.0 && t > best))
            continue;
        // The reported point is the foot of the hit on the edge itself, since the hit may be
        // displaced along the sweep. The two edge outputs are positions in the node list, not node
        // numbers.
        best = t;
        *edgePoint = p + e * ((h - p).Dot(e) / e.Dot(e));
        *edgeStart = i;
        *edgeEnd = next;
    }
    return best >= 0.0;
}

KWbool KWIntersectLineDisc(const KWVector& center, const KWVector& normal, const KWVector& linePoint,
                           const KWVector& lineDirection, KWVector* hit, double* t, double radius)
{
    const double nd = normal.Dot(lineDirection);
    if (IsParallelTo(nd))
        return false;
    const double s = (center.Dot(normal) - normal.Dot(linePoint)) / nd;
    // The parameter is written for any line that is not parallel, even if it misses the disc. The
    // hit point is written only on success.
    if (t)
        *t = s;
    const KWVector h = linePoint + lineDirection * s;
    if (center.GetSquaredDistance(h) > radius * radius)
        return false;
    if (hit)
        *hit = h;
    return true;
}

// Tests the whole line through origin: a sphere behind the start is also reported, with a negative
// parameter.
KWbool KWIntersectRaySphere(const KWVector& center, const KWVector& origin, const KWVector& direction, KWVector* hit,
                            double* t, double radius, double radiusPerDistance)
{
    KWVector u = direction;
    u.Normalize();
    const KWVector v = center - origin;
    double r = radius;
    // The radius can grow with the distance between origin and center, which widens the target for
    // far spheres.
    if (radiusPerDistance > 0.0)
        r = radius + v.GetLength() * radiusPerDistance;
    const double b = u.Dot(v);
    // Squared distance of the center from the line, by Pythagoras: the squared length of v less
    // the squared part along u.
    const double g = v.Dot(v) - b * b;
    if (r * r - g < 0.0)
        return false;
    if (!hit && !t)
        return true;
    // Half the chord inside the sphere; b - s is the entry point. With center (0,0,10), direction
    // (0,0,2) and radius 1, b is 10 and s is 1, so the hit is at z = 9.
    const double s = std::sqrt(r * r - g);
    if (hit)
        *hit = origin + u * (b - s);
    if (t) {
        // The distance along the unit vector is converted back to lengths of the given direction:
        // 9 / 2 = 4.5 in the example above.
        const double length = direction.GetLength();
        *t = length != 0.0 ? (b - s) / length : b - s;
    }
    return true;
}

int KWIntersectLineSphere(const KWVector& p1, const KWVector& p2, const KWVector& center, KWVectorArray* intersections,
                          double radius)
{
    if (intersections)
        intersections->Free();
    auto sq = [](double x) { return KWSignedSquare(x, false); };
    const KWVector e = p2 - p1;
    const double a2 = sq(e.x) + sq(e.y) + sq(e.z);
    const double a1 = 2.0 * e.Dot(p1 - center);
    // The squared distance from p1 to the center less the squared radius, written out; the
    // constant term of the quadratic in t along p1 to p2.
    const double a0 =
        sq(center.x) + sq(center.y) + sq(center.z) + sq(p1.x) + sq(p1.y) + sq(p1.z) - 2.0 * center.Dot(p1) - sq(radius);
    const double disc = a1 * a1 - 4.0 * a2 * a0;
    if (disc < 0.0)
        return 0;
    if (disc == 0.0)
        return 1;
    // Two coincident line points define no line: no crossing rather than
    // points at infinity.
    if (a2 == 0.0)
        return 0;
    const double q = std::sqrt(sq(a1) - 4.0 * a2 * a0);
    // Both roots lie on the infinite line, with 0 at p1 and 1 at p2, and the larger one is stored
    // first. For p1 = (5,0,0), p2 = (6,0,0), center zero and radius 2 the coefficients are 1, 10
    // and 21, so q = 4 and the roots -3 and -7 give x = 2 and x = -2.
    const double t1 = (q - a1) / (2.0 * a2);
    const double t2 = (-a1 - q) / (2.0 * a2);
    if (intersections) {
        intersections->SetAtGrow(intersections->GetNum(), p1 + e * t1);
        intersections->SetAtGrow(intersections->GetNum(), p1 + e * t2);
    }
    return 2;
}

// The axis direction has to be a unit vector, since the distances to the axis below are computed
// without dividing by its length.
KWbool KWIntersectRayInfiniteCylinder(const KWVector& origin, const KWVector& direction, const KWVector& axisPoint,
                                      const KWVector& axisDirection, double* tIn, double* tOut, double radius)
{
    const KWVector rc = origin - axisPoint;
    KWVector n = direction.Cross(axisDirection);
    const double ln = n.GetLength();
    // A ray parallel to the axis is inside or outside for its full length, so the interval becomes
    // practically unbounded. Both bounds are written here even if the result is false.
    if (ln == 0.0) {
        const double d = rc.Dot(axisDirection);
        const KWVector offset = rc - axisDirection * d;
        *tIn = -kFarValue;
        *tOut = kFarValue;
        return offset.GetLength() <= radius;
    }
    n /= ln;
    // Shortest distance between ray and axis, as n is perpendicular to both. The test against the
    // radius also keeps the square root below real.
    const double d = std::fabs(rc.Dot(n));
    if (d > radius)
        return false;
    const KWVector o1 = rc.Cross(axisDirection);
    // Parameter of the ray's closest approach to the axis, the middle of the interval. For the z
    // axis, origin (-5,0,0), direction (1,0,0) and radius 2 it is 5, and s is 2, giving 3 to 7.
    const double t = -o1.Dot(n) / ln;
    KWVector o2 = n.Cross(axisDirection);
    o2.Normalize();
    // Half the chord of the circular cross-section, divided by how fast the ray moves across it. A
    // ray running steeply along the axis therefore gets a longer interval.
    const double s = std::fabs(std::sqrt(radius * radius - d * d) / direction.Dot(o2));
    *tIn = t - s;
    *tOut = t + s;
    return true;
}

KWbool KWClipRayInterval(const KWVector& origin, const KWVector& direction, const KWPlane& bottom, const KWPlane& top,
                         double* tIn, double* tOut, int* surfaceIn, int* surfaceOut, double startIn, double startOut)
{
    *surfaceIn = 0;
    *surfaceOut = 0;
    // Clipping works on copies, so tIn and tOut keep their old values if the ray misses the slab.
    // A surface code of 0 means that the corresponding start value was not replaced.
    double in = startIn;
    double out = startOut;
    if (!ClipInterval(origin, direction, bottom, top, in, out, surfaceIn, surfaceOut))
        return false;
    *tIn = in;
    *tOut = out;
    return out > in;
}

KWbool KWIntersectRayCylinder(const KWVector& axisStart, const KWVector& axisEnd, const KWVector& origin,
                              const KWVector& direction, KWVector* hit, double* t, double radius)
{
    KWVector axis = axisEnd - axisStart;
    axis.Normalize();
    double in;
    double out;
    if (!KWIntersectRayInfiniteCylinder(origin, direction, axisStart, axis, &in, &out, radius))
        return false;
    // Both cap normals point away from the cylinder, as ClipByPlane expects: the bottom one
    // against the axis at its start, the top one along it at its end.
    const KWPlane bottom(-axis.x, -axis.y, -axis.z, axis.Dot(axisStart));
    const KWPlane top(axis.x, axis.y, axis.z, -axis.Dot(axisEnd));
    // The caps cut the interval of the infinite cylinder. An interval of zero length does not
    // count as a hit.
    if (!ClipInterval(origin, direction, bottom, top, in, out, nullptr, nullptr) || !(out > in))
        return false;
    // The entry parameter is returned as it is, so it is negative when the cylinder is entered
    // behind the origin.
    if (t)
        *t = in;
    if (hit)
        *hit = origin + direction * in;
    return true;
}

KWbool KWClosestPointsOfLines(const KWVector& a1, const KWVector& a2, const KWVector& b1, const KWVector& b2,
                              KWVector* onA, KWVector* onB, double* sA, double* sB)
{
    return ClosestPoints(a1, a2, b1, b2 - b1, onA, onB, sA, sB);
}

// The direction is used as it is, so tRay is measured in its lengths. It may be negative, because
// the ray is not cut off at its origin.
KWbool KWClosestPointsOfLineAndRay(const KWVector& a1, const KWVector& a2, const KWVector& origin,
                                   const KWVector& direction, KWVector* onA, KWVector* onRay, double* sA, double* tRay)
{
    return ClosestPoints(a1, a2, origin, direction, onA, onRay, sA, tRay);
}

KWbool KWPickSegmentWithRay(const KWVector& start, const KWVector& end, const KWVector& origin,
                            const KWVector& direction, KWVector* segmentPoint, double* t, double radius,
                            double radiusPerDistance)
{
    KWVector onSegment;
    KWVector onRay;
    double sA;
    double sB;
    if (!ClosestPoints(start, end, origin, direction, &onSegment, &onRay, &sA, &sB))
        return false;
    // A preliminary value, written before the segment is known to be hit; success replaces it
    // further down.
    if (t)
        *t = sB;
    if (sA < 0.0 || sA > 1.0)
        return false;
    const double length = direction.GetLength();
    double tolerance = radius;
    // The pick radius widens with the distance travelled along the ray.
    if (radiusPerDistance > 0.0)
        tolerance = radius + length * sB * radiusPerDistance;
    if (!(onSegment.GetDistance(onRay) < tolerance))
        return false;
    if (segmentPoint)
        *segmentPoint = onSegment;
    // Moves the parameter towards the origin by the tolerance, converted into direction lengths.
    // With length 2, sB = 5, radius 0.5 and growth 0.01 the tolerance is 0.6 and t is 5 - 0.3 =
    // 4.7. The length is not zero, as ClosestPoints rejects such directions.
    if (t)
        *t = sB - tolerance / length;
    return true;
}

// Plain average of the corners, not weighted by area. With a nodeMap, entries of nodes are
// translated before they index the coordinates. An empty polygon gives the zero vector.
void KWComputePolygonCentroid(const int* nodes, int count, const KWVector* coordinates, KWVector* centroid,
                              const int* nodeMap)
{
    *centroid = KWVector(0.0, 0.0, 0.0);
    if (count < 1)
        return;
    KWVector sum(0.0, 0.0, 0.0);
    for (int i = 0; i < count; ++i) {
        const int node = nodes[i];
        sum += coordinates[nodeMap ? nodeMap[node] : node];
    }
    *centroid = sum / static_cast<double>(count);
}

void KWComputePolygonNormal(const int* nodes, int count, const KWVector* coordinates, KWVector* normal)
{
    if (count < 3) {
        *normal = KW_VECTOR_Z;
        return;
    }
    // A null node list means that the corners are the first count coordinates in order.
    auto at = [nodes, coordinates](int i) -> const KWVector& { return coordinates[nodes ? nodes[i] : i]; };
    // Quadratic faces: the corners are every second node.
    const int stride = (count == 6 || count == 8) ? 2 : 1;
    const KWVector& p0 = at(0);
    KWVector best(0.0, 0.0, 0.0);
    double bestLength = -1.0;
    // Runs over the fan around p0 and keeps the cross product of the largest triangle, so
    // collinear corners at the start do no harm. With eight nodes the triangles are (0,2,4) and
    // (0,4,6), with six only (0,2,4).
    for (int k = stride; k + stride < count; k += stride) {
        const KWVector v = (at(k) - p0).Cross(at(k + stride) - p0);
        const double length = v.GetSquaredLength();
        if (length > bestLength) {
            bestLength = length;
            best = v;
        }
    }
    if (bestLength > kDegeneratePolygonNormal)
        *normal = best / std::sqrt(bestLength);
    else
        *normal = KW_VECTOR_Z;
}

KWbool KWComputeTriangleNormal(const int* corners, const KWVector* coordinates, KWVector* normal, KWbool normalize)
{
    return KWComputeTriangleNormal(coordinates[corners[0]], coordinates[corners[1]], coordinates[corners[2]], normal,
                                   normalize);
}

// Without normalization the length of the result is twice the triangle's area. A degenerate or NaN
// triangle yields the z vector together with false, so the caller never receives a zero normal.
KWbool KWComputeTriangleNormal(const KWVector& c0, const KWVector& c1, const KWVector& c2, KWVector* normal,
                               KWbool normalize)
{
    const KWVector n = (c1 - c0).Cross(c2 - c0);
    const double length = n.Dot(n);
    if (!(length > kDegenerateTriangle)) {
        *normal = KW_VECTOR_Z;
        return false;
    }
    *normal = normalize ? n / std::sqrt(length) : n;
    return true;
}

// Returns the node number, not its position in the list. Ties go to the earlier entry, and -1
// means an empty list or no squared distance below kFarValue.
int KWFindNearestNode(const int* nodes, int count, const KWVector* coordinates, const KWVector& point)
{
    double best = kFarValue;
    int nearest = -1;
    for (int i = 0; i < count; ++i) {
        const double d = coordinates[nodes[i]].GetSquaredDistance(point);
        if (d < best) {
            best = d;
            nearest = nodes[i];
        }
    }
    return nearest;
}

// Unlike KWFindNearestNode, the result is the position in the array.
int KWFindNearestPoint(const KWVector* points, int count, const KWVector& point)
{
    double best = kFarValue;
    int nearest = -1;
    for (int i = 0; i < count; ++i) {
        const double d = points[i].GetSquaredDistance(point);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

// Edge i runs from position i to i + 1, and edge count - 1 closes the polygon. Two nodes have the
// single edge 0, one node gives 0 and an empty list gives -1.
int KWFindNearestPolygonEdge(const int* nodes, int count, const KWVector* coordinates, const KWVector& point)
{
    if (count == 2)
        return 0;
    if (count < 2)
        return count - 1;
    // The closing edge is measured first, so it wins ties.
    int nearest = count - 1;
    double best = KWPointLineSquaredDistance(coordinates[nodes[count - 1]], coordinates[nodes[0]], point);
    for (int i = 0; i + 1 < count; ++i) {
        const double d = KWPointLineSquaredDistance(coordinates[nodes[i]], coordinates[nodes[i + 1]], point);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    return nearest;
}

void KWMergeCoincidentNodes(int* nodes, int indexCount, const KWVector* coordinates, int pointCount)
{
    static const int kOrder[3] = {0, 1, 2};
    MergeNodes(nodes, indexCount, coordinates, pointCount, kOrder,
               [](const KWVector& a, const KWVector& b) { return a.IsEqual(b); });
}

// Points are merged if they follow each other in the sort along axisOrder and are closer than the
// tolerance. Runs chain: with tolerance 1, points at 0, 0.9 and 1.8 on a line all end up at the
// first one. A tolerance of 0 merges nothing.
void KWMergeNearbyNodes(int* nodes, int indexCount, const KWVector* coordinates, int pointCount, const int axisOrder[3],
                        double tolerance)
{
    const double limit = tolerance * tolerance;
    MergeNodes(nodes, indexCount, coordinates, pointCount, axisOrder,
               [limit](const KWVector& a, const KWVector& b) { return a.GetSquaredDistance(b) < limit; });
}

int KWCompactPolygonIndices(const int* in, int count, KWbool removeDuplicates, int* out)
{
    if (count < 2)
        return 0;
    // Without removal the list is kept whole unless all entries are the same node, in which case
    // the polygon is dropped.
    if (!removeDuplicates) {
        int i = 1;
        while (i < count && in[i] == in[0])
            ++i;
        if (i == count)
            return 0;
        // The ranges may overlap when a list is compacted in place, which memmove permits and
        // memcpy does not.
        if (out != in)
            std::memmove(out, in, sizeof(int) * static_cast<size_t>(count));
        return count;
    }
    // out may lie at or before in: each write lands behind the next read.
    int current = in[0];
    int written = 0;
    // A value is written only when its run ends, so one value is still pending after the loop. For
    // 3 3 5 7 7 3 the loop writes 3, 5 and 7 and leaves 3 pending.
    for (int i = 1; i < count; ++i) {
        const int value = in[i];
        if (value != current) {
            out[written++] = current;
            current = value;
        }
    }
    if (written == 0)
        return 0;
    // The polygon is closed, so a last run equal to the first entry is a repeat and is left out:
    // the example ends as 3 5 7. The result is therefore 0 or at least 2.
    if (current != out[0])
        out[written++] = current;
    return written;
}

KWbool KWCompactPolygonList(int* nodes, int totalCount, KWubyte* nodeCounts, int polygonCount, KWbool removeDuplicates,
                            int* newTotalCount, int* newPolygonCount)
{
    if (polygonCount < 1) {
        *newTotalCount = 0;
        *newPolygonCount = 0;
        return totalCount != 0 || polygonCount != 0;
    }
    // Both cursors work on the same array. Writing never overtakes reading, as no polygon grows,
    // so lists not yet visited stay intact.
    int readAt = 0;
    int writeAt = 0;
    int kept = 0;
    for (int p = 0; p < polygonCount; ++p) {
        const int count = nodeCounts[p];
        const int from = readAt;
        // Advances before any skip, so dropped polygons still use up their nodes.
        readAt += count;
        if (count < 2)
            continue;
        const int n = KWCompactPolygonIndices(nodes + from, count, removeDuplicates, nodes + writeAt);
        if (n == 0)
            continue;
        // The new count fits because it is not above the old one, and kept is at most p, so no
        // unread count is overwritten.
        nodeCounts[kept++] = static_cast<KWubyte>(n);
        writeAt += n;
    }
    *newTotalCount = writeAt;
    *newPolygonCount = kept;
    // True reports that something was removed. Counts 3 and 4 with nodes 1 1 1 and 2 3 4 4 become
    // the single polygon 2 3 4 when duplicates are removed, so the total falls from 7 to 3.
    if (writeAt != totalCount)
        return true;
    return kept != polygonCount;
}
