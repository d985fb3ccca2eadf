#include "platform/gl/gl_internal.h"

namespace engine {
namespace gldetail {

// ------------------------------------------------------------------------------------ shaders

// The mesh shaders are compiled per variant: the light count and the lit, textured, fog, shadow
// and two-sided switches are fixed at compile time. On a software rasteriser a loop over a
// uniform count or a branch on a uniform flag costs every pixel even when it does nothing; a
// variant pays only for what the material uses. `meshShaderHeader` prepends the switches after
// the version line.
//
// Pixels are what a software rasteriser spends its time on, so what can be worked out per vertex
// is: the sun and the sky's light depend on the normal alone, which is the same over each face of
// the city's flat-shaded boxes, so per vertex they come out exact there and close on curved
// shapes. Only lamps (whose light changes across a face) and two-sided faces (whose normal turns
// with the side seen) light per pixel; under a lamp the sun and the sky still come per vertex.
// The fog's share is worked out per vertex too: it bends so gently with distance that across a
// triangle of up to kFogVertexEdge it is off by under 2 %;
// meshes with longer edges (the ground round the city) take it per pixel (PIXEL_FOG), from the
// eye offset, which interpolates exactly however long a triangle is.
//
// One draw covers every instance of a mesh and a material: the model and normal matrices come
// per instance, as vertex attributes. kMeshVertexCommon ends each vertex shader's main (the
// plain one below and the skinned one) through emitVertex.
const char* kMeshVertexCommon = R"(
uniform mat4 uViewProj;
uniform vec3 uCameraPos;
#if TEXTURED
out vec2 vUv;
#endif
#if PIXEL_LIGHT
out vec3 vWorld;
out vec3 vNormal;
#endif
#if LIT && !TWO_SIDED
uniform vec3 uSunDir;    // towards the sun
uniform vec3 uSunColor;  // colour times intensity
uniform vec3 uAmbSky;
uniform vec3 uAmbEquator;
uniform vec3 uAmbGround;
out vec3 vLight;  // the sky's light, plus the sun's unless the shadow map has a say
#endif
#if FOG && !PIXEL_FOG
uniform float uFogFalloff;
out float vFog;  // the share of the surface's own colour that shows through the fog
#elif FOG && !PIXEL_LIGHT
out vec3 vEye;  // from the camera
#endif
#if SHADOW
uniform mat4 uShadowMatrix;  // world to the sun's shadow map: texture coordinates and depth
// xyz: where the surface is in the map; w: how squarely the sun falls on it (0 facing away).
out vec4 vShadow;
#endif
void emitVertex(vec4 world, vec3 normal, vec2 uv) {
#if TEXTURED
  vUv = uv;
#endif
#if PIXEL_LIGHT
  vWorld = world.xyz;
#endif
#if LIT
  vec3 n = normalize(normal);
#if PIXEL_LIGHT
  vNormal = n;
#endif
#if !TWO_SIDED
  vec3 ambient = n.y >= 0.0 ? mix(uAmbEquator, uAmbSky, n.y) : mix(uAmbEquator, uAmbGround, -n.y);
  float facing = max(dot(n, uSunDir), 0.0);
#if SHADOW
  vLight = ambient;
  vShadow.w = facing;
#else
  vLight = ambient + uSunColor * facing;
#endif
#endif
#endif
#if FOG && !PIXEL_FOG
  vec3 eye = world.xyz - uCameraPos;
  vFog = exp2(dot(eye, eye) * uFogFalloff);
#elif FOG && !PIXEL_LIGHT
  vEye = world.xyz - uCameraPos;
#endif
#if SHADOW
  vShadow.xyz = (uShadowMatrix * world).xyz;
#if TWO_SIDED || !LIT
  vShadow.w = 0.0;
#endif
#endif
  gl_Position = uViewProj * world;
}
)";

const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aModel;         // locations 3..6
layout(location = 7) in mat3 aNormalMatrix;  // locations 7..9
#if VERTEX_COLOR
layout(location = 12) in vec4 aColor;
#if !LIT || TWO_SIDED || LIGHTS > 0 || SHADOW
out vec3 vColor;
#endif
#endif
void main() {
  emitVertex(aModel * vec4(aPos, 1.0), aNormalMatrix * aNormal, aUv);
#if VERTEX_COLOR && (!LIT || TWO_SIDED || LIGHTS > 0 || SHADOW)
  vColor = aColor.rgb;
#elif VERTEX_COLOR
  // Lit by the sun and the sky alone (no shadow map), the colour rides on their light: no value
  // more to carry to every pixel.
  vLight *= aColor.rgb;
#endif
}
)";

