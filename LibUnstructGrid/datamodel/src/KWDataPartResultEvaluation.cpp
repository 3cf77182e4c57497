// Values of part results per node, element, element node and face under any
// mapping, and node averaging. Every position is checked against the array
// it indexes: results and connectivity come from outside readers.

#include "KWDataPartResults.h"

#include "KWElementType.h"
#include "KWODataFEMGeometry.h"

#include <cfloat>
#include <vector>

namespace {

inline bool InRange(int i, int count)
{
    return static_cast<unsigned>(i) < static_cast<unsigned>(count);
}

// What the averaging templates need to know about a value type: its test for undefined values, its
// zero and its undefined marker.
template <class T>
struct ValueTraits;

template <>
struct ValueTraits<double> {
    // False for NaN as well as DBL_MAX.
    static bool IsDefined(double v) { return v < 1e308; }
    static double Zero() { return 0.0; }
    static double Undefined() { return DBL_MAX; }
};

template <>
struct ValueTraits<KWVector> {
    static bool IsDefined(const KWVector& v) { return !KWVectorArray::IsUndefined(v); }
    static KWVector Zero() { return KW_VECTOR_ZERO; }
    static KWVector Undefined() { return KW_VECTOR_UNDEFINED; }
};

// Element e's node list; false outside the store.
bool ElementSpan(const KWDataFEMElements* elements, int e, int* start, const int** nodes, int* n)
{
    if (!elements || !InRange(e, elements->GetNumElements()))
        return false;
    *n = elements->GetNumElementNodes(e);
    *nodes = elements->GetElementNodes(e);
    // Without a node list the span counts as empty and the loops over it do nothing, while the
    // element itself still counts as found.
    if (!*nodes)
        *n = 0;
    *start = elements->GetElementStarts()[e];
    return true;
}

// Local node numbers of face f of element e: the type's face record, or the
// polyhedron's own face.
bool FaceLocals(const KWDataFEMElements* elements, int e, int type, int f, const KWubyte** locals, int* n)
{
    // A polyhedron's faces differ from element to element, so they come from the store; the other
    // types share one row per type in the table.
    if (type == KWFEM_POLYHEDRON) {
        KWubyte count = 0;
        *locals = elements->GetPolyhedronFaceNodes(e, f, &count);
        *n = count;
        return *locals != nullptr;
    }
    if (type < 0 || type >= KWFEM_NUM_ELEMENT_TYPES)
        return false;
    const KWElementTypeInfo& row = KWElementTypeTable[type];
    if (!row.faces || f < 0 || f >= row.numFaces)
        return false;
    *locals = row.faces[f].nodes;
    *n = row.faces[f].numNodes;
    // The numbers are positions in the element's node list and may exceed it, so callers compare
    // them with the node count before use.
    return true;
}

// Calls visit(position, node) for each position of a value array of count
// values that holds a value of element e under the mapping: its element-node
// values, its nodes' values, or its face values (node -1). False for a
// mapping without such values.
template <class Visit>
bool ForEachElementValue(const KWDataFEMElements* elements, int e, int mapping, int count, Visit visit)
{
    int start = 0;
    const int* nodes = nullptr;
    int n = 0;
    switch (mapping) {
    case KWFEM_RESMAPPING_ELEMENT_NODES:
        if (ElementSpan(elements, e, &start, &nodes, &n)) {
            // Stops at the end of the values, with the sum widened so that it cannot overflow.
            // With start 8, 4 nodes and 10 values, positions 8 and 9 are visited.
            for (int k = 0; k < n && static_cast<long long>(start) + k < count; ++k)
                visit(start + k, nodes[k]);
        }
        // True even if nothing was visited: the mapping is known, and the caller sees from its own
        // tallies that no value was defined.
        return true;
    case KWFEM_RESMAPPING_NODES:
        if (ElementSpan(elements, e, &start, &nodes, &n)) {
            for (int k = 0; k < n; ++k) {
                // Here position and node are the same number, and a node without a value is passed
                // over.
                if (InRange(nodes[k], count))
                    visit(nodes[k], nodes[k]);
            }
        }
        return true;
    case KWFEM_RESMAPPING_ELEMENT_FACES: {
        const int first = elements ? elements->GetFaceValueStart(e) : -1;
        if (first < 0)
            return true;
        const int faces = elements->GetNumFaces(e);
        for (int f = 0; f < faces && static_cast<long long>(first) + f < count; ++f)
            visit(first + f, -1);
        return true;
    }
    default:
        // Element mapping ends up here too; both callers answer it before they call.
        return false;
    }
}

// Position of face f's value of element e in face-mapped values; -1 when the
// element has no such face.
int FaceValuePosition(const KWDataFEMElements* elements, int e, int f)
{
    if (!elements || f >= elements->GetNumFaces(e))
        return -1;
    const int first = elements->GetFaceValueStart(e);
    // A start of 12 puts face 3 at position 15. The -1 for a missing face fails the range check in
    // GetValue, which then answers undefined.
    return first < 0 ? -1 : first + f;
}

// Sums and counts of the defined values at each node, walking values and
// connectivity element after element with one running position.
template <class T>
void SumAtNodes(const T* values, int count, int mapping, const KWDataFEMElements* elements, int numNodes, T* sums,
                int* counts)
{
    typedef ValueTraits<T> Traits;
    const int* connectivity = elements->GetConnectivity().GetDataPtr();
    const int connectivityCount = elements->GetConnectivity().GetNum();
    // Drops node numbers outside the part, which would write past sums and counts.
    auto add = [&](int node, const T& v) {
        if (InRange(node, numNodes)) {
            sums[node] += v;
            ++counts[node];
        }
    };
    const int numElements = elements->GetNumElements();
    // The running position means something else per mapping: for element nodes it indexes values
    // and connectivity alike, for faces the values, and for elements the connectivity. With a
    // 4-node element first, the second element starts at position 4 in the connectivity.
    long long r = 0;
    for (int e = 0; e < numElements; ++e) {
        const int n = elements->GetNumElementNodes(e);
        switch (mapping) {
        case KWFEM_RESMAPPING_ELEMENT_NODES:
            for (int k = 0; k < n; ++k, ++r) {
                // The values have run out, so later elements have none either.
                if (r >= count)
                    return;
                if (r < connectivityCount && Traits::IsDefined(values[r]))
                    add(connectivity[r], values[r]);
            }
            break;
        case KWFEM_RESMAPPING_ELEMENT_FACES: {
            const int type = elements->GetElementType(e);
            const int faces = elements->GetNumFaces(e);
            const int* elementNodes = elements->GetElementNodes(e);
            // The position advances in the loop header, so a face that is skipped still uses up
            // its value and the next faces stay aligned.
            for (int f = 0; f < faces; ++f, ++r) {
                if (r >= count)
                    return;
                const KWubyte* locals = nullptr;
                int size = 0;
                if (!elementNodes || !Traits::IsDefined(values[r]) || !FaceLocals(elements, e, type, f, &locals, &size))
                    continue;
                // The face's value counts once per node of the face, so a node shared by three
                // faces of an element gets three contributions.
                for (int k = 0; k < size; ++k) {
                    if (locals[k] < n)
                        add(elementNodes[locals[k]], values[r]);
                }
            }
            break;
        }
        case KWFEM_RESMAPPING_ELEMENT:
            if (n > 0 && e < count && Traits::IsDefined(values[e])) {
                for (int k = 0; k < n && r + k < connectivityCount; ++k)
                    add(connectivity[r + k], values[e]);
            }
            // Advances past the element's nodes even when its value is undefined; otherwise later
            // elements would read the wrong nodes.
            r += n;
            break;
        default:
            return;
        }
    }
}

// numNodes means, undefined where no value reached a node.
template <class T, class Array>
void AverageAtNodes(const Array* values, int mapping, const KWDataFEMElements* elements, int numNodes, Array* out)
{
    typedef ValueTraits<T> Traits;
    // The output array first holds the sums and then the means. Values 2 and 4 at a node, with an
    // undefined third one skipped, give sum 6, count 2 and mean 3. numNodes must be positive,
    // which both callers check.
    out->Alloc(numNodes, -1, true);
    T* sums = out->GetDataPtr();
    for (int i = 0; i < numNodes; ++i)
        sums[i] = Traits::Zero();
    std::vector<int> counts(static_cast<size_t>(numNodes), 0);
    SumAtNodes(values->GetDataPtr(), values->GetNum(), mapping, elements, numNodes, sums, counts.data());
    for (int i = 0; i < numNodes; ++i)
        sums[i] = counts[static_cast<size_t>(i)] > 0 ? sums[i] / static_cast<double>(counts[static_cast<size_t>(i)])
                                                     : Traits::Undefined();
}

} // namespace

