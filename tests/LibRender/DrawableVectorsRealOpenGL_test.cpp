// Vector glyph drawables on the real headless OpenGL: glyphs drawn through
// the built-in vector programs and through the fixed-function pipeline, read
// back from the offscreen framebuffer at the projected vector positions.

#include "EglOpenGL.h"
#include "RenderTestSupport.h"

#include "wvk/DrawableVectors.h"
#include "wvk/DrawableVectorsSimple.h"
#include "wvk/MatrixState.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/ShaderProgram.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace drawable_vectors_real_open_gl_test {
namespace {

struct Pixel {
    int x, y;
};

typedef std::vector<int> Rgb;
const Rgb BLACK = {0, 0, 0};

template <typename T>
wvk::ref<wvk::Array<T>> array(const std::vector<T>& values) {
    return new wvk::Array<T>(values);
}

class DrawableVectorsOnMesa : public RealOpenGLTest {
protected:
    void SetUp() override {
        RealOpenGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_LIGHTING, GL_TEXTURE_2D, GL_SCISSOR_TEST}) {
            m_gl->glDisable(cap);
        }
        m_gl->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        m_gl->glLineWidth(1.0f);
        if (wvk::OpenGLFunctions_FF* ff = m_gl->fixedFunction()) {
            ff->glMatrixMode(GL_PROJECTION);
            ff->glLoadIdentity();
            ff->glMatrixMode(GL_MODELVIEW);
            ff->glLoadIdentity();
        }
        ASSERT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    void TearDown() override {
        // The fixed-function path leaves colour material on, by design; not for the next test.
        if (m_gl) m_gl->glDisable(GL_COLOR_MATERIAL);
        RealOpenGLTest::TearDown();
    }

    // Model, view and projection are the identity: positions are in clip space.
    wvk::MatrixState matrices() const {
        return wvk::MatrixState(wvk::Vec2i(0, 0), wvk::Vec2ui(WIDTH, HEIGHT), wvk::Mat4d(), wvk::Mat4d());
    }

    void clear() {
        m_gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    void expectPixels(const std::vector<std::pair<Pixel, Rgb>>& expected) {
        const std::vector<uint8_t> pixels = readPixels();
        for (const auto& e : expected) {
            const uint8_t* c = &pixels[(static_cast<size_t>(e.first.y) * WIDTH + e.first.x) * 4];
            bool close = true;
            for (int k = 0; k < 3; ++k) close = close && std::abs(c[k] - e.second[k]) <= 1;
            EXPECT_TRUE(close) << "pixel (" << e.first.x << ", " << e.first.y << ") is " << int(c[0]) << " "
                               << int(c[1]) << " " << int(c[2]) << ", not " << e.second[0] << " " << e.second[1] << " "
                               << e.second[2];
        }
    }
};

// Two triangles that share no vertex, so that each keeps its own normal: one
// in the glyph's YZ plane (flat on the screen for vectors along x), one in
// its XZ plane (flat for vectors along y).
wvk::ref<wvk::DrawableVectors> crossedGlyphVectors() {
    wvk::ref<wvk::DrawableVectors> d = new wvk::DrawableVectors("u_transformationMatrix", "u_color");
    d->setGlyph(array<uint16_t>({0, 1, 2, 3, 4, 5}).p(),
                array<wvk::Vec3f>({wvk::Vec3f(0, -0.5f, 0), wvk::Vec3f(0, 0.5f, 0), wvk::Vec3f(0, 0, 1),
                                   wvk::Vec3f(-0.5f, 0, 0), wvk::Vec3f(0.5f, 0, 0), wvk::Vec3f(0, 0, 1)})
                    .p());
    // Glyphs of length 0.5: right from (-0.6, -0.4), right from (0.1, 0.3), down from (0.6, 0.3).
    d->setVectors(
        array<wvk::Vec3f>({wvk::Vec3f(-0.6f, -0.4f, 0), wvk::Vec3f(0.1f, 0.3f, 0), wvk::Vec3f(0.6f, 0.3f, 0)}).p(),
        array<wvk::Vec3f>({wvk::Vec3f(0.5f, 0, 0), wvk::Vec3f(0.5f, 0, 0), wvk::Vec3f(0, -0.5f, 0)}).p());
    return d;
}

// Inside each glyph's triangle, beyond the first glyph's tip, and far from all.
const Pixel IN_FIRST = {17, 14}, IN_SECOND = {40, 31}, IN_THIRD = {51, 27}, BEYOND_TIP = {33, 14}, AWAY = {4, 44};

std::vector<std::pair<Pixel, Rgb>> glyphPixels(const Rgb& first, const Rgb& second, const Rgb& third) {
    return {{IN_FIRST, first}, {IN_SECOND, second}, {IN_THIRD, third}, {BEYOND_TIP, BLACK}, {AWAY, BLACK}};
}

TEST_F(DrawableVectorsOnMesa, GlyphsThroughTheVectorDrawerProgramAndFixedFunction) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = m_context.p();
    wvk::ref<wvk::DrawableVectors> d = crossedGlyphVectors();
    const Rgb red = {255, 0, 0}, green = {0, 255, 0}, blue = {0, 0, 255}, yellow = {255, 255, 0};

