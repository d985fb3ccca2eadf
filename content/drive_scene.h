#pragma once
// The drive scene (build index 1): the setup object, the six buses (all inactive; the setup
// switches on the stored choice), the camera rig with its joystick, the sun, street lamps, and a
// flat test town: a main road with markings and kerbs, a cross street and a few obstacles.
//
// Scene-level paths: "OyunKurulum" (setup), "Kamera" (camera rig), "Hud/Joystick" (the camera's
// joystick), "Gunes" (the sun), "Bus0".."Bus5" (see content/bus.h for their overlays).
// Lines ("Hatlar"): "Hat0".."HatN", see content/lines.h.

#include <string>

#include "content/tuning.h"

namespace engine {
class Scene;
}

namespace content {

struct DriveSceneSettings {
  std::string tuningPath = defaultBusTuningPath();  // assets/buses.json; falls back if broken
};

// Where every bus stands as authored: the right-hand lane near the south end of the main road,
// facing north (+z), with a few hundred metres of straight road ahead.
inline constexpr float kStartX = 2.0f;
inline constexpr float kStartZ = -150.0f;

// Builds the drive scene's objects into `scene`. Needs engine::Prefs provided on the engine by
// the time the scene goes live (the setup reads the stored choices).
void buildDriveScene(engine::Scene& scene, const DriveSceneSettings& settings = {});

}  // namespace content
