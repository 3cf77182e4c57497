/*
 * Cuts a simple polygon into triangles by ear clipping. triangulate lists the corners
 * counter-clockwise, then walks round the list and clips each corner that isEar accepts until two
 * are left. A polygon of n corners gives n - 2 triangles, appended as three points each.
 */
#include "wvk/PolygonTriangulator.h"

#include <cstddef>

namespace wvk {

namespace {

// Smallest doubled area of an ear; thinner ones are not clipped.
const double kMinDoubledArea = 1e-10;

double cross(const Vec2d& s, const Vec2d& t) {
    return s.x() * t.y() - s.y() * t.x();
}

// Points on an edge count as inside.
bool insideTriangle(const Vec2d& a, const Vec2d& b, const Vec2d& e, const Vec2d& p) {
    return cross(e - b, p - b) >= 0.0 && cross(a - e, p - e) >= 0.0 && cross(b - a, p - a) >= 0.0;
}

bool isEar(const std::vector<Vec2d>& points, const std::vector<size_t>& V, size_t u, size_t v, size_t w) {
    const Vec2d& a = points[V[u]];
    const Vec2d& b = points[V[v]];
    const Vec2d& e = points[V[w]];
    // This also turns down reflex corners, whose cross product is negative, and NaN.
    if (!(cross(b - a, e - a) >= kMinDoubledArea)) return false;
    for (size_t k = 0; k < V.size(); ++k) {
        if (k == u || k == v || k == w) continue;
        if (insideTriangle(a, b, e, points[V[k]])) return false;
    }
    return true;
}

} // namespace

PolygonTriangulator::PolygonTriangulator(const ValueArray<Vec2d>* polygon) : m_polygon(polygon) {}

// The output vector is not cleared first, and triangles found before a failed walk stay in it.
bool PolygonTriangulator::triangulate(std::vector<Vec2d>* triangles) const {
    if (!m_polygon || !triangles) return false;

    const size_t n = m_polygon->size();
    if (n < 3) return false;
    std::vector<Vec2d> points(n);
    for (size_t i = 0; i < n; ++i) points[i] = m_polygon->val(i);

    double doubledArea = 0.0;
    // Shoelace sum with prev trailing cur: the unit square (0,0), (1,0), (1,1), (0,1) gives 2, and
    // the reverse order -2.
    for (size_t prev = n - 1, cur = 0; cur < n; prev = cur++) {
        doubledArea += points[prev].x() * points[cur].y() - points[prev].y() * points[cur].x();
    }

    // Work on a counter-clockwise list of corner indices.
    std::vector<size_t> V(n);
    for (size_t i = 0; i < n; ++i) V[i] = doubledArea > 0.0 ? i : n - 1 - i;

    size_t m = n;
    size_t v = m - 1;
    size_t counter = 2 * m;
    while (m > 2) {
        // Every remaining corner tried twice without an ear: not simple.
        if (counter == 0) return false;
        --counter;

        size_t u = v;
        if (u >= m) u = 0;
        v = u + 1;
        if (v >= m) v = 0;
        size_t w = v + 1;
        if (w >= m) w = 0;

        if (isEar(points, V, u, v, w)) {
            triangles->push_back(points[V[u]]);
            triangles->push_back(points[V[v]]);
            triangles->push_back(points[V[w]]);
            // After the erase v names the old w, which becomes u in the next round, so the walk
            // moves on around the polygon.
            V.erase(V.begin() + static_cast<std::ptrdiff_t>(v));
            --m;
            counter = 2 * m;
        }
    }
    return true;
}

} // namespace wvk
