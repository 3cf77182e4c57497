/*
 * Picks the edges that outline a mesh: those met once, and those where primitives meet at an angle
 * between two limits. Each add call checks its indices, reserves room, stores a normal per
 * primitive and hands its edges to classifyEdge, which looks them up in a hash table chained
 * through m_bucketHeads and m_nextEdge. A new edge starts as OUTLINE and turns INTERIOR or FEATURE
 * when met again, also by a later call. lineIndices then writes out the OUTLINE and FEATURE edges
 * in the order they were first met.
 */
#include "wvk/OutlineEdgeExtractor.h"

#include "ArrayReader.h"
#include "wvk/Assert.h"
#include "wvk/EdgeKey.h"
#include "wvk/GeometryUtils.h"
#include "wvk/Math.h"

#include <algorithm>

namespace wvk {

namespace {

const unsigned int kNone = 0xFFFFFFFFu;

// The sign follows the winding, so neighbours have to be wound alike: two coplanar triangles wound
// in opposite ways give a dot product of -1 in classifyEdge, not 1.
Vec3f triangleNormal(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2) {
    Vec3f n = (p1 - p0) ^ (p2 - p0);
    n.normalize();
    return n;
}

Vec3f primitiveNormal(const ValueArray<Vec3f>& array, const internal::ArrayReader<Vec3f>& vertices,
                      const unsigned int* indices, unsigned int count) {
    switch (count) {
    case 0:
    case 1:
    case 2:
        // Points and lines have no facing. With a zero normal the dot product in classifyEdge is
        // 0, which counts there as a right angle.
        return Vec3f::ZERO;
    case 3:
        return triangleNormal(vertices[indices[0]], vertices[indices[1]], vertices[indices[2]]);
    case 4:
        return GeometryUtils::quadNormal(vertices[indices[0]], vertices[indices[1]], vertices[indices[2]],
                                         vertices[indices[3]]);
    default:
        return GeometryUtils::polygonNormal(array, indices, count);
    }
}

} // namespace

// The limits are kept as cosines so that classifyEdge can compare them with a dot product
// directly. -2 lies below any dot product of unit normals, so no upper angle applies until
// setMaxFeatureAngle is called.
OutlineEdgeExtractor::OutlineEdgeExtractor(double creaseAngle, const ValueArray<Vec3f>* vertexArray)
    : m_creaseCos(Math::cos(creaseAngle)), m_lowerCosLimit(-2.0), m_vertexArray(vertexArray), m_numBuckets(0) {
    const size_t numVertices = vertexArray ? vertexArray->size() : 0;
    // Without vertices there are zero buckets, and indicesInRange then refuses all input before
    // classifyEdge can take a modulo by zero.
    m_numBuckets = numVertices > kNone ? kNone : static_cast<unsigned int>(numVertices);
    m_bucketHeads.assign(m_numBuckets, kNone);
}

// Call this before adding primitives: edges are classified as they arrive, and earlier results are
// not recomputed. At 120 degrees the limit is -0.5, so a full fold with dot product -1 does not
// make a FEATURE.
void OutlineEdgeExtractor::setMaxFeatureAngle(double angle) {
    m_lowerCosLimit = Math::cos(angle);
}

void OutlineEdgeExtractor::addPrimitives(unsigned int verticesPerPrimitive, const Array<unsigned int>& indices,
                                         const std::vector<Vec3f>* primitiveNormals) {
    if (indices.size() < verticesPerPrimitive) return;
    addPrimitives(verticesPerPrimitive, indices.ptr(), indices.size(), primitiveNormals);
}

void OutlineEdgeExtractor::addPrimitives(unsigned int verticesPerPrimitive, const unsigned int* indices,
                                         size_t indexCount, const std::vector<Vec3f>* primitiveNormals) {
    WVK_ASSERT(verticesPerPrimitive > 0);
    WVK_ASSERT(indices);
    WVK_ASSERT(indexCount > 0);
    if (verticesPerPrimitive == 0 || !indices) return;
    if (verticesPerPrimitive < 2) return;

    const size_t numPrimitives = indexCount / verticesPerPrimitive;
    const size_t numUsedIndices = numPrimitives * verticesPerPrimitive;
    const internal::ArrayReader<Vec3f> vertices(m_vertexArray);
    if (!indicesInRange(indices, numUsedIndices, vertices.size())) return;

    // Missing normals are computed rather than read past the vector.
    size_t numGivenNormals = 0;
    if (primitiveNormals) {
        WVK_ASSERT(primitiveNormals->size() >= numPrimitives);
        numGivenNormals = primitiveNormals->size();
    }

    if (!reserveMore(numUsedIndices, numPrimitives)) return;
    for (size_t i = 0; i < numPrimitives; ++i) {
        const unsigned int* vertexIndices = indices + i * verticesPerPrimitive;
        // Numbering runs on over calls, so an edge can be compared with a primitive from an
        // earlier call.
        const unsigned int p = static_cast<unsigned int>(m_primitiveNormals.size());
        if (i < numGivenNormals) {
            // Given normals are stored as they are, entry i for primitive i of this call. They
            // need unit length, or the dot product is no cosine.
            m_primitiveNormals.push_back((*primitiveNormals)[i]);
        } else {
            m_primitiveNormals.push_back(
                primitiveNormal(*m_vertexArray, vertices, vertexIndices, verticesPerPrimitive));
        }
        for (unsigned int k = 0; k < verticesPerPrimitive; ++k) {
            const unsigned int next = k + 1 < verticesPerPrimitive ? k + 1 : 0;
            if (vertexIndices[k] != vertexIndices[next]) classifyEdge(vertexIndices[k], vertexIndices[next], p);
        }
    }
}

void OutlineEdgeExtractor::addFaceList(const Array<unsigned int>& faceList) {
    const size_t numFaceListEntries = faceList.size();
    const unsigned int* entries = faceList.ptr();
    const internal::ArrayReader<Vec3f> vertices(m_vertexArray);

    // Checked whole first, so that a malformed list adds nothing.
    size_t numFaces = 0;
    for (size_t i = 0; i < numFaceListEntries;) {
        const unsigned int numVerticesInFace = entries[i++];
        WVK_ASSERT(numVerticesInFace > 0);
        WVK_ASSERT(i + numVerticesInFace <= numFaceListEntries);
        if (numVerticesInFace == 0 || i + numVerticesInFace > numFaceListEntries) return;
        if (numVerticesInFace >= 2) {
            if (!indicesInRange(entries + i, numVerticesInFace, vertices.size())) return;
            ++numFaces;
        }
        i += numVerticesInFace;
    }

    // The entry count is an upper bound for the edges: {3, 0,1,2, 4, 2,1,5,6} has 9 entries but
    // only 7 polygon sides.
    if (!reserveMore(numFaceListEntries, numFaces)) return;
    for (size_t i = 0; i < numFaceListEntries;) {
        const unsigned int numVerticesInFace = entries[i++];
        const unsigned int* vertexIndices = entries + i;
        i += numVerticesInFace;
        if (numVerticesInFace < 2) continue;

        const unsigned int p = static_cast<unsigned int>(m_primitiveNormals.size());
        m_primitiveNormals.push_back(primitiveNormal(*m_vertexArray, vertices, vertexIndices, numVerticesInFace));
        for (unsigned int k = 0; k < numVerticesInFace; ++k) {
            const unsigned int next = k + 1 < numVerticesInFace ? k + 1 : 0;
            if (vertexIndices[k] != vertexIndices[next]) classifyEdge(vertexIndices[k], vertexIndices[next], p);
        }
    }
}

// Refuses indices outside the vertex array (they would be read for the
// normals) and an empty array (the buckets are counted by its vertices).
bool OutlineEdgeExtractor::indicesInRange(const unsigned int* indices, size_t indexCount, size_t numVertices) const {
    const bool haveVertices = m_numBuckets > 0 && numVertices > 0;
    WVK_ASSERT_TEXT(haveVertices, "vertexArray->size() > 0");
    if (!haveVertices) return false;
    for (size_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= numVertices) {
            WVK_ASSERT_TEXT(false, "indices[i] < vertexArray->size()");
            return false;
        }
    }
    return true;
}

