#include "content/bus_model.h"

#include <string>

#include "content/bus.h"
#include "game/Script/CameraFollow.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/engine.h"

namespace content {

namespace {

// Copies what can be seen of `from` and its shown children under `to`: transforms, meshes and
// world texts. The bus's overlay, rain and lights stay behind.
void copyLook(engine::Scene& s, const engine::SceneObject& from, engine::SceneObject& to,
              const std::shared_ptr<engine::Material>& oldPaint,
              const std::shared_ptr<engine::Material>& paint) {
  if (auto* r = from.getComponent<engine::MeshRenderer>()) {
    auto m = r->sharedMaterial() == oldPaint ? paint : r->sharedMaterial();
    auto& copy = to.addComponent<engine::MeshRenderer>(r->mesh(), m);
    copy.visible = r->visible;
  }
  if (auto* t = from.getComponent<engine::WorldText>()) {
    auto& copy = to.addComponent<engine::WorldText>();
    copy.text = t->text;
    copy.color = t->color;
    copy.size = t->size;
    copy.align = t->align;
    copy.faceCamera = t->faceCamera;
  }
  const engine::Transform& tf = from.transform();
  for (int i = 0; i < tf.childCount(); ++i) {
    const engine::SceneObject& child = tf.child(i).object();
    if (!child.activeSelf() || child.getComponent<engine::Canvas>()) continue;
    engine::SceneObject& c = s.createObject(child.name(), &to);
    c.transform().setLocalPosition(child.transform().localPosition());
    c.transform().setLocalRotation(child.transform().localRotation());
    c.transform().setLocalScale(child.transform().localScale());
    copyLook(s, child, c, oldPaint, paint);
  }
}

}  // namespace

std::array<engine::SceneObject*, kBusCount> buildBusModels(
    engine::Scene& scene, const BusTunings& tunings, std::shared_ptr<engine::Material> paint) {
  // The drive's buses are built whole in a scene of their own that never goes live, then only
  // their look is copied; the scratch scene and its physics go at the end of this call.
  engine::Scene scratch(scene.engine(), -1, "bus models");
  auto& rig = scratch.createObject("Kamera").addComponent<CameraFollow>();
  const BusKit kit = BusKit::make();
  std::array<engine::SceneObject*, kBusCount> out{};
  for (int i = 0; i < kBusCount; ++i) {
    SimpleCarController& bus =
        buildBus(scratch, i, tunings[static_cast<size_t>(i)], kit, rig, engine::Vec3(0));
    engine::SceneObject& model = scene.createObject("Model" + std::to_string(i));
    copyLook(scene, bus.object(), model, kit.paint, paint);
    out[static_cast<size_t>(i)] = &model;
  }
  return out;
}

}  // namespace content
