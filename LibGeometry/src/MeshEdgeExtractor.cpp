/*
 * Collects the distinct edges of lines, triangles, polygons and face lists as pairs of vertex
 * indices. Each primitive becomes a closed loop of edges, and addPrimitive appends one key per
 * edge to m_edgeKeys, repeats included. The repeats go in compact, which runs at the end of an
 * adding call once the vector has grown enough, and again before lineIndices unpacks the keys.
 * m_numSortedKeys holds the number of keys the last compaction left.
 */
#include "wvk/MeshEdgeExtractor.h"

#include "wvk/Assert.h"
#include "wvk/EdgeKey.h"

#include <algorithm>

namespace wvk {

MeshEdgeExtractor::MeshEdgeExtractor() : m_numSortedKeys(0) {}

void MeshEdgeExtractor::addPrimitives(unsigned int verticesPerPrimitive, const unsigned int* indices,
                                      size_t indexCount) {
    WVK_ASSERT(verticesPerPrimitive > 0);
    WVK_ASSERT(indices);
    WVK_ASSERT(indexCount > 0);
    if (verticesPerPrimitive == 0 || !indices) return;
    if (verticesPerPrimitive < 2) return;

    // Leftover indices are dropped: 8 indices at 3 per primitive give 2 primitives, and the last 2
    // go unread.
    const size_t numPrimitives = indexCount / verticesPerPrimitive;
    for (size_t p = 0; p < numPrimitives; ++p) {
        addPrimitive(indices + p * verticesPerPrimitive, verticesPerPrimitive);
    }
    compactIfGrown();
}

void MeshEdgeExtractor::addPrimitives(unsigned int verticesPerPrimitive, const Array<unsigned int>& indices) {
    if (indices.size() < verticesPerPrimitive) return;
    addPrimitives(verticesPerPrimitive, indices.ptr(), indices.size());
}

void MeshEdgeExtractor::addFaceList(const Array<unsigned int>& faceList) {
    const size_t numFaceListEntries = faceList.size();

    // Checked whole first, so that a malformed list adds nothing.
    for (size_t i = 0; i < numFaceListEntries;) {
        const unsigned int numVerticesInFace = faceList[i++];
        WVK_ASSERT(numVerticesInFace > 0);
        WVK_ASSERT(i + numVerticesInFace <= numFaceListEntries);
        if (numVerticesInFace == 0 || i + numVerticesInFace > numFaceListEntries) return;
        i += numVerticesInFace;
    }

    for (size_t i = 0; i < numFaceListEntries;) {
        const unsigned int numVerticesInFace = faceList[i++];
        if (numVerticesInFace >= 2) addPrimitive(faceList.ptr() + i, numVerticesInFace);
        i += numVerticesInFace;
    }
    compactIfGrown();
}

void MeshEdgeExtractor::addPrimitive(const unsigned int* vertexIndices, unsigned int vertexCount) {
    for (unsigned int k = 0; k < vertexCount; ++k) {
        const unsigned int a = vertexIndices[k];
        // The last corner joins back to the first, so a two-vertex line yields a-b and b-a.
        // Removing that repeat depends on EdgeKey giving both directions the same key.
        const unsigned int b = vertexIndices[k + 1 < vertexCount ? k + 1 : 0];
        if (a == b) continue;
        m_edgeKeys.push_back(EdgeKey(a, b).toKey());
    }
}

void MeshEdgeExtractor::compact() {
    // Keys are only appended between compactions, so equal counts mean that nothing new came in.
    if (m_numSortedKeys == m_edgeKeys.size()) return;
    std::sort(m_edgeKeys.begin(), m_edgeKeys.end());
    // unique drops adjacent equals only, hence the sort first.
    m_edgeKeys.erase(std::unique(m_edgeKeys.begin(), m_edgeKeys.end()), m_edgeKeys.end());
    m_numSortedKeys = m_edgeKeys.size();
}

// Shared edges are held twice until compacted; compacting whenever the keys
// have doubled keeps memory within a constant factor of the distinct edges.
void MeshEdgeExtractor::compactIfGrown() {
    // With 100000 distinct edges the next compaction comes above 200000 keys; up to 65536 edges it
    // waits for 131072.
    const size_t threshold = m_numSortedKeys > 65536 ? 2 * m_numSortedKeys : 131072;
    if (m_edgeKeys.size() > threshold) compact();
}

ref<Array<unsigned int>> MeshEdgeExtractor::lineIndices() {
    compact();

    ref<Array<unsigned int>> lines = new Array<unsigned int>;
    if (m_edgeKeys.empty()) return lines;

    lines->resize(2 * m_edgeKeys.size());
    unsigned int* out = lines->ptr();
    for (int64_t key : m_edgeKeys) {
        const EdgeKey edge = EdgeKey::fromKey(key);
        *out++ = edge.index1();
        *out++ = edge.index2();
    }
    return lines;
}

} // namespace wvk
