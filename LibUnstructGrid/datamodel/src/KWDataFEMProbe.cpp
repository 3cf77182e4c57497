/*
 * Samples a part's scalar and vector results at a set of points. ProbeResults moves the points if
 * a matrix is given, finds the element that holds each point, and then writes a value per located
 * point: blended from the element's nodes for node-mapped results, taken as is for element-mapped
 * ones, and undefined for other mappings. The search uses the part's stored tree while its
 * counters match, and otherwise the elements themselves. KWProbeTarget holds the points and the
 * outputs as counted references.
 */
#include "KWODataFEMGeometry.h"

#include "KWDataPartResults.h"
#include "KWFEMResultTypes.h"
#include "KWMatrix4.h"
#include "KWNodeInterpolation.h"
#include "KWNodes.h"
#include "KWOBBTree.h"
#include "KWProbeTarget.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr double kLocateTolerance = 1e-12;
// The interpolation blends at most this many nodes.
constexpr int kMaxBlendNodes = 16;

// Marks a missing vector. Its components fail the less-than 1e308 test in BlendVector, so a later
// blend over such a value is undefined too.
const KWVector kUndefinedVector(DBL_MAX, DBL_MAX, DBL_MAX);

inline bool HasNaN(const KWVector& p)
{
    return std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z);
}

template <class T>
void Replace(T** member, T* value)
{
    if (*member == value)
        return;
    // The new object gains its reference before the old one loses its own, so a new object kept
    // alive just by the old one survives the swap.
    KWRefCountClass::SafeAddRef(value);
    KWRefCountClass::SafeRelease(*member);
    *member = value;
}

// The node coordinates of one element, gathered so that the blend reads
// them by position in the element's list.
struct ElementBlend {
    KWVector coordinates[kMaxBlendNodes];
    int locals[kMaxBlendNodes];
    int count = 0;

    // Copies at most kMaxBlendNodes coordinates without checking the node numbers, so the caller
    // must have checked them. Nodes {7, 3, 9} give points[7], points[3], points[9] with locals 0,
    // 1, 2.
    ElementBlend(const KWVector* points, const int* nodes, int n)
    {
        count = n < kMaxBlendNodes ? n : kMaxBlendNodes;
        for (int k = 0; k < count; ++k) {
            coordinates[k] = points[nodes[k]];
            locals[k] = k;
        }
    }
};

// A negative value turns into a huge unsigned one, so one comparison rejects both ends; count must
// not be negative.
inline bool InRange(int value, int count)
{
    return static_cast<unsigned>(value) < static_cast<unsigned>(count);
}

// The node-mapped scalar at the point, undefined when a blended node has no
// value or an undefined one.
double BlendScalar(const ElementBlend& blend, const int* nodes, const KWRealArray* values, const KWVector& point)
{
    if (!values || blend.count < 1)
        return DBL_MAX;
    double own[kMaxBlendNodes];
    for (int k = 0; k < blend.count; ++k) {
        if (!InRange(nodes[k], values->GetNum()))
            return DBL_MAX;
        own[k] = (*values)[nodes[k]];
        // Negated so that NaN is rejected along with DBL_MAX; one such node makes the whole result
        // undefined instead of distorting the blend.
        if (!(own[k] < 1e308))
            return DBL_MAX;
    }
    double out = DBL_MAX;
    KWInterpolateNodeValues(blend.coordinates, blend.locals, blend.count, own, nullptr, 1, &point, &out, nullptr);
    return out;
}

KWVector BlendVector(const ElementBlend& blend, const int* nodes, const KWVectorArray* values, const KWVector& point)
{
    if (!values || blend.count < 1)
        return kUndefinedVector;
    // Three doubles per node, x y z in turn: node k fills own[3k] to own[3k + 2], so the third
    // node fills 6, 7 and 8.
    double own[3 * kMaxBlendNodes];
    for (int k = 0; k < blend.count; ++k) {
        if (!InRange(nodes[k], values->GetNum()))
            return kUndefinedVector;
        const KWVector& v = (*values)[nodes[k]];
        if (!(v.x < 1e308 && v.y < 1e308 && v.z < 1e308))
            return kUndefinedVector;
        own[3 * k] = v.x;
        own[3 * k + 1] = v.y;
        own[3 * k + 2] = v.z;
    }
    double out[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    KWInterpolateNodeValues(blend.coordinates, blend.locals, blend.count, nullptr, own, 1, &point, nullptr, out);
    return KWVector(out[0], out[1], out[2]);
}

} // namespace

KWProbeTarget::KWProbeTarget()
    : m_pPoints(new KWNodes()), m_pScalars(new KWDataPartScalarResult()), m_pVectors(new KWDataPartVectorResult())
{
    // The target holds one reference to each object, given back by Replace or the destructor.
    m_pPoints->AddRef();
    m_pScalars->AddRef();
    m_pVectors->AddRef();
    m_pScalars->SetMapping(KWFEM_RESMAPPING_NODES);
    m_pVectors->SetMapping(KWFEM_RESMAPPING_NODES);
}

KWProbeTarget::~KWProbeTarget()
{
    KWRefCountClass::SafeRelease(m_pPoints);
    KWRefCountClass::SafeRelease(m_pScalars);
    KWRefCountClass::SafeRelease(m_pVectors);
}

