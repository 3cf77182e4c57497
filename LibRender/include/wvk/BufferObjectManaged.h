#pragma once

#include "wvk/Object.h"
#include "wvk/OpenGLTypes.h"

#include <cstddef>

namespace wvk {

class OpenGLContext;

// One OpenGL buffer object (vertex or index data), uploaded once with
// GL_STATIC_DRAW. Created by the resource manager, which also deletes the
// OpenGL buffer (deleteBuffer) before the last reference goes.
class BufferObjectManaged : public Object {
public:
    BufferObjectManaged();
    ~BufferObjectManaged() override;

    // Generates, binds and fills a buffer; null when no name is generated or
    // the upload raises an OpenGL error.
    static ref<BufferObjectManaged> create(OpenGLContext* oglContext, GLenum target, size_t sizeInBytes,
                                           const void* data);

    bool isUploaded() const { return m_bufferId != 0; }
    bool bind(OpenGLContext* oglContext) const;
    void unbind(OpenGLContext* oglContext) const;
    static void unbindAll(OpenGLContext* oglContext);
    size_t byteCount() const { return m_byteCount; }
    void deleteBuffer(OpenGLContext* oglContext);

    static bool supportedOpenGL(OpenGLContext* oglContext);

private:
    BufferObjectManaged(GLenum target, GLuint bufferId, size_t byteCount);

    GLenum m_target;
    GLuint m_bufferId;
    size_t m_byteCount;
};

} // namespace wvk
