// Iso-volumes of FEM parts: the hull clipped to a value slab, and the
// assembly of the two bounding iso-surfaces with that hull.

#include "KWBoundingBox.h"
#include "KWDataPartResults.h"
#include "KWFEMResultTypes.h"
#include "KWGeometricPrimitives.h"
#include "KWIntArray.h"
#include "KWNodes.h"
#include "KWODataFEMGeometry.h"
#include "KWOFeatureExtractionResult.h"
#include "KWOIsoSurfaceParameters.h"
#include "KWOIsoVolumeParameters.h"
#include "KWRealArray.h"
#include "KWSurfaceIntersector.h"
#include "KWVectorArray.h"
#include "KWWvkConvert.h"

#include "wvk/CodeLocation.h"
#include "wvk/LogManager.h"
#include "wvk/String.h"
#include "wvk/Timer.h"

#include <cfloat>
#include <memory>
#include <vector>

namespace {

const char* const kSource = "LibUnstructGrid/KWODataFEMGeometry";
const char* const kLogger = "qen.wvk.unstruct";

// Has to be a macro: the function name and line are those of the place where it is expanded.
#define KW_ISOVOL_LOCATION ::wvk::CodeLocation(kSource, __PRETTY_FUNCTION__, __func__, __LINE__)
// The message (and the lap it may take) is evaluated only when the logger
// admits debug lines.
#define KW_ISOVOL_DEBUG(message)                                                                                       \
    do {                                                                                                               \
        static ::wvk::LoggerSite kwSite_;                                                                              \
        ::wvk::Logger* kwLogger_ = kwSite_.logger(kLogger);                                                            \
        if (kwLogger_->level() > 3)                                                                                    \
            kwLogger_->debug((message), KW_ISOVOL_LOCATION);                                                           \
    } while (0)

typedef wvk::Array<unsigned int> IndexArray;
typedef wvk::Array<wvk::Vec3f> VertexArray;

// Without a visibility array every element passes. Otherwise the masked bits have to match the
// criterion exactly: with mask 3 and criterion 1 a byte of 5 passes and a byte of 3 does not.
inline bool Passes(const KWubyte* visibility, int e, KWubyte mask, KWubyte criterion)
{
    return !visibility || (visibility[e] & mask) == criterion;
}

// The negated comparison makes NaN undefined as well as DBL_MAX, which is used here as the marker
// for missing values.
inline bool IsUndefined(double v)
{
    return !(v < 1e308);
}

inline KWVector UndefinedVector()
{
    return KWVector(DBL_MAX, DBL_MAX, DBL_MAX);
}

// An empty source leaves the target as it was instead of clearing it, so callers start with empty
// arrays.
template <class Array, class T>
void CopyOut(Array* out, const std::vector<T>& values)
{
    if (!out || values.empty())
        return;
    const int n = static_cast<int>(values.size());
    out->Alloc(n, -1, true);
    for (int i = 0; i < n; ++i)
        (*out)[i] = values[static_cast<size_t>(i)];
}

// Room for n more elements of a framework array, growing geometrically; an
// array over outside data first gets a buffer of its own.
template <class T>
void MakeRoom(wvk::Array<T>* a, size_t n)
{
    if (a->isSharedData()) {
        // The values are saved before clear, because the array has to let go of the outside data
        // before it can own a buffer. With n = 0 the function serves just to make this change.
        const std::vector<T> copy(a->ptr(), a->ptr() + a->size());
        a->clear();
        if (!copy.empty())
            a->assign(copy);
    }
    const size_t needed = a->size() + n;
    if (needed > a->capacity()) {
        // Grows by half, or straight to the required size if that is more. From capacity 100 with
        // 90 elements, 20 more lead to 150, while 80 more lead to 170.
        size_t capacity = a->capacity() + a->capacity() / 2;
        if (capacity < needed)
            capacity = needed;
        a->reserve(capacity);
    }
}

// Walks the faces of one part and collects the hull triangles.
class HullBuilder {
public:
    // A triangle corner: a face node, or a crossing point with the carried
    // values interpolated there.
    struct Corner {
        // Node number, or -1 for a crossing point. Emit uses the sign to choose between looking
        // values up by node and taking those stored here.
        int node;
        KWVector point;
        double scalar;
        KWVector vector;
    };

