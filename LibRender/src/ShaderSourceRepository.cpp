/*
 * Turns a shader ident into GLSL text. The range the ident falls in selects a snippet store,
 * rawShaderSource copies the text with its lines padded, and shaderSource puts a header suited to
 * the context in front. Idents, snippet arrays and the name table are tied together by position
 * alone, so a new shader has to be inserted at the matching place in each.
 */
#include "wvk/ShaderSourceRepository.h"
#include "ShaderSnippets.h"

#include "wvk/Assert.h"
#include "wvk/OpenGLCapabilities.h"

#include <cstring>

namespace wvk {

namespace {

// Every stored line is padded with blanks to this width.
const size_t SNIPPET_LINE_WIDTH = 100;

// Indexed directly by ShaderIdent, so the order must follow the enum. An entry left out still
// compiles: the names after it shift by one and the last slot becomes null.
const char* const IDENT_NAMES[ShaderSourceRepository::SHADER_IDENT_COUNT] = {
    "calc_PointSizeDirect",
    "calcClipDistances",
    "calcShadowCoord",
    "src_Color",
    "src_TwoSidedColor",
    "src_Texture",
    "src_TextureGlobalAlpha",
    "src_TextureFromPointCoord",
    "src_TextureMultiSample",
    "src_TextureRectFromFragCoord_v33",
    "src_TextureModulateGlobalAlpha",
    "src_TextureFringes",
    "src_TextureFringesGlobalAlpha",
    "src_MultiTexture_SG2",
    "src_MultiTexture_Fringes_SG2",
    "light_PassThrough",
    "light_Phong",
    "light_PhongDual",
    "light_SimpleHeadlight",
    "light_Headlight",
    "checkDiscard_ClipDistances",
    "vs_Standard",
    "vs_EnvironmentMapping",
    "vs_FullScreenQuad",
    "vs_Minimal",
    "vs_MinimalTexture",
    "vs_VectorDrawer",
    "vs_VectorSimple",
    "vs_DistanceScaledPoints",
    "vs_ParticleTraceArrows",
    "vs_ParticleTraceComets",
    "vs_FixedPixelSize",
    "vs_Standard_WorldPos",
    "vs_Standard_ModeShape",
    "vs_Standard_NoTexture_ModeShape",
    "vs_EnvironmentMapping_ModeShape",
    "vs_Minimal_ModeShape",
    "vs_MinimalTexture_ModeShape",
    "fs_Standard",
    "fs_Shadow_v33",
    "fs_Unlit",
    "fs_Void",
    "fs_FixedColorMagenta",
    "fs_Text",
    "fs_TextAlphaClipped",
    "fs_VectorDrawer",
    "fs_VectorSimple",
    "fs_UnlitInstancedDrawer",
    "fs_CenterLitSpherePoints",
    "fs_ParticleTraceArrows",
    "fs_ParticleTraceComets",
    "fs_GradientTopBottom",
    "fs_GradientTopMiddleBottom",
    "fs_HighlightStencilBlur_v33",
    "fs_HighlightStencilDraw",
    "fs_HighlightStencilMix_v33",
    "fs_GaussianBlur",
    "fs_HighlightMix",
    "fs_DepthPeeling_Init",
    "fs_DepthPeeling_Peel_v33",
    "fs_DepthPeeling_Blend_v33",
    "fs_DepthPeeling_Final_v33",
    "fs_DepthPeelingFront_Init",
    "fs_DepthPeelingFront_Peel_v33",
    "fs_DepthPeelingFront_Blend_v33",
    "fs_DepthPeelingFront_Final_v33",
    "fs_TransparentWeightedAverage_Init_v33",
    "fs_TransparentWeightedAverage_Final_v33",
    "fs_TransparentWeightedAverage_Final_Multisample_v33",
    "gs_PassThroughTriangle_v33",
};

bool isValidIdent(ShaderSourceRepository::ShaderIdent shaderIdent) {
    const int value = static_cast<int>(shaderIdent);
    return value >= 0 && value < ShaderSourceRepository::SHADER_IDENT_COUNT;
}

// Expects an ident that isValidIdent has accepted. The tests run in ascending order, each taking
// the idents up to the last one of its group, and the group's first ident is subtracted to get the
// array index. vs_Minimal, three places after vs_Standard, reads VERTEX_SNIPPETS[3]. Whatever lies
// past the fragment group is the geometry shader.
const char* snippetText(int ident) {
    if (ident <= ShaderSourceRepository::checkDiscard_ClipDistances) return snippets::FUNCTION_SNIPPETS[ident];
    if (ident <= ShaderSourceRepository::vs_MinimalTexture_ModeShape) {
        return snippets::VERTEX_SNIPPETS[ident - ShaderSourceRepository::vs_Standard];
    }
    if (ident <= ShaderSourceRepository::fs_TransparentWeightedAverage_Final_Multisample_v33) {
        return snippets::FRAGMENT_SNIPPETS[ident - ShaderSourceRepository::fs_Standard];
    }
    return snippets::GEOMETRY_PASS_THROUGH_TRIANGLE;
}

} // namespace

ShaderSourceRepository::ShaderSourceRepository() {}

ShaderSourceRepository::~ShaderSourceRepository() {}

bool ShaderSourceRepository::rawShaderSource(ShaderIdent shaderIdent, CharArray* rawSource) {
    WVK_ASSERT(rawSource);
    if (!isValidIdent(shaderIdent)) {
        WVK_FAIL_MSG("Unhandled shader source ident");
        return false;
    }
    if (!rawSource) return false;

    const char* text = snippetText(static_cast<int>(shaderIdent));
    const size_t length = std::strlen(text);
    // Built in a local array, so the caller's array is untouched when the ident or pointer is
    // rejected.
    CharArray padded;
    size_t lineStart = 0;
    while (lineStart < length) {
        const char* lineEnd = static_cast<const char*>(std::memchr(text + lineStart, '\n', length - lineStart));
        // The last line may lack a line break; it then runs to the end of the text and still gets
        // one below.
        const size_t lineLength = (lineEnd ? static_cast<size_t>(lineEnd - text) : length) - lineStart;
        for (size_t i = 0; i < lineLength; ++i) padded.push_back(text[lineStart + i]);
        // A line of 40 characters gets 60 blanks, an empty one 100. A line longer than the width
        // is kept whole, because this loop then does not run.
        for (size_t i = lineLength; i < SNIPPET_LINE_WIDTH; ++i) padded.push_back(' ');
        padded.push_back('\n');
        // The extra 1 steps over the line break.
        lineStart += lineLength + 1;
    }
    *rawSource = padded;
    return true;
}

String ShaderSourceRepository::shaderSource(ShaderIdent shaderIdent, const OpenGLCapabilities& capabilities) {
    String source;
    CharArray rawSource;
    if (!rawShaderSource(shaderIdent, &rawSource) || rawSource.size() == 0) return source;

    // The header has to come first, since GLSL allows only blanks and comments ahead of #version.
    // OpenGL ES fragment shaders have no default float precision, hence the precision line.
    if (capabilities.isOpenGLES()) {
        source = "#version 100\nprecision highp float;\n";
    } else if (rawSource[0] != '#') {
        source = "#version 120\n";
    }
    source += String(rawSource.ptr(), rawSource.size());
    return source;
}

const char* ShaderSourceRepository::identString(ShaderIdent shaderIdent) {
    if (!isValidIdent(shaderIdent)) {
        WVK_FAIL_MSG("Unhandled shader ident");
        return nullptr;
    }
    return IDENT_NAMES[shaderIdent];
}

} // namespace wvk
