#include "content/bus_body.h"

#include "content/assets.h"
#include "content/model_parts.h"
#include "platform/model/model.h"

namespace content {

namespace {

std::shared_ptr<engine::Material> shared(const BusKit& kit,
                                         const std::shared_ptr<engine::Material>& authored) {
  if (authored->name == "BusRenk") return kit.paint;
  if (authored->name == "YanCam") return kit.sideGlass;
  if (authored->name == "Trim") return kit.trim;
  return authored;
}

}  // namespace

std::string busModelPath(int number) {
  return assetPath("models/bus" + std::to_string(number) + ".glb");
}

bool addBusBody(engine::Scene& s, engine::SceneObject& parent, int number, const BusKit& kit) {
  const engine::Model* m = cachedModel(busModelPath(number));
  if (!m) return false;
  const engine::ModelNode* shell = m->find("Kasa");
  if (!shell) return false;
  addModelNode(s, parent, *m, *shell, [&](const auto& authored) { return shared(kit, authored); });
  return true;
}

}  // namespace content
