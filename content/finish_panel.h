#pragma once
// The finish object's interface: the stop request, the result panel and the exit panel, laid
// out for a phone held in landscape (reference 1280x720, fitted to the screen, so everything
// stays on screen from 800x480 to 2400x1080).

#include "platform/core/scene.h"

class BitirPanel;

namespace content {

// Builds "Panel" (a canvas above the bus overlay) under `finish` and wires it to `panel`.
void buildFinishPanel(engine::Scene& scene, engine::SceneObject& finish, BitirPanel& panel);

}  // namespace content
