#include "content/bus_body.h"

#include <map>
#include <optional>

#include "content/assets.h"
#include "platform/model/model.h"

namespace content {

namespace {

// Models are read once per run: meshes and livery materials are shared by every scene built
// after, like the procedural meshes are.
const engine::Model* model(int number) {
  static std::map<int, std::optional<engine::Model>> loaded;
  auto it = loaded.find(number);
  if (it == loaded.end()) it = loaded.emplace(number, engine::Model::load(busModelPath(number))).first;
  return it->second ? &*it->second : nullptr;
}

std::shared_ptr<engine::Material> shared(const BusKit& kit,
                                         const std::shared_ptr<engine::Material>& authored) {
  if (authored->name == "BusRenk") return kit.paint;
  if (authored->name == "YanCam") return kit.sideGlass;
  if (authored->name == "Trim") return kit.trim;
  return authored;
}

void addNode(engine::Scene& s, engine::SceneObject& parent, const engine::Model& m, size_t index,
             const BusKit& kit) {
  const engine::ModelNode& n = m.nodes()[index];
  engine::SceneObject& o = s.createObject(n.name, &parent);
  o.transform().setLocalPosition(n.translation);
  o.transform().setLocalRotation(n.rotation);
  o.transform().setLocalScale(n.scale);
  // One renderer per material: the first on the node itself, the rest on children named after
  // their material.
  for (size_t i = 0; i < n.parts.size(); ++i) {
    const engine::ModelPart& p = n.parts[i];
    engine::SceneObject& holder = i == 0 ? o : s.createObject(p.material->name, &o);
    holder.addComponent<engine::MeshRenderer>(p.mesh, shared(kit, p.material));
  }
  for (size_t c = 0; c < m.nodes().size(); ++c)
    if (m.nodes()[c].parent == static_cast<int>(index)) addNode(s, o, m, c, kit);
}

}  // namespace

std::string busModelPath(int number) {
  return assetPath("models/bus" + std::to_string(number) + ".glb");
}

bool addBusBody(engine::Scene& s, engine::SceneObject& parent, int number, const BusKit& kit) {
  const engine::Model* m = model(number);
  if (!m) return false;
  const engine::ModelNode* shell = m->find("Kasa");
  if (!shell) return false;
  addNode(s, parent, *m, static_cast<size_t>(shell - m->nodes().data()), kit);
  return true;
}

}  // namespace content
