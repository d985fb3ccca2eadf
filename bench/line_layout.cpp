// Cost of laying out the longest line of the drive scene when it starts: the bus put on the
// line, passengers taken from the pool and placed, the trigger copies made, the markers
// captured. Measured as the start-up frame with the line switched on, next to the same frame
// with no line switched on (the baseline), so the difference is the lay-out.
//
//   taskset -c 0,1 build/bench/bench_line_layout

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "content/bus.h"
#include "content/lines.h"
#include "game/Script/CameraFollow.h"
#include "game/Script/SimpleCarController.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"

namespace {

// The longest line of the shipped level (the built-in town's when the level cannot be read).
content::LinePlan longestLine() {
  std::vector<content::LinePlan> all = content::builtInLines();
  if (auto level = content::loadLevel(content::defaultLevelPath())) all = content::linesOf(*level);
  return *std::max_element(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.points.size() < b.points.size();
  });
}

void BM_StartFrame(benchmark::State& state) {
  const bool withLine = state.range(0) != 0;
  const content::LinePlan line = longestLine();
  auto prefs = engine::Prefs::open({});
  engine::SilentDevice audio;
  for (auto _ : state) {
    state.PauseTiming();
    auto e = std::make_unique<engine::Engine>();
    e->provide<engine::Prefs>(prefs.get());
    e->provide<engine::AudioDevice>(&audio);
    engine::SceneObject* lineObject = nullptr;
    engine::SceneObject* busObject = nullptr;
    auto kit = std::make_shared<content::BusKit>(content::BusKit::make());
    e->registerScene(1, "bench", [&](engine::Scene& s) {
      s.createObject("Zemin").addComponent<engine::PlaneCollider>();
      auto& rig = s.createObject("Kamera").addComponent<CameraFollow>();
      busObject = &content::buildBus(s, 4, content::defaultBusTunings()[4], *kit, rig, {0, 0, 0})
                       .object();
      lineObject = content::buildLines(s, {line}).front();
    });
    e->loadSceneNow(1);
    busObject->setActive(true);
    e->frame(0.02f);
    if (withLine) lineObject->setActive(true);
    state.ResumeTiming();
    e->frame(0.02f);  // the line's start-up: the whole lay-out
    state.PauseTiming();
    e.reset();
    state.ResumeTiming();
  }
  state.counters["points"] = static_cast<double>(line.points.size());
  state.counters["pool"] = content::passengerPoolSize(line);
}

}  // namespace

// Arg 0: the baseline frame, no line switched on; arg 1: the frame that lays the line out.
BENCHMARK(BM_StartFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK_MAIN();
