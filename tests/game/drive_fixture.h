#pragma once
// A small drive scene for the bus's behaviours: a setup object, one bus on four wheels with its
// overlay, lamps, doors, wipers and sound set, a camera with its rig and joystick, and flat
// ground. Real Bullet, an in-memory store and the silent audio device.

#include <memory>
#include <string>

#include "game/Script/CameraFollow.h"
#include "game/Script/OyunKurulum.h"
#include "game/Script/PlayerAudio.h"
#include "game/Script/SimpleCarController.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"

namespace drive_fixture {

struct Refs {
  OyunKurulum* setup = nullptr;
  SimpleCarController* bus = nullptr;
  PlayerAudio* audio = nullptr;
  CameraFollow* camera = nullptr;
  engine::Joystick* joystick = nullptr;
  engine::Light* sun = nullptr;
};

class DriveFixture {
 public:
  DriveFixture();
  ~DriveFixture();

  engine::Prefs& prefs() { return *prefs_; }
  // Builds the scene from the stored choices and runs the start-up frame.
  void start();
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine_.frame(0.02f);
  }
  // Frames until game time reaches `t` seconds (within half a step).
  void runUntil(double t) {
    while (engine_.clock().time + 0.01 < t) engine_.frame(0.02f);
  }
  engine::Engine& engine() { return engine_; }
  engine::Scene& scene() { return *engine_.scene(); }
  engine::UiSystem& ui() { return scene().system<engine::UiSystem>(); }
  const Refs& refs() const { return refs_; }
  SimpleCarController& bus() { return *refs_.bus; }

  // Material handles the scene was built with (shared by every wearer).
  struct Materials {
    std::shared_ptr<engine::Material> yagmur, gece, street1, street2, carLight, discam,
        discamSilecek, iccam, iccamSilecek, paint, day;
  } mats;

 private:
  void build(engine::Scene& s);
  std::unique_ptr<engine::Prefs> prefs_;
  engine::SilentDevice audio_;
  engine::Engine engine_;
  Refs refs_;
};

}  // namespace drive_fixture
