/*
 * Fits a bus with its authored shell in two steps. addBusBody copies the model's shell node under
 * a parent, swapping materials by name. lineShell then walks objects that already carry renderers
 * and hangs an inward-facing twin under each, so it has to run after the shell is in place.
 */
#include "content/bus_body.h"

#include <map>
#include <memory>
#include <utility>

#include "content/assets.h"
#include "content/model_parts.h"
#include "platform/model/model.h"

namespace content {

namespace {

// Matches on the authored material's name alone, so renaming one in the model silently cuts it off
// from the kit. `authored` must not be null.
std::shared_ptr<engine::Material> shared(const BusKit& kit,
                                         const std::shared_ptr<engine::Material>& authored) {
  if (authored->name == "BusRenk") return kit.paint;
  if (authored->name == "YanCam") return kit.sideGlass;
  if (authored->name == "Trim") return kit.trim;
  return authored;
}

// The same surface seen from the other side: each triangle turned over, normals reversed.
// Made once per mesh and shared by every bus that wears it.
std::shared_ptr<engine::Mesh> inside(const std::shared_ptr<engine::Mesh>& outside) {
  struct Made {
    std::weak_ptr<engine::Mesh> source;  // a freed mesh's address may come back
    std::shared_ptr<engine::Mesh> copy;
  };
  static std::map<const engine::Mesh*, Made> made;
  Made& m = made[outside.get()];
  if (m.copy && m.source.lock() == outside) return m.copy;
  m.copy = std::make_shared<engine::Mesh>(*outside);
  m.copy->name = outside->name + " inside";
  for (engine::Vec3& n : m.copy->normals) n = -n;
  // Reverses the winding: corners 0,1,2 become 0,2,1.
  for (size_t i = 0; i + 2 < m.copy->indices.size(); i += 3)
    std::swap(m.copy->indices[i + 1], m.copy->indices[i + 2]);
  m.source = outside;
  return m.copy;
}

}  // namespace

std::string busModelPath(int number) {
  return assetPath("models/bus" + std::to_string(number) + ".glb");
}

bool addBusBody(engine::Scene& s, engine::SceneObject& parent, int number, const BusKit& kit) {
  const engine::Model* m = cachedModel(busModelPath(number));
  // Both failure returns come before anything is added, leaving `parent` untouched for the
  // caller's fallback.
  if (!m) return false;
  const engine::ModelNode* shell = m->find("Kasa");
  if (!shell) return false;
  addModelNode(s, parent, *m, *shell, [&](const auto& authored) { return shared(kit, authored); });
  return true;
}

void lineShell(engine::Scene& s, engine::SceneObject& shell, const BusKit& kit) {
  engine::Transform& t = shell.transform();
  // Children go first, before "Ic" is added below, so a new lining is not lined itself. A second
  // call on the same shell would line the linings.
  for (int i = 0, n = t.childCount(); i < n; ++i) lineShell(s, t.child(i).object(), kit);
  const auto* r = shell.getComponent<engine::MeshRenderer>();
  // Meshes with joints get no lining.
  if (!r || !r->mesh() || !r->sharedMaterial() || !r->mesh()->joints.empty()) return;
  const bool glass = r->sharedMaterial()->transparent();
  engine::SceneObject& in = s.createObject("Ic", &shell);
  in.addComponent<engine::MeshRenderer>(inside(r->mesh()), glass ? kit.innerGlass : kit.lining);
}

}  // namespace content
