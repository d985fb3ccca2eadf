#include "app/window_run.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/gl/gl.h"
#include "platform/window/window.h"

namespace app {

// The sun's shadows cost about a quarter of a frame on a software rasteriser, so they come with
// the top of the image quality slider only.
constexpr float kShadowsFromScale = 0.9f;

void applySettings(Host& host, engine::Renderer& renderer) {
  const PlayerSettingsValues& v = host.playerSettings().values();
  if (!host.options().renderScaleGiven) renderer.setRenderScale(v.renderScale);
  renderer.setDrawDistance(v.drawDistance);
  renderer.setShadows(renderer.renderScale() >= kShadowsFromScale);
}

#ifndef __EMSCRIPTEN__
// The browser's page runs its frames from app/web_run.cpp.
int runWindow(const Options& options) {
  engine::WindowSettings ws;
  ws.width = options.windowWidth;
  ws.height = options.windowHeight;
  ws.fullscreen = options.fullscreen;
  ws.depth = false;  // the renderer draws the world into a target of its own
  auto window = engine::Window::open(ws);
  if (!window) {
    std::fprintf(stderr, "korvanta: no display to open a window on; run with --headless\n");
    return 2;
  }
  engine::RendererSettings rs;
  rs.guides = options.guides;
  rs.sceneScale = options.renderScale;
  rs.dropUploadedMeshes = true;  // the game's one renderer; its final picture is its own
  auto renderer = engine::Renderer::create(rs);
  if (!renderer) {
    std::fprintf(stderr, "korvanta: no OpenGL ES 3.0 renderer; run with --headless\n");
    return 2;
  }

  Host host(options);
  host.start();
  using Clock = std::chrono::steady_clock;
  auto last = Clock::now();
  long frames = 0;
  while (window->pumpEvents(host.input())) {
    const auto now = Clock::now();
    const float dt = std::chrono::duration<float>(now - last).count();
    last = now;
    host.frame(dt);
    applySettings(host, *renderer);
    if (engine::Scene* scene = host.engine().scene())
      renderer->render(*scene, window->width(), window->height());
    ++frames;
    const bool lastFrame = options.frames && frames >= *options.frames;
    if (lastFrame && !options.screenshot.empty())
      renderer->screenshot(options.screenshot, window->width(), window->height());
    window->swap();
    if (lastFrame) break;
  }
  return 0;
}
#endif

std::unique_ptr<ScriptWatcher> ScriptWatcher::open(const Options& options) {
  engine::WindowSettings ws;
  ws.width = options.windowWidth;
  ws.height = options.windowHeight;
  ws.fullscreen = options.fullscreen;
  ws.depth = false;  // as the game's window
  auto w = std::unique_ptr<ScriptWatcher>(new ScriptWatcher());
  w->window_ = engine::Window::open(ws);
  if (!w->window_) {
    std::fprintf(stderr, "korvanta: no display to watch the script on; drop --window\n");
    return nullptr;
  }
  engine::RendererSettings rs;
  rs.guides = options.guides;
  rs.sceneScale = options.renderScale;
  // A picture at the end is drawn by a renderer of its own, which needs the meshes whole.
  rs.dropUploadedMeshes = options.screenshot.empty();
  w->renderer_ = engine::Renderer::create(rs);
  if (!w->renderer_) {
    std::fprintf(stderr, "korvanta: no OpenGL ES 3.0 renderer to watch the script with\n");
    return nullptr;
  }
  w->due_ = std::chrono::steady_clock::now();
  return w;
}

void ScriptWatcher::show(Host& host) {
  if (!open_) return;
  if (!window_->pumpEvents(events_)) {
    open_ = false;
    return;
  }
  (void)events_.beginFrame();  // the watcher's own events are looked at, not played
  applySettings(host, *renderer_);
  if (engine::Scene* scene = host.engine().scene())
    renderer_->render(*scene, window_->width(), window_->height());
  window_->swap();
  // Real speed: one 1/60 s frame of game time per 1/60 s of the wall clock.
  due_ += std::chrono::microseconds(16667);
  const auto now = std::chrono::steady_clock::now();
  if (due_ > now) std::this_thread::sleep_until(due_);
  else if (now - due_ > std::chrono::milliseconds(250)) due_ = now;
}

bool writeOffscreenScreenshot(Host& host, const std::string& path) {
  engine::WindowSettings ws;
  ws.width = host.options().windowWidth;
  ws.height = host.options().windowHeight;
  ws.offscreen = true;
  ws.vsync = false;
  auto window = engine::Window::open(ws);
  if (!window) return false;
  engine::RendererSettings rs;
  rs.guides = host.options().guides;
  rs.sceneScale = host.options().renderScale;
  auto renderer = engine::Renderer::create(rs);
  engine::Scene* scene = host.engine().scene();
  if (!renderer || !scene) return false;
  applySettings(host, *renderer);
  renderer->render(*scene, window->width(), window->height());
  return renderer->screenshot(path, window->width(), window->height());
}

}  // namespace app
