#pragma once
// One junction's signals: heads 1 and 2 for two conflicting approaches, cycling on fixed timers
// through phase A (1 red, 2 green), all yellow, phase B (1 green, 2 red), all yellow. An
// approach's radar is active while it has red and through the yellow that follows; traffic
// stops in front of an active radar.

#include <memory>

#include "platform/core/behaviour.h"
#include "platform/render/render.h"

class TrafficLight : public engine::Behaviour {
 public:
  engine::MeshRenderer* red1 = nullptr;
  engine::MeshRenderer* red2 = nullptr;
  engine::MeshRenderer* yellow1 = nullptr;
  engine::MeshRenderer* yellow2 = nullptr;
  engine::MeshRenderer* green1 = nullptr;
  engine::MeshRenderer* green2 = nullptr;
  std::shared_ptr<engine::Material> onRed, offRed, onYellow, offYellow, onGreen, offGreen;
  engine::SceneObject* radarA = nullptr;  // approach of head 1: active from A until B begins
  engine::SceneObject* radarB = nullptr;  // approach of head 2: active from B until A begins

 private:
  bool redBool = false;
  float lightTime = 10;  // seconds of phase A and of phase B
  float yellowTime = 2;  // seconds of each all-yellow interval

 public:
  enum class Evre { Yok, A, SariA, B, SariB };  // for read-outs: the interval shown now

  const engine::OperationTable& operations() const override;
  void onStart() override;
  void RedA();     // phase A
  void YellowA();  // all yellow
  void GreenA();   // phase B

  // The interval shown now (Yok before start-up); for automation and tests.
  Evre evre() const { return evre_; }
  // "A", "yellow after A", "B", "yellow after B" or "off".
  const char* evreAdi() const;

 private:
  Evre evre_ = Evre::Yok;
};
