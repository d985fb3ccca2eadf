#pragma once
// The drive camera: follows the player's bus in a chase view behind and above it or in the
// driver's view inside, turned by the on-screen joystick and four preset buttons, and eased
// towards its goal every physics step while it looks at the bus's look-at point.

#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

class SimpleCarController;
class PlayerAudio;

class CameraFollow : public engine::Behaviour {
 public:
  engine::Transform* target = nullptr;     // the bus's look-at point: the view's pivot
  engine::Transform* ictarget = nullptr;   // where the look-at point goes for the inside view
  engine::Transform* distarget = nullptr;  // where it goes for the outside view
  float rotationSpeed = 5.0f;              // yaw degrees per second at full joystick deflection

 private:
  float distance = 0.0f;  // chase distance behind the look-at point, from the bus

 public:
  float height = 2.0f;         // chase height above the look-at point, metres
  float verticalSpeed = 2.0f;  // pitch degrees per second at full joystick deflection
  float smoothFactor = 0.5f;   // position smoothing rate per second

 private:
  engine::Joystick* joystick = nullptr;
  float currentDistance = 0.0f;  // read by nothing
  float horizontalAngle = 0.0f;
  float minHangle = -45.0f, maxHangle = 45.0f;  // inside view only
  float verticalAngle = 0.0f;
  float minVangle = -20.0f, maxVangle = 60.0f;
  bool iccam = false;
  engine::Vec3 offset{0.0f};           // camera position from the look-at point, before turning
  engine::Vec3 initialPosition{0.0f};  // the view's base position in world space when set
  engine::SceneObject* Player = nullptr;
  engine::Vec3 lastTarget_{0.0f};  // the look-at point at the last view step
  bool hasLastTarget_ = false;

 public:
  SimpleCarController* PlayerScp = nullptr;

 private:
  PlayerAudio* ses = nullptr;

 public:
  const engine::OperationTable& operations() const override;
  // Binds the rig to the bus; outside view.
  void onStart() override;
  // The view step.
  void onPhysicsStep() override;

  void buton1();    // yaw 0; pitch 10 inside, 0 outside
  void buton2();    // yaw -45; pitch 0 inside, -20 outside
  void buton3();    // yaw 45; pitch 0 inside, -20 outside
  void buton4();    // yaw 180; pitch 0 inside, -20 outside
  void iccamera();  // switch between the inside and outside view

  // Metres the chase camera keeps from walls and the road, and the least it keeps from the
  // look-at point when something stands right behind the bus.
  static constexpr float kClearRadius = 0.3f;
  static constexpr float kMinClearDistance = 1.0f;

  // Read-outs for tests and the automation scripts.
  bool icGorunum() const { return iccam; }
  float yatayAci() const { return horizontalAngle; }
  float dikeyAci() const { return verticalAngle; }
  engine::Vec3 ofset() const { return offset; }

 private:
  // Where the camera may stand on the way from `from` (the look-at point) to `to`: short of
  // anything solid but the bus, world metres.
  engine::Vec3 clearView(engine::Vec3 from, engine::Vec3 to) const;
};
