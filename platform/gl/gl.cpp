#include "platform/gl/gl.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/gl/skinned.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace engine {
namespace {

constexpr int kMaxLights = 8;
constexpr float kTau = 6.28318530718f;
// The sun's light per unit of intensity. The drive scene's day sun is intensity 0.5, which must
// read as full daylight against ambient light at Environment::ambientIntensity.
constexpr float kSunGain = 2.2f;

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

const void* offsetOf(size_t bytes) {
  return reinterpret_cast<const void*>(bytes);
}

// ------------------------------------------------------------------------------------ text

// Decodes UTF-8; malformed bytes read as U+FFFD so a bad label shows a mark instead of vanishing.
std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + static_cast<size_t>(extra) >= s.size())) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

struct Glyph {
  Vec2 uv0{0}, uv1{0};  // atlas corners
  Vec2 size{0};         // bitmap size, atlas pixels
  Vec2 bearing{0};      // from pen to the bitmap's top-left, atlas pixels, y down
  float advance = 0;
  int x = 0, y = 0;  // atlas pixel of the bitmap's top-left
};

// The FreeType handles a font rasterises from: the text font, and the icon font for what the
// text font lacks. Freed with the font.
struct FontFaces {
  FT_Library ft = nullptr;
  FT_Face text = nullptr;
  FT_Face icons = nullptr;
  ~FontFaces() {
    if (icons) FT_Done_Face(icons);
    if (text) FT_Done_Face(text);
    if (ft) FT_Done_FreeType(ft);
  }
};

// A glyph atlas filled up front with the letters of the six languages, and on demand with any
// other character the text font or the icon font has (icons live in the Private Use Area), the
// first time a text needs it. Laying text out may therefore add to it: hence the mutables.
struct Font {
  static constexpr int kWidth = 1024;
  bool loaded = false;
  GLuint texture = 0;
  float pixels = 0;      // glyph size the atlas was made at
  float ascender = 0;    // atlas pixels above the baseline
  float lineHeight = 0;  // atlas pixels from one baseline to the next
  std::shared_ptr<FontFaces> faces;
  mutable std::unordered_map<char32_t, Glyph> glyphs;  // references stay valid as it grows
  mutable std::unordered_set<char32_t> lacking;        // in neither font
  mutable std::vector<uint8_t> atlas;                  // kWidth x atlasHeight coverage
  mutable int atlasHeight = 512, penX = 1, penY = 1, shelf = 0;

  const Glyph* find(char32_t cp) const {
    auto it = glyphs.find(cp);
    if (it != glyphs.end()) return &it->second;
    if (const Glyph* added = add(cp, true)) return added;
    it = glyphs.find(0xFFFD);
    if (it != glyphs.end()) return &it->second;
    it = glyphs.find(U'?');
    return it != glyphs.end() ? &it->second : nullptr;
  }

  // Rasterises `cp` from the first face that has it into the atlas; with `upload`, also into the
  // texture (restoring whatever texture was bound). Nothing when neither face has it.
  const Glyph* add(char32_t cp, bool upload) const {
    if (!faces || lacking.count(cp)) return nullptr;
    FT_Face face = nullptr;
    for (FT_Face f : {faces->text, faces->icons})
      if (f && FT_Get_Char_Index(f, cp) != 0) {
        face = f;
        break;
      }
    if (!face || FT_Load_Char(face, cp, FT_LOAD_RENDER) != 0) {
      lacking.insert(cp);
      return nullptr;
    }
    const FT_GlyphSlot slot = face->glyph;
    const int w = static_cast<int>(slot->bitmap.width);
    const int h = static_cast<int>(slot->bitmap.rows);
    if (penX + w + 1 > kWidth) {
      penX = 1;
      penY += shelf + 1;
      shelf = 0;
    }
    bool grew = false;
    while (penY + h + 1 > atlasHeight) {
      atlasHeight *= 2;
      atlas.resize(static_cast<size_t>(kWidth) * static_cast<size_t>(atlasHeight), 0);
      grew = true;
    }
    for (int row = 0; row < h; ++row)
      for (int col = 0; col < w; ++col)
        atlas[static_cast<size_t>(penY + row) * kWidth + static_cast<size_t>(penX + col)] =
            slot->bitmap.buffer[row * slot->bitmap.pitch + col];
    Glyph g;
    g.size = Vec2(static_cast<float>(w), static_cast<float>(h));
    g.bearing = Vec2(static_cast<float>(slot->bitmap_left), -static_cast<float>(slot->bitmap_top));
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.x = penX;
    g.y = penY;
    penX += w + 1;
    shelf = std::max(shelf, h);
    Glyph& placed = glyphs[cp] = g;
    if (grew)
      for (auto& [c, other] : glyphs) place(other);
    else
      place(placed);
    if (upload) {
      GLint was = 0;
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &was);
      glBindTexture(GL_TEXTURE_2D, texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      if (grew) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kWidth, atlasHeight, 0, GL_RED, GL_UNSIGNED_BYTE,
                     atlas.data());
      } else if (w > 0 && h > 0) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, kWidth);
        glTexSubImage2D(GL_TEXTURE_2D, 0, g.x, g.y, w, h, GL_RED, GL_UNSIGNED_BYTE,
                        &atlas[static_cast<size_t>(g.y) * kWidth + static_cast<size_t>(g.x)]);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
      }
      glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(was));
    }
    return &placed;
  }

  void place(Glyph& g) const {
    g.uv0 = Vec2(static_cast<float>(g.x) / kWidth,
                 static_cast<float>(g.y) / static_cast<float>(atlasHeight));
    g.uv1 = g.uv0 + g.size / Vec2(kWidth, static_cast<float>(atlasHeight));
  }
};

// The letters of the game's six languages and the punctuation of its texts.
std::vector<char32_t> atlasCodepoints() {
  std::vector<char32_t> cps;
  for (char32_t c = 0x20; c < 0x7F; ++c) cps.push_back(c);
  for (char32_t c = 0xA0; c <= 0x17F; ++c) cps.push_back(c);     // Latin-1, Latin Extended-A
  for (char32_t c = 0x2000; c <= 0x206F; ++c) cps.push_back(c);  // General Punctuation
  for (char32_t c : {0x20AC, 0x20BA, 0xFFFD}) cps.push_back(c);  // euro, lira, replacement
  // Symbols the menus draw as icons: sun, cloud, umbrella, moon, sun with rays, diamond, play
  // arrows, check mark, circled plus (a wheel), intersection (a padlock's shackle), star.
  for (char32_t c : {0x2600, 0x2601, 0x2602, 0x263E, 0x263C, 0x25C6, 0x25C0, 0x25B6, 0x2713,
                     0x2295, 0x2229, 0x2605})
    cps.push_back(c);
  return cps;
}

