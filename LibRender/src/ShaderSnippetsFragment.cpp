#include "ShaderSnippets.h"

// clang-format off
namespace wvk {
namespace snippets {

// Fragment mains.
const char* const FRAGMENT_SNIPPETS[31] = {

// 38
R"GLSL(void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    gl_FragColor = lightFragment(srcFragment(), 1.0);
}
)GLSL",

// 39
R"GLSL(#version 330
// Lit with a 3 x 3 percentage-closer lookup in the shadow map.
uniform sampler2DShadow u_shadowMap;
in vec4 v_shadowCoord;
out vec4 o_fragColor;

void main()
{
    vec4 shadowCoord = v_shadowCoord;
    shadowCoord.z -= 0.0005;  // against self-shadowing

    // Outside the shadow map's window counts as lit.
    float shadowFactor = 1.0;
    vec2 projected = shadowCoord.xy / shadowCoord.w;
    if (projected.x >= 0.0 && projected.x <= 1.0 && projected.y >= 0.0 && projected.y <= 1.0)
    {
        float sum = 0.0;
        sum += textureProjOffset(u_shadowMap, shadowCoord, ivec2(-1, -1));
        sum += textureProjOffset(u_shadowMap, shadowCoord, ivec2(0, -1));
        sum += textureProjOffset(u_shadowMap, shadowCoord, ivec2(1, -1));
        sum += textureProjOffset(u_shadowMap, shadowCoord, ivec2(-1, 0));
        sum += textureProjOffset(u_shadowMap, shadowCoord, ivec2(0, 0));
        sum += textureProjOffset(u_shadowMap, shadowCoord, ivec2(1, 0));
        sum += textureProjOffset(u_shadowMap, shadowCoord, ivec2(-1, 1));
        sum += textureProjOffset(u_shadowMap, shadowCoord, ivec2(0, 1));
        sum += textureProjOffset(u_shadowMap, shadowCoord, ivec2(1, 1));
        shadowFactor = 0.111111 * sum;
    }

    o_fragColor = lightFragment(srcFragment(), shadowFactor);
}
)GLSL",

// 40
R"GLSL(void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    gl_FragColor = srcFragment();
}
)GLSL",

// 41
R"GLSL(void main()
{
}
)GLSL",

// 42
R"GLSL(void main()
{
    gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0);
}
)GLSL",

// 43
R"GLSL(// Text: the glyph atlas gives the coverage.
uniform sampler2D u_texture2D;
uniform vec3 u_color;
varying vec2 v_texCoord;

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    gl_FragColor = vec4(u_color, texture2D(u_texture2D, v_texCoord).a);
}
)GLSL",

// 44
R"GLSL(// Text with faint coverage cut away and the rest kept nearly opaque.
uniform sampler2D u_texture2D;
uniform vec3 u_color;
varying vec2 v_texCoord;

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    float a = texture2D(u_texture2D, v_texCoord).a;
    if (a < 0.25) discard;
    gl_FragColor = vec4(u_color, 0.7 + 0.3 * (a - 0.25) / (1.0 - 0.25));
}
)GLSL",

// 45
R"GLSL(varying float v_diffuse;
uniform vec3 u_color;

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    gl_FragColor = vec4(u_color * v_diffuse, 1.0);
}
)GLSL",

// 46
R"GLSL(uniform vec3 u_color;

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    gl_FragColor = vec4(u_color, 1.0);
}
)GLSL",

// 47
R"GLSL(uniform vec3 u_color;

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    gl_FragColor = vec4(u_color, 1.0);
}
)GLSL",

// 48
R"GLSL(// Point sprites shaded as spheres lit along the view direction.
varying vec3 v_ecPosition;

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    vec3 N;
    N.xy = gl_PointCoord * vec2(2.0, -2.0) + vec2(-1.0, 1.0);
    float m = dot(N.xy, N.xy);
    if (m > 1.0) discard;  // outside the circle
    N.z = sqrt(1.0 - m);
    float diffuse = max(0.0, N.z);
    vec4 color = srcFragment();
    gl_FragColor = vec4(color.rgb * diffuse, color.a);
}
)GLSL",

// 49
R"GLSL(// Particle trace ribbons shaped as arrows: a head and a tail of half its width.
varying vec2 v_circleFactors;

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    vec3 N;
    N.xy = v_circleFactors;
    float m = abs(N.x) + abs(N.y);
    if (m > 1.0) discard;
    if (N.y < 0.0001)
    {
        if (abs(N.x) > 0.5) discard;
        N.x *= 2.0;
        m = abs(N.x) + abs(N.y);
    }
    N.z = sqrt(max(0.0, 1.0 - m));
    vec4 color = srcFragment();
    gl_FragColor = vec4(color.rgb * max(0.0, N.z), 1.0);
}
)GLSL",

