#include "ShaderSnippets.h"

// clang-format off
namespace wvk {
namespace snippets {

// Vertex functions (calc), colour sources (src_), lighting (light_) and discarding.
const char* const FUNCTION_SNIPPETS[21] = {

// 0
R"GLSL(// Point size in pixels from a uniform.
uniform float u_pointSize;
#define WVK_CALC_POINT_SIZE_IMPL

void calcPointSize(vec4 clipPosition)
{
    gl_PointSize = u_pointSize;
}
)GLSL",

// 1
R"GLSL(// Distances to up to 12 eye-space clip planes, for checkDiscardFragment.
#ifdef WVK_GLSL_OPENGL_ES
uniform mediump int u_clipPlaneCount;
#else
uniform int u_clipPlaneCount;
#endif
uniform vec4 u_ecClipPlanes[12];
varying float v_clipDist[12];
#define WVK_CALC_CLIP_DISTANCES_IMPL

void calcClipDistances(vec4 ecPosition)
{
    if (u_clipPlaneCount > 0) v_clipDist[0] = dot(u_ecClipPlanes[0], ecPosition);
    if (u_clipPlaneCount > 1) v_clipDist[1] = dot(u_ecClipPlanes[1], ecPosition);
    if (u_clipPlaneCount > 2) v_clipDist[2] = dot(u_ecClipPlanes[2], ecPosition);
    if (u_clipPlaneCount > 3) v_clipDist[3] = dot(u_ecClipPlanes[3], ecPosition);
    if (u_clipPlaneCount > 4) v_clipDist[4] = dot(u_ecClipPlanes[4], ecPosition);
    if (u_clipPlaneCount > 5) v_clipDist[5] = dot(u_ecClipPlanes[5], ecPosition);
    if (u_clipPlaneCount > 6) v_clipDist[6] = dot(u_ecClipPlanes[6], ecPosition);
    if (u_clipPlaneCount > 7) v_clipDist[7] = dot(u_ecClipPlanes[7], ecPosition);
    if (u_clipPlaneCount > 8) v_clipDist[8] = dot(u_ecClipPlanes[8], ecPosition);
    if (u_clipPlaneCount > 9) v_clipDist[9] = dot(u_ecClipPlanes[9], ecPosition);
    if (u_clipPlaneCount > 10) v_clipDist[10] = dot(u_ecClipPlanes[10], ecPosition);
    if (u_clipPlaneCount > 11) v_clipDist[11] = dot(u_ecClipPlanes[11], ecPosition);
}
)GLSL",

// 2
R"GLSL(// Position in the light's clip space; the light matrix holds the inverse camera.
uniform mat4 wvku_modelViewMatrix;
uniform mat4 u_lightViewProjectionMatrix;
attribute vec4 wvka_vertex;
varying vec4 v_shadowCoord;
#define WVK_CALC_SHADOW_COORD_IMPL

void calcShadowCoord()
{
    v_shadowCoord = u_lightViewProjectionMatrix * (wvku_modelViewMatrix * wvka_vertex);
}
)GLSL",

// 3
R"GLSL(uniform vec4 u_color;

vec4 srcFragment()
{
    return u_color;
}
)GLSL",

// 4
R"GLSL(uniform vec4 u_color;
uniform vec4 u_backColor;

vec4 srcFragment()
{
    return gl_FrontFacing ? u_color : u_backColor;
}
)GLSL",

// 5
R"GLSL(uniform sampler2D u_texture2D;
varying vec2 v_texCoord;

vec4 srcFragment()
{
    return texture2D(u_texture2D, v_texCoord);
}
)GLSL",

// 6
R"GLSL(uniform sampler2D u_texture2D;
uniform float u_alpha;
varying vec2 v_texCoord;

vec4 srcFragment()
{
    vec4 color = texture2D(u_texture2D, v_texCoord);
    return vec4(color.rgb, color.a * u_alpha);
}
)GLSL",

// 7
R"GLSL(// Point sprites.
uniform sampler2D u_texture2D;

vec4 srcFragment()
{
    return texture2D(u_texture2D, gl_PointCoord);
}
)GLSL",

