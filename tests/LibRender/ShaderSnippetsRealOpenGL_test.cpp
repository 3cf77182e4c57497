/*
 * Builds whole GLSL programs out of shader snippets and links them on a live OpenGL context. One
 * static table drives the tests: a context-free test checks that its rows name each snippet
 * identifier, and two fixture tests walk the same rows and pass them to links(). The lit and es
 * flags of a row, together with the capabilities and the FlatNormals value passed in, decide which
 * variants get built. links() hands back an assertion result rather than a bool, so a failed
 * EXPECT_TRUE prints the driver's log and the generated sources.
 */
#include "EglOpenGL.h"
#include "RenderTestSupport.h"

#include "wvk/Shader.h"
#include "wvk/ShaderProgram.h"
#include "wvk/ShaderProgramGenerator.h"
#include "wvk/ShaderSourceProvider.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// Mesa's GLSL compiler checks every built-in snippet: each takes part in at
// least one program of the table below, assembled by the generator and
// linked on the real context.

namespace shader_snippets_real_open_gl_test {
namespace {

typedef wvk::ShaderSourceRepository R;

// One row of the table. Rows are filled by position, so a field inserted or moved here shifts the
// values in each row below. Identifiers are handed to the generator in list order, which matters
// for helpers such as calcClipDistances: it defines a marker macro, and a macro is visible only to
// the text after it.
struct SnippetProgram {
    // Serves both as the generator's program name and as the label in failure messages.
    const char* name;
    std::vector<R::ShaderIdent> vertex;
    std::vector<R::ShaderIdent> fragment;
    // An empty list means that no geometry code is added, so the program has just a vertex and a
    // fragment part.
    std::vector<R::ShaderIdent> geometry;
    // Literal code placed before the fragment snippets (the macros a snippet asks its caller for).
    const char* fragmentDefines;
    // Lights with the eye-space normal: also built with each flat-normal option.
    bool lit;
    // Only snippets without a version line or an extension of their own: also built as OpenGL ES text.
    bool es;
};

// Marks a row without defines; links() tests for null before it builds a string from the pointer.
// FlatNormals::NONE does not clash with it because that enumeration is scoped.
const char* const NONE = nullptr;

// The table is built on the first call and shared by later ones, so the returned reference stays
// valid for the whole run and the tests see identical rows.
const std::vector<SnippetProgram>& snippetPrograms() {
    // The es flag follows the snippet text, not the _v33 suffix: "weighted average init" and
    // "weighted average final" are built for OpenGL ES, while "shadow" is not, because
    // fs_Shadow_v33 starts with its own "#version 330" line. The two fs_GaussianBlur rows differ
    // in their defines: one blurs vertically with kernel size 9.0, the other sets USE_TEXTURE_RECT
    // inside the extension section markers and blurs horizontally with 5.0.
    static const std::vector<SnippetProgram> programs = {
        {"headlight", {R::vs_Standard}, {R::src_Color, R::light_SimpleHeadlight, R::fs_Standard}, {}, NONE, true, true},
        {"clipped two-sided",
         {R::calcClipDistances, R::vs_Standard},
         {R::checkDiscard_ClipDistances, R::src_TwoSidedColor, R::light_Headlight, R::fs_Standard},
         {},
         NONE,
         true,
         true},
        {"phong texture", {R::vs_Standard}, {R::src_Texture, R::light_Phong, R::fs_Standard}, {}, NONE, true, true},
        {"dual phong",
         {R::vs_Standard},
         {R::src_TextureGlobalAlpha, R::light_PhongDual, R::fs_Standard},
         {},
         NONE,
         true,
         true},
        {"shadow",
         {R::calcShadowCoord, R::vs_Standard},
         {R::src_Color, R::light_Phong, R::fs_Shadow_v33},
         {},
         NONE,
         true,
         false},
        {"environment",
         {R::vs_EnvironmentMapping},
         {R::src_Texture, R::light_PassThrough, R::fs_Standard},
         {},
         NONE,
         false,
         true},
        {"environment mode shape",
         {R::calcClipDistances, R::vs_EnvironmentMapping_ModeShape},
         {R::checkDiscard_ClipDistances, R::src_TextureModulateGlobalAlpha, R::light_PassThrough, R::fs_Standard},
         {},
         NONE,
         false,
         true},
        {"fringes",
         {R::vs_Standard},
         {R::src_TextureFringes, R::light_SimpleHeadlight, R::fs_Standard},
         {},
         NONE,
         true,
         true},
        {"fringes mode shape",
         {R::vs_Standard_ModeShape},
         {R::src_TextureFringesGlobalAlpha, R::light_Headlight, R::fs_Standard},
         {},
         NONE,
         true,
         true},
        {"draped",
         {R::vs_Standard_WorldPos},
         {R::src_MultiTexture_SG2, R::light_SimpleHeadlight, R::fs_Standard},
         {},
         NONE,
         true,
         true},
        {"draped fringes",
         {R::vs_Standard_WorldPos},
         {R::src_MultiTexture_Fringes_SG2, R::light_Phong, R::fs_Standard},
         {},
         NONE,
         true,
         true},
        {"untextured mode shape",
         {R::vs_Standard_NoTexture_ModeShape},
         {R::src_Color, R::light_PhongDual, R::fs_Standard},
         {},
         NONE,
         true,
         true},
        {"clipped points",
         {R::calc_PointSizeDirect, R::calcClipDistances, R::vs_Minimal},
         {R::checkDiscard_ClipDistances, R::src_Color, R::fs_Unlit},
         {},
         NONE,
         false,
         true},
        {"minimal mode shape",
         {R::calcClipDistances, R::vs_Minimal_ModeShape},
         {R::checkDiscard_ClipDistances, R::src_Color, R::fs_Unlit},
         {},
         NONE,
         false,
         true},
        {"textured mode shape", {R::vs_MinimalTexture_ModeShape}, {R::src_Texture, R::fs_Unlit}, {}, NONE, false, true},
        {"text", {R::vs_MinimalTexture}, {R::fs_Text}, {}, NONE, false, true},
        {"clipped text",
         {R::calcClipDistances, R::vs_MinimalTexture},
         {R::checkDiscard_ClipDistances, R::fs_TextAlphaClipped},
         {},
         NONE,
         false,
         true},
        {"vector drawer",
         {R::calcClipDistances, R::vs_VectorDrawer},
         {R::checkDiscard_ClipDistances, R::fs_VectorDrawer},
         {},
         NONE,
         false,
         true},
        {"vector simple", {R::calcClipDistances, R::vs_VectorSimple}, {R::fs_VectorSimple}, {}, NONE, false, true},
        {"fixed pixel size",
         {R::calcClipDistances, R::vs_FixedPixelSize},
         {R::checkDiscard_ClipDistances, R::fs_VectorDrawer},
         {},
         NONE,
         false,
         true},
        {"instanced", {R::vs_VectorSimple}, {R::fs_UnlitInstancedDrawer}, {}, NONE, false, true},
        {"sphere points",
         {R::calcClipDistances, R::vs_DistanceScaledPoints},
         {R::checkDiscard_ClipDistances, R::src_Color, R::fs_CenterLitSpherePoints},
         {},
         NONE,
         false,
         true},
        {"point sprites",
         {R::calc_PointSizeDirect, R::vs_Minimal},
         {R::src_TextureFromPointCoord, R::fs_Unlit},
         {},
         NONE,
         false,
         true},
        {"trace arrows",
         {R::calcClipDistances, R::vs_ParticleTraceArrows},
         {R::checkDiscard_ClipDistances, R::src_Color, R::fs_ParticleTraceArrows},
         {},
         NONE,
         false,
         true},
        {"trace comets",
         {R::vs_ParticleTraceComets},
         {R::src_Texture, R::fs_ParticleTraceComets},
         {},
         NONE,
         false,
         true},
        {"gradient", {R::vs_FullScreenQuad}, {R::fs_GradientTopBottom}, {}, NONE, false, true},
        {"three-colour gradient", {R::vs_FullScreenQuad}, {R::fs_GradientTopMiddleBottom}, {}, NONE, false, true},
        {"magenta", {R::vs_Minimal}, {R::fs_FixedColorMagenta}, {}, NONE, false, true},
        {"void", {R::vs_Minimal}, {R::fs_Void}, {}, NONE, false, true},
        {"multisample texture",
         {R::vs_MinimalTexture},
         {R::src_TextureMultiSample, R::fs_Unlit},
         {},
         NONE,
         false,
         false},
        {"rectangle texture",
         {R::vs_Minimal},
         {R::src_TextureRectFromFragCoord_v33, R::fs_Unlit},
         {},
         NONE,
         false,
         false},
        {"highlight blur", {R::vs_FullScreenQuad}, {R::fs_HighlightStencilBlur_v33}, {}, NONE, false, false},
        {"highlight draw",
         {R::calcClipDistances, R::vs_Minimal},
         {R::checkDiscard_ClipDistances, R::fs_HighlightStencilDraw},
         {},
         NONE,
         false,
         true},
        {"highlight stencil mix", {R::vs_FullScreenQuad}, {R::fs_HighlightStencilMix_v33}, {}, NONE, false, false},
        {"gaussian blur",
         {R::vs_FullScreenQuad},
         {R::fs_GaussianBlur},
         {},
         "#define VERTICAL_BLUR\n#define KERNEL_SIZE 9.0\n",
         false,
         true},
        {"gaussian blur rectangle",
         {R::vs_FullScreenQuad},
         {R::fs_GaussianBlur},
         {},
         "//!WVK_BEGIN_EXTENSION_SECTION\n#define USE_TEXTURE_RECT\n//!WVK_END_EXTENSION_SECTION\n"
         "#define HORIZONTAL_BLUR\n#define KERNEL_SIZE 5.0\n",
         false,
         false},
        {"highlight mix", {R::vs_FullScreenQuad}, {R::fs_HighlightMix}, {}, NONE, false, true},
        {"dual peeling init",
         {R::calcClipDistances, R::vs_Standard},
         {R::checkDiscard_ClipDistances, R::fs_DepthPeeling_Init},
         {},
         NONE,
         false,
         true},
        {"dual peeling peel",
         {R::vs_Standard},
         {R::src_Color, R::light_SimpleHeadlight, R::fs_DepthPeeling_Peel_v33},
         {},
         NONE,
         true,
         false},
        {"dual peeling blend", {R::vs_FullScreenQuad}, {R::fs_DepthPeeling_Blend_v33}, {}, NONE, false, false},
        {"dual peeling final", {R::vs_FullScreenQuad}, {R::fs_DepthPeeling_Final_v33}, {}, NONE, false, false},
        {"front peeling init",
         {R::vs_Standard},
         {R::src_Color, R::light_Phong, R::fs_DepthPeelingFront_Init},
         {},
         NONE,
         true,
         false},
        {"front peeling peel",
         {R::calcClipDistances, R::vs_Standard},
         {R::checkDiscard_ClipDistances, R::src_Texture, R::light_Headlight, R::fs_DepthPeelingFront_Peel_v33},
         {},
         NONE,
         true,
         false},
        {"front peeling blend", {R::vs_FullScreenQuad}, {R::fs_DepthPeelingFront_Blend_v33}, {}, NONE, false, false},
        {"front peeling final", {R::vs_FullScreenQuad}, {R::fs_DepthPeelingFront_Final_v33}, {}, NONE, false, false},
        {"weighted average init",
         {R::vs_Standard},
         {R::src_Color, R::light_SimpleHeadlight, R::fs_TransparentWeightedAverage_Init_v33},
         {},
         NONE,
         true,
         true},
        {"weighted average final",
         {R::vs_FullScreenQuad},
         {R::fs_TransparentWeightedAverage_Final_v33},
         {},
         NONE,
         false,
         true},
        {"weighted average multisample",
         {R::vs_FullScreenQuad},
         {R::fs_TransparentWeightedAverage_Final_Multisample_v33},
         {},
         NONE,
         false,
         false},
        {"pass-through geometry",
         {R::vs_Minimal},
         {R::fs_FixedColorMagenta},
         {R::gs_PassThroughTriangle_v33},
         NONE,
         false,
         false},
    };
    return programs;
}

// Selects at most one of the generator's two flat-normal options; NONE leaves both off.
enum class FlatNormals { NONE, INTERPOLATION, COMPUTED };

// NONE takes the default branch and yields an empty string, so the message for a plain program
// gets no suffix.
const char* flatNormalsText(FlatNormals flat) {
    switch (flat) {
    case FlatNormals::INTERPOLATION:
        return " with flat normal interpolation";
    case FlatNormals::COMPUTED:
        return " with fragment-computed flat normals";
    default:
        return "";
    }
}

// The capabilities given to links() shape only the generated text and the message. Linking is done
// on m_context whatever they say, which is how one context can check text meant for OpenGL 2.1 or
// OpenGL ES 2.0.
class SnippetPrograms : public RealOpenGLTest {
protected:
    // Generates and links one program; on failure the message holds the
    // compiler's and linker's information log and the assembled sources.
    ::testing::AssertionResult links(const SnippetProgram& spec, const wvk::OpenGLCapabilities& capabilities,
                                     FlatNormals flat) {
        // A new generator per call keeps snippets and options of one program out of the next.
        wvk::ShaderProgramGenerator generator(spec.name, wvk::ShaderSourceProvider::instance(), capabilities);
        for (R::ShaderIdent ident : spec.vertex) generator.addVertexCode(ident);
        // Has to precede the fragment snippets, since a #define affects only the text that follows
        // it.
        if (spec.fragmentDefines) generator.addFragmentCode(wvk::String(spec.fragmentDefines));
        for (R::ShaderIdent ident : spec.fragment) generator.addFragmentCode(ident);
        for (R::ShaderIdent ident : spec.geometry) generator.addGeometryCode(ident);
        if (flat == FlatNormals::INTERPOLATION) generator.enableFlatNormalInterpolation();
        if (flat == FlatNormals::COMPUTED) generator.enableFragmentComputedFlatNormals();
        wvk::ref<wvk::ShaderProgram> program = generator.generate();

        // Must exist before linkProgram() runs, or the messages logged while linking would not be
        // captured.
        LogCapture log("qen.wvk.OpenGL", 1);
        const bool linked = program->linkProgram(m_context.p());
        std::string details;
        for (const std::string& line : log.lines()) details += line + "\n";
        // Gathered on success as well, because the verdict is reached only after the shaders are
        // deleted.
        std::string sources;
        for (unsigned int i = 0; i < program->shaderCount(); ++i) {
            wvk::Shader* shader = program->shader(i);
            sources += "---- " + shader->shaderName().toStdString() + "\n" + shader->source().toStdString();
        }
        // Both return statements come after this clean-up, so a failing program does not leave its
        // objects behind for the many links that follow on the same context. The shaders need
        // their own loop: in OpenGL, deleting a program detaches its shaders but does not delete
        // them.
        program->deleteProgram(m_context.p());
        for (unsigned int i = 0; i < program->shaderCount(); ++i) program->shader(i)->deleteShader(m_context.p());

        // For the "shadow" row with interpolation at version 2.1 this gives: 'shadow' with flat
        // normal interpolation (OpenGL 2.1). The parentheses around the conditional are needed
        // because + binds tighter than ?:.
        const std::string what = std::string("'") + spec.name + "'" + flatNormalsText(flat) +
                                 (capabilities.isOpenGLES() ? " as OpenGL ES" : "") + " (OpenGL " +
                                 std::to_string(capabilities.majorVersion()) + "." +
                                 std::to_string(capabilities.minorVersion()) + ")";
        // A program that links but logs something counts as a failure too, so a compiler warning
        // captured here is enough to fail the test.
        if (linked && details.empty()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << what << " does not link:\n" << details << sources;
    }
};

// Uses plain TEST, not the fixture, so the check does not depend on a context. It is what makes
// the linking tests complete: a new identifier that no row mentions fails here by name.
TEST(SnippetProgramTable, UsesEverySnippet) {
    // Repeated use collapses in the set, so src_Color, named in many rows, still counts as 1. The
    // comparison with 1u below therefore means "used at least once".
    std::set<int> used;
    for (const SnippetProgram& spec : snippetPrograms()) {
        // Loops over pointers; listing the vectors themselves in the braces would copy them.
        for (const auto* list : {&spec.vertex, &spec.fragment, &spec.geometry}) {
            for (R::ShaderIdent ident : *list) used.insert(ident);
        }
    }
    for (int ident = 0; ident < R::SHADER_IDENT_COUNT; ++ident) {
        EXPECT_EQ(used.count(ident), 1u) << R::identString(static_cast<R::ShaderIdent>(ident));
    }
}

// A lit row is linked four times and an unlit one once. EXPECT_TRUE lets the loop go on after a
// failure, so one run reports each broken program.
TEST_F(SnippetPrograms, MesaCompilesAndLinksEverySnippetForDesktopOpenGL) {
    const wvk::OpenGLCapabilities probed = m_context->capabilities();
    // GLSL 1.30 belongs to OpenGL 3.0. On a lower version the probed run could not cover that form
    // of the flat qualifier, so the test stops here.
    ASSERT_TRUE(probed.supportsOpenGLVer(3, 0));
    // A 2.1 context takes the flat qualifier from GL_EXT_gpu_shader4 instead of GLSL 1.30.
    wvk::OpenGLCapabilities older = probed;
    // Changes the copy only; probed keeps the context's real values for the other links.
    older.configureOpenGLSupport(2, 1, true);

    for (const SnippetProgram& spec : snippetPrograms()) {
        EXPECT_TRUE(links(spec, probed, FlatNormals::NONE));
        if (!spec.lit) continue;
        EXPECT_TRUE(links(spec, probed, FlatNormals::INTERPOLATION));
        // The one variant built from the older capabilities, as the two versions obtain the flat
        // qualifier in different ways.
        EXPECT_TRUE(links(spec, older, FlatNormals::INTERPOLATION));
        EXPECT_TRUE(links(spec, probed, FlatNormals::COMPUTED));
    }
}

TEST_F(SnippetPrograms, MesaCompilesAndLinksTheSnippetsWithoutVersionLinesAsOpenGLES) {
    // The 4.5 context also takes "#version 100" (OpenGL ES 2.0) shaders.
    wvk::OpenGLCapabilities es;
    // Starts from default capabilities rather than the probed ones, so nothing from the desktop
    // context enters the generated text.
    es.configureOpenGLESSupport(2, 0);
    for (const SnippetProgram& spec : snippetPrograms()) {
        // A snippet with its own version line cannot take part: the generated text already opens
        // with one, and GLSL allows #version only ahead of all other code.
        if (!spec.es) continue;
        EXPECT_TRUE(links(spec, es, FlatNormals::NONE));
        // The interpolation variant is left out here; GLSL ES 1.00 has no flat qualifier.
        if (spec.lit) {
            EXPECT_TRUE(links(spec, es, FlatNormals::COMPUTED));
        }
    }
}

} // namespace
} // namespace shader_snippets_real_open_gl_test
