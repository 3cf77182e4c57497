#pragma once

#include "wvk/Array.h"
#include "wvk/CharArray.h"
#include "wvk/Color.h"
#include "wvk/Object.h"
#include "wvk/Vector2.h"
#include "wvk/Vector3.h"

#include <cstddef>
#include <cstdint>

namespace wvk {

class OpenGLContext;

// A typed view of one per-vertex array that can describe itself to OpenGL,
// either from the bound GL_ARRAY_BUFFER or from client memory.
class VertexAttribute : public Object {
public:
    // The OpenGL enumerant of one component.
    enum ComponentType : uint32_t {
        BYTE = 0x1400,
        UNSIGNED_BYTE = 0x1401,
        SHORT = 0x1402,
        UNSIGNED_SHORT = 0x1403,
        INT = 0x1404,
        UNSIGNED_INT = 0x1405,
        FLOAT = 0x1406
    };

    virtual const char* name() const = 0;
    virtual unsigned int numComponents() const = 0;
    virtual ComponentType componentType() const = 0;
    virtual size_t byteCount() const = 0;
    virtual const void* dataPointer() const = 0;
    // Both return false when the context cannot take the attribute (nothing was set up).
    virtual bool setupFromBufferObject(OpenGLContext* oglContext, unsigned int location, size_t stride,
                                       size_t offset) const = 0;
    virtual bool setupFromClientMemory(OpenGLContext* oglContext, unsigned int location) const = 0;
};

// How an attribute reaches the shader: floats normalised (integers arrive
// scaled to 0..1 or -1..1), floats as they are, or integers as integers.
struct AttribSetupStrategyNormFloat {
    static bool setupFromBufferObject(OpenGLContext* oglContext, unsigned int location, unsigned int numComponents,
                                      VertexAttribute::ComponentType type, size_t stride, size_t offset);
    static bool setupFromClientMemory(OpenGLContext* oglContext, unsigned int location, unsigned int numComponents,
                                      VertexAttribute::ComponentType type, const void* pointer);
};

struct AttribSetupStrategyFloat {
    static bool setupFromBufferObject(OpenGLContext* oglContext, unsigned int location, unsigned int numComponents,
                                      VertexAttribute::ComponentType type, size_t stride, size_t offset);
    static bool setupFromClientMemory(OpenGLContext* oglContext, unsigned int location, unsigned int numComponents,
                                      VertexAttribute::ComponentType type, const void* pointer);
};

// Needs desktop OpenGL 3.0; below that it logs an error and sets up nothing.
struct AttribSetupStrategyInt {
    static bool setupFromBufferObject(OpenGLContext* oglContext, unsigned int location, unsigned int numComponents,
                                      VertexAttribute::ComponentType type, size_t stride, size_t offset);
    static bool setupFromClientMemory(OpenGLContext* oglContext, unsigned int location, unsigned int numComponents,
                                      VertexAttribute::ComponentType type, const void* pointer);
};

// The attribute over an array of T, sharing the caller's array.
template <typename T, VertexAttribute::ComponentType ComponentTypeValue, unsigned int NumComponents,
          typename SetupStrategy>
class VertexAttributeImpl : public VertexAttribute {
public:
    VertexAttributeImpl(const char* name, Array<T>* data) : m_data(data), m_name(name ? name : "") {}

    const char* name() const override { return m_name.ptr(); }
    unsigned int numComponents() const override { return NumComponents; }
    ComponentType componentType() const override { return ComponentTypeValue; }
    size_t byteCount() const override { return m_data.notNull() ? m_data->size() * sizeof(T) : 0; }
    const void* dataPointer() const override { return m_data.notNull() ? m_data->ptr() : nullptr; }

    bool setupFromBufferObject(OpenGLContext* oglContext, unsigned int location, size_t stride,
                               size_t offset) const override {
        return SetupStrategy::setupFromBufferObject(oglContext, location, NumComponents, ComponentTypeValue, stride,
                                                    offset);
    }
    bool setupFromClientMemory(OpenGLContext* oglContext, unsigned int location) const override {
        return SetupStrategy::setupFromClientMemory(oglContext, location, NumComponents, ComponentTypeValue,
                                                    dataPointer());
    }

    Array<T>* dataArray() const { return m_data.p(); }

private:
    ref<Array<T>> m_data;
    CharArray m_name;
};

// The attributes of the vertex bundle: positions and normals, texture
// coordinates, and byte colours (which arrive normalised).
typedef VertexAttributeImpl<Vec3f, VertexAttribute::FLOAT, 3, AttribSetupStrategyNormFloat> Vec3fVertexAttribute;
typedef VertexAttributeImpl<Vec2f, VertexAttribute::FLOAT, 2, AttribSetupStrategyNormFloat> Vec2fVertexAttribute;
typedef VertexAttributeImpl<Color3ub, VertexAttribute::UNSIGNED_BYTE, 3, AttribSetupStrategyNormFloat>
    Color3ubVertexAttribute;

} // namespace wvk
