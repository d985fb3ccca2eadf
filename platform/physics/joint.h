#pragma once
// A hinge between two rigid bodies: the articulation of a long bus, a swinging gate.
//
// A HingeJoint sits on an object that is, or rides on, a RigidBody (its own body) and names the
// body it hangs from (the connected body). The hinge point and axis are given in the joint
// object's local coordinates; where they lie on the connected body is fixed the first time the
// joint enters the world with both bodies, so the poses at that moment are its zero angle.
// The two bodies no longer collide with each other while joined.
//
// The joint is in force while its object is active and both bodies are in the world; it comes
// back by itself when they return. Destroying the connected body ends the joint for good.

#include <string>

#include "platform/physics/physics.h"

class btHingeConstraint;

namespace engine {

struct HingeJointSettings {
  Vec3 anchor{0.0f};            // hinge point in the joint object's local coordinates, metres
  Vec3 axis{0.0f, 1.0f, 0.0f};  // hinge axis in the same coordinates, any length but not zero
  float minAngle = -50.0f;      // degrees, -175..0: the lowest angle allowed
  float maxAngle = 50.0f;       // degrees, 0..175: the highest angle allowed
};
// Empty when the settings are usable, else a message naming the field and its value.
std::string validate(const HingeJointSettings& settings);

class HingeJoint : public Component {
 public:
  // `connected` must outlive this joint's time in the world or be destroyed first (which ends
  // the joint); a bad setting is a broken promise (check with validate() first).
  HingeJoint(RigidBody& connected, const HingeJointSettings& settings = {});
  ~HingeJoint() override;

  const HingeJointSettings& settings() const { return settings_; }
  // The body this joint hangs from, or nullptr once that body was destroyed.
  RigidBody* connectedBody() const { return connected_; }
  // True while the hinge holds the two bodies together (both in the world).
  bool isJoined() const { return constraint_ != nullptr; }
  // Degrees the own body has turned relative to the connected body about the axis, right-handed
  // about the axis as seen in the connected body; 0 at the poses the joint was made in, and 0
  // while not joined. Updated by each physics step.
  float angle() const { return angle_; }

  void onActivate() override;
  void onDeactivate() override;

 private:
  friend struct PhysicsWorld::Impl;
  HingeJointSettings settings_;
  RigidBody* connected_ = nullptr;
  float angle_ = 0.0f;

  // World-side state.
  PhysicsWorld* world_ = nullptr;
  bool listed_ = false;
  btHingeConstraint* constraint_ = nullptr;  // owned while joined
  RigidBody* own_ = nullptr;                 // the own body while joined
  bool placed_ = false;                      // the hinge on the connected body is fixed
  Vec3 connectedAnchor_{0.0f};               // hinge point in the connected object's coordinates
  Quat connectedFrame_{1.0f, 0.0f, 0.0f, 0.0f};  // hinge frame (z = axis) in those coordinates
};

}  // namespace engine
