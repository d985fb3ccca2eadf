// Cost of one game physics step next to the same world driven by hand on bare Bullet.
//
// The scene: a 12 t bus on four ray-cast wheels driving a wide circle, 50 kinematic cars
// sliding back and forth across 10 trigger zones, 50 forward rays of 8 m per step (one per car).
// "Game" is PhysicsWorld: pose sync, forces and wheel inputs, the Bullet step, pose write-back,
// the trigger and contact diff with delivery, then the rays through PhysicsWorld::raycast.
// "Bare" is the same world built directly with Bullet and stepped the way any game would have to:
// kinematic transforms in, vehicle inputs, stepSimulation, the rays.

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel.h"

namespace {

// Both benchmarks build from these constants and the three placement helpers below, so a change
// here alters the two worlds alike and keeps their timings comparable.
constexpr int kCars = 50;
constexpr int kZones = 10;
constexpr float kStep = 0.02f;
// Mounts are measured from the bus origin at its underside, z forward. The front pair must stay
// first: both benchmarks steer wheels with i < 2 and drive the rest.
const engine::Vec3 kMounts[4] = {
    {-1.1f, 0.7f, 4.0f}, {1.1f, 0.7f, 4.0f}, {-1.1f, 0.7f, -4.0f}, {1.1f, 0.7f, -4.0f}};

// Ten cars to a row, 8 m apart both ways: car 23 stands at x = -40 + 24 = -16, z = 60 + 16 = 76.
// At y = 0.8 a 1.5 m high box clears the ground by 5 cm.
engine::Vec3 carHome(int i) {
  return {-40.0f + 8.0f * static_cast<float>(i % 10), 0.8f,
          60.0f + 8.0f * static_cast<float>(i / 10)};
}
// The offset is computed afresh from the step number, so no error builds up. One swing takes about
// 126 steps (2.5 s), and the 0.7 rad shift per car keeps neighbours out of phase.
float carSway(int i, int step) {
  return 3.0f * std::sin(0.05f * static_cast<float>(step) + 0.7f * static_cast<float>(i));
}
// Each zone is centred 4 m from the nearest car columns: zone 7 at x = 20 lies between 16 and 24,
// in the row at z = 76. Half widths add up to 3 + 0.9 = 3.9 m, so a car at home just misses the
// zone and its sway carries it in and out.
engine::Vec3 zoneAt(int i) {
  return {-36.0f + 8.0f * static_cast<float>(i), 1.0f, 60.0f + 8.0f * static_cast<float>(i % 5)};
}

// ---------------------------------------------------------------- through the engine

struct Counter : engine::Behaviour {
  void onTriggerEnter(engine::SceneObject&) override { ++events; }
  void onTriggerStay(engine::SceneObject&) override { ++events; }
  void onTriggerLeave(engine::SceneObject&) override { ++events; }
  void onContactBegin(engine::SceneObject&) override { ++events; }
  // Stays count as well as enters and leaves, so a car lingering in a zone keeps adding to the
  // total.
  long events = 0;
};

void BM_GameStep(benchmark::State& state) {
  engine::Engine eng;
  engine::SceneObject* cars[kCars] = {};
  engine::Wheel* wheels[4] = {};
  // The pointers in cars and wheels stay null until the scene is loaded and this lambda has filled
  // them, so the inputs and the step loop must come after loadSceneNow.
  eng.registerScene(0, "bench", [&](engine::Scene& s) {
    s.createObject("Ground").addComponent<engine::PlaneCollider>();
    engine::SceneObject& bus = s.createObject("Bus");
    bus.transform().setPosition({0, 0.05f, 0});
    auto& body = bus.addComponent<engine::RigidBody>(
        engine::RigidBodySettings{.mass = 12000.0f, .airDrag = 3.5f});
    body.setCenterOfMass({0, 1.0f, 0});
    bus.addComponent<engine::BoxCollider>(
        engine::BoxColliderSettings{.center = {0, 1.9f, 0}, .size = {2.5f, 3.0f, 12.0f}});
    for (int i = 0; i < 4; ++i) {
      engine::SceneObject& w = s.createObject("Wheel", &bus);
      w.transform().setLocalPosition(kMounts[i]);
      wheels[i] = &w.addComponent<engine::Wheel>();
    }
    for (int i = 0; i < kCars; ++i) {
      cars[i] = &s.createObject("Car");
      cars[i]->transform().setPosition(carHome(i));
      cars[i]->addComponent<engine::RigidBody>(engine::RigidBodySettings{.isKinematic = true});
      cars[i]->addComponent<engine::BoxCollider>(
          engine::BoxColliderSettings{.size = {1.8f, 1.5f, 4.0f}});
    }
    for (int i = 0; i < kZones; ++i) {
      engine::SceneObject& z = s.createObject("Zone");
      z.transform().setPosition(zoneAt(i));
      z.addComponent<engine::BoxCollider>(
          engine::BoxColliderSettings{.size = {6, 2, 6}, .options = {.isTrigger = true}});
      z.addComponent<Counter>();
    }
  });
  eng.loadSceneNow(0);
  eng.frame(0.0f);  // start-ups, so the counters hear their triggers
  engine::PhysicsWorld& world = eng.scene()->system<engine::PhysicsWorld>();
  for (int i = 0; i < 4; ++i) {
    if (i < 2)
      wheels[i]->setSteerAngle(10.0f);
    else
      wheels[i]->setMotorTorque(1500.0f);
  }
  int step = 0;
  long hits = 0;
  auto once = [&] {
    ++step;
    for (int i = 0; i < kCars; ++i)
      cars[i]->transform().setPosition(carHome(i) + engine::Vec3(carSway(i, step), 0, 0));
    // simulate and deliver are called directly instead of a whole engine frame, which keeps other
    // frame work out of the timing. The rays come last and start from the cars' new positions.
    world.simulate(kStep);
    world.deliver();
    for (int i = 0; i < kCars; ++i) {
      // The start lies 2.1 m ahead of the centre, 10 cm beyond the car's own 2 m half length, so
      // the ray does not begin inside its own box.
      const engine::Vec3 front = cars[i]->transform().position() + engine::Vec3(0, 0, 2.1f);
      hits += world.raycast(front, {0, 0, 1}, 8.0f).has_value() ? 1 : 0;
    }
  };
  // A hundred untimed steps (2 s of simulated time) let the bus settle on its wheels. They also
  // add to step, hits and events, which is why the averages divide by step and not by the
  // iteration count.
  for (int i = 0; i < 100; ++i) once();
  for (auto _ : state) once();
  long events = 0;
  for (auto* c : eng.scene()->findAll<Counter>()) events += c->events;
  state.counters["ray_hits/step"] = static_cast<double>(hits) / (step);
  state.counters["trigger_events/step"] = static_cast<double>(events) / (step);
}
BENCHMARK(BM_GameStep)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- bare Bullet

void BM_BareBulletStep(benchmark::State& state) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
  world.setGravity(btVector3(0, -9.81f, 0));
  // Bullet keeps raw pointers and frees neither shapes nor objects, so these vectors own them.
  // Objects are declared after shapes and are therefore destroyed first.
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;

