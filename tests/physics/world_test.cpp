// Bodies, triggers, contacts and rays on the real Bullet world, stepped through the engine.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/physics/fixture.h"

namespace physics_test {
namespace {

using engine::BoxColliderSettings;
using engine::ColliderOptions;
using engine::layerBit;
using engine::RigidBody;
using engine::RigidBodySettings;
using engine::SceneObject;

TEST(Body, FallsRestsAndReadsStillOnTheGround) {
  SceneObject* crate = nullptr;
  Listener* crateEar = nullptr;
  Listener* groundEar = nullptr;
  World w([&](engine::Scene& s) {
    groundEar = &ground(s).addComponent<Listener>();
    crate = &box(s, "Crate", {0, 5, 0});
    crate->addComponent<RigidBody>(RigidBodySettings{.mass = 50.0f});
    crateEar = &crate->addComponent<Listener>();
  });
  w.frames(150);
  auto& body = *crate->getComponent<RigidBody>();
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f);
  EXPECT_LT(glm::length(body.velocity()), 0.1f);
  // Resting contact is one touch, heard once on each side.
  EXPECT_EQ(crateEar->count("contact", "Ground"), 1);
  EXPECT_EQ(groundEar->count("contact", "Crate"), 1);

  // Lifted by hand, it falls again and touches down a second time; the velocity it reports
  // while falling is the real fall speed.
  crate->transform().setPosition({0, 3, 0});
  w.frames(20);
  EXPECT_LT(body.velocity().y, -2.0f);
  EXPECT_EQ(crateEar->count("contact"), 1);
  w.frames(100);
  EXPECT_EQ(crateEar->count("contact", "Ground"), 2);
  EXPECT_EQ(groundEar->count("contact", "Crate"), 2);
}

TEST(Body, CentreOfMassMovesTheBalancePointNotTheObject) {
  // A long plank on a narrow post: with the centre of mass over the post it balances, with the
  // default (the middle) it is the same; moved past the edge it tips.
  struct Case {
    float comX;
    bool tips;
  };
  for (const Case c : {Case{0.0f, false}, Case{1.5f, true}}) {
    SceneObject* plank = nullptr;
    World w([&](engine::Scene& s) {
      ground(s);
      box(s, "Post", {0, 0.5f, 0}, {.size = {0.4f, 1.0f, 0.4f}});
      plank = &box(s, "Plank", {0, 1.1f, 0}, {.size = {4.0f, 0.2f, 0.4f}});
      auto& rb = plank->addComponent<RigidBody>(RigidBodySettings{.mass = 20.0f});
      rb.setCenterOfMass({c.comX, 0, 0});
    });
    const Vec3 before = plank->transform().position();
    w.frames(150);
    const float tilt = engine::angleBetween(plank->transform().rotation(), Quat(1, 0, 0, 0));
    EXPECT_EQ(tilt > 10.0f, c.tips) << "com x " << c.comX << " tilt " << tilt;
    if (!c.tips) {
      EXPECT_NEAR(glm::length(plank->transform().position() - before), 0.0f, 0.02f);
    }
  }
}

TEST(Body, KinematicFollowsItsObjectAndReportsItsMotion) {
  SceneObject* car = nullptr;
  World w([&](engine::Scene& s) {
    car = &box(s, "Car", {0, 1, 0});
    car->addComponent<RigidBody>(RigidBodySettings{.isKinematic = true});
  });
  auto& rb = *car->getComponent<RigidBody>();
  for (int i = 1; i <= 10; ++i) {
    car->transform().setPosition({0, 1, 0.1f * static_cast<float>(i)});  // 5 m/s
    w.frames(1);
  }
  EXPECT_FLOAT_EQ(car->transform().position().y, 1.0f);  // no gravity on a kinematic body
  EXPECT_NEAR(rb.velocity().z, 5.0f, 1e-3f);
  // The ray meets it where its object is now, not where it started.
  auto hit = w.physics().raycast({0, 1, 5}, {0, 0, -1}, 10.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object, car);
  EXPECT_NEAR(hit->point.z, 1.5f, 1e-3f);
  // Looked through when asked: nothing else lies along the ray.
  EXPECT_FALSE(w.physics().raycast({0, 1, 5}, {0, 0, -1}, 10.0f, engine::kAllLayers, &rb));
}

TEST(Trigger, EnterStayLeaveOncePerStepOnBothSides) {
  SceneObject* mover = nullptr;
  Listener* zoneEar = nullptr;
  Listener* moverEar = nullptr;
  World w([&](engine::Scene& s) {
    ground(s);  // the zone lies on the ground: static geometry never counts as entering
    SceneObject& zone =
        box(s, "Zone", {0, 1, 0}, {.size = {4, 2, 4}, .options = {.isTrigger = true}});
    zoneEar = &zone.addComponent<Listener>();
    mover = &box(s, "Mover", {0, 1, -5});
    mover->addComponent<RigidBody>(RigidBodySettings{.isKinematic = true});
    moverEar = &mover->addComponent<Listener>();
  });
  // 0.3 m a step through a zone spanning z -2..2 with a 1 m box: overlapping for z in
  // (-2.5, 2.5), i.e. at z = -2.4 ... 2.4, 17 steps; no step lands exactly on touching.
  for (int i = 1; i <= 40; ++i) {
    mover->transform().setPosition({0, 1, -5.1f + 0.3f * static_cast<float>(i)});
    w.frames(1);
  }
  for (Listener* ear : {zoneEar, moverEar}) {
    const std::string other = ear == zoneEar ? "Mover" : "Zone";
    EXPECT_EQ(ear->count("enter", other), 1);
    EXPECT_EQ(ear->count("stay", other), 16);
    EXPECT_EQ(ear->count("leave", other), 1);
    EXPECT_EQ(ear->count("enter") + ear->count("stay") + ear->count("leave"), 18)
        << "nothing but the mover and the zone";
    // One notification per step, in order: enter, stays on the following steps, then leave.
    for (size_t i = 1; i < ear->heard.size(); ++i)
      EXPECT_EQ(ear->heard[i].step, ear->heard[i - 1].step + 1);
    EXPECT_EQ(ear->heard.front().kind, "enter");
    EXPECT_EQ(ear->heard.back().kind, "leave");
  }
}

TEST(Trigger, FollowsItsObjectAndCatchesADynamicBody) {
  SceneObject* zone = nullptr;
  Listener* zoneEar = nullptr;
  World w([&](engine::Scene& s) {
    ground(s);
    SceneObject& crate = box(s, "Crate", {0, 0.5f, 0});
    crate.addComponent<RigidBody>(RigidBodySettings{.mass = 10.0f});
    zone = &box(s, "Zone", {20, 1, 0}, {.size = {3, 2, 3}, .options = {.isTrigger = true}});
    zoneEar = &zone->addComponent<Listener>();
  });
  w.frames(10);
  EXPECT_EQ(zoneEar->count("enter"), 0);
  zone->transform().setPosition({0, 1, 0});  // dropped over a crate at rest
  w.frames(3);
  EXPECT_EQ(zoneEar->count("enter", "Crate"), 1);
  EXPECT_EQ(zoneEar->count("enter", "Ground"), 0);
}

TEST(Contact, BeginsOncePerTouchBetweenKinematicAndDynamic) {
  SceneObject* car = nullptr;
  Listener* carEar = nullptr;
  Listener* crateEar = nullptr;
  World w([&](engine::Scene& s) {
    ground(s);
    SceneObject& crate = box(s, "Crate", {0, 0.5f, 0});
    crate.addComponent<RigidBody>(RigidBodySettings{.mass = 100.0f});
    crateEar = &crate.addComponent<Listener>();
    car = &box(s, "Car", {0, 0.6f, -2});
    car->addComponent<RigidBody>(RigidBodySettings{.isKinematic = true});
    carEar = &car->addComponent<Listener>();
  });
  w.frames(20);  // the crate settles; its ground contact is not the car's business
  EXPECT_EQ(carEar->count("contact"), 0);
  float z = -2;
  auto push = [&](int steps) {  // creeping forwards at 0.5 m/s, leaning on the crate
    for (int i = 0; i < steps; ++i) {
      z += 0.01f;
      car->transform().setPosition({0, 0.6f, z});
      w.frames(1);
    }
  };
  push(150);
  EXPECT_EQ(carEar->count("contact", "Crate"), 1);
  EXPECT_EQ(crateEar->count("contact", "Car"), 1);
  z -= 1.5f;  // backs off and comes again: a second touch
  push(200);
  EXPECT_EQ(carEar->count("contact", "Crate"), 2);
  EXPECT_EQ(crateEar->count("contact", "Car"), 2);
}

TEST(Ray, NearestSolidOrRayVisibleTriggerOnTheAskedLayers) {
  SceneObject* body = nullptr;
  World w([&](engine::Scene& s) {
    // Along +z from the origin: a hidden trigger, a radar trigger rays see (layer 2), a solid
    // box, a solid box on layer 1, and a two-part body whose front part is on layer 3.
    box(s, "Hidden", {0, 0, 2}, {.options = {.isTrigger = true}});
    box(s, "Radar", {0, 0, 4}, {.options = {.isTrigger = true, .seenByRays = true, .layer = 2}});
    box(s, "Wall", {0, 0, 6});
    box(s, "Far", {0, 0, 10}, {.options = {.layer = 1}});
    body = &s.createObject("Truck");
    body->transform().setPosition({5, 0, 0});
    body->addComponent<RigidBody>(RigidBodySettings{.isKinematic = true});
    box(s, "Bumper", {5, 0, 2}, {.options = {.layer = 3}}, body);
    box(s, "Cab", {5, 0, 4}, {}, body);
    // A pole lying across the way on a body turned a quarter round: long, thin and turned, what
    // an iterative cast meets least exactly.
    SceneObject& turned = s.createObject("Barrier");
    turned.transform().setPosition({10, 0, 0});
    turned.transform().setEulerAngles({0, 90, 0});
    turned.addComponent<RigidBody>(RigidBodySettings{.isKinematic = true});
    box(s, "Pole", {10, 0, 0}, {.size = {0.2f, 0.2f, 6}}, &turned);
  });
  w.frames(1);
  struct Case {
    const char* what;
    Vec3 origin, direction;
    float maxDistance;
    engine::LayerMask mask;
    const char* hit;  // nullptr: nothing
    float distance;
    engine::RayTargets targets = engine::RayTargets::All;
  };
  constexpr auto kMoving = engine::RayTargets::BodiesAndTriggers;
  const Case cases[] = {
      {"everything", {0, 0, 0}, {0, 0, 1}, 20, engine::kAllLayers, "Radar", 3.5f},
      {"radar layer left out", {0, 0, 0}, {0, 0, 1}, 20, ~layerBit(2), "Wall", 5.5f},
      {"only layer 1", {0, 0, 0}, {0, 0, 1}, 20, layerBit(1), "Far", 9.5f},
      {"long direction vector", {0, 0, 0}, {0, 0, 7}, 20, ~layerBit(2), "Wall", 5.5f},
      {"too short", {0, 0, 0}, {0, 0, 1}, 3.4f, engine::kAllLayers, nullptr, 0},
      {"zero length", {0, 0, 0}, {0, 0, 1}, 0, engine::kAllLayers, nullptr, 0},
      {"no layers", {0, 0, 0}, {0, 0, 1}, 20, 0u, nullptr, 0},
      {"pointing away", {0, 0, 0}, {0, 0, -1}, 20, engine::kAllLayers, nullptr, 0},
      {"body part in front", {5, 0, 0}, {0, 0, 1}, 20, engine::kAllLayers, "Bumper", 1.5f},
      {"body part on a skipped layer", {5, 0, 0}, {0, 0, 1}, 20, ~layerBit(3), "Cab", 3.5f},
      {"thin turned body part", {10, 0, -5}, {0, 0, 1}, 20, engine::kAllLayers, "Pole", 4.9f},
      {"static boxes looked through", {0, 0, 0}, {0, 0, 1}, 20, ~layerBit(2), nullptr, 0, kMoving},
      {"triggers still seen", {0, 0, 0}, {0, 0, 1}, 20, engine::kAllLayers, "Radar", 3.5f, kMoving},
      {"bodies still seen", {5, 0, 0}, {0, 0, 1}, 20, engine::kAllLayers, "Bumper", 1.5f, kMoving},
  };
  for (const Case& c : cases) {
    auto hit = w.physics().raycast(c.origin, c.direction, c.maxDistance, c.mask, nullptr, c.targets);
    if (!c.hit) {
      EXPECT_FALSE(hit) << c.what << " hit " << hit->object->name();
      continue;
    }
    ASSERT_TRUE(hit) << c.what;
    EXPECT_EQ(hit->object->name(), c.hit) << c.what;
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f) << c.what;
    EXPECT_NEAR(hit->point.z, c.origin.z + c.distance, 1e-3f) << c.what;
    EXPECT_NEAR(hit->normal.z, -1.0f, 1e-3f) << c.what;
    const SceneObject* owner = hit->object->parent();
    EXPECT_EQ(hit->body, owner ? owner->getComponent<RigidBody>() : nullptr) << c.what;
  }
}