// Grows geometrically, so that many small calls stay linear. Edge and
// primitive positions are 32-bit, with 0xFFFFFFFF as the end of a chain.
bool OutlineEdgeExtractor::reserveMore(size_t numEdges, size_t numPrimitives) {
    // The strict comparison keeps each new position below kNone, and subtracting on the right
    // avoids a sum that could wrap.
    const bool fits = numEdges < kNone - m_edgeKeys.size() && numPrimitives < kNone - m_primitiveNormals.size();
    WVK_ASSERT_TEXT(fits, "edge and primitive counts below 0xFFFFFFFF");
    if (!fits) return false;
    const size_t edgesNeeded = m_edgeKeys.size() + numEdges;
    // The four edge vectors grow in step, so one capacity speaks for all. With capacity 100 and 90
    // edges held, 20 more need 110 and reserve 200.
    if (edgesNeeded > m_edgeKeys.capacity()) {
        const size_t capacity = std::max(edgesNeeded, 2 * m_edgeKeys.capacity());
        m_nextEdge.reserve(capacity);
        m_edgeKeys.reserve(capacity);
        m_edgePrimIndex.reserve(capacity);
        m_edgeType.reserve(capacity);
    }
    const size_t normalsNeeded = m_primitiveNormals.size() + numPrimitives;
    if (normalsNeeded > m_primitiveNormals.capacity()) {
        m_primitiveNormals.reserve(std::max(normalsNeeded, 2 * m_primitiveNormals.capacity()));
    }
    return true;
}

