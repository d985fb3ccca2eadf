#pragma once
// The real drive scene, built by the game's own scene registry, on real Bullet with an
// in-memory store and the silent audio device, stepped by whole 0.02 s frames.

#include <memory>
#include <stdexcept>
#include <string>

#include "content/drive_scene.h"
#include "content/scenes.h"
#include "game/Script/SimpleCarController.h"
#include "game/player_settings.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"

namespace drive_test {

class Drive {
 public:
  Drive() : prefs_(engine::Prefs::open({})), settings_(PlayerSettings::open("")) {
    engine_.provide<engine::Prefs>(prefs_.get());
    engine_.provide<PlayerSettings>(settings_.get());
    engine_.provide<engine::AudioDevice>(&audio_);
    content::registerScenes(engine_);
  }

  engine::Prefs& prefs() { return *prefs_; }
  PlayerSettings& settings() { return *settings_; }
  engine::Engine& engine() { return engine_; }
  // Builds the drive scene from another tuning file from now on.
  void useTuningFile(const std::string& path) {
    engine_.registerScene(content::kDrive, "drive", [path](engine::Scene& s) {
      content::DriveSceneSettings settings;
      settings.tuningPath = path;
      content::buildDriveScene(s, settings);
    });
  }
  // Loads the drive scene from the stored choices and runs its start-up frame.
  void start() {
    engine_.loadSceneNow(content::kDrive);
    engine_.frame(kStep);
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine_.frame(kStep);
  }
  double now() const { return engine_.clock().time; }
  engine::Scene& scene() { return *engine_.scene(); }
  engine::UiSystem& ui() { return scene().system<engine::UiSystem>(); }
  engine::SceneObject& object(const std::string& path) {
    engine::SceneObject* o = scene().find(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }
  SimpleCarController& bus(int n) {
    return *object("Bus" + std::to_string(n)).getComponent<SimpleCarController>();
  }

  static constexpr float kStep = 0.02f;

 private:
  // Declared before the engine, so the scene's objects go first.
  std::unique_ptr<engine::Prefs> prefs_;
  std::unique_ptr<PlayerSettings> settings_;
  engine::SilentDevice audio_;
  engine::Engine engine_;
};

inline bool overlaps(const engine::Rect& a, const engine::Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace drive_test
