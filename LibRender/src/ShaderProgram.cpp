/*
 * Links shaders into an OpenGL program and feeds it uniforms. linkProgram compiles the attached
 * shaders, fixes the attribute locations, links, and then has discoverActiveUniforms rebuild the
 * name-to-location maps that the uniform methods rely on. The order for drawing is linkProgram,
 * useProgram, then the apply methods, since OpenGL writes uniforms to the program in use.
 * Locations written are gathered in one shared set, from which checkReportAllUniformsApplied finds
 * the uniforms left out. deleteProgram has to run while a context is at hand, as the destructor
 * does not free the object.
 */
#include "wvk/ShaderProgram.h"
#include "OpenGLConstants.h"

#include "wvk/Assert.h"
#include "wvk/Logger.h"
#include "wvk/MatrixState.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLContext.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLFunctions.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/Shader.h"
#include "wvk/Uniform.h"
#include "wvk/UniformSet.h"

#include <algorithm>
#include <cstring>

namespace wvk {

namespace {

// Indexed by ShaderProgram::FixedUniform.
const char* const FIXED_UNIFORM_NAMES[] = {
    "wvku_projectionMatrix",
    "wvku_viewMatrix",
    "wvku_viewMatrixInverse",
    "wvku_modelMatrix",
    "wvku_modelMatrixInverse",
    "wvku_modelMatrixInverseTranspose",
    "wvku_modelViewMatrix",
    "wvku_modelViewMatrixInverse",
    "wvku_modelViewProjectionMatrix",
    "wvku_normalMatrix",
    "wvku_viewportWidth",
    "wvku_viewportHeight",
    "wvku_pixelHeightAtUnitDistance",
};
// fixedUniformFromName casts a position in this table to the enum, so a new name must go at the
// place of its enum value.
const unsigned int FIXED_UNIFORM_COUNT = sizeof(FIXED_UNIFORM_NAMES) / sizeof(FIXED_UNIFORM_NAMES[0]);

// Where the vertex bundle feeds vertices, normals, colours and texture coordinates.
const struct {
    // bindFixedAttributes ties each name to its slot before linking, so vertex data bound to a
    // slot fits each program linked here.
    GLuint location;
    const char* name;
} FIXED_ATTRIBUTES[] = {{0, "wvka_vertex"}, {2, "wvka_normal"}, {3, "wvka_color"}, {8, "wvka_texCoord"}};

Logger* errorLogger(OpenGLContext* oglContext) {
    OpenGLContextGroup* group = oglContext->group();
    Logger* logger = group ? group->logger() : nullptr;
    return logger && logger->level() > 0 ? logger : nullptr;
}

// Multiplies by 31 and adds each byte, wrapping modulo 2^32: bytes 97 and 98 take the hash from 0
// to 97 to 97 * 31 + 98 = 3105.
uint32_t nameHash(const String& name) {
    const CharArray text = name.toAscii();
    uint32_t hash = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Going through signed char gives bytes above 127 the same negative value whether or not
        // plain char is signed on the platform: 0xE9 adds -23, modulo 2^32.
        hash = hash * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
    }
    return hash;
}

} // namespace

ShaderProgram::ShaderProgram(const String& programName)
    : m_programName(programName), m_programNameHash(nameHash(programName)), m_needsLinking(true) {}

ShaderProgram::~ShaderProgram() {
    // Dropping a live object here would leak it: no context is current.
    WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcProgram.p()));
}

// Shaders and recorded ticks are parallel lists; the -1 stands for not linked yet. Null is
// refused, so other methods use the entries without checking.
void ShaderProgram::addShader(Shader* shader) {
    WVK_ASSERT(shader);
    if (!shader) return;
    m_shaders.push_back(shader);
    m_linkedShaderVersionTicks.push_back(-1);
    m_needsLinking = true;
}

Shader* ShaderProgram::shader(unsigned int index) {
    WVK_ASSERT(index < shaderCount());
    return index < shaderCount() ? m_shaders[index].p() : nullptr;
}

// An unnamed program goes by its shaders, so two named a and b give "a # b".
String ShaderProgram::programName() const {
    if (!m_programName.isEmpty()) return m_programName;
    String joined;
    for (size_t i = 0; i < m_shaders.size(); ++i) {
        if (i > 0) joined += " # ";
        joined += m_shaders[i]->shaderName();
    }
    return joined;
}

