#pragma once
// One bus on an endless flat plain, with an optional wall: the drive scene's own bus, camera rig
// and overlay, but nothing of the town, so long runs at top speed meet nothing by accident.
// Real Bullet, the in-memory store and the silent audio device; whole 0.02 s frames unless a
// test asks for other frame lengths.

#include <optional>
#include <stdexcept>
#include <string>

#include "content/bus.h"
#include "content/tuning.h"
#include "game/Script/CameraFollow.h"
#include "game/Script/SimpleCarController.h"
#include "game/keys.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace feel_test {

// A static box standing on the plain: centre of its foot and full size, metres.
struct Box {
  engine::Vec3 base{0.0f};
  engine::Vec3 size{1.0f};
};

class Flat {
 public:
  // Bus `number` stands at the origin facing +z; `oklar` 1 gives the arrow buttons.
  explicit Flat(int number = 2, int oklar = 0, std::optional<Box> wall = std::nullopt,
                std::optional<Box> kerb = std::nullopt)
      : prefs_(engine::Prefs::open({})) {
    engine_.provide<engine::Prefs>(prefs_.get());
    engine_.provide<engine::AudioDevice>(&audio_);
    prefs_->setInt(keys::Oklar, oklar);
    engine_.registerScene(1, "flat", [number, wall, kerb](engine::Scene& s) {
      s.createObject("Zemin").addComponent<engine::PlaneCollider>();
      int n = 0;
      for (const std::optional<Box>& b : {wall, kerb}) {
        if (!b) continue;
        engine::SceneObject& w = s.createObject("Kutu" + std::to_string(n++));
        w.transform().setPosition(b->base);
        engine::BoxColliderSettings bc;
        bc.center = {0, b->size.y * 0.5f, 0};
        bc.size = b->size;
        w.addComponent<engine::BoxCollider>(bc);
        w.addComponent<engine::MeshRenderer>(engine::Mesh::box(b->size),
                                             engine::makeMaterial("Kutu"));
      }
      engine::SceneObject& cam = s.createObject("Kamera");
      cam.transform().setPosition({0, 4, -14});
      cam.addComponent<engine::Camera>();
      auto& rig = cam.addComponent<CameraFollow>();
      rig.rotationSpeed = 60.0f;
      rig.height = 3.5f;
      rig.smoothFactor = 4.0f;
      engine::SceneObject& hud = s.createObject("Hud");
      hud.addComponent<engine::Canvas>();
      engine::SceneObject& stick = s.createObject("Joystick", &hud);
      stick.addComponent<engine::UiRect>(engine::Layout::at({0.5f, 1.0f}, {0, -30}, {190, 190}));
      stick.addComponent<engine::Joystick>();
      const auto& t = content::defaultBusTunings()[static_cast<size_t>(number)];
      const content::BusKit kit = content::BusKit::make();
      SimpleCarController& c = content::buildBus(s, number, t, kit, rig, {0, 0.05f, 0});
      c.object().setActive(true);
    });
    engine_.loadSceneNow(1);
    engine_.frame(kStep);
    bus_ = engine_.scene()->findFirst<SimpleCarController>();
    rig_ = engine_.scene()->findFirst<CameraFollow>();
    if (!bus_ || !rig_) throw std::runtime_error("the flat scene has no bus or no camera rig");
    frames(50);  // settles on its springs
  }

  void frames(int n, float dt = kStep) {
    for (int i = 0; i < n; ++i) engine_.frame(dt);
  }
  SimpleCarController& bus() { return *bus_; }
  CameraFollow& rig() { return *rig_; }
  engine::Engine& engine() { return engine_; }
  engine::Scene& scene() { return *engine_.scene(); }
  engine::UiSystem& ui() { return scene().system<engine::UiSystem>(); }
  // Speed along the bus's heading, speed units (negative backwards).
  float forwardSpeed() const {
    return 10.0f * glm::dot(SimpleCarController::rg->velocity(), bus_->transform().forward());
  }
  // Runs frames with the throttle at `throttle` until the speed reaches `speed` units or
  // `seconds` of game time have passed; true when it got there.
  bool driveTo(float speed, float seconds, float throttle = 1.0f) {
    bus_->gaz->setValue(throttle);
    for (int i = 0; i < static_cast<int>(seconds / kStep); ++i) {
      if (bus_->currentSpeed >= speed) return true;
      frames(1);
    }
    return bus_->currentSpeed >= speed;
  }

  static constexpr float kStep = 0.02f;

 private:
  std::unique_ptr<engine::Prefs> prefs_;
  engine::SilentDevice audio_;
  engine::Engine engine_;
  SimpleCarController* bus_ = nullptr;
  CameraFollow* rig_ = nullptr;
};

inline float kmh(float speedUnits) {
  return speedUnits * 0.36f;
}

}  // namespace feel_test
