#pragma once

#include "wvk/Array.h"
#include "wvk/Matrix4.h"
#include "wvk/String.h"
#include "wvk/Vector3.h"

namespace wvk {

// Axis-aligned box in double precision. The empty box has min = +DBL_MAX and
// max = -DBL_MAX, so the first point added sets both corners.
class BoundingBox {
public:
    BoundingBox();
    // The corners are taken as given, without ordering them.
    BoundingBox(const Vec3d& min, const Vec3d& max);
    BoundingBox(const Vec3f& min, const Vec3f& max);

    void reset();
    bool isValid() const;

    void add(const Vec3d& point);
    void add(const Vec3f& point);
    void add(const Array<Vec3d>& points);
    void add(const Array<Vec3f>& points);
    // An invalid box adds nothing.
    void add(const BoundingBox& box);

    const Vec3d center() const;
    const Vec3d extent() const;
    // Half the diagonal.
    double radius() const;
    const Vec3d& minimum() const { return m_min; }
    const Vec3d& maximum() const { return m_max; }

    // Bounds included.
    bool contains(const Vec3d& point) const;
    // Touching boxes intersect.
    bool intersects(const BoundingBox& box) const;

    // The four corners at min.z, then the same four at max.z, each group
    // counter-clockwise from (min.x, min.y).
    void cornerVertices(Vec3d corners[8]) const;

    // Moves every face outward by amount / 2.
    void expand(double amount);
    // The box of the eight transformed corners; an invalid box stays as it is.
    void transform(const Mat4d& matrix);
    const BoundingBox transformed(const Mat4d& matrix) const;

    String debugString() const;

private:
    void addPoint(double x, double y, double z) {
        if (x < m_min.x()) m_min.x() = x;
        if (x > m_max.x()) m_max.x() = x;
        if (y < m_min.y()) m_min.y() = y;
        if (y > m_max.y()) m_max.y() = y;
        if (z < m_min.z()) m_min.z() = z;
        if (z > m_max.z()) m_max.z() = z;
    }

    Vec3d m_min;
    Vec3d m_max;
};

} // namespace wvk
