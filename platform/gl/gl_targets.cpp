#include "platform/gl/gl_internal.h"

namespace engine {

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
  for (Camera* c : scene.active<Camera>())
    if (c->isActive() && wanted.count(c->targetPicture)) {
      auto t = targets.find(c->targetPicture);
      if (t == targets.end() || !t->second.drawn) spare = false;
    }
  RenderStats unused;
  bool any = false;
  for (Camera* c : scene.active<Camera>()) {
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

// A software rasteriser starts on a frame's pixels only when it is handed them (a flush, a
// change of target, the end of the frame); until then the main thread shades vertices and bins
// triangles alone, with the rasteriser's cores idle. Handing work over in parts lets the
// rasteriser fill pixels while the rest of the frame is still being sent. The order of the
// parts, and with it the depth test's early rejection, is kept.
void Renderer::State::handOver(int triangles) {
  trianglesHeld += triangles;
  if (trianglesHeld < kHandOverTriangles) return;
  glFlush();
  trianglesHeld = 0;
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

void Renderer::setOcclusion(bool on) { s_->settings.occlusion = on; }
void Renderer::setShadows(bool on) { s_->settings.shadows = on; }
bool Renderer::shadows() const { return s_->settings.shadows; }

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

}  // namespace engine
