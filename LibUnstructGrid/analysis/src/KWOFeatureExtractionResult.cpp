/*
 * Holds the geometry and results of one extracted feature and prepares them for drawing and point
 * queries. Triangles and lines index a shared vertex array, and Append joins further parts onto it
 * before any splitting. SplitNodes then builds a second vertex array and renumbers the indices to
 * match it, while m_splitVertexOrigins and m_originalTriangleIndices keep the way back to the
 * original vertices. Node averaging and value lookup depend on that way back, because node values
 * are stored per original vertex. Undefined scalars are reported as DBL_MAX throughout.
 */
#include "KWOFeatureExtractionResult.h"

#include "KWArrayRoom.h"
#include "KWDataPartResults.h"
#include "KWFEMResultTypes.h"
#include "KWGeometricPrimitives.h"
#include "KWNodeInterpolation.h"
#include "KWPlane.h"
#include "KWRealArray.h"
#include "KWVectorArray.h"
#include "KWWvkConvert.h"

#include "wvk/Assert.h"
#include "wvk/Math.h"
#include "wvk/TriangleVertexSplitter.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

typedef wvk::Array<unsigned int> IndexArray;
typedef wvk::Array<wvk::Vec3f> VertexArray;

// A null array counts as empty, so callers test for missing and empty data with one comparison.
inline size_t SizeOf(const wvk::ref<IndexArray>& a)
{
    return a.notNull() ? a->size() : 0;
}

inline size_t SizeOf(const wvk::ref<VertexArray>& a)
{
    return a.notNull() ? a->size() : 0;
}

// Appends the other indices, each plus offset.
void AppendIndices(wvk::ref<IndexArray>* target, const IndexArray& source, unsigned int offset)
{
    // The target is created on demand, so a member that was null becomes valid on its first
    // append. An existing array grows in place, and whoever else refers to it sees the new indices
    // too.
    if (target->isNull())
        *target = new IndexArray;
    IndexArray* a = target->p();
    MakeRoom(a, source.size());
    for (size_t i = 0; i < source.size(); ++i)
        a->add(source[i] + offset);
}

// A new array first, first + 1, ..., first + n - 1.
wvk::ref<IndexArray> Consecutive(unsigned int first, size_t n)
{
    wvk::ref<IndexArray> a = new IndexArray;
    // Zero elements give an empty array, not a null one.
    if (n == 0)
        return a;
    a->reserve(n);
    for (size_t i = 0; i < n; ++i)
        a->add(first + static_cast<unsigned int>(i));
    return a;
}

} // namespace

// Returns one vertex per index, in index order, so indices 2, 0, 2 give three vertices with the
// first and last equal. The result is never null, even without indices.
wvk::ref<wvk::Array<wvk::Vec3f>> KWGatherVertices(const wvk::Array<wvk::Vec3f>& vertices,
                                                  const wvk::Array<unsigned int>& indices)
{
    wvk::ref<VertexArray> gathered = new VertexArray;
    const size_t n = indices.size();
    if (n == 0)
        return gathered;
    gathered->reserve(n);
    const size_t count = vertices.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned int k = indices[i];
        // An index past the end yields a default vertex instead of being skipped. Skipping would
        // shift the later vertices, and the consecutive numbering used after a split would no
        // longer match.
        gathered->add(k < count ? vertices[k] : wvk::Vec3f());
    }
    return gathered;
}

// Starts unsplit and without results. The null pointers matter because the destructor deletes them
// and the other methods read null as "no such result".
KWFeatureExtractionResult::KWFeatureExtractionResult()
    : m_scalarResult(nullptr), m_vectorResult(nullptr), m_contourResult(nullptr), m_partIndex(-1),
      m_splittedNodes(false), m_hasColor(false), m_intValue(0), m_hasIntValue(false), m_uniformScalar(false)
{
}

// The three results are raw pointers owned by this object.
KWFeatureExtractionResult::~KWFeatureExtractionResult()
{
    delete m_scalarResult;
    delete m_vectorResult;
    delete m_contourResult;
}

