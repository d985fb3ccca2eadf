// A whole line from the line scripts (tests/line_scripts/lineN.kvs), driven by the autopilot
// with the city's traffic, measured three ways:
//
// 1. Headless, in this process: wall time per game second; the time inside the physics step
//    (PhysicsWorld::simulate, and Bullet's step inside it) next to the rest of the frame; and a
//    bare Bullet world holding the same bodies (the bus with a ray-cast vehicle on its wheels'
//    mounts, the traffic's kinematic boxes, the city's static colliders, the triggers), brought
//    to the game's poses after every game step and then stepped once itself, with one forward
//    ray per kinematic body, so both worlds take the same number of steps through the same
//    scenes. The mirror shares the game's shapes and pair filter; copying poses is not timed.
// 2. Peak resident memory (ru_maxrss of a child): the game's own command line headless
//    (korvanta --script lineN.kvs), and the windowed run of 3.
// 3. In a window (off-screen without a display) at 1280x720 and the player's default image
//    quality: every frame of the line drawn as the watched script draws it, without waiting
//    for the wall clock; frames per second over the run.
//
// Run on two cores: taskset -c 4,5 env LP_NUM_THREADS=2 SDL_VIDEODRIVER=offscreen
// ./build/bench/bench_line_run [--line N] [--no-window] [--game-window] [--rays-like-game]
// --stages prints the windowed run's memory as it goes: after the window, the renderer, the first
// frames, and whenever the peak grew by 2 MB (bench_gl_floor gives the window's own floor).
// --game-window also measures the memory of `korvanta --script lineN.kvs --window 1280x720`,
// which plays at real speed (the line's length in minutes).
#include <btBulletDynamicsCommon.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/host.h"
#include "app/script.h"
#include "app/window_run.h"
#include "bench/proc_memory.h"
#include "content/drive_scene.h"
#include "content/scenes.h"
#include "platform/core/engine.h"
#include "platform/gl/gl.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel.h"
#include "platform/window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---------------------------------------------------------------- Bullet's own time

// Bullet opens a profile zone round stepSimulation (and its parts); only the outermost counts.
struct Zones {
  bool on = false;
  int depth = 0;
  Clock::time_point start;
  double seconds = 0.0;
} zones;

void enterZone(const char*) {
  if (zones.depth++ == 0 && zones.on) zones.start = Clock::now();
}
void leaveZone() {
  if (--zones.depth == 0 && zones.on) zones.seconds += seconds(Clock::now() - zones.start);
}

// ---------------------------------------------------------------- the bare world

btVector3 bt(engine::Vec3 v) { return {v.x, v.y, v.z}; }

// --rays-like-game: the bare world's forward rays look through the static colliders (ground,
// city), as the traffic's own ray does, instead of meeting them too.
bool raysLikeGame = false;

// --stages: the windowed run prints its memory at each stage.
bool stages = false;
// --stop-after N: the windowed run ends the process after N frames (for memory profilers).
long stopAfter = 0;

struct ForwardRay : btCollisionWorld::ClosestRayResultCallback {
  using ClosestRayResultCallback::ClosestRayResultCallback;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (raysLikeGame && o->isStaticObject() && o->hasContactResponse()) return false;
    return ClosestRayResultCallback::needsCollision(proxy);
  }
};

// Wheel rays that look through the chassis and the triggers, as any vehicle's must.
struct BareRaycaster : btVehicleRaycaster {
  BareRaycaster(btCollisionWorld& world, const btCollisionObject& self) : world_(&world), self_(&self) {}
  struct Query : btCollisionWorld::ClosestRayResultCallback {
    Query(const btVector3& a, const btVector3& b, const btCollisionObject* self)
        : ClosestRayResultCallback(a, b), self_(self) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      return o != self_ && o->hasContactResponse() && ClosestRayResultCallback::needsCollision(proxy);
    }
    const btCollisionObject* self_;
  };
  void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
    Query q(from, to, self_);
    world_->rayTest(from, to, q);
    if (!q.hasHit()) return nullptr;
    result.m_hitPointInWorld = q.m_hitPointWorld;
    result.m_hitNormalInWorld = q.m_hitNormalWorld.normalized();
    result.m_distFraction = q.m_closestHitFraction;
    return const_cast<btCollisionObject*>(q.m_collisionObject);
  }
  btCollisionWorld* world_;
  const btCollisionObject* self_;
};

