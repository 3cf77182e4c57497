#pragma once

#include "wvk/Object.h"
#include "wvk/OglRc.h"
#include "wvk/OpenGLTypes.h"
#include "wvk/String.h"

#include <cstdint>

namespace wvk {

class OpenGLContext;

// One GLSL shader: stage, display name and complete source. It compiles
// itself on demand into an OpenGL shader object and counts successful
// compiles, so that programs linked with it can tell when to relink.
// Release the OpenGL object with deleteShader before the last reference goes.
class Shader : public Object {
public:
    enum ShaderType : uint32_t { VERTEX_SHADER = 0, FRAGMENT_SHADER = 1, GEOMETRY_SHADER = 2 };

    Shader(ShaderType shaderType, const String& shaderName);
    Shader(ShaderType shaderType, const String& shaderName, const String& source);
    ~Shader() override;

    ShaderType shaderType() const { return m_shaderType; }
    String shaderName() const { return m_shaderName; }
    const String& source() const { return m_source; }

    // Compiles unless already compiled; true when a compiled object exists.
    bool compile(OpenGLContext* oglContext);
    String shaderInfoLog(OpenGLContext* oglContext) const;
    // -1 while not compiled; otherwise one less than the number of successful compiles.
    int32_t versionTick() const;
    GLuint shaderOglId() const { return OglRc::safeOglId(m_oglRcShader.p()); }
    void deleteShader(OpenGLContext* oglContext);

private:
    ShaderType m_shaderType;
    String m_shaderName;
    String m_source;
    bool m_isCompiled;
    int32_t m_versionTick;
    ref<OglRc> m_oglRcShader;
};

} // namespace wvk
