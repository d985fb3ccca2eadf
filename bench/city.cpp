// What the city costs. A headless drive-scene frame (game and physics, no drawing) in the city
// next to the same frame on bare ground (the same level's lines and traffic, without the city's
// geometry and colliders); and the render rate of the city at 1280x720 by day and at night next
// to clear-and-swap and to the bare ground. Each GL frame ends in glFinish.
//
// Measure on two cores: SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 taskset -c 0,1 build/bench/bench_city
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/host.h"
#include "content/drive_scene.h"
#include "content/scenes.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/gl/gl.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

engine::Window* window() {
  static std::unique_ptr<engine::Window> w = [] {
    engine::WindowSettings s;
    s.width = kWidth;
    s.height = kHeight;
    s.vsync = false;
    s.offscreen = true;
    return engine::Window::open(s);
  }();
  return w.get();
}

// A drive with bus 0 on full throttle; `city` false drives on bare ground.
class Drive {
 public:
  Drive(bool city, bool night)
      : prefs_(std::filesystem::temp_directory_path() /
               ("korvanta_bench_city_" + std::to_string(getpid()) + ".db")) {
    app::Options options;
    options.headless = true;
    options.prefsPath = prefs_.string();
    options.scene = content::kDrive;
    host_ = std::make_unique<app::Host>(options);
    if (!city) {
      content::DriveSceneSettings bare;
      bare.level = std::make_shared<const content::Level>(
          *content::loadLevel(content::defaultLevelPath()));
      bare.cityGeometry = false;
      host_->engine().registerScene(content::kDrive, "drive", [bare](engine::Scene& s) {
        content::buildDriveScene(s, bare);
      });
    }
    host_->prefs().setInt(keys::OtobusSec, 0);
    host_->prefs().setInt(keys::ZamanSec, night ? 1 : 0);
    host_->start();
    for (int i = 0; i < 30; ++i) host_->frame(app::kHeadlessFrame);
    host_->engine().scene()->system<engine::UiSystem>().setSlider("Bus0/Canvas/Gaz", 1.0f);
  }
  ~Drive() {
    host_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(prefs_.string() + suffix);
  }
  void frame() {
    // Back to the start now and then, so the bus never reaches the end of its street.
    if (++frames_ % 900 == 0 && SimpleCarController::player)
      SimpleCarController::player->transform().setPosition({content::kStartX, 0.05f, content::kStartZ});
    host_->frame(app::kHeadlessFrame);
  }
  engine::Scene& scene() { return *host_->engine().scene(); }

 private:
  std::filesystem::path prefs_;
  std::unique_ptr<app::Host> host_;
  long frames_ = 0;
};

void frames(benchmark::State& state, bool city) {
  Drive d(city, false);
  for (auto _ : state) d.frame();
}

void BM_FrameCity(benchmark::State& state) { frames(state, true); }
void BM_FrameBareGround(benchmark::State& state) { frames(state, false); }

void BM_RenderClearAndSwap(benchmark::State& state) {
  engine::Window* w = window();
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

void render(benchmark::State& state, bool city, bool night) {
  engine::Window* w = window();
  if (!w) return state.SkipWithError("no window");
  auto renderer = engine::Renderer::create();
  Drive d(city, night);
  for (auto _ : state) {
    d.frame();
    renderer->render(d.scene(), w->width(), w->height());
    w->swap();
    glFinish();
  }
  const engine::RenderStats& s = renderer->stats();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draws"] = s.drawCalls;
  state.counters["triangles"] = s.triangles;
}

void BM_RenderCityDay(benchmark::State& state) { render(state, true, false); }
void BM_RenderCityNight(benchmark::State& state) { render(state, true, true); }
void BM_RenderBareGround(benchmark::State& state) { render(state, false, false); }

BENCHMARK(BM_FrameBareGround)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_FrameCity)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_RenderClearAndSwap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RenderBareGround)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RenderCityDay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_RenderCityNight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
