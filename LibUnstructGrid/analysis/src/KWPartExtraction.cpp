// Cutting planes and iso-surfaces of FEM parts.

#include "KWPartExtraction.h"

#include "KWBoundingBox.h"
#include "KWDataPartResults.h"
#include "KWElementType.h"
#include "KWFEMResultTypes.h"
#include "KWGeometricPrimitives.h"
#include "KWIntHashTable.h"
#include "KWMath.h"
#include "KWNodes.h"
#include "KWOCutPlaneParameters.h"
#include "KWODataFEMGeometry.h"
#include "KWOFeatureExtractionResult.h"
#include "KWOIsoSurfaceParameters.h"
#include "KWPlanarConvexHull.h"
#include "KWSurfaceIntersector.h"
#include "KWValueSet.h"
#include "KWWvkConvert.h"

#include <wvk/Assert.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

typedef wvk::Array<unsigned int> IndexArray;

// Rows whose crossings are gathered as a walk around the cut polygon; the
// others list their edges in ascending order.
struct EdgeOrderTable {
    // A row has one column per possible edge and ends at its first -1. Row 4095 uses all twelve
    // columns and has no -1, so a reader must also stop after twelve entries.
    signed char rows[4096][12];

    EdgeOrderTable()
    {
        // Bit j of the row number stands for edge j. Row 54 is binary 110110, so this loop first
        // writes 1, 2, 4, 5 and then fills the other eight columns with -1.
        for (int r = 0; r < 4096; ++r) {
            int k = 0;
            for (int j = 0; j < 12; ++j)
                if (r & (1 << j))
                    rows[r][k++] = static_cast<signed char>(j);
            for (; k < 12; ++k)
                rows[r][k] = -1;
        }
        Set(14, {1, 2, 3});
        // The listed edges must be the very bits of the row number, since only their order may
        // change. Here 2 + 4 + 16 + 32 = 54 gives edges 1, 2, 4 and 5, with 5 placed before 4.
        Set(54, {1, 2, 5, 4});
        Set(549, {0, 2, 9, 5});
    }

    // Overwrites only as many columns as there are edges in the list and writes no end mark. It
    // relies on the constructor's fill having run first and on the list being as long as the row's
    // bit count; a shorter list would leave old entries behind it.
    void Set(int row, std::initializer_list<int> edges)
    {
        int k = 0;
        for (int e : edges)
            rows[row][k++] = static_cast<signed char>(e);
    }
};

const EdgeOrderTable& Table()
{
    // Built on the first call and then shared; the language guarantees that concurrent first calls
    // still construct it once.
    static const EdgeOrderTable table;
    return table;
}

// With no visibility array each element passes. Otherwise only the bits in the mask count: a flag
// byte of 5 with mask 4 and criterion 4 passes, while with mask 1 and criterion 0 it fails.
inline bool Passes(const KWubyte* visibility, int e, KWubyte mask, KWubyte criterion)
{
    return !visibility || (visibility[e] & mask) == criterion;
}

// Drops the entries from position n on, leaving a shorter array alone. A null pointer is accepted
// because the value arrays are optional for the callers.
template <class Array>
void Truncate(Array* a, int n)
{
    if (a && a->GetNum() > n)
        a->Remove(n, a->GetNum() - n);
}

// The same capacity serves as both size arguments. Null arrays are skipped, so callers can pass
// optional outputs without testing them.
template <class Array>
void AllocWithStep(Array* a, int capacity)
{
    if (a)
        a->Alloc(capacity, capacity, false);
}

wvk::ref<IndexArray> ToIndexArray(const std::vector<unsigned int>& values)
{
    wvk::ref<IndexArray> a = new IndexArray;
    a->reserve(values.size());
    for (unsigned int v : values)
        a->add(v);
    return a;
}

wvk::ref<wvk::Array<wvk::Vec3f>> ToVertices(const std::vector<KWVector>& points)
{
    wvk::ref<wvk::Array<wvk::Vec3f>> a = new wvk::Array<wvk::Vec3f>;
    a->reserve(points.size());
    for (const KWVector& p : points)
        a->add(KWToWvkVec3f(p));
    return a;
}

// Turns the polygon's corners to face along the crossing directions.
void Orient(const KWSurfaceIntersector* intersector, KWIntArray* connectivity, int first, int m,
            const KWVectorArray& points, const KWVector& directionSum)
{
    // Surfaces without an orientation keep the corner order in which the polygon was built.
    if (!intersector->HasOrientation())
        return;
    KWVector normal;
    KWComputePolygonNormal(connectivity->GetDataPtr() + first, m, points.GetDataPtr(), &normal);
    // A negative dot product means that the polygon faces against the summed directions. Only the
    // corner indices are reversed; points and their values stay in place, and each index still
    // leads to its own point.
    if (normal.Dot(directionSum) < 0.0) {
        int* c = connectivity->GetDataPtr() + first;
        std::reverse(c, c + m);
    }
}

} // namespace

