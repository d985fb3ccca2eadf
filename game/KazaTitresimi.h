#pragma once
// Shakes a connected controller when the bus is hit: whenever the damage tally rises during a
// drive, and the player left vibration on. A device without a controller feels nothing.

#include "platform/core/behaviour.h"

class KazaTitresimi : public engine::Behaviour {
 public:
  float guc = 0.8f;   // rumble strength, 0..1
  float sure = 0.35f; // seconds

  void onStart() override;
  void onFrame() override;

 private:
  float sonHasar_ = 0.0f;  // the tally as last seen
};
