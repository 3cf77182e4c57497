#pragma once

#include "wvk/Array.h"
#include "wvk/BufferObjectManaged.h"
#include "wvk/PrimitiveSet.h"

#include <cstdint>

namespace wvk {

// A primitive set of 32-bit indices, drawn with glDrawRangeElements over
// the index range found when the indices were set.
class PrimitiveSetIndexedUInt : public PrimitiveSet {
public:
    explicit PrimitiveSetIndexedUInt(PrimitiveType primitiveType);
    PrimitiveSetIndexedUInt(PrimitiveType primitiveType, Array<uint32_t>* indices);
    ~PrimitiveSetIndexedUInt() override;

    void render(OpenGLContext* oglContext) const override;
    void createUploadBufferObjectsGPU(OpenGLContext* oglContext) override;
    void releaseBufferObjectsGPU() override;
    size_t indexCount() const override;
    uint32_t index(size_t i) const override { return m_indices->ptr()[i]; }

    // Takes the array and finds its smallest and largest index.
    void setIndices(Array<uint32_t>* indices);
    // Takes the array with a range the caller vouches for.
    void setIndices(Array<uint32_t>* indices, uint32_t minIndex, uint32_t maxIndex);
    Array<uint32_t>* indices() { return m_indices.p(); }
    const Array<uint32_t>* indices() const { return m_indices.p(); }
    // All bits set while the set has no index.
    uint32_t minIndex() const;
    uint32_t maxIndex() const;

private:
    ref<Array<uint32_t>> m_indices;
    uint32_t m_minIndex;
    uint32_t m_maxIndex;
    ref<BufferObjectManaged> m_indexBuffer;
};

} // namespace wvk