    // The drawer program lights along the view direction: flat glyphs get their full colour.
    wvk::ShaderProgram* drawer = ctx->resourceManager()->vectorDrawerShaderProgram(ctx);
    for (bool buffers : {false, true}) {
        SCOPED_TRACE(buffers ? "buffers" : "client memory");
        if (buffers) {
            d->createUploadBufferObjectsGPU(ctx);
            EXPECT_EQ(m_group->resourceManager()->bufferObjectCount(), 3u);
        }
        ASSERT_TRUE(drawer->useProgram(ctx));
        drawer->applyFixedUniforms(ctx, matrices());

        d->setVectorColors(
            array<wvk::Color3f>({wvk::Color3f(1, 0, 0), wvk::Color3f(0, 1, 0), wvk::Color3f(0, 0, 1)}).p());
        clear();
        d->render(ctx, drawer, matrices(), nullptr);
        expectPixels(glyphPixels(red, green, blue));

        d->setVectorColors(nullptr);
        d->setSingleColor(wvk::Color3f(1, 1, 0));
        clear();
        d->render(ctx, drawer, matrices(), nullptr);
        expectPixels(glyphPixels(yellow, yellow, yellow));
    }
    wvk::ShaderProgram::useNoProgram(ctx);
    d->releaseBufferObjectsGPU();
    m_group->resourceManager()->deleteOrphanedOpenGLResources(ctx);
    EXPECT_EQ(m_group->resourceManager()->bufferObjectCount(), 0u);

    // Fixed function, unlit: the glyph matrix multiplies the model-view matrix.
    ASSERT_TRUE(m_context->capabilities().supportsFixedFunction()) << "Mesa's compatibility profile";
    d->setVectorColors(array<wvk::Color3f>({wvk::Color3f(1, 0, 0), wvk::Color3f(0, 1, 0), wvk::Color3f(0, 0, 1)}).p());
    clear();
    d->renderNonShader(ctx, matrices(), nullptr);
    expectPixels(glyphPixels(red, green, blue));
    d->setVectorColors(nullptr);
    clear();
    d->renderNonShader(ctx, matrices(), nullptr);
    expectPixels(glyphPixels(yellow, yellow, yellow));
    EXPECT_FALSE(m_gl->glIsEnabled(GL_NORMALIZE));
    EXPECT_TRUE(m_gl->glIsEnabled(GL_COLOR_MATERIAL));

    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawableVectorsOnMesa, SimpleGlyphsThroughTheVectorSimpleProgramAndFixedFunction) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = m_context.p();
    wvk::ref<wvk::DrawableVectorsSimple> d = new wvk::DrawableVectorsSimple("u_transformationMatrix", "u_color");
    d->setHeadRelativeLength(0.3f);
    d->setHeadRelativeRadius(0.25f);
    d->generateGlyph();
    // Arrows of length 0.8 to the right along the centres of pixel rows 16 and 36.
    d->setVectors(array<wvk::Vec3f>({wvk::Vec3f(-0.8f, 16.5f / 24 - 1, 0), wvk::Vec3f(-0.8f, 36.5f / 24 - 1, 0)}).p(),
                  array<wvk::Vec3f>({wvk::Vec3f(0.8f, 0, 0), wvk::Vec3f(0.8f, 0, 0)}).p());
    const Rgb red = {255, 0, 0}, green = {0, 255, 0}, white = {255, 255, 255};
    // On the shaft, in the head off the shaft's row, beside the shaft, past the tip.
    auto arrowPixels = [](const Rgb& first, const Rgb& second) {
        return std::vector<std::pair<Pixel, Rgb>>{{{14, 16}, first}, {{26, 18}, first},  {{14, 18}, BLACK},
                                                  {{34, 16}, BLACK}, {{14, 36}, second}, {{26, 38}, second},
                                                  {{14, 38}, BLACK}, {{34, 36}, BLACK}};
    };

    wvk::ShaderProgram* simple = ctx->resourceManager()->vectorSimpleShaderProgram(ctx);
    for (bool buffers : {false, true}) {
        SCOPED_TRACE(buffers ? "buffers" : "client memory");
        if (buffers) {
            d->createUploadBufferObjectsGPU(ctx);
            EXPECT_EQ(m_group->resourceManager()->bufferObjectCount(), 2u);
        }
        ASSERT_TRUE(simple->useProgram(ctx));
        simple->applyFixedUniforms(ctx, matrices());
        d->setVectorColors(array<wvk::Color3f>({wvk::Color3f(1, 0, 0), wvk::Color3f(0, 1, 0)}).p());
        clear();
        d->render(ctx, simple, matrices(), nullptr);
        expectPixels(arrowPixels(red, green));

        d->setVectorColors(nullptr);
        clear();
        d->render(ctx, simple, matrices(), nullptr);
        expectPixels(arrowPixels(white, white));
    }
    wvk::ShaderProgram::useNoProgram(ctx);
    d->releaseBufferObjectsGPU();
    m_group->resourceManager()->deleteOrphanedOpenGLResources(ctx);
    EXPECT_EQ(m_group->resourceManager()->bufferObjectCount(), 0u);

    ASSERT_TRUE(m_context->capabilities().supportsFixedFunction());
    d->setVectorColors(array<wvk::Color3f>({wvk::Color3f(1, 0, 0), wvk::Color3f(0, 1, 0)}).p());
    clear();
    d->renderNonShader(ctx, matrices(), nullptr);
    expectPixels(arrowPixels(red, green));

    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace drawable_vectors_real_open_gl_test
