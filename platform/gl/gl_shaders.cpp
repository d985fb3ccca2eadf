#include "platform/gl/gl_internal.h"

namespace engine {
namespace gldetail {

// ------------------------------------------------------------------------------------ shaders

// The mesh shaders are compiled per variant: the light count and the lit, textured and fog
// switches are fixed at compile time. On a software rasteriser a loop over a uniform count or a
// branch on a uniform flag costs every pixel even when it does nothing; a variant pays only for
// what the material uses. `meshShaderHeader` prepends the switches after the version line.
//
// One draw covers every instance of a mesh and a material: the model and normal matrices come
// per instance, as vertex attributes.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aModel;         // locations 3..6
layout(location = 7) in mat3 aNormalMatrix;  // locations 7..9
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vec4 world = aModel * vec4(aPos, 1.0);
  vWorld = world.xyz;
  vNormal = aNormalMatrix * aNormal;
  vUv = aUv;
  gl_Position = uViewProj * world;
}
)";

const char* kMeshFragment = R"(
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform vec4 uEmission;
uniform sampler2D uTex;
uniform vec3 uSunDir;    // towards the sun
uniform vec3 uSunColor;  // colour times intensity
uniform vec3 uAmbSky;
uniform vec3 uAmbEquator;
uniform vec3 uAmbGround;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform float uFogDensity;
#if LIGHTS > 0
uniform vec4 uLightPos[LIGHTS];    // xyz, w = range
uniform vec4 uLightColor[LIGHTS];  // rgb times intensity, w = 1 spot
uniform vec4 uLightDir[LIGHTS];    // xyz spot direction, w = cos of half the cone
#endif
out vec4 fragColor;
void main() {
  vec4 base = uColor;
#if TEXTURED
  base *= texture(uTex, vUv);
#endif
  vec3 rgb = base.rgb;
#if LIT
  vec3 n = normalize(gl_FrontFacing ? vNormal : -vNormal);
  vec3 ambient = n.y >= 0.0 ? mix(uAmbEquator, uAmbSky, n.y) : mix(uAmbEquator, uAmbGround, -n.y);
  vec3 light = ambient + uSunColor * max(dot(n, uSunDir), 0.0);
#if LIGHTS > 0
  for (int i = 0; i < LIGHTS; ++i) {
    vec3 toLight = uLightPos[i].xyz - vWorld;
    float d = length(toLight);
    vec3 l = toLight / max(d, 1e-4);
    float fade = clamp(1.0 - d / uLightPos[i].w, 0.0, 1.0);
    fade *= fade;
    if (uLightColor[i].w > 0.5) {
      float c = dot(-l, uLightDir[i].xyz);
      fade *= smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.2), c);
    }
    light += uLightColor[i].rgb * fade * max(dot(n, l), 0.0);
  }
#endif
  rgb *= light;
#endif
  rgb += uEmission.rgb;
#if FOG
  float fd = length(vWorld - uCameraPos) * uFogDensity;
  rgb = mix(uFogColor, rgb, exp(-fd * fd));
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
  vec3 dir = normalize(vDir);
  vec3 c = dir.y >= 0.0 ? mix(uHorizon, uZenith, pow(clamp(dir.y, 0.0, 1.0), 0.6))
                        : mix(uHorizon, uGround, clamp(-dir.y * 4.0, 0.0, 1.0));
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
