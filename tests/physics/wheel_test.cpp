// A 12 t two-axle test bus on ray-cast wheels, driven the way the game's drive loop drives it:
// motor = max(maxTorque * throttle - 10 * speed, 0) * gear on the rear axle, the brake pedal's
// value as brake torque on every wheel, the steer angle on the front axle.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "tests/physics/fixture.h"

namespace physics_test {
namespace {

using engine::RigidBody;
using engine::SceneObject;
using engine::Wheel;

// The tuning handed to the bus controller.
constexpr float kBusMass = 12000.0f;
// Each rear wheel gets this torque in full, so at rest the axle pulls with twice the figure, 5000.
constexpr float kMaxTorque = 2500.0f;
// Applied to each of the four wheels, so on a driven wheel it outweighs the full motor torque,
// 4000 against 2500.
constexpr float kFullBrake = 4000.0f;
constexpr float kAirDrag = 3.5f;

// Holds the pedals, gear and steering as plain fields and sends them to the wheels on every
// physics step. A test sets a value once and it stays in force until changed. The body and all
// four wheel pointers must be filled in before the first step, as makeBus does.
class Driver : public engine::Behaviour {
 public:
  void onPhysicsStep() override {
    const float speedUnits = 10.0f * glm::length(body->velocity());
    // At full throttle and 10 m/s this is 2500 - 100 = 2400. The floor at zero keeps a closed
    // throttle from turning into reverse torque while rolling, and it comes before the gear, so
    // gear -1 can still give a negative torque.
    const float revs = std::max(kMaxTorque * throttle - speedUnits, 0.0f);
    for (int i = 0; i < 4; ++i) {
      const bool front = i < 2;
      if (front)
        wheels[i]->setSteerAngle(steer);
      else
        wheels[i]->setMotorTorque(revs * gear);
      wheels[i]->setBrakeTorque(brake);
    }
  }
  RigidBody* body = nullptr;
  Wheel* wheels[4] = {};  // front left, front right, rear left, rear right
  float throttle = 0, brake = 0, steer = 0, gear = 1;
};

// Plain pointers into the scene, owning nothing, so it can be copied freely but is only usable
// while that scene lives.
struct Bus {
  SceneObject* object = nullptr;
  Driver* driver = nullptr;
  RigidBody& body() const { return *driver->body; }
  Wheel& wheel(int i) const { return *driver->wheels[i]; }
  float speed() const { return glm::length(body().velocity()); }
  Vec3 position() const { return object->transform().position(); }
};

// Builds the bus with its origin at road level, starting 0.05 m up. The box spans 0.4 to 3.4 m
// above the origin, which leaves the wheels room to carry the weight without the body touching the
// ground.
Bus makeBus(engine::Scene& s) {
  Bus bus;
  bus.object = &s.createObject("Bus");
  bus.object->setTag("Player");
  bus.object->transform().setPosition({0, 0.05f, 0});
  auto& body = bus.object->addComponent<RigidBody>(
      engine::RigidBodySettings{.mass = kBusMass, .airDrag = kAirDrag});
  // Well below the middle of the box at 1.9 m, which makes the bus harder to tip in the steering
  // tests.
  body.setCenterOfMass({0, 1.0f, 0});
  bus.object->addComponent<engine::BoxCollider>(
      engine::BoxColliderSettings{.center = {0, 1.9f, 0}, .size = {2.5f, 3.0f, 12.0f}});
  bus.driver = &bus.object->addComponent<Driver>();
  bus.driver->body = &body;
  // The order must match Driver, which steers indices 0 and 1 and drives 2 and 3; here +z is the
  // front.
  const Vec3 mounts[4] = {
      {-1.1f, 0.7f, 4.0f}, {1.1f, 0.7f, 4.0f}, {-1.1f, 0.7f, -4.0f}, {1.1f, 0.7f, -4.0f}};
  for (int i = 0; i < 4; ++i) {
    SceneObject& w = s.createObject("Wheel" + std::to_string(i), bus.object);
    w.transform().setLocalPosition(mounts[i]);
    bus.driver->wheels[i] = &w.addComponent<Wheel>();
    s.createObject("Visual", &w);
  }
  return bus;
}

struct Drive {
  Bus bus;  // before the world, whose scene builder fills it in
  // Constructing the world runs the builder, which assigns bus. Were bus declared after it, its
  // own initialisers would run later and set the pointers back to null.
  World world;
  Drive()
      : world([this](engine::Scene& s) {
          ground(s);
          bus = makeBus(s);
        }) {
    world.frames(50);  // settle on the springs
  }
  // Frames until the bus is slower than `speed` (true) or faster (false).
  int until(float speed, bool below, int limit) {
    // The speed is checked before each frame, so a condition that already holds returns 0. A
    // result equal to limit counts as not reached.
    return world.framesUntil([&] { return below ? bus.speed() < speed : bus.speed() > speed; },
                             limit);
  }
};

TEST(Bus, StandsStillOnItsWheels) {
  Drive d;
  float fastest = 0;
  const Vec3 start = d.bus.position();
  for (int i = 0; i < 250; ++i) {
    d.world.frames(1);
    fastest = std::max(fastest, d.bus.speed());
  }
  EXPECT_LT(fastest, 0.1f) << "a standing bus must read as standing every step";
  EXPECT_LT(glm::length(d.bus.position() - start), 0.01f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(d.bus.wheel(i).isGrounded());
    // The four corners share the weight.
    EXPECT_NEAR(d.bus.wheel(i).suspensionForce(), kBusMass * 9.81f / 4, kBusMass * 9.81f * 0.05f);
  }
}

TEST(Bus, FullThrottleReachesCitySpeedAndFullBrakeStopsShort) {
  Drive d;
  d.bus.driver->throttle = 1;
  // The 2000-frame limit is 40 s, so a bus that never gets to 10 m/s fails the 20 s bound below.
  const int toTen = d.until(10.0f, false, 2000);
  const float seconds = 0.02f * static_cast<float>(toTen);
  EXPECT_GE(seconds, 10.0f);
  EXPECT_LE(seconds, 20.0f);

  d.bus.driver->throttle = 0;
  d.bus.driver->brake = kFullBrake;
  const Vec3 from = d.bus.position();
  const int toStop = d.until(0.1f, true, 1000);
  const float metres = glm::length(d.bus.position() - from);
  EXPECT_LT(metres, 25.0f);
  std::printf("bus tuning: 0-10 m/s in %.2f s; 10-0 m/s in %.1f m (%.2f s)\n", seconds, metres,
              0.02f * static_cast<float>(toStop));

  // Released brake, no torque: it stays where it stopped.
  d.bus.driver->brake = 0;
  // Half a second passes before the reference position is taken, so movement just after the
  // release is not counted as creep.
  d.world.frames(25);
  const Vec3 stopped = d.bus.position();
  float fastest = 0;
  for (int i = 0; i < 250; ++i) {
    d.world.frames(1);
    fastest = std::max(fastest, d.bus.speed());
  }
  EXPECT_LT(fastest, 0.1f);
  EXPECT_LT(glm::length(d.bus.position() - stopped), 0.02f);
}

TEST(Bus, CoastsToAStandstillWithoutCreeping) {
  Drive d;
  d.bus.driver->throttle = 1;
  d.until(4.0f, false, 1000);
  d.bus.driver->throttle = 0;
  d.world.frames(10);  // the body pitches back on its springs as the drive goes
  float last = d.bus.speed();
  for (int i = 0; i < 250; ++i) {  // rolling loss and drag only: slowing all the time
    d.world.frames(1);
    // Compares neighbouring steps only, so small gains could add up unnoticed; the check after the
    // loop demands a real loss of speed overall.
    ASSERT_LE(d.bus.speed(), last + 0.01f) << "step " << i;
    last = d.bus.speed();
  }
  EXPECT_LT(last, 4.0f - 0.5f);
  const int frames = d.until(0.1f, true, 6000);
  EXPECT_LT(frames, 6000);
  // The bus may still be moving at just under 0.1 m/s here, so it gets another second to come to
  // rest before the 10 s creep check.
  d.world.frames(50);
  const Vec3 rest = d.bus.position();
  d.world.frames(500);
  EXPECT_LT(glm::length(d.bus.position() - rest), 0.01f) << "creeping";
}

TEST(Bus, BrakeHoldsWhileTheMotorDrives) {
  Drive d;
  d.bus.driver->throttle = 1;
  d.bus.driver->brake = kFullBrake;
  const Vec3 start = d.bus.position();
  d.world.frames(250);
  EXPECT_LT(glm::length(d.bus.position() - start), 0.05f) << "stood on both pedals";

  // Moving, both pedals still bring it down.
  d.bus.driver->brake = 0;
  // The throttle is still fully open from the first half; only the brake was released.
  d.until(8.0f, false, 1500);
  d.bus.driver->brake = kFullBrake;
  EXPECT_LT(d.until(0.1f, true, 1000), 1000);
}

TEST(Bus, TorqueAndGearSetTheDrive) {
  struct Case {
    float throttle, gear;
  };
  const Case cases[] = {{1, 1}, {0.5f, 1}, {0.2f, 1}, {0, 1}, {1, 0}, {1, -1}};
  // Filled in the order of cases, and the expectations below pick entries by index, so reordering
  // the cases means changing them too.
  float forward[std::size(cases)] = {};
  for (size_t i = 0; i < std::size(cases); ++i) {
    // A new world for each case, so that no speed or position carries over.
    Drive d;
    d.bus.driver->throttle = cases[i].throttle;
    d.bus.driver->gear = cases[i].gear;
    const float z = d.bus.position().z;
    d.world.frames(250);
    forward[i] = d.bus.position().z - z;
  }
  EXPECT_GT(forward[0], forward[1]);  // less torque, less pull
  EXPECT_GT(forward[1], forward[2]);
  EXPECT_GT(forward[2], 0.1f);
  EXPECT_NEAR(forward[3], 0.0f, 0.01f);       // no throttle
  EXPECT_NEAR(forward[4], 0.0f, 0.01f);       // neutral
  EXPECT_LT(forward[5], -0.5f * forward[0]);  // reverse goes back about as hard
}

TEST(Bus, PositiveSteerTurnsTowardsPlusX) {
  for (const float steer : {15.0f, -15.0f}) {
    Drive d;
    d.bus.driver->throttle = 1;
    d.bus.driver->steer = steer;
    d.world.frames(300);
    const Vec3 heading = d.bus.object->transform().forward();
    // Flips the signs for a left turn so both directions share the checks: x = -5 at steer -15
    // counts as 5.
    const float side = steer > 0 ? 1.0f : -1.0f;
    EXPECT_GT(side * d.bus.position().x, 2.0f) << "steer " << steer;
    EXPECT_GT(side * heading.x, 0.2f) << "steer " << steer;
    EXPECT_GT(d.bus.object->transform().up().y, 0.98f) << "stays upright";
  }
}

TEST(Wheel, WorldPoseFollowsSuspensionSteerAndSpin) {
  Drive d;
  Wheel& front = d.bus.wheel(0);
  Vec3 pos;
  Quat rot;
  front.worldPose(pos, rot);
  EXPECT_NEAR(pos.y, 0.5f, 0.01f) << "wheel centre one radius above the road";
  EXPECT_NEAR(pos.x, -1.1f, 0.01f);
  EXPECT_NEAR(pos.z, 4.0f, 0.01f);

  d.bus.driver->steer = 20;
  d.world.frames(1);
  front.worldPose(pos, rot);
  const Vec3 rolling = rot * Vec3(0, 0, 1);
  EXPECT_NEAR(rolling.x, std::sin(glm::radians(20.0f)), 0.01f);
  Vec3 rearPos;
  Quat rearRot;
  d.bus.wheel(2).worldPose(rearPos, rearRot);
  EXPECT_NEAR((rearRot * Vec3(0, 0, 1)).x, 0.0f, 0.01f) << "rear wheels do not steer";

  // Rolling forwards: the spin grows by distance / radius and the top of the wheel turns
  // forwards.
  d.bus.driver->steer = 0;
  d.bus.driver->throttle = 1;
  const float z0 = d.bus.position().z;
  double turned = 0;
  float previous = front.spinAngle();
  for (int i = 0; i < 150; ++i) {
    d.world.frames(1);
    float delta = front.spinAngle() - previous;
    // The angle wraps, so a step from 350 to 10 degrees reads as -340 and becomes 20. This holds
    // while a wheel turns less than half a turn per step, about 1.57 m of road.
    if (delta < -180) delta += 360;
    if (delta > 180) delta -= 360;
    turned += delta;
    previous = front.spinAngle();
  }
  const float distance = d.bus.position().z - z0;
  ASSERT_GT(distance, 1.0f);
  // Radians times the 0.5 m radius give the distance rolled, which matches the change in z because
  // the bus drives straight.
  EXPECT_NEAR(glm::radians(turned) * 0.5, distance, 0.03 * distance);
  front.worldPose(pos, rot);
  const float spin = glm::radians(front.spinAngle());
  const Vec3 top = rot * Vec3(0, 1, 0);
  EXPECT_NEAR(top.z, std::sin(spin), 0.02f);
  EXPECT_NEAR(top.y, std::cos(spin), 0.02f);
}

// No frame is run and there is no body, so the pose comes from the settings alone: mount height 1
// less rest length 0.4 gives 0.6.
TEST(Wheel, UnsimulatedPoseHangsBelowTheMount) {
  SceneObject* wheelObject = nullptr;
  World w([&](engine::Scene& s) {
    SceneObject& cart = s.createObject("Cart");
    cart.transform().setEulerAngles({0, 90, 0});
    wheelObject = &s.createObject("Wheel", &cart);
    wheelObject->transform().setLocalPosition({0, 1, 0});
    wheelObject->addComponent<Wheel>(engine::WheelSettings{.suspensionRestLength = 0.4f});
  });
  Wheel& wheel = *wheelObject->getComponent<Wheel>();
  wheel.setSteerAngle(90);
  Vec3 pos;
  Quat rot;
  wheel.worldPose(pos, rot);
  EXPECT_NEAR(pos.y, 0.6f, 1e-5f);
  EXPECT_NEAR((rot * Vec3(0, 0, 1)).z, -1.0f, 1e-5f) << "object turned 90, steered 90 more";
  EXPECT_EQ(wheel.attachedBody(), nullptr);
}

// Runs the same script twice in separate engines, covering pulling away, steering and braking with
// the throttle open. The traces are compared byte by byte, so a difference in the last bit of one
// float fails.
TEST(Bus, SameInputsSameBits) {
  auto run = [] {
    Drive d;
    std::vector<Vec3> trace;
    d.bus.driver->throttle = 1;
    for (int f = 0; f < 400; ++f) {
      d.bus.driver->steer = f > 200 ? 10.0f : 0.0f;
      if (f == 300) d.bus.driver->brake = kFullBrake;
      d.world.frames(1);
      trace.push_back(d.bus.position());
      trace.push_back(d.bus.body().velocity());
    }
    return trace;
  };
  const auto a = run(), b = run();
  EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)));
}

}  // namespace
}  // namespace physics_test
