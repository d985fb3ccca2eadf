/*
 * Checks wheel settings, answers pose queries and keeps wheels registered with the physics world.
 * Activation lists the wheel and marks the world dirty; the next flush looks up its body and
 * requests a rebuild of it. After a step the world writes spin, load and pose back, and worldPose
 * returns them. Deactivation and destruction both take the wheel off the list.
 */
#include "platform/physics/wheel.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/number_text.h"
#include "platform/physics/physics_internal.h"

namespace engine {
namespace {

using physics_detail::str;

// NaN fails the comparison and infinity fails isfinite, so both are refused along with zero and
// negatives.
bool positive(float v) {
  return v > 0.0f && std::isfinite(v);
}

}  // namespace

std::string validate(const WheelSettings& s) {
  if (!positive(s.radius)) return "radius must be positive, got " + str(s.radius);
  if (!positive(s.suspensionRestLength))
    return "suspensionRestLength must be positive, got " + str(s.suspensionRestLength);
  if (!positive(s.suspensionStiffness))
    return "suspensionStiffness must be positive, got " + str(s.suspensionStiffness);
  // The negated >= also catches NaN, which a plain `< 0` test would let through.
  if (!(s.suspensionDamping >= 0.0f) || !std::isfinite(s.suspensionDamping))
    return "suspensionDamping must be 0 or more, got " + str(s.suspensionDamping);
  if (!positive(s.maxSuspensionForce))
    return "maxSuspensionForce must be positive, got " + str(s.maxSuspensionForce);
  if (!positive(s.friction)) return "friction must be positive, got " + str(s.friction);
  if (!(s.rollingResistance >= 0.0f && s.rollingResistance <= 0.5f))
    return "rollingResistance must be 0 to 0.5, got " + str(s.rollingResistance);
  if (!(s.rollInfluence >= 0.0f && s.rollInfluence <= 1.0f))
    return "rollInfluence must be 0 to 1, got " + str(s.rollInfluence);
  return {};
}

Wheel::Wheel(const WheelSettings& settings) : settings_(settings) {
  const std::string problem = validate(settings);
  KV_CHECK(problem.empty(), "WheelSettings: " + problem);
  suspensionLength_ = settings.suspensionRestLength;
}

void Wheel::worldPose(Vec3& position, Quat& rotation) const {
  if (posed_) {
    position = posePosition_;
    rotation = poseRotation_;
    return;
  }
  // Not simulated yet: hang unloaded below the mount, with the inputs already given.
  const Transform& t = transform();
  // For an upright mount at height 1.0 with a rest length of 0.3, the centre lands at height 0.7.
  position = t.position() - t.up() * settings_.suspensionRestLength;
  rotation =
      glm::normalize(t.rotation() * glm::angleAxis(glm::radians(steerAngle_), Vec3(0, 1, 0)) *
                     glm::angleAxis(static_cast<float>(spin_), Vec3(1, 0, 0)));
}

float Wheel::spinAngle() const {
  return static_cast<float>(glm::degrees(spin_));
}

// ---------------------------------------------------------------- the world's side

void PhysicsWorld::Impl::addWheel(Wheel& w) {
  if (w.listed_) return;
  w.listed_ = true;
  wheels.push_back(&w);
  dirty = true;
}

void PhysicsWorld::Impl::removeWheel(Wheel& w) {
  // Lets the destructor call this again after onDeactivate has already removed the wheel.
  if (!w.listed_) return;
  w.listed_ = false;
  wheels.erase(std::find(wheels.begin(), wheels.end(), &w));
  if (RigidBody* b = w.body_) {
    b->wheels_.erase(std::find(b->wheels_.begin(), b->wheels_.end(), &w));
    // Slots are nulled, not erased, because the step pairs them with Bullet's wheels by index:
    // removing B from {A, B, C} must leave C at 2.
    if (b->vehicle_)
      for (Wheel*& slot : b->vehicle_->wheels)
        if (slot == &w) slot = nullptr;
    b->rebuild_ = true;
    dirty = true;
  }
  w.body_ = nullptr;
  w.index_ = -1;
  w.grounded_ = false;
  w.suspensionForce_ = 0.0f;
}

// ---------------------------------------------------------------- Wheel hooks

void Wheel::onActivate() {
  world_ = &scene().system<PhysicsWorld>();
  world_->impl().addWheel(*this);
}

void Wheel::onDeactivate() {
  if (world_) world_->impl().removeWheel(*this);
  // Sends worldPose back to the mount's current transform instead of the last simulated pose.
  posed_ = false;
}

Wheel::~Wheel() {
  if (world_) world_->impl().removeWheel(*this);
}

}  // namespace engine
