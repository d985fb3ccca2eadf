/*
 * Makes the passengers: what they share, how each one looks, and the objects that stand for them
 * in the scene. PassengerKit::make prepares palettes, meshes and animation controllers;
 * passengerLook turns an index into a look; buildPassenger joins the two into an inactive object
 * with an Animator and a walker. If the kit has model shapes, the figure is one skinned body,
 * otherwise a tree of boxes and spheres. Either way the body is a child named "Govde", which the
 * pose functions look up by name, so names must match between building and posing.
 */
#include "content/passengers.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "content/assets.h"
#include "content/model_parts.h"
#include "game/Passenger/YolcuHareket.h"
#include "platform/core/log.h"

namespace content {

using engine::Color;
using engine::Mesh;
using engine::SceneObject;
using engine::Transform;
using engine::Vec3;

namespace {

std::shared_ptr<engine::Material> cloth(const char* name, Color c) {
  return engine::makeMaterial(name, c);
}

// A box of `size` whose top face sits at the object's origin, so a limb pivots at its top.
SceneObject& limb(engine::Scene& s, SceneObject& parent, const char* name, Vec3 at, Vec3 size,
                  const PassengerKit& kit, const std::shared_ptr<engine::Material>& m) {
  SceneObject& pivot = s.createObject(name, &parent);
  pivot.transform().setLocalPosition(at);
  SceneObject& shape = s.createObject("Sekil", &pivot);
  shape.transform().setLocalPosition({0, -size.y * 0.5f, 0});
  // The size is set on the shape and not on the pivot, so a shin hung under a thigh, or a foot
  // under a shin, is not stretched by its parent's box.
  shape.transform().setLocalScale(size);
  shape.addComponent<engine::MeshRenderer>(kit.unitBox, m);
  return pivot;
}

SceneObject& part(engine::Scene& s, SceneObject& parent, const char* name, Vec3 at, Vec3 size,
                  const std::shared_ptr<engine::Mesh>& mesh,
                  const std::shared_ptr<engine::Material>& m) {
  SceneObject& o = s.createObject(name, &parent);
  o.transform().setLocalPosition(at);
  // Here the object itself is scaled, so children added under it are placed and sized in shares of
  // its size, as the hair and eyes are under the head.
  o.transform().setLocalScale(size);
  o.addComponent<engine::MeshRenderer>(mesh, m);
  return o;
}

// --- poses: the figure's parts are found by name under the animated root ---

struct Parts {
  Transform* body = nullptr;
  Transform* legs[2] = {nullptr, nullptr};
  Transform* shins[2] = {nullptr, nullptr};
  Transform* arms[2] = {nullptr, nullptr};
  float hip = 0.85f;  // hip height when standing, metres above the feet
};

// Looks the joints up afresh on each call. Without a body the rest stays null and the poses return
// early; a single missing limb is null and is skipped on its own.
Parts parts(Transform& root) {
  Parts p;
  p.body = root.findChild("Govde");
  if (!p.body) return p;
  const char* legNames[] = {"SolBacak", "SagBacak"};
  const char* armNames[] = {"SolKol", "SagKol"};
  for (int i = 0; i < 2; ++i) {
    p.legs[i] = p.body->findChild(legNames[i]);
    p.shins[i] = p.legs[i] ? p.legs[i]->findChild("Baldir") : nullptr;
    p.arms[i] = p.body->findChild(armNames[i]);
  }
  // The hip height differs with the figure and is read back from where the leg was hung: a 1.75 m
  // box figure has it at 0.52 * 1.75 = 0.91 m.
  if (p.legs[0]) p.hip = p.legs[0]->localPosition().y;
  return p;
}

void stand(Transform& root, float sway) {
  Parts p = parts(root);
  if (!p.body) return;
  // Body, legs, shins and arms are all written, even with zeros, so nothing of a walking or
  // sitting pose is left over after a change of state.
  p.body->setLocalPosition({0, 0, 0});
  for (int i = 0; i < 2; ++i) {
    if (p.legs[i]) p.legs[i]->setLocalEulerAngles({0, 0, 0});
    if (p.shins[i]) p.shins[i]->setLocalEulerAngles({0, 0, 0});
    if (p.arms[i]) p.arms[i]->setLocalEulerAngles({sway * (i == 0 ? 1.0f : -1.0f), 0, 0});
  }
}

void walkPose(Transform& root, float t) {
  Parts p = parts(root);
  if (!p.body) return;
  // `t` counts as the share of one pass, 0 to 1, so the pose at the end meets the one at the
  // start. At t = 0.25 the swing is 28 degrees: the left leg is forward at -28, the right one back
  // at 28, and the left arm back at 22.4.
  const float phase = 2.0f * std::numbers::pi_v<float> * t;
  const float swing = 28.0f * std::sin(phase);
  // The body rides highest, 3 cm up, when the legs pass each other at t = 0, and lowest when they
  // are furthest apart at t = 0.25.
  p.body->setLocalPosition({0, 0.03f * std::fabs(std::cos(phase)), 0});
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? 1.0f : -1.0f;
    // Negative x lifts a limb forwards; the knee bends only while the leg swings through.
    if (p.legs[i]) p.legs[i]->setLocalEulerAngles({-swing * side, 0, 0});
    // The cut at zero keeps a knee from bending the wrong way: at t = 0.25 the left knee bends
    // about 29 degrees, while the right one would come out negative and stays straight.
    const float bend = std::max(0.0f, std::sin(phase * side + 0.6f)) * 35.0f;
    if (p.shins[i]) p.shins[i]->setLocalEulerAngles({bend, 0, 0});
    if (p.arms[i]) p.arms[i]->setLocalEulerAngles({swing * side * 0.8f, 0, 0});
  }
}

// Seated on a seat whose cushion top is kCushion above the seat's origin.
constexpr float kCushion = 0.47f;
void sitPose(Transform& root, float) {
  Parts p = parts(root);
  if (!p.body) return;
  // Lowers the body until the hip joints are level with the cushion: a hip height of 0.91 m gives
  // 0.47 - 0.91 = -0.44.
  p.body->setLocalPosition({0, kCushion - p.hip, -0.05f});
  for (int i = 0; i < 2; ++i) {
    if (p.legs[i]) p.legs[i]->setLocalEulerAngles({-88, 0, 0});
    // Undoes the thigh's turn, since the shin hangs under the thigh: the thigh lies forward and
    // the shin points straight down again.
    if (p.shins[i]) p.shins[i]->setLocalEulerAngles({88, 0, 0});
    if (p.arms[i]) p.arms[i]->setLocalEulerAngles({-35, 0, 0});
  }
}

}  // namespace