// Nothing is checked here: the row must be below 4096 and k below 12. A result of -1 means that
// the row has no more edges.
int KWCutPolygonEdgeOrder(KWuint row, int k)
{
    return Table().rows[row][k];
}

// Computes where the surface crosses the element's cut edges, appends one point per distinct
// crossing together with the requested values, and returns the number of corners. Two or three
// crossings are kept as gathered; four or more are put in convex hull order. A return of 0 leaves
// the arrays at the lengths they had on entry, so a caller can go on appending for the next
// element.
int KWDataFEMPart::ComputeElementCutPolygon(int minCorners, const KWSurfaceIntersector* intersector, int element,
                                            const KWUbyteArray& cutEdges, KWuint caseIndex, KWVectorArray* points,
                                            KWIntArray* nearestNodes, KWIntArray* connectivity, KWRealArray* scalars,
                                            KWVectorArray* vectors, KWRealArray* contours) const
{
    const KWDataFEMElements* elements = m_pElements;
    const int numCut = cutEdges.GetNum();
    if (!elements || !intersector || !points || !connectivity || numCut < 2)
        return 0;
    const int type = elements->GetElementType(element);
    const int start = elements->GetElementStarts()[element];
    const int* nodes = elements->GetElementNodes(element);
    const int numNodes = elements->GetNumElementNodes(element);
    if (!nodes)
        return 0;

    // The lengths on entry mark where this element's data begins. The arrays usually hold earlier
    // elements already, so both the undo and the reordering must work from these marks and not
    // from zero.
    const int firstPoint = points->GetNum();
    const int firstCorner = connectivity->GetNum();
    const int firstNearest = nearestNodes ? nearestNodes->GetNum() : 0;
    const int firstScalar = scalars ? scalars->GetNum() : 0;
    const int firstVector = vectors ? vectors->GetNum() : 0;
    const int firstContour = contours ? contours->GetNum() : 0;
    auto removeAll = [&]() {
        Truncate(points, firstPoint);
        Truncate(connectivity, firstCorner);
        Truncate(nearestNodes, firstNearest);
        Truncate(scalars, firstScalar);
        Truncate(vectors, firstVector);
        Truncate(contours, firstContour);
    };

    std::vector<int> met;
    KWVector directionSum(0.0, 0.0, 0.0);
    int m = 0;
    // Polyhedra take their edges straight from cutEdges, in that order and without a limit. Other
    // types read the order table, whose rows are twelve wide, so the loop stops at column twelve
    // or at the first -1.
    for (int k = 0; k < numCut && (type == KWFEM_POLYHEDRON || k < 12); ++k) {
        const int edge = type == KWFEM_POLYHEDRON ? cutEdges[k] : KWCutPolygonEdgeOrder(caseIndex, k);
        if (edge < 0)
            break;
        KWubyte a = 0;
        KWubyte b = 0;
        // An edge that can't be resolved, or whose local node numbers lie outside the element, is
        // passed over and the remaining edges still count.
        if (!elements->GetEdgeNodes(element, edge, &a, &b) || a >= numNodes || b >= numNodes)
            continue;
        const int node1 = nodes[a];
        const int node2 = nodes[b];
        KWVector point;
        KWVector direction;
        double scalar = 0.0;
        double contour = 0.0;
        KWVector vector;
        double t = 0.0;
        // Both numberings are passed: global node numbers for values stored per node, and start
        // plus local number for values stored per element corner.
        intersector->ComputeEdgeCrossing(node1, node2, element, start + a, start + b, &point, &scalar, &vector,
                                         &contour, &direction, &t);
        // A crossing at a node counts once per node.
        int atNode = -1;
        // A parameter near 0 puts the crossing on node1 and one near 1 on node2. When the surface
        // runs through a corner where three edges meet, all three report that node; only the first
        // is stored, otherwise the polygon would get repeated corners.
        if (std::fabs(t) < 1e-10)
            atNode = node1;
        else if (std::fabs(t - 1.0) < 1e-10)
            atNode = node2;
        if (atNode >= 0) {
            if (std::find(met.begin(), met.end(), atNode) != met.end())
                continue;
            met.push_back(atNode);
        }
        // The corner index must be read before the point is added, as it is the position the point
        // is about to take. The value arrays grow by one entry per point, so they stay parallel to
        // the points.
        connectivity->Add(points->GetNum());
        points->Add(point);
        // The nearer end of the edge is recorded for each point; a crossing exactly halfway, with
        // t = 0.5, goes to node2.
        if (nearestNodes)
            nearestNodes->Add(t >= 0.5 ? node2 : node1);
        if (scalars)
            scalars->Add(scalar);
        if (vectors)
            vectors->Add(vector);
        if (contours)
            contours->Add(contour);
        directionSum += direction;
        ++m;
    }

    // Up to three points need no sorting, since any order of three corners walks around the
    // triangle. Two points form a line, which is valid only when minCorners is 2, so a volume
    // element with two crossings yields nothing.
    if (m < 4) {
        if (m < minCorners || m < 2) {
            removeAll();
            return 0;
        }
        Orient(intersector, connectivity, firstCorner, m, *points, directionSum);
        return m;
    }

    const KWVector* p = points->GetDataPtr() + firstPoint;
    KWVector normal = intersector->GetNormal();
    normal.Normalize();
    // The hull needs a plane normal. The surface's own normal is used only if the surface is
    // oriented and the normalised vector has length exactly 1; a zero normal, for instance, falls
    // through to one derived from the crossings.
    if (!intersector->HasOrientation() || normal.GetLength() != 1.0) {
        KWRealArray distances;
        for (int i = 0; i < m; ++i)
            distances.Add(p[i].GetSquaredDistance(p[0]));
        std::vector<int> order(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i)
            order[static_cast<size_t>(i)] = i;
        // Sorting by distance from the first point lets the search start with the longest spans,
        // where the cross product suffers least from rounding.
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return distances[x] < distances[y]; });
        const KWVector far = p[order[static_cast<size_t>(m - 1)]] - p[0];
        bool found = false;
        // Tries partners for the farthest point from the second farthest inwards. For (0,0,0),
        // (1,0,0), (2,0,0), (1,1,0) the squared distances are 0, 1, 4, 2, so far is (2,0,0) and
        // the first partner is (1,1,0). Their cross product (0,0,-2) normalises to (0,0,-1) and is
        // taken.
        for (int c = m - 2; c >= 0 && !found; --c) {
            KWVector candidate = (p[order[static_cast<size_t>(c)]] - p[0]).Cross(far);
            candidate.Normalize();
            if (KWIsEqual(candidate.GetLength(), 1.0, 1e-12)) {
                normal = candidate;
                found = true;
            }
        }
        // If all points lie on one line, each cross product is zero and no plane exists, so the
        // element gives no polygon.
        if (!found) {
            removeAll();
            return 0;
        }
    }

    // The hull holds positions within this element's m crossings, not positions in the whole
    // points array. It may hold fewer than m entries, and crossings left out of it are dropped for
    // good.
    const KWIntArray hull = KWComputePlanarConvexHull(p, m, normal);
    // Copy the crossings out, then append them again in hull order.
    const std::vector<KWVector> savedPoints(p, p + m);
    std::vector<int> savedNearest;
    std::vector<double> savedScalars;
    std::vector<KWVector> savedVectors;
    std::vector<double> savedContours;
    if (nearestNodes)
        savedNearest.assign(nearestNodes->GetDataPtr() + firstNearest, nearestNodes->GetDataPtr() + firstNearest + m);
    if (scalars)
        savedScalars.assign(scalars->GetDataPtr() + firstScalar, scalars->GetDataPtr() + firstScalar + m);
    if (vectors)
        savedVectors.assign(vectors->GetDataPtr() + firstVector, vectors->GetDataPtr() + firstVector + m);
    if (contours)
        savedContours.assign(contours->GetDataPtr() + firstContour, contours->GetDataPtr() + firstContour + m);
    // The variable p points into the array being cut back here, so the hull and the copies must be
    // finished before this call. From here on only the saved copies are read.
    removeAll();
    const int numHull = hull.GetNum();
    // The arrays are already back at their entry lengths, so returning 0 needs no further undo.
    if (numHull < minCorners || numHull < 3)
        return 0;
    for (int h = 0; h < numHull; ++h) {
        const size_t i = static_cast<size_t>(hull[h]);
        connectivity->Add(points->GetNum());
        points->Add(savedPoints[i]);
        if (nearestNodes)
            nearestNodes->Add(savedNearest[i]);
        if (scalars)
            scalars->Add(savedScalars[i]);
        if (vectors)
            vectors->Add(savedVectors[i]);
        if (contours)
            contours->Add(savedContours[i]);
    }
    // The direction sum still includes crossings that the hull left out; it serves only to choose
    // between the two ways round.
    Orient(intersector, connectivity, firstCorner, numHull, *points, directionSum);
    return numHull;
}

