// Frames per second of the GL renderer at 1280x720 off-screen: a field of 2000 lit boxes (a
// stand-in for the drive scene) next to a bare clear-and-swap loop, so the scene's own cost
// reads as the difference. Run with SDL_VIDEODRIVER=offscreen or under a display. Each frame
// ends in glFinish: an off-screen swap does not wait, and llvmpipe would otherwise fold frames.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdlib>

#include "platform/core/engine.h"
#include "platform/gl/gl.h"
#include "platform/render/render.h"
#include "platform/window/window.h"

namespace {

using namespace engine;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

Window* window() {
  static std::unique_ptr<Window> w = [] {
    WindowSettings s;
    s.width = kWidth;
    s.height = kHeight;
    s.vsync = false;
    s.offscreen = std::getenv("DISPLAY") == nullptr;
    return Window::open(s);
  }();
  return w.get();
}

void BM_ClearAndSwap(benchmark::State& state) {
  Window* w = window();
  if (!w) return state.SkipWithError("no window");
  for (auto _ : state) {
    glViewport(0, 0, w->width(), w->height());
    glClearColor(0.2f, 0.3f, 0.4f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    w->swap();
    glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TwoThousandBoxes(benchmark::State& state) {
  Window* w = window();
  if (!w) return state.SkipWithError("no window");
  auto renderer = Renderer::create();
  Engine engine;
  engine.registerScene(0, "boxes", [](Scene& s) {
    auto& cam = s.createObject("camera");
    cam.transform().setPosition({0, 25, -60});
    cam.transform().lookAt({0, 0, 20});
    cam.addComponent<Camera>();
    s.createObject("sun").transform().setEulerAngles({50, 30, 0});
    s.find("sun")->addComponent<Light>().intensity = 0.5f;
    auto box = Mesh::box(Vec3(1.5f));
    // A few shared materials, as a city has: each box still costs one draw.
    std::shared_ptr<Material> paints[4] = {
        makeMaterial("a", {0.7f, 0.2f, 0.2f, 1}), makeMaterial("b", {0.2f, 0.6f, 0.3f, 1}),
        makeMaterial("c", {0.8f, 0.8f, 0.7f, 1}), makeMaterial("d", {0.3f, 0.3f, 0.8f, 1})};
    for (int i = 0; i < 2000; ++i) {
      auto& o = s.createObject("box");
      o.transform().setPosition(
          {static_cast<float>(i % 50 - 25) * 2.5f, 0.75f, static_cast<float>(i / 50) * 2.5f});
      o.addComponent<MeshRenderer>(box, paints[i % 4]);
    }
  });
  engine.loadSceneNow(0);
  engine.frame(0.02f);
  for (auto _ : state) {
    renderer->render(*engine.scene(), w->width(), w->height());
    w->swap();
    glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles"] = renderer->stats().triangles;
}

BENCHMARK(BM_ClearAndSwap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TwoThousandBoxes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
