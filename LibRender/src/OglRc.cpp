/*
 * Wraps OpenGL object names in reference-counted holders, one type per kind of object. A create
 * function asks the context's function table for a name and returns an empty reference if it gets
 * 0. The name must be given back through deleteResource with a context before the last reference
 * goes, because the destructor has no context to delete with.
 */
#include "wvk/OglRc.h"

#include "wvk/Assert.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLFunctions.h"

namespace wvk {

namespace {

// A wrapper that came out without a name is dropped here (count 0 -> freed).
template <typename T>
ref<T> keepIfNamed(T* rc) {
    // Take the reference before the test, so that the early return releases the wrapper instead of
    // leaking it.
    ref<T> result = rc;
    if (rc->oglId() == 0) return ref<T>();
    return result;
}

} // namespace

OglRc::~OglRc() {
    WVK_ASSERT(m_openGLObjId == 0);
}

// False only when the sole remaining reference still holds a name: count 1 with name 7 gives
// false, count 2 with name 7 gives true. Null counts as releasable.
bool OglRc::isSafeToRelease(const OglRc* rc) {
    return !rc || rc->refCount() != 1 || rc->m_openGLObjId == 0;
}

ref<OglRcShader> OglRcShader::create(OpenGLContext* oglContext, GLenum shaderType) {
    OglRcShader* rc = new OglRcShader;
    rc->m_openGLObjId = oglContext->functions()->glCreateShader(shaderType);
    return keepIfNamed(rc);
}

// Zeroing the name makes a second call harmless and satisfies the destructor's assertion.
void OglRcShader::deleteResource(OpenGLContext* oglContext) {
    if (m_openGLObjId == 0) return;
    oglContext->functions()->glDeleteShader(m_openGLObjId);
    m_openGLObjId = 0;
}

// With the null function table glCreateProgram returns 0, so callers must handle an empty
// reference.
ref<OglRcProgram> OglRcProgram::create(OpenGLContext* oglContext) {
    OglRcProgram* rc = new OglRcProgram;
    rc->m_openGLObjId = oglContext->functions()->glCreateProgram();
    return keepIfNamed(rc);
}

void OglRcProgram::deleteResource(OpenGLContext* oglContext) {
    if (m_openGLObjId == 0) return;
    oglContext->functions()->glDeleteProgram(m_openGLObjId);
    m_openGLObjId = 0;
}

ref<OglRcTexture> OglRcTexture::create(OpenGLContext* oglContext) {
    OglRcTexture* rc = new OglRcTexture;
    oglContext->functions()->glGenTextures(1, &rc->m_openGLObjId);
    return keepIfNamed(rc);
}

void OglRcTexture::deleteResource(OpenGLContext* oglContext) {
    if (m_openGLObjId == 0) return;
    oglContext->functions()->glDeleteTextures(1, &m_openGLObjId);
    m_openGLObjId = 0;
}

ref<OglRcRenderbuffer> OglRcRenderbuffer::create(OpenGLContext* oglContext) {
    OglRcRenderbuffer* rc = new OglRcRenderbuffer;
    oglContext->functions()->glGenRenderbuffers(1, &rc->m_openGLObjId);
    return keepIfNamed(rc);
}

void OglRcRenderbuffer::deleteResource(OpenGLContext* oglContext) {
    if (m_openGLObjId == 0) return;
    oglContext->functions()->glDeleteRenderbuffers(1, &m_openGLObjId);
    m_openGLObjId = 0;
}

ref<OglRcFramebuffer> OglRcFramebuffer::create(OpenGLContext* oglContext) {
    OglRcFramebuffer* rc = new OglRcFramebuffer;
    oglContext->functions()->glGenFramebuffers(1, &rc->m_openGLObjId);
    return keepIfNamed(rc);
}

void OglRcFramebuffer::deleteResource(OpenGLContext* oglContext) {
    if (m_openGLObjId == 0) return;
    oglContext->functions()->glDeleteFramebuffers(1, &m_openGLObjId);
    m_openGLObjId = 0;
}

} // namespace wvk