// Cuts the elements chunk by chunk into a local buffer and merges each chunk into the output
// arrays. With no elements it returns true and adds nothing, even if output arrays are missing;
// after that a missing required array or a failed merge returns false.
KWbool KWDataFEMPart::ComputeContour(const KWSurfaceIntersector* intersector, const KWubyte* visibility, KWubyte mask,
                                     KWubyte criterion, KWVectorArray* points, KWIntArray* connectivity,
                                     KWUbyteArray* sizes, KWIntArray* polygonElements, KWRealArray* scalars,
                                     KWVectorArray* vectors, KWRealArray* contours) const
{
    const KWDataFEMElements* elements = m_pElements;
    const int n = elements ? elements->GetNumElements() : 0;
    if (n <= 0)
        return true;
    if (!intersector || !points || !connectivity || !sizes || !polygonElements)
        return false;

    // Starting sizes assume that about a tenth of the elements are cut, with four points each. For
    // 250 elements that is 25 polygons and 100 points; below 100 elements the fixed values 10 and
    // 40 apply.
    const int polygonCapacity = n > 99 ? n / 10 : 10;
    const int pointCapacity = n > 99 ? 4 * (n / 10) : 40;
    AllocWithStep(points, pointCapacity);
    AllocWithStep(connectivity, pointCapacity);
    AllocWithStep(scalars, pointCapacity);
    AllocWithStep(vectors, pointCapacity);
    AllocWithStep(contours, pointCapacity);
    AllocWithStep(sizes, polygonCapacity);
    AllocWithStep(polygonElements, polygonCapacity);

    const int numNodes = intersector->GetNumNodes();
    KWIntHashTable table;
    table.Init(pointCapacity, numNodes > 0 ? numNodes : 1);
    KWBoundingBox box;
    intersector->GetBoundingBox(&box);
    // The merge receives the square of a length. An extent of 10 and a relative tolerance of 1e-6
    // give a reach of 1e-5, so 1e-10 is passed on; changing the tolerance by a factor changes this
    // value by the square of the factor.
    const double reach = box.GetMaxExtent() * intersector->GetTolerance();
    const double tolerance = reach * reach;

    const int chunk = std::min(n, 1000);
    KWClippedCells buffer;
    // Value arrays are requested only for outputs the caller supplied, so the buffer and the
    // outputs agree on which values are carried.
    buffer.AllocateValueArrays(scalars != nullptr, vectors != nullptr, contours != nullptr);
    KWUbyteArray cutEdges;
    for (int first = 0; first < n;) {
        // The bound is inclusive and the next chunk begins one past it. With 2500 elements the
        // chunks are 0 to 1000, 1001 to 2001 and 2002 to 2499; with 5 elements the clamp to n - 1
        // gives the single chunk 0 to 4.
        const int last = std::min(first + chunk, n - 1);
        buffer.Reset();
        for (int e = first; e <= last; ++e) {
            if (!Passes(visibility, e, mask, criterion))
                continue;
            // Cutting a volume gives a face with at least three corners, while cutting any other
            // element may give a line with two.
            const int minCorners = KWElementTypeTable[elements->GetElementType(e)].isVolume ? 3 : 2;
            KWuint caseIndex = static_cast<KWuint>(-1);
            // The list is reused between elements, so the edges of the previous element must go
            // before the next one is classified.
            if (cutEdges.GetNum() > 0)
                cutEdges.Remove(0, cutEdges.GetNum());
            const int numCut = intersector->ClassifyElement(elements, e, &caseIndex, &cutEdges);
            if (numCut < minCorners)
                continue;
            // The nearest nodes go into the buffer as point keys. Corner indices count within the
            // buffer's points, not the final ones.
            const int corners = ComputeElementCutPolygon(minCorners, intersector, e, cutEdges, caseIndex,
                                                         &buffer.m_points, &buffer.m_pointKeys, &buffer.m_corners,
                                                         buffer.m_pScalars, buffer.m_pVectors, buffer.m_pScalars2);
            if (corners >= minCorners) {
                // The size and the element number are added only for an accepted polygon, which
                // keeps both arrays at one entry per polygon.
                buffer.m_cellSizes.Add(static_cast<KWubyte>(corners));
                buffer.m_cellTags.Add(e);
            }
        }
        // The hash table and the output arrays are the same for all chunks, while the buffer is
        // reset for each. On failure the polygons of earlier chunks remain in the outputs, so a
        // caller must discard them.
        if (!buffer.MergeClippedPoints(&table, points, connectivity, sizes, polygonElements,
                                       intersector->GetScalarMapping(), scalars, intersector->GetVectorMapping(),
                                       vectors, intersector->GetContourMapping(), contours, tolerance))
            return false;
        first = last + 1;
    }
    return true;
}

