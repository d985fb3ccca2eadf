#pragma once
// The autopilot: drives the chosen line of the drive scene from wherever the bus stands to the
// result panel, as a player would. It looks only at what a player can see (the bus's pose and
// speed, the route line, the stop bays, vehicles and red lights ahead, passengers still walking
// to the door) and acts only through the bus's on-screen controls: the pedals, the steering
// wheel or the arrow buttons, the doors button and the result panel's finish button. It never
// moves the bus or writes game state, so a run it drives is a run a player could have driven.
//
// One call of step() per frame, before the frame runs; the same inputs give the same run.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

class BitirPanel;
class DurakController;
class SimpleCarController;
class YolcuHareket;

namespace app {

// What to choose in the main menu before driving; line -1 drives the drive scene as it is.
struct AutopilotPlan {
  int line = -1;        // line index as the menu browses them
  int bus = 0;          // bus number; it must be owned
  bool night = false;   // otherwise day
  bool rain = false;    // otherwise clear
  int paint = 0;        // 0 red, 1 blue, 2 yellow, 3 green
  bool arrows = false;  // otherwise the steering wheel
};

class Autopilot {
 public:
  enum class State { Running, Finished, Failed };

  // `out` receives one line per stop served and one for the finish; both must outlive this.
  Autopilot(engine::Engine& engine, std::ostream& out, AutopilotPlan plan = {});

  // Looks at the scene and moves the controls for the coming frame. Finished once the result
  // panel's finish button has been pressed; Failed (see failure()) when stuck for 30 game
  // seconds, off the road, or when the drive scene has no laid-out line.
  State step();
  State state() const { return state_; }
  // Why the run failed, one line; empty otherwise.
  const std::string& failure() const { return failure_; }

  // Stops served so far and the earnings the result panel showed when finishing.
  int stopsServed() const { return served_; }
  float earnings() const { return earnings_; }
  // A digest of the bus, riders, tallies, traffic and passengers at every stop served.
  unsigned long long runHash() const { return hash_; }

 private:
  enum class Phase { Menu, Find, Drive, Reverse, Open, Board, Close, Finish, Done };
  enum class Kind { PickUp, PickUpDrop, DropOnly, Last, Finish };
  struct Target {
    int point = 0;          // index of the line's point
    Kind kind = Kind::PickUp;
    engine::Vec3 at{0.0f};  // where the bus should stand, metres
    float along = 0.0f;     // metres along the route
  };

  bool find();
  void menu();  // one tap of the menu's choices a frame
  void fail(std::string why);
  float project(engine::Vec3 p, size_t from, size_t to, size_t* segment, float* lateral) const;
  engine::Vec3 pointAt(float along) const;
  float headingAt(float along) const;  // radians, of the route's direction
  float speedLimit(float along, float speed) const;
  float obstacleLimit(float along);
  void refreshWatched();
  void steer(float along, float speed);
  void drive(float targetSpeed, float speed);
  void holdBrake();
  bool passengersWalking() const;
  void hashState();
  float blockerGap() const;
  bool queued(const engine::SceneObject& car) const;
  bool blockerWaitsForBus() const;
  const engine::SceneObject* nearestToNose(float within) const;
  float roomBehind() const;
  float boxLimit(float along);
  std::string nearTrace() const;  // vehicles near the nose, for the trace
  float now() const;

  engine::Engine* engine_;
  std::ostream* out_;
  AutopilotPlan plan_;
  std::vector<std::string> taps_;  // the menu's buttons still to press, in order
  size_t tapped_ = 0;
  bool trace_ = false;  // KORVANTA_AUTOPILOT_TRACE: a line a second, for tuning
  bool warned_ = false;
  float dt_ = 0.0f;
  float lastStep_ = 0.0f;
  float obstacle_ = 1e9f;
  float yieldSince_ = -1.0f;
  float blockedSince_ = -1.0f;  // standing behind a car that does not move, since  // standing for crossing traffic since
  float boldUntil_ = 0.0f;    // crossing traffic is not waited for until then
  std::string blocker_;
  // What holds the bus up, for the time accounts: set with blocker_ each frame.
  enum class Hold { None, Light, Car, Crossing, Box };
  Hold hold_ = Hold::None;
  std::string blockerPath_;  // the car backed off from
  // what limits the speed, for the trace  // the speed the traffic ahead allows, m/s
  State state_ = State::Running;
  Phase phase_ = Phase::Find;
  std::string failure_;