// 50
R"GLSL(// Particle trace ribbons shaped as tubes that fade out.
varying vec2 v_circleFactors;
varying float v_alpha;

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    vec3 N;
    N.xy = v_circleFactors;
    float m = dot(N.xy, N.xy);
    if (m > 1.0) discard;
    N.z = sqrt(1.0 - m);
    vec4 color = srcFragment();
    gl_FragColor = vec4(color.rgb * max(0.0, N.z), v_alpha);
}
)GLSL",

// 51
R"GLSL(// Background from the bottom colour (t = 0) to the top colour (t = 1).
uniform vec4 u_topColor;
uniform vec4 u_bottomColor;
varying vec2 v_texCoord;

void main()
{
    float t = v_texCoord.y;
    gl_FragColor = u_bottomColor + (u_topColor - u_bottomColor) * t;
}
)GLSL",

// 52
R"GLSL(// Background through three colours: bottom (t = 0), middle (t = 0.5) and top (t = 1).
uniform vec4 u_topColor;
uniform vec4 u_middleColor;
uniform vec4 u_bottomColor;
varying vec2 v_texCoord;

void main()
{
    float t = v_texCoord.y;
    if (t > 0.5)
    {
        gl_FragColor = u_middleColor + (u_topColor - u_middleColor) * 2.0 * (t - 0.5);
    }
    else
    {
        gl_FragColor = u_bottomColor + (u_middleColor - u_bottomColor) * 2.0 * t;
    }
}
)GLSL",

// 53
R"GLSL(#extension GL_ARB_texture_rectangle : enable
// Grows the highlight mask: the strongest texel of the 5 x 5 around the fragment.
uniform sampler2DRect u_texture2DRect;

void main()
{
    vec4 strongest = vec4(0.0, 0.0, 0.0, 0.0);
    for (int y = -2; y <= 2; ++y)
    {
        for (int x = -2; x <= 2; ++x)
        {
            vec4 texel = texture2DRect(u_texture2DRect, gl_FragCoord.xy + vec2(float(x), float(y)));
            if (texel.a > strongest.a) strongest = texel;
        }
    }
    gl_FragData[0] = strongest;
}
)GLSL",

// 54
R"GLSL(// The highlighted parts drawn into the mask.
uniform vec4 u_color;

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    gl_FragData[0] = u_color;
}
)GLSL",

// 55
R"GLSL(#extension GL_ARB_texture_rectangle : enable
// The mask where it is set.
uniform sampler2DRect u_texture2DRect;

void main()
{
    vec4 texel = texture2DRect(u_texture2DRect, gl_FragCoord.xy);
    if (texel.a <= 0.0) discard;
    gl_FragColor = texel;
}
)GLSL",

// 56
R"GLSL(//!WVK_BEGIN_EXTENSION_SECTION
#ifdef USE_TEXTURE_RECT
#extension GL_ARB_texture_rectangle : enable
#endif
//!WVK_END_EXTENSION_SECTION
// One direction of a separable Gaussian blur. The caller defines VERTICAL_BLUR or
// HORIZONTAL_BLUR, the odd KERNEL_SIZE as a float and, for a rectangle texture read
// in pixels, USE_TEXTURE_RECT.
uniform float u_sigma;
#ifdef USE_TEXTURE_RECT
uniform sampler2DRect u_blurSampler;
#else
uniform sampler2D u_blurSampler;
uniform float u_blurSize;
varying vec2 v_texCoord;
#endif

#if defined(VERTICAL_BLUR)
const vec2 blurDirection = vec2(0.0, 1.0);
#elif defined(HORIZONTAL_BLUR)
const vec2 blurDirection = vec2(1.0, 0.0);
#else
#error Define VERTICAL_BLUR or HORIZONTAL_BLUR
#endif
#ifndef KERNEL_SIZE
#error Define KERNEL_SIZE
#endif

const float pi = 3.14159265;
const float numBlurPixelsPerSide = (KERNEL_SIZE - 1.0) / 2.0;

vec4 blurSample(float offset)
{
#ifdef USE_TEXTURE_RECT
    return texture2DRect(u_blurSampler, gl_FragCoord.xy + offset * blurDirection);
#else
    return texture2D(u_blurSampler, v_texCoord + offset * u_blurSize * blurDirection);
#endif
}

void main()
{
    // Weights by incremental evaluation of the Gaussian.
    vec3 g;
    g.x = 1.0 / (sqrt(2.0 * pi) * u_sigma);
    g.y = exp(-0.5 / (u_sigma * u_sigma));
    g.z = g.y * g.y;

    vec4 sum = blurSample(0.0) * g.x;
    float weightSum = g.x;
    g.xy *= g.yz;
    for (float i = 1.0; i <= numBlurPixelsPerSide; i += 1.0)
    {
        sum += blurSample(-i) * g.x;
        sum += blurSample(i) * g.x;
        weightSum += 2.0 * g.x;
        g.xy *= g.yz;
    }
    gl_FragColor = sum / weightSum;
}
)GLSL",

