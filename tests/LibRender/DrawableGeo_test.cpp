/*
 * Checks how DrawableGeo counts and looks up faces, and which OpenGL calls its drawing paths make.
 * Where calls are compared, a RecordingGroup turns them into text; fake.calls() hands over the
 * list and empties it, so a check covers just what ran since the one before. rec.take() does the
 * same for failed assertions. Forced capabilities choose between the paths without shaders, and
 * buffers given up by a geometry wait in the resource manager until it is asked to delete them
 * with a context.
 */
#include "AssertRecorder.h"
#include "RenderTestSupport.h"

#include "wvk/DrawableGeo.h"
#include "wvk/HitDetail.h"
#include "wvk/MatrixState.h"
#include "wvk/OpenGLContextGroup.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/PrimitiveSetIndexedUInt.h"
#include "wvk/PrimitiveSetIndexedUShort.h"
#include "wvk/ShaderProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace drawable_geo_test {
namespace {

const GLenum ARRAY_BUFFER = 0x8892;
const GLenum ELEMENT_ARRAY = 0x8893;
const GLenum UNSIGNED_BYTE = 0x1401;
const GLenum UNSIGNED_SHORT = 0x1403;
const GLenum UNSIGNED_INT = 0x1405;
const GLenum FLOAT = 0x1406;
// The normalized flag of glVertexAttribPointer: NO takes positions as they are, YES maps colour
// bytes 0 to 255 onto 0 to 1.
const GLboolean NO = 0;
const GLboolean YES = 1;

const void* ptr(const void* p) {
    return p;
}

// Vertex i is (i, 2i, -i), so the box is known in advance: n = 6 spans (0, 0, -5) to (5, 10, 0).
wvk::ref<wvk::Array<wvk::Vec3f>> positions(size_t n) {
    std::vector<wvk::Vec3f> v;
    for (size_t i = 0; i < n; ++i) v.push_back(wvk::Vec3f(float(i), float(2 * i), -float(i)));
    return wvk::ref<wvk::Array<wvk::Vec3f>>(new wvk::Array<wvk::Vec3f>(v));
}

wvk::ref<wvk::Array<uint32_t>> uints(const std::vector<uint32_t>& v) {
    return wvk::ref<wvk::Array<uint32_t>>(new wvk::Array<uint32_t>(v));
}

// The three zeros put in beforehand must be gone afterwards: getFaceIndices sets the array to the
// size of the face, two for a segment, three for a triangle and none for a face that does not
// exist.
std::vector<uint32_t> faceOf(const wvk::DrawableGeo& geo, size_t face) {
    wvk::Array<uint32_t> indices(std::vector<uint32_t>{0, 0, 0});
    geo.getFaceIndices(face, &indices);
    return std::vector<uint32_t>(indices.ptr(), indices.ptr() + indices.size());
}

bool starts(const std::string& call, const char* prefix) {
    return call.compare(0, std::strlen(prefix), prefix) == 0;
}

TEST(DrawableGeo, CountsAndFacesOverItsPrimitiveSets) {
    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    EXPECT_EQ(geo->renderMode(), wvk::DrawableGeo::VERTEX_ARRAY);
    EXPECT_FALSE(geo->boundingBox().isValid());
    geo->setVertexArray(positions(6).p());
    EXPECT_EQ(geo->vertexCount(), 6u);
    EXPECT_EQ(geo->boundingBox().minimum(), wvk::Vec3d(0, 0, -5));
    EXPECT_EQ(geo->boundingBox().maximum(), wvk::Vec3d(5, 10, 0));

    // A strip of 5 counts no triangle but 3 faces.
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLE_STRIP, uints({0, 1, 2, 3, 4}).p()));
    EXPECT_EQ(geo->triangleCount(), 0u);
    EXPECT_EQ(geo->faceCount(), 3u);
    geo->removeAllPrimitiveSets();

    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::LINES, uints({0, 1, 1, 2}).p()));
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLE_STRIP, uints({5, 4, 3, 2}).p()));
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLE_FAN, uints({3}).p())); // no face
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, uints({0, 2, 4}).p()));
    EXPECT_EQ(geo->primitiveSetCount(), 4u);
    EXPECT_EQ(geo->faceCount(), 5u);
    EXPECT_EQ(geo->triangleCount(), 1u);
    // Faces run on across the sets: the segments are 0 and 1, the strip 2 and 3, the one-index fan
    // adds none, and the triangle is 4. The strip's second face reads 3, 4, 2 instead of 4, 3, 2,
    // because every other strip triangle swaps two corners to keep the winding.
    const std::vector<std::vector<uint32_t>> faces = {{0, 1}, {1, 2}, {5, 4, 3}, {3, 4, 2}, {0, 2, 4}};
    for (size_t f = 0; f < faces.size(); ++f) EXPECT_EQ(faceOf(*geo, f), faces[f]) << f;
    // Five is the first face past the end; SIZE_MAX would show arithmetic that wraps round to a
    // real face.
    EXPECT_TRUE(faceOf(*geo, 5).empty());
    EXPECT_TRUE(faceOf(*geo, SIZE_MAX).empty());

    geo->setVertexArray(nullptr);
    EXPECT_EQ(geo->vertexCount(), 0u);
    EXPECT_FALSE(geo->boundingBox().isValid());
    wvk::BoundingBox given;
    // The box lies away from both vertices, so a recomputation inside setVertexArray would be
    // noticed. recomputeBoundingBox then replaces it with the true one, (0, 0, -1) to (1, 2, 0).
    given.add(wvk::Vec3d(7, 7, 7));
    geo->setVertexArray(positions(2).p(), given);
    EXPECT_EQ(geo->boundingBox().minimum(), wvk::Vec3d(7, 7, 7)) << "a given box is not recomputed";
    geo->recomputeBoundingBox();
    EXPECT_EQ(geo->boundingBox().maximum(), wvk::Vec3d(1, 2, 0));

    wvk::ref<wvk::HitDetailDrawableGeo> hit = new wvk::HitDetailDrawableGeo(0);
    EXPECT_EQ(hit->faceIndex(), 0u);
    wvk::ref<wvk::HitDetail> base = hit.p();
    EXPECT_NE(dynamic_cast<wvk::HitDetailDrawableGeo*>(base.p()), nullptr);
    EXPECT_EQ(dynamic_cast<wvk::HitDetailDrawableVectors*>(base.p()), nullptr);
    EXPECT_EQ(wvk::HitDetailDrawableVectors(12).vectorIndex(), 12u);
}

