/*
 * Decides whether points, polygons, segments, boxes and elements count as accepted by a list of
 * planes. A plane sorts points into positive, negative or crossing and accepts the classes in its
 * mask; CountAccepting combines the planes into one verdict using the required count and the
 * mandatory flags. Polygon outlines and elements must first pass this count as a whole and then
 * have at least one edge that reaches the accepted region. The list can be filled from a view
 * frustum, moved by a matrix or widened by a distance, and later tests use the changed planes
 * directly.
 */
#include "KWPartitioner.h"

#include "KWBoundingBox.h"
#include "KWMath.h"
#include "KWMatrix4.h"
#include "KWODataFEMGeometry.h"
#include "KWVectorArray.h"

#include <cmath>

namespace {

// Callers accept only kReached. The other two tell a refusal by a mandatory plane from a list that
// ended with too few accepting planes.
enum Verdict { kReached = 1, kRejected = 0, kRanOut = -1 };

// An empty list counts as in range even with a null pointer, so callers that need at least one
// index test n themselves.
bool IndicesInRange(const int* indices, int n, int numPoints)
{
    if (n > 0 && !indices)
        return false;
    for (int k = 0; k < n; ++k) {
        if (indices[k] < 0 || indices[k] >= numPoints)
            return false;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// KWPartitioner

KWbool KWPartitioner::IsBoxAccepted(const KWBoundingBox& box) const
{
    KWVector corners[8];
    int faces[6][4];
    box.GetCornersAndFaces(corners, faces);
    KWVectorArray points;
    points.SetData(corners, 8, 0);
    if (IsPointSetAccepted(points))
        return true;
    // A box that crosses a plane fails as a whole if the mask takes only positive points, yet one
    // of its faces may lie entirely on the positive side. One accepted face is enough.
    for (int f = 0; f < 6; ++f) {
        if (IsPolygonOutlineAccepted(points, faces[f], 4))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// KWPartitionerPlane

KWPartitionerPlane::KWPartitionerPlane() : m_id(-1), m_plane(0.0, 0.0, 1.0, 0.0), m_acceptMask(0), m_mandatory(false) {}

// A point on the plane, within the tolerance of KWIsZero, counts as crossing. A mask that holds
// only the positive bit therefore refuses it.
int KWPartitionerPlane::ClassifyPoint(const KWVector& point) const
{
    const double v = m_plane.Evaluate(point);
    if (KWIsZero(v))
        return KW_PARTITION_CROSSING;
    return v > 0.0 ? KW_PARTITION_POSITIVE : KW_PARTITION_NEGATIVE;
}

// Stops at the first point on the plane or as soon as both sides have been seen, since later
// points can't change that answer. An empty set comes out as negative, so callers must decide for
// themselves what no points means.
int KWPartitionerPlane::ClassifyPoints(const KWVector* points, int n) const
{
    bool positive = false;
    bool negative = false;
    for (int k = 0; k < n; ++k) {
        const int c = ClassifyPoint(points[k]);
        if (c == KW_PARTITION_CROSSING)
            return KW_PARTITION_CROSSING;
        if (c == KW_PARTITION_POSITIVE)
            positive = true;
        else
            negative = true;
        if (positive && negative)
            return KW_PARTITION_CROSSING;
    }
    return positive ? KW_PARTITION_POSITIVE : KW_PARTITION_NEGATIVE;
}

int KWPartitionerPlane::ClassifyIndexedPoints(const KWVector* coordinates, const int* indices, int n) const
{
    bool positive = false;
    bool negative = false;
    for (int k = 0; k < n; ++k) {
        const int c = ClassifyPoint(coordinates[indices[k]]);
        if (c == KW_PARTITION_CROSSING)
            return KW_PARTITION_CROSSING;
        if (c == KW_PARTITION_POSITIVE)
            positive = true;
        else
            negative = true;
        if (positive && negative)
            return KW_PARTITION_CROSSING;
    }
    return positive ? KW_PARTITION_POSITIVE : KW_PARTITION_NEGATIVE;
}

KWbool KWPartitionerPlane::IsPointAccepted(const KWVector& point) const
{
    // The classes are used as bits of the mask. A mask of positive and crossing takes points in
    // front of or on the plane, and the initial mask 0 takes none.
    return (m_acceptMask & ClassifyPoint(point)) != 0;
}

KWbool KWPartitionerPlane::IsPointSetAccepted(const KWVectorArray& points) const
{
    return (m_acceptMask & ClassifyPoints(points.GetDataPtr(), points.GetNum())) != 0;
}

KWbool KWPartitionerPlane::IsPolygonAccepted(const KWVectorArray& coordinates, const int* indices, int n) const
{
    if (n < 1 || !IndicesInRange(indices, n, coordinates.GetNum()))
        return false;
    return (m_acceptMask & ClassifyIndexedPoints(coordinates.GetDataPtr(), indices, n)) != 0;
}

// ---------------------------------------------------------------------------
// KWPartitionerPlanes: list

KWPartitionerPlanes::KWPartitionerPlanes() : m_requiredCount(-1) {}

KWPartitionerPlanes::~KWPartitionerPlanes() {}

// The caller owns the copy and must delete it.
KWPartitioner* KWPartitionerPlanes::Clone() const
{
    return new KWPartitionerPlanes(*this);
}

void KWPartitionerPlanes::Transform(const KWMatrix4& m)
{
    for (KWPartitionerPlane& plane : m_planes)
        plane.Transform(m);
}

// Returns the position of the new plane, which stays valid only until an earlier plane is removed.
// Ids are not checked for duplicates; a search by id finds the first match.
int KWPartitionerPlanes::AddPlane(const KWPartitionerPlane& plane)
{
    m_planes.push_back(plane);
    return GetNumPlanes() - 1;
}

void KWPartitionerPlanes::RemovePlane(int index)
{
    if (index < 0 || index >= GetNumPlanes())
        return;
    m_planes.erase(m_planes.begin() + index);
}

KWbool KWPartitionerPlanes::RemovePlaneById(int id)
{
    const int index = GetPlaneIndex(id);
    if (index < 0)
        return false;
    RemovePlane(index);
    return true;
}

void KWPartitionerPlanes::RemoveAllPlanes()
{
    // Swapping with an empty vector also releases the memory, which clear() need not do. The
    // required count is not reset.
    std::vector<KWPartitionerPlane>().swap(m_planes);
}

// The pointer leads into the vector, so adding or removing planes can make it invalid.
KWPartitionerPlane* KWPartitionerPlanes::FindPlane(int id)
{
    const int index = GetPlaneIndex(id);
    return index < 0 ? nullptr : &m_planes[static_cast<size_t>(index)];
}

const KWPartitionerPlane* KWPartitionerPlanes::FindPlane(int id) const
{
    const int index = GetPlaneIndex(id);
    return index < 0 ? nullptr : &m_planes[static_cast<size_t>(index)];
}

int KWPartitionerPlanes::GetPlaneIndex(int id) const
{
    for (size_t i = 0; i < m_planes.size(); ++i) {
        if (m_planes[i].m_id == id)
            return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// KWPartitionerPlanes: accept tests

template <class Accepts>
int KWPartitionerPlanes::CountAccepting(Accepts accepts) const
{
    const int numPlanes = GetNumPlanes();
    // A negative required count means all planes. An empty list then runs no loop and ends as
    // kRanOut, so it accepts nothing.
    const int required = m_requiredCount < 0 ? numPlanes : m_requiredCount;
    int count = 0;
    for (int i = 0; i < numPlanes; ++i) {
        const KWPartitionerPlane& plane = m_planes[static_cast<size_t>(i)];
        if (accepts(i, plane))
            ++count;
        else if (plane.m_mandatory)
            return kRejected;
        // The answer is given as soon as the count is reached, so planes further down the list are
        // not asked any more. With three planes and a required count of 2, two acceptances at the
        // front settle it.
        if (count >= required)
            return kReached;
    }
    return kRanOut;
}

int KWPartitionerPlanes::CountForIndexedPoints(const KWVector* coordinates, const int* indices, int n) const
{
    // Without points no plane accepts: mandatory planes reject, the others
    // are not counted.
    return CountAccepting([&](int, const KWPartitionerPlane& plane) {
        return n > 0 && (plane.m_acceptMask & plane.ClassifyIndexedPoints(coordinates, indices, n)) != 0;
    });
}

KWbool KWPartitionerPlanes::IsPointAccepted(const KWVector& point) const
{
    return CountAccepting([&](int, const KWPartitionerPlane& plane) { return plane.IsPointAccepted(point); }) ==
           kReached;
}

KWbool KWPartitionerPlanes::IsPointSetAccepted(const KWVectorArray& points) const
{
    const KWVector* data = points.GetDataPtr();
    const int n = points.GetNum();
    return CountAccepting([&](int, const KWPartitionerPlane& plane) {
               return (plane.m_acceptMask & plane.ClassifyPoints(data, n)) != 0;
           }) == kReached;
}

KWbool KWPartitionerPlanes::IsPolygonAccepted(const KWVectorArray& coordinates, const int* indices, int n) const
{
    if (!IndicesInRange(indices, n, coordinates.GetNum()))
        return false;
    return CountForIndexedPoints(coordinates.GetDataPtr(), indices, n) == kReached;
}

KWbool KWPartitionerPlanes::IsPolygonOutlineAccepted(const KWVectorArray& coordinates, const int* indices, int n) const
{
    if (n < 1 || !IndicesInRange(indices, n, coordinates.GetNum()))
        return false;
    const KWVector* points = coordinates.GetDataPtr();
    // A quick test of all corners against the planes. Only outlines that pass it go on to the
    // costlier test of each edge.
    if (CountForIndexedPoints(points, indices, n) != kReached)
        return false;
    for (int k = 0; k < n; ++k) {
        // The last corner is joined to the first, so the closing edge is tested too.
        const int next = k + 1 < n ? k + 1 : 0;
        if (IsSegmentAccepted(points[indices[k]], points[indices[next]]))
            return true;
    }
    return false;
}

KWbool KWPartitionerPlanes::IsSegmentAccepted(const KWVector& p, const KWVector& q) const
{
    if (IsPointAccepted(p) && IsPointAccepted(q))
        return true;
    // If the end points don't settle it, a point inside the segment might. The places worth trying
    // are where it crosses a plane, because only there does the class for that plane change.
    const KWVector d = q - p;
    const int numPlanes = GetNumPlanes();
    for (int i = 0; i < numPlanes; ++i) {
        const KWPlane& plane = m_planes[static_cast<size_t>(i)].m_plane;
        const double rate = plane.a * d.x + plane.b * d.y + plane.c * d.z;
        // A segment parallel to the plane has no crossing with it.
        if (rate == 0.0)
            continue;
        // For the plane x = 0 and a segment from x = -1 to x = 3, the rate is 4 and t is 1/4,
        // which puts the crossing at x = 0. The negated range test below also drops a t that is
        // not a number.
        const double t = -plane.Evaluate(p) / rate;
        if (!(t >= 0.0 && t <= 1.0))
            continue;
        const KWVector crossing = p + d * t;
        // The plane being crossed counts as accepting without a test. The crossing lies on it, so
        // a mask with only the positive bit would refuse it, and rounding could put it on either
        // side.
        const int verdict = CountAccepting(
            [&](int j, const KWPartitionerPlane& other) { return j == i || other.IsPointAccepted(crossing); });
        if (verdict == kReached)
            return true;
    }
    return false;
}

KWbool KWPartitionerPlanes::IsElementAccepted(const KWDataFEMElements& elements, int element,
                                              const KWVectorArray& coordinates) const
{
    if (element < 0 || element >= elements.GetNumElements())
        return false;
    const int* nodes = elements.GetElementNodes(element);
    const int n = nodes ? elements.GetNumElementNodes(element) : 0;
    if (!IndicesInRange(nodes, n, coordinates.GetNum()))
        return false;
    const KWVector* points = coordinates.GetDataPtr();
    // Works like the polygon outline test, but the segments come from the element's edge table and
    // not from consecutive nodes.
    if (CountForIndexedPoints(points, nodes, n) != kReached)
        return false;
    const int numEdges = elements.GetNumEdges(element);
    for (int j = 0; j < numEdges; ++j) {
        KWubyte a = 0;
        KWubyte b = 0;
        if (!elements.GetEdgeNodes(element, j, &a, &b) || a >= n || b >= n)
            continue;
        if (IsSegmentAccepted(points[nodes[a]], points[nodes[b]]))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// KWPartitionerPlanes: building and moving

KWbool KWPartitionerPlanes::SetFromFrustum(float nearDistance, float farDistance, const float window[4],
                                           const KWMatrix4& m)
{
    // The near distance is a divisor below, so zero is refused. This check and the inversion come
    // before any plane is added, so a false return leaves the list as it was.
    if (nearDistance == 0.0f || !window)
        return false;
    KWMatrix4 inverse;
    if (!m.Invert(&inverse))
        return false;

    const float n = nearDistance;
    const float f = farDistance;
    // The window holds two opposite corners as x, y, x, y. Corner k takes its x from the lowest
    // bit of k and its y from the next bit, the order the triples below rely on.
    const float xs[4] = {window[0], window[2], window[0], window[2]};
    const float ys[4] = {window[1], window[1], window[3], window[3]};
    KWVector nearCorners[4];
    KWVector farCorners[4];
    for (int k = 0; k < 4; ++k) {
        nearCorners[k] = KWVector(xs[k], ys[k], -n);
        // Scales the near corner along the ray from the origin. With near 2, far 10 and x = 1, the
        // far corner gets x = 5 at z = -10.
        const float fx = xs[k] * f / n;
        const float fy = ys[k] * f / n;
        farCorners[k] = KWVector(fx, fy, -f);
    }
    const KWVector* N = nearCorners;
    const KWVector* F = farCorners;
    // The order of the points decides which side of a plane is positive. For a window from -1 to 1
    // with near 1 and far 2, the left triple gives (4, 0, -4) as the cross product of its two
    // sides, which points into the frustum. Swapping two points would turn that plane round.
    const KWVector triples[6][3] = {
        {N[0], F[0], F[2]}, // left
        {N[3], F[3], F[1]}, // right
        {N[3], N[2], F[2]}, // top
        {N[0], N[1], F[1]}, // bottom
        {N[1], N[0], N[2]}, // near
        {F[3], F[2], F[0]}, // far
    };
    for (const auto& t : triples) {
        KWPartitionerPlane plane;
        plane.m_plane.SetFromPoints(t[0], t[1], t[2]);
        plane.m_id = -1;
        plane.m_acceptMask = KW_PARTITION_POSITIVE;
        plane.m_mandatory = true;
        m_planes.push_back(plane);
    }
    // The planes were built in the space that m maps into, so the inverse carries them back to the
    // space of the points to be tested.
    Transform(inverse);
    m_requiredCount = 6;
    return true;
}

void KWPartitionerPlanes::Expand(float distance)
{
    for (KWPartitionerPlane& plane : m_planes) {
        KWVector normal;
        plane.m_plane.GetNormal(&normal);
        KWMatrix4 move;
        move.SetIdentity();
        // Moves each plane against its normal, which enlarges the positive side. With normal (1,
        // 0, 0), the plane x = 0 and distance 2, the plane moves to x = -2, and a point at x = -1
        // becomes positive. A negative distance shrinks the region.
        move.Translate(normal * -static_cast<double>(distance));
        plane.m_plane.Transform(move);
    }
}

KWbool KWPartitionerPlanes::IsPointWithinTolerance(float tolerance, const KWVector& point) const
{
    for (const KWPartitionerPlane& entry : m_planes) {
        const KWPlane& plane = entry.m_plane;
        const double v = plane.Evaluate(point);
        // Only points on the negative side can fail; masks, mandatory flags and the required count
        // play no part in this test. An empty list returns true.
        if (!(v < 0.0))
            continue;
        const float squaredLength = static_cast<float>(plane.a * plane.a + plane.b * plane.b + plane.c * plane.c);
        if (squaredLength == 0.0f)
            continue;
        // Dividing by the normal's length turns the plane value into a distance. For the plane 2x
        // = 0 and x = -3 the value is -6 and the length 2, so the distance is 3. A zero normal has
        // no distance and was skipped above.
        if (std::fabs(v) / std::sqrt(static_cast<double>(squaredLength)) > tolerance)
            return false;
    }
    return true;
}
