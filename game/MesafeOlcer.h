#pragma once
// Keeps one object switched on only while the player's bus is near: once a second it measures
// the distance from its own object to the bus and switches `scriptObj` on below 4 m, off
// otherwise. Between tests the object keeps its state.

#include "platform/core/behaviour.h"

class MesafeOlcer : public engine::Behaviour {
 public:
  engine::Transform* PlayerKonum = nullptr;  // the bus's transform, from start
  engine::SceneObject* Player = nullptr;     // the bus, from SimpleCarController::player
  engine::SceneObject* scriptObj = nullptr;  // switched on only while the bus is near
  float uzaklik = 0.0f;                      // last measured distance, metres

  static constexpr float kYakin = 4.0f;    // metres
  static constexpr float kAralik = 1.0f;   // seconds between tests

  const engine::OperationTable& operations() const override;
  void onStart() override;
  // The distance test.
  void MesafeOlcucu();
};
