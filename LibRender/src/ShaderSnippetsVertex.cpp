#include "ShaderSnippets.h"

// clang-format off
namespace wvk {
namespace snippets {

// Vertex mains.
const char* const VERTEX_SNIPPETS[17] = {

// 21
R"GLSL(uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform mat3 wvku_normalMatrix;
attribute vec4 wvka_vertex;
attribute vec3 wvka_normal;
attribute vec2 wvka_texCoord;
varying vec3 v_ecPosition;
varying vec2 v_texCoord;
#ifdef WVK_NORMAL_INTERPOLATION_FLAT
#if __VERSION__ >= 130
flat out vec3 v_ecNormal;
#else
flat varying vec3 v_ecNormal;
#endif
#else
varying vec3 v_ecNormal;
#endif

void main()
{
#ifdef WVK_CALC_SHADOW_COORD_IMPL
    calcShadowCoord();
#endif
    vec4 ecPosition = wvku_modelViewMatrix * wvka_vertex;
    v_ecPosition = ecPosition.xyz;
    v_ecNormal = wvku_normalMatrix * wvka_normal;
    v_texCoord = wvka_texCoord;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4(ecPosition.xyz, 1.0));
#endif
    gl_Position = wvku_modelViewProjectionMatrix * wvka_vertex;
}
)GLSL",

// 22
R"GLSL(uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform mat3 wvku_normalMatrix;
attribute vec4 wvka_vertex;
attribute vec3 wvka_normal;
attribute vec2 wvka_texCoord;
varying vec3 v_ecPosition;
varying vec3 v_ecNormal;
varying vec2 v_texCoord;

void main()
{
#ifdef WVK_CALC_SHADOW_COORD_IMPL
    calcShadowCoord();
#endif
    vec4 ecPosition = wvku_modelViewMatrix * wvka_vertex;
    vec3 ecNormal = wvku_normalMatrix * wvka_normal;
    v_ecPosition = ecPosition.xyz;
    v_ecNormal = ecNormal;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4(ecPosition.xyz, 1.0));
#endif
    gl_Position = wvku_modelViewProjectionMatrix * wvka_vertex;
    // Sphere-map coordinates of the reflected view direction.
    vec3 u = normalize(ecPosition.xyz);
    vec3 n = normalize(ecNormal);
    vec3 r = reflect(u, n);
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    v_texCoord = vec2(r.x / m + 0.5, r.y / m + 0.5);
}
)GLSL",

// 23
R"GLSL(// A quad over [0, 1] x [0, 1] filling the viewport.
attribute vec4 wvka_vertex;
varying vec2 v_texCoord;

void main()
{
    v_texCoord = wvka_vertex.xy;
    gl_Position = vec4(2.0 * wvka_vertex.xy - 1.0, wvka_vertex.z, wvka_vertex.w);
}
)GLSL",

// 24
R"GLSL(uniform mat4 wvku_modelViewProjectionMatrix;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
uniform mat4 wvku_modelViewMatrix;
#endif
attribute vec4 wvka_vertex;

void main()
{
    vec4 pos = wvku_modelViewProjectionMatrix * wvka_vertex;
    gl_Position = pos;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4((wvku_modelViewMatrix * wvka_vertex).xyz, 1.0));
#endif
#ifdef WVK_CALC_POINT_SIZE_IMPL
    calcPointSize(pos);
#endif
}
)GLSL",

// 25
R"GLSL(uniform mat4 wvku_modelViewProjectionMatrix;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
uniform mat4 wvku_modelViewMatrix;
#endif
attribute vec4 wvka_vertex;
attribute vec2 wvka_texCoord;
varying vec2 v_texCoord;

void main()
{
    v_texCoord = wvka_texCoord;
    vec4 pos = wvku_modelViewProjectionMatrix * wvka_vertex;
    gl_Position = pos;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4((wvku_modelViewMatrix * wvka_vertex).xyz, 1.0));
#endif
#ifdef WVK_CALC_POINT_SIZE_IMPL
    calcPointSize(pos);
#endif
}
)GLSL",

// 26
R"GLSL(uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform mat3 wvku_normalMatrix;
uniform mat4 u_transformationMatrix;
attribute vec4 wvka_vertex;
attribute vec3 wvka_normal;
varying float v_diffuse;

void main()
{
    vec4 vertex = u_transformationMatrix * wvka_vertex;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4((wvku_modelViewMatrix * vertex).xyz, 1.0));