TEST(DrawableGeo, ReportsMisuseWithoutGoingOn) {
    // Keeps the text of failed assertions and lets the code run on after them, so that the results
    // of misuse can be checked too.
    AssertRecorder rec(0);
    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    geo->addPrimitiveSet(nullptr);
    EXPECT_EQ(geo->primitiveSetCount(), 0u);
    EXPECT_EQ(geo->primitiveSet(0), nullptr);
    const wvk::DrawableGeo& constGeo = *geo;
    EXPECT_EQ(constGeo.primitiveSet(3), nullptr);
    geo->getFaceIndices(0, nullptr);
    // One text for each bad call, in call order; the text is the condition that failed. The const
    // and non-const primitiveSet make the same check.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"primitiveSet", "index < primitiveSetCount()",
                                                    "index < primitiveSetCount()", "indices"}));
    // An empty geometry is a normal state: zero faces and no report.
    EXPECT_EQ(geo->faceCount(), 0u);
    EXPECT_TRUE(rec.take().empty());
}

TEST(DrawableGeo, ShaderPathDrawsEverySetBetweenUseAndFinish) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::ref<wvk::Array<wvk::Vec3f>> vertices = positions(4);
    wvk::ref<wvk::Array<wvk::Color3ub>> colors =
        new wvk::Array<wvk::Color3ub>(std::vector<wvk::Color3ub>(4, wvk::Color3ub(1, 2, 3)));
    wvk::ref<wvk::Array<uint32_t>> triangles = uints({0, 1, 2});
    wvk::ref<wvk::Array<uint16_t>> lines = new wvk::Array<uint16_t>(std::vector<uint16_t>{1, 3});
    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    wvk::ref<wvk::ShaderProgram> program = new wvk::ShaderProgram("p");
    const wvk::MatrixState matrices(wvk::Vec2i(0, 0), wvk::Vec2ui(1, 1), wvk::Mat4d(), wvk::Mat4d());

    // Nothing without sets, nothing without vertices.
    geo->setVertexArray(vertices.p());
    // Sets are missing in this call and vertices in the next; either alone stops the drawing
    // before its first OpenGL call.
    geo->render(ctx, program.p(), matrices, nullptr);
    geo->setVertexArray(nullptr);
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, triangles.p()));
    geo->render(ctx, program.p(), matrices, nullptr);
    EXPECT_TRUE(fake.calls().empty());

    geo->setVertexArray(vertices.p());
    geo->setColorArray(colors.p());
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUShort(wvk::LINES, lines.p()));
    geo->render(ctx, program.p(), matrices, nullptr);
    // Buffer 0 is bound before each pointer is given, because with a buffer bound OpenGL would
    // read the address as an offset into it. Positions go to attribute 0 and colours to 3, set up
    // once for both sets. The range of each draw is the lowest and highest index of its set: {1,
    // 3} gives 1 to 3 with a count of 2. Disabling the attributes at the end keeps them out of
    // later draws.
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                Call("glVertexAttribPointer", 0u, 3, FLOAT, NO, 0, ptr(vertices->ptr())),
                                Call("glEnableVertexAttribArray", 0u),
                                Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                Call("glVertexAttribPointer", 3u, 3, UNSIGNED_BYTE, YES, 0, ptr(colors->ptr())),
                                Call("glEnableVertexAttribArray", 3u),
                                Call("glGetError"),
                                Call("glBindBuffer", ELEMENT_ARRAY, 0u),
                                Call("glDrawRangeElements", 4u, 0u, 2u, 3, UNSIGNED_INT, ptr(triangles->ptr())),
                                Call("glGetError"),
                                Call("glBindBuffer", ELEMENT_ARRAY, 0u),
                                Call("glDrawRangeElements", 1u, 1u, 3u, 2, UNSIGNED_SHORT, ptr(lines->ptr())),
                                Call("glGetError"),
                                Call("glDisableVertexAttribArray", 0u),
                                Call("glDisableVertexAttribArray", 3u),
                            }));
}