  // Found once in the drive scene; valid as long as it.
  SimpleCarController* bus_ = nullptr;
  DurakController* line_ = nullptr;
  BitirPanel* panel_ = nullptr;
  std::string canvas_;  // "BusN/Canvas"
  float brakeMax_ = 1.0f;
  float wheelbase_ = 6.0f;    // front axle to the rear pivot, metres
  float steerRatio_ = 1.0f;   // the steering axle's wheel degrees per degree of steering
  float frontOverhang_ = 9.0f;  // bus position to its nose, metres
  bool articulated_ = false;     // the bus bends: wheels ride on a second body

  // The scene's vehicles and radars, what obstacleLimit looks at; rebuilt when an object is made.
  struct Watched {
    const engine::SceneObject* object = nullptr;
    bool car = false;           // tagged "Arac"; otherwise a radar
    bool seen = false;          // an active vehicle at the last look
    engine::Vec3 last{0.0f};    // where it was then, metres
  };
  std::vector<Watched> watched_;
  std::vector<const YolcuHareket*> passengers_;  // every passenger walker, active or not
  const engine::Scene* watchedScene_ = nullptr;
  size_t watchedCount_ = 0;     // the scene's objects when watched_ was made

  std::vector<engine::Vec3> route_;
  std::vector<float> routeAlong_;
  std::vector<Target> targets_;
  struct Box {
    engine::Vec3 centre{0.0f};
    engine::Vec2 half{0.0f};  // half extents along x and z, metres
    float enter = 0.0f, leave = 0.0f;  // metres along the route where it runs in the box
  };
  std::vector<Box> boxes_;  // junctions where the route turns, in route order (articulated bus)
  float boxWaitSince_ = -1.0f;  // waiting at the edge of a busy junction since
  size_t next_ = 0;      // index into targets_
  size_t segment_ = 0;   // route segment the bus was last found on

  bool braking_ = false;  // the brake pedal is held
  int arrow_ = 0;         // -1 left arrow held, 1 right, 0 none
  float findSince_ = -1.0f;
  float phaseSince_ = 0.0f;
  float quietSince_ = -1.0f;
  int ridersAtHalt_ = 0;
  float faresAtHalt_ = 0.0f;  // the fares tally when the bus came to a halt at the stop
  float boarding_ = 0.0f;  // seconds the doors stood open at the last stop
  // Game seconds of the leg to the next stop (and of the run so far), by what the bus did:
  // driving, standing at a red light, behind a car, for crossing traffic, at a busy junction's
  // edge, backing off, and with the doors open.
  enum Spent { kDriving, kLight, kCar, kCrossing, kBox, kReversing, kDoors, kSpentKinds };
  struct Times {
    float s[kSpentKinds] = {};
    float held() const { return s[kLight] + s[kCar] + s[kCrossing] + s[kBox] + s[kReversing]; }
  };
  Times leg_, run_;
  void account(Phase phase, float speed, float toTarget);
  float bestAlong_ = 0.0f;
  float progressAt_ = 0.0f;
  float queuedSinceProgress_ = 0.0f;
  float pushingSince_ = -1.0f;  // standing with nothing seen ahead (against a car?) since  // game seconds held in a queue since the last progress
  float startedAt_ = 0.0f;
  int served_ = 0;
  float earnings_ = 0.0f;
  uint64_t hash_ = 14695981039346656037ull;  // of the state at every stop served
};

}  // namespace app
