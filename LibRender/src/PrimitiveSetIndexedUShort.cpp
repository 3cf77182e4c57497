/*
 * Draws a whole array of 16-bit indices, which take half the memory of 32-bit ones but reach only
 * vertices 0 to 65535. A new array drops the buffer, and until the next upload the indices are
 * drawn from client memory.
 */
#include "wvk/PrimitiveSetIndexedUShort.h"

#include "PrimitiveSetIndexedSupport.h"

namespace wvk {

using namespace primitive_set_detail;

PrimitiveSetIndexedUShort::PrimitiveSetIndexedUShort(PrimitiveType primitiveType)
    : PrimitiveSet(primitiveType), m_minIndex(0), m_maxIndex(0) {}

PrimitiveSetIndexedUShort::PrimitiveSetIndexedUShort(PrimitiveType primitiveType, Array<uint16_t>* indices)
    : PrimitiveSetIndexedUShort(primitiveType) {
    setIndices(indices);
}

PrimitiveSetIndexedUShort::~PrimitiveSetIndexedUShort() {
    m_indexBuffer = nullptr;
    m_indices = nullptr;
}

void PrimitiveSetIndexedUShort::render(OpenGLContext* oglContext) const {
    GLsizei count = 0;
    if (m_indices.isNull() || !drawCount(m_indices->size(), &count)) return;
    const void* pointer = bindIndices(oglContext, m_indexBuffer, *m_indices, 0);
    // GL_UNSIGNED_SHORT has to match the uint16_t elements, as OpenGL uses it to step through the
    // indices.
    oglContext->functions()->glDrawRangeElements(static_cast<GLenum>(primitiveTypeOpenGL()), m_minIndex, m_maxIndex,
                                                 count, GL_UNSIGNED_SHORT, pointer);
    // No error check here: the caller checks once after all sets are drawn.
}

void PrimitiveSetIndexedUShort::createUploadBufferObjectsGPU(OpenGLContext* oglContext) {
    if (uploadIndices(oglContext, m_indices, &m_indexBuffer)) reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

void PrimitiveSetIndexedUShort::releaseBufferObjectsGPU() {
    m_indexBuffer = nullptr;
}

size_t PrimitiveSetIndexedUShort::indexCount() const {
    return m_indices.notNull() ? m_indices->size() : 0;
}

// One scan finds the range passed to the draw call: 5, 2, 8 gives 2 and 8. An empty or null array
// leaves 0 and 0.
void PrimitiveSetIndexedUShort::setIndices(Array<uint16_t>* indices) {
    m_indices = indices;
    m_minIndex = 0;
    m_maxIndex = 0;
    if (indices && indices->size() > 0) {
        const uint16_t* values = indices->ptr();
        uint16_t lowest = values[0];
        uint16_t highest = values[0];
        for (size_t i = 1; i < indices->size(); ++i) {
            if (values[i] < lowest) lowest = values[i];
            if (values[i] > highest) highest = values[i];
        }
        m_minIndex = lowest;
        m_maxIndex = highest;
    }
    // Without this reset the upload would be skipped and the old indices drawn.
    m_indexBuffer = nullptr;
}

// The caller answers for the range, which is not compared with the array.
void PrimitiveSetIndexedUShort::setIndices(Array<uint16_t>* indices, uint16_t minIndex, uint16_t maxIndex) {
    m_minIndex = minIndex;
    m_maxIndex = maxIndex;
    m_indices = indices;
    m_indexBuffer = nullptr;
}

// The result is wider than the indices, so UINT32_MAX for an empty set cannot be mistaken for a
// 16-bit index.
uint32_t PrimitiveSetIndexedUShort::minIndex() const {
    return indexCount() == 0 ? UINT32_MAX : m_minIndex;
}

uint32_t PrimitiveSetIndexedUShort::maxIndex() const {
    return indexCount() == 0 ? UINT32_MAX : m_maxIndex;
}

} // namespace wvk
