/*
 * Compares the OpenGL calls a vertex bundle makes with the exact sequence expected, using a fake
 * function table that records each call as a string. Reading the recorded calls also empties the
 * log, so a comparison covers only what happened since the last read; a bare read after setup
 * throws the setup calls away. Putting a bundle to use fills a usage record, and the finish step
 * takes that record to switch off what was enabled. Both the shader path and the fixed-function
 * path are covered, with data in client memory and in uploaded buffers.
 */
#include "AssertRecorder.h"
#include "RenderTestSupport.h"
#include "ScriptedShaderFunctions.h"

#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"
#include "wvk/VertexBundle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vertex_bundle_test {
namespace {

// These are the values the OpenGL headers give to the matching GL_ names, so an expected string
// built from them equals the recorded one.
const GLenum ARRAY_BUFFER = 0x8892;
const GLenum UNSIGNED_BYTE = 0x1401;
const GLenum INT = 0x1404;
const GLenum FLOAT = 0x1406;
const GLenum VERTEX_ARRAY = 0x8074;
const GLenum NORMAL_ARRAY = 0x8075;
const GLenum COLOR_ARRAY = 0x8076;
const GLenum TEXTURE_COORD_ARRAY = 0x8078;
// In the expected glVertexAttribPointer calls these two fill the normalised argument.
const GLboolean NO = 0;
const GLboolean YES = 1;

// Both types hold one component per vertex. The float strategy ends in glVertexAttribPointer
// without normalising, the int strategy in glVertexAttribIPointer, which keeps the values as
// integers in the shader.
typedef wvk::VertexAttributeImpl<float, wvk::VertexAttribute::FLOAT, 1, wvk::AttribSetupStrategyFloat> FloatAttribute;
typedef wvk::VertexAttributeImpl<int, wvk::VertexAttribute::INT, 1, wvk::AttribSetupStrategyInt> IntAttribute;

// Brings typed data pointers to const void*, so an expected call has the same argument type
// whichever element type the array holds.
const void* ptr(const void* p) {
    return p;
}

// Three vertices with every kind of array.
struct Arrays {
    Arrays()
        : vertices(new wvk::Array<wvk::Vec3f>(std::vector<wvk::Vec3f>(3, wvk::Vec3f(1, 2, 3)))),
          normals(new wvk::Array<wvk::Vec3f>(std::vector<wvk::Vec3f>(3, wvk::Vec3f(0, 0, 1)))),
          texCoords(new wvk::Array<wvk::Vec2f>(std::vector<wvk::Vec2f>(3, wvk::Vec2f(0.5f, 0.5f)))),
          colors(new wvk::Array<wvk::Color3ub>(std::vector<wvk::Color3ub>(3, wvk::Color3ub(255, 128, 0)))),
          weights(new wvk::Array<float>(std::vector<float>{1.0f, 2.0f, 3.0f})) {}

    // The weights are left out because they have no conventional slot: a test that wants them
    // wraps them in a named generic attribute.
    void fill(wvk::VertexBundle* bundle) {
        bundle->setVertexArray(vertices.p());
        bundle->setNormalArray(normals.p());
        bundle->setTextureCoordArray(texCoords.p());
        bundle->setColorArray(colors.p());
    }

