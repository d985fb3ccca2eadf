// Cost of a headless game frame with traffic driving, next to the bare Bullet step of the same
// bodies in the same world, in the same run.
//
// The world: a grid town of right-hand loops with lights, a building on every block (one static
// triangle mesh for the town, as the city has), the ground, the bus (kinematic, at the centre)
// and N traffic vehicles.
// "Game": the vehicles spawned and driving; one 0.02 s frame: the spawner, every vehicle's
// forward ray, waypoint and recycling step, the navigation agents (lane following, leaders,
// junction boxes), the lights, the physics step with its trigger and contact diff.
// "Bare": the same world in a bare Bullet world set up as lean as Bullet allows (static things
// asleep and never re-boxed, no pairs between the kinematic bodies), the same N kinematic boxes
// moved along lines and one 8 m ray per box per step that looks, as the game's does, at bodies
// and the radars only. `/0` after N: the step alone, without the rays.
// "Replay": the same lean bare world, but every box is put each step where the game's vehicle
// of the same size stood in that frame of a recorded drive, and casts the ray the game's driver
// cast (from its detector, along its heading). The lines baseline spaces its boxes evenly, so at
// 50 no ray meets anything and at 200 and 500 every ray meets the box in front; the game's
// traffic queues in places and runs free in others. The replay holds the game to the same
// bodies, the same poses and the same rays (`/0`: the step alone). Bullet meets a box by an
// iterative cast, dearer than the exact test the game's layer does, so a ray that meets
// something costs the replay more than the game.
// Counters: `driving` is the vehicles on the road during the measurement; `hit` the share of
// the rays that met something (the game's: in the last frame).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "content/traffic.h"
#include "game/CarTrafikScript/AracHareket.h"
#include "game/Script/OyunKurulum.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"

namespace {

// Blocks per side and pitch: enough lane for N cars inside the 175 m the bus keeps them in.
content::RoadGraph town(int vehicles) {
  const int blocks = vehicles <= 50 ? 3 : (vehicles <= 200 ? 5 : 7);
  const float pitch = vehicles <= 50 ? 80.0f : (vehicles <= 200 ? 60.0f : 46.0f);
  content::RoadGraph g;
  const int n = blocks + 1;
  const float half = pitch * static_cast<float>(blocks) * 0.5f;
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x)
      g.junctions.push_back({-half + pitch * static_cast<float>(x), 0.0f, -half + pitch * static_cast<float>(z)});
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      const int i = z * n + x;
      if (x + 1 < n) g.streets.push_back({i, i + 1});
      if (z + 1 < n) g.streets.push_back({i, i + n});
      if ((x + z) % 2 == 0 && x > 0 && z > 0 && x < n - 1 && z < n - 1) g.signalled.push_back(i);
    }
  g.spacing = 6.0f;
  return g;
}

// A 12 m high building on every block, clear of the streets, as one triangle soup.
struct Soup {
  std::vector<engine::Vec3> vertices;
  std::vector<uint32_t> indices;
};
Soup buildings(int vehicles) {
  const content::RoadGraph g = town(vehicles);
  const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(g.junctions.size()))));
  const float pitch = g.junctions[1].x - g.junctions[0].x;
  const float half = 0.5f * pitch - 12.0f;  // street and pavement left free
  Soup s;
  for (int z = 0; z + 1 < n; ++z)
    for (int x = 0; x + 1 < n; ++x) {
      const engine::Vec3 c = 0.5f * (g.junctions[static_cast<size_t>(z * n + x)] +
                                     g.junctions[static_cast<size_t>((z + 1) * n + x + 1)]);
      const auto base = static_cast<uint32_t>(s.vertices.size());
      for (int k = 0; k < 8; ++k)
        s.vertices.push_back(c + engine::Vec3(k & 1 ? half : -half, k & 2 ? 12.0f : 0.0f, k & 4 ? half : -half));
      // Two triangles per face: -x, +x, -y, +y, -z, +z.
      for (const uint32_t q : {0x0264u, 0x1375u, 0x0145u, 0x2367u, 0x0132u, 0x4576u}) {
        const uint32_t a = q >> 12, b = (q >> 8) & 15, c2 = (q >> 4) & 15, d = q & 15;
        for (uint32_t i : {a, b, c2, a, c2, d}) s.indices.push_back(base + i);
      }
    }
  return s;
}

