#pragma once

#include "wvk/Array.h"
#include "wvk/Matrix4.h"
#include "wvk/Object.h"
#include "wvk/Vector3.h"

namespace wvk {

// Sink for triangle geometry. Generators append vertices, get the index of
// the first one back, then add triangles, quads, strips, fans and polygons
// by vertex index. Every composite operation goes through the four
// primitives below (virtually), so a subclass that overrides addTriangle or
// addQuad sees everything the composite operations produce.
class GeometryBuilder : public Object {
public:
    GeometryBuilder() = default;
    ~GeometryBuilder() override = default;

    // Appends the vertices; returns the index of the first one (the count
    // before the call).
    virtual unsigned int addVertices(const Array<Vec3f>& vertices) = 0;
    virtual unsigned int vertexCount() const = 0;
    // Transforms the vertices first..last (both inclusive) as points.
    virtual void transformVertexRange(unsigned int first, unsigned int last, const Mat4f& matrix) = 0;
    virtual void addTriangle(unsigned int i0, unsigned int i1, unsigned int i2) = 0;

    virtual void addTriangles(const Array<unsigned int>& indices);
    virtual void addTriangles(const Array<int>& indices);
    virtual void addTriangleFan(const Array<unsigned int>& indices);
    virtual void addTriangleStrip(const Array<unsigned int>& indices);
    virtual void addTriangleByVertices(const Vec3f& v0, const Vec3f& v1, const Vec3f& v2);
    // Split along the diagonal i0-i2.
    virtual void addQuad(unsigned int i0, unsigned int i1, unsigned int i2, unsigned int i3);
    virtual void addQuads(const Array<unsigned int>& indices);
    virtual void addQuads(const Array<int>& indices);
    virtual void addQuadStrip(const Array<unsigned int>& indices);
    virtual void addQuadByVertices(const Vec3f& v0, const Vec3f& v1, const Vec3f& v2, const Vec3f& v3);
    virtual void addPolygon(const Array<unsigned int>& indices);
};

} // namespace wvk
