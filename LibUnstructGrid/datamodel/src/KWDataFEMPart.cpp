/*
 * Ties together the data of one part: counted references to nodes, elements and surface, an owned
 * transformation, and a bounding-box tree built on request. The setters and the geometry's node
 * moves raise change counters, which UpdateAABBTree compares with the values noted at the last
 * build to decide whether the tree can be kept. SelectElements tests the elements against a
 * partitioner and appends the hits to a data set. The value getters turn a mapping into an array
 * index, and InterpolateIsoCrossing uses them to place a point and its results on an element edge.
 * DBL_MAX stands for an undefined value.
 */
#include "KWODataFEMGeometry.h"

#include "KWElement.h"
#include "KWFEMResultTypes.h"
#include "KWIFS.h"
#include "KWMatrix4.h"
#include "KWNode.h"
#include "KWNodes.h"
#include "KWNodesCurrentBox.h"
#include "KWOBBTree.h"
#include "KWODataSet.h"
#include "KWPartitioner.h"

#include "wvk/Assert.h"
#include "wvk/CodeLocation.h"
#include "wvk/LogManager.h"
#include "wvk/String.h"

#include <cfloat>
#include <memory>

namespace {

const char* const kAssertSource = "LibUnstructGrid/KWODataFEMGeometry";
const char* const kLogger = "qen.wvk.unstruct";

void ReportUnsupportedMapping()
{
    wvk::Assert::reportFailedAssert(kAssertSource, __LINE__, nullptr, "Mapping not supported");
}

// Written as a negated comparison so that NaN, for which any comparison is false, also counts as
// undefined. DBL_MAX lies above the 1e308 limit.
inline bool IsUndefinedValue(double v)
{
    return !(v < 1e308);
}

inline bool IsUndefinedVector(const KWVector& v)
{
    return IsUndefinedValue(v.x) || IsUndefinedValue(v.y) || IsUndefinedValue(v.z);
}

inline KWVector UndefinedVector()
{
    return KWVector(DBL_MAX, DBL_MAX, DBL_MAX);
}

// Logs at debug level with the given function text as the code location.
void LogDebug(const char* message, const char* function, const char* shortFunction, int line)
{
    static wvk::LoggerSite site;
    wvk::Logger* logger = site.logger(kLogger);
    // The level is tested first, so the message string and code location are built only when they
    // will be handed to the logger.
    if (logger->level() >= 4)
        logger->debug(wvk::String(message), wvk::CodeLocation(__FILE__, function, shortFunction, line));
}

// Index into values for node n of element e by the mapping; -1 when the
// element does not hold the node; -2 for a mapping without a lookup.
int ValueIndex(const KWDataFEMElements* elements, int mapping, int e, int n)
{
    // A node mapping ignores the element and an element mapping ignores the node. Only the
    // element-node mapping needs the element store, and without one it reports the node as not
    // found.
    switch (mapping) {
    case KWFEM_RESMAPPING_NODES:
        return n;
    case KWFEM_RESMAPPING_ELEMENT:
        return e;
    case KWFEM_RESMAPPING_ELEMENT_NODES:
        return elements ? elements->FindElementNode(e, n) : -1;
    default:
        return -2;
    }
}

// The coordinates of a node, undefined outside the set.
KWVector NodePosition(const KWNodes& nodes, int n)
{
    return nodes.IsValidIndex(n) ? nodes.GetCoordinate(n) : UndefinedVector();
}

} // namespace

// The noted tree counters start at -1 while the change counters start at 0, so they cannot match
// before a first build.
KWDataFEMPart::KWDataFEMPart()
    : m_iID(-1), m_pOwnerGeometry(nullptr), m_pTransformation(nullptr), m_pElements(nullptr), m_pNodes(nullptr),
      m_pSurface(nullptr), m_aiExtra{-1, -1, -1, -1, -1}, m_iNodesChangeCounter(0), m_iElementsChangeCounter(0),
      m_iSurfaceChangeCounter(0), m_pAABBTree(nullptr), m_iTreeNodesCounter(-1), m_iTreeElementsCounter(-1),
      m_pTreeNodes(nullptr)
{
}

