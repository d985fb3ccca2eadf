#pragma once
// Models authored outside the game and committed as binary glTF (.glb): meshes, their
// materials and the named nodes that hold them. Content code looks parts up by node name, so a
// model may be re-authored freely as long as the names the game needs stay.

#include <map>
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
  int skin = -1;  // index into Model::skins() when the parts are skinned meshes, else -1
  // Numbers the author attached to the node (custom properties): a number or a list of them,
  // by key. Other kinds of value are left out.
  std::map<std::string, std::vector<float>, std::less<>> numbers;
};

// A skeleton the way a file binds a mesh to it: the joint nodes, and per joint the matrix from
// the mesh's model space to that joint's space in the bind pose.
struct ModelSkin {
  std::string name;
  std::vector<int> joints;        // node indexes; a mesh's joint k is joints[k]
  std::vector<Mat4> inverseBind;  // one per joint, game axes
};

// What a channel of a clip moves.
enum class ClipPath : uint8_t { Translation, Rotation, Scale };
// How a channel goes from one key to the next. Cubic-spline keys are read as their values
// (tangents dropped) and played linearly.
enum class ClipInterpolation : uint8_t { Linear, Step };

// Keys of one property of one node: times rise (never fall) and start at or after 0.
struct ModelChannel {
  int node = -1;  // index into Model::nodes()
  ClipPath path = ClipPath::Rotation;
  ClipInterpolation interpolation = ClipInterpolation::Linear;
  std::vector<float> times;  // seconds
  // Per key: xyz for translation and scale; a rotation as (x, y, z, w) of a unit quaternion.
  std::vector<Vec4> values;
};

// A named animation: channels over the nodes of the file, in game axes.
struct ModelClip {
  std::string name;
  float duration = 0.0f;  // seconds, the last key of any channel
  std::vector<ModelChannel> channels;
};

class Model {
 public:
  // Reads a .glb file. Missing, unreadable or malformed files, accessors that point outside
  // their buffers, and skins or clips that name what is not there (joints, nodes, keys) give
  // nullopt and one log line naming the file and the part at fault.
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
  // Every skin and clip in file order; valid as long as the model.
  const std::vector<ModelSkin>& skins() const { return skins_; }
  const std::vector<ModelClip>& clips() const { return clips_; }
  // The clip called `name`, or nullptr after logging "model <file>: no clip "<name>"".
  const ModelClip* findClip(std::string_view name) const;
  // Index of a node in nodes(); the node must belong to this model.
  int indexOf(const ModelNode& node) const { return static_cast<int>(&node - nodes_.data()); }

 private:
  std::string path_;
  std::vector<ModelNode> nodes_;
  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<ModelSkin> skins_;
  std::vector<ModelClip> clips_;
};

}  // namespace engine
