/*
 * Keeps an axis-aligned box as a minimum and a maximum vector and answers geometric questions
 * about it: size, corners, containment, overlap, ray hits, plane sides and distances. A box is
 * emptied with Reset, which inverts the bounds, and then grown by the Add methods, whose return
 * value tells whether a bound moved. Default construction gives a zero-size box at the origin
 * instead, so growing it without Reset keeps the origin inside. IsValid recognises the inverted
 * state, and Transform and GetPlaneDistanceRange test it before they use the corners.
 */
#include "KWBoundingBox.h"

#include "KWIntArray.h"
#include "KWMatrix4.h"
#include "KWPlane.h"
#include "KWVectorArray.h"

#include <cmath>

namespace {

// The float 1e30 widened, not the double 1e30: boxes emptied elsewhere and
// compared with these must hold the same bits.
constexpr double kEmptyBound = static_cast<double>(1e30f);

// Corner numbering B, faces over it and their outward normals.
constexpr int kFacesB[6][4] = {
    {0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5},
};
// Row f belongs to row f of kFacesB, so the two tables must be reordered together. In a valid box
// the corners of a face run counter-clockwise seen from outside: face 0 goes along -z and then +x,
// whose cross product is its normal -y.
constexpr KWVector kFaceNormalsB[6] = {
    {0.0, -1.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, -1.0}, {-1.0, 0.0, 0.0}, {1.0, 0.0, 0.0},
};

inline double Component(const KWVector& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

inline void SetComponent(KWVector& v, int axis, double value)
{
    if (axis == 0)
        v.x = value;
    else if (axis == 1)
        v.y = value;
    else
        v.z = value;
}

// Strict growth on each axis; a point may move both bounds of an axis.
inline bool Grow(KWVector& min, KWVector& max, const KWVector& p)
{
    // The two tests of an axis are independent because the first point after Reset must set both:
    // x = 5 is below 1e30 and above -1e30, so min.x and max.x both become 5. A NaN coordinate
    // fails both tests and leaves its axis alone.
    bool changed = false;
    if (p.x < min.x) {
        min.x = p.x;
        changed = true;
    }
    if (p.x > max.x) {
        max.x = p.x;
        changed = true;
    }
    if (p.y < min.y) {
        min.y = p.y;
        changed = true;
    }
    if (p.y > max.y) {
        max.y = p.y;
        changed = true;
    }
    if (p.z < min.z) {
        min.z = p.z;
        changed = true;
    }
    if (p.z > max.z) {
        max.z = p.z;
        changed = true;
    }
    return changed;
}

inline void ClampInto(double& v, double lo, double hi)
{
    if (v < lo)
        v = lo;
    else if (v > hi)
        v = hi;
}

} // namespace

KWBoundingBox::KWBoundingBox() : m_dirty(true), m_min(0.0, 0.0, 0.0), m_max(0.0, 0.0, 0.0) {}

KWBoundingBox::KWBoundingBox(const KWVector& min, const KWVector& max) : m_dirty(true), m_min(min), m_max(max) {}

KWBoundingBox::KWBoundingBox(double minX, double minY, double minZ, double maxX, double maxY, double maxZ)
    : m_dirty(true), m_min(minX, minY, minZ), m_max(maxX, maxY, maxZ)
{
}

KWBoundingBox::KWBoundingBox(const KWBoundingBox& other) : m_dirty(true), m_min(other.m_min), m_max(other.m_max) {}

KWBoundingBox& KWBoundingBox::operator=(const KWBoundingBox& other)
{
    m_dirty = other.m_dirty;
    m_min = other.m_min;
    m_max = other.m_max;
    return *this;
}

KWbool KWBoundingBox::operator==(const KWBoundingBox& other) const
{
    return m_min == other.m_min && m_max == other.m_max;
}

void KWBoundingBox::Reset()
{
    m_min = KWVector(kEmptyBound, kEmptyBound, kEmptyBound);
    m_max = KWVector(-kEmptyBound, -kEmptyBound, -kEmptyBound);
}

void KWBoundingBox::SetZero()
{
    m_min = KWVector(0.0, 0.0, 0.0);
    m_max = KWVector(0.0, 0.0, 0.0);
}

void KWBoundingBox::SetCenterAndSize(const KWVector& center, const KWVector& size)
{
    const KWVector half = size / 2.0;
    m_min = center - half;
    m_max = center + half;
}

// Equal bounds pass, so a flat box or a single point is valid; one axis with min above max is
// enough to make the box invalid.
KWbool KWBoundingBox::IsValid() const
{
    return !(m_min.x > m_max.x || m_min.y > m_max.y || m_min.z > m_max.z);
}

KWVector KWBoundingBox::GetCenter() const
{
    return m_min + (m_max - m_min) * 0.5;
}

KWVector KWBoundingBox::GetExtent() const
{
    return m_max - m_min;
}

double KWBoundingBox::GetMaxExtent() const
{
    return GetExtent().GetMaxComponent();
}

// Ties go to z first and then to x; y must be strictly longest. Extents (2, 2, 2) give 2, (3, 3,
// 1) give 0 and (1, 3, 3) give 2.
int KWBoundingBox::GetLongestAxis() const
{
    const KWVector e = GetExtent();
    if (e.y > e.x && e.y > e.z)
        return 1;
    if (e.z >= e.x && e.z >= e.y)
        return 2;
    return 0;
}

// Half the diagonal, which is the radius of the sphere through the corners: extents 2, 3 and 6
// have length 7 and give 3.5.
double KWBoundingBox::GetRadius() const
{
    return GetExtent().GetLength() * 0.5;
}

// Corners 0 to 3 go round the min z side and 4 to 7 repeat that ring at max z. This order differs
// from GetCornersAndFaces, so its face table must not be used with these corners.
void KWBoundingBox::GetCorners(KWVector* c) const
{
    const KWVector& a = m_min;
    const KWVector& b = m_max;
    c[0] = KWVector(a.x, a.y, a.z);
    c[1] = KWVector(b.x, a.y, a.z);
    c[2] = KWVector(b.x, b.y, a.z);
    c[3] = KWVector(a.x, b.y, a.z);
    c[4] = KWVector(a.x, a.y, b.z);
    c[5] = KWVector(b.x, a.y, b.z);
    c[6] = KWVector(b.x, b.y, b.z);
    c[7] = KWVector(a.x, b.y, b.z);
}

// Corners 0 to 3 lie at min y and 4 to 7 above them at max y, the order that kFacesB indexes. c
// must hold 8 vectors; faces and normals may be null, and otherwise take 6 rows each.
void KWBoundingBox::GetCornersAndFaces(KWVector* c, int (*faces)[4], KWVector* normals) const
{
    const KWVector& a = m_min;
    const KWVector& b = m_max;
    c[0] = KWVector(a.x, a.y, b.z);
    c[1] = KWVector(b.x, a.y, b.z);
    c[2] = KWVector(b.x, a.y, a.z);
    c[3] = KWVector(a.x, a.y, a.z);
    c[4] = KWVector(a.x, b.y, b.z);
    c[5] = KWVector(b.x, b.y, b.z);
    c[6] = KWVector(b.x, b.y, a.z);
    c[7] = KWVector(a.x, b.y, a.z);
    if (faces) {
        for (int f = 0; f < 6; ++f) {
            for (int k = 0; k < 4; ++k)
                faces[f][k] = kFacesB[f][k];
        }
    }
    if (normals) {
        for (int f = 0; f < 6; ++f)
            normals[f] = kFaceNormalsB[f];
    }
}

KWbool KWBoundingBox::Add(const KWVector& point)
{
    return Grow(m_min, m_max, point);
}

KWbool KWBoundingBox::Add(const KWBoundingBox& other)
{
    // Minimum with minimum and maximum with maximum only: an empty other box
    // must change nothing.
    bool changed = false;
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = Component(other.m_min, axis);
        const double hi = Component(other.m_max, axis);
        if (lo < Component(m_min, axis)) {
            SetComponent(m_min, axis, lo);
            changed = true;
        }
        if (hi > Component(m_max, axis)) {
            SetComponent(m_max, axis, hi);
            changed = true;
        }
    }
    return changed;
}

