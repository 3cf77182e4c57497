/*
 * Draws with programs assembled from shader snippets on a real OpenGL context and checks the
 * resulting pixels. A test names its vertex and fragment snippets in useProgram(), which
 * generates, links and activates the program; set() and texture() then supply the inputs, a draw
 * call follows, and pixel() reads the result back. The fixture holds one program and one texture
 * at a time and releases both in TearDown(), so a test that builds several programs has to call
 * TearDownProgram() between them. Uniforms go to the current program, which is why useProgram()
 * comes before set().
 */
#include "EglOpenGL.h"
#include "RenderTestSupport.h"

#include "wvk/MatrixState.h"
#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"
#include "wvk/ShaderProgramGenerator.h"
#include "wvk/ShaderSourceProvider.h"
#include "wvk/Uniform.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// What the snippets compute, read back from Mesa's framebuffer.

namespace snippet_behaviour_real_open_gl_test {
namespace {

typedef wvk::ShaderSourceRepository R;

class SnippetBehaviour : public RealOpenGLTest {
protected:
    // The program and the texture go first because deleting them needs m_context and m_gl, which
    // come from the base class.
    void TearDown() override {
        TearDownProgram();
        if (m_texture) m_gl->glDeleteTextures(1, &m_texture);
        RealOpenGLTest::TearDown();
    }

    // Does nothing without a program, so a test may call it itself and leave the second call to
    // TearDown(). The program is taken out of use first, because OpenGL merely marks a program in
    // use for deletion. The shaders are reached through the program, so the reference is dropped
    // last.
    void TearDownProgram() {
        if (m_program.isNull()) return;
        wvk::ShaderProgram::useNoProgram(m_context.p());
        m_program->deleteProgram(m_context.p());
        for (unsigned int i = 0; i < m_program->shaderCount(); ++i) m_program->shader(i)->deleteShader(m_context.p());
        m_program = nullptr;
    }

    // With identity matrices, vertex positions are clip coordinates at the same time: -1 to 1
    // spans the whole framebuffer in both directions.
    static wvk::MatrixState identityState() {
        return wvk::MatrixState(wvk::Vec2i(0, 0), wvk::Vec2ui(WIDTH, HEIGHT), wvk::Mat4d(), wvk::Mat4d());
    }

    // Generates, links and uses a program; the matrices are the identity unless given.
    void useProgram(const std::vector<R::ShaderIdent>& vertex, const std::vector<R::ShaderIdent>& fragment,
                    const wvk::MatrixState& state = identityState(),
                    const std::function<void(wvk::ShaderProgramGenerator&)>& configure = nullptr) {
        wvk::ShaderProgramGenerator generator("snippets", wvk::ShaderSourceProvider::instance(),
                                              m_context->capabilities());
        for (R::ShaderIdent ident : vertex) generator.addVertexCode(ident);
        for (R::ShaderIdent ident : fragment) generator.addFragmentCode(ident);
        // Runs after the snippets are added and before generate(), so options set here shape the
        // generated source.
        if (configure) configure(generator);
        m_program = generator.generate();
        // Has to exist before linking, so that a failed link can show the driver's message in the
        // test output.
        LogCapture log("qen.wvk.OpenGL", 1);
        ASSERT_TRUE(m_program->linkProgram(m_context.p())) << log.lines().front();
        ASSERT_TRUE(m_program->useProgram(m_context.p()));
        m_program->applyFixedUniforms(m_context.p(), state);
    }

    void set(const wvk::Uniform& uniform) {
        EXPECT_TRUE(m_program->applyUniform(m_context.p(), uniform)) << uniform.name();
    }

    // A float RGBA texture on unit 0, sampled at texel centres.
    void texture(int width, int height, const std::vector<float>& rgba) {
        m_gl->glGenTextures(1, &m_texture);
        m_gl->glActiveTexture(GL_TEXTURE0);
        m_gl->glBindTexture(GL_TEXTURE_2D, m_texture);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        m_gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Float texels keep small values exact. Stored in bytes, an alpha of 0.002 would round to
        // 1/255 = 0.0039 and pass the 0.003 limit that the fringe test relies on. The first texel
        // in rgba lies at s = 0, t = 0.
        m_gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, rgba.data());
    }

