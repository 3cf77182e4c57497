#include "RenderTestSupport.h"

#include "AssertRecorder.h"

#include "wvk/BufferObjectManaged.h"
#include "wvk/OpenGLResourceManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace open_gl_resource_manager_test {
namespace {

const GLenum ARRAY_BUFFER = 0x8892;
const GLenum ELEMENT_ARRAY_BUFFER = 0x8893;
const GLenum STATIC_DRAW = 0x88E4;

// The calls of one upload that starts with no error pending. The first glGetError belongs to the
// check for older errors, the second to the upload itself, and the target is unbound between the
// two. The data argument is compared as a pointer, so a test must pass the same array it gave to
// the creation.
std::vector<std::string> uploadCalls(GLenum target, GLuint name, size_t size, const void* data) {
    return {"glGenBuffers(1, out)",
            "glGetError()",
            Call("glBindBuffer", target, name),
            Call("glBufferData", target, static_cast<long>(size), data, STATIC_DRAW),
            Call("glBindBuffer", target, 0),
            "glGetError()"};
}

TEST(BufferObjectManaged, CreateUploadsOnceAndBindsByTarget) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // A name other than the default first one shows that bind and delete use the generated name
    // and not a constant.
    fake.gl->nextName = 5;

    wvk::ref<wvk::BufferObjectManaged> buffer =
        wvk::BufferObjectManaged::create(ctx, ELEMENT_ARRAY_BUFFER, sizeof(indices), indices);
    ASSERT_TRUE(buffer.notNull());
    // A buffer created directly belongs to the caller alone. One obtained from the manager starts
    // with two references.
    EXPECT_EQ(buffer->refCount(), 1);
    EXPECT_EQ(fake.calls(), uploadCalls(ELEMENT_ARRAY_BUFFER, 5, sizeof(indices), indices));
    EXPECT_TRUE(buffer->isUploaded());
    EXPECT_EQ(buffer->byteCount(), 12u);

    EXPECT_TRUE(buffer->bind(ctx));
    buffer->unbind(ctx);
    // Clears both targets, although this buffer was only ever bound to the element target.
    wvk::BufferObjectManaged::unbindAll(ctx);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glBindBuffer", ELEMENT_ARRAY_BUFFER, 5),
                                                      Call("glBindBuffer", ELEMENT_ARRAY_BUFFER, 0),
                                                      Call("glBindBuffer", ARRAY_BUFFER, 0),
                                                      Call("glBindBuffer", ELEMENT_ARRAY_BUFFER, 0)}));

    // Deletion ends the OpenGL buffer but not the C++ object. The name and byte count go back to
    // zero, which turns a repeated delete into a no-op and makes bind return false.
    buffer->deleteBuffer(ctx);
    EXPECT_EQ(fake.calls(), std::vector<std::string>{Call("glDeleteBuffers", 1, GLName{5})});
    EXPECT_FALSE(buffer->isUploaded());
    EXPECT_EQ(buffer->byteCount(), 0u);
    buffer->deleteBuffer(ctx);
    EXPECT_FALSE(buffer->bind(ctx));
    EXPECT_TRUE(fake.calls().empty()) << "a second deletion and a bind of an empty buffer call nothing";
    EXPECT_EQ(buffer->byteCount(), 0u);

    const wvk::BufferObjectManaged empty;
    EXPECT_FALSE(empty.isUploaded());
    EXPECT_EQ(empty.byteCount(), 0u);
}

TEST(BufferObjectManaged, NoNameMeansNullAndNoFurtherCall) {
    RecordingGroup fake;
    fake.gl->generateNames = false;
    const float data[3] = {1, 2, 3};
    // Creation stops as soon as no name comes back: nothing is bound, uploaded or checked for
    // errors, and there is no name to delete.
    EXPECT_TRUE(wvk::BufferObjectManaged::create(fake.context.p(), ARRAY_BUFFER, sizeof(data), data).isNull());
    EXPECT_EQ(fake.calls(), std::vector<std::string>{"glGenBuffers(1, out)"});
}