// Runs ComputeContour and turns its polygons into triangle fans and lines with matching values. It
// returns false when an argument is missing, the cut fails or nothing is cut; in these cases the
// result object has not been touched.
KWbool KWDataFEMPart::ComputeContourResult(KWFeatureExtractionResult* result, const KWSurfaceIntersector* pIntersector,
                                           const KWubyte* visibility, KWubyte mask, KWubyte criterion) const
{
    if (!result || !pIntersector)
        return false;
    const int scalarMapping = pIntersector->GetScalarMapping();
    const int vectorMapping = pIntersector->GetVectorMapping();
    const int contourMapping = pIntersector->GetContourMapping();
    std::unique_ptr<KWRealArray> scalars;
    std::unique_ptr<KWRealArray> contours;
    std::unique_ptr<KWVectorArray> vectors;
    // An output array exists only if the surface carries such values. Its null pointer is what
    // switches the value off in ComputeContour and in the layout code below.
    if (pIntersector->m_scalarValues)
        scalars.reset(new KWRealArray());
    if (pIntersector->m_contourValues) {
        WVK_ASSERT(pIntersector->GetContourMapping() == KWFEM_RESMAPPING_NODES ||
                   pIntersector->GetContourMapping() == KWFEM_RESMAPPING_ELEMENT_NODES);
        // Contours have no per-element form: none are carried then.
        if (contourMapping != KWFEM_RESMAPPING_ELEMENT)
            contours.reset(new KWRealArray());
    }
    if (pIntersector->m_vectorValues)
        vectors.reset(new KWVectorArray());
    KWVectorArray points;
    KWIntArray connectivity;
    KWUbyteArray sizes;
    KWIntArray polygonElements;

    // The temporaries are owned here, so every early return releases all three.
    if (!ComputeContour(pIntersector, visibility, mask, criterion, &points, &connectivity, &sizes, &polygonElements,
                        scalars.get(), vectors.get(), contours.get()) ||
        sizes.GetNum() == 0)
        return false;

    result->m_itemSpec = KWItemSpec(-1, -1, GetGeometryID(), m_iID);
    result->SetVertices(KWToWvkVec3fArray(points).p());

    const bool scalarPerPolygon = scalarMapping == KWFEM_RESMAPPING_ELEMENT;
    const bool scalarPerCorner = scalarMapping == KWFEM_RESMAPPING_ELEMENT_NODES;
    const bool vectorPerPolygon = vectorMapping == KWFEM_RESMAPPING_ELEMENT;
    const bool vectorPerCorner = vectorMapping == KWFEM_RESMAPPING_ELEMENT_NODES;
    const bool contourPerCorner = contourMapping == KWFEM_RESMAPPING_ELEMENT_NODES;
    // Values mapped per element or per element corner must follow the new triangles and lines.
    // Values mapped per node belong to the points, which splitting doesn't change, so they need no
    // new layout.
    const bool scalarLayout = scalars && (scalarPerPolygon || scalarPerCorner);
    const bool vectorLayout = vectors && (vectorPerPolygon || vectorPerCorner);
    const bool contourLayout = contours && contourPerCorner;

    std::vector<unsigned int> triangles, lines, triangleElements, lineElements;
    std::vector<double> triScalars, lineScalars, triContours;
    std::vector<KWVector> triVectors, lineVectors;
    std::vector<int> compact;
    const int* conn = connectivity.GetDataPtr();
    // The running start of the current polygon within the connectivity. Per-corner values share
    // this position, whereas per-polygon values are read with p.
    int offset = 0;
    for (int p = 0; p < sizes.GetNum(); ++p) {
        const int count = sizes[p];
        const int element = polygonElements[p];
        if (count == 2) {
            lines.push_back(static_cast<unsigned int>(conn[offset]));
            lines.push_back(static_cast<unsigned int>(conn[offset + 1]));
            lineElements.push_back(static_cast<unsigned int>(element));
            // A line takes one value when values are per polygon and two when they are per corner.
            if (scalarLayout) {
                if (scalarPerPolygon)
                    lineScalars.push_back((*scalars)[p]);
                else {
                    lineScalars.push_back((*scalars)[offset]);
                    lineScalars.push_back((*scalars)[offset + 1]);
                }
            }
            if (vectorLayout) {
                if (vectorPerPolygon)
                    lineVectors.push_back((*vectors)[p]);
                else {
                    lineVectors.push_back((*vectors)[offset]);
                    lineVectors.push_back((*vectors)[offset + 1]);
                }
            }
        } else {
            // The scratch array is given one entry more than the polygon has corners before the
            // compaction writes into it.
            compact.resize(static_cast<size_t>(count) + 1);
            const int kept = KWCompactPolygonIndices(conn + offset, count, true, compact.data());
            // Splits the kept corners into a fan around the first one: four corners give 0, 1, 2
            // and 0, 2, 3. If fewer than three remain, the polygon adds no triangle and no value.
            for (int k = 1; k + 1 < kept; ++k) {
                const int corners[3] = {compact[0], compact[static_cast<size_t>(k)],
                                        compact[static_cast<size_t>(k) + 1]};
                for (int c : corners)
                    triangles.push_back(static_cast<unsigned int>(c));
                triangleElements.push_back(static_cast<unsigned int>(element));
                // A per-polygon value is repeated for each triangle, so a four-cornered polygon
                // writes it twice and the values stay parallel to triangleElements.
                if (scalarLayout && scalarPerPolygon)
                    triScalars.push_back((*scalars)[p]);
                if (vectorLayout && vectorPerPolygon)
                    triVectors.push_back((*vectors)[p]);
                if ((scalarLayout && scalarPerCorner) || (vectorLayout && vectorPerCorner) || contourLayout) {
                    for (int c : corners) {
                        // Compaction may have shifted the corners, so k can't be used to read a
                        // per-corner value. The corner is looked up again in the original index
                        // list, and its place there plus the offset gives the value.
                        const int at = offset + KWFindNthOccurrence(conn + offset, count, c, 1);
                        if (scalarLayout && scalarPerCorner)
                            triScalars.push_back((*scalars)[at]);
                        if (vectorLayout && vectorPerCorner)
                            triVectors.push_back((*vectors)[at]);
                        if (contourLayout)
                            triContours.push_back((*contours)[at]);
                    }
                }
            }
        }
        // Advances by the original size and not by the number of kept corners, because the
        // connectivity still holds all of them.
        offset += count;
    }

    // All triangle values come first and all line values after them, whatever the order of the
    // polygons was. Lines must therefore be looked up behind the triangles.
    if (scalarLayout) {
        std::unique_ptr<KWRealArray> laid(new KWRealArray());
        for (double v : triScalars)
            laid->Add(v);
        for (double v : lineScalars)
            laid->Add(v);
        scalars = std::move(laid);
    }
    if (vectorLayout) {
        std::unique_ptr<KWVectorArray> laid(new KWVectorArray());
        for (const KWVector& v : triVectors)
            laid->Add(v);
        for (const KWVector& v : lineVectors)
            laid->Add(v);
        vectors = std::move(laid);
    }
    if (contourLayout) {
        std::unique_ptr<KWRealArray> laid(new KWRealArray());
        for (double v : triContours)
            laid->Add(v);
        contours = std::move(laid);
    }

    // Index arrays are set only when they have entries, so a cut without lines leaves the line
    // members as they were.
    if (!triangles.empty())
        result->m_triangleIndices = ToIndexArray(triangles);
    if (!lines.empty())
        result->m_lineIndices = ToIndexArray(lines);
    if (!triangleElements.empty())
        result->m_triangleElements = ToIndexArray(triangleElements);
    if (!lineElements.empty())
        result->m_lineElements = ToIndexArray(lineElements);
    if (scalars) {
        KWDataPartScalarResult* r = new KWDataPartScalarResult();
        r->SetMapping(scalarMapping);
        // Ownership of the array passes on with release, so the unique_ptr no longer frees it. The
        // old result object is deleted before its pointer is replaced, as nothing else here would
        // free it.
        r->SetValues(scalars.release());
        delete result->m_scalarResult;
        result->m_scalarResult = r;
    }
    if (contours) {
        KWDataPartScalarResult* r = new KWDataPartScalarResult();
        r->SetMapping(contourMapping);
        r->SetValues(contours.release());
        delete result->m_contourResult;
        result->m_contourResult = r;
    }
    if (vectors) {
        KWDataPartVectorResult* r = new KWDataPartVectorResult();
        r->SetMapping(vectorMapping);
        r->SetValues(vectors.release());
        delete result->m_vectorResult;
        result->m_vectorResult = r;
    }
    return true;
}

