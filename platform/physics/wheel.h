#pragma once
// Ray-cast wheels for vehicles on a RigidBody.
//
// A Wheel sits on a child object of the body (any depth below it). Its object's position is the
// suspension's upper mount; the wheel centre hangs `suspensionRestLength` below it along the
// body's down axis when unloaded and rises as the spring compresses. The wheel rolls along the
// body's forward (+z) axis and spins about the body's right (+x) axis; the visual pose keeps the
// wheel object's own rotation under the steer and the spin.
//
// Inputs hold until changed: motor torque drives, brake torque holds back (also while the motor
// drives), steer angle turns the wheel about the body's up axis, positive towards +x (right).
// Every wheel also loses `rollingResistance` times its load, so a vehicle left alone slows down
// and then stands without creeping.

#include <string>

#include "platform/physics/physics.h"

namespace engine {

// Defaults are sized for one corner of a 12 t two-axle bus.
struct WheelSettings {
  float radius = 0.5f;                 // m, positive
  float suspensionRestLength = 0.3f;   // m, mount to wheel centre unloaded, positive
  float suspensionStiffness = 3.0e5f;  // N/m, positive
  float suspensionDamping = 2.5e4f;    // N·s/m, >= 0
  float maxSuspensionForce = 2.0e5f;   // N, positive; the spring never pushes harder
  float friction = 1.0f;               // tyre grip: peak road force over load, positive
  float rollingResistance = 0.012f;    // rolling loss over load, 0..0.5
  float rollInfluence = 0.1f;          // 1 is physical; less keeps tall bodies upright in turns
};
// Empty when the settings are usable, else a message naming the field and its value.
std::string validate(const WheelSettings& settings);

class Wheel : public Component {
 public:
  explicit Wheel(const WheelSettings& settings = {});
  ~Wheel() override;

  const WheelSettings& settings() const { return settings_; }

  // Drive torque at the axle, N·m; negative drives backwards.
  float motorTorque() const { return motorTorque_; }
  void setMotorTorque(float newtonMetres) { motorTorque_ = newtonMetres; }
  // Brake torque, N·m; negative values count as 0.
  float brakeTorque() const { return brakeTorque_; }
  void setBrakeTorque(float newtonMetres) { brakeTorque_ = newtonMetres; }
  // Steer angle in degrees about the body's up axis; positive turns towards +x.
  float steerAngle() const { return steerAngle_; }
  void setSteerAngle(float degrees) { steerAngle_ = degrees; }

  // World pose of the wheel centre with steer and spin, for the visual wheel. Updated after each
  // physics step; before the first step, the unloaded pose under the object.
  void worldPose(Vec3& position, Quat& rotation) const;
  // Spin about the axle in degrees, 0 up to 360; grows while rolling forwards.
  float spinAngle() const;
  // True when the wheel touched the ground in the last step.
  bool isGrounded() const { return grounded_; }
  // Spring force in the last step, N (0 in the air).
  float suspensionForce() const { return suspensionForce_; }
  // Current mount-to-centre length, m.
  float suspensionLength() const { return suspensionLength_; }
  // The body the wheel rides on, or nullptr when it is not in the world.
  RigidBody* attachedBody() const { return body_; }

  void onActivate() override;
  void onDeactivate() override;

 private:
  friend struct PhysicsWorld::Impl;
  WheelSettings settings_;
  float motorTorque_ = 0.0f;
  float brakeTorque_ = 0.0f;
  float steerAngle_ = 0.0f;

  // Set by the world after each step.
  PhysicsWorld* world_ = nullptr;
  bool listed_ = false;
  RigidBody* body_ = nullptr;
  int index_ = -1;     // slot in the body's vehicle
  double spin_ = 0.0;  // radians, kept within one turn
  bool grounded_ = false;
  bool posed_ = false;
  float suspensionForce_ = 0.0f;
  float suspensionLength_ = 0.0f;
  Vec3 posePosition_{0.0f};
  Quat poseRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Quat mountRotation_{1.0f, 0.0f, 0.0f, 0.0f};  // object rotation relative to the body
};

}  // namespace engine
