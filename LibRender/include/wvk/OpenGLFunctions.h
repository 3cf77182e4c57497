/*
 * Routes OpenGL calls through abstract tables of virtual methods, so that a host can supply the
 * entry points of its own windowing system. Two macro lists hold the signatures, and small
 * declaration macros turn them into the pure virtual methods of the tables and into the overrides
 * of the empty table. A host installs its table in the context group, which runs initialize with a
 * current context before drawing starts. Rendering code then fetches the table from its context
 * and calls the entry points by their usual names. Fixed-function calls sit in a second table,
 * reached through the first one.
 */
#pragma once

#include "wvk/OpenGLTypes.h"

namespace wvk {

// A pointer in the signature of initialize is the sole use of this type here, so a declaration is
// enough. The context header in turn only declares OpenGLFunctions, which keeps the two headers
// from including each other. Code that implements initialize and wants to call the context has to
// include the context header itself.
class OpenGLContext;
// The group keeps one such record for all its contexts, and initialize writes into it through the
// pointer. The two configure methods of the record replace version and pipeline kind but leave the
// capability bits alone. An implementation that probes into a used record must therefore take away
// a bit it no longer finds, or the old one stays set. The version matters as well: a major version
// of 2 makes supportsShaderBasedPipeline true, while 1.5 leaves it false.
class OpenGLCapabilities;
// Second output of initialize, declared only for the same reason as the types above. The group
// stores the record by value and hands out copies through info(), so a copy taken before a new
// initialisation does not follow the later values.
class OpenGLInfo;

// The OpenGL entry points of the table in slot order, as
// X(result type, name, (parameters), (argument names)). The entries the
// library never calls stand for OpenGL functions a host may still find
// useful (framebuffers, read-back); the library relies on none of them.
#define WVK_OPENGL_FUNCTIONS(X)                                                                                        \
    X(void, glDisable, (GLenum cap), (cap))                                                                            \
    X(void, glEnable, (GLenum cap), (cap))                                                                             \
    X(GLenum, glGetError, (), ())                                                                                      \
    X(GLboolean, glIsEnabled, (GLenum cap), (cap))                                                                     \
    X(void, glGetIntegerv, (GLenum pname, GLint * data), (pname, data))                                                \
    X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))                      \
    X(void, glClearColor, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))        \
    X(void, glClearDepth, (GLdouble depth), (depth))                                                                   \
    X(void, glStencilMask, (GLuint mask), (mask))                                                                      \
    X(void, glClearStencil, (GLint s), (s))                                                                            \
    X(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))                       \
    X(void, glClear, (GLbitfield mask), (mask))                                                                        \
    X(void, glFlush, (), ())                                                                                           \
    X(void, glFinish, (), ())                                                                                          \
    X(void, glVertexAttribPointer,                                                                                     \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),              \
      (index, size, type, normalized, stride, pointer))                                                                \
    X(void, glEnableVertexAttribArray, (GLuint index), (index))                                                        \
    X(void, glDisableVertexAttribArray, (GLuint index), (index))                                                       \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count))                             \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const void* indices),                            \
      (mode, count, type, indices))                                                                                    \
    X(void, glDrawRangeElements,                                                                                       \
      (GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices),                        \
      (mode, start, end, count, type, indices))                                                                        \
    X(void, glUniform1f, (GLint location, GLfloat v0), (location, v0))                                                 \
    X(void, glUniform1i, (GLint location, GLint v0), (location, v0))                                                   \
    X(void, glUniform1fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))             \
    X(void, glUniform1iv, (GLint location, GLsizei count, const GLint* value), (location, count, value))               \
    X(void, glUniform2fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))             \
    X(void, glUniform3fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))             \
    X(void, glUniform4fv, (GLint location, GLsizei count, const GLfloat* value), (location, count, value))             \
    X(void, glUniformMatrix3fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),            \
      (location, count, transpose, value))                                                                             \
    X(void, glUniformMatrix4fv, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value),            \
      (location, count, transpose, value))                                                                             \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                                            \
    X(void, glGenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                                 \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                                         \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),                            \
      (target, size, data, usage))                                                                                     \
    X(GLuint, glCreateShader, (GLenum type), (type))                                                                   \
    X(void, glDeleteShader, (GLuint shader), (shader))                                                                 \
    X(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),          \
      (shader, count, string, length))                                                                                 \
    X(void, glCompileShader, (GLuint shader), (shader))                                                                \
    X(GLboolean, glIsShader, (GLuint shader), (shader))                                                                \
    X(void, glGetShaderInfoLog, (GLuint shader, GLsizei bufSize, GLsizei * length, GLchar * infoLog),                  \
      (shader, bufSize, length, infoLog))                                                                              \
    X(void, glGetShaderiv, (GLuint shader, GLenum pname, GLint * params), (shader, pname, params))                     \
    X(GLuint, glCreateProgram, (), ())                                                                                 \
    X(void, glDeleteProgram, (GLuint program), (program))                                                              \
    X(void, glAttachShader, (GLuint program, GLuint shader), (program, shader))                                        \
    X(void, glLinkProgram, (GLuint program), (program))                                                                \
    X(void, glValidateProgram, (GLuint program), (program))                                                            \
    X(GLboolean, glIsProgram, (GLuint program), (program))                                                             \
    X(void, glUseProgram, (GLuint program), (program))                                                                 \
    X(void, glGetProgramInfoLog, (GLuint program, GLsizei bufSize, GLsizei * length, GLchar * infoLog),                \
      (program, bufSize, length, infoLog))                                                                             \
    X(void, glGetProgramiv, (GLuint program, GLenum pname, GLint * params), (program, pname, params))                  \
    X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))                              \
    X(void, glGetActiveUniform,                                                                                        \
      (GLuint program, GLuint index, GLsizei bufSize, GLsizei * length, GLint * size, GLenum * type, GLchar * name),   \
      (program, index, bufSize, length, size, type, name))                                                             \
    X(GLint, glGetAttribLocation, (GLuint program, const GLchar* name), (program, name))                               \
    X(void, glBindAttribLocation, (GLuint program, GLuint index, const GLchar* name), (program, index, name))          \
    X(void, glGenTextures, (GLsizei n, GLuint * textures), (n, textures))                                              \
    X(void, glDeleteTextures, (GLsizei n, const GLuint* textures), (n, textures))                                      \
    X(void, glTexImage2D,                                                                                              \
      (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format,   \
       GLenum type, const void* pixels),                                                                               \
      (target, level, internalformat, width, height, border, format, type, pixels))                                    \
    X(void, glGenerateMipmap, (GLenum target), (target))                                                               \
    X(void, glTexParameteri, (GLenum target, GLenum pname, GLint param), (target, pname, param))                       \
    X(void, glTexParameterfv, (GLenum target, GLenum pname, const GLfloat* params), (target, pname, params))           \
    X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                                         \
    X(void, glActiveTexture, (GLenum texture), (texture))                                                              \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param))                                                \
    X(void, glReadPixels, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels), \
      (x, y, width, height, format, type, pixels))                                                                     \
    X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                                         \
    X(void, glDepthFunc, (GLenum func), (func))                                                                        \
    X(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units))                                         \
    X(void, glCullFace, (GLenum mode), (mode))                                                                         \
    X(void, glFrontFace, (GLenum mode), (mode))                                                                        \
    X(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode))                                                   \
    X(void, glDepthMask, (GLboolean flag), (flag))                                                                     \
    X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha), (red, green, blue, alpha)) \
    X(void, glPointSize, (GLfloat size), (size))                                                                       \
    X(void, glHint, (GLenum target, GLenum mode), (target, mode))                                                      \
    X(void, glLineWidth, (GLfloat width), (width))                                                                     \
    X(const GLubyte*, glGetString, (GLenum name), (name))                                                              \
    X(void, glGetFloatv, (GLenum pname, GLfloat * data), (pname, data))                                                \
    X(void, glGetBooleanv, (GLenum pname, GLboolean * data), (pname, data))                                            \
    X(GLboolean, glIsBuffer, (GLuint buffer), (buffer))                                                                \
    X(void, glGetBufferSubData, (GLenum target, GLintptr offset, GLsizeiptr size, void* data),                         \
      (target, offset, size, data))                                                                                    \
    X(GLboolean, glIsTexture, (GLuint texture), (texture))                                                             \
    X(void, glGenRenderbuffers, (GLsizei n, GLuint * renderbuffers), (n, renderbuffers))                               \
    X(void, glDeleteRenderbuffers, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers))                       \
    X(void, glBindRenderbuffer, (GLenum target, GLuint renderbuffer), (target, renderbuffer))                          \
    X(void, glRenderbufferStorage, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height),              \
      (target, internalformat, width, height))                                                                         \
    X(GLboolean, glIsRenderbuffer, (GLuint renderbuffer), (renderbuffer))                                              \
    X(void, glGenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                                  \
    X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                          \
    X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))                             \
    X(void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), \
      (target, attachment, textarget, texture, level))                                                                 \
    X(void, glFramebufferRenderbuffer,                                                                                 \
      (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer),                              \
      (target, attachment, renderbuffertarget, renderbuffer))                                                          \
    X(GLenum, glCheckFramebufferStatus, (GLenum target), (target))                                                     \
    X(void, glBlitFramebuffer,                                                                                         \
      (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1,         \
       GLbitfield mask, GLenum filter),                                                                                \
      (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter))                                          \
    X(void, glVertexAttribIPointer, (GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer),      \
      (index, size, type, stride, pointer))                                                                            \
    X(void, glTexImage2DMultisample,                                                                                   \
      (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height,                           \
       GLboolean fixedsamplelocations),                                                                                \
      (target, samples, internalformat, width, height, fixedsamplelocations))