KWDataFEMPart::~KWDataFEMPart()
{
    KWRefCountClass::SafeRelease(m_pElements);
    KWRefCountClass::SafeRelease(m_pNodes);
    KWRefCountClass::SafeRelease(m_pSurface);
    // The tree goes before the part drops its reference on the node set the tree was built over.
    delete m_pAABBTree;
    KWRefCountClass::SafeRelease(m_pTreeNodes);
    delete m_pTransformation;
}

KWFEMPartID KWDataFEMPart::GetPartID() const
{
    return KWFEMPartID(GetGeometryID(), m_iID);
}

int KWDataFEMPart::GetGeometryID() const
{
    return m_pOwnerGeometry ? m_pOwnerGeometry->GetID() : -1;
}

// Finds the slot by id, not by pointer, so the first slot that holds this id is returned; -1
// without an owner.
int KWDataFEMPart::GetIndexInGeometry() const
{
    if (!m_pOwnerGeometry)
        return -1;
    const int count = m_pOwnerGeometry->GetNumParts();
    for (int i = 0; i < count; ++i) {
        const KWDataFEMPart* part = m_pOwnerGeometry->GetPart(i);
        if (part && part->GetID() == m_iID)
            return i;
    }
    return -1;
}

namespace {

template <class T>
void ReplaceMember(T** member, T* value)
{
    // Storing the pointer already held must not touch its count: the release below could destroy
    // the object before it is referenced again.
    if (*member == value)
        return;
    KWRefCountClass::SafeRelease(*member);
    *member = value;
    KWRefCountClass::SafeAddRef(value);
}

} // namespace

void KWDataFEMPart::SetElements(KWDataFEMElements* elements)
{
    // The tree reads the store it was built over without holding it.
    if (elements != m_pElements)
        DeleteAABBTree();
    ReplaceMember(&m_pElements, elements);
    // Raised even when the same store is set again, so a caller can announce edits made in place
    // and have the tree rebuilt.
    ++m_iElementsChangeCounter;
}

// The tree may stay for now, because m_pTreeNodes keeps its node set alive. The raised counter
// makes the next UpdateAABBTree replace it.
void KWDataFEMPart::SetNodes(KWNodes* nodes)
{
    ReplaceMember(&m_pNodes, nodes);
    ++m_iNodesChangeCounter;
}

void KWDataFEMPart::SetSurface(KWIFS* surface)
{
    ReplaceMember(&m_pSurface, surface);
    ++m_iSurfaceChangeCounter;
}

int KWDataFEMPart::GetNumElements() const
{
    return m_pElements ? m_pElements->GetNumElements() : 0;
}

int KWDataFEMPart::GetNumNodes() const
{
    return m_pNodes ? m_pNodes->GetNumNodes() : 0;
}

// Copies the matrix, reusing the existing object after the first call. No change counter moves, so
// a new transformation alone does not cause the tree to be rebuilt.
void KWDataFEMPart::SetTransformation(const KWMatrix4& transformation)
{
    if (!m_pTransformation)
        m_pTransformation = new KWMatrix4(transformation);
    else
        *m_pTransformation = transformation;
}

// A missing node set is logged, while a null output or an invalid index just returns false.
KWbool KWDataFEMPart::GetNode(KWint index, KWNode* node) const
{
    if (!m_pNodes) {
        LogDebug("No nodes available", "KWbool KWDataFEMPart::GetNode(KWint, KWNode*) const", "GetNode", __LINE__);
        return false;
    }
    if (!node || !m_pNodes->IsValidIndex(index))
        return false;
    m_pNodes->GetNode(index, node);
    return true;
}

