#pragma once
// The game's scenes by build index, registered with an engine.

namespace engine {
class Engine;
}

namespace content {

inline constexpr int kMainMenu = 0;
inline constexpr int kDrive = 1;
inline constexpr int kGarage = 2;
inline constexpr int kLoading = 3;

// Registers the builders of all four build indexes on `engine`.
void registerScenes(engine::Engine& engine);

}  // namespace content