void ShaderProgram::setProgramName(const String& programName) {
    m_programName = programName;
    m_programNameHash = nameHash(programName);
}

bool ShaderProgram::supportedOpenGL(OpenGLContext* oglContext) {
    return oglContext && oglContext->capabilities().supportsShaderBasedPipeline();
}

// Makes an empty program object unless one with a non-zero id exists. A wrapper whose id has
// become 0 is replaced, and the new object has nothing attached, hence the link flag.
bool ShaderProgram::createProgram(OpenGLContext* oglContext) {
    WVK_ASSERT(ShaderProgram::supportedOpenGL(oglContext));
    if (!oglContext) return false;
    if (programOglId() != 0) return true;

    WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcProgram.p()));
    OpenGLResourceManager* manager = oglContext->resourceManager();
    m_oglRcProgram = manager ? manager->newOglRcProgram(oglContext).p() : nullptr;
    if (m_oglRcProgram.notNull()) {
        m_needsLinking = true;
        return true;
    }
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    return false;
}

// Compares the tick each shader has now with the one stored at the last link. If the stored tick
// is 0 and the shader has since been compiled again, it reports 1 and the program is stale. A tick
// of -1 counts as stale even against a stored -1, since that shader has no usable compile.
bool ShaderProgram::isLinkingNeeded() const {
    if (m_needsLinking) return true;
    const unsigned int numShaders = shaderCount();
    WVK_ASSERT_TEXT(numShaders == m_linkedShaderVersionTicks.size(),
                    "numShaders == static_cast<uint>(m_linkedShaderVersionTicks.size())");
    if (numShaders != m_linkedShaderVersionTicks.size()) return true;
    for (unsigned int i = 0; i < numShaders; ++i) {
        const int32_t tick = m_shaders[i]->versionTick();
        if (tick == -1 || tick != m_linkedShaderVersionTicks[i]) return true;
    }
    return false;
}

// Does nothing when the program is up to date. Otherwise the old object is dropped first, so a
// failure at a later step leaves no working program: m_needsLinking stays true, useProgram
// refuses, and the next call starts over with a fresh object.
bool ShaderProgram::linkProgram(OpenGLContext* oglContext) {
    WVK_ASSERT(ShaderProgram::supportedOpenGL(oglContext));
    if (!oglContext) return false;
    if (programOglId() != 0 && !isLinkingNeeded()) return true;

    deleteProgram(oglContext);
    if (!createProgram(oglContext)) {
        if (Logger* logger = errorLogger(oglContext)) {
            logger->error(String("Unable to create program '%1'").arg(programName()), WVK_CODE_LOCATION);
        }
        return false;
    }

    const unsigned int numShaders = shaderCount();
    WVK_ASSERT_TEXT(numShaders == m_linkedShaderVersionTicks.size(),
                    "numShaders == static_cast<uint>(m_linkedShaderVersionTicks.size())");
    // Keeps the write to m_linkedShaderVersionTicks[i] below in range even where the assertion
    // does not stop the program.
    m_linkedShaderVersionTicks.resize(numShaders, -1);

    OpenGLFunctions* gl = oglContext->functions();
    const GLuint programId = programOglId();
    for (unsigned int i = 0; i < numShaders; ++i) {
        Shader* shader = m_shaders[i].p();
        if (!shader->compile(oglContext)) {
            if (Logger* logger = errorLogger(oglContext)) {
                // Joined rather than substituted: a name may hold "%2" itself.
                logger->error("Error compiling shader '" + shader->shaderName() + "' attached to program '" +
                                  programName() + "'",
                              WVK_CODE_LOCATION);
            }
            return false;
        }
        WVK_ASSERT(shader->shaderOglId() != 0);
        gl->glAttachShader(programId, shader->shaderOglId());
        reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
        // Read after compile, which may just have raised it; with an earlier value the next
        // isLinkingNeeded would find a difference and relink.
        m_linkedShaderVersionTicks[i] = shader->versionTick();
    }

    // glBindAttribLocation takes effect at the next link, so this must come before glLinkProgram.
    bindFixedAttributes(oglContext);

    gl->glLinkProgram(programId);
    GLint status = 0;
    gl->glGetProgramiv(programId, GL_LINK_STATUS, &status);
    if (status == 1) {
        m_needsLinking = false;
        discoverActiveUniforms(oglContext);
        return true;
    }

    if (Logger* logger = errorLogger(oglContext)) {
        logger->error("Error linking shader program '" + programName() + "', GLSL details:\n" +
                          programInfoLog(oglContext),
                      WVK_CODE_LOCATION);
    }
    return false;
}

