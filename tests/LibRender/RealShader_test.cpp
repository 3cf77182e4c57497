/*
 * Compiles, links and runs shaders on a real Mesa driver and reads uniform values back from the
 * program object to prove that what was set is what arrived. Sources go into Shader objects, these
 * into a ShaderProgram, which is linked and put in use before uniforms are applied. The file-level
 * GLSL sources are written so that the uniforms under test stay active after linking, since the
 * linker drops unused ones. A log capture around each test makes both expected and unexpected
 * messages visible. The last test also draws, then recompiles a shader to force a relink.
 */
#include "EglOpenGL.h"
#include "RenderTestSupport.h"

#include "wvk/MatrixState.h"
#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"
#include "wvk/Uniform.h"
#include "wvk/UniformSet.h"

#include <EGL/egl.h>
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace real_shader_test {
namespace {

TEST_F(RealOpenGLTest, MesaCompilesAShaderAndReportsItsErrors) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::ref<wvk::Shader> good = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "good-vert",
                                                 "#version 120\n"
                                                 "attribute vec4 wvka_vertex;\n"
                                                 "void main() { gl_Position = wvka_vertex; }\n");
    ASSERT_TRUE(good->compile(m_context.p()));
    EXPECT_TRUE(m_gl->glIsShader(good->shaderOglId()));
    // The tick is -1 without a successful compile, as the broken shader below shows, 0 after the
    // first success, and 1 after a recompile in the last test.
    EXPECT_EQ(good->versionTick(), 0);
    EXPECT_TRUE(log.lines().empty());

    // The missing semicolon after vec4(1.0) is deliberate: it is the syntax error the driver has
    // to report.
    wvk::ref<wvk::Shader> bad = new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "bad-frag",
                                                "#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n");
    EXPECT_FALSE(bad->compile(m_context.p()));
    const wvk::String infoLog = bad->shaderInfoLog(m_context.p());
    EXPECT_NE(infoLog.find("error"), wvk::String::npos) << infoLog.toStdString();
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The driver's text differs between releases, so the expected message is assembled from the
    // info log just fetched. The whole report, line breaks included, counts as one log entry.
    EXPECT_EQ(lines[0], "1:qen.wvk.OpenGL:Error compiling shader: 'bad-frag'\nGLSL details:\n" + infoLog.toStdString());
    EXPECT_EQ(bad->versionTick(), -1);

    // Kept before deletion, because afterwards the driver has to be asked about the old name.
    const GLuint name = good->shaderOglId();
    good->deleteShader(m_context.p());
    bad->deleteShader(m_context.p());
    EXPECT_FALSE(m_gl->glIsShader(name));
    EXPECT_EQ(m_gl->glGetError(), 0u);
}

// Uniform read-back is no part of the library's table; the test asks EGL.
typedef void (*GetUniformfv)(GLuint program, GLint location, GLfloat* params);
typedef void (*GetUniformiv)(GLuint program, GLint location, GLint* params);

// Reads a float, vector or matrix uniform of the given program, which need not be in use. The
// driver writes as many floats as the uniform has, whatever the caller wants, so the buffer starts
// at 16, enough for a mat4, and is cut to count afterwards. A vec2 read with count 2 thus returns
// just its two components.
std::vector<float> uniformFloats(GLuint program, GLint location, size_t count) {
    // Looked up once, on the first call, and reused by later ones.
    static GetUniformfv get = reinterpret_cast<GetUniformfv>(eglGetProcAddress("glGetUniformfv"));
    std::vector<float> values(16, 0.0f);
    get(program, location, values.data());
    values.resize(count);
    return values;
}

// The integer counterpart, for scalar uniforms only: a vector or array type would need more room
// than the single value offered here.
GLint uniformInt(GLuint program, GLint location) {
    static GetUniformiv get = reinterpret_cast<GetUniformiv>(eglGetProcAddress("glGetUniformiv"));
    GLint value = 0;
    get(program, location, &value);
    return value;
}

// u_unused is declared but takes no part in the result, so linking removes it. The test relies on
// that to get a uniform that cannot be applied.
const char* const ORDINARY_VERTEX =
    "#version 120\n"
    "attribute vec4 wvka_vertex;\n"
    "uniform mat4 u_matrix;\n"
    "uniform vec2 u_offset;\n"
    "uniform float u_unused;\n"
    "void main() { gl_Position = u_matrix * wvka_vertex + vec4(u_offset, 0.0, 0.0); }\n";

// All three array elements and the integer feed the colour, so none of them can be dropped at link
// time.
const char* const ORDINARY_FRAGMENT =
    "#version 120\n"
    "uniform vec4 u_color;\n"
    "uniform float u_values[3];\n"
    "uniform int u_mode;\n"
    "void main() { gl_FragColor = u_color + vec4(u_values[0] + u_values[1] + u_values[2] + float(u_mode)); }\n";

