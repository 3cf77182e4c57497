/*
 * Draws a whole array of 32-bit indices together with the value range they span. Setting an array
 * stores its range and drops the buffer; createUploadBufferObjectsGPU then fills a new one.
 * Rendering before that upload works too, reading the indices from client memory.
 */
#include "wvk/PrimitiveSetIndexedUInt.h"

#include "PrimitiveSetIndexedSupport.h"

namespace wvk {

using namespace primitive_set_detail;

PrimitiveSetIndexedUInt::PrimitiveSetIndexedUInt(PrimitiveType primitiveType)
    : PrimitiveSet(primitiveType), m_minIndex(0), m_maxIndex(0) {}

PrimitiveSetIndexedUInt::PrimitiveSetIndexedUInt(PrimitiveType primitiveType, Array<uint32_t>* indices)
    : PrimitiveSetIndexedUInt(primitiveType) {
    setIndices(indices);
}

PrimitiveSetIndexedUInt::~PrimitiveSetIndexedUInt() {
    m_indexBuffer = nullptr;
    m_indices = nullptr;
}

void PrimitiveSetIndexedUInt::render(OpenGLContext* oglContext) const {
    GLsizei count = 0;
    if (m_indices.isNull() || !drawCount(m_indices->size(), &count)) return;
    const void* pointer = bindIndices(oglContext, m_indexBuffer, *m_indices, 0);
    // The range is a promise to OpenGL that each index drawn lies between the two values, so it
    // has to match the array.
    oglContext->functions()->glDrawRangeElements(static_cast<GLenum>(primitiveTypeOpenGL()), m_minIndex, m_maxIndex,
                                                 count, GL_UNSIGNED_INT, pointer);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

void PrimitiveSetIndexedUInt::createUploadBufferObjectsGPU(OpenGLContext* oglContext) {
    if (uploadIndices(oglContext, m_indices, &m_indexBuffer)) reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

void PrimitiveSetIndexedUInt::releaseBufferObjectsGPU() {
    m_indexBuffer = nullptr;
}

size_t PrimitiveSetIndexedUInt::indexCount() const {
    return m_indices.notNull() ? m_indices->size() : 0;
}

// Finds the range by scanning the array once: 7, 3, 9 gives 3 and 9. Null or empty input leaves
// both at 0.
void PrimitiveSetIndexedUInt::setIndices(Array<uint32_t>* indices) {
    m_indices = indices;
    m_minIndex = 0;
    m_maxIndex = 0;
    if (indices && indices->size() > 0) {
        const uint32_t* values = indices->ptr();
        uint32_t lowest = values[0];
        uint32_t highest = values[0];
        for (size_t i = 1; i < indices->size(); ++i) {
            if (values[i] < lowest) lowest = values[i];
            if (values[i] > highest) highest = values[i];
        }
        m_minIndex = lowest;
        m_maxIndex = highest;
    }
    // The old buffer holds the previous indices, and uploadIndices would skip the upload if it
    // were kept.
    m_indexBuffer = nullptr;
}

// Saves the scan for callers that know the range. It is stored unchecked.
void PrimitiveSetIndexedUInt::setIndices(Array<uint32_t>* indices, uint32_t minIndex, uint32_t maxIndex) {
    m_minIndex = minIndex;
    m_maxIndex = maxIndex;
    m_indices = indices;
    m_indexBuffer = nullptr;
}

// UINT32_MAX marks an empty set, as the stored 0 could be a real index.
uint32_t PrimitiveSetIndexedUInt::minIndex() const {
    return indexCount() == 0 ? UINT32_MAX : m_minIndex;
}

uint32_t PrimitiveSetIndexedUInt::maxIndex() const {
    return indexCount() == 0 ? UINT32_MAX : m_maxIndex;
}

} // namespace wvk
