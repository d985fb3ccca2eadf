#include "platform/gl/gl_internal.h"

namespace engine {

// ------------------------------------------------------------------------------------ creation

std::unique_ptr<Renderer> Renderer::create(const RendererSettings& settings) {
  if (!SDL_GL_GetCurrentContext()) {
    log("renderer: no current OpenGL context (open a window first)");
    return nullptr;
  }
  KV_CHECK(settings.fontPixels >= 8 && settings.fontPixels <= 128, "font size must be 8..128");
  KV_CHECK(settings.sceneScale >= 0.25f && settings.sceneScale <= 1.0f,
           "RendererSettings.sceneScale must be 0.25..1");
  KV_CHECK(settings.shadowMapSize >= 256 && settings.shadowMapSize <= 4096,
           "RendererSettings.shadowMapSize must be 256..4096");
  KV_CHECK(settings.shadowDistance > 0.0f, "RendererSettings.shadowDistance must be above 0");
  auto r = std::unique_ptr<Renderer>(new Renderer());
  r->s_ = std::make_unique<State>();
  State& s = *r->s_;
  s.settings = settings;
  GLint depthBits = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  s.windowDepth = depthBits > 0;
  s.skyProgram = link(kSkyVertex, kSkyFragment);
  s.presentProgram = link(kPresentVertex, kPresentFragment);
  glUseProgram(s.presentProgram);
  glUniform1i(glGetUniformLocation(s.presentProgram, "uTex"), 0);
  for (int mode = 0; mode < 3; ++mode) {
    const std::string header = "#version 300 es\n#define MODE " + std::to_string(mode) + "\n";
    State::FlatProgram& f = s.flat[mode];
    f.program = link((header + kFlatVertex).c_str(), (header + kFlatFragment).c_str());
    f.matrix = glGetUniformLocation(f.program, "uMatrix");
    glUseProgram(f.program);
    glUniform1i(glGetUniformLocation(f.program, "uTex"), 0);
  }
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
  glDeleteProgram(s_->presentProgram);
  s_->freeShadow();
  for (const State::FlatProgram& f : s_->flat) glDeleteProgram(f.program);
}

// ------------------------------------------------------------------------------------ drawing

void Renderer::render(Scene& scene, int width, int height) {
  stats_ = {};
  // Moving things are drawn where they are between two physics steps, not at the last one.
  const Scene::DrawnPoses drawn(scene);
  State& s = *s_;
  ++s.frames;
  const int programsBefore = s.programsMade;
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
    for (Camera* c : scene.active<Camera>())
      if (c->isActive() && c->targetPicture.empty()) {
        camera = c;
        break;
      }
  // The shadow map first, so that the window's frame is not interrupted by it.
  if (camera) s.drawShadow(scene, *camera, 0, width, height, stats_);
  const Color clear = camera ? camera->clearColor : Color(0.08f, 0.08f, 0.1f, 1.0f);
  glClearColor(clear.x, clear.y, clear.z, 1.0f);
  // Below full resolution the world goes into a smaller target, stretched onto the window; the
  // interface is drawn over it at full resolution, so text and buttons stay sharp.
  const float k = s.settings.sceneScale;
  const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(width) * k)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(height) * k)));
  const bool reduced =
      camera && (k < 1.0f || !s.windowDepth) && !s.targetRefused && s.sceneTarget(w, h);
  if (reduced) {
    glBindFramebuffer(GL_FRAMEBUFFER, s.sceneFbo);
    glViewport(0, 0, w, h);
  }
  // New materials are prepared now and then (every second), in the target the world is drawn
  // into, just before it is cleared.
  if (camera && (s.frames % 60 == 1 || s.warmed.empty())) s.warmUp(scene);
  // The stretched view covers every window pixel, and the interface reads no depth: the
  // window is then not cleared at all.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (camera) {
    s.drawScene(scene, *camera, static_cast<float>(width) / static_cast<float>(height), stats_);
    s.shadow.active = false;
    if (reduced) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, width, height);
      glDisable(GL_DEPTH_TEST);
      glDisable(GL_BLEND);
      glDisable(GL_CULL_FACE);
      glUseProgram(s.presentProgram);
      s.usedProgram = s.presentProgram;
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, s.sceneColor);
      s.boundTexture = s.sceneColor;
      glBindVertexArray(s.skyVao);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      glEnable(GL_DEPTH_TEST);
    }
  }
  stats_.programsMade = s.programsMade - programsBefore;
  s.drawInterface(scene, width, height, stats_);
  glBindVertexArray(0);
}

}  // namespace engine
