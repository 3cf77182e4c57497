/*
 * Draws a built-in arrow glyph, made of flat triangles and one line, for each entry of a pair of
 * position and vector arrays. generateGlyph() builds the shape from the type and head proportions,
 * and vectorMatrix() places it. The matrices are kept in m_vectorMatArray, which the setters empty
 * and the drawing methods refill when its size does not fit the vector count. Triangles and line
 * share one index buffer once uploaded, with the triangles first; otherwise both are drawn from
 * client arrays. No normals are made, so the shader receives positions alone.
 */
#include "wvk/DrawableVectorsSimple.h"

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
#include "wvk/RenderState.h"
#include "wvk/ShaderProgram.h"

#include <vector>

namespace wvk {

using namespace vector_glyph_detail;

namespace {

bool uploaded(const ref<BufferObjectManaged>& buffer) {
    return buffer.notNull() && buffer->isUploaded();
}

// Vertices are shared by both index lists, which are kept apart because triangles and lines need
// separate draw calls.
struct GlyphTable {
    std::vector<Vec3f> vertices;
    std::vector<uint16_t> triangles;
    std::vector<uint16_t> lines;
};

// l: head length, r: head radius, both relative to the glyph length.
GlyphTable glyphTable(uint32_t glyphType, float l, float r) {
    GlyphTable t;
    if (glyphType == 1) {
        // Tips outward at both ends, half the head size each.
        const float hr = r / 2.0f;
        // With l = 0.2 and r = 0.07 the head bases lie at z = 0.4 and -0.4 with a half width of
        // 0.035, and the tips at 0.5 and -0.5.
        const float top = 0.5f - l / 2.0f;
        const float bottom = l / 2.0f - 0.5f;
        t.vertices = {Vec3f(0, 0, -0.5f),   Vec3f(0, 0, 0.5f),    Vec3f(hr, 0, top),    Vec3f(-hr, 0, top),
                      Vec3f(0, hr, top),    Vec3f(0, -hr, top),   Vec3f(hr, 0, bottom), Vec3f(-hr, 0, bottom),
                      Vec3f(0, hr, bottom), Vec3f(0, -hr, bottom)};
        t.triangles = {2, 3, 1, 4, 5, 1, 6, 7, 0, 8, 9, 0};
        t.lines = {0, 1};
    } else if (glyphType == 2) {
        // Tips inward, the head bases at the ends.
        const float hr = r / 2.0f;
        // Vertices 10 and 11 are the inner tips: with l = 0.2 they lie at z = -0.4 and 0.4, while
        // the bases sit at -0.5 and 0.5. The triangle indices rely on this order.
        t.vertices = {
            Vec3f(0, 0, -0.5f),  Vec3f(0, 0, 0.5f),    Vec3f(hr, 0, 0.5f),           Vec3f(-hr, 0, 0.5f),
            Vec3f(0, hr, 0.5f),  Vec3f(0, -hr, 0.5f),  Vec3f(hr, 0, -0.5f),          Vec3f(-hr, 0, -0.5f),
            Vec3f(0, hr, -0.5f), Vec3f(0, -hr, -0.5f), Vec3f(0, 0, l / 2.0f - 0.5f), Vec3f(0, 0, 0.5f - l / 2.0f)};
        t.triangles = {2, 3, 11, 4, 5, 11, 6, 7, 10, 8, 9, 10};
        t.lines = {0, 1};
    } else {
        const float base = 1.0f - l;
        // The last vertex ends the shaft inside the head, short of the tip, so a wide line does
        // not stick out at the point. With l = 0.2 the head starts at 0.8 and the shaft stops at
        // 0.84.
        t.vertices = {Vec3f(0, 0, 0),    Vec3f(0, 0, 1),     Vec3f(r, 0, base),           Vec3f(-r, 0, base),
                      Vec3f(0, r, base), Vec3f(0, -r, base), Vec3f(0, 0, 1.0f - 0.8f * l)};
        t.triangles = {2, 3, 1, 4, 5, 1};
        t.lines = {0, 6};
    }
    return t;
}

} // namespace

DrawableVectorsSimple::DrawableVectorsSimple() : DrawableVectorsSimple(String(), String()) {}

// The matrix array is created here because the setters clear it without a null test. The empty
// array also marks the matrices as not yet computed.
DrawableVectorsSimple::DrawableVectorsSimple(const String& vectorMatrixUniformName, const String& colorUniformName)
    : m_vectorMatrixUniformName(vectorMatrixUniformName), m_colorUniformName(colorUniformName), m_singleColor(WHITE),
      m_vectorMatArray(new Array<float>), m_headRelativeLength(0.2f), m_headRelativeRadius(0.07f), m_lineWidth(1.0f),
      m_glyphType(0), m_scaleFactorSource(nullptr), m_rayIntersectionEnabled(false), m_useBufferObjects(true) {}

DrawableVectorsSimple::~DrawableVectorsSimple() {
    DrawableVectorsSimple::releaseBufferObjectsGPU();
}

// Has to run before drawing or picking, which both need m_vectorGlyph. The glyph is rebuilt from
// scratch with the type and proportions held at the time of the call. The vector matrices do not
// depend on the shape and are left alone.
void DrawableVectorsSimple::generateGlyph() {
    const GlyphTable table = glyphTable(m_glyphType, m_headRelativeLength, m_headRelativeRadius);
    ref<Array<Vec3f>> vertices = new Array<Vec3f>(table.vertices);

    m_vectorGlyph = new DrawableGeo;
    m_glyphTriangleSet = new PrimitiveSetIndexedUShort(TRIANGLES, new Array<uint16_t>(table.triangles));
    m_glyphLineSet = new PrimitiveSetIndexedUShort(LINES, new Array<uint16_t>(table.lines));
    m_vectorGlyph->setVertexArray(vertices.p());
    // Triangles have to be added before the line: render() takes the size of primitive set 0 as
    // the place where the line indices begin in the shared buffer.
    m_vectorGlyph->addPrimitiveSet(m_glyphTriangleSet.p());
    m_vectorGlyph->addPrimitiveSet(m_glyphLineSet.p());
    if (m_useBufferObjects) m_vectorGlyph->setRenderMode(DrawableGeo::BUFFER_OBJECT);
    m_glyphBoundingBox.reset();
    m_glyphBoundingBox.add(*vertices);
    // The uploaded buffers still describe the old shape and would otherwise pass as current, so
    // they are dropped and the new glyph is drawn from client memory until the next upload.
    releaseBufferObjectsGPU();
}

void DrawableVectorsSimple::setVectors(Array<Vec3f>* vertexArray, Array<Vec3f>* vectorArray) {
    // Checked twice, as the vectors are also checked where they are taken over.
    checkVectorArrays(vertexArray, vectorArray);
    checkVectorArrays(vertexArray, vectorArray);
    m_vertexArray = vertexArray;
    m_vectorArray = vectorArray;
    if (vertexArray) m_boundingBox.add(*vertexArray);
    // An emptied array forces new matrices at the next draw. Its size alone could not reveal the
    // change when the new arrays are as long as the old ones.
    m_vectorMatArray->clear();
}

void DrawableVectorsSimple::setPositionScaling(Array<Vec3f>* anchors, Object* scaleProvider) {
    m_scalingAnchors = anchors;
    m_scaleProvider = scaleProvider;
    m_scaleFactorSource = dynamic_cast<const VectorPositionScaleProvider*>(scaleProvider);
    // The scaled positions are part of the stored matrices, so a different scaling makes them
    // stale even though the number of vectors is unchanged.
    m_vectorMatArray->clear();
}

size_t DrawableVectorsSimple::vectorCount() const {
    return glyphCount(m_vertexArray.p(), m_vectorArray.p(), false);
}

// Computes one matrix directly from the arrays, without reading or writing the stored ones. An
// index outside either array leaves the output as it was.
void DrawableVectorsSimple::vectorMatrix(size_t index, Mat4f* out) const {
    WVK_ASSERT(out);
    const bool inRange = m_vertexArray.notNull() && m_vectorArray.notNull() && index < m_vertexArray->size() &&
                         index < m_vectorArray->size();
    WVK_ASSERT_TEXT(inRange, "index < vectorCount()");
    if (!out || !inRange) return;
    const Vec3f p = scaledPosition(m_scalingAnchors.p(), m_scaleFactorSource, index, (*m_vertexArray)[index]);
    glyphMatrix(p, (*m_vectorArray)[index], out);
}

void DrawableVectorsSimple::computeVectorMatrices() {
    WVK_ASSERT(!m_vectorArray.isNull());
    WVK_ASSERT(!m_vectorMatArray.isNull());
    const size_t count = vectorCount();
    // Each matrix takes 16 floats in a row, so 3 vectors need 48 and matrix 2 starts at element
    // 32.
    m_vectorMatArray->resize(16 * count);
    Mat4f matrix;
    for (size_t i = 0; i < count; ++i) {
        vectorMatrix(i, &matrix);
        m_vectorMatArray->copyData(matrix.ptr(), 16, 16 * i);
    }
}

void DrawableVectorsSimple::render(OpenGLContext* oglContext, ShaderProgram* shaderProgram, const MatrixState&,
                                   const RenderHints*) {
    WVK_ASSERT(shaderProgram);
    if (!shaderProgram || !oglContext) return;
    WVK_ASSERT(shaderProgram->isProgramUsed(oglContext));
    const size_t numVectors = glyphCount(m_vertexArray.p(), m_vectorArray.p(), true);
    if (numVectors == 0) return;
    WVK_ASSERT(m_colorArray.isNull() || (m_colorArray->size() == m_vectorArray->size()));
    WVK_ASSERT(m_vectorGlyph.notNull());
    if (m_vectorGlyph.isNull()) return;
    WVK_ASSERT(m_vectorGlyph->primitiveSetCount() == 2);
    WVK_ASSERT(m_vectorMatArray.notNull());
    const Array<Color3f>* colors = usableColors(m_colorArray.p(), m_vectorArray.p());

    OpenGLFunctions* gl = oglContext->functions();
    const Array<Vec3f>* glyphVertices = m_vectorGlyph->vertexArray();
    if (m_useBufferObjects && uploaded(m_glyphVertexBuffer)) {
        m_glyphVertexBuffer->bind(oglContext);
        gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    } else {
        gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, glyphVertices->ptr());
    }
    gl->glEnableVertexAttribArray(0);

