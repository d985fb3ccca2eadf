#pragma once
// Makes its object hover: the height follows a sine around the height it started at, by the
// frames' accumulated durations; x and z stay whatever the rest of the scene makes them.

#include "platform/core/behaviour.h"

class rotationscp : public engine::Behaviour {
 public:
  float amplitude = 0.5f;  // metres above and below the start height
  float frequency = 2.0f;  // radians per second

  void onStart() override;
  void onFrame() override;

 private:
  engine::Vec3 startPos{0.0f};
  float time = 0.0f;  // seconds of hovering so far
};
