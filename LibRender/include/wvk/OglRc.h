#pragma once

#include "wvk/Object.h"
#include "wvk/OpenGLTypes.h"

namespace wvk {

class OpenGLContext;

// Counted holder of one OpenGL object name. It never deletes the object by
// itself (a destructor has no current context): the owner or the resource
// manager calls deleteResource first. Wrappers are made by the resource manager.
class OglRc : public Object {
public:
    ~OglRc() override;

    // Deletes the OpenGL object, if any, and sets the name to 0.
    virtual void deleteResource(OpenGLContext* oglContext) = 0;

    GLuint oglId() const { return m_openGLObjId; }

    static GLuint safeOglId(const OglRc* rc) { return rc ? rc->m_openGLObjId : 0; }
    // False only when dropping this reference would leave a live OpenGL object
    // that nothing can delete any more (count 1 and a name).
    static bool isSafeToRelease(const OglRc* rc);

protected:
    OglRc() : m_openGLObjId(0) {}

    GLuint m_openGLObjId;
};

class OglRcShader : public OglRc {
public:
    static ref<OglRcShader> create(OpenGLContext* oglContext, GLenum shaderType);
    void deleteResource(OpenGLContext* oglContext) override;
};

class OglRcProgram : public OglRc {
public:
    static ref<OglRcProgram> create(OpenGLContext* oglContext);
    void deleteResource(OpenGLContext* oglContext) override;
};

class OglRcTexture : public OglRc {
public:
    static ref<OglRcTexture> create(OpenGLContext* oglContext);
    void deleteResource(OpenGLContext* oglContext) override;
};

class OglRcRenderbuffer : public OglRc {
public:
    static ref<OglRcRenderbuffer> create(OpenGLContext* oglContext);
    void deleteResource(OpenGLContext* oglContext) override;
};

class OglRcFramebuffer : public OglRc {
public:
    static ref<OglRcFramebuffer> create(OpenGLContext* oglContext);
    void deleteResource(OpenGLContext* oglContext) override;
};

} // namespace wvk