KWbool KWBoundingBox::Add(const KWVectorArray& points)
{
    return Add(points.GetDataPtr(), points.GetNum());
}

KWbool KWBoundingBox::Add(const KWVector* points, int n)
{
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        if (Grow(m_min, m_max, points[i]))
            changed = true;
    }
    return changed;
}

KWbool KWBoundingBox::AddPoints(const KWVectorArray& coordinates, const KWIntArray& positions)
{
    return AddPoints(coordinates.GetDataPtr(), positions.GetDataPtr(), positions.GetNum());
}

// The positions are used as indices without a range check, so each must be valid for coordinates.
// With n zero or less nothing is read and the result is false.
KWbool KWBoundingBox::AddPoints(const KWVector* coordinates, const int* positions, int n)
{
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        if (Grow(m_min, m_max, coordinates[positions[i]]))
            changed = true;
    }
    return changed;
}

// Each side moves by d, so an extent grows by 2d. A negative d shrinks the box and can invert it
// once it exceeds half an extent.
void KWBoundingBox::Expand(double d)
{
    const KWVector v(d, d, d);
    m_min -= v;
    m_max += v;
}

void KWBoundingBox::ExpandRelative(double fx, double fy, double fz)
{
    // The extent is taken before either bound moves, so both sides get the same margin: fx = 0.1
    // on an x extent of 10 adds 1 per side and gives 12.
    const KWVector e = GetExtent();
    const KWVector d(fx * e.x, fy * e.y, fz * e.z);
    m_min -= d;
    m_max += d;
}