    // These references keep the arrays alive for the whole test, so addresses can still be
    // compared after a bundle has let go of an array.
    wvk::ref<wvk::Array<wvk::Vec3f>> vertices;
    wvk::ref<wvk::Array<wvk::Vec3f>> normals;
    wvk::ref<wvk::Array<wvk::Vec2f>> texCoords;
    wvk::ref<wvk::Array<wvk::Color3ub>> colors;
    wvk::ref<wvk::Array<float>> weights;
};

// A program object on the scripted table whose attribute locations the test sets.
struct ProgramOnScript {
    // Creating the program records calls of its own. They are read and dropped here, so a test
    // starts with an empty log.
    ProgramOnScript() : program(new wvk::ShaderProgram("bundle")) {
        program->createProgram(fake.context.p());
        fake.calls();
    }
    // The program is deleted through the context, which is only possible while the context still
    // belongs to a group.
    ~ProgramOnScript() {
        if (fake.context->group()) program->deleteProgram(fake.context.p());
    }
    // Declared before the program, so it is built first and destroyed last: the constructor body
    // needs its context, and the program reference is let go while the group still exists.
    ScriptedGroup fake;
    wvk::ref<wvk::ShaderProgram> program;
};

// Nothing is uploaded in this test, so each array has to be read straight from the memory of its
// Array object.
TEST(VertexBundle, ShaderPathFromClientMemoryAndItsFinish) {
    ProgramOnScript s;
    wvk::OpenGLContext* ctx = s.fake.context.p();
    // Only this name gets a location. The lookup of a_unknown fails, and the bundle must then
    // leave that attribute out after the query.
    s.fake.gl->attributeLocations["a_weight"] = 5;
    Arrays a;
    wvk::ref<wvk::VertexBundle> bundle = new wvk::VertexBundle;
    a.fill(bundle.p());
    wvk::ref<FloatAttribute> weight = new FloatAttribute("a_weight", a.weights.p());
    wvk::ref<FloatAttribute> unknown = new FloatAttribute("a_unknown", a.weights.p());
    // Set ahead of the known attribute, so the test also shows that a failed lookup does not stop
    // the ones after it.
    bundle->setGenericAttribute(unknown.p());
    bundle->setGenericAttribute(weight.p());

    wvk::VertexBundleUsage usage;
    bundle->useBundle(ctx, &usage, s.program.p());
    const GLuint program = s.program->programOglId();
    // Each array takes a bind, a pointer and an enable. Buffer 0 has to be bound first, because
    // with another buffer bound OpenGL would take the client address as an offset into it.
    // Positions use location 0, normals 2, texture coordinates 8 and colours 3; generic attributes
    // follow in the order they were set. Colours are normalised, so the byte 255 arrives in the
    // shader as 1.0.
    EXPECT_EQ(s.fake.calls(), (std::vector<std::string>{
                                  Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                  Call("glVertexAttribPointer", 0u, 3, FLOAT, NO, 0, ptr(a.vertices->ptr())),
                                  Call("glEnableVertexAttribArray", 0u),
                                  Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                  Call("glVertexAttribPointer", 2u, 3, FLOAT, NO, 0, ptr(a.normals->ptr())),
                                  Call("glEnableVertexAttribArray", 2u),
                                  Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                  Call("glVertexAttribPointer", 8u, 2, FLOAT, YES, 0, ptr(a.texCoords->ptr())),
                                  Call("glEnableVertexAttribArray", 8u),
                                  Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                  Call("glVertexAttribPointer", 3u, 3, UNSIGNED_BYTE, YES, 0, ptr(a.colors->ptr())),
                                  Call("glEnableVertexAttribArray", 3u),
                                  Call("glGetAttribLocation", program, "a_unknown"),
                                  Call("glGetAttribLocation", program, "a_weight"),
                                  Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                  Call("glVertexAttribPointer", 5u, 1, FLOAT, NO, 0, ptr(a.weights->ptr())),
                                  Call("glEnableVertexAttribArray", 5u),
                                  Call("glGetError"),
                              }));
    EXPECT_FALSE(usage.isFixedFunction());
    // The record counts generic attributes only: five arrays were enabled, but the four
    // conventional ones are not in it. The entry is the location, 5, not the attribute's index in
    // the bundle.
    ASSERT_EQ(usage.enabledVertexAttributeCount(), 1u);
    EXPECT_EQ(usage.enabledVertexAttribute(0), 5);

    bundle->finishUseBundle(ctx, &usage);
    // The conventional locations are disabled first, then the recorded one. a_unknown was never
    // enabled, so it has no call here.
    EXPECT_EQ(s.fake.calls(),
              (std::vector<std::string>{Call("glDisableVertexAttribArray", 0u), Call("glDisableVertexAttribArray", 2u),
                                        Call("glDisableVertexAttribArray", 8u), Call("glDisableVertexAttribArray", 3u),
                                        Call("glDisableVertexAttribArray", 5u)}));
}

// The same bundle is used twice, first from uploaded buffers and then, after their release, from
// client memory.
TEST(VertexBundle, UploadedBuffersAreBoundWithOffsetZero) {
    ProgramOnScript s;
    wvk::OpenGLContext* ctx = s.fake.context.p();
    s.fake.gl->attributeLocations["a_weight"] = 6;
    Arrays a;
    wvk::ref<wvk::VertexBundle> bundle = new wvk::VertexBundle;
    a.fill(bundle.p());
    bundle->setGenericAttribute(new FloatAttribute("a_weight", a.weights.p()));

    // Uploading is a separate step that needs no usage record or program; useBundle later picks up
    // the buffers it made.
    bundle->createUploadBufferObjectsGPU(ctx);
    std::vector<std::string> uploads;
    // Only the data transfers matter here, so the other calls made during the upload are filtered
    // out. The 12 is the length of the name being compared.
    for (const std::string& call : s.fake.calls()) {
        if (call.compare(0, 12, "glBufferData") == 0) uploads.push_back(call);
    }
    // Sizes are in bytes for three vertices: 3 x 12 = 36 for a Vec3f array, 3 x 8 = 24 for Vec2f,
    // 3 x 3 = 9 for the byte colours and 3 x 4 = 12 for the floats.
    EXPECT_EQ(uploads, (std::vector<std::string>{
                           Call("glBufferData", ARRAY_BUFFER, 36L, ptr(a.vertices->ptr()), 0x88E4u),
                           Call("glBufferData", ARRAY_BUFFER, 36L, ptr(a.normals->ptr()), 0x88E4u),
                           Call("glBufferData", ARRAY_BUFFER, 24L, ptr(a.texCoords->ptr()), 0x88E4u),
                           Call("glBufferData", ARRAY_BUFFER, 9L, ptr(a.colors->ptr()), 0x88E4u),
                           Call("glBufferData", ARRAY_BUFFER, 12L, ptr(a.weights->ptr()), 0x88E4u),
                       }));
    // One buffer for each array, the generic one included.
    EXPECT_EQ(s.fake.group->resourceManager()->bufferObjectCount(), 5u);
    bundle->createUploadBufferObjectsGPU(ctx);
    EXPECT_TRUE(s.fake.calls().empty()) << "uploaded buffers are kept";

    // Names: the program took 1, the buffers 2 to 6 in upload order.
    wvk::VertexBundleUsage usage;
    bundle->useBundle(ctx, &usage, s.program.p());
    // With a buffer bound, the last argument of the pointer call is a byte offset, so nullptr
    // means the start of the buffer. For a_weight the 6 in the bind is a buffer name, while the 6
    // in the next two calls is the location set above; they are equal by coincidence.
    EXPECT_EQ(s.fake.calls(), (std::vector<std::string>{
                                  Call("glBindBuffer", ARRAY_BUFFER, 2u),
                                  Call("glVertexAttribPointer", 0u, 3, FLOAT, NO, 0, nullptr),
                                  Call("glEnableVertexAttribArray", 0u),
                                  Call("glBindBuffer", ARRAY_BUFFER, 3u),
                                  Call("glVertexAttribPointer", 2u, 3, FLOAT, NO, 0, nullptr),
                                  Call("glEnableVertexAttribArray", 2u),
                                  Call("glBindBuffer", ARRAY_BUFFER, 4u),
                                  Call("glVertexAttribPointer", 8u, 2, FLOAT, YES, 0, nullptr),
                                  Call("glEnableVertexAttribArray", 8u),
                                  Call("glBindBuffer", ARRAY_BUFFER, 5u),
                                  Call("glVertexAttribPointer", 3u, 3, UNSIGNED_BYTE, YES, 0, nullptr),
                                  Call("glEnableVertexAttribArray", 3u),
                                  Call("glGetAttribLocation", s.program->programOglId(), "a_weight"),
                                  Call("glBindBuffer", ARRAY_BUFFER, 6u),
                                  Call("glVertexAttribPointer", 6u, 1, FLOAT, NO, 0, nullptr),
                                  Call("glEnableVertexAttribArray", 6u),
                                  Call("glGetError"),
                              }));

    // Released: everything from client memory again, with no OpenGL call to release.
    bundle->releaseBufferObjectsGPU();
    EXPECT_TRUE(s.fake.calls().empty());
    bundle->useBundle(ctx, &usage, s.program.p());
    // With buffer 0 bound again, a pointer argument must be a real client address. The search for
    // "null" catches one still left at offset zero.
    for (const std::string& call : s.fake.calls()) {
        if (call.compare(0, 12, "glBindBuffer") == 0) {
            EXPECT_EQ(call, Call("glBindBuffer", ARRAY_BUFFER, 0u));
        }
        EXPECT_EQ(call.find("null"), std::string::npos) << call;
    }
    // The release only gave up the bundle's hold on the five buffers. They are deleted here, where
    // a context is at hand, and the manager's count drops to 0.
    s.fake.group->resourceManager()->deleteOrphanedOpenGLResources(ctx);
    EXPECT_EQ(s.fake.group->resourceManager()->bufferObjectCount(), 0u);
}

// Passing nullptr takes an array out of the bundle, and its location must then stay untouched in
// both the use and the finish step.
TEST(VertexBundle, AbsentArraysAreNeitherEnabledNorDisabled) {
    ProgramOnScript s;
    wvk::OpenGLContext* ctx = s.fake.context.p();
    Arrays a;
    wvk::ref<wvk::VertexBundle> bundle = new wvk::VertexBundle;
    a.fill(bundle.p());
    bundle->setVertexArray(nullptr);
    bundle->setNormalArray(nullptr);
    // The count follows the vertex array alone: it is 0 although the texture coordinates and
    // colours still hold three entries.
    EXPECT_EQ(bundle->vertexCount(), 0u);
    EXPECT_EQ(bundle->normalArray(), nullptr);

    // No program object: a generic attribute is skipped without a query.
    bundle->setGenericAttribute(new FloatAttribute("a_weight", a.weights.p()));
    // createProgram is never called on this one, so it has no OpenGL object that could be asked
    // for a location.
    wvk::ref<wvk::ShaderProgram> unlinked = new wvk::ShaderProgram("unlinked");
    wvk::VertexBundleUsage usage;
    bundle->useBundle(ctx, &usage, unlinked.p());
    const std::vector<std::string> calls = s.fake.calls();
    // Two arrays with three calls each, plus the closing glGetError, make 7. A location query for
    // a_weight would make it 8. Indices 1 and 4 are the pointer calls in the middle of each group
    // of three.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[1], Call("glVertexAttribPointer", 8u, 2, FLOAT, YES, 0, ptr(a.texCoords->ptr())));
    EXPECT_EQ(calls[4], Call("glVertexAttribPointer", 3u, 3, UNSIGNED_BYTE, YES, 0, ptr(a.colors->ptr())));
    EXPECT_EQ(usage.enabledVertexAttributeCount(), 0u);
    bundle->finishUseBundle(ctx, &usage);
    // Locations 0 and 2 are missing here because the vertex and normal arrays were taken out
    // before use.
    EXPECT_EQ(s.fake.calls(), (std::vector<std::string>{Call("glDisableVertexAttribArray", 8u),
                                                        Call("glDisableVertexAttribArray", 3u)}));

    bundle->clear();
    // Now with a program that does exist, so the silence comes from the empty bundle. The usage
    // record is the one from the round above, and nothing of that round may be disabled a second
    // time.
    bundle->useBundle(ctx, &usage, s.program.p());
    bundle->finishUseBundle(ctx, &usage);
    EXPECT_EQ(s.fake.calls(), std::vector<std::string>{Call("glGetError")});
}

// A name decides which entry a new attribute replaces, while removal goes by the object itself.
// The assertion recorder collects failed assertions as text, so the refused call at the end can be
// checked.
TEST(VertexBundle, GenericAttributesByNameAndByIdentity) {
    AssertRecorder rec(0);
    RecordingGroup fake;
    Arrays a;
    wvk::ref<wvk::VertexBundle> bundle = new wvk::VertexBundle;
    // These two share name and data and differ only as objects, which is what tells replacing by
    // name from removing by identity.
    wvk::ref<FloatAttribute> first = new FloatAttribute("a_weight", a.weights.p());
    wvk::ref<FloatAttribute> second = new FloatAttribute("a_weight", a.weights.p());
    wvk::ref<FloatAttribute> other = new FloatAttribute("a_other", new wvk::Array<float>(std::vector<float>{4.0f}));
    bundle->setGenericAttribute(first.p());
    bundle->setGenericAttribute(other.p());
    bundle->createUploadBufferObjectsGPU(fake.context.p());
    fake.calls();

    // Same name: the entry is replaced and its buffer dropped, so the next upload makes it again.
    bundle->setGenericAttribute(second.p());
    // The replacement takes over index 0 instead of being appended, so the order of the attributes
    // is kept.
    ASSERT_EQ(bundle->genericAttributeCount(), 2u);
    EXPECT_EQ(bundle->genericAttribute(0), second.p());
    EXPECT_EQ(bundle->genericAttribute(1), other.p());
    bundle->createUploadBufferObjectsGPU(fake.context.p());
    const std::vector<std::string> again = fake.calls();
    // Exactly one transfer: the new attribute needs a buffer, while a_other keeps the one from the
    // first upload.
    EXPECT_EQ(std::count_if(again.begin(), again.end(),
                            [](const std::string& call) { return call.compare(0, 12, "glBufferData") == 0; }),
              1);
    // Setting an attribute that is already in the bundle adds no second entry.
    bundle->setGenericAttribute(second.p());
    EXPECT_EQ(bundle->genericAttributeCount(), 2u);

    bundle->removeGenericAttribute(first.p()); // not in the bundle any more
    EXPECT_EQ(bundle->genericAttributeCount(), 2u);
    bundle->removeGenericAttribute(second.p());
    ASSERT_EQ(bundle->genericAttributeCount(), 1u);
    EXPECT_EQ(bundle->genericAttribute(0), other.p());
    // After the removal the entries move up, and an index past the end gives nullptr.
    EXPECT_EQ(bundle->genericAttribute(1), nullptr);
    bundle->removeGenericAttribute(other.p());
    EXPECT_EQ(bundle->genericAttributeCount(), 0u);

    // A null attribute is refused: the failed assertion is reported with the text
    // "vertexAttribute" and the bundle stays as it was.
    bundle->setGenericAttribute(nullptr);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"vertexAttribute"});
    EXPECT_EQ(bundle->genericAttributeCount(), 0u);
    // The attributes that left the bundle gave up their buffers, which are deleted while the
    // context still exists.
    fake.group->resourceManager()->deleteOrphanedOpenGLResources(fake.context.p());
}

