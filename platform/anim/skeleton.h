#pragma once
// Skeletal poses: a skeleton read from a model's skin, clips bound to its joints, sampling and
// blending of poses, and the joint matrices a skinned renderer draws with. An Animator with a
// skeleton plays these (anim.h); everything here is plain data and runs headless.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/model/model.h"

namespace engine {

// One joint's pose relative to its parent joint (or to the skeleton's base for a root joint).
struct JointPose {
  Vec3 translation{0.0f};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1.0f};
};
// One JointPose per joint of a skeleton, in the skeleton's joint order.
using Pose = std::vector<JointPose>;

// The joints of a skin: names, hierarchy, rest pose and inverse bind matrices. Immutable and
// shared by every figure made from the same skin.
class Skeleton {
 public:
  // The skeleton of skin `skin` of `model`, which must be an index into model.skins(). A joint
  // whose parent node is no joint of the skin is a root: the nodes above it are fixed, part of
  // its base.
  static std::shared_ptr<const Skeleton> fromModel(const Model& model, int skin);

  size_t jointCount() const { return names_.size(); }
  const std::string& jointName(size_t joint) const { return names_[joint]; }
  int parent(size_t joint) const { return parents_[joint]; }  // -1 for a root joint
  // Index of the first joint called `name`, or -1.
  int find(std::string_view name) const;
  // The pose the file gives the joints; valid as long as the skeleton.
  const Pose& rest() const { return rest_; }
  // Per joint, its node's index in the model it was read from.
  const std::vector<int>& nodes() const { return nodes_; }
  // Per joint, its frame in the mesh's space under `pose`.
  void modelMatrices(const Pose& pose, std::vector<Mat4>& out) const;
  // Per joint, bind-pose mesh space to posed mesh space: what a skinned renderer draws with.
  void jointMatrices(const Pose& pose, std::vector<Mat4>& out) const;

 private:
  std::vector<std::string> names_;
  std::vector<int> parents_;
  std::vector<int> nodes_;
  std::vector<Mat4> bases_;  // roots: the fixed nodes above them; others: identity
  std::vector<Mat4> inverseBind_;
  std::vector<size_t> order_;  // every parent before its children
  Pose rest_;
  mutable std::vector<Mat4> scratch_;
};

// A clip's channels that move the joints of one skeleton.
class SkeletalClip {
 public:
  // Binds `clip` to `skeleton`, both read from one model: channels on nodes that are no joint
  // of it are left out, so one file's clip can drive several skeletons.
  static std::shared_ptr<const SkeletalClip> bind(const ModelClip& clip,
                                                  std::shared_ptr<const Skeleton> skeleton);

  const std::string& name() const { return name_; }
  // Seconds to the last key of the channels kept; 0 for single keys.
  float duration() const { return duration_; }
  const std::shared_ptr<const Skeleton>& skeleton() const { return skeleton_; }
  // Channels kept; 0 when the clip moves none of the skeleton's joints.
  size_t trackCount() const { return tracks_.size(); }

  // Writes the clip's values at `time` seconds (clamped to 0..duration) into `pose`, which must
  // have one entry per joint; what the clip does not move keeps its value.
  void sample(float time, Pose& pose) const;

 private:
  struct Track {
    size_t joint;
    ClipPath path;
    ClipInterpolation interpolation;
    std::vector<float> times;
    std::vector<Vec4> values;
  };
  std::string name_;
  float duration_ = 0.0f;
  std::shared_ptr<const Skeleton> skeleton_;
  std::vector<Track> tracks_;
};

// `out` = `from` crossed towards `to` by w (0: from, 1: to): positions and scales mixed,
// rotations turned the shorter way. All three have the same length; `out` may be `to`.
void blendPoses(const Pose& from, const Pose& to, float w, Pose& out);

}  // namespace engine
