// What the passengers cost: 24 walking figures at 1280x720 off-screen, skinned from the model
// against the plain box figures they replace (the baseline, in the same run), drawn and posed;
// and the posing alone, headless (the animators' sampling and joint matrices every frame).
// Run with SDL_VIDEODRIVER=offscreen on the cores being measured, e.g.
//   LP_NUM_THREADS=2 taskset -c 0,1 build/bench/bench_passengers
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_window.h"
#include "content/passengers.h"
#include "platform/core/engine.h"
#include "platform/gl/gl.h"
#include "platform/render/render.h"

namespace {

using namespace engine;

constexpr int kPeople = 24;

using bench::window;

// Two rows of walkers in front of the camera, as a busy stop and its neighbour look.
void crowd(Engine& engine, const content::PassengerKit& kit) {
  engine.registerScene(0, "crowd", [&kit](Scene& s) {
    auto& cam = s.createObject("camera");
    cam.transform().setPosition({0, 1.7f, -6});
    cam.transform().lookAt({0, 1.0f, 0});
    cam.addComponent<Camera>();
    s.createObject("sun").transform().setEulerAngles({50, 30, 0});
    s.find("sun")->addComponent<Light>().intensity = 0.5f;
    auto& stop = s.createObject("durak");
    for (int i = 0; i < kPeople; ++i) {
      SceneObject& p = content::buildPassenger(s, stop, "Yolcu" + std::to_string(i),
                                               content::passengerLook(i), kit);
      p.transform().setPosition({static_cast<float>(i % 12 - 6) * 0.7f, 0, (i / 12) * 1.2f});
      p.setActive(true);
    }
  });
  engine.loadSceneNow(0);
  engine.frame(0.02f);
  for (Animator* a : engine.scene()->findAll<Animator>()) a->setBool("YurumeB", true);
}

void draw(benchmark::State& state, bool skinned) {
  Window* w = window();
  if (!w) return state.SkipWithError("no window");
  auto renderer = Renderer::create();
  const content::PassengerKit kit =
      skinned ? content::PassengerKit::make() : content::PassengerKit::make(nullptr);
  if (skinned && kit.shapes.empty()) return state.SkipWithError("the passenger model did not load");
  Engine engine;
  crowd(engine, kit);
  // The first picture compiles the shader variants: not what a frame of play costs.
  renderer->render(*engine.scene(), w->width(), w->height());
  glFinish();
  for (auto _ : state) {
    engine.frame(0.02f);
    renderer->render(*engine.scene(), w->width(), w->height());
    w->swap();
    glFinish();
  }
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draws"] = renderer->stats().drawCalls;
  state.counters["triangles"] = renderer->stats().triangles;
}

void pose(benchmark::State& state, bool skinned) {
  const content::PassengerKit kit =
      skinned ? content::PassengerKit::make() : content::PassengerKit::make(nullptr);
  Engine engine;
  crowd(engine, kit);
  for (auto _ : state) engine.frame(0.02f);
}

void BM_DrawBoxFigures(benchmark::State& s) { draw(s, false); }
void BM_DrawSkinnedFigures(benchmark::State& s) { draw(s, true); }
void BM_PoseBoxFigures(benchmark::State& s) { pose(s, false); }
void BM_PoseSkinnedFigures(benchmark::State& s) { pose(s, true); }

BENCHMARK(BM_DrawBoxFigures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawSkinnedFigures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoseBoxFigures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PoseSkinnedFigures)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
