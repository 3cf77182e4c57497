/*
 * Collects vertices and triangle corners in two growing vectors and hands them out as newly
 * created arrays. Vertex numbers are positions in m_vertices, so they stay valid as more vertices
 * are appended. Triangle indices are stored unchecked, which lets a caller add faces before the
 * vertices they refer to.
 */
#include "wvk/GeometryBuilderTriangles.h"

namespace wvk {

unsigned int GeometryBuilderTriangles::addVertices(const Array<Vec3f>& vertices) {
    const unsigned int first = static_cast<unsigned int>(m_vertices.size());
    const Vec3f* data = vertices.ptr();
    // With no data the return value is still the number the next vertex will get.
    if (data) m_vertices.insert(m_vertices.end(), data, data + vertices.size());
    return first;
}

unsigned int GeometryBuilderTriangles::vertexCount() const {
    return static_cast<unsigned int>(m_vertices.size());
}

// Both ends of the range are inclusive. The matrix is applied as an affine transform: its fourth
// row is not read and there is no division by w. A first beyond the end changes nothing.
void GeometryBuilderTriangles::transformVertexRange(unsigned int first, unsigned int last, const Mat4f& m) {
    // A range reaching past the vertices is cut at the last one.
    const size_t end = last < m_vertices.size() ? static_cast<size_t>(last) + 1 : m_vertices.size();
    for (size_t i = first; i < end; ++i) {
        Vec3f& v = m_vertices[i];
        const float x = v.x(), y = v.y(), z = v.z();
        v.set(m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3), m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3),
              m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3));
    }
}

void GeometryBuilderTriangles::addTriangle(unsigned int i0, unsigned int i1, unsigned int i2) {
    m_triangleIndices.push_back(i0);
    m_triangleIndices.push_back(i1);
    m_triangleIndices.push_back(i2);
}

ref<Array<Vec3f>> GeometryBuilderTriangles::vertices() const {
    return ref<Array<Vec3f>>(new Array<Vec3f>(m_vertices));
}

ref<Array<unsigned int>> GeometryBuilderTriangles::triangles() const {
    return ref<Array<unsigned int>>(new Array<unsigned int>(m_triangleIndices));
}

// Only the low 16 bits of an index are kept, so 65536 would become 0; the result matches
// triangles() as long as no index exceeds 65535.
ref<Array<unsigned short>> GeometryBuilderTriangles::trianglesUShort() const {
    ref<Array<unsigned short>> result(new Array<unsigned short>);
    if (!m_triangleIndices.empty()) {
        result->resize(m_triangleIndices.size());
        unsigned short* out = result->ptr();
        for (size_t i = 0; i < m_triangleIndices.size(); ++i) {
            out[i] = static_cast<unsigned short>(m_triangleIndices[i] & 0xFFFFu);
        }
    }
    return result;
}

} // namespace wvk