// A Bullet world with a copy of every collision object of the game's world, on the game's
// shapes. sync() must run right after a game step, before the game can change its shapes, and
// step() right after it.
class BareWorld {
 public:
  explicit BareWorld(const btDiscreteDynamicsWorld& game)
      : dispatcher_(&config_), world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    world_.setGravity(game.getGravity());
    world_.getSolverInfo().m_numIterations = game.getSolverInfo().m_numIterations;
    // The game's filter only reads the objects' flags and indexes, which the copies carry.
    world_.getPairCache()->setOverlapFilterCallback(
        const_cast<btDiscreteDynamicsWorld&>(game).getPairCache()->getOverlapFilterCallback());
  }
  ~BareWorld() {
    dropVehicle();
    for (auto& [from, m] : mirrors_) remove(m);
  }
  BareWorld(const BareWorld&) = delete;
  BareWorld& operator=(const BareWorld&) = delete;

  // Brings the copies to the game's objects and poses; `bus` (may be null) carries the wheels.
  void sync(const btDiscreteDynamicsWorld& game, const engine::RigidBody* bus) {
    ++generation_;
    const btCollisionObjectArray& all = game.getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
      const btCollisionObject* o = all[i];
      auto it = mirrors_.find(o);
      if (it != mirrors_.end() && (it->second.shape != o->getCollisionShape() ||
                                   it->second.flags != o->getCollisionFlags())) {
        if (o == chassisOf_) dropVehicle();
        remove(it->second);
        mirrors_.erase(it);
        it = mirrors_.end();
      }
      if (it == mirrors_.end()) it = mirrors_.emplace(o, add(*o)).first;
      Mirror& m = it->second;
      m.generation = generation_;
      btCollisionObject& c = *m.object;
      if (!(c.getWorldTransform() == o->getWorldTransform())) c.setWorldTransform(o->getWorldTransform());
      const btRigidBody* from = btRigidBody::upcast(o);
      auto* to = btRigidBody::upcast(&c);
      if (from && to && !from->isStaticOrKinematicObject()) {
        to->setLinearVelocity(from->getLinearVelocity());
        to->setAngularVelocity(from->getAngularVelocity());
        to->setInterpolationWorldTransform(from->getWorldTransform());
      }
      if (c.getActivationState() != o->getActivationState()) c.forceActivationState(o->getActivationState());
    }
    for (auto it = mirrors_.begin(); it != mirrors_.end();) {
      if (it->second.generation == generation_) {
        ++it;
        continue;
      }
      if (it->first == chassisOf_) dropVehicle();
      remove(it->second);
      it = mirrors_.erase(it);
    }
    if (bus && !chassisOf_) makeVehicle(game, *bus);
    kinematic_.clear();
    for (auto& [from, m] : mirrors_)
      if (m.object->isKinematicObject()) kinematic_.push_back(m.object.get());
  }

  // One step as the game takes it, then one forward ray per kinematic body (the traffic's);
  // returns when the step ended and the rays began.
  Clock::time_point step(float dt) {
    world_.stepSimulation(dt, 0, dt);
    const auto stepped = Clock::now();
    for (const btCollisionObject* k : kinematic_) {
      const btTransform& t = k->getWorldTransform();
      const btVector3 from = t(btVector3(0, 0.5f, 2.5f));
      const btVector3 to = from + t.getBasis().getColumn(2) * 8.0f;
      ForwardRay cb(from, to);
      world_.rayTest(from, to, cb);
      rayHits_ += cb.hasHit() ? 1 : 0;
    }
    return stepped;
  }

  int objects() const { return world_.getNumCollisionObjects(); }
  int kinematic() const { return static_cast<int>(kinematic_.size()); }
  bool hasVehicle() const { return vehicle_ != nullptr; }
  long rayHits() const { return rayHits_; }

 private:
  struct Mirror {
    std::unique_ptr<btCollisionObject> object;
    const btCollisionShape* shape = nullptr;
    int flags = 0;
    unsigned generation = 0;
  };

  Mirror add(const btCollisionObject& o) {
    Mirror m;
    m.shape = o.getCollisionShape();
    m.flags = o.getCollisionFlags();
    auto* shape = const_cast<btCollisionShape*>(o.getCollisionShape());
    const btBroadphaseProxy* proxy = o.getBroadphaseHandle();
    if (const btRigidBody* b = btRigidBody::upcast(&o)) {
      const btScalar mass = b->getInvMass() > 0 ? 1 / b->getInvMass() : 0;
      btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, b->getLocalInertia());
      info.m_startWorldTransform = b->getWorldTransform();
      auto body = std::make_unique<btRigidBody>(info);
      body->setCollisionFlags(o.getCollisionFlags());
      body->setUserIndex(o.getUserIndex());
      body->setFriction(o.getFriction());
      body->setRestitution(o.getRestitution());
      body->setDamping(b->getLinearDamping(), b->getAngularDamping());
      world_.addRigidBody(body.get(), proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
      body->setGravity(b->getGravity());
      m.object = std::move(body);
    } else {
      auto obj = std::make_unique<btCollisionObject>();
      obj->setCollisionShape(shape);
      obj->setWorldTransform(o.getWorldTransform());
      obj->setCollisionFlags(o.getCollisionFlags());
      obj->setUserIndex(o.getUserIndex());
      obj->setFriction(o.getFriction());
      world_.addCollisionObject(obj.get(), proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
      m.object = std::move(obj);
    }
    return m;
  }

  void remove(Mirror& m) {
    if (auto* b = btRigidBody::upcast(m.object.get())) world_.removeRigidBody(b);
    else world_.removeCollisionObject(m.object.get());
  }

  // The bus is the game's dynamic body whose centre of mass lies where the bus's does.
  void makeVehicle(const btDiscreteDynamicsWorld& game, const engine::RigidBody& bus) {
    const btVector3 com = bt(bus.worldCenterOfMass());
    const btCollisionObject* best = nullptr;
    btScalar bestDistance = 0.5f;
    const btCollisionObjectArray& all = game.getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i) {
      const btRigidBody* b = btRigidBody::upcast(all[i]);
      if (!b || b->isStaticOrKinematicObject()) continue;
      const btScalar d = b->getWorldTransform().getOrigin().distance(com);
      if (d < bestDistance) bestDistance = d, best = b;
    }
    if (!best) return;
    chassisOf_ = best;
    auto* chassis = btRigidBody::upcast(mirrors_.at(best).object.get());
    raycaster_ = std::make_unique<BareRaycaster>(world_, *chassis);
    btRaycastVehicle::btVehicleTuning tuning;
    vehicle_ = std::make_unique<btRaycastVehicle>(tuning, chassis, raycaster_.get());
    vehicle_->setCoordinateSystem(0, 1, 2);
    const btTransform toChassis = best->getWorldTransform().inverse();
    const btScalar perWheel = 1 / chassis->getInvMass() / static_cast<btScalar>(bus.wheels().size());
    for (const engine::Wheel* w : bus.wheels()) {
      const engine::WheelSettings& s = w->settings();
      tuning.m_suspensionStiffness = s.suspensionStiffness / perWheel;
      tuning.m_maxSuspensionForce = s.maxSuspensionForce;
      tuning.m_frictionSlip = s.friction;
      vehicle_->addWheel(toChassis(bt(w->transform().position())), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                         s.suspensionRestLength, s.radius, tuning, false);
    }
    world_.addAction(vehicle_.get());
  }

  void dropVehicle() {
    if (!vehicle_) return;
    world_.removeAction(vehicle_.get());
    vehicle_.reset();
    raycaster_.reset();
    chassisOf_ = nullptr;
  }

  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  btDiscreteDynamicsWorld world_;
  std::unordered_map<const btCollisionObject*, Mirror> mirrors_;
  std::vector<const btCollisionObject*> kinematic_;
  const btCollisionObject* chassisOf_ = nullptr;
  std::unique_ptr<BareRaycaster> raycaster_;
  std::unique_ptr<btRaycastVehicle> vehicle_;
  unsigned generation_ = 0;
  long rayHits_ = 0;
};