// The game's world with `n` vehicles, loaded into `eng` and driven until they are under way.
void loadTrafficTown(engine::Engine& eng, int n) {
  eng.registerScene(1, "bench", [n](engine::Scene& s) {
    s.createObject("Zemin").addComponent<engine::PlaneCollider>();
    Soup city = buildings(n);
    s.createObject("Engeller").addComponent<engine::MeshCollider>(
        engine::MeshColliderSettings{.vertices = std::move(city.vertices), .indices = std::move(city.indices)});
    engine::SceneObject& bus = s.createObject("Bus");
    bus.setTag("Player");
    bus.transform().setPosition({1.75f, 0, 20});
    bus.addComponent<engine::RigidBody>(engine::RigidBodySettings{.mass = 12000, .isKinematic = true});
    bus.addComponent<engine::BoxCollider>(
        engine::BoxColliderSettings{.center = {0, 1.5f, 0}, .size = {2.5f, 3.0f, 12.0f}});
    SimpleCarController::player = &bus;
    content::TrafficLayout layout = content::deriveTrafficLayout(town(n));
    // Spawn points on every third waypoint, so N cars find room.
    for (auto& r : layout.routes) {
      r.spawns.clear();
      for (int i = 1; i < static_cast<int>(r.points.size()); i += 3) r.spawns.push_back(i);
    }
    content::buildTraffic(s, layout, {.vehicles = n, .minimumDistance = 0, .maximumDistance = 170, .spawnPeriod = 1});
  });
  eng.loadSceneNow(1);
  for (int i = 0; i < 50 * 20; ++i) eng.frame(0.02f);  // spawned and under way
}

void BM_GameFrameWithTraffic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  engine::Engine eng;
  loadTrafficTown(eng, n);
  int driving = 0;
  for (auto _ : state) eng.frame(0.02f);
  int seeing = 0;
  for (const auto& o : eng.scene()->objects())
    if (o->hasTag("Arac") && o->activeInHierarchy()) {
      ++driving;
      const auto* driver = o->getComponent<AracHareket>();
      seeing += driver && driver->sonIsin() ? 1 : 0;
    }
  state.counters["driving"] = driving;
  state.counters["hit"] = driving > 0 ? static_cast<double>(seeing) / driving : 0.0;
  SimpleCarController::player = nullptr;
}

// Groups: the ground and the town static, the bus and the cars kinematic, the radars sensors
// that rays see and nothing meets; the rays are of the default group.
constexpr int kStatic = btBroadphaseProxy::StaticFilter;
constexpr int kMoving = btBroadphaseProxy::KinematicFilter;
constexpr int kSensor = btBroadphaseProxy::SensorTrigger;
constexpr int kRay = btBroadphaseProxy::DefaultFilter;

