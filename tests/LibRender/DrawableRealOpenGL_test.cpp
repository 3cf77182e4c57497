// Drawable geometry on the real headless OpenGL: every primitive type drawn
// through a program of literal shaders, through the fixed-function client
// arrays and in immediate mode, read back from the offscreen framebuffer.

#include "EglOpenGL.h"
#include "RenderTestSupport.h"

#include "wvk/DrawableGeo.h"
#include "wvk/MatrixState.h"
#include "wvk/OpenGLCapabilities.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/PrimitiveSetIndexedUInt.h"
#include "wvk/PrimitiveSetIndexedUIntScoped.h"
#include "wvk/PrimitiveSetIndexedUShort.h"
#include "wvk/PrimitiveSetIndexedUShortScoped.h"
#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace drawable_real_open_gl_test {
namespace {

// Positions bypass any matrix and are read as clip coordinates. When a drawable supplies no
// a_offset array, the attribute keeps OpenGL's initial current value, whose first two components
// are 0, so the vertex stays where it is.
const char* const VERTEX_SOURCE = "#version 120\n"
                                  "attribute vec4 wvka_vertex;\n"
                                  "attribute vec3 wvka_color;\n"
                                  "attribute vec2 a_offset;\n"
                                  "varying vec3 v_color;\n"
                                  "void main() {\n"
                                  "    v_color = wvka_color;\n"
                                  "    gl_Position = vec4(wvka_vertex.xy + a_offset, 0.0, 1.0);\n"
                                  "}\n";

// All vertices of a drawable share one colour, so interpolation leaves it unchanged and a covered
// pixel can be compared with the same value wherever it lies in the primitive.
const char* const FRAGMENT_SOURCE = "#version 120\n"
                                    "varying vec3 v_color;\n"
                                    "void main() { gl_FragColor = vec4(v_color, 1.0); }\n";

// Column and row in framebuffer pixels. Row 0 is the row at clip y = -1, because makeGeo maps y
// upwards and expectPixels uses y directly as the row of the read-back image.
struct Pixel {
    int x, y;
};

// Pixel centres of the framebuffer the vertices sit on.
const Pixel VERTEX_PIXELS[] = {{10, 10}, {50, 10}, {50, 40}, {10, 40}, {4, 4}, {60, 4}, {60, 44}, {4, 44}, {50, 30}};

// Byte colours that only arrive as themselves when normalised.
const wvk::Color3ub COLOR(64, 128, 255);

// One primitive type with the vertices it connects and the pixels that prove how they were
// connected.
struct Case {
    const char* name;
    wvk::PrimitiveType type;
    // Positions in VERTEX_PIXELS, so they must stay below 9. They are also narrowed to 16 bits by
    // makeSet.
    std::vector<uint32_t> indices;
    std::vector<Pixel> lit;
    // Chosen where a neighbouring primitive type would draw: (10, 25) is dark for LINE_STRIP but
    // lit for LINE_LOOP, which adds the closing edge from vertex 3 back to vertex 0.
    std::vector<Pixel> dark;
};

const std::vector<Case>& cases() {
    // For TRIANGLE_FAN, {4, 5, 6, 7} gives the triangles 4-5-6 and 4-6-7. Pixel (55, 8) lies below
    // their shared diagonal and (10, 40) above it, so losing either triangle fails the case. The
    // strip lists 7 before 6 to cover the same rectangle.
    static const std::vector<Case> all = {
        {"POINTS", wvk::POINTS, {0, 8}, {{10, 10}, {50, 30}}, {{30, 20}, {11, 10}}},
        {"LINES", wvk::LINES, {0, 1, 3, 2}, {{30, 10}, {30, 40}}, {{30, 25}, {10, 25}}},
        {"LINE_LOOP", wvk::LINE_LOOP, {0, 1, 2, 3}, {{30, 10}, {50, 25}, {30, 40}, {10, 25}}, {{30, 25}}},
        {"LINE_STRIP", wvk::LINE_STRIP, {0, 1, 2, 3}, {{30, 10}, {50, 25}, {30, 40}}, {{10, 25}, {30, 25}}},
        {"TRIANGLES", wvk::TRIANGLES, {4, 5, 7}, {{10, 10}, {30, 10}}, {{50, 35}, {2, 2}}},
        {"TRIANGLE_STRIP", wvk::TRIANGLE_STRIP, {4, 5, 7, 6}, {{10, 10}, {55, 40}}, {{62, 46}, {2, 2}}},
        {"TRIANGLE_FAN", wvk::TRIANGLE_FAN, {4, 5, 6, 7}, {{55, 8}, {10, 40}}, {{62, 46}, {2, 2}}},
    };
    return all;
}

// The values index FORM_NAMES, so both lists must keep the same order.
enum Form { UINT, USHORT, UINT_SCOPED, USHORT_SCOPED };
const char* const FORM_NAMES[] = {"32-bit", "16-bit", "32-bit scoped", "16-bit scoped"};

// Scoped sets draw from the middle of a larger array.
wvk::ref<wvk::PrimitiveSet> makeSet(Form form, const Case& c) {
    // Three entries of vertex 8 go in front and one behind: {4, 5, 7} becomes {8, 8, 8, 4, 5, 7,
    // 8}. A scoped set that ignored its start of 3 would draw a triangle with three equal corners,
    // which covers no pixel, and the lit checks would fail.
    std::vector<uint32_t> padded = {8, 8, 8};
    padded.insert(padded.end(), c.indices.begin(), c.indices.end());
    padded.push_back(8);
    std::vector<uint16_t> shortIndices(c.indices.begin(), c.indices.end());
    std::vector<uint16_t> shortPadded(padded.begin(), padded.end());
    switch (form) {
    case UINT:
        return new wvk::PrimitiveSetIndexedUInt(c.type, new wvk::Array<uint32_t>(c.indices));
    case USHORT:
        return new wvk::PrimitiveSetIndexedUShort(c.type, new wvk::Array<uint16_t>(shortIndices));
    case UINT_SCOPED: {
        wvk::ref<wvk::PrimitiveSetIndexedUIntScoped> set = new wvk::PrimitiveSetIndexedUIntScoped(c.type);
        set->setIndices(new wvk::Array<uint32_t>(padded), 3, c.indices.size());
        // The returned ref is built from the raw pointer before the local ref is destroyed, so the
        // set always has an owner.
        return set.p();
    }
    case USHORT_SCOPED: {
        wvk::ref<wvk::PrimitiveSetIndexedUShortScoped> set = new wvk::PrimitiveSetIndexedUShortScoped(c.type);
        set->setIndices(new wvk::Array<uint16_t>(shortPadded), 3, c.indices.size());
        return set.p();
    }
    }
    // Reached only for a value outside the enumerators, since the cases above all return.
    return nullptr;
}

// Puts the shared context into a known state and supplies the steps of a draw. The order is
// makeGeo, upload if buffers are wanted, clear, render, expectPixels, then releaseBuffers.
class DrawableRealOpenGLTest : public RealOpenGLTest {
protected:
    void SetUp() override {
        RealOpenGLTest::SetUp();
        // A skip or fatal failure in the base class only leaves the base SetUp, so it has to be
        // checked here before m_gl is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // State other tests may have left in the shared context.
        for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_LIGHTING, GL_TEXTURE_2D, GL_SCISSOR_TEST}) {
            m_gl->glDisable(cap);
        }
        m_gl->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        // One-pixel points keep (11, 10) dark next to the point drawn at (10, 10).
        m_gl->glPointSize(1.0f);
        m_gl->glLineWidth(1.0f);
        m_gl->glColorMask(1, 1, 1, 1);
        // The table is null where fixed function is missing, and then there are no matrix stacks
        // to reset. The model-view stack is left as the current one.
        if (wvk::OpenGLFunctions_FF* ff = m_gl->fixedFunction()) {
            ff->glMatrixMode(GL_PROJECTION);
            ff->glLoadIdentity();
            ff->glMatrixMode(GL_MODELVIEW);
            ff->glLoadIdentity();
        }
        // Stops the test if the state changes raised an error, so that an error found at the end
        // of a test comes from its own calls.
        ASSERT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    wvk::ref<wvk::DrawableGeo> makeGeo(wvk::PrimitiveSet* set) {
        std::vector<wvk::Vec3f> positions;
        for (const Pixel& p : VERTEX_PIXELS) {
            // Inverts the viewport transform for the centre of a pixel: column 0 maps to 1 / WIDTH
            // - 1, half a pixel inside the left edge. Vertices on centres keep points and
            // axis-aligned lines clear of pixel borders, where rounding could pick either
            // neighbour.
            positions.push_back(
                wvk::Vec3f((p.x + 0.5f) * 2.0f / WIDTH - 1.0f, (p.y + 0.5f) * 2.0f / HEIGHT - 1.0f, 0.0f));
        }
        wvk::ref<wvk::DrawableGeo> geo = new wvk::DrawableGeo;
        geo->setVertexArray(new wvk::Array<wvk::Vec3f>(positions));
        geo->setColorArray(new wvk::Array<wvk::Color3ub>(std::vector<wvk::Color3ub>(positions.size(), COLOR)));
        geo->addPrimitiveSet(set);
        return geo;
    }

