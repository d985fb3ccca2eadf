/*
 * Loads the level once and binds each build index to a function that builds its scene. The menu
 * and drive builders capture shared ownership of the level, so it outlives this call.
 */
#include "content/scenes.h"

#include "content/drive_scene.h"
#include "content/garage.h"
#include "content/loading_screen.h"
#include "content/main_menu.h"
#include "platform/core/engine.h"

namespace content {

void registerScenes(engine::Engine& engine, const std::string& levelPath) {
  DriveSceneSettings drive;
  drive.levelPath = levelPath;
  // When the level can't be loaded, drive.level stays unset and all four scenes are still
  // registered.
  if (auto level = loadLevel(levelPath)) drive.level = std::make_shared<const Level>(std::move(*level));
  // The menu's line pictures come from the same level the drive plays.
  std::shared_ptr<const Level> level = drive.level;
  engine.registerScene(kMainMenu, "main menu", [level](engine::Scene& s) { buildMainMenu(s, level.get()); });
  engine.registerScene(kDrive, "drive", [drive](engine::Scene& s) { buildDriveScene(s, drive); });
  engine.registerScene(kGarage, "garage", [](engine::Scene& s) { buildGarage(s); });
  engine.registerScene(kLoading, "loading screen", [](engine::Scene& s) { buildLoadingScreen(s); });
}

}  // namespace content
