/*
 * Draws one shared glyph, supplied by the caller as triangles, once for each entry of a pair of
 * position and vector arrays. vectorMatrix() turns entry i into a 4x4 matrix, and rendering,
 * fixed-function drawing and picking all obtain their matrices through it, so they agree on where
 * a glyph lies. Matrices are computed anew at each use and not stored. setGlyph() and setVectors()
 * have to come before drawing. createUploadBufferObjectsGPU() is optional, as render() falls back
 * to client arrays for whatever has not been uploaded.
 */
#include "wvk/DrawableVectors.h"

#include "OpenGLConstants.h"
#include "PrimitiveSetIndexedSupport.h"
#include "VectorGlyphSupport.h"
#include "wvk/Assert.h"
#include "wvk/BufferObjectManaged.h"
#include "wvk/CodeLocation.h"
#include "wvk/DrawableGeo.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/PrimitiveSetIndexedUShort.h"
#include "wvk/ShaderProgram.h"

namespace wvk {

using namespace vector_glyph_detail;

namespace {

// Holding a reference is not enough: a buffer that is no longer uploaded counts as missing, so
// render() falls back to client memory and the next upload call replaces it.
bool uploaded(const ref<BufferObjectManaged>& buffer) {
    return buffer.notNull() && buffer->isUploaded();
}

// Binds the uploaded buffer (offset 0) or passes the client array.
void setupFloat3(OpenGLContext* oglContext, GLuint location, const ref<BufferObjectManaged>& buffer, bool useBuffer,
                 const Array<Vec3f>* clientArray) {
    OpenGLFunctions* gl = oglContext->functions();
    if (useBuffer && uploaded(buffer)) {
        // The bind has to precede glVertexAttribPointer, which records the buffer bound at that
        // moment as the source of the attribute. The null pointer then means byte offset 0 in that
        // buffer.
        buffer->bind(oglContext);
        gl->glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    } else {
        // With a buffer still bound, OpenGL would take the client address as an offset into it, so
        // the binding is cleared first.
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl->glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, 0, clientArray ? clientArray->ptr() : nullptr);
    }
    gl->glEnableVertexAttribArray(location);
}

} // namespace

DrawableVectors::DrawableVectors() : DrawableVectors(String(), String()) {}

DrawableVectors::DrawableVectors(const String& vectorMatrixUniformName, const String& colorUniformName)
    : m_vectorMatrixUniformName(vectorMatrixUniformName), m_colorUniformName(colorUniformName), m_singleColor(WHITE),
      m_scaleFactorSource(nullptr), m_rayIntersectionEnabled(false), m_useBufferObjects(true), m_glyphType(0) {}

DrawableVectors::~DrawableVectors() {
    // Qualified because a destructor runs this class's version in any case and never that of a
    // derived class.
    DrawableVectors::releaseBufferObjectsGPU();
}

void DrawableVectors::setGlyph(Array<uint16_t>* triangleIndices, Array<Vec3f>* vertices) {
    m_vectorGlyph = new DrawableGeo;
    m_glyphPrimitiveSet = new PrimitiveSetIndexedUShort(TRIANGLES);
    m_glyphPrimitiveSet->setIndices(triangleIndices);
    m_vectorGlyph->setVertexArray(vertices);
    m_vectorGlyph->addPrimitiveSet(m_glyphPrimitiveSet.p());
    // Comes after the vertices and the primitive set are in place, since the normals follow from
    // both. render() sends them as attribute 2.
    m_vectorGlyph->computeNormals();
    if (m_useBufferObjects) m_vectorGlyph->setRenderMode(DrawableGeo::BUFFER_OBJECT);
    // This box is in the glyph's own coordinates, before any vector matrix, and is reset so that
    // it holds the current glyph alone. Picking passes it on together with the matrices.
    m_glyphBoundingBox.reset();
    if (vertices) m_glyphBoundingBox.add(*vertices);
    // Drops the buffers of the previous glyph. Without this, uploaded() would stay true, the
    // upload would be skipped and the new glyph would be drawn with the old data.
    releaseBufferObjectsGPU();
}

void DrawableVectors::setVectors(Array<Vec3f>* vertexArray, Array<Vec3f>* vectorArray) {
    checkVectorArrays(vertexArray, vectorArray);
    m_vertexArray = vertexArray;
    m_vectorArray = vectorArray;
    if (vertexArray) m_boundingBox.add(*vertexArray);
}

void DrawableVectors::setPositionScaling(Array<Vec3f>* anchors, Object* scaleProvider) {
    m_scalingAnchors = anchors;
    m_scaleProvider = scaleProvider;
    // Null when the provider is null or does not implement the scaling interface. The pointer
    // refers to the same object as m_scaleProvider, so the two must be replaced together.
    m_scaleFactorSource = dynamic_cast<const VectorPositionScaleProvider*>(scaleProvider);
}

size_t DrawableVectors::vectorCount() const {
    return glyphCount(m_vertexArray.p(), m_vectorArray.p(), false);
}

