/*
 * Models a box with its own orientation as a centre, three axis vectors and a half-length along
 * each axis. Corners are worked out from these on demand, while the six face planes and the
 * enclosing axis-aligned box are cached. Methods that change the shape set m_dirty, and readers of
 * the cache call Update first, which recomputes only when that flag is set. Fixed tables number
 * the corners 0 to 7 and the faces 0 to 5, and the corner, plane, ray and dragging code all depend
 * on that numbering. The distance, dragging and face centre calculations expect perpendicular axes
 * of unit length.
 */
#include "KWOrientedBox.h"

#include "KWGeometricPrimitives.h"
#include "KWMatrix4.h"
#include "KWQuaternion.h"
#include "KWVectorArray.h"

#include <climits>
#include <cmath>

namespace {

// The float 1e30 widened: a ray that hits nothing reports this distance.
constexpr double kNoHit = static_cast<double>(1e30f);
// Applied only to the enclosing-box test in Contains, not to its plane tests.
constexpr double kContainsSlack = 1e-12;

// The row number is the corner number, and the row gives its side along each axis: corner 0 lies
// at minus axis 0, minus axis 1 and plus axis 2. kFaces, kFlip and the stored corner indices use
// these numbers, so reordering the rows means changing those as well.
constexpr int kCornerSigns[8][3] = {
    {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1},
};

// Each row walks round one face, counterclockwise seen from outside when the axes are right-handed
// and the extents positive. The first corner of a row also serves as the point that fixes the
// face's plane.
constexpr int kFaces[6][4] = {
    {0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {3, 0, 4, 7}, {1, 2, 6, 5},
};
// Outward direction of each face: axis and sign.
constexpr int kFaceAxis[6] = {1, 1, 2, 2, 0, 0};
// Read together with kFaceAxis: face 3 has axis 2 and sign -1, so its outward normal is minus
// m_axes[2], and its corners 2, 3, 7 and 6 all have -1 in the third column.
constexpr int kFaceSign[6] = {-1, 1, 1, -1, -1, 1};

// Corner numbers after flipping the sign of one axis.
constexpr int kFlip[3][8] = {
    {1, 0, 3, 2, 5, 4, 7, 6},
    {4, 5, 6, 7, 0, 1, 2, 3},
    {3, 2, 1, 0, 7, 6, 5, 4},
};

// Returns a reference, so loops over the axes can write to x, y or z. Any axis other than 0 or 1
// means z.
inline double& Component(KWVector& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

inline double Component(const KWVector& v, int axis)
{
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// The corner with these signs (each -1 or +1).
int CornerOfSigns(int s0, int s1, int s2)
{
    for (int k = 0; k < 8; ++k) {
        if (kCornerSigns[k][0] == s0 && kCornerSigns[k][1] == s1 && kCornerSigns[k][2] == s2)
            return k;
    }
    return -1;
}

// p1 is on the minus side of an axis where it is smaller; p2 on the plus
// side only where it is strictly larger, so equal coordinates split them.
void DefiningCorners(const KWVector& p1, const KWVector& p2, int* corner1, int* corner2)
{
    int s1[3];
    int s2[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double a = Component(p1, axis);
        const double b = Component(p2, axis);
        // For p1 = (0, 5, 2) and p2 = (4, 1, 2) the signs are (-1, 1, 1) and (1, -1, -1), which
        // are corners 4 and 2. The two sets of signs are opposite for ordinary numbers, even on
        // the z axis where the values are equal.
        s1[axis] = a < b ? -1 : 1;
        s2[axis] = b <= a ? -1 : 1;
    }
    *corner1 = CornerOfSigns(s1[0], s1[1], s1[2]);
    *corner2 = CornerOfSigns(s2[0], s2[1], s2[2]);
}

} // namespace

// Starts as a box of no size at the origin. Corner indices of -1 mean that no defining points are
// recorded, so GetDefiningPoints falls back on the enclosing box.
KWOrientedBox::KWOrientedBox()
    : m_center(0.0, 0.0, 0.0), m_axes{KW_VECTOR_X, KW_VECTOR_Y, KW_VECTOR_Z}, m_extents(0.0, 0.0, 0.0),
      m_cornerIndex1(-1), m_cornerIndex2(-1), m_dirty(true)
{
}

// The planes are not copied, so the copy starts dirty and computes its own on first use.
KWOrientedBox::KWOrientedBox(const KWOrientedBox& other)
    : m_center(other.m_center), m_axes{other.m_axes[0], other.m_axes[1], other.m_axes[2]}, m_extents(other.m_extents),
      m_cornerIndex1(other.m_cornerIndex1), m_cornerIndex2(other.m_cornerIndex2), m_dirty(true)
{
    m_box = other.m_box; // assignment keeps the box's own marker
}

KWOrientedBox& KWOrientedBox::operator=(const KWOrientedBox& other)
{
    if (this == &other)
        return *this;
    m_center = other.m_center;
    for (int i = 0; i < 3; ++i)
        m_axes[i] = other.m_axes[i];
    m_extents = other.m_extents;
    for (int i = 0; i < 6; ++i)
        m_planes[i] = other.m_planes[i];
    m_box = other.m_box;
    m_cornerIndex1 = other.m_cornerIndex1;
    m_cornerIndex2 = other.m_cornerIndex2;
    // The cached planes and box were copied too, so the flag must travel with them: a copy of a
    // stale box is stale as well.
    m_dirty = other.m_dirty;
    return *this;
}

// ---------------------------------------------------------------------------
// Setting

void KWOrientedBox::SetCenter(double x, double y, double z)
{
    m_center = KWVector(x, y, z);
    m_dirty = true;
}

// These are half-lengths, measured from the centre to a face. Negative values are stored as given
// until MakeExtentsPositive is called.
void KWOrientedBox::SetExtents(double x, double y, double z)
{
    m_extents = KWVector(x, y, z);
    m_dirty = true;
}

// The axes are stored without being normalized. Their lengths multiply the extents when corners
// are computed; NormalizeAxes moves that factor into the extents.
void KWOrientedBox::SetAxes(const KWVector& a0, const KWVector& a1, const KWVector& a2)
{
    m_axes[0] = a0;
    m_axes[1] = a1;
    m_axes[2] = a2;
    m_dirty = true;
}

// Takes any two opposite corners, in any order. With (0, 5, 2) and (4, 1, 2) the centre is (2, 3,
// 2), the extents are (2, 2, 0) and the corner indices 4 and 2, from which GetDefiningPoints gets
// both points back.
void KWOrientedBox::SetFromPoints(const KWVector& p1, const KWVector& p2)
{
    m_center = (p1 + p2) / 2.0;
    m_axes[0] = KW_VECTOR_X;
    m_axes[1] = KW_VECTOR_Y;
    m_axes[2] = KW_VECTOR_Z;
    m_extents = (p2 - p1) / 2.0;
    DefiningCorners(p1, p2, &m_cornerIndex1, &m_cornerIndex2);
    // The sign of each difference is dropped here; which end was p1 survives in the corner
    // indices.
    m_extents = KWVector(std::fabs(m_extents.x), std::fabs(m_extents.y), std::fabs(m_extents.z));
    m_dirty = true;
}

void KWOrientedBox::SetFromBox(const KWBoundingBox& box)
{
    SetFromPoints(box.m_min, box.m_max);
}

// The cached planes and box do not depend on the corner indices, so the dirty flag is left alone.
// The points are compared along the world axes, not the box's own.
void KWOrientedBox::SetCornerIndices(const KWVector& p1, const KWVector& p2)
{
    DefiningCorners(p1, p2, &m_cornerIndex1, &m_cornerIndex2);
}

// ---------------------------------------------------------------------------
// Moving and reshaping

void KWOrientedBox::Transform(const KWMatrix4& m)
{
    m_center.TransformPoint(m);
    // The extents are not touched, so any scale that the matrix gives the axes stays in their
    // lengths until NormalizeAxes is called.
    for (KWVector& axis : m_axes)
        axis.TransformVector(m);
    m_dirty = true;
}

void KWOrientedBox::NormalizeAxes()
{
    for (int i = 0; i < 3; ++i) {
        // The length must be read before the axis is normalized. An axis (2, 0, 0) with extent 3
        // becomes (1, 0, 0) with extent 6, and the corners stay where they were.
        Component(m_extents, i) *= m_axes[i].GetLength();
        m_axes[i].Normalize();
    }
    m_dirty = true;
}

void KWOrientedBox::MoveAlongAxes(double dx, double dy, double dz)
{
    m_center += m_axes[0] * dx + m_axes[1] * dy + m_axes[2] * dz;
    m_dirty = true;
}

void KWOrientedBox::ScaleExtents(double sx, double sy, double sz)
{
    m_extents = KWVector(m_extents.x * sx, m_extents.y * sy, m_extents.z * sz);
    m_dirty = true;
}

// Each half-length grows by d, so a full side grows by 2d. A negative d larger than an extent
// turns that extent negative.
void KWOrientedBox::Expand(double d)
{
    m_extents += KWVector(d, d, d);
    m_dirty = true;
}

// Turning an extent positive swaps the two sides of that axis, so the number of a tracked corner
// has to change for it to mean the same point. With x extent -2, corner 1 lies at -2 along axis 0;
// after the flip, corner 0 does. A k outside 0 to 7 comes back as -1.
int KWOrientedBox::MakeExtentsPositive(int k)
{
    if (k < 0 || k > 7)
        k = -1;
    for (int axis = 0; axis < 3; ++axis) {
        double& e = Component(m_extents, axis);
        if (e < 0.0) {
            e = -e;
            if (k >= 0)
                k = kFlip[axis][k];
        }
    }
    m_dirty = true;
    return k;
}

// Drags corner k towards target while the opposite corner stays put; a locked axis does not
// change. The centre moves by half the drag and the extent changes by the same half: centre 0,
// extent 1 and a corner moved from 1 to 3 give centre 1 and extent 2, still starting at -1.
int KWOrientedBox::MoveCorner(int k, const KWVector& target, KWbool lock0, KWbool lock1, KWbool lock2)
{
    // The unsigned cast turns a negative k into a large number, so one comparison covers both ends
    // of the range.
    if (static_cast<unsigned int>(k) > 7u)
        return k;
    const KWVector corner = CornerAt(k);
    const KWVector d = target - corner;
    const bool locks[3] = {lock0, lock1, lock2};
    double s[3];
    for (int i = 0; i < 3; ++i)
        s[i] = locks[i] ? 0.0 : m_axes[i].Dot(d) / 2.0;

    m_dirty = true;
    const KWVector oldCenter = m_center;
    m_center += m_axes[0] * s[0] + m_axes[1] * s[1] + m_axes[2] * s[2];
    for (int i = 0; i < 3; ++i) {
        // On the minus side, moving outwards has a negative projection but must enlarge the box.
        // Dragging from -1 to -3 gives s = -1, so the sign is turned before it is added to the
        // extent. The old centre is used because the corner's side must be judged before the move.
        if (m_axes[i].Dot(corner - oldCenter) < 0.0)
            s[i] = -s[i];
        Component(m_extents, i) += s[i];
    }
    // A corner dragged past the opposite one leaves a negative extent. With centre 0 and extent 1,
    // moving the corner at 1 to -3 gives centre -2 and extent -1, which becomes 1 under a new
    // corner number, so callers should go on with the returned one.
    return MakeExtentsPositive(k);
}

// ---------------------------------------------------------------------------
// Reading

KWVector KWOrientedBox::CornerAt(int k) const
{
    // There is no range check, so k must be 0 to 7.
    const int* s = kCornerSigns[k];
    return m_center + m_axes[0] * (s[0] * m_extents.x) + m_axes[1] * (s[1] * m_extents.y) +
           m_axes[2] * (s[2] * m_extents.z);
}

// Each output is optional and may be null. The values come straight from centre, axes and extents,
// so no Update is needed, and ComputePlanesAndBox can call this without recursion.
void KWOrientedBox::GetCorners(KWVector* corners, int (*faces)[4], KWVector* normals) const
{
    if (corners) {
        for (int k = 0; k < 8; ++k)
            corners[k] = CornerAt(k);
    }
    if (faces) {
        for (int f = 0; f < 6; ++f) {
            for (int k = 0; k < 4; ++k)
                faces[f][k] = kFaces[f][k];
        }
    }
    if (normals) {
        // These normals keep the length of their axis, unlike those in the cached planes, which
        // are normalized.
        for (int f = 0; f < 6; ++f)
            normals[f] = m_axes[kFaceAxis[f]] * static_cast<double>(kFaceSign[f]);
    }
}

// A face of -1 asks for all six planes, and out must then have room for six. The returned pointer
// leads into the cache, so its contents change when the box is modified and recomputed.
const KWPlane* KWOrientedBox::GetFacePlane(int face, KWPlane* out) const
{
    if (face < -1 || face > 5)
        return nullptr;
    Update();
    if (face == -1) {
        if (out) {
            for (int f = 0; f < 6; ++f)
                out[f] = m_planes[f];
        }
        return &m_planes[0];
    }
    if (out)
        *out = m_planes[face];
    return &m_planes[face];
}

KWbool KWOrientedBox::GetFaceCenters(KWVector* centers) const
{
    if (!centers)
        return false;
    Update();
    for (int f = 0; f < 6; ++f) {
        const KWPlane& plane = m_planes[f];
        // The plane normal has unit length, so the result agrees with the corners only if the axes
        // do too.
        centers[f] = m_center + KWVector(plane.a, plane.b, plane.c) * Component(m_extents, kFaceAxis[f]);
    }
    return true;
}

void KWOrientedBox::GetDefiningPoints(KWVector* p1, KWVector* p2, KWbool useEnclosingBox) const
{
    // The recorded corners are evaluated on the current box, so they follow it when it is moved or
    // rotated. If either index is unset, or the caller asks for it, the enclosing box supplies its
    // minimum and maximum instead.
    if (!useEnclosingBox && m_cornerIndex1 >= 0 && m_cornerIndex1 <= 7 && m_cornerIndex2 >= 0 && m_cornerIndex2 <= 7) {
        if (p1)
            *p1 = CornerAt(m_cornerIndex1);
        if (p2)
            *p2 = CornerAt(m_cornerIndex2);
        return;
    }
    Update();
    if (p1)
        *p1 = m_box.m_min;
    if (p2)
        *p2 = m_box.m_max;
}

void KWOrientedBox::GetDefiningBox(KWBoundingBox* box, KWbool useEnclosingBox) const
{
    if (box)
        GetDefiningPoints(&box->m_min, &box->m_max, useEnclosingBox);
}

KWbool KWOrientedBox::GetAlignmentMatrix(const KWOrientedBox* other, KWMatrix4* out) const
{
    if (!out)
        return true;
    const KWOrientedBox standIn;
    const KWOrientedBox& from = other ? *other : standIn;
    // Two axes are enough to describe each orientation. When other is null, the frame to align
    // from is the default box: world axes at the origin.
    const KWVector fromFrame[2] = {from.m_axes[0], from.m_axes[1]};
    const KWVector toFrame[2] = {m_axes[0], m_axes[1]};
    KWComputeFrameAlignment(fromFrame, toFrame, nullptr, nullptr, out);
    out->Translate(m_center - from.m_center);
    return true;
}

void KWOrientedBox::Update() const
{
    if (m_dirty)
        ComputePlanesAndBox();
}

void KWOrientedBox::ComputePlanesAndBox() const
{
    KWVector corners[8];
    GetCorners(corners);
    m_box.m_min = corners[0];
    m_box.m_max = corners[0];
    for (int k = 1; k < 8; ++k) {
        const KWVector& c = corners[k];
        for (int axis = 0; axis < 3; ++axis) {
            const double v = Component(c, axis);
            if (v < Component(m_box.m_min, axis))
                Component(m_box.m_min, axis) = v;
            if (v > Component(m_box.m_max, axis))
                Component(m_box.m_max, axis) = v;
        }
    }
    for (int f = 0; f < 6; ++f) {
        KWVector normal = m_axes[kFaceAxis[f]] * static_cast<double>(kFaceSign[f]);
        normal.Normalize();
        // The last coefficient makes the plane pass through the face's first corner. A face at x =
        // 2 with normal (1, 0, 0) gets -2.
        m_planes[f] = KWPlane(normal.x, normal.y, normal.z, -normal.Dot(corners[kFaces[f][0]]));
    }
    m_dirty = false;
}

// ---------------------------------------------------------------------------
// Tests, distances and sampling

KWbool KWOrientedBox::Contains(const KWVector& point) const
{
    Update();
    for (int axis = 0; axis < 3; ++axis) {
        const double p = Component(point, axis);
        // A quick rejection against the enclosing box, before the planes are tried. The planes
        // then decide for a rotated box, whose enclosing box also covers space outside it.
        if (Component(m_box.m_min, axis) > p + kContainsSlack || p - kContainsSlack > Component(m_box.m_max, axis))
            return false;
    }
    for (const KWPlane& plane : m_planes) {
        // The normals point outwards, so a positive value means outside that face. A point exactly
        // on a face counts as contained.
        if (plane.Evaluate(point) > 0.0)
            return false;
    }
    return true;
}

// Projects the point on each axis and clamps the result to the box. With extent 2 and projection
// 5, the excess 3 adds 9 to the sum and the nearest point stops at 2. A point inside gives 0 and
// is its own nearest point. Extents must not be negative.
double KWOrientedBox::GetSquaredDistance(const KWVector& point, KWVector* closest) const
{
    const KWVector offset = point - m_center;
    double squared = 0.0;
    KWVector nearest = m_center;
    for (int i = 0; i < 3; ++i) {
        const double e = Component(m_extents, i);
        double projection = m_axes[i].Dot(offset);
        if (projection < -e) {
            const double excess = projection + e;
            squared += excess * excess;
            projection = -e;
        } else if (projection > e) {
            const double excess = projection - e;
            squared += excess * excess;
            projection = e;
        }
        nearest += m_axes[i] * projection;
    }
    if (closest)
        *closest = nearest;
    return squared;
}

double KWOrientedBox::GetDistance(const KWVector& point, KWVector* closest) const
{
    return std::sqrt(GetSquaredDistance(point, closest));
}

// A separating axis test: the boxes are apart if their projections do not overlap along one of 15
// directions, namely three axes of each box and nine cross products. The comparisons are strict,
// so boxes that only touch count as intersecting.
KWbool KWOrientedBox::Intersects(const KWOrientedBox& other) const
{
    const KWVector* a = m_axes;
    const KWVector* b = other.m_axes;
    const double ea[3] = {std::fabs(m_extents.x), std::fabs(m_extents.y), std::fabs(m_extents.z)};
    const double eb[3] = {std::fabs(other.m_extents.x), std::fabs(other.m_extents.y), std::fabs(other.m_extents.z)};
    const KWVector t = other.m_center - m_center;

    double r[3][3];
    double ta[3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i].Dot(b[j]);
        ta[i] = a[i].Dot(t);
    }

    for (int i = 0; i < 3; ++i) {
        if (std::fabs(ta[i]) >
            ea[i] + std::fabs(eb[0] * r[i][0]) + std::fabs(eb[1] * r[i][1]) + std::fabs(eb[2] * r[i][2]))
            return false;
    }
    for (int j = 0; j < 3; ++j) {
        if (std::fabs(b[j].Dot(t)) >
            std::fabs(ea[0] * r[0][j]) + std::fabs(ea[1] * r[1][j]) + std::fabs(ea[2] * r[2][j]) + eb[j])
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            // Tests the cross product of axis i of this box and axis j of the other, using the dot
            // products already in r. For exactly parallel axes that product is zero, so this
            // direction cannot separate the boxes and the face axes decide.
            const double distance = std::fabs(ta[i2] * r[i1][j] - ta[i1] * r[i2][j]);
            const double reach = std::fabs(ea[i1] * r[i2][j]) + std::fabs(ea[i2] * r[i1][j]) +
                                 std::fabs(eb[j1] * r[i][j2]) + std::fabs(eb[j2] * r[i][j1]);
            if (distance > reach)
                return false;
        }
    }
    return true;
}

KWbool KWOrientedBox::IntersectRay(const KWVector& origin, const KWVector& direction, double* distance, int* corner,
                                   int* face, KWVector* hit) const
{
    KWVector corners[8];
    GetCorners(corners);
    double best = kNoHit;
    bool found = false;
    for (int f = 0; f < 6; ++f) {
        const KWVector normal = m_axes[kFaceAxis[f]] * static_cast<double>(kFaceSign[f]);
        KWVector point;
        double t = 0.0;
        if (!KWIntersectLinePlane(normal, corners[kFaces[f][0]], origin, direction, &point, &t))
            continue;
        // Drops hits behind the origin, and written this way it also drops a NaN. From an origin
        // inside the box, the face where the ray leaves is the one found.
        if (!(t >= 0.0) || !KWPointInIndexedPolygon(normal, corners, kFaces[f], 4, point))
            continue;
        found = true;
        // Strictly nearer only, so on an edge shared by two faces at equal distance the lower face
        // number is kept. Without a hit, face, hit and corner are left unwritten.
        if (t < best) {
            best = t;
            if (face)
                *face = f;
            if (hit)
                *hit = point;
            if (corner)
                *corner = KWFindNearestNode(kFaces[f], 4, corners, point);
        }
    }
    if (distance)
        *distance = best;
    return found;
}

void KWOrientedBox::GenerateGridPoints(int nx, int ny, int nz, KWVectorArray* out) const
{
    if (!out)
        return;
    // Multiplied in 64 bits so that 2000 x 2000 x 2000, which is 8e9, is recognized as too many
    // instead of wrapping round in an int.
    const long long total = static_cast<long long>(nx) * ny * nz;
    if (nx < 0 || ny < 0 || nz < 0 || total > INT_MAX) {
        out->Alloc(0, -1, true);
        return;
    }
    out->Alloc(static_cast<int>(total), -1, true);

    const int counts[3] = {nx, ny, nz};
    KWVector start = m_center;
    KWVector steps[3];
    for (int i = 0; i < 3; ++i) {
        const KWVector edge = m_axes[i] * (2.0 * Component(m_extents, i));
        // A count of 1 keeps the centre on that axis. Otherwise the points run from face to face,
        // hence the division by count - 1: centre 0, extent 3 and four points give a step of 2 and
        // positions -3, -1, 1 and 3.
        if (counts[i] > 1) {
            start -= edge / 2.0;
            steps[i] = edge / static_cast<double>(counts[i] - 1);
        }
    }
    if (nz < 1)
        return;
    KWVector* points = out->GetDataPtr();
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < ny; ++j) {
            for (int i = 0; i < nx; ++i) {
                // The first axis varies fastest. With nx = 4 and ny = 3, the point i = 1, j = 2, k
                // = 1 goes to (1 * 3 + 2) * 4 + 1 = 21.
                points[(static_cast<long long>(k) * ny + j) * nx + i] = start + steps[0] * static_cast<double>(i) +
                                                                        steps[1] * static_cast<double>(j) +
                                                                        steps[2] * static_cast<double>(k);
            }
        }
    }
}

void KWOrientedBox::GenerateGridPoints(const KWBoundingBox& box, int nx, int ny, int nz, KWVectorArray* out)
{
    KWOrientedBox grid;
    grid.SetFromBox(box);
    grid.GenerateGridPoints(nx, ny, nz, out);
}