// The original has its buffers uploaded before the copy is made, so a copy that took them over
// would show buffer names other than 0.
TEST(VertexBundle, ShallowCopySharesArraysAndAttributesButNoBuffers) {
    RecordingGroup fake;
    Arrays a;
    wvk::ref<wvk::VertexBundle> bundle = new wvk::VertexBundle;
    a.fill(bundle.p());
    wvk::ref<FloatAttribute> weight = new FloatAttribute("a_weight", a.weights.p());
    bundle->setGenericAttribute(weight.p());
    bundle->createUploadBufferObjectsGPU(fake.context.p());
    fake.calls();

    // The checks below compare addresses: the copy refers to the very same arrays and attribute,
    // not to equal ones.
    wvk::ref<wvk::VertexBundle> copy = bundle->shallowCopy();
    EXPECT_EQ(copy->vertexCount(), 3u);
    EXPECT_EQ(copy->vertexArray(), a.vertices.p());
    EXPECT_EQ(copy->normalArray(), a.normals.p());
    EXPECT_EQ(copy->textureCoordArray(), a.texCoords.p());
    EXPECT_EQ(copy->colorArray(), a.colors.p());
    ASSERT_EQ(copy->genericAttributeCount(), 1u);
    EXPECT_EQ(copy->genericAttribute(0), weight.p());

    wvk::VertexBundleUsage usage;
    // The conventional arrays are enough to see which buffers get bound, so a program without an
    // OpenGL object will do; the generic attribute is skipped with it.
    wvk::ref<wvk::ShaderProgram> none = new wvk::ShaderProgram("none");
    copy->useBundle(fake.context.p(), &usage, none.p());
    for (const std::string& call : fake.calls()) {
        if (call.compare(0, 12, "glBindBuffer") == 0) {
            EXPECT_EQ(call, Call("glBindBuffer", ARRAY_BUFFER, 0u));
        }
    }

    // Only the arrays are shared, not the bundle's references to them: dropping one in the copy
    // leaves the original complete.
    copy->setVertexArray(nullptr);
    EXPECT_EQ(bundle->vertexArray(), a.vertices.p());
    EXPECT_EQ(bundle->vertexCount(), 3u);
    // The release has to come first, since buffers the bundle still holds are not orphaned and
    // would survive the next call.
    bundle->releaseBufferObjectsGPU();
    fake.group->resourceManager()->deleteOrphanedOpenGLResources(fake.context.p());
}

