#pragma once
// GCC 12 flags every reference taken from getComponent() in a test body as a possible null.
#pragma GCC diagnostic ignored "-Wnull-dereference"
// Traffic on the real engine without the rest of the drive scene: flat ground, a stand-in bus
// (a box tagged "Player", published as SimpleCarController::player) and whatever traffic layout
// the test gives: a grid city derived like the level's, or a few hand-placed waypoints.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/traffic.h"
#include "game/CarTrafikScript/AracHareket.h"
#include "game/CarTrafikScript/AracOlusturucu.h"
#include "game/CarTrafikScript/RotaOlusturucu.h"
#include "game/CarTrafikScript/TrafikAyar.h"
#include "game/Script/OyunKurulum.h"
#include "game/Script/SimpleCarController.h"
#include "game/TrafficLight.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"

namespace traffic_fixture {

// `blocks` x `blocks` square blocks, junctions `pitch` metres apart, centred on the origin;
// lights at every inner junction.
content::RoadGraph gridRoads(int blocks = 3, float pitch = 80.0f);

// True when `p` lies on a carriageway or junction of `roads` (kerb to kerb), metres.
bool onRoad(const content::RoadGraph& roads, engine::Vec3 p, float margin = 0.3f);

struct Plan {
  content::TrafficLayout layout;
  content::TrafficOptions options;
  engine::Vec3 busAt{0.0f, 0.0f, 0.0f};
  float busYaw = 0.0f;
  bool busKinematic = false;
  bool busFloats = false;  // no gravity: a dynamic bus that glides where its velocity takes it
  uint64_t seed = 1;
  int zaman = 0;  // OyunKurulum::Zaman during start-up
  std::string modelDir;  // the traffic's model folder; "" for the game's own
  // Extra objects to build into the scene before it goes live.
  std::function<void(engine::Scene&)> extra;
};

class World {
 public:
  explicit World(Plan setup);
  ~World();

  engine::Engine& engine() { return engine_; }
  engine::Scene& scene() { return *engine_.scene(); }
  engine::SceneObject& bus() { return *bus_; }
  content::Traffic& traffic() { return traffic_; }
  TrafikAyar& ayar() { return *traffic_.ayar; }
  AracHareket& driver(int i) {
    return *traffic_.vehicles[static_cast<size_t>(i)]->getComponent<AracHareket>();
  }
  engine::NavAgent& agent(int i) {
    return *traffic_.vehicles[static_cast<size_t>(i)]->getComponent<engine::NavAgent>();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) engine_.frame(0.02f);
  }
  double now() const { return engine_.clock().time; }

 private:
  Plan setup_;
  engine::SilentDevice audio_;
  engine::Engine engine_;
  engine::SceneObject* bus_ = nullptr;
  content::Traffic traffic_;
};

}  // namespace traffic_fixture

namespace traffic_fixture {
// True when the footprints of two traffic vehicles (oriented rectangles) overlap by more than
// `slack` metres.
bool footprintsOverlap(const engine::SceneObject& a, const engine::SceneObject& b, float slack = 0.05f);
}  // namespace traffic_fixture