// 57
R"GLSL(// The blurred mask as a halo: rising to full strength at mask alpha 0.5, fading inside.
uniform vec3 u_highlightColor;
uniform sampler2D u_texture2D;
varying vec2 v_texCoord;

void main()
{
    float a = texture2D(u_texture2D, v_texCoord).a;
    float s = a <= 0.5 ? 1.0 : 0.0;
    float alpha = s * a * 2.0 + (1.0 - s) * (1.0 - a) * 4.0;
    gl_FragColor = vec4(u_highlightColor, alpha);
}
)GLSL",

// 58
R"GLSL(// Dual depth peeling, first pass: blended with MAX to find the nearest and farthest depth.
void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    float z = gl_FragCoord.z;
    gl_FragColor.xy = vec2(-z, z);
}
)GLSL",

// 59
R"GLSL(#version 140
#extension GL_ARB_texture_rectangle : enable
// Dual depth peeling, peel pass: the nearest layer is blended front to back into draw
// buffer 1, the farthest goes to draw buffer 2, the depths of the layers still to peel
// to draw buffer 0.
uniform sampler2DRect DepthBlenderTex;
uniform sampler2DRect FrontBlenderTex;
uniform sampler2DRect SolidDepthTex;
#define MAX_DEPTH 1.0

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    float z = gl_FragCoord.z;
    vec2 depthBlender = texture2DRect(DepthBlenderTex, gl_FragCoord.xy).xy;
    vec4 front = texture2DRect(FrontBlenderTex, gl_FragCoord.xy);
    float solidDepth = texture2DRect(SolidDepthTex, gl_FragCoord.xy).r;

    vec4 depthOut = vec4(depthBlender, 0.0, 0.0);
    vec4 frontOut = front;
    vec4 backOut = vec4(0.0);

    float nearestDepth = -depthBlender.x;
    float farthestDepth = depthBlender.y;
    float alphaMultiplier = 1.0 - front.w;

    if (z < nearestDepth || z > farthestDepth || z > solidDepth)
    {
        // Not part of the remaining layers.
        depthOut.xy = vec2(-MAX_DEPTH, -MAX_DEPTH);
    }
    else if (z > nearestDepth && z < farthestDepth)
    {
        // To be peeled in a later pass.
        depthOut.xy = vec2(-z, z);
    }
    else
    {
        vec4 color = lightFragment(srcFragment(), 1.0);
        depthOut.xy = vec2(-MAX_DEPTH, -MAX_DEPTH);
        if (z == nearestDepth)
        {
            frontOut.rgb += color.rgb * color.a * alphaMultiplier;
            frontOut.w = 1.0 - alphaMultiplier * (1.0 - color.a);
        }
        else
        {
            backOut += color;
        }
    }

    gl_FragData[0] = depthOut;
    gl_FragData[1] = frontOut;
    gl_FragData[2] = backOut;
}
)GLSL",

// 60
R"GLSL(#version 140
#extension GL_ARB_texture_rectangle : enable
// Dual depth peeling, blend pass: only written pixels count in an occlusion query.
uniform sampler2DRect TempTex;

void main()
{
    vec4 color = texture2DRect(TempTex, gl_FragCoord.xy);
    if (color.a == 0.0) discard;
    gl_FragColor = color;
}
)GLSL",

// 61
R"GLSL(#version 140
#extension GL_ARB_texture_rectangle : enable
// Dual depth peeling, final pass: the front layers over the back layers.
uniform sampler2DRect FrontBlenderTex;
uniform sampler2DRect BackBlenderTex;
varying vec2 v_texCoord;

void main()
{
    // From the texture coordinate, so that a viewport offset does not matter.
    vec2 texelCoord = vec2(textureSize(FrontBlenderTex)) * v_texCoord;
    vec4 front = texture2DRect(FrontBlenderTex, texelCoord);
    vec3 back = texture2DRect(BackBlenderTex, texelCoord).rgb;
    gl_FragColor = vec4(front.rgb + back * (1.0 - front.w), 1.0);
}
)GLSL",

// 62
R"GLSL(#version 140
#extension GL_ARB_texture_rectangle : enable
// Front-to-back depth peeling, first layer.
uniform sampler2DRect SolidDepthTex;

void main()
{
    // Bit-exact against the opaque depth buffer.
    if (gl_FragCoord.z > texture2DRect(SolidDepthTex, gl_FragCoord.xy).r) discard;
    vec4 color = lightFragment(srcFragment(), 1.0);
    gl_FragColor = vec4(color.rgb * color.a, 1.0 - color.a);
}
)GLSL",

