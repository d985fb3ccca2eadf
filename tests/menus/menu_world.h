#pragma once
// The game's own scenes 0 to 3 on the real engine, headless: an in-memory store, the silent
// sound device, the local house-ad service (every load delivers after a second unless a test
// says otherwise), in-memory player settings, a logging URL opener and no controller.

#include <memory>
#include <string>

#include "content/scenes.h"
#include "game/keys.h"
#include "game/player_settings.h"
#include "platform/ads/local.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/system/system.h"
#include "platform/ui/ui.h"

namespace menu_world {

inline engine::LocalAdSettings adSettings() {
  engine::LocalAdSettings s;
  s.config = {true, 1.0f, 1.0f, 0.0f};
  return s;
}

class World {
 public:
  World()
      : prefs_(engine::Prefs::open({})),
        settings_(PlayerSettings::open("")),
        ads_(std::make_unique<engine::LocalAdService>(engine_, adSettings())) {
    engine_.provide<engine::Prefs>(prefs_.get());
    engine_.provide<engine::AudioDevice>(&audio_);
    engine_.provide<engine::AdService>(ads_.get());
    engine_.provide<PlayerSettings>(settings_.get());
    engine_.provide<engine::UrlOpener>(&urls_);
    engine_.provide<engine::Rumble>(&rumble_);
    content::registerScenes(engine_);
  }
  ~World() {
    engine_.provide<engine::AdService>(nullptr);
    ads_.reset();
  }

  engine::Prefs& prefs() { return *prefs_; }
  engine::Engine& engine() { return engine_; }
  engine::LocalAdService& ads() { return *ads_; }
  engine::SilentDevice& audio() { return audio_; }
  PlayerSettings& settings() { return *settings_; }
  engine::LoggingUrlOpener& urls() { return urls_; }
  engine::NoRumble& rumble() { return rumble_; }
  engine::Scene& scene() { return *engine_.scene(); }
  engine::UiSystem& ui() { return scene().system<engine::UiSystem>(); }

  // Loads a scene at once, as the host does at launch.
  void open(int index) { engine_.loadSceneNow(index); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine_.frame(kFrame);
  }
  // Whole frames for at least `s` seconds.
  void seconds(double s) {
    const double end = engine_.clock().time + s - 1e-6;
    while (engine_.clock().time < end) engine_.frame(kFrame);
  }
  // A tap as a finger gives it: the widget must be shown and interactable.
  bool tap(const std::string& path) { return ui().tap(path); }
  std::string text(const std::string& path) {
    auto* l = ui().find<engine::Label>(path);
    return l ? l->text() : "<no label " + path + ">";
  }
  bool shown(const std::string& path) {
    engine::SceneObject* o = scene().find(path);
    return o && o->activeInHierarchy();
  }
  template <class T>
  T& get(const std::string& path) {
    T* t = ui().find<T>(path);
    if (!t) {
      engine::log("no " + path);
      std::abort();
    }
    return *t;
  }

  // The component of type T on the object at `path` (a behaviour such as "Giris").
  template <class T>
  T& component(const std::string& path) {
    engine::SceneObject* o = scene().find(path);
    T* t = o ? o->getComponent<T>() : nullptr;
    if (!t) {
      engine::log("no component at " + path);
      std::abort();
    }
    return *t;
  }

  static constexpr float kFrame = 1.0f / 60.0f;

 private:
  std::unique_ptr<engine::Prefs> prefs_;
  engine::SilentDevice audio_;
  engine::Engine engine_;
  std::unique_ptr<PlayerSettings> settings_;
  std::unique_ptr<engine::LocalAdService> ads_;
  engine::LoggingUrlOpener urls_;
  engine::NoRumble rumble_;
};

inline bool sameColor(engine::Color a, engine::Color b) {
  return glm::all(glm::lessThan(glm::abs(a - b), engine::Color(1e-6f)));
}

}  // namespace menu_world