TEST_F(RealOpenGLTest, MesaLinksAProgramFindsItsUniformsAndTakesTheirValues) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = m_context.p();
    wvk::ref<wvk::Shader> vertex = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "ordinary-vert", ORDINARY_VERTEX);
    wvk::ref<wvk::Shader> fragment = new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "ordinary-frag", ORDINARY_FRAGMENT);
    wvk::ref<wvk::ShaderProgram> program = new wvk::ShaderProgram("ordinary");
    program->addShader(vertex.p());
    program->addShader(fragment.p());

    // A failed link ends the test here, with the last log entry as the message; the empty case is
    // handled because back() on an empty list is undefined.
    ASSERT_TRUE(program->linkProgram(ctx)) << (log.lines().empty() ? "" : log.lines().back());
    const GLuint id = program->programOglId();
    EXPECT_TRUE(m_gl->glIsProgram(id));
    EXPECT_EQ(program->attributeLocation(ctx, "wvka_vertex"), 0);
    for (const char* name : {"u_matrix", "u_offset", "u_color", "u_values", "u_mode"}) {
        EXPECT_GE(program->uniformLocation(name), 0) << name;
    }
    EXPECT_EQ(program->uniformLocation("u_unused"), -1) << "declared but not used: not active";
    // The program knows an array by its bare name only, so u_values is found above and u_values[0]
    // is not. Single elements have to be looked up through the driver, as done further down.
    EXPECT_EQ(program->uniformLocation("u_values[0]"), -1);

    wvk::Mat4f matrix;
    // Two off-diagonal entries without equal partners across the diagonal make the matrix
    // asymmetric, so an upload that swapped rows and columns would fail the read-back.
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

    // The program is put in use before the uniforms are applied and stays so until the read-back
    // is finished.
    ASSERT_TRUE(program->useProgram(ctx));
    EXPECT_TRUE(program->isProgramUsed(ctx));
    EXPECT_TRUE(program->applyUniforms(ctx, *set));
    EXPECT_FALSE(program->applyUniform(ctx, wvk::UniformFloat("u_unused", 1.0f)));
    program->checkReportAllUniformsApplied(ctx);
    // This single entry shows two things: the inactive uniform is reported by name, and the five
    // active ones all count as applied.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"1:qen.wvk.OpenGL:In program 'ordinary', error applying uniform: u_unused"});

    // The library's memory order is compared directly with what the driver returns, so no
    // transposition may happen on the way.
    EXPECT_EQ(uniformFloats(id, program->uniformLocation("u_matrix"), 16),
              std::vector<float>(matrix.ptr(), matrix.ptr() + 16));
    EXPECT_EQ(uniformFloats(id, program->uniformLocation("u_offset"), 2), (std::vector<float>{0.125f, -0.75f}));
    EXPECT_EQ(uniformFloats(id, program->uniformLocation("u_color"), 4), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(uniformInt(id, program->uniformLocation("u_mode")), 3);
    for (int i = 0; i < 3; ++i) {
        const std::string element = "u_values[" + std::to_string(i) + "]";
        // Elements are asked for one by one because each has its own location. For i = 1 the name
        // is u_values[1] and the value read must be -1.5.
        const GLint location = m_gl->glGetUniformLocation(id, element.c_str());
        EXPECT_EQ(uniformFloats(id, location, 1), std::vector<float>{values[i]}) << element;
    }
    EXPECT_TRUE(program->validateProgram(ctx));

    // The program must be released before it is deleted: the driver only marks a program in use
    // for deletion, and glIsProgram would still answer true.
    wvk::ShaderProgram::useNoProgram(ctx);
    EXPECT_FALSE(program->isProgramUsed(ctx));
    program->deleteProgram(ctx);
    vertex->deleteShader(ctx);
    fragment->deleteShader(ctx);
    EXPECT_FALSE(m_gl->glIsProgram(id));
    EXPECT_EQ(m_gl->glGetError(), 0u);
}