// The split data describes the previous vertices, so it is dropped together with them. Otherwise
// GetVertices would go on returning split copies of the old array.
void KWFeatureExtractionResult::SetVertices(wvk::Array<wvk::Vec3f>* vertices)
{
    m_vertices = vertices;
    m_splitVertices = nullptr;
    m_splitVertexOrigins = nullptr;
    m_originalTriangleIndices = nullptr;
    m_splittedNodes = false;
}

// Returns the array that m_triangleIndices and m_lineIndices currently refer to: the split
// vertices once SplitNodes has done its work, the original ones before. The pointer stays owned by
// this object and may be null.
wvk::Array<wvk::Vec3f>* KWFeatureExtractionResult::GetVertices()
{
    return m_splittedNodes ? m_splitVertices.p() : m_vertices.p();
}

const wvk::Array<wvk::Vec3f>* KWFeatureExtractionResult::GetVertices() const
{
    return m_splittedNodes ? m_splitVertices.p() : m_vertices.p();
}

void KWFeatureExtractionResult::SetColor(const KWColor3ub& color)
{
    m_color = color;
    m_hasColor = true;
}

// The flag records that a value was set, since 0 is both the initial value and a valid one.
void KWFeatureExtractionResult::SetIntValue(int value)
{
    m_intValue = value;
    m_hasIntValue = true;
}

// ---------------------------------------------------------------------------
// Node averaging

void KWFeatureExtractionResult::ComputeNodeAveragedResults()
{
    // Only the scalar and contour results are averaged; the vector result is left as it is. Either
    // pointer may be null.
    ComputeNodeAveragedValues(m_scalarResult);
    ComputeNodeAveragedValues(m_contourResult);
}

// Turns values per element or per element corner into one value per original vertex. Each triangle
// and line adds its value to the vertices it touches, and the sum is divided by the number of
// contributions. The order in which values are read must match the storage order: all triangles
// first, then all lines.
void KWFeatureExtractionResult::ComputeNodeAveragedValues(KWDataPartScalarResult* result)
{
    if (!result)
        return;
    const int mapping = result->GetMapping();
    // Values that already belong to nodes need no averaging, and an unknown mapping gives no way
    // to assign them.
    if (mapping == KWFEM_RESMAPPING_NODES || mapping == KWFEM_RESMAPPING_UNKNOWN || result->GetNumValues() == 0)
        return;

    // Sized by the original vertices even after a split, so the copies of one vertex share one
    // average.
    const size_t n = SizeOf(m_vertices);
    KWRealArray* sums = new KWRealArray;
    sums->Alloc(static_cast<int>(n), -1, true);
    sums->SetAllZero();
    double* sum = sums->GetDataPtr();
    std::vector<int> counters(n, 0);

    const IndexArray* origins = m_splittedNodes ? m_splitVertexOrigins.p() : nullptr;
    const size_t numOrigins = origins ? origins->size() : 0;
    // Corners outside the vertices (or without an origin) take no value, and
    // undefined values are left out: a vertex averages its defined values.
    auto add = [&](unsigned int corner, double value) {
        // Written as a negated comparison so that NaN is rejected along with DBL_MAX and other
        // huge values; NaN would pass a test for value >= 1e308.
        if (!(value < 1e308))
            return;
        if (m_splittedNodes) {
            if (corner >= numOrigins)
                return;
            // After a split the corner is a split vertex, so it is translated to its original
            // vertex before it is used as an index into the sums.
            corner = (*origins)[corner];
        }
        if (corner >= n)
            return;
        sum[corner] += value;
        ++counters[corner];
    };

    const bool perPrimitive = mapping == KWFEM_RESMAPPING_ELEMENT || mapping == KWFEM_RESMAPPING_ELEMENT_FACES;
    const bool perCorner = mapping == KWFEM_RESMAPPING_ELEMENT_NODES;
    // Runs on from the triangles into the lines and is not reset between them. With 2 triangles,
    // the first line reads value 2.
    int k = 0;
    const size_t numTriangles = SizeOf(m_triangleIndices) / 3;
    for (size_t t = 0; t < numTriangles; ++t) {
        const unsigned int* c = m_triangleIndices->ptr() + 3 * t;
        if (perPrimitive) {
            const double v = result->GetValue(k++);
            add(c[0], v);
            add(c[1], v);
            add(c[2], v);
        } else if (perCorner) {
            const int at = static_cast<int>(3 * t);
            add(c[0], result->GetValue(at));
            add(c[1], result->GetValue(at + 1));
            add(c[2], result->GetValue(at + 2));
        } else {
            WVK_FAIL_MSG("Result mapping not supported!");
        }
    }
    if (SizeOf(m_lineIndices) >= 2) {
        const size_t numLines = m_lineIndices->size() / 2;
        const size_t cornerBase = 3 * numTriangles;
        for (size_t s = 0; s < numLines; ++s) {
            const unsigned int* c = m_lineIndices->ptr() + 2 * s;
            if (perPrimitive) {
                const double v = result->GetValue(k++);
                add(c[0], v);
                add(c[1], v);
            } else if (perCorner) {
                const int at = static_cast<int>(cornerBase + 2 * s);
                add(c[0], result->GetValue(at));
                add(c[1], result->GetValue(at + 1));
            } else {
                WVK_FAIL_MSG("Result mapping not supported!");
            }
        }
    }

    // A vertex with values 2, 4 and one undefined gets 6 / 2 = 3. A vertex without any defined
    // value becomes DBL_MAX, which also avoids a division by zero.
    for (size_t i = 0; i < n; ++i)
        sum[i] = counters[i] == 0 ? DBL_MAX : sum[i] / counters[i];
    result->SetNodeAveragedValues(sums);
    // The range is derived from the averaged values, so it has to be recomputed after they are
    // set.
    result->RecomputeNodeAveragedRange();
}

