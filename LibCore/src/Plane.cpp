/*
 * Represents a plane by the coefficients of Ax + By + Cz + D = 0, where (A, B, C) is a normal that
 * need not have unit length. The normal is stored as given, and methods that need true distances
 * divide by its length when called. An all-zero normal marks a plane that has not been set; the
 * default constructor makes one, and normal() asserts against it. The projections, transform() and
 * the intersections all begin with normal(), so they need a plane that is set.
 */
#include "wvk/Plane.h"

#include "wvk/Assert.h"

#include <cmath>

namespace wvk {

namespace {

// The unit vector along v's part in the plane of normal n: (n x v) x n
// normalised. False when v has no such part.
bool inPlaneDirection(const Vec3d& n, const Vec3d& v, Vec3d* u) {
    // For n of any length this is v without its part along n, scaled by the square of n's length;
    // dividing by len below removes that scale.
    const Vec3d t = (n ^ v) ^ n;
    const double len = t.length();
    // The negated test refuses a NaN length as well as zero.
    if (!(len > 0.0)) return false;
    *u = t / len;
    return true;
}

} // namespace

Plane::Plane() : m_A(0.0), m_B(0.0), m_C(0.0), m_D(0.0) {}

Plane::Plane(double A, double B, double C, double D) : m_A(A), m_B(B), m_C(C), m_D(D) {}

// Delegating first leaves an invalid all-zero plane behind when the setter refuses a zero normal.
Plane::Plane(const Vec3d& point, const Vec3d& normal) : Plane() {
    setFromPointAndNormal(point, normal);
}

Plane::Plane(const Vec3d& p1, const Vec3d& p2, const Vec3d& p3) : Plane() {
    setFromPoints(p1, p2, p3);
}

Plane::Plane(const Plane& other) : Object(), m_A(other.m_A), m_B(other.m_B), m_C(other.m_C), m_D(other.m_D) {}

Plane& Plane::operator=(const Plane& other) {
    m_A = other.m_A;
    m_B = other.m_B;
    m_C = other.m_C;
    m_D = other.m_D;
    return *this;
}

Plane::~Plane() = default;

bool Plane::operator==(const Plane& other) const {
    return m_A == other.m_A && m_B == other.m_B && m_C == other.m_C && m_D == other.m_D;
}

bool Plane::isValid() const {
    return !(m_A == 0.0 && m_B == 0.0 && m_C == 0.0);
}

void Plane::set(double A, double B, double C, double D) {
    WVK_ASSERT(!(A == 0.0 && B == 0.0 && C == 0.0));
    m_A = A;
    m_B = B;
    m_C = C;
    m_D = D;
}

bool Plane::setFromPointAndNormal(const Vec3d& point, const Vec3d& normal) {
    if (normal.isZero()) return false;
    m_A = normal.x();
    m_B = normal.y();
    m_C = normal.z();
    // Makes the point satisfy the equation: normal (0, 0, 2) and point (0, 0, 3) give D = -6.
    m_D = -(normal * point);
    return true;
}

bool Plane::setFromPoints(const Vec3d& p1, const Vec3d& p2, const Vec3d& p3) {
    // Zero for collinear or coincident points, in which case the old coefficients stay. The order
    // of the points decides the front side: (0, 0, 0), (1, 0, 0), (0, 1, 0) give +z.
    const Vec3d n = (p2 - p1) ^ (p3 - p1);
    if (n.isZero()) return false;
    m_A = n.x();
    m_B = n.y();
    m_C = n.z();
    m_D = -(n * p1);
    return true;
}

const Vec3d Plane::normal() const {
    const Vec3d normal(m_A, m_B, m_C);
    WVK_ASSERT(!normal.isZero());
    return normal;
}

double Plane::normalLength() const {
    const double factor = Vec3d(m_A, m_B, m_C).length();
    WVK_ASSERT(factor > 0.0);
    return factor;
}

// Signed along the normal: coefficients 0, 0, 2, -6 give 6 / 2 = 3, and the flipped plane gives
// -3.
double Plane::distanceToOrigin() const {
    const double factor = normalLength();
    // A zero normal has no distance; 0 rather than an infinity.
    return factor > 0.0 ? -m_D / factor : 0.0;
}

const Vec3d Plane::pointInPlane() const {
    const double d = distanceToOrigin();
    const Vec3d unit = Vec3d(m_A, m_B, m_C).getNormalized();
    return unit * d;
}

// The points of the plane stay the same, but front and back change places.
void Plane::flip() {
    m_A = -m_A;
    m_B = -m_B;
    m_C = -m_C;
    m_D = -m_D;
}

double Plane::distance(const Vec3d& point) const {
    const double factor = normalLength();
    return factor > 0.0 ? distanceSquared(point) / factor : 0.0;
}

// The value of the plane equation, which is the signed distance times the normal's length and not
// a square. With 0, 0, 2, -6 the point (0, 0, 5) gives 4, while distance() gives 2.
double Plane::distanceSquared(const Vec3d& point) const {
    return m_A * point.x() + m_B * point.y() + m_C * point.z() + m_D;
}

bool Plane::projectVector(const Vec3d& vector, Vec3d* projectedVector) const {
    WVK_ASSERT(projectedVector);
    const Vec3d n = normal();
    if (!projectedVector) return false;
    Vec3d u;
    // A vector that is zero or parallel to the normal fails here and leaves the output untouched.
    if (!inPlaneDirection(n, vector, &u)) return false;
    *projectedVector = u * (vector * u);
    return true;
}

const Vec3d Plane::projectPoint(const Vec3d& point) const {
    const Vec3d p0 = pointInPlane();
    const Vec3d n = normal();
    const Vec3d q = point - p0;
    Vec3d u;
    // Here the point lies straight above or below p0, so p0 itself is its projection.
    if (!inPlaneDirection(n, q, &u)) return p0;
    return p0 + u * (q * u);
}

// Carries a point of the plane and the normal through the matrix separately, then refits D to the
// moved point. A normal that comes out zero leaves the plane as it was.
void Plane::transform(const Mat4d& matrix) {
    const Vec3d n = normal();
    const Vec3d p = pointInPlane().getTransformedPoint(matrix);
    const Vec3d nt = n.getTransformedVector(matrix);
    if (nt.isZero()) return;
    m_A = nt.x();
    m_B = nt.y();
    m_C = nt.z();
    m_D = -(nt * p);
}

bool Plane::intersect(const Plane& other, Vec3d* point, Vec3d* direction) const {
    WVK_ASSERT(point);
    const Vec3d n1 = normal();
    const Vec3d n2 = other.normal();
    if (!point) return false;

    const double A1 = m_A, B1 = m_B, C1 = m_C, D1 = m_D;
    const double A2 = other.m_A, B2 = other.m_B, C2 = other.m_C, D2 = other.m_D;
    // The common line is perpendicular to both normals. The product is zero for parallel planes,
    // coincident ones included, and those return false.
    const Vec3d d = n1 ^ n2;
    const double dx2 = d.x() * d.x();
    const double dy2 = d.y() * d.y();
    const double dz2 = d.z() * d.z();

    // One coordinate of the point is fixed to 0: the one along which the
    // line runs most steeply, so the division is the best conditioned.
    if (dz2 > dy2 && dz2 > dx2 && dz2 != 0.0) {
        // Cramer's rule for x and y with z = 0: the planes x = 1 and y = 2 give d = (0, 0, 1) and
        // the point (1, 2, 0).
        point->set((B1 * D2 - B2 * D1) / d.z(), (A2 * D1 - A1 * D2) / d.z(), 0.0);
    } else if (dy2 > dx2 && dy2 != 0.0) {
        point->set((C2 * D1 - C1 * D2) / d.y(), 0.0, (A1 * D2 - A2 * D1) / d.y());
    } else if (dx2 == 0.0) {
        return false;
    } else {
        point->set(0.0, (C1 * D2 - C2 * D1) / d.x(), (B2 * D1 - B1 * D2) / d.x());
    }
    if (direction) *direction = d.getNormalized();
    return true;
}

bool Plane::intersectLineSegment(const Vec3d& p1, const Vec3d& p2, Vec3d* intersection) const {
    const Vec3d n = normal();
    const Vec3d s = p2 - p1;
    // Solves the plane equation for p1 + s * t: the plane z = 3 and a segment from z = 1 to z = 5
    // give t = 2 / 4 = 0.5.
    const double t = (-m_D - n * p1) / (n * s);
    // A parallel segment gives an infinite or undefined t and fails here.
    if (!(t >= 0.0 && t <= 1.0)) return false;
    if (intersection) *intersection = p1 + s * t;
    return true;
}

// Compares with exactly zero, without a tolerance, so rounding can put a computed point on either
// side.
Plane::Side Plane::side(const Vec3d& point) const {
    const double v = distanceSquared(point);
    if (v > 0.0) return FRONT;
    if (v < 0.0) return BACK;
    return ON;
}

Plane::Side Plane::side(const Array<Vec3d>& points) const {
    const size_t n = points.size();
    const Vec3d* p = points.ptr();
    bool front = false;
    bool back = false;
    for (size_t i = 0; i < n && !(front && back); ++i) {
        const double v = distanceSquared(p[i]);
        if (v > 0.0) front = true;
        if (v < 0.0) back = true;
    }
    if (front && back) return BOTH;
    if (front) return FRONT;
    if (back) return BACK;
    // Also the answer for an empty array.
    return ON;
}

} // namespace wvk
