// Cost of the advertising-notification phase: an empty frame with the local ad service idle, a
// frame with a card on screen, and a frame that delivers ten load answers raised by the worker
// thread, each next to the same empty frame without a service.

#include <benchmark/benchmark.h>

#include "platform/ads/local.h"
#include "platform/core/engine.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

struct World {
  explicit World(bool withService) {
    engine.registerScene(0, "bench", [this](engine::Scene& s) {
      receiver = &s.createObject("Receiver").addComponent<engine::Behaviour>();
    });
    if (withService) {
      engine::LocalAdSettings settings;
      settings.config = {true, 1.0f, 0.0f, 0.0f};  // every load answers on the next frame
      ads = std::make_unique<engine::LocalAdService>(engine, settings);
    }
    engine.loadSceneNow(0);
    engine.frame(kFrame);
  }
  engine::Engine engine;
  std::unique_ptr<engine::LocalAdService> ads;
  engine::Behaviour* receiver = nullptr;
};

void BM_EmptyFrame(benchmark::State& state) {
  World w(state.range(0) != 0);
  for (auto _ : state) w.engine.frame(kFrame);
  state.SetLabel(state.range(0) ? "idle ad service" : "no ad service (baseline)");
}
BENCHMARK(BM_EmptyFrame)->Arg(0)->Arg(1);

void BM_FrameWithCard(benchmark::State& state) {
  World w(true);
  engine::FullScreenAd ad;
  w.ads->loadFullScreen("house-test/full-screen", {}, *w.receiver,
                        [&ad](engine::FullScreenAd a, auto) { ad = a; });
  w.engine.frame(kFrame);
  w.ads->show(ad);
  w.engine.frame(kFrame);
  for (auto _ : state) w.engine.frame(kFrame);
  state.SetLabel(w.ads->covering() ? "card on screen" : "no card (broken bench)");
}
BENCHMARK(BM_FrameWithCard);

void BM_FrameDeliveringTenAnswers(benchmark::State& state) {
  World w(true);
  int heard = 0;
  for (auto _ : state) {
    for (int i = 0; i < 10; ++i)
      w.ads->loadRewarded("house-test/rewarded", {}, *w.receiver,
                          [&heard](engine::RewardedAd, auto) { ++heard; });
    w.engine.frame(kFrame);
  }
  benchmark::DoNotOptimize(heard);
  state.counters["answers"] = benchmark::Counter(static_cast<double>(heard));
}
BENCHMARK(BM_FrameDeliveringTenAnswers);

}  // namespace

BENCHMARK_MAIN();
