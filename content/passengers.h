#pragma once
// People who wait at the stops and ride the bus: skinned figures from assets/models/people.glb
// in several body shapes, each passenger in its own clothes colours and height, with the walking
// controller ("YurumeB", its walk moves the figure) and the seated controller ("KalkB", stand
// up) playing the model's clips. When the model cannot be read, or lacks a node or clip the game
// needs, one line names the file and the part and passengers are built of plain boxes instead.
//
// A passenger object (feet at its origin, facing +z):
//   <name>                 YolcuHareket, Animator (walking controller, posing the skeleton)
//   <name>/Govde           the figure, scaled to the passenger's height; a SkinnedMeshRenderer
//                          (the box figure instead: Gogus, Bas, SolKol, SagKol, SolBacak(/Baldir),
//                          SagBacak(/Baldir))

#include <memory>
#include <string>
#include <vector>

#include "platform/anim/anim.h"
#include "platform/anim/skeleton.h"
#include "platform/core/scene.h"
#include "platform/model/model.h"
#include "platform/render/render.h"

namespace content {

// What tells one passenger from the next.
struct PassengerLook {
  int shape = 0;         // body shape, an index into the kit's shapes (kept in range by use)
  float height = 1.72f;  // metres, standing
  float build = 1.0f;    // box figure only: shoulder and hip width relative to an average one
  int shirt = 0;         // colour indexes into the kit's palettes
  int trousers = 0;
  int skin = 0;
  int hair = 0;
  bool longCoat = false;  // box figure only: a coat reaching over the hips
};

// One body shape of the model: its mesh parts, skeleton, and controllers playing its clips.
struct PassengerShape {
  std::string name;  // the model's node
  float height = 1.72f;  // metres, top of the head in the bind pose
  std::vector<engine::SkinnedMeshRenderer::Part> parts;  // authored materials
  std::shared_ptr<const engine::Skeleton> skeleton;
  std::shared_ptr<const engine::AnimatorController> walking;  // "YurumeB"
  std::shared_ptr<const engine::AnimatorController> seated;   // "KalkB"
};

// Meshes, materials and controllers every passenger of a scene shares.
struct PassengerKit {
  std::vector<std::shared_ptr<engine::Material>> shirts, trousers, skins, hairs;
  std::vector<PassengerShape> shapes;  // empty: the model is unusable, box figures are built
  // The box figure's parts and controllers.
  std::shared_ptr<engine::Material> eyes;
  std::shared_ptr<engine::Mesh> unitBox, head;
  std::shared_ptr<const engine::AnimatorController> walking;  // "YurumeB"
  std::shared_ptr<const engine::AnimatorController> seated;   // "KalkB"
  // The kit with the figures of the shipped model (read once per run).
  static PassengerKit make();
  // The kit with the figures of `model`; box figures only when it lacks a node or clip the
  // game needs (one log line names the file and the part).
  static PassengerKit make(const engine::Model* model);
};

// The model file of the passengers.
std::string passengerModelPath();

// Metres per second the walking clip carries a passenger.
inline constexpr float kWalkSpeed = 1.3f;

// The look of passenger number `index` of a pool: neighbours in a pool never look alike.
PassengerLook passengerLook(int index);

// Builds the box figure of `look` under `root` (its Govde subtree).
void buildPassengerFigure(engine::Scene& scene, engine::SceneObject& root,
                          const PassengerLook& look, const PassengerKit& kit);

// A complete passenger, inactive, under `parent`: figure, walker and animator.
engine::SceneObject& buildPassenger(engine::Scene& scene, engine::SceneObject& parent,
                                    std::string name, const PassengerLook& look,
                                    const PassengerKit& kit);

}  // namespace content
