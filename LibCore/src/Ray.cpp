/*
 * Tests a ray against polygons, boxes, planes, points and line segments, as picking needs. Hits
 * are found as origin + direction * t, and t is a true distance because setDirection() and
 * transform() keep the direction at unit length. Except in the box test, a hit's squared distance
 * is passed to the distance filter before it counts. Points and lines have no area, so their tests
 * need the pixel size information to give them a pick radius and fail without it.
 */
#include "wvk/Ray.h"

#include <algorithm>
#include <cmath>

namespace wvk {

namespace {

// 1e-30 as a float, widened.
constexpr double kEpsilon = static_cast<double>(1e-30f);
static_assert(kEpsilon == 1.0000000031710769e-30, "single-precision epsilon");

bool allBelowEpsilon(const Vec3d& v) {
    return std::fabs(v.x()) < kEpsilon && std::fabs(v.y()) < kEpsilon && std::fabs(v.z()) < kEpsilon;
}

// sigma is 0 at p1 and 1 at p2 but is not clamped, so onSegment may lie beyond either end. tau
// counts in lengths of the line's direction, which makes it a distance when that is a unit vector.
struct ClosestPoints {
    Vec3d onSegment;
    Vec3d onLine;
    double sigma;
    double tau;
};

// False for a degenerate line or segment and for parallel ones.
bool computeClosestPoints(const Vec3d& p1, const Vec3d& p2, const Vec3d& linePoint, const Vec3d& lineDirection,
                          ClosestPoints* out) {
    const Vec3d s = p2 - p1;
    if (allBelowEpsilon(lineDirection) || allBelowEpsilon(s)) return false;
    const double u = lineDirection * lineDirection;
    const double v = lineDirection * s;
    // The squared length of the cross product of the two directions, which is zero when they are
    // parallel. It divides sigma, hence the check below.
    const double w = s.lengthSquared() * u - v * v;
    if (std::fabs(w) < kEpsilon) return false;
    const Vec3d r = p1 - linePoint;
    const double a = lineDirection * r;
    // For the z axis and a segment from (1, -1, 5) to (1, 3, 5), u = 1, v = 0, w = 16 and a = 5,
    // so sigma = 4 / 16 = 0.25 and tau = 5. The closest points are (1, 0, 5) and (0, 0, 5).
    out->sigma = (a * v - (r * s) * u) / w;
    out->onSegment = p1 + s * out->sigma;
    out->tau = (v * out->sigma + a) / u;
    out->onLine = linePoint + lineDirection * out->tau;
    return true;
}

} // namespace

Ray::Ray() : m_origin(0.0, 0.0, 0.0), m_direction(-Vec3d::Z_AXIS) {}

// The copy gets filter and pixel size objects of its own, so transforming or changing one ray
// leaves the other alone.
Ray::Ray(const Ray& other) : Object(), m_origin(other.m_origin), m_direction(other.m_direction) {
    if (other.m_distanceFilter) m_distanceFilter.reset(new DistanceFilter(*other.m_distanceFilter));
    if (other.m_pixelSizeInfo) m_pixelSizeInfo.reset(new PixelSizeInfo(*other.m_pixelSizeInfo));
}

Ray& Ray::operator=(const Ray& other) {
    // Without this, self-assignment would delete the optional objects before copying them.
    if (this == &other) return *this;
    m_origin = other.m_origin;
    m_direction = other.m_direction;
    m_distanceFilter.reset();
    m_pixelSizeInfo.reset();
    if (other.m_distanceFilter) m_distanceFilter.reset(new DistanceFilter(*other.m_distanceFilter));
    if (other.m_pixelSizeInfo) m_pixelSizeInfo.reset(new PixelSizeInfo(*other.m_pixelSizeInfo));
    return *this;
}

Ray::~Ray() = default;

void Ray::setDirection(const Vec3d& direction) {
    m_direction = direction.getNormalized();
}

void Ray::setDistanceFilter(const DistanceFilter& filter) {
    if (m_distanceFilter) {
        *m_distanceFilter = filter;
    } else {
        m_distanceFilter.reset(new DistanceFilter(filter));
    }
}

void Ray::removeDistanceFilter() {
    m_distanceFilter.reset();
}

void Ray::setPixelSizeInfo(const PixelSizeInfo& info) {
    if (m_pixelSizeInfo) {
        *m_pixelSizeInfo = info;
    } else {
        m_pixelSizeInfo.reset(new PixelSizeInfo(info));
    }
}

void Ray::transform(const Mat4d& matrix) {
    m_origin.transformPoint(matrix);
    m_direction.transformVector(matrix);
    // Taken before normalising, since it tells how far the matrix stretches distances along the
    // ray: a uniform scale of 2 gives 2, and the filter must follow.
    const double factor = m_direction.length();
    m_direction.normalize();
    if (m_distanceFilter) m_distanceFilter->scale(factor);
    if (m_pixelSizeInfo) m_pixelSizeInfo->viewDirection.transformVector(matrix).normalize();
}

const Ray Ray::transformed(const Mat4d& matrix) const {
    Ray ray(*this);
    ray.transform(matrix);
    return ray;
}

// The corners must be at least three, in order around a flat convex outline. The plane comes from
// the first three, and the edge test would turn away points inside a concave shape.
bool Ray::polygonIntersect(const Vec3d* corners, int count, Vec3d* hitPoint, Vec3d* normal) const {
    const Vec3d n = ((corners[1] - corners[0]) ^ (corners[2] - corners[0])).getNormalized();
    const double h = m_direction * n;
    // The ray runs parallel to the plane, and the division below would fail.
    if (h == 0.0) return false;
    const double t = ((corners[0] - m_origin) * n) / h;
    if (t < 0.0) return false;
    const Vec3d p = m_origin + m_direction * t;

    // Outside as soon as the point lies beyond one edge. The edge normal
    // turns with the winding just as n does, so either winding works.
    for (int i = 0; i < count; ++i) {
        const Vec3d& start = corners[i];
        const Vec3d& end = corners[(i + 1) % count];
        // Lies in the plane and points out across the edge: with n = +z, an edge along +x gives
        // -y. A point exactly on the edge still counts as inside.
        const Vec3d m = ((end - start) ^ n).getNormalized();
        if ((p - start) * m > 0.0) return false;
    }

    if (!passesFilter((p - m_origin).lengthSquared())) return false;
    if (hitPoint) *hitPoint = p;
    // The reported normal faces back against the ray, whatever the winding.
    if (normal) *normal = h < 0.0 ? n : -n;
    return true;
}

bool Ray::triangleIntersect(const Vec3d& a, const Vec3d& b, const Vec3d& c, Vec3d* hitPoint, Vec3d* normal) const {
    const Vec3d corners[3] = {a, b, c};
    return polygonIntersect(corners, 3, hitPoint, normal);
}

bool Ray::quadIntersect(const Vec3d& a, const Vec3d& b, const Vec3d& c, const Vec3d& d, Vec3d* hitPoint) const {
    const Vec3d corners[4] = {a, b, c, d};
    return polygonIntersect(corners, 4, hitPoint, nullptr);
}

bool Ray::boxIntersect(const BoundingBox& box, Vec3d* hitPoint) const {
    if (!box.isValid()) return false;
    const Vec3d& lo = box.minimum();
    const Vec3d& hi = box.maximum();

    // On each axis the origin is either between the two faces (middle) or beyond one of them, and
    // that nearer face is the only one through which the ray could enter.
    bool middle[3];
    double candidate[3] = {0.0, 0.0, 0.0};
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        middle[i] = false;
        if (m_origin[i] < lo[i]) {
            candidate[i] = lo[i];
            inside = false;
        } else if (m_origin[i] > hi[i]) {
            candidate[i] = hi[i];
            inside = false;
        } else {
            middle[i] = true;
        }
    }
    if (inside) {
        if (hitPoint) *hitPoint = m_origin;
        return true;
    }

