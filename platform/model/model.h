#pragma once
// Models authored outside the game and committed as binary glTF (.glb): meshes, their
// materials and the named nodes that hold them. Content code looks parts up by node name, so a
// model may be re-authored freely as long as the names the game needs stay.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/render/render.h"

namespace engine {

// One drawable piece of a node: a mesh with the material it wears.
struct ModelPart {
  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Material> material;  // the file's material; name as authored
};

// A named node of the file with its local transform (relative to its parent node).
struct ModelNode {
  std::string name;
  int parent = -1;  // index into Model::nodes(); -1 for a root
  Vec3 translation{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
  std::vector<ModelPart> parts;  // empty for an empty (a marker or a group)
};

class Model {
 public:
  // Reads a .glb file. Missing, unreadable or malformed files, and accessors that point outside
  // their buffers, give nullopt and one log line naming the file and the fault.
  static std::optional<Model> load(const std::string& path);
  // The same from bytes already in memory; `path` names them in messages.
  static std::optional<Model> fromBytes(const std::string& bytes, const std::string& path);

  // The node called `name`, or nullptr after logging "model <file>: no node "<name>"".
  // Valid as long as the model.
  const ModelNode* find(std::string_view name) const;
  // Like find, but silent: for parts a model may leave out.
  const ModelNode* findQuiet(std::string_view name) const;
  // Every node in file order; valid as long as the model.
  const std::vector<ModelNode>& nodes() const { return nodes_; }
  // The file it came from, as given to load.
  const std::string& path() const { return path_; }
  // Every material in file order, shared by the parts that wear them.
  const std::vector<std::shared_ptr<Material>>& materials() const { return materials_; }

 private:
  std::string path_;
  std::vector<ModelNode> nodes_;
  std::vector<std::shared_ptr<Material>> materials_;
};

}  // namespace engine
