// Hinge joints: settings checks, the hinge holding its point while turning only about its axis
// within its limits, and an articulated vehicle whose rear section carries its own wheels.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/physics/joint.h"
#include "tests/physics/fixture.h"

namespace physics_test {
namespace {

using engine::HingeJoint;
using engine::HingeJointSettings;
using engine::RigidBody;
using engine::SceneObject;
using engine::Wheel;

TEST(HingeJoint, SettingsAreChecked) {
  const float nan = std::nanf("");
  struct Case {
    HingeJointSettings settings;
    const char* names;  // the field the message must name, or "" when usable
  };
  const Case cases[] = {
      {{}, ""},
      {{.anchor = {0, 0, -1}, .axis = {0, 0, 3}, .minAngle = 0, .maxAngle = 0}, ""},
      {{.anchor = {nan, 0, 0}}, "anchor"},
      {{.axis = {0, 0, 0}}, "axis"},
      {{.axis = {0, nan, 0}}, "axis"},
      {{.minAngle = 5.0f}, "minAngle"},
      {{.minAngle = -180.0f}, "minAngle"},
      {{.maxAngle = -1.0f}, "maxAngle"},
      {{.maxAngle = nan}, "maxAngle"},
  };
  for (const Case& c : cases) {
    const std::string problem = engine::validate(c.settings);
    if (*c.names == '\0')
      EXPECT_EQ(problem, "");
    else
      EXPECT_NE(problem.find(c.names), std::string::npos) << problem;
  }
}

// A weightless 4 m beam hung by one end from a fixed post on a vertical hinge.
struct Gate {
  SceneObject* post = nullptr;
  SceneObject* beam = nullptr;
  RigidBody* beamBody = nullptr;
  HingeJoint* joint = nullptr;
  World world;
  Gate()
      : world([this](engine::Scene& s) {
          post = &box(s, "Post", {0, 2, 0}, {.size = {0.4f, 4.0f, 0.4f}});
          auto& postBody = post->addComponent<RigidBody>(
              engine::RigidBodySettings{.isKinematic = true, .useGravity = false});
          beam = &box(s, "Beam", {0, 2, -2.2f}, {.size = {0.3f, 0.3f, 4.0f}});
          beamBody = &beam->addComponent<RigidBody>(
              engine::RigidBodySettings{.mass = 100.0f, .useGravity = false});
          joint = &beam->addComponent<HingeJoint>(
              postBody, HingeJointSettings{.anchor = {0, 0, 2.2f}, .minAngle = -30, .maxAngle = 50});
        }) {}
  Vec3 hingePoint() const { return beam->transform().transformPoint({0, 0, 2.2f}); }
  // Pushes the far end with `force` (world, newtons) for `n` frames.
  void push(Vec3 force, int n) {
    for (int i = 0; i < n; ++i) {
      beamBody->addForceAtPosition(force, beam->transform().transformPoint({0, 0, -1.8f}));
      world.frames(1);
    }
  }
};

TEST(HingeJoint, TurnsAboutItsAxisOnlyAndStopsAtItsLimits) {
  Gate g;
  g.world.frames(1);
  ASSERT_TRUE(g.joint->isJoined());
  EXPECT_NEAR(g.joint->angle(), 0.0f, 0.1f);

  // Pushed towards -x (a positive turn about +y for a beam pointing along -z), and pulled up and
  // twisted: it swings round the post, its hinge point staying put, and stops at the upper
  // limit; pitch and roll are held.
  g.push({-400, 300, 0}, 10);
  EXPECT_GT(g.joint->angle(), 2.0f);
  EXPECT_GT(g.beam->transform().forward().x, 0.02f);
  g.push({-400, 300, 0}, 150);
  EXPECT_NEAR(g.joint->angle(), 50.0f, 3.0f);
  EXPECT_LT(glm::length(g.hingePoint() - Vec3(0, 2, 0)), 0.05f);
  EXPECT_NEAR(g.beam->transform().forward().y, 0.0f, 0.02f);
  EXPECT_NEAR(g.beam->transform().right().y, 0.0f, 0.02f);

  g.push({400, 0, 0}, 200);
  EXPECT_NEAR(g.joint->angle(), -30.0f, 3.0f);
}

TEST(HingeJoint, ComesBackWithItsBodies) {
  Gate g;
  g.world.frames(1);
  g.push({-300, 0, 0}, 30);
  const float turned = g.joint->angle();
  ASSERT_GT(turned, 5.0f);

  // Out of the world and back: the zero angle is still the pose it was made in.
  g.post->setActive(false);
  g.world.frames(1);
  EXPECT_FALSE(g.joint->isJoined());
  EXPECT_EQ(g.joint->angle(), 0.0f);
  g.post->setActive(true);
  g.world.frames(1);
  EXPECT_TRUE(g.joint->isJoined());
  EXPECT_NEAR(g.joint->angle(), turned, 8.0f);

  // The joint's own object going out of the world ends the hinge as well.
  g.beam->setActive(false);
  g.world.frames(1);
  EXPECT_FALSE(g.joint->isJoined());
  g.beam->setActive(true);
  g.world.frames(1);
  EXPECT_TRUE(g.joint->isJoined());
}

// A two-section vehicle: the front on four wheels with the steering axle, the rear section a
// child object with its own body, two wheels of its own and a hinge behind the front axle pair.
// The sections' boxes overlap at the hinge, as a bellows does.
struct Articulated {
  SceneObject* front = nullptr;
  SceneObject* rear = nullptr;
  RigidBody* frontBody = nullptr;
  RigidBody* rearBody = nullptr;
  HingeJoint* joint = nullptr;
  std::vector<Wheel*> wheels;  // front left, front right, middle left, middle right, rear l, r
  World world;
  Articulated()
      : world([this](engine::Scene& s) {
          ground(s);
          front = &box(s, "Front", {0, 0.05f, 0}, {.center = {0, 1.9f, 0}, .size = {2.5f, 3, 10}});
          frontBody = &front->addComponent<RigidBody>(
              engine::RigidBodySettings{.mass = 11000.0f, .airDrag = 3.5f});
          frontBody->setCenterOfMass({0, 1.0f, 0});
          rear = &box(s, "Rear", {0, 0.05f, -9.0f},
                      {.center = {0, 1.9f, 0}, .size = {2.5f, 3, 8.4f}}, front);
          rear->transform().setLocalPosition({0, 0, -9.0f});
          rearBody = &rear->addComponent<RigidBody>(engine::RigidBodySettings{.mass = 6000.0f});
          rearBody->setCenterOfMass({0, 1.0f, 0});
          joint = &rear->addComponent<HingeJoint>(*frontBody,
                                                  HingeJointSettings{.anchor = {0, 1.0f, 4.0f}});
          auto wheel = [&](SceneObject& on, Vec3 at) {
            SceneObject& w = s.createObject("Wheel" + std::to_string(wheels.size()), &on);
            w.transform().setLocalPosition(at);
            wheels.push_back(&w.addComponent<Wheel>());
            s.createObject("Visual", &w);
          };
          for (float z : {3.5f, -3.0f})
            for (float x : {-1.1f, 1.1f}) wheel(*front, {x, 0.7f, z});
          for (float x : {-1.1f, 1.1f}) wheel(*rear, {x, 0.7f, -2.5f});
        }) {}
};

TEST(HingeJoint, RearSectionRidesOnItsOwnWheelsAndFollowsThroughATurn) {
  Articulated a;
  a.world.frames(50);
  ASSERT_TRUE(a.joint->isJoined());
  ASSERT_EQ(a.frontBody->wheels().size(), 4u);
  ASSERT_EQ(a.rearBody->wheels().size(), 2u);
  for (Wheel* w : a.wheels) EXPECT_TRUE(w->isGrounded());
  EXPECT_EQ(a.wheels[4]->attachedBody(), a.rearBody);
  // Overlapping boxes at the hinge do not push the sections apart.
  EXPECT_LT(glm::length(a.rearBody->velocity()), 0.05f);
  EXPECT_NEAR(a.joint->angle(), 0.0f, 0.5f);

  // Drive on the middle axle with the front axle turned right (+x): the rear section lags, so
  // it stands turned left relative to the front (negative angle about +y).
  for (int i = 0; i < 2; ++i) a.wheels[i]->setSteerAngle(30.0f);
  for (int i = 2; i < 4; ++i) a.wheels[i]->setMotorTorque(4000.0f);
  a.world.frames(250);
  EXPECT_LT(a.joint->angle(), -10.0f);
  const Vec3 hingeOnFront = a.front->transform().transformPoint({0, 1.0f, -5.0f});
  const Vec3 hingeOnRear = a.rear->transform().transformPoint({0, 1.0f, 4.0f});
  EXPECT_LT(glm::length(hingeOnFront - hingeOnRear), 0.05f);
  for (Wheel* w : a.wheels) EXPECT_TRUE(w->isGrounded());
  EXPECT_GT(a.front->transform().forward().x, 0.3f) << "the front has turned right";
}

}  // namespace
}  // namespace physics_test