namespace {

// What art/people.py authors the seated clip to: the hip joint this high above the seat's origin.
constexpr float kSeatHip = 0.53f;
// The same for z: the seated hip joint lies 5 cm behind the seat's origin, as passengers face +z.
constexpr float kSeatBack = -0.05f;

// A figure scaled to a passenger's height keeps its feet on the ground standing, but its hips
// would sink into or float over the seat: the body moves by what the scale took from the seat
// height, fully while seated and back to nothing while it stands up.
void seatedOffset(Transform& root, float share) {
  Transform* body = root.findChild("Govde");
  if (!body) return;
  // At a scale of 0.9 the hip drops from 0.53 to 0.477 m; k is 0.1, so a full share lifts the body
  // by the missing 0.053 m. For a figure scaled above 1, k is negative and the body is lowered.
  const float k = 1.0f - body->localScale().y;
  body->setLocalPosition(Vec3(0.0f, kSeatHip * k, kSeatBack * k) * share);
}

// Gathers one named figure of the model: its skinned parts, its skeleton, its height and two
// controllers made from its clips. An empty result means that something the figure needs is
// missing, and PassengerKit::make then gives up the model's figures altogether.
std::optional<PassengerShape> shapeOf(const engine::Model& m, const char* name) {
  const engine::ModelNode* node = m.find(name);
  if (!node) return std::nullopt;
  if (node->skin < 0) {
    engine::log("model " + m.path() + ": node \"" + name + "\" is not skinned");
    return std::nullopt;
  }
  PassengerShape sh;
  sh.name = name;
  sh.skeleton = engine::Skeleton::fromModel(m, node->skin);
  float top = 0.0f;
  for (const engine::ModelPart& p : node->parts) {
    sh.parts.push_back({p.mesh, p.material});
    top = std::max(top, p.mesh->boundsMax().y);
  }
  // The highest point of the parts' bounds above the model's zero. buildPassenger divides the
  // wanted height by it to get the figure's scale.
  sh.height = top;
  auto clip = [&](const char* clipName) -> std::shared_ptr<const engine::SkeletalClip> {
    const engine::ModelClip* c = m.findClip(clipName);
    if (!c) return nullptr;
    auto bound = engine::SkeletalClip::bind(*c, sh.skeleton);
    // A clip can exist and still drive none of this skeleton's joints. A length of zero is turned
    // down as well, because the walk's length is divided by further down.
    if (bound->trackCount() == 0 || bound->duration() <= 0.0f) {
      engine::log("model " + m.path() + ": clip \"" + clipName + "\" does not move \"" + name + "\"");
      return nullptr;
    }
    return bound;
  };
  // All four are bound before the test, so one run logs each clip that fails to move the figure,
  // not just the first.
  auto walk = clip("walk"), stand = clip("stand"), sit = clip("sit"), up = clip("standup");
  if (!walk || !stand || !sit || !up) return std::nullopt;
  // The walk's own motion: the stride its armature records, per pass of the clip.
  float stride = 0.0f;
  if (node->parent >= 0) {
    // The stride is recorded on the node above the figure, so a figure at the top of the model has
    // none and is refused below.
    const auto& numbers = m.nodes()[static_cast<size_t>(node->parent)].numbers;
    if (auto it = numbers.find("walk_motion"); it != numbers.end() && it->second.size() == 3)
      stride = it->second[2];
  }
  // Written as a negated comparison so that a NaN is refused along with zero and negative strides.
  if (!(stride > 0.0f)) {
    engine::log("model " + m.path() + ": the armature of \"" + name + "\" records no \"walk_motion\"");
    return std::nullopt;
  }
  // Authored to the centimetre per second: rounding keeps the walker's speed what the clip means
  // and free of the file's float noise.
  const float speed = std::round(stride / walk->duration() * 100.0f) / 100.0f;

  engine::AnimatorControllerSettings w;
  w.name = std::string("yolcu yurume ") + name;
  // Parameter names, and the state names "Dur", "Yuru", "Otur" and "Kalk", are the same as in the
  // box figure's controllers in PassengerKit::make. The walker is given either kind, so a rename
  // has to be made in both places.
  w.parameters = {{"YurumeB", engine::AnimParameterKind::Bool, false}};
  engine::AnimState idle{"Dur", stand->duration(), true, {}};
  idle.clip = stand;
  engine::AnimState walking{"Yuru", walk->duration(), true, {}};
  walking.clip = walk;
  // A stride of 1.2 m in a walk of 0.9 s is 1.333 m/s, rounded to 1.33, along the figure's forward
  // +z.
  walking.motionVelocity = {0, 0, speed};
  w.states = {idle, walking};
  w.transitions = {{"Dur", "Yuru", {{"YurumeB", true}}, -1.0f, 0.2f},
                   {"Yuru", "Dur", {{"YurumeB", false}}, -1.0f, 0.25f}};
  sh.walking = engine::AnimatorController::make(std::move(w));

  engine::AnimatorControllerSettings st;
  st.name = std::string("yolcu oturma ") + name;
  st.parameters = {{"KalkB", engine::AnimParameterKind::Bool, false}};
  // A sit clip shorter than 0.1 s still gives the state 0.1 s. The function beside the clip holds
  // the body at the full seat correction.
  engine::AnimState seated{"Otur", std::max(sit->duration(), 0.1f), true,
                           [](Transform& r, float) { seatedOffset(r, 1.0f); }};
  seated.clip = sit;
  // Played once, not looped, with the seat correction fading as the figure rises: halfway through,
  // at t = 0.5, half of it is left.
  engine::AnimState rise{"Kalk", up->duration(), false,
                         [](Transform& r, float t) { seatedOffset(r, 1.0f - t); }};
  rise.clip = up;
  // A share of 0 is not idle: it writes a zero position, which clears any remainder of the seat
  // correction.
  engine::AnimState standing{"Ayakta", stand->duration(), true,
                             [](Transform& r, float) { seatedOffset(r, 0.0f); }};
  standing.clip = stand;
  st.states = {seated, rise, standing};
  // Only the way out of the seat waits for "KalkB"; the step from "Kalk" to "Ayakta" has no
  // condition on a parameter.
  st.transitions = {{"Otur", "Kalk", {{"KalkB", true}}, -1.0f, 0.15f},
                    {"Kalk", "Ayakta", {}, 1.0f, 0.3f}};
  sh.seated = engine::AnimatorController::make(std::move(st));
  return sh;
}

}  // namespace

