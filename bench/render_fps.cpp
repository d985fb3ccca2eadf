// Frames per second of the GL renderer at 1280x720 off-screen: the drive scene as the game
// builds it, a field of 2000 lit boxes (many draws of few meshes), and a bare clear-and-swap
// loop, so a scene's own cost reads as the difference. Run with SDL_VIDEODRIVER=offscreen or
// under a display. Each frame ends in glFinish: an off-screen swap does not wait, and llvmpipe
// would otherwise fold frames. The shadows' own cost is best read from BM_ShadowsInTurns*, which
// times frames with and without them in turns, under the same load.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "bench/bench_window.h"
#include "app/host.h"
#include "content/scenes.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/core/engine.h"
#include "platform/gl/gl.h"
#include "platform/render/render.h"

namespace {

using namespace engine;


using bench::window;

// Processor time of the whole process so far, every thread's, in seconds.
double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The share of the window's resolution the drive cases draw the world at: the game's default,
// or KORVANTA_BENCH_SCALE (0.25..1) to weigh another image quality against it.
float defaultScale() {
  if (const char* s = std::getenv("KORVANTA_BENCH_SCALE")) {
    const float k = std::strtof(s, nullptr);
    if (k >= 0.25f && k <= 1.0f) return k;
    std::fprintf(stderr, "KORVANTA_BENCH_SCALE=%s is not a share from 0.25 to 1; ignored\n", s);
  }
  return app::Options{}.renderScale;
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
  state.counters["draws"] = renderer->stats().drawCalls;
  state.counters["triangles"] = renderer->stats().triangles;
}

// Plays the drive scene with the first bus for a second, so the bus has settled and the chase
// camera has caught up, by day or at night with the bus's head lamps on, clear or in rain, then
// hands the host to `draw`. The scratch preferences file goes when it returns.
template <typename Draw>
void withDrive(benchmark::State& state, bool night, bool rain, Draw&& draw) {
  const std::filesystem::path prefs = std::filesystem::temp_directory_path() /
                                      ("korvanta_bench_prefs_" + std::to_string(getpid()) + ".db");
  {
    app::Options options;
    options.headless = true;
    options.prefsPath = prefs.string();
    options.scene = content::kDrive;
    app::Host host(options);
    host.prefs().setInt(keys::OtobusSec, 0);
    host.prefs().setInt(keys::ZamanSec, night ? 1 : 0);
    host.prefs().setInt(keys::HavaSec, rain ? 1 : 0);
    host.start();
    for (int i = 0; i < 60; ++i) host.frame(app::kHeadlessFrame);
    if (night && !SimpleCarController::player) {
      state.SkipWithError("no bus in the drive scene");
    } else {
      if (night) SimpleCarController::player->getComponent<SimpleCarController>()->OnFarlar();
      draw(host);
    }
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(prefs.string() + suffix);
}

// The drive scene (withDrive) at the game's default image quality. `withGame` also runs a game
// frame before each picture, as the window does; without it the figure is the renderer's alone.
// `night` is the case with a light over every pixel near the bus; `rain` has its streaks around
// the camera.
void driveScene(benchmark::State& state, bool withGame, bool night, bool rain = false,
                float sceneScale = defaultScale(), bool shadows = false,
                bool halos = true) {
  Window* w = window();
  if (!w) return state.SkipWithError("no window");
  RendererSettings settings;
  settings.sceneScale = sceneScale;
  settings.shadows = shadows;
  auto renderer = Renderer::create(settings);
  withDrive(state, night, rain, [&](app::Host& host) {
    if (!halos)  // the lamps' glows as before they had halos: the baseline of their cost
      for (Halo* h : host.engine().scene()->findAll<Halo>()) h->tint.w = 0.0f;
    // The first picture makes the scene's shaders, as the game's first frame of a drive does.
    renderer->render(*host.engine().scene(), w->width(), w->height());
    glFinish();
    const double cpuBefore = processCpuSeconds();
    int keptRedrawn = 0;
    for (auto _ : state) {
      if (withGame) host.frame(app::kHeadlessFrame);
      renderer->render(*host.engine().scene(), w->width(), w->height());
      keptRedrawn += renderer->stats().shadowStaticDrawn > 0;
      w->swap();
      glFinish();
    }
    // Every thread's processor time a frame, the rasteriser's too: the work a frame costs, which
    // other programs on the machine disturb less than they do the frame rate.
    state.counters["cpu_ms"] = (processCpuSeconds() - cpuBefore) * 1000.0 /
                               static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    const RenderStats& stats = renderer->stats();
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["meshes"] = stats.meshesDrawn + stats.transparentDrawn;
    state.counters["draws"] = stats.drawCalls;
    state.counters["triangles"] = stats.triangles;
    state.counters["occluded"] = stats.occluded;
    if (shadows) {
      state.counters["casters"] = stats.shadowCasters;
      // Frames that drew the static casters' shadow afresh rather than reuse it.
      state.counters["kept_redrawn"] = keptRedrawn;
    }
  });
}

void BM_DriveScene(benchmark::State& state) {
  driveScene(state, false, false);
}
void BM_DriveSceneWithGame(benchmark::State& state) {
  driveScene(state, true, false);
}
void BM_DriveSceneNightHeadLamps(benchmark::State& state) {
  driveScene(state, false, true);
}
void BM_DriveSceneRain(benchmark::State& state) {
  driveScene(state, false, false, true);
}
// Night without the lamps' halos: what they cost is the difference to the case above.
void BM_DriveSceneNightNoHalos(benchmark::State& state) {
  driveScene(state, false, true, false, defaultScale(), false, false);
}
// The same with the sun's shadows: by day, in rain, and at night (no sun, so no shadow pass).
void BM_DriveSceneShadows(benchmark::State& state) {
  driveScene(state, false, false, false, defaultScale(), true);
}
void BM_DriveSceneRainShadows(benchmark::State& state) {
  driveScene(state, false, false, true, defaultScale(), true);
}
void BM_DriveSceneNightShadows(benchmark::State& state) {
  driveScene(state, false, true, false, defaultScale(), true);
}
// Two ways of drawing the same drive scene, measured so that other programs on the machine matter
// less: one renderer draws it each way in turns of two frames (the second of each timed), so both
// figures see the same load. `set` switches the renderer or the scene to the second way when
// `on`. Reported: the median frame in milliseconds each way, their ratio, and what each way draws.
template <typename Set>
void inTurns(benchmark::State& state, bool night, bool rain, Set&& set) {
  Window* w = window();
  if (!w) return state.SkipWithError("no window");
  RendererSettings settings;
  settings.sceneScale = defaultScale();
  auto renderer = Renderer::create(settings);
  withDrive(state, night, rain, [&](app::Host& host) {
    Scene& scene = *host.engine().scene();
    for (bool on : {false, true}) {  // each way's shaders are made before the clock runs
      set(*renderer, scene, on);
      renderer->render(scene, w->width(), w->height());
      glFinish();
    }
    std::vector<double> frameMs[2];
    int64_t frame = 0;
    for (auto _ : state) {
      const int on = static_cast<int>((frame / 2) % 2);
      set(*renderer, scene, on == 1);
      const auto start = std::chrono::steady_clock::now();
      renderer->render(scene, w->width(), w->height());
      w->swap();
      glFinish();
      if (frame++ % 2 == 1)
        frameMs[on].push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    auto median = [](std::vector<double>& v) {
      if (v.empty()) return 0.0;
      std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    const double a = median(frameMs[0]), b = median(frameMs[1]);
    state.counters["ms_first"] = a;
    state.counters["ms_second"] = b;
    state.counters["second_over_first"] = a > 0 ? b / a : 0;
    for (bool on : {false, true}) {  // what each way draws, once more after the clock
      set(*renderer, scene, on);
      renderer->render(scene, w->width(), w->height());
      state.counters[on ? "draws_second" : "draws_first"] = renderer->stats().drawCalls;
      state.counters[on ? "tri_second" : "tri_first"] = renderer->stats().triangles;
      state.counters[on ? "meshes_second" : "meshes_first"] =
          renderer->stats().meshesDrawn + renderer->stats().transparentDrawn;
    }
  });
}
// What the far band costs, as a bound on what hiding it could save: the whole city (first)
// against the city cut off 120 m from the camera (second).
void farBand(benchmark::State& state, bool night) {
  inTurns(state, night, false, [](Renderer& r, Scene&, bool on) { r.setDrawDistance(on ? 120.0f : 0.0f); });
}
// What leaving out the hidden saves: drawn with the occluders (first) and without (second).
void occlusion(benchmark::State& state, bool night) {
  inTurns(state, night, false, [](Renderer& r, Scene&, bool on) { r.setOcclusion(!on); });
}
void BM_OcclusionInTurns(benchmark::State& state) { occlusion(state, false); }
void BM_OcclusionInTurnsNight(benchmark::State& state) { occlusion(state, true); }
void BM_FarBandInTurns(benchmark::State& state) { farBand(state, false); }
void BM_FarBandInTurnsNight(benchmark::State& state) { farBand(state, true); }

// What the sun's shadows cost a frame: without (first) and with (second).
void shadowsInTurns(benchmark::State& state, bool night, bool rain) {
  inTurns(state, night, rain, [](Renderer& r, Scene&, bool on) { r.setShadows(on); });
}
void BM_ShadowsInTurns(benchmark::State& state) {
  shadowsInTurns(state, false, false);
}
void BM_ShadowsInTurnsRain(benchmark::State& state) {
  shadowsInTurns(state, false, true);
}
void BM_ShadowsInTurnsNight(benchmark::State& state) {
  shadowsInTurns(state, true, false);
}

// The world drawn at other shares of the window's resolution (in percent) than the game's
// default (the cases above), the interface at full.
void BM_DriveSceneAtScale(benchmark::State& state) {
  driveScene(state, false, false, false, static_cast<float>(state.range(0)) / 100.0f);
}

BENCHMARK(BM_ClearAndSwap)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DriveScene)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DriveSceneWithGame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DriveSceneNightHeadLamps)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DriveSceneNightNoHalos)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DriveSceneRain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DriveSceneShadows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DriveSceneRainShadows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_DriveSceneNightShadows)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_OcclusionInTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_OcclusionInTurnsNight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_FarBandInTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_FarBandInTurnsNight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_ShadowsInTurns)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_ShadowsInTurnsRain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_ShadowsInTurnsNight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);
BENCHMARK(BM_DriveSceneAtScale)->Arg(100)->Arg(75)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_TwoThousandBoxes)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
