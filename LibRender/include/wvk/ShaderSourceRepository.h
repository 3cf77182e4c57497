#pragma once

#include "wvk/CharArray.h"
#include "wvk/Object.h"
#include "wvk/String.h"

namespace wvk {

class OpenGLCapabilities;

// The built-in GLSL snippets, addressed by identifier. A shader stage is
// assembled from function snippets (calc, src_, light_, checkDiscard_) and
// one main snippet (vs_, fs_, gs_); function snippets come first so that the
// main snippet sees their marker macros.
class ShaderSourceRepository : public Object {
public:
    enum ShaderIdent {
        calc_PointSizeDirect = 0,
        calcClipDistances = 1,
        calcShadowCoord = 2,
        src_Color = 3,
        src_TwoSidedColor = 4,
        src_Texture = 5,
        src_TextureGlobalAlpha = 6,
        src_TextureFromPointCoord = 7,
        src_TextureMultiSample = 8,
        src_TextureRectFromFragCoord_v33 = 9,
        src_TextureModulateGlobalAlpha = 10,
        src_TextureFringes = 11,
        src_TextureFringesGlobalAlpha = 12,
        src_MultiTexture_SG2 = 13,
        src_MultiTexture_Fringes_SG2 = 14,
        light_PassThrough = 15,
        light_Phong = 16,
        light_PhongDual = 17,
        light_SimpleHeadlight = 18,
        light_Headlight = 19,
        checkDiscard_ClipDistances = 20,

        vs_Standard = 21,
        vs_EnvironmentMapping = 22,
        vs_FullScreenQuad = 23,
        vs_Minimal = 24,
        vs_MinimalTexture = 25,
        vs_VectorDrawer = 26,
        vs_VectorSimple = 27,
        vs_DistanceScaledPoints = 28,
        vs_ParticleTraceArrows = 29,
        vs_ParticleTraceComets = 30,
        vs_FixedPixelSize = 31,
        vs_Standard_WorldPos = 32,
        vs_Standard_ModeShape = 33,
        vs_Standard_NoTexture_ModeShape = 34,
        vs_EnvironmentMapping_ModeShape = 35,
        vs_Minimal_ModeShape = 36,
        vs_MinimalTexture_ModeShape = 37,

        fs_Standard = 38,
        fs_Shadow_v33 = 39,
        fs_Unlit = 40,
        fs_Void = 41,
        fs_FixedColorMagenta = 42,
        fs_Text = 43,
        fs_TextAlphaClipped = 44,
        fs_VectorDrawer = 45,
        fs_VectorSimple = 46,
        fs_UnlitInstancedDrawer = 47,
        fs_CenterLitSpherePoints = 48,
        fs_ParticleTraceArrows = 49,
        fs_ParticleTraceComets = 50,
        fs_GradientTopBottom = 51,
        fs_GradientTopMiddleBottom = 52,
        fs_HighlightStencilBlur_v33 = 53,
        fs_HighlightStencilDraw = 54,
        fs_HighlightStencilMix_v33 = 55,
        fs_GaussianBlur = 56,
        fs_HighlightMix = 57,
        fs_DepthPeeling_Init = 58,
        fs_DepthPeeling_Peel_v33 = 59,
        fs_DepthPeeling_Blend_v33 = 60,
        fs_DepthPeeling_Final_v33 = 61,
        fs_DepthPeelingFront_Init = 62,
        fs_DepthPeelingFront_Peel_v33 = 63,
        fs_DepthPeelingFront_Blend_v33 = 64,
        fs_DepthPeelingFront_Final_v33 = 65,
        fs_TransparentWeightedAverage_Init_v33 = 66,
        fs_TransparentWeightedAverage_Final_v33 = 67,
        fs_TransparentWeightedAverage_Final_Multisample_v33 = 68,

        gs_PassThroughTriangle_v33 = 69
    };
    static const int SHADER_IDENT_COUNT = 70;

    ShaderSourceRepository();
    ~ShaderSourceRepository() override;

    // Replaces the array contents with the snippet's built-in text (8-bit,
    // every line ending in a line feed). Override to supply other texts.
    virtual bool rawShaderSource(ShaderIdent shaderIdent, CharArray* rawSource);

    // The snippet with the version prefix that suits the context: OpenGL ES
    // always gets "#version 100" and a float precision; desktop OpenGL gets
    // "#version 120" unless the snippet begins with a directive of its own.
    String shaderSource(ShaderIdent shaderIdent, const OpenGLCapabilities& capabilities);

    // The identifier's name; null for a value outside the enumeration.
    static const char* identString(ShaderIdent shaderIdent);
};

} // namespace wvk
