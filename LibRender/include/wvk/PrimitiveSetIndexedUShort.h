#pragma once

#include "wvk/Array.h"
#include "wvk/BufferObjectManaged.h"
#include "wvk/PrimitiveSet.h"

#include <cstdint>

namespace wvk {

// A primitive set of 16-bit indices (every index at most 65534), drawn with glDrawRangeElements over
// the index range found when the indices were set.
class PrimitiveSetIndexedUShort : public PrimitiveSet {
public:
    explicit PrimitiveSetIndexedUShort(PrimitiveType primitiveType);
    PrimitiveSetIndexedUShort(PrimitiveType primitiveType, Array<uint16_t>* indices);
    ~PrimitiveSetIndexedUShort() override;

    void render(OpenGLContext* oglContext) const override;
    void createUploadBufferObjectsGPU(OpenGLContext* oglContext) override;
    void releaseBufferObjectsGPU() override;
    size_t indexCount() const override;
    uint32_t index(size_t i) const override { return m_indices->ptr()[i]; }

    // Takes the array and finds its smallest and largest index.
    void setIndices(Array<uint16_t>* indices);
    // Takes the array with a range the caller vouches for.
    void setIndices(Array<uint16_t>* indices, uint16_t minIndex, uint16_t maxIndex);
    Array<uint16_t>* indices() { return m_indices.p(); }
    const Array<uint16_t>* indices() const { return m_indices.p(); }
    // All bits set while the set has no index.
    uint32_t minIndex() const;
    uint32_t maxIndex() const;

private:
    ref<Array<uint16_t>> m_indices;
    uint16_t m_minIndex;
    uint16_t m_maxIndex;
    ref<BufferObjectManaged> m_indexBuffer;
};

} // namespace wvk
