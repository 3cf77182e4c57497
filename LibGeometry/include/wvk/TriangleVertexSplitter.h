#pragma once

#include "wvk/Array.h"
#include "wvk/Object.h"
#include "wvk/Vector3.h"

#include <vector>

namespace wvk {

// Splits the shared vertices of a triangle mesh where the triangles' normals
// differ by more than a crease angle: one copy per group of agreeing
// triangles, each with the sum of their normals, so that smooth shading
// keeps sharp creases. The split runs once, on first access.
class TriangleVertexSplitter {
public:
    // The inputs are not owned and must outlive the splitter.
    TriangleVertexSplitter(const ValueArray<unsigned int>& triangleIndices, const ValueArray<Vec3f>& vertices,
                           double creaseAngle);
    TriangleVertexSplitter(const TriangleVertexSplitter&) = delete;
    TriangleVertexSplitter& operator=(const TriangleVertexSplitter&) = delete;

    // The output indices (the shared array itself).
    ref<Array<unsigned int>> triangleIndices();
    ref<Array<Vec3f>> vertexArray();
    // Per output vertex the input vertex it was made from.
    ref<Array<unsigned int>> perVertexOriginalIndices();
    // Per output vertex its normal sum, normalised.
    ref<Array<Vec3f>> vertexNormals();

private:
    void computeIfNeeded();
    void compute();
    unsigned int vertexCopy(unsigned int inputIndex, const Vec3f& normal, const Vec3f& position);
    unsigned int appendVertex(const Vec3f& position, const Vec3f& normal);

    double m_creaseCos;
    const ValueArray<unsigned int>* m_triangleIndices;
    const ValueArray<Vec3f>* m_vertices;
    bool m_isComputed;
    ref<Array<unsigned int>> m_outputIndices;
    std::vector<unsigned int> m_firstCopy;
    std::vector<unsigned int> m_nextCopy;
    std::vector<Vec3f> m_outputVertices;
    std::vector<Vec3f> m_outputNormals;
};

} // namespace wvk
