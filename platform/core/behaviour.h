#pragma once
// Behaviours: components with the frame's phase hooks and named operations.
//
// Phase order of one frame (Engine::frame):
//   1 onStart of behaviours activated since the last frame   2 input (button bindings)
//   3 physics steps: onPhysicsStep, world step, trigger/contact hooks   4 onFrame
//   5 due delayed calls   6 advertising notifications (Engine::addNotificationSource)
//   7 afterFrame   8 scene load   9 render (window only)
// A behaviour gets no physics, frame or after-frame hook before its onStart has run.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/object.h"

namespace engine {

class Behaviour;
class Engine;
class Random;
struct Clock;

// One named operation of a behaviour class: a member function without arguments or result.
struct Operation {
  std::string_view name;
  std::function<void(Behaviour&)> run;
};

// The named operations of one class, listed once (name -> member function). Tables are static,
// so an Operation pointer from find() stays valid for the whole program.
class OperationTable {
 public:
  OperationTable() = default;
  template <class T>
  static OperationTable of(std::initializer_list<std::pair<std::string_view, void (T::*)()>> list) {
    OperationTable table;
    for (const auto& [name, method] : list)
      table.ops_.push_back({name, [m = method](Behaviour& b) { (static_cast<T&>(b).*m)(); }});
    return table;
  }
  // Adds the operations that T takes from its base B, listed with B's own member functions
  // (a class with a second base, such as a shared flow, names them this way):
  //   OperationTable::of<Ekran>({...}).with<Ekran, Akis>({{"Oynat", &Akis::Oynat}})
  template <class T, class B>
  OperationTable with(std::initializer_list<std::pair<std::string_view, void (B::*)()>> list) && {
    static_assert(std::is_base_of_v<B, T> && std::is_base_of_v<Behaviour, T>);
    for (const auto& [name, method] : list)
      ops_.push_back({name, [m = method](Behaviour& b) {
                        (static_cast<B&>(static_cast<T&>(b)).*m)();
                      }});
    return std::move(*this);
  }
  // The operation with this exact name, or nullptr.
  const Operation* find(std::string_view name) const;
  std::span<const Operation> all() const { return ops_; }

 private:
  std::vector<Operation> ops_;
};

class Behaviour : public Component {
 public:
  // This class's named operations; the default has none. Override with a function-local static.
  virtual const OperationTable& operations() const;
  // The named operation; an unknown name is a broken promise and aborts with the name.
  const Operation& operation(std::string_view name) const;
  // Runs a named operation now.
  void invoke(std::string_view name) { operation(name).run(*this); }
  // Runs a named operation once, `delay` seconds of game time from now. Never cancelled; dropped
  // if this behaviour is destroyed first.
  void callLater(std::string_view name, float delay);
  // Runs a named operation `delay` seconds from now and then every `period` seconds. A period of
  // 0 runs it once; a negative period is refused with a log line.
  void callEvery(std::string_view name, float delay, float period);

  // True once onStart has run.
  bool started() const { return started_; }

  // The loop's clock: game time, frame duration and the physics step. Valid while the engine is.
  const Clock& time() const;
  // The engine's shared random generator.
  Random& random() const;
  Engine& engine() const;

  // --- Phase hooks (see the order above) ---
  // Asks for this behaviour to be activated before every other one when its scene goes live.
  virtual bool activatesEarly() const { return false; }
  virtual void onStart() {}
  // The step and frame hooks below are left empty by most behaviours. The empty ones here note
  // that when first run, and the scene then stops calling them for this behaviour: a frame with
  // many cars otherwise makes a call apiece to nothing, several times over. An override never
  // needs to call these (it would only tell the scene its own hook is empty).
  virtual void onPhysicsStep() { unusedHooks_ |= 1u << kPhysicsStepHook; }
  virtual void onFrame() { unusedHooks_ |= 1u << kFrameHook; }
  virtual void afterFrame() { unusedHooks_ |= 1u << kAfterFrameHook; }
  // Trigger volumes: `other` is the object on the other side of the overlap. Both sides hear it.
  virtual void onTriggerEnter(SceneObject& /*other*/) {}
  virtual void onTriggerStay(SceneObject& /*other*/) {}
  virtual void onTriggerLeave(SceneObject& /*other*/) {}
  // Two solid bodies touched for the first time since they last separated.
  virtual void onContactBegin(SceneObject& /*other*/) {}

 private:
  friend class Scene;
  // The hooks the scene calls each step or frame, each from a list of its own.
  enum Hook { kPhysicsStepHook, kFrameHook, kAfterFrameHook, kHookCount };
  bool started_ = false;
  bool queuedForStart_ = false;
  uint8_t unusedHooks_ = 0;             // bit per Hook: found to be the empty one above
  int hookSlot_[kHookCount] = {-1, -1, -1};  // slot in the scene's list of each hook, or -1
};

}  // namespace engine
