#pragma once

#include "wvk/Array.h"
#include "wvk/BoundingBox.h"
#include "wvk/Collection.h"
#include "wvk/Color.h"
#include "wvk/Drawable.h"
#include "wvk/Matrix4.h"
#include "wvk/PrimitiveSet.h"
#include "wvk/Vector2.h"
#include "wvk/Vector3.h"
#include "wvk/VertexBundle.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wvk {

class VertexAttribute;

// Indexed geometry: a vertex bundle and the primitive sets that index it,
// with the bounding box of the positions. Draws through a shader program,
// through fixed-function client arrays or, below OpenGL 2.0, vertex by
// vertex; buffer objects are made only in BUFFER_OBJECT mode.
class DrawableGeo : public Drawable {
public:
    enum RenderMode : uint32_t { VERTEX_ARRAY = 0, BUFFER_OBJECT = 1 };

    DrawableGeo();
    ~DrawableGeo() override;

    void render(OpenGLContext* oglContext, ShaderProgram* shaderProgram, const MatrixState& matrixState,
                const RenderHints* renderHints) override;
    void renderNonShader(OpenGLContext* oglContext, const MatrixState& matrixState,
                         const RenderHints* renderHints) override;
    void createUploadBufferObjectsGPU(OpenGLContext* oglContext) override;
    void releaseBufferObjectsGPU() override;
    size_t vertexCount() const override;
    size_t triangleCount() const override;
    size_t faceCount() const override;
    BoundingBox boundingBox() const override { return m_boundingBox; }
    bool rayIntersectWithDetail(const Ray& ray, Vec3d* intersectionPoint, ref<HitDetail>* hitDetail) const override;

    void renderFixedFunction(OpenGLContext* oglContext);
    void renderImmediateMode(OpenGLContext* oglContext);

    // Sets the positions and recomputes the bounding box.
    void setVertexArray(Array<Vec3f>* vertexArray);
    // Sets the positions with a box the caller computed.
    void setVertexArray(Array<Vec3f>* vertexArray, const BoundingBox& boundingBox);
    void setNormalArray(Array<Vec3f>* normals);
    void setTextureCoordArray(Array<Vec2f>* textureCoords);
    void setColorArray(Array<Color3ub>* colors);
    // Adds a named generic attribute or replaces the one of that name.
    void setVertexAttribute(VertexAttribute* vertexAttribute);
    Array<Vec3f>* vertexArray() const { return m_vertexBundle->vertexArray(); }
    Array<Vec3f>* normalArray() const { return m_vertexBundle->normalArray(); }
    Array<Vec2f>* textureCoordArray() const { return m_vertexBundle->textureCoordArray(); }
    Array<Color3ub>* colorArray() const { return m_vertexBundle->colorArray(); }
    VertexBundle* vertexBundle() const { return m_vertexBundle.p(); }

    // Changing the mode releases the buffer objects.
    void setRenderMode(RenderMode renderMode);
    RenderMode renderMode() const { return m_renderMode; }

    size_t primitiveSetCount() const { return m_primitiveSets.size(); }
    // Null (after the report) for an index past the end.
    const PrimitiveSet* primitiveSet(size_t index) const;
    PrimitiveSet* primitiveSet(size_t index);
    // A null set is reported and not added.
    void addPrimitiveSet(PrimitiveSet* primitiveSet);
    void removeAllPrimitiveSets();

    // The vertex indices of one face counted over all sets in order; empty
    // for a face past the last.
    void getFaceIndices(size_t faceIndex, Array<uint32_t>* indices) const;

    void recomputeBoundingBox();
    void setBoundingBox(const BoundingBox& boundingBox) { m_boundingBox = boundingBox; }

    // Shares the arrays, generic attributes and primitive sets; no buffers.
    ref<DrawableGeo> shallowCopy() const;

    // Building and conversion. New sets and arrays carry no buffer objects:
    // call createUploadBufferObjectsGPU again before drawing from buffers.

    // Per-vertex unit normals averaged over the triangles, each triangle
    // weighing the same; unused vertices get (0, 0, 0).
    void computeNormals();
    // Records of vertex count and indices ([3, a, b, c, 3, ...]) of every
    // triangle of the triangle-type sets.
    ref<Array<uint32_t>> createFaceList() const;
    // One TRIANGLES set from face-list records (polygons become fans); 16-bit
    // when the largest index allows. Vertex arrays are left as they are.
    void setFromFaceList(const Array<uint32_t>& faceList);
    // Positions three per triangle, or four per quad (two triangles sharing
    // the diagonal from the first to the third corner); always 32-bit.
    void setFromTriangleVertexArray(Array<Vec3f>* vertexArray);
    void setFromQuadVertexArray(Array<Vec3f>* vertexArray);
    // Positions only; normals are left as they were.
    void transform(const Mat4d& matrix);
    // Appends the others' positions and sets (re-indexed, 32-bit). Normals,
    // colours, texture coordinates and generic attributes are dropped; a
    // drawable without vertices is skipped.
    void merge(const Collection<DrawableGeo>& drawables);
    // The appended positions are transformed when a transformation is given.
    void merge(const DrawableGeo& drawable, const Mat4d* transformation);
    // Narrows the 32-bit sets while the vertex count is below 65535; returns
    // the number of sets converted.
    int convertIndicesToUShort();
    // Merges vertices closer than the distance; all sets become 32-bit
    // unscoped ones and the per-vertex arrays other than positions are
    // dropped. Positions that are not finite, or an infinite distance, leave
    // the drawable unchanged.
    void weldVertices(double weldingDistance);

    // Ray picking over every face of every set; face numbers count over all
    // sets in order, also faces that cannot be tested.

    // The nearest hit; outputs are written only on a hit.
    bool rayIntersect(const Ray& ray, Vec3d* intersectionPoint, Vec3d* normal, uint32_t* faceHit) const;
    // All hits in walk order (not by distance); the arrays are emptied first.
    bool rayIntersectAll(const Ray& ray, Array<Vec3d>* intersectionPoints, Array<uint32_t>* facesHit) const;
    // All hits in walk order appended to the lists given; nothing is cleared.
    // Point and segment hits have the normal (0, 0, 0).
    bool appendRayIntersections(const Ray& ray, std::vector<Vec3d>* intersectionPoints, std::vector<Vec3d>* normals,
                                std::vector<uint32_t>* faceIndices, std::vector<double>* distances) const;

private:
    template <typename OnHit>
    void walkFaces(const Ray& ray, bool directTriangles, bool wantNormal, OnHit onHit) const;

    ref<VertexBundle> m_vertexBundle;
    std::vector<ref<PrimitiveSet>> m_primitiveSets;
    BoundingBox m_boundingBox;
    RenderMode m_renderMode;
};

} // namespace wvk