// The fixed-function path names its arrays by client state instead of by location and takes no
// program.
TEST(VertexBundle, FixedFunctionClientArraysAndTheirFinish) {
    RecordingGroup fake;
    // Without this the group offers no fixed-function table, and the bundle only reports an
    // assertion.
    fake.gl->hasFixedFunction = true;
    wvk::OpenGLContext* ctx = fake.context.p();
    Arrays a;
    wvk::ref<wvk::VertexBundle> bundle = new wvk::VertexBundle;
    a.fill(bundle.p());
    bundle->setGenericAttribute(new FloatAttribute("a_weight", a.weights.p())); // not used on this path
    // Only the normals go up: each array picks its own source.
    wvk::ref<wvk::BufferObjectManaged> normals =
        fake.group->resourceManager()->getOrCreateManagedBufferObject(ctx, ARRAY_BUFFER, 36, a.normals->ptr());
    // The manager already holds a buffer for the normals' data, with name 1, and the bundle takes
    // that one. The other three arrays get new buffers, 2 for the vertices, 3 for the texture
    // coordinates and 4 for the colours, as the binds below show.
    bundle->createUploadBufferObjectsGPU(ctx);
    fake.calls();

    wvk::VertexBundleUsage usage;
    bundle->useBundleFixedFunction(ctx, &usage);
    EXPECT_TRUE(usage.isFixedFunction());
    // The fixed-function pointer calls have no normalised argument, and the normal pointer has no
    // component count because normals always have three. Nothing is recorded for a_weight.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                Call("glBindBuffer", ARRAY_BUFFER, 2u),
                                Call("glVertexPointer", 3, FLOAT, 0, nullptr),
                                Call("glEnableClientState", VERTEX_ARRAY),
                                Call("glBindBuffer", ARRAY_BUFFER, 1u),
                                Call("glNormalPointer", FLOAT, 0, nullptr),
                                Call("glEnableClientState", NORMAL_ARRAY),
                                Call("glBindBuffer", ARRAY_BUFFER, 3u),
                                Call("glTexCoordPointer", 2, FLOAT, 0, nullptr),
                                Call("glEnableClientState", TEXTURE_COORD_ARRAY),
                                Call("glBindBuffer", ARRAY_BUFFER, 4u),
                                Call("glColorPointer", 3, UNSIGNED_BYTE, 0, nullptr),
                                Call("glEnableClientState", COLOR_ARRAY),
                                Call("glGetError"),
                            }));
    // The finish call is the same as on the shader path; the usage record tells it to disable
    // client states instead of attribute locations.
    bundle->finishUseBundle(ctx, &usage);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                Call("glDisableClientState", VERTEX_ARRAY),
                                Call("glDisableClientState", NORMAL_ARRAY),
                                Call("glDisableClientState", TEXTURE_COORD_ARRAY),
                                Call("glDisableClientState", COLOR_ARRAY),
                            }));

    bundle->releaseBufferObjectsGPU();
    bundle->setNormalArray(nullptr);
    bundle->setTextureCoordArray(nullptr);
    // With the buffers released and two arrays taken out, the remaining two must come from client
    // memory, each after a bind of buffer 0.
    bundle->useBundleFixedFunction(ctx, &usage);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                Call("glVertexPointer", 3, FLOAT, 0, ptr(a.vertices->ptr())),
                                Call("glEnableClientState", VERTEX_ARRAY),
                                Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                Call("glColorPointer", 3, UNSIGNED_BYTE, 0, ptr(a.colors->ptr())),
                                Call("glEnableClientState", COLOR_ARRAY),
                                Call("glGetError"),
                            }));
    // This local reference also counts as an owner, so it has to go before the normals' buffer can
    // be deleted as an orphan.
    normals = nullptr;
    fake.group->resourceManager()->deleteOrphanedOpenGLResources(ctx);
}