TEST(BufferObjectManaged, UploadErrorDeletesTheBufferAndIsLogged) {
    LogCapture log("qen.wvk.OpenGL", 1);
    RecordingGroup fake;
    const float data[3] = {1, 2, 3};
    // The queued codes answer glGetError one at a time. The 0 passes the check before the upload,
    // and 0x0505 then appears in the check after it. Without the leading 0 the code would count as
    // an older error and the upload would succeed.
    fake.gl->log.pushErrors({0, 0x0505});
    EXPECT_TRUE(wvk::BufferObjectManaged::create(fake.context.p(), ARRAY_BUFFER, sizeof(data), data).isNull());
    // The failure shows only after the full upload sequence, so the name already generated has to
    // be deleted before null is returned.
    std::vector<std::string> expected = uploadCalls(ARRAY_BUFFER, 1, sizeof(data), data);
    expected.push_back(Call("glDeleteBuffers", 1, GLName{1}));
    EXPECT_EQ(fake.calls(), expected);
    EXPECT_EQ(log.lines(), std::vector<std::string>{
                               "1:qen.wvk.OpenGL:Buffer object upload of 12 bytes failed: OGL(GL_OUT_OF_MEMORY)"});
}

TEST(BufferObjectManaged, AnEarlierErrorIsReportedAndDoesNotFailTheUpload) {
    LogCapture log("qen.wvk.OpenGL", 1);
    RecordingGroup fake;
    const float data[3] = {1, 2, 3};
    // Both codes are pending before the upload. The first check logs and uses up each of them, so
    // the check after glBufferData finds nothing and the buffer is kept.
    fake.gl->log.pushErrors({0x0502, 0x0500});
    wvk::ref<wvk::BufferObjectManaged> buffer =
        wvk::BufferObjectManaged::create(fake.context.p(), ARRAY_BUFFER, sizeof(data), data);
    ASSERT_TRUE(buffer.notNull());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"1:qen.wvk.OpenGL:OGL(GL_INVALID_OPERATION): ",
                                                     "1:qen.wvk.OpenGL:OGL(GL_INVALID_ENUM): "}));
    // This buffer is unknown to the manager, so no cleanup pass would delete its name. It has to
    // be deleted by hand while a context is at hand.
    buffer->deleteBuffer(fake.context.p());
}

TEST(BufferObjectManaged, SupportedFromOpenGL20) {
    RecordingGroup fake;
    wvk::OpenGLCapabilities c;
    // Desktop version 1.5 is refused even with the last argument true, while 2.0 is accepted with
    // it false. OpenGL ES 2.0 is accepted as well.
    c.configureOpenGLSupport(1, 5, true);
    fake.group->forceCapabilities(c);
    EXPECT_FALSE(wvk::BufferObjectManaged::supportedOpenGL(fake.context.p()));
    c.configureOpenGLSupport(2, 0, false);
    fake.group->forceCapabilities(c);
    EXPECT_TRUE(wvk::BufferObjectManaged::supportedOpenGL(fake.context.p()));
    c.configureOpenGLESSupport(2, 0);
    fake.group->forceCapabilities(c);
    EXPECT_TRUE(wvk::BufferObjectManaged::supportedOpenGL(fake.context.p()));
}

TEST(OpenGLResourceManager, BuffersAreSharedByAddressAndSizeWhileInUse) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();
    const float vertices[6] = {0, 1, 2, 3, 4, 5};

    wvk::ref<wvk::BufferObjectManaged> first =
        manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, sizeof(vertices), vertices);
    ASSERT_TRUE(first.notNull());
    // One reference is held by the manager and one by this test. A count of one, the manager's
    // own, is what makes a buffer an orphan.
    EXPECT_EQ(first->refCount(), 2);
    fake.calls();

    // Same address and size: the same buffer, whatever the target.
    wvk::ref<wvk::BufferObjectManaged> again =
        manager->getOrCreateManagedBufferObject(ctx, ELEMENT_ARRAY_BUFFER, sizeof(vertices), vertices);
    EXPECT_EQ(again.p(), first.p());
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(manager->bufferObjectCount(), 1u);
    EXPECT_EQ(manager->bufferObjectMemoryUsage(), 24u);

    // The array grown in place: its own buffer of the new size, the old one kept for its user.
    wvk::ref<wvk::BufferObjectManaged> grown =
        manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, 2 * sizeof(vertices), vertices);
    ASSERT_TRUE(grown.notNull());
    EXPECT_NE(grown.p(), first.p());
    EXPECT_EQ(grown->byteCount(), 48u);
    EXPECT_EQ(manager->bufferObjectCount(), 2u);
    // The 24 bytes of the first buffer plus the 48 bytes of the grown one; both count while the
    // first is still in use.
    EXPECT_EQ(manager->bufferObjectMemoryUsage(), 72u);
    EXPECT_TRUE(first->isUploaded());
}