Font loadFont(const std::string& path, const std::string& iconPath, int pixels) {
  Font font;
  auto faces = std::make_shared<FontFaces>();
  if (FT_Init_FreeType(&faces->ft) != 0) {
    log("text: FreeType did not start; text is not drawn");
    return font;
  }
  if (FT_New_Face(faces->ft, path.c_str(), 0, &faces->text) != 0) {
    faces->text = nullptr;
    log("text: cannot open the font " + path + "; text is not drawn");
    return font;
  }
  if (!iconPath.empty() && FT_New_Face(faces->ft, iconPath.c_str(), 0, &faces->icons) != 0) {
    faces->icons = nullptr;
    log("text: cannot open the icon font " + iconPath + "; icons show as replacement marks");
  }
  FT_Set_Pixel_Sizes(faces->text, 0, static_cast<FT_UInt>(pixels));
  if (faces->icons) FT_Set_Pixel_Sizes(faces->icons, 0, static_cast<FT_UInt>(pixels));
  font.faces = faces;
  font.pixels = static_cast<float>(pixels);
  font.ascender = static_cast<float>(faces->text->size->metrics.ascender) / 64.0f;
  font.lineHeight = static_cast<float>(faces->text->size->metrics.height) / 64.0f;

  // Shelf packing into a fixed-width atlas that grows in height as needed; the start leaves
  // room for what is added on demand.
  font.atlas.assign(static_cast<size_t>(Font::kWidth) * static_cast<size_t>(font.atlasHeight), 0);
  for (char32_t cp : atlasCodepoints())
    if (FT_Get_Char_Index(faces->text, cp) != 0) font.add(cp, false);
  if (font.penY > font.atlasHeight / 2) {
    font.atlasHeight *= 2;
    font.atlas.resize(static_cast<size_t>(Font::kWidth) * static_cast<size_t>(font.atlasHeight), 0);
    for (auto& [c, g] : font.glyphs) font.place(g);
  }
  glGenTextures(1, &font.texture);
  glBindTexture(GL_TEXTURE_2D, font.texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kWidth, font.atlasHeight, 0, GL_RED,
               GL_UNSIGNED_BYTE, font.atlas.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  font.loaded = true;
  return font;
}

// One glyph placed in a block of text: pixels from the block's top-left, y down.
struct PlacedGlyph {
  Vec2 min, max;
  const Glyph* glyph;
};

struct TextBlock {
  std::vector<PlacedGlyph> glyphs;
  Vec2 size{0};
};

// Lays `text` out at `lineHeight` pixels a line, breaking at spaces to stay within `maxWidth`
// (0: no limit); `align` 0 left, 1 centre, 2 right within the widest line (or maxWidth).
TextBlock layout(const Font& font, std::string_view text, float lineHeight, float maxWidth,
                 int align) {
  TextBlock block;
  if (!font.loaded || lineHeight <= 0) return block;
  const float scale = lineHeight / font.lineHeight;
  auto advance = [&](char32_t cp) {
    const Glyph* g = font.find(cp);
    return g ? g->advance * scale : 0.0f;
  };
  std::vector<std::u32string> lines;
  std::u32string all = decodeUtf8(text);
  std::u32string current;
  float width = 0;
  size_t lastSpace = std::u32string::npos;
  for (char32_t cp : all) {
    if (cp == U'\n') {
      lines.push_back(current);
      current.clear();
      width = 0;
      lastSpace = std::u32string::npos;
      continue;
    }
    const float a = advance(cp);
    if (maxWidth > 0 && width + a > maxWidth && cp != U' ' && lastSpace != std::u32string::npos) {
      lines.push_back(current.substr(0, lastSpace));
      current = current.substr(lastSpace + 1);
      width = 0;
      for (char32_t c : current) width += advance(c);
      lastSpace = std::u32string::npos;
    }
    if (cp == U' ') lastSpace = current.size();
    current.push_back(cp);
    width += a;
  }
  lines.push_back(current);

  std::vector<float> widths;
  for (const auto& line : lines) {
    float w = 0;
    for (char32_t cp : line) w += advance(cp);
    // Trailing spaces do not count towards alignment.
    for (auto it = line.rbegin(); it != line.rend() && *it == U' '; ++it) w -= advance(*it);
    widths.push_back(w);
    block.size.x = std::max(block.size.x, w);
  }
  const float boxWidth = maxWidth > 0 ? std::max(maxWidth, block.size.x) : block.size.x;
  for (size_t i = 0; i < lines.size(); ++i) {
    float pen = align == 0 ? 0 : align == 1 ? (boxWidth - widths[i]) * 0.5f : boxWidth - widths[i];
    const float baseline = static_cast<float>(i) * lineHeight + font.ascender * scale +
                           (lineHeight - font.lineHeight * scale) * 0.5f;
    for (char32_t cp : lines[i]) {
      const Glyph* g = font.find(cp);
      if (!g) continue;
      if (g->size.x > 0 && g->size.y > 0) {
        const Vec2 min(pen + g->bearing.x * scale, baseline + g->bearing.y * scale);
        block.glyphs.push_back({min, min + g->size * scale, g});
      }
      pen += g->advance * scale;
    }
  }
  block.size.y = static_cast<float>(lines.size()) * lineHeight;
  if (maxWidth > 0) block.size.x = boxWidth;
  return block;
}

// ------------------------------------------------------------------------------------ batches

struct FlatVertex {
  Vec3 pos;
  Vec2 uv;
  Color color;
};

}  // namespace

// ------------------------------------------------------------------------------------ state

struct Renderer::State {
  RendererSettings settings;
  // The off-screen target the world is drawn into below full resolution, and its size.
  GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
  int sceneW = 0, sceneH = 0;
  GLuint skyProgram = 0;
  GLuint skyVao = 0, flatVao = 0, flatVbo = 0, instanceVbo = 0;
  GLuint white = 0;
  Font font;

  // One compiled variant of the mesh shaders (see kMeshFragment) and what it was last given.
  struct MeshProgram {
    GLuint program = 0;
    GLint viewProj, color, emission, tex, sunDir, sunColor, ambSky, ambEquator, ambGround,
        cameraPos, fogColor, fogDensity, lightPos, lightColor, lightDir, joints;
    uint64_t frame = 0;     // the frame whose camera, sun and fog it holds
    uint32_t lightSet = 0;  // which of that frame's lights it holds, one bit each
    Color lastColor{-1}, lastEmission{-1};
  };
  // Keyed by meshVariant(); made on first use, so a scene compiles only what it wears.
  std::unordered_map<uint32_t, MeshProgram> meshPrograms;
  GLint skyInvViewProj = -1, skyEye = -1, skyZenith = -1, skyHorizon = -1, skyGround = -1;
  // The flat shaders by MODE, each with the stamp of the matrix it holds.
  struct FlatProgram {
    GLuint program = 0;
    GLint matrix = -1;
    uint64_t stamp = 0;
  } flat[3];
  Mat4 flatMatrix{1};  // what the next flat batches are drawn through
  uint64_t flatStamp = 0;
  void setFlatMatrix(const Mat4& m) {
    flush();
    flatMatrix = m;
    ++flatStamp;
  }

  struct GpuMesh {
    std::weak_ptr<Mesh> source;
    uint32_t revision = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
    Vec3 boundsMin{0}, boundsMax{0};  // model space, as of the upload
  };
  std::unordered_map<const Mesh*, GpuMesh> meshes;
  std::unordered_map<std::string, GLuint> pictures;
  std::unordered_set<std::string> missingPictures;
  uint64_t frames = 0;
  uint64_t passes = 0;  // scene passes drawn (a frame draws one per picture camera, plus one)

  // An off-screen colour and depth buffer: a camera's picture, or the 3D view at render scale.
  struct Target {
    GLuint fbo = 0, color = 0, depth = 0;
    int w = 0, h = 0;
    bool drawn = false;
  };
  std::unordered_map<std::string, Target> targets;  // by picture name
  std::unordered_set<GLuint> targetTextures;         // stored bottom-up: shown flipped
  float drawDistance = 0.0f;
  void ensureTarget(Target& t, int w, int h);
  void freeTarget(Target& t);
  void drawPictures(Scene& scene, int width, int height);

  // The batch of flat vertices waiting to be drawn with one texture, mode and primitive.
  std::vector<FlatVertex> batch;
  GLuint batchTexture = 0;
  int batchMode = 0;
  GLenum batchPrimitive = GL_TRIANGLES;

  // The frame's lighting as every lit variant gets it.
  struct FrameLighting {
    Mat4 viewProj{1};
    Vec3 eye{0}, sunDir{0, 1, 0}, sunColor{0}, ambSky{0}, ambEquator{0}, ambGround{0};
    Vec3 fogColor{0};
    float fogDensity = 0;
    bool fog = false;
    int lights = 0;
    Vec4 lightPos[kMaxLights], lightColor[kMaxLights], lightDir[kMaxLights];
  } lighting;