const char* kMeshFragment = R"(
precision highp float;
uniform vec4 uColor;
uniform vec4 uEmission;
uniform sampler2D uTex;
#if TEXTURED
in vec2 vUv;
#endif
#if PIXEL_LIGHT
in vec3 vWorld;
in vec3 vNormal;
uniform vec3 uCameraPos;
#endif
#if TWO_SIDED
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbEquator;
uniform vec3 uAmbGround;
#elif LIT
in vec3 vLight;
#if SHADOW
uniform vec3 uSunColor;
#endif
#endif
#if FOG
uniform vec3 uFogColor;
#if !PIXEL_FOG
in float vFog;
#else
uniform float uFogFalloff;  // times the squared distance: the exponent (base 2) of what shows
#if !PIXEL_LIGHT
in vec3 vEye;
#endif
#endif
#endif
#if SHADOW
uniform highp sampler2DShadow uShadow;
in vec4 vShadow;
// How much of the sun reaches this pixel: a four-tap filtered lookup; towards the map's edge
// the shadow fades out rather than ending.
float sunShare() {
  vec2 edge = abs(vShadow.xy - 0.5) * 2.0;
  float outside = smoothstep(0.85, 1.0, max(edge.x, edge.y));
  return mix(texture(uShadow, vShadow.xyz), 1.0, outside);
}
#endif
#if LIGHTS > 0
uniform vec4 uLightPos[LIGHTS];    // xyz, w = range
uniform vec4 uLightColor[LIGHTS];  // rgb times intensity, w = 1 spot
uniform vec4 uLightDir[LIGHTS];    // xyz spot direction, w = cos of half the cone
#endif
#if VERTEX_COLOR && (!LIT || TWO_SIDED || LIGHTS > 0 || SHADOW)
in vec3 vColor;
#endif
out vec4 fragColor;
void main() {
  vec4 base = uColor;
#if VERTEX_COLOR && (!LIT || TWO_SIDED || LIGHTS > 0 || SHADOW)
  base.rgb *= vColor;
#endif
#if TEXTURED
  base *= texture(uTex, vUv);
#endif
  vec3 rgb = base.rgb;
#if LIT
#if TWO_SIDED
  vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
  vec3 ambient = n.y >= 0.0 ? mix(uAmbEquator, uAmbSky, n.y) : mix(uAmbEquator, uAmbGround, -n.y);
  float sun = max(dot(n, uSunDir), 0.0);
#if SHADOW
  // A face turned from the sun is dark whatever stands in the way: the map is not read.
  if (sun > 0.0) sun *= sunShare();
#endif
  vec3 light = ambient + uSunColor * sun;
#else
#if SHADOW
  vec3 light = vLight;
  // A face turned from the sun is dark whatever stands in the way: the map is not read.
  if (vShadow.w > 0.0) light += uSunColor * (vShadow.w * sunShare());
#else
  vec3 light = vLight;
#endif
#if LIGHTS > 0
  // Unit at the corners; between corners of differing normals a little short, which dims a
  // lamp's light on a curved face by a few percent at most.
  vec3 n = vNormal;
#endif
#endif
#if LIGHTS > 0
  for (int i = 0; i < LIGHTS; ++i) {
    vec3 toLight = uLightPos[i].xyz - vWorld;
    float d2 = max(dot(toLight, toLight), 1e-8);
    float inv = inversesqrt(d2);
    vec3 l = toLight * inv;
    float fade = clamp(1.0 - d2 * inv / uLightPos[i].w, 0.0, 1.0);
    fade *= fade;
    if (uLightColor[i].w > 0.5) {
      // A cone bright along its axis and fading towards its rim, not a lit disc.
      float c = dot(-l, uLightDir[i].xyz);
      fade *= smoothstep(uLightDir[i].w, 1.0, c);
    }
    light += uLightColor[i].rgb * fade * max(dot(n, l), 0.0);
  }
#endif
  rgb *= light;
#endif
  rgb += uEmission.rgb;
#if FOG && !PIXEL_FOG
  rgb = mix(uFogColor, rgb, vFog);
#elif FOG
#if PIXEL_LIGHT
  vec3 vEye = vWorld - uCameraPos;
#endif
  rgb = mix(uFogColor, rgb, exp2(dot(vEye, vEye) * uFogFalloff));
#endif
  fragColor = vec4(rgb, base.a);
}
)";