TEST(DrawableGeo, BufferObjectsFollowTheRenderMode) {
    RecordingGroup fake;
    wvk::OpenGLContext* ctx = fake.context.p();
    wvk::OpenGLResourceManager* manager = fake.group->resourceManager();
    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    geo->setVertexArray(positions(3).p());
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, uints({0, 1, 2}).p()));

    geo->createUploadBufferObjectsGPU(ctx);
    EXPECT_TRUE(fake.calls().empty()) << "no buffers in VERTEX_ARRAY mode";

    geo->setRenderMode(wvk::DrawableGeo::BUFFER_OBJECT);
    geo->createUploadBufferObjectsGPU(ctx);
    std::vector<std::string> calls = fake.calls();
    // One upload is for the vertices and one for the indices. The mode has to be set first, since
    // the same call did nothing above.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return starts(c, "glBufferData"); }),
              2);
    EXPECT_EQ(manager->bufferObjectCount(), 2u);

    // The same mode keeps the buffers: drawing binds them.
    geo->setRenderMode(wvk::DrawableGeo::BUFFER_OBJECT);
    wvk::ref<wvk::ShaderProgram> program = new wvk::ShaderProgram("p");
    const wvk::MatrixState matrices(wvk::Vec2i(0, 0), wvk::Vec2ui(1, 1), wvk::Mat4d(), wvk::Mat4d());
    geo->render(ctx, program.p(), matrices, nullptr);
    calls = fake.calls();
    // The vertices got buffer name 1 and the indices name 2. The list was emptied above, so
    // calls[0] is the first call of this render.
    EXPECT_EQ(calls[0], Call("glBindBuffer", ARRAY_BUFFER, 1u));
    EXPECT_NE(std::find(calls.begin(), calls.end(), Call("glBindBuffer", ELEMENT_ARRAY, 2u)), calls.end());

    // Another mode releases them (no OpenGL call); the manager deletes the orphans.
    geo->setRenderMode(wvk::DrawableGeo::VERTEX_ARRAY);
    // setRenderMode is given no context to call OpenGL with, so deleting waits for
    // deleteOrphanedOpenGLResources.
    EXPECT_TRUE(fake.calls().empty());
    geo->render(ctx, program.p(), matrices, nullptr);
    for (const std::string& c : fake.calls()) {
        if (starts(c, "glBindBuffer")) {
            EXPECT_NE(c.find(", 0)"), std::string::npos) << c;
        }
    }
    manager->deleteOrphanedOpenGLResources(ctx);
    EXPECT_EQ(manager->bufferObjectCount(), 0u);

    // The release also comes with destruction.
    geo->setRenderMode(wvk::DrawableGeo::BUFFER_OBJECT);
    geo->createUploadBufferObjectsGPU(ctx);
    // Dropping the last reference destroys the geometry with no context at hand; the manager still
    // knows its buffers and can delete them afterwards.
    geo = nullptr;
    manager->deleteOrphanedOpenGLResources(ctx);
    EXPECT_EQ(manager->bufferObjectCount(), 0u);
}