  // Reused every frame so that drawing allocates nothing once the scene has been seen.
  struct Pending {
    float distance;
    uint32_t variant;
    uint32_t lightSet;  // the frame's lights that can reach it, one bit each
    const Material* material;
    const GpuMesh* mesh;
    Mat4 model;
    uint32_t group = 0;  // opaque: which mesh and material, numbered nearest first
    const std::vector<Mat4>* joints = nullptr;  // skinned parts: their renderer's palette
  };
  struct Instance {
    Mat4 model;
    glm::mat3 normal;
  };
  std::vector<Pending> opaque, transparent;
  std::vector<Instance> instances;
  std::unordered_map<uint64_t, uint32_t> groupIndex;

  GpuMesh& upload(const std::shared_ptr<Mesh>& mesh);
  MeshProgram& meshProgram(uint32_t variant);
  void useMeshProgram(MeshProgram& p, const Material& m, GLuint texture, uint32_t lightSet);
  void drawInstances(const GpuMesh& g, size_t firstInstance, size_t count);
  // What the mesh pass last set, so that repeats are skipped; reset where each pass starts.
  GLuint usedProgram = 0, boundTexture = 0;
  bool culling = true;
  GLuint picture(const std::string& name);
  void flush();
  void setBatch(GLuint texture, int mode, GLenum primitive) {
    if (texture != batchTexture || mode != batchMode || primitive != batchPrimitive) flush();
    batchTexture = texture;
    batchMode = mode;
    batchPrimitive = primitive;
  }
  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec2 uv0, Vec2 uv1, Color color) {
    batch.insert(batch.end(), {{a, {uv0.x, uv0.y}, color},
                               {b, {uv1.x, uv0.y}, color},
                               {c, {uv1.x, uv1.y}, color},
                               {a, {uv0.x, uv0.y}, color},
                               {c, {uv1.x, uv1.y}, color},
                               {d, {uv0.x, uv1.y}, color}});
  }
  void rect(const Rect& r, Color color, GLuint texture = 0) {
    setBatch(texture ? texture : white, 0, GL_TRIANGLES);
    quad({r.x, r.y, 0}, {r.x + r.w, r.y, 0}, {r.x + r.w, r.y + r.h, 0}, {r.x, r.y + r.h, 0}, {0, 0},
         {1, 1}, color);
  }
  void disc(Vec2 centre, float outer, float inner, Color color, int segments = 40);
  void line(Vec3 a, Vec3 b, Color color) {
    setBatch(white, 0, GL_LINES);
    batch.insert(batch.end(), {{a, {0, 0}, color}, {b, {0, 0}, color}});
  }
  void text(const TextBlock& block, Vec2 origin, Color color) {
    if (!font.loaded) return;
    setBatch(font.texture, 1, GL_TRIANGLES);
    for (const PlacedGlyph& g : block.glyphs) {
      const Vec2 a = origin + g.min, b = origin + g.max;
      quad({a.x, a.y, 0}, {b.x, a.y, 0}, {b.x, b.y, 0}, {a.x, b.y, 0}, g.glyph->uv0, g.glyph->uv1,
           color);
    }
  }

  void drawScene(Scene& scene, Camera& camera, float aspect, RenderStats& stats);
  // Makes the reduced-resolution target `w` x `h` current-sized; false when the driver refuses it.
  bool sceneTarget(int w, int h);
  void drawInterface(Scene& scene, int width, int height, RenderStats& stats);
};

Renderer::State::GpuMesh& Renderer::State::upload(const std::shared_ptr<Mesh>& mesh) {
  GpuMesh& g = meshes[mesh.get()];
  // Owner comparison instead of lock(): no reference-count traffic on every draw.
  const bool fresh = g.vao == 0 || g.source.expired() || g.source.owner_before(mesh) ||
                     mesh.owner_before(g.source);
  if (!fresh && g.revision == mesh->revision) return g;
  if (g.vao == 0) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
  }
  g.source = mesh;
  g.revision = mesh->revision;
  KV_CHECK(mesh->normals.size() == mesh->positions.size(), "mesh " + mesh->name + " lacks normals");
  std::vector<float> data;
  data.reserve(mesh->positions.size() * 8);
  for (size_t i = 0; i < mesh->positions.size(); ++i) {
    const Vec3 p = mesh->positions[i], n = mesh->normals[i];
    const Vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : Vec2(0);
    data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, uv.x, uv.y});
  }
  const size_t skin = mesh->joints.empty() ? 0 : skinning::appendVertexData(*mesh, data);
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER,
               static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(uint32_t)),
               mesh->indices.data(), GL_STATIC_DRAW);
  const GLsizei stride = 8 * sizeof(float);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, offsetOf(0));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, offsetOf(3 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, offsetOf(6 * sizeof(float)));
  if (skin) skinning::pointAttributes(skin, mesh->positions.size());
  // The per-instance matrices: pointed at the frame's instances by each draw.
  for (GLuint a = 3; a <= 9; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  g.count = static_cast<GLsizei>(mesh->indices.size());
  g.boundsMin = mesh->boundsMin();
  g.boundsMax = mesh->boundsMax();
  return g;
}

GLuint Renderer::State::picture(const std::string& name) {
  if (name.empty()) return white;
  if (auto t = targets.find(name); t != targets.end() && t->second.drawn) return t->second.color;
  if (name[0] == '#') return white;  // a camera's picture not drawn (yet)
  if (auto it = pictures.find(name); it != pictures.end()) return it->second;
  if (missingPictures.count(name)) return white;
  std::string path = name;
  if (path.size() < 4 || path.substr(path.size() - 4) != ".png") path += ".png";
  if (!settings.pictureDir.empty() && path[0] != '/') path = settings.pictureDir + "/" + path;
  const Bitmap img = readPng(path);  // logs what went wrong
  if (img.empty()) {
    missingPictures.insert(name);
    return white;
  }
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               img.rgba.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  pictures.emplace(name, t);
  return t;
}

void Renderer::State::flush() {
  if (batch.empty()) return;
  glBindVertexArray(flatVao);
  glBindBuffer(GL_ARRAY_BUFFER, flatVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(FlatVertex)),
               batch.data(), GL_STREAM_DRAW);
  FlatProgram& p = flat[batchMode == 1 ? 1 : batchTexture == white ? 2 : 0];
  if (usedProgram != p.program) {
    glUseProgram(p.program);
    usedProgram = p.program;
  }
  if (p.stamp != flatStamp) {
    glUniformMatrix4fv(p.matrix, 1, GL_FALSE, glm::value_ptr(flatMatrix));
    p.stamp = flatStamp;
  }
  if (&p != &flat[2]) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, batchTexture);
  }
  glDrawArrays(batchPrimitive, 0, static_cast<GLsizei>(batch.size()));
  batch.clear();
}

Renderer::State::MeshProgram& Renderer::State::meshProgram(uint32_t variant) {
  auto [it, fresh] = meshPrograms.try_emplace(variant);
  MeshProgram& p = it->second;
  if (!fresh) return p;
  const std::string header = "#version 300 es\n#define LIGHTS " + std::to_string(variant & 15u) +
                             "\n#define LIT " + std::to_string((variant >> 4) & 1u) +
                             "\n#define TEXTURED " + std::to_string((variant >> 5) & 1u) +
                             "\n#define FOG " + std::to_string((variant >> 6) & 1u) +
                             "\n#define JOINTS " + std::to_string(skinning::kMaxJoints) + "\n";
  const char* vertex = variant & skinning::kVariant ? skinning::kVertexShader : kMeshVertex;
  p.program = link((header + vertex).c_str(), (header + kMeshFragment).c_str());
  auto u = [&](const char* name) { return glGetUniformLocation(p.program, name); };
  p.viewProj = u("uViewProj");
  p.color = u("uColor");
  p.emission = u("uEmission");
  p.tex = u("uTex");
  p.sunDir = u("uSunDir");
  p.sunColor = u("uSunColor");
  p.ambSky = u("uAmbSky");
  p.ambEquator = u("uAmbEquator");
  p.ambGround = u("uAmbGround");
  p.cameraPos = u("uCameraPos");
  p.fogColor = u("uFogColor");
  p.fogDensity = u("uFogDensity");
  p.lightPos = u("uLightPos");
  p.lightColor = u("uLightColor");
  p.lightDir = u("uLightDir");
  p.joints = u("uJoints");
  glUseProgram(p.program);
  glUniform1i(p.tex, 0);
  usedProgram = p.program;
  return p;
}

