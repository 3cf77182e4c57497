#pragma once

// The recording table with the shader and program queries answered from a
// script: compile, link and validate status, information logs and the
// active uniforms a linked program reports. Calls are logged as by the
// recording table; glShaderSource logs the source text itself.

#include "RenderTestSupport.h"

#include <map>
#include <string>
#include <vector>

class ScriptedShaderFunctions : public RecordingFunctions {
public:
    struct ActiveUniform {
        std::string name; // as OpenGL reports it, "u_values[0]" for an array
        GLint location;
        GLint size;
        GLenum type;
    };

    GLint compileStatus = 1;
    std::map<GLuint, GLint> compileStatusOf; // per shader, before compileStatus
    std::string shaderLog;
    GLint linkStatus = 1;
    GLint validateStatus = 1;
    std::string programLog;
    GLboolean isShader = 1;
    GLboolean isProgram = 1;
    GLint currentProgram = 0;
    std::vector<ActiveUniform> activeUniforms;
    std::map<std::string, GLint> attributeLocations;
    // The last source handed to each shader.
    std::map<GLuint, std::string> sources;
    // The floats last passed to glUniformMatrix3fv or glUniformMatrix4fv, by location.
    std::map<GLint, std::vector<float>> matrixValues;

    void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length) override;
    GLboolean glIsShader(GLuint shader) override;
    void glGetShaderiv(GLuint shader, GLenum pname, GLint* params) override;
    void glGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog) override;
    GLboolean glIsProgram(GLuint program) override;
    void glGetProgramiv(GLuint program, GLenum pname, GLint* params) override;
    void glGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog) override;
    void glGetActiveUniform(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type,
                            GLchar* name) override;
    GLint glGetUniformLocation(GLuint program, const GLchar* name) override;
    GLint glGetAttribLocation(GLuint program, const GLchar* name) override;
    void glGetIntegerv(GLenum pname, GLint* data) override;
    void glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) override;
    void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) override;
};

// A group with the scripted table and one initialised, current context;
// shut down at the end unless the test did so.
struct ScriptedGroup {
    ScriptedGroup();
    ~ScriptedGroup();
    ScriptedGroup(const ScriptedGroup&) = delete;
    ScriptedGroup& operator=(const ScriptedGroup&) = delete;

    std::vector<std::string> calls() { return gl->log.take(); }

    wvk::ref<wvk::OpenGLContextGroup> group;
    ScriptedShaderFunctions* gl; // owned by the group
    wvk::ref<TestContext> context;
};
