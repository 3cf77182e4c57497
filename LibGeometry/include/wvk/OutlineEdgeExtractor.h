#pragma once

#include "wvk/Array.h"
#include "wvk/Object.h"
#include "wvk/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wvk {

// Outline of a surface: its boundary edges (in one primitive only) and its
// feature edges (between primitives whose normals differ by more than the
// crease angle). Smooth interior edges are left out.
class OutlineEdgeExtractor {
public:
    // The vertex array is not owned and must outlive the extractor.
    OutlineEdgeExtractor(double creaseAngle, const ValueArray<Vec3f>* vertexArray);

    // Edges between primitives whose normals differ by at least this angle
    // (radians) are no feature edges.
    void setMaxFeatureAngle(double angle);

    // size / verticesPerPrimitive primitives, one after the other. Given
    // normals replace the computed ones, primitive i taking element i.
    void addPrimitives(unsigned int verticesPerPrimitive, const Array<unsigned int>& indices,
                       const std::vector<Vec3f>* primitiveNormals = nullptr);
    // Faces written as a vertex count followed by that many indices. A
    // malformed list is refused as a whole.
    void addFaceList(const Array<unsigned int>& faceList);

    // (index1, index2) of every outline and feature edge, in order of first
    // appearance.
    ref<Array<unsigned int>> lineIndices() const;

    // One unit normal per primitive added, in order.
    const std::vector<Vec3f>& primitiveNormals() const { return m_primitiveNormals; }

private:
    enum EdgeType : uint8_t { INTERIOR = 0, FEATURE = 1, OUTLINE = 2 };

    void addPrimitives(unsigned int verticesPerPrimitive, const unsigned int* indices, size_t indexCount,
                       const std::vector<Vec3f>* primitiveNormals);
    bool indicesInRange(const unsigned int* indices, size_t indexCount, size_t numVertices) const;
    bool reserveMore(size_t numEdges, size_t numPrimitives);
    void classifyEdge(unsigned int vertexIndex1, unsigned int vertexIndex2, unsigned int primitiveIndex);

    double m_creaseCos;
    double m_lowerCosLimit;
    const ValueArray<Vec3f>* m_vertexArray;
    unsigned int m_numBuckets;
    std::vector<unsigned int> m_bucketHeads;
    std::vector<unsigned int> m_nextEdge;
    std::vector<int64_t> m_edgeKeys;
    std::vector<unsigned int> m_edgePrimIndex;
    std::vector<uint8_t> m_edgeType;
    std::vector<Vec3f> m_primitiveNormals;
};

} // namespace wvk
