/*
 * Keeps an axis-aligned box as a minimum and a maximum corner and grows it to enclose the points
 * and boxes added. Emptiness has no flag: an empty box is inverted, with DBL_MAX as minimum and
 * -DBL_MAX as maximum, and isValid() detects exactly that inversion. Adding a box and transforming
 * test it first, while center, extent, radius and the corner list compute from whatever is stored,
 * so their callers need a valid box.
 */
#include "wvk/BoundingBox.h"

#include <cfloat>

namespace wvk {

namespace {

template <typename V>
void addAll(BoundingBox* box, const Array<V>& points) {
    const size_t n = points.size();
    const V* p = points.ptr();
    for (size_t i = 0; i < n; ++i) box->add(p[i]);
}

} // namespace

BoundingBox::BoundingBox() : m_min(DBL_MAX, DBL_MAX, DBL_MAX), m_max(-DBL_MAX, -DBL_MAX, -DBL_MAX) {}

BoundingBox::BoundingBox(const Vec3d& min, const Vec3d& max) : m_min(min), m_max(max) {}

BoundingBox::BoundingBox(const Vec3f& min, const Vec3f& max) : m_min(min), m_max(max) {}

void BoundingBox::reset() {
    m_min.set(DBL_MAX, DBL_MAX, DBL_MAX);
    m_max.set(-DBL_MAX, -DBL_MAX, -DBL_MAX);
}

// Equality counts as valid, so a box around a single point or a flat one passes. A NaN coordinate
// fails the comparison and makes the box invalid.
bool BoundingBox::isValid() const {
    return m_max.x() >= m_min.x() && m_max.y() >= m_min.y() && m_max.z() >= m_min.z();
}

void BoundingBox::add(const Vec3d& point) {
    addPoint(point.x(), point.y(), point.z());
}

void BoundingBox::add(const Vec3f& point) {
    addPoint(point.x(), point.y(), point.z());
}

void BoundingBox::add(const Array<Vec3d>& points) {
    addAll(this, points);
}

void BoundingBox::add(const Array<Vec3f>& points) {
    addAll(this, points);
}

void BoundingBox::add(const BoundingBox& box) {
    // The corners of an empty box are huge values of opposite sign; added as points they would
    // stretch this box over the whole double range.
    if (!box.isValid()) return;
    add(box.m_min);
    add(box.m_max);
}

const Vec3d BoundingBox::center() const {
    return (m_min + m_max) / 2.0;
}

const Vec3d BoundingBox::extent() const {
    return m_max - m_min;
}

double BoundingBox::radius() const {
    return (m_max - m_min).length() / 2.0;
}

bool BoundingBox::contains(const Vec3d& point) const {
    return point.x() >= m_min.x() && point.x() <= m_max.x() && point.y() >= m_min.y() && point.y() <= m_max.y() &&
           point.z() >= m_min.z() && point.z() <= m_max.z();
}

// The boxes are apart as soon as one axis separates them. Touching counts as intersecting: [0,1]
// and [1,2] on an axis pass, because 1 > 1 is false.
bool BoundingBox::intersects(const BoundingBox& box) const {
    for (int i = 0; i < 3; ++i) {
        if (m_min[i] > box.m_max[i] || box.m_min[i] > m_max[i]) return false;
    }
    return true;
}

// Walks around the rectangle at minimum z, then repeats it at maximum z, so corners i and i + 4
// differ only in z. Corner 6 (k = 1, offset 2) is the maximum corner.
void BoundingBox::cornerVertices(Vec3d corners[8]) const {
    const double zs[2] = {m_min.z(), m_max.z()};
    for (int k = 0; k < 2; ++k) {
        corners[4 * k + 0].set(m_min.x(), m_min.y(), zs[k]);
        corners[4 * k + 1].set(m_max.x(), m_min.y(), zs[k]);
        corners[4 * k + 2].set(m_max.x(), m_max.y(), zs[k]);
        corners[4 * k + 3].set(m_min.x(), m_max.y(), zs[k]);
    }
}

// The amount is the total growth per axis, half on each side: 2 turns [0,1] into [-1,2]. A
// negative amount shrinks, and -2 would invert that same range to [1,0], leaving the box invalid.
void BoundingBox::expand(double amount) {
    const double half = amount / 2.0;
    const Vec3d delta(half, half, half);
    m_min -= delta;
    m_max += delta;
}

void BoundingBox::transform(const Mat4d& matrix) {
    if (!isValid()) return;
    Vec3d corners[8];
    cornerVertices(corners);
    // The corners are already copied out, so the box can be emptied and regrown. All eight are
    // needed, since under a rotation any of them can become an extreme.
    reset();
    for (Vec3d& corner : corners) add(corner.transformPoint(matrix));
}

const BoundingBox BoundingBox::transformed(const Mat4d& matrix) const {
    BoundingBox box(*this);
    box.transform(matrix);
    return box;
}

String BoundingBox::debugString() const {
    const auto num = [](double v) { return String::number(v, 'g', -1); };
    return String("BoundingBox:") + " min: x=" + num(m_min.x()) + " y=" + num(m_min.y()) + " z=" + num(m_min.z()) +
           " max: x=" + num(m_max.x()) + " y=" + num(m_max.y()) + " z=" + num(m_max.z());
}

} // namespace wvk
