/*
 * Draws with the built-in shader programs on a real OpenGL context and checks the pixels read
 * back. Each drawing test gets a program from the resource manager, clears, makes the program
 * current, applies the fixed uniforms and then its own, draws, and compares single pixels. The log
 * capture and glGetError at the end show that nothing was reported on the way. Another test links
 * the whole set and then deletes it through the manager.
 */
#include "EglOpenGL.h"
#include "RenderTestSupport.h"

#include "wvk/MatrixState.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/ShaderProgram.h"
#include "wvk/Uniform.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace built_in_shader_programs_real_open_gl_test {
namespace {

// Pointer to a manager method, so that one loop can call the getters as
// (manager->*getter)(context).
typedef wvk::ShaderProgram* (wvk::OpenGLResourceManager::*Getter)(wvk::OpenGLContext*);

// Adds drawing and single-pixel reading to the real OpenGL fixture. The tests rely on the
// framebuffer being transparent black after clear(), because pixels beside a shape are compared
// with four zeros.
class BuiltInProgramsOnMesa : public RealOpenGLTest {
protected:
    // Model, view and projection are the identity: vertices are given in clip space.
    wvk::MatrixState identityState() const {
        // With identity matrices x runs from -1 at the left edge to 1 at the right, so x = 0.5
        // lies three quarters of the way across.
        return wvk::MatrixState(wvk::Vec2i(0, 0), wvk::Vec2ui(WIDTH, HEIGHT), wvk::Mat4d(), wvk::Mat4d());
    }

    void clear() {
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Draws straight through the table: positions at location 0, normals at 2.
    void draw(GLenum mode, const std::vector<float>& positions, const std::vector<float>& normals = {}) {
        // The attribute pointers refer to the vectors' own memory, which glDrawArrays reads during
        // the call. No buffer may be bound to GL_ARRAY_BUFFER here, or the addresses would be
        // taken as offsets into it.
        m_gl->glEnableVertexAttribArray(0);
        m_gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions.data());
        if (!normals.empty()) {
            m_gl->glEnableVertexAttribArray(2);
            m_gl->glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, normals.data());
        }
        // Three floats make one vertex: the nine values of TRIANGLE give a count of 3. Normals,
        // where given, need as many entries as the positions.
        m_gl->glDrawArrays(mode, 0, static_cast<GLsizei>(positions.size() / 3));
        // An array left enabled would keep pointing at a vector that is gone by the next draw.
        m_gl->glDisableVertexAttribArray(0);
        if (!normals.empty()) m_gl->glDisableVertexAttribArray(2);
    }

    std::vector<int> pixel(int x, int y) {
        const std::vector<uint8_t> pixels = readPixels();
        // Four bytes per pixel, row after row: with a width of 64, pixel (32, 24) starts at (24 *
        // 64 + 32) * 4 = 6272.
        const size_t i = (static_cast<size_t>(y) * WIDTH + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
};

// Colour bytes within one step of the expected ones (conversions may round either way).
::testing::AssertionResult near(const std::vector<int>& actual, const std::vector<int>& expected) {
    // The loop follows the expected values, so the actual vector must be at least as long. The
    // first channel that is off ends the comparison, and the message lists all actual channels.
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) > 1) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            for (int v : actual) failure << v << " ";
            return failure << "instead of the expected";
        }
    }
    return ::testing::AssertionSuccess();
}

// In a 64 by 48 framebuffer this spans about x 19 to 45 and y 14 to 34, so it covers the centre
// pixel and stays clear of the corners.
const std::vector<float> TRIANGLE = {-0.4f, -0.4f, 0.0f, 0.4f, -0.4f, 0.0f, 0.0f, 0.4f, 0.0f};