// The legacy fixed-function entry points in slot order, same form.
#define WVK_OPENGL_FF_FUNCTIONS(X)                                                                                     \
    X(void, glBegin, (GLenum mode), (mode))                                                                            \
    X(void, glEnd, (), ())                                                                                             \
    X(void, glVertex3fv, (const GLfloat* v), (v))                                                                      \
    X(void, glNormal3fv, (const GLfloat* v), (v))                                                                      \
    X(void, glColor3ubv, (const GLubyte* v), (v))                                                                      \
    X(void, glColor3fv, (const GLfloat* v), (v))                                                                       \
    X(void, glColor4fv, (const GLfloat* v), (v))                                                                       \
    X(void, glTexCoord2fv, (const GLfloat* v), (v))                                                                    \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),                           \
      (size, type, stride, pointer))                                                                                   \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const void* pointer), (type, stride, pointer))              \
    X(void, glTexCoordPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),                         \
      (size, type, stride, pointer))                                                                                   \
    X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const void* pointer),                            \
      (size, type, stride, pointer))                                                                                   \
    X(void, glEnableClientState, (GLenum array), (array))                                                              \
    X(void, glDisableClientState, (GLenum array), (array))                                                             \
    X(void, glColorMaterial, (GLenum face, GLenum mode), (face, mode))                                                 \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params))                   \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params))                    \
    X(void, glLightModeli, (GLenum pname, GLint param), (pname, param))                                                \
    X(void, glMatrixMode, (GLenum mode), (mode))                                                                       \
    X(void, glLoadIdentity, (), ())                                                                                    \
    X(void, glLoadMatrixd, (const GLdouble* m), (m))                                                                   \
    X(void, glLoadMatrixf, (const GLfloat* m), (m))                                                                    \
    X(void, glMultMatrixf, (const GLfloat* m), (m))                                                                    \
    X(void, glPushMatrix, (), ())                                                                                      \
    X(void, glPopMatrix, (), ())                                                                                       \
    X(void, glTexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))                             \
    X(GLint, gluBuild2DMipmaps,                                                                                        \
      (GLenum target, GLint components, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* data),  \
      (target, components, width, height, format, type, data))

