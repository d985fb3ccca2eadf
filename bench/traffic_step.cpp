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

void BM_GameFrameWithTraffic(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  engine::Engine eng;
  eng.registerScene(1, "bench", [&](engine::Scene& s) {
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
  int driving = 0;
  for (auto _ : state) eng.frame(0.02f);
  for (const auto& o : eng.scene()->objects())
    if (o->hasTag("Arac") && o->activeInHierarchy()) ++driving;
  state.counters["driving"] = driving;
  SimpleCarController::player = nullptr;
}

void BM_BareBulletSameBodies(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool rays = state.range(1) != 0;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  world.setForceUpdateAllAabbs(false);  // only what is awake gets its box refreshed
  // Groups: the ground and the town static, the bus and the cars kinematic, the radars sensors
  // that rays see and nothing meets; the rays are of the default group.
  constexpr int kStatic = btBroadphaseProxy::StaticFilter;
  constexpr int kMoving = btBroadphaseProxy::KinematicFilter;
  constexpr int kSensor = btBroadphaseProxy::SensorTrigger;
  constexpr int kRay = btBroadphaseProxy::DefaultFilter;
  btStaticPlaneShape groundShape(btVector3(0, 1, 0), 0);
  btCollisionObject ground;
  ground.setCollisionShape(&groundShape);
  ground.setActivationState(ISLAND_SLEEPING);
  world.addCollisionObject(&ground, kStatic, kMoving);
  const Soup city = buildings(n);
  btTriangleMesh cityMesh(true, false);
  for (size_t i = 0; i + 2 < city.indices.size(); i += 3) {
    const auto v = [&](size_t k) {
      const engine::Vec3 p = city.vertices[city.indices[i + k]];
      return btVector3(p.x, p.y, p.z);
    };
    cityMesh.addTriangle(v(0), v(1), v(2), false);
  }
  btBvhTriangleMeshShape cityShape(&cityMesh, true);
  btCollisionObject blocks;
  blocks.setCollisionShape(&cityShape);
  blocks.setActivationState(ISLAND_SLEEPING);
  world.addCollisionObject(&blocks, kStatic, kMoving);
  // The lights' radars, where the game's layout puts them.
  const content::TrafficLayout layout = content::deriveTrafficLayout(town(n));
  std::vector<std::unique_ptr<btBoxShape>> radarShapes;
  std::vector<std::unique_ptr<btCollisionObject>> radars;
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
  btBoxShape busShape(btVector3(1.25f, 1.5f, 6.0f));
  btRigidBody bus(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &busShape));
  bus.setCollisionFlags(bus.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
  bus.setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(&bus, kMoving, kRay);
  btBoxShape carShape(btVector3(0.9f, 0.8f, 2.2f));
  std::vector<std::unique_ptr<btRigidBody>> cars;
  for (int i = 0; i < n; ++i) {
    cars.push_back(std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &carShape)));
    btRigidBody& c = *cars.back();
    c.setCollisionFlags(c.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    c.setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(&c, kMoving, kRay);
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
    if (!rays) continue;
    for (int i = 0; i < n; ++i) {
      const btVector3 from = cars[static_cast<size_t>(i)]->getWorldTransform().getOrigin() + btVector3(0, -0.1f, 2.4f);
      btCollisionWorld::ClosestRayResultCallback cb(from, from + btVector3(0, 0, 8));
      cb.m_collisionFilterGroup = kRay;
      cb.m_collisionFilterMask = kMoving | kSensor;
      world.rayTest(from, from + btVector3(0, 0, 8), cb);
      benchmark::DoNotOptimize(cb.m_closestHitFraction);
    }
  }
  for (auto& c : cars) world.removeRigidBody(c.get());
  world.removeRigidBody(&bus);
  for (auto& r : radars) world.removeCollisionObject(r.get());
  world.removeCollisionObject(&blocks);
  world.removeCollisionObject(&ground);
}

}  // namespace

BENCHMARK(BM_GameFrameWithTraffic)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBulletSameBodies)
    ->ArgsProduct({{50, 200, 500}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
