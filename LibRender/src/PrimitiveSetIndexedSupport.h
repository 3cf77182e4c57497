#pragma once

// What the four indexed primitive sets share: the draw count, the index
// pointer (buffer offset or client memory) and the upload of the whole array.

#include "OpenGLConstants.h"
#include "wvk/Array.h"
#include "wvk/BufferObjectManaged.h"
#include "wvk/CodeLocation.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLResourceManager.h"

#include <climits>
#include <cstdint>

namespace wvk {
namespace primitive_set_detail {

// False when there is nothing OpenGL can draw: no indices, or more than a GLsizei holds.
inline bool drawCount(size_t n, GLsizei* count) {
    if (n == 0 || n > static_cast<size_t>(INT_MAX)) return false;
    *count = static_cast<GLsizei>(n);
    return true;
}

// Binds the uploaded index buffer (the pointer becomes the byte offset of
// the first index) or unbinds the element-array target (client memory).
template <typename IndexT>
const void* bindIndices(OpenGLContext* oglContext, const ref<BufferObjectManaged>& buffer, const Array<IndexT>& indices,
                        size_t firstElement) {
    if (buffer.notNull() && buffer->isUploaded()) {
        buffer->bind(oglContext);
        return reinterpret_cast<const void*>(static_cast<uintptr_t>(firstElement * sizeof(IndexT)));
    }
    oglContext->functions()->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    return indices.ptr() + firstElement;
}

// The whole array goes up, also for scoped sets, so that a scope change needs no upload.
// False when nothing was to be done.
template <typename IndexT>
bool uploadIndices(OpenGLContext* oglContext, const ref<Array<IndexT>>& indices, ref<BufferObjectManaged>* buffer) {
    if (buffer->notNull() && (*buffer)->isUploaded()) return false;
    if (indices.isNull() || indices->size() == 0) return false;
    OpenGLResourceManager* resourceManager = oglContext->resourceManager();
    if (!resourceManager) return false;
    *buffer = resourceManager->getOrCreateManagedBufferObject(oglContext, GL_ELEMENT_ARRAY_BUFFER,
                                                              indices->size() * sizeof(IndexT), indices->ptr());
    return true;
}

// The scope lies within an array of that size (tested without a sum that could wrap).
inline bool scopeFits(size_t firstElement, size_t elementCount, size_t size) {
    return firstElement <= size && elementCount <= size - firstElement;
}

} // namespace primitive_set_detail
} // namespace wvk