// 8
R"GLSL(#version 330
// The average of the samples of a multisample texture.
uniform sampler2DMS u_texture2D;
uniform int u_numSamples;
in vec2 v_texCoord;

vec4 srcFragment()
{
    ivec2 texelCoord = ivec2(vec2(textureSize(u_texture2D)) * v_texCoord);
    vec4 sum = vec4(0.0);
    for (int i = 0; i < u_numSamples; ++i)
    {
        sum += texelFetch(u_texture2D, texelCoord, i);
    }
    return sum / float(u_numSamples);
}
)GLSL",

// 9
R"GLSL(#version 330
// Screen-sized rectangle textures, read at the fragment's pixel.
uniform sampler2DRect u_texture2DRect;

vec4 srcFragment()
{
    return texture(u_texture2DRect, gl_FragCoord.xy);
}
)GLSL",

// 10
R"GLSL(// The fixed-function GL_MODULATE texture environment with a global alpha.
uniform sampler2D u_texture2D;
uniform vec4 u_color;
uniform float u_alpha;
varying vec2 v_texCoord;

vec4 srcFragment()
{
    vec4 texel = texture2D(u_texture2D, v_texCoord);
    return vec4(texel.rgb * u_color.rgb, u_alpha);
}
)GLSL",

// 11
R"GLSL(// Colour legend (fringes) lookup with a colour for undefined values.
uniform sampler2D u_texture2D;
varying vec2 v_texCoord;

vec4 srcFragment()
{
    // The legend texture is 8 texels high: the colour scale in the first row, the colour
    // of undefined values in the last. Defined values carry t = bottomT, undefined ones
    // (0.5, topT); a fragment between the two takes the side it is nearer to.
    const float bottomT = 0.118749999;
    const float topT = 0.993749976;
    const float deltaT = topT - bottomT;
    const float splitT = bottomT + deltaT / 2.0;

    vec2 texCoord = v_texCoord;
    if (texCoord.t > 0.119)
    {
        if (texCoord.t < splitT)
        {
            // Back to the s of the defined end of the edge.
            texCoord.s = 0.5 + deltaT * (texCoord.s - 0.5) / (topT - texCoord.t);
            texCoord.t = bottomT;
        }
        else
        {
            texCoord = vec2(0.5, topT);
        }
    }

    vec4 color = texture2D(u_texture2D, texCoord);
    if (color.a < 0.003) discard;
    return color;
}
)GLSL",

// 12
R"GLSL(// Colour legend (fringes) lookup with a colour for undefined values and a global alpha.
uniform sampler2D u_texture2D;
uniform float u_alpha;
varying vec2 v_texCoord;

vec4 srcFragment()
{
    // The legend texture is 8 texels high: the colour scale in the first row, the colour
    // of undefined values in the last. Defined values carry t = bottomT, undefined ones
    // (0.5, topT); a fragment between the two takes the side it is nearer to.
    const float bottomT = 0.118749999;
    const float topT = 0.993749976;
    const float deltaT = topT - bottomT;
    const float splitT = bottomT + deltaT / 2.0;

    vec2 texCoord = v_texCoord;
    if (texCoord.t > 0.119)
    {
        if (texCoord.t < splitT)
        {
            // Back to the s of the defined end of the edge.
            texCoord.s = 0.5 + deltaT * (texCoord.s - 0.5) / (topT - texCoord.t);
            texCoord.t = bottomT;
        }
        else
        {
            texCoord = vec2(0.5, topT);
        }
    }

    vec4 color = texture2D(u_texture2D, texCoord);
    if (color.a < 0.003) discard;
    return vec4(color.rgb, color.a * u_alpha);
}
)GLSL",

// 13
R"GLSL(// Textures draped over the model's x-y plane, each in its own window; the first
// texture that covers the point is mixed into the base colour.
#define MAX_NUM_TEXTURES 16
uniform vec4 u_color;
uniform int u_textureCount;
uniform sampler2D u_multiTexture2D[MAX_NUM_TEXTURES];
uniform vec4 u_textureWC[MAX_NUM_TEXTURES];
uniform mat4 u_textureMat[MAX_NUM_TEXTURES];
uniform float u_textureMixFactor;
varying vec2 v_texCoord;
varying vec2 v_worldPos2d;

