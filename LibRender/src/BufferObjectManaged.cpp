/*
 * Wraps one OpenGL buffer object from upload to deletion. create generates the id, uploads the
 * bytes once as static data and returns an object only when that raised no OpenGL error; otherwise
 * the caller gets a null reference. The holder must call deleteBuffer before dropping the last
 * reference, because the destructor has no context to delete with and only asserts that the id is
 * 0.
 */
#include "wvk/BufferObjectManaged.h"

#include "OpenGLConstants.h"
#include "wvk/Assert.h"
#include "wvk/Logger.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"

namespace wvk {

namespace {

// Null when the group or logger is missing or the level is 0, so callers build a message only if
// it can be logged.
Logger* errorLogger(OpenGLContext* oglContext) {
    OpenGLContextGroup* group = oglContext->group();
    Logger* logger = group ? group->logger() : nullptr;
    return logger && logger->level() > 0 ? logger : nullptr;
}

} // namespace

BufferObjectManaged::BufferObjectManaged() : m_target(0), m_bufferId(0), m_byteCount(0) {}

BufferObjectManaged::BufferObjectManaged(GLenum target, GLuint bufferId, size_t byteCount)
    : m_target(target), m_bufferId(bufferId), m_byteCount(byteCount) {}

BufferObjectManaged::~BufferObjectManaged() {
    // The OpenGL buffer cannot be deleted here (no current context): it leaks.
    WVK_ASSERT(m_bufferId == 0);
}

ref<BufferObjectManaged> BufferObjectManaged::create(OpenGLContext* oglContext, GLenum target, size_t sizeInBytes,
                                                     const void* data) {
    OpenGLFunctions* gl = oglContext->functions();

    GLuint id = 0;
    // OpenGL never hands out 0 as a buffer name, so an id still 0 afterwards means that nothing
    // was generated.
    gl->glGenBuffers(1, &id);
    if (id == 0) return ref<BufferObjectManaged>();

    // Errors left by earlier calls are reported here, so that the check after
    // the upload sees only the upload's own.
    for (GLenum earlier = gl->glGetError(); earlier != 0; earlier = gl->glGetError()) {
        if (Logger* logger = errorLogger(oglContext)) {
            logger->error("OGL(" + openGLErrorString(earlier) + "): ", WVK_CODE_LOCATION);
        }
    }

    gl->glBindBuffer(target, id);
    gl->glBufferData(target, static_cast<GLsizeiptr>(sizeInBytes), data, GL_STATIC_DRAW);
    // Leaves the target unbound, whatever was bound to it before.
    gl->glBindBuffer(target, 0);

    const GLenum error = gl->glGetError();
    if (error != 0) {
        if (Logger* logger = errorLogger(oglContext)) {
            logger->error("Buffer object upload of " + String::number(static_cast<uint64_t>(sizeInBytes)) +
                              " bytes failed: OGL(" + openGLErrorString(error) + ")",
                          WVK_CODE_LOCATION);
        }
        // No object owns the id yet, so it would leak if not deleted here.
        gl->glDeleteBuffers(1, &id);
        return ref<BufferObjectManaged>();
    }

    return ref<BufferObjectManaged>(new BufferObjectManaged(target, id, sizeInBytes));
}

// On false the previous binding stays in place, so the caller must not go on as if this buffer
// were bound.
bool BufferObjectManaged::bind(OpenGLContext* oglContext) const {
    if (m_bufferId == 0) return false;
    oglContext->functions()->glBindBuffer(m_target, m_bufferId);
    return true;
}

void BufferObjectManaged::unbind(OpenGLContext* oglContext) const {
    oglContext->functions()->glBindBuffer(m_target, 0);
}

void BufferObjectManaged::unbindAll(OpenGLContext* oglContext) {
    OpenGLFunctions* gl = oglContext->functions();
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void BufferObjectManaged::deleteBuffer(OpenGLContext* oglContext) {
    if (m_bufferId != 0) {
        oglContext->functions()->glDeleteBuffers(1, &m_bufferId);
        // Clearing the id makes a second call harmless and satisfies the destructor's assertion.
        m_bufferId = 0;
    }
    m_byteCount = 0;
}

bool BufferObjectManaged::supportedOpenGL(OpenGLContext* oglContext) {
    return oglContext->capabilities().supportsShaderBasedPipeline();
}

} // namespace wvk