const char* kSkyVertex = R"(#version 300 es
uniform mat4 uInvViewProj;
uniform vec3 uEye;
out vec3 vDir;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  // The far-plane point minus the eye, kept homogeneous: linear across the screen, so it can be
  // interpolated and normalised per pixel.
  vec4 h = uInvViewProj * vec4(p, 1.0, 1.0);
  vDir = h.xyz - uEye * h.w;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(#version 300 es
precision highp float;
in vec3 vDir;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
out vec4 fragColor;
void main() {
  float y = vDir.y * inversesqrt(dot(vDir, vDir));
  // The zenith comes in as about y to the power 0.6, from a square root (a pow costs a software
  // rasteriser a logarithm and an exponential per pixel).
  float up = clamp(y, 0.0, 1.0);
  vec3 c = y >= 0.0 ? mix(uHorizon, uZenith, 0.2 * up + 0.8 * sqrt(up))
                    : mix(uHorizon, uGround, clamp(-y * 4.0, 0.0, 1.0));
  fragColor = vec4(c, 1.0);
}
)";

// Lines, guides, rain, world text and the interface: coloured, optionally textured vertices.
// Compiled once per MODE (0 picture, 1 text atlas coverage, 2 colour alone), for the reason the
// mesh shaders are: a plain rectangle should not pay for a texture lookup of a white pixel.
const char* kFlatVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uMatrix * vec4(aPos, 1.0);
}
)";

const char* kFlatFragment = R"(
precision highp float;
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
#if MODE == 0
  fragColor = vColor * texture(uTex, vUv);
#elif MODE == 1
  fragColor = vec4(vColor.rgb, vColor.a * texture(uTex, vUv).r);
#else
  fragColor = vColor;
#endif
}
)";

// Stretches the reduced-resolution view onto the window: a quad over the screen, drawn as a
// strip of four vertices. The software rasteriser does this faster than a scaled blit, and
// fastest of all with the texture sampled by its nearest texel (a plain copy of rows).
const char* kPresentVertex = R"(#version 300 es
out vec2 vUv;
void main() {
  vec2 p = vec2((gl_VertexID & 1) == 1 ? 1.0 : -1.0, (gl_VertexID & 2) == 2 ? 1.0 : -1.0);
  vUv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

const char* kPresentFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
  fragColor = texture(uTex, vUv);
}
)";

// The sun's shadow map: depth alone, every instance of a mesh in one draw.
const char* kShadowVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 3) in mat4 aModel;  // locations 3..6
uniform mat4 uViewProj;
void main() {
  gl_Position = uViewProj * (aModel * vec4(aPos, 1.0));
}
)";

const char* kShadowFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

GLuint compile(GLenum kind, const char* source) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char info[2048];
    glGetShaderInfoLog(s, sizeof info, nullptr, info);
    failPromise(std::string("shader does not compile: ") + info, __FILE__, __LINE__);
  }
  return s;
}

GLuint link(const char* vertex, const char* fragment) {
  GLuint p = glCreateProgram();
  GLuint vs = compile(GL_VERTEX_SHADER, vertex);
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // A shader still attached lives on with its program, compiled form and all; the linked
  // program needs neither once it is made.
  glDetachShader(p, vs);
  glDetachShader(p, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char info[2048];
    glGetProgramInfoLog(p, sizeof info, nullptr, info);
    failPromise(std::string("shader program does not link: ") + info, __FILE__, __LINE__);
  }
  return p;
}

}  // namespace gldetail

}  // namespace engine