// Fetches an element and, on request, either replaces its node indices by node ids or attaches
// full node records. If both are asked for, the ids win and no records are made. An element
// without an index list is returned as it is.
KWbool KWDataFEMPart::GetElement(KWint index, KWElement* element, KWbool useNodeIds, KWbool withNodeRecords) const
{
    if (!m_pElements || !m_pNodes) {
        LogDebug("No elements or nodes available",
                 "KWbool KWDataFEMPart::GetElement(KWint, KWElement*, KWbool, KWbool) const", "GetElement", __LINE__);
        return false;
    }
    if (!element || !m_pElements->GetElement(index, element))
        return false;
    if (!element->m_nodeIndices)
        return true;
    KWIntArray& list = *element->m_nodeIndices;
    const int n = list.GetNum();
    if (useNodeIds) {
        const KWIntArray* ids = m_pNodes->GetIds();
        // The list is rewritten in place, with -1 for a node that has no id. With ids 10, 20, 30
        // the list 2, 0, 7 becomes 30, 10, -1.
        for (int k = 0; k < n; ++k) {
            const int node = list[k];
            list[k] = (ids && node >= 0 && node < ids->GetNum() && m_pNodes->IsValidIndex(node)) ? (*ids)[node] : -1;
        }
    } else if (withNodeRecords && n > 0) {
        // The array is not freed here; it is handed to the element through TakeNodes.
        KWNode* records = new KWNode[static_cast<size_t>(n)];
        for (int k = 0; k < n; ++k)
            m_pNodes->GetNode(list[k], &records[k]);
        element->TakeNodes(records);
    }
    return true;
}

// The node set is passed in because it may differ from the part's own. The tree is kept only if
// that set and both counters match the last build: one built at node counter 3 is replaced once a
// translation has raised it to 4.
KWbool KWDataFEMPart::UpdateAABBTree(KWNodes* nodes)
{
    if (m_pAABBTree && m_pTreeNodes == nodes && m_iTreeNodesCounter == m_iNodesChangeCounter &&
        m_iTreeElementsCounter == m_iElementsChangeCounter)
        return true;
    delete m_pAABBTree;
    m_pAABBTree = new KWAABBFEMElementsTree(m_pElements, nodes);
    // The leaf option has to be set before the tree is built.
    m_pAABBTree->SetUseLeafGroups(true);
    m_pAABBTree->BuildTree();
    m_iTreeNodesCounter = m_iNodesChangeCounter;
    m_iTreeElementsCounter = m_iElementsChangeCounter;
    // Holding the set keeps its address from being reused by a new set, which the pointer
    // comparison above would mistake for the old one.
    if (m_pTreeNodes != nodes) {
        KWRefCountClass::SafeAddRef(nodes);
        KWRefCountClass::SafeRelease(m_pTreeNodes);
        m_pTreeNodes = nodes;
    }
    return true;
}

// The reference on the tree's node set is kept until the next build with another set or until
// destruction. That does no harm to the reuse test, which first asks for a tree.
void KWDataFEMPart::DeleteAABBTree()
{
    delete m_pAABBTree;
    m_pAABBTree = nullptr;
    m_iTreeNodesCounter = -1;
    m_iTreeElementsCounter = -1;
}

KWbool KWDataFEMPart::SelectElements(const KWPartitioner* partitioner, KWDataSet* dataSet) const
{
    return SelectElements(partitioner, dataSet, nullptr, 0, 0, nullptr);
}

