#pragma once

#include "wvk/Array.h"
#include "wvk/BufferObjectManaged.h"
#include "wvk/Color.h"
#include "wvk/Object.h"
#include "wvk/Vector2.h"
#include "wvk/Vector3.h"
#include "wvk/VertexAttribute.h"

#include <cstddef>
#include <vector>

namespace wvk {

class OpenGLContext;
class ShaderProgram;

// What one use of a vertex bundle enabled, so that the finish call
// disables exactly that.
class VertexBundleUsage {
public:
    VertexBundleUsage() : m_fixedFunction(false) {}

    void setFixedFunction(bool fixedFunction) { m_fixedFunction = fixedFunction; }
    bool isFixedFunction() const { return m_fixedFunction; }
    void registerEnabledVertexAttribute(int location) { m_enabledLocations.push_back(location); }
    size_t enabledVertexAttributeCount() const { return m_enabledLocations.size(); }
    int enabledVertexAttribute(size_t index) const { return m_enabledLocations[index]; }

private:
    std::vector<int> m_enabledLocations;
    bool m_fixedFunction;
};

// The per-vertex data of one drawable: positions, optional normals, texture
// coordinates and colours, and named generic attributes; each may have a
// buffer object. The shader path uses the fixed locations positions 0,
// normals 2, colours 3 and texture coordinates 8.
class VertexBundle : public Object {
public:
    VertexBundle();
    ~VertexBundle() override;

    size_t vertexCount() const { return m_vertexCount; }

    void setVertexArray(Array<Vec3f>* vertexArray);
    Array<Vec3f>* vertexArray() const;
    void setNormalArray(Array<Vec3f>* normalArray);
    Array<Vec3f>* normalArray() const;
    void setTextureCoordArray(Array<Vec2f>* textureCoordArray);
    Array<Vec2f>* textureCoordArray() const;
    void setColorArray(Array<Color3ub>* colorArray);
    Array<Color3ub>* colorArray() const;

    // Adds the attribute, or replaces the one of the same name.
    void setGenericAttribute(VertexAttribute* vertexAttribute);
    // Removes that very object; others are ignored.
    void removeGenericAttribute(VertexAttribute* vertexAttribute);
    size_t genericAttributeCount() const { return m_genericAttributes.size(); }
    // Null for an index past the end.
    VertexAttribute* genericAttribute(size_t index) const {
        return index < m_genericAttributes.size() ? m_genericAttributes[index].p() : nullptr;
    }

    void clear();
    // Shares the arrays and the generic attribute objects; has no buffers.
    ref<VertexBundle> shallowCopy() const;

    // Creates the buffers that are missing or not uploaded; a failed one
    // stays null and drawing reads client memory.
    void createUploadBufferObjectsGPU(OpenGLContext* oglContext);
    // Drops the references only; the resource manager deletes the buffers.
    void releaseBufferObjectsGPU();

    void useBundle(OpenGLContext* oglContext, VertexBundleUsage* usage, ShaderProgram* shaderProgram) const;
    void useBundleFixedFunction(OpenGLContext* oglContext, VertexBundleUsage* usage) const;
    void finishUseBundle(OpenGLContext* oglContext, VertexBundleUsage* usage) const;

private:
    size_t m_vertexCount;
    bool m_hasNormals;
    bool m_hasTextureCoords;
    bool m_hasColors;
    bool m_hasGenericAttributes;
    ref<Vec3fVertexAttribute> m_vertexAttribute;
    ref<Vec3fVertexAttribute> m_normalAttribute;
    ref<Vec2fVertexAttribute> m_textureCoordAttribute;
    ref<Color3ubVertexAttribute> m_colorAttribute;
    std::vector<ref<VertexAttribute>> m_genericAttributes;
    ref<BufferObjectManaged> m_vertexBuffer;
    ref<BufferObjectManaged> m_normalBuffer;
    ref<BufferObjectManaged> m_textureCoordBuffer;
    ref<BufferObjectManaged> m_colorBuffer;
    std::vector<ref<BufferObjectManaged>> m_genericBuffers;
};

} // namespace wvk