// ---------------------------------------------------------------------------
// Appending

void KWFeatureExtractionResult::Append(const KWFeatureExtractionResult& other)
{
    // Vertices.
    if (m_vertices.isNull())
        m_vertices = new VertexArray;
    // The vertex count before appending is the shift for the new indices, so it must be read
    // before the copy. With 4 vertices present, index 2 of the other part becomes 6. Both parts
    // must be unsplit: only m_vertices is joined here, whereas split indices refer to
    // m_splitVertices.
    const size_t o = m_vertices->size();
    const size_t numElementsToCopy = SizeOf(other.m_vertices);
    // A part without vertices is unexpected, and the check below keeps a null array from being
    // dereferenced.
    WVK_ASSERT(numElementsToCopy > 0);
    if (numElementsToCopy > 0) {
        const VertexArray& source = *other.m_vertices;
        MakeRoom(m_vertices.p(), numElementsToCopy);
        for (size_t i = 0; i < numElementsToCopy; ++i)
            m_vertices->add(source[i]);
    }
    const unsigned int offset = static_cast<unsigned int>(o);

    // Triangles and lines: indices shifted behind the vertices, elements as they are.
    if (SizeOf(other.m_triangleIndices) > 0) {
        AppendIndices(&m_triangleIndices, *other.m_triangleIndices, offset);
        // Element numbers do not refer to vertices, so they are copied with offset 0.
        if (SizeOf(other.m_triangleElements) > 0)
            AppendIndices(&m_triangleElements, *other.m_triangleElements, 0);
    }
    if (SizeOf(other.m_lineIndices) > 0) {
        AppendIndices(&m_lineIndices, *other.m_lineIndices, offset);
        if (SizeOf(other.m_lineElements) > 0)
            AppendIndices(&m_lineElements, *other.m_lineElements, 0);
    }

    // Scalar values; the range follows the appended values.
    if (other.m_scalarResult && other.m_scalarResult->GetValues()) {
        // The mapping is taken over only when the result is created here. Later parts are appended
        // without comparing mappings, so all parts need the same one.
        if (!m_scalarResult) {
            m_scalarResult = new KWDataPartScalarResult;
            m_scalarResult->SetMapping(other.m_scalarResult->GetMapping());
        }
        KWRealArray* values = m_scalarResult->GetValues();
        const KWRealArray& source = *other.m_scalarResult->GetValues();
        const int at = values->GetNum();
        values->Append(source);
        KWRealIndexedRange& range = m_scalarResult->GetRange();
        // The range stores positions in the joined array. With 10 values present, value 3 of the
        // source is included as index 13.
        for (int i = 0; i < source.GetNum(); ++i)
            range.Include(at + i, source[i], true);
    }

    // Vector values.
    if (other.m_vectorResult && other.m_vectorResult->GetValues()) {
        if (!m_vectorResult) {
            m_vectorResult = new KWDataPartVectorResult;
            m_vectorResult->SetMapping(other.m_vectorResult->GetMapping());
        }
        if (!m_vectorResult->GetValues())
            m_vectorResult->SetValues(new KWVectorArray);
        KWVectorArray* values = m_vectorResult->GetValues();
        const KWVectorArray& source = *other.m_vectorResult->GetValues();
        const int at = values->GetNum();
        values->Append(source);
        KWRealIndexedRange& range = m_vectorResult->GetRange();
        for (int i = 0; i < source.GetNum(); ++i) {
            // Undefined vectors stay in the array, which keeps later positions aligned, but their
            // length must not widen the range.
            if (!KWVectorArray::IsUndefined(source[i]))
                range.Include(at + i, source[i].GetLength(), true);
        }
    }
}