// Turns one list entry into a pure virtual method. X(void, glDisable, (GLenum cap), (cap)) becomes
// "virtual void glDisable (GLenum cap) = 0;". The parameter list brings its own parentheses, which
// also keep its commas from splitting the macro arguments. The argument names are dropped here,
// and the semicolon is part of the macro, so its uses need none. The name is an ordinary macro
// argument: if a header included earlier defines glDisable as a macro, as some OpenGL loaders do
// with entry points, the method gets the replaced name.
#define WVK_OPENGL_DECLARE_PURE(result, name, params, args) virtual result name params = 0;
// Same entry as an overriding declaration: glGetError gives "GLenum glGetError () override;". The
// override keyword makes the compiler reject a signature that has drifted from the base. The macro
// stays defined after this header, so a host table can declare its methods with it too. The bodies
// can come from the same list, and there the fourth argument is needed: a macro producing "result
// Host::name params { return ::name args; }" yields "GLenum Host::glGetError () { return
// ::glGetError (); }". Returning a void expression is legal C++, so that form fits the void
// entries as well.
#define WVK_OPENGL_DECLARE_OVERRIDE(result, name, params, args) result name params override;

// Legacy fixed-function entry points (and the utility library's mipmap
// builder). Owned by the OpenGLFunctions implementation that returns it.
class OpenGLFunctions_FF {
public:
    // Virtual so that the owning OpenGLFunctions implementation can delete its table through this
    // base type. Callers that get the pointer from fixedFunction() only borrow it: they must not
    // delete it, nor keep it beyond the life of the table that returned it.
    virtual ~OpenGLFunctions_FF() = default;
    // An entry added to the list becomes pure virtual here, so a host class that implements this
    // interface stays abstract until it defines the new method. Callers keep the usual OpenGL
    // rules: between glBegin and glEnd only vertex data and a few related calls are allowed, so
    // glGetError has to wait until after glEnd, and each glPushMatrix needs its glPopMatrix.
    // gluBuild2DMipmaps differs from its neighbours in that it reports failure by its result,
    // where 0 means success.
    WVK_OPENGL_FF_FUNCTIONS(WVK_OPENGL_DECLARE_PURE)
};

