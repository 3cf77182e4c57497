// Rewritten drawable geometry on the real headless OpenGL: narrowing to 16
// bits, face-list rebuilding, merging of pieces and welding must draw the
// very pixels the original drew. A wrong index width, offset or range only
// shows here, where the driver reads the index buffers.

#include "EglOpenGL.h"
#include "RenderTestSupport.h"

#include "wvk/Collection.h"
#include "wvk/DrawableGeo.h"
#include "wvk/MatrixState.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/PrimitiveSetIndexedUInt.h"
#include "wvk/PrimitiveSetIndexedUShort.h"
#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace drawable_geo_building_real_open_gl_test {
namespace {

using wvk::Array;
using wvk::DrawableGeo;
using wvk::ref;
using wvk::Vec3f;

const char* const VERTEX_SOURCE = "#version 120\n"
                                  "attribute vec4 wvka_vertex;\n"
                                  "void main() { gl_Position = vec4(wvka_vertex.xyz, 1.0); }\n";

const char* const FRAGMENT_SOURCE = "#version 120\n"
                                    "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n";

const int TRIANGLES = 12;

// Corners of the visible triangles: one per cell of a 4 x 3 grid over the
// framebuffer; x in eighths of the clip range, so that a shift by one half
// and back is exact in single precision.
std::vector<Vec3f> triangleCorners(int t) {
    const float x0 = -1.0f + 0.5f * float(t % 4);
    const float y0 = -1.0f + (2.0f / 3.0f) * float(t / 4);
    const float w = 0.375f;
    const float h = 0.5f;
    if (t % 2 == 0) return {Vec3f(x0, y0, 0), Vec3f(x0 + w, y0, 0), Vec3f(x0, y0 + h, 0)};
    return {Vec3f(x0 + w, y0 + h, 0), Vec3f(x0, y0 + h, 0), Vec3f(x0 + w, y0 + 0.125f, 0)};
}

// A vertex no visible triangle uses; any index that lands on one instead of
// the right corner changes the picture.
Vec3f junk(size_t i) {
    return Vec3f(float(i % 64) / 32.0f - 1.0f, float((i * 7) % 48) / 24.0f - 1.0f, 0);
}

// vertexTotal vertices; the visible triangles use the highest indices.
ref<DrawableGeo> reference(size_t vertexTotal) {
    std::vector<Vec3f> positions(vertexTotal);
    for (size_t i = 0; i < vertexTotal; ++i) positions[i] = junk(i);
    std::vector<uint32_t> indices;
    for (int t = 0; t < TRIANGLES; ++t) {
        const std::vector<Vec3f> corners = triangleCorners(t);
        for (int c = 0; c < 3; ++c) {
            const size_t index = vertexTotal - 1 - size_t(3 * t + c);
            positions[index] = corners[size_t(c)];
            indices.push_back(uint32_t(index));
        }
    }
    ref<DrawableGeo> geo = new DrawableGeo;
    geo->setVertexArray(new Array<Vec3f>(positions));
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, new Array<uint32_t>(indices)));
    return geo;
}

// Piece p holds the triangles t with t % 3 == p after `padding` unused
// vertices, each corner moved by `shift` along x.
ref<DrawableGeo> piece(int p, size_t padding, float shift) {
    std::vector<Vec3f> positions;
    for (size_t i = 0; i < padding; ++i) positions.push_back(junk(i));
    std::vector<uint32_t> indices;
    for (int t = p; t < TRIANGLES; t += 3) {
        for (const Vec3f& corner : triangleCorners(t)) {
            indices.push_back(uint32_t(positions.size()));
            positions.push_back(corner + Vec3f(shift, 0, 0));
        }
    }
    ref<DrawableGeo> geo = new DrawableGeo;
    geo->setVertexArray(new Array<Vec3f>(positions));
    geo->addPrimitiveSet(new wvk::PrimitiveSetIndexedUInt(wvk::TRIANGLES, new Array<uint32_t>(indices)));
    return geo;
}

bool sixteenBit(const DrawableGeo& geo) {
    for (size_t s = 0; s < geo.primitiveSetCount(); ++s) {
        if (!dynamic_cast<const wvk::PrimitiveSetIndexedUShort*>(geo.primitiveSet(s))) return false;
    }
    return geo.primitiveSetCount() > 0;
}