// ---------------------------------------------------------------------------
// Vertex splitting

void KWFeatureExtractionResult::SplitNodes()
{
    // A second split would take the renumbered indices for original ones and lose the link to
    // m_vertices.
    if (m_splittedNodes)
        return;
    // Neighbouring triangles can share a vertex if the scalar is absent, stored per node or
    // uniform, so only sharp edges need splitting. Any other mapping can give one vertex different
    // values in different triangles, so every corner needs its own copy.
    const bool crease = !m_scalarResult || m_scalarResult->GetMapping() == KWFEM_RESMAPPING_UNKNOWN ||
                        m_scalarResult->GetMapping() == KWFEM_RESMAPPING_NODES || m_uniformScalar;
    if (crease)
        SplitAtCreases();
    else
        SplitAllCorners();
}

void KWFeatureExtractionResult::SplitAtCreases()
{
    // Without triangles nothing is split and m_splittedNodes stays false, so a result with lines
    // only keeps using m_vertices.
    if (m_vertices.isNull() || SizeOf(m_triangleIndices) == 0)
        return;
    wvk::TriangleVertexSplitter splitter(*m_triangleIndices, *m_vertices, wvk::Math::toRadians(60.0));
    m_splitVertices = splitter.vertexArray();
    m_splitVertexOrigins = splitter.perVertexOriginalIndices();
    // The old indices must be kept before the next line replaces them; GetTriangleCorners needs
    // them to reach the original vertices.
    m_originalTriangleIndices = m_triangleIndices;
    m_triangleIndices = splitter.triangleIndices();

    // Every line end gets a vertex of its own behind the split vertices.
    if (SizeOf(m_lineIndices) > 0) {
        const wvk::ref<VertexArray> gathered = KWGatherVertices(*m_vertices, *m_lineIndices);
        // Origins and vertices are both appended in line index order, so entry i of one belongs to
        // entry i of the other. Both must read m_lineIndices before it is renumbered below.
        AppendIndices(&m_splitVertexOrigins, *m_lineIndices, 0);
        if (m_splitVertices.isNull())
            m_splitVertices = new VertexArray;
        const size_t b = m_splitVertices->size();
        MakeRoom(m_splitVertices.p(), gathered->size());
        for (size_t i = 0; i < gathered->size(); ++i)
            m_splitVertices->add((*gathered)[i]);
        // With 10 split vertices and 2 lines, the line ends become vertices 10 to 13.
        m_lineIndices = Consecutive(static_cast<unsigned int>(b), m_lineIndices->size());
    }
    m_splittedNodes = true;
}

