/*
 * Checks the wrappers that pair one OpenGL name with a reference count: how a name is obtained,
 * when it is deleted, and what happens when a wrapper dies while its name is live. A wrapper is
 * made either directly with create, where the caller holds the only reference, or through the
 * resource manager, which keeps a second one. The name has to go through deleteResource, or
 * through the shutdown of the group's last context, before the last reference is dropped. Most
 * tests compare the OpenGL calls noted by a recording function table.
 */
#include "RenderTestSupport.h"

#include "AssertRecorder.h"

#include "wvk/OglRc.h"
#include "wvk/OpenGLResourceManager.h"

#include <gtest/gtest.h>

namespace ogl_rc_test {
namespace {

TEST(OglRc, EachWrapperCreatesAndDeletesItsKindOfObject) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    // One counter serves all kinds of object here, so the five creations below get the names 10 to
    // 14 in the order they run.
    fake.gl->nextName = 10;

    wvk::ref<wvk::OglRcShader> shader = wvk::OglRcShader::create(ctx, 0x8B31);
    wvk::ref<wvk::OglRcProgram> program = wvk::OglRcProgram::create(ctx);
    wvk::ref<wvk::OglRcTexture> texture = wvk::OglRcTexture::create(ctx);
    wvk::ref<wvk::OglRcRenderbuffer> renderbuffer = wvk::OglRcRenderbuffer::create(ctx);
    wvk::ref<wvk::OglRcFramebuffer> framebuffer = wvk::OglRcFramebuffer::create(ctx);
    // Reading the calls also empties the record, so the comparison after the deletions sees the
    // deletions alone.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glCreateShader", 0x8B31), Call("glCreateProgram"),
                                                      "glGenTextures(1, out)", "glGenRenderbuffers(1, out)",
                                                      "glGenFramebuffers(1, out)"}));
    EXPECT_EQ(shader->oglId(), 10u);
    EXPECT_EQ(program->oglId(), 11u);
    EXPECT_EQ(texture->oglId(), 12u);
    EXPECT_EQ(renderbuffer->oglId(), 13u);
    EXPECT_EQ(framebuffer->oglId(), 14u);
    EXPECT_EQ(texture->refCount(), 1);

    shader->deleteResource(ctx);
    program->deleteResource(ctx);
    texture->deleteResource(ctx);
    renderbuffer->deleteResource(ctx);
    framebuffer->deleteResource(ctx);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glDeleteShader", 10), Call("glDeleteProgram", 11),
                                                      Call("glDeleteTextures", 1, GLName{12}),
                                                      Call("glDeleteRenderbuffers", 1, GLName{13}),
                                                      Call("glDeleteFramebuffers", 1, GLName{14})}));
    // The wrapper gives up its name with the deletion, so a remaining holder reads 0 and not the
    // stale 12.
    EXPECT_EQ(texture->oglId(), 0u);

    // A second deletion makes no call.
    shader->deleteResource(ctx);
    texture->deleteResource(ctx);
    framebuffer->deleteResource(ctx);
    EXPECT_TRUE(fake.calls().empty());
}

TEST(OglRc, CreationWithoutANameGivesNull) {
    RecordingGroup fake;
    // The creation calls still run but yield no name. The caller then gets a null reference, not a
    // wrapper around name 0, and has to test for it.
    fake.gl->generateNames = false;
    wvk::OpenGLContext* ctx = fake.context.p();
    EXPECT_TRUE(wvk::OglRcTexture::create(ctx).isNull());
    EXPECT_TRUE(wvk::OglRcRenderbuffer::create(ctx).isNull());
    EXPECT_TRUE(wvk::OglRcFramebuffer::create(ctx).isNull());
    EXPECT_TRUE(wvk::OglRcProgram::create(ctx).isNull());
    EXPECT_TRUE(wvk::OglRcShader::create(ctx, 0x8B30).isNull());
    EXPECT_EQ(fake.calls().size(), 5u) << "only the creation calls";
}

// A release is a problem only when the count is 1 and the name is not 0, because that release
// destroys the wrapper and the name is lost. The cases are null, count 2 with a name, count 1 with
// a name, and count 1 without one.
TEST(OglRc, SafeToReleaseUnlessTheLastReferenceHoldsALiveName) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    EXPECT_TRUE(wvk::OglRc::isSafeToRelease(nullptr));
    EXPECT_EQ(wvk::OglRc::safeOglId(nullptr), 0u);

    wvk::ref<wvk::OglRcTexture> texture = ctx->resourceManager()->newOglRcTexture(ctx);
    ASSERT_TRUE(texture.notNull());
    EXPECT_EQ(texture->refCount(), 2);
    EXPECT_TRUE(wvk::OglRc::isSafeToRelease(texture.p())) << "owner and manager: count 2";
    EXPECT_EQ(wvk::OglRc::safeOglId(texture.p()), texture->oglId());

    wvk::ref<wvk::OglRcTexture> alone = wvk::OglRcTexture::create(ctx);
    EXPECT_FALSE(wvk::OglRc::isSafeToRelease(alone.p())) << "count 1 with a live name";
    alone->deleteResource(ctx);
    EXPECT_TRUE(wvk::OglRc::isSafeToRelease(alone.p())) << "count 1 without a name";
}

// The inner scope drops the only reference without calling deleteResource first, and the failed
// check arrives as its text.
TEST(OglRc, DestroyingAWrapperWithALiveNameIsReported) {
    AssertRecorder recorder(0);
    RecordingGroup fake;
    { wvk::ref<wvk::OglRcProgram> program = wvk::OglRcProgram::create(fake.context.p()); }
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"m_openGLObjId == 0"});
}

// The empty table returns 1 for a new shader, returns 0 for a new program and leaves generated
// names untouched. Only the shader therefore reaches the manager, and the other requests give
// null.
TEST(OglRc, WithTheEmptyTableOnlyShadersGetAName) {
    wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
    wvk::ref<TestContext> context = new TestContext(group.p());
    ASSERT_TRUE(group->initializeContextGroup(context.p()));
    wvk::OpenGLResourceManager* manager = context->resourceManager();
    const float data[4] = {1, 2, 3, 4};

    EXPECT_TRUE(manager->getOrCreateManagedBufferObject(context.p(), 0x8892, sizeof(data), data).isNull());
    EXPECT_TRUE(manager->newOglRcTexture(context.p()).isNull());
    EXPECT_TRUE(manager->newOglRcRenderbuffer(context.p()).isNull());
    EXPECT_TRUE(manager->newOglRcFramebuffer(context.p()).isNull());
    EXPECT_TRUE(manager->newOglRcProgram(context.p()).isNull());
    wvk::ref<wvk::OglRcShader> shader = manager->newOglRcShader(context.p(), 0x8B30);
    ASSERT_TRUE(shader.notNull());
    EXPECT_EQ(shader->oglId(), 1u);
    EXPECT_EQ(manager->bufferObjectCount(), 0u);
    EXPECT_TRUE(manager->hasAnyOpenGLResources());

    // The last context's shutdown deletes the shader through the empty table.
    group->contextAboutToBeShutdown(context.p());
    EXPECT_EQ(shader->oglId(), 0u);
    EXPECT_FALSE(manager->hasAnyOpenGLResources());
}

} // namespace
} // namespace ogl_rc_test
