#pragma once
// What the sources of the GL backend share: the renderer's state, the text font and layout, and
// the shader helpers. Private to platform/gl.

#include "platform/gl/gl.h"
#include "platform/gl/gl_lamps.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <atomic>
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
#include "platform/render/occlusion.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace engine {
namespace gldetail {

constexpr int kMaxLights = 8;
constexpr float kTau = 6.28318530718f;
// The sun's light per unit of intensity. The drive scene's day sun is intensity 0.5, which must
// read as full daylight against ambient light at Environment::ambientIntensity.
constexpr float kSunGain = 2.2f;

// Shader sources and the helpers that build programs from them (gl_shaders.cpp).
extern const char* kMeshVertexCommon;  // what every mesh vertex shader ends with
extern const char* kMeshVertex;
extern const char* kMeshFragment;
extern const char* kSkyVertex;
extern const char* kSkyFragment;
extern const char* kFlatVertex;
extern const char* kFlatFragment;
extern const char* kPresentVertex;
extern const char* kPresentFragment;
extern const char* kShadowVertex;
extern const char* kShadowFragment;
// Compiles one shader; a shader that does not compile is a broken promise.
GLuint compile(GLenum kind, const char* source);
// Links a program from two sources; one that does not link is a broken promise.
GLuint link(const char* vertex, const char* fragment);

// The lamp slots of the shader variant for `lamps` lamps in reach: 0, 1, 2, 4 or 8. Each variant
// costs a compile of a tenth of a second or more when the scene loads; a spare slot costs a
// little per pixel, and is given no light.
inline uint32_t lampSlots(int lamps) {
  return lamps <= 2 ? static_cast<uint32_t>(lamps) : lamps <= 4 ? 4u : 8u;
}

// Triangles drawn between two hand-overs to the rasteriser (Renderer::State::handOver): a few
// parts a frame; each part costs the rasteriser a pass over the target's tiles.
constexpr int kHandOverTriangles = 8000;

// Triangles with an edge longer than this (metres, in the world) take the fog per pixel.
constexpr float kFogVertexEdge = 120.0f;
// The mesh-variant bit of fog worked out per pixel (added by the caller).
constexpr uint32_t kPixelFog = 1024u;
// The mesh-variant bit of a colour per vertex (added by the caller), and where it comes in.
constexpr uint32_t kVertexColour = 2048u;
constexpr GLuint kColourAttribute = 12;

// The mesh shader variant (see kMeshFragment) a material needs: bits 0-3 the lamp slots, 16 lit,
// 32 textured, 64 fog, 128 skinned (added by the caller), 256 the sun's shadow, 512 two-sided,
// 1024 kPixelFog, 2048 kVertexColour.
inline uint32_t meshVariant(const Material& m, bool textured, uint32_t lightSet, bool fog,
                            bool shadow) {
  const uint32_t lights = lampSlots(std::popcount(lightSet));
  return (m.lit ? lights | 16u : 0u) | (textured ? 32u : 0u) | (fog ? 64u : 0u) |
         (m.lit && shadow ? 256u : 0u) | (m.lit && m.doubleSided ? 512u : 0u);
}

// The variant a mesh is drawn with: a lit, one-sided mesh without colours of its own wears the
// program of coloured ones, white coming from the colour attribute's constant value. There the
// colour rides on each vertex's light and costs no pixel work; under lamps it is carried to the
// pixels, which the lamps' own work dwarfs. Each program the driver compiles is kept for good
// (a megabyte or more), and lamps that are dark by day still have theirs prepared. Skinned
// parts have no colours, and two-sided faces and the sun's shadow would carry it to every
// pixel: they keep their own.
inline uint32_t drawnVariant(uint32_t variant) {
  const bool lit = (variant & 16u) != 0, lamps = (variant & 15u) != 0;
  const bool own = (variant & (128u | 256u)) != 0 || ((variant & 512u) != 0 && !lamps);
  return lit && !own ? variant | kVertexColour : variant;
}

// How much `model` stretches a length at most (the longest of its axes).
inline float largestScale(const Mat4& model) {
  return std::sqrt(std::max({glm::dot(Vec3(model[0]), Vec3(model[0])),
                             glm::dot(Vec3(model[1]), Vec3(model[1])),
                             glm::dot(Vec3(model[2]), Vec3(model[2]))}));
}

inline const void* offsetOf(size_t bytes) {
  return reinterpret_cast<const void*>(bytes);
}

// ------------------------------------------------------------------------------------ text
// (gl_text.cpp)

// Decodes UTF-8; malformed bytes read as U+FFFD so a bad label shows a mark instead of vanishing.
std::u32string decodeUtf8(std::string_view s);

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
  const Glyph* add(char32_t cp, bool upload) const;

