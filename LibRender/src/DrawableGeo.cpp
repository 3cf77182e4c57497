#include "wvk/DrawableGeo.h"

#include "wvk/Assert.h"
#include "wvk/BufferObjectManaged.h"
#include "wvk/CodeLocation.h"
#include "wvk/HitDetail.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"

namespace wvk {

HitDetailDrawableGeo::HitDetailDrawableGeo(uint32_t faceIndex) : m_faceIndex(faceIndex) {}

DrawableGeo::DrawableGeo() : m_vertexBundle(new VertexBundle), m_renderMode(VERTEX_ARRAY) {}

DrawableGeo::~DrawableGeo() {
    DrawableGeo::releaseBufferObjectsGPU();
    for (ref<PrimitiveSet>& set : m_primitiveSets) set = nullptr;
    m_primitiveSets.clear();
    m_vertexBundle = nullptr;
}

void DrawableGeo::render(OpenGLContext* oglContext, ShaderProgram* shaderProgram, const MatrixState&,
                         const RenderHints*) {
    if (m_primitiveSets.empty() || m_vertexBundle->vertexCount() == 0) return;

    VertexBundleUsage usage;
    m_vertexBundle->useBundle(oglContext, &usage, shaderProgram);
    for (const ref<PrimitiveSet>& set : m_primitiveSets) set->render(oglContext);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    m_vertexBundle->finishUseBundle(oglContext, &usage);
}

void DrawableGeo::renderNonShader(OpenGLContext* oglContext, const MatrixState&, const RenderHints*) {
    WVK_ASSERT_TEXT(oglContext->capabilities().supportsFixedFunction(),
                    "oglContext->capabilities()->supportsFixedFunction()");
    if (BufferObjectManaged::supportedOpenGL(oglContext)) {
        renderFixedFunction(oglContext);
    } else {
        renderImmediateMode(oglContext);
    }
}

void DrawableGeo::renderFixedFunction(OpenGLContext* oglContext) {
    WVK_ASSERT_TEXT(oglContext->capabilities().supportsFixedFunction(),
                    "oglContext->capabilities()->supportsFixedFunction()");
    WVK_ASSERT(BufferObjectManaged::supportedOpenGL(oglContext));
    if (m_primitiveSets.empty() || m_vertexBundle->vertexCount() == 0) return;

    VertexBundleUsage usage;
    m_vertexBundle->useBundleFixedFunction(oglContext, &usage);
    // Without fixed-function entry points no array was set up (reported there): nothing to draw from.
    if (!oglContext->functions()->fixedFunction()) return;
    for (const ref<PrimitiveSet>& set : m_primitiveSets) set->render(oglContext);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    m_vertexBundle->finishUseBundle(oglContext, &usage);
}

void DrawableGeo::renderImmediateMode(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    OpenGLFunctions_FF* glff = oglContext->functions()->fixedFunction();
    WVK_ASSERT(glff);
    if (!glff) return;

    const Array<Vec3f>* vertices = m_vertexBundle->vertexArray();
    const Array<Vec3f>* normals = m_vertexBundle->normalArray();
    const Array<Vec2f>* textureCoords = m_vertexBundle->textureCoordArray();
    const Array<Color3ub>* colors = m_vertexBundle->colorArray();
    const size_t vertexTotal = vertices ? vertices->size() : 0;

    for (const ref<PrimitiveSet>& set : m_primitiveSets) {
        glff->glBegin(static_cast<GLenum>(set->primitiveTypeOpenGL()));
        const size_t n = set->indexCount();
        for (size_t i = 0; i < n; ++i) {
            const uint32_t k = set->index(i);
            // An index beyond the arrays is skipped rather than read.
            if (k >= vertexTotal) continue;
            // glVertex3fv emits the vertex with the attributes current at that moment.
            if (normals && k < normals->size()) glff->glNormal3fv((*normals)[k].ptr());
            if (colors && k < colors->size()) glff->glColor3ubv((*colors)[k].ptr());
            if (textureCoords && k < textureCoords->size()) glff->glTexCoord2fv((*textureCoords)[k].ptr());
            glff->glVertex3fv((*vertices)[k].ptr());
        }
        glff->glEnd();
    }
}

void DrawableGeo::createUploadBufferObjectsGPU(OpenGLContext* oglContext) {
    if (m_renderMode != BUFFER_OBJECT) return;
    m_vertexBundle->createUploadBufferObjectsGPU(oglContext);
    for (const ref<PrimitiveSet>& set : m_primitiveSets) set->createUploadBufferObjectsGPU(oglContext);
}

void DrawableGeo::releaseBufferObjectsGPU() {
    m_vertexBundle->releaseBufferObjectsGPU();
    for (const ref<PrimitiveSet>& set : m_primitiveSets) set->releaseBufferObjectsGPU();
}

size_t DrawableGeo::vertexCount() const { return m_vertexBundle->vertexCount(); }

size_t DrawableGeo::triangleCount() const {
    size_t count = 0;
    for (const ref<PrimitiveSet>& prim : m_primitiveSets) {
        WVK_ASSERT_TEXT(prim.notNull(), "prim");
        if (prim.notNull()) count += prim->triangleCount();
    }
    return count;
}

size_t DrawableGeo::faceCount() const {
    size_t count = 0;
    for (const ref<PrimitiveSet>& prim : m_primitiveSets) {
        WVK_ASSERT_TEXT(prim.notNull(), "prim");
        if (prim.notNull()) count += prim->faceCount();
    }
    return count;
}

bool DrawableGeo::rayIntersectWithDetail(const Ray&, Vec3d*, ref<HitDetail>*) const {
    // Ray picking of the faces is not built yet: nothing is ever hit.
    return false;
}

void DrawableGeo::setVertexArray(Array<Vec3f>* vertexArray) {
    m_vertexBundle->setVertexArray(vertexArray);
    recomputeBoundingBox();
}

void DrawableGeo::setVertexArray(Array<Vec3f>* vertexArray, const BoundingBox& boundingBox) {
    m_vertexBundle->setVertexArray(vertexArray);
    m_boundingBox = boundingBox;
}

void DrawableGeo::setNormalArray(Array<Vec3f>* normals) { m_vertexBundle->setNormalArray(normals); }

void DrawableGeo::setTextureCoordArray(Array<Vec2f>* textureCoords) {
    m_vertexBundle->setTextureCoordArray(textureCoords);
}

void DrawableGeo::setColorArray(Array<Color3ub>* colors) { m_vertexBundle->setColorArray(colors); }

void DrawableGeo::setVertexAttribute(VertexAttribute* vertexAttribute) {
    m_vertexBundle->setGenericAttribute(vertexAttribute);
}

void DrawableGeo::setRenderMode(RenderMode renderMode) {
    if (renderMode == m_renderMode) return;
    m_renderMode = renderMode;
    releaseBufferObjectsGPU();
}

const PrimitiveSet* DrawableGeo::primitiveSet(size_t index) const {
    WVK_ASSERT(index < primitiveSetCount());
    return index < primitiveSetCount() ? m_primitiveSets[index].p() : nullptr;
}

PrimitiveSet* DrawableGeo::primitiveSet(size_t index) {
    WVK_ASSERT(index < primitiveSetCount());
    return index < primitiveSetCount() ? m_primitiveSets[index].p() : nullptr;
}

void DrawableGeo::addPrimitiveSet(PrimitiveSet* primitiveSet) {
    WVK_ASSERT(primitiveSet);
    if (!primitiveSet) return;
    m_primitiveSets.push_back(ref<PrimitiveSet>(primitiveSet));
}

void DrawableGeo::removeAllPrimitiveSets() { m_primitiveSets.clear(); }

void DrawableGeo::getFaceIndices(size_t faceIndex, Array<uint32_t>* indices) const {
    WVK_ASSERT(indices);
    if (!indices) return;
    indices->setSizeZero();

    size_t start = 0;
    for (const ref<PrimitiveSet>& set : m_primitiveSets) {
        const size_t count = set->faceCount();
        if (faceIndex >= start && faceIndex - start < count) {
            set->getFaceIndices(faceIndex - start, indices);
            return;
        }
        start += count;
    }
}

void DrawableGeo::recomputeBoundingBox() {
    m_boundingBox.reset();
    if (m_vertexBundle->vertexCount() == 0) return;
    ref<Array<Vec3f>> vertexArr = m_vertexBundle->vertexArray();
    WVK_ASSERT(vertexArr.notNull());
    if (vertexArr.isNull()) return;
    m_boundingBox.add(*vertexArr);
}

ref<DrawableGeo> DrawableGeo::shallowCopy() const {
    ref<DrawableGeo> copy = new DrawableGeo;
    copy->m_vertexBundle = m_vertexBundle->shallowCopy();
    copy->m_primitiveSets = m_primitiveSets;
    copy->m_boundingBox = m_boundingBox;
    copy->m_renderMode = m_renderMode;
    return copy;
}

} // namespace wvk