void ShaderProgram::deleteProgram(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    // Without an object there is nothing to free, and the flag must be up already: a program that
    // does not exist cannot count as linked.
    if (m_oglRcProgram.isNull()) {
        WVK_ASSERT(m_needsLinking);
        return;
    }

    m_oglRcProgram->deleteResource(oglContext);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    WVK_ASSERT(OglRc::isSafeToRelease(m_oglRcProgram.p()));
    m_oglRcProgram = nullptr;
    for (int32_t& tick : m_linkedShaderVersionTicks) tick = -1;
    m_needsLinking = true;
}

bool ShaderProgram::validateProgram(OpenGLContext* oglContext) {
    const GLuint programId = programOglId();
    if (programId == 0 || !oglContext) return false;

    OpenGLFunctions* gl = oglContext->functions();
    gl->glValidateProgram(programId);
    GLint status = 0;
    gl->glGetProgramiv(programId, GL_VALIDATE_STATUS, &status);
    if (status == 1) return true;

    if (Logger* logger = errorLogger(oglContext)) logger->error(programInfoLog(oglContext), WVK_CODE_LOCATION);
    return false;
}

// Looks at the link flag alone and does not compare shader ticks, so linkProgram has to run first
// to pick up a recompiled shader.
bool ShaderProgram::useProgram(OpenGLContext* oglContext) const {
    if (m_needsLinking) return false;
    const GLuint programId = programOglId();
    WVK_ASSERT(OglRc::safeOglId(m_oglRcProgram.p()) != 0);
    // The object may have gone with the group's resources: using name 0
    // would draw with no program at all.
    if (programId == 0 || !oglContext) return false;

    // Errors left over from earlier calls would otherwise be blamed on glUseProgram and turn the
    // result false.
    clearOpenGLErrors(oglContext);
    oglContext->functions()->glUseProgram(programId);
    return !checkAndReportOpenGLErrors(oglContext, "Use shader program", WVK_CODE_LOCATION);
}

void ShaderProgram::useNoProgram(OpenGLContext* oglContext) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    oglContext->functions()->glUseProgram(0);
}

String ShaderProgram::programInfoLog(OpenGLContext* oglContext) const {
    const GLuint programId = programOglId();
    if (programId == 0) return "Program object not created.";
    WVK_ASSERT(oglContext);
    if (!oglContext) return String();

    OpenGLFunctions* gl = oglContext->functions();
    if (!gl->glIsProgram(programId)) {
        return "Program object identifier does not correspond to a shader program object.";
    }
    GLint length = 0;
    gl->glGetProgramiv(programId, GL_INFO_LOG_LENGTH, &length);
    if (length < 1) return String();

    // The length OpenGL gives includes the NUL; the extra byte, set to zero again after the call,
    // ends the text even if the rest is filled.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    gl->glGetProgramInfoLog(programId, length, nullptr, buffer.data());
    buffer.back() = '\0';
    return String(buffer.data());
}

bool ShaderProgram::isProgramUsed(OpenGLContext* oglContext) const {
    WVK_ASSERT(oglContext);
    if (!oglContext) return false;
    GLint current = 0;
    oglContext->functions()->glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // Without the test against 0, a program that has no object, whose id is 0, would pass for the
    // current one when none is in use.
    return current != 0 && static_cast<GLuint>(current) == programOglId();
}

