/*
 * Reads a skin's joints into a skeleton, binds a clip's channels to those joints, and turns poses
 * into matrices. A pose goes through SkeletalClip::sample, which overwrites only what its tracks
 * move, perhaps through blendPoses, and then through jointMatrices. Poses, parents, rest values
 * and matrices share one index, the joint's place in the skin's list.
 */
#include "platform/anim/skeleton.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/check.h"

namespace engine {

namespace {

// Scale acts first, then rotation, then translation, so a joint's scale never stretches its own
// offset.
Mat4 matrix(const JointPose& p) {
  return glm::translate(Mat4(1.0f), p.translation) * glm::mat4_cast(p.rotation) *
         glm::scale(Mat4(1.0f), p.scale);
}

Mat4 matrix(const ModelNode& n) { return matrix(JointPose{n.translation, n.rotation, n.scale}); }

// Keys store x, y, z, w, while this constructor takes w first.
Quat quat(Vec4 v) { return Quat(v.w, v.x, v.y, v.z); }

}  // namespace

std::shared_ptr<const Skeleton> Skeleton::fromModel(const Model& model, int skin) {
  KV_CHECK(skin >= 0 && static_cast<size_t>(skin) < model.skins().size(),
           "model " + model.path() + " has no skin " + std::to_string(skin));
  const ModelSkin& s = model.skins()[static_cast<size_t>(skin)];
  const auto& nodes = model.nodes();
  auto out = std::make_shared<Skeleton>();
  const size_t n = s.joints.size();
  out->inverseBind_ = s.inverseBind;
  out->nodes_ = s.joints;
  auto jointOf = [&](int node) {
    auto it = std::find(s.joints.begin(), s.joints.end(), node);
    return it == s.joints.end() ? -1 : static_cast<int>(it - s.joints.begin());
  };
  for (size_t j = 0; j < n; ++j) {
    const ModelNode& node = nodes[static_cast<size_t>(s.joints[j])];
    out->names_.push_back(node.name);
    out->rest_.push_back({node.translation, node.rotation, node.scale});
    const int parent = node.parent >= 0 ? jointOf(node.parent) : -1;
    out->parents_.push_back(parent);
    // Each ancestor multiplies on the left: for a root under A under B, base becomes B * A.
    Mat4 base(1.0f);
    if (parent < 0)
      for (int up = node.parent; up >= 0; up = nodes[static_cast<size_t>(up)].parent)
        base = matrix(nodes[static_cast<size_t>(up)]) * base;
    out->bases_.push_back(base);
  }
  // Parents first, whatever order the file lists the joints in.
  std::vector<bool> placed(n, false);
  // Repeated passes place a joint once its parent is placed. With parents {1, -1} the first pass
  // skips joint 0 and places 1, the second places 0, giving the order {1, 0}.
  while (out->order_.size() < n) {
    const size_t before = out->order_.size();
    for (size_t j = 0; j < n; ++j) {
      const int p = out->parents_[j];
      if (!placed[j] && (p < 0 || placed[static_cast<size_t>(p)])) {
        placed[j] = true;
        out->order_.push_back(j);
      }
    }
    // A pass that places nothing means the joints left wait on each other; without this check the
    // loop would never end.
    KV_CHECK(out->order_.size() > before, "model " + model.path() + ": skin joints loop");
  }
  return out;
}

int Skeleton::find(std::string_view name) const {
  for (size_t j = 0; j < names_.size(); ++j)
    if (names_[j] == name) return static_cast<int>(j);
  return -1;
}

void Skeleton::modelMatrices(const Pose& pose, std::vector<Mat4>& out) const {
  KV_CHECK(pose.size() == names_.size(), "a pose must have one entry per joint");
  out.resize(names_.size());
  // Going by order_ means out[p] already holds this pose's matrix when a child reads it.
  for (size_t j : order_) {
    const int p = parents_[j];
    out[j] = (p < 0 ? bases_[j] : out[static_cast<size_t>(p)]) * matrix(pose[j]);
  }
}

// The intermediate matrices go to scratch_, which belongs to the shared skeleton, so calls on one
// skeleton must not run at the same time.
void Skeleton::jointMatrices(const Pose& pose, std::vector<Mat4>& out) const {
  modelMatrices(pose, scratch_);
  out.resize(names_.size());
  for (size_t j = 0; j < names_.size(); ++j) out[j] = scratch_[j] * inverseBind_[j];
}

std::shared_ptr<const SkeletalClip> SkeletalClip::bind(const ModelClip& clip,
                                                       std::shared_ptr<const Skeleton> skeleton) {
  KV_CHECK(skeleton != nullptr, "a clip binds to a skeleton");
  auto out = std::make_shared<SkeletalClip>();
  out->name_ = clip.name;
  // Joints are matched by node, not by name: the skins of one file may share joint names.
  const std::vector<int>& jointNodes = skeleton->nodes();
  for (const ModelChannel& ch : clip.channels) {
    auto it = std::find(jointNodes.begin(), jointNodes.end(), ch.node);
    if (it == jointNodes.end()) continue;
    out->tracks_.push_back({static_cast<size_t>(it - jointNodes.begin()), ch.path,
                            ch.interpolation, ch.times, ch.values});
    // The file's clip lasts as long as its longest skeleton's; this one as long as its own keys.
    out->duration_ = std::max(out->duration_, ch.times.back());
  }
  out->skeleton_ = std::move(skeleton);
  return out;
}

void SkeletalClip::sample(float time, Pose& pose) const {
  KV_CHECK(pose.size() == skeleton_->jointCount(), "a pose must have one entry per joint");
  time = std::clamp(time, 0.0f, duration_);
  for (const Track& t : tracks_) {
    // The last key at or before `time`, and the one after it.
    const size_t after = static_cast<size_t>(
        std::upper_bound(t.times.begin(), t.times.end(), time) - t.times.begin());
    // With keys at 0, 1 and 2, time 1.5 gives after = 2, a = 1, b = 2 and a weight of 0.5. At time
    // 2 after is 3, so a and b both become 2 and the last key is held.
    const size_t a = after == 0 ? 0 : after - 1;
    const size_t b = std::min(after, t.times.size() - 1);
    float w = 0.0f;
    // Other interpolations keep w at 0 and so hold key a until the next one. Requiring a later
    // time at b avoids dividing by zero when two keys coincide.
    if (t.interpolation == ClipInterpolation::Linear && b != a && t.times[b] > t.times[a])
      w = (time - t.times[a]) / (t.times[b] - t.times[a]);
    if (after == 0) w = 0.0f;  // before the first key: hold it
    JointPose& j = pose[t.joint];
    const Vec4 va = t.values[a], vb = t.values[b];
    switch (t.path) {
      case ClipPath::Translation: j.translation = glm::mix(Vec3(va), Vec3(vb), w); break;
      case ClipPath::Scale: j.scale = glm::mix(Vec3(va), Vec3(vb), w); break;
      case ClipPath::Rotation: j.rotation = glm::normalize(glm::slerp(quat(va), quat(vb), w)); break;
    }
  }
}

// Each field is read before it is written, and the resize changes nothing when out is one of the
// inputs.
void blendPoses(const Pose& from, const Pose& to, float w, Pose& out) {
  KV_CHECK(from.size() == to.size(), "blended poses must be of one skeleton");
  out.resize(to.size());
  for (size_t j = 0; j < to.size(); ++j) {
    out[j].translation = glm::mix(from[j].translation, to[j].translation, w);
    out[j].scale = glm::mix(from[j].scale, to[j].scale, w);
    out[j].rotation = glm::normalize(glm::slerp(from[j].rotation, to[j].rotation, w));
  }
}

}  // namespace engine
