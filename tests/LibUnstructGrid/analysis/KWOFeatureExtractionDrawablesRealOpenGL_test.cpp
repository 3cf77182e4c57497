// Drawables of a cut drawn on the real headless OpenGL with the built-in
// programs: the mapper's texture coordinates must pick the right texels of a
// colour texture on every covered pixel, and the vector glyphs must carry the
// mapper's colours at their positions.

#include "KWOFeatureExtractionResult.h"

#include "KWDataPartResults.h"
#include "KWFEMResultTypes.h"
#include "KWRealArray.h"

#include "ClipSpaceCut.h"
#include "EglOpenGL.h"
#include "LinearValueMapper.h"
#include "RenderTestSupport.h"

#include "wvk/DrawableGeo.h"
#include "wvk/DrawableVectors.h"
#include "wvk/DrawableVectorsSimple.h"
#include "wvk/MatrixState.h"
#include "wvk/OpenGLResourceManager.h"
#include "wvk/Sampler.h"
#include "wvk/ShaderProgram.h"
#include "wvk/Texture.h"
#include "wvk/TextureImage.h"
#include "wvk/Uniform.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kwo_feature_extraction_drawables_real_open_gl_test {
namespace {

typedef std::vector<int> Rgb;
const Rgb CLEAR = {0, 0, 0};

// The colour texture: ten texels, distinct and none of them black.
Rgb Texel(int k)
{
    return {30 + 20 * k, 220 - 20 * k, k % 2 ? 200 : 60};
}

wvk::ref<wvk::TextureImage> ColourTable()
{
    wvk::ref<wvk::TextureImage> image = new wvk::TextureImage();
    image->allocate(10, 1);
    for (int k = 0; k < 10; ++k) {
        const Rgb c = Texel(k);
        image->setPixel(static_cast<unsigned int>(k), 0,
                        wvk::Color4ub(static_cast<unsigned char>(c[0]), static_cast<unsigned char>(c[1]),
                                      static_cast<unsigned char>(c[2]), 255));
    }
    return image;
}

// The texel the test mapper's coordinate for a value falls on; -1 for values
// too close to a texel border to decide.
int TexelOf(double value)
{
    const double t = value / 10.0;
    const double fraction = t - std::floor(t);
    if (fraction < 0.15 || fraction > 0.85)
        return -1;
    return static_cast<int>(std::floor(t));
}

// Clip coordinates of a pixel centre.
double ClipX(int x)
{
    return (x + 0.5) / 32.0 - 1.0;
}

// What a pixel must show: the colour, or nothing to check.
struct Expect {
    bool check;
    Rgb colour;
};
const Expect SKIP = {false, {}};

// Pixels by column and row, as the cut covers them.
enum Region { OUTSIDE, LEFT_HEXAHEDRON, RIGHT_HEXAHEDRON, LINE, LINE_END };
Region RegionOf(int x, int y)
{
    if (y >= 12 && y < 36 && x >= 8 && x < 56)
        return x < 32 ? LEFT_HEXAHEDRON : RIGHT_HEXAHEDRON;
    if (y == 43 && x >= 8 && x < 56)
        return x < 10 || x > 53 ? LINE_END : LINE;
    return OUTSIDE;
}

class FeatureExtractionDrawablesOnMesa : public RealOpenGLTest {
protected:
    void SetUp() override
    {
        RealOpenGLTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // State other tests may have left in the shared context.
        for (GLenum cap : {GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_LIGHTING, GL_TEXTURE_2D, GL_SCISSOR_TEST})
            m_gl->glDisable(cap);
        m_gl->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        m_gl->glLineWidth(1.0f);
        m_gl->glColorMask(1, 1, 1, 1);
        ASSERT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        m_log.reset(new LogCapture("qen.wvk.OpenGL", 1));
    }
    void TearDown() override
    {
        if (m_log) {
            EXPECT_TRUE(m_log->lines().empty()) << m_log->lines().front();
            m_log.reset();
        }
        if (m_gl) {
            wvk::ShaderProgram::useNoProgram(m_context.p());
            if (m_texture.notNull())
                m_texture->deleteTexture(m_context.p());
            m_group->resourceManager()->deleteOrphanedOpenGLResources(m_context.p());
            EXPECT_EQ(m_group->resourceManager()->bufferObjectCount(), 0u);
            EXPECT_EQ(m_gl->glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        m_texture = nullptr;
        RealOpenGLTest::TearDown();
    }

    // Model, view and projection are the identity: the cut is in clip space.
    wvk::MatrixState Matrices() const
    {
        return wvk::MatrixState(wvk::Vec2i(0, 0), wvk::Vec2ui(WIDTH, HEIGHT), wvk::Mat4d(), wvk::Mat4d());
    }

    void Clear()
    {
        m_gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // The colour table on texture unit 0, sampled by the nearest texel.
    void BindColourTable()
    {
        m_gl->glActiveTexture(GL_TEXTURE0);
        if (m_texture.isNull()) {
            m_texture = new wvk::Texture(ColourTable().p());
            ASSERT_TRUE(m_texture->setupTexture(m_context.p()));
            wvk::Sampler sampler;
            sampler.setWrapMode(wvk::Sampler::CLAMP_TO_EDGE);
            sampler.setMinFilter(wvk::Sampler::NEAREST);
            sampler.setMagFilter(wvk::Sampler::NEAREST);
            m_texture->setupTextureParamsFromSampler(m_context.p(), sampler);
        }
        m_texture->bind(m_context.p());
    }

    // Draws the drawable through the unlit texture program, from client
    // arrays or uploaded buffers as its render mode says, and reads back.
    std::vector<uint8_t> DrawTextured(wvk::DrawableGeo* geo)
    {
        wvk::OpenGLContext* ctx = m_context.p();
        BindColourTable();
        wvk::ShaderProgram* program = ctx->resourceManager()->unlitTextureShaderProgram(ctx);
        EXPECT_TRUE(program->useProgram(ctx));
        program->applyFixedUniforms(ctx, Matrices());
        EXPECT_TRUE(program->applyUniform(ctx, wvk::UniformInt("u_texture2D", 0)));
        geo->createUploadBufferObjectsGPU(ctx);
        Clear();
        geo->render(ctx, program, Matrices(), nullptr);
        std::vector<uint8_t> pixels = readPixels();
        geo->releaseBufferObjectsGPU();
        wvk::ShaderProgram::useNoProgram(ctx);
        return pixels;
    }

    // Every pixel against the expectation; one message per differing pixel,
    // at most a few.
    void ExpectPicture(const std::vector<uint8_t>& pixels, const std::function<Expect(int, int)>& expected,
                       const std::string& what)
    {
        int failures = 0;
        int checked = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                const Expect e = expected(x, y);
                if (!e.check)
                    continue;
                ++checked;
                const uint8_t* c = &pixels[(static_cast<size_t>(y) * WIDTH + x) * 4];
                bool close = true;
                for (int k = 0; k < 3; ++k)
                    close = close && std::abs(c[k] - e.colour[k]) <= 1;
                if (!close && failures++ < 8) {
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << int(c[0]) << " " << int(c[1])
                                  << " " << int(c[2]) << ", not " << e.colour[0] << " " << e.colour[1] << " "
                                  << e.colour[2];
                }
            }
        }
        EXPECT_EQ(failures, 0) << what << ": " << checked << " pixels checked";
    }

    std::unique_ptr<LogCapture> m_log;
    wvk::ref<wvk::Texture> m_texture;
};

// Per-element values: 55 on the shell, 25 and 75 on the hexahedra.
const std::vector<double> PER_ELEMENT = {55, 25, 75};

Expect PerElementSurface(int x, int y)
{
    switch (RegionOf(x, y)) {
    case LEFT_HEXAHEDRON:
        return {true, Texel(2)};
    case RIGHT_HEXAHEDRON:
        return {true, Texel(7)};
    case LINE:
    case LINE_END:
        return SKIP;
    default:
        return {true, CLEAR};
    }
}

Expect PerElementLine(int x, int y)
{
    switch (RegionOf(x, y)) {
    case LINE:
        return {true, Texel(5)};
    case LINE_END:
        return SKIP;
    default:
        return {true, CLEAR};
    }
}

TEST_F(FeatureExtractionDrawablesOnMesa, PerElementValuesColourTrianglesLinesAndElementFaces)
{
    ClipSpaceCut model;
    std::unique_ptr<KWFeatureExtractionResult> cut = model.Cut(KWFEM_RESMAPPING_ELEMENT, PER_ELEMENT);
    ASSERT_TRUE(cut);
    ASSERT_TRUE(cut->m_triangleIndices.notNull());
    ASSERT_TRUE(cut->m_lineIndices.notNull());
    LinearMapper mapper;

    for (bool buffers : {false, true}) {
        SCOPED_TRACE(buffers ? "buffer objects" : "client arrays");
        wvk::ref<wvk::DrawableGeo> triangles = cut->CreateTrianglesDrawable(&mapper, buffers);
        ASSERT_TRUE(triangles.notNull());
        ExpectPicture(DrawTextured(triangles.p()), PerElementSurface, "triangles");

        // The segment's value follows the triangles' values.
        wvk::ref<wvk::DrawableGeo> lines = cut->CreateLinesDrawable(&mapper, buffers);
        ASSERT_TRUE(lines.notNull());
        ExpectPicture(DrawTextured(lines.p()), PerElementLine, "lines");

        // The faces of the cut hexahedra, coloured from the part's own values.
        KWDataPartScalarResult partScalar;
        partScalar.SetMapping(KWFEM_RESMAPPING_ELEMENT);
        KWRealArray* values = new KWRealArray;
        for (double v : PER_ELEMENT)
            values->Add(v);
        partScalar.SetValues(values);
        wvk::ref<wvk::DrawableGeo> faces =
            cut->CreateElementFacesDrawable(*model.elements, *model.nodes, &partScalar, &mapper, buffers);
        ASSERT_TRUE(faces.notNull());
        ExpectPicture(DrawTextured(faces.p()), PerElementSurface, "element faces");
    }
}

TEST_F(FeatureExtractionDrawablesOnMesa, NodeValuesInterpolateAcrossTheSplitVertices)
{
    // Node values rising along x so that every sixth pixel column, from
    // column 8 on, falls on the centre of the next texel.
    ClipSpaceCut model;
    const auto valueAt = [](double x) { return 5.0 + (x + 0.75) * 32.0 * 10.0 / 6.0 - 10.0 / 12.0; };
    std::vector<double> nodeValues;
    for (int n = 0; n < model.nodes->GetNumNodes(); ++n)
        nodeValues.push_back(valueAt(model.nodes->GetCoordinate(n).x));
    std::unique_ptr<KWFeatureExtractionResult> cut = model.Cut(KWFEM_RESMAPPING_NODES, nodeValues);
    ASSERT_TRUE(cut);
    LinearMapper mapper;

    const auto gradient = [&](bool line) {
        return [&, line](int x, int y) -> Expect {
            const Region region = RegionOf(x, y);
            const bool covered = line ? region == LINE : region == LEFT_HEXAHEDRON || region == RIGHT_HEXAHEDRON;
            const bool undecided = line ? region == LINE_END : region == LINE || region == LINE_END;
            if (undecided)
                return SKIP;
            if (!covered)
                return {true, CLEAR};
            const int texel = TexelOf(valueAt(ClipX(x)));
            return texel < 0 ? SKIP : Expect{true, Texel(texel)};
        };
    };
    for (bool buffers : {false, true}) {
        SCOPED_TRACE(buffers ? "buffer objects" : "client arrays");
        wvk::ref<wvk::DrawableGeo> triangles = cut->CreateTrianglesDrawable(&mapper, buffers);
        ASSERT_TRUE(triangles.notNull());
        // The shell's segment comes first among the cut's vertices but last
        // among the split ones: the values must follow the split origins.
        ASSERT_TRUE(cut->m_splitVertexOrigins.notNull());
        bool reordered = false;
        for (size_t i = 0; i < cut->m_splitVertexOrigins->size(); ++i)
            reordered = reordered || (*cut->m_splitVertexOrigins)[i] != i;
        EXPECT_TRUE(reordered);
        ExpectPicture(DrawTextured(triangles.p()), gradient(false), "triangles");
        wvk::ref<wvk::DrawableGeo> lines = cut->CreateLinesDrawable(&mapper, buffers);
        ASSERT_TRUE(lines.notNull());
        ExpectPicture(DrawTextured(lines.p()), gradient(true), "lines");
    }
}

// The pixel under a point along a glyph: p + along * v.
std::pair<int, int> PixelAlong(const wvk::Vec3f& p, const wvk::Vec3f& v, float along)
{
    const wvk::Vec3f q = p + v * along;
    return {static_cast<int>(std::floor((q.x() + 1.0f) * 32.0f)), static_cast<int>(std::floor((q.y() + 1.0f) * 24.0f))};
}

TEST_F(FeatureExtractionDrawablesOnMesa, VectorGlyphsCarryTheMappersColours)
{
    // Per element: left along x on the shell, right on the first
    // hexahedron, up on the second; the scalars give the glyph colours
    // (v, 0, 0).
    ClipSpaceCut model;
    std::unique_ptr<KWFeatureExtractionResult> cut = model.Cut(
        KWFEM_RESMAPPING_ELEMENT, {180, 120, 240}, {KWVector(-0.4, 0, 0), KWVector(0.4, 0, 0), KWVector(0, 0.3, 0)});
    ASSERT_TRUE(cut);
    ASSERT_TRUE(cut->m_vectorResult);
    LinearMapper mapper;
    wvk::OpenGLContext* ctx = m_context.p();

    for (bool simple : {false, true}) {
        for (int kind : {0, 101}) {
            SCOPED_TRACE(std::string(simple ? "simple" : "drawer") + ", kind " + std::to_string(kind));
            wvk::ref<wvk::Drawable> d = cut->CreateVectorsDrawable(&mapper, simple, kind, KWColor3ub(0, 255, 0), 1.0, 1,
                                                                   0, 1, 0, 0.2, 0.3, 0.3);
            ASSERT_TRUE(d.notNull());
            const wvk::Array<wvk::Vec3f>* positions = nullptr;
            const wvk::Array<wvk::Vec3f>* vectors = nullptr;
            if (simple) {
                const wvk::DrawableVectorsSimple* s = dynamic_cast<const wvk::DrawableVectorsSimple*>(d.p());
                ASSERT_NE(s, nullptr);
                positions = s->vertexArray();
                vectors = s->vectorArray();
            } else {
                const wvk::DrawableVectors* s = dynamic_cast<const wvk::DrawableVectors*>(d.p());
                ASSERT_NE(s, nullptr);
                positions = s->vertexArray();
                vectors = s->vectorArray();
            }
            // Four triangles, then the segment.
            ASSERT_EQ(positions->size(), 5u);
            ASSERT_EQ(vectors->size(), 5u);

            wvk::ShaderProgram* program = simple ? ctx->resourceManager()->vectorSimpleShaderProgram(ctx)
                                                 : ctx->resourceManager()->vectorDrawerShaderProgram(ctx);
            ASSERT_TRUE(program->useProgram(ctx));
            program->applyFixedUniforms(ctx, Matrices());
            d->createUploadBufferObjectsGPU(ctx);
            Clear();
            d->render(ctx, program, Matrices(), nullptr);
            wvk::ShaderProgram::useNoProgram(ctx);
            d->releaseBufferObjectsGPU();
            const std::vector<uint8_t> pixels = readPixels();
            const auto at = [&](int x, int y) {
                const uint8_t* c = &pixels[(static_cast<size_t>(y) * WIDTH + x) * 4];
                return Rgb{c[0], c[1], c[2]};
            };

            // The arrow runs from its position along the vector, the
            // symmetric one is centred on it.
            const float start = kind == 101 ? -0.5f : 0.0f;
            for (size_t i = 0; i < 5; ++i) {
                const int value = i < 2 ? 120 : i < 4 ? 240 : 180;
                const wvk::Vec3f p = (*positions)[i];
                const wvk::Vec3f v = (*vectors)[i];
                // On the shaft and on the head: some pixel around shows the
                // glyph's colour and none another glyph's. Lines and thin
                // heads may fall on either side of a pixel edge.
                for (float along : {start + 0.35f, start + 0.8f}) {
                    // The drawer program lights along the view direction:
                    // the middle of the round shaft shows nearly the full
                    // colour; the head, a cone as wide as long whose normals
                    // turn towards the tip, under half of it. The simple
                    // glyphs are unlit.
                    const bool head = along > start + 0.7f;
                    const int lowest = simple ? value - 1 : head ? (value * 3) / 10 : (value * 8) / 10;
                    const std::pair<int, int> centre = PixelAlong(p, v, along);
                    bool shown = false;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const Rgb c = at(centre.first + dx, centre.second + dy);
                            shown = shown || (c[0] >= lowest && c[0] <= value + 1 && c[1] <= 1 && c[2] <= 1);
                            EXPECT_TRUE(c == CLEAR || (c[0] <= value + 1 && c[1] <= 1 && c[2] <= 1))
                                << "vector " << i << ": pixel (" << centre.first + dx << ", " << centre.second + dy
                                << ") is " << c[0] << " " << c[1] << " " << c[2];
                        }
                    }
                    EXPECT_TRUE(shown) << "vector " << i << " at " << along << ": no pixel around (" << centre.first
                                       << ", " << centre.second << ") shows " << value << " 0 0";
                }
                // Clear before the start and beyond the tip.
                for (float along : {start - 0.25f, start + 1.25f}) {
                    const std::pair<int, int> pixel = PixelAlong(p, v, along);
                    EXPECT_EQ(at(pixel.first, pixel.second), CLEAR)
                        << "vector " << i << ": pixel (" << pixel.first << ", " << pixel.second << ")";
                }
            }
            for (const std::pair<int, int>& far : {std::make_pair(4, 4), std::make_pair(60, 4), std::make_pair(4, 44)})
                EXPECT_EQ(at(far.first, far.second), CLEAR);
        }
    }
}

} // namespace
} // namespace kwo_feature_extraction_drawables_real_open_gl_test
