#pragma once
// The authored body shell of a bus, from assets/models/bus<N>.glb.

#include <string>

#include "content/bus.h"
#include "platform/core/scene.h"

namespace content {

// The model file of bus `number`.
std::string busModelPath(int number);

// Adds the shell node "Kasa" of bus `number` (with every node under it) as children of
// `parent`. Paint, side glass and trim faces wear the kit's shared materials, so the setup's
// recolouring reaches them; livery materials keep their authored colours. Returns false after
// one log line naming the file (and the node) when the model or its "Kasa" is missing: the
// caller then builds its plain shell instead.
bool addBusBody(engine::Scene& scene, engine::SceneObject& parent, int number, const BusKit& kit);

// Lines the inside of the shell under `shell`: every mesh there gets a copy facing inwards, the
// opaque ones in the kit's lining, the glass in its faint inner tint. The shell's faces are
// drawn from outside only, so without it the cab sees the city through walls, roof and panes.
void lineShell(engine::Scene& scene, engine::SceneObject& shell, const BusKit& kit);

}  // namespace content
