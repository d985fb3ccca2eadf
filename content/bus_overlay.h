#pragma once
// A bus's control overlay: pedals, gear lever, steering wheel or arrows, the equipment row with
// icons that light while their equipment is on, the camera buttons and a speed readout. Laid out
// for thumbs on a landscape phone: every control at least 9 mm across on a 6-inch screen, at
// least 8 dp from the next, and larger still with the stored button size.

#include "content/tuning.h"
#include "platform/core/behaviour.h"
#include "platform/core/scene.h"
#include "platform/ui/ui.h"

class CameraFollow;
class SimpleCarController;

namespace content {

// Builds "Canvas" under `bus` (hidden until the bus is active) and wires it to the bus's
// controller and to the scene's camera rig. `buttonScale` (1 to 1.2) enlarges every control.
void buildOverlay(engine::Scene& scene, engine::SceneObject& bus, SimpleCarController& c,
                  const BusTuning& tuning, CameraFollow& camera, float buttonScale);

// The player's button size from the settings panel (1 to 1.2); 1 without player settings.
float storedButtonScale(engine::Scene& scene);

// Touch sizes the layout keeps to, in reference units of the overlay's 1280x720 canvas at
// button size 1: 9 mm on a 6-inch 2400x1080 screen (the densest the game meets) and 8 dp.
inline constexpr float kTouchTarget = 110.0f;
inline constexpr float kTouchGap = 16.0f;

// Keeps the overlay showing the bus's state: equipment buttons lit while their equipment is on,
// the speed readout in km/h in the chase view (the cab has its dashboard).
class OverlayLamps : public engine::Behaviour {
 public:
  // What it reads and what it lights, set by buildOverlay; all live as long as the bus.
  SimpleCarController* bus = nullptr;
  CameraFollow* camera = nullptr;
  engine::Button* farlar = nullptr;
  engine::Button* solSinyal = nullptr;
  engine::Button* sagSinyal = nullptr;
  engine::Button* dortlu = nullptr;
  engine::Button* silecek = nullptr;
  engine::Button* kapi = nullptr;
  engine::SceneObject* speedPanel = nullptr;
  engine::Label* speedText = nullptr;

  void onFrame() override;
};

}  // namespace content
