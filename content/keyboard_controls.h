#pragma once
// Desktop keys for the drive scene: they work the bus's own on-screen controls, so pedals,
// bindings and button lock-outs behave exactly as under a finger.
//
//   W / Up  throttle        S / Down  brake         A D / Left Right  steer
//   R / F   gear up / down  O  doors                L  head lamps
//   Q / E   left / right indicator                  X  hazard lights
//   V       wipers          H  horn (held)          C  inside / outside view
//   1 2 3 4 camera presets

#include "platform/core/behaviour.h"

class SimpleCarController;
class CameraFollow;

namespace content {

class KeyboardControls : public engine::Behaviour {
 public:
  // Steering-wheel mode: how fast a held key turns the steer angle, and how fast it returns.
  float steerRate = 45.0f;    // degrees per second
  float returnRate = 90.0f;   // degrees per second
  float maxSteer = 35.0f;     // degrees

  void onStart() override;
  void onFrame() override;

 private:
  SimpleCarController* bus_ = nullptr;
  CameraFollow* camera_ = nullptr;
  float steer_ = 0.0f;        // the angle the keys hold the wheel at
  bool steeringByKeys_ = false;
};

}  // namespace content
