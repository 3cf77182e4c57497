/*
 * Runs the texture classes against a real OpenGL context and judges them by what OpenGL reports
 * back: level sizes, parameters, texel contents and drawn pixels. The fixture takes its context
 * from RealOpenGLTest and adds queries loaded through EGL, a capture of the OpenGL log, and
 * helpers that draw a textured quad and compare the framebuffer with an image. The tests set a
 * texture up first, which leaves it bound, then apply sampler state and query or draw the bound
 * target. TearDown() expects an empty log and no pending OpenGL error, so a stray error fails a
 * test whose own expectations hold.
 */
#include "EglOpenGL.h"
#include "RenderTestSupport.h"
#include "TextureTestSupport.h"

#include "AssertRecorder.h"

#include "wvk/OpenGLResourceManager.h"
#include "wvk/Sampler.h"
#include "wvk/Texture.h"
#include "wvk/Texture2D_FF.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace texture_real_open_gl_test {
namespace {

using wvk::Sampler;
using wvk::Texture;
using wvk::Texture2D_FF;

// eglGetProcAddress returns an untyped function pointer, so these signatures have to match the
// OpenGL prototypes exactly; the compiler cannot notice a mismatch behind the casts.
typedef void (*GetTexLevelParameterivFn)(GLenum target, GLint level, GLenum pname, GLint* params);
typedef void (*GetTexParameterivFn)(GLenum target, GLenum pname, GLint* params);
typedef void (*GetTexParameterfvFn)(GLenum target, GLenum pname, GLfloat* params);
typedef void (*GetTexImageFn)(GLenum target, GLint level, GLenum format, GLenum type, void* pixels);

// Queries the function table does not carry, for reading back what the
// textures did.
struct TextureQueries {
    // The fixture holds this struct as a member, so the lookups run before SetUp(). That works
    // because eglGetProcAddress needs no current context; calling the functions does.
    TextureQueries() {
        getTexLevelParameteriv =
            reinterpret_cast<GetTexLevelParameterivFn>(eglGetProcAddress("glGetTexLevelParameteriv"));
        getTexParameteriv = reinterpret_cast<GetTexParameterivFn>(eglGetProcAddress("glGetTexParameteriv"));
        getTexParameterfv = reinterpret_cast<GetTexParameterfvFn>(eglGetProcAddress("glGetTexParameterfv"));
        getTexImage = reinterpret_cast<GetTexImageFn>(eglGetProcAddress("glGetTexImage"));
    }
    // Has to hold before any of the query methods is used, as they call through the pointers
    // without a check.
    bool loaded() const { return getTexLevelParameteriv && getTexParameteriv && getTexParameterfv && getTexImage; }

    // Reads from the texture bound to the target. The start value of -1 is no valid size or
    // format, so a query that OpenGL rejects, leaving the value untouched, cannot pass for a
    // result.
    GLint level(GLenum target, GLint level, GLenum name) const {
        GLint value = -1;
        getTexLevelParameteriv(target, level, name, &value);
        return value;
    }
    GLint parameter(GLenum target, GLenum name) const {
        GLint value = -1;
        getTexParameteriv(target, name, &value);
        return value;
    }
    // Filled with -1 for the same reason: a rejected query leaves a colour that no test expects.
    std::vector<GLfloat> borderColor(GLenum target) const {
        std::vector<GLfloat> color(4, -1.0f);
        getTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, color.data());
        return color;
    }

    GetTexLevelParameterivFn getTexLevelParameteriv;
    GetTexParameterivFn getTexParameteriv;
    GetTexParameterfvFn getTexParameterfv;
    GetTexImageFn getTexImage;
};

// The returned reference may be a temporary whose .p() goes straight into a texture constructor.
// The image survives because the texture takes its own reference before the temporary ends.
wvk::ref<wvk::TextureImage> MakeUniformImage(unsigned int width, unsigned int height, const wvk::Color4ub& color) {
    wvk::ref<wvk::TextureImage> image = new wvk::TextureImage();
    image->allocate(width, height);
    image->fill(color);
    return image;
}

