/*
 * Runs a junction's lights as an endless chain of delayed calls: each step sets all six lamps,
 * then schedules its successor by name. redBool carries the direction across the shared yellow
 * step, since RedA sets it and GreenA clears it. onStart sets the chain going; evre_ mirrors the
 * current step for read-outs and steers nothing.
 */
#include "game/TrafficLight.h"

const engine::OperationTable& TrafficLight::operations() const {
  static const auto table = engine::OperationTable::of<TrafficLight>({
      {"RedA", &TrafficLight::RedA},
      {"YellowA", &TrafficLight::YellowA},
      {"GreenA", &TrafficLight::GreenA},
  });
  return table;
}

void TrafficLight::onStart() {
  RedA();
}

void TrafficLight::RedA() {
  redBool = true;
  radarA->setActive(true);
  radarB->setActive(false);
  red1->setSharedMaterial(onRed);
  red2->setSharedMaterial(offRed);
  yellow1->setSharedMaterial(offYellow);
  yellow2->setSharedMaterial(offYellow);
  green1->setSharedMaterial(offGreen);
  green2->setSharedMaterial(onGreen);
  evre_ = Evre::A;
  callLater("YellowA", lightTime);
}

void TrafficLight::YellowA() {
  yellow1->setSharedMaterial(onYellow);
  yellow2->setSharedMaterial(onYellow);
  red1->setSharedMaterial(offRed);
  red2->setSharedMaterial(offRed);
  green1->setSharedMaterial(offGreen);
  green2->setSharedMaterial(offGreen);
  // redBool still describes the phase just ended: true after RedA, so GreenA comes next. With the
  // default times a full cycle lasts 10 + 2 + 10 + 2 = 24 seconds.
  if (redBool) {
    evre_ = Evre::SariA;
    callLater("GreenA", yellowTime);
  } else {
    evre_ = Evre::SariB;
    callLater("RedA", yellowTime);
  }
}

void TrafficLight::GreenA() {
  redBool = false;
  radarA->setActive(false);
  radarB->setActive(true);
  green1->setSharedMaterial(onGreen);
  green2->setSharedMaterial(offGreen);
  yellow1->setSharedMaterial(offYellow);
  yellow2->setSharedMaterial(offYellow);
  red1->setSharedMaterial(offRed);
  red2->setSharedMaterial(onRed);
  evre_ = Evre::B;
  callLater("YellowA", lightTime);
}

const char* TrafficLight::evreAdi() const {
  switch (evre_) {
    case Evre::A: return "A";
    case Evre::SariA: return "yellow after A";
    case Evre::B: return "B";
    case Evre::SariB: return "yellow after B";
    case Evre::Yok: break;
  }
  return "off";
}
