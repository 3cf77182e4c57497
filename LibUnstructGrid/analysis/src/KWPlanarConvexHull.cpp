/*
 * Finds the convex hull of planar points with a Graham scan and returns the stored index of each
 * hull corner. 3D input is projected to 2D first and then takes the same path. The points are
 * swapped, sorted and compacted in place, so the index member, not the position, identifies a
 * point afterwards. Fewer than two points, coincident points and collinear points give an empty
 * array.
 */
#include "KWPlanarConvexHull.h"

#include <cmath>
#include <deque>

namespace {

// z of (a - o) x (b - a).
inline double Turn(const KWPoint2D& o, const KWPoint2D& a, const KWPoint2D& b)
{
    // Positive for a left turn at a: (0,0), (1,0), (1,1) gives 1.
    return (a.x - o.x) * (b.y - a.y) - (a.y - o.y) * (b.x - a.x);
}

} // namespace

KWIntArray KWConvexHull2D(std::vector<KWPoint2D> points)
{
    KWIntArray hull;
    const size_t n = points.size();
    if (n < 2)
        return hull;

    double s2 = 0.0;
    for (size_t i = 1; i < n; ++i) {
        const double d = KWGetSquaredDistance2D(points[0], points[i]);
        if (d > s2)
            s2 = d;
    }
    // All points coincide: the tolerances would be zero and keep every copy.
    if (s2 <= 0.0)
        return hull;
    // The tolerances follow the model size: a farthest distance of 100 gives s2 = 10000,
    // lengthTolerance 0.01 and areaTolerance 1.
    const double lengthTolerance = std::sqrt(s2) / 10000.0;
    const double areaTolerance = s2 / 10000.0;

    size_t best = 0;
    double bestV = points[0].y;
    for (size_t i = 1; i < n; ++i) {
        if (std::fabs(points[i].y - bestV) < lengthTolerance) {
            if (points[i].x < points[best].x) {
                best = i;
                bestV = points[i].y;
            }
        } else if (points[i].y < bestV) {
            best = i;
            bestV = points[i].y;
        }
    }
    KWSwapPoint2D(points[0], points[best]);
    KWSortPointsByAngle(&points, areaTolerance);

    // Keep only the last (farthest) record of each run collinear with the pivot.
    const KWPoint2D& pivot = points[0];
    size_t kept = 1;
    for (size_t i = 1; i < n; ++i) {
        while (i + 1 < n && std::fabs(Turn(pivot, points[i], points[i + 1])) < areaTolerance)
            ++i;
        // kept never exceeds i here, so no unread point is overwritten, and slot 0 keeps the
        // pivot.
        points[kept++] = points[i];
    }
    if (kept <= 2)
        return hull;

    std::deque<KWPoint2D> stack{points[0], points[1], points[2]};
    for (size_t i = 3; i < kept; ++i) {
        const KWPoint2D& r = points[i];
        // Right turns and nearly straight ones drop the middle point.
        while (stack.size() > 2 && Turn(stack[stack.size() - 2], stack.back(), r) < areaTolerance)
            stack.pop_back();
        stack.push_back(r);
    }
    // The scan keeps left turns, so reading backwards gives clockwise order with the pivot last.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        hull.Add(static_cast<int>(it->index));
    return hull;
}

KWIntArray KWComputePlanarConvexHull(const KWVector* points, int count, const KWVector& normal)
{
    if (!points || count < 1)
        return KWIntArray();
    std::vector<double> xyz(static_cast<size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
        xyz[3 * i] = points[i].x;
        xyz[3 * i + 1] = points[i].y;
        xyz[3 * i + 2] = points[i].z;
    }
    const double n[3] = {normal.x, normal.y, normal.z};
    std::vector<KWPoint2D> projected;
    if (!KWProjectPolygonTo2D(xyz.data(), count, n, &projected))
        return KWIntArray();
    return KWConvexHull2D(std::move(projected));
}