void KWProbeTarget::SetPoints(KWNodes* points)
{
    Replace(&m_pPoints, points);
}

void KWProbeTarget::SetScalars(KWDataPartScalarResult* scalars)
{
    Replace(&m_pScalars, scalars);
}

void KWProbeTarget::SetVectors(KWDataPartVectorResult* vectors)
{
    Replace(&m_pVectors, vectors);
}

KWbool KWDataFEMPart::ProbeResults(KWProbeTarget* target, const KWMatrix4* transformation,
                                   const KWDataPartScalarResult* scalars, const KWDataPartVectorResult* vectors,
                                   const KWNodes* nodes) const
{
    if (!target || !m_pElements || m_pElements->GetNumElements() == 0)
        return false;
    const KWNodes* probe = target->GetPoints();
    const int numPoints = probe ? probe->GetNumNodes() : 0;
    if (numPoints == 0)
        return false;
    const KWNodes* nodeSet = nodes ? nodes : m_pNodes;
    if (!nodeSet)
        return false;

    // An output is written when its input is given and the target has an object for it.
    KWDataPartScalarResult* outScalars = scalars ? target->GetScalars() : nullptr;
    KWDataPartVectorResult* outVectors = vectors ? target->GetVectors() : nullptr;
    if (outScalars && outScalars->GetNumValues() != numPoints)
        outScalars->SetNumValues(numPoints);
    if (outVectors && outVectors->GetNumValues() != numPoints)
        outVectors->SetNumValues(numPoints);

    const KWVectorArray& points = *probe->GetCoordinates();
    KWVectorArray moved;
    const KWVector* at = points.GetDataPtr();
    // The transformation works on a copy, so the target keeps its points as given, and at points
    // to the coordinates that the tree search and the blend use.
    if (transformation) {
        moved = points;
        moved.TransformPoints(*transformation);
        at = moved.GetDataPtr();
    }

    // The tree answers only for the node set and elements it was built over,
    // and only while the part's counters say they have not changed since.
    const bool treeIsCurrent = m_pAABBTree && nodeSet == m_pNodes && m_pTreeNodes == m_pNodes &&
                               m_pAABBTree->GetNodes() == m_pNodes && m_pAABBTree->GetElements() == m_pElements &&
                               m_iTreeNodesCounter == m_iNodesChangeCounter &&
                               m_iTreeElementsCounter == m_iElementsChangeCounter;
    // One element index per point, -1 where no element holds it.
    KWIntArray codes;
    if (treeIsCurrent) {
        codes.Alloc(numPoints, -1, true);
        for (int i = 0; i < numPoints; ++i) {
            int element = -1;
            // A NaN point would pass every comparison of the face-plane test.
            if (HasNaN(at[i]) || !m_pAABBTree->FindElementContainingPoint(at[i], &element, kLocateTolerance))
                element = -1;
            codes[i] = element;
        }
    } else {
        // This search takes the untransformed points together with the matrix, not the moved copy.
        m_pElements->FindElementsContainingPoints(points, transformation, *nodeSet, &codes);
    }

    const KWVector* coordinates = nodeSet->GetCoordinates()->GetDataPtr();
    const int numNodes = nodeSet->GetNumNodes();
    const KWRealArray* scalarValues = scalars ? scalars->GetValues() : nullptr;
    const KWVectorArray* vectorValues = vectors ? vectors->GetValues() : nullptr;
    for (int i = 0; i < numPoints && i < codes.GetNum(); ++i) {
        const int e = codes[i];
        if (e < 0)
            continue;
        const int* elementNodes = m_pElements->GetElementNodes(e);
        const int n = m_pElements->GetNumElementNodes(e);
        bool nodesValid = elementNodes != nullptr;
        // Checks as many nodes as ElementBlend will read. A node number outside the node set would
        // make it read past the coordinates.
        for (int k = 0; nodesValid && k < n && k < kMaxBlendNodes; ++k)
            nodesValid = InRange(elementNodes[k], numNodes);
        if (!nodesValid)
            continue;
        const ElementBlend blend(coordinates, elementNodes, n);
        if (outScalars) {
            double value = DBL_MAX;
            if (scalars->GetMapping() == KWFEM_RESMAPPING_NODES)
                value = BlendScalar(blend, elementNodes, scalarValues, at[i]);
            else if (scalars->GetMapping() == KWFEM_RESMAPPING_ELEMENT)
                value = scalars->GetValue(e);
            // Going through SetValue keeps the output's range in step with its values.
            outScalars->SetValue(i, value);
        }
        if (outVectors) {
            // Vectors follow the scalars' rule: reading element or
            // element-node vectors by node number would mix unrelated values.
            KWVector value = kUndefinedVector;
            if (vectors->GetMapping() == KWFEM_RESMAPPING_NODES)
                value = BlendVector(blend, elementNodes, vectorValues, at[i]);
            else if (vectors->GetMapping() == KWFEM_RESMAPPING_ELEMENT)
                value = vectors->GetValue(e);
            outVectors->SetValue(i, value);
        }
    }
    // True says that the probe ran, not that a point lay in an element.
    return true;
}