// Appends each accepted element to the data set. False means only that the partitioner or data set
// is missing; a part without elements or nodes succeeds with nothing added. A null node set stands
// for the part's own.
KWbool KWDataFEMPart::SelectElements(const KWPartitioner* partitioner, KWDataSet* dataSet, const KWubyte* visibility,
                                     KWubyte mask, KWubyte expected, const KWNodes* nodes) const
{
    if (!partitioner || !dataSet)
        return false;
    if (!nodes)
        nodes = m_pNodes;
    if (!m_pElements || !nodes)
        return true;
    const KWVectorArray& coordinates = *nodes->GetCoordinates();
    const KWFEMPartID partId = GetPartID();

    // Face asks for one accepted face, Point tests all nodes of an element as a set, and Element
    // leaves the decision to the planes. Partitioners that are not plane sets stay with Face.
    enum class Mode { Face, Point, Element };
    Mode mode = Mode::Face;
    // The caller's planes stay as they are: the selection tests with a copy
    // that also accepts geometry touching or crossing a plane.
    std::unique_ptr<KWPartitioner> touching;
    const KWPartitioner* tester = partitioner;
    if (const KWPartitionerPlanes* planes = dynamic_cast<const KWPartitionerPlanes*>(partitioner)) {
        KWBoundingBox box;
        const KWPartitionerPlanes* active = planes;
        if (KWGetCurrentNodesBox(nodes, &box)) {
            touching.reset(planes->Clone());
            KWPartitionerPlanes* copy = static_cast<KWPartitionerPlanes*>(touching.get());
            for (int i = 0; i < copy->GetNumPlanes(); ++i) {
                KWPartitionerPlane& plane = copy->GetPlane(i);
                plane.SetAcceptMask(static_cast<KWubyte>(plane.GetAcceptMask() | KW_PARTITION_CROSSING));
            }
            // If the box around all nodes is rejected, no element can be accepted, and the loop
            // over them is spared.
            if (!copy->IsBoxAccepted(box))
                return true;
            active = copy;
            tester = copy;
        }
        // After the copy each plane accepts crossing, so a set with at least one plane ends in
        // Element mode. Point mode remains for a set without planes, or for the caller's own
        // planes when there was no node box and none of them accepts crossing.
        mode = Mode::Point;
        for (int i = 0; i < active->GetNumPlanes(); ++i) {
            if (active->GetPlane(i).GetAcceptMask() & KW_PARTITION_CROSSING) {
                mode = Mode::Element;
                break;
            }
        }
    }

    const int numElements = m_pElements->GetNumElements();
    const int numCoordinates = coordinates.GetNum();
    KWVectorArray points;
    int faceNodes[256];
    for (int e = 0; e < numElements; ++e) {
        if (visibility && (visibility[e] & mask) != expected)
            continue;
        const int* list = m_pElements->GetElementNodes(e);
        const int n = list ? m_pElements->GetNumElementNodes(e) : 0;
        const int numFaces = m_pElements->GetNumFaces(e);
        bool accepted = false;
        // With fewer than two faces the node list itself is tested as one polygon, whatever the
        // mode.
        if (numFaces < 2) {
            accepted = tester->IsPolygonAccepted(coordinates, list, n);
        } else if (mode == Mode::Point) {
            // One node index outside the coordinates rejects the whole element. The point array is
            // emptied and reused from element to element.
            bool inRange = n > 0;
            if (points.GetNum() > 0)
                points.Remove(0, points.GetNum());
            for (int k = 0; k < n && inRange; ++k) {
                inRange = list[k] >= 0 && list[k] < numCoordinates;
                if (inRange)
                    points.Add(coordinates[list[k]]);
            }
            accepted = inRange && tester->IsPointSetAccepted(points);
        } else if (mode == Mode::Element) {
            // The cast holds because Element mode is set only after the partitioner has proved to
            // be a plane set, and the copy is one too.
            accepted = static_cast<const KWPartitionerPlanes*>(tester)->IsElementAccepted(*m_pElements, e, coordinates);
        } else {
            // Stops at the first accepted face. A face whose nodes cannot be fetched into the
            // buffer is passed over.
            for (int j = 0; j < numFaces && !accepted; ++j) {
                int count = 0;
                if (m_pElements->GetFaceNodes(e, j, faceNodes, 256, &count, false))
                    accepted = tester->IsPolygonAccepted(coordinates, faceNodes, count);
            }
        }
        if (accepted)
            dataSet->AppendItem(KWDataSetItem(partId, e));
    }
    return true;
}

