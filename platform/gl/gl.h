#pragma once
// The OpenGL ES 3.0 backend: draws a scene's render data (platform/render) and its interface
// (platform/ui) into the current GL context, and reads frames back as images. One shader dialect,
// GLSL ES 3.00, so the same code can run in a browser.
//
// Pictures named by materials and interface images are PNG files looked up as
// <pictureDir>/<name>.png (or <name> itself when it ends in ".png").

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace engine {

class Scene;

// RGBA pixels, 8 bits a channel, rows from the top. (Not "Image": that is the interface widget.)
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  bool empty() const { return width <= 0 || height <= 0; }
  // Pixel at (x, y) from the top-left as 0..1 floats; the coordinates must be inside.
  Color pixel(int x, int y) const;
};

// Writes `image` as a PNG file. On failure logs one line naming the path and returns false.
bool writePng(const std::string& path, const Bitmap& image);
// Reads a PNG file of any colour type as RGBA. On failure logs one line naming the path and
// returns an empty image.
Bitmap readPng(const std::string& path);

struct RendererSettings {
  std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // Characters the text font lacks come from here: the interface's icons, by their codepoints in
  // the Private Use Area. "" for none; a missing file is logged once and icons show as marks.
  std::string iconFontPath =
      "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
  int fontPixels = 40;     // glyph size in the text atlas, 8..128
  std::string pictureDir;  // folder of the PNG pictures; "" for the working directory
  bool guides = false;     // draw designer guides (the --guides switch)
  // Share of the window's resolution the world is drawn at (0.25..1), then stretched to fill
  // it; the interface is always drawn at full resolution. Below 1 trades sharpness for speed.
  float sceneScale = 1.0f;
  // The sun casts shadows over the ground around the camera (a depth map drawn from the sun).
  bool shadows = false;
  int shadowMapSize = 1024;      // shadow map pixels a side, 256..4096
  float shadowDistance = 40.0f;  // metres from the middle of the shadowed square to its edge, > 0
  // This renderer is the only one that will ever draw the scenes it is given (a game's window):
  // meshes marked Mesh::drawOnly give up their arrays once uploaded. Off for renderers that
  // share scenes (picture tests shoot one scene at several sizes).
  bool dropUploadedMeshes = false;
  // What the scene's solid boxes (Occluders) prove hidden is not drawn; the picture is the same.
  bool occlusion = true;
};

// Counts of the last render(), for benchmarks and tests.
struct RenderStats {
  int meshesDrawn = 0;       // opaque mesh renderers in view
  int transparentDrawn = 0;  // blended ones
  int drawCalls = 0;         // mesh draws: renderers sharing a mesh and a material share one
  int triangles = 0;
  int widgetsDrawn = 0;
  int glyphsDrawn = 0;
  int shadowCasters = 0;  // mesh renderers drawn into the sun's shadow map
  int shadowStaticDrawn = 0;  // of those, static ones drawn afresh (0: their kept map served)
  int occluded = 0;       // mesh renderers in view left out as hidden behind the scene's occluders
  int programsMade = 0;   // mesh shader variants compiled in this frame (a stall on a software GL)
};

class Renderer {
 public:
  // Needs the GL ES 3.0 context of a Window to be current, and stays tied to it. Without a
  // context, logs one line and returns nullptr. A missing font is logged once; text is then not
  // drawn but everything else is.
  static std::unique_ptr<Renderer> create(const RendererSettings& settings = {});
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Draws the scene from its first active camera (sky, meshes, lines, text, rain, guides), then
  // its interface, into the default framebuffer of `width` x `height` pixels. A scene without a
  // camera shows its camera-less clear colour and the interface only.
  void render(Scene& scene, int width, int height);
  // Reads the current framebuffer back: call after render() and before the window's swap().
  Bitmap readPixels(int width, int height) const;
  // readPixels + writePng.
  bool screenshot(const std::string& path, int width, int height) const;

  // Changes RendererSettings::sceneScale while running (clamped to 0.25..1; NaN ignored): the
  // player's image quality.
  void setRenderScale(float scale);
  float renderScale() const;
  // Caps the main camera's far plane (and so what is drawn and culled) at `metres`; 0 lifts the
  // cap. Never lengthens a camera's own far plane.
  void setDrawDistance(float metres);
  float drawDistance() const;
  // Switches the sun's shadows (RendererSettings::shadows) while running.
  void setShadows(bool on);
  bool shadows() const;
  // Switches RendererSettings::occlusion while running.
  void setOcclusion(bool on);
  // The picture a camera drew (Camera::targetPicture), read back; empty when none was drawn.
  Bitmap readPicture(const std::string& name) const;

  const RenderStats& stats() const { return stats_; }
  // Width and height in pixels of `text` (UTF-8, '\n' breaks lines) at a line height of
  // `lineHeight` pixels; zeros without a font.
  Vec2 measureText(std::string_view text, float lineHeight) const;
  // The same, laid out as a wrapping label of `maxWidth` pixels lays it out (lines broken at
  // spaces): a width above maxWidth means a word longer than the line.
  Vec2 measureText(std::string_view text, float lineHeight, float maxWidth) const;
  // True when the font loaded and the text or the icon font has a glyph for `codepoint` (it is
  // then in the atlas).
  bool hasGlyph(char32_t codepoint) const;

 private:
  Renderer() = default;
  struct State;
  std::unique_ptr<State> s_;
  RenderStats stats_;
};

}  // namespace engine