#endif
    gl_Position = wvku_modelViewProjectionMatrix * vertex;
    // A light shining along the view direction, both sides lit.
    mat3 rotation = mat3(u_transformationMatrix[0].xyz, u_transformationMatrix[1].xyz,
                         u_transformationMatrix[2].xyz);
    v_diffuse = abs(normalize(wvku_normalMatrix * rotation * wvka_normal).z);
}
)GLSL",

// 27
R"GLSL(#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
uniform mat4 wvku_modelViewMatrix;
#endif
uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 u_transformationMatrix;
attribute vec4 wvka_vertex;

void main()
{
    vec4 vertex = u_transformationMatrix * wvka_vertex;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4((wvku_modelViewMatrix * vertex).xyz, 1.0));
#endif
    gl_Position = wvku_modelViewProjectionMatrix * vertex;
}
)GLSL",

// 28
R"GLSL(// Points of a fixed radius in world units.
uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform float wvku_pixelHeightAtUnitDistance;
uniform float u_pointRadius;
attribute vec4 wvka_vertex;
attribute vec2 wvka_texCoord;
varying vec3 v_ecPosition;
varying vec2 v_texCoord;

void main()
{
    vec4 ecPosition = wvku_modelViewMatrix * wvka_vertex;
    v_ecPosition = ecPosition.xyz;
    v_texCoord = wvka_texCoord;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4(ecPosition.xyz, 1.0));
#endif
    vec4 pos = wvku_modelViewProjectionMatrix * wvka_vertex;
    gl_Position = pos;
    // pos.w is 1 for orthographic projections and the eye distance for perspective ones.
    gl_PointSize = 2.0 * u_pointRadius / (wvku_pixelHeightAtUnitDistance * pos.w);
}
)GLSL",

// 29
R"GLSL(// A camera-facing ribbon around a particle trace line.
uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform mat3 wvku_normalMatrix;
uniform mat4 wvku_projectionMatrix;
uniform float u_lineRadius;
attribute vec4 wvka_vertex;
attribute vec2 wvka_texCoord;
attribute vec3 a_fwdVector;
attribute vec2 a_circleFactors;
varying vec3 v_ecPosition;
varying vec2 v_texCoord;
varying vec2 v_circleFactors;

void main()
{
    vec4 e = wvku_modelViewMatrix * wvka_vertex;
    vec3 f = wvku_normalMatrix * a_fwdVector;
    vec3 side = normalize(cross(f, e.xyz));
    e.xyz += u_lineRadius * (a_circleFactors.x * side + a_circleFactors.y * f);
    v_ecPosition = e.xyz;
    v_texCoord = wvka_texCoord;
    v_circleFactors = a_circleFactors;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4(e.xyz, 1.0));
#endif
    gl_Position = wvku_projectionMatrix * e;
}
)GLSL",

// 30
R"GLSL(// A camera-facing ribbon around a particle trace line.
uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform mat3 wvku_normalMatrix;
uniform mat4 wvku_projectionMatrix;
uniform float u_lineRadius;
attribute vec4 wvka_vertex;
attribute vec2 wvka_texCoord;
attribute vec3 a_fwdVector;
attribute vec2 a_circleFactors;
attribute float a_alpha;
varying vec3 v_ecPosition;
varying vec2 v_texCoord;
varying vec2 v_circleFactors;
varying float v_alpha;

void main()
{
    vec4 e = wvku_modelViewMatrix * wvka_vertex;
    vec3 f = wvku_normalMatrix * a_fwdVector;
    vec3 side = normalize(cross(f, e.xyz));
    e.xyz += u_lineRadius * (a_circleFactors.x * side + a_circleFactors.y * f);
    v_ecPosition = e.xyz;
    v_texCoord = wvka_texCoord;
    v_circleFactors = a_circleFactors;
    v_alpha = a_alpha;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4(e.xyz, 1.0));
#endif
    gl_Position = wvku_projectionMatrix * e;
}
)GLSL",

// 31
R"GLSL(// Glyphs of a constant size on the screen.
uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform mat3 wvku_normalMatrix;
uniform mat4 u_transformationMatrix;
uniform float wvku_pixelHeightAtUnitDistance;
attribute vec4 wvka_vertex;
attribute vec3 wvka_normal;
varying float v_diffuse;

void main()
{
    // The glyph's origin in clip space; its w grows with the eye distance.
    vec4 origin = wvku_modelViewProjectionMatrix * u_transformationMatrix * vec4(0, 0, 0, 1);
    float s = wvku_pixelHeightAtUnitDistance * origin.w;
    vec4 scaled = vec4(s * wvka_vertex.xyz, wvka_vertex.w);
    gl_Position = wvku_modelViewProjectionMatrix * u_transformationMatrix * scaled;
    vec4 vertex = u_transformationMatrix * wvka_vertex;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4((wvku_modelViewMatrix * vertex).xyz, 1.0));