// Uses every fixed uniform it declares so that linking keeps them all and their locations can be
// queried. Those that do not place the vertex are summed into v_extra and scaled by u_weight. As
// the weight is a uniform, the compiler cannot know that it will be 0 and drop the sum.
const char* const FIXED_VERTEX =
    "#version 120\n"
    "attribute vec4 wvka_vertex;\n"
    "attribute vec3 wvka_normal;\n"
    "uniform mat4 wvku_projectionMatrix;\n"
    "uniform mat4 wvku_viewMatrix;\n"
    "uniform mat4 wvku_viewMatrixInverse;\n"
    "uniform mat4 wvku_modelMatrix;\n"
    "uniform mat4 wvku_modelMatrixInverse;\n"
    "uniform mat4 wvku_modelMatrixInverseTranspose;\n"
    "uniform mat4 wvku_modelViewMatrix;\n"
    "uniform mat4 wvku_modelViewMatrixInverse;\n"
    "uniform mat4 wvku_modelViewProjectionMatrix;\n"
    "uniform mat3 wvku_normalMatrix;\n"
    "uniform int wvku_viewportWidth;\n"
    "uniform int wvku_viewportHeight;\n"
    "uniform float wvku_pixelHeightAtUnitDistance;\n"
    "uniform float u_weight;\n"
    "varying vec4 v_extra;\n"
    "void main() {\n"
    "    mat4 m = wvku_projectionMatrix + wvku_viewMatrix + wvku_viewMatrixInverse + wvku_modelMatrix\n"
    "           + wvku_modelMatrixInverse + wvku_modelMatrixInverseTranspose + wvku_modelViewMatrix\n"
    "           + wvku_modelViewMatrixInverse;\n"
    "    vec3 n = wvku_normalMatrix * wvka_normal;\n"
    "    float s = float(wvku_viewportWidth + wvku_viewportHeight) + wvku_pixelHeightAtUnitDistance;\n"
    "    v_extra = u_weight * (m * wvka_vertex + vec4(n, s));\n"
    "    gl_Position = wvku_modelViewProjectionMatrix * wvka_vertex;\n"
    "}\n";

// Reading v_extra here keeps the vertex shader's sum alive; an output that no later stage reads
// could be removed together with its uniforms.
const char* const FIXED_FRAGMENT = "#version 120\n"
                                   "uniform vec4 u_color;\n"
                                   "varying vec4 v_extra;\n"
                                   "void main() { gl_FragColor = u_color + v_extra; }\n";

