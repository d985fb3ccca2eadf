/*
 * Links two rigid bodies with a Bullet hinge. A listed joint may be without a constraint: join()
 * makes one once both bodies are built, and unjoin() removes it when either Bullet body goes away.
 * The pose relative to the connected body is saved at the first join and reused, so a rebuild
 * doesn't shift the hinge's zero angle.
 */
#include "platform/physics/joint.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/number_text.h"
#include "platform/physics/physics_internal.h"

namespace engine {

using physics_detail::bt;
using physics_detail::str;

std::string validate(const HingeJointSettings& s) {
  const auto finite = [](Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  if (!finite(s.anchor))
    return "anchor must be finite, got " + str(s.anchor.x) + " " + str(s.anchor.y) + " " +
           str(s.anchor.z);
  if (!finite(s.axis) || glm::length(s.axis) < 1e-6f)
    return "axis must be finite and not zero, got " + str(s.axis.x) + " " + str(s.axis.y) + " " +
           str(s.axis.z);
  // The two ranges meet at 0, so the pose in which the joint was first placed is always within the
  // limits.
  if (!(s.minAngle >= -175.0f && s.minAngle <= 0.0f))
    return "minAngle must be -175 to 0, got " + str(s.minAngle);
  if (!(s.maxAngle >= 0.0f && s.maxAngle <= 175.0f))
    return "maxAngle must be 0 to 175, got " + str(s.maxAngle);
  return {};
}

HingeJoint::HingeJoint(RigidBody& connected, const HingeJointSettings& settings)
    : settings_(settings), connected_(&connected) {
  const std::string problem = validate(settings);
  KV_CHECK(problem.empty(), "HingeJointSettings: " + problem);
}

// ---------------------------------------------------------------- the world's side

void PhysicsWorld::Impl::addJoint(HingeJoint& j) {
  if (j.listed_) return;
  j.listed_ = true;
  joints.push_back(&j);
  dirty = true;
}

void PhysicsWorld::Impl::removeJoint(HingeJoint& j) {
  if (!j.listed_) return;
  j.listed_ = false;
  joints.erase(std::find(joints.begin(), joints.end(), &j));
  unjoin(j);
}

// Gives the object at the other end of the first live joint found, whichever end b is on, or null
// if there is none.
const btCollisionObject* PhysicsWorld::Impl::hingedTo(const RigidBody* b) const {
  if (!b) return nullptr;
  for (const HingeJoint* j : joints)
    if (j->constraint_ && (j->own_ == b || j->connected_ == b))
      return bodyObject(j->own_ == b ? j->connected_ : j->own_);
  return nullptr;
}

// For a body being destroyed: with connected_ null, join() turns back early from then on.
void PhysicsWorld::Impl::forgetBody(RigidBody& b) {
  for (HingeJoint* j : joints)
    if (j->connected_ == &b) {
      unjoin(*j);
      j->connected_ = nullptr;
    }
}

// placed_ and the saved connected frame are kept on purpose, so that the next join() restores the
// same hinge.
void PhysicsWorld::Impl::unjoin(HingeJoint& j) {
  if (!j.constraint_) return;
  world.removeConstraint(j.constraint_);
  delete j.constraint_;
  j.constraint_ = nullptr;
  j.own_ = nullptr;
  j.angle_ = 0.0f;
}

// Bullet's hinge turns about its frame's z axis, so this finds the rotation taking z to axis. For
// (1, 0, 0), d is 0 and the result is 90 degrees about y. Near +z or -z the cross product is
// almost zero and can't be normalised, so those cases are answered directly.
Quat PhysicsWorld::Impl::hingeFrame(Vec3 axis) {
  const Vec3 a = glm::normalize(axis), z(0.0f, 0.0f, 1.0f);
  const float d = glm::dot(z, a);
  if (d > 0.9999f) return Quat(1.0f, 0.0f, 0.0f, 0.0f);
  if (d < -0.9999f) return glm::angleAxis(glm::pi<float>(), Vec3(1.0f, 0.0f, 0.0f));
  return glm::angleAxis(std::acos(d), glm::normalize(glm::cross(z, a)));
}

// Expects no live constraint on j, since constraint_ is overwritten. If either body is missing or
// not yet built, it leaves the joint apart.
void PhysicsWorld::Impl::join(HingeJoint& j) {
  RigidBody* own = ownerOf(j.object());
  RigidBody* other = j.connected_;
  if (!own || !other || own == other || !other->listed_ || !own->body_ || !other->body_) return;
  const Transform& t = j.transform();
  const Vec3 pivot = t.position() + t.rotation() * j.settings_.anchor;
  const Quat frame = t.rotation() * hingeFrame(j.settings_.axis);
  if (!j.placed_) {
    const Transform& o = other->transform();
    const Quat back = glm::inverse(o.rotation());
    j.connectedAnchor_ = back * (pivot - o.position());
    j.connectedFrame_ = back * frame;
    j.placed_ = true;
  }
  const btTransform worldFrame(bt(frame), bt(pivot));
  const btTransform inOwn = own->body_->getWorldTransform().inverse() * worldFrame;
  // The saved anchor is relative to the transform, so com_ is subtracted to reach Bullet's origin.
  // inOwn needs no such step, as it comes from Bullet's own transform.
  const btTransform inOther(bt(j.connectedFrame_), bt(j.connectedAnchor_ - other->com_));
  j.constraint_ = new btHingeConstraint(*own->body_, *other->body_, inOwn, inOther);
  j.constraint_->setLimit(glm::radians(j.settings_.minAngle), glm::radians(j.settings_.maxAngle));
  // The true turns off collisions between the two linked bodies, which often overlap at the hinge.
  world.addConstraint(j.constraint_, true);
  j.own_ = own;
}

// ---------------------------------------------------------------- HingeJoint hooks

void HingeJoint::onActivate() {
  world_ = &scene().system<PhysicsWorld>();
  world_->impl().addJoint(*this);
}

void HingeJoint::onDeactivate() {
  if (world_) world_->impl().removeJoint(*this);
}

HingeJoint::~HingeJoint() {
  if (world_) world_->impl().removeJoint(*this);
}

}  // namespace engine
