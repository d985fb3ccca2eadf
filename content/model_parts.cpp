/*
 * Reads models once per path and walks their node trees, either copying a subtree into scene
 * objects or reporting each part with its accumulated transform. Both walks find children by their
 * parent index, so nodes passed in must be elements of the model's own node array.
 */
#include "content/model_parts.h"

#include <map>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/core/scene.h"

namespace content {

namespace {

engine::Mat4 localOf(const engine::ModelNode& n) {
  // Scale applies first, then rotation, then translation: with scale 2 and translation {1, 0, 0},
  // the point {1, 0, 0} lands on {3, 0, 0}.
  return glm::translate(engine::Mat4(1.0f), n.translation) * glm::mat4_cast(n.rotation) *
         glm::scale(engine::Mat4(1.0f), n.scale);
}

// Pointer distance gives the index, so a copy of a node would yield nonsense.
size_t indexOf(const engine::Model& m, const engine::ModelNode& n) {
  return static_cast<size_t>(&n - m.nodes().data());
}

void walk(const engine::Model& m, size_t index, const engine::Mat4& above,
          const std::function<void(const engine::ModelPart&, const engine::Mat4&)>& each) {
  const engine::ModelNode& n = m.nodes()[index];
  const engine::Mat4 here = above * localOf(n);
  for (const engine::ModelPart& p : n.parts) each(p, here);
  // Nodes know only their parent, so each level scans the whole list; the parent links must form
  // no loop or this never ends.
  for (size_t c = 0; c < m.nodes().size(); ++c)
    if (m.nodes()[c].parent == static_cast<int>(index)) walk(m, c, here, each);
}

}  // namespace

const engine::Model* cachedModel(const std::string& path) {
  static std::map<std::string, std::optional<engine::Model>> loaded;
  auto it = loaded.find(path);
  // A failed load is stored as an empty optional, so it is not tried again. Map entries don't
  // move, which keeps returned pointers good as other paths are added.
  if (it == loaded.end()) it = loaded.emplace(path, engine::Model::load(path)).first;
  return it->second ? &*it->second : nullptr;
}

bool hasNodes(const engine::Model& model, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (!model.find(n)) return false;
  return true;
}

bool holdsMesh(const engine::Model& model, const engine::ModelNode& node) {
  bool found = false;
  forEachPart(model, node, [&](const engine::ModelPart&, const engine::Mat4&) { found = true; });
  return found;
}

engine::SceneObject& addModelNode(engine::Scene& s, engine::SceneObject& parent,
                                  const engine::Model& m, const engine::ModelNode& n,
                                  const MaterialSwap& swap) {
  engine::SceneObject& o = s.createObject(n.name, &parent);
  o.transform().setLocalPosition(n.translation);
  o.transform().setLocalRotation(n.rotation);
  o.transform().setLocalScale(n.scale);
  for (size_t i = 0; i < n.parts.size(); ++i) {
    const engine::ModelPart& p = n.parts[i];
    // Extra parts get children without a transform of their own, so they sit exactly on the node.
    engine::SceneObject& holder = i == 0 ? o : s.createObject(p.material->name, &o);
    holder.addComponent<engine::MeshRenderer>(p.mesh, swap(p.material));
  }
  const size_t index = indexOf(m, n);
  for (size_t c = 0; c < m.nodes().size(); ++c)
    if (m.nodes()[c].parent == static_cast<int>(index)) addModelNode(s, o, m, m.nodes()[c], swap);
  return o;
}

void forEachPart(const engine::Model& model, const engine::ModelNode& node,
                 const std::function<void(const engine::ModelPart&, const engine::Mat4&)>& each) {
  // Starting from identity leaves out whatever stands above `node` in the model.
  walk(model, indexOf(model, node), engine::Mat4(1.0f), each);
}

}  // namespace content
