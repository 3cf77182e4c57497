#include "EglOpenGL.h"
#include "RenderTestSupport.h"

#include "wvk/Shader.h"

#include <gtest/gtest.h>

#include <string>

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