TEST(Ray, LookingThroughStaticsFindsWhatTheFullPassFinds) {
  // With nothing static in the world, a ray that looks through statics must meet exactly what
  // a ray that looks at everything meets: the same thing at the same distance, through a crowd
  // of turned car bodies, radars, one trigger wider than the town and one trigger rays do not
  // see, also right after bodies left the world or were moved, and before and after a step.
  std::vector<SceneObject*> cars;
  World w([&](engine::Scene& s) {
    uint32_t seed = 12345;
    const auto rnd = [&seed](float lo, float hi) {
      seed = seed * 1664525u + 1013904223u;
      return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 120; ++i) {
      SceneObject& car = s.createObject("Car" + std::to_string(i));
      car.transform().setPosition({rnd(-60, 60), 0, rnd(-60, 60)});
      car.transform().setEulerAngles({0, rnd(0, 360), 0});
      car.addComponent<RigidBody>(RigidBodySettings{.isKinematic = true});
      car.addComponent<engine::BoxCollider>(BoxColliderSettings{.center = {0, 0.8f, 0}, .size = {1.8f, 1.6f, rnd(3.5f, 12)}});
      cars.push_back(&car);
    }
    for (int i = 0; i < 12; ++i)
      box(s, "Radar" + std::to_string(i), {rnd(-60, 60), 0.7f, rnd(-60, 60)},
          {.size = {3, 1.4f, 2.5f}, .options = {.isTrigger = true, .seenByRays = true, .collidesWith = 0}});
    box(s, "Sky", {0, 30, 0}, {.size = {900, 2, 900}, .options = {.isTrigger = true, .seenByRays = true}});
    box(s, "Unseen", {0, 0.5f, 0}, {.size = {20, 1, 20}, .options = {.isTrigger = true}});
  });
  w.frames(1);
  const auto compare = [&](const char* when) {
    uint32_t seed = 777;
    const auto rnd = [&seed](float lo, float hi) {
      seed = seed * 1664525u + 1013904223u;
      return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    int met = 0;
    for (int i = 0; i < 2000; ++i) {
      const Vec3 from(rnd(-70, 70), rnd(0.1f, 2), rnd(-70, 70));
      const float yaw = rnd(0, 6.2831853f);
      // Mostly short, as a driver's, some across the town, some steep up into the sky box.
      const Vec3 dir(std::sin(yaw), i % 7 == 0 ? 1.0f : rnd(-0.05f, 0.05f), std::cos(yaw));
      const float reach = i % 5 == 0 ? 150.0f : 8.0f;
      const auto all = w.physics().raycast(from, dir, reach);
      const auto moving = w.physics().raycast(from, dir, reach, engine::kAllLayers, nullptr,
                                              engine::RayTargets::BodiesAndTriggers);
      ASSERT_EQ(all.has_value(), moving.has_value()) << when << ", ray " << i;
      if (!all) continue;
      ++met;
      EXPECT_EQ(all->object, moving->object) << when << ", ray " << i;
      EXPECT_EQ(all->distance, moving->distance) << when << ", ray " << i;
    }
    EXPECT_GT(met, 400) << when;  // the crowd is really in the way
  };
  compare("settled");
  for (size_t i = 0; i < cars.size(); i += 3) cars[i]->setActive(false);
  for (size_t i = 1; i < cars.size(); i += 3) cars[i]->transform().setPosition(cars[i]->transform().position() + Vec3(0, 0, 9));
  compare("bodies gone and moved, not yet stepped");
  w.frames(1);
  compare("stepped");
  for (size_t i = 0; i < cars.size(); i += 3) cars[i]->setActive(true);
  compare("bodies back");
  // Far out of town, where no grid cell reaches.
  const auto far = w.physics().raycast({3e6f, 30, 0}, {1, 0, 0}, 10, engine::kAllLayers, nullptr,
                                       engine::RayTargets::BodiesAndTriggers);
  EXPECT_FALSE(far);
}

TEST(Ray, RadarSeenByRaysDoesNotBlockABody) {
  // Both ways a radar can be built: a trigger rays see, or a solid box on a layer the bus does
  // not meet. Either way a sliding body passes and a traffic ray still finds it.
  const BoxColliderSettings radars[] = {
      {.size = {4, 2, 0.5f}, .options = {.isTrigger = true, .seenByRays = true, .layer = 2}},
      {.size = {4, 2, 0.5f}, .options = {.layer = 2, .collidesWith = ~layerBit(0)}},
  };
  for (const BoxColliderSettings& radar : radars) {
    SceneObject* bus = nullptr;
    World w([&](engine::Scene& s) {
      box(s, "Radar", {0, 1, 5}, radar);
      bus = &box(s, "Bus", {0, 1, 0});
      bus->addComponent<RigidBody>(RigidBodySettings{.mass = 1000.0f, .useGravity = false});
    });
    bus->getComponent<RigidBody>()->setVelocity({0, 0, 10});
    w.frames(100);
    EXPECT_GT(bus->transform().position().z, 20.0f) << "trigger " << radar.options.isTrigger;
    auto hit = w.physics().raycast({0, 1, 2}, {0, 0, 1}, 8.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->object->name(), "Radar");
  }
}

TEST(Activation, DeactivatedObjectsLeaveTheWorldAndComeBack) {
  SceneObject* car = nullptr;
  SceneObject* zone = nullptr;
  Listener* zoneEar = nullptr;
  World w([&](engine::Scene& s) {
    zone = &box(s, "Zone", {0, 1, 0}, {.size = {4, 2, 4}, .options = {.isTrigger = true}});
    zoneEar = &zone->addComponent<Listener>();
    car = &s.createObject("Car");  // pooled vehicle: body on the root, collider on a child
    car->transform().setPosition({0, 1, 0});
    car->addComponent<RigidBody>(RigidBodySettings{.isKinematic = true});
    box(s, "Shell", {0, 1, 0}, {}, car);
  });
  auto rayHits = [&] { return w.physics().raycast({0, 1, -10}, {0, 0, 1}, 20.0f).has_value(); };
  w.frames(3);
  EXPECT_EQ(zoneEar->count("enter", "Car"), 1);
  EXPECT_TRUE(rayHits());
  EXPECT_EQ(w.physics().bodyCount(), 1);

  car->setActive(false);
  EXPECT_FALSE(rayHits());  // gone at once, not at the next step
  EXPECT_EQ(w.physics().bodyCount(), 0);
  const size_t heardBefore = zoneEar->heard.size();
  w.frames(5);
  EXPECT_EQ(zoneEar->heard.size(), heardBefore) << "no stays, no leave from a pooled car";

  car->setActive(true);
  EXPECT_TRUE(rayHits());
  w.frames(2);
  EXPECT_EQ(zoneEar->count("enter", "Car"), 2);

  // The same for the trigger itself.
  zone->setActive(false);
  w.frames(2);
  zone->setActive(true);
  w.frames(2);
  EXPECT_EQ(zoneEar->count("enter", "Car"), 3);
  EXPECT_EQ(zoneEar->count("leave"), 0);
}

TEST(Activation, DisablingTheBodyLeavesItsCollidersStatic) {
  SceneObject* crate = nullptr;
  World w([&](engine::Scene& s) {
    ground(s);
    crate = &box(s, "Crate", {0, 3, 0});
    crate->addComponent<RigidBody>(RigidBodySettings{.mass = 5.0f});
  });
  crate->getComponent<RigidBody>()->setEnabled(false);
  w.frames(30);
  EXPECT_FLOAT_EQ(crate->transform().position().y, 3.0f);
  EXPECT_EQ(w.physics().standaloneColliderCount(), 2);
  crate->getComponent<RigidBody>()->setEnabled(true);
  w.frames(100);
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.02f);
  EXPECT_EQ(w.physics().standaloneColliderCount(), 1);
}

