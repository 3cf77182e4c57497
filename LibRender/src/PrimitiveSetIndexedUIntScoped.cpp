/*
 * Draws a contiguous part of a 32-bit index array, so that several sets can share one array.
 * setIndices picks array and scope and drops the buffer, while setScope moves only the scope.
 * Since the upload covers the whole array, the scope is applied at draw time as an offset.
 */
#include "wvk/PrimitiveSetIndexedUIntScoped.h"

#include "PrimitiveSetIndexedSupport.h"
#include "wvk/Assert.h"

namespace wvk {

using namespace primitive_set_detail;

PrimitiveSetIndexedUIntScoped::PrimitiveSetIndexedUIntScoped(PrimitiveType primitiveType)
    : PrimitiveSet(primitiveType), m_firstElement(0), m_elementCount(0) {}

PrimitiveSetIndexedUIntScoped::~PrimitiveSetIndexedUIntScoped() {
    m_indexBuffer = nullptr;
    m_indices = nullptr;
}

void PrimitiveSetIndexedUIntScoped::render(OpenGLContext* oglContext) const {
    GLsizei count = 0;
    if (m_indices.isNull() || !drawCount(m_elementCount, &count)) return;
    // With an uploaded buffer, a first element of 6 becomes byte offset 24, at four bytes an
    // index.
    const void* pointer = bindIndices(oglContext, m_indexBuffer, *m_indices, m_firstElement);
    // This call takes no index range, so a moved scope needs no new minimum or maximum.
    oglContext->functions()->glDrawElements(static_cast<GLenum>(primitiveTypeOpenGL()), count, GL_UNSIGNED_INT,
                                            pointer);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

void PrimitiveSetIndexedUIntScoped::createUploadBufferObjectsGPU(OpenGLContext* oglContext) {
    if (uploadIndices(oglContext, m_indices, &m_indexBuffer)) reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

void PrimitiveSetIndexedUIntScoped::releaseBufferObjectsGPU() {
    m_indexBuffer = nullptr;
}

void PrimitiveSetIndexedUIntScoped::setIndices(Array<uint32_t>* indices, size_t firstElement, size_t elementCount) {
    if (indices) {
        WVK_ASSERT(firstElement < indices->size());
        WVK_ASSERT_TEXT(scopeFits(firstElement, elementCount, indices->size()),
                        "firstElement + elementCount <= indices->size()");
        // Drawing and face queries would read beyond the array.
        if (!scopeFits(firstElement, elementCount, indices->size())) return;
        m_indices = indices;
        m_firstElement = firstElement;
        m_elementCount = elementCount;
    } else {
        WVK_ASSERT(firstElement == 0);
        WVK_ASSERT(elementCount == 0);
        m_indices = nullptr;
        m_firstElement = 0;
        m_elementCount = 0;
    }
    m_indexBuffer = nullptr;
}

// Keeps m_indexBuffer, which already holds the indices of any scope in this array. A scope that
// does not fit is ignored, and without an array nothing is stored.
void PrimitiveSetIndexedUIntScoped::setScope(size_t firstElement, size_t elementCount) {
    if (m_indices.notNull()) {
        WVK_ASSERT(firstElement < m_indices->size());
        WVK_ASSERT_TEXT(scopeFits(firstElement, elementCount, m_indices->size()),
                        "firstElement + elementCount <= m_indices->size()");
        if (!scopeFits(firstElement, elementCount, m_indices->size())) return;
        m_firstElement = firstElement;
        m_elementCount = elementCount;
    } else {
        WVK_ASSERT(firstElement == 0);
        WVK_ASSERT(elementCount == 0);
    }
}

} // namespace wvk
