#pragma once

#include "wvk/GeometryBuilder.h"

#include <vector>

namespace wvk {

// Collects float vertices and 32-bit triangle indices. Indices are stored as
// given: a generator may add triangles before the vertices they refer to.
class GeometryBuilderTriangles : public GeometryBuilder {
public:
    GeometryBuilderTriangles() = default;
    ~GeometryBuilderTriangles() override = default;

    unsigned int addVertices(const Array<Vec3f>& vertices) override;
    unsigned int vertexCount() const override;
    void transformVertexRange(unsigned int first, unsigned int last, const Mat4f& matrix) override;
    void addTriangle(unsigned int i0, unsigned int i1, unsigned int i2) override;

    // New arrays the caller owns.
    ref<Array<Vec3f>> vertices() const;
    ref<Array<unsigned int>> triangles() const;
    // Each index cut to its low 16 bits, unchecked: for glyphs of at most
    // 65536 vertices.
    ref<Array<unsigned short>> trianglesUShort() const;

private:
    std::vector<Vec3f> m_vertices;
    std::vector<unsigned int> m_triangleIndices;
};

} // namespace wvk
