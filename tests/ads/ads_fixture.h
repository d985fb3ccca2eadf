#pragma once
// An engine with the local ad service and two scenes whose only object is a Receiver, stepped by
// whole headless frames. Shared by the service's tests and the game's ad-flow tests.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/local.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace testing_ads {

inline constexpr float kFrame = 1.0f / 60.0f;

// Hears notifications; what it heard lives on the heap, so a notification delivered after the
// receiver is gone is a use after free that the sanitizers report.
class Receiver : public engine::Behaviour {
 public:
  Receiver() : heard(std::make_unique<std::vector<std::string>>()) {}
  std::unique_ptr<std::vector<std::string>> heard;
  void note(std::string what) { heard->push_back(std::move(what)); }
};

struct AdsFixture {
  explicit AdsFixture(engine::LocalAdSettings settings = quiet()) : engine(engineSettings()) {
    engine.provide<engine::AudioDevice>(&audio);
    for (int index : {0, 1})
      engine.registerScene(index, "scene " + std::to_string(index), [this](engine::Scene& s) {
        receiver = &s.createObject("Receiver").addComponent<Receiver>();
        if (build) build(s);
      });
    service = std::make_unique<engine::LocalAdService>(engine, settings);
    engine.provide<engine::AdService>(service.get());
  }
  ~AdsFixture() {
    engine.provide<engine::AdService>(nullptr);
    service.reset();
  }
  // Every load answers with an ad after exactly-ish one second, unless a test says otherwise.
  static engine::LocalAdSettings quiet() {
    engine::LocalAdSettings s;
    s.config = {true, 1.0f, 1.0f, 0.0f};
    return s;
  }
  static engine::EngineSettings engineSettings() {
    engine::EngineSettings s;
    s.seed = 7;
    return s;
  }
  void start(int scene = 0) {
    engine.loadSceneNow(scene);
    engine.frame(kFrame);  // start-ups
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine.frame(kFrame);
  }
  void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }
  engine::Scene& scene() { return *engine.scene(); }
  engine::UiSystem& ui() { return scene().system<engine::UiSystem>(); }
  bool shown(const std::string& path) {
    engine::SceneObject* o = scene().find(path);
    return o && o->activeInHierarchy();
  }
  std::string text(const std::string& path) {
    engine::SceneObject* o = scene().find(path);
    auto* l = o ? o->getComponent<engine::Label>() : nullptr;
    if (!l) return "(no label at " + path + ")";
    return l->text();
  }

  engine::SilentDevice audio;  // before the engine: scenes may still use it when they go
  engine::Engine engine;
  std::unique_ptr<engine::LocalAdService> service;
  Receiver* receiver = nullptr;               // the current scene's
  std::function<void(engine::Scene&)> build;  // more objects for the scenes, before they go live
};

}  // namespace testing_ads
