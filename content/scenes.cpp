#include "content/scenes.h"

#include "content/drive_scene.h"
#include "content/start_menu.h"
#include "platform/core/engine.h"

namespace content {

void registerScenes(engine::Engine& engine, const std::string& levelPath) {
  DriveSceneSettings drive;
  drive.levelPath = levelPath;
  if (auto level = loadLevel(levelPath)) drive.level = std::make_shared<const Level>(std::move(*level));
  engine.registerScene(kMainMenu, "main menu", [](engine::Scene& s) { buildStartMenu(s); });
  engine.registerScene(kDrive, "drive", [drive](engine::Scene& s) { buildDriveScene(s, drive); });
  engine.registerScene(kGarage, "garage", [](engine::Scene&) {});
  engine.registerScene(kLoading, "loading screen", [](engine::Scene&) {});
}

}  // namespace content