TEST(DrawableGeo, FixedFunctionAndImmediateModePaths) {
    RecordingGroup fake;
    // The fake has to offer the fixed-function entry points and the capabilities have to allow
    // them; WithoutFixedFunctionItReportsAndDrawsNothing shows what is reported otherwise.
    fake.gl->hasFixedFunction = true;
    wvk::OpenGLCapabilities compat;
    compat.configureOpenGLSupport(2, 1, true);
    fake.group->forceCapabilities(compat);
    wvk::OpenGLContext* ctx = fake.context.p();
    const wvk::MatrixState matrices(wvk::Vec2i(0, 0), wvk::Vec2ui(1, 1), wvk::Mat4d(), wvk::Mat4d());

    wvk::ref<wvk::Array<wvk::Vec3f>> vertices = positions(3);
    wvk::ref<wvk::Array<wvk::Vec3f>> normals =
        new wvk::Array<wvk::Vec3f>(std::vector<wvk::Vec3f>(3, wvk::Vec3f(0, 0, 1)));
    wvk::ref<wvk::Array<wvk::Vec2f>> texCoords =
        new wvk::Array<wvk::Vec2f>(std::vector<wvk::Vec2f>(3, wvk::Vec2f(0, 1)));
    wvk::ref<wvk::Array<wvk::Color3ub>> colors =
        new wvk::Array<wvk::Color3ub>(std::vector<wvk::Color3ub>(3, wvk::Color3ub(9, 8, 7)));
    // Highest index first: the range passed to the draw call must be the sorted bounds, 0 to 2,
    // and not the first and last index.
    wvk::ref<wvk::Array<uint32_t>> lineIndices = uints({2, 0});
    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    geo->setVertexArray(vertices.p());
    geo->setColorArray(colors.p());
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::LINES, lineIndices.p()));

    // 2.1 with fixed function: client arrays, one error check for all sets.
    geo->renderNonShader(ctx, matrices, nullptr);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{
                                Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                Call("glVertexPointer", 3, FLOAT, 0, ptr(vertices->ptr())),
                                Call("glEnableClientState", 0x8074u),
                                Call("glBindBuffer", ARRAY_BUFFER, 0u),
                                Call("glColorPointer", 3, UNSIGNED_BYTE, 0, ptr(colors->ptr())),
                                Call("glEnableClientState", 0x8076u),
                                Call("glGetError"),
                                Call("glBindBuffer", ELEMENT_ARRAY, 0u),
                                Call("glDrawRangeElements", 1u, 0u, 2u, 2, UNSIGNED_INT, ptr(lineIndices->ptr())),
                                Call("glGetError"),
                                Call("glGetError"),
                                Call("glDisableClientState", 0x8074u),
                                Call("glDisableClientState", 0x8076u),
                            }));

    // Below 2.0: vertex by vertex, normal, colour and texture coordinate before each vertex.
    geo->setNormalArray(normals.p());
    geo->setTextureCoordArray(texCoords.p());
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::POINTS, uints({1}).p()));
    wvk::OpenGLCapabilities old;
    // Version 1.5 makes renderNonShader go vertex by vertex, although fixed function is still
    // supported.
    old.configureOpenGLSupport(1, 5, true);
    fake.group->forceCapabilities(old);
    geo->renderNonShader(ctx, matrices, nullptr);
    // glVertex3fv comes last because it sends the vertex off with the normal, colour and texture
    // coordinate current at that moment; called earlier, it would use those of the vertex before.
    // The addresses point into the arrays, so the lookup by k is checked as well.
    auto vertex = [&](uint32_t k) {
        return std::vector<std::string>{
            Call("glNormal3fv", ptr((*normals)[k].ptr())), Call("glColor3ubv", ptr((*colors)[k].ptr())),
            Call("glTexCoord2fv", ptr((*texCoords)[k].ptr())), Call("glVertex3fv", ptr((*vertices)[k].ptr()))};
    };
    // Each set gets its own glBegin and glEnd: first the line from vertex 2 to vertex 0, in index
    // order, then the point at vertex 1.
    std::vector<std::string> expected = {Call("glBegin", 1u)};
    for (uint32_t k : {2u, 0u}) {
        const std::vector<std::string> v = vertex(k);
        expected.insert(expected.end(), v.begin(), v.end());
    }
    expected.push_back(Call("glEnd"));
    expected.push_back(Call("glBegin", 0u));
    const std::vector<std::string> v = vertex(1);
    expected.insert(expected.end(), v.begin(), v.end());
    expected.push_back(Call("glEnd"));
    EXPECT_EQ(fake.calls(), expected);

    // An index beyond the vertices is skipped, not read.
    geo->removeAllPrimitiveSets();
    // The geometry has three vertices, so 7 is out of range and leaves an empty glBegin and glEnd
    // pair.
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::POINTS, uints({7}).p()));
    geo->renderImmediateMode(ctx);
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{Call("glBegin", 0u), Call("glEnd")}));

    // Without vertices or sets the client-array path calls nothing.
    geo->setVertexArray(nullptr);
    fake.group->forceCapabilities(compat);
    geo->renderFixedFunction(ctx);
    EXPECT_TRUE(fake.calls().empty());
}

