#pragma once

#include "wvk/BufferObjectManaged.h"
#include "wvk/Object.h"
#include "wvk/OglRc.h"
#include "wvk/OpenGLTypes.h"
#include "wvk/ShaderProgram.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace wvk {

class OpenGLContext;

// The one place where the OpenGL objects a context group shares are created
// and deleted. Owners drop their references; the manager deletes what only it
// still holds (orphans) when asked, and everything at the group's shutdown.
class OpenGLResourceManager : public Object {
public:
    OpenGLResourceManager();
    ~OpenGLResourceManager() override;

    // The buffer already uploaded from that client data and size while
    // someone uses it, else a new one (replacing an orphan at that address).
    ref<BufferObjectManaged> getOrCreateManagedBufferObject(OpenGLContext* oglContext, GLenum target,
                                                            size_t sizeInBytes, const void* data);
    size_t bufferObjectCount() const { return m_buffers.size(); }
    uint64_t bufferObjectMemoryUsage() const { return m_bufferMemoryUsage; }

    ref<OglRcShader> newOglRcShader(OpenGLContext* oglContext, GLenum shaderType);
    ref<OglRcProgram> newOglRcProgram(OpenGLContext* oglContext);
    ref<OglRcTexture> newOglRcTexture(OpenGLContext* oglContext);
    ref<OglRcRenderbuffer> newOglRcRenderbuffer(OpenGLContext* oglContext);
    ref<OglRcFramebuffer> newOglRcFramebuffer(OpenGLContext* oglContext);

    void deleteOrphanedOpenGLResources(OpenGLContext* oglContext);
    void setOrphanDeletionSuspended(bool suspend) { m_orphanDeletionSuspended = suspend; }

    void deleteAllOpenGLResources(OpenGLContext* oglContext);
    void deleteAllManagedBufferObjects(OpenGLContext* oglContext);
    void deleteAllOglRcObjects(OpenGLContext* oglContext);

    // The built-in programs, generated and linked on first request; a program
    // that fails to link is kept and returned all the same.
    ShaderProgram* textShaderProgram(OpenGLContext* oglContext);
    ShaderProgram* textAlphaClippedShaderProgram(OpenGLContext* oglContext);
    ShaderProgram* nudgeShaderProgram(OpenGLContext* oglContext);
    ShaderProgram* unlitColorShaderProgram(OpenGLContext* oglContext);
    ShaderProgram* unlitTextureShaderProgram(OpenGLContext* oglContext);
    ShaderProgram* unlitPointsColorShaderProgram(OpenGLContext* oglContext);
    ShaderProgram* vectorDrawerShaderProgram(OpenGLContext* oglContext);
    ShaderProgram* vectorSimpleShaderProgram(OpenGLContext* oglContext);
    ShaderProgram* dummyShaderProgram(OpenGLContext* oglContext);
    void deleteAllShaderPrograms(OpenGLContext* oglContext);

    bool hasAnyOpenGLResources() const;
    // Writes the buffer count and memory usage to the standard error stream.
    void showResourceUsage() const;

private:
    // Keyed by client address, then size: an array grown in place is another buffer.
    typedef std::pair<const void*, size_t> BufferKey;
    typedef std::map<BufferKey, ref<BufferObjectManaged>> BufferMap;

    void deleteOrphanedManagedBufferObjects(OpenGLContext* oglContext);
    void deleteOrphanedOglRcObjects(OpenGLContext* oglContext);
    template <typename T>
    ref<T> registerResource(ref<T> rc);

    BufferMap m_buffers;
    uint64_t m_bufferMemoryUsage;
    std::vector<ref<OglRc>> m_oglResources;
    bool m_orphanDeletionSuspended;
    ref<ShaderProgram> m_textShaderProgram;
    ref<ShaderProgram> m_textAlphaClippedShaderProgram;
    ref<ShaderProgram> m_nudgeShaderProgram;
    ref<ShaderProgram> m_unlitColorShaderProgram;
    ref<ShaderProgram> m_unlitTextureShaderProgram;
    ref<ShaderProgram> m_unlitPointsColorShaderProgram;
    ref<ShaderProgram> m_vectorDrawerShaderProgram;
    ref<ShaderProgram> m_vectorSimpleShaderProgram;
    ref<ShaderProgram> m_dummyShaderProgram;
};

} // namespace wvk