    const int vectorMatrixUniformLocation = shaderProgram->uniformLocation(m_vectorMatrixUniformName.toAscii().ptr());
    const int colorUniformLocation = shaderProgram->uniformLocation(m_colorUniformName.toAscii().ptr());
    WVK_ASSERT(vectorMatrixUniformLocation != -1);
    WVK_ASSERT(colorUniformLocation != -1);

    // The ranges tell OpenGL which vertices each draw may touch. They hold for the shared index
    // buffer too, because the lists are joined there without renumbering. For the default arrow
    // the triangles use vertices 1 to 5 and the line uses 0 and 6.
    const GLuint triangleMin = m_glyphTriangleSet->minIndex();
    const GLuint triangleMax = m_glyphTriangleSet->maxIndex();
    const GLsizei triangleCount = static_cast<GLsizei>(m_glyphTriangleSet->indexCount());
    const GLuint lineMin = m_glyphLineSet->minIndex();
    const GLuint lineMax = m_glyphLineSet->maxIndex();
    const GLsizei lineCount = static_cast<GLsizei>(m_glyphLineSet->indexCount());

    if (!colors) gl->glUniform3fv(colorUniformLocation, 1, m_singleColor.ptr());

    // Empty after the vectors were set; another size when the caller resized the arrays since.
    if (m_vectorMatArray->size() != 16 * numVectors) computeVectorMatrices();
    WVK_ASSERT(m_vectorMatArray->size() == (16 * numVectors));
    // The loop steps through the array by 16 floats per vector, so it must not start with an array
    // of another size.
    if (m_vectorMatArray->size() != 16 * numVectors) return;

