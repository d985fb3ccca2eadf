// The game in a browser page: the browser runs one frame per animation frame, and the page (and
// its tests) read the game through the automation language. Built only for the web.
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app/script.h"
#include "app/window_run.h"
#include "platform/gl/gl.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"

namespace app {
namespace {

// Everything a running page holds; made once and never destroyed, since the browser keeps
// calling frames after main has returned.
struct Page {
  std::unique_ptr<engine::Window> window;
  std::unique_ptr<engine::Renderer> renderer;
  std::unique_ptr<Host> host;
  std::unique_ptr<script::Runner> runner;
  std::ostringstream out, err;
  std::chrono::steady_clock::time_point last;
  long frames = 0;
  // Time spent since the page last asked (korvanta_timing), for the benchmarks.
  double updateMs = 0.0, renderMs = 0.0;
  long timedFrames = 0;
  std::string reply;             // the last answer handed to the page; valid until the next call
  std::set<std::string> marked;  // paths the page's lines have marked so far
};
Page* page = nullptr;

void frame() {
  Page& p = *page;
  p.window->pumpEvents(p.host->input());
  const auto now = std::chrono::steady_clock::now();
  // A hidden tab gets no frames; on its return the game goes on where it was.
  const float dt = std::min(std::chrono::duration<float>(now - p.last).count(), 0.1f);
  p.last = now;
  const double t0 = emscripten_get_now();
  p.host->frame(dt);
  applySettings(*p.host, *p.renderer);
  const double t1 = emscripten_get_now();
  if (engine::Scene* scene = p.host->engine().scene())
    p.renderer->render(*scene, p.window->width(), p.window->height());
  p.window->swap();
  p.updateMs += t1 - t0;
  p.renderMs += emscripten_get_now() - t1;
  ++p.timedFrames;
  if (++p.frames == 1)
    EM_ASM({
      if (Module["korvantaFirstFrame"]) Module["korvantaFirstFrame"]();
    });
}

}  // namespace

int runWindow(const Options& options) {
  engine::WindowSettings ws;
  ws.pageScale = options.pageScale;
  auto window = engine::Window::open(ws);
  if (!window) {
    std::fprintf(stderr, "korvanta: this browser gave no WebGL 2 canvas\n");
    return 2;
  }
  engine::RendererSettings rs;
  rs.guides = options.guides;
  rs.sceneScale = options.renderScale;
  rs.dropUploadedMeshes = true;  // the page's one renderer
  auto renderer = engine::Renderer::create(rs);
  if (!renderer) {
    std::fprintf(stderr, "korvanta: this browser's WebGL 2 cannot run the renderer\n");
    return 2;
  }
  page = new Page;
  page->window = std::move(window);
  page->renderer = std::move(renderer);
  page->host = std::make_unique<Host>(options);
  page->host->start();
  page->runner =
      std::make_unique<script::Runner>(page->host->engine(), kHeadlessFrame, page->out, page->err);
  page->last = std::chrono::steady_clock::now();
  emscripten_set_main_loop(frame, 0, 0);
  return 0;
}

}  // namespace app

extern "C" {

// Runs automation-language lines between two frames (a `wait` runs its frames at once, at the
// fixed frame time) and answers "STATUS\n" followed by what they printed and reported.
EMSCRIPTEN_KEEPALIVE const char* korvanta_script(const char* text) {
  using namespace app;
  if (!page) return "2\nthe game has not started\n";
  const script::Parsed parsed = script::parse(text, "page", kHeadlessFrame, page->marked);
  if (!parsed.error.empty()) {
    page->reply = "2\n" + parsed.error + "\n";
    return page->reply.c_str();
  }
  page->out.str("");
  page->err.str("");
  for (const script::Command& c : parsed.script.commands)
    if (c.op == script::Op::Mark) page->marked.insert(c.path);
  const int status = page->runner->run(parsed.script);
  page->reply = std::to_string(status) + "\n" + page->out.str() + page->err.str();
  return page->reply.c_str();
}

// The screen rectangle of the object at `path` in drawn pixels, "x y width height", or "" when
// the scene has no such object.
EMSCRIPTEN_KEEPALIVE const char* korvanta_rect(const char* path) {
  using namespace app;
  if (!page || !page->host->engine().scene()) return "";
  engine::Scene& scene = *page->host->engine().scene();
  engine::SceneObject* object = scene.find(path);
  if (!object) return "";
  const engine::Rect r = scene.system<engine::UiSystem>().rectOf(*object);
  page->reply = std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.w) + " " +
                std::to_string(r.h);
  return page->reply.c_str();
}

// "FRAMES UPDATE_MS RENDER_MS": frames since the last call and the milliseconds per frame spent
// in the game's update and in issuing its drawing (the browser draws after that); then starts over.
EMSCRIPTEN_KEEPALIVE const char* korvanta_timing() {
  using namespace app;
  if (!page) return "0 0 0";
  const double n = page->timedFrames > 0 ? static_cast<double>(page->timedFrames) : 1.0;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%ld %.3f %.3f", page->timedFrames, page->updateMs / n,
                page->renderMs / n);
  page->reply = buf;
  page->updateMs = page->renderMs = 0.0;
  page->timedFrames = 0;
  return page->reply.c_str();
}

// Frames run since the page started.
EMSCRIPTEN_KEEPALIVE long korvanta_frames() {
  return app::page ? app::page->frames : 0;
}

}  // extern "C"

#endif  // __EMSCRIPTEN__