// The bare world: the ground, the town, the radars and the bus, set up as lean as Bullet allows;
// the cars are added by each benchmark.
struct BareTown {
  explicit BareTown(int n) : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config),
                             groundShape(btVector3(0, 1, 0), 0), busShape(btVector3(1.25f, 1.5f, 6.0f)),
                             bus(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &busShape)) {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.setForceUpdateAllAabbs(false);  // only what is awake gets its box refreshed
    ground.setCollisionShape(&groundShape);
    ground.setActivationState(ISLAND_SLEEPING);
    world.addCollisionObject(&ground, kStatic, kMoving);
    const Soup city = buildings(n);
    for (size_t i = 0; i + 2 < city.indices.size(); i += 3) {
      const auto v = [&](size_t k) {
        const engine::Vec3 p = city.vertices[city.indices[i + k]];
        return btVector3(p.x, p.y, p.z);
      };
      cityMesh.addTriangle(v(0), v(1), v(2), false);
    }
    cityShape = std::make_unique<btBvhTriangleMeshShape>(&cityMesh, true);
    blocks.setCollisionShape(cityShape.get());
    blocks.setActivationState(ISLAND_SLEEPING);
    world.addCollisionObject(&blocks, kStatic, kMoving);
    // The lights' radars, where the game's layout puts them.
    const content::TrafficLayout layout = content::deriveTrafficLayout(town(n));
    for (const auto& l : layout.lights)
      for (const auto* group : {&l.radarA, &l.radarB})
        for (const auto& r : *group) {
          radarShapes.push_back(std::make_unique<btBoxShape>(btVector3(r.size.x, r.size.y, r.size.z) * 0.5f));
          radars.push_back(std::make_unique<btCollisionObject>());
          btCollisionObject& o = *radars.back();
          o.setCollisionShape(radarShapes.back().get());
          o.setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
          btTransform t;
          t.setIdentity();
          t.setOrigin(btVector3(r.centre.x, r.centre.y, r.centre.z));
          t.setRotation(btQuaternion(btVector3(0, 1, 0), r.yaw * 3.14159265f / 180.0f));
          o.setWorldTransform(t);
          o.setActivationState(ISLAND_SLEEPING);
          world.addCollisionObject(&o, kSensor, kRay);
        }
    bus.setCollisionFlags(bus.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    bus.setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(&bus, kMoving, kRay);
  }
  ~BareTown() {
    for (auto& c : cars) world.removeRigidBody(c.get());
    world.removeRigidBody(&bus);
    for (auto& r : radars) world.removeCollisionObject(r.get());
    world.removeCollisionObject(&blocks);
    world.removeCollisionObject(&ground);
  }
  btRigidBody& addCar(btCollisionShape& shape) {
    cars.push_back(std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &shape)));
    btRigidBody& c = *cars.back();
    c.setCollisionFlags(c.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    c.setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(&c, kMoving, kRay);
    return c;
  }
  // One ray as the game's driver casts it: bodies and radars only, the nearest hit kept.
  void ray(const btVector3& from, const btVector3& to) {
    btCollisionWorld::ClosestRayResultCallback cb(from, to);
    cb.m_collisionFilterGroup = kRay;
    cb.m_collisionFilterMask = kMoving | kSensor;
    world.rayTest(from, to, cb);
    ++rays;
    hits += cb.hasHit() ? 1 : 0;
  }
  // Share of the rays that met something, for the counters.
  double hitShare() const { return rays > 0 ? static_cast<double>(hits) / static_cast<double>(rays) : 0.0; }
  int64_t rays = 0, hits = 0;

  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world;
  btStaticPlaneShape groundShape;
  btCollisionObject ground;
  btTriangleMesh cityMesh{true, false};
  std::unique_ptr<btBvhTriangleMeshShape> cityShape;
  btCollisionObject blocks;
  std::vector<std::unique_ptr<btBoxShape>> radarShapes;
  std::vector<std::unique_ptr<btCollisionObject>> radars;
  btBoxShape busShape;
  btRigidBody bus;
  std::vector<std::unique_ptr<btRigidBody>> cars;
};

// N car boxes moved along even lines in a bare town, one ray ahead of each box per step.
struct LinesBaseline {
  explicit LinesBaseline(int n) : bare(n), carShape(btVector3(0.9f, 0.8f, 2.2f)) {
    for (int i = 0; i < n; ++i) bare.addCar(carShape);
  }
  void step(bool rays) {
    ++steps;
    const int n = static_cast<int>(bare.cars.size());
    for (int i = 0; i < n; ++i) {
      const float lane = -150.0f + 6.0f * static_cast<float>(i % 50);
      const float z = std::fmod(0.14f * static_cast<float>(steps) + 9.0f * static_cast<float>(i / 50), 300.0f) - 150.0f;
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(lane, 0.8f, z));
      bare.cars[static_cast<size_t>(i)]->setWorldTransform(t);
    }
    bare.world.stepSimulation(0.02f, 0, 0.02f);
    if (!rays) return;
    for (int i = 0; i < n; ++i) {
      const btVector3 from = bare.cars[static_cast<size_t>(i)]->getWorldTransform().getOrigin() + btVector3(0, -0.1f, 2.4f);
      bare.ray(from, from + btVector3(0, 0, 8));
    }
  }
  BareTown bare;
  btBoxShape carShape;
  int steps = 0;
};

