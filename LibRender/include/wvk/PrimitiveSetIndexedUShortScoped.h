#pragma once

#include "wvk/Array.h"
#include "wvk/BufferObjectManaged.h"
#include "wvk/PrimitiveSet.h"

#include <cstddef>
#include <cstdint>

namespace wvk {

// A primitive set drawing a contiguous range (scope) of a 16-bit index
// array that several sets may share. The whole array is uploaded once; a
// change of scope keeps the buffer.
class PrimitiveSetIndexedUShortScoped : public PrimitiveSet {
public:
    explicit PrimitiveSetIndexedUShortScoped(PrimitiveType primitiveType);
    ~PrimitiveSetIndexedUShortScoped() override;

    void render(OpenGLContext* oglContext) const override;
    void createUploadBufferObjectsGPU(OpenGLContext* oglContext) override;
    void releaseBufferObjectsGPU() override;
    size_t indexCount() const override { return m_elementCount; }
    uint32_t index(size_t i) const override { return m_indices->ptr()[m_firstElement + i]; }

    // A scope beyond the array is reported and leaves the set as it was.
    void setIndices(Array<uint16_t>* indices, size_t firstElement, size_t elementCount);
    void setScope(size_t firstElement, size_t elementCount);
    Array<uint16_t>* indices() { return m_indices.p(); }
    const Array<uint16_t>* indices() const { return m_indices.p(); }
    size_t firstElement() const { return m_firstElement; }
    size_t elementCount() const { return m_elementCount; }

private:
    ref<Array<uint16_t>> m_indices;
    size_t m_firstElement;
    size_t m_elementCount;
    ref<BufferObjectManaged> m_indexBuffer;
};

} // namespace wvk
