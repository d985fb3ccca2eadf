#pragma once
// The articulated bus: a front section (the bus object itself, with the cab, the steering and
// the driven axle) and a rear section hung from it on the turntable. Its paths:
//   BusN/ArkaBolum           rear section: RigidBody, HingeJoint to BusN, its own bodywork
//   BusN/ArkaBolum/Korukler  the bellows over the turntable
// The rear axle's wheels, the rear doors, lamps, sign and seats ride on the rear section.

#include "content/bus.h"

namespace content {

// Where a bus bends, in bus-local z (metres); a bus with fewer than three axles does not.
struct Articulation {
  bool articulated = false;
  float hingeZ = 0.0f;     // turntable, about a metre behind the driven axle
  float frontEnd = 0.0f;   // the front section's bodywork ends here (ahead of the hinge)
  float rearStart = 0.0f;  // the rear section's bodywork starts here (behind it)
};
Articulation articulationOf(const BusTuning& tuning);

// Moves everything behind the hinge onto a new rear section with its own body and joins it to
// the bus's body. Called once, after the whole bus is built and before it is switched on.
void splitIntoSections(engine::Scene& scene, engine::SceneObject& bus, const BusTuning& tuning,
                       const BusKit& kit, const Articulation& where);

}  // namespace content