// ---------------------------------------------------------------------------
// Scalar results

double KWDataPartScalarResult::GetNodeValue(int i, KWbool* isAveraged) const
{
    // Results not mapped to nodes answer from the averages, which are undefined until
    // ComputeNodeAveragedValues or SetNodeAveragedValues has supplied them.
    const bool averaged = m_mapping != KWFEM_RESMAPPING_NODES;
    if (isAveraged)
        *isAveraged = averaged;
    return averaged ? GetNodeAveragedValue(i) : GetValue(i);
}

double KWDataPartScalarResult::GetElementNodeValue(int element, KWubyte localNode, const KWDataFEMElements* elements,
                                                   KWbool* isAveraged) const
{
    const bool elementNodes = m_mapping == KWFEM_RESMAPPING_ELEMENT_NODES;
    const bool averaged = !elementNodes && m_mapping != KWFEM_RESMAPPING_NODES;
    if (isAveraged)
        *isAveraged = averaged;
    int start = 0;
    const int* nodes = nullptr;
    int n = 0;
    // Checked before the node list is read, so an unknown element or a local node past its end
    // gives undefined.
    if (!ElementSpan(elements, element, &start, &nodes, &n) || localNode >= n)
        return DBL_MAX;
    if (elementNodes)
        return GetValue(start + localNode);
    // A node number that is out of range gives undefined here, as both getters check it.
    return averaged ? GetNodeAveragedValue(nodes[localNode]) : GetValue(nodes[localNode]);
}

