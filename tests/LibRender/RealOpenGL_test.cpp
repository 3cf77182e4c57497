/*
 * Runs the library's OpenGL wrappers against a real Mesa driver through an offscreen EGL context,
 * so results are judged by what the driver reports back and not by recorded calls. The tests act
 * through the context, function table and context group of the shared fixture. They follow a
 * common path: change state or create an object through the library, query the driver directly for
 * the effect, then confirm that no error flag is left. Object lifetime is followed to its end,
 * both by orphan cleanup and by shutting down the last context of the group.
 */
#include "EglOpenGL.h"
#include "RenderTestSupport.h"

#include "wvk/BufferObjectManaged.h"
#include "wvk/OpenGLError.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/RenderState.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <gtest/gtest.h>

namespace real_open_gl_test {
namespace {

TEST_F(RealOpenGLTest, InitialisesAs45CompatibilityWithMesaStrings) {
    const wvk::OpenGLCapabilities& capabilities = m_context->capabilities();
    EXPECT_EQ(capabilities.majorVersion(), 4u);
    EXPECT_EQ(capabilities.minorVersion(), 5u);
    EXPECT_TRUE(capabilities.isDesktopOpenGL());
    EXPECT_TRUE(capabilities.supportsFixedFunction());
    EXPECT_TRUE(capabilities.supportsOpenGLVer(3, 0));
    EXPECT_TRUE(capabilities.hasCapability(wvk::OpenGLCapabilities::FRAMEBUFFER_OBJECT));
    EXPECT_NE(m_gl->fixedFunction(), nullptr);

    const wvk::OpenGLInfo info = m_group->info();
    // Only the first three characters are compared because the driver appends its own name and
    // release after the number; the next check looks for that name in the same string.
    EXPECT_EQ(info.version().subStr(0, 3), "4.5");
    EXPECT_NE(info.version().find("Mesa"), wvk::String::npos) << info.version().toStdString();
    EXPECT_NE(info.vendor().find("Mesa"), wvk::String::npos) << info.vendor().toStdString();
    EXPECT_FALSE(info.renderer().isEmpty());
    EXPECT_EQ(info.backendDetails(), "EGL surfaceless");
}

TEST_F(RealOpenGLTest, OffscreenFramebufferReadsBackTheClearColour) {
    m_gl->glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const std::vector<uint8_t> pixels = readPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(WIDTH * HEIGHT * 4));
    // The first and the last pixel stand for the whole image, four bytes each. Green was cleared
    // to 0.5, and 0.5 * 255 = 127.5 may round either way, so it gets a tolerance of 1 while the
    // other channels must match exactly.
    for (size_t i : {size_t(0), pixels.size() - 4}) {
        EXPECT_EQ(pixels[i], 255);
        EXPECT_NEAR(pixels[i + 1], 128, 1);
        EXPECT_EQ(pixels[i + 2], 0);
        EXPECT_EQ(pixels[i + 3], 255);
    }
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RealOpenGLTest, ManagedBufferHoldsItsBytesUntilOrphanDeletion) {
    wvk::OpenGLResourceManager* manager = m_context->resourceManager();
    const float vertices[9] = {0.f, 1.f, 2.f, 3.5f, -4.f, 5.f, 6.f, 7.f, 1e6f};
    wvk::ref<wvk::BufferObjectManaged> buffer =
        manager->getOrCreateManagedBufferObject(m_context.p(), GL_ARRAY_BUFFER, sizeof(vertices), vertices);
    ASSERT_TRUE(buffer.notNull());
    // Nine floats of 4 bytes make 36, and the manager must count exactly that as long as this is
    // its only buffer.
    EXPECT_EQ(manager->bufferObjectMemoryUsage(), sizeof(vertices));

    ASSERT_TRUE(buffer->bind(m_context.p()));
    float readBack[9] = {};
    // The read goes through the GL_ARRAY_BUFFER binding, so it has to stay between bind and
    // unbind.
    m_gl->glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(readBack), readBack);
    buffer->unbind(m_context.p());
    EXPECT_EQ(std::memcmp(readBack, vertices, sizeof(vertices)), 0);

    // The buffer object is what the name stands for until the orphan cleanup.
    GLuint name = 0;
    m_gl->glGetIntegerv(GL_ARRAY_BUFFER_BINDING, reinterpret_cast<GLint*>(&name));
    EXPECT_EQ(name, 0u);
    // Bound a second time only to learn the driver's name for the buffer, which is needed after
    // the wrapper is gone.
    buffer->bind(m_context.p());
    m_gl->glGetIntegerv(GL_ARRAY_BUFFER_BINDING, reinterpret_cast<GLint*>(&name));
    EXPECT_NE(name, 0u);
    EXPECT_TRUE(m_gl->glIsBuffer(name));
    wvk::BufferObjectManaged::unbindAll(m_context.p());

