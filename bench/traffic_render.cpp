// The drive scene's render rate at 1280x720 with its traffic, next to the same scene with the
// traffic switched off, in the same run (run on two cores: taskset -c 0,1, LP_NUM_THREADS=2,
// SDL_VIDEODRIVER=offscreen). The bus is parked by the C3 lights so traffic is in view; each
// picture follows a game frame, as the window does.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/bench_window.h"
#include "app/host.h"
#include "content/scenes.h"
#include "game/Script/CameraFollow.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/gl/gl.h"
#include "platform/physics/physics.h"

namespace {

using bench::window;

void drive(benchmark::State& state, bool traffic, float sceneScale = 1.0f) {
  engine::Window* w = window();
  if (!w) return state.SkipWithError("no window");
  engine::RendererSettings settings;
  settings.sceneScale = sceneScale;
  auto renderer = engine::Renderer::create(settings);
  const std::filesystem::path prefs = std::filesystem::temp_directory_path() /
                                      ("korvanta_bench_traffic_" + std::to_string(getpid()) + ".db");
  {
    app::Options options;
    options.headless = true;
    options.prefsPath = prefs.string();
    options.scene = content::kDrive;
    app::Host host(options);
    host.prefs().setInt(keys::OtobusSec, 0);
    host.start();
    host.frame(app::kHeadlessFrame);
    engine::Scene& scene = *host.engine().scene();
    engine::SceneObject* bus = SimpleCarController::player;
    if (!bus) return state.SkipWithError("no bus");
    bus->getComponent<engine::RigidBody>()->setKinematic(true);
    bus->transform().setPositionAndRotation({-2.0f, 0.05f, 60.0f}, engine::fromEuler(0, 180, 0));
    for (int i = 0; i < 60 * 20; ++i) host.frame(app::kHeadlessFrame);
    if (!traffic) scene.find("Trafik")->setActive(false);
    int driving = 0;
    for (const auto& o : scene.objects()) driving += o->hasTag("Arac") && o->activeInHierarchy();
    // The first picture makes the scene's shaders, as the game's first frame of a drive does.
    renderer->render(scene, w->width(), w->height());
    glFinish();
    for (auto _ : state) {
      host.frame(app::kHeadlessFrame);
      renderer->render(scene, w->width(), w->height());
      w->swap();
      glFinish();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["vehicles"] = driving;
    state.counters["draws"] = renderer->stats().drawCalls;
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(prefs.string() + suffix);
}

void BM_DriveSceneNoTraffic(benchmark::State& state) {
  drive(state, false);
}
void BM_DriveSceneWithTraffic(benchmark::State& state) {
  drive(state, true);
}
// The same at the game's default image quality (the cases above draw at full resolution).
void BM_DriveSceneWithTrafficDefaultQuality(benchmark::State& state) {
  drive(state, true, app::Options{}.renderScale);
}

}  // namespace

BENCHMARK(BM_DriveSceneNoTraffic)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DriveSceneWithTraffic)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DriveSceneWithTrafficDefaultQuality)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_MAIN();