  void place(Glyph& g) const {
    g.uv0 = Vec2(static_cast<float>(g.x) / kWidth,
                 static_cast<float>(g.y) / static_cast<float>(atlasHeight));
    g.uv1 = g.uv0 + g.size / Vec2(kWidth, static_cast<float>(atlasHeight));
  }
};

// Opens the text and icon fonts at `pixels` and fills the atlas; not loaded (logged) on failure.
Font loadFont(const std::string& path, const std::string& iconPath, int pixels);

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
                 int align);

// ------------------------------------------------------------------------------------ batches

struct FlatVertex {
  Vec3 pos;
  Vec2 uv;
  Color color;
};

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

// A world box around a renderer's mesh as of its transform: centre and half size.
struct WorldBox {
  Vec3 centre, half;
};

}  // namespace gldetail

using namespace gldetail;

// ------------------------------------------------------------------------------------ state

struct Renderer::State {
  RendererSettings settings;
  // Tells this backend's records on meshes (Mesh::backend) from another's, living or gone.
  const uint64_t id = [] {
    static std::atomic<uint64_t> last{0};
    return ++last;
  }();
  // The off-screen target the world is drawn into below full resolution, and its size.
  GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
  int sceneW = 0, sceneH = 0;
  // The window has a depth buffer of its own: without one the world always goes through the
  // target, at full resolution too.
  bool windowDepth = true;
  bool targetRefused = false;  // the driver would not make the target: drawn straight on
  GLuint skyProgram = 0;
  GLuint presentProgram = 0;  // stretches sceneColor over the window
  GLuint skyVao = 0, flatVao = 0, flatVbo = 0, instanceVbo = 0;
  GLuint white = 0;
  Font font;

  // One compiled variant of the mesh shaders (see kMeshFragment) and what it was last given.
  struct MeshProgram {
    GLuint program = 0;
    GLint viewProj, color, emission, tex, sunDir, sunColor, ambSky, ambEquator, ambGround,
        cameraPos, fogColor, fogFalloff, lightPos, lightColor, lightDir, shadowMatrix, shadowTex,
        joints;
    uint64_t frame = 0;     // the frame whose camera, sun and fog it holds
    uint32_t lightSet = 0;  // which of that frame's lights it holds, one bit each
    Color lastColor{-1}, lastEmission{-1};
  };
  // Keyed by meshVariant(); made on first use, so a scene compiles only what it wears.
  std::unordered_map<uint32_t, MeshProgram> meshPrograms;
  int programsMade = 0;  // mesh programs linked so far
  // What warmUp has prepared: base variant, texture and blending of each material seen.
  std::unordered_set<uint64_t> warmed;
  // Links and draws once, onto one pixel of the bound target (which the caller clears next),
  // every mesh variant the scene's materials (hidden objects' too) can come to need and that
  // was not prepared before.
  void warmUp(Scene& scene);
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
    GLenum indexType = GL_UNSIGNED_INT;  // 16-bit where the mesh has few enough vertices
    Vec3 boundsMin{0}, boundsMax{0};  // model space, as of the upload
    float longestEdge = 0;             // of its triangles, model space metres
    bool coloured = false;             // carries a colour per vertex (Mesh::colors)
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