// Gives every triangle corner and line end its own vertex, triangles first. For 2 triangles and 1
// line the origins have 8 entries, the triangle indices become 0 to 5 and the line indices 6 and
// 7. Corner k of triangle t is then vertex 3t + k, the same position as its per-corner value.
void KWFeatureExtractionResult::SplitAllCorners()
{
    const size_t triangleCorners = SizeOf(m_triangleIndices);
    const size_t lineEnds = SizeOf(m_lineIndices);
    // The origins are collected from the old indices, so this has to come before the indices are
    // replaced.
    m_splitVertexOrigins = new IndexArray;
    if (triangleCorners > 0)
        AppendIndices(&m_splitVertexOrigins, *m_triangleIndices, 0);
    if (lineEnds > 0)
        AppendIndices(&m_splitVertexOrigins, *m_lineIndices, 0);
    if (m_vertices.notNull())
        m_splitVertices = KWGatherVertices(*m_vertices, *m_splitVertexOrigins);
    if (triangleCorners > 0) {
        m_originalTriangleIndices = m_triangleIndices;
        m_triangleIndices = Consecutive(0, triangleCorners);
    }
    if (lineEnds > 0)
        m_lineIndices = Consecutive(static_cast<unsigned int>(triangleCorners), lineEnds);
    m_splittedNodes = true;
}

// ---------------------------------------------------------------------------
// Point queries

int KWFeatureExtractionResult::FindTriangle(const KWVector& point, double tolerance) const
{
    const VertexArray* vertices = GetVertices();
    if (m_triangleIndices.isNull() || !vertices)
        return -1;
    const size_t count = vertices->size();
    const size_t numTriangles = m_triangleIndices->size() / 3;
    for (size_t t = 0; t < numTriangles; ++t) {
        const unsigned int* c = m_triangleIndices->ptr() + 3 * t;
        // Triangles with a corner outside the vertices are skipped, but still count in the
        // returned index.
        if (c[0] >= count || c[1] >= count || c[2] >= count)
            continue;
        const KWVector corners[3] = {KWFromWvkVec3f((*vertices)[c[0]]), KWFromWvkVec3f((*vertices)[c[1]]),
                                     KWFromWvkVec3f((*vertices)[c[2]])};
        KWVector normal = (corners[1] - corners[0]).Cross(corners[2] - corners[0]);
        normal.Normalize();
        if (!KWPointInPolygon(normal, corners, 3, point))
            continue;
        KWPlane plane;
        plane.Set(corners[0], normal);
        // The comparison is strict, so a tolerance of 0 finds no triangle.
        if (std::fabs(plane.GetDistance(point)) < tolerance)
            return static_cast<int>(t);
    }
    return -1;
}

// Fetches the original vertex indices and positions of triangle t. On false the output arrays may
// be partly filled and must not be used.
bool KWFeatureExtractionResult::GetTriangleCorners(int t, unsigned int corners[3], KWVector positions[3]) const
{
    // The triangles over m_vertices: kept aside once split, the current ones
    // before.
    const IndexArray* triangles = m_splittedNodes ? m_originalTriangleIndices.p() : m_triangleIndices.p();
    // The negative test comes first because the cast would turn -1 into a huge number. With 6
    // indices, t = 1 passes (5 < 6) and t = 2 fails (8 >= 6).
    if (t < 0 || !triangles || m_vertices.isNull() || 3 * static_cast<size_t>(t) + 2 >= triangles->size())
        return false;
    const size_t count = m_vertices->size();
    for (int k = 0; k < 3; ++k) {
        corners[k] = (*triangles)[3 * static_cast<size_t>(t) + static_cast<size_t>(k)];
        if (corners[k] >= count)
            return false;
        positions[k] = KWFromWvkVec3f((*m_vertices)[corners[k]]);
    }
    return true;
}