// Cuts the part with a plane and returns a new result that the caller must delete. It returns null
// if the nodes or coordinates are missing, and also if the plane cuts no visible element.
KWFeatureExtractionResult* KWDataFEMPart::ComputeCutPlane(const KWCutPlaneParameters& parameters, int scalarMapping,
                                                          int vectorMapping, const KWNodes* nodes,
                                                          const KWubyte* visibility, const KWRealArray* scalarValues,
                                                          const KWVectorArray* vectorValues, int contourMapping,
                                                          const KWRealArray* contourValues) const
{
    if (!m_pNodes || !nodes || !nodes->GetCoordinates())
        return nullptr;
    // Without nodes no bounding box is requested and the intersector receives null.
    const KWBoundingBox* box = nodes->GetNumNodes() > 0 ? nodes->GetBoundingBox() : nullptr;
    KWPlaneIntersector intersector(parameters, scalarValues, scalarMapping, contourValues, contourMapping, vectorValues,
                                   vectorMapping, nodes->GetCoordinates(), box);
    intersector.SetSideOffset(1e-7);
    KWubyte mask = 0;
    KWubyte criterion = 0;
    parameters.GetElementVisibleCriterion(&mask, &criterion);
    std::unique_ptr<KWFeatureExtractionResult> result(new KWFeatureExtractionResult());
    if (!ComputeContourResult(result.get(), &intersector, visibility, mask, criterion))
        return nullptr;
    // Averaging needs the finished geometry and values, so it must follow ComputeContourResult.
    result->ComputeNodeAveragedResults();
    return result.release();
}

