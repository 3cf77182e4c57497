#pragma once

#include "wvk/Array.h"
#include "wvk/BoundingBox.h"
#include "wvk/Color.h"
#include "wvk/Drawable.h"
#include "wvk/Matrix4.h"
#include "wvk/String.h"
#include "wvk/Vector3.h"

#include <cstddef>
#include <cstdint>

namespace wvk {

class BufferObjectManaged;
class DrawableGeo;
class PrimitiveSetIndexedUShort;

// The factor by which vector drawables move each glyph from its anchor point
// (a + (p - a) * f). Read again for every glyph matrix, so a change shows at
// the next draw (the simple drawable caches its matrices until its vectors
// or its scaling are set again).
class VectorPositionScaleProvider : public Object {
public:
    VectorPositionScaleProvider() = default;
    virtual const float& positionScaleFactor() const = 0;
};

// One triangle glyph per (position, vector) pair. The glyph is modelled along
// +Z with length 1 and uploaded once; each copy is placed by a matrix that
// turns +Z onto the vector, scales by the vector's length and moves it to the
// position, handed to the shader with one colour per copy.
class DrawableVectors : public Drawable {
public:
    DrawableVectors();
    DrawableVectors(const String& vectorMatrixUniformName, const String& colorUniformName);
    ~DrawableVectors() override;

    void render(OpenGLContext* oglContext, ShaderProgram* shaderProgram, const MatrixState& matrixState,
                const RenderHints* renderHints) override;
    void renderNonShader(OpenGLContext* oglContext, const MatrixState& matrixState,
                         const RenderHints* renderHints) override;
    void createUploadBufferObjectsGPU(OpenGLContext* oglContext) override;
    void releaseBufferObjectsGPU() override;
    size_t vertexCount() const override;
    size_t triangleCount() const override;
    size_t faceCount() const override;
    // The positions only: glyph sizes are not included.
    BoundingBox boundingBox() const override { return m_boundingBox; }
    // The intersection point and the hit detail may be null.
    bool rayIntersectWithDetail(const Ray& ray, Vec3d* intersectionPoint, ref<HitDetail>* hitDetail) const override;

    // Column-major, as OpenGL takes it: glyph point g lands at p + L R g.
    // A zero-length vector gives a glyph of zero size at its position.
    virtual void vectorMatrix(size_t index, Mat4f* out) const;

    // A new glyph with per-vertex normals; the buffers are dropped.
    void setGlyph(Array<uint16_t>* triangleIndices, Array<Vec3f>* vertices);

    void setSingleColor(const Color3f& color) { m_singleColor = color; }
    Color3f singleColor() const { return m_singleColor; }

    // The positions grow the bounding box, which is never reset.
    void setVectors(Array<Vec3f>* vertexArray, Array<Vec3f>* vectorArray);
    // One colour per vector, or null for the single colour.
    void setVectorColors(Array<Color3f>* colors) { m_colorArray = colors; }
    // Stored for the caller: 0 arrow, 1 symmetric arrow, 2 symmetric reverse arrow.
    void setGlyphType(uint32_t glyphType) { m_glyphType = glyphType; }
    uint32_t glyphType() const { return m_glyphType; }
    // Scaling needs both; a provider that is not a VectorPositionScaleProvider scales nothing.
    void setPositionScaling(Array<Vec3f>* anchors, Object* scaleProvider);

    Array<Vec3f>* vertexArray() const { return m_vertexArray.p(); }
    Array<Vec3f>* vectorArray() const { return m_vectorArray.p(); }
    Array<Color3f>* vectorColors() const { return m_colorArray.p(); }
    // 0 without positions or vectors; the shorter of the two when they differ (reported).
    size_t vectorCount() const;

    void setRayIntersectionEnabled(bool enable) { m_rayIntersectionEnabled = enable; }
    bool isRayIntersectionEnabled() const { return m_rayIntersectionEnabled; }

    const DrawableGeo* glyph() const { return m_vectorGlyph.p(); }

private:
    String m_vectorMatrixUniformName;
    String m_colorUniformName;
    Color3f m_singleColor;
    ref<Array<Vec3f>> m_vertexArray;
    ref<Array<Vec3f>> m_vectorArray;
    ref<Array<Vec3f>> m_scalingAnchors;
    ref<Object> m_scaleProvider;
    const VectorPositionScaleProvider* m_scaleFactorSource; // m_scaleProvider as a provider, or null
    ref<Array<Color3f>> m_colorArray;
    ref<DrawableGeo> m_vectorGlyph;
    ref<PrimitiveSetIndexedUShort> m_glyphPrimitiveSet;
    BoundingBox m_glyphBoundingBox;
    BoundingBox m_boundingBox;
    bool m_rayIntersectionEnabled;
    bool m_useBufferObjects;
    ref<BufferObjectManaged> m_glyphVertexBuffer;
    ref<BufferObjectManaged> m_glyphNormalBuffer;
    ref<BufferObjectManaged> m_glyphIndexBuffer;
    uint32_t m_glyphType;
};

} // namespace wvk