// Every OpenGL call of the library goes through this table. A rendering host
// implements it for its windowing system and installs it in the context
// group; the caller of an entry point makes sure the context is current.
class OpenGLFunctions {
public:
    // The group owns the installed table by plain pointer and knows only this base type, so
    // deletion has to dispatch virtually to reach the host's class. The table is not an Object and
    // carries no reference count: one instance must not be handed to two groups, since each would
    // regard it as its own. A host that creates a fixed-function table releases it in its own
    // destructor. No context is passed in here, so cleanup that needs a current one does not
    // belong in it.
    virtual ~OpenGLFunctions() = default;

    // Probes the current context and fills both records; true on success.
    virtual bool initialize(OpenGLContext* currentContext, OpenGLCapabilities* capabilities, OpenGLInfo* info) = 0;
    // Null when the context has no fixed-function pipeline.
    virtual OpenGLFunctions_FF* fixedFunction() = 0;
    // Host-specific extension table; the library never asks for it.
    virtual void* extensionFunctions() = 0;

    // The methods follow initialize, fixedFunction and extensionFunctions in list order.
    // Inserting, removing or moving an entry shifts the virtual slots after it, so a separately
    // built host must be recompiled along with the library. Each entry needs a body even where the
    // context lacks the function: OpenGL ES 2.0 has no glPolygonMode and no glClearDepth taking a
    // double, and glTexImage2DMultisample came to desktop OpenGL only with 3.2. The methods take
    // no context argument and act on whichever context is current on the calling thread, so a
    // wrong current context goes unnoticed by the signature.
    WVK_OPENGL_FUNCTIONS(WVK_OPENGL_DECLARE_PURE)
};

// The table a group installs when the host installs none: drawing does
// nothing and creating anything that needs a generated name fails softly.
class OpenGLFunctions_null : public OpenGLFunctions {
public:
    // The group goes through the same initialisation step with this table as with a host's table,
    // which spares it a separate path for the case without a host table. The signature therefore
    // has to follow the base exactly, including both output records, although there are no driver
    // entry points behind this class.
    bool initialize(OpenGLContext* currentContext, OpenGLCapabilities* capabilities, OpenGLInfo* info) override;
    // Callers test the returned pointer before using it, since the base contract allows null. That
    // matters for this table in particular: the empty implementation in this header covers
    // OpenGLFunctions only, and OpenGLFunctions_FF has no such counterpart to fall back on. The
    // test belongs on the pointer itself, because supportsFixedFunction() reads a flag in a
    // separate record.
    OpenGLFunctions_FF* fixedFunction() override;
    // The result has no type that the library could use; only host code that knows the concrete
    // table behind it can cast it. It must not be deleted through this pointer, as deleting a void
    // pointer runs no destructor.
    void* extensionFunctions() override;

    // Uses the same list as the base, so the declarations cannot fall behind it. A new entry still
    // needs its own definition for this class, or the program fails to link. Where an entry has a
    // result, that definition must give a value callers can live with. glGetError has to answer 0,
    // as code that drains errors repeats the call until it does. A name of 0 stands for no object,
    // which is also how OglRc treats it. A caller that sets its variable to 0 before glGenTextures
    // still reads 0 if the table leaves the array untouched.
    WVK_OPENGL_FUNCTIONS(WVK_OPENGL_DECLARE_OVERRIDE)
};

} // namespace wvk