// The base colour mixed with the texture when the texture's window covers the point.
bool drape(sampler2D tex, mat4 textureMat, vec4 window, vec4 p, vec4 base, out vec4 color)
{
    vec4 q = textureMat * p;
    vec2 tc = (q.xy - window.xy) / (window.zw - window.xy);
    color = base;
    if (tc.x < 0.0 || tc.x > 1.0 || tc.y < 0.0 || tc.y > 1.0) return false;
    color = vec4(mix(base, texture2D(tex, tc), u_textureMixFactor).rgb, 1.0);
    return true;
}

vec4 srcFragment()
{
    vec4 base = u_color;
    vec4 p = vec4(v_worldPos2d.x, v_worldPos2d.y, 0.0, 1.0);
    vec4 color;
    // Unrolled: samplers are indexed by constants only.
    if (u_textureCount > 0 &&
        drape(u_multiTexture2D[0], u_textureMat[0], u_textureWC[0], p, base, color))
        return color;
    if (u_textureCount > 1 &&
        drape(u_multiTexture2D[1], u_textureMat[1], u_textureWC[1], p, base, color))
        return color;
    if (u_textureCount > 2 &&
        drape(u_multiTexture2D[2], u_textureMat[2], u_textureWC[2], p, base, color))
        return color;
    if (u_textureCount > 3 &&
        drape(u_multiTexture2D[3], u_textureMat[3], u_textureWC[3], p, base, color))
        return color;
    if (u_textureCount > 4 &&
        drape(u_multiTexture2D[4], u_textureMat[4], u_textureWC[4], p, base, color))
        return color;
    if (u_textureCount > 5 &&
        drape(u_multiTexture2D[5], u_textureMat[5], u_textureWC[5], p, base, color))
        return color;
    if (u_textureCount > 6 &&
        drape(u_multiTexture2D[6], u_textureMat[6], u_textureWC[6], p, base, color))
        return color;
    if (u_textureCount > 7 &&
        drape(u_multiTexture2D[7], u_textureMat[7], u_textureWC[7], p, base, color))
        return color;
    if (u_textureCount > 8 &&
        drape(u_multiTexture2D[8], u_textureMat[8], u_textureWC[8], p, base, color))
        return color;
    if (u_textureCount > 9 &&
        drape(u_multiTexture2D[9], u_textureMat[9], u_textureWC[9], p, base, color))
        return color;
    if (u_textureCount > 10 &&
        drape(u_multiTexture2D[10], u_textureMat[10], u_textureWC[10], p, base, color))
        return color;
    if (u_textureCount > 11 &&
        drape(u_multiTexture2D[11], u_textureMat[11], u_textureWC[11], p, base, color))
        return color;
    if (u_textureCount > 12 &&
        drape(u_multiTexture2D[12], u_textureMat[12], u_textureWC[12], p, base, color))
        return color;
    if (u_textureCount > 13 &&
        drape(u_multiTexture2D[13], u_textureMat[13], u_textureWC[13], p, base, color))
        return color;
    if (u_textureCount > 14 &&
        drape(u_multiTexture2D[14], u_textureMat[14], u_textureWC[14], p, base, color))
        return color;
    if (u_textureCount > 15 &&
        drape(u_multiTexture2D[15], u_textureMat[15], u_textureWC[15], p, base, color))
        return color;
    return base;
}
)GLSL",

// 14
R"GLSL(// Textures draped over the model's x-y plane on top of the fringes texture.
#define MAX_NUM_TEXTURES 15
uniform int u_textureCount;
uniform sampler2D u_multiTexture2D[MAX_NUM_TEXTURES];
uniform vec4 u_textureWC[MAX_NUM_TEXTURES];
uniform mat4 u_textureMat[MAX_NUM_TEXTURES];
uniform float u_textureMixFactor;
uniform sampler2D u_texture2D;
varying vec2 v_texCoord;
varying vec2 v_worldPos2d;