// Reduces the element's values to one by op. nodeOut is written just for a minimum or maximum that
// exists; it stays as it was for averages and element-mapped results, and gets -1 when the values
// belong to faces.
double KWDataPartScalarResult::GetElementValue(int element, const KWDataFEMElements* elements, KWbool* isAveraged,
                                               int op, int* nodeOut) const
{
    if (isAveraged)
        *isAveraged = m_mapping != KWFEM_RESMAPPING_ELEMENT;
    const int count = m_values->GetNum();
    if (count == 0)
        return DBL_MAX;
    if (m_mapping == KWFEM_RESMAPPING_ELEMENT)
        return GetValue(element);

    const double* values = m_values->GetDataPtr();
    double sum = 0.0;
    int defined = 0;
    double minimum = 1e308;
    double maximum = -1e308;
    int minimumNode = -1;
    int maximumNode = -1;
    const bool handled = ForEachElementValue(elements, element, m_mapping, count, [&](int p, int node) {
        const double v = values[p];
        if (!(v < 1e308))
            return;
        sum += v;
        ++defined;
        // Strict comparisons keep the first node among equal values. Values 3, undefined, 7, 3
        // give average 13 / 3, minimum 3 at the first node and maximum 7 at the third.
        if (v < minimum) {
            minimum = v;
            minimumNode = node;
        }
        if (v > maximum) {
            maximum = v;
            maximumNode = node;
        }
    });
    if (!handled)
        return DBL_MAX;
    switch (op) {
    case KW_RESULT_ELEMENT_VALUE_AVERAGE:
        return defined > 0 ? sum / defined : DBL_MAX;
    case KW_RESULT_ELEMENT_VALUE_MINIMUM:
        if (minimum == 1e308)
            return DBL_MAX;
        if (nodeOut)
            *nodeOut = minimumNode;
        return minimum;
    case KW_RESULT_ELEMENT_VALUE_MAXIMUM:
        if (maximum == -1e308)
            return DBL_MAX;
        if (nodeOut)
            *nodeOut = maximumNode;
        return maximum;
    default:
        return DBL_MAX;
    }
}

double KWDataPartScalarResult::GetFaceValue(int element, KWubyte face, const KWDataFEMElements* elements,
                                            KWbool* isAveraged) const
{
    const int count = m_values->GetNum();
    if (count == 0)
        return DBL_MAX;
    // Element and face values are read directly; values at nodes are averaged over the face's
    // nodes, which is what isAveraged reports.
    switch (m_mapping) {
    case KWFEM_RESMAPPING_ELEMENT:
        if (isAveraged)
            *isAveraged = false;
        return GetValue(element);
    case KWFEM_RESMAPPING_ELEMENT_FACES:
        if (isAveraged)
            *isAveraged = false;
        return GetValue(FaceValuePosition(elements, element, face));
    case KWFEM_RESMAPPING_NODES:
    case KWFEM_RESMAPPING_ELEMENT_NODES: {
        if (isAveraged)
            *isAveraged = true;
        int start = 0;
        const int* nodes = nullptr;
        int n = 0;
        const KWubyte* locals = nullptr;
        int size = 0;
        // Face 255 (no face) has no record.
        if (!ElementSpan(elements, element, &start, &nodes, &n) ||
            !FaceLocals(elements, element, elements->GetElementType(element), face, &locals, &size))
            return DBL_MAX;
        const double* values = m_values->GetDataPtr();
        const bool byNode = m_mapping == KWFEM_RESMAPPING_NODES;
        double sum = 0.0;
        int defined = 0;
        for (int k = 0; k < size; ++k) {
            if (locals[k] >= n)
                continue;
            // Element-node values lie at the element's start plus the local number: start 8 and
            // locals 0, 3, 2 read positions 8, 11 and 10. Node values lie at the node number
            // itself, which may be negative in bad connectivity and is tested next.
            const long long p = byNode ? nodes[locals[k]] : static_cast<long long>(start) + locals[k];
            if (p < 0 || p >= count || !(values[p] < 1e308))
                continue;
            sum += values[p];
            ++defined;
        }
        return defined > 0 ? sum / defined : DBL_MAX;
    }
    default:
        return DBL_MAX;
    }
}