// ---------------------------------------------------------------- the game's physics step

struct StepTally {
  double physics = 0.0;   // inside the game's physics step, s
  double bullet = 0.0;    // Bullet's profile zones (its steps) during game frames, s
  double bare = 0.0;      // the bare world's steps and rays, s
  double bareRays = 0.0;  // the rays' share of it, s
  int bareKinematic = 0;  // most kinematic bodies in a step
  double excluded = 0.0;  // the mirror's bookkeeping and steps, kept out of the frame time
  long steps = 0;
  int bareObjects = 0;
  bool bareVehicle = false;
  long bareRayHits = 0;
};

// The first system of the drive scene: only PhysicsWorld simulates, so the gap from the first
// system's simulate to the first system's deliver is exactly the game's physics step. After it
// the bare world takes the same step.
// The engine's frame in the drive scene, from the first system's input phase to the last
// system's end of frame: the script runner and the autopilot deciding its next move stay out.
Clock::time_point frameStart, frameEnd;
bool frameSpanned = false;

// What the next drive scene's stopwatch adds to (systems are made from the scene alone).
StepTally* nextTally = nullptr;
bool nextBare = false;

class Stopwatch : public engine::SceneSystem {
 public:
  explicit Stopwatch(engine::Scene& scene) : scene_(&scene), tally_(nextTally), bare_(nextBare) {}
  void processInput() override {
    frameStart = Clock::now();
    frameSpanned = true;
  }
  void simulate(float step) override {
    step_ = step;
    start_ = Clock::now();
  }
  void deliver() override {
    const auto end = Clock::now();
    tally_->physics += seconds(end - start_);
    ++tally_->steps;
    if (!bare_) return;
    auto* physics = scene_->findSystem<engine::PhysicsWorld>();
    if (!physics) return;
    const btDiscreteDynamicsWorld& game = physics->bulletWorld();
    if (!world_) world_ = std::make_unique<BareWorld>(game);
    zones.on = false;
    world_->sync(game, bus());
    const auto stepStart = Clock::now();
    const auto stepped = world_->step(step_);
    const auto stepEnd = Clock::now();
    zones.on = true;
    tally_->bare += seconds(stepEnd - stepStart);
    tally_->bareRays += seconds(stepEnd - stepped);
    tally_->bareKinematic = std::max(tally_->bareKinematic, world_->kinematic());
    tally_->excluded += seconds(stepEnd - end);
    tally_->bareObjects = std::max(tally_->bareObjects, world_->objects());
    tally_->bareVehicle = tally_->bareVehicle || world_->hasVehicle();
    tally_->bareRayHits = world_->rayHits();
  }