// The base colour mixed with the texture when the texture's window covers the point.
bool drape(sampler2D tex, mat4 textureMat, vec4 window, vec4 p, vec4 base, out vec4 color)
{
    vec4 q = textureMat * p;
    vec2 tc = (q.xy - window.xy) / (window.zw - window.xy);
    color = base;
    if (tc.x < 0.0 || tc.x > 1.0 || tc.y < 0.0 || tc.y > 1.0) return false;
    color = vec4(mix(base, texture2D(tex, tc), u_textureMixFactor).rgb, 1.0);
    return true;
}

vec4 srcFragment()
{
    vec4 base = texture2D(u_texture2D, v_texCoord);
    vec4 p = vec4(v_worldPos2d.x, v_worldPos2d.y, 0.0, 1.0);
    vec4 color;
    // Unrolled: samplers are indexed by constants only.
    if (u_textureCount > 0 &&
        drape(u_multiTexture2D[0], u_textureMat[0], u_textureWC[0], p, base, color))
        return color;
    if (u_textureCount > 1 &&
        drape(u_multiTexture2D[1], u_textureMat[1], u_textureWC[1], p, base, color))
        return color;
    if (u_textureCount > 2 &&
        drape(u_multiTexture2D[2], u_textureMat[2], u_textureWC[2], p, base, color))
        return color;
    if (u_textureCount > 3 &&
        drape(u_multiTexture2D[3], u_textureMat[3], u_textureWC[3], p, base, color))
        return color;
    if (u_textureCount > 4 &&
        drape(u_multiTexture2D[4], u_textureMat[4], u_textureWC[4], p, base, color))
        return color;
    if (u_textureCount > 5 &&
        drape(u_multiTexture2D[5], u_textureMat[5], u_textureWC[5], p, base, color))
        return color;
    if (u_textureCount > 6 &&
        drape(u_multiTexture2D[6], u_textureMat[6], u_textureWC[6], p, base, color))
        return color;
    if (u_textureCount > 7 &&
        drape(u_multiTexture2D[7], u_textureMat[7], u_textureWC[7], p, base, color))
        return color;
    if (u_textureCount > 8 &&
        drape(u_multiTexture2D[8], u_textureMat[8], u_textureWC[8], p, base, color))
        return color;
    if (u_textureCount > 9 &&
        drape(u_multiTexture2D[9], u_textureMat[9], u_textureWC[9], p, base, color))
        return color;
    if (u_textureCount > 10 &&
        drape(u_multiTexture2D[10], u_textureMat[10], u_textureWC[10], p, base, color))
        return color;
    if (u_textureCount > 11 &&
        drape(u_multiTexture2D[11], u_textureMat[11], u_textureWC[11], p, base, color))
        return color;
    if (u_textureCount > 12 &&
        drape(u_multiTexture2D[12], u_textureMat[12], u_textureWC[12], p, base, color))
        return color;
    if (u_textureCount > 13 &&
        drape(u_multiTexture2D[13], u_textureMat[13], u_textureWC[13], p, base, color))
        return color;
    if (u_textureCount > 14 &&
        drape(u_multiTexture2D[14], u_textureMat[14], u_textureWC[14], p, base, color))
        return color;
    return base;
}
)GLSL",

// 15
R"GLSL(// Unlit.
vec4 lightFragment(vec4 srcFragColor, float shadowFactor)
{
    return srcFragColor;
}
)GLSL",

// 16
R"GLSL(// Phong lighting with one light in eye space; shadowFactor 1 is not in shadow.
uniform vec3 u_ecLightPosition;
uniform float u_ambientIntensity;
varying vec3 v_ecPosition;
#ifdef WVK_NORMAL_INTERPOLATION_FLAT
#if __VERSION__ >= 130
flat in vec3 v_ecNormal;
#else
flat varying vec3 v_ecNormal;
#endif
#else
varying vec3 v_ecNormal;
#endif

