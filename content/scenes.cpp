#include "content/scenes.h"

#include "content/drive_scene.h"
#include "content/garage.h"
#include "content/loading_screen.h"
#include "content/main_menu.h"
#include "platform/core/engine.h"

namespace content {

void registerScenes(engine::Engine& engine) {
  engine.registerScene(kMainMenu, "main menu", [](engine::Scene& s) { buildMainMenu(s); });
  engine.registerScene(kDrive, "drive", [](engine::Scene& s) { buildDriveScene(s); });
  engine.registerScene(kGarage, "garage", [](engine::Scene& s) { buildGarage(s); });
  engine.registerScene(kLoading, "loading screen", [](engine::Scene& s) { buildLoadingScreen(s); });
}

}  // namespace content