// Scales the position first, then builds the matrix from the scaled position and the vector. An
// index must be valid in both arrays: with 5 positions and 3 vectors, index 3 is refused. On
// refusal the output keeps its earlier contents, so callers have to stay below the count.
void DrawableVectors::vectorMatrix(size_t index, Mat4f* out) const {
    WVK_ASSERT(out);
    const bool inRange = m_vertexArray.notNull() && m_vectorArray.notNull() && index < m_vertexArray->size() &&
                         index < m_vectorArray->size();
    WVK_ASSERT_TEXT(inRange, "index < vectorCount()");
    if (!out || !inRange) return;
    const Vec3f p = scaledPosition(m_scalingAnchors.p(), m_scaleFactorSource, index, (*m_vertexArray)[index]);
    glyphMatrix(p, (*m_vectorArray)[index], out);
}

void DrawableVectors::render(OpenGLContext* oglContext, ShaderProgram* shaderProgram, const MatrixState&,
                             const RenderHints*) {
    WVK_ASSERT(shaderProgram);
    if (!shaderProgram || !oglContext) return;
    // The uniform calls further down act on the program currently in use, so the caller must have
    // activated this one.
    WVK_ASSERT(shaderProgram->isProgramUsed(oglContext));
    const size_t count = glyphCount(m_vertexArray.p(), m_vectorArray.p(), true);
    if (count == 0) return;
    WVK_ASSERT(m_colorArray.isNull() || (m_colorArray->size() == m_vectorArray->size()));
    WVK_ASSERT(m_vectorGlyph.notNull());
    if (m_vectorGlyph.isNull()) return;
    WVK_ASSERT(m_vectorGlyph->primitiveSetCount() == 1);

    // Indices past the glyph's vertices would have OpenGL read beyond the client arrays.
    const Array<Vec3f>* glyphVertices = m_vectorGlyph->vertexArray();
    const size_t glyphVertexCount = glyphVertices ? glyphVertices->size() : 0;
    const Array<uint16_t>* glyphIndices = m_glyphPrimitiveSet->indices();
    GLsizei indexCount = 0;
    // Nothing has been bound or enabled yet, so leaving here needs no clean-up. drawCount() also
    // hands back the number of indices as the GLsizei that the draw call takes.
    if (!glyphIndices || !primitive_set_detail::drawCount(glyphIndices->size(), &indexCount) || glyphVertexCount == 0) {
        return;
    }
    const GLuint minIndex = m_glyphPrimitiveSet->minIndex();
    const GLuint maxIndex = m_glyphPrimitiveSet->maxIndex();
    // Indices start at zero: a glyph with 5 vertices accepts a highest index of 4 and is rejected
    // at 5.
    if (maxIndex >= glyphVertexCount) {
        WVK_FAIL_MSG("Glyph indices beyond its vertices");
        return;
    }
    const Array<Color3f>* colors = usableColors(m_colorArray.p(), m_vectorArray.p());

    OpenGLFunctions* gl = oglContext->functions();
    setupFloat3(oglContext, 0, m_glyphVertexBuffer, m_useBufferObjects, glyphVertices);
    setupFloat3(oglContext, 2, m_glyphNormalBuffer, m_useBufferObjects, m_vectorGlyph->normalArray());

    const void* indices = glyphIndices->ptr();
    // The indices are chosen separately from the vertices and normals, so one may come from a
    // buffer while another comes from client memory. With the index buffer bound, the null pointer
    // is an offset of zero bytes.
    if (m_useBufferObjects && uploaded(m_glyphIndexBuffer)) {
        m_glyphIndexBuffer->bind(oglContext);
        indices = nullptr;
    } else {
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

    const int vectorMatrixUniformLocation = shaderProgram->uniformLocation(m_vectorMatrixUniformName.toAscii().ptr());
    const int colorUniformLocation = shaderProgram->uniformLocation(m_colorUniformName.toAscii().ptr());
    // OpenGL silently ignores values sent to location -1, so a misspelt uniform name would raise
    // no OpenGL error and only show up in the picture.
    WVK_ASSERT(vectorMatrixUniformLocation != -1);
    WVK_ASSERT(colorUniformLocation != -1);

    // A uniform keeps its value between draw calls, so a shared color is sent once here, while
    // separate colors are sent per glyph in the loop.
    if (!colors) gl->glUniform3fv(colorUniformLocation, 1, m_singleColor.ptr());

    Mat4f matrix;
    // One draw call per vector: the bound glyph data stays the same and only the uniforms change,
    // so 1000 vectors cost 1000 draws.
    for (size_t i = 0; i < count; ++i) {
        vectorMatrix(i, &matrix);
        gl->glUniformMatrix4fv(vectorMatrixUniformLocation, 1, GL_FALSE, matrix.ptr());
        if (colors) gl->glUniform3fv(colorUniformLocation, 1, (*colors)[i].ptr());
        gl->glDrawRangeElements(GL_TRIANGLES, minIndex, maxIndex, indexCount, GL_UNSIGNED_SHORT, indices);
    }

    gl->glDisableVertexAttribArray(0);
    gl->glDisableVertexAttribArray(2);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

void DrawableVectors::renderNonShader(OpenGLContext* oglContext, const MatrixState& matrixState, const RenderHints*) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    WVK_ASSERT_TEXT(oglContext->capabilities().supportsFixedFunction(),
                    "oglContext->capabilities()->supportsFixedFunction()");
    const size_t count = glyphCount(m_vertexArray.p(), m_vectorArray.p(), true);
    if (count == 0) return;
    WVK_ASSERT(m_vectorGlyph.notNull());
    if (m_vectorGlyph.isNull()) return;
    OpenGLFunctions_FF* glff = oglContext->functions()->fixedFunction();
    WVK_ASSERT(glff);
    if (!glff) return;

    renderGlyphsFixedFunction(oglContext, glff, m_vectorGlyph.p(), count, m_singleColor,
                              usableColors(m_colorArray.p(), m_vectorArray.p()), matrixState,
                              [this](size_t i, Mat4f* scratch) {
                                  // The callback fills the matrix lent by the caller and returns a
                                  // pointer into it, so the values last only until that matrix is
                                  // written again.
                                  vectorMatrix(i, scratch);
                                  return scratch->ptr();
                              });
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

// Safe to repeat only in the sense that each buffer is tested on its own: those already uploaded
// are kept and just the absent ones are created. Nothing is uploaded while there are no positions.
void DrawableVectors::createUploadBufferObjectsGPU(OpenGLContext* oglContext) {
    if (!m_useBufferObjects || m_vertexArray.isNull() || m_vertexArray->size() == 0) return;
    if (m_vectorGlyph.isNull() || m_glyphPrimitiveSet.isNull() || !oglContext) return;
    OpenGLResourceManager* resourceManager = oglContext->resourceManager();
    if (!resourceManager) return;

    const Array<Vec3f>* vertices = m_vectorGlyph->vertexArray();
    if (!uploaded(m_glyphVertexBuffer) && vertices && vertices->size() > 0) {
        // The size is in bytes, not elements: 6 vertices of three packed floats make 72 bytes.
        m_glyphVertexBuffer = resourceManager->getOrCreateManagedBufferObject(
            oglContext, GL_ARRAY_BUFFER, vertices->size() * sizeof(Vec3f), vertices->ptr());
    }
    const Array<Vec3f>* normals = m_vectorGlyph->normalArray();
    if (!uploaded(m_glyphNormalBuffer) && normals && normals->size() > 0) {
        m_glyphNormalBuffer = resourceManager->getOrCreateManagedBufferObject(
            oglContext, GL_ARRAY_BUFFER, normals->size() * sizeof(Vec3f), normals->ptr());
    }
    if (uploaded(m_glyphIndexBuffer)) return;
    const Array<uint16_t>* indices = m_glyphPrimitiveSet->indices();
    if (indices && indices->size() > 0) {
        m_glyphIndexBuffer = resourceManager->getOrCreateManagedBufferObject(
            oglContext, GL_ELEMENT_ARRAY_BUFFER, indices->size() * sizeof(uint16_t), indices->ptr());
        reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    }
}

// Gives up this object's references and has the glyph release its own buffers. The arrays in
// client memory remain, so drawing still works and a later upload can rebuild the buffers.
void DrawableVectors::releaseBufferObjectsGPU() {
    m_glyphVertexBuffer = nullptr;
    m_glyphNormalBuffer = nullptr;
    m_glyphIndexBuffer = nullptr;
    if (m_vectorGlyph.notNull()) m_vectorGlyph->releaseBufferObjectsGPU();
}

// Counts what is drawn, not what is stored: a glyph of 10 vertices shown for 100 vectors gives
// 1000, though its vertices exist once. The triangle and face counts follow the same rule.
size_t DrawableVectors::vertexCount() const {
    return m_vectorGlyph.notNull() ? m_vectorGlyph->vertexCount() * vectorCount() : 0;
}

size_t DrawableVectors::triangleCount() const {
    return m_vectorGlyph.notNull() ? m_vectorGlyph->triangleCount() * vectorCount() : 0;
}

size_t DrawableVectors::faceCount() const {
    return m_vectorGlyph.notNull() ? m_vectorGlyph->faceCount() * vectorCount() : 0;
}

// Picking is off until enabled. The early returns leave both outputs untouched, so callers must
// look at the result before using them.
bool DrawableVectors::rayIntersectWithDetail(const Ray& ray, Vec3d* intersectionPoint,
                                             ref<HitDetail>* hitDetail) const {
    if (!m_rayIntersectionEnabled || m_vectorGlyph.isNull()) return false;
    const size_t count = vectorCount();
    if (count == 0) return false;
    return pickGlyphs(
        ray, count, *m_vectorGlyph, m_glyphBoundingBox,
        [this](size_t i, Mat4f* scratch) {
            vectorMatrix(i, scratch);
            return scratch->ptr();
        },
        intersectionPoint, hitDetail);
}

} // namespace wvk