std::string passengerModelPath() { return assetPath("models/people.glb"); }

PassengerKit PassengerKit::make() { return make(cachedModel(passengerModelPath())); }

// Fills the palettes, the shared meshes and the box figure's controllers in every case, so a null
// model still gives a usable kit, just one without shapes.
PassengerKit PassengerKit::make(const engine::Model* model) {
  PassengerKit k;
  if (model) {
    // The order is what PassengerLook::shape counts by. passengerLook relies on it: its shape 2
    // gets a child's height and has to stay "Cocuk".
    for (const char* name : {"Ince", "Genis", "Cocuk", "Uzun"}) {
      auto sh = shapeOf(*model, name);
      if (!sh) {
        // It is all four figures or none: with a shorter list the shape numbers would pick the
        // wrong figures, while an empty one sends buildPassenger to the box figure.
        k.shapes.clear();
        break;
      }
      k.shapes.push_back(std::move(*sh));
    }
  }
  // passengerLook takes its remainders by the palette sizes, 7 shirts, 5 trousers, 4 skins and 4
  // hairs, so colours added here are not used until its numbers follow.
  k.shirts = {cloth("Gomlek0", {0.75f, 0.15f, 0.12f, 1}), cloth("Gomlek1", {0.15f, 0.35f, 0.7f, 1}),
              cloth("Gomlek2", {0.9f, 0.75f, 0.2f, 1}),   cloth("Gomlek3", {0.2f, 0.55f, 0.3f, 1}),
              cloth("Gomlek4", {0.92f, 0.92f, 0.9f, 1}),  cloth("Gomlek5", {0.45f, 0.25f, 0.55f, 1}),
              cloth("Gomlek6", {0.95f, 0.5f, 0.6f, 1})};
  k.trousers = {cloth("Pantolon0", {0.12f, 0.14f, 0.22f, 1}),
                cloth("Pantolon1", {0.35f, 0.3f, 0.25f, 1}),
                cloth("Pantolon2", {0.1f, 0.1f, 0.1f, 1}),
                cloth("Pantolon3", {0.3f, 0.4f, 0.6f, 1}),
                cloth("Pantolon4", {0.55f, 0.5f, 0.42f, 1})};
  k.skins = {cloth("Ten0", {0.96f, 0.8f, 0.68f, 1}), cloth("Ten1", {0.8f, 0.6f, 0.45f, 1}),
             cloth("Ten2", {0.55f, 0.38f, 0.26f, 1}), cloth("Ten3", {0.36f, 0.24f, 0.16f, 1})};
  k.hairs = {cloth("Sac0", {0.08f, 0.06f, 0.05f, 1}), cloth("Sac1", {0.45f, 0.3f, 0.15f, 1}),
             cloth("Sac2", {0.85f, 0.75f, 0.5f, 1}), cloth("Sac3", {0.7f, 0.7f, 0.7f, 1})};
  k.eyes = cloth("Goz", {0.06f, 0.05f, 0.05f, 1});
  // Box and sphere both measure 1 across, so an object's scale is directly its size in metres.
  k.unitBox = Mesh::box(Vec3(1.0f));
  k.head = Mesh::sphere(0.5f, 12, 8);

  engine::AnimatorControllerSettings w;
  w.name = "yolcu yurume";
  w.parameters = {{"YurumeB", engine::AnimParameterKind::Bool, false}};
  engine::AnimState idle{"Dur", 3.0f, true, [](Transform& r, float t) {
                           stand(r, 2.0f * std::sin(2.0f * std::numbers::pi_v<float> * t));
                         }};
  engine::AnimState walk{"Yuru", 1.0f, true, walkPose};
  walk.motionVelocity = {0, 0, kWalkSpeed};
  w.states = {idle, walk};
  w.transitions = {{"Dur", "Yuru", {{"YurumeB", true}}}, {"Yuru", "Dur", {{"YurumeB", false}}}};
  k.walking = engine::AnimatorController::make(std::move(w));

  engine::AnimatorControllerSettings st;
  st.name = "yolcu oturma";
  st.parameters = {{"KalkB", engine::AnimParameterKind::Bool, false}};
  engine::AnimState sit{"Otur", 1.0f, true, sitPose};
  // The box figure has no movement for getting up: this state simply holds the still standing
  // pose, in a loop.
  engine::AnimState up{"Kalk", 3.0f, true, [](Transform& r, float) { stand(r, 0.0f); }};
  st.states = {sit, up};
  st.transitions = {{"Otur", "Kalk", {{"KalkB", true}}}};
  k.seated = engine::AnimatorController::make(std::move(st));
  return k;
}