TEST(VertexBundle, MissingFixedFunctionTableIsReportedAndNothingCalled) {
    AssertRecorder rec(0);
    RecordingGroup fake;
    Arrays a;
    wvk::ref<wvk::VertexBundle> bundle = new wvk::VertexBundle;
    a.fill(bundle.p());
    wvk::VertexBundleUsage usage;
    // The group has no fixed-function table by default. Use and finish together give a single
    // report, so a finish after a refused use adds neither an assertion nor a call.
    bundle->useBundleFixedFunction(fake.context.p(), &usage);
    bundle->finishUseBundle(fake.context.p(), &usage);
    EXPECT_EQ(rec.take(), std::vector<std::string>{"glff"});
    EXPECT_TRUE(fake.calls().empty());
}

// Calls the attributes directly, without a bundle: no bind or enable is recorded, only the pointer
// call each strategy chooses.
TEST(VertexBundle, AttributeStrategies) {
    LogCapture log("qen.wvk.OpenGL", 1);
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::ref<wvk::Array<int>> ints = new wvk::Array<int>(std::vector<int>{1, 2});
    wvk::ref<IntAttribute> integer = new IntAttribute("a_id", ints.p());
    EXPECT_STREQ(integer->name(), "a_id");
    EXPECT_EQ(integer->numComponents(), 1u);
    EXPECT_EQ(integer->componentType(), wvk::VertexAttribute::INT);
    // Two ints of 4 bytes each.
    EXPECT_EQ(integer->byteCount(), 8u);
    EXPECT_EQ(integer->dataPointer(), ints->ptr());

    // The recording table reports desktop 3.3.
    integer->setupFromClientMemory(ctx, 4);
    // After the context come location, stride and offset: 4, 12 and 16 return in the second
    // expected call, with the offset cast to a pointer. The client memory variant has no stride
    // argument and passes 0, meaning tightly packed.
    integer->setupFromBufferObject(ctx, 4, 12, 16);
    wvk::ref<FloatAttribute> plain = new FloatAttribute("a_f", new wvk::Array<float>(std::vector<float>{1.0f}));
    plain->setupFromBufferObject(ctx, 7, 4, 8);
    wvk::ref<wvk::Vec2fVertexAttribute> norm =
        new wvk::Vec2fVertexAttribute("a_n", new wvk::Array<wvk::Vec2f>(std::vector<wvk::Vec2f>(1)));
    // Vec2fVertexAttribute normalises while FloatAttribute does not, which is why the last two
    // expected calls differ in YES and NO.
    norm->setupFromBufferObject(ctx, 9, 8, 24);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                Call("glVertexAttribIPointer", 4u, 1, INT, 0, ptr(ints->ptr())),
                                Call("glVertexAttribIPointer", 4u, 1, INT, 12, reinterpret_cast<const void*>(16)),
                                Call("glVertexAttribPointer", 7u, 1, FLOAT, NO, 4, reinterpret_cast<const void*>(8)),
                                Call("glVertexAttribPointer", 9u, 2, FLOAT, YES, 8, reinterpret_cast<const void*>(24)),
                            }));
    EXPECT_TRUE(log.lines().empty());

    // Below desktop 3.0, and on OpenGL ES, integer attributes are refused.
    wvk::OpenGLCapabilities old;
    old.configureOpenGLSupport(2, 1, true);
    wvk::OpenGLCapabilities es;
    es.configureOpenGLESSupport(3, 2);
    // The ES version is 3.2, above the desktop limit of 3.0, so a check of the version number
    // alone would let it pass.
    for (const wvk::OpenGLCapabilities& caps : {old, es}) {
        fake.group->forceCapabilities(caps);
        integer->setupFromClientMemory(ctx, 4);
        integer->setupFromBufferObject(ctx, 4, 0, 0);
        EXPECT_TRUE(fake.calls().empty());
    }
    // Two sets of capabilities with two setup calls each give four warnings.
    EXPECT_EQ(log.lines(), std::vector<std::string>(4, "1:qen.wvk.OpenGL:glVertexAttribIPointer not supported"));
}