TEST(DrawableGeo, WithoutFixedFunctionItReportsAndDrawsNothing) {
    AssertRecorder rec(0);
    RecordingGroup fake; // 3.3 core: no fixed-function table
    const wvk::MatrixState matrices(wvk::Vec2i(0, 0), wvk::Vec2ui(1, 1), wvk::Mat4d(), wvk::Mat4d());
    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    geo->setVertexArray(positions(3).p());
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, uints({0, 1, 2}).p()));

    geo->renderNonShader(fake.context.p(), matrices, nullptr);
    // One call gives three reports, so execution goes on after a failed assertion: the capability
    // check fails twice, then the missing function table glff is reported, and nothing is drawn.
    EXPECT_EQ(rec.take(), (std::vector<std::string>{"oglContext->capabilities()->supportsFixedFunction()",
                                                    "oglContext->capabilities()->supportsFixedFunction()", "glff"}));
    EXPECT_TRUE(fake.calls().empty());

    wvk::OpenGLCapabilities old;
    old.configureOpenGLSupport(1, 1, false);
    fake.group->forceCapabilities(old);
    geo->renderImmediateMode(fake.context.p());
    EXPECT_EQ(rec.take(), std::vector<std::string>{"glff"});
    EXPECT_TRUE(fake.calls().empty());
}