  shapes.push_back(std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0.0f));
  objects.push_back(std::make_unique<btCollisionObject>());
  objects.back()->setCollisionShape(shapes.back().get());
  world.addCollisionObject(objects.back().get());

  auto* busBox = new btBoxShape(btVector3(1.25f, 1.5f, 6.0f));
  shapes.emplace_back(busBox);
  auto* compound = new btCompoundShape();
  shapes.emplace_back(compound);
  // A Bullet body's origin is its centre of mass, so the box is shifted within a compound: 1.9 m
  // box centre less 1.0 m mass centre gives 0.9. For the same reason the body starts at 0.05 + 1.0
  // = 1.05.
  compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.9f, 0)), busBox);
  btVector3 inertia;
  compound->calculateLocalInertia(12000.0f, inertia);
  btRigidBody::btRigidBodyConstructionInfo busInfo(12000.0f, nullptr, compound, inertia);
  busInfo.m_startWorldTransform.setOrigin(btVector3(0, 1.05f, 0));
  auto* bus = new btRigidBody(busInfo);
  objects.emplace_back(bus);
  bus->setActivationState(DISABLE_DEACTIVATION);
  world.addRigidBody(bus);
  btDefaultVehicleRaycaster raycaster(&world);
  btRaycastVehicle::btVehicleTuning tuning;
  tuning.m_maxSuspensionForce = 2.0e5f;
  tuning.m_maxSuspensionTravelCm = 30.0f;
  tuning.m_frictionSlip = 1.0f;
  btRaycastVehicle vehicle(tuning, bus, &raycaster);
  vehicle.setCoordinateSystem(0, 1, 2);
  for (int i = 0; i < 4; ++i) {
    const engine::Vec3 m = kMounts[i] - engine::Vec3(0, 1.0f, 0);
    vehicle.addWheel(btVector3(m.x, m.y, m.z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.5f,
                     tuning, i < 2);
    btWheelInfo& w = vehicle.getWheelInfo(i);
    // Bullet multiplies suspension forces by the chassis mass, so stiffness and damping are
    // divided by it here: 300000 / 12000 = 25.
    w.m_suspensionStiffness = 3.0e5f / 12000.0f;
    w.m_wheelsDampingCompression = w.m_wheelsDampingRelaxation = 2.5e4f / 12000.0f;
    w.m_rollInfluence = 0.1f;
  }
  world.addAction(&vehicle);

  auto* carBox = new btBoxShape(btVector3(0.9f, 0.75f, 2.0f));
  shapes.emplace_back(carBox);
  btRigidBody* cars[kCars] = {};
  for (int i = 0; i < kCars; ++i) {
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, carBox);
    const engine::Vec3 h = carHome(i);
    info.m_startWorldTransform.setOrigin(btVector3(h.x, h.y, h.z));
    cars[i] = new btRigidBody(info);
    objects.emplace_back(cars[i]);
    cars[i]->setCollisionFlags(cars[i]->getCollisionFlags() |
                               btCollisionObject::CF_KINEMATIC_OBJECT);
    // Sleep is disabled because Bullet expects it of kinematic bodies moved by hand.
    cars[i]->setActivationState(DISABLE_DEACTIVATION);
    world.addRigidBody(cars[i]);
  }
  auto* zoneBox = new btBoxShape(btVector3(3, 1, 3));
  shapes.emplace_back(zoneBox);
  for (int i = 0; i < kZones; ++i) {
    auto* z = new btCollisionObject();
    objects.emplace_back(z);
    z->setCollisionShape(zoneBox);
    z->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                         btCollisionObject::CF_NO_CONTACT_RESPONSE);
    const engine::Vec3 p = zoneAt(i);
    z->getWorldTransform().setOrigin(btVector3(p.x, p.y, p.z));
    world.addCollisionObject(z);
  }
  for (int i = 0; i < 4; ++i) {
    if (i < 2)
      vehicle.setSteeringValue(glm::radians(10.0f), i);
    else
      vehicle.applyEngineForce(1500.0f / 0.5f, i);
  }

  int step = 0;
  long hits = 0;
  auto once = [&] {
    ++step;
    for (int i = 0; i < kCars; ++i) {
      const engine::Vec3 p = carHome(i) + engine::Vec3(carSway(i, step), 0, 0);
      cars[i]->setWorldTransform(
          btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
    }
    // With zero substeps allowed, Bullet advances exactly once by the given time, without
    // accumulating or interpolating.
    world.stepSimulation(kStep, 0, kStep);
    for (int i = 0; i < kCars; ++i) {
      const btVector3 from = cars[i]->getWorldTransform().getOrigin() + btVector3(0, 0, 2.1f);
      const btVector3 to = from + btVector3(0, 0, 8.0f);
      btCollisionWorld::ClosestRayResultCallback ray(from, to);
      world.rayTest(from, to, ray);
      hits += ray.hasHit() ? 1 : 0;
    }
  };
  for (int i = 0; i < 100; ++i) once();
  for (auto _ : state) once();
  state.counters["ray_hits/step"] = static_cast<double>(hits) / step;

  // The vectors are destroyed before the world, whose destructor still visits its registered
  // objects, so everything must be detached first.
  world.removeAction(&vehicle);
  for (auto& o : objects) world.removeCollisionObject(o.get());
}
BENCHMARK(BM_BareBulletStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
