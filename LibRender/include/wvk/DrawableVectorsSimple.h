#pragma once

#include "wvk/Array.h"
#include "wvk/BoundingBox.h"
#include "wvk/Color.h"
#include "wvk/Drawable.h"
#include "wvk/DrawableVectors.h"
#include "wvk/Matrix4.h"
#include "wvk/String.h"
#include "wvk/Vector3.h"

#include <cstddef>
#include <cstdint>

namespace wvk {

// The light vector drawable: a generated glyph of a line shaft and two
// crossed flat head triangles (no normals), one copy per (position, vector)
// pair. The glyph matrices are computed at the first draw and kept, 16 floats
// per vector, until the vectors or the position scaling are set again.
class DrawableVectorsSimple : public Drawable {
public:
    DrawableVectorsSimple();
    DrawableVectorsSimple(const String& vectorMatrixUniformName, const String& colorUniformName);
    ~DrawableVectorsSimple() override;

    void render(OpenGLContext* oglContext, ShaderProgram* shaderProgram, const MatrixState& matrixState,
                const RenderHints* renderHints) override;
    void renderNonShader(OpenGLContext* oglContext, const MatrixState& matrixState,
                         const RenderHints* renderHints) override;
    void createUploadBufferObjectsGPU(OpenGLContext* oglContext) override;
    // Keeps the combined index array.
    void releaseBufferObjectsGPU() override;
    size_t vertexCount() const override;
    size_t triangleCount() const override;
    size_t faceCount() const override;
    BoundingBox boundingBox() const override { return m_boundingBox; }
    // Uses the cached matrices when there are any, but never fills the cache.
    bool rayIntersectWithDetail(const Ray& ray, Vec3d* intersectionPoint, ref<HitDetail>* hitDetail) const override;

    // As DrawableVectors::vectorMatrix, from this drawable's data.
    virtual void vectorMatrix(size_t index, Mat4f* out) const;

    void setSingleColor(const Color3f& color) { m_singleColor = color; }
    Color3f singleColor() const { return m_singleColor; }
    // Sizes relative to the glyph length; they take effect at generateGlyph.
    void setHeadRelativeLength(float length) { m_headRelativeLength = length; }
    void setHeadRelativeRadius(float radius) { m_headRelativeRadius = radius; }
    // Applied at every shader draw.
    void setLineWidth(float width) { m_lineWidth = width; }
    // 1 symmetric arrow, 2 symmetric reverse arrow, anything else the arrow.
    void setGlyphType(uint32_t glyphType) { m_glyphType = glyphType; }
    uint32_t glyphType() const { return m_glyphType; }
    void generateGlyph();

    // Empties the matrix cache; the positions grow the bounding box.
    void setVectors(Array<Vec3f>* vertexArray, Array<Vec3f>* vectorArray);
    void setVectorColors(Array<Color3f>* colors) { m_colorArray = colors; }
    // Empties the matrix cache. See DrawableVectors::setPositionScaling.
    void setPositionScaling(Array<Vec3f>* anchors, Object* scaleProvider);

    Array<Vec3f>* vertexArray() const { return m_vertexArray.p(); }
    Array<Vec3f>* vectorArray() const { return m_vectorArray.p(); }
    Array<Color3f>* vectorColors() const { return m_colorArray.p(); }
    size_t vectorCount() const;

    void setRayIntersectionEnabled(bool enable) { m_rayIntersectionEnabled = enable; }
    bool isRayIntersectionEnabled() const { return m_rayIntersectionEnabled; }

    void computeVectorMatrices();
    // The cache: 16 floats per vector, or empty.
    const Array<float>* vectorMatrices() const { return m_vectorMatArray.p(); }
    const DrawableGeo* glyph() const { return m_vectorGlyph.p(); }
    // Triangle indices followed by line indices, as last uploaded; may be empty.
    const Array<uint16_t>* combinedIndices() const { return m_combinedIndices.p(); }

private:
    String m_vectorMatrixUniformName;
    String m_colorUniformName;
    Color3f m_singleColor;
    ref<Array<Vec3f>> m_vertexArray;
    ref<Array<Vec3f>> m_vectorArray;
    ref<Array<float>> m_vectorMatArray;
    float m_headRelativeLength;
    float m_headRelativeRadius;
    float m_lineWidth;
    uint32_t m_glyphType;
    ref<Array<Vec3f>> m_scalingAnchors;
    ref<Object> m_scaleProvider;
    const VectorPositionScaleProvider* m_scaleFactorSource;
    ref<Array<Color3f>> m_colorArray;
    ref<DrawableGeo> m_vectorGlyph;
    ref<PrimitiveSetIndexedUShort> m_glyphLineSet;
    ref<PrimitiveSetIndexedUShort> m_glyphTriangleSet;
    BoundingBox m_glyphBoundingBox;
    BoundingBox m_boundingBox;
    bool m_rayIntersectionEnabled;
    bool m_useBufferObjects;
    ref<BufferObjectManaged> m_glyphVertexBuffer;
    ref<BufferObjectManaged> m_glyphIndexBuffer;
    ref<Array<uint16_t>> m_combinedIndices;
};

} // namespace wvk