// The same index gives the same look in every run, and a negative one gives the look of its
// positive twin. Index 10, for example, gets shirt 3, trousers 0, skin 3, hair 3 and shape 1, with
// a height of 0.98 * 1.72 = 1.686 m.
PassengerLook passengerLook(int index) {
  // Steps co-prime with each palette's size walk every combination, and each step changes at
  // least the shirt, so two neighbours never match.
  PassengerLook l;
  const int i = index < 0 ? -index : index;
  l.shirt = i % 7;
  l.trousers = (i * 3) % 5;
  l.skin = (i * 5 + i / 7) % 4;
  l.hair = (i * 3 + 1) % 4;
  const float heights[] = {1.62f, 1.78f, 1.70f, 1.85f, 1.55f, 1.74f};
  l.height = heights[i % 6];
  const float builds[] = {0.9f, 1.15f, 1.0f, 1.3f, 0.85f};
  l.build = builds[(i * 2) % 5];
  // Every fourth passenger, starting at index 3. The coat and the build shape the box figure only;
  // buildPassenger does not use them for a model figure.
  l.longCoat = i % 4 == 3;
  // Mostly grown-ups of three builds, now and then a child; heights spread a little around
  // each shape's own, so the model's figures read as that many people.
  const int shapes[] = {0, 1, 3, 0, 2, 1, 3, 1, 0, 3, 1, 0, 2};
  // Two of the 13 entries are the child, shape 2, so children come at indices 4, 12, 17, 25 and so
  // on.
  l.shape = shapes[i % 13];
  const float shapeHeights[] = {1.76f, 1.72f, 1.28f, 1.9f};
  const float spread[] = {1.0f, 0.96f, 1.03f, 0.98f, 1.05f, 0.94f, 1.01f};
  // Children spread by their own steps, 0.9 to 1.05 of 1.28 m: index 4 gives 1.152 m, index 17
  // gives 1.216 m. The three grown-up shapes take the factor from `spread` instead.
  l.height = (l.shape == 2 ? 1.0f : spread[i % 7]) * shapeHeights[l.shape] *
             (l.shape == 2 ? 0.9f + 0.05f * static_cast<float>(i % 4) : 1.0f);
  return l;
}