    // Two triangles over the given rectangle, with one texture coordinate per corner or one for all.
    void quad(float x0, float y0, float x1, float y1, const std::vector<float>& texCoords = {}) {
        // Corners are numbered from (x0, y0) by way of (x1, y0) and (x1, y1) to (x0, y1); the
        // triangles use 0, 1, 2 and 0, 2, 3.
        const std::vector<float> positions = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y0, 0, x1, y1, 0, x0, y1, 0};
        std::vector<float> corners;
        // One pair repeated for all six vertices makes every fragment sample the same point, so
        // the whole rectangle gets a single colour.
        if (texCoords.size() == 2) {
            for (int i = 0; i < 6; ++i) corners.insert(corners.end(), texCoords.begin(), texCoords.end());
        } else if (texCoords.size() == 8) {
            // Same corner order as the positions, so each pair lands on its own corner. With a
            // number of values other than 2 or 8, corners stays empty and attribute 8 is left off.
            for (int i : {0, 1, 2, 0, 2, 3}) corners.insert(corners.end(), {texCoords[2 * i], texCoords[2 * i + 1]});
        }
        // Transparent black as background lets a discarded fragment be told from one drawn in
        // opaque black.
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_gl->glEnableVertexAttribArray(0);
        // OpenGL gets the address of the vector's own memory and reads it in glDrawArrays, so
        // positions and corners must both live until that call.
        m_gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions.data());
        if (!corners.empty()) {
            m_gl->glEnableVertexAttribArray(8);
            m_gl->glVertexAttribPointer(8, 2, GL_FLOAT, GL_FALSE, 0, corners.data());
        }
        m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
        m_gl->glDisableVertexAttribArray(0);
        m_gl->glDisableVertexAttribArray(8);
    }

    // Returns the red, green, blue and alpha bytes of one pixel. Row 0 is the bottom of the image,
    // and each pixel takes four bytes, hence the factor 4. Each call reads the whole framebuffer
    // again.
    std::vector<int> pixel(int x, int y) {
        const std::vector<uint8_t> pixels = readPixels();
        const size_t i = (static_cast<size_t>(y) * WIDTH + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }

    wvk::ref<wvk::ShaderProgram> m_program;
    // OpenGL hands out no texture named 0, so 0 tells TearDown() that there is nothing to delete.
    GLuint m_texture = 0;
};

// Bytes within one step of the expected ones (conversions may round either way).
::testing::AssertionResult near(const std::vector<int>& actual, const std::vector<int>& expected) {
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::abs(actual[i] - expected[i]) > 1) {
            ::testing::AssertionResult failure = ::testing::AssertionFailure();
            for (int v : actual) failure << v << " ";
            return failure << "instead of the expected";
        }
    }
    return ::testing::AssertionSuccess();
}

// The colour the tests clear to, alpha included; finding it means that no fragment was written at
// that pixel.
const std::vector<int> CLEARED = {0, 0, 0, 0};

TEST_F(SnippetBehaviour, TextAlphaClippedCutsFaintCoverageAndKeepsTheRestNearlyOpaque) {
    useProgram({R::vs_FullScreenQuad}, {R::fs_TextAlphaClipped});
    // White texels that differ in alpha alone, so the colour read back can come only from u_color
    // and the alpha shows how coverage is mapped.
    texture(4, 1, {1, 1, 1, 0.2f, 1, 1, 1, 0.25f, 1, 1, 1, 0.625f, 1, 1, 1, 1.0f});
    set(wvk::UniformInt("u_texture2D", 0));
    set(wvk::UniformFloat("u_color", wvk::Vec3f(0.2f, 0.4f, 1.0f)));
    // This vertex snippet covers the framebuffer with positions from 0 to 1, not -1 to 1. No
    // texture coordinates are passed, as the snippet does without attribute 8.
    quad(0, 0, 1, 1);
    EXPECT_EQ(pixel(8, 24), CLEARED) << "alpha 0.2 is discarded";
    EXPECT_TRUE(near(pixel(24, 24), {51, 102, 255, 179})); // 0.25 gives 0.7
    EXPECT_TRUE(near(pixel(40, 24), {51, 102, 255, 217})); // 0.625 gives 0.85
    EXPECT_TRUE(near(pixel(56, 24), {51, 102, 255, 255})); // 1 gives 1
}