    // Needed before each draw, as pixels lit by the previous case would otherwise hide a primitive
    // that was not drawn.
    void clear() {
        m_gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The lit pixels carry the vertex colour, the dark ones the clear colour.
    void expectPixels(const std::vector<Pixel>& lit, const std::vector<Pixel>& dark) {
        const std::vector<uint8_t> pixels = readPixels();
        // Four bytes per pixel, rows stored one after another: (30, 10) starts at byte (10 * WIDTH
        // + 30) * 4.
        auto at = [&](const Pixel& p) { return &pixels[(static_cast<size_t>(p.y) * WIDTH + p.x) * 4]; };
        for (const Pixel& p : lit) {
            const uint8_t* c = at(p);
            // One step of tolerance allows for rounding between bytes and floats. The bytes are
            // promoted to int, so a difference may be negative before abs.
            EXPECT_TRUE(std::abs(c[0] - COLOR.r()) <= 1 && std::abs(c[1] - COLOR.g()) <= 1 &&
                        std::abs(c[2] - COLOR.b()) <= 1)
                << "pixel (" << p.x << ", " << p.y << ") is " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
        }
        for (const Pixel& p : dark) {
            const uint8_t* c = at(p);
            EXPECT_TRUE(c[0] == 0 && c[1] == 0 && c[2] == 0)
                << "pixel (" << p.x << ", " << p.y << ") is " << int(c[0]) << " " << int(c[1]) << " " << int(c[2]);
        }
    }

    // Uploads in BUFFER_OBJECT mode and checks the buffers exist.
    void upload(wvk::DrawableGeo* geo) {
        geo->setRenderMode(wvk::DrawableGeo::BUFFER_OBJECT);
        geo->createUploadBufferObjectsGPU(m_context.p());
        // The count covers the whole context group, so buffers of an earlier drawable must have
        // been released before this call.
        EXPECT_EQ(m_group->resourceManager()->bufferObjectCount(), 3u) << "positions, colours and indices";
    }

    void releaseBuffers(wvk::DrawableGeo* geo) {
        // Releasing drops the drawable's hold on its buffers and the manager then deletes those
        // without an owner. In the reverse order they would still be counted below.
        geo->releaseBufferObjectsGPU();
        m_group->resourceManager()->deleteOrphanedOpenGLResources(m_context.p());
        EXPECT_EQ(m_group->resourceManager()->bufferObjectCount(), 0u);
    }

    wvk::MatrixState matrices() const {
        return wvk::MatrixState(wvk::Vec2i(0, 0), wvk::Vec2ui(WIDTH, HEIGHT), wvk::Mat4d(), wvk::Mat4d());
    }
};

// Links one program and draws 4 index forms, 7 primitive types and 2 memory sources with it, 56
// draws in all. Each is cleared and checked on its own.
TEST_F(DrawableRealOpenGLTest, EveryPrimitiveTypeThroughAShaderProgramFromClientArraysAndBuffers) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = m_context.p();
    wvk::ref<wvk::Shader> vertex = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "geo-vert", VERTEX_SOURCE);
    wvk::ref<wvk::Shader> fragment = new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "geo-frag", FRAGMENT_SOURCE);
    wvk::ref<wvk::ShaderProgram> program = new wvk::ShaderProgram("geo");
    program->addShader(vertex.p());
    program->addShader(fragment.p());
    ASSERT_TRUE(program->linkProgram(ctx)) << (log.lines().empty() ? "" : log.lines().back());
    ASSERT_TRUE(program->useProgram(ctx));

    for (Form form : {UINT, USHORT, UINT_SCOPED, USHORT_SCOPED}) {
        for (const Case& c : cases()) {
            for (bool buffers : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + FORM_NAMES[form] +
                             (buffers ? ", buffers" : ", client arrays"));
                wvk::ref<wvk::DrawableGeo> geo = makeGeo(makeSet(form, c).p());
                if (buffers) upload(geo.p());
                clear();
                geo->render(ctx, program.p(), matrices(), nullptr);
                expectPixels(c.lit, c.dark);
                if (buffers) releaseBuffers(geo.p());
            }
        }
    }
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();

    // OpenGL postpones deleting a program in use and shaders still attached to a program, hence
    // the order: unbind, program, shaders.
    wvk::ShaderProgram::useNoProgram(ctx);
    program->deleteProgram(ctx);
    vertex->deleteShader(ctx);
    fragment->deleteShader(ctx);
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawableRealOpenGLTest, AGenericAttributeIsFoundByName) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLContext* ctx = m_context.p();
    wvk::ref<wvk::Shader> vertex = new wvk::Shader(wvk::Shader::VERTEX_SHADER, "geo-vert", VERTEX_SOURCE);
    wvk::ref<wvk::Shader> fragment = new wvk::Shader(wvk::Shader::FRAGMENT_SHADER, "geo-frag", FRAGMENT_SOURCE);
    wvk::ref<wvk::ShaderProgram> program = new wvk::ShaderProgram("geo");
    program->addShader(vertex.p());
    program->addShader(fragment.p());
    ASSERT_TRUE(program->linkProgram(ctx));
    ASSERT_TRUE(program->useProgram(ctx));
    // A location of -1 would mean the attribute is not active, and the shift tested below could
    // not happen.
    ASSERT_GE(program->attributeLocation(ctx, "a_offset"), 0);

    // Twenty pixels to the right, for every vertex.
    const size_t vertexCount = sizeof(VERTEX_PIXELS) / sizeof(VERTEX_PIXELS[0]);
    // Clip space is 2 units wide over WIDTH pixels, so 20 pixels are 40 / WIDTH.
    wvk::ref<wvk::Array<wvk::Vec2f>> offsets =
        new wvk::Array<wvk::Vec2f>(std::vector<wvk::Vec2f>(vertexCount, wvk::Vec2f(40.0f / WIDTH, 0.0f)));
    for (bool buffers : {false, true}) {
        SCOPED_TRACE(buffers ? "buffers" : "client arrays");
        wvk::ref<wvk::DrawableGeo> geo =
            makeGeo(new wvk::PrimitiveSetIndexedUInt(wvk::POINTS, new wvk::Array<uint32_t>(std::vector<uint32_t>{0})));
        geo->setVertexAttribute(new wvk::Vec2fVertexAttribute("a_offset", offsets.p()));
        // The program has no such attribute. It must be passed over without a log line and without
        // disturbing a_offset.
        geo->setVertexAttribute(new wvk::Vec2fVertexAttribute("a_absent", offsets.p()));
        if (buffers) {
            // The upload helper is not used because it expects three buffers. Here the offsets add
            // a fourth, shared by both attributes that refer to the array.
            geo->setRenderMode(wvk::DrawableGeo::BUFFER_OBJECT);
            geo->createUploadBufferObjectsGPU(ctx);
            EXPECT_EQ(m_group->resourceManager()->bufferObjectCount(), 4u);
        }
        clear();
        geo->render(ctx, program.p(), matrices(), nullptr);
        // Vertex 0 sits at (10, 10) and moves to (30, 10). The dark check shows that it was not
        // drawn at its old place.
        expectPixels({{30, 10}}, {{10, 10}});
        if (buffers) releaseBuffers(geo.p());
    }
    EXPECT_TRUE(log.lines().empty());

    wvk::ShaderProgram::useNoProgram(ctx);
    program->deleteProgram(ctx);
    vertex->deleteShader(ctx);
    fragment->deleteShader(ctx);
}