#endif
    // A light shining along the view direction, both sides lit.
    mat3 rotation = mat3(u_transformationMatrix[0].xyz, u_transformationMatrix[1].xyz,
                         u_transformationMatrix[2].xyz);
    v_diffuse = abs(normalize(wvku_normalMatrix * rotation * wvka_normal).z);
}
)GLSL",

// 32
R"GLSL(uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform mat3 wvku_normalMatrix;
attribute vec4 wvka_vertex;
attribute vec3 wvka_normal;
attribute vec2 wvka_texCoord;
varying vec3 v_ecPosition;
varying vec2 v_texCoord;
varying vec2 v_worldPos2d;
#ifdef WVK_NORMAL_INTERPOLATION_FLAT
#if __VERSION__ >= 130
flat out vec3 v_ecNormal;
#else
flat varying vec3 v_ecNormal;
#endif
#else
varying vec3 v_ecNormal;
#endif

void main()
{
#ifdef WVK_CALC_SHADOW_COORD_IMPL
    calcShadowCoord();
#endif
    vec4 ecPosition = wvku_modelViewMatrix * wvka_vertex;
    v_ecPosition = ecPosition.xyz;
    v_ecNormal = wvku_normalMatrix * wvka_normal;
    v_texCoord = wvka_texCoord;
    v_worldPos2d = wvka_vertex.xy;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4(ecPosition.xyz, 1.0));
#endif
    gl_Position = wvku_modelViewProjectionMatrix * wvka_vertex;
}
)GLSL",

// 33
R"GLSL(// Blends between the undisplaced and the displaced model by the mode-shape factor.
uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform mat3 wvku_normalMatrix;
uniform float u_modeShapeFactor;
uniform float u_modeShapeFactorScalar;
uniform vec2 u_modeShapeZeroTextureCoord;
attribute vec4 wvka_vertex;
attribute vec3 wvka_normal;
attribute vec2 wvka_texCoord;
attribute vec4 a_undispVertex;
attribute vec3 a_undispNormal;
varying vec3 v_ecPosition;
varying vec2 v_texCoord;
#ifdef WVK_NORMAL_INTERPOLATION_FLAT
#if __VERSION__ >= 130
flat out vec3 v_ecNormal;
#else
flat varying vec3 v_ecNormal;
#endif
#else
varying vec3 v_ecNormal;
#endif

void main()
{
    vec4 vertex = a_undispVertex + (wvka_vertex - a_undispVertex) * u_modeShapeFactor;
    vec3 normal = a_undispNormal + (wvka_normal - a_undispNormal) * u_modeShapeFactor;
    // s scales about the zero value's place on the colour scale.
    vec2 z = u_modeShapeZeroTextureCoord;
    float s = z.x + (wvka_texCoord.x - z.x) * u_modeShapeFactorScalar;
    vec2 texCoord = vec2(s, wvka_texCoord.y);
#ifdef WVK_CALC_SHADOW_COORD_IMPL
    calcShadowCoord();
#endif
    vec4 ecPosition = wvku_modelViewMatrix * vertex;
    v_ecPosition = ecPosition.xyz;
    v_ecNormal = wvku_normalMatrix * normal;
    v_texCoord = texCoord;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4(ecPosition.xyz, 1.0));
#endif
    gl_Position = wvku_modelViewProjectionMatrix * vertex;
}
)GLSL",

// 34
R"GLSL(// Blends between the undisplaced and the displaced model by the mode-shape factor.
uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform mat3 wvku_normalMatrix;
uniform float u_modeShapeFactor;
attribute vec4 wvka_vertex;
attribute vec3 wvka_normal;
attribute vec4 a_undispVertex;
attribute vec3 a_undispNormal;
varying vec3 v_ecPosition;
#ifdef WVK_NORMAL_INTERPOLATION_FLAT
#if __VERSION__ >= 130
flat out vec3 v_ecNormal;
#else
flat varying vec3 v_ecNormal;
#endif
#else
varying vec3 v_ecNormal;
#endif

void main()
{
    vec4 vertex = a_undispVertex + (wvka_vertex - a_undispVertex) * u_modeShapeFactor;
    vec3 normal = a_undispNormal + (wvka_normal - a_undispNormal) * u_modeShapeFactor;
#ifdef WVK_CALC_SHADOW_COORD_IMPL
    calcShadowCoord();
#endif
    vec4 ecPosition = wvku_modelViewMatrix * vertex;
    v_ecPosition = ecPosition.xyz;
    v_ecNormal = wvku_normalMatrix * normal;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4(ecPosition.xyz, 1.0));
