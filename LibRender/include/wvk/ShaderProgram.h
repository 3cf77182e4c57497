#pragma once

#include "wvk/Object.h"
#include "wvk/OglRc.h"
#include "wvk/OpenGLTypes.h"
#include "wvk/String.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace wvk {

class MatrixState;
class OpenGLContext;
class Shader;
class Uniform;
class UniformSet;

// A linked GLSL program of shared shaders. It links on demand (relinking
// when an attached shader was recompiled since), binds the fixed vertex
// attribute locations, finds the active uniforms and applies their values:
// the fixed "wvku_" uniforms from a matrix state, the others from uniforms
// and uniform sets, found by name. Release the OpenGL object with
// deleteProgram before the last reference goes.
class ShaderProgram : public Object {
public:
    enum FixedUniform : uint32_t {
        PROJECTION_MATRIX = 0,
        VIEW_MATRIX = 1,
        VIEW_MATRIX_INVERSE = 2,
        MODEL_MATRIX = 3,
        MODEL_MATRIX_INVERSE = 4,
        MODEL_MATRIX_INVERSE_TRANSPOSE = 5,
        MODEL_VIEW_MATRIX = 6,
        MODEL_VIEW_MATRIX_INVERSE = 7,
        MODEL_VIEW_PROJECTION_MATRIX = 8,
        NORMAL_MATRIX = 9,
        VIEWPORT_WIDTH = 10,
        VIEWPORT_HEIGHT = 11,
        PIXEL_HEIGHT_AT_UNIT_DISTANCE = 12
    };

    explicit ShaderProgram(const String& programName);
    ~ShaderProgram() override;

    void addShader(Shader* shader);
    unsigned int shaderCount() const { return static_cast<unsigned int>(m_shaders.size()); }
    // Null for an index out of range.
    Shader* shader(unsigned int index);

    // The given name, or the shader names joined by " # " when it is empty.
    String programName() const;
    void setProgramName(const String& programName);
    uint32_t programNameHash() const { return m_programNameHash; }

    bool createProgram(OpenGLContext* oglContext);
    // No OpenGL call when the program is linked and up to date.
    bool linkProgram(OpenGLContext* oglContext);
    // True when a link is due: never linked, deleted, or an attached shader
    // was recompiled (or is not compiled) since the last link.
    bool isLinkingNeeded() const;
    void deleteProgram(OpenGLContext* oglContext);
    bool validateProgram(OpenGLContext* oglContext);
    bool useProgram(OpenGLContext* oglContext) const;
    static void useNoProgram(OpenGLContext* oglContext);
    String programInfoLog(OpenGLContext* oglContext) const;
    GLuint programOglId() const { return OglRc::safeOglId(m_oglRcProgram.p()); }
    bool isProgramUsed(OpenGLContext* oglContext) const;
    static bool supportedOpenGL(OpenGLContext* oglContext);

    void bindFixedAttributes(OpenGLContext* oglContext);
    int attributeLocation(OpenGLContext* oglContext, const char* attributeName) const;
    // From the uniforms found at the last link; -1 when the program has none of that name.
    int uniformLocation(const char* uniformName) const;
    static bool fixedUniformFromName(const char* uniformName, FixedUniform* fixedUniform);
    void discoverActiveUniforms(OpenGLContext* oglContext);

    void applyFixedUniforms(OpenGLContext* oglContext, const MatrixState& matrixState);
    bool applyUniform(OpenGLContext* oglContext, const Uniform& uniform);
    // Tries every member; true when all were applied.
    bool applyUniforms(OpenGLContext* oglContext, const UniformSet& uniformSet);
    bool applyDefaultUniforms(OpenGLContext* oglContext);
    // Applies the members the program uses and skips the others silently.
    void applyActiveUniformsOnly(OpenGLContext* oglContext, const UniformSet& uniformSet);

    void setDefaultUniform(Uniform* uniform);
    void setDefaultUniforms(UniformSet* sourceUniformSet);
    UniformSet* defaultUniformSet() { return m_defaultUniformSet.p(); }

    void excludeUniformFromCheck(const char* uniformName);
    void clearAppliedUniforms() { m_appliedUniformLocations.clear(); }
    // Logs each active uniform not applied since the last discovery.
    void checkReportAllUniformsApplied(OpenGLContext* oglContext) const;

private:
    typedef std::map<std::string, int, std::less<>> LocationByName;

    bool setUniformValue(OpenGLContext* oglContext, int location, const Uniform& uniform);

    String m_programName;
    uint32_t m_programNameHash;
    ref<OglRc> m_oglRcProgram;
    std::vector<ref<Shader>> m_shaders;
    std::vector<int32_t> m_linkedShaderVersionTicks;
    bool m_needsLinking;
    ref<UniformSet> m_defaultUniformSet;
    std::map<FixedUniform, int> m_fixedUniformLocations;
    LocationByName m_fixedUniformNames;
    LocationByName m_uniformNames;
    std::set<int> m_appliedUniformLocations;
    std::set<std::string, std::less<>> m_uncheckedUniformNames;
};

} // namespace wvk