void ShaderProgram::bindFixedAttributes(OpenGLContext* oglContext) {
    const GLuint programId = programOglId();
    WVK_ASSERT(OglRc::safeOglId(m_oglRcProgram.p()) != 0);
    if (programId == 0 || !oglContext) return;

    OpenGLFunctions* gl = oglContext->functions();
    for (const auto& attribute : FIXED_ATTRIBUTES) {
        gl->glBindAttribLocation(programId, attribute.location, attribute.name);
    }
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

int ShaderProgram::attributeLocation(OpenGLContext* oglContext, const char* attributeName) const {
    const GLuint programId = programOglId();
    if (programId == 0 || !oglContext || !attributeName) return -1;
    return oglContext->functions()->glGetAttribLocation(programId, attributeName);
}

// Answers from the maps filled at link time, without an OpenGL call. Names are stored without an
// index, so an array is looked up as "u_values". The fixed names are searched too, which lets
// applyUniform set one of them by hand. -1 means that neither map holds the name.
int ShaderProgram::uniformLocation(const char* uniformName) const {
    if (!uniformName) return -1;
    LocationByName::const_iterator it = m_uniformNames.find(uniformName);
    if (it != m_uniformNames.end()) return it->second;
    it = m_fixedUniformNames.find(uniformName);
    if (it != m_fixedUniformNames.end()) return it->second;
    return -1;
}

bool ShaderProgram::fixedUniformFromName(const char* uniformName, FixedUniform* fixedUniform) {
    WVK_ASSERT(uniformName);
    WVK_ASSERT(fixedUniform);
    if (!uniformName || !fixedUniform) return false;
    for (unsigned int i = 0; i < FIXED_UNIFORM_COUNT; ++i) {
        if (std::strcmp(uniformName, FIXED_UNIFORM_NAMES[i]) == 0) {
            *fixedUniform = static_cast<FixedUniform>(i);
            return true;
        }
    }
    return false;
}

// Sorts the active uniforms of a freshly linked program into fixed ones, which applyFixedUniforms
// fills from the matrix state, and the rest, which callers set by name. A uniform that the shader
// declares but does not use may be dropped by the GLSL compiler and is then in neither map. The
// set of applied locations is emptied as well, since old numbers mean nothing after a new link.
void ShaderProgram::discoverActiveUniforms(OpenGLContext* oglContext) {
    m_fixedUniformLocations.clear();
    m_fixedUniformNames.clear();
    m_uniformNames.clear();
    m_appliedUniformLocations.clear();

    const GLuint programId = programOglId();
    if (programId == 0 || !oglContext) return;

    OpenGLFunctions* gl = oglContext->functions();
    GLint numActiveUniforms = 0;
    GLint maxNameLength = 0;
    gl->glGetProgramiv(programId, GL_ACTIVE_UNIFORMS, &numActiveUniforms);
    gl->glGetProgramiv(programId, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxNameLength);
    if (numActiveUniforms < 1 || maxNameLength < 1) return;

    // One byte more than the driver asks for: the name always ends in a NUL.
    std::vector<char> nameBuffer(static_cast<size_t>(maxNameLength) + 1, '\0');
    for (GLint i = 0; i < numActiveUniforms; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl->glGetActiveUniform(programId, static_cast<GLuint>(i), maxNameLength, &length, &size, &type,
                               nameBuffer.data());
        reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
        if (length < 1) continue;

        // An array is known by its base name ("u_values[0]" -> "u_values").
        const size_t written = std::min(static_cast<size_t>(length), static_cast<size_t>(maxNameLength));
        // length excludes the NUL; it and strnlen both bound the copy, so the name stays inside
        // the buffer.
        std::string name(nameBuffer.data(), strnlen(nameBuffer.data(), written));
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos) name.erase(bracket);

        const GLint location = gl->glGetUniformLocation(programId, name.c_str());
        reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);

        FixedUniform fixedUniform = PROJECTION_MATRIX;
        if (fixedUniformFromName(name.c_str(), &fixedUniform)) {
            // One uniform goes into two maps: by enum for applyFixedUniforms, by name for
            // uniformLocation and the final check.
            m_fixedUniformLocations[fixedUniform] = location;
            m_fixedUniformNames[name] = location;
        } else {
            m_uniformNames[name] = location;
        }
    }
}