    // Applied once ahead of the loop, as all glyph lines have the same width and no smoothing.
    RenderStateLine lineState(m_lineWidth);
    lineState.enableSmooth(false);
    lineState.applyOpenGL(oglContext);

    const void* triangleIndices = m_glyphTriangleSet->indices()->ptr();
    const void* lineIndices = m_glyphLineSet->indices()->ptr();
    if (m_useBufferObjects && uploaded(m_glyphIndexBuffer)) {
        m_glyphIndexBuffer->bind(oglContext);
        triangleIndices = nullptr;
        // The line indices follow the triangles, so their offset is the triangle index count times
        // two bytes: 6 indices give 12 bytes for the default arrow, 12 give 24 for types 1 and 2.
        // OpenGL takes this offset in the guise of a pointer.
        const size_t lineOffset = m_vectorGlyph->primitiveSet(0)->indexCount() * sizeof(uint16_t);
        lineIndices = reinterpret_cast<const void*>(static_cast<uintptr_t>(lineOffset));
    } else {
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }

    const float* matrices = m_vectorMatArray->ptr();
    // Two draws per vector share the same matrix and color, which stay set from the triangles to
    // the line.
    for (size_t i = 0; i < numVectors; ++i) {
        gl->glUniformMatrix4fv(vectorMatrixUniformLocation, 1, GL_FALSE, matrices + 16 * i);
        if (colors) gl->glUniform3fv(colorUniformLocation, 1, (*colors)[i].ptr());
        gl->glDrawRangeElements(GL_TRIANGLES, triangleMin, triangleMax, triangleCount, GL_UNSIGNED_SHORT,
                                triangleIndices);
        gl->glDrawRangeElements(GL_LINES, lineMin, lineMax, lineCount, GL_UNSIGNED_SHORT, lineIndices);
    }

