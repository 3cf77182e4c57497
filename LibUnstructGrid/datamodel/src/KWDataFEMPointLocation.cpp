/*
 * Locates points in the elements of a store, either many points at once or a single point together
 * with a face. Both searches run through the elements in order, discard those whose node box
 * misses the point, copy the node coordinates into ElementPoints and leave the exact answer to
 * IsPointInElement, so the first element that accepts a point wins. The single-point search falls
 * back on the closest face plane when no element contains the point.
 */
#include "KWODataFEMGeometry.h"

#include "KWBoundingBox.h"
#include "KWElementType.h"
#include "KWMatrix4.h"
#include "KWNodes.h"
#include "KWPlane.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr double kLocateTolerance = 1e-12;
// Kept apart from -1, which means inside the box of all nodes but in no element.
constexpr int kOutsideNodeBox = -999;

inline bool HasNaN(const KWVector& p)
{
    return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z);
}

// The coordinates of one element's nodes, copied in list order, so that the
// face-plane test reads them by local number (and checks those numbers
// against the list's length).
class ElementPoints {
public:
    // The node indices have to be valid for the coordinates; callers check this with NodesInSet.
    // For nodes 7, 3, 9 the coordinates are stored in that order and the local numbers are 0, 1,
    // 2.
    void Load(const KWVector* coordinates, const int* elementNodes, int n)
    {
        m_xyz.resize(3 * static_cast<size_t>(n));
        // The local numbers are the same for each element, so the array only grows and earlier
        // entries are kept.
        if (m_locals.size() < static_cast<size_t>(n)) {
            const size_t old = m_locals.size();
            m_locals.resize(static_cast<size_t>(n));
            for (size_t k = old; k < m_locals.size(); ++k)
                m_locals[k] = static_cast<int>(k);
        }
        for (int k = 0; k < n; ++k) {
            const KWVector& p = coordinates[elementNodes[k]];
            m_xyz[3 * static_cast<size_t>(k)] = p.x;
            m_xyz[3 * static_cast<size_t>(k) + 1] = p.y;
            m_xyz[3 * static_cast<size_t>(k) + 2] = p.z;
        }
        m_numNodes = n;
    }
    const double* Coordinates() const { return m_xyz.data(); }
    const int* Locals() const { return m_locals.data(); }
    int NumNodes() const { return m_numNodes; }

private:
    std::vector<double> m_xyz;
    std::vector<int> m_locals;
    int m_numNodes = 0;
};

} // namespace

// Writes one code per point: the containing element, -1 or kOutsideNodeBox. The transformation is
// applied to a copy of the points, so it has to lead into the space of the nodes. With no points
// the code array is left untouched.
KWvoid KWDataFEMElements::FindElementsContainingPoints(const KWVectorArray& points, const KWMatrix4* transformation,
                                                       const KWNodes& nodes, KWIntArray* codes) const
{
    const int numPoints = points.GetNum();
    if (!codes || numPoints == 0)
        return;
    codes->Alloc(numPoints, codes->GetGrowBy(), true);
    codes->Fill(0, numPoints, -1);
    int* code = codes->GetDataPtr();

    KWVectorArray moved;
    const KWVector* p = points.GetDataPtr();
    if (transformation) {
        moved = points;
        moved.TransformPoints(*transformation);
        p = moved.GetDataPtr();
    }

    const int numNodes = nodes.GetNumNodes();
    const KWVector* coordinates = nodes.GetCoordinates()->GetDataPtr();
    KWBoundingBox nodeBox;
    nodeBox.Reset();
    if (numNodes > 0)
        nodeBox.Add(coordinates, numNodes);

    // The points inside the node box, by ascending x: each element then
    // looks only at the run that its box spans.
    std::vector<int> byX;
    byX.reserve(static_cast<size_t>(numPoints));
    for (int i = 0; i < numPoints; ++i) {
        // A NaN point passes every comparison-based test; it lies nowhere.
        if (numNodes == 0 || HasNaN(p[i]) || !nodeBox.Contains(p[i], kLocateTolerance))
            code[i] = kOutsideNodeBox;
        else
            byX.push_back(i);
    }
    if (byX.empty())
        return;
    // NaN points were sorted out above; they would break the ordering that the sort and the binary
    // search below depend on.
    std::stable_sort(byX.begin(), byX.end(), [p](int a, int b) { return p[a].x < p[b].x; });

    ElementPoints element;
    const int count = GetNumElements();
    const int* connectivity = m_connectivity.GetDataPtr();
    for (int e = 0; e < count; ++e) {
        int start = 0;
        int n = 0;
        // An element with a node index outside the set is skipped here, since the box and the
        // coordinate copy read without further checks.
        if (!NodeSpan(e, &start, &n) || n < 1 || !NodesInSet(e, &nodes))
            continue;
        KWBoundingBox box;
        box.Reset();
        box.AddPoints(coordinates, connectivity + start, n);
        // A run a little wider than the box; the box test decides.
        const double margin = 2.0 * kLocateTolerance + 1e-9 * std::max(std::fabs(box.m_min.x), std::fabs(box.m_max.x));
        const double low = box.m_min.x - margin;
        const double high = box.m_max.x + margin;
        auto first = std::lower_bound(byX.begin(), byX.end(), low, [p](int i, double x) { return p[i].x < x; });
        bool loaded = false;
        const int type = GetElementType(e);
        for (auto it = first; it != byX.end() && !(p[*it].x > high); ++it) {
            const int i = *it;
            // A point already assigned stays with its earlier element. Up to two nodes enclose
            // nothing, so such elements take no points.
            if (code[i] != -1 || !box.Contains(p[i], kLocateTolerance) || n <= 2)
                continue;
            // Coordinates are copied only once a point has passed the box test, and then serve the
            // rest of the run.
            if (!loaded) {
                element.Load(coordinates, connectivity + start, n);
                loaded = true;
            }
            int face = -1;
            const double xyz[3] = {p[i].x, p[i].y, p[i].z};
            if (IsPointInElement(xyz, element.Coordinates(), element.Locals(), n, type, e, &face, kLocateTolerance,
                                 nullptr))
                code[i] = e;
        }
    }
}