// 63
R"GLSL(#version 140
#extension GL_ARB_texture_rectangle : enable
// Front-to-back depth peeling, next layer: behind the previous one, before the opaque scene.
uniform sampler2DRect DepthTex;
uniform sampler2DRect SolidDepthTex;

void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    float z = gl_FragCoord.z;
    if (z > texture2DRect(SolidDepthTex, gl_FragCoord.xy).r) discard;
    if (z <= texture2DRect(DepthTex, gl_FragCoord.xy).r) discard;
    vec4 color = lightFragment(srcFragment(), 1.0);
    gl_FragColor = vec4(color.rgb * color.a, color.a);
}
)GLSL",

// 64
R"GLSL(#version 130
#extension GL_ARB_texture_rectangle : enable
// Front-to-back depth peeling, blend pass.
uniform sampler2D TempTex;
varying vec2 v_texCoord;

void main()
{
    gl_FragColor = texture2D(TempTex, v_texCoord);
}
)GLSL",

// 65
R"GLSL(#version 130
#extension GL_ARB_texture_rectangle : enable
// Front-to-back depth peeling, final pass; front.a holds the accumulated transmittance.
uniform sampler2D ColorTex;
uniform sampler2D BackgroundAndOpaqueTex;
varying vec2 v_texCoord;

void main()
{
    vec4 front = texture2D(ColorTex, v_texCoord);
    vec4 background = texture2D(BackgroundAndOpaqueTex, v_texCoord);
    gl_FragColor = vec4(front.rgb + background.rgb * front.a, 1.0);
}
)GLSL",

// 66
R"GLSL(//!WVK_BEGIN_EXTENSION_SECTION
#ifdef GL_EXT_draw_buffers
#extension GL_EXT_draw_buffers : enable
#endif
//!WVK_END_EXTENSION_SECTION
// Weighted-average transparency, first pass: blended by addition into the colour sum
// (draw buffer 0) and the fragment count (draw buffer 1).
void main()
{
#ifdef WVK_CHECK_DISCARD_FRAGMENT_IMPL
    checkDiscardFragment();
#endif
    vec4 color = lightFragment(srcFragment(), 1.0);
    gl_FragData[0] = vec4(color.rgb * color.a, color.a);
    gl_FragData[1] = vec4(1.0, 1.0, 1.0, 1.0);
}
)GLSL",

// 67
R"GLSL(// Weighted-average transparency, final pass over the opaque scene.
uniform sampler2D ColorTex0;
uniform sampler2D ColorTex1;
uniform sampler2D ColorTex2;
varying vec2 v_texCoord;

void main()
{
    vec4 sum = texture2D(ColorTex0, v_texCoord);
    float n = texture2D(ColorTex1, v_texCoord).r;
    vec4 background = texture2D(ColorTex2, v_texCoord);
    if (n == 0.0 || sum.a == 0.0)
    {
        gl_FragColor = vec4(background.rgb, 1.0);
    }
    else
    {
        vec3 averageColor = sum.rgb / sum.a;
        float averageAlpha = sum.a / n;
        float T = pow(max(0.0, 1.0 - averageAlpha), n);
        gl_FragColor = vec4(averageColor * (1.0 - T) + background.rgb * T, 1.0);
    }
}
)GLSL",

// 68
R"GLSL(#version 330
// Weighted-average transparency, final pass over multisample textures.
uniform sampler2DMS ColorTex0;
uniform sampler2DMS ColorTex1;
uniform sampler2DMS ColorTex2;
uniform int u_numSamples;
in vec2 v_texCoord;
out vec4 o_fragColor;

void main()
{
    ivec2 texelCoord = ivec2(vec2(textureSize(ColorTex0)) * v_texCoord);
    vec4 background = vec4(0.0);
    vec4 sum = vec4(0.0);
    float n = 0.0;
    for (int i = 0; i < u_numSamples; ++i)
    {
        background += texelFetch(ColorTex2, texelCoord, i);
        sum += texelFetch(ColorTex0, texelCoord, i);
        n += texelFetch(ColorTex1, texelCoord, i).r;
    }
    background /= float(u_numSamples);
    sum /= float(u_numSamples);
    n /= float(u_numSamples);

    if (n == 0.0 || sum.a == 0.0)
    {
        o_fragColor = vec4(background.rgb, 1.0);
    }
    else
    {
        vec3 averageColor = sum.rgb / sum.a;
        float averageAlpha = sum.a / n;
        float T = pow(max(0.0, 1.0 - averageAlpha), n);
        o_fragColor = vec4(averageColor * (1.0 - T) + background.rgb * T, 1.0);
    }
}
)GLSL",
};

} // namespace snippets
} // namespace wvk