// The getters link on request, so no program may still need linking when it is returned, and
// OpenGL itself must know its id.
TEST_F(BuiltInProgramsOnMesa, AllNineLinkThroughTheResourceManager) {
    LogCapture log("qen.wvk.OpenGL", 1);
    typedef wvk::OpenGLResourceManager M;
    wvk::OpenGLResourceManager* manager = m_context->resourceManager();
    for (Getter getter : {&M::textShaderProgram, &M::textAlphaClippedShaderProgram, &M::nudgeShaderProgram,
                          &M::unlitColorShaderProgram, &M::unlitTextureShaderProgram, &M::unlitPointsColorShaderProgram,
                          &M::vectorDrawerShaderProgram, &M::vectorSimpleShaderProgram, &M::dummyShaderProgram}) {
        wvk::ShaderProgram* program = (manager->*getter)(m_context.p());
        ASSERT_NE(program, nullptr);
        EXPECT_FALSE(program->isLinkingNeeded()) << program->programName().toStdString();
        EXPECT_TRUE(m_gl->glIsProgram(program->programOglId())) << program->programName().toStdString();
    }
    // The streamed message is evaluated only on failure, so front() is not called on an empty
    // list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();

    // The id is copied as a number because the program object may be gone after the deletion,
    // while glIsProgram can still be asked about the id.
    const GLuint unlit = manager->unlitColorShaderProgram(m_context.p())->programOglId();
    manager->deleteAllOpenGLResources(m_context.p());
    EXPECT_FALSE(manager->hasAnyOpenGLResources());
    EXPECT_FALSE(m_gl->glIsProgram(unlit));
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BuiltInProgramsOnMesa, UnlitColourProgramsDrawInTheirColour) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = m_context.p();
    const wvk::MatrixState state = identityState();

    wvk::ShaderProgram* unlit = ctx->resourceManager()->unlitColorShaderProgram(ctx);
    clear();
    // glUniform calls act on the current program, so useProgram has to succeed before any uniform
    // is applied.
    ASSERT_TRUE(unlit->useProgram(ctx));
    unlit->applyFixedUniforms(ctx, state);
    EXPECT_TRUE(unlit->applyUniform(ctx, wvk::UniformFloat("u_color", wvk::Color4f(0.2f, 0.4f, 0.6f, 1.0f))));
    draw(GL_TRIANGLES, TRIANGLE);
    // The bytes are the colour times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153.
    EXPECT_TRUE(near(pixel(32, 24), {51, 102, 153, 255}));
    EXPECT_EQ(pixel(4, 4), (std::vector<int>{0, 0, 0, 0}));
    // Logs every active uniform that was not set, so the empty log checked at the end also proves
    // that the uniforms above were enough.
    unlit->checkReportAllUniformsApplied(ctx);

    // The points program sizes its points by u_pointSize.
    wvk::ShaderProgram* points = ctx->resourceManager()->unlitPointsColorShaderProgram(ctx);
    clear();
    // Without this state OpenGL ignores the size written by the vertex shader and uses the
    // glPointSize value.
    m_gl->glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    ASSERT_TRUE(points->useProgram(ctx));
    points->applyFixedUniforms(ctx, state);
    EXPECT_TRUE(points->applyUniform(ctx, wvk::UniformFloat("u_color", wvk::Color4f(1.0f, 1.0f, 0.0f, 1.0f))));
    EXPECT_TRUE(points->applyUniform(ctx, wvk::UniformFloat("u_pointSize", 8.0f)));
    // The point's centre lies on the corner of pixels 31 and 32: an 8-pixel point covers 28 to 35.
    draw(GL_POINTS, {0.0f, 0.0f, 0.0f});
    m_gl->glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    // The pixels on both sides of each vertical edge are tested: 28 and 35 are the outermost lit
    // columns, 27 and 36 the first dark ones.
    EXPECT_EQ(pixel(28, 24), (std::vector<int>{255, 255, 0, 255}));
    EXPECT_EQ(pixel(35, 20), (std::vector<int>{255, 255, 0, 255}));
    EXPECT_EQ(pixel(27, 24), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(36, 24), (std::vector<int>{0, 0, 0, 0}));
    points->checkReportAllUniformsApplied(ctx);

    wvk::ShaderProgram::useNoProgram(ctx);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(BuiltInProgramsOnMesa, VectorProgramsPlaceTheGlyphByItsTransformation) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = m_context.p();
    const wvk::MatrixState state = identityState();

    // Turned about y so that the normal (0, 0, 1) becomes (0.6, 0, 0.8), then moved right by 0.5.
    const wvk::Mat4f turnedRight(0.8f, 0.0f, 0.6f, 0.5f, 0.0f, 1.0f, 0.0f, 0.0f, -0.6f, 0.0f, 0.8f, 0.0f, 0.0f, 0.0f,
                                 0.0f, 1.0f);
    wvk::ShaderProgram* drawer = ctx->resourceManager()->vectorDrawerShaderProgram(ctx);
    clear();
    ASSERT_TRUE(drawer->useProgram(ctx));
    drawer->applyFixedUniforms(ctx, state);
    EXPECT_TRUE(drawer->applyUniform(ctx, wvk::UniformMatrixf("u_transformationMatrix", turnedRight)));
    EXPECT_TRUE(drawer->applyUniform(ctx, wvk::UniformFloat("u_color", wvk::Vec3f(1.0f, 0.5f, 0.25f))));
    // One normal per vertex, each (0, 0, 1) before the transformation turns it.
    draw(GL_TRIANGLES, TRIANGLE, {0, 0, 1, 0, 0, 1, 0, 0, 1});
    // Lit along the view direction: the colour times the normal's z.
    EXPECT_TRUE(near(pixel(48, 21), {204, 102, 51, 255}));
    // The transformed triangle spans x from 0.5 - 0.32 to 0.5 + 0.32, so the left half must stay
    // empty. A program that ignored the matrix would miss pixel 48 instead.
    EXPECT_EQ(pixel(16, 21), (std::vector<int>{0, 0, 0, 0}));
    drawer->checkReportAllUniformsApplied(ctx);

    // The translation stands in the last column: x = 0 moves to -0.5, which is pixel 16 of 64.
    const wvk::Mat4f movedLeft(1.0f, 0.0f, 0.0f, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                               0.0f, 1.0f);
    wvk::ShaderProgram* simple = ctx->resourceManager()->vectorSimpleShaderProgram(ctx);
    clear();
    ASSERT_TRUE(simple->useProgram(ctx));
    simple->applyFixedUniforms(ctx, state);
    EXPECT_TRUE(simple->applyUniform(ctx, wvk::UniformMatrixf("u_transformationMatrix", movedLeft)));
    EXPECT_TRUE(simple->applyUniform(ctx, wvk::UniformFloat("u_color", wvk::Vec3f(0.0f, 1.0f, 0.0f))));
    draw(GL_TRIANGLES, TRIANGLE);
    // This program gets no normals and the colour arrives unshaded, so the comparison is exact.
    EXPECT_EQ(pixel(16, 21), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(pixel(48, 21), (std::vector<int>{0, 0, 0, 0}));
    simple->checkReportAllUniformsApplied(ctx);

    wvk::ShaderProgram::useNoProgram(ctx);
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace built_in_shader_programs_real_open_gl_test
