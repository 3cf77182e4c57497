/*
 * Merges nearby points by spatial hashing. Space is cut into cubic cells whose numbers hash to
 * buckets, and each bucket heads a linked list of vertex indices threaded through an array
 * parallel to the vertices. weldVertex searches the buckets of the cells its tolerance box
 * touches, then returns a match or stores the point under its own cell. initialize has to run
 * first, since it sizes the buckets and cells.
 */
#include "wvk/VertexWelder.h"

#include "wvk/Assert.h"

#include <cstdint>

namespace wvk {

namespace {

const unsigned int kNone = 0xFFFFFFFFu;

// Cell number of a coordinate divided by the cell size, truncated toward
// zero (so cell 0 is twice as wide). False when it would not fit an int:
// wrapping would hash far-away points into near cells.
bool cellNumber(double q, int* cell) {
    // The open bounds suit truncation: 2147483647.9 still becomes 2147483647. The negated test
    // also rejects NaN, for which both comparisons are false.
    if (!(q > -2147483649.0 && q < 2147483648.0)) return false;
    *cell = static_cast<int>(q);
    return true;
}

} // namespace

VertexWelder::VertexWelder() : m_weldingDistance(0.0), m_cellSize(0.0), m_numBuckets(0) {}

VertexWelder::~VertexWelder() {}

void VertexWelder::initialize(double weldingDistance, double cellSize, unsigned int numBuckets) {
    WVK_ASSERT(weldingDistance >= 0);
    // clang-format off
    WVK_ASSERT(cellSize > 2*weldingDistance);
    // clang-format on
    WVK_ASSERT(numBuckets > 0);

    m_weldingDistance = weldingDistance;
    m_numBuckets = numBuckets;
    const double minCellSize = 2.1 * weldingDistance;
    // A cell wider than twice the distance lets the search box meet at most two cells per axis, so
    // at most 8 in all. For example, distance 1.0 with cell size 2.05 gives 2.1.
    m_cellSize = minCellSize > cellSize ? minCellSize : cellSize;
    m_firstVertexInBucket.assign(numBuckets, kNone);
}

void VertexWelder::reserveVertices(unsigned int count) {
    m_vertices.reserve(count);
    m_nextVertexInBucket.reserve(count);
}

unsigned int VertexWelder::bucketOf(int i, int j, int k) const {
    const uint32_t hash = static_cast<uint32_t>(i) * 2376512323u + static_cast<uint32_t>(j) * 3625334849u +
                          static_cast<uint32_t>(k) * 3407524639u;
    return hash % m_numBuckets;
}

unsigned int VertexWelder::weldVertex(const Vec3f& vertex, bool* welded) {
    if (welded) *welded = false;
    WVK_ASSERT(m_cellSize > 0 && m_numBuckets > 0);
    if (!(m_cellSize > 0 && m_numBuckets > 0)) return kNone;

    const double d = m_weldingDistance;
    const double s = m_cellSize;
    int lo[3];
    int hi[3];
    int own[3];
    for (int axis = 0; axis < 3; ++axis) {
        const double c = vertex[axis];
        // With d = 0.1, s = 1 and c = 0.95, lo is 0, hi is 1 and own is 0.
        const bool inRange =
            cellNumber((c - d) / s, &lo[axis]) && cellNumber((c + d) / s, &hi[axis]) && cellNumber(c / s, &own[axis]);
        WVK_ASSERT_TEXT(inRange, "|coordinate / m_cellSize| < 2^31");
        if (!inRange) return kNone;
    }

    const double maxDistanceSquared = d * d;
    unsigned int prevBuckets[8];
    unsigned int numPrevBuckets = 0;
    for (int i = lo[0]; i <= hi[0]; ++i) {
        for (int j = lo[1]; j <= hi[1]; ++j) {
            for (int k = lo[2]; k <= hi[2]; ++k) {
                const unsigned int bucket = bucketOf(i, j, k);
                bool searched = false;
                for (unsigned int b = 0; b < numPrevBuckets; ++b) {
                    if (prevBuckets[b] == bucket) searched = true;
                }
                // Different cells can share a bucket, whose chain needs walking only once.
                if (searched) continue;
                WVK_ASSERT(numPrevBuckets < 8);
                if (numPrevBuckets < 8) prevBuckets[numPrevBuckets++] = bucket;

                for (unsigned int v = m_firstVertexInBucket[bucket]; v != kNone; v = m_nextVertexInBucket[v]) {
                    const Vec3f& other = m_vertices[v];
                    const float dx = vertex.x() - other.x();
                    const float dy = vertex.y() - other.y();
                    const float dz = vertex.z() - other.z();
                    const float distanceSquared = dx * dx + dy * dy + dz * dz;
                    // The first match in chain order wins, not the nearest. The comparison is
                    // strict, so a distance of 0 welds nothing, not even equal points.
                    if (static_cast<double>(distanceSquared) < maxDistanceSquared) {
                        if (welded) *welded = true;
                        return v;
                    }
                }
            }
        }
    }

    // An index equal to kNone would read as the end of a chain.
    const bool fits = m_vertices.size() < kNone;
    WVK_ASSERT_TEXT(fits, "vertexCount() < 0xFFFFFFFF");
    if (!fits) return kNone;

    const unsigned int bucket = bucketOf(own[0], own[1], own[2]);
    const unsigned int index = static_cast<unsigned int>(m_vertices.size());
    m_vertices.push_back(vertex);
    // The new vertex becomes the chain's head, so the old head must be saved as its successor
    // before being overwritten.
    m_nextVertexInBucket.push_back(m_firstVertexInBucket[bucket]);
    m_firstVertexInBucket[bucket] = index;
    return index;
}

ref<Array<Vec3f>> VertexWelder::createVertexArray() const {
    ref<Array<Vec3f>> vertices = new Array<Vec3f>;
    vertices->assign(m_vertices);
    return vertices;
}

} // namespace wvk