// First looks for a volume element that contains the point, then for the nearest face plane among
// the elements whose box holds it. The outputs may be null and are set to -1, -1 and DBL_MAX at
// the start, which is what a miss leaves in them.
KWbool KWDataFEMElements::FindElementFaceAtPoint(const KWVector& point, const KWNodes& nodes, int* element, int* face,
                                                 double* distance, double tolerance) const
{
    int foundElement = -1;
    int foundFace = -1;
    if (element)
        *element = -1;
    if (face)
        *face = -1;
    if (distance)
        *distance = DBL_MAX;
    if (HasNaN(point))
        return false;

    const KWVector* coordinates = nodes.GetCoordinates()->GetDataPtr();
    const int* connectivity = m_connectivity.GetDataPtr();
    const int count = GetNumElements();
    std::vector<int> candidates;
    ElementPoints points;
    const double xyz[3] = {point.x, point.y, point.z};
    for (int e = 0; e < count; ++e) {
        const int type = GetElementType(e);
        if (type < 0 || type >= KWFEM_NUM_ELEMENT_TYPES || !KWElementTypeTable[type].isVolume)
            continue;
        int start = 0;
        int n = 0;
        if (!NodeSpan(e, &start, &n) || n < 1 || !NodesInSet(e, &nodes))
            continue;
        KWBoundingBox box;
        box.Reset();
        box.AddPoints(coordinates, connectivity + start, n);
        if (!box.Contains(point, tolerance))
            continue;
        if (n > 2) {
            points.Load(coordinates, connectivity + start, n);
            int insideFace = -1;
            double insideDistance = 0.0;
            if (IsPointInElement(xyz, points.Coordinates(), points.Locals(), n, type, e, &insideFace, tolerance,
                                 &insideDistance)) {
                if (element)
                    *element = e;
                if (face)
                    *face = insideFace;
                if (distance)
                    *distance = insideDistance;
                // Containment ends the search at once, even if a later element would have a closer
                // face.
                return true;
            }
        }
        // In the box but not inside: such an element may still have a face within tolerance, for
        // instance when the point lies just outside it.
        candidates.push_back(e);
    }
    if (candidates.empty())
        return false;

    double best = DBL_MAX;
    int faceNodes[256];
    for (const int e : candidates) {
        const int numFaces = GetNumFacesOfType(e, GetElementType(e));
        for (int j = 0; j < numFaces; ++j) {
            // The corner list: the full list of a quadratic face starts
            // corner, mid-side, corner, which spans no plane.
            int n = 0;
            // A face without three usable corners ends the whole search as a miss. Element and
            // face still hold -1, because the best match is written only after the loops.
            if (!GetFaceNodes(e, j, faceNodes, 256, &n, true) || n < 3) {
                if (distance)
                    *distance = DBL_MAX;
                return false;
            }
            KWPlane plane;
            // The distance is to the unbounded plane through the first three corners, not to the
            // outline of the face. What keeps the point near the element is the box test that made
            // it a candidate.
            plane.SetFromPoints(coordinates[faceNodes[0]], coordinates[faceNodes[1]], coordinates[faceNodes[2]]);
            const double d = std::fabs(plane.GetDistance(point));
            // Both comparisons are strict, so on a tie the earlier face stays. With tolerance 0.01
            // and distances 0.02, 0.004 and 0.004, the second face is chosen.
            if (d < tolerance && d < best) {
                best = d;
                foundElement = e;
                foundFace = j;
            }
        }
    }
    if (distance)
        *distance = best;
    if (element)
        *element = foundElement;
    if (face)
        *face = foundFace;
    return foundElement >= 0 && foundFace >= 0;
}