void BM_BareBulletSameBodies(benchmark::State& state) {
  const bool rays = state.range(1) != 0;
  LinesBaseline lines(static_cast<int>(state.range(0)));
  for (auto _ : state) lines.step(rays);
  if (rays) state.counters["hit"] = lines.bare.hitShare();
}

// A stretch of the game's drive: per frame, each vehicle's collision box pose and its driver's
// ray, or nothing while the vehicle is in the pool.
struct Recording {
  struct Pose {
    bool driving = false;
    btTransform box;
    btVector3 rayFrom, rayTo;
  };
  std::vector<btVector3> halfExtents;  // per vehicle
  std::vector<std::vector<Pose>> frames;
};

const Recording& recordedDrive(int n) {
  static std::map<int, Recording> kept;
  if (auto it = kept.find(n); it != kept.end()) return it->second;
  Recording& rec = kept[n];
  engine::Engine eng;
  loadTrafficTown(eng, n);
  std::vector<engine::SceneObject*> vehicles;
  std::vector<const engine::BoxCollider*> boxes;
  std::vector<const AracHareket*> drivers;
  for (const auto& o : eng.scene()->objects()) {
    const auto* box = o->getComponent<engine::BoxCollider>();
    const auto* driver = o->getComponent<AracHareket>();
    if (!o->hasTag("Arac") || !box || !driver) continue;
    vehicles.push_back(o.get());
    boxes.push_back(box);
    drivers.push_back(driver);
    const engine::Vec3 size = box->size();
    rec.halfExtents.push_back(btVector3(size.x, size.y, size.z) * 0.5f);
  }
  constexpr int kFrames = 1000;  // 20 s of driving: queues form and clear, cars come and go
  for (int f = 0; f < kFrames; ++f) {
    eng.frame(0.02f);
    std::vector<Recording::Pose>& frame = rec.frames.emplace_back(vehicles.size());
    for (size_t i = 0; i < vehicles.size(); ++i) {
      engine::SceneObject& v = *vehicles[i];
      if (!v.activeInHierarchy()) continue;
      const engine::Transform& t = v.transform();
      const engine::Vec3 centre = t.transformPoint(boxes[i]->center());
      const engine::Quat q = t.rotation();
      const engine::SceneObject* detector = drivers[i]->Algilama;
      const engine::Mat4 d = (detector ? detector->transform() : t).localToWorld();
      const engine::Vec3 from(d[3]), to = from + glm::normalize(engine::Vec3(d[2])) * AracHareket::kIsinUzunlugu;
      frame[i] = {true, btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(centre.x, centre.y, centre.z)),
                  btVector3(from.x, from.y, from.z), btVector3(to.x, to.y, to.z)};
    }
  }
  return rec;
}

// The recorded drive replayed frame after frame in a bare town, with the drivers' rays.
struct ReplayBaseline {
  explicit ReplayBaseline(int n) : rec(recordedDrive(n)), bare(n) {
    for (const btVector3& h : rec.halfExtents) {
      shapes.push_back(std::make_unique<btBoxShape>(h));
      btRigidBody& c = bare.addCar(*shapes.back());
      c.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -50, 0)));  // parked
    }
  }
  void step(bool rays) {
    const std::vector<Recording::Pose>& frame = rec.frames[f];
    f = (f + 1) % rec.frames.size();
    for (size_t i = 0; i < frame.size(); ++i)
      if (frame[i].driving) bare.cars[i]->setWorldTransform(frame[i].box);
    bare.world.stepSimulation(0.02f, 0, 0.02f);
    if (!rays) return;
    for (const Recording::Pose& p : frame)
      if (p.driving) bare.ray(p.rayFrom, p.rayTo);
  }
  const Recording& rec;
  BareTown bare;
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  size_t f = 0;
};

