#pragma once

#include "wvk/Array.h"
#include "wvk/Object.h"

#include <cstddef>
#include <cstdint>

namespace wvk {

class OpenGLContext;

// The primitive a set of indices draws; OpenGL modes 0 (points) to 6 (triangle fan).
enum PrimitiveType : int32_t {
    POINTS = 100,
    LINES = 101,
    LINE_LOOP = 102,
    LINE_STRIP = 103,
    TRIANGLES = 104,
    TRIANGLE_STRIP = 105,
    TRIANGLE_FAN = 106
};

// One list of vertex indices drawn with one primitive type. Faces are the
// points, line segments or triangles the set draws.
class PrimitiveSet : public Object {
public:
    explicit PrimitiveSet(PrimitiveType primitiveType) : m_primitiveType(primitiveType) {}

    virtual void render(OpenGLContext* oglContext) const = 0;
    virtual void createUploadBufferObjectsGPU(OpenGLContext* oglContext) = 0;
    // Drops the index buffer; no OpenGL call.
    virtual void releaseBufferObjectsGPU() = 0;
    virtual size_t indexCount() const = 0;
    // The i-th index in use; i must be below indexCount().
    virtual uint32_t index(size_t i) const = 0;

    PrimitiveType primitiveType() const { return m_primitiveType; }
    // The OpenGL mode, or -1 for an unknown type.
    int primitiveTypeOpenGL() const;
    // Only TRIANGLES sets count triangles.
    size_t triangleCount() const;
    size_t faceCount() const;
    // Replaces the contents of indices by the vertex indices of one face;
    // a face past the end leaves it empty.
    void getFaceIndices(size_t faceIndex, Array<uint32_t>* indices) const;

private:
    size_t faceCountOf(size_t n) const;

    PrimitiveType m_primitiveType;
};

} // namespace wvk