// Walks the active fixed uniforms only, so a shader that uses just one matrix costs one upload.
// The program must be in use, because glUniform calls write to the current program. The transpose
// argument is 0, so OpenGL reads the matrices column by column.
void ShaderProgram::applyFixedUniforms(OpenGLContext* oglContext, const MatrixState& matrixState) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;

    OpenGLFunctions* gl = oglContext->functions();
    for (const auto& entry : m_fixedUniformLocations) {
        const int location = entry.second;
        WVK_ASSERT(location >= 0);
        switch (entry.first) {
        case PROJECTION_MATRIX:
            gl->glUniformMatrix4fv(location, 1, 0, matrixState.projectionMatrix().ptr());
            break;
        case VIEW_MATRIX:
            gl->glUniformMatrix4fv(location, 1, 0, matrixState.viewMatrix().ptr());
            break;
        case VIEW_MATRIX_INVERSE:
            gl->glUniformMatrix4fv(location, 1, 0, matrixState.viewMatrixInverse().ptr());
            break;
        case MODEL_MATRIX:
            gl->glUniformMatrix4fv(location, 1, 0, matrixState.modelMatrix().ptr());
            break;
        case MODEL_MATRIX_INVERSE:
            gl->glUniformMatrix4fv(location, 1, 0, matrixState.modelMatrixInverse().ptr());
            break;
        case MODEL_MATRIX_INVERSE_TRANSPOSE:
            gl->glUniformMatrix4fv(location, 1, 0, matrixState.modelMatrixInverseTranspose().ptr());
            break;
        case MODEL_VIEW_MATRIX:
            gl->glUniformMatrix4fv(location, 1, 0, matrixState.modelViewMatrix().ptr());
            break;
        case MODEL_VIEW_MATRIX_INVERSE:
            gl->glUniformMatrix4fv(location, 1, 0, matrixState.modelViewMatrixInverse().ptr());
            break;
        case MODEL_VIEW_PROJECTION_MATRIX:
            gl->glUniformMatrix4fv(location, 1, 0, matrixState.modelViewProjectionMatrix().ptr());
            break;
        case NORMAL_MATRIX:
            gl->glUniformMatrix3fv(location, 1, 0, matrixState.normalMatrix().ptr());
            break;
        case VIEWPORT_WIDTH:
            // Sent with glUniform1i, so the GLSL variable must be declared int; OpenGL rejects the
            // call for a float uniform.
            gl->glUniform1i(location, static_cast<GLint>(matrixState.viewportSize().x()));
            break;
        case VIEWPORT_HEIGHT:
            gl->glUniform1i(location, static_cast<GLint>(matrixState.viewportSize().y()));
            break;
        case PIXEL_HEIGHT_AT_UNIT_DISTANCE:
            gl->glUniform1f(location, matrixState.pixelHeightAtUnitDistance());
            break;
        default:
            WVK_FAIL_MSG("Unhandled fixed uniform");
            break;
        }
        m_appliedUniformLocations.insert(location);
        reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    }
}

// Uploads arraySize elements in one call: for FLOAT_VEC3 with an array size of 2 OpenGL reads 2 *
// 3 = 6 floats, for FLOAT_MAT4 it reads 2 * 16 = 32. The location is marked as applied only after
// an upload call, so an empty uniform or an unhandled type does not count as set.
bool ShaderProgram::setUniformValue(OpenGLContext* oglContext, int location, const Uniform& uniform) {
    const int valCount = uniform.arraySize();
    WVK_ASSERT_MSG(valCount > 0, "No data set for uniform");
    // Nothing to hand over: the uniform is not applied.
    if (valCount <= 0) return false;

    OpenGLFunctions* gl = oglContext->functions();
    switch (uniform.type()) {
    case Uniform::INT:
        gl->glUniform1iv(location, valCount, uniform.intData());
        break;
    case Uniform::FLOAT:
        gl->glUniform1fv(location, valCount, uniform.floatData());
        break;
    case Uniform::FLOAT_VEC2:
        gl->glUniform2fv(location, valCount, uniform.floatData());
        break;
    case Uniform::FLOAT_VEC3:
        gl->glUniform3fv(location, valCount, uniform.floatData());
        break;
    case Uniform::FLOAT_VEC4:
        gl->glUniform4fv(location, valCount, uniform.floatData());
        break;
    case Uniform::FLOAT_MAT4:
        gl->glUniformMatrix4fv(location, valCount, 0, uniform.floatData());
        break;
    default:
        WVK_FAIL_MSG("Unhandled type");
        return false;
    }
    m_appliedUniformLocations.insert(location);
    return true;
}

