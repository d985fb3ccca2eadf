#pragma once
// Navigation agents: cars that drive themselves to a destination along the road.
//
// Why our own lane follower and not a navigation mesh: traffic drives on the right-hand lane of
// a street, and a mesh's shortest path happily uses the whole carriageway, crosses into the
// oncoming lane and cuts corners over the pavement. The routes already give every lane as a line
// of points close enough to follow, so an agent only has to drive from where it is to the next
// point the way a car can: heading turned at a bounded rate (never tighter than its turning
// circle), speed eased down ahead of a bend, and the gap to what is in front kept the way the
// Intelligent Driver Model keeps it (a time gap and a standstill gap, accelerating and braking at
// a car's rates). A stop flag brakes to a halt; clearing it pulls away after a human reaction
// time drawn from a generator seeded by the engine's seed.
//
// Agents are kinematic: each physics step an agent moves its own object (a kinematic RigidBody on
// it follows), before the world steps. What is ahead is found without rays: every agent and every
// registered obstacle (the player's vehicle, stop lines) sits in a grid kept by NavSystem, and an
// agent looks along its heading in a corridor as wide as a lane.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"

namespace engine {

class NavAgent;
class RigidBody;

struct NavAgentSettings {
  float acceleration = 2.6f;        // m/s², most the agent speeds up by; > 0
  float comfortableBraking = 3.0f;  // m/s², how it likes to slow down; > 0
  float maxBraking = 8.0f;          // m/s², the hardest it brakes; >= comfortableBraking
  float turningSpeed = 90.0f;       // degrees per second the heading turns at most; > 0
  float turnRadius = 5.0f;          // metres, the tightest circle it drives; > 0
  float lateralAcceleration = 2.5f;  // m/s² it allows itself in a bend; > 0
  float stoppingDistance = 0.5f;    // metres short of the destination where it comes to rest
  float timeGap = 1.2f;             // seconds kept behind a moving leader; > 0
  float standstillGap = 2.2f;       // metres kept behind a standing leader; >= 0
  float lookAhead = 30.0f;          // metres in front that it watches; > 0
  float halfLength = 2.2f;          // metres from the object's origin to its front and rear
  float halfWidth = 0.9f;           // metres from the centre line to either side
  // Reaction time, seconds, when the stop flag clears with the agent at rest: "lead" when
  // nothing stands close ahead (first in a queue), "follow" behind another agent.
  float leadReactionMin = 0.4f, leadReactionMax = 1.2f;
  float followReactionMin = 0.3f, followReactionMax = 1.0f;
};
// Empty when usable, else a message naming the field and its value.
std::string validate(const NavAgentSettings& settings);

// Keeps every agent and obstacle of a scene: scene.system<NavSystem>().
class NavSystem : public SceneSystem {
 public:
  explicit NavSystem(Scene& scene);

  // Something agents stop behind: a box of `halfExtents` (object-local, metres) around `centre`
  // (object-local, metres) of its object. Counts while the object is active. The object must
  // outlive the scene's agents (objects live as long as the scene). A RigidBody on it gives its
  // speed; one without a body is taken to stand where it first stood (a stop line).
  void addObstacle(SceneObject& object, Vec3 halfExtents, Vec3 centre = Vec3(0.0f));
  // A lane agents keep to: points in driving order, `loop` when the last joins the first. An
  // agent sent to one of these points follows the lane to it and slows ahead of its bends; a
  // destination on no lane is driven to directly. Returns the lane's index.
  int addLane(std::vector<Vec3> points, bool loop);
  // A junction: an axis-aligned box (centre, half extents x and z, metres) that an agent only
  // enters when no agent crossing its way is inside. Agents already inside drive on, so the box
  // drains and no two crossing streams meet in it.
  void addJunction(Vec3 centre, Vec2 halfExtents);
  // The nearest junction ahead of `agent` within its look-ahead that it can still stop before
  // and that an agent crossing its way occupies: metres from its front to the box.
  bool junctionBlocked(const NavAgent& agent, float& gap);
  // The junctions added, in that order: centre and half extents x and z (metres) of each box.
  std::vector<std::pair<Vec3, Vec2>> junctionBoxes() const;
  // True when a car put down at `p` could touch an active agent: `p` lies within the agent's
  // footprint grown by `margin` metres along its way, or where it gets to within two seconds
  // (and 1 m to its sides).
  bool occupied(Vec3 p, float margin);
  // The generator reaction times are drawn from, seeded from the engine's seed.
  Random& random() { return random_; }
  // Agents in the scene (active or not), in creation order; valid until one is made.
  const std::vector<NavAgent*>& agents() const { return agents_; }

  struct Leader {
    float gap = 0.0f;            // metres from our front to its near side; < 0 when overlapping
    float speed = 0.0f;          // its speed along our heading, m/s
    bool isAgent = false;        // another agent (not a registered obstacle)
    SceneObject* object = nullptr;
  };
  // The nearest thing ahead of `agent` within its look-ahead, in a corridor of its width;
  // found=false when the road is clear.
  bool leaderOf(const NavAgent& agent, Leader& out);

  // Rebuilds the grid; the first agent to look in a step calls it.
  void refresh();
  // True on the physics steps every agent looks on (one in NavAgent's look interval).
  bool lookingStep() const;