TEST_F(SnippetBehaviour, HighlightMixPeaksAtHalfTheMask) {
    useProgram({R::vs_FullScreenQuad}, {R::fs_HighlightMix});
    texture(5, 1, {0, 0, 0, 0.0f, 0, 0, 0, 0.25f, 0, 0, 0, 0.5f, 0, 0, 0, 0.75f, 0, 0, 0, 1.0f});
    set(wvk::UniformFloat("u_highlightColor", wvk::Vec3f(1.0f, 0.0f, 0.0f)));
    quad(0, 0, 1, 1);
    // Each column falls into a different one of the five texels, so nearest sampling gives exactly
    // one mask value per column.
    const int columns[5] = {6, 19, 32, 44, 57};
    // The alpha rises to full over the first half of the mask (0.25 gives 0.5, byte 128), is still
    // full at 0.75 and is gone at 1.
    const int alphas[5] = {0, 128, 255, 255, 0};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(near(pixel(columns[i], 24), {255, 0, 0, alphas[i]})) << i;
}

TEST_F(SnippetBehaviour, ThreeColourGradientMeetsTheMiddleColourFromBothSides) {
    useProgram({R::vs_FullScreenQuad}, {R::fs_GradientTopMiddleBottom});
    set(wvk::UniformFloat("u_topColor", wvk::Color4f(1, 0, 0, 1)));
    set(wvk::UniformFloat("u_middleColor", wvk::Color4f(0, 1, 0, 1)));
    set(wvk::UniformFloat("u_bottomColor", wvk::Color4f(0, 0, 1, 1)));
    quad(0, 0, 1, 1);
    // Pixel centres of rows 23 and 24 lie at t = 0.4896 and 0.5104.
    EXPECT_TRUE(near(pixel(10, 23), {0, 250, 5, 255}));
    // The share of the outer colour is twice the distance of t from 0.5. Here that is 2 * 0.0104 =
    // 0.0208, so red gets 0.0208 * 255 = 5.3 and green the other 249.7.
    EXPECT_TRUE(near(pixel(10, 24), {5, 250, 0, 255}));
    // The outermost pixel centres lie half a pixel inside the edge, at t = 0.0104 and 0.9896, so
    // even there about 2 percent of the middle colour shows.
    EXPECT_TRUE(near(pixel(10, 0), {0, 5, 250, 255}));
    EXPECT_TRUE(near(pixel(10, 47), {250, 5, 0, 255}));
}

TEST_F(SnippetBehaviour, ClipPlanesDiscardByTheNumberOfPlanesRequired) {
    useProgram({R::calcClipDistances, R::vs_Minimal}, {R::checkDiscard_ClipDistances, R::src_Color, R::fs_Unlit});
    set(wvk::UniformFloat("u_color", wvk::Color4f(1, 1, 1, 1)));
    // Planes keeping x >= 0 and y >= 0; a third, x <= 0, lies beyond the plane count.
    const float planes[12 * 4] = {1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0};
    wvk::UniformFloat planeUniform("u_ecClipPlanes");
    // The cast treats the floats as groups of four, so it relies on Vec4f being four floats
    // without padding. The nine planes that are not written out are zero.
    planeUniform.setArray(wvk::Array<wvk::Vec4f>(reinterpret_cast<const wvk::Vec4f*>(planes), 12));
    set(planeUniform);

    const struct {
        // Limits which planes are looked at, whatever their enabled flag says. In the first case
        // the third plane is enabled but lies beyond the count of 2; if it took part, x > 0 would
        // be cut as well and the top right quarter would be empty.
        int count;
        int enabled[3];
        // A fragment is discarded once it lies outside at least this many of the enabled planes.
        // Zero is reached without any plane, so nothing is drawn. At x < 0, y > 0 one plane is
        // violated, which is enough for 1 but not for 2.
        int required;
        bool bottomLeft, bottomRight, topLeft, topRight; // drawn
    } cases[] = {
        {2, {1, 1, 1}, 1, false, false, false, true}, // any enabled plane
        {2, {1, 1, 1}, 2, false, true, true, true}, // both planes
        {2, {1, 0, 1}, 1, false, true, false, true}, // only the enabled one
        {2, {1, 1, 1}, 0, false, false, false, false}, // every fragment
        {3, {1, 1, 1}, 3, true, true, true, true}, // x < 0 and x > 0 at once: nowhere
        {0, {1, 1, 1}, 1, true, true, true, true}, // no planes
    };
    for (const auto& c : cases) {
        set(wvk::UniformInt("u_clipPlaneCount", c.count));
        std::vector<int> enabled(12, 0);
        for (int i = 0; i < 3; ++i) enabled[static_cast<size_t>(i)] = c.enabled[i];
        wvk::UniformInt enabledUniform("u_clipPlaneEnabled");
        enabledUniform.setArray(wvk::Array<int>(enabled.data(), enabled.size()));
        set(enabledUniform);
        set(wvk::UniformInt("u_numPlanesRequiredForDiscard", c.required));
        // Under the identity matrices the planes cut the view exactly at its middle, so each
        // quarter is either fully drawn or fully discarded.
        quad(-1, -1, 1, 1);
        const std::vector<int> white = {255, 255, 255, 255};
        const std::string label = "count " + std::to_string(c.count) + ", required " + std::to_string(c.required);
        // One sample well inside each quarter, away from the cutting lines, where rounding cannot
        // change the outcome. The result must be exactly white or exactly cleared.
        EXPECT_EQ(pixel(16, 12), c.bottomLeft ? white : CLEARED) << label;
        EXPECT_EQ(pixel(48, 12), c.bottomRight ? white : CLEARED) << label;
        EXPECT_EQ(pixel(16, 36), c.topLeft ? white : CLEARED) << label;
        EXPECT_EQ(pixel(48, 36), c.topRight ? white : CLEARED) << label;
    }
}