 private:
  const engine::RigidBody* bus() const {
    for (const auto& o : scene_->objects()) {
      if (!o->activeInHierarchy()) continue;
      if (auto* b = o->getComponent<engine::RigidBody>(); b && !b->wheels().empty()) return b;
    }
    return nullptr;
  }

  engine::Scene* scene_;
  StepTally* tally_;
  bool bare_;
  float step_ = 0.02f;
  Clock::time_point start_;
  std::unique_ptr<BareWorld> world_;
};

// ---------------------------------------------------------------- runs

std::string scriptPath(int line) {
  return std::string(KORVANTA_SOURCE) + "/tests/line_scripts/line" + std::to_string(line) + ".kvs";
}

// A scratch preferences file per run, so every run starts from the script's own settings.
std::string scratchPrefs(const char* tag) {
  const auto dir = std::filesystem::temp_directory_path() / ("korvanta-line-run-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / (std::string(tag) + ".sqlite");
  std::filesystem::remove(path);
  return path.string();
}

void removeScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(
      std::filesystem::temp_directory_path() / ("korvanta-line-run-" + std::to_string(getpid())), ignored);
}

struct Frames {
  std::vector<double> wall;   // per frame, s (the mirror's share taken out)
  std::vector<double> game;   // of it the engine's frame, s (the whole frame outside the drive scene)
  std::vector<bool> loaded;   // a scene was built in this frame
  std::vector<double> drawing;  // per frame, s: the afterFrame part (drawing, in a window)
  double gameSeconds = 0.0;
  int status = -1;
  std::string output;         // what the script printed
};

// Marks a scene already seen; added after the scene's own systems, it closes the frame span.
struct Marker : engine::SceneSystem {
  explicit Marker(engine::Scene&) {}
  void endFrame() override { frameEnd = Clock::now(); }
};