void OutlineEdgeExtractor::classifyEdge(unsigned int vertexIndex1, unsigned int vertexIndex2,
                                        unsigned int primitiveIndex) {
    const EdgeKey edge(vertexIndex1, vertexIndex2);
    const int64_t key = edge.toKey();
    // Edges with the same index1 share a chain, so the full key is compared as well. Matching a
    // neighbour that runs the edge the other way relies on EdgeKey treating both directions alike.
    const unsigned int bucket = edge.index1() % m_numBuckets;
    for (unsigned int e = m_bucketHeads[bucket]; e != kNone; e = m_nextEdge[e]) {
        if (m_edgeKeys[e] != key) continue;
        // Later primitives are compared with the edge's first primitive only.
        const float dot = m_primitiveNormals[primitiveIndex] * m_primitiveNormals[m_edgePrimIndex[e]];
        const double d = dot;
        // FEATURE needs a cosine strictly between the two limits. With a crease angle of 30
        // degrees (cosine 0.866), a box edge gives 0 and becomes FEATURE, while a flat join gives
        // 1 and becomes INTERIOR. The negated comparisons also send NaN to FEATURE.
        if (!(d >= m_creaseCos) && !(m_lowerCosLimit >= d)) {
            m_edgeType[e] = FEATURE;
        } else if (m_edgeType[e] != FEATURE) {
            // FEATURE is final, whereas INTERIOR can still become FEATURE when a further primitive
            // meets the edge.
            m_edgeType[e] = INTERIOR;
        }
        return;
    }

    m_edgeKeys.push_back(key);
    m_edgePrimIndex.push_back(primitiveIndex);
    m_edgeType.push_back(OUTLINE);
    m_nextEdge.push_back(m_bucketHeads[bucket]);
    m_bucketHeads[bucket] = static_cast<unsigned int>(m_edgeKeys.size() - 1);
}

ref<Array<unsigned int>> OutlineEdgeExtractor::lineIndices() const {
    const size_t numEdgeKeys = m_edgeKeys.size();
    WVK_ASSERT(numEdgeKeys == m_edgePrimIndex.size());
    WVK_ASSERT(numEdgeKeys == m_edgeType.size());

    ref<Array<unsigned int>> lines = new Array<unsigned int>;
    if (numEdgeKeys == 0 || numEdgeKeys != m_edgeType.size()) return lines;

    size_t numOutputEdges = 0;
    // Counted first so that the array is sized once. This test has to match the one in the writing
    // loop, or out would run past the end.
    for (uint8_t type : m_edgeType) {
        if (type == FEATURE || type == OUTLINE) ++numOutputEdges;
    }
    if (numOutputEdges == 0) return lines;

    lines->resize(2 * numOutputEdges);
    unsigned int* out = lines->ptr();
    for (size_t e = 0; e < numEdgeKeys; ++e) {
        if (m_edgeType[e] != FEATURE && m_edgeType[e] != OUTLINE) continue;
        const EdgeKey edge = EdgeKey::fromKey(m_edgeKeys[e]);
        *out++ = edge.index1();
        *out++ = edge.index2();
    }
    return lines;
}

} // namespace wvk
