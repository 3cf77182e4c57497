#include "EglOpenGL.h"
#include "RenderTestSupport.h"

#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"
#include "wvk/Uniform.h"
#include "wvk/UniformSet.h"

#include <EGL/egl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST_F(RealOpenGLTest, MesaCompilesAShaderAndReportsItsErrors)
{
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::ref<wvk::Shader> good = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "good-vert",
                                                 "#version 120\n"
                                                 "attribute vec4 wvka_vertex;\n"
                                                 "void main() { gl_Position = wvka_vertex; }\n");
    ASSERT_TRUE(good->compile(m_context.p()));
    EXPECT_TRUE(m_gl->glIsShader(good->shaderOglId()));
    EXPECT_EQ(good->versionTick(), 0);
    EXPECT_TRUE(log.lines().empty());

    wvk::ref<wvk::Shader> bad = new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "bad-frag",
                                                "#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n");
    EXPECT_FALSE(bad->compile(m_context.p()));
    const wvk::String infoLog = bad->shaderInfoLog(m_context.p());
    EXPECT_NE(infoLog.find("error"), wvk::String::npos) << infoLog.toStdString();
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "1:qen.wvk.OpenGL:Error compiling shader: 'bad-frag'\nGLSL details:\n" + infoLog.toStdString());
    EXPECT_EQ(bad->versionTick(), -1);

    const GLuint name = good->shaderOglId();
    good->deleteShader(m_context.p());
    bad->deleteShader(m_context.p());
    EXPECT_FALSE(m_gl->glIsShader(name));
    EXPECT_EQ(m_gl->glGetError(), 0u);
}

namespace {

// Uniform read-back is no part of the library's table; the test asks EGL.
typedef void (*GetUniformfv)(GLuint program, GLint location, GLfloat* params);
typedef void (*GetUniformiv)(GLuint program, GLint location, GLint* params);

std::vector<float> uniformFloats(GLuint program, GLint location, size_t count) {
    static GetUniformfv get = reinterpret_cast<GetUniformfv>(eglGetProcAddress("glGetUniformfv"));
    std::vector<float> values(16, 0.0f);
    get(program, location, values.data());
    values.resize(count);
    return values;
}

GLint uniformInt(GLuint program, GLint location) {
    static GetUniformiv get = reinterpret_cast<GetUniformiv>(eglGetProcAddress("glGetUniformiv"));
    GLint value = 0;
    get(program, location, &value);
    return value;
}

const char* const ORDINARY_VERTEX =
    "#version 120\n"
    "attribute vec4 wvka_vertex;\n"
    "uniform mat4 u_matrix;\n"
    "uniform vec2 u_offset;\n"
    "uniform float u_unused;\n"
    "void main() { gl_Position = u_matrix * wvka_vertex + vec4(u_offset, 0.0, 0.0); }\n";

const char* const ORDINARY_FRAGMENT =
    "#version 120\n"
    "uniform vec4 u_color;\n"
    "uniform float u_values[3];\n"
    "uniform int u_mode;\n"
    "void main() { gl_FragColor = u_color + vec4(u_values[0] + u_values[1] + u_values[2] + float(u_mode)); }\n";

} // namespace

TEST_F(RealOpenGLTest, MesaLinksAProgramFindsItsUniformsAndTakesTheirValues)
{
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = m_context.p();
    wvk::ref<wvk::Shader> vertex = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "ordinary-vert", ORDINARY_VERTEX);
    wvk::ref<wvk::Shader> fragment =
        new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "ordinary-frag", ORDINARY_FRAGMENT);
    wvk::ref<wvk::ShaderProgram> program = new wvk::ShaderProgram("ordinary");
    program->addShader(vertex.p());
    program->addShader(fragment.p());

    ASSERT_TRUE(program->linkProgram(ctx)) << (log.lines().empty() ? "" : log.lines().back());
    const GLuint id = program->programOglId();
    EXPECT_TRUE(m_gl->glIsProgram(id));
    EXPECT_EQ(program->attributeLocation(ctx, "wvka_vertex"), 0);
    for (const char* name : {"u_matrix", "u_offset", "u_color", "u_values", "u_mode"}) {
        EXPECT_GE(program->uniformLocation(name), 0) << name;
    }
    EXPECT_EQ(program->uniformLocation("u_unused"), -1) << "declared but not used: not active";
    EXPECT_EQ(program->uniformLocation("u_values[0]"), -1);

    wvk::Mat4f matrix;
    matrix.setRowCol(0, 3, 0.25f);
    matrix.setRowCol(2, 1, -2.0f);
    const float values[3] = {0.5f, -1.5f, 4.0f};
    wvk::ref<wvk::UniformFloat> valuesUniform = new wvk::UniformFloat("u_values");
    valuesUniform->setArray(wvk::Array<float>(values, 3));
    wvk::ref<wvk::UniformSet> set = new wvk::UniformSet;
    set->setUniform(new wvk::UniformMatrixf("u_matrix", matrix));
    set->setUniform(new wvk::UniformFloat("u_offset", wvk::Vec2f(0.125f, -0.75f)));
    set->setUniform(new wvk::UniformFloat("u_color", wvk::Color4f(0.1f, 0.2f, 0.3f, 0.4f)));
    set->setUniform(valuesUniform.p());
    set->setUniform(new wvk::UniformInt("u_mode", 3));

    ASSERT_TRUE(program->useProgram(ctx));
    EXPECT_TRUE(program->isProgramUsed(ctx));
    EXPECT_TRUE(program->applyUniforms(ctx, *set));
    EXPECT_FALSE(program->applyUniform(ctx, wvk::UniformFloat("u_unused", 1.0f)));
    program->checkReportAllUniformsApplied(ctx);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"1:qen.wvk.OpenGL:In program 'ordinary', error applying uniform: u_unused"});

    EXPECT_EQ(uniformFloats(id, program->uniformLocation("u_matrix"), 16),
              std::vector<float>(matrix.ptr(), matrix.ptr() + 16));
    EXPECT_EQ(uniformFloats(id, program->uniformLocation("u_offset"), 2), (std::vector<float>{0.125f, -0.75f}));
    EXPECT_EQ(uniformFloats(id, program->uniformLocation("u_color"), 4),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(uniformInt(id, program->uniformLocation("u_mode")), 3);
    for (int i = 0; i < 3; ++i) {
        const std::string element = "u_values[" + std::to_string(i) + "]";
        const GLint location = m_gl->glGetUniformLocation(id, element.c_str());
        EXPECT_EQ(uniformFloats(id, location, 1), std::vector<float>{values[i]}) << element;
    }
    EXPECT_TRUE(program->validateProgram(ctx));

    wvk::ShaderProgram::useNoProgram(ctx);
    EXPECT_FALSE(program->isProgramUsed(ctx));
    program->deleteProgram(ctx);
    vertex->deleteShader(ctx);
    fragment->deleteShader(ctx);
    EXPECT_FALSE(m_gl->glIsProgram(id));
    EXPECT_EQ(m_gl->glGetError(), 0u);
}
