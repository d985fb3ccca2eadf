/*
 * Implements the transform hierarchy with its lazily computed world poses, and the activation of
 * objects and components. Setters write the local pose and mark the subtree stale; a later read
 * refreshes the ancestors first, then this transform. Activation runs from parent to child,
 * because an object is active only in a live scene under an active parent. Flags are set and the
 * scene is told before a hook runs, so hooks may call back into the same objects.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/scene.h"

namespace engine {

// ---------------------------------------------------------------- Transform

// Translation, rotation and scale written straight into the matrix: the two full products they
// stand for only add zeros, at a cost that shows in a frame with many cars.
Mat4 Transform::makeLocal() const {
  Mat4 m = glm::mat4_cast(localRotation_);
  m[0] *= localScale_.x;
  m[1] *= localScale_.y;
  m[2] *= localScale_.z;
  m[3] = Vec4(localPosition_, 1.0f);
  return m;
}

const Mat4& Transform::cachedLocal() const {
  const LocalPose now{localPosition_, localRotation_, localScale_};
  // Compared as bits, so a NaN pose still matches itself, and 0.0 against -0.0 merely costs a
  // remake.
  if (!localMade_ || std::memcmp(&now, &localMadeFrom_, sizeof now) != 0) {
    local_ = makeLocal();
    localMadeFrom_ = now;
    localMade_ = true;
  }
  return local_;
}

Mat4 Transform::localMatrix() const {
  return parent_ ? cachedLocal() : makeLocal();
}

void Transform::refreshWorld() const {
  if (!parent_) {
    world_ = makeLocal();
    worldRotation_ = localRotation_;
    stale_ = false;
    return;
  }
  world_ = parent_->localToWorld() * cachedLocal();
  worldRotation_ = glm::normalize(parent_->rotation() * localRotation_);
  // The kept position was made from the parent's former matrix. The root branch can leave this
  // flag alone, since a root's position is read from the local pose.
  positionMade_ = false;
  stale_ = false;
  // Tells the parent that a child is fresh again; without it the parent's next changed() would
  // skip its children and this world pose would stay outdated.
  parent_->freshBelow_ = true;
}

Vec3 Transform::positionUnder() const {
  // Made from the parent's matrix and the local position (not taken from world_, whose sums
  // run in another order), then kept until this transform goes stale: refreshing it here is
  // what has a move above mark it stale again.
  if (stale_) refreshWorld();
  // The parent's world_ can be read directly: this transform is not stale here, and a stale
  // ancestor would have made it so.
  if (!positionMade_) {
    position_ = Vec3(parent_->world_ * Vec4(localPosition_, 1.0f));
    positionMade_ = true;
  }
  return position_;
}

void Transform::setPosition(Vec3 world) {
  localPosition_ = parent_ ? Vec3(glm::inverse(parent_->localToWorld()) * Vec4(world, 1.0f)) : world;
  changed();
}

void Transform::setRotation(Quat world) {
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->rotation()) * world : world);
  changed();
}

void Transform::setPositionAndRotation(Vec3 world, Quat worldRotation) {
  if (!parent_) {
    localPosition_ = world;
    localRotation_ = glm::normalize(worldRotation);
    changed();
    return;
  }
  setPosition(world);
  setRotation(worldRotation);
}

Vec3 Transform::transformPoint(Vec3 local) const { return Vec3(localToWorld() * Vec4(local, 1.0f)); }

Vec3 Transform::inverseTransformPoint(Vec3 world) const {
  return Vec3(glm::inverse(localToWorld()) * Vec4(world, 1.0f));
}

void Transform::lookAt(Vec3 worldPoint, Vec3 worldUp) {
  const Vec3 dir = worldPoint - position();
  // A target at this very position gives no direction, so the rotation is kept; lookRotation would
  // return identity instead.
  if (glm::dot(dir, dir) < 1e-12f) return;
  setRotation(lookRotation(dir, worldUp));
}

void Transform::setParent(Transform* parent, bool keepWorldPose) {
  // A cycle would make the walks up through the parents endless.
  KV_CHECK(parent != this && !(parent && parent->isChildOf(*this)),
           "setParent would make " + owner_->name() + " its own ancestor");
  KV_CHECK(!parent || &parent->object().scene() == &owner_->scene(),
           "setParent across scenes for " + owner_->name());
  if (parent == parent_) return;
  ++owner_->scene().structure_;
  // The world pose has to be read while the old parent is still linked.
  const Vec3 worldPos = position();
  const Quat worldRot = rotation();
  auto& oldList = parent_ ? parent_->children_ : owner_->scene().roots_;
  oldList.erase(std::find(oldList.begin(), oldList.end(), this));
  parent_ = parent;
  (parent_ ? parent_->children_ : owner_->scene().roots_).push_back(this);
  changed();
  // Only position and rotation are restored; the local scale is kept, so the world scale can
  // change with the parent.
  if (keepWorldPose) setPositionAndRotation(worldPos, worldRot);
  owner_->refreshActivation();
}

Transform& Transform::child(int index) const {
  KV_CHECK(index >= 0 && index < childCount(),
           "child index " + std::to_string(index) + " out of range on " + owner_->name());
  return *children_[static_cast<size_t>(index)];
}

int Transform::siblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : owner_->scene().roots_;
  return static_cast<int>(std::find(list.begin(), list.end(), this) - list.begin());
}

void Transform::setSiblingIndex(int index) {
  ++owner_->scene().structure_;
  auto& list = parent_ ? parent_->children_ : owner_->scene().roots_;
  list.erase(std::find(list.begin(), list.end(), this));
  // Clamped after the removal, so the index counts places in the final order: in A B C, moving A
  // to 1 gives B A C, and moving it to 9 gives B C A.
  index = std::clamp(index, 0, static_cast<int>(list.size()));
  list.insert(list.begin() + index, this);
}

Transform* Transform::findChild(std::string_view name) const {
  for (Transform* c : children_)
    if (c->object().name() == name) return c;
  return nullptr;
}

bool Transform::isChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

// ---------------------------------------------------------------- Component

Component::Component() : anchor_(std::make_shared<Component*>(this)) {}

// WeakRefs share the anchor and outlive the component; clearing it is what makes them read
// nullptr.
Component::~Component() { *anchor_ = nullptr; }

void Component::setEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  // On an inactive object only the flag is recorded; activateComponents reads it when the object
  // comes alive.
  if (!object_ || !object_->activeInHierarchy()) return;
  if (enabled && !active_) {
    active_ = true;
    object_->scene().componentActivated(*this);
    onActivate();
  } else if (!enabled && active_) {
    active_ = false;
    object_->scene().componentDeactivated(*this);
    onDeactivate();
  }
}

// ---------------------------------------------------------------- SceneObject

SceneObject::SceneObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() {
  // Later components may refer to earlier ones (a wheel to its body), so go in reverse.
  while (!components_.empty()) components_.pop_back();
}

std::string SceneObject::path() const {
  return parent() ? parent()->path() + "/" + name_ : name_;
}

void SceneObject::setActive(bool active) {
  if (active == activeSelf_) return;
  activeSelf_ = active;
  refreshActivation();
}

void SceneObject::attach(std::unique_ptr<Component> component) {
  // Set before any hook can run, but after construction, so a component's constructor cannot reach
  // its object.
  component->object_ = this;
  components_.push_back(std::move(component));
  if (activeInHierarchy_) {
    Component& c = *components_.back();
    if (c.enabled_ && !c.active_) {
      c.active_ = true;
      scene_->componentActivated(c);
      c.onActivate();
    }
  }
}

void SceneObject::refreshActivation() {
  const bool should = scene_->live() && activeSelf_ && (!parent() || parent()->activeInHierarchy_);
  // Children depend on this object only through this flag, so when it is unchanged nothing below
  // needs a visit.
  if (should == activeInHierarchy_) return;
  activeInHierarchy_ = should;
  if (should) activateComponents();
  else deactivateComponents();
  // Hooks may rearrange the hierarchy; walk a snapshot of the children.
  const std::vector<Transform*> children = transform_.children_;
  // A child that a hook moved elsewhere is skipped, as setParent has already refreshed it.
  for (Transform* child : children)
    if (child->parent_ == &transform_) child->object().refreshActivation();
}

void SceneObject::activateComponents() {
  // Indexed with the size read afresh, because a hook may add components and reallocate the
  // vector. If a hook switches the object off, the nested call deactivates what was already active
  // and this loop stops.
  for (size_t i = 0; i < components_.size() && activeInHierarchy_; ++i) {
    Component& c = *components_[i];
    // An earlier hook may already have activated this component by enabling or attaching it; the
    // check keeps onActivate from running twice.
    if (!c.enabled_ || c.active_) continue;
    c.active_ = true;
    scene_->componentActivated(c);
    c.onActivate();
  }
}

void SceneObject::deactivateComponents() {
  // Mirrors the activation loop: it stops once a hook switches the object back on, since the
  // nested call has then reactivated the enabled components.
  for (size_t i = 0; i < components_.size() && !activeInHierarchy_; ++i) {
    Component& c = *components_[i];
    if (!c.active_) continue;
    c.active_ = false;
    scene_->componentDeactivated(c);
    c.onDeactivate();
  }
}

}  // namespace engine