    // Stores references and pointers only, so the part's data and value arrays have to outlive the
    // builder. Use it in the order SetWanted, Walk, CopyTo.
    HullBuilder(const KWDataFEMPart& part, const KWDataFEMElements& elements, const KWNodes& nodes, double lower,
                double upper, int isoMapping, const KWRealArray& isoValues, int scalarMapping,
                const KWRealArray* scalarValues, int vectorMapping, const KWVectorArray* vectorValues)
        : m_part(part), m_elements(elements), m_nodes(nodes), m_lower(lower), m_upper(upper), m_isoMapping(isoMapping),
          m_isoValues(isoValues), m_scalarMapping(scalarMapping), m_scalarValues(scalarValues),
          m_vectorMapping(vectorMapping), m_vectorValues(vectorValues), m_element(-1)
    {
    }

    void Walk(const KWubyte* visibility, KWubyte mask, KWubyte criterion)
    {
        const int numElements = m_elements.GetNumElements();
        const int numNodes = m_nodes.GetNumNodes();
        // The two kinds of mapping are cut differently. Element values accept or reject whole
        // faces, whereas other mappings clip the outer faces triangle by triangle.
        const bool elementMapped = m_isoMapping == KWFEM_RESMAPPING_ELEMENT;
        for (int e = 0; e < numElements; ++e) {
            if (!Passes(visibility, e, mask, criterion))
                continue;
            const int numFaces = m_elements.GetNumFaces(e);
            if (numFaces < 1)
                continue;
            m_element = e;
            double v = DBL_MAX;
            if (elementMapped) {
                v = ElementIsoValue(e);
                // Outside the range no face of the element is written.
                if (!(m_lower <= v && v <= m_upper))
                    continue;
            }
            for (int f = 0; f < numFaces && f < 255; ++f) {
                int neighbour = -1;
                m_elements.GetNeighbour(e, f, &neighbour, nullptr);
                // A neighbour that is filtered out counts as absent, so the face towards it
                // becomes part of the boundary.
                if (neighbour >= 0 && !Passes(visibility, neighbour, mask, criterion))
                    neighbour = -1;
                // Faces between two visible elements lie inside the body, where the iso-surfaces
                // close the volume.
                if (!elementMapped && neighbour >= 0)
                    continue;
                if (elementMapped && neighbour >= 0) {
                    // A face between two elements inside the range is interior. For the range 1 to
                    // 2, an element of 1.5 writes its face towards a neighbour of 3.0 but not
                    // towards one of 1.8.
                    const double w = ElementIsoValue(neighbour);
                    if (w >= m_lower && w <= m_upper)
                        continue;
                }
                int k = 0;
                // The count k is limited by the buffer size passed here. Faces with fewer than
                // three nodes have no area and are skipped.
                if (!m_elements.GetFaceNodes(e, f, m_faceNodes, 256, &k, true) || k < 3)
                    continue;
                // A face reaching outside the node set gives nothing.
                bool inSet = true;
                // Later steps index coordinates and values with these node numbers without testing
                // them again.
                for (int i = 0; i < k && inSet; ++i)
                    inSet = m_faceNodes[i] >= 0 && m_faceNodes[i] < numNodes;
                if (!inSet)
                    continue;
                if (elementMapped)
                    WriteFan(k);
                else
                    ClipFace(k);
            }
        }
    }

    void CopyTo(KWVectorArray* pointsOut, KWRealArray* scalarsOut, KWVectorArray* vectorsOut,
                KWIntArray* elementsOut) const
    {
        CopyOut(pointsOut, m_points);
        if (m_scalarValues)
            CopyOut(scalarsOut, m_scalars);
        if (m_vectorValues)
            CopyOut(vectorsOut, m_vectors);
        CopyOut(elementsOut, m_triangleElements);
    }