// Builds the box figure under `root`, whose origin is the ground below it. Heights follow from
// look.height and most widths from look.build. Legs, shins and arms must keep their names and
// nesting, because parts() finds them that way.
void buildPassengerFigure(engine::Scene& s, SceneObject& root, const PassengerLook& look,
                          const PassengerKit& kit) {
  auto pick = [](const std::vector<std::shared_ptr<engine::Material>>& v, int i) {
    // The remainder wraps a number that is too large, but the palette must not be empty.
    return v[static_cast<size_t>(i) % v.size()];
  };
  const auto shirt = pick(kit.shirts, look.shirt);
  const auto trousers = pick(kit.trousers, look.trousers);
  const auto skin = pick(kit.skins, look.skin);
  const auto hair = pick(kit.hairs, look.hair);
  const float h = look.height, b = look.build;
  // For a height of 1.75 m the hip is at 0.91 m, the shoulder at 1.435 m and the leg 0.89 m long,
  // split evenly into thigh and shin.
  const float hip = 0.52f * h, shoulder = 0.82f * h;
  const float legLen = hip - 0.02f;

  SceneObject& body = s.createObject("Govde", &root);
  for (int i = 0; i < 2; ++i) {
    const float side = i == 0 ? -1.0f : 1.0f;
    SceneObject& thigh = limb(s, body, i == 0 ? "SolBacak" : "SagBacak",
                              {side * 0.09f * b, hip, 0}, {0.14f * b, legLen * 0.5f, 0.16f}, kit,
                              trousers);
    // The knee sits at the thigh's lower end and is a child of the thigh, so swinging the leg
    // carries the shin and foot along.
    SceneObject& shin = limb(s, thigh, "Baldir", {0, -legLen * 0.5f, 0},
                             {0.12f * b, legLen * 0.5f, 0.14f}, kit, trousers);
    // The foot's centre is 3 cm above the shin's end, half its own 6 cm, so the sole is level with
    // that end.
    part(s, shin, "Ayak", {0, -legLen * 0.5f + 0.03f, 0.05f}, {0.12f * b, 0.06f, 0.26f},
         kit.unitBox, pick(kit.trousers, 2));
    // The torso reaches 0.2 * b to each side, so the extra 5 cm leaves the 9 cm wide arm half a
    // centimetre clear of it.
    SceneObject& arm = limb(s, body, i == 0 ? "SolKol" : "SagKol",
                            {side * (0.2f * b + 0.05f), shoulder, 0}, {0.09f, 0.34f * h, 0.1f},
                            kit, shirt);
    part(s, arm, "El", {0, -0.36f * h, 0}, {0.08f, 0.08f, 0.08f}, kit.head, skin);
  }
  // The chest runs from the hip to 4 cm above the shoulder, overlapping the foot of the neck so
  // that no gap shows.
  const float torsoH = shoulder - hip + 0.04f;
  part(s, body, "Gogus", {0, hip + torsoH * 0.5f, 0}, {0.4f * b, torsoH, 0.24f * b}, kit.unitBox,
       shirt);
  if (look.longCoat)
    part(s, body, "Etek", {0, hip - 0.12f, 0}, {0.42f * b, 0.3f, 0.26f * b}, kit.unitBox, shirt);
  part(s, body, "Boyun", {0, shoulder + 0.03f, 0}, {0.09f, 0.08f, 0.09f}, kit.unitBox, skin);
  // The radius is 11.5 cm at a height of 1.72 m and grows in proportion. Centred 7 cm plus one
  // radius above the shoulder, the head rests on the neck's top.
  const float headR = 0.115f * h / 1.72f;
  SceneObject& head = part(s, body, "Bas", {0, shoulder + 0.07f + headR, 0}, Vec3(headR * 2.0f),
                           kit.head, skin);
  // Hair as a cap over the back and top of the head; two dark eyes give the face a front.
  part(s, head, "Sac", {0, 0.12f, -0.08f}, {1.04f, 0.8f, 0.9f}, kit.head, hair);
  // Positions are in head diameters: the sphere's surface is at 0.5, so eyes centred at z 0.44
  // stand out at the front.
  for (float x : {-0.17f, 0.17f})
    part(s, head, x < 0 ? "SolGoz" : "SagGoz", {x, 0.04f, 0.44f}, Vec3(0.13f), kit.head, kit.eyes);
}

