#pragma once
// Scene objects, their transforms and the components attached to them.
//
// A Scene owns its objects; an object owns its components. Pointers between objects are plain
// non-owning pointers that stay valid as long as the scene. Use WeakRef where something may
// outlive the target (delayed calls, advertising notifications).

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/check.h"
#include "platform/core/math.h"

namespace engine {

class Scene;
class SceneObject;
class Component;

// Position, rotation and scale of an object relative to its parent, with world-space views.
// The world matrix and rotation are kept once computed and recomputed only after this transform
// or an ancestor changed: traffic asks for hundreds of world poses per step, mostly of things
// that did not move.
class Transform {
 public:
  explicit Transform(SceneObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  // The object this transform belongs to; valid as long as the object.
  SceneObject& object() const { return *owner_; }

  // Local pose relative to the parent (world pose when there is none), metres and degrees.
  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p) {
    localPosition_ = p;
    changed();
  }
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat q) {
    localRotation_ = glm::normalize(q);
    changed();
  }
  Vec3 localEulerAngles() const { return toEuler(localRotation_); }
  void setLocalEulerAngles(Vec3 degrees) {
    localRotation_ = fromEuler(degrees);
    changed();
  }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s) {
    localScale_ = s;
    changed();
  }

  // World pose. A root object's is its local pose, read here without a call: traffic asks for
  // it thousands of times a frame.
  Vec3 position() const { return parent_ ? positionUnder() : localPosition_; }
  void setPosition(Vec3 world);
  Quat rotation() const {
    if (!parent_) return localRotation_;
    if (stale_) refreshWorld();
    return worldRotation_;
  }
  void setRotation(Quat world);
  Vec3 eulerAngles() const { return toEuler(rotation()); }
  void setEulerAngles(Vec3 degrees) { setRotation(fromEuler(degrees)); }
  // Position and rotation in one call, cheaper than two.
  void setPositionAndRotation(Vec3 world, Quat worldRotation);

  // Matrix from local space to world space, with scale.
  Mat4 localToWorld() const {
    if (stale_) refreshWorld();
    return world_;
  }
  // Matrix from local space to the parent's space (to world space for a root object), with
  // scale. localToWorld() is the parent's localToWorld() times this, bit for bit; asking for
  // the product without it leaves this transform's own world pose unrefreshed, so moving the
  // parent again does not have to walk its children.
  Mat4 localMatrix() const;
  Vec3 transformPoint(Vec3 local) const;
  Vec3 inverseTransformPoint(Vec3 world) const;
  Vec3 transformDirection(Vec3 local) const { return rotation() * local; }
  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

  // Turns the forward axis towards `worldPoint`, keeping `worldUp` as up where possible.
  void lookAt(Vec3 worldPoint, Vec3 worldUp = Vec3(0, 1, 0));

  // Parent transform, or nullptr for a root object.
  Transform* parent() const { return parent_; }
  // Moves this object under `parent` (nullptr: to the scene's roots), appended as the last child.
  // With keepWorldPose the world position and rotation stay as they were.
  void setParent(Transform* parent, bool keepWorldPose = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  // Child by index in sibling order; the index must be below childCount().
  Transform& child(int index) const;
  // Position among the parent's children (or among the scene's roots).
  int siblingIndex() const;
  void setSiblingIndex(int index);
  // Direct child with this name, or nullptr.
  Transform* findChild(std::string_view name) const;
  // True when `other` is this transform or one of its ancestors.
  bool isChildOf(const Transform& other) const;

 private:
  friend class SceneObject;
  friend class Scene;
  // The local pose or the parent changed: this world pose and every descendant's are stale.
  // A stale transform's descendants are all stale, so the walk stops at the first stale one,
  // and it skips the children when none has been refreshed since the last walk: a car that moves
  // every step has a score of lamps, wheels and halos that nobody asks about headless, and
  // reading each one's flag to find it stale costs a cache miss apiece.
  void changed() {
    if (stale_) return;
    stale_ = true;
    if (!freshBelow_) return;
    freshBelow_ = false;
    for (Transform* c : children_) c->changed();
  }
  // Brings world_ and worldRotation_ up to date (the parent's first).
  void refreshWorld() const;
  // The local pose as a matrix, made afresh; and as kept in local_ (remade when the pose moved).
  Mat4 makeLocal() const;
  const Mat4& cachedLocal() const;
  // position() of an object with a parent.
  Vec3 positionUnder() const;
  SceneObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 localScale_{1.0f};
  mutable bool stale_ = true;
  mutable bool freshBelow_ = false;  // false: every child is stale (so every descendant is)
  mutable Mat4 world_{1.0f};
  mutable Quat worldRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  // position() of a child, kept as long as world_ is: every car asks its target waypoint for
  // its place every frame, and the waypoints never move.
  mutable Vec3 position_{0.0f};
  mutable bool positionMade_ = false;  // position_ made since world_ was last refreshed
  // A child's local matrix and the pose it was made from, bit for bit: a child that never moves
  // on its parent (a car's detector, a lamp) is refreshed with its parent every step, and its
  // own matrix is two of the three products a refresh costs.
  struct LocalPose {
    Vec3 position{0.0f};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    Vec3 scale{1.0f};
  };
  static_assert(sizeof(LocalPose) == 10 * sizeof(float), "compared bit for bit: no padding");
  mutable LocalPose localMadeFrom_;
  mutable Mat4 local_{1.0f};
  mutable bool localMade_ = false;
};

