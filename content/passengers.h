#pragma once
// People who wait at the stops and ride the bus: figures built of the engine's primitive shapes,
// in several looks, with the walking controller ("YurumeB", its walk moves the figure) and the
// seated controller ("KalkB", stand up). A later model set may replace the figure by name: the
// whole look is made in buildPassengerFigure().
//
// A passenger object (feet at its origin, facing +z):
//   <name>                 YolcuHareket, Animator (walking controller)
//   <name>/Govde           everything that sits down with the passenger
//   <name>/Govde/Gogus, Bas, SolKol, SagKol, SolBacak(/Baldir), SagBacak(/Baldir)

#include <memory>
#include <string>

#include "platform/anim/anim.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"

namespace content {

// What tells one passenger from the next.
struct PassengerLook {
  float height = 1.72f;  // metres
  float build = 1.0f;    // shoulder and hip width relative to an average figure, 0.8..1.3
  int shirt = 0;         // colour indexes into the kit's palettes
  int trousers = 0;
  int skin = 0;
  int hair = 0;
  bool longCoat = false;  // a coat reaching over the hips
};

// Meshes, materials and controllers every passenger of a scene shares.
struct PassengerKit {
  std::vector<std::shared_ptr<engine::Material>> shirts, trousers, skins, hairs;
  std::shared_ptr<engine::Material> eyes;
  std::shared_ptr<engine::Mesh> unitBox, head;
  std::shared_ptr<const engine::AnimatorController> walking;  // "YurumeB"
  std::shared_ptr<const engine::AnimatorController> seated;   // "KalkB"
  static PassengerKit make();
};

// Metres per second the walking clip carries a passenger.
inline constexpr float kWalkSpeed = 1.3f;

// The look of passenger number `index` of a pool: neighbours in a pool never look alike.
PassengerLook passengerLook(int index);

// Builds the figure of `look` under `root` (its Govde subtree).
void buildPassengerFigure(engine::Scene& scene, engine::SceneObject& root,
                          const PassengerLook& look, const PassengerKit& kit);

// A complete passenger, inactive, under `parent`: figure, walker and animator.
engine::SceneObject& buildPassenger(engine::Scene& scene, engine::SceneObject& parent,
                                    std::string name, const PassengerLook& look,
                                    const PassengerKit& kit);

}  // namespace content