std::string runHash(const std::string& output) {
  const auto at = output.find("run hash ");
  return at == std::string::npos ? "(none)" : output.substr(at + 9, output.find('\n', at) - at - 9);
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

// Plays the line; `afterFrame` runs after every frame (drawing it), inside the frame's time.
Frames play(app::Host& host, int line, StepTally* tally, const std::function<void()>& afterFrame) {
  Frames f;
  const app::script::Parsed parsed = app::script::load(scriptPath(line), app::kHeadlessFrame);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    return f;
  }
  if (stages) benchmem::print("host made");
  host.start();
  if (stages) benchmem::print("first scene built");
  std::ostringstream out;
  app::script::Runner runner(host.engine(), app::kHeadlessFrame, out, std::cerr);
  const double gameStart = host.engine().clock().time;
  double excludedBefore = 0.0;
  auto last = Clock::now();
  if (engine::Scene* first = host.engine().scene()) first->system<Marker>();
  runner.setAfterFrame([&] {
    const auto drawn = Clock::now();
    if (afterFrame) afterFrame();
    const auto now = Clock::now();
    f.drawing.push_back(seconds(now - drawn));
    double wall = seconds(now - last);
    double game = frameSpanned && frameEnd > frameStart ? seconds(frameEnd - frameStart) : wall;
    if (tally) {
      wall -= tally->excluded - excludedBefore;
      game -= tally->excluded - excludedBefore;
      excludedBefore = tally->excluded;
    }
    frameSpanned = false;
    last = now;
    f.wall.push_back(wall);
    f.game.push_back(game);
    // A new scene can take the old one's address; a new scene is one without the marker.
    engine::Scene* scene = host.engine().scene();
    f.loaded.push_back(scene && !scene->findSystem<Marker>());
    if (scene) scene->system<Marker>();
  });
  zones.on = tally != nullptr;
  f.status = runner.run(parsed.script);
  zones.on = false;
  f.gameSeconds = host.engine().clock().time - gameStart;
  f.output = out.str();
  return f;
}

// The drive scene as the game registers it, with the stopwatch as its first system.
void timeDriveScene(app::Host& host, StepTally& tally, bool bare) {
  content::DriveSceneSettings drive;
  drive.levelPath = app::levelPath(host.options());
  if (auto level = content::loadLevel(drive.levelPath)) drive.level = std::make_shared<const content::Level>(std::move(*level));
  nextTally = &tally;
  nextBare = bare;
  host.engine().registerScene(content::kDrive, "drive", [drive](engine::Scene& s) {
    s.system<Stopwatch>();
    content::buildDriveScene(s, drive);
  });
}

double sum(const std::vector<double>& v) {
  double s = 0.0;
  for (double x : v) s += x;
  return s;
}

int headless(int line) {
  app::Options options;
  options.headless = true;
  options.prefsPath = scratchPrefs("headless");
  options.script = scriptPath(line);
  StepTally tally;
  Frames f;
  {
    app::Host host(options);
    timeDriveScene(host, tally, true);
    zones.seconds = 0.0;
    f = play(host, line, &tally, nullptr);
  }
  tally.bullet = zones.seconds;
  if (f.status != app::script::kPassed) {
    std::fprintf(stderr, "line %d: the script did not pass (status %d)\n%s", line, f.status, f.output.c_str());
    return 1;
  }
  const double wall = sum(f.wall), game = sum(f.game);
  double loads = 0.0;
  for (size_t i = 0; i < f.wall.size(); ++i)
    if (f.loaded[i]) loads += f.game[i];
  const double frames = game - loads;  // the game's frames, scene builds aside
  const double rest = frames - tally.physics;
  const double perStep = 1e6 / static_cast<double>(tally.steps);
  std::printf("headless, line %d: %.1f game s in %zu frames, %ld physics steps; run hash %s\n", line,
              f.gameSeconds, f.wall.size(), tally.steps, runHash(f.output).c_str());
  std::printf("  wall %.3f s = %.2f ms per game second; of it the game's frames %.3f s = %.2f ms per game second,"
              " scene builds %.3f s, the autopilot and the script %.3f s\n",
              wall, 1e3 * wall / f.gameSeconds, frames, 1e3 * frames / f.gameSeconds, loads, wall - game);
  std::printf("  per step:   game frame %.1f us = physics step %.1f us + rest of the frame %.1f us;"
              " Bullet's profiled calls (its step; rays are not profiled) %.1f us of the frame\n",
              frames * perStep, tally.physics * perStep, rest * perStep, tally.bullet * perStep);
  std::printf("  bare Bullet world, same objects (up to %d, %d kinematic)%s, same %ld steps: %.1f us per step"
              " = step %.1f us + a forward ray per kinematic body%s %.1f us\n",
              tally.bareObjects, tally.bareKinematic, tally.bareVehicle ? ", ray-cast vehicle" : ", no vehicle found",
              tally.steps, tally.bare * perStep, (tally.bare - tally.bareRays) * perStep,
              raysLikeGame ? " (through the static colliders)" : "", tally.bareRays * perStep);
  std::printf("  ratio: game frame / bare = %.2f (target <= 1.3); physics step / bare step without the rays = %.2f\n",
              frames / tally.bare, tally.physics / (tally.bare - tally.bareRays));
  // The autopilot is the player, working the on-screen controls between frames; counted with
  // the game (together with the script runner) it gives the other reading of the target.
  std::printf("  ratio with the autopilot and the script counted as the game: (game frames + %.3f s) / bare = %.2f\n",
              wall - game, (frames + wall - game) / tally.bare);
  return 0;
}

