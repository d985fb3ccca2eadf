#pragma once
// A small stage for the lines: flat ground, one real bus (content::buildBus, a 12 m bus unless
// asked otherwise) and the lines given, built by content::buildLines. Real Bullet, an in-memory
// store, the silent audio device, whole 0.02 s frames.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/bus.h"
#include "content/lines.h"
#include "content/passengers.h"
#include "content/tuning.h"
#include "game/Passenger/YolcuHareket.h"
#include "game/Script/BitirPanel.h"
#include "game/Script/CameraFollow.h"
#include "game/Script/DurakController.h"
#include "game/Script/SimpleCarController.h"
#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"

namespace lines_test {

// Carries its object at a fixed velocity, one step at a time, so a kinematic bus reads exactly
// that speed in the stop zone.
class Carrier : public engine::Behaviour {
 public:
  engine::Vec3 velocity{0.0f};
  void onPhysicsStep() override {
    transform().setPosition(transform().position() + velocity * time().deltaTime);
  }
};


using engine::Vec3;

// A line on the x = 0 meridian heading north: start, then one stop every `spacing` metres on
// the east pavement, the finish in the lane.
inline content::LinePlan straightLine(int points, int yolcuAl, float spacing = 40.0f,
                                      float stopHeading = 0.0f) {
  content::LinePlan l;
  l.number = "7";
  l.name = "TEST HATTI";
  l.yolcuAl = yolcuAl;
  for (int i = 0; i < points; ++i) {
    const bool lane = i == 0 || i + 1 == points;
    l.points.push_back({{lane ? 0.0f : 3.6f, 0.0f, spacing * static_cast<float>(i)},
                        lane ? 0.0f : stopHeading});
  }
  return l;
}

class Stage {
 public:
  explicit Stage(std::vector<content::LinePlan> lines, int busNumber = 2)
      : prefs_(engine::Prefs::open({})), lines_(std::move(lines)), busNumber_(busNumber) {
    engine_.provide<engine::Prefs>(prefs_.get());
    engine_.provide<engine::AudioDevice>(&audio_);
    engine_.registerScene(0, "menu", [](engine::Scene&) {});
    engine_.registerScene(1, "lines", [this](engine::Scene& s) { build(s); });
    SimpleCarController::yolcugelir = SimpleCarController::ceza = SimpleCarController::hasar = 0;
  }

  engine::Prefs& prefs() { return *prefs_; }
  engine::Engine& engine() { return engine_; }
  engine::Scene& scene() { return *engine_.scene(); }
  engine::UiSystem& ui() { return scene().system<engine::UiSystem>(); }
  SimpleCarController& bus() { return *bus_; }
  engine::SceneObject& line(int i = 0) { return *lineObjects_.at(static_cast<size_t>(i)); }
  DurakController& stops(int i = 0) { return need(line(i).getComponent<DurakController>()); }
  BitirPanel& finish(int i = 0) { return need(need(stops(i).finobj).getComponent<BitirPanel>()); }
  template <class T>
  static T& need(T* p) {
    if (!p) throw std::runtime_error("missing part of the stage");
    return *p;
  }
  engine::SceneObject& object(const std::string& path) {
    engine::SceneObject* o = scene().find(path);
    if (!o) throw std::runtime_error("no object " + path);
    return *o;
  }

  // Builds the scene, switches the bus on, and runs one frame (the bus settles on its wheels).
  void start() {
    engine_.loadSceneNow(1);
    bus_->object().setActive(true);
    frames(1);
  }
  // Switches line `i` on: it lays itself out on the next frame.
  void startLine(int i = 0) {
    line(i).setActive(true);
    frames(1);
  }
  void frames(int n) {
    for (int k = 0; k < n; ++k) engine_.frame(kStep);
  }
  // Frames until `seconds` more of game time have passed.
  void run(double seconds) {
    const double until = engine_.clock().time + seconds - 1e-6;
    while (engine_.clock().time < until) engine_.frame(kStep);
  }
  double now() const { return engine_.clock().time; }

  // Puts the bus at `at` facing `heading`, standing still.
  void placeBus(Vec3 at, float heading = 0.0f) {
    bus_->object().transform().setPositionAndRotation(at, engine::fromEuler(0, heading, 0));
    if (SimpleCarController::rg) {
      SimpleCarController::rg->setVelocity(Vec3(0));
      SimpleCarController::rg->setAngularVelocity(Vec3(0));
    }
  }
  // Opens or closes the doors through the bus's own door operation.
  void setDoors(bool open) {
    if (bus_->kapiB != open) bus_->kapiac();
  }

  // Seats a passenger of the pool at once: it is switched on standing on the inside waypoint,
  // with the bus's doors open. Returns it.
  engine::SceneObject& seatOne() {
    engine::SceneObject* p = &spare();
    setDoors(true);
    p->transform().setPosition(bus_->YolcuHedef.at(1)->position());
    p->setActive(true);
    need(p->getComponent<YolcuHareket>()).hedefIndex = 1;
    frames(1);
    return *p;
  }

  // A passenger of the stage's own reserve (outside every line), inactive until switched on.
  engine::SceneObject& spare() {
    if (spares_.empty()) throw std::runtime_error("the reserve of passengers ran out");
    engine::SceneObject* p = spares_.front();
    spares_.erase(spares_.begin());
    return *p;
  }

  static constexpr float kStep = 0.02f;

 private:
  void build(engine::Scene& s) {
    s.createObject("Zemin").addComponent<engine::PlaneCollider>();
    engine::SceneObject& cam = s.createObject("Kamera");
    cam.addComponent<engine::Camera>();
    auto& rig = cam.addComponent<CameraFollow>();
    s.createObject("Hud").addComponent<engine::Canvas>();
    kit_ = std::make_unique<content::BusKit>(content::BusKit::make());
    const content::BusTuning& t = content::defaultBusTunings()[static_cast<size_t>(busNumber_)];
    bus_ = &content::buildBus(s, busNumber_, t, *kit_, rig, {0, 0.05f, -30});
    lineObjects_ = content::buildLines(s, lines_);
    people_ = std::make_unique<content::PassengerKit>(content::PassengerKit::make());
    engine::SceneObject& reserve = s.createObject("Yedek");
    for (int i = 0; i < 12; ++i)
      spares_.push_back(&content::buildPassenger(s, reserve, "Yolcu" + std::to_string(i),
                                                 content::passengerLook(i), *people_));
  }

  std::unique_ptr<engine::Prefs> prefs_;
  engine::SilentDevice audio_;
  engine::Engine engine_;
  std::vector<content::LinePlan> lines_;
  int busNumber_;
  std::unique_ptr<content::BusKit> kit_;
  SimpleCarController* bus_ = nullptr;
  std::vector<engine::SceneObject*> lineObjects_;
  std::unique_ptr<content::PassengerKit> people_;
  std::vector<engine::SceneObject*> spares_;
};

}  // namespace lines_test