// Chooses between two methods by the mapping of the computed values and returns a result that the
// caller must delete. Values on nodes or element corners vary along edges and are cut there,
// giving null if nothing is cut. Values per element are handled by ComputeElementFaceIsoSurface,
// which takes no contour values, and that path returns a result object even if it found no faces.
KWFeatureExtractionResult* KWDataFEMPart::ComputeIsoSurface(const KWIsoSurfaceParameters& parameters,
                                                            int computeMapping, int scalarMapping, int vectorMapping,
                                                            const KWNodes* nodes, const KWRealArray* computeValues,
                                                            const KWubyte* visibility, const KWRealArray* scalarValues,
                                                            const KWVectorArray* vectorValues, int contourMapping,
                                                            const KWRealArray* contourValues) const
{
    if (!m_pNodes || !nodes || !computeValues || !computeValues->GetDataPtr() || !nodes->GetCoordinates())
        return nullptr;
    std::unique_ptr<KWFeatureExtractionResult> result(new KWFeatureExtractionResult());
    if (computeMapping != KWFEM_RESMAPPING_ELEMENT) {
        const KWBoundingBox* box = nodes->GetNumNodes() > 0 ? nodes->GetBoundingBox() : nullptr;
        // If no separate scalar values are given, the computed values themselves are carried onto
        // the surface.
        KWIsoSurfaceIntersector intersector(parameters, computeValues, scalarValues ? scalarValues : computeValues,
                                            computeMapping, scalarMapping, vectorValues, vectorMapping, contourValues,
                                            contourMapping, nodes->GetCoordinates(), box);
        KWubyte mask = 0;
        KWubyte criterion = 0;
        parameters.GetElementVisibleCriterion(&mask, &criterion);
        if (!ComputeContourResult(result.get(), &intersector, visibility, mask, criterion))
            return nullptr;
    } else {
        ComputeElementFaceIsoSurface(result.get(), parameters, computeMapping, scalarMapping, vectorMapping, nodes,
                                     computeValues, visibility, scalarValues, vectorValues);
    }
    result->ComputeNodeAveragedResults();
    // When the displayed scalar is the result that defines the surface, its value is the iso value
    // everywhere on it, so the scalar is marked as uniform.
    if (parameters.GetComputeResultId() == parameters.GetScalarResultId())
        result->SetUniformScalar();
    return result.release();
}

