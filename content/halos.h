#pragma once
// The soft glow round the game's lamps: one picture (textures/halo.png, made by
// tools/make_halo.py) and the sizes each kind of lamp wears it at.

#include <memory>
#include <string>

#include "platform/render/render.h"

namespace content {

// Widths of the halo, metres, by kind of lamp.
inline constexpr float kHeadlampHalo = 1.8f;
inline constexpr float kTailLampHalo = 1.1f;
inline constexpr float kIndicatorHalo = 1.0f;
inline constexpr float kSignalLampHalo = 1.5f;
inline constexpr float kStreetLampHalo = 3.6f;
// A destination sign's glow: a row of halos this tall (metres), a third of that apart.
inline constexpr float kSignHalo = 0.7f;

// The halo picture's name as the renderer resolves it.
std::string haloPicture();

// Gives `lamp` and every object under it that has a mesh a halo `size` metres wide at the
// middle of its mesh, following the material it wears; `strength` scales it (0 to 1). Each
// shines out of the side of `body` it sits nearest to, `body` reaching `halfSize` metres from
// its origin (x across, z along): seen from behind its lamp, a halo fades out.
void addLampHalos(engine::SceneObject& lamp, float size, const engine::Transform& body,
                  engine::Vec3 halfSize, float strength = 1.0f);

// Gives the sign `board` a row of halos `width` metres wide across its face, which looks along
// the board's local -z; they shine as `glow` does (a night glow, see-through by day), in the
// sign's `colour`, and fade out from behind the board.
void addSignHalo(engine::SceneObject& board, float width, std::shared_ptr<engine::Material> glow,
                 engine::Color colour);

}  // namespace content