TEST_F(SnippetBehaviour, FringesTakeTheDefinedEndOfAnEdgeOrTheUndefinedColour) {
    useProgram({R::vs_MinimalTexture}, {R::src_TextureFringes, R::fs_Unlit});
    // Three texels wide, eight high: the scale red, yellow (invisible), green in the first row,
    // the undefined colour (white, in the middle) in the last, blue between.
    std::vector<float> texels;
    // Each row is one eighth of t: row 0 ends at t = 0.125 and row 7 begins at 0.875.
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 0) {
                const float scale[3][4] = {{1, 0, 0, 1}, {1, 1, 0, 0.002f}, {0, 1, 0, 1}};
                texels.insert(texels.end(), scale[column], scale[column] + 4);
            } else if (row == 7) {
                // The texels beside the white one are black, so a lookup that reaches the last row
                // without moving s to the middle gives black, not white.
                texels.insert(texels.end(),
                              {column == 1 ? 1.0f : 0.0f, column == 1 ? 1.0f : 0.0f, column == 1 ? 1.0f : 0.0f, 1.0f});
            } else {
                // No case expects blue. If it appears, t was passed on unchanged: 0.3 * 8 = 2.4
                // would land in row 2.
                texels.insert(texels.end(), {0, 0, 1, 1});
            }
        }
    }
    texture(3, 8, texels);
    set(wvk::UniformInt("u_texture2D", 0));

    const std::vector<int> red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, white = {255, 255, 255, 255};
    const struct {
        float s, t;
        std::vector<int> color;
    } cases[] = {
        {0.1f, 0.118749999f, red}, // a defined value
        {0.9f, 0.119f, green}, // up to 0.119 the coordinate is used unchanged
        {0.1f, 0.3f, red}, // nearer the defined end: back to its s (0.1 from the left)
        {0.9f, 0.3f, green},       {0.1f, 0.56f, white}, // just above the split: the undefined colour
        {0.9f, 0.99f, white},      {0.5f, 0.05f, CLEARED}, // alpha below 0.003 is discarded
    };
    for (const auto& c : cases) {
        // All corners share one coordinate, so it does not matter which pixel of the quad is read.
        quad(-1, -1, 1, 1, {c.s, c.t});
        EXPECT_EQ(pixel(32, 24), c.color) << c.s << ", " << c.t;
    }
}