// The line drawn frame by frame, as the watched script draws it, and timed per frame.
int window(int line) {
  app::Options options;
  options.prefsPath = scratchPrefs("window");
  options.script = scriptPath(line);
  options.windowGiven = true;
  engine::WindowSettings ws;
  ws.width = options.windowWidth;
  ws.height = options.windowHeight;
  ws.vsync = false;
  ws.offscreen = std::getenv("DISPLAY") == nullptr;
  ws.depth = false;  // as the game's window
  auto win = engine::Window::open(ws);
  if (!win) {
    std::fprintf(stderr, "window: none could be opened (SDL_VIDEODRIVER=offscreen?)\n");
    return 1;
  }
  if (stages) benchmem::print("window and context");
  engine::RendererSettings rs;
  rs.sceneScale = options.renderScale;
  rs.dropUploadedMeshes = true;  // as the watched script's renderer
  auto renderer = engine::Renderer::create(rs);
  if (!renderer) {
    std::fprintf(stderr, "window: no renderer\n");
    return 1;
  }
  if (stages) benchmem::print("renderer made");
  long drawn = 0;
  double reported = 0;
  std::vector<double> stopped;  // wall s of each frame after the first, for --stop-after
  Clock::time_point lastDrawn;
  engine::Input events;
  Frames f;
  {
    app::Host host(options);
    f = play(host, line, nullptr, [&] {
      (void)win->pumpEvents(events);
      (void)events.beginFrame();
      if (stages && drawn < 2) benchmem::print(("frame " + std::to_string(drawn + 1) + " made, not drawn").c_str());
      app::applySettings(host, *renderer);
      if (engine::Scene* scene = host.engine().scene()) renderer->render(*scene, win->width(), win->height());
      win->swap();
      glFinish();  // an off-screen swap does not wait for the drawing
      ++drawn;
      const auto now = Clock::now();
      if (drawn > 1) stopped.push_back(seconds(now - lastDrawn));
      lastDrawn = now;
      if (stopAfter > 0 && drawn >= stopAfter) {
        if (stages) benchmem::print("stopped");
        // What play() would print at the end, for the frames drawn so far (the first frame,
        // which builds the scene, aside).
        std::string first;
        for (size_t i = 0; i < std::min<size_t>(stopped.size(), 8); ++i)
          first += " " + std::to_string(static_cast<int>(1e3 * stopped[i]));
        std::printf("stopped after %ld frames: fps median %.1f, 1%% low %.1f, minimum %.1f; frames 2-9 in ms:%s\n",
                    drawn, 1 / percentile(stopped, 0.5), 1 / percentile(stopped, 0.99), 1 / percentile(stopped, 1.0),
                    first.c_str());
        std::fflush(stdout);
        std::exit(0);
      }
      if (!stages) return;
      const benchmem::Sample m = benchmem::sample();
      const bool early = drawn <= 3 || drawn == 10 || drawn == 60 || drawn == 600;
      if (early || m.peak >= reported + 2.0) {
        benchmem::print(("frame " + std::to_string(drawn) + ", game " +
                         std::to_string(host.engine().clock().time).substr(0, 6) + " s")
                            .c_str(),
                        m);
        reported = m.peak;
      }
    });
    if (stages) benchmem::print("line ended, scene still up");
  }
  if (stages) {
    benchmem::print("host gone");
    benchmem::printRollup();
  }
  if (f.status != app::script::kPassed) {
    std::fprintf(stderr, "window, line %d: the script did not pass (status %d)\n%s", line, f.status, f.output.c_str());
    return 1;
  }
  std::vector<double> drive, drawing;
  for (size_t i = 0; i < f.wall.size(); ++i)
    if (!f.loaded[i]) drive.push_back(f.wall[i]), drawing.push_back(f.drawing[i]);
  const double worst = *std::max_element(f.wall.begin(), f.wall.end());
  std::printf("window %dx%d, line %d: %zu frames in %.1f s wall for %.1f game s; run hash %s\n", win->width(),
              win->height(), line, f.wall.size(), sum(f.wall), f.gameSeconds, runHash(f.output).c_str());
  std::printf("  fps: median %.1f (target >= 60), 1%% low %.1f, minimum %.1f without the frames that built a"
              " scene, %.1f with them\n",
              1 / percentile(drive, 0.5), 1 / percentile(drive, 0.99), 1 / percentile(drive, 1.0), 1 / worst);
  std::printf("  median frame %.2f ms, of it drawing (render, swap, finish) %.2f ms\n", 1e3 * percentile(drive, 0.5),
              1e3 * percentile(drawing, 0.5));
  return 0;
}