TEST(DrawableGeo, TheNullTableDrawsNothingAndCrashesNothing) {
    AssertRecorder rec(0);
    // A plain group without a recorder, so the test can look only at the buffer count and at
    // getting through. The group is initialized with the context before the geometry uses it, and
    // told of the shutdown last.
    wvk::ref<wvk::OpenGLContextGroup> group = new wvk::OpenGLContextGroup;
    wvk::ref<TestContext> context = new TestContext(group.p());
    ASSERT_TRUE(group->initializeContextGroup(context.p()));
    const wvk::MatrixState matrices(wvk::Vec2i(0, 0), wvk::Vec2ui(1, 1), wvk::Mat4d(), wvk::Mat4d());

    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    geo->setVertexArray(positions(3).p());
    geo->setColorArray(new wvk::Array<wvk::Color3ub>(std::vector<wvk::Color3ub>(3)));
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, uints({0, 1, 2}).p()));
    geo->setRenderMode(wvk::DrawableGeo::BUFFER_OBJECT);
    geo->createUploadBufferObjectsGPU(context.p());
    EXPECT_EQ(group->resourceManager()->bufferObjectCount(), 0u) << "no buffer name: nothing is kept";
    wvk::ref<wvk::ShaderProgram> program = new wvk::ShaderProgram("p");
    geo->render(context.p(), program.p(), matrices, nullptr);
    geo->renderNonShader(context.p(), matrices, nullptr); // reports: no fixed function
    // Empties the recorder; which reports come without fixed function is checked in the test
    // above.
    rec.take();
    geo->releaseBufferObjectsGPU();
    group->contextAboutToBeShutdown(context.p());
}

TEST(DrawableGeo, ShallowCopySharesSetsButNotTheVertexArraySetting) {
    wvk::ref<wvk::Array<wvk::Vec3f>> vertices = positions(4);
    wvk::ref<wvk::PrimitiveSetIndexedUInt> set = new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, uints({0, 1, 2}).p());
    wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
    geo->setVertexArray(vertices.p());
    geo->addPrimitiveSet(set.p());
    geo->setRenderMode(wvk::DrawableGeo::BUFFER_OBJECT);

    // Copies the settings and the pointers, not the data: both geometries refer to the same vertex
    // array and the same set object, but each has its own list of sets.
    wvk::ref<wvk::DrawableGeo> copy = geo->shallowCopy();
    EXPECT_EQ(copy->vertexArray(), vertices.p());
    EXPECT_EQ(copy->renderMode(), wvk::DrawableGeo::BUFFER_OBJECT);
    EXPECT_EQ(copy->boundingBox().maximum(), geo->boundingBox().maximum());
    ASSERT_EQ(copy->primitiveSetCount(), 1u);
    EXPECT_EQ(copy->primitiveSet(0), set.p());

    // New indices through the copy change what the source draws; a new vertex array does not.
    static_cast<wvk::PrimitiveSetIndexedUInt*>(copy->primitiveSet(0))->setIndices(uints({3, 2, 1}).p());
    EXPECT_EQ(faceOf(*geo, 0), (std::vector<uint32_t>{3, 2, 1}));
    // This swaps the copy's pointer and leaves the shared array alone, so the source keeps its
    // four vertices.
    copy->setVertexArray(positions(1).p());
    EXPECT_EQ(geo->vertexArray(), vertices.p());
    EXPECT_EQ(geo->vertexCount(), 4u);
    copy->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::POINTS, uints({0}).p()));
    EXPECT_EQ(geo->primitiveSetCount(), 1u);
}

} // namespace
} // namespace drawable_geo_test