    double tMax[3];
    for (int i = 0; i < 3; ++i) {
        // -1 marks an axis with no face to reach, either because the origin is between its faces
        // or because the ray runs parallel to them.
        tMax[i] = (!middle[i] && m_direction[i] != 0.0) ? (candidate[i] - m_origin[i]) / m_direction[i] : -1.0;
    }
    // Ties go to the lower axis.
    int plane = 0;
    // The ray is in the box only once it has crossed all the candidate planes, so the last one
    // reached is the entry. For a box with x from 2 to 4, y from 1 to 3 and z from -1 to 1, a ray
    // from zero with equal x and y meets y = 1 first and enters at (2, 2, 0).
    for (int i = 1; i < 3; ++i) {
        if (tMax[i] > tMax[plane]) plane = i;
    }
    if (tMax[plane] < 0.0) return false;

    Vec3d hit;
    for (int i = 0; i < 3; ++i) {
        if (i == plane) {
            hit[i] = candidate[i];
        } else {
            hit[i] = m_origin[i] + tMax[plane] * m_direction[i];
            // This also turns away a ray that starts outside a pair of faces and runs parallel to
            // them.
            if (hit[i] < lo[i] || hit[i] > hi[i]) return false;
        }
    }
    if (hitPoint) *hitPoint = hit;
    return true;
}

bool Ray::planeIntersect(const Plane& plane, Vec3d* hitPoint) const {
    Vec3d n = plane.normal();
    double d = plane.D();
    double h = n * m_direction;
    // Turns the plane to face the ray. Negating n, h and d together describes the same plane and
    // leaves t unchanged.
    if (h > 0.0) {
        n = -n;
        h = -h;
        d = -d;
    }
    // A parallel ray misses even when it lies in the plane; NaN is refused too.
    if (!(std::fabs(h) > 0.0)) return false;
    const double t = -(n * m_origin + d) / h;
    if (t < 0.0) return false;
    const Vec3d p = m_origin + m_direction * t;
    if (!passesFilter((p - m_origin).lengthSquared())) return false;
    if (hitPoint) *hitPoint = p;
    return true;
}

