// Cost of a headless game frame with traffic driving, next to the bare Bullet step of the same
// bodies in the same run.
//
// "Game": a grid town of right-hand loops with lights, the bus (kinematic, at the centre) and N
// traffic vehicles spawned and driving; one 0.02 s frame: the spawner, every vehicle's forward
// ray, waypoint and recycling step, the navigation agents (lane following, leaders, junction
// boxes), the lights, the physics step with its trigger and contact diff.
// "Bare": the same N kinematic boxes and the bus in a bare Bullet world, each box moved along a
// line and one 8 m ray per box per step, the least any game would have to do.
// Counters: `driving` is the vehicles on the road during the measurement.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "content/traffic.h"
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

void BM_GameFrameWithTraffic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  engine::Engine eng;
  eng.registerScene(1, "bench", [&](engine::Scene& s) {
    s.createObject("Zemin").addComponent<engine::PlaneCollider>();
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
  int driving = 0;
  for (auto _ : state) eng.frame(0.02f);
  for (const auto& o : eng.scene()->objects())
    if (o->hasTag("Arac") && o->activeInHierarchy()) ++driving;
  state.counters["driving"] = driving;
  SimpleCarController::player = nullptr;
}

void BM_BareBulletSameBodies(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  btStaticPlaneShape groundShape(btVector3(0, 1, 0), 0);
  btRigidBody ground(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &groundShape));
  world.addRigidBody(&ground);
  btBoxShape busShape(btVector3(1.25f, 1.5f, 6.0f));
  btRigidBody bus(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &busShape));
  bus.setCollisionFlags(bus.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  bus.setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&bus);
  btBoxShape carShape(btVector3(0.9f, 0.8f, 2.2f));
  std::vector<std::unique_ptr<btRigidBody>> cars;
  for (int i = 0; i < n; ++i) {
    cars.push_back(std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &carShape)));
    btRigidBody& c = *cars.back();
    c.setCollisionFlags(c.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    c.setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(&c);
  }
  int step = 0;
  for (auto _ : state) {
    ++step;
    for (int i = 0; i < n; ++i) {
      const float lane = -150.0f + 6.0f * static_cast<float>(i % 50);
      const float z = std::fmod(0.14f * static_cast<float>(step) + 9.0f * static_cast<float>(i / 50), 300.0f) - 150.0f;
      btTransform t;
      t.setIdentity();
      t.setOrigin(btVector3(lane, 0.8f, z));
      cars[static_cast<size_t>(i)]->setWorldTransform(t);
    }
    world.stepSimulation(0.02f, 0, 0.02f);
    for (int i = 0; i < n; ++i) {
      const btVector3 from = cars[static_cast<size_t>(i)]->getWorldTransform().getOrigin() + btVector3(0, -0.1f, 2.4f);
      btCollisionWorld::ClosestRayResultCallback cb(from, from + btVector3(0, 0, 8));
      world.rayTest(from, from + btVector3(0, 0, 8), cb);
      benchmark::DoNotOptimize(cb.m_closestHitFraction);
    }
  }
  for (auto& c : cars) world.removeRigidBody(c.get());
  world.removeRigidBody(&bus);
  world.removeRigidBody(&ground);
}

}  // namespace

BENCHMARK(BM_GameFrameWithTraffic)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBulletSameBodies)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
