#include "content/scenes.h"

#include "content/drive_scene.h"
#include "content/start_menu.h"
#include "platform/core/engine.h"

namespace content {

void registerScenes(engine::Engine& engine) {
  engine.registerScene(kMainMenu, "main menu", [](engine::Scene& s) { buildStartMenu(s); });
  engine.registerScene(kDrive, "drive", [](engine::Scene& s) { buildDriveScene(s); });
  engine.registerScene(kGarage, "garage", [](engine::Scene&) {});
  engine.registerScene(kLoading, "loading screen", [](engine::Scene&) {});
}

}  // namespace content
