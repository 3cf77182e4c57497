/*
 * Compiles one GLSL stage into an OpenGL shader object and keeps track of whether the result is
 * still usable. compile creates the object on demand, hands over the source and raises a version
 * tick on success; ShaderProgram records that tick when linking and compares it later to notice a
 * recompiled shader. Freeing needs a context, so deleteShader must run before destruction unless
 * the object has already been released.
 */
#include "wvk/Shader.h"
#include "OpenGLConstants.h"

#include "wvk/Assert.h"
#include "wvk/Logger.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/ShaderProgram.h"

#include <vector>

namespace wvk {

namespace {

// Yields null when there is no group, no logger or its level is 0 or below, so callers build a
// message only if it will be logged.
Logger* errorLogger(OpenGLContext* oglContext) {
    OpenGLContextGroup* group = oglContext->group();
    Logger* logger = group ? group->logger() : nullptr;
    return logger && logger->level() > 0 ? logger : nullptr;
}

} // namespace

Shader::Shader(ShaderType shaderType, const String& shaderName)
    : m_shaderType(shaderType), m_shaderName(shaderName), m_isCompiled(false), m_versionTick(-1) {}

Shader::Shader(ShaderType shaderType, const String& shaderName, const String& source)
    : m_shaderType(shaderType), m_shaderName(shaderName), m_source(source), m_isCompiled(false), m_versionTick(-1) {}

Shader::~Shader() {
    // Dropping a live object here would leak it: no context is current.
    WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcShader.p()));
}

bool Shader::compile(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return false;
    WVK_ASSERT(ShaderProgram::supportedOpenGL(oglContext));

    // An id of 0 means the OpenGL object is missing, so the flag alone is not enough to skip the
    // work.
    if (shaderOglId() != 0 && m_isCompiled) return true;
    // Cleared up front so that each failing return below leaves the shader marked as uncompiled.
    m_isCompiled = false;

    if (shaderOglId() == 0) {
        GLenum glType = 0;
        switch (m_shaderType) {
        case VERTEX_SHADER:
            glType = GL_VERTEX_SHADER;
            break;
        case FRAGMENT_SHADER:
            glType = GL_FRAGMENT_SHADER;
            break;
        case GEOMETRY_SHADER:
            glType = GL_GEOMETRY_SHADER;
            break;
        default:
            WVK_FAIL_MSG("Unhandled shader type");
            return false;
        }
        WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcShader.p()));
        OpenGLResourceManager* manager = oglContext->resourceManager();
        m_oglRcShader = manager ? manager->newOglRcShader(oglContext, glType).p() : nullptr;
        if (m_oglRcShader.isNull()) return false;
    }

    const GLuint myOglId = shaderOglId();
    WVK_ASSERT(myOglId != 0);

    if (m_source.isEmpty()) {
        if (Logger* logger = errorLogger(oglContext)) {
            logger->error(String("Error compiling shader: '%1'\n").arg(m_shaderName) + "Shader source is empty",
                          WVK_CODE_LOCATION);
        }
        return false;
    }

    OpenGLFunctions* gl = oglContext->functions();
    // The named local keeps the characters alive until glShaderSource has copied them; the null
    // length array means the text is read up to its NUL.
    const CharArray source = m_source.toAscii();
    const GLchar* sources[1] = {source.ptr()};
    gl->glShaderSource(myOglId, 1, sources, nullptr);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);

    gl->glCompileShader(myOglId);
    GLint status = 0;
    gl->glGetShaderiv(myOglId, GL_COMPILE_STATUS, &status);
    if (status == 1) {
        // Raised on success only: the first good compile takes it from -1 to 0, the next to 1.
        ++m_versionTick;
        m_isCompiled = true;
        return true;
    }

    if (Logger* logger = errorLogger(oglContext)) {
        logger->error(String("Error compiling shader: '%1'\n").arg(m_shaderName) + "GLSL details:\n" +
                          shaderInfoLog(oglContext),
                      WVK_CODE_LOCATION);
    }
    return false;
}

String Shader::shaderInfoLog(OpenGLContext* oglContext) const {
    const GLuint id = shaderOglId();
    if (id == 0) return "Shader object not created.";
    WVK_ASSERT(oglContext);
    if (!oglContext) return String();

    OpenGLFunctions* gl = oglContext->functions();
    if (!gl->glIsShader(id)) return "Shader object identifier does not correspond to a shader object.";

    GLint length = 0;
    gl->glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
    if (length < 1) return String();

    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    gl->glGetShaderInfoLog(id, length, nullptr, buffer.data());
    buffer.back() = '\0';
    return String(buffer.data());
}

int32_t Shader::versionTick() const {
    // -1 marks a shader without a usable compile, which isLinkingNeeded takes as a reason to link
    // again.
    if (!m_isCompiled || shaderOglId() == 0) return -1;
    return m_versionTick;
}

void Shader::deleteShader(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    if (m_oglRcShader.isNull()) return;

    m_oglRcShader->deleteResource(oglContext);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcShader.p()));
    m_oglRcShader = nullptr;
    // m_versionTick is kept, so a later compile gives a number that linked programs have not
    // recorded.
    m_isCompiled = false;
}

} // namespace wvk