class DrawableGeoBuildingRealOpenGLTest : public RealOpenGLTest {
protected:
    void SetUp() override {
        RealOpenGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // State other tests may have left in the shared context.
        for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_SCISSOR_TEST}) m_gl->glDisable(cap);
        m_gl->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        m_gl->glColorMask(1, 1, 1, 1);

        m_vertex = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "build-vert", VERTEX_SOURCE);
        m_fragment = new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "build-frag", FRAGMENT_SOURCE);
        m_program = new wvk::ShaderProgram("build");
        m_program->addShader(m_vertex.p());
        m_program->addShader(m_fragment.p());
        ASSERT_TRUE(m_program->linkProgram(m_context.p()));
        ASSERT_TRUE(m_program->useProgram(m_context.p()));
    }

    void TearDown() override {
        if (m_program.notNull()) {
            wvk::ShaderProgram::useNoProgram(m_context.p());
            m_program->deleteProgram(m_context.p());
            m_vertex->deleteShader(m_context.p());
            m_fragment->deleteShader(m_context.p());
        }
        RealOpenGLTest::TearDown();
    }

    // The picture of one draw from client arrays or from uploaded buffers.
    std::vector<uint8_t> draw(DrawableGeo* geo, bool buffers) {
        geo->setRenderMode(buffers ? DrawableGeo::BUFFER_OBJECT : DrawableGeo::VERTEX_ARRAY);
        geo->createUploadBufferObjectsGPU(m_context.p());
        m_gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        geo->render(m_context.p(), m_program.p(),
                    wvk::MatrixState(wvk::Vec2i(0, 0), wvk::Vec2ui(WIDTH, HEIGHT), wvk::Mat4d(), wvk::Mat4d()),
                    nullptr);
        std::vector<uint8_t> pixels = readPixels();
        geo->releaseBufferObjectsGPU();
        m_group->resourceManager()->deleteOrphanedOpenGLResources(m_context.p());
        return pixels;
    }

    // Both ways of drawing give the expected picture.
    void expectPicture(DrawableGeo* geo, const std::vector<uint8_t>& expected, const std::string& what) {
        for (bool buffers : {false, true}) {
            EXPECT_TRUE(draw(geo, buffers) == expected) << what << (buffers ? ", buffers" : ", client arrays");
        }
    }

    static size_t litPixels(const std::vector<uint8_t>& pixels) {
        size_t lit = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) lit += pixels[i] != 0;
        return lit;
    }

    ref<wvk::Shader> m_vertex;
    ref<wvk::Shader> m_fragment;
    ref<wvk::ShaderProgram> m_program;
};

TEST_F(DrawableGeoBuildingRealOpenGLTest, NarrowingAndFaceListsKeepThePictureAtBothSidesOfTheLimit) {
    LogCapture log("qen.wvk.OpenGL", 1);
    for (size_t vertexTotal : {size_t(65534), size_t(70000)}) {
        SCOPED_TRACE(vertexTotal);
        const bool narrow = vertexTotal == 65534;
        const std::vector<uint8_t> picture = draw(reference(vertexTotal).p(), false);
        EXPECT_GT(litPixels(picture), size_t(WIDTH * HEIGHT / 10));
        EXPECT_LT(litPixels(picture), size_t(WIDTH * HEIGHT / 2));

        ref<DrawableGeo> geo = reference(vertexTotal);
        EXPECT_EQ(geo->convertIndicesToUShort(), narrow ? 1 : 0);
        EXPECT_EQ(sixteenBit(*geo), narrow);
        expectPicture(geo.p(), picture, "narrowed");

        geo = reference(vertexTotal);
        geo->setFromFaceList(*geo->createFaceList());
        EXPECT_EQ(sixteenBit(*geo), narrow) << "the largest index decides";
        expectPicture(geo.p(), picture, "from its face list");

        geo = reference(vertexTotal);
        geo->weldVertices(1e-6);
        EXPECT_EQ(geo->vertexCount(), size_t(3 * TRIANGLES)) << "only the used vertices stay";
        EXPECT_EQ(geo->convertIndicesToUShort(), 1);
        expectPicture(geo.p(), picture, "welded and narrowed");
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(DrawableGeoBuildingRealOpenGLTest, MergedPiecesDrawTheWhole) {
    LogCapture log("qen.wvk.OpenGL", 1);
    const std::vector<uint8_t> picture = draw(reference(3 * TRIANGLES).p(), false);
    ASSERT_GT(litPixels(picture), 0u);

    // The first piece pushes every later index beyond 16 bits; the last one
    // is stored shifted and merged back with the inverse shift.
    for (size_t padding : {size_t(0), size_t(66000)}) {
        SCOPED_TRACE(padding);
        ref<DrawableGeo> merged = new DrawableGeo;
        wvk::Collection<DrawableGeo> firstTwo;
        firstTwo.push_back(piece(0, padding, 0.0f).p());
        firstTwo.push_back(piece(1, 0, 0.0f).p());
        merged->merge(firstTwo);
        wvk::Mat4d back;
        back.setTranslation(wvk::Vec3d(-0.5, 0, 0));
        merged->merge(*piece(2, 0, 0.5f), &back);
        EXPECT_EQ(merged->vertexCount(), padding + 3 * TRIANGLES);
        expectPicture(merged.p(), picture, "merged");

        EXPECT_EQ(merged->convertIndicesToUShort(), padding == 0 ? 3 : 0);
        expectPicture(merged.p(), picture, "merged and narrowed");
    }
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

} // namespace
} // namespace drawable_geo_building_real_open_gl_test
