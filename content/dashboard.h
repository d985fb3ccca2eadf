#pragma once
// The cab's instrument cluster: a speedometer and a rev counter with dial faces, scales and
// needles, in front of the driver where the cab view sees it over the steering wheel.

#include "platform/core/scene.h"

class SimpleCarController;

namespace content {

// Builds the cluster under `cab` (the cab's origin: the driver's side of the front console, at
// floor level) and gives the controller its `needle` (speed) and `needle2` (revs).
void buildDashboard(engine::Scene& scene, engine::SceneObject& cab, SimpleCarController& c);

}  // namespace content