void Renderer::State::useMeshProgram(MeshProgram& p, const Material& m, GLuint texture,
                                     uint32_t lightSet) {
  if (usedProgram != p.program) {
    glUseProgram(p.program);
    usedProgram = p.program;
  }
  const FrameLighting& f = lighting;
  if (p.frame != passes) {
    p.frame = passes;
    glUniformMatrix4fv(p.viewProj, 1, GL_FALSE, glm::value_ptr(f.viewProj));
    glUniform3fv(p.cameraPos, 1, glm::value_ptr(f.eye));
    glUniform3fv(p.sunDir, 1, glm::value_ptr(f.sunDir));
    glUniform3fv(p.sunColor, 1, glm::value_ptr(f.sunColor));
    glUniform3fv(p.ambSky, 1, glm::value_ptr(f.ambSky));
    glUniform3fv(p.ambEquator, 1, glm::value_ptr(f.ambEquator));
    glUniform3fv(p.ambGround, 1, glm::value_ptr(f.ambGround));
    glUniform3fv(p.fogColor, 1, glm::value_ptr(f.fogColor));
    glUniform1f(p.fogDensity, f.fogDensity);
    p.lightSet = 0;
  }
  if (lightSet != p.lightSet && p.lightPos >= 0) {
    p.lightSet = lightSet;
    Vec4 pos[kMaxLights], col[kMaxLights], dir[kMaxLights];
    int n = 0;
    for (int i = 0; i < f.lights; ++i)
      if (lightSet & (1u << i)) {
        pos[n] = f.lightPos[i];
        col[n] = f.lightColor[i];
        dir[n++] = f.lightDir[i];
      }
    glUniform4fv(p.lightPos, n, glm::value_ptr(pos[0]));
    glUniform4fv(p.lightColor, n, glm::value_ptr(col[0]));
    glUniform4fv(p.lightDir, n, glm::value_ptr(dir[0]));
  }
  if (p.lastColor != m.color) {
    p.lastColor = m.color;
    glUniform4fv(p.color, 1, glm::value_ptr(m.color));
  }
  if (p.lastEmission != m.emission) {
    p.lastEmission = m.emission;
    glUniform4fv(p.emission, 1, glm::value_ptr(m.emission));
  }
  if (boundTexture != texture) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    boundTexture = texture;
  }
  const bool cull = !m.doubleSided;
  if (cull != culling) {
    if (cull)
      glEnable(GL_CULL_FACE);
    else
      glDisable(GL_CULL_FACE);
    culling = cull;
  }
}

void Renderer::State::drawInstances(const GpuMesh& g, size_t firstInstance, size_t count) {
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  const size_t base = firstInstance * sizeof(Instance);
  for (GLuint c = 0; c < 4; ++c)
    glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          offsetOf(base + offsetof(Instance, model) + c * sizeof(Vec4)));
  for (GLuint c = 0; c < 3; ++c)
    glVertexAttribPointer(7 + c, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          offsetOf(base + offsetof(Instance, normal) + c * sizeof(Vec3)));
  glDrawElementsInstanced(GL_TRIANGLES, g.count, GL_UNSIGNED_INT, nullptr,
                          static_cast<GLsizei>(count));
}

void Renderer::State::disc(Vec2 centre, float outer, float inner, Color color, int segments) {
  setBatch(white, 0, GL_TRIANGLES);
  for (int i = 0; i < segments; ++i) {
    const float a0 = kTau * static_cast<float>(i) / static_cast<float>(segments);
    const float a1 = kTau * static_cast<float>(i + 1) / static_cast<float>(segments);
    const Vec2 d0(std::cos(a0), std::sin(a0)), d1(std::cos(a1), std::sin(a1));
    const Vec2 o0 = centre + d0 * outer, o1 = centre + d1 * outer;
    const Vec2 i0 = centre + d0 * inner, i1 = centre + d1 * inner;
    batch.insert(batch.end(), {{{o0, 0}, {0, 0}, color},
                               {{o1, 0}, {0, 0}, color},
                               {{i1, 0}, {0, 0}, color},
                               {{o0, 0}, {0, 0}, color},
                               {{i1, 0}, {0, 0}, color},
                               {{i0, 0}, {0, 0}, color}});
  }
}

// ------------------------------------------------------------------------------------ creation

