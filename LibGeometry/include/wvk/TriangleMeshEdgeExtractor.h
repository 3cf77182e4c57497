#pragma once

#include "wvk/Array.h"
#include "wvk/Object.h"

#include <cstdint>
#include <vector>

namespace wvk {

// Mesh lines of a triangulated surface: triangles with the same key form
// one polygon, and edges between two triangles of one key (the diagonals
// of the triangulation) are left out.
class TriangleMeshEdgeExtractor {
public:
    TriangleMeshEdgeExtractor();

    // Three indices per triangle, one key per triangle. A key of
    // 0xFFFFFFFF hides every edge first seen in that triangle.
    void addTriangles(const Array<unsigned int>& indices, const Array<unsigned int>& triangleKeys);

    // (index1, index2) of every kept edge, in order of first appearance.
    ref<Array<unsigned int>> lineIndices() const;

private:
    void addEdge(unsigned int vertexIndex1, unsigned int vertexIndex2, unsigned int triangleKey);
    void setBucketCount(unsigned int numBuckets);

    // Chained hash of the edges: bucket by the smaller vertex index, chains
    // kept as links between positions in the per-edge vectors.
    unsigned int m_numBuckets;
    std::vector<unsigned int> m_bucketHeads;
    std::vector<unsigned int> m_nextEdge;
    std::vector<int64_t> m_edgeKeys;
    std::vector<unsigned int> m_triKeys;
};

} // namespace wvk
