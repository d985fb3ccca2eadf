#pragma once
// A scene: the objects of one build index, its per-scene systems (physics world, UI, ...) and its
// scheduler. Objects are made while the scene is built; the scene then goes live and activates
// them. Destroying the scene destroys every object with its pending delayed calls.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/core/behaviour.h"
#include "platform/core/scheduler.h"

namespace engine {

class Engine;

// A per-scene service with hooks in the frame's phases. Made on first use by Scene::system<T>(),
// destroyed after every object of the scene (so components may still reach it when they go).
class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  // Phase 2: input reaches widgets; bindings run here.
  virtual void processInput() {}
  // Phase 3, each fixed step after every behaviour's physics hook: advance by `step` seconds.
  virtual void simulate(float /*step*/) {}
  // Phase 3, right after simulate: hand the notifications collected during the step to behaviours.
  virtual void deliver() {}
  // After the after-frame hooks: per-frame bookkeeping that must see the frame's final state.
  virtual void endFrame() {}
};

class Scene {
 public:
  Scene(Engine& engine, int buildIndex, std::string name);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  Engine& engine() const { return *engine_; }
  int buildIndex() const { return buildIndex_; }
  const std::string& name() const { return name_; }
  // True once the scene has gone live: from then on activation hooks run.
  bool live() const { return state_ == State::Live; }