// With one value per element there is no crossing inside an element, so the surface consists of
// the faces between neighbours whose values lie on opposite sides of the iso value. Without
// neighbour information, or if no such face exists, the result stays untouched.
void KWDataFEMPart::ComputeElementFaceIsoSurface(KWFeatureExtractionResult* result,
                                                 const KWIsoSurfaceParameters& parameters, int computeScalarMapping,
                                                 int scalarMapping, int vectorMapping, const KWNodes* nodes,
                                                 const KWRealArray* computeValues, const KWubyte* visibility,
                                                 const KWRealArray* scalarValues,
                                                 const KWVectorArray* vectorValues) const
{
    WVK_ASSERT(computeScalarMapping == KWFEM_RESMAPPING_ELEMENT);
    const KWDataFEMElements* elements = m_pElements;
    if (!result || !computeValues || !elements || elements->GetNumElements() <= 0 || !nodes || !nodes->GetCoordinates())
        return;
    if (!elements->HasNeighbourInformation())
        return;
    const int numElements = elements->GetNumElements();
    const int numValues = computeValues->GetNum();
    const int numNodes = nodes->GetNumNodes();
    KWubyte mask = 0;
    KWubyte criterion = 0;
    parameters.GetElementVisibleCriterion(&mask, &criterion);
    const double iso = parameters.GetIsoValue();
    const bool scalarIsCompute = parameters.GetComputeResultId() == parameters.GetScalarResultId();

    std::set<std::pair<int, int>> used;
    std::vector<KWVector> points;
    std::vector<unsigned int> triangleElements;
    std::unique_ptr<KWRealArray> scalars(scalarValues ? new KWRealArray() : nullptr);
    std::unique_ptr<KWVectorArray> vectors(vectorValues ? new KWVectorArray() : nullptr);
    KWIntArray faceNodes;
    const KWRealArray& compute = *computeValues;
    // An index outside the array yields a huge fill value instead of a read past the end. One
    // entry is still added, so the values keep their place beside the triangles.
    auto scalarAt = [](const KWRealArray* a, int i) { return i >= 0 && i < a->GetNum() ? (*a)[i] : 1e308; };
    auto vectorAt = [](const KWVectorArray* a, int i) {
        return i >= 0 && i < a->GetNum()
                   ? (*a)[i]
                   : KWVector(1.79769313486231570e308, 1.79769313486231570e308, 1.79769313486231570e308);
    };

    for (int e = 0; e < numElements && e < numValues; ++e) {
        if (!Passes(visibility, e, mask, criterion))
            continue;
        const int numFaces = elements->GetNumFaces(e);
        // The face number is passed on as a byte, and the limit keeps the cast from wrapping
        // round.
        for (int f = 0; f < numFaces && f < 255; ++f) {
            const KWubyte j = static_cast<KWubyte>(f);
            int neighbour = -1;
            if (!elements->GetNeighbour(e, j, &neighbour, nullptr) || neighbour < 0 || neighbour >= numValues)
                continue;
            // Both sides must be visible; a face next to a hidden element is left out.
            if (!Passes(visibility, neighbour, mask, criterion))
                continue;
            const double a = compute[e];
            const double b = compute[neighbour];
            // The comparison is strict on both sides. For an iso value of 5, the values 3 and 8
            // give a face, but 5 and 8 don't, because one element lies exactly on the value.
            if (!((a > iso && iso > b) || (a < iso && iso < b)))
                continue;
            // An inner face is met twice, once from each element. Storing the smaller number first
            // turns 7 and 2 as well as 2 and 7 into the pair (2, 7), so the second visit is
            // skipped.
            if (!used.insert(std::make_pair(std::min(e, neighbour), std::max(e, neighbour))).second)
                continue;
            if (faceNodes.GetNum() > 0)
                faceNodes.Remove(0, faceNodes.GetNum());
            if (!elements->GetFaceNodes(e, j, &faceNodes))
                continue;
            const int count = faceNodes.GetNum();
            // A face is used only as a whole: one node number out of range drops it, because each
            // number is used to read a coordinate below.
            bool valid = count >= 3;
            for (int k = 0; k < count && valid; ++k)
                valid = faceNodes[k] >= 0 && faceNodes[k] < numNodes;
            if (!valid)
                continue;
            // Fans the face around its first node, so a face with four nodes gives two triangles.
            // Each triangle adds three points of its own; shared corners are joined only after the
            // loop.
            for (int k = 1; k + 1 < count; ++k) {
                const int corners[3] = {faceNodes[0], faceNodes[k], faceNodes[k + 1]};
                for (int c : corners)
                    points.push_back(nodes->GetCoordinate(c));
                triangleElements.push_back(static_cast<unsigned int>(e));
                if (scalars) {
                    // The displayed scalar is the defining result here, so the iso value is
                    // written instead of the element's own value. With values per node nothing is
                    // added and the array stays empty.
                    if (scalarIsCompute) {
                        if (scalarMapping == KWFEM_RESMAPPING_ELEMENT)
                            scalars->Add(iso);
                        else if (scalarMapping == KWFEM_RESMAPPING_ELEMENT_NODES)
                            for (int c = 0; c < 3; ++c)
                                scalars->Add(iso);
                    } else if (scalarMapping == KWFEM_RESMAPPING_ELEMENT) {
                        scalars->Add(scalarAt(scalarValues, e));
                    } else if (scalarMapping == KWFEM_RESMAPPING_ELEMENT_NODES) {
                        for (int c : corners)
                            scalars->Add(scalarAt(scalarValues, elements->FindElementNode(e, c)));
                    } else {
                        // One value per added point, since each triangle has its own three points
                        // at this stage.
                        for (int c : corners)
                            scalars->Add(scalarAt(scalarValues, c));
                    }
                }
                if (vectors) {
                    if (vectorMapping == KWFEM_RESMAPPING_ELEMENT) {
                        vectors->Add(vectorAt(vectorValues, e));
                    } else if (vectorMapping == KWFEM_RESMAPPING_ELEMENT_NODES) {
                        for (int c : corners)
                            vectors->Add(vectorAt(vectorValues, elements->FindElementNode(e, c)));
                    } else {
                        for (int c : corners)
                            vectors->Add(vectorAt(vectorValues, c));
                    }
                }
            }
        }
    }
    if (triangleElements.empty())
        return;

    const int n = static_cast<int>(points.size());
    std::vector<int> indices(points.size());
    // At first point i is simply corner i, so triangle t uses 3t, 3t + 1 and 3t + 2. The merge
    // then redirects corners at the same place to a common index.
    for (int i = 0; i < n; ++i)
        indices[static_cast<size_t>(i)] = i;
    KWMergeCoincidentNodes(indices.data(), n, points.data(), n);
    std::vector<unsigned int> triangleIndices(indices.begin(), indices.end());
    // The vertices are set from the full point list, which keeps its length during the merge, so
    // values stored per point still line up with them.
    result->SetVertices(ToVertices(points).p());
    result->m_triangleIndices = ToIndexArray(triangleIndices);
    result->m_triangleElements = ToIndexArray(triangleElements);
    // An array left empty by the uniform case with values per node is not attached; the unique_ptr
    // frees it on return.
    if (scalars && scalars->GetNum() > 0) {
        KWDataPartScalarResult* r = new KWDataPartScalarResult();
        r->SetMapping(scalarMapping);
        r->SetValues(scalars.release());
        delete result->m_scalarResult;
        result->m_scalarResult = r;
    }
    if (vectors) {
        KWDataPartVectorResult* r = new KWDataPartVectorResult();
        r->SetMapping(vectorMapping);
        r->SetValues(vectors.release());
        delete result->m_vectorResult;
        result->m_vectorResult = r;
    }
}