void BM_BareBulletReplay(benchmark::State& state) {
  const bool rays = state.range(1) != 0;
  ReplayBaseline replay(static_cast<int>(state.range(0)));
  for (auto _ : state) replay.step(rays);
  if (rays) state.counters["hit"] = replay.bare.hitShare();
}

// The game and its baselines taken in turns in one process, so a busy spell of the shared
// machine falls on both sides alike. Each iteration is one round: a block of game frames, a
// block of the lines baseline with rays, a block of the replay with rays, each after one frame
// of its own that is not timed (the other blocks have just filled the caches with their data).
// Wall and this thread's CPU time per frame are kept per round; the counters are the medians
// over the rounds, and `ratio` the median of the rounds' game / lines with rays. The CPU time
// is the frame's own cost on one thread, which time spent waiting for a core does not inflate.
struct Clocks {
  double wall, cpu;  // seconds
  static Clocks now() {
    timespec w{}, c{};
    clock_gettime(CLOCK_MONOTONIC, &w);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c);
    return {static_cast<double>(w.tv_sec) + 1e-9 * static_cast<double>(w.tv_nsec),
            static_cast<double>(c.tv_sec) + 1e-9 * static_cast<double>(c.tv_nsec)};
  }
};

template <class Step>
Clocks perFrame(int frames, Step&& step) {
  step();  // untimed: this side's data back in the caches
  const Clocks a = Clocks::now();
  for (int i = 0; i < frames; ++i) step();
  const Clocks b = Clocks::now();
  return {(b.wall - a.wall) / frames, (b.cpu - a.cpu) / frames};
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

void BM_GameAgainstBareInTurns(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  constexpr int kBlock = 20;  // frames per side per round
  // The baselines first: recording the replay's drive runs a game of its own, which would
  // leave the player pointing at its bus.
  LinesBaseline lines(n);
  ReplayBaseline replay(n);
  engine::Engine eng;
  loadTrafficTown(eng, n);
  std::vector<double> game, gameCpu, bare, bareCpu, rep, repCpu, ratio, ratioCpu;
  for (auto _ : state) {
    const Clocks g = perFrame(kBlock, [&] { eng.frame(0.02f); });
    const Clocks l = perFrame(kBlock, [&] { lines.step(true); });
    const Clocks r = perFrame(kBlock, [&] { replay.step(true); });
    game.push_back(g.wall);
    gameCpu.push_back(g.cpu);
    bare.push_back(l.wall);
    bareCpu.push_back(l.cpu);
    rep.push_back(r.wall);
    repCpu.push_back(r.cpu);
    ratio.push_back(g.wall / l.wall);
    ratioCpu.push_back(g.cpu / l.cpu);
  }
  const auto us = [](const std::vector<double>& v) { return 1e6 * median(v); };
  state.counters["game_us"] = us(game);
  state.counters["game_cpu_us"] = us(gameCpu);
  state.counters["bare_us"] = us(bare);
  state.counters["bare_cpu_us"] = us(bareCpu);
  state.counters["replay_us"] = us(rep);
  state.counters["replay_cpu_us"] = us(repCpu);
  state.counters["ratio"] = median(ratio);
  state.counters["ratio_cpu"] = median(ratioCpu);
  SimpleCarController::player = nullptr;
}

}  // namespace

BENCHMARK(BM_GameFrameWithTraffic)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBulletSameBodies)
    ->ArgsProduct({{50, 200, 500}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBulletReplay)->ArgsProduct({{50, 200, 500}, {1, 0}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameAgainstBareInTurns)->Arg(50)->Arg(200)->Arg(500)->Iterations(150)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