TEST_F(SnippetBehaviour, ModeShapeFactorBlendsTheGeometryAndScalesTheColourCoordinate) {
    useProgram({R::vs_MinimalTexture_ModeShape}, {R::src_Texture, R::fs_Unlit});
    // Three texels, red below s = 1/3, green up to 2/3 and blue above, so the colour drawn tells
    // which s the vertex snippet produced.
    texture(3, 1, {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1});
    set(wvk::UniformInt("u_texture2D", 0));
    set(wvk::UniformFloat("u_modeShapeZeroTextureCoord", wvk::Vec2f(0.5f, 0.0f)));
    // This attribute's location is asked from the linked program, while positions and texture
    // coordinates use the fixed numbers 0 and 8. A negative answer means that the program has no
    // such active attribute and must not reach the casts below.
    const int undisplaced = m_program->attributeLocation(m_context.p(), "a_undispVertex");
    ASSERT_GE(undisplaced, 0);

    // Undisplaced a band at the left of the view, displaced one at the right; every s is 0.1 (red).
    const std::vector<float> left = {-1, -1, 0, -0.6f, -1, 0, -0.6f, 1, 0, -1, -1, 0, -0.6f, 1, 0, -1, 1, 0};
    const std::vector<float> right = {0.6f, -1, 0, 1, -1, 0, 1, 1, 0, 0.6f, -1, 0, 1, 1, 0, 0.6f, 1, 0};
    const std::vector<float> texCoords = {0.1f, 0.5f, 0.1f, 0.5f, 0.1f, 0.5f, 0.1f, 0.5f, 0.1f, 0.5f, 0.1f, 0.5f};
    const std::vector<int> red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255};
    const struct {
        // f moves each vertex from the undisplaced to the displaced position: at 0.5 the left
        // edges meet at (-1 + 0.6) / 2 = -0.2, which puts the band in the middle. k scales the
        // distance of s from 0.5: 0.5 + k * (0.1 - 0.5) gives 0.1, 0.5 and 0.9 for k = 1, 0 and
        // -1.
        float f, k;
        std::vector<int> atLeft, atMiddle, atRight;
    } cases[] = {
        {0.0f, 0.0f, green, CLEARED, CLEARED}, // undisplaced, every s at the zero value's place
        {0.0f, 1.0f, red, CLEARED, CLEARED},   {1.0f, 1.0f, CLEARED, CLEARED, red}, // displaced
        {0.5f, 1.0f, CLEARED, red, CLEARED}, // half way
        {0.0f, -1.0f, blue, CLEARED, CLEARED}, // s mirrored about 0.5: 0.9
    };
    for (const auto& c : cases) {
        set(wvk::UniformFloat("u_modeShapeFactor", c.f));
        set(wvk::UniformFloat("u_modeShapeFactorScalar", c.k));
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT);
        m_gl->glEnableVertexAttribArray(0);
        // Attribute 0 carries the displaced band, the other attribute the undisplaced one;
        // swapping them would mirror every result. The drawing is done here because quad() has no
        // third attribute.
        m_gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, right.data());
        m_gl->glEnableVertexAttribArray(static_cast<GLuint>(undisplaced));
        m_gl->glVertexAttribPointer(static_cast<GLuint>(undisplaced), 3, GL_FLOAT, GL_FALSE, 0, left.data());
        m_gl->glEnableVertexAttribArray(8);
        m_gl->glVertexAttribPointer(8, 2, GL_FLOAT, GL_FALSE, 0, texCoords.data());
        m_gl->glDrawArrays(GL_TRIANGLES, 0, 6);
        m_gl->glDisableVertexAttribArray(0);
        m_gl->glDisableVertexAttribArray(static_cast<GLuint>(undisplaced));
        m_gl->glDisableVertexAttribArray(8);
        const std::string label = "f " + std::to_string(c.f) + ", k " + std::to_string(c.k);
        // One sample in each place where the band can be; the two that miss it must stay cleared,
        // which shows that the geometry moved and was not just recoloured.
        EXPECT_EQ(pixel(6, 24), c.atLeft) << label;
        EXPECT_EQ(pixel(32, 24), c.atMiddle) << label;
        EXPECT_EQ(pixel(57, 24), c.atRight) << label;
    }
}

TEST_F(SnippetBehaviour, DistanceScaledPointsHalveWhenTheEyeDistanceDoubles) {
    // 90 degrees vertically, near 1, far 10.
    const double aspect = static_cast<double>(WIDTH) / HEIGHT;
    // Values are given row by row. The depth entries follow from near 1 and far 10: -(10 + 1) /
    // (10 - 1) and -2 * 10 * 1 / (10 - 1).
    const wvk::Mat4d perspective(1 / aspect, 0, 0, 0, 0, 1, 0, 0, 0, 0, -11.0 / 9.0, -20.0 / 9.0, 0, 0, -1, 0);
    // Without this, desktop OpenGL ignores the point size written by the vertex shader and draws
    // with the fixed glPointSize value.
    m_gl->glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
    std::vector<int> widths;
    for (double distance : {2.0, 4.0}) {
        const wvk::Mat4d view(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -distance, 0, 0, 0, 1);
        const wvk::MatrixState state(wvk::Vec2i(0, 0), wvk::Vec2ui(WIDTH, HEIGHT), perspective, view);
        useProgram({R::vs_DistanceScaledPoints}, {R::src_Color, R::fs_Unlit}, state);
        set(wvk::UniformFloat("u_color", wvk::Color4f(1, 1, 1, 1)));
        // A radius of 8 pixel heights at unit distance: 8 pixels wide at distance 2.
        set(wvk::UniformFloat("u_pointRadius", 8.0f * state.pixelHeightAtUnitDistance()));
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const float origin[3] = {0, 0, 0};
        m_gl->glEnableVertexAttribArray(0);
        m_gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, origin);
        m_gl->glDrawArrays(GL_POINTS, 0, 1);
        m_gl->glDisableVertexAttribArray(0);
        int width = 0;
        // Counts the fully white pixels across the middle row, which gives the diameter of the
        // point because it is centred in the view. At distance 2 the radius is 8 / 2 = 4 pixels,
        // so 8 are counted; at distance 4 it is 2, so 4.
        for (int x = 0; x < WIDTH; ++x) width += pixel(x, 24) == std::vector<int>{255, 255, 255, 255} ? 1 : 0;
        widths.push_back(width);
        // Each round needs a program with its own matrices. useProgram() overwrites m_program, so
        // the old one is deleted first.
        TearDownProgram();
    }
    m_gl->glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
    EXPECT_EQ(widths, (std::vector<int>{8, 4}));
}