TEST(OpenGLResourceManager, OrphansAreDeletedOnRequestUnlessSuspended) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();
    const float a[4] = {1, 2, 3, 4};
    const float b[2] = {5, 6};
    wvk::ref<wvk::BufferObjectManaged> kept = manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, sizeof(a), a);
    wvk::ref<wvk::BufferObjectManaged> dropped =
        manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, sizeof(b), b);
    wvk::ref<wvk::OglRcTexture> texture = manager->newOglRcTexture(ctx);
    wvk::ref<wvk::OglRcShader> shader = manager->newOglRcShader(ctx, 0x8B31);
    // Names follow the creation order above: the buffers got 1 and 2, the texture 3 and the shader
    // 4. Reordering those lines changes these two numbers.
    const GLuint droppedName = 2;
    const GLuint shaderName = 4;
    // From here on only the manager refers to the second buffer and the shader, while the first
    // buffer and the texture still have a user.
    dropped = nullptr;
    shader = nullptr;
    fake.calls();

    // While suspended, the request is ignored and the orphan stays counted. It is not remembered
    // either: the deletion below needs a new request.
    manager->setOrphanDeletionSuspended(true);
    manager->deleteOrphanedOpenGLResources(ctx);
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_EQ(manager->bufferObjectCount(), 2u);

    manager->setOrphanDeletionSuspended(false);
    manager->deleteOrphanedOpenGLResources(ctx);
    // Buffers are deleted before the other resources.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glDeleteBuffers", 1, GLName{droppedName}),
                                                      Call("glDeleteShader", shaderName)}));
    EXPECT_EQ(manager->bufferObjectCount(), 1u);
    // What remains is the kept buffer of four floats, 16 bytes.
    EXPECT_EQ(manager->bufferObjectMemoryUsage(), 16u);
    EXPECT_TRUE(kept->isUploaded());
    EXPECT_NE(texture->oglId(), 0u);

    kept = nullptr;
    texture = nullptr;
    manager->deleteOrphanedOpenGLResources(ctx);
    EXPECT_EQ(manager->bufferObjectCount(), 0u);
    EXPECT_EQ(manager->bufferObjectMemoryUsage(), 0u);
    EXPECT_FALSE(manager->hasAnyOpenGLResources());
}

TEST(OpenGLResourceManager, AnOrphanAtTheAddressIsReplaced) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();
    const float data[8] = {};
    // An orphan is replaced both when the new request has its size and when it is smaller. This
    // differs from a buffer still in use, which is shared or kept beside the new one.
    for (size_t size : {sizeof(data), sizeof(data) / 2}) {
        SCOPED_TRACE(size);
        // The returned reference is dropped at once, which leaves an orphan at this address.
        manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, sizeof(data), data);
        // nextName is the name to be given out next, so the orphan holds the one before it.
        const GLuint orphanName = fake.gl->nextName - 1;
        fake.calls();
        wvk::ref<wvk::BufferObjectManaged> fresh =
            manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, size, data);
        ASSERT_TRUE(fresh.notNull());
        std::vector<std::string> expected = uploadCalls(ARRAY_BUFFER, orphanName + 1, size, data);
        // The orphan is deleted only after the new buffer has been uploaded. If the upload fails,
        // the manager can therefore stay as it was.
        expected.push_back(Call("glDeleteBuffers", 1, GLName{orphanName}));
        EXPECT_EQ(fake.calls(), expected);
        EXPECT_EQ(manager->bufferObjectCount(), 1u);
        EXPECT_EQ(manager->bufferObjectMemoryUsage(), size);
        // The manager must be empty again before the next round, which expects a count of one.
        fresh = nullptr;
        manager->deleteOrphanedOpenGLResources(ctx);
    }
}

TEST(OpenGLResourceManager, FailedCreationLeavesTheManagerUnchanged) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();
    const float data[2] = {1, 2};
    manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, sizeof(data), data);
    fake.gl->generateNames = false;
    // Address and size match the orphan, yet it is not handed out again. The request tries to make
    // a new buffer and fails for lack of a name.
    EXPECT_TRUE(manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, sizeof(data), data).isNull());
    EXPECT_EQ(manager->bufferObjectCount(), 1u) << "the orphan stays until the cleanup";
    EXPECT_EQ(manager->bufferObjectMemoryUsage(), 8u);
    EXPECT_TRUE(manager->newOglRcTexture(ctx).isNull());
    EXPECT_TRUE(manager->newOglRcProgram(ctx).isNull());
    EXPECT_TRUE(manager->newOglRcRenderbuffer(ctx).isNull());
    EXPECT_TRUE(manager->newOglRcFramebuffer(ctx).isNull());
    // Deletion needs no new names, so the cleanup works although generation is still switched off.
    // That nothing is left also shows that the failed requests registered nothing.
    manager->deleteOrphanedOpenGLResources(ctx);
    EXPECT_FALSE(manager->hasAnyOpenGLResources());
}