void KWBoundingBox::Transform(const KWMatrix4& matrix)
{
    // The corners of an emptied box lie at plus and minus 1e30; growing over them would turn it
    // into a huge valid box.
    if (!IsValid())
        return;
    // All eight corners are needed, since a rotation can make any of them the extreme one, and
    // they must be copied before Reset overwrites the bounds. The result encloses the turned box
    // and may be larger: a 2 by 2 square turned 45 degrees in its plane needs about 2.83 by 2.83.
    KWVector corners[8];
    GetCorners(corners);
    Reset();
    for (KWVector& c : corners) {
        c.TransformPoint(matrix);
        Grow(m_min, m_max, c);
    }
    m_dirty = true;
}

// The tolerance widens the box on both sides, limits included: with bounds 0 to 10 and tolerance
// 0.5, 10.5 is inside.
KWbool KWBoundingBox::Contains(const KWVector& p, const double& tolerance) const
{
    for (int axis = 0; axis < 3; ++axis) {
        const double v = Component(p, axis);
        if (Component(m_min, axis) > v + tolerance || v - tolerance > Component(m_max, axis))
            return false;
    }
    return true;
}

// Boxes overlap unless some axis separates them; touching faces count as overlap.
KWbool KWBoundingBox::Intersects(const KWBoundingBox& other) const
{
    for (int axis = 0; axis < 3; ++axis) {
        if (Component(other.m_min, axis) > Component(m_max, axis) ||
            Component(m_min, axis) > Component(other.m_max, axis))
            return false;
    }
    return true;
}

// Finds where the ray enters the box; an origin inside or on the box is itself the hit, at
// distance 0. The distance is in multiples of the direction's length, so it is a true length for a
// unit direction. Both outputs may be null and stay untouched on a miss.
KWbool KWBoundingBox::IntersectRay(const KWVector& origin, const KWVector& direction, double* distance,
                                   KWVector* hit) const
{
    enum { kLeft, kRight, kMiddle };
    int quadrant[3];
    double candidate[3] = {0.0, 0.0, 0.0};
    bool inside = true;
    for (int axis = 0; axis < 3; ++axis) {
        const double o = Component(origin, axis);
        if (o < Component(m_min, axis)) {
            quadrant[axis] = kLeft;
            candidate[axis] = Component(m_min, axis);
            inside = false;
        } else if (o > Component(m_max, axis)) {
            quadrant[axis] = kRight;
            candidate[axis] = Component(m_max, axis);
            inside = false;
        } else {
            quadrant[axis] = kMiddle;
        }
    }
    if (inside) {
        if (hit)
            *hit = origin;
        if (distance)
            *distance = 0.0;
        return true;
    }

    // Distance along the ray to the near plane of each axis the origin is outside of; -1 marks an
    // axis without a usable plane.
    double planeT[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double d = Component(direction, axis);
        if (quadrant[axis] != kMiddle && d != 0.0)
            planeT[axis] = (candidate[axis] - Component(origin, axis)) / d;
        else
            planeT[axis] = -1.0;
    }
    // Ties keep the lower axis.
    int chosen = 0;
    // The ray is in the box only after crossing all the near planes, so the largest distance
    // counts. For a unit box at the origin, origin (-1, 0.5, -3) and direction (1, 0, 2) give 1
    // for x and 1.5 for z; z is chosen and the hit is (0.5, 0.5, 0).
    for (int axis = 1; axis < 3; ++axis) {
        if (planeT[chosen] < planeT[axis])
            chosen = axis;
    }
    const double t = planeT[chosen];
    // Negative means the chosen plane is behind the origin or no axis had a usable plane.
    if (t < 0.0)
        return false;

    KWVector point;
    for (int axis = 0; axis < 3; ++axis) {
        if (axis == chosen) {
            // The plane's own value is stored, so rounding cannot put the hit off the face.
            SetComponent(point, axis, candidate[axis]);
            continue;
        }
        // This test also rejects a ray that runs parallel to a slab while outside it, since its
        // coordinate never changes.
        const double c = Component(origin, axis) + t * Component(direction, axis);
        if (c < Component(m_min, axis) || c > Component(m_max, axis))
            return false;
        SetComponent(point, axis, c);
    }
    if (hit)
        *hit = point;
    if (distance)
        *distance = t;
    return true;
}

