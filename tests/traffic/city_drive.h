#pragma once
// The real drive scene of the shipped city with its traffic, headless: the stored choices set
// beforehand, bus 0, a scratch preferences file. A test may drive the bus by moving it
// kinematically along one of the level's lines (its right-hand lane through every turn), halting
// behind what stands in front of it the way a careful driver would.

#include <filesystem>
#include <memory>
#include <string>

#include "app/host.h"
#include "content/level.h"
#include "content/traffic.h"
#include "traffic_fixture.h"

namespace traffic_fixture {

class CityDrive {
 public:
  explicit CityDrive(int zaman = 0, uint64_t seed = 1);
  ~CityDrive();

  engine::Engine& engine() { return host_->engine(); }
  engine::Scene& scene() { return *host_->engine().scene(); }
  engine::SceneObject& bus() { return *SimpleCarController::player; }
  const content::Level& level() const { return level_; }
  TrafikAyar& ayar();
  std::vector<engine::SceneObject*> vehicles();
  double now() { return engine().clock().time; }
  void frame() { host_->frame(app::kHeadlessFrame); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  // Makes the bus kinematic and puts it on line `line`'s path at `metres` along it.
  void putBusOnLine(int line, float metres);
  // Moves the bus along its line by up to `speed` m/s for one frame, easing off and halting
  // before anything solid within 12 m ahead; loops to the path's start at its end.
  void driveBus(float speed);
  float busAlong() const { return along_; }
  bool busHeld() const { return held_; }

 private:
  std::filesystem::path prefs_;
  std::unique_ptr<app::Host> host_;
  content::Level level_;
  int line_ = -1;
  float along_ = 0.0f;
  float speed_ = 0.0f;
  bool held_ = false;
};

}  // namespace traffic_fixture