    gl->glDisableVertexAttribArray(0);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

void DrawableVectorsSimple::renderNonShader(OpenGLContext* oglContext, const MatrixState& matrixState,
                                            const RenderHints*) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    WVK_ASSERT_TEXT(oglContext->capabilities().supportsFixedFunction(),
                    "oglContext->capabilities()->supportsFixedFunction()");
    const size_t numVectors = glyphCount(m_vertexArray.p(), m_vectorArray.p(), true);
    if (numVectors == 0) return;
    WVK_ASSERT(m_vectorGlyph.notNull());
    if (m_vectorGlyph.isNull()) return;
    WVK_ASSERT(m_vectorMatArray.notNull());
    // Uses the same stored matrices as render(), so whichever path draws first pays for computing
    // them.
    if (m_vectorMatArray->size() != 16 * numVectors) computeVectorMatrices();
    if (m_vectorMatArray->size() != 16 * numVectors) return;
    OpenGLFunctions_FF* glff = oglContext->functions()->fixedFunction();
    WVK_ASSERT(glff);
    if (!glff) return;

    const float* matrices = m_vectorMatArray->ptr();
    renderGlyphsFixedFunction(oglContext, glff, m_vectorGlyph.p(), numVectors, m_singleColor,
                              usableColors(m_colorArray.p(), m_vectorArray.p()), matrixState,
                              [matrices](size_t i, Mat4f*) { return matrices + 16 * i; });
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

void DrawableVectorsSimple::createUploadBufferObjectsGPU(OpenGLContext* oglContext) {
    if (!m_useBufferObjects || m_vertexArray.isNull() || m_vertexArray->size() == 0) return;
    if (m_vectorGlyph.isNull() || m_glyphTriangleSet.isNull() || m_glyphLineSet.isNull() || !oglContext) return;
    OpenGLResourceManager* resourceManager = oglContext->resourceManager();
    if (!resourceManager) return;

    const Array<Vec3f>* vertices = m_vectorGlyph->vertexArray();
    if (!uploaded(m_glyphVertexBuffer) && vertices && vertices->size() > 0) {
        m_glyphVertexBuffer = resourceManager->getOrCreateManagedBufferObject(
            oglContext, GL_ARRAY_BUFFER, vertices->size() * sizeof(Vec3f), vertices->ptr());
    }
    // One buffer serves both primitive sets, so this single test covers triangles and line alike.
    if (uploaded(m_glyphIndexBuffer)) return;

    const Array<uint16_t>* triangles = m_glyphTriangleSet->indices();
    const Array<uint16_t>* lines = m_glyphLineSet->indices();
    const size_t triangleCount = triangles ? triangles->size() : 0;
    const size_t lineCount = lines ? lines->size() : 0;
    m_combinedIndices = new Array<uint16_t>;
    if (triangleCount + lineCount == 0) return;
    m_combinedIndices->resize(triangleCount + lineCount);
    if (triangleCount > 0) m_combinedIndices->copyData(triangles->ptr(), triangleCount, 0);
    // The destination index equals the number of triangle indices, which puts the line right
    // behind them. render() computes its byte offset from that layout, so the two places must
    // change together.
    if (lineCount > 0) m_combinedIndices->copyData(lines->ptr(), lineCount, triangleCount);

    m_glyphIndexBuffer = resourceManager->getOrCreateManagedBufferObject(
        oglContext, GL_ELEMENT_ARRAY_BUFFER, m_combinedIndices->size() * sizeof(uint16_t), m_combinedIndices->ptr());
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

// Leaves the stored matrices alone, since they live in client memory and stay valid without any
// buffer.
void DrawableVectorsSimple::releaseBufferObjectsGPU() {
    m_glyphVertexBuffer = nullptr;
    m_glyphIndexBuffer = nullptr;
    if (m_vectorGlyph.notNull()) m_vectorGlyph->releaseBufferObjectsGPU();
}

// Multiplies the glyph's size by the number of vectors: the 10 vertices of a type 1 glyph count as
// 1000 for 100 vectors.
size_t DrawableVectorsSimple::vertexCount() const {
    return m_vectorGlyph.notNull() ? m_vectorGlyph->vertexCount() * vectorCount() : 0;
}

size_t DrawableVectorsSimple::triangleCount() const {
    return m_vectorGlyph.notNull() ? m_vectorGlyph->triangleCount() * vectorCount() : 0;
}

size_t DrawableVectorsSimple::faceCount() const {
    return m_vectorGlyph.notNull() ? m_vectorGlyph->faceCount() * vectorCount() : 0;
}

bool DrawableVectorsSimple::rayIntersectWithDetail(const Ray& ray, Vec3d* intersectionPoint,
                                                   ref<HitDetail>* hitDetail) const {
    if (!m_rayIntersectionEnabled || m_vectorGlyph.isNull()) return false;
    const size_t count = vectorCount();
    if (count == 0) return false;
    // This method is const and cannot fill the stored matrices, so it uses them if their size fits
    // and otherwise computes each one on demand. An empty array never passes as current, because
    // the count is above zero here.
    const bool cached = m_vectorMatArray.notNull() && m_vectorMatArray->size() == 16 * count;
    const float* matrices = cached ? m_vectorMatArray->ptr() : nullptr;
    return pickGlyphs(
        ray, count, *m_vectorGlyph, m_glyphBoundingBox,
        [this, matrices](size_t i, Mat4f* scratch) {
            if (matrices) return matrices + 16 * i;
            vectorMatrix(i, scratch);
            // The cast gives both return statements the type const float*, which a lambda without
            // a declared return type needs.
            return static_cast<const float*>(scratch->ptr());
        },
        intersectionPoint, hitDetail);
}

} // namespace wvk