vec4 lightFragment(vec4 srcFragColor, float shadowFactor)
{
#ifdef WVK_FRAGMENT_COMPUTED_FLAT_NORMALS
    vec3 N = normalize(cross(dFdx(v_ecPosition), dFdy(v_ecPosition)));
#else
    vec3 N = normalize(v_ecNormal);
#endif
    vec3 L = normalize(u_ecLightPosition - v_ecPosition);
    vec3 V = normalize(-v_ecPosition);
    vec3 R = normalize(reflect(-L, N));
    float a = u_ambientIntensity;

    vec3 ambient = srcFragColor.rgb * a;
    float diffuseFactor = (0.25 + shadowFactor * 0.75) * (1.0 - a) * max(dot(N, L), 0.0);
    vec3 diffuse = srcFragColor.rgb * diffuseFactor;
    vec3 specular = vec3(shadowFactor * 0.5 * pow(max(dot(R, V), 0.0), 8.0));
    return vec4(ambient + diffuse + specular, srcFragColor.a);
}
)GLSL",

// 17
R"GLSL(// Phong lighting with two lights in eye space, weighted 0.8 and 0.2.
uniform vec3 u_ecLightPosition;
uniform vec3 u_ecLightPosition2;
uniform float u_ambientIntensity;
varying vec3 v_ecPosition;
#ifdef WVK_NORMAL_INTERPOLATION_FLAT
#if __VERSION__ >= 130
flat in vec3 v_ecNormal;
#else
flat varying vec3 v_ecNormal;
#endif
#else
varying vec3 v_ecNormal;
#endif

vec4 lightFragment(vec4 srcFragColor, float shadowFactor)
{
#ifdef WVK_FRAGMENT_COMPUTED_FLAT_NORMALS
    vec3 N = normalize(cross(dFdx(v_ecPosition), dFdy(v_ecPosition)));
#else
    vec3 N = normalize(v_ecNormal);
#endif
    vec3 L1 = normalize(u_ecLightPosition - v_ecPosition);
    vec3 L2 = normalize(u_ecLightPosition2 - v_ecPosition);
    vec3 V = normalize(-v_ecPosition);
    vec3 R1 = normalize(reflect(-L1, N));
    vec3 R2 = normalize(reflect(-L2, N));
    float a = u_ambientIntensity;

    vec3 ambient = srcFragColor.rgb * a;
    float cosines = 0.8 * max(dot(N, L1), 0.0) + 0.2 * max(dot(N, L2), 0.0);
    vec3 diffuse = (0.25 + shadowFactor * 0.75) * srcFragColor.rgb * (1.0 - a) * cosines;
    float highlights = 0.8 * pow(max(dot(R1, V), 0.0), 20.0);
    highlights += 0.2 * pow(max(dot(R2, V), 0.0), 20.0);
    vec3 specular = vec3(shadowFactor * 0.5 * highlights);
    return vec4(ambient + diffuse + specular, srcFragColor.a);
}
)GLSL",

// 18
R"GLSL(// Two-sided headlight with fixed constants; no shadows.
varying vec3 v_ecPosition;
#ifdef WVK_NORMAL_INTERPOLATION_FLAT
#if __VERSION__ >= 130
flat in vec3 v_ecNormal;
#else
flat varying vec3 v_ecNormal;
#endif
#else
varying vec3 v_ecNormal;
#endif

vec4 lightFragment(vec4 srcFragColor, float shadowFactor)
{
    const vec3 ecLightPosition = vec3(0.5, 5.0, 7.0);
    const float ambientIntensity = 0.2;
    const float specularIntensity = 0.5;

#ifdef WVK_FRAGMENT_COMPUTED_FLAT_NORMALS
    vec3 N = normalize(cross(dFdx(v_ecPosition), dFdy(v_ecPosition)));
#else
    vec3 N = normalize(v_ecNormal);
#endif
    vec3 L = normalize(ecLightPosition - v_ecPosition);
    vec3 V = normalize(-v_ecPosition);
    vec3 R = normalize(reflect(-L, N));

    vec3 ambient = srcFragColor.rgb * ambientIntensity;
    vec3 diffuse = srcFragColor.rgb * (1.0 - ambientIntensity) * abs(dot(N, L));
    vec3 specular = vec3(specularIntensity * pow(max(dot(R, V), 0.0), 8.0));
    return vec4(ambient + diffuse + specular, srcFragColor.a);
}
)GLSL",