double KWDataFEMPart::GetScalarValue(int mapping, const KWRealArray& values, int e, int n) const
{
    const int index = ValueIndex(m_pElements, mapping, e, n);
    // Only an unknown mapping is reported as an assert. A node the element does not hold, or an
    // index beyond the values, quietly gives DBL_MAX.
    if (index == -2) {
        ReportUnsupportedMapping();
        return DBL_MAX;
    }
    return (index >= 0 && index < values.GetNum()) ? values[index] : DBL_MAX;
}

KWVector KWDataFEMPart::GetVectorValue(int mapping, const KWVectorArray& values, int e, int n) const
{
    const int index = ValueIndex(m_pElements, mapping, e, n);
    if (index == -2) {
        ReportUnsupportedMapping();
        return UndefinedVector();
    }
    return (index >= 0 && index < values.GetNum()) ? values[index] : UndefinedVector();
}

// Finds where isoValue lies on the edge between nodes a and b of element e, and interpolates a
// scalar and a vector result at the same place. Each result is computed only if both its input
// array and its output are given. The factor t is not clamped, so isoValue has to lie between the
// two node values to give a point on the edge.
KWVector KWDataFEMPart::InterpolateIsoCrossing(int scalarMapping, const KWRealArray& scalars, const KWNodes& nodes,
                                               int e, int a, int b, int resultMapping, const KWRealArray* results,
                                               double* result, int vectorMapping, const KWVectorArray* vectors,
                                               double* vectorOut, double isoValue) const
{
    const double sa = GetScalarValue(scalarMapping, scalars, e, a);
    const double sb = GetScalarValue(scalarMapping, scalars, e, b);
    // Ordered by value so that both elements at an edge find the same point;
    // on equal values b is the lower end.
    const int low = sa < sb ? a : b;
    const int high = sa < sb ? b : a;
    const double sLow = sa < sb ? sa : sb;
    const double sHigh = sa < sb ? sb : sa;
    const double range = sHigh - sLow;
    // With values 10 at a and 2 at b, isoValue 4 gives t = (4 - 2) / 8 = 0.25, a quarter of the
    // way from b to a; swapping a and b gives the same point. Equal values would divide by zero,
    // so t is 1 and the point is node a.
    const double t = range > 0.0 ? (isoValue - sLow) / range : 1.0;

    const KWVector pLow = NodePosition(nodes, low);
    const KWVector pHigh = NodePosition(nodes, high);
    const KWVector point =
        (IsUndefinedVector(pLow) || IsUndefinedVector(pHigh)) ? UndefinedVector() : pLow + (pHigh - pLow) * t;

    if (results && result) {
        // An element has a single value, shared by both ends, so there is nothing to interpolate.
        if (resultMapping == KWFEM_RESMAPPING_ELEMENT) {
            *result = GetScalarValue(resultMapping, *results, e, low);
        } else {
            // Both ends are checked before mixing, because the mix can hide an undefined end: 1
            // and DBL_MAX at t = 0.25 give about 4.5e307, which IsUndefinedValue would let
            // through.
            const double rLow = GetScalarValue(resultMapping, *results, e, low);
            const double rHigh = GetScalarValue(resultMapping, *results, e, high);
            *result = (IsUndefinedValue(rLow) || IsUndefinedValue(rHigh)) ? DBL_MAX : rLow + t * (rHigh - rLow);
        }
    }
    if (vectors && vectorOut) {
        KWVector v;
        if (vectorMapping == KWFEM_RESMAPPING_ELEMENT) {
            v = GetVectorValue(vectorMapping, *vectors, e, low);
        } else {
            const KWVector vLow = GetVectorValue(vectorMapping, *vectors, e, low);
            const KWVector vHigh = GetVectorValue(vectorMapping, *vectors, e, high);
            v = (IsUndefinedVector(vLow) || IsUndefinedVector(vHigh)) ? UndefinedVector() : vLow + (vHigh - vLow) * t;
        }
        // The output needs room for three doubles.
        vectorOut[0] = v.x;
        vectorOut[1] = v.y;
        vectorOut[2] = v.z;
    }
    return point;
}