// Distinct texels, none of them black.
wvk::ref<wvk::TextureImage> MakeTexelImage(unsigned int width, unsigned int height) {
    wvk::ref<wvk::TextureImage> image = new wvk::TextureImage();
    image->allocate(width, height);
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            // Every channel has to stay within 0 to 255 or texels could repeat. For the 4 x 3
            // image used here the last texel, x = 3 and y = 2, is (190, 170, 120, 205). Red would
            // pass 255 from x = 5 on, green from y = 4 on.
            image->setPixel(x, y,
                            wvk::Color4ub(static_cast<unsigned char>(40 + 50 * x),
                                          static_cast<unsigned char>(30 + 70 * y),
                                          static_cast<unsigned char>(200 - 20 * x - 10 * y),
                                          static_cast<unsigned char>(255 - 25 * y)));
        }
    }
    return image;
}

// Holds the queries and the log capture for one test. The capture exists only between a successful
// SetUp() and TearDown(), so a null m_log marks a test that was skipped or failed early.
class TextureRealOpenGLTest : public RealOpenGLTest {
protected:
    void SetUp() override {
        RealOpenGLTest::SetUp();
        // A skip or a fatal failure in the base method returns from that method only, so it has to
        // be asked for here before the context is relied on.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(m_queries.loaded());
        m_log.reset(new LogCapture("qen.wvk.OpenGL", 1));
    }
    void TearDown() override {
        if (m_log) {
            // The streamed front() is evaluated only when the expectation fails, that is when
            // there is at least one line, so it is not called on an empty list.
            EXPECT_TRUE(m_log->lines().empty()) << m_log->lines().front();
            m_log.reset();
        }
        // The error flag is read before the base class tears down, since glGetError needs the
        // context to be current. The pointer is tested because TearDown() also runs after a
        // skipped SetUp().
        if (m_gl) {
            EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        RealOpenGLTest::TearDown();
    }

    // Draws the texture bound to GL_TEXTURE_2D over the whole framebuffer with
    // the fixed-function pipeline, texels replacing the colour.
    void drawTexturedQuad() {
        wvk::OpenGLFunctions_FF* ff = m_gl->fixedFunction();
        ASSERT_NE(ff, nullptr);
        // With both matrices at identity the vertex positions are clip coordinates, so -1 to 1
        // spans the whole viewport.
        ff->glMatrixMode(GL_PROJECTION);
        ff->glLoadIdentity();
        ff->glMatrixMode(GL_MODELVIEW);
        ff->glLoadIdentity();
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_gl->glEnable(GL_TEXTURE_2D);
        ff->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        const GLfloat corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        ff->glBegin(GL_QUADS);
        for (const GLfloat* c : corners) {
            // Maps a texture coordinate in 0 to 1 to a position in -1 to 1: corner (1, 0) goes to
            // (1, -1). Row 0 of the image therefore lands at the bottom, which is where OpenGL
            // starts counting rows.
            const GLfloat vertex[3] = {2 * c[0] - 1, 2 * c[1] - 1, 0};
            // The coordinate has to be set before the vertex, because glVertex takes the current
            // one with it.
            ff->glTexCoord2fv(c);
            ff->glVertex3fv(vertex);
        }
        ff->glEnd();
        m_gl->glDisable(GL_TEXTURE_2D);
    }

    // Each texel covers a block of pixels; the block centres show the texels.
    void expectTexelsDrawn(const wvk::TextureImage& image) {
        const std::vector<uint8_t> pixels = readPixels();
        for (unsigned int ty = 0; ty < image.height(); ++ty) {
            for (unsigned int tx = 0; tx < image.width(); ++tx) {
                // Centre of the texel's block in whole pixels. With 4 texels across, the columns
                // are at 1/8, 3/8, 5/8 and 7/8 of WIDTH, well away from the block edges, where
                // rounding could pick the neighbour. Multiplying before dividing keeps the integer
                // result exact enough.
                const unsigned int x = (2 * tx + 1) * WIDTH / (2 * image.width());
                const unsigned int y = (2 * ty + 1) * HEIGHT / (2 * image.height());
                const uint8_t* p = &pixels[(static_cast<size_t>(y) * WIDTH + x) * 4];
                EXPECT_EQ(wvk::Color4ub(p[0], p[1], p[2], p[3]), image.pixel(tx, ty)) << "texel " << tx << ", " << ty;
            }
        }
    }

    GLuint bound2D() {
        GLint name = 0;
        m_gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return static_cast<GLuint>(name);
    }

    TextureQueries m_queries;
    std::unique_ptr<LogCapture> m_log;
};

TEST_F(TextureRealOpenGLTest, EveryTypeAndFormatSetsUp) {
    AssertRecorder recorder(0);
    // Indexed by the texture type's enum value. The cube map entry is a single face, since level
    // queries do not accept GL_TEXTURE_CUBE_MAP itself.
    const GLenum levelTargets[] = {GL_TEXTURE_2D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_2D_MULTISAMPLE,
                                   GL_TEXTURE_CUBE_MAP_POSITIVE_X};
    for (int type = 0; type < 4; ++type) {
        for (int format = 0; format < 8; ++format) {
            SCOPED_TRACE("type " + std::to_string(type) + ", format " + std::to_string(format));
            wvk::ref<Texture> texture =
                new Texture(static_cast<Texture::TextureType>(type), static_cast<Texture::InternalFormat>(format));
            texture->setSize(8, 8);
            texture->setSampleCount(2);
            ASSERT_TRUE(texture->setupTexture(m_context.p()));
            EXPECT_TRUE(texture->isBound(m_context.p()));
            EXPECT_EQ(m_queries.level(levelTargets[type], 0, GL_TEXTURE_WIDTH), 8);
            EXPECT_EQ(m_queries.level(levelTargets[type], 0, GL_TEXTURE_HEIGHT), 8);
            if (type == Texture::TEXTURE_2D_MULTISAMPLE) {
                // OpenGL may give more samples than were asked for, but not fewer, hence the lower
                // bound instead of an exact count.
                EXPECT_GE(m_queries.level(GL_TEXTURE_2D_MULTISAMPLE, 0, GL_TEXTURE_SAMPLES), 2);
            }
            // GL_RGBA names no component sizes and the implementation picks them, so only the
            // sized formats are expected to read back as requested.
            if (format != Texture::RGBA) {
                EXPECT_EQ(m_queries.level(levelTargets[type], 0, GL_TEXTURE_INTERNAL_FORMAT),
                          static_cast<GLint>(texture->internalFormatOpenGL()));
            }

            // Kept in a local because deleteTexture() resets textureOglId() to 0, and
            // glIsTexture(0) is false whether or not anything was deleted.
            const GLuint name = texture->textureOglId();
            EXPECT_TRUE(m_gl->glIsTexture(name));
            texture->deleteTexture(m_context.p());
            EXPECT_FALSE(m_gl->glIsTexture(name));
        }
    }
    EXPECT_TRUE(recorder.take().empty());
}

TEST_F(TextureRealOpenGLTest, ImageDrawnOnAQuadGivesBackItsTexels) {
    wvk::ref<wvk::TextureImage> image = MakeTexelImage(4, 3);
    wvk::ref<Texture> texture = new Texture(image.p());
    ASSERT_TRUE(texture->setupTexture(m_context.p()));
    Sampler sampler;
    sampler.setWrapMode(Sampler::CLAMP_TO_EDGE);
    // An OpenGL texture starts with a mipmapped minification filter. This one has only its base
    // level, so without a plain filter it would be incomplete and the quad would not show its
    // texels. NEAREST also keeps neighbouring texels from blending.
    sampler.setMinFilter(Sampler::NEAREST);
    sampler.setMagFilter(Sampler::NEAREST);
    texture->setupTextureParamsFromSampler(m_context.p(), sampler);
    drawTexturedQuad();
    expectTexelsDrawn(*image);
}

TEST_F(TextureRealOpenGLTest, GeneratedMipmapLevelsExist) {
    const wvk::Color4ub color(10, 200, 30, 255);
    wvk::ref<Texture> texture = new Texture(MakeUniformImage(8, 4, color).p());
    texture->enableMipmapGeneration(true);
    ASSERT_TRUE(texture->setupTexture(m_context.p()));
    EXPECT_TRUE(texture->hasMipmaps());
    // The chain for 8 x 4 is 8 x 4, 4 x 2, 2 x 1 and 1 x 1, so level 3 is the last one.
    EXPECT_EQ(m_queries.level(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 4);
    EXPECT_EQ(m_queries.level(GL_TEXTURE_2D, 1, GL_TEXTURE_HEIGHT), 2);
    EXPECT_EQ(m_queries.level(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 1);
    EXPECT_EQ(m_queries.level(GL_TEXTURE_2D, 3, GL_TEXTURE_HEIGHT), 1);
    unsigned char last[4] = {0, 0, 0, 0};
    // Level 3 is a single RGBA texel and fits the four bytes. Averaging a uniform image leaves its
    // colour unchanged, so the full chain can be compared exactly.
    m_queries.getTexImage(GL_TEXTURE_2D, 3, GL_RGBA, GL_UNSIGNED_BYTE, last);
    EXPECT_EQ(wvk::Color4ub(last[0], last[1], last[2], last[3]), color);

    // Without generation the texture has its base level only.
    wvk::ref<Texture> plain = new Texture(MakeUniformImage(8, 4, color).p());
    ASSERT_TRUE(plain->setupTexture(m_context.p()));
    EXPECT_FALSE(plain->hasMipmaps());
    // A level that was never specified reports a width of 0.
    EXPECT_EQ(m_queries.level(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);

    // Generated later, on request; and for the six faces of a cube map.
    plain->generateMipmap(m_context.p());
    EXPECT_TRUE(plain->hasMipmaps());
    EXPECT_EQ(m_queries.level(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 1);

    wvk::ref<Texture> cube = new Texture(Texture::TEXTURE_CUBE_MAP, Texture::RGBA);
    for (int face = 0; face < 6; ++face) {
        cube->setCubeMapImage(static_cast<Texture::CubeMapFace>(face), MakeUniformImage(4, 4, color).p());
    }
    cube->enableMipmapGeneration(true);
    ASSERT_TRUE(cube->setupTexture(m_context.p()));
    for (int face = 0; face < 6; ++face) {
        // A 4 x 4 face has the levels 4, 2 and 1. The face targets are consecutive constants, so
        // adding the index reaches each one.
        EXPECT_EQ(m_queries.level(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 2, GL_TEXTURE_WIDTH), 1) << face;
    }
}

// The sampler's values read back from the texture's own target, while the
// 2-D texture bound beside it keeps its defaults.
TEST_F(TextureRealOpenGLTest, SamplerParametersReadBackFromTheTexturesOwnTarget) {
    wvk::ref<Texture> other = new Texture(MakeUniformImage(2, 2, wvk::Color4ub(1, 2, 3, 4)).p());
    ASSERT_TRUE(other->setupTexture(m_context.p()));

    Sampler sampler;
    // S and T get different modes, so swapping them would show. Both are clamping modes and the
    // filters use no mipmaps, because rectangle textures accept neither repeating nor mipmapped
    // sampling.
    sampler.setWrapModeS(Sampler::CLAMP_TO_BORDER);
    sampler.setWrapModeT(Sampler::CLAMP_TO_EDGE);
    sampler.setMinFilter(Sampler::LINEAR);
    sampler.setMagFilter(Sampler::NEAREST);
    sampler.setBorderColor(wvk::Color4f(0.25f, 0.5f, 0.75f, 1.0f));
    // These fractions are exact in binary floating point, so the values read back can be compared
    // with ==.
    const std::vector<GLfloat> border = {0.25f, 0.5f, 0.75f, 1.0f};

    for (Texture::TextureType type : {Texture::TEXTURE_RECTANGLE, Texture::TEXTURE_CUBE_MAP}) {
        SCOPED_TRACE(type);
        wvk::ref<Texture> depth = new Texture(type, Texture::DEPTH_COMPONENT24);
        depth->setSize(8, 8);
        ASSERT_TRUE(depth->setupTexture(m_context.p()));
        depth->setupTextureParamsFromSampler(m_context.p(), sampler);

        const GLenum target = depth->textureTypeOpenGL();
        EXPECT_EQ(m_queries.parameter(target, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
        EXPECT_EQ(m_queries.parameter(target, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(m_queries.parameter(target, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(m_queries.parameter(target, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        EXPECT_EQ(m_queries.parameter(target, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_R_TO_TEXTURE);
        EXPECT_EQ(m_queries.parameter(target, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
        EXPECT_EQ(m_queries.borderColor(target), border);
    }

    // A multisample texture takes none of it, without an OpenGL error.
    wvk::ref<Texture> multisample = new Texture(Texture::TEXTURE_2D_MULTISAMPLE, Texture::RGBA);
    multisample->setSize(8, 8);
    multisample->setSampleCount(4);
    ASSERT_TRUE(multisample->setupTexture(m_context.p()));
    multisample->setupTextureParamsFromSampler(m_context.p(), sampler);

    // Rectangle, cube map and multisample textures have binding points of their own, so the 2-D
    // texture set up first is still bound and can be queried for changes.
    EXPECT_EQ(bound2D(), other->textureOglId());
    EXPECT_EQ(m_queries.parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(m_queries.parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(m_queries.parameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE), GL_NONE);
    EXPECT_EQ(m_queries.borderColor(GL_TEXTURE_2D), std::vector<GLfloat>(4, 0.0f));
}

TEST_F(TextureRealOpenGLTest, FixedFunctionTextureUploadsWithMipmapsAndDraws) {
    // 4.5 compatibility: the image as it is, mipmaps by GL_GENERATE_MIPMAP.
    wvk::ref<wvk::TextureImage> image = MakeTexelImage(4, 3);
    wvk::ref<Texture2D_FF> texture = new Texture2D_FF(image.p(), Texture2D_FF::MIPMAP_AUTO);
    // The framebuffer is larger than the image, so the magnification filter decides what is drawn;
    // the default LINEAR would mix neighbouring texels.
    texture->setMagFilter(Texture2D_FF::NEAREST);
    ASSERT_TRUE(texture->setupTexture(m_context.p()));
    EXPECT_EQ(m_queries.level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 4);
    // The 4 x 3 image halves to 2 x 1 and then 1 x 1, rounding down at each step.
    EXPECT_EQ(m_queries.level(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH), 1);
    texture->setupTextureParams(m_context.p());
    EXPECT_EQ(m_queries.parameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    drawTexturedQuad();
    expectTexelsDrawn(*image);

    texture->setWrapMode(Texture2D_FF::CLAMP);
    texture->setupTextureParams(m_context.p());
    EXPECT_EQ(m_queries.parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP);
    EXPECT_EQ(m_queries.parameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP);
}

TEST_F(TextureRealOpenGLTest, FixedFunctionTextureBuildsMipmapsWithTheUtilityLibraryBelow14) {
    // As an OpenGL 1.3 would: the utility library scales the image to powers
    // of two and builds every level.
    m_group->forceCapabilities(DesktopCaps(1, 3, false));
    const wvk::Color4ub color(200, 100, 50, 255);
    wvk::ref<Texture2D_FF> texture = new Texture2D_FF(MakeUniformImage(5, 3, color).p(), Texture2D_FF::MIPMAP_ON);
    texture->setMagFilter(Texture2D_FF::NEAREST);
    ASSERT_TRUE(texture->setupTexture(m_context.p()));
    const GLint width = m_queries.level(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH);
    const GLint height = m_queries.level(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT);
    // A power of two shares no bit with its predecessor: 4 & 3 is 0, while 5 & 4 is 4. The exact
    // size is left open, since 5 may be scaled to either neighbouring power.
    EXPECT_TRUE(width > 0 && (width & (width - 1)) == 0) << width;
    EXPECT_TRUE(height > 0 && (height & (height - 1)) == 0) << height;
    EXPECT_GT(m_queries.level(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);

    texture->setupTextureParams(m_context.p());
    drawTexturedQuad();
    // The 4 x 3 image only sets the grid of sample points. Any size would do, because scaling a
    // uniform image keeps its colour.
    expectTexelsDrawn(*MakeUniformImage(4, 3, color));
}

} // namespace
} // namespace texture_real_open_gl_test