// 19
R"GLSL(// Two-sided headlight with its constants from uniforms, plus an emissive colour.
uniform float u_specularIntensity;
uniform float u_ambientIntensity;
uniform vec3 u_ecLightPosition;
uniform vec3 u_emissiveColor;
varying vec3 v_ecPosition;
#ifdef WVK_NORMAL_INTERPOLATION_FLAT
#if __VERSION__ >= 130
flat in vec3 v_ecNormal;
#else
flat varying vec3 v_ecNormal;
#endif
#else
varying vec3 v_ecNormal;
#endif

vec4 lightFragment(vec4 srcFragColor, float shadowFactor)
{
#ifdef WVK_FRAGMENT_COMPUTED_FLAT_NORMALS
    vec3 N = normalize(cross(dFdx(v_ecPosition), dFdy(v_ecPosition)));
#else
    vec3 N = normalize(v_ecNormal);
#endif
    vec3 L = normalize(u_ecLightPosition - v_ecPosition);
    vec3 V = normalize(-v_ecPosition);
    vec3 R = normalize(reflect(-L, N));

    vec3 ambient = srcFragColor.rgb * u_ambientIntensity;
    vec3 diffuse = srcFragColor.rgb * (1.0 - u_ambientIntensity) * abs(dot(N, L));
    vec3 specular = vec3(u_specularIntensity * pow(max(dot(R, V), 0.0), 8.0));
    return vec4(ambient + diffuse + specular + u_emissiveColor, srcFragColor.a);
}
)GLSL",

// 20
R"GLSL(// Discards a fragment on the negative side of enough enabled clip planes.
uniform int u_clipPlaneCount;
uniform int u_clipPlaneEnabled[12];
uniform int u_numPlanesRequiredForDiscard;
varying float v_clipDist[12];
#define WVK_CHECK_DISCARD_FRAGMENT_IMPL

void checkDiscardFragment()
{
    int count = 0;
    if (u_clipPlaneCount > 0 && u_clipPlaneEnabled[0] != 0 && v_clipDist[0] < 0.0) ++count;
    if (u_clipPlaneCount > 1 && u_clipPlaneEnabled[1] != 0 && v_clipDist[1] < 0.0) ++count;
    if (u_clipPlaneCount > 2 && u_clipPlaneEnabled[2] != 0 && v_clipDist[2] < 0.0) ++count;
    if (u_clipPlaneCount > 3 && u_clipPlaneEnabled[3] != 0 && v_clipDist[3] < 0.0) ++count;
    if (u_clipPlaneCount > 4 && u_clipPlaneEnabled[4] != 0 && v_clipDist[4] < 0.0) ++count;
    if (u_clipPlaneCount > 5 && u_clipPlaneEnabled[5] != 0 && v_clipDist[5] < 0.0) ++count;
    if (u_clipPlaneCount > 6 && u_clipPlaneEnabled[6] != 0 && v_clipDist[6] < 0.0) ++count;
    if (u_clipPlaneCount > 7 && u_clipPlaneEnabled[7] != 0 && v_clipDist[7] < 0.0) ++count;
    if (u_clipPlaneCount > 8 && u_clipPlaneEnabled[8] != 0 && v_clipDist[8] < 0.0) ++count;
    if (u_clipPlaneCount > 9 && u_clipPlaneEnabled[9] != 0 && v_clipDist[9] < 0.0) ++count;
    if (u_clipPlaneCount > 10 && u_clipPlaneEnabled[10] != 0 && v_clipDist[10] < 0.0) ++count;
    if (u_clipPlaneCount > 11 && u_clipPlaneEnabled[11] != 0 && v_clipDist[11] < 0.0) ++count;
    if (count >= u_numPlanesRequiredForDiscard) discard;
}
)GLSL",
};

} // namespace snippets
} // namespace wvk