// The full pick width at q; callers halve it for a radius and must have checked m_pixelSizeInfo.
// In perspective it grows with depth: with nearDistance 1, a point 9 deep gets (9 + 1) / 1 = 10
// times the base size.
double Ray::pickSize(const Vec3d& q) const {
    const PixelSizeInfo& info = *m_pixelSizeInfo;
    double size = info.pointAndLineSizeInPixels * info.pixelSize;
    if (info.isPerspective) size *= (info.viewDirection * (q - m_origin) + info.nearDistance) / info.nearDistance;
    return size;
}

bool Ray::pointIntersect(const Vec3d& point, Vec3d* hitPoint) const {
    if (!m_pixelSizeInfo) return false;
    const double r = pickSize(point) / 2.0;
    const Vec3d w = point - m_origin;
    double a = m_direction * w;
    // The bracket is the squared distance from point to ray, and k the squared half of the chord
    // through the pick sphere. A point 10 along and 3 aside with r = 5 gives k = 25 - (109 - 100)
    // = 16, so the ray enters at 10 - 4 = 6.
    const double k = r * r - (w.lengthSquared() - a * a);
    if (k < 0.0) return false;
    if (m_distanceFilter || hitPoint) {
        // Where the ray enters the sphere of the pick radius around the point.
        a -= std::sqrt(k);
        if (!passesFilter(a * a)) return false;
        if (hitPoint) *hitPoint = m_origin + m_direction * a;
    }
    return true;
}

bool Ray::lineIntersect(const Vec3d& p1, const Vec3d& p2, Vec3d* hitPoint) const {
    if (!m_pixelSizeInfo) return false;
    ClosestPoints cp;
    if (!computeClosestPoints(p1, p2, m_origin, m_direction, &cp)) return false;
    // No clamping to the ends: a ray whose closest approach lies past an end misses, even within
    // the pick radius.
    if (cp.sigma < 0.0 || cp.sigma > 1.0) return false;
    const double r = pickSize(cp.onLine) / 2.0;
    if (!(r > (cp.onLine - cp.onSegment).length())) return false;
    if (!passesFilter(cp.tau * cp.tau)) return false;
    if (hitPoint) *hitPoint = cp.onLine;
    return true;
}

bool Ray::closestPointsSegmentLine(const Vec3d& p1, const Vec3d& p2, const Vec3d& linePoint, const Vec3d& lineDirection,
                                   Vec3d* pointOnSegment, Vec3d* pointOnLine, double* segmentParameter,
                                   double* lineParameter) {
    ClosestPoints cp;
    if (!computeClosestPoints(p1, p2, linePoint, lineDirection, &cp)) return false;
    if (pointOnSegment) *pointOnSegment = cp.onSegment;
    if (pointOnLine) *pointOnLine = cp.onLine;
    if (segmentParameter) *segmentParameter = cp.sigma;
    if (lineParameter) *lineParameter = cp.tau;
    return true;
}

bool Ray::isPointWithinDistanceSquared(const Vec3d& point, double distanceSquared) const {
    const Vec3d w = point - m_origin;
    // Removing the part along the ray, which relies on the unit direction, leaves the offset from
    // the infinite line. Points behind the origin are therefore measured in the same way.
    const Vec3d offLine = w - m_direction * (m_direction * w);
    return offLine.lengthSquared() <= distanceSquared;
}

const BoundingBox Ray::pickBoundingBox(const BoundingBox& box) const {
    BoundingBox result(box);
    if (!m_pixelSizeInfo) return result;
    const PixelSizeInfo& info = *m_pixelSizeInfo;
    double amount = info.pointAndLineSizeInPixels * info.pixelSize;
    if (info.isPerspective) {
        // Taken at the far side of the box as seen along the view direction, where the pick size
        // is largest. The clamp below keeps a box behind the origin from getting less than the
        // base size.
        const double depth = (box.center() + info.viewDirection * box.radius() - m_origin) * info.viewDirection;
        amount *= (std::max(0.0, depth) + info.nearDistance) / info.nearDistance;
    }
    result.expand(amount);
    return result;
}

String Ray::debugString() const {
    const auto num = [](double v) { return String::number(v, 'g', -1); };
    return String("Ray: ") + " origin: x=" + num(m_origin.x()) + " y=" + num(m_origin.y()) + " z=" + num(m_origin.z()) +
           " direction: x=" + num(m_direction.x()) + " y=" + num(m_direction.y()) + " z=" + num(m_direction.z());
}

} // namespace wvk