// A handle that reads as nullptr once its component is destroyed. Copyable, cheap.
template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  explicit WeakRef(std::shared_ptr<Component* const> anchor) : anchor_(std::move(anchor)) {}
  // The component, or nullptr when it is gone (or the handle is empty).
  T* get() const { return anchor_ && *anchor_ ? static_cast<T*>(*anchor_) : nullptr; }
  explicit operator bool() const { return get() != nullptr; }

 private:
  std::shared_ptr<Component* const> anchor_;
};

// Anything attached to an object. Owned by its object and destroyed with it.
class Component {
 public:
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // The owning object, transform and scene; valid for the component's whole life.
  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  Scene& scene() const;
  // True while the owning object is active in the hierarchy and this component is enabled.
  bool isActive() const { return active_; }
  // Components can be switched off on their own; an off component gets no hooks.
  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // A handle that outlives this component and then reads nullptr.
  template <class T = Component>
  WeakRef<T> weak() const {
    return WeakRef<T>(anchor_);
  }

  // Runs inside the call that makes the component active (object activated, component added to
  // an active object, component enabled). Runs again after every deactivation.
  virtual void onActivate() {}
  // Runs inside the call that makes the component inactive; not at scene teardown.
  virtual void onDeactivate() {}

  // A new component with this one's settings, not yet attached, for copying objects
  // (Scene::instantiate). Components that cannot be copied return nullptr.
  virtual std::unique_ptr<Component> clone() const { return nullptr; }

 protected:
  Component();

 private:
  friend class SceneObject;
  friend class Scene;
  SceneObject* object_ = nullptr;
  std::shared_ptr<Component*> anchor_;
  bool enabled_ = true;
  bool active_ = false;
};

// A named node of a scene: tag, active flag, transform, components.
class SceneObject {
 public:
  SceneObject(Scene& scene, std::string name);
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;

  const std::string& name() const { return name_; }
  void setName(std::string name) { name_ = std::move(name); }
  // Tags are compared as exact strings.
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool hasTag(std::string_view tag) const { return tag_ == tag; }

  // Own active flag, and whether this object and every ancestor are active.
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  // Activation and deactivation hooks of this object and its subtree run inside this call.
  void setActive(bool active);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene& scene() const { return *scene_; }
  // Parent object, or nullptr.
  SceneObject* parent() const { return transform_.parent() ? &transform_.parent()->object() : nullptr; }
  // Path from the root, "Root/Child/Grandchild".
  std::string path() const;

  // Attaches a new component of type T built from `args`; it is activated at once when the
  // object is active in a running scene. The reference lives as long as the object.
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    attach(std::move(owned));
    return ref;
  }
  // Attaches a component made elsewhere (a clone); activated as addComponent does.
  void attachCopy(std::unique_ptr<Component> component) { attach(std::move(component)); }
  // First component of type T on this object, or nullptr.
  template <class T>
  T* getComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  // First component of type T on this object or its descendants, depth first.
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = getComponent<T>()) return t;
    for (const Transform* child : transform_.children_)
      if (auto* t = child->object().template getComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  // Every component of type T on this object and its descendants, depth first.
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = true) const {
    std::vector<T*> out;
    collect<T>(out, includeInactive);
    return out;
  }
  // All components in the order they were added; valid until one is added.
  std::span<const std::unique_ptr<Component>> components() const { return components_; }

 private:
  friend class Scene;
  friend class Transform;
  friend class Component;
  void attach(std::unique_ptr<Component> component);
  // Recomputes activeInHierarchy for this subtree and runs the hooks of what changed.
  void refreshActivation();
  void activateComponents();
  void deactivateComponents();
  template <class T>
  void collect(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (const Transform* child : transform_.children_)
      child->object().template collect<T>(out, includeInactive);
  }

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // set by the scene once the object is live
  uint32_t serial_ = 0;             // place in the scene's creation order
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Behaviours ask for these many times a frame each.
inline Transform& Component::transform() const { return object_->transform(); }
inline Scene& Component::scene() const { return object_->scene(); }

}  // namespace engine
