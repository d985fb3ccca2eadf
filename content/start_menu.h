#pragma once
// Scene 0 until the real main menu lands: a title and one button that starts a drive with bus 0
// on the default choices. On every visit it makes the same writes the menu makes first (bus 0
// owned; day, clear, red, steering wheel), so the drive scene finds what it expects.

#include "platform/core/behaviour.h"

namespace engine {
class Scene;
}

namespace content {

class StartMenu : public engine::Behaviour {
 public:
  const engine::OperationTable& operations() const override;
  void onActivate() override;
  // Enter or Space starts too, for desktop players.
  void onFrame() override;
  // Chooses bus 0 and line 0 and loads the drive scene at the end of the frame.
  void Basla();
};

// Builds the stand-in menu into `scene`.
void buildStartMenu(engine::Scene& scene);

}  // namespace content