TEST_F(SnippetBehaviour, FlatNormalsLightATriangleByOneNormal) {
    // The triangle lies 2 units in front of the eye; a parallel projection keeps it in view.
    const wvk::Mat4d projection(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -2, 0, 0, 0, 1);
    const wvk::Mat4d view(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -2, 0, 0, 0, 1);
    const wvk::MatrixState state(wvk::Vec2i(0, 0), wvk::Vec2ui(WIDTH, HEIGHT), projection, view);
    // A normal of its own at each corner; the last corner's (0, 0, 1) is the face normal.
    const std::vector<float> positions = {-0.6f, -0.6f, 0, 0.6f, -0.6f, 0, 0, 0.6f, 0};
    // Flat interpolation takes the normal of the last vertex of a triangle, OpenGL's default.
    // Giving that corner the true face normal is what makes the flat and the computed variants
    // comparable.
    const std::vector<float> normals = {1, 0, 0, 0, 1, 0, 0, 0, 1};

    typedef std::function<void(wvk::ShaderProgramGenerator&)> Configure;
    // Draws the same triangle with one variant of the program and returns the pixels near two of
    // its corners. Only configure differs between the calls, so any difference in colour comes
    // from how the normal is obtained.
    auto shade = [&](const Configure& configure) {
        useProgram({R::vs_Standard}, {R::src_Color, R::light_SimpleHeadlight, R::fs_Standard}, state, configure);
        set(wvk::UniformFloat("u_color", wvk::Color4f(0.5f, 0.5f, 0.5f, 1)));
        m_gl->glClearColor(0, 0, 0, 0);
        m_gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        m_gl->glEnableVertexAttribArray(0);
        m_gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions.data());
        m_gl->glEnableVertexAttribArray(2);
        m_gl->glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, 0, normals.data());
        m_gl->glDrawArrays(GL_TRIANGLES, 0, 3);
        m_gl->glDisableVertexAttribArray(0);
        m_gl->glDisableVertexAttribArray(2);
        // Near the first and the second corner.
        const std::vector<int> a = pixel(16, 12), b = pixel(47, 12);
        TearDownProgram();
        return std::vector<std::vector<int>>{a, b};
    };
    // Largest difference in any colour channel. Alpha is left out, since it is checked separately.
    auto difference = [](const std::vector<int>& a, const std::vector<int>& b) {
        int most = 0;
        for (size_t i = 0; i < 3; ++i) most = std::max(most, std::abs(a[i] - b[i]));
        return most;
    };

    const auto smooth = shade(nullptr);
    const auto flat = shade([](wvk::ShaderProgramGenerator& g) { g.enableFlatNormalInterpolation(); });
    const auto computed = shade([](wvk::ShaderProgramGenerator& g) { g.enableFragmentComputedFlatNormals(); });
    for (const auto& pair : {smooth, flat, computed}) {
        // Two cleared pixels would also differ by nothing, so the comparisons below mean something
        // only if the triangle covers both points.
        EXPECT_EQ(pair[0][3], 255) << "drawn";
        EXPECT_EQ(pair[1][3], 255) << "drawn";
    }
    EXPECT_GT(difference(smooth[0], smooth[1]), 20) << "interpolated normals differ across the face";
    EXPECT_LT(difference(flat[0], flat[1]), 8) << "one normal: only the light and view directions vary";
    EXPECT_LE(difference(flat[0], computed[0]), 1) << "the derivatives give the face normal";
    EXPECT_LE(difference(flat[1], computed[1]), 1);
}

} // namespace
} // namespace snippet_behaviour_real_open_gl_test