// Returns DBL_MAX whenever no value can be determined. A negative triangle starts a search with
// the tolerance; a given triangle is used as it is, without testing that the point lies in it.
double KWFeatureExtractionResult::GetScalarValueAt(const KWVector& point, int triangle, double tolerance) const
{
    if (m_triangleIndices.isNull() || !m_scalarResult || m_scalarResult->GetNumValues() == 0)
        return DBL_MAX;
    const int t = triangle < 0 ? FindTriangle(point, tolerance) : triangle;
    if (t < 0)
        return DBL_MAX;
    const int mapping = m_scalarResult->GetMapping();
    if (mapping == KWFEM_RESMAPPING_ELEMENT)
        return m_scalarResult->GetValue(t);
    if (mapping != KWFEM_RESMAPPING_NODES && mapping != KWFEM_RESMAPPING_ELEMENT_NODES)
        return DBL_MAX;

    unsigned int corners[3];
    KWVector positions[3];
    if (!GetTriangleCorners(t, corners, positions))
        return DBL_MAX;
    double values[3];
    for (int k = 0; k < 3; ++k) {
        // Node values are read by original vertex, corner values by position: corner 1 of triangle
        // 4 is value 13.
        const int at = mapping == KWFEM_RESMAPPING_NODES ? static_cast<int>(corners[k]) : 3 * t + k;
        if (at < 0 || at >= m_scalarResult->GetNumValues())
            return DBL_MAX;
        values[k] = m_scalarResult->GetValue(at);
    }
    // The split vertices 3t .. 3t + 2 of per-corner values are copies of
    // these corners.
    const int nodes[3] = {0, 1, 2};
    // Preset to undefined, so that is what the caller gets if the interpolation writes nothing.
    double value = DBL_MAX;
    KWInterpolateNodeValues(positions, nodes, 3, values, nullptr, 1, &point, &value, nullptr);
    return value;
}

// Follows the same steps as GetScalarValueAt, with a fixed search tolerance and
// KW_VECTOR_UNDEFINED for a missing value.
KWVector KWFeatureExtractionResult::GetVectorValueAt(const KWVector& point, int triangle) const
{
    if (m_triangleIndices.isNull() || !m_vectorResult || m_vectorResult->GetNumValues() == 0)
        return KW_VECTOR_UNDEFINED;
    const int t = triangle < 0 ? FindTriangle(point, static_cast<double>(1e-10f)) : triangle;
    if (t < 0)
        return KW_VECTOR_UNDEFINED;
    const int mapping = m_vectorResult->GetMapping();
    if (mapping == KWFEM_RESMAPPING_ELEMENT)
        return m_vectorResult->GetValue(t);
    if (mapping != KWFEM_RESMAPPING_NODES && mapping != KWFEM_RESMAPPING_ELEMENT_NODES)
        return KW_VECTOR_UNDEFINED;

    unsigned int corners[3];
    KWVector positions[3];
    if (!GetTriangleCorners(t, corners, positions))
        return KW_VECTOR_UNDEFINED;
    double vectors[9];
    for (int k = 0; k < 3; ++k) {
        const int at = mapping == KWFEM_RESMAPPING_NODES ? static_cast<int>(corners[k]) : 3 * t + k;
        if (at < 0 || at >= m_vectorResult->GetNumValues())
            return KW_VECTOR_UNDEFINED;
        const KWVector v = m_vectorResult->GetValue(at);
        // The components are packed corner by corner, so corner 2 fills entries 6 to 8.
        vectors[3 * k] = v.x;
        vectors[3 * k + 1] = v.y;
        vectors[3 * k + 2] = v.z;
    }
    const int nodes[3] = {0, 1, 2};
    double out[3] = {DBL_MAX, DBL_MAX, DBL_MAX};
    KWInterpolateNodeValues(positions, nodes, 3, nullptr, vectors, 1, &point, nullptr, out);
    return KWVector(out[0], out[1], out[2]);
}
