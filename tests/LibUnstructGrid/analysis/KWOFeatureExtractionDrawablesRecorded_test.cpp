// The drawables of a cut on the recording OpenGL table: the exact calls that
// upload them into buffer objects and draw them, or draw them from client
// memory.

#include "KWOFeatureExtractionResult.h"

#include "KWDataPartResults.h"
#include "KWRealArray.h"

#include "ClipSpaceCut.h"
#include "LinearValueMapper.h"
#include "RenderTestSupport.h"

#include "wvk/DrawableGeo.h"
#include "wvk/MatrixState.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/PrimitiveSetIndexedUShort.h"
#include "wvk/ShaderProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kwo_feature_extraction_drawables_recorded_test {
namespace {

// Compares, as text, the OpenGL calls that drawables of a cut make with a list built by hand. The
// test cuts a model once, makes triangles, lines and element faces in both render modes, and runs
// each drawable through upload, draw and release on a recording context of its own. The expected
// list is started over between upload and draw, so the comparisons rely on fake.calls() handing
// out just what was recorded since it was last read. Order matters throughout, since whole lists
// are compared.
const GLenum ARRAY_BUFFER = 0x8892;
const GLenum ELEMENT_ARRAY_BUFFER = 0x8893;
const GLenum STATIC_DRAW = 0x88E4;
const GLenum FLOAT = 0x1406;
const GLenum UNSIGNED_SHORT = 0x1403;
const GLenum LINES = 0x0001;
const GLenum TRIANGLES = 0x0004;
const GLboolean NO = 0;
const GLboolean YES = 1;

// Gives array addresses the type const void*, so that Call formats one pointer type whatever the
// array holds.
const void* Ptr(const void* p)
{
    return p;
}

// One buffer made, filled and unbound, as the resource manager does it.
void AddUpload(std::vector<std::string>* calls, GLenum target, GLuint name, size_t bytes, const void* data)
{
    // The out pointer of glGenBuffers is expected as null, so the generated name first shows in
    // glBindBuffer. The error state is read once before the binding and once after the buffer is
    // unbound again.
    const std::vector<std::string> upload = {
        Call("glGenBuffers", 1, static_cast<GLuint*>(nullptr)),
        Call("glGetError"),
        Call("glBindBuffer", target, name),
        Call("glBufferData", target, static_cast<GLsizeiptr>(bytes), data, STATIC_DRAW),
        Call("glBindBuffer", target, 0u),
        Call("glGetError"),
    };
    calls->insert(calls->end(), upload.begin(), upload.end());
}

// A drawable of the cut and what its draw must ask of OpenGL.
struct Case {
    const char* name;
    wvk::ref<wvk::DrawableGeo> geo;
    GLenum primitive;
    // Size of the whole vertex array, not of the part drawn: triangles and lines both have 14, 4 *
    // 3 split corners plus the 2 segment ends.
    size_t vertexCount;
    bool normals;
    // Smallest and largest index used, passed as the range of glDrawRangeElements. The lines use
    // 12 to 13, behind the triangles' 0 to 11.
    GLuint firstIndex, lastIndex;
    GLsizei indexCount;
};

TEST(KWFeatureExtractionDrawablesRecorded, BufferObjectsOrClientMemoryAsTheRenderModeSays)
{
    ClipSpaceCut model;
    std::unique_ptr<KWFeatureExtractionResult> cut = model.Cut(KWFEM_RESMAPPING_ELEMENT, {55, 25, 75});
    ASSERT_TRUE(cut);
    LinearMapper mapper;
    KWDataPartScalarResult partScalar;
    partScalar.SetMapping(KWFEM_RESMAPPING_ELEMENT);
    KWRealArray* values = new KWRealArray;
    for (double v : {55.0, 25.0, 75.0})
        values->Add(v);
    partScalar.SetValues(values);
    const wvk::MatrixState matrices(wvk::Vec2i(0, 0), wvk::Vec2ui(64, 48), wvk::Mat4d(), wvk::Mat4d());

    for (bool buffers : {true, false}) {
        SCOPED_TRACE(buffers ? "buffer objects" : "client memory");
        // Every corner of the four triangles split apart (per-element values),
        // then the segment's two ends; the twelve triangle faces of each of
        // the two cut hexahedra.
        const Case cases[] = {
            {"triangles", cut->CreateTrianglesDrawable(&mapper, buffers), TRIANGLES, 14, true, 0, 11, 12},
            {"lines", cut->CreateLinesDrawable(&mapper, buffers), LINES, 14, false, 12, 13, 2},
            {"element faces",
             cut->CreateElementFacesDrawable(*model.elements, *model.nodes, &partScalar, &mapper, buffers), TRIANGLES,
             72, true, 0, 71, 72},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(c.geo.notNull());
            EXPECT_EQ(c.geo->renderMode(), buffers ? wvk::DrawableGeo::BUFFER_OBJECT : wvk::DrawableGeo::VERTEX_ARRAY);
            ASSERT_EQ(c.geo->vertexCount(), c.vertexCount);
            ASSERT_EQ(c.geo->normalArray() != nullptr, c.normals);
            ASSERT_NE(c.geo->textureCoordArray(), nullptr);
            ASSERT_EQ(c.geo->textureCoordArray()->size(), c.vertexCount);
            // A single primitive set means a single draw call, which the expected list below
            // counts on.
            ASSERT_EQ(c.geo->primitiveSetCount(), 1u);
            // Narrowed to 16 bits, as every index fits.
            const wvk::PrimitiveSetIndexedUShort* set =
                dynamic_cast<const wvk::PrimitiveSetIndexedUShort*>(c.geo->primitiveSet(0));
            ASSERT_NE(set, nullptr);

            // A fresh recorder for every drawable, so buffer names start at 1 again and no earlier
            // call is in the log.
            RecordingGroup fake;
            wvk::OpenGLContext* ctx = fake.context.p();
            c.geo->createUploadBufferObjectsGPU(ctx);
            std::vector<std::string> expected;
            GLuint name = 0;
            // These stay 0 for client memory, and 0 is then the name the draw must bind. With
            // buffers and normals they become 1, 2, 3 and 4; without normals the coordinates get 2
            // and the indices 3.
            GLuint positionBuffer = 0, normalBuffer = 0, coordBuffer = 0, indexBuffer = 0;
            if (buffers) {
                // Bytes per entry: 12 for three floats, 8 for two, 2 for a 16-bit index. The 14
                // vertices of the triangles give 168 bytes of positions, 168 of normals and 112 of
                // coordinates, and their 12 indices 24 bytes.
                AddUpload(&expected, ARRAY_BUFFER, positionBuffer = ++name, 12 * c.vertexCount,
                          c.geo->vertexArray()->ptr());
                if (c.normals)
                    AddUpload(&expected, ARRAY_BUFFER, normalBuffer = ++name, 12 * c.vertexCount,
                              c.geo->normalArray()->ptr());
                AddUpload(&expected, ARRAY_BUFFER, coordBuffer = ++name, 8 * c.vertexCount,
                          c.geo->textureCoordArray()->ptr());
                AddUpload(&expected, ELEMENT_ARRAY_BUFFER, indexBuffer = ++name, 2 * set->indexCount(),
                          set->indices()->ptr());
                expected.push_back(Call("glGetError"));
                EXPECT_EQ(fake.group->resourceManager()->bufferObjectCount(), name);
            }
            // For client memory the list is still empty: the upload must not call OpenGL at all.
            EXPECT_EQ(fake.calls(), expected);

            // Positions at 0, normals at 2, texture coordinates at 8: from
            // the buffers at offset 0, or from the arrays themselves.
            wvk::ref<wvk::ShaderProgram> program = new wvk::ShaderProgram("p");
            c.geo->render(ctx, program.p(), matrices, nullptr);
            // With a buffer bound, OpenGL reads the pointer argument as an offset into it, so null
            // means its beginning; without one it is the address of the data.
            const auto from = [&](const void* array) { return buffers ? nullptr : array; };
            // Buffer 0 is bound explicitly for client memory, as a buffer left bound would turn
            // the address into an offset.
            expected = {Call("glBindBuffer", ARRAY_BUFFER, positionBuffer),
                        Call("glVertexAttribPointer", 0u, 3, FLOAT, NO, 0, Ptr(from(c.geo->vertexArray()->ptr()))),
                        Call("glEnableVertexAttribArray", 0u)};
            if (c.normals) {
                expected.push_back(Call("glBindBuffer", ARRAY_BUFFER, normalBuffer));
                expected.push_back(
                    Call("glVertexAttribPointer", 2u, 3, FLOAT, NO, 0, Ptr(from(c.geo->normalArray()->ptr()))));
                expected.push_back(Call("glEnableVertexAttribArray", 2u));
            }
            // The YES for the coordinates is the normalise flag, which has no effect on floats but
            // is part of the recorded text.
            const std::vector<std::string> rest = {
                Call("glBindBuffer", ARRAY_BUFFER, coordBuffer),
                Call("glVertexAttribPointer", 8u, 2, FLOAT, YES, 0, Ptr(from(c.geo->textureCoordArray()->ptr()))),
                Call("glEnableVertexAttribArray", 8u),
                Call("glGetError"),
                Call("glBindBuffer", ELEMENT_ARRAY_BUFFER, indexBuffer),
                Call("glDrawRangeElements", c.primitive, c.firstIndex, c.lastIndex, c.indexCount, UNSIGNED_SHORT,
                     Ptr(from(set->indices()->ptr()))),
                Call("glGetError"),
                Call("glDisableVertexAttribArray", 0u),
            };
            expected.insert(expected.end(), rest.begin(), rest.end());
            // The attributes are switched off in rising order, 0, 2, 8, so the normals' call
            // belongs between the other two.
            if (c.normals)
                expected.push_back(Call("glDisableVertexAttribArray", 2u));
            expected.push_back(Call("glDisableVertexAttribArray", 8u));
            EXPECT_EQ(fake.calls(), expected);

            // Releasing comes first: it gives up the drawable's buffers, and the resource manager
            // then deletes the orphaned ones with the context at hand. Client memory has none, and
            // the count is 0 all along.
            c.geo->releaseBufferObjectsGPU();
            fake.group->resourceManager()->deleteOrphanedOpenGLResources(ctx);
            EXPECT_EQ(fake.group->resourceManager()->bufferObjectCount(), 0u);
        }
    }
}

} // namespace
} // namespace kwo_feature_extraction_drawables_recorded_test
