#pragma once
// An engine with one scene the test builds, stepped by whole frames of game time.

#include <functional>
#include <utility>

#include "platform/core/engine.h"

namespace test_support {

struct SceneFixture {
  // Builds the scene with `build` and loads it at once.
  void load(std::function<void(engine::Scene&)> build) {
    engine.registerScene(0, "test", std::move(build));
    engine.loadSceneNow(0);
  }
  // Runs `n` frames of `dt` seconds each.
  void frames(int n, float dt = 0.02f) {
    for (int i = 0; i < n; ++i) engine.frame(dt);
  }
  engine::Engine engine;
};

}  // namespace test_support