void KWDataPartScalarResult::ComputeNodeAveragedValues(const KWDataFEMElements* elements, int numNodes)
{
    // Cleared first, so that an early return leaves no averages from earlier values. Node-mapped
    // results need none because GetNodeValue reads them directly.
    ClearNodeAveragedValues();
    if (numNodes <= 0 || m_values->GetNum() == 0 || m_mapping == KWFEM_RESMAPPING_NODES || !elements)
        return;
    m_nodeAveraged = new KWRealArray();
    AverageAtNodes<double>(m_values, m_mapping, elements, numNodes, m_nodeAveraged);
    RecomputeNodeAveragedRange();
}

// ---------------------------------------------------------------------------
// Vector results

KWVector KWDataPartVectorResult::GetElementValue(int element, const KWDataFEMElements* elements, KWbool* isAveraged,
                                                 int op, int* nodeOut) const
{
    if (isAveraged)
        *isAveraged = m_mapping != KWFEM_RESMAPPING_ELEMENT;
    // m_values can be null for vectors, so it is not touched until the count is known to be above
    // zero.
    const int count = GetNumValues();
    if (count == 0)
        return KW_VECTOR_UNDEFINED;
    if (m_mapping == KWFEM_RESMAPPING_ELEMENT)
        return GetValue(element);

    const KWVector* values = m_values->GetDataPtr();
    KWVector sum = KW_VECTOR_ZERO;
    int defined = 0;
    double minimum = 1e308;
    double maximum = -1e308;
    KWVector shortest = KW_VECTOR_UNDEFINED;
    KWVector longest = KW_VECTOR_UNDEFINED;
    int shortestNode = -1;
    int longestNode = -1;
    const bool handled = ForEachElementValue(elements, element, m_mapping, count, [&](int p, int node) {
        const KWVector& v = values[p];
        if (KWVectorArray::IsUndefined(v))
            return;
        sum += v;
        ++defined;
        // Squared lengths order vectors as lengths do and save the root: (3, 4, 0) gives 25 and
        // loses to (0, 0, 6) with 36. The vector itself is kept because minimum and maximum return
        // it, not its length.
        const double squared = v.GetSquaredLength();
        if (squared < minimum) {
            minimum = squared;
            shortest = v;
            shortestNode = node;
        }
        if (squared > maximum) {
            maximum = squared;
            longest = v;
            longestNode = node;
        }
    });
    if (!handled)
        return KW_VECTOR_UNDEFINED;
    switch (op) {
    case KW_RESULT_ELEMENT_VALUE_AVERAGE:
        // Component-wise, so opposite vectors cancel: (1, 0, 0) and (-1, 0, 0) average to zero.
        return defined > 0 ? sum / static_cast<double>(defined) : KW_VECTOR_UNDEFINED;
    case KW_RESULT_ELEMENT_VALUE_MINIMUM:
        if (minimum == 1e308)
            return KW_VECTOR_UNDEFINED;
        if (nodeOut)
            *nodeOut = shortestNode;
        return shortest;
    case KW_RESULT_ELEMENT_VALUE_MAXIMUM:
        if (maximum == -1e308)
            return KW_VECTOR_UNDEFINED;
        if (nodeOut)
            *nodeOut = longestNode;
        return longest;
    default:
        return KW_VECTOR_UNDEFINED;
    }
}

KWbool KWDataPartVectorResult::ComputeNodeAveragedValues(const KWDataFEMElements* elements, int numNodes)
{
    // The method returns true on all paths, so the result does not tell whether averages exist
    // afterwards.
    if (!m_values)
        return true;
    ClearNodeAveragedValues();
    if (numNodes <= 0 || m_mapping == KWFEM_RESMAPPING_NODES || !elements)
        return true;
    m_nodeAveraged = new KWVectorArray();
    AverageAtNodes<KWVector>(m_values, m_mapping, elements, numNodes, m_nodeAveraged);
    RecomputeNodeAveragedRange();
    return true;
}