    // Dropping the last reference held here is what makes the buffer an orphan. The cleanup call
    // must follow it, otherwise the manager would still count one buffer and the name would stay
    // alive.
    buffer = nullptr;
    manager->deleteOrphanedOpenGLResources(m_context.p());
    EXPECT_EQ(manager->bufferObjectCount(), 0u);
    EXPECT_FALSE(m_gl->glIsBuffer(name));
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RealOpenGLTest, ErrorRaisedOnPurposeIsReportedByName) {
    LogCapture log("qen.wvk.OpenGL", 1);
    // 0xFFFF is no capability that glEnable accepts, so the driver raises GL_INVALID_ENUM and
    // changes no state.
    m_gl->glEnable(0xFFFF);
    wvk::reportOpenGLErrors(m_context.p(), wvk::CodeLocation("real.cpp", "void f()", "f", 3));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"1:qen.wvk.OpenGL:OGL(GL_INVALID_ENUM): "});

    m_gl->glLineWidth(-1.0f);
    EXPECT_TRUE(wvk::checkAndReportOpenGLErrors(m_context.p(), "Line width", wvk::CodeLocation()));
    EXPECT_EQ(log.lines().back(), "1:qen.wvk.OpenGL:Operation: Line width\nOGL(GL_INVALID_VALUE): ");
    // The preceding check has already consumed the error flag, so nothing remains to be found
    // here.
    EXPECT_FALSE(wvk::testAndClearOpenGLErrors(m_context.p()));
}

TEST_F(RealOpenGLTest, LineStateReadsBack) {
    wvk::RenderStateLine line(3.0f);
    line.applyOpenGL(m_context.p());
    GLfloat width = 0;
    m_gl->glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 3.0f);
    EXPECT_FALSE(m_gl->glIsEnabled(GL_LINE_SMOOTH));

    // The setters take no context, so the driver sees the new values only after the next
    // applyOpenGL.
    line.enableSmooth(true);
    line.setWidth(1.5f);
    line.applyOpenGL(m_context.p());
    m_gl->glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.5f);
    EXPECT_TRUE(m_gl->glIsEnabled(GL_LINE_SMOOTH));
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RealOpenGLTest, WrappersNameLiveObjectsAndShutdownDeletesThem) {
    wvk::OpenGLResourceManager* manager = m_context->resourceManager();
    wvk::ref<wvk::OglRcShader> shader = manager->newOglRcShader(m_context.p(), GL_VERTEX_SHADER);
    wvk::ref<wvk::OglRcProgram> program = manager->newOglRcProgram(m_context.p());
    wvk::ref<wvk::OglRcTexture> texture = manager->newOglRcTexture(m_context.p());
    wvk::ref<wvk::OglRcRenderbuffer> renderbuffer = manager->newOglRcRenderbuffer(m_context.p());
    wvk::ref<wvk::OglRcFramebuffer> framebuffer = manager->newOglRcFramebuffer(m_context.p());
    ASSERT_TRUE(shader.notNull() && program.notNull() && texture.notNull() && renderbuffer.notNull() &&
                framebuffer.notNull());
    EXPECT_TRUE(m_gl->glIsShader(shader->oglId()));
    EXPECT_TRUE(m_gl->glIsProgram(program->oglId()));

    // The utility library's mipmap builder is the real one, not a stub.
    m_gl->glBindTexture(GL_TEXTURE_2D, texture->oglId());
    // A 4 x 4 RGBA image takes 64 bytes; the first texel is opaque red and the rest are
    // zero-filled.
    const uint8_t pixels[4 * 4 * 4] = {255, 0, 0, 255};
    ASSERT_NE(m_gl->fixedFunction(), nullptr);
    EXPECT_EQ(m_gl->fixedFunction()->gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels), 0);
    GLint bound = 0;
    m_gl->glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture->oglId());
    m_gl->glBindTexture(GL_TEXTURE_2D, 0);
    // A generated texture name counts as a texture only once it has been bound, which the mipmap
    // step took care of.
    EXPECT_TRUE(m_gl->glIsTexture(texture->oglId()));

    // The names are copied now because shutdown resets the wrappers' own ids to 0, leaving nothing
    // to query the driver with.
    const GLuint shaderName = shader->oglId();
    const GLuint textureName = texture->oglId();
    // A second member of the group keeps the shared objects alive when the first one is shut down.
    // Only when this one goes too are they deleted.
    wvk::ref<EglTestContext> other = new EglTestContext(m_group.p());
    m_group->contextAboutToBeShutdown(m_context.p());
    EXPECT_TRUE(m_gl->glIsShader(shaderName)) << "another context of the group still uses them";

    m_group->contextAboutToBeShutdown(other.p());
    EXPECT_FALSE(m_gl->glIsShader(shaderName));
    EXPECT_FALSE(m_gl->glIsTexture(textureName));
    EXPECT_EQ(shader->oglId(), 0u);
    EXPECT_EQ(framebuffer->oglId(), 0u);
    EXPECT_FALSE(m_group->isContextGroupInitialized());
}

} // namespace
} // namespace real_open_gl_test