// Returns -1 when the box is wholly on the negative side of one plane, 0 when a plane cuts it and
// 1 otherwise. A point is on the positive side when a*x + b*y + c*z is at least d. Without
// reportCrossings a cut box also gives 1, and so does an empty plane list.
int KWBoundingBox::ClassifyAgainstPlanes(const double (*planes)[4], int n, KWbool reportCrossings) const
{
    int crossings = 0;
    for (int i = n - 1; i >= 0; --i) {
        const double a = planes[i][0];
        const double b = planes[i][1];
        const double c = planes[i][2];
        const double d = planes[i][3];
        // The corner farthest along the normal decides rejection: if even that one is negative,
        // the whole box is. For plane (1, 0, 0, 5) and x from 0 to 10 it gives 5, while the
        // opposite corner below gives -5, a crossing.
        const double px = a > 0.0 ? m_max.x : m_min.x;
        const double py = b > 0.0 ? m_max.y : m_min.y;
        const double pz = c > 0.0 ? m_max.z : m_min.z;
        if (a * px + b * py + c * pz - d < 0.0)
            return -1;
        if (reportCrossings) {
            const double qx = a > 0.0 ? m_min.x : m_max.x;
            const double qy = b > 0.0 ? m_min.y : m_max.y;
            const double qz = c > 0.0 ? m_min.z : m_max.z;
            if (a * qx + b * qy + c * qz - d < 0.0)
                ++crossings;
        }
    }
    return crossings == 0 ? 1 : 0;
}

KWRealRange KWBoundingBox::GetPlaneDistanceRange(const KWPlane& plane) const
{
    KWRealRange range;
    range.Reset();
    if (!IsValid())
        return range;
    KWVector corners[8];
    GetCorners(corners);
    for (const KWVector& c : corners)
        range.Include(plane.GetDistance(c), true);
    return range;
}

// Clamps the point's offset from the centre to the half extents; what is left over is the gap. For
// a box from 0 to 2 and point (5, 1, 1), the x offset 4 is clamped to 1, leaving 3 and a result of
// 9, with closest (2, 1, 1). A point inside gives 0.
double KWBoundingBox::GetSquaredDistance(const KWVector& point, KWVector* closest) const
{
    const KWVector center = GetCenter();
    const KWVector half = GetExtent() * 0.5;
    const KWVector offset = point - center;
    KWVector clamped = offset;
    ClampInto(clamped.x, -half.x, half.x);
    ClampInto(clamped.y, -half.y, half.y);
    ClampInto(clamped.z, -half.z, half.z);
    const KWVector away = offset - clamped;
    if (closest)
        *closest = center + clamped;
    return away.x * away.x + away.y * away.y + away.z * away.z;
}

double KWBoundingBox::GetDistance(const KWVector& point, KWVector* closest) const
{
    return std::sqrt(GetSquaredDistance(point, closest));
}

// Returns the squared distance, not the distance. Equal distances keep the lower corner in the
// GetCornersAndFaces order. If no corner is nearer than the starting bound, that bound is returned
// and the output corner is left as it was.
double KWBoundingBox::GetNearestCorner(const KWVector& point, KWVector* corner) const
{
    KWVector corners[8];
    GetCornersAndFaces(corners);
    double best = kEmptyBound;
    int nearest = -1;
    for (int i = 0; i < 8; ++i) {
        const double d = point.GetSquaredDistance(corners[i]);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (corner && nearest >= 0)
        *corner = corners[nearest];
    return best;
}
