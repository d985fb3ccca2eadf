#pragma once
// The game's scenes by build index, registered with an engine.

#include <string>

#include "content/level.h"

namespace engine {
class Engine;
}

namespace content {

inline constexpr int kMainMenu = 0;
inline constexpr int kDrive = 1;
inline constexpr int kGarage = 2;
inline constexpr int kLoading = 3;

// Registers the builders of all four build indexes on `engine`. The level at `levelPath` is read
// once, here, and shared by every drive scene built later.
void registerScenes(engine::Engine& engine, const std::string& levelPath = defaultLevelPath());

}  // namespace content
