#pragma once
// The buses as things to look at (the garage's turntable, the menu's pictures): each bus's own
// model, the same body, glass, lamps, wheels, seats and driver it drives with, without its
// physics, controls or sounds. Built from the drive's own bus builder, so a new bus or a
// changed body shows here without further work.

#include <array>
#include <memory>

#include "content/tuning.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"

namespace content {

// The models of all buses of `tunings`, each a root object "Model<N>" of `scene`, active, at the
// origin facing +z, wearing `paint` as its body colour. Index = bus number.
std::array<engine::SceneObject*, kBusCount> buildBusModels(
    engine::Scene& scene, const BusTunings& tunings, std::shared_ptr<engine::Material> paint);

}  // namespace content