TEST(OpenGLResourceManager, BadRequestsAreReportedAndGiveNull) {
    AssertRecorder recorder(0);
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();
    const float data[2] = {1, 2};
    EXPECT_TRUE(manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, sizeof(data), nullptr).isNull());
    EXPECT_TRUE(manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, 0, data).isNull());
    EXPECT_TRUE(manager->getOrCreateManagedBufferObject(nullptr, ARRAY_BUFFER, sizeof(data), data).isNull());
    EXPECT_TRUE(manager->newOglRcTexture(nullptr).isNull());
    // One text per request, in call order: null data, zero size, then the null context twice. Each
    // request returns before it reaches OpenGL.
    EXPECT_EQ(recorder.take(), (std::vector<std::string>{"data", "sizeInBytes > 0", "oglContext", "oglContext"}));
    EXPECT_TRUE(fake.calls().empty());
    EXPECT_FALSE(manager->hasAnyOpenGLResources());

    fake.context->current = false;
    manager->deleteOrphanedOpenGLResources(ctx);
    EXPECT_EQ(recorder.take(), std::vector<std::string>{"oglContext->isCurrent()"});
}

TEST(OpenGLResourceManager, DeleteAllNeedsACurrentContext) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();
    const float data[2] = {1, 2};
    wvk::ref<wvk::BufferObjectManaged> buffer =
        manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, sizeof(data), data);
    wvk::ref<wvk::OglRcFramebuffer> framebuffer = manager->newOglRcFramebuffer(ctx);
    wvk::ref<wvk::OglRcRenderbuffer> renderbuffer = manager->newOglRcRenderbuffer(ctx);
    fake.calls();

    {
        LogCapture log("qen.wvk", 1);
        fake.context->current = false;
        // Without a current context nothing is deleted or forgotten. The resources stay
        // registered, so a later call with a current context can still free them.
        manager->deleteAllOpenGLResources(ctx);
        EXPECT_EQ(log.lines(), std::vector<std::string>{
                                   "1:qen.wvk:Cleanup of OpenGL resources failed: Context is not current. This is "
                                   "probably due to an invalid timing of the cleanup (e.g. after the physical OpenGL "
                                   "window has been destroyed)."});
        EXPECT_TRUE(fake.calls().empty());
        EXPECT_TRUE(manager->hasAnyOpenGLResources());
    }

    fake.context->current = true;
    manager->deleteAllOpenGLResources(ctx);
    // Buffers go first, then the other resources in the order they were created. All three still
    // have users here: unlike the orphan cleanup, this call pays no attention to references.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glDeleteBuffers", 1, GLName{1}),
                                                      Call("glDeleteFramebuffers", 1, GLName{2}),
                                                      Call("glDeleteRenderbuffers", 1, GLName{3})}));
    EXPECT_FALSE(manager->hasAnyOpenGLResources());
    EXPECT_EQ(manager->bufferObjectMemoryUsage(), 0u);
    EXPECT_FALSE(buffer->isUploaded());
    EXPECT_EQ(framebuffer->oglId(), 0u) << "owners see the deletion";
}

TEST(OpenGLResourceManager, ResourceUsageGoesToStandardError) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = ctx->resourceManager();
    const float data[300] = {};
    manager->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, sizeof(data), data);
    testing::internal::CaptureStderr();
    manager->showResourceUsage();
    // 300 floats take 1200 bytes. The orphaned buffer is counted because no cleanup has run.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "OpenGL resource tracking:\nNum. VBOs active:      1 Memory usage:     1200\n");
}

TEST(OpenGLResourceManager, DestroyedWithResourcesIsReported) {
    AssertRecorder recorder(0);
    RecordingGroup fake;
    // The test holds the only reference to this manager, so clearing it below runs the destructor
    // at a known point.
    wvk::ref<wvk::OpenGLResourceManager> manager = new wvk::OpenGLResourceManager;
    const float data[2] = {1, 2};
    manager->getOrCreateManagedBufferObject(fake.context.p(), ARRAY_BUFFER, sizeof(data), data);
    manager->newOglRcProgram(fake.context.p());
    manager = nullptr;
    // The manager's own three checks come first, followed by those of the program and the buffer,
    // whose names were never deleted.
    EXPECT_EQ(recorder.take(),
              (std::vector<std::string>{"bufferObjectMemoryUsage() == 0", "bufferObjectCount() == 0",
                                        "m_oglResources.size() == 0", "m_openGLObjId == 0", "m_bufferId == 0"}));
}

} // namespace
} // namespace open_gl_resource_manager_test
