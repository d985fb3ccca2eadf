#pragma once
// A stand-alone ad component: on start it loads a full-screen and a rewarded ad and shows a
// banner, against the advertising service's own test units; its public operations can be bound
// to buttons. Its reward grants nothing but a log line. It never initialises the service.

#include "game/ReklamAkisi.h"
#include "platform/core/behaviour.h"

class ReklamScp : public engine::Behaviour, public ReklamAkisi {
 public:
  // The service's published test units (engine::LocalAdService::testUnits()) unless told others.
  ReklamScp();
  explicit ReklamScp(const engine::AdUnits& units);

  const engine::OperationTable& operations() const override;
  void onStart() override;
};