    // Carried values are collected only when their output is wanted.
    void SetWanted(bool scalars, bool vectors)
    {
        // Has to run before Walk, as both flags start as false. Requiring the source array too
        // lets the value lookups dereference it without a test of their own.
        m_wantScalars = scalars && m_scalarValues;
        m_wantVectors = vectors && m_vectorValues;
    }

private:
    // An element beyond the end of the array gets DBL_MAX, which is outside any range with a
    // smaller upper bound.
    double ElementIsoValue(int e) const { return e < m_isoValues.GetNum() ? m_isoValues[e] : DBL_MAX; }

    // The zero scalar and vector are placeholders. Emit does not read them, since a corner with a
    // valid node number has its values looked up.
    Corner FaceCorner(int local) const
    {
        const int node = m_faceNodes[local];
        return Corner{node, m_nodes.GetCoordinate(node), 0.0, KWVector()};
    }

    // Element mapping: the whole face as a fan.
    void WriteFan(int k)
    {
        // A face of k nodes gives k - 2 triangles that share corner 0; a quad gives (0,1,2) and
        // (0,2,3).
        const Corner first = FaceCorner(0);
        for (int i = 0; i + 2 < k; ++i)
            Emit(first, FaceCorner(i + 1), FaceCorner(i + 2));
    }

    void ClipFace(int k)
    {
        int inside = 0;
        for (int i = 0; i < k; ++i) {
            // Values are fetched once per face node and kept by local position, because
            // neighbouring triangles of the face share nodes.
            const double v = m_part.GetScalarValue(m_isoMapping, m_isoValues, m_element, m_faceNodes[i]);
            m_faceValues[i] = v;
            // An undefined value is never inside: its triangles are dropped below.
            if (!IsUndefined(v) && m_lower <= v && v <= m_upper)
                ++inside;
        }
        for (int t = 0; t + 2 < k; ++t) {
            int a = 0;
            int b = 0;
            int c = 0;
            if (!KWTriangulateFace(t, k, &a, &b, &c))
                continue;
            // With all nodes inside the slab the triangles are written unchanged. A single node
            // outside, or undefined, sends each triangle through the clipping.
            if (inside == k)
                Emit(FaceCorner(a), FaceCorner(b), FaceCorner(c));
            else
                ClipTriangle(t, a, b, c);
        }
    }

