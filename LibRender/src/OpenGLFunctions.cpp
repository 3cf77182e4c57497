/*
 * Implements an OpenGL function table that needs no driver: commands do nothing and queries return
 * fixed answers. A context group creates one when no other table was installed, and a context
 * falls back to one when it has no group or table. Initialisation reports a plausible desktop
 * version so that start-up code can proceed. The fixed answers lean towards success, with no
 * errors and complete framebuffers, but object creation mostly yields no name, so wrappers other
 * than shaders come out empty.
 */
#include "wvk/OpenGLFunctions.h"

#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLInfo.h"

namespace wvk {

// Cannot fail and ignores the context, so it also works with none. Either output pointer may be
// null.
bool OpenGLFunctions_null::initialize(OpenGLContext*, OpenGLCapabilities* capabilities, OpenGLInfo* info) {
    // The capability bits stay as the caller passed them.
    if (capabilities) capabilities->configureOpenGLSupport(2, 0, false);
    if (info) {
        // The version text matches the 2.0 configured above, while vendor and renderer are
        // placeholders.
        info->setOpenGLStrings("2.0", "NA", "NA");
        info->setBackendDetails("NullFunctions");
    }
    return true;
}

// Null agrees with the false fixed-function flag set in initialize; callers must test before using
// it.
OpenGLFunctions_FF* OpenGLFunctions_null::fixedFunction() {
    return nullptr;
}

// No extension table exists either, so this needs the same null test.
void* OpenGLFunctions_null::extensionFunctions() {
    return nullptr;
}

// Nothing is drawn and no out-parameter is written: generated names stay at
// the caller's 0, so only shader creation yields a name.
void OpenGLFunctions_null::glDisable(GLenum) {}
void OpenGLFunctions_null::glEnable(GLenum) {}
// Zero means no error, which ends the loops that drain errors on their first read.
GLenum OpenGLFunctions_null::glGetError() {
    return 0;
}
// Constant true, whatever glEnable or glDisable was called with, so it cannot be used to track
// state.
GLboolean OpenGLFunctions_null::glIsEnabled(GLenum) {
    return 1;
}
// Callers that read the value afterwards must initialise it themselves, for example a saved
// viewport or scissor box.
void OpenGLFunctions_null::glGetIntegerv(GLenum, GLint*) {}
void OpenGLFunctions_null::glViewport(GLint, GLint, GLsizei, GLsizei) {}
void OpenGLFunctions_null::glClearColor(GLfloat, GLfloat, GLfloat, GLfloat) {}
void OpenGLFunctions_null::glClearDepth(GLdouble) {}
void OpenGLFunctions_null::glStencilMask(GLuint) {}
void OpenGLFunctions_null::glClearStencil(GLint) {}
void OpenGLFunctions_null::glScissor(GLint, GLint, GLsizei, GLsizei) {}
void OpenGLFunctions_null::glClear(GLbitfield) {}
void OpenGLFunctions_null::glFlush() {}
void OpenGLFunctions_null::glFinish() {}
void OpenGLFunctions_null::glVertexAttribPointer(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*) {}
void OpenGLFunctions_null::glEnableVertexAttribArray(GLuint) {}
void OpenGLFunctions_null::glDisableVertexAttribArray(GLuint) {}
void OpenGLFunctions_null::glDrawArrays(GLenum, GLint, GLsizei) {}
void OpenGLFunctions_null::glDrawElements(GLenum, GLsizei, GLenum, const void*) {}
void OpenGLFunctions_null::glDrawRangeElements(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*) {}
void OpenGLFunctions_null::glUniform1f(GLint, GLfloat) {}
void OpenGLFunctions_null::glUniform1i(GLint, GLint) {}
void OpenGLFunctions_null::glUniform1fv(GLint, GLsizei, const GLfloat*) {}
void OpenGLFunctions_null::glUniform1iv(GLint, GLsizei, const GLint*) {}
void OpenGLFunctions_null::glUniform2fv(GLint, GLsizei, const GLfloat*) {}
void OpenGLFunctions_null::glUniform3fv(GLint, GLsizei, const GLfloat*) {}
void OpenGLFunctions_null::glUniform4fv(GLint, GLsizei, const GLfloat*) {}
void OpenGLFunctions_null::glUniformMatrix3fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void OpenGLFunctions_null::glUniformMatrix4fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void OpenGLFunctions_null::glBindBuffer(GLenum, GLuint) {}
void OpenGLFunctions_null::glGenBuffers(GLsizei, GLuint*) {}
void OpenGLFunctions_null::glDeleteBuffers(GLsizei, const GLuint*) {}
void OpenGLFunctions_null::glBufferData(GLenum, GLsizeiptr, const void*, GLenum) {}
// Every shader gets the same name 1, so names do not tell shaders apart. Being non-zero, it lets
// OglRcShader::create return a wrapper.
GLuint OpenGLFunctions_null::glCreateShader(GLenum) {
    return 1;
}
void OpenGLFunctions_null::glDeleteShader(GLuint) {}
void OpenGLFunctions_null::glShaderSource(GLuint, GLsizei, const GLchar* const*, const GLint*) {}
void OpenGLFunctions_null::glCompileShader(GLuint) {}
// True for any name, including 0.
GLboolean OpenGLFunctions_null::glIsShader(GLuint) {
    return 1;
}
// Neither the length nor the text is written, so the buffer needs a terminator beforehand if it is
// read as a string.
void OpenGLFunctions_null::glGetShaderInfoLog(GLuint, GLsizei, GLsizei*, GLchar*) {}
// A compile status read through this keeps whatever the caller stored in it.
void OpenGLFunctions_null::glGetShaderiv(GLuint, GLenum, GLint*) {}
// Zero is OpenGL's failure value, so OglRcProgram::create returns an empty reference.
GLuint OpenGLFunctions_null::glCreateProgram() {
    return 0;
}
void OpenGLFunctions_null::glDeleteProgram(GLuint) {}
void OpenGLFunctions_null::glAttachShader(GLuint, GLuint) {}
void OpenGLFunctions_null::glLinkProgram(GLuint) {}
void OpenGLFunctions_null::glValidateProgram(GLuint) {}
// True although glCreateProgram never yields a program, so this is no proof that one exists.
GLboolean OpenGLFunctions_null::glIsProgram(GLuint) {
    return 1;
}
void OpenGLFunctions_null::glUseProgram(GLuint) {}
void OpenGLFunctions_null::glGetProgramInfoLog(GLuint, GLsizei, GLsizei*, GLchar*) {}
// As with shaders, a link status keeps the caller's initial value.
void OpenGLFunctions_null::glGetProgramiv(GLuint, GLenum, GLint*) {}
// Zero is a valid location; a missing uniform would be -1. Lookups therefore seem to succeed for
// any name.
GLint OpenGLFunctions_null::glGetUniformLocation(GLuint, const GLchar*) {
    return 0;
}
// Size, type and name stay untouched, so callers must not rely on them after the call.
void OpenGLFunctions_null::glGetActiveUniform(GLuint, GLuint, GLsizei, GLsizei*, GLint*, GLenum*, GLchar*) {}
// Every attribute name maps to index 0, so different attributes are not distinguishable.
GLint OpenGLFunctions_null::glGetAttribLocation(GLuint, const GLchar*) {
    return 0;
}
void OpenGLFunctions_null::glBindAttribLocation(GLuint, GLuint, const GLchar*) {}
void OpenGLFunctions_null::glGenTextures(GLsizei, GLuint*) {}
void OpenGLFunctions_null::glDeleteTextures(GLsizei, const GLuint*) {}
void OpenGLFunctions_null::glTexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}
void OpenGLFunctions_null::glGenerateMipmap(GLenum) {}
void OpenGLFunctions_null::glTexParameteri(GLenum, GLenum, GLint) {}
void OpenGLFunctions_null::glTexParameterfv(GLenum, GLenum, const GLfloat*) {}
void OpenGLFunctions_null::glBindTexture(GLenum, GLuint) {}
void OpenGLFunctions_null::glActiveTexture(GLenum) {}
void OpenGLFunctions_null::glPixelStorei(GLenum, GLint) {}
// The pixel buffer keeps its former content; clear it first if it is going to be read.
void OpenGLFunctions_null::glReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*) {}
void OpenGLFunctions_null::glBlendFunc(GLenum, GLenum) {}
void OpenGLFunctions_null::glDepthFunc(GLenum) {}
void OpenGLFunctions_null::glPolygonOffset(GLfloat, GLfloat) {}
void OpenGLFunctions_null::glCullFace(GLenum) {}
void OpenGLFunctions_null::glFrontFace(GLenum) {}
void OpenGLFunctions_null::glPolygonMode(GLenum, GLenum) {}
void OpenGLFunctions_null::glDepthMask(GLboolean) {}
void OpenGLFunctions_null::glColorMask(GLboolean, GLboolean, GLboolean, GLboolean) {}
void OpenGLFunctions_null::glPointSize(GLfloat) {}
void OpenGLFunctions_null::glHint(GLenum, GLenum) {}
void OpenGLFunctions_null::glLineWidth(GLfloat) {}
// Null must be checked before the result is turned into a string.
const GLubyte* OpenGLFunctions_null::glGetString(GLenum) {
    return nullptr;
}
void OpenGLFunctions_null::glGetFloatv(GLenum, GLfloat*) {}
void OpenGLFunctions_null::glGetBooleanv(GLenum, GLboolean*) {}
// False, in line with glGenBuffers producing no names. Textures, renderbuffers and framebuffers
// are likewise never created.
GLboolean OpenGLFunctions_null::glIsBuffer(GLuint) {
    return 0;
}
// The destination memory is left as it was.
void OpenGLFunctions_null::glGetBufferSubData(GLenum, GLintptr, GLsizeiptr, void*) {}
GLboolean OpenGLFunctions_null::glIsTexture(GLuint) {
    return 0;
}
void OpenGLFunctions_null::glGenRenderbuffers(GLsizei, GLuint*) {}
void OpenGLFunctions_null::glDeleteRenderbuffers(GLsizei, const GLuint*) {}
void OpenGLFunctions_null::glBindRenderbuffer(GLenum, GLuint) {}
void OpenGLFunctions_null::glRenderbufferStorage(GLenum, GLenum, GLsizei, GLsizei) {}
GLboolean OpenGLFunctions_null::glIsRenderbuffer(GLuint) {
    return 0;
}
void OpenGLFunctions_null::glGenFramebuffers(GLsizei, GLuint*) {}
void OpenGLFunctions_null::glDeleteFramebuffers(GLsizei, const GLuint*) {}
void OpenGLFunctions_null::glBindFramebuffer(GLenum, GLuint) {}
void OpenGLFunctions_null::glFramebufferTexture2D(GLenum, GLenum, GLenum, GLuint, GLint) {}
void OpenGLFunctions_null::glFramebufferRenderbuffer(GLenum, GLenum, GLenum, GLuint) {}
// Completeness checks pass even though no framebuffer has been created or attached to.
GLenum OpenGLFunctions_null::glCheckFramebufferStatus(GLenum) {
    return 0x8CD5;
} // GL_FRAMEBUFFER_COMPLETE
void OpenGLFunctions_null::glBlitFramebuffer(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield,
                                             GLenum) {}
void OpenGLFunctions_null::glVertexAttribIPointer(GLuint, GLint, GLenum, GLsizei, const void*) {}
void OpenGLFunctions_null::glTexImage2DMultisample(GLenum, GLsizei, GLenum, GLsizei, GLsizei, GLboolean) {}

} // namespace wvk