std::unique_ptr<Renderer> Renderer::create(const RendererSettings& settings) {
  if (!SDL_GL_GetCurrentContext()) {
    log("renderer: no current OpenGL context (open a window first)");
    return nullptr;
  }
  KV_CHECK(settings.fontPixels >= 8 && settings.fontPixels <= 128, "font size must be 8..128");
  KV_CHECK(settings.sceneScale >= 0.25f && settings.sceneScale <= 1.0f,
           "RendererSettings.sceneScale must be 0.25..1");
  auto r = std::unique_ptr<Renderer>(new Renderer());
  r->s_ = std::make_unique<State>();
  State& s = *r->s_;
  s.settings = settings;
  s.skyProgram = link(kSkyVertex, kSkyFragment);
  for (int mode = 0; mode < 3; ++mode) {
    const std::string header = "#version 300 es\n#define MODE " + std::to_string(mode) + "\n";
    State::FlatProgram& f = s.flat[mode];
    f.program = link((header + kFlatVertex).c_str(), (header + kFlatFragment).c_str());
    f.matrix = glGetUniformLocation(f.program, "uMatrix");
    glUseProgram(f.program);
    glUniform1i(glGetUniformLocation(f.program, "uTex"), 0);
  }
  // The variants every scene wears; the rest compile when first needed.
  for (uint32_t variant : {16u, 0u}) s.meshProgram(variant);
  s.skyInvViewProj = glGetUniformLocation(s.skyProgram, "uInvViewProj");
  s.skyEye = glGetUniformLocation(s.skyProgram, "uEye");
  s.skyZenith = glGetUniformLocation(s.skyProgram, "uZenith");
  s.skyHorizon = glGetUniformLocation(s.skyProgram, "uHorizon");
  s.skyGround = glGetUniformLocation(s.skyProgram, "uGround");

  glGenVertexArrays(1, &s.skyVao);
  glGenVertexArrays(1, &s.flatVao);
  glGenBuffers(1, &s.flatVbo);
  glGenBuffers(1, &s.instanceVbo);
  glBindVertexArray(s.flatVao);
  glBindBuffer(GL_ARRAY_BUFFER, s.flatVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(FlatVertex),
                        offsetOf(offsetof(FlatVertex, pos)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(FlatVertex),
                        offsetOf(offsetof(FlatVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(FlatVertex),
                        offsetOf(offsetof(FlatVertex, color)));
  glBindVertexArray(0);

  const uint8_t whitePixel[4] = {255, 255, 255, 255};
  glGenTextures(1, &s.white);
  glBindTexture(GL_TEXTURE_2D, s.white);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePixel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  s.font = loadFont(settings.fontPath, settings.iconFontPath, settings.fontPixels);
  return r;
}

Renderer::~Renderer() {
  if (!s_ || !SDL_GL_GetCurrentContext()) return;  // the context took its objects with it
  for (auto& [key, g] : s_->meshes) {
    glDeleteVertexArrays(1, &g.vao);
    glDeleteBuffers(1, &g.vbo);
    glDeleteBuffers(1, &g.ibo);
  }
  for (auto& [name, t] : s_->pictures) glDeleteTextures(1, &t);
  glDeleteTextures(1, &s_->white);
  if (s_->sceneFbo) {
    glDeleteFramebuffers(1, &s_->sceneFbo);
    glDeleteTextures(1, &s_->sceneColor);
    glDeleteRenderbuffers(1, &s_->sceneDepth);
  }
  if (s_->font.texture) glDeleteTextures(1, &s_->font.texture);
  glDeleteBuffers(1, &s_->flatVbo);
  glDeleteBuffers(1, &s_->instanceVbo);
  glDeleteVertexArrays(1, &s_->flatVao);
  glDeleteVertexArrays(1, &s_->skyVao);
  for (auto& [variant, p] : s_->meshPrograms) glDeleteProgram(p.program);
  for (auto& [name, t] : s_->targets) s_->freeTarget(t);
  glDeleteProgram(s_->skyProgram);
  for (const State::FlatProgram& f : s_->flat) glDeleteProgram(f.program);
}

// ------------------------------------------------------------------------------------ drawing

void Renderer::render(Scene& scene, int width, int height) {
  stats_ = {};
  // Moving things are drawn where they are between two physics steps, not at the last one.
  const Scene::DrawnPoses drawn(scene);
  State& s = *s_;
  ++s.frames;
  // Meshes whose last owner let go are freed now and then, not every frame.
  if (s.frames % 120 == 0) {
    for (auto it = s.meshes.begin(); it != s.meshes.end();) {
      if (it->second.source.expired()) {
        glDeleteVertexArrays(1, &it->second.vao);
        glDeleteBuffers(1, &it->second.vbo);
        glDeleteBuffers(1, &it->second.ibo);
        it = s.meshes.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Whatever the context did since the last frame, nothing is taken as already bound.
  s.usedProgram = 0;
  glViewport(0, 0, width, height);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  s.drawPictures(scene, width, height);
  glViewport(0, 0, width, height);
  Camera* camera = nullptr;
  if (width > 0 && height > 0)
    for (Camera* c : scene.findAll<Camera>())
      if (c->isActive() && c->targetPicture.empty()) {
        camera = c;
        break;
      }
  const Color clear = camera ? camera->clearColor : Color(0.08f, 0.08f, 0.1f, 1.0f);
  glClearColor(clear.x, clear.y, clear.z, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (camera) {
    // Below full resolution the world goes into a smaller target, stretched onto the window;
    // the interface is drawn over it at full resolution, so text and buttons stay sharp.
    const float k = s.settings.sceneScale;
    const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * k)));
    const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * k)));
    const bool reduced = k < 1.0f && s.sceneTarget(w, h);
    if (reduced) {
      glBindFramebuffer(GL_FRAMEBUFFER, s.sceneFbo);
      glViewport(0, 0, w, h);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    s.drawScene(scene, *camera, static_cast<float>(width) / static_cast<float>(height), stats_);
    if (reduced) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, s.sceneFbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
      glBlitFramebuffer(0, 0, w, h, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, width, height);
    }
  }
  s.drawInterface(scene, width, height, stats_);
  glBindVertexArray(0);
}

namespace {

// The six planes of a view-projection's clip volume as (normal, offset), inside where
// dot(normal, p) + offset >= 0; not normalised, as only the sign is read.
struct Frustum {
  Vec4 planes[6];

  explicit Frustum(const Mat4& m) {
    auto row = [&m](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    planes[0] = r3 + r0;
    planes[1] = r3 - r0;
    planes[2] = r3 + r1;
    planes[3] = r3 - r1;
    planes[4] = r3 + r2;
    planes[5] = r3 - r2;
  }
  // True when the box of this centre and half size lies wholly outside one plane.
  bool excludes(Vec3 centre, Vec3 half) const {
    for (const Vec4& p : planes)
      if (glm::dot(Vec3(p), centre) + glm::dot(glm::abs(Vec3(p)), half) + p.w < 0) return true;
    return false;
  }
};

uint32_t meshVariant(const Material& m, bool textured, uint32_t lightSet, bool fog) {
  const auto lights = static_cast<uint32_t>(std::popcount(lightSet));
  return (m.lit ? lights | 16u : 0u) | (textured ? 32u : 0u) | (fog ? 64u : 0u);
}

}  // namespace

bool Renderer::State::sceneTarget(int w, int h) {
  if (sceneFbo && sceneW == w && sceneH == h) return true;
  if (!sceneFbo) {
    glGenFramebuffers(1, &sceneFbo);
    glGenTextures(1, &sceneColor);
    glGenRenderbuffers(1, &sceneDepth);
  }
  glBindTexture(GL_TEXTURE_2D, sceneColor);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  boundTexture = 0;
  glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    log("render: the reduced-resolution target is not usable; drawing at full resolution");
    settings.sceneScale = 1.0f;
    return false;
  }
  sceneW = w;
  sceneH = h;
  return true;
}

void Renderer::State::drawScene(Scene& scene, Camera& camera, float aspect, RenderStats& stats) {
  ++passes;
  Environment& env = scene.system<Environment>();
  const Mat4 view = camera.view();
  Mat4 projection = camera.projection(aspect);
  if (drawDistance > 0 && drawDistance < camera.farClip)
    projection = glm::perspectiveLH_NO(glm::radians(camera.fieldOfView), aspect, camera.nearClip,
                                       std::max(drawDistance, camera.nearClip * 2.0f));
  const Mat4 viewProj = projection * view;
  const Vec3 eye = camera.transform().position();
  const double time = scene.engine().clock().time;

  FrameLighting& f = lighting;
  f.viewProj = viewProj;
  f.eye = eye;
  f.sunDir = Vec3(0, 1, 0);
  f.sunColor = Vec3(0);
  if (Light* sun = env.sun()) {
    f.sunDir = -sun->transform().forward();  // the light travels along forward
    f.sunColor = Vec3(sun->color) * std::max(sun->intensity, 0.0f) * kSunGain;
  }
  const float ambient = std::max(env.ambientIntensity, 0.0f);
  f.ambSky = Vec3(env.ambientSky) * ambient;
  f.ambEquator = Vec3(env.ambientEquator) * ambient;
  f.ambGround = Vec3(env.ambientGround) * ambient;
  f.fog = env.fog;
  f.fogColor = Vec3(env.fogColor);
  f.fogDensity = env.fogDensity;
  f.lights = 0;
  for (Light* l : scene.findAll<Light>()) {
    if (f.lights == kMaxLights) break;
    if (!l->isActive() || l->type == LightType::Directional || l->intensity <= 0) continue;
    const int n = f.lights++;
    f.lightPos[n] = Vec4(l->transform().position(), std::max(l->range, 0.01f));
    f.lightColor[n] = Vec4(Vec3(l->color) * l->intensity, l->type == LightType::Spot ? 1.0f : 0.0f);
    f.lightDir[n] = Vec4(l->transform().forward(), std::cos(glm::radians(l->spotAngle * 0.5f)));
  }

  // Gather what is in view. Opaque meshes go nearest first, so hidden pixels fail the depth test
  // before any shading is spent on them; glass and glows farthest first, to blend correctly.
  const Frustum frustum(viewProj);
  opaque.clear();
  transparent.clear();
  // `joints`: a skinned part's palette, whose pose may reach `slack` metres (model space)
  // outside the bind pose's bounds.
  auto consider = [&](const std::shared_ptr<Mesh>& mesh, const Material& m, const Mat4& model,
                      const std::vector<Mat4>* joints, float slack) {
    const bool glass = m.transparent();
    // Fully see-through without a glow adds nothing (the lamp glows by day).
    if (glass && m.color.w <= 0.0f && Vec3(m.emission) == Vec3(0)) return;
    const GpuMesh& g = upload(mesh);
    if (g.count == 0) return;
    const Vec3 localCentre = (g.boundsMin + g.boundsMax) * 0.5f;
    const Vec3 centre = Vec3(model * Vec4(localCentre, 1));
    const glm::mat3 axes(glm::abs(model[0]), glm::abs(model[1]), glm::abs(model[2]));
    const Vec3 half = axes * ((g.boundsMax - g.boundsMin) * 0.5f + slack);
    if (frustum.excludes(centre, half)) return;
    // A light adds exactly nothing beyond its range, so a mesh wholly out of reach is shaded
    // without it (with a little slack for the shader's rounding).
    uint32_t lightSet = 0;
    if (m.lit)
      for (int i = 0; i < f.lights; ++i) {
        const Vec3 p = Vec3(f.lightPos[i]);
        const Vec3 gap = p - glm::clamp(p, centre - half, centre + half);
        const float reach = f.lightPos[i].w * 1.001f + 0.01f;
        if (glm::dot(gap, gap) < reach * reach) lightSet |= 1u << i;
      }
    const uint32_t variant =
        meshVariant(m, !m.texture.empty() && picture(m.texture) != white, lightSet, f.fog) |
        (joints ? skinning::kVariant : 0u);
    const Vec3 at = glass ? centre : Vec3(model[3]);
    (glass ? transparent : opaque)
        .push_back({glm::dot(at - eye, at - eye), variant, lightSet, &m, &g, model, 0, joints});
  };
  for (MeshRenderer* r : scene.findAll<MeshRenderer>()) {
    if (!r->isActive() || !r->visible || !r->mesh() || !r->sharedMaterial()) continue;
    consider(r->mesh(), *r->sharedMaterial(), r->transform().localToWorld(), nullptr, 0.0f);
  }
  for (SkinnedMeshRenderer* r : scene.findAll<SkinnedMeshRenderer>()) {
    if (!r->isActive() || !r->visible) continue;
    const Mat4 model = r->transform().localToWorld();
    for (const SkinnedMeshRenderer::Part& part : r->parts)
      if (part.mesh && part.material && !part.mesh->joints.empty())
        consider(part.mesh, *part.material, model, &r->jointMatrices, 0.6f);
  }
  std::sort(opaque.begin(), opaque.end(),
            [](const Pending& a, const Pending& b) { return a.distance < b.distance; });
  std::stable_sort(transparent.begin(), transparent.end(),
                   [](const Pending& a, const Pending& b) { return a.distance > b.distance; });
  // Renderers sharing a mesh and a material become one instanced draw. Groups keep the order of
  // their nearest member, and members stay nearest first within their group.
  groupIndex.clear();
  for (Pending& p : opaque) {
    const uint64_t key = ((reinterpret_cast<uintptr_t>(p.material) * 0x9E3779B97F4A7C15ull) ^
                          reinterpret_cast<uintptr_t>(p.mesh) ^
                          (reinterpret_cast<uintptr_t>(p.joints) * 0xC2B2AE3D27D4EB4Full)) +
                         p.lightSet;
    p.group = groupIndex.try_emplace(key, static_cast<uint32_t>(groupIndex.size())).first->second;
  }
  std::stable_sort(opaque.begin(), opaque.end(),
                   [](const Pending& a, const Pending& b) { return a.group < b.group; });

  instances.clear();
  for (const auto* list : {&opaque, &transparent})
    for (const Pending& p : *list)
      instances.push_back({p.model, glm::transpose(glm::inverse(glm::mat3(p.model)))});
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)),
               instances.data(), GL_STREAM_DRAW);

  // Draws runs of the same mesh and material from `list`, whose instances start at `first`.
  auto drawRuns = [&](const std::vector<Pending>& list, size_t first, int& counter) {
    for (size_t i = 0; i < list.size();) {
      size_t end = i + 1;
      while (end < list.size() && list[end].material == list[i].material &&
             list[end].mesh == list[i].mesh && list[end].lightSet == list[i].lightSet &&
             list[end].joints == list[i].joints)
        ++end;
      const Pending& p = list[i];
      MeshProgram& program = meshProgram(p.variant);
      useMeshProgram(program, *p.material, picture(p.material->texture), p.lightSet);
      if (p.joints) skinning::uploadPalette(program.joints, *p.joints);
      drawInstances(*p.mesh, first + i, end - i);
      const int n = static_cast<int>(end - i);
      counter += n;
      stats.triangles += n * (p.mesh->count / 3);
      ++stats.drawCalls;
      i = end;
    }
  };

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Meshes wind outwards in a left-handed world seen through a left-handed projection: on
  // screen their front faces turn clockwise.
  glFrontFace(GL_CW);
  boundTexture = 0;
  culling = true;
  drawRuns(opaque, 0, stats.meshesDrawn);

  // The sky goes after the opaque meshes, at the far plane, so only uncovered pixels pay for it.
  if (camera.clearToSky) {
    Color zenith(0.36f, 0.58f, 0.92f, 1), horizon(0.78f, 0.86f, 0.95f, 1);
    if (env.sky) {
      zenith = env.sky->color;
      horizon = env.sky->horizon;
    }
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    glUseProgram(skyProgram);
    usedProgram = skyProgram;
    glUniformMatrix4fv(skyInvViewProj, 1, GL_FALSE, glm::value_ptr(glm::inverse(viewProj)));
    glUniform3fv(skyEye, 1, glm::value_ptr(eye));
    glUniform3fv(skyZenith, 1, glm::value_ptr(Vec3(zenith)));
    glUniform3fv(skyHorizon, 1, glm::value_ptr(Vec3(horizon)));
    glUniform3fv(skyGround, 1, glm::value_ptr(Vec3(horizon) * 0.55f));
    glBindVertexArray(skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glEnable(GL_CULL_FACE);
    culling = true;
  }

  // Glass and glows: blended over what is already there, depth kept. Consecutive panes of one
  // mesh and material may share a draw: instances are drawn in order.
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  drawRuns(transparent, opaque.size(), stats.transparentDrawn);
  glDisable(GL_CULL_FACE);

  // Flat things in the world: lines, text, rain, guides. Blended, depth tested, not written.
  setFlatMatrix(viewProj);
  const Vec3 camRight = camera.transform().right();
  const Vec3 camUp = camera.transform().up();

  for (LineRenderer* l : scene.findAll<LineRenderer>()) {
    if (!l->isActive() || l->positionCount() < 2 || l->width <= 0) continue;
    const Color c = l->material ? l->color * l->material->color : l->color;
    std::vector<Vec3> pts(l->positions().begin(), l->positions().end());
    if (!l->worldSpace)
      for (Vec3& p : pts) p = l->transform().transformPoint(p);
    if (l->loop) pts.push_back(pts.front());
    setBatch(white, 0, GL_TRIANGLES);
    // Each segment is a ribbon turned towards the eye.
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      const Vec3 a = pts[i], b = pts[i + 1];
      Vec3 side = glm::cross(b - a, eye - (a + b) * 0.5f);
      if (glm::dot(side, side) < 1e-12f) continue;
      side = glm::normalize(side) * (l->width * 0.5f);
      quad(a - side, b - side, b + side, a + side, {0, 0}, {1, 1}, c);
    }
  }

  for (WorldText* t : scene.findAll<WorldText>()) {
    if (!t->isActive() || t->text.empty() || t->size <= 0 || !font.loaded) continue;
    // Laid out in atlas pixels, then scaled to metres around the object's position.
    const float px = font.pixels;
    const int align = t->align == WorldTextAlign::Left     ? 0
                      : t->align == WorldTextAlign::Center ? 1
                                                           : 2;
    const TextBlock block = layout(font, t->text, px, 0, align);
    const float k = t->size / px;
    const Vec3 right = t->faceCamera ? camRight : t->transform().right();
    const Vec3 up = t->faceCamera ? camUp : t->transform().up();
    const Vec3 o = t->transform().position();
    const Vec2 half = block.size * 0.5f;
    auto at = [&](Vec2 p) { return o + right * ((p.x - half.x) * k) - up * ((p.y - half.y) * k); };
    setBatch(font.texture, 1, GL_TRIANGLES);
    for (const PlacedGlyph& g : block.glyphs) {
      quad(at(g.min), at({g.max.x, g.min.y}), at(g.max), at({g.min.x, g.max.y}), g.glyph->uv0,
           g.glyph->uv1, t->color);
      ++stats.glyphsDrawn;
    }
  }

  for (Rain* rain : scene.findAll<Rain>()) {
    if (!rain->isActive() || rain->dropCount <= 0 || rain->height <= 0) continue;
    // Every drop's place follows from its number and the game time: no state, and a headless
    // run draws the same rain every time.
    const Vec3 fall = Vec3(0, -1, 0) * rain->streakLength;
    const Mat4 toShelter =
        rain->shelter ? glm::inverse(rain->shelter->localToWorld()) : Mat4(1.0f);
    const Vec3 dryMin = rain->shelterCentre - rain->shelterSize * 0.5f;
    const Vec3 dryMax = rain->shelterCentre + rain->shelterSize * 0.5f;
    auto dry = [&](Vec3 p) {
      const Vec3 l = Vec3(toShelter * Vec4(p, 1.0f));
      return glm::all(glm::greaterThanEqual(l, dryMin)) && glm::all(glm::lessThanEqual(l, dryMax));
    };
    for (int i = 0; i < rain->dropCount; ++i) {
      uint32_t h = static_cast<uint32_t>(i) * 2654435761u;
      auto next = [&h] {
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
      };
      const float angle = next() * kTau;
      const float dist = std::sqrt(next()) * rain->radius;
      const float phase = next() * rain->height;
      const float y = std::fmod(phase + static_cast<float>(time) * rain->fallSpeed, rain->height);
      const Vec3 top(eye.x + std::cos(angle) * dist, eye.y + rain->height * 0.5f - y,
                     eye.z + std::sin(angle) * dist);
      if (rain->shelter && (dry(top) || dry(top + fall))) continue;
      line(top, top + fall, rain->color);
    }
  }

  Guides* guides = scene.findSystem<Guides>();
  if (settings.guides) {
    Guides& g = scene.system<Guides>();
    g.setEnabled(true);
    for (GuideSource* src : scene.findAll<GuideSource>()) src->drawGuides(g);
    guides = &g;
  }
  if (guides && settings.guides) {
    glDisable(GL_DEPTH_TEST);  // guides show through walls, as a designer wants them
    for (const GuideShape& shape : guides->shapes()) {
      if (shape.kind == GuideShape::Kind::Line) {
        line(shape.a, shape.b, shape.color);
        continue;
      }
      // A wire sphere: three great circles.
      constexpr int n = 24;
      const Vec3 axes[3][2] = {
          {{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{1, 0, 0}, {0, 0, 1}}};
      for (const auto& ax : axes)
        for (int i = 0; i < n; ++i) {
          const float a0 = kTau * static_cast<float>(i) / n,
                      a1 = kTau * static_cast<float>(i + 1) / n;
          line(shape.a + (ax[0] * std::cos(a0) + ax[1] * std::sin(a0)) * shape.radius,
               shape.a + (ax[0] * std::cos(a1) + ax[1] * std::sin(a1)) * shape.radius, shape.color);
        }
    }
    flush();
    guides->clear();
  }
  flush();
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

void Renderer::State::drawInterface(Scene& scene, int width, int height, RenderStats& stats) {
  UiSystem* ui = scene.findSystem<UiSystem>();
  if (!ui || width <= 0 || height <= 0) return;
  // Lay out for the pixels actually drawn, so touches are tested against what is on screen.
  const Vec2 screen(static_cast<float>(width), static_cast<float>(height));
  if (ui->input().screenSize() != screen) ui->input().setScreenSize(screen);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Window pixels, y down, onto clip space.
  setFlatMatrix(
      glm::ortho(0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, -1.0f, 1.0f));

  for (const DrawItem& item : ui->drawList()) {
    const Rect& r = item.rect;
    ++stats.widgetsDrawn;
    switch (item.widget->kind()) {
      case WidgetKind::Label: {
        const auto& l = static_cast<const Label&>(*item.widget);
        if (l.text().empty()) break;
        const int a = static_cast<int>(l.align());
        const int column = a % 3, row = a / 3;  // TopLeft..BottomRight, row by row
        const TextBlock block =
            layout(font, l.text(), l.fontSize() * item.scale, l.wrap() ? r.w : 0, column);
        Vec2 origin(r.x, r.y);
        if (!l.wrap())
          origin.x += column == 0   ? 0
                      : column == 1 ? (r.w - block.size.x) * 0.5f
                                    : r.w - block.size.x;
        origin.y += row == 0 ? 0 : row == 1 ? (r.h - block.size.y) * 0.5f : r.h - block.size.y;
        text(block, origin, l.color());
        stats.glyphsDrawn += static_cast<int>(block.glyphs.size());
        break;
      }
      case WidgetKind::Image: {
        const auto& img = static_cast<const Image&>(*item.widget);
        const GLuint tex = picture(img.picture());
        if (tex == white && !img.picture().empty() && img.picture()[0] == '#') break;  // not yet
        if (targetTextures.count(tex)) {
          setBatch(tex, 0, GL_TRIANGLES);
          quad({r.x, r.y, 0}, {r.x + r.w, r.y, 0}, {r.x + r.w, r.y + r.h, 0}, {r.x, r.y + r.h, 0},
               {0, 1}, {1, 0}, img.tint());
        } else {
          rect(r, img.tint(), tex);
        }
        break;
      }
      case WidgetKind::Button: {
        const auto& b = static_cast<const Button&>(*item.widget);
        rect(r, b.color(), picture(b.picture()));
        break;
      }
      case WidgetKind::Slider: {
        const auto& sl = static_cast<const Slider&>(*item.widget);
        const SliderSettings& st = sl.settings();
        const float dim = sl.interactable() ? 1.0f : 0.5f;
        auto faded = [dim](Color c) { return Color(Vec3(c), c.w * dim); };
        rect(r, faded(st.background), picture(st.picture));
        const float f = sl.normalizedValue();
        Rect fill = r;
        Rect handle = r;
        switch (st.direction) {
          case Direction::LeftToRight:
            fill.w = r.w * f;
            handle = {r.x + fill.w - r.h * 0.25f, r.y, r.h * 0.5f, r.h};
            break;
          case Direction::RightToLeft:
            fill.w = r.w * f;
            fill.x = r.x + r.w - fill.w;
            handle = {fill.x - r.h * 0.25f, r.y, r.h * 0.5f, r.h};
            break;
          case Direction::BottomToTop:
            fill.h = r.h * f;
            fill.y = r.y + r.h - fill.h;
            handle = {r.x, fill.y - r.w * 0.25f, r.w, r.w * 0.5f};
            break;
          case Direction::TopToBottom:
            fill.h = r.h * f;
            handle = {r.x, r.y + fill.h - r.w * 0.25f, r.w, r.w * 0.5f};
            break;
        }
        rect(fill, faded(st.fill));
        rect(handle, faded(st.handle));
        break;
      }
      case WidgetKind::ScrollBar: {
        const auto& sb = static_cast<const ScrollBar&>(*item.widget);
        rect(r, sb.settings().background);
        rect(sb.handleRect(r), sb.settings().handle);
        break;
      }
      case WidgetKind::SteeringWheel: {
        const auto& w = static_cast<const SteeringWheel&>(*item.widget);
        const Vec2 c = r.centre();
        const float radius = std::min(r.w, r.h) * 0.5f;
        const float a = glm::radians(w.angle());  // clockwise on screen, y down
        const Vec2 ax(std::cos(a), std::sin(a)), ay(-std::sin(a), std::cos(a));
        const GLuint tex = picture(w.settings().picture);
        if (tex != white) {
          setBatch(tex, 0, GL_TRIANGLES);
          auto p = [&](float x, float y) { return Vec3(c + (ax * x + ay * y) * radius, 0); };
          quad(p(-1, -1), p(1, -1), p(1, 1), p(-1, 1), {0, 0}, {1, 1}, Color(1));
          break;
        }
        // No picture: a rim with a spoke and a top mark, so the turn is visible.
        const Color rim(0.15f, 0.15f, 0.15f, 0.9f), mark(0.9f, 0.2f, 0.1f, 0.95f);
        disc(c, radius, radius * 0.78f, rim);
        setBatch(white, 0, GL_TRIANGLES);
        auto p = [&](float x, float y) { return Vec3(c + ax * x + ay * y, 0); };
        const float t = radius * 0.09f;
        quad(p(-radius * 0.8f, -t), p(radius * 0.8f, -t), p(radius * 0.8f, t), p(-radius * 0.8f, t),
             {0, 0}, {1, 1}, rim);
        quad(p(-t, -radius), p(t, -radius), p(t, -radius * 0.78f), p(-t, -radius * 0.78f), {0, 0},
             {1, 1}, mark);
        break;
      }
      case WidgetKind::Joystick: {
        const auto& j = static_cast<const Joystick&>(*item.widget);
        const float radius = std::min(r.w, r.h) * 0.5f;
        const GLuint bg = picture(j.settings().background);
        const GLuint knob = picture(j.settings().knob);
        const Vec2 k = j.knobCentre(r);
        if (bg != white)
          rect(r, Color(1), bg);
        else
          disc(r.centre(), radius, 0, Color(1, 1, 1, 0.25f));
        if (knob != white)
          rect({k.x - radius * 0.4f, k.y - radius * 0.4f, radius * 0.8f, radius * 0.8f}, Color(1),
               knob);
        else
          disc(k, radius * 0.4f, 0, Color(1, 1, 1, 0.7f));
        break;
      }
    }
  }
  flush();
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
}

// ------------------------------------------------------------------------------------ targets

void Renderer::State::ensureTarget(Target& t, int w, int h) {
  if (t.fbo && t.w == w && t.h == h) return;
  freeTarget(t);
  t.w = w;
  t.h = h;
  glGenTextures(1, &t.color);
  glBindTexture(GL_TEXTURE_2D, t.color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenRenderbuffers(1, &t.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  glGenFramebuffers(1, &t.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
  KV_CHECK(glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE,
           "off-screen target incomplete");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  targetTextures.insert(t.color);
  boundTexture = 0;
}

void Renderer::State::freeTarget(Target& t) {
  if (!t.fbo) return;
  targetTextures.erase(t.color);
  glDeleteFramebuffers(1, &t.fbo);
  glDeleteRenderbuffers(1, &t.depth);
  glDeleteTextures(1, &t.color);
  t = Target{};
}

void Renderer::State::drawPictures(Scene& scene, int width, int height) {
  // A picture not made yet is drawn now when something on screen shows it; of the others, one
  // in a frame that has no such picture to draw, so many pictures do not hold up a first frame.
  std::unordered_set<std::string> wanted;
  if (UiSystem* ui = scene.findSystem<UiSystem>(); ui && width > 0 && height > 0) {
    const Vec2 screen(static_cast<float>(width), static_cast<float>(height));
    if (ui->input().screenSize() != screen) ui->input().setScreenSize(screen);
    for (const DrawItem& item : ui->drawList())
      if (item.widget->kind() == WidgetKind::Image) {
        const std::string& name = static_cast<const Image&>(*item.widget).picture();
        if (!name.empty() && name[0] == '#') wanted.insert(name);
      }
  }
  // The one spare picture only in a frame that draws none it needs.
  bool spare = true;
  for (Camera* c : scene.findAll<Camera>())
    if (c->isActive() && wanted.count(c->targetPicture)) {
      auto t = targets.find(c->targetPicture);
      if (t == targets.end() || !t->second.drawn) spare = false;
    }
  RenderStats unused;
  bool any = false;
  for (Camera* c : scene.findAll<Camera>()) {
    if (!c->isActive() || c->targetPicture.empty()) continue;
    const int w = std::clamp(c->targetWidth, 1, 4096), h = std::clamp(c->targetHeight, 1, 4096);
    Target& t = targets[c->targetPicture];
    if (t.drawn && !c->targetEveryFrame && t.w == w && t.h == h) continue;
    if (!t.drawn && !c->targetEveryFrame && !wanted.count(c->targetPicture)) {
      if (!spare) continue;
      spare = false;
    }
    ensureTarget(t, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glViewport(0, 0, w, h);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glClearColor(c->clearColor.x, c->clearColor.y, c->clearColor.z, c->clearColor.w);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The far-plane cap is the player's setting for the main view, not for a picture.
    const float cap = drawDistance;
    drawDistance = 0;
    drawScene(scene, *c, static_cast<float>(w) / static_cast<float>(h), unused);
    drawDistance = cap;
    flush();
    t.drawn = true;
    any = true;
  }
  if (any) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    usedProgram = 0;
  }
}

void Renderer::setRenderScale(float scale) {
  if (std::isnan(scale)) return;
  s_->settings.sceneScale = std::clamp(scale, 0.25f, 1.0f);
}
float Renderer::renderScale() const { return s_->settings.sceneScale; }
void Renderer::setDrawDistance(float metres) {
  if (std::isnan(metres)) return;
  s_->drawDistance = std::max(metres, 0.0f);
}
float Renderer::drawDistance() const { return s_->drawDistance; }

Bitmap Renderer::readPicture(const std::string& name) const {
  Bitmap img;
  auto it = s_->targets.find(name);
  if (it == s_->targets.end() || !it->second.drawn) return img;
  const State::Target& t = it->second;
  img.width = t.w;
  img.height = t.h;
  img.rgba.resize(static_cast<size_t>(t.w) * static_cast<size_t>(t.h) * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, t.w, t.h, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  const size_t row = static_cast<size_t>(t.w) * 4;
  for (int y = 0; y < t.h / 2; ++y)
    std::swap_ranges(img.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row),
                     img.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y + 1) * row),
                     img.rgba.begin() +
                         static_cast<std::ptrdiff_t>(static_cast<size_t>(t.h - 1 - y) * row));
  return img;
}

// ------------------------------------------------------------------------------------ read back

Bitmap Renderer::readPixels(int width, int height) const {
  Bitmap img;
  if (width <= 0 || height <= 0) return img;
  img.width = width;
  img.height = height;
  img.rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  // GL's rows start at the bottom; images start at the top.
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> tmp(row);
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = &img.rgba[static_cast<size_t>(y) * row];
    uint8_t* b = &img.rgba[static_cast<size_t>(height - 1 - y) * row];
    std::copy(a, a + row, tmp.data());
    std::copy(b, b + row, a);
    std::copy(tmp.data(), tmp.data() + row, b);
  }
  // The frame is opaque whatever blending left in the alpha channel.
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

bool Renderer::screenshot(const std::string& path, int width, int height) const {
  return writePng(path, readPixels(width, height));
}

Vec2 Renderer::measureText(std::string_view text, float lineHeight) const {
  return layout(s_->font, text, lineHeight, 0, 0).size;
}

Vec2 Renderer::measureText(std::string_view text, float lineHeight, float maxWidth) const {
  return layout(s_->font, text, lineHeight, std::max(maxWidth, 0.0f), 0).size;
}

bool Renderer::hasGlyph(char32_t codepoint) const {
  const Font& f = s_->font;
  return f.loaded && (f.glyphs.count(codepoint) != 0 || f.add(codepoint, true) != nullptr);
}

}  // namespace engine
