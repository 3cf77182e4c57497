/*
 * Finds where element edges are cut by an iso-surface or a plane and interpolates results at the
 * cuts. ClassifyElement flags each corner as above the surface or not and hands the flags to
 * CollectCutEdges, which gathers the edges whose ends differ. ComputeEdgeCrossing then takes one
 * edge, finds a parameter t from 0 to 1 and blends positions and results with it. The base class
 * keeps pointers to the nodes and result arrays, not copies, so these must outlive the
 * intersector. Each result array has a mapping that selects whether it is read by node, element or
 * element-node position.
 */
#include "KWSurfaceIntersector.h"

#include "KWFEMResultTypes.h"
#include "KWMath.h"
#include "KWOCutPlaneParameters.h"
#include "KWODataFEMGeometry.h"
#include "KWOIsoSurfaceParameters.h"
#include "KWRealArray.h"
#include "KWUbyteArray.h"
#include "KWValueTypes.h"
#include "KWVectorArray.h"

#include <cfloat>
#include <cstdlib>

namespace {

// A crossing on an edge whose ends have equal values lands on one end after
// clamping instead of dividing by zero.
const double kZeroDenominator = static_cast<double>(1e-30f);

inline bool InArray(int i, int count)
{
    return i >= 0 && i < count;
}

// The element's start, node list and corner count, or false when the element
// is outside the store or lists fewer nodes than its corners.
bool ElementCorners(const KWDataFEMElements* elements, int element, const int** nodes, int* start, int* numCorners)
{
    if (!elements || !InArray(element, elements->GetNumElements()))
        return false;
    // The byte cast limits n to 255, which keeps it within the 256-entry flag arrays of the
    // ClassifyElement methods. An element with no corners passes even with a null node list; its
    // corner loop then never runs.
    const int n = static_cast<KWubyte>(elements->GetNumCornerNodes(element));
    const int* list = elements->GetElementNodes(element);
    if (n > 0 && (!list || elements->GetNumElementNodes(element) < n))
        return false;
    *nodes = list;
    *start = elements->GetElementStarts()[element];
    *numCorners = n;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// KWSurfaceIntersector

KWSurfaceIntersector::KWSurfaceIntersector(const KWIntCoord2D& scalarResultId, const KWRealArray* scalarValues,
                                           int scalarMapping, const KWIntCoord2D& vectorResultId,
                                           const KWVectorArray* vectorValues, int vectorMapping,
                                           const KWIntCoord2D& contourResultId, const KWRealArray* contourValues,
                                           int contourMapping, const KWVectorArray* nodes, const KWBoundingBox* box)
    : m_valueMin(DBL_MAX), m_valueMax(DBL_MAX), m_point1(KW_VECTOR_UNDEFINED), m_point2(KW_VECTOR_UNDEFINED),
      m_scalarValues(scalarValues), m_contourValues(contourValues), m_vectorValues(vectorValues),
      m_scalarResultId(scalarResultId), m_contourResultId(contourResultId), m_vectorResultId(vectorResultId),
      m_scalarMapping(scalarMapping), m_contourMapping(contourMapping), m_vectorMapping(vectorMapping), m_nodes(nodes),
      m_tolerance(1e-10)
{
    // Without a box the member stays reset, which makes GetBoundingBox fall back to the extent of
    // the nodes.
    if (box)
        m_boundingBox = *box;
    else
        m_boundingBox.Reset();
}

KWSurfaceIntersector::~KWSurfaceIntersector() {}

KWVector KWSurfaceIntersector::GetNormal() const
{
    return KW_VECTOR_ZERO;
}

// Goes with the zero normal above: the base has no direction to offer, while both derived
// intersectors override the pair.
KWbool KWSurfaceIntersector::HasOrientation() const
{
    return false;
}

// The first value index is checked against the scalar array and the second against the contour
// array. An absent array skips its check, so a true result does not mean that the array exists.
KWbool KWSurfaceIntersector::IsValidIndex(int node, int firstValueIndex, int secondValueIndex) const
{
    if (!m_nodes || !InArray(node, m_nodes->GetNum()))
        return false;
    if (m_scalarValues && !InArray(firstValueIndex, m_scalarValues->GetNum()))
        return false;
    if (m_contourValues && !InArray(secondValueIndex, m_contourValues->GetNum()))
        return false;
    if (!m_vectorValues)
        return true;
    // The node check above has already ruled out negative numbers, so only the upper bound is
    // left.
    return node < m_vectorValues->GetNum();
}

KWbool KWSurfaceIntersector::GetBoundingBox(KWBoundingBox* box) const
{
    if (!box)
        return false;
    // A box given at construction wins over the node coordinates. The fallback below is worked out
    // again on each call and is not stored.
    if (m_boundingBox.IsValid()) {
        *box = m_boundingBox;
        return true;
    }
    box->Reset();
    if (!m_nodes)
        return false;
    box->Add(*m_nodes);
    return true;
}

int KWSurfaceIntersector::GetNumNodes() const
{
    return m_nodes ? m_nodes->GetNum() : 0;
}

// Turns one edge into the two array positions to blend. Under element mapping both are the element
// itself, so any t returns the element's own value. Other mappings use position1 and position2
// unchanged, as indices into the whole value array rather than local corner numbers.
void KWSurfaceIntersector::ValueIndices(int mapping, int node1, int node2, int element, int position1, int position2,
                                        int* i, int* k)
{
    if (mapping == KWFEM_RESMAPPING_NODES) {
        *i = node1;
        *k = node2;
    } else if (mapping == KWFEM_RESMAPPING_ELEMENT) {
        *i = element;
        *k = element;
    } else {
        *i = position1;
        *k = position2;
    }
}

double KWSurfaceIntersector::InterpolateScalar(const KWRealArray* values, int mapping, int node1, int node2,
                                               int element, int position1, int position2, double t) const
{
    // DBL_MAX is the undefined marker, returned for a missing array as well as for an index
    // outside it.
    if (!values)
        return DBL_MAX;
    int i = 0;
    int k = 0;
    ValueIndices(mapping, node1, node2, element, position1, position2, &i, &k);
    const int count = values->GetNum();
    if (!InArray(i, count) || !InArray(k, count))
        return DBL_MAX;
    // With end values 10 and 20, t = 0.25 gives 0.75 * 10 + 0.25 * 20 = 12.5.
    return (1.0 - t) * (*values)[i] + t * (*values)[k];
}

KWVector KWSurfaceIntersector::InterpolateVector(int node1, int node2, int element, int position1, int position2,
                                                 double t) const
{
    if (!m_vectorValues)
        return KW_VECTOR_UNDEFINED;
    int i = 0;
    int k = 0;
    ValueIndices(m_vectorMapping, node1, node2, element, position1, position2, &i, &k);
    const int count = m_vectorValues->GetNum();
    if (!InArray(i, count) || !InArray(k, count))
        return KW_VECTOR_UNDEFINED;
    const KWVector& a = (*m_vectorValues)[i];
    const KWVector& b = (*m_vectorValues)[k];
    return KWVector((1.0 - t) * a.x + t * b.x, (1.0 - t) * a.y + t * b.y, (1.0 - t) * a.z + t * b.z);
}

// On false the output is left as it was, so callers must test the result before using the point.
KWbool KWSurfaceIntersector::GetNode(int node, KWVector* point) const
{
    if (!m_nodes || !InArray(node, m_nodes->GetNum()))
        return false;
    *point = (*m_nodes)[node];
    return true;
}

// Compares the flags at the two ends of each edge. sum is the number of positive corners minus the
// number of others, and positive must be filled for the first numCorners entries. The case index
// and the edge list are both optional outputs.
int KWSurfaceIntersector::CollectCutEdges(const KWDataFEMElements* elements, int element, int numCorners, int sum,
                                          const KWubyte* positive, KWuint* caseIndex, KWUbyteArray* cutEdges)
{
    if (caseIndex)
        *caseIndex = 0;
    // All corners on one side: four corners give a sum of 4 or -4, while a two-two split gives 0
    // and goes on. An element without corners also stops here, since 0 equals 0. cutEdges is not
    // touched on this path, so rely on the returned count before reading it.
    if (std::abs(sum) == numCorners)
        return 0;
    const int numEdges = elements->GetNumEdges(element);
    const bool polyhedron = elements->GetElementType(element) == KWFEM_POLYHEDRON;
    if (cutEdges)
        cutEdges->Alloc(numEdges, -1, false);
    int cut = 0;
    // Edge numbers are passed and stored as bytes; the limit of 256 keeps the cast from wrapping
    // round to edge 0.
    for (int e = 0; e < numEdges && e < 256; ++e) {
        const KWubyte j = static_cast<KWubyte>(e);
        KWubyte a = 0;
        KWubyte b = 0;
        // Only numCorners flags were set, so an edge that refers to a higher local node must be
        // skipped before the flags are read.
        if (!elements->GetEdgeNodes(element, j, &a, &b) || a >= numCorners || b >= numCorners)
            continue;
        if (positive[a] == positive[b])
            continue;
        if (cutEdges)
            cutEdges->Add(j);
        ++cut;
        // One bit for each cut edge: edges 0, 3 and 5 give 1 + 8 + 32 = 41. Polyhedra get no case
        // index and edges from 32 up have no bit, so for those the edge list is the complete
        // answer.
        if (caseIndex && !polyhedron && j < 32)
            *caseIndex += KWPowerOfTwo(j);
    }
    return cutEdges ? cutEdges->GetNum() : cut;
}

// ---------------------------------------------------------------------------
// KWIsoSurfaceIntersector

KWIsoSurfaceIntersector::KWIsoSurfaceIntersector(const KWIsoSurfaceParameters& parameters,
                                                 const KWRealArray* computeValues, const KWRealArray* scalarValues,
                                                 int computeMapping, int scalarMapping,
                                                 const KWVectorArray* vectorValues, int vectorMapping,
                                                 const KWRealArray* contourValues, int contourMapping,
                                                 const KWVectorArray* nodes, const KWBoundingBox* box)
    : KWSurfaceIntersector(scalarValues != computeValues ? parameters.m_scalarResultId : parameters.m_computeResultId,
                           scalarValues, scalarMapping, parameters.m_vectorResultId, vectorValues, vectorMapping,
                           parameters.m_contourResultId, contourValues, contourMapping, nodes, box),
      m_isoValue(parameters.m_isoValue), m_computeValues(computeValues),
      m_computeResultId(parameters.m_computeResultId), m_computeMapping(computeMapping), m_normal(KW_VECTOR_ZERO)
{
}

KWIsoSurfaceIntersector::~KWIsoSurfaceIntersector() {}

KWVector KWIsoSurfaceIntersector::GetNormal() const
{
    return m_normal;
}

KWbool KWIsoSurfaceIntersector::HasOrientation() const
{
    return true;
}

// Returns the number of cut edges, or 0 when the element cannot be classified. The early returns
// in this method leave caseIndex and cutEdges unchanged.
int KWIsoSurfaceIntersector::ClassifyElement(const KWDataFEMElements* elements, int element, KWuint* caseIndex,
                                             KWUbyteArray* cutEdges) const
{
    const int* nodes = nullptr;
    int start = 0;
    int n = 0;
    if (!m_computeValues || !ElementCorners(elements, element, &nodes, &start, &n))
        return 0;
    const double* values = m_computeValues->GetDataPtr();
    const int count = m_computeValues->GetNum();
    KWubyte positive[256];
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        // This default serves values stored per element corner, laid out from the element's start.
        // For such values ComputeEdgeCrossing needs positions in the same numbering, start plus
        // local corner, or it would read other values than those classified here.
        int at = start + i;
        if (m_computeMapping == KWFEM_RESMAPPING_NODES)
            at = nodes[i];
        else if (m_computeMapping == KWFEM_RESMAPPING_ELEMENT)
            at = element;
        // An undefined value (or one outside the array) leaves the element uncut.
        if (!InArray(at, count) || !(values[at] < 1e308))
            return 0;
        // The comparison is strict, so a corner exactly at the iso value counts as below. With iso
        // value 5, an edge from 5 to 7 is cut at its first end, while an edge from 5 to 3 is not
        // cut.
        positive[i] = values[at] > m_isoValue ? 1 : 0;
        sum += positive[i] ? 1 : -1;
    }
    return CollectCutEdges(elements, element, n, sum, positive, caseIndex, cutEdges);
}

// Each output pointer may be null and is then skipped. t comes from the computed values alone, so
// results and parameter are still delivered when the node coordinates are missing; only point and
// direction become undefined.
void KWIsoSurfaceIntersector::ComputeEdgeCrossing(int node1, int node2, int element, int position1, int position2,
                                                  KWVector* point, double* scalar, KWVector* vector, double* contour,
                                                  KWVector* direction, double* parameter) const
{
    int a = 0;
    int b = 0;
    ValueIndices(m_computeMapping, node1, node2, element, position1, position2, &a, &b);
    const int count = m_computeValues ? m_computeValues->GetNum() : 0;
    const double va = InArray(a, count) ? (*m_computeValues)[a] : DBL_MAX;
    const double vb = InArray(b, count) ? (*m_computeValues)[b] : DBL_MAX;
    double d = vb - va;
    if (KWIsZero(d))
        d = kZeroDenominator;
    // Ends of 2 and 6 with iso value 3 give t = 1 / 4 = 0.25. If both ends are 2, the quotient is
    // about 1e30 and the clamp moves the crossing to the second end.
    double t = (m_isoValue - va) / d;
    KWClamp(&t, 0.0, 1.0);

    if (point || direction) {
        KWVector p1;
        KWVector p2;
        if (GetNode(node1, &p1) && GetNode(node2, &p2)) {
            const KWVector edge = p2 - p1;
            if (point)
                *point = p1 + t * edge;
            // Points along the edge towards the larger value, with the edge's full length; it is
            // neither normalized nor a gradient.
            if (direction)
                *direction = d > 0.0 ? edge : -edge;
        } else {
            if (point)
                *point = KW_VECTOR_UNDEFINED;
            if (direction)
                *direction = KW_VECTOR_UNDEFINED;
        }
    }
    if (scalar) {
        // When the same array also supplies the scalar, the result is the iso value by definition.
        // Returning it directly avoids rounding differences between crossings and ignores any
        // clamping of t. The contour below follows the same rule.
        if (m_scalarValues && m_scalarValues == m_computeValues)
            *scalar = m_isoValue;
        else
            *scalar =
                InterpolateScalar(m_scalarValues, m_scalarMapping, node1, node2, element, position1, position2, t);
    }
    if (contour) {
        if (m_contourValues && m_contourValues == m_computeValues)
            *contour = m_isoValue;
        else
            *contour =
                InterpolateScalar(m_contourValues, m_contourMapping, node1, node2, element, position1, position2, t);
    }
    if (vector)
        *vector = InterpolateVector(node1, node2, element, position1, position2, t);
    if (parameter)
        *parameter = t;
}

KWbool KWIsoSurfaceIntersector::IsValidIndex(int node, int firstValueIndex, int secondValueIndex) const
{
    if (!KWSurfaceIntersector::IsValidIndex(node, firstValueIndex, secondValueIndex))
        return false;
    // Unlike the scalar and contour arrays, the computed values are required here, because the
    // crossing cannot be located without them.
    if (!m_computeValues || !InArray(firstValueIndex, m_computeValues->GetNum()))
        return false;
    // The second index matters here: the base check skips it when there are no contour values, so
    // a negative one could get this far.
    return firstValueIndex >= 0 && secondValueIndex >= 0;
}

// ---------------------------------------------------------------------------
// KWPlaneIntersector

KWPlaneIntersector::KWPlaneIntersector(const KWCutPlaneParameters& parameters, const KWRealArray* scalarValues,
                                       int scalarMapping, const KWRealArray* contourValues, int contourMapping,
                                       const KWVectorArray* vectorValues, int vectorMapping, const KWVectorArray* nodes,
                                       const KWBoundingBox* box)
    : KWSurfaceIntersector(parameters.m_scalarResultId, scalarValues, scalarMapping, parameters.m_vectorResultId,
                           vectorValues, vectorMapping, parameters.m_contourResultId, contourValues, contourMapping,
                           nodes, box),
      m_planePoint(parameters.m_planePoint), m_planeNormal(parameters.m_planeNormal),
      m_planeConstant(parameters.m_planeNormal.Dot(parameters.m_planePoint)), m_sideOffset(0.0)
{
    // Replaces the default from the base constructor. It has to be assigned in the body, because a
    // base member cannot appear in this class's initializer list.
    m_tolerance = parameters.m_tolerance;
}

KWPlaneIntersector::~KWPlaneIntersector() {}

KWVector KWPlaneIntersector::GetNormal() const
{
    return m_planeNormal;
}

KWbool KWPlaneIntersector::HasOrientation() const
{
    return true;
}

// Works like the iso-surface version, but the corner values are offsets from the plane computed
// from coordinates, so no result array is needed to decide which edges are cut.
int KWPlaneIntersector::ClassifyElement(const KWDataFEMElements* elements, int element, KWuint* caseIndex,
                                        KWUbyteArray* cutEdges) const
{
    const int* nodes = nullptr;
    int start = 0;
    int n = 0;
    if (!m_nodes || !ElementCorners(elements, element, &nodes, &start, &n))
        return 0;
    const KWVector* coordinates = m_nodes->GetDataPtr();
    const int count = m_nodes->GetNum();
    KWubyte positive[256];
    int sum = 0;
    for (int i = 0; i < n; ++i) {
        // A corner without coordinates leaves the element uncut.
        if (!InArray(nodes[i], count))
            return 0;
        // The normal is used at its given length, so side is the signed distance times that
        // length. With normal (0,0,1) and plane constant 2, corners at z = 1 and z = 4 give -1 and
        // 2, which puts them on opposite sides.
        const double side = m_planeNormal.Dot(coordinates[nodes[i]]) - m_planeConstant;
        // m_sideOffset shifts only this classification. ComputeEdgeCrossing still aims at the
        // plane itself and relies on its clamp to keep the point on the edge.
        positive[i] = side > m_sideOffset ? 1 : 0;
        sum += positive[i] ? 1 : -1;
    }
    return CollectCutEdges(elements, element, n, sum, positive, caseIndex, cutEdges);
}

void KWPlaneIntersector::ComputeEdgeCrossing(int node1, int node2, int element, int position1, int position2,
                                             KWVector* point, double* scalar, KWVector* vector, double* contour,
                                             KWVector* direction, double* parameter) const
{
    KWVector p1;
    KWVector p2;
    // t stays 0 if either node is missing, so the results below are then taken at the first end
    // while the point is undefined.
    double t = 0.0;
    if (GetNode(node1, &p1) && GetNode(node2, &p2)) {
        const KWVector edge = p2 - p1;
        double d = m_planeNormal.Dot(edge);
        if (KWIsZero(d))
            d = kZeroDenominator;
        // The length of the normal cancels out in this quotient. For z from 1 to 4 and plane
        // constant 2, t = 1 / 3 and the point lies at z = 2.
        t = (m_planeConstant - m_planeNormal.Dot(p1)) / d;
        KWClamp(&t, 0.0, 1.0);
        if (point)
            *point = p1 + t * edge;
    } else if (point) {
        *point = KW_VECTOR_UNDEFINED;
    }
    if (scalar)
        *scalar = InterpolateScalar(m_scalarValues, m_scalarMapping, node1, node2, element, position1, position2, t);
    if (contour)
        *contour = InterpolateScalar(m_contourValues, m_contourMapping, node1, node2, element, position1, position2, t);
    if (vector)
        *vector = InterpolateVector(node1, node2, element, position1, position2, t);
    // The direction is the same for every edge and does not depend on the node order or on the
    // nodes being found.
    if (direction)
        *direction = m_planeNormal;
    if (parameter)
        *parameter = t;
}