TEST_F(RealOpenGLTest, FixedUniformsComeFromTheMatrixStateAndTheProgramRelinksAfterARecompile) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = m_context.p();
    wvk::ref<wvk::Shader> vertex = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "fixed-vert", FIXED_VERTEX);
    wvk::ref<wvk::Shader> fragment = new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "fixed-frag", FIXED_FRAGMENT);
    wvk::ref<wvk::ShaderProgram> program = new wvk::ShaderProgram("fixed");
    program->addShader(vertex.p());
    program->addShader(fragment.p());
    ASSERT_TRUE(program->linkProgram(ctx)) << (log.lines().empty() ? "" : log.lines().back());

    // Orthographic over [-2, 2] x [-2, 2], eye 5 units back, the model moved 1 to the right.
    const wvk::Mat4d projection(0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, -2.0 / 9.0, -11.0 / 9.0, 0, 0, 0, 1);
    const wvk::Mat4d view(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -5, 0, 0, 0, 1);
    // Besides the move along x, y is scaled by 2. That makes the inverse, with 0.5 in that place,
    // and the inverse transpose differ from the model matrix, so mixing them up would show.
    const wvk::Mat4d model(1, 0, 0, 1, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    wvk::MatrixState state(wvk::Vec2i(0, 0), wvk::Vec2ui(WIDTH, HEIGHT), projection, view);
    state.setModelMatrix(model);
    // The view is 4 units high, so 1/12 of a unit per pixel corresponds to 48 rows, which makes
    // row 24, used below, the middle.
    EXPECT_FLOAT_EQ(state.pixelHeightAtUnitDistance(), 1.0f / 12.0f);

    // In model space. A corner at x 0.25 moves to 1.25 and is halved by the projection to 0.625;
    // the left one ends at 0.375. The height of 0.2 becomes 0.4 by the model scale and then 0.2 in
    // clip space.
    const float triangle[9] = {-0.25f, -0.2f, 0.0f, 0.25f, -0.2f, 0.0f, 0.0f, 0.2f, 0.0f};
    // Renders one frame in the given colour. It links first, so a program made stale by a
    // recompile is rebuilt here, and it sets the uniforms anew, because a relink resets them.
    auto draw = [&](const wvk::Color4f& color) {
        m_gl->glClearColor(0, 0, 0, 1);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        EXPECT_TRUE(program->linkProgram(ctx));
        ASSERT_TRUE(program->useProgram(ctx));
        program->applyFixedUniforms(ctx, state);
        EXPECT_TRUE(program->applyUniform(ctx, wvk::UniformFloat("u_color", color)));
        // Zero removes v_extra from the colour, so the pixel shows u_color alone although the
        // other fixed uniforms stay active. It also makes the value of wvka_normal irrelevant,
        // which no array supplies.
        EXPECT_TRUE(program->applyUniform(ctx, wvk::UniformFloat("u_weight", 0.0f)));
        m_gl->glEnableVertexAttribArray(0);
        // The pointer refers to client memory, so no buffer may be bound to GL_ARRAY_BUFFER, and
        // the array must live until the draw call has read it. Index 0 is expected to be
        // wvka_vertex.
        m_gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, triangle);
        m_gl->glDrawArrays(GL_TRIANGLES, 0, 3);
        m_gl->glDisableVertexAttribArray(0);
        wvk::ShaderProgram::useNoProgram(ctx);
    };
    // Reads the whole framebuffer and returns red, green and blue of one pixel. Rows lie one after
    // the other: for column 48, row 24 and a width of 64 the offset is (24 * 64 + 48) * 4 = 6336.
    auto pixel = [&](int x, int y) {
        const std::vector<uint8_t> pixels = readPixels();
        const size_t i = (static_cast<size_t>(y) * WIDTH + x) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2]};
    };

    draw(wvk::Color4f(1, 0, 0, 1));
    // The model-view-projection puts the triangle's centre at x 0.5 of [-1, 1]: pixel column 48.
    EXPECT_EQ(pixel(48, 24), (std::vector<int>{255, 0, 0}));
    // Column 16 lies at x -0.5, the mirror image of the triangle's place, so a translation with
    // the wrong sign would be caught here.
    EXPECT_EQ(pixel(16, 24), (std::vector<int>{0, 0, 0}));

    // Uniform values belong to the program object, so they can still be read although draw has
    // already put the program out of use.
    const GLuint id = program->programOglId();
    auto matrix = [&](const char* name, size_t n) { return uniformFloats(id, program->uniformLocation(name), n); };
    auto floats = [](const float* p, size_t n) { return std::vector<float>(p, p + n); };
    EXPECT_EQ(matrix("wvku_projectionMatrix", 16), floats(state.projectionMatrix().ptr(), 16));
    EXPECT_EQ(matrix("wvku_viewMatrix", 16), floats(state.viewMatrix().ptr(), 16));
    EXPECT_EQ(matrix("wvku_viewMatrixInverse", 16), floats(state.viewMatrixInverse().ptr(), 16));
    EXPECT_EQ(matrix("wvku_modelMatrix", 16), floats(state.modelMatrix().ptr(), 16));
    EXPECT_EQ(matrix("wvku_modelMatrixInverse", 16), floats(state.modelMatrixInverse().ptr(), 16));
    EXPECT_EQ(matrix("wvku_modelMatrixInverseTranspose", 16), floats(state.modelMatrixInverseTranspose().ptr(), 16));
    EXPECT_EQ(matrix("wvku_modelViewMatrix", 16), floats(state.modelViewMatrix().ptr(), 16));
    EXPECT_EQ(matrix("wvku_modelViewMatrixInverse", 16), floats(state.modelViewMatrixInverse().ptr(), 16));
    EXPECT_EQ(matrix("wvku_modelViewProjectionMatrix", 16), floats(state.modelViewProjectionMatrix().ptr(), 16));
    EXPECT_EQ(matrix("wvku_normalMatrix", 9), floats(state.normalMatrix().ptr(), 9));
    EXPECT_EQ(matrix("wvku_pixelHeightAtUnitDistance", 1), std::vector<float>{1.0f / 12.0f});
    EXPECT_EQ(uniformInt(id, program->uniformLocation("wvku_viewportWidth")), static_cast<GLint>(WIDTH));
    EXPECT_EQ(uniformInt(id, program->uniformLocation("wvku_viewportHeight")), static_cast<GLint>(HEIGHT));

    program->checkReportAllUniformsApplied(ctx);
    // The streamed front() is evaluated only if the check fails, that is, when there is at least
    // one entry.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();

    // A recompiled shader makes the next link start over; it still draws.
    vertex->deleteShader(ctx);
    // Deleting the compiled shader is already enough to make the link stale, before any new
    // compile.
    EXPECT_TRUE(program->isLinkingNeeded());
    ASSERT_TRUE(vertex->compile(ctx));
    EXPECT_EQ(vertex->versionTick(), 1);
    EXPECT_TRUE(program->isLinkingNeeded());
    draw(wvk::Color4f(0, 1, 0, 1));
    EXPECT_FALSE(program->isLinkingNeeded());
    // The driver may give the new program the number of the old one, so a live id is accepted when
    // it is the current program's; otherwise the old name must be gone.
    EXPECT_FALSE(m_gl->glIsProgram(id) && id != program->programOglId()) << "the old program was deleted";
    // Green instead of red proves that this frame came from the relinked program and is not left
    // over from the first draw.
    EXPECT_EQ(pixel(48, 24), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(pixel(16, 24), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();

    program->deleteProgram(ctx);
    vertex->deleteShader(ctx);
    fragment->deleteShader(ctx);
    EXPECT_EQ(m_gl->glGetError(), 0u);
}

} // namespace
} // namespace real_shader_test