TEST(Activation, TeardownInAnyOrderAndSceneReplacement) {
  // A collider whose object was made before its body's object (then parented under it) is
  // destroyed after the body at teardown; contacts are live when the scene goes.
  World w([&](engine::Scene& s) {
    ground(s);
    SceneObject& shell = s.createObject("Shell");
    shell.addComponent<engine::BoxCollider>();
    SceneObject& body = s.createObject("Body");
    body.transform().setPosition({0, 0.5f, 0});
    body.addComponent<RigidBody>(RigidBodySettings{.mass = 5.0f});
    shell.transform().setParent(&body.transform(), false);
    shell.addComponent<Listener>();
  });
  w.frames(10);
  w.engine.loadSceneNow(0);
  w.frames(10);
  EXPECT_EQ(w.physics().bodyCount(), 1);
}

TEST(Determinism, SameInputsSameBits) {
  auto run = [] {
    std::vector<Vec3> trace;
    SceneObject* pile[5] = {};
    World w([&](engine::Scene& s) {
      ground(s);
      for (int i = 0; i < 5; ++i) {
        pile[i] = &box(s, "Crate" + std::to_string(i),
                       {0.3f * static_cast<float>(i), 0.6f + 1.1f * static_cast<float>(i), 0});
        pile[i]->addComponent<RigidBody>(RigidBodySettings{.mass = 10.0f + static_cast<float>(i)});
      }
    });
    for (int f = 0; f < 200; ++f) {
      w.frames(1);
      for (SceneObject* o : pile) trace.push_back(o->transform().position());
    }
    return trace;
  };
  const auto a = run(), b = run();
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)));
}

