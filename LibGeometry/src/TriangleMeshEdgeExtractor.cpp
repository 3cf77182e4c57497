/*
 * Finds the outlines of polygons that were split into triangles, leaving out the diagonals.
 * Triangles of one polygon carry the same entry in triangleKeys. addTriangles sizes the hash table
 * and passes three edges per triangle to addEdge, which stores a distinct edge once with the key
 * of its first triangle, and blanks that key to kNone when a triangle with the same key meets the
 * edge again. lineIndices writes out the edges whose key is not blanked.
 */
#include "wvk/TriangleMeshEdgeExtractor.h"

#include "wvk/Assert.h"
#include "wvk/DebugTimer.h"
#include "wvk/EdgeKey.h"

namespace wvk {

namespace {

const unsigned int kNone = 0xFFFFFFFFu;

} // namespace

TriangleMeshEdgeExtractor::TriangleMeshEdgeExtractor() : m_numBuckets(0) {}

void TriangleMeshEdgeExtractor::addTriangles(const Array<unsigned int>& indices,
                                             const Array<unsigned int>& triangleKeys) {
    DebugTimer timer("TriangleMeshEdgeExtractor::addTriangles", 1);
    timer.echoMessage("starting #tris=%d, #indices=%d", static_cast<int>(indices.size() / 3),
                      static_cast<int>(indices.size()));

    const size_t numTris = indices.size() / 3;
    WVK_ASSERT(triangleKeys.size() >= numTris);
    if (triangleKeys.size() < numTris) return;
    // Returning here also keeps a bucket count of zero, and with it a modulo by zero, out of
    // addEdge.
    if (numTris == 0) return;
    // Edge positions are 32-bit, with 0xFFFFFFFF as the end of a chain.
    const bool fits = numTris <= (kNone - 1 - m_edgeKeys.size()) / 3;
    WVK_ASSERT_TEXT(fits, "m_edgeKeys.size() + 3*numTris < 0xFFFFFFFF");
    if (!fits) return;

    // Has to come before the addEdge calls, which read the chains. The check above ensures that
    // numTris fits in 32 bits.
    setBucketCount(static_cast<unsigned int>(numTris));
    const size_t newEdgeCount = m_edgeKeys.size() + 3 * numTris;
    m_nextEdge.reserve(newEdgeCount);
    m_edgeKeys.reserve(newEdgeCount);
    m_triKeys.reserve(newEdgeCount);

    const unsigned int* triIndices = indices.ptr();
    const unsigned int* keys = triangleKeys.ptr();
    for (size_t t = 0; t < numTris; ++t) {
        const unsigned int a = triIndices[3 * t];
        const unsigned int b = triIndices[3 * t + 1];
        const unsigned int c = triIndices[3 * t + 2];
        const unsigned int key = keys[t];
        // A quad 0,1,2,3 split into (0,1,2) and (0,2,3) under one key stores 5 edges; 0-2 is met
        // twice, so 4 are written out.
        addEdge(a, b, key);
        addEdge(b, c, key);
        addEdge(c, a, key);
    }

    timer.echoMessage("done");
}

// The bucket count follows the triangle count of the latest call; edges of
// earlier calls are linked into the new buckets again.
void TriangleMeshEdgeExtractor::setBucketCount(unsigned int numBuckets) {
    // With the count unchanged the chains still hold, so nothing is relinked.
    if (numBuckets == m_numBuckets) return;
    m_numBuckets = numBuckets;
    m_bucketHeads.assign(numBuckets, kNone);
    for (size_t e = 0; e < m_edgeKeys.size(); ++e) {
        const unsigned int bucket = EdgeKey::fromKey(m_edgeKeys[e]).index1() % m_numBuckets;
        // The old links can be overwritten as the loop goes, because it runs by position and not
        // along the chains.
        m_nextEdge[e] = m_bucketHeads[bucket];
        m_bucketHeads[bucket] = static_cast<unsigned int>(e);
    }
}

void TriangleMeshEdgeExtractor::addEdge(unsigned int vertexIndex1, unsigned int vertexIndex2,
                                        unsigned int triangleKey) {
    if (vertexIndex1 == vertexIndex2) return;

    const EdgeKey edge(vertexIndex1, vertexIndex2);
    const int64_t key = edge.toKey();
    const unsigned int bucket = edge.index1() % m_numBuckets;
    for (unsigned int e = m_bucketHeads[bucket]; e != kNone; e = m_nextEdge[e]) {
        // Only the first triangle's key is compared: keys 7, 8, 8 on one edge leave it in, 7, 8, 7
        // take it out. A triangleKey of 0xFFFFFFFF would read as already blanked, so callers must
        // not use it.
        if (m_edgeKeys[e] == key) {
            // Both triangles belong to one polygon: the edge is a diagonal.
            if (m_triKeys[e] == triangleKey) m_triKeys[e] = kNone;
            return;
        }
    }

    m_edgeKeys.push_back(key);
    m_triKeys.push_back(triangleKey);
    m_nextEdge.push_back(m_bucketHeads[bucket]);
    m_bucketHeads[bucket] = static_cast<unsigned int>(m_edgeKeys.size() - 1);
}

ref<Array<unsigned int>> TriangleMeshEdgeExtractor::lineIndices() const {
    DebugTimer timer("TriangleMeshEdgeExtractor::lineIndices", 1);
    timer.echoMessage("starting...");

    const size_t numEdgeKeys = m_edgeKeys.size();
    WVK_ASSERT(numEdgeKeys == m_triKeys.size());

    ref<Array<unsigned int>> lines = new Array<unsigned int>;
    if (numEdgeKeys == 0 || numEdgeKeys != m_triKeys.size()) return lines;

    size_t numOutputEdges = 0;
    for (unsigned int triKey : m_triKeys) {
        if (triKey != kNone) ++numOutputEdges;
    }
    if (numOutputEdges > 0) {
        lines->resize(2 * numOutputEdges);
        unsigned int* out = lines->ptr();
        for (size_t e = 0; e < numEdgeKeys; ++e) {
            // The same test as in the count above, so that out fills the array exactly.
            if (m_triKeys[e] == kNone) continue;
            const EdgeKey edge = EdgeKey::fromKey(m_edgeKeys[e]);
            *out++ = edge.index1();
            *out++ = edge.index2();
        }
    }

    timer.echoMessage("num output edges=%d", static_cast<int>(numOutputEdges));
    timer.echoMessage("done");
    return lines;
}

} // namespace wvk