// Creates one passenger under `parent` and returns it inactive, so the caller has to switch it on.
// The Animator starts on the walking controller; the seated one is handed to the walker.
SceneObject& buildPassenger(engine::Scene& s, SceneObject& parent, std::string name,
                            const PassengerLook& look, const PassengerKit& kit) {
  SceneObject& p = s.createObject(std::move(name), &parent);
  if (kit.shapes.empty()) {
    buildPassengerFigure(s, p, look, kit);
    p.addComponent<engine::Animator>(kit.walking);
    auto& walker = p.addComponent<YolcuHareket>();
    walker.animasyon = kit.seated;
    p.setActive(false);
    return p;
  }
  const PassengerShape& shape =
      kit.shapes[static_cast<size_t>(look.shape < 0 ? -look.shape : look.shape) % kit.shapes.size()];
  auto pick = [](const std::vector<std::shared_ptr<engine::Material>>& v, int i) {
    return v[static_cast<size_t>(i < 0 ? -i : i) % v.size()];
  };
  SceneObject& body = s.createObject("Govde", &p);
  // The scale goes on the body and not on the passenger object, and seatedOffset reads it back
  // from there. A figure 1.76 m high in the model and wanted at 1.848 m gets 1.05, and its
  // animation runs at about 0.95 speed.
  const float scale = look.height / shape.height;
  body.transform().setLocalScale(Vec3(scale));
  auto& skin = body.addComponent<engine::SkinnedMeshRenderer>();
  // Works on a copy of each part, so the kit's shape keeps its authored materials for the next
  // passenger.
  for (engine::SkinnedMeshRenderer::Part part : shape.parts) {
    const std::string& m = part.material->name;
    // The authored material names act as slots for the palettes; a part with any other name keeps
    // the material from the model.
    if (m == "Gomlek") part.material = pick(kit.shirts, look.shirt);
    else if (m == "Pantolon") part.material = pick(kit.trousers, look.trousers);
    else if (m == "Ten") part.material = pick(kit.skins, look.skin);
    else if (m == "Sac") part.material = pick(kit.hairs, look.hair);
    skin.parts.push_back(std::move(part));
  }
  auto& animator = p.addComponent<engine::Animator>(shape.walking);
  animator.setSkeleton(shape.skeleton, &skin);
  // A taller figure's stride is longer: it steps more slowly, so at the walker's one speed its
  // feet still keep to the ground.
  animator.setSpeed(1.0f / scale);
  auto& walker = p.addComponent<YolcuHareket>();
  walker.animasyon = shape.seated;
  p.setActive(false);
  return p;
}

}  // namespace content