bool ShaderProgram::applyUniform(OpenGLContext* oglContext, const Uniform& uniform) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return false;
    const int location = uniformLocation(uniform.name());
    // Here an unknown name is an error and is logged; applyActiveUniformsOnly passes over it in
    // silence.
    if (location == -1) {
        if (Logger* logger = errorLogger(oglContext)) {
            logger->error("In program '" + programName() + "', error applying uniform: " + String(uniform.name()),
                          WVK_CODE_LOCATION);
        }
        return false;
    }

    const bool applied = setUniformValue(oglContext, location, uniform);
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
    return applied;
}

bool ShaderProgram::applyUniforms(OpenGLContext* oglContext, const UniformSet& uniformSet) {
    bool allApplied = true;
    for (size_t i = 0; i < uniformSet.count(); ++i) {
        // Goes on after a failure so that the remaining uniforms are still set and each unknown
        // one is logged.
        if (!applyUniform(oglContext, *uniformSet.uniform(i))) allApplied = false;
    }
    return allApplied;
}

// Having no defaults counts as success. Values applied later for the same names replace these, so
// defaults should go first.
bool ShaderProgram::applyDefaultUniforms(OpenGLContext* oglContext) {
    if (m_defaultUniformSet.isNull()) return true;
    return applyUniforms(oglContext, *m_defaultUniformSet);
}

// Takes a set that may hold more than this program uses. Errors are collected once after the loop,
// so a report does not tell which uniform caused it.
void ShaderProgram::applyActiveUniformsOnly(OpenGLContext* oglContext, const UniformSet& uniformSet) {
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    for (size_t i = 0; i < uniformSet.count(); ++i) {
        const Uniform* uniform = uniformSet.uniform(i);
        const int location = uniformLocation(uniform->name());
        if (location != -1) setUniformValue(oglContext, location, *uniform);
    }
    reportOpenGLErrors(oglContext, WVK_CODE_LOCATION);
}

void ShaderProgram::setDefaultUniform(Uniform* uniform) {
    WVK_ASSERT(uniform);
    if (!uniform) return;
    if (m_defaultUniformSet.isNull()) m_defaultUniformSet = new UniformSet;
    m_defaultUniformSet->setUniform(uniform);
}

void ShaderProgram::setDefaultUniforms(UniformSet* sourceUniformSet) {
    WVK_ASSERT(sourceUniformSet);
    if (!sourceUniformSet) return;
    if (m_defaultUniformSet.isNull()) m_defaultUniformSet = new UniformSet;
    m_defaultUniformSet->setUniforms(sourceUniformSet);
}

// Silences the check for a uniform that may stay unset; fixed uniforms are reported regardless.
void ShaderProgram::excludeUniformFromCheck(const char* uniformName) {
    if (uniformName) m_uncheckedUniformNames.insert(uniformName);
}

// Compares counts first: with 2 fixed and 3 other active uniforms, 5 applied locations mean that
// all are set and the maps need no walk. With 4, the loops look for the one that is missing. An
// excluded name left unset also leads into the loops and is skipped there. The set is emptied when
// uniforms are discovered after a link, not by this check, so it does not tell one draw from the
// next.
void ShaderProgram::checkReportAllUniformsApplied(OpenGLContext* oglContext) const {
    if (m_fixedUniformNames.size() + m_uniformNames.size() == m_appliedUniformLocations.size()) return;
    WVK_ASSERT(oglContext);
    if (!oglContext) return;
    Logger* logger = errorLogger(oglContext);
    if (!logger) return;

    for (const auto& entry : m_uniformNames) {
        if (m_appliedUniformLocations.count(entry.second) == 0 && m_uncheckedUniformNames.count(entry.first) == 0) {
            logger->error("In program '" + programName() + "', uniform not set: " + String(entry.first),
                          WVK_CODE_LOCATION);
        }
    }
    for (const auto& entry : m_fixedUniformNames) {
        if (m_appliedUniformLocations.count(entry.second) == 0) {
            logger->error("In program '" + programName() + "', fixed uniform not set: " + String(entry.first),
                          WVK_CODE_LOCATION);
        }
    }
}

} // namespace wvk
