#pragma once
// The drive scene (build index 1): the setup object, the six buses (all inactive; the setup
// switches on the stored choice), the camera rig with its joystick, the sun, and the city of the
// level file (content/city.h) with its street lamps.
//
// Scene-level paths: "OyunKurulum" (setup), "Kamera" (camera rig), "Hud/Joystick" (the camera's
// joystick), "Gunes" (the sun), "Bus0".."Bus5" (see content/bus.h for their overlays).
// Lines ("Hatlar"): "Hat0".."HatN", see content/lines.h.

#include <memory>
#include <string>

#include "content/level.h"
#include "content/tuning.h"

namespace engine {
class Scene;
}

namespace content {

struct DriveSceneSettings {
  std::string tuningPath = defaultBusTuningPath();  // assets/buses.json; falls back if broken
  std::string levelPath = defaultLevelPath();       // read when `level` is not given
  std::shared_ptr<const Level> level;               // the city, shared by every drive scene
  bool cityGeometry = true;  // false: the level's lines and traffic on bare ground (benchmarks)
};

// Where every bus stands as authored: the right-hand lane of the city's main street
// (Cumhuriyet Caddesi, x = 0), facing north (+z), with 650 m of straight street ahead.
inline constexpr float kStartX = 2.0f;
inline constexpr float kStartZ = -150.0f;

// Builds the drive scene's objects into `scene`. Needs engine::Prefs provided on the engine by
// the time the scene goes live (the setup reads the stored choices).
void buildDriveScene(engine::Scene& scene, const DriveSceneSettings& settings = {});

}  // namespace content