  // Makes an object (active by default) as the last child of `parent`, or as a root.
  // The reference lives as long as the scene.
  SceneObject& createObject(std::string name, SceneObject* parent = nullptr);
  // A copy of `original` and its subtree: names, tags, own active flags, local poses and every
  // component (each must support Component::clone; one that does not is a broken promise). The
  // copy's root goes under `parent` (nullptr: a root) at world `position` and `rotation`, and is
  // activated as its own flags say. The reference lives as long as the scene.
  SceneObject& instantiate(const SceneObject& original, Vec3 position, Quat rotation,
                           SceneObject* parent = nullptr);
  // Object by path of names from a root ("Bus0/Canvas/Gaz"), or nullptr.
  SceneObject* find(std::string_view path) const;
  // Every object, in creation order; valid until an object is made.
  std::span<const std::unique_ptr<SceneObject>> objects() const { return objects_; }
  // Root objects in sibling order.
  const std::vector<Transform*>& roots() const { return roots_; }
  // The first component of type T in creation order, on an active object unless asked otherwise.
  template <class T>
  T* findFirst(bool includeInactive = false) const {
    for (const auto& o : objects_) {
      if (!includeInactive && !o->activeInHierarchy()) continue;
      if (auto* t = o->getComponent<T>()) return t;
    }
    return nullptr;
  }
  // Every component of type T in creation order.
  template <class T>
  std::vector<T*> findAll(bool includeInactive = false) const {
    std::vector<T*> out;
    for (const auto& o : objects_) {
      if (!includeInactive && !o->activeInHierarchy()) continue;
      for (const auto& c : o->components())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
  }

  // Every active component of type T (Component::isActive), in creation order: objects as made,
  // then each object's components as added. Kept up to date as components are activated and
  // deactivated, so a frame reads it without walking the scene; the first call for a type walks
  // it once. The list stays valid, and unchanged, until the next call for T after a component
  // was activated or deactivated; empty while the scene is torn down.
  template <class T>
  const std::vector<T*>& active() {
    static const std::vector<T*> none;
    if (state_ == State::TearingDown) return none;
    auto it = registryIndex_.find(typeid(T));
    Registry* r;
    if (it == registryIndex_.end()) {
      auto owned = std::make_unique<RegistryOf<T>>();
      r = owned.get();
      registryIndex_.emplace(typeid(T), r);
      registries_.push_back(std::move(owned));
      fillRegistry(*r);
    } else {
      r = it->second;
    }
    if (r->unsorted) sortRegistry(*r);
    auto& typed = static_cast<RegistryOf<T>&>(*r);
    if (r->viewStale) {
      typed.view.clear();
      for (Component* c : r->members) typed.view.push_back(dynamic_cast<T*>(c));
      r->viewStale = false;
    }
    return typed.view;
  }

  // The scene's system of type T, made from (Scene&) on first use; lives as long as the scene.
  template <class T>
  T& system() {
    auto it = systemIndex_.find(typeid(T));
    if (it != systemIndex_.end()) return static_cast<T&>(*it->second);
    auto owned = std::make_unique<T>(*this);
    T& ref = *owned;
    systemIndex_.emplace(typeid(T), owned.get());
    systems_.push_back(std::move(owned));
    return ref;
  }
  // The system of type T if one was made, else nullptr.
  template <class T>
  T* findSystem() const {
    auto it = systemIndex_.find(typeid(T));
    return it == systemIndex_.end() ? nullptr : static_cast<T*>(it->second);
  }

  // Grows whenever the tree of what is active changes: an object made, moved to another parent
  // or place among its siblings, or a component activated or deactivated. Caches of the tree
  // (an interface's draw list) are valid while it stays the same.
  uint64_t structureRevision() const { return structure_; }

  // --- Drawn poses ---
  // `t` moves in physics steps (a body, a camera that follows one): it is drawn at its pose
  // interpolated between the last two steps by the share of a step that game time has not spent
  // yet, so it moves evenly at any frame rate. Registering twice is harmless; `t` must live as
  // long as the scene (objects do).
  void interpolatePose(Transform& t);
  // Called by the frame loop before each physics step, and once a frame after the steps with
  // the unspent share of a step (0..1) and whether any step ran.
  void beforePhysicsStep();
  void afterPhysicsSteps(float unspent, bool stepped);

  // Looks that only drawing needs (a car's turning wheels) are brought up to date by `fn` each
  // time the scene is about to be drawn, before moving things take their drawn poses, so a run
  // nobody draws spends nothing on them. Run in registration order for the scene's life, so a
  // component that may go before its scene reaches itself through Component::weak().
  void beforeDrawing(std::function<void()> fn) { beforeDrawing_.push_back(std::move(fn)); }

  // While one lives, every registered transform wears its drawn pose; the real poses come back,
  // bit for bit, when it goes, so nothing but drawing ever sees a drawn pose. An object moved
  // outside the physics steps since the last step is drawn where it is.
  class DrawnPoses {
   public:
    explicit DrawnPoses(Scene& scene);
    ~DrawnPoses();
    DrawnPoses(const DrawnPoses&) = delete;
    DrawnPoses& operator=(const DrawnPoses&) = delete;

   private:
    Scene* scene_;
  };

  Scheduler& scheduler() { return scheduler_; }
  // Runs `fn` when the scene is torn down, before its objects go (class-wide references are
  // cleared this way). Runs in registration order.
  void atTeardown(std::function<void()> fn) { teardown_.push_back(std::move(fn)); }

  // Activates every active object: early-activating behaviours first, then the rest in creation
  // order. Called once by the engine after the scene is built.
  void goLive();

  // --- Phases, driven by Engine::frame ---
  void runStarts();
  void runInput();
  void runPhysicsStep(float step);
  void runFrame();
  void runDelayedCalls(double now) { scheduler_.runDue(now); }
  void runAfterFrame();
  void runEndFrame();

 private:
  friend class SceneObject;
  friend class Component;
  friend class Transform;
  enum class State { Building, Live, TearingDown };
  // The active components of one type, for active<T>().
  struct Registry {
    virtual ~Registry() = default;
    virtual bool matches(Component& c) const = 0;
    std::vector<Component*> members;
    bool unsorted = false;  // members added since the last sort
    bool viewStale = true;  // the typed view lags behind members
  };
  template <class T>
  struct RegistryOf final : Registry {
    bool matches(Component& c) const override { return dynamic_cast<T*>(&c) != nullptr; }
    std::vector<T*> view;
  };
  void fillRegistry(Registry& r);
  void sortRegistry(Registry& r);
  void componentActivated(Component& c);
  void componentDeactivated(Component& c);
  void compactHook(int hook);
  void applyDrawnPoses();
  void restorePoses();
  template <class Fn>
  void forEachStarted(int hook, Fn&& fn);

  Engine* engine_;
  int buildIndex_;
  std::string name_;
  State state_ = State::Building;
  std::vector<std::unique_ptr<SceneObject>> objects_;
  std::vector<Transform*> roots_;
  std::vector<std::unique_ptr<SceneSystem>> systems_;
  std::unordered_map<std::type_index, SceneSystem*> systemIndex_;
  // Per hook, the active behaviours that have it, in activation order; nullptr slots are
  // compacted after the hook's phase.
  struct HookList {
    std::vector<Behaviour*> members;
    bool holes = false;
  };
  HookList hooks_[Behaviour::kHookCount];
  std::vector<WeakRef<Behaviour>> startQueue_;
  Scheduler scheduler_;
  std::vector<std::function<void()>> teardown_;
  struct Smoothed {
    Transform* t;
    Vec3 prevPos, pos, realPos;  // local pose before and after the last step; while drawn: real
    Quat prevRot, rot, realRot;
  };
  std::vector<Smoothed> smoothed_;
  std::vector<std::function<void()>> beforeDrawing_;
  std::vector<std::unique_ptr<Registry>> registries_;
  std::unordered_map<std::type_index, Registry*> registryIndex_;
  uint64_t structure_ = 0;
  float unspent_ = 0.0f;
  bool drawing_ = false;
};

}  // namespace engine
