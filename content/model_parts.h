#pragma once
// Authored models (platform/model) turned into the game's scenery: objects with renderers for
// things the game drives (vehicles, signal heads), or triangles baked into the city's batches
// for things that only stand there.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "content/mesh_builder.h"
#include "platform/model/model.h"

namespace content {

// The material a part wears in the game, given the one the file authored: content code swaps
// the names it knows for its shared materials and keeps the rest.
using MaterialSwap =
    std::function<std::shared_ptr<engine::Material>(const std::shared_ptr<engine::Material>&)>;

// The model at `path`, read on the first call and kept for the run (meshes and materials are
// shared by every scene built after). nullptr when it cannot be read, after the loader's one log
// line; later calls for the same path stay quiet.
const engine::Model* cachedModel(const std::string& path);

// True when `model` has every node of `names`; otherwise false after one log line naming the
// file and the first missing node.
bool hasNodes(const engine::Model& model, std::initializer_list<std::string_view> names);

// True when `node` or a node below it holds a mesh.
bool holdsMesh(const engine::Model& model, const engine::ModelNode& node);

// Copies `node` and its subtree under `parent`: one object per node with its local transform,
// one renderer per part (the first on the node's object, the rest on children named after their
// material), each wearing swap(authored material). Returns the node's object (owned by the
// scene).
engine::SceneObject& addModelNode(engine::Scene& scene, engine::SceneObject& parent,
                                  const engine::Model& model, const engine::ModelNode& node,
                                  const MaterialSwap& swap);

// Calls `each` for every part of `node` and its subtree with the part's transform from node
// space (the node's own transform included), so `place * transform` puts it in the world.
void forEachPart(const engine::Model& model, const engine::ModelNode& node,
                 const std::function<void(const engine::ModelPart&, const engine::Mat4&)>& each);

}  // namespace content
