/*
 * Splits the vertices of a triangle mesh along sharp creases, so that smooth areas share a vertex
 * normal and creases do not. The first getter called runs compute, and the others reuse its
 * result. For each triangle corner vertexCopy finds or appends a copy of the input vertex with a
 * matching normal, and the output indices point at these copies. The copies of one input vertex
 * form a chain that starts in m_firstCopy and runs through m_nextCopy.
 */
#include "wvk/TriangleVertexSplitter.h"

#include "ArrayReader.h"
#include "wvk/Assert.h"
#include "wvk/Math.h"

namespace wvk {

namespace {

const unsigned int kNone = 0xFFFFFFFFu;

} // namespace

// The arrays are read in compute and not here, so changes made before the first getter call count
// and later ones do not.
TriangleVertexSplitter::TriangleVertexSplitter(const ValueArray<unsigned int>& triangleIndices,
                                               const ValueArray<Vec3f>& vertices, double creaseAngle)
    : m_creaseCos(Math::cos(creaseAngle)), m_triangleIndices(&triangleIndices), m_vertices(&vertices),
      m_isComputed(false) {}

// Hands out the member array itself, while the other getters build a new one, so edits by a caller
// show in the next call.
ref<Array<unsigned int>> TriangleVertexSplitter::triangleIndices() {
    computeIfNeeded();
    return m_outputIndices;
}

ref<Array<Vec3f>> TriangleVertexSplitter::vertexArray() {
    computeIfNeeded();
    ref<Array<Vec3f>> vertices = new Array<Vec3f>;
    vertices->assign(m_outputVertices);
    return vertices;
}

ref<Array<unsigned int>> TriangleVertexSplitter::perVertexOriginalIndices() {
    computeIfNeeded();
    ref<Array<unsigned int>> original = new Array<unsigned int>;
    if (m_outputVertices.empty()) return original;

    original->resize(m_outputVertices.size());
    unsigned int* out = original->ptr();
    for (size_t v = 0; v < m_outputVertices.size(); ++v) out[v] = kNone;
    // Each output vertex sits in exactly one chain: if input vertex 5 has copies 2 and 9, both
    // out[2] and out[9] become 5.
    for (size_t i = 0; i < m_firstCopy.size(); ++i) {
        for (unsigned int v = m_firstCopy[i]; v != kNone; v = m_nextCopy[v]) out[v] = static_cast<unsigned int>(i);
    }
    return original;
}

ref<Array<Vec3f>> TriangleVertexSplitter::vertexNormals() {
    computeIfNeeded();
    ref<Array<Vec3f>> normals = new Array<Vec3f>;
    if (m_outputNormals.empty()) return normals;

    normals->resize(m_outputNormals.size());
    Vec3f* out = normals->ptr();
    // The stored normals are sums of unit normals, so each triangle counts alike whatever its
    // area.
    for (size_t v = 0; v < m_outputNormals.size(); ++v) out[v] = m_outputNormals[v].getNormalized();
    return normals;
}

void TriangleVertexSplitter::computeIfNeeded() {
    if (!m_isComputed) compute();
}

void TriangleVertexSplitter::compute() {
    WVK_ASSERT(!m_isComputed);
    // Set before the checks, so that a refused mesh keeps its empty result and is not tried again.
    m_isComputed = true;

    m_outputIndices = new Array<unsigned int>;
    const internal::ArrayReader<unsigned int> indices(m_triangleIndices);
    const internal::ArrayReader<Vec3f> vertices(m_vertices);
    const size_t numIndices = indices.size();
    if (numIndices == 0) return;

    const size_t numTris = numIndices / 3;
    const size_t numVertices = vertices.size();
    // An index outside the vertex array would be read; such a mesh gives
    // the empty result. Output positions are 32-bit, 0xFFFFFFFF ending a chain.
    for (size_t i = 0; i < 3 * numTris; ++i) {
        if (indices[i] >= numVertices) {
            WVK_ASSERT_TEXT(false, "triangleIndices[i] < vertices.size()");
            return;
        }
    }
    const bool fits = 3 * numTris < kNone;
    WVK_ASSERT_TEXT(fits, "3*numTris < 0xFFFFFFFF");
    if (!fits) return;

    m_outputIndices->resize(numIndices);
    unsigned int* out = m_outputIndices->ptr();
    for (size_t i = 0; i < numIndices; ++i) out[i] = indices[i];

    // A first guess only: creases can give more copies than there are input vertices, and unused
    // input vertices get none.
    m_outputVertices.reserve(numVertices);
    m_outputNormals.reserve(numVertices);
    m_nextCopy.reserve(numVertices);
    m_firstCopy.assign(numVertices, kNone);

    for (size_t t = 0; t < numTris; ++t) {
        const unsigned int i0 = indices[3 * t];
        const unsigned int i1 = indices[3 * t + 1];
        const unsigned int i2 = indices[3 * t + 2];
        const Vec3f p0 = vertices[i0];
        const Vec3f p1 = vertices[i1];
        const Vec3f p2 = vertices[i2];
        const Vec3f normal = ((p1 - p0) ^ (p2 - p0)).getNormalized();
        out[3 * t] = vertexCopy(i0, normal, p0);
        out[3 * t + 1] = vertexCopy(i1, normal, p1);
        out[3 * t + 2] = vertexCopy(i2, normal, p2);
    }
}

// The copy of input vertex i that a triangle with this normal uses: the
// first copy whose normal agrees within the crease angle, else a new one.
unsigned int TriangleVertexSplitter::vertexCopy(unsigned int inputIndex, const Vec3f& normal, const Vec3f& position) {
    unsigned int v = m_firstCopy[inputIndex];
    if (v == kNone) {
        v = appendVertex(position, normal);
        m_firstCopy[inputIndex] = v;
        return v;
    }

    unsigned int last = v;
    for (; v != kNone; v = m_nextCopy[v]) {
        const float dot = m_outputNormals[v].getNormalized() * normal;
        // The comparison is with the average so far, so the result can depend on the triangle
        // order. With a crease angle of 60 degrees (cosine 0.5), normals 30 degrees apart give
        // 0.866 and share a copy, while a right angle gives 0 and goes on to the next.
        if (static_cast<double>(dot) > m_creaseCos) {
            m_outputNormals[v] += normal;
            return v;
        }
        last = v;
    }

    // The loop ran out, so last is the end of the chain. Appending there keeps the older copies
    // first in line for later triangles.
    v = appendVertex(m_outputVertices[m_firstCopy[inputIndex]], normal);
    m_nextCopy[last] = v;
    return v;
}

// The three vectors grow together, so one index serves a copy's position, normal sum and chain
// link.
unsigned int TriangleVertexSplitter::appendVertex(const Vec3f& position, const Vec3f& normal) {
    m_outputVertices.push_back(position);
    m_outputNormals.push_back(normal);
    m_nextCopy.push_back(kNone);
    return static_cast<unsigned int>(m_outputVertices.size() - 1);
}

} // namespace wvk
