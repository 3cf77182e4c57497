#pragma once

#include "wvk/Array.h"
#include "wvk/Vector2.h"

#include <vector>

namespace wvk {

// Splits a simple polygon in the plane into triangles by ear clipping. The
// corners are taken in array order, the last joined to the first, in either
// orientation; the triangles come out counter-clockwise. The polygon is read,
// not copied, so it must outlive the triangulator.
class PolygonTriangulator {
public:
    explicit PolygonTriangulator(const ValueArray<Vec2d>* polygon);

    // Appends three corners per triangle to what the vector already holds.
    // False for fewer than three corners and for a polygon that is not simple
    // or is degenerate; triangles found before such a failure stay appended.
    bool triangulate(std::vector<Vec2d>* triangles) const;

private:
    const ValueArray<Vec2d>* m_polygon;
};

} // namespace wvk