 private:
  friend class NavAgent;
  struct Entry {
    SceneObject* object;
    NavAgent* agent;  // or nullptr for an obstacle
    uint32_t order;   // agents by registration, obstacles after them: a tie-break that is the
                      // same in every run, where addresses are not
    Vec3 half;
    RigidBody* body;
    Vec3 centre{0.0f};  // of an obstacle's box, object-local
    Vec3 pos{0.0f};   // world position at the last refresh
    Vec3 fwd{0.0f};   // ground-plane unit heading at the last refresh
    bool posed = false;  // obstacles without a body stand still: their pose is taken once
  };
  struct JunctionBox {
    Vec3 centre;
    Vec2 half;
    std::vector<uint32_t> inside;  // live_ entries of agents whose centre is in the box
  };
  std::vector<JunctionBox> junctions_;
  struct Lane {
    std::vector<Vec3> points;
    std::vector<float> lengths;  // segment i runs from point i to point i + 1 (wrapping if loop)
    std::vector<float> bendRadius;  // per point: metres of the bend the lane makes there; 0: none
    bool loop;
  };
  // The lane point at exactly `p`, or false.
  bool findLanePoint(Vec3 p, int& lane, int& vertex) const;
  std::vector<Lane> lanes_;
  std::vector<std::pair<int64_t, std::pair<int, int>>> lanePoints_;  // sorted by key
  // An agent's position and ground heading now (from this step's grid when it has not moved).
  void poseOf(const NavAgent& agent, Vec3& pos, Vec3& heading);
  void cellRange(Vec3 centre, float radius, int& x0, int& x1, int& z0, int& z1) const;
  Scene* scene_;
  Random random_;
  std::vector<NavAgent*> agents_;
  std::vector<Entry> obstacles_;
  // Grid of the step: entries by cell, as index lists.
  std::vector<Entry> live_;
  struct Cell {
    int64_t key;
    uint32_t entry;
  };
  std::vector<Cell> cells_;
  // Where each occupied cell's run of cells_ lies, by key: an open-addressed table rebuilt with
  // the grid, so a look into a cell costs one probe or two instead of a search of the grid.
  struct CellRun {
    int64_t key;
    uint32_t begin, end;  // end == 0: an empty slot
  };
  std::vector<CellRun> runs_;
  // The entries of cells_ in the cell `key`, as [begin, end); empty when none is there.
  std::pair<uint32_t, uint32_t> cellRun(int64_t key) const;
  std::vector<uint32_t> slotOf_;  // refresh scratch: each live_ entry's slot in runs_
  std::vector<Cell> junctionCells_;  // cells each junction box touches, `entry` its index
  float maxExtent_ = 0.0f;  // largest half width plus half length of this step's entries, metres
  double builtAt_ = -1.0;
  // lookingStep()'s last answer and the step time and length it was for.
  mutable double lookingAt_ = -1.0;
  mutable float lookingStep_ = 0.0f;
  mutable bool looking_ = false;
};

class NavAgent : public Behaviour {
 public:
  explicit NavAgent(const NavAgentSettings& settings = {});
  ~NavAgent() override;

  // Where to drive to, world metres (height ignored). Takes effect on the next step.
  void setDestination(Vec3 worldPoint);
  Vec3 destination() const { return destination_; }
  bool hasDestination() const { return hasDestination_; }
  // Cruising speed wanted, m/s (0 or less: stands).
  void setSpeed(float metresPerSecond) {
    if (metresPerSecond != speed_) rethink_ = true;
    speed_ = metresPerSecond;
  }
  float speed() const { return speed_; }
  // Stop flag: brakes to a halt and stays; clearing it drives on (after a reaction time when
  // the agent had come to rest).
  void setStopped(bool stopped);
  bool isStopped() const { return stopped_; }

  // What the agent does now: its speed over the ground, m/s, never negative.
  float currentSpeed() const { return v_; }
  // Seconds it has been at rest (0 while moving).
  float standingTime() const { return standing_; }
  // Seconds of reaction left before it pulls away (0 when none is pending).
  float reactionLeft() const { return reaction_; }
  const NavAgentSettings& settings() const { return settings_; }
  // True when the destination lies on a lane the agent follows.
  bool onLane() const { return lane_ >= 0; }
  // Place among the scene's agents by first activation (0, 1, ...); fixed from then on.
  uint32_t order() const { return order_; }

  void onActivate() override;
  void onPhysicsStep() override;

 private:
  friend class NavSystem;
  // On a lane: the point to steer at, the path length left to the destination, and the
  // deceleration that brings it to the speed of the bends ahead in time (m/s²).
  void laneAhead(Vec3 pos, Vec3& aim, float& remaining, float& bendDecel) const;
  // Looks ahead and decides the acceleration and the bend to hold until the next look.
  void think(Vec3 pos, Vec3 heading);
  static constexpr int kThinkSteps = 5;  // physics steps between looks (0.1 s at 50 steps/s)
  NavAgentSettings settings_;
  NavSystem* system_ = nullptr;
  Vec3 destination_{0.0f};
  bool hasDestination_ = false;
  float speed_ = 0.0f;
  bool stopped_ = false;
  float v_ = 0.0f;
  float standing_ = 0.0f;
  float reaction_ = 0.0f;
  bool placed_ = false;  // activated and not yet driven: the first destination sets the heading
  int live_ = -1;        // this step's entry in the system's grid (-1: none yet)
  uint32_t order_ = 0;   // place in the system's agents: ties go by it, never by address
  bool movedThisStep_ = false;
  bool heldAhead_ = false;  // at the last look: standing close behind something that stands
  bool rethink_ = true;    // told something new: look at once
  float a_ = 0.0f;         // acceleration held until the next look, m/s²
  float curvature_ = 0.0f;  // bend held until the next look, 1/m, > 0 to the left
  int lane_ = -1;        // lane of the destination, or -1 (drive straight at it)
  int laneVertex_ = 0;   // the destination's point on that lane
  size_t lanesLookedUp_ = 0;  // the system's lane count when the destination was last looked up
  mutable int laneSeg_ = -1;  // the lane segment it was on last step (-1: look along the lane)
};

}  // namespace engine