  // The sun's shadow map (gl_shadow.cpp): drawn before the main camera's pass, read by the lit
  // variants of the meshes inside it. The static casters (MeshRenderer::isStatic) are kept in a
  // map of their own, drawn again only when the shadowed square moves a step or they change;
  // each frame starts from a copy of it and adds what moves.
  struct Shadow {
    GLuint fbo = 0, depth = 0, program = 0;
    GLuint keptFbo = 0, keptDepth = 0;  // the static casters alone
    GLint viewProjLoc = -1;
    GLuint skinnedProgram = 0;  // skinned casters, posed by their joint palette
    GLint skinnedViewProjLoc = -1, skinnedJointsLoc = -1;
    int size = 0;
    Mat4 viewProj{1};  // world to the map's clip space, this frame
    Mat4 lookup{1};    // world to the map's texture coordinates and depth
    bool active = false;  // the map holds this pass's shadows
    // What the kept map was drawn for; false until it is drawn, and again once the maps are made
    // anew.
    bool kept = false;
    Mat4 keptViewProj{1};
    uint64_t keptSignature = 0;  // of the static casters in it: renderers, meshes and places
    std::vector<std::weak_ptr<Mesh>> keptMeshes;  // a mesh gone, its address may come again
    // The frame's map is the kept one but for these pixel rectangles (x0, y0, x1, y1), where
    // the last frame drew what moves; false: it may differ anywhere.
    bool overKept = false;
    std::vector<glm::ivec4> moved;
  } shadow;
  // Makes the map and the kept map at `size` a side; false (logged, shadows off) when the driver
  // refuses them.
  bool makeShadowMaps(int size, GLuint target);
  // Draws the shadow map for `camera` when shadows are on and the sun is up; leaves the
  // framebuffer `target` bound with a viewport of `w` x `h`.
  void drawShadow(Scene& scene, Camera& camera, GLuint target, int w, int h, RenderStats& stats);
  void freeShadow();
  // Marks the moving casters whose shadow would not show (ShadowMover::casts), with map
  // pixels `texel` metres wide.
  void keepVisibleMovers(float texel);
  std::unordered_set<GLuint> targetTextures;         // stored bottom-up: shown flipped
  float drawDistance = 0.0f;
  OcclusionBuffer occlusion;  // the current view's coarse depth picture of the scene's occluders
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
  std::vector<Pending> opaque, transparent, sorted;
  // A moving caster in the sun's map this frame: its draw, the root of its object, its world
  // box, and whether it adds a shadow of its own (keepVisibleMovers).
  struct ShadowMover {
    Pending pending;
    const SceneObject* root;
    Vec3 centre, half;
    bool casts;
  };
  std::vector<ShadowMover> shadowMovers;
  std::vector<Vec3> linePoints;
  // Opaque draws sent between two hand-overs to the driver (glFlush), and those since the last.
  // Measured on two cores: every 32 draws frames came a sixth sooner than with one hand-over.
  int flushEvery = 32, sinceFlush = 0;
  // World texts as laid out (the font's glyphs stay where they are): by text.
  struct LaidText {
    TextBlock block;
    int align = 0;
  };
  std::unordered_map<std::string, LaidText> worldTextLayouts;
  std::vector<uint32_t> sortOrder;
  std::vector<uint64_t> sortKeys;
  std::vector<Instance> instances;
  std::unordered_map<uint64_t, uint32_t> groupIndex;

  GpuMesh& upload(const std::shared_ptr<Mesh>& mesh);
  // The world box of `g` placed by `model`.
  static WorldBox worldBox(const GpuMesh& g, const Mat4& model);
  MeshProgram& meshProgram(uint32_t variant);
  void useMeshProgram(MeshProgram& p, const Material& m, GLuint texture, uint32_t lightSet);
  // Draws `count` instances from `firstInstance` of the frame's instances; `indices` limits the
  // draw to the mesh's first ones (0: all).
  void drawInstances(const GpuMesh& g, size_t firstInstance, size_t count, GLsizei indices = 0);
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
  // Counts `triangles` just drawn into the shadow map and, every few thousand, hands what is
  // drawn so far to the rasteriser (gl_targets.cpp); the main pass hands over by draw count.
  void handOver(int triangles);
  int trianglesHeld = 0;  // drawn since the rasteriser was last handed work
  // The scene's halos (gl_halo.cpp), added over what is drawn; needs the flat matrix set.
  void drawHalos(Scene& scene, const Frustum& frustum, Vec3 right, Vec3 up);
  // Makes the reduced-resolution target `w` x `h` current-sized; false when the driver refuses it.
  bool sceneTarget(int w, int h);
  void drawInterface(Scene& scene, int width, int height, RenderStats& stats);
};

}  // namespace engine