// Peak resident set of a child running `args`, MB; negative when it failed.
double peakMemory(const std::vector<std::string>& args, bool quiet) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    if (quiet) {
      if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), STDOUT_FILENO);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1.0;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s: exit status %d\n", args[0].c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return -1.0;
  }
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string readFile(const char* path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  int line = 0;
  bool withWindow = true, gameWindow = false, childWindow = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--line" && i + 1 < argc) line = std::atoi(argv[++i]);
    else if (a == "--no-window") withWindow = false;
    else if (a == "--game-window") gameWindow = true;
    else if (a == "--window-child") childWindow = true;
    else if (a == "--rays-like-game") raysLikeGame = true;
    else if (a == "--stages") stages = true;
    else if (a == "--stop-after" && i + 1 < argc) stopAfter = std::atol(argv[++i]);
    else {
      std::fprintf(stderr, "usage: bench_line_run [--line N] [--no-window] [--game-window] [--rays-like-game] [--stages]\n");
      return 2;
    }
  }
  setenv("ALSOFT_DRIVERS", "null", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  btSetCustomEnterProfileZoneFunc(enterZone);
  btSetCustomLeaveProfileZoneFunc(leaveZone);
  if (childWindow) {
    const int status = window(line);
    removeScratch();
    return status;
  }

  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  const char* threads = std::getenv("LP_NUM_THREADS");
  std::string load = readFile("/proc/loadavg");
  load = load.substr(0, load.find(' ', load.find(' ', load.find(' ') + 1) + 1));
  std::printf("%d cores, LP_NUM_THREADS=%s, load average %s\n", CPU_COUNT(&cpus), threads ? threads : "(unset)",
              load.c_str());

  int status = headless(line);
  const std::string game = KORVANTA_BINARY;
  const double headlessMb = peakMemory({game, "--script", scriptPath(line), "--prefs", scratchPrefs("memory")}, true);
  std::printf("peak memory, korvanta --script line%d.kvs (headless): %.1f MB (target < 40)\n", line, headlessMb);
  if (headlessMb < 0) status = 1;
  if (withWindow) {
    std::vector<std::string> child = {"/proc/self/exe", "--window-child", "--line", std::to_string(line)};
    if (stages) child.push_back("--stages");
    const double windowMb = peakMemory(child, false);
    std::printf("peak memory, the windowed run above: %.1f MB (target < 150)\n", windowMb);
    if (windowMb < 0) status = 1;
  }
  if (gameWindow) {
    const double mb = peakMemory({game, "--script", scriptPath(line), "--window", "1280x720", "--prefs",
                                  scratchPrefs("game-window")},
                                 true);
    std::printf("peak memory, korvanta --script line%d.kvs --window 1280x720: %.1f MB (target < 150)\n", line, mb);
    if (mb < 0) status = 1;
  }
  removeScratch();
  return status;
}