    // The point of edge (p, q) where the iso result reaches level, with the
    // carried values interpolated alike (from the lower-valued end).
    Corner Crossing(int p, int q, double level) const
    {
        // The arguments p and q are node numbers, not local face positions.
        Corner corner{-1, KWVector(), DBL_MAX, UndefinedVector()};
        const bool scalarsPerPoint = m_wantScalars && m_scalarMapping != KWFEM_RESMAPPING_ELEMENT;
        const bool vectorsPerPoint = m_wantVectors && m_vectorMapping != KWFEM_RESMAPPING_ELEMENT;
        double vector[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
        // Values stored per element are not interpolated, and null is passed for them; Emit writes
        // those once for the whole triangle.
        corner.point =
            m_part.InterpolateIsoCrossing(m_isoMapping, m_isoValues, m_nodes, m_element, p, q, m_scalarMapping,
                                          scalarsPerPoint ? m_scalarValues : nullptr, &corner.scalar, m_vectorMapping,
                                          vectorsPerPoint ? m_vectorValues : nullptr, vector, level);
        corner.vector = KWVector(vector[0], vector[1], vector[2]);
        return corner;
    }

    // Triangle t of the face with local corners a, b, c against the slab.
    void ClipTriangle(int t, int a, int b, int c)
    {
        const int locals[3] = {a, b, c};
        // The corners are sorted into three groups by local position. Each group keeps the order
        // a, b, c, which the cases below use to arrange their triangles.
        int in[3];
        int inPosition[3];
        int below[3];
        int above[3];
        int numIn = 0;
        int numBelow = 0;
        int numAbove = 0;
        for (int position = 0; position < 3; ++position) {
            const int local = locals[position];
            const double v = m_faceValues[local];
            // One undefined corner drops the whole triangle, as no crossing can be placed on its
            // edges.
            if (IsUndefined(v))
                return;
            // Both bounds belong to the slab, so a corner exactly at a level counts as inside.
            if (v < m_lower) {
                below[numBelow++] = local;
            } else if (v > m_upper) {
                above[numAbove++] = local;
            } else {
                inPosition[numIn] = position;
                in[numIn++] = local;
            }
        }
        const int* n = m_faceNodes;
        if (numIn == 3) {
            Emit(FaceCorner(a), FaceCorner(b), FaceCorner(c));
        } else if (numIn == 2) {
            // One corner x is cut off, leaving a quad that is written as two triangles. With the
            // slab 0 to 3 and corner values 1, 2 and 5, both edges towards the 5 are cut at level
            // 3.
            const int x = numBelow == 1 ? below[0] : above[0];
            const double level = numBelow == 1 ? m_lower : m_upper;
            const Corner i0 = FaceCorner(in[0]);
            const Corner i1 = FaceCorner(in[1]);
            const Corner p0 = Crossing(n[in[0]], n[x], level);
            const Corner p1 = Crossing(n[in[1]], n[x], level);
            // The outline runs i0, p0, p1, i1 in one direction and i0, i1, p1, p0 in the other.
            // The local number of x selects which of them is written.
            if (x == t + 1) {
                Emit(i0, p0, p1);
                Emit(i0, p1, i1);
            } else {
                Emit(i0, p1, p0);
                Emit(i0, i1, p1);
            }
        } else if (numIn == 1 && (numBelow == 2 || numAbove == 2)) {
            // Both outside corners are on the same side, so just a small triangle at the inside
            // corner remains, bounded by a single level.
            const int* outside = numBelow == 2 ? below : above;
            const double level = numBelow == 2 ? m_lower : m_upper;
            const Corner i0 = FaceCorner(in[0]);
            const Corner p0 = Crossing(n[in[0]], n[outside[0]], level);
            const Corner p1 = Crossing(n[in[0]], n[outside[1]], level);
            // If the inside corner is the middle one, it stands between the two crossings; as
            // first or last corner it follows them cyclically. Either way the triangle keeps the
            // orientation of a, b, c.
            if (inPosition[0] == 1)
                Emit(p0, i0, p1);
            else
                Emit(p0, p1, i0);
        } else if (numIn == 1) {
            // One corner in each zone leaves a pentagon, written as a fan around the inside
            // corner. For the slab 1 to 2 with values 1.5, 0 and 3, the edge from 0 to 3 is cut at
            // both levels, and each of the other two edges once.
            const int i0 = n[in[0]];
            const int x = n[below[0]];
            const int y = n[above[0]];
            const Corner pa = Crossing(i0, y, m_upper);
            const Corner pb = Crossing(i0, x, m_lower);
            const Corner pc = Crossing(x, y, m_upper);
            const Corner pd = Crossing(x, y, m_lower);
            const Corner i = FaceCorner(in[0]);
            Emit(i, pa, pc);
            Emit(i, pc, pd);
            Emit(i, pd, pb);
        } else if (numBelow == 1 || numAbove == 1) {
            // One node on one side, two on the other: the band between the levels.
            const int m = n[numBelow == 1 ? below[0] : above[0]];
            const int* others = numBelow == 1 ? above : below;
            const int p0 = n[others[0]];
            const int p1 = n[others[1]];
            // Both edges from m pass through the whole slab, so each is cut at both levels. For
            // the slab 1 to 2 with m at 0 and the others at 3 and 4, the four points bound a quad
            // that is split along q2 and q3.
            const Corner q1 = Crossing(m, p0, m_lower);
            const Corner q2 = Crossing(m, p0, m_upper);
            const Corner q3 = Crossing(m, p1, m_lower);
            const Corner q4 = Crossing(m, p1, m_upper);
            Emit(q1, q2, q3);
            Emit(q2, q4, q3);
        }
        // All three below or all three above: nothing.
    }

    double NodeScalar(int node) const
    {
        // Element-node values are stored per element corner and need the position found for this
        // element; otherwise the node number is the index. A negative or too large index gives
        // DBL_MAX instead of a read outside the array.
        const int index =
            m_scalarMapping == KWFEM_RESMAPPING_ELEMENT_NODES ? m_elements.FindElementNode(m_element, node) : node;
        return index >= 0 && index < m_scalarValues->GetNum() ? (*m_scalarValues)[index] : DBL_MAX;
    }

    KWVector NodeVector(int node) const
    {
        const int index =
            m_vectorMapping == KWFEM_RESMAPPING_ELEMENT_NODES ? m_elements.FindElementNode(m_element, node) : node;
        return index >= 0 && index < m_vectorValues->GetNum() ? (*m_vectorValues)[index] : UndefinedVector();
    }

    // Writes one triangle with three points of its own and one element number, so there are always
    // three times as many points as triangles. Merging equal points is left to ComputeIsoVolume.
    void Emit(const Corner& a, const Corner& b, const Corner& c)
    {
        const Corner* corners[3] = {&a, &b, &c};
        for (const Corner* corner : corners)
            m_points.push_back(corner->point);
        m_triangleElements.push_back(m_element);
        if (m_wantScalars) {
            // Element-mapped values are written once per triangle, other mappings once per corner.
            // The consumer has to read them with the same mapping.
            if (m_scalarMapping == KWFEM_RESMAPPING_ELEMENT) {
                m_scalars.push_back(m_element < m_scalarValues->GetNum() ? (*m_scalarValues)[m_element] : DBL_MAX);
            } else {
                // Original nodes take their value from the source array; crossing points bring the
                // one interpolated by Crossing.
                for (const Corner* corner : corners)
                    m_scalars.push_back(corner->node >= 0 ? NodeScalar(corner->node) : corner->scalar);
            }
        }
        if (m_wantVectors) {
            if (m_vectorMapping == KWFEM_RESMAPPING_ELEMENT) {
                m_vectors.push_back(m_element < m_vectorValues->GetNum() ? (*m_vectorValues)[m_element]
                                                                         : UndefinedVector());
            } else {
                for (const Corner* corner : corners)
                    m_vectors.push_back(corner->node >= 0 ? NodeVector(corner->node) : corner->vector);
            }
        }
    }

    const KWDataFEMPart& m_part;
    const KWDataFEMElements& m_elements;
    const KWNodes& m_nodes;
    const double m_lower;
    const double m_upper;
    const int m_isoMapping;
    const KWRealArray& m_isoValues;
    const int m_scalarMapping;
    const KWRealArray* m_scalarValues;
    const int m_vectorMapping;
    const KWVectorArray* m_vectorValues;
    bool m_wantScalars = false;
    bool m_wantVectors = false;
    // Element being walked. It is set before any face is processed, because value lookups and Emit
    // depend on it.
    int m_element;
    // The face being written; a face has at most 255 nodes.
    int m_faceNodes[256];
    // Runs parallel to m_faceNodes. ClipFace fills it; element-mapped faces do not use it.
    double m_faceValues[256];
    std::vector<KWVector> m_points;
    // One entry per triangle for element mapping, otherwise one per corner; empty if not wanted.
    std::vector<double> m_scalars;
    std::vector<KWVector> m_vectors;
    std::vector<int> m_triangleElements;
};

// Drops the values that belonged to the dropped line segments: per-element
// and per-corner layouts keep the triangles' values, which come first.
void TrimLineValues(KWFeatureExtractionResult* result)
{
    // Three indices make a triangle. A result without triangles keeps none of its per-element and
    // per-corner values.
    const int numTriangles =
        result->m_triangleIndices.notNull() ? static_cast<int>(result->m_triangleIndices->size() / 3) : 0;
    auto keep = [numTriangles](int mapping) {
        if (mapping == KWFEM_RESMAPPING_ELEMENT)
            return numTriangles;
        if (mapping == KWFEM_RESMAPPING_ELEMENT_NODES)
            return 3 * numTriangles;
        // Other mappings do not follow the segments, so -1 leaves their values as they are.
        return -1;
    };
    if (result->m_scalarResult && result->m_scalarResult->GetValues()) {
        KWRealArray* values = result->m_scalarResult->GetValues();
        // With 10 triangles and 4 segments, element mapping shrinks from 14 values to 10, and
        // corner mapping from 38 to 30.
        const int n = keep(result->m_scalarResult->GetMapping());
        if (n >= 0 && values->GetNum() > n) {
            values->Remove(n, values->GetNum() - n);
            // The range may have come from a value that was just removed, so it is computed anew.
            result->m_scalarResult->RecomputeRange();
        }
    }
    if (result->m_vectorResult && result->m_vectorResult->GetValues()) {
        KWVectorArray* values = result->m_vectorResult->GetValues();
        const int n = keep(result->m_vectorResult->GetMapping());
        if (n >= 0 && values->GetNum() > n) {
            values->Remove(n, values->GetNum() - n);
            result->m_vectorResult->RecomputeRange();
        }
    }
}

} // namespace

// The result tells whether pointsOut holds points, not whether this call added them: without new
// triangles the array stays as it was. It therefore has to be passed in empty.
KWbool KWDataFEMPart::ComputeIsoVolumeHull(double lower, double upper, const KWNodes& nodes, int isoMapping,
                                           const KWRealArray* isoValues, int scalarMapping,
                                           const KWRealArray* scalarValues, int vectorMapping,
                                           const KWVectorArray* vectorValues, const KWubyte* visibility, KWubyte mask,
                                           KWubyte criterion, KWVectorArray* pointsOut, KWRealArray* scalarsOut,
                                           KWVectorArray* vectorsOut, KWIntArray* elementsOut) const
{
    if (isoValues && m_pElements && pointsOut && nodes.GetCoordinates()) {
        HullBuilder builder(*this, *m_pElements, nodes, lower, upper, isoMapping, *isoValues, scalarMapping,
                            scalarValues, vectorMapping, vectorValues);
        builder.SetWanted(scalarsOut != nullptr, vectorsOut != nullptr);
        builder.Walk(visibility, mask, criterion);
        builder.CopyTo(pointsOut, scalarsOut, vectorsOut, elementsOut);
    }
    return pointsOut && pointsOut->GetNum() > 0;
}

// Returns a new object owned by the caller, or null if required input is missing or nothing lies
// within the slab.
KWFeatureExtractionResult* KWDataFEMPart::ComputeIsoVolume(const KWIsoVolumeParameters& parameters, int isoMapping,
                                                           int scalarMapping, int vectorMapping, const KWNodes& nodes,
                                                           const KWRealArray* isoValues, const KWubyte* visibility,
                                                           const KWRealArray* scalarValues,
                                                           const KWVectorArray* vectorValues) const
{
    wvk::Timer timer;
    if (!m_pNodes || !isoValues || !isoValues->GetDataPtr() || !nodes.GetCoordinates())
        return nullptr;
    // Without neighbours every face between two elements would count as
    // boundary and be clipped twice.
    if (m_pElements && !m_pElements->HasNeighbourInformation())
        m_pElements->ComputeNeighbourInformation();

    KWubyte mask = 0;
    KWubyte criterion = 0;
    parameters.GetElementVisibleCriterion(&mask, &criterion);

    // Index 0 holds the surface at the first iso value and index 1 the one at the second; an entry
    // stays null when no surface was made.
    std::unique_ptr<KWFeatureExtractionResult> surfaces[2];
    // Element values are constant within an element, so there is no level to cross inside it. In
    // that case the hull alone forms the volume.
    if (isoMapping != KWFEM_RESMAPPING_ELEMENT) {
        KWIsoSurfaceParameters surface;
        // A new record keeps its unset id: the id setter accepts only ids of 0 or more.
        if (parameters.m_id >= 0)
            surface.SetID(parameters.m_id);
        surface.SetComputeResultId(parameters.m_computeResultId);
        surface.SetScalarResultId(parameters.m_scalarResultId);
        surface.SetVectorResultId(parameters.m_vectorResultId);
        surface.SetElementVisibleCriterion(mask, criterion);
        // Starts a new lap so that the time reported for the first surface leaves out the
        // preparation.
        timer.lapTime();

        const KWBoundingBox* box = nodes.GetNumNodes() > 0 ? nodes.GetBoundingBox() : nullptr;
        const double bounds[2] = {parameters.m_isoValue1, parameters.m_isoValue2};
        for (int b = 0; b < 2; ++b) {
            surface.SetIsoValue(bounds[b]);
            KWIsoSurfaceIntersector intersector(surface, isoValues, scalarValues, isoMapping, scalarMapping,
                                                vectorValues, vectorMapping, nullptr, KWFEM_RESMAPPING_UNKNOWN,
                                                nodes.GetCoordinates(), box);
            surfaces[b].reset(new KWFeatureExtractionResult());
            if (ComputeContourResult(surfaces[b].get(), &intersector, visibility, mask, criterion)) {
                // The line segments are not wanted in the volume, and their values have to go with
                // them. Otherwise values appended later would no longer line up with their
                // triangles.
                surfaces[b]->m_lineIndices = nullptr;
                surfaces[b]->m_lineElements = nullptr;
                TrimLineValues(surfaces[b].get());
            } else {
                surfaces[b].reset();
            }
            // The lap is taken only when debug output is on, because the argument is evaluated
            // inside the macro.
            if (b == 0)
                KW_ISOVOL_DEBUG(wvk::String("  - min: time used: %2").arg(timer.lapTime(), 0, 'g', -1, L' '));
            else
                KW_ISOVOL_DEBUG(wvk::String("  - max: time used: %2").arg(timer.lapTime(), 0, 'g', -1, L' '));
        }
    }

    std::unique_ptr<KWFeatureExtractionResult> result(new KWFeatureExtractionResult());
    // The surfaces go in first and the hull is added behind them. Each one is released as soon as
    // it has been appended, which limits the memory in use at one time.
    for (std::unique_ptr<KWFeatureExtractionResult>& surface : surfaces) {
        if (surface && surface->m_vertices.notNull() && surface->m_vertices->size() > 0)
            result->Append(*surface);
        surface.reset();
    }

    // Empty on purpose: ComputeIsoVolumeHull does not clear its outputs and judges success by the
    // number of points.
    KWVectorArray hullPoints;
    KWRealArray hullScalars;
    KWVectorArray hullVectors;
    KWIntArray hullElements;
    if (ComputeIsoVolumeHull(parameters.m_isoValue1, parameters.m_isoValue2, nodes, isoMapping, isoValues,
                             scalarMapping, scalarValues, vectorMapping, vectorValues, visibility, mask, criterion,
                             &hullPoints, &hullScalars, &hullVectors, &hullElements)) {
        const int n = hullPoints.GetNum();
        // Equal hull points share one index; the duplicates stay unreferenced.
        KWIntArray indices;
        // Starts with one index per hull point. Merging then redirects the duplicates, so the
        // number of indices remains three per triangle.
        indices.SetConsecutive(n, 0);
        KWMergeCoincidentNodes(indices.GetDataPtr(), n, hullPoints.GetDataPtr(), n);

        // The arrays exist already if an iso-surface was appended; otherwise the hull creates
        // them.
        if (result->m_vertices.isNull())
            result->m_vertices = new VertexArray;
        VertexArray* vertices = result->m_vertices.p();
        // Hull indices count from 0 and have to be shifted behind the vertices already present.
        // With 200 surface vertices, hull index 0 becomes 200. The offset must be read before the
        // resize.
        const size_t offset = vertices->size();
        indices.AddToAll(static_cast<int>(offset), false);
        // Gives the array a buffer of its own if it still refers to outside data, before resize
        // changes it.
        MakeRoom(vertices, 0);
        vertices->resize(offset + static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            (*vertices)[offset + static_cast<size_t>(i)] = KWToWvkVec3f(hullPoints[i]);

        if (result->m_triangleIndices.isNull())
            result->m_triangleIndices = new IndexArray;
        MakeRoom(result->m_triangleIndices.p(), static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            result->m_triangleIndices->add(static_cast<unsigned int>(indices[i]));

        if (result->m_triangleElements.isNull())
            result->m_triangleElements = new IndexArray;
        // One element number per triangle, so this array grows by a third of the number of indices
        // added above.
        const int numTriangles = hullElements.GetNum();
        if (numTriangles > 0) {
            MakeRoom(result->m_triangleElements.p(), static_cast<size_t>(numTriangles));
            for (int i = 0; i < numTriangles; ++i)
                result->m_triangleElements->add(static_cast<unsigned int>(hullElements[i]));
        }

        if (scalarValues && hullScalars.GetNum() > 0) {
            // Without values from an iso-surface the result record is created here, with the
            // mapping that Emit used for the layout.
            if (!result->m_scalarResult) {
                result->m_scalarResult = new KWDataPartScalarResult();
                result->m_scalarResult->SetMapping(scalarMapping);
            }
            if (!result->m_scalarResult->GetValues())
                result->m_scalarResult->SetValues(new KWRealArray());
            KWRealArray* values = result->m_scalarResult->GetValues();
            // Position of the first hull value. The range records indices into the combined array,
            // so it has to be read before appending.
            const int at = values->GetNum();
            values->Append(hullScalars);
            KWRealIndexedRange& range = result->m_scalarResult->GetRange();
            for (int i = 0; i < hullScalars.GetNum(); ++i)
                range.Include(at + i, hullScalars[i], true);
        }
        // The same test as for the iso-surfaces: given vectors are carried
        // everywhere, so the vectors always match the vertices.
        if (vectorValues && hullVectors.GetNum() > 0) {
            if (!result->m_vectorResult) {
                result->m_vectorResult = new KWDataPartVectorResult();
                result->m_vectorResult->SetMapping(vectorMapping);
            }
            if (!result->m_vectorResult->GetValues())
                result->m_vectorResult->SetValues(new KWVectorArray());
            // Vectors are appended like the scalars, but the range is built from their lengths.
            KWVectorArray* values = result->m_vectorResult->GetValues();
            const int at = values->GetNum();
            values->Append(hullVectors);
            KWRealIndexedRange& range = result->m_vectorResult->GetRange();
            for (int i = 0; i < hullVectors.GetNum(); ++i) {
                // Undefined vectors stay in the array to keep the positions aligned, but are left
                // out of the range, where their huge components would swamp the real lengths.
                if (!KWVectorArray::IsUndefined(hullVectors[i]))
                    range.Include(at + i, hullVectors[i].GetLength(), true);
            }
        }
    }
    KW_ISOVOL_DEBUG(wvk::String("  - hull: time used: %2").arg(timer.lapTime(), 0, 'g', -1, L' '));

    // A volume without vertices is reported as null instead of an empty object. Averaging comes
    // last because it needs the surfaces and the hull together.
    if (result->m_vertices.isNull() || result->m_vertices->size() == 0)
        result.reset();
    else
        result->ComputeNodeAveragedResults();
    KW_ISOVOL_DEBUG(
        wvk::String("IsoVol - Part %1, time used: %2").arg(m_iID, 0, L' ').arg(timer.time(), 0, 'g', -1, L' '));
    // Hands ownership to the caller, who has to delete the object.
    return result.release();
}