#endif
    gl_Position = wvku_modelViewProjectionMatrix * vertex;
}
)GLSL",

// 35
R"GLSL(// Blends between the undisplaced and the displaced model by the mode-shape factor.
uniform mat4 wvku_modelViewProjectionMatrix;
uniform mat4 wvku_modelViewMatrix;
uniform mat3 wvku_normalMatrix;
uniform float u_modeShapeFactor;
attribute vec4 wvka_vertex;
attribute vec3 wvka_normal;
attribute vec2 wvka_texCoord;
attribute vec4 a_undispVertex;
attribute vec3 a_undispNormal;
varying vec3 v_ecPosition;
varying vec3 v_ecNormal;
varying vec2 v_texCoord;

void main()
{
    vec4 vertex = a_undispVertex + (wvka_vertex - a_undispVertex) * u_modeShapeFactor;
    vec3 normal = a_undispNormal + (wvka_normal - a_undispNormal) * u_modeShapeFactor;
#ifdef WVK_CALC_SHADOW_COORD_IMPL
    calcShadowCoord();
#endif
    vec4 ecPosition = wvku_modelViewMatrix * vertex;
    vec3 ecNormal = wvku_normalMatrix * normal;
    v_ecPosition = ecPosition.xyz;
    v_ecNormal = ecNormal;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4(ecPosition.xyz, 1.0));
#endif
    gl_Position = wvku_modelViewProjectionMatrix * vertex;
    // Sphere-map coordinates of the reflected view direction.
    vec3 u = normalize(ecPosition.xyz);
    vec3 n = normalize(ecNormal);
    vec3 r = reflect(u, n);
    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z + 1.0) * (r.z + 1.0));
    v_texCoord = vec2(r.x / m + 0.5, r.y / m + 0.5);
}
)GLSL",

// 36
R"GLSL(// Blends between the undisplaced and the displaced model by the mode-shape factor.
uniform mat4 wvku_modelViewProjectionMatrix;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
uniform mat4 wvku_modelViewMatrix;
#endif
uniform float u_modeShapeFactor;
attribute vec4 wvka_vertex;
attribute vec4 a_undispVertex;

void main()
{
    vec4 vertex = a_undispVertex + (wvka_vertex - a_undispVertex) * u_modeShapeFactor;
    vec4 pos = wvku_modelViewProjectionMatrix * vertex;
    gl_Position = pos;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4((wvku_modelViewMatrix * vertex).xyz, 1.0));
#endif
#ifdef WVK_CALC_POINT_SIZE_IMPL
    calcPointSize(pos);
#endif
}
)GLSL",

// 37
R"GLSL(// Blends between the undisplaced and the displaced model by the mode-shape factor.
uniform mat4 wvku_modelViewProjectionMatrix;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
uniform mat4 wvku_modelViewMatrix;
#endif
uniform float u_modeShapeFactor;
uniform float u_modeShapeFactorScalar;
uniform vec2 u_modeShapeZeroTextureCoord;
attribute vec4 wvka_vertex;
attribute vec2 wvka_texCoord;
attribute vec4 a_undispVertex;
varying vec2 v_texCoord;

void main()
{
    vec4 vertex = a_undispVertex + (wvka_vertex - a_undispVertex) * u_modeShapeFactor;
    // s scales about the zero value's place on the colour scale.
    vec2 z = u_modeShapeZeroTextureCoord;
    float s = z.x + (wvka_texCoord.x - z.x) * u_modeShapeFactorScalar;
    vec2 texCoord = vec2(s, wvka_texCoord.y);
    v_texCoord = texCoord;
    vec4 pos = wvku_modelViewProjectionMatrix * vertex;
    gl_Position = pos;
#ifdef WVK_CALC_CLIP_DISTANCES_IMPL
    calcClipDistances(vec4((wvku_modelViewMatrix * vertex).xyz, 1.0));
#endif
#ifdef WVK_CALC_POINT_SIZE_IMPL
    calcPointSize(pos);
#endif
}
)GLSL",
};

// 69
const char* const GEOMETRY_PASS_THROUGH_TRIANGLE = R"GLSL(#version 330
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;

void main()
{
    gl_Position = vec4(0.0, 0.0, 0.0, 0.0);
    for (int i = 0; i < gl_in.length(); ++i)
    {
        gl_Position = gl_in[i].gl_Position;
        EmitVertex();
    }
    EndPrimitive();
}
)GLSL";

} // namespace snippets
} // namespace wvk