// The attribute has a location, so the lookup succeeds and only the missing integer support can
// keep it from being enabled.
TEST(VertexBundle, RefusedIntegerAttributeIsNeitherEnabledNorRecorded) {
    LogCapture log("qen.wvk.OpenGL", 1);
    ProgramOnScript s;
    wvk::OpenGLContext* ctx = s.fake.context.p();
    s.fake.gl->attributeLocations["a_id"] = 4;
    wvk::OpenGLCapabilities old;
    old.configureOpenGLSupport(2, 1, false);
    s.fake.group->forceCapabilities(old);
    wvk::ref<wvk::VertexBundle> bundle = new wvk::VertexBundle;
    bundle->setGenericAttribute(new IntAttribute("a_id", new wvk::Array<int>(std::vector<int>{1})));

    // A location enabled without its pointer would be read from wherever it pointed before.
    wvk::VertexBundleUsage usage;
    bundle->useBundle(ctx, &usage, s.program.p());
    // The bind comes before the strategy refuses, so it still shows up. Neither a pointer call nor
    // an enable follows it.
    EXPECT_EQ(s.fake.calls(), (std::vector<std::string>{Call("glGetAttribLocation", s.program->programOglId(), "a_id"),
                                                        Call("glBindBuffer", ARRAY_BUFFER, 0u), Call("glGetError")}));
    EXPECT_EQ(usage.enabledVertexAttributeCount(), 0u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"1:qen.wvk.OpenGL:glVertexAttribIPointer not supported"});
    // Location 4 was not recorded, so there is nothing to disable.
    bundle->finishUseBundle(ctx, &usage);
    EXPECT_TRUE(s.fake.calls().empty());
}

} // namespace
} // namespace vertex_bundle_test
