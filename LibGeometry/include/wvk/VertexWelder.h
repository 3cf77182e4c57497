#pragma once

#include "wvk/Array.h"
#include "wvk/Object.h"
#include "wvk/Vector3.h"

#include <vector>

namespace wvk {

// Merges vertices closer than a welding distance, offered one at a time.
// A spatial hash over cubic cells keeps each lookup to at most 8 cells.
class VertexWelder {
public:
    VertexWelder();
    ~VertexWelder();
    VertexWelder(const VertexWelder&) = delete;
    VertexWelder& operator=(const VertexWelder&) = delete;

    // Called once, before the first weld. The cell size becomes at least
    // 2.1 times the welding distance.
    void initialize(double weldingDistance, double cellSize, unsigned int numBuckets);
    void reserveVertices(unsigned int count);

    // The index of the vertex to use for this point: an earlier one closer
    // than the welding distance (*welded true) or the point added as a new
    // one. 0xFFFFFFFF when the point cannot be welded (no initialize, or a
    // coordinate too far out for the cells).
    unsigned int weldVertex(const Vec3f& vertex, bool* welded);

    double cellSize() const { return m_cellSize; }
    unsigned int vertexCount() const { return static_cast<unsigned int>(m_vertices.size()); }
    const Vec3f& vertex(unsigned int index) const { return m_vertices[index]; }
    ref<Array<Vec3f>> createVertexArray() const;

private:
    unsigned int bucketOf(int i, int j, int k) const;

    double m_weldingDistance;
    double m_cellSize;
    unsigned int m_numBuckets;
    std::vector<unsigned int> m_firstVertexInBucket;
    std::vector<unsigned int> m_nextVertexInBucket;
    std::vector<Vec3f> m_vertices;
};

} // namespace wvk
