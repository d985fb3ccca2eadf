#pragma once
// Game controllers in the drive scene: they work the bus's own on-screen controls, as the
// desktop keys do, so pedals, bindings and button lock-outs behave exactly as under a finger.
//
//   right / left trigger   throttle / brake (as far as pressed)
//   left stick             steering wheel (or the arrows, with arrow steering)
//   right stick            camera (the on-screen joystick)
//   A  doors               B  horn (held)          X  head lamps       Y  inside / outside view
//   LB / RB  left / right indicator                Back  hazard lights
//   D-pad up / down  gear up / down                D-pad left / right  camera presets 1 / 2
//   left stick press  wipers                       right stick press  camera preset 3
//   Start  back (as Escape)

#include "platform/core/behaviour.h"

class SimpleCarController;
class CameraFollow;

namespace engine {
class Joystick;
}

namespace content {

class GamepadControls : public engine::Behaviour {
 public:
  float deadZone = 0.15f;  // stick and trigger travel that counts as untouched, 0..1
  float maxSteer = 35.0f;  // steer degrees at full stick

  void onStart() override;
  void onFrame() override;

 private:
  SimpleCarController* bus_ = nullptr;
  CameraFollow* camera_ = nullptr;
  engine::Joystick* cameraStick_ = nullptr;
  bool throttle_ = false;  // the trigger holds the pedal now
  bool brake_ = false;
  bool steering_ = false;  // the stick holds the wheel (or an arrow) now
  int arrow_ = 0;          // arrow steering: -1 left held, 1 right held
  bool looking_ = false;   // the stick holds the camera joystick now
};

}  // namespace content
