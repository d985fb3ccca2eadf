// Cost of one frame of the loop with 10,000 behaviours whose hooks do nothing and 10,000
// pending delayed calls, some of which fall due every frame. Target: under 1 ms a frame.

#include <benchmark/benchmark.h>

#include "platform/core/engine.h"

namespace {

class Idle : public engine::Behaviour {
 public:
  void onPhysicsStep() override {}
  void onFrame() override {}
  void afterFrame() override {}
  void Tick() {}
  const engine::OperationTable& operations() const override {
    static const engine::OperationTable table =
        engine::OperationTable::of<Idle>({{"Tick", &Idle::Tick}});
    return table;
  }
};

void buildScene(engine::Scene& s, int behaviours, int calls) {
  std::vector<Idle*> all;
  for (int i = 0; i < behaviours; ++i)
    all.push_back(&s.createObject("o" + std::to_string(i)).addComponent<Idle>());
  // Half repeat with periods spread over 0.5..5 s, half are one-shots far in the future.
  for (int i = 0; i < calls; ++i) {
    Idle& b = *all[static_cast<size_t>(i % behaviours)];
    if (i % 2 == 0) b.callEvery("Tick", 0.0f, 0.5f + static_cast<float>(i % 10) * 0.5f);
    else b.callLater("Tick", 1000.0f + static_cast<float>(i));
  }
}

void BM_Frame(benchmark::State& state) {
  const int behaviours = static_cast<int>(state.range(0));
  const int calls = static_cast<int>(state.range(1));
  engine::Engine engine;
  engine.registerScene(0, "bench", [&](engine::Scene& s) { buildScene(s, behaviours, calls); });
  engine.loadSceneNow(0);
  engine.frame(1.0f / 60);  // start-ups
  for (auto _ : state) engine.frame(1.0f / 60);
  state.counters["pending"] = static_cast<double>(engine.scene()->scheduler().pending());
}

}  // namespace

// Time is the cost of one frame.
BENCHMARK(BM_Frame)->Args({10000, 10000})->Args({10000, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