TEST_F(DrawableRealOpenGLTest, EveryPrimitiveTypeThroughFixedFunctionClientArraysAndBuffers) {
    LogCapture log("qen.wvk.OpenGL", 1);
    ASSERT_TRUE(m_context->capabilities().supportsFixedFunction()) << "Mesa's compatibility profile";
    ASSERT_TRUE(wvk::BufferObjectManaged::supportedOpenGL(m_context.p()));
    // A program left in use would replace the fixed-function stages.
    wvk::ShaderProgram::useNoProgram(m_context.p());
    // These two forms cover both index widths and both the whole and the scoped kind, in 28 draws.
    for (Form form : {UINT, USHORT_SCOPED}) {
        for (const Case& c : cases()) {
            for (bool buffers : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + ", " + FORM_NAMES[form] +
                             (buffers ? ", buffers" : ", client arrays"));
                wvk::ref<wvk::DrawableGeo> geo = makeGeo(makeSet(form, c).p());
                if (buffers) upload(geo.p());
                clear();
                geo->renderNonShader(m_context.p(), matrices(), nullptr);
                expectPixels(c.lit, c.dark);
                if (buffers) releaseBuffers(geo.p());
            }
        }
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DrawableRealOpenGLTest, EveryPrimitiveTypeInImmediateModeBelowOpenGL2) {
    LogCapture log("qen.wvk.OpenGL", 1);
    wvk::OpenGLCapabilities old;
    old.configureOpenGLSupport(1, 5, true);
    // Only the library's view of the context changes. The real context stays as it is, so the
    // calls chosen for an older version still reach a working driver, and the assertion below
    // confirms that buffers are ruled out.
    m_group->forceCapabilities(old);
    ASSERT_FALSE(wvk::BufferObjectManaged::supportedOpenGL(m_context.p()));
    wvk::ShaderProgram::useNoProgram(m_context.p());
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        wvk::ref<wvk::DrawableGeo> geo = makeGeo(makeSet(UINT, c).p());
        clear();
        geo->renderNonShader(m_context.p(), matrices(), nullptr);
        expectPixels(c.lit, c.dark);
    }
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace drawable_real_open_gl_test