TEST(Settings, ValidateNamesTheFieldAndValue) {
  EXPECT_EQ(engine::validate(RigidBodySettings{}), "");
  EXPECT_EQ(engine::validate(RigidBodySettings{.mass = -2}), "mass must be positive, got -2");
  EXPECT_EQ(engine::validate(BoxColliderSettings{.size = {1, 0, 1}}),
            "size must be positive on every axis, got (1, 0, 1)");
  EXPECT_EQ(engine::validate(ColliderOptions{.layer = 32}), "layer must be 0 to 31, got 32");
  EXPECT_EQ(
      engine::validate(engine::MeshColliderSettings{.vertices = {{0, 0, 0}}, .indices = {0, 0, 1}}),
      "index 2 is 1 but there are 1 vertices");
  EXPECT_EQ(engine::validate(engine::PhysicsSettings{.solverIterations = 0}),
            "solverIterations must be 1 to 100, got 0");
  EXPECT_DEATH(RigidBody(RigidBodySettings{.mass = 0}), "RigidBodySettings: mass must be positive");
}

TEST(Mesh, StaticTrianglesCarryABody) {
  SceneObject* crate = nullptr;
  World w([&](engine::Scene& s) {
    SceneObject& road = s.createObject("Road");
    road.addComponent<engine::MeshCollider>(engine::MeshColliderSettings{
        .vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}},
        .indices = {0, 2, 1, 0, 3, 2}});
    crate = &box(s, "Crate", {0, 2, 0});
    crate->addComponent<RigidBody>(RigidBodySettings{.mass = 10.0f});
  });
  w.frames(100);
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.03f);
  auto hit = w.physics().raycast({3, 5, 3}, {0, -1, 0}, 10.0f);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "Road");
}

}  // namespace
}  // namespace physics_test
