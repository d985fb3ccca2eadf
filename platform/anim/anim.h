#pragma once
// Animation controllers: small state machines written by content code, and the Animator
// component that runs one on an object.
//
// A controller is shared data: states (a duration, looping or not, an optional pose function
// that moves parts of the object, an optional motion of the object itself), transitions between
// them on conditions over boolean parameters and triggers, and a default state. An Animator holds
// the per-object part: current state, time in it, parameter values. Every active animator of a
// scene advances once per frame at the frame's end (after the after-frame hooks), by the frame's
// deltaTime, so what behaviours set during a frame shows in that same frame.
//
// Each advance: (1) the current state's transitions are tried in the order they were listed and
// the first whose conditions hold is taken (at most one per frame), consuming the triggers it
// tested and entering its target at time 0; (2) time runs on by deltaTime times the animator's
// speed; (3) the state's pose function runs; (4) with root motion on, the state's motion moves
// the object; (5) with a skeleton, the state's clip is sampled (crossing over from the pose at
// the last transition while its blend lasts) and the joint matrices written to the skinned
// renderer.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/skeleton.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"

namespace engine {

enum class AnimParameterKind { Bool, Trigger };

struct AnimParameter {
  std::string name;  // unique within the controller, e.g. "YurumeB"
  AnimParameterKind kind = AnimParameterKind::Bool;
  bool defaultValue = false;  // Bool only; a trigger always starts unset
};

// Moves parts of the animated object. `root` is the Animator's own transform; `t` runs 0..1 over
// one pass of the state (a looping state repeats 0..1, a non-looping one holds 1 at its end).
using AnimPose = std::function<void(Transform& root, float t)>;

struct AnimState {
  std::string name;       // unique within the controller
  float duration = 1.0f;  // seconds for one pass; must be positive
  bool loop = false;
  AnimPose pose;  // optional
  // The object's own motion while in this state, applied only when the Animator's root motion is
  // on: metres per second in the object's local axes (+z forward) and degrees per second of turn
  // about its up axis.
  Vec3 motionVelocity{0.0f};
  float motionTurnRate = 0.0f;
  // Optional: played over the animator's skeleton, stretched to `duration`, held at its end
  // unless the state loops. Must be bound to the skeleton the animator is given.
  std::shared_ptr<const SkeletalClip> clip = nullptr;
};

struct AnimCondition {
  std::string parameter;
  bool value = true;  // a Bool must equal this; for a Trigger, ignored (the trigger must be set)
};

struct AnimTransition {
  std::string from;  // state names
  std::string to;
  std::vector<AnimCondition> conditions;  // all must hold
  // When >= 0 the transition also waits until the state's normalised time reaches this (1 = the
  // end of the first pass). A transition needs a condition, an exit time, or both.
  float exitTime = -1.0f;
  // Seconds over which a skeleton's pose crosses from where it was to the new state's clip;
  // 0 cuts at once.
  float blend = 0.0f;
};

struct AnimatorControllerSettings {
  std::string name;  // for messages
  std::vector<AnimParameter> parameters;
  std::vector<AnimState> states;  // at least one
  std::vector<AnimTransition> transitions;
  std::string defaultState;  // empty: the first state
};

// An immutable state machine. Names are resolved once when it is made.
class AnimatorController {
 public:
  // Checks the settings (unique names, known states and parameters, positive durations, each
  // transition with a condition or an exit time) and shares the result. Bad settings are a
  // broken promise: controllers are written by our own content code.
  static std::shared_ptr<const AnimatorController> make(AnimatorControllerSettings settings);

  // A two-state switch such as the wipers: `trigger` flips `off` -> `on` and back, each flip
  // taken as soon as the trigger is set. Starts in `off`, whose pose runs from the scene's first
  // frame, so `off` should be a still pose (a door that swings both ways wants a third state).
  static std::shared_ptr<const AnimatorController> makeToggle(std::string name, std::string trigger,
                                                              AnimState off, AnimState on);

  const std::string& name() const { return settings_.name; }
  const std::vector<AnimParameter>& parameters() const { return settings_.parameters; }
  const std::vector<AnimState>& states() const { return settings_.states; }
  int defaultState() const { return default_; }
  // Index of a parameter or state by name, or -1.
  int findParameter(std::string_view name) const;
  int findState(std::string_view name) const;

 private:
  friend class Animator;
  struct Condition {
    int parameter;
    bool trigger;
    bool value;
  };
  struct Transition {
    int to;
    float exitTime;
    float blend;
    std::vector<Condition> conditions;
  };
  explicit AnimatorController(AnimatorControllerSettings settings)
      : settings_(std::move(settings)) {}

  AnimatorControllerSettings settings_;
  std::vector<std::vector<Transition>> outgoing_;  // per state, in listed order
  int default_ = 0;
};

class AnimatorSystem;

// Runs a controller on its object. Parameters, states and triggers are named as the controller
// names them; an unknown name, or a bool call on a trigger (or back), is a broken promise, as
// is any parameter call while there is no controller.
class Animator : public Component, public JointPoser {
 public:
  Animator() = default;
  explicit Animator(std::shared_ptr<const AnimatorController> controller);
  ~Animator() override;

  // Swaps the controller: enters the new default state at time 0 with the new controller's
  // parameter defaults. Setting the controller already in use changes nothing. May be nullptr
  // (the animator then does nothing).
  void setController(std::shared_ptr<const AnimatorController> controller);
  const std::shared_ptr<const AnimatorController>& controller() const { return controller_; }

  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  // A trigger stays set until a transition that tests it is taken, or resetTrigger.
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  bool isTriggerSet(std::string_view name) const;

  // Poses `skeleton` with the states' clips from now on and writes its joint matrices into
  // `target` (at once, in the rest pose). Each advance's pose is worked out when it is read
  // (pose(), the target's posedJoints()) or when a blend starts from it, so a frame nobody
  // draws costs no posing. `target` must be of this animator's scene (objects go only with
  // their scene, so each lives as long as the other); nullptr for either stops the posing.
  void setSkeleton(std::shared_ptr<const Skeleton> skeleton, SkinnedMeshRenderer* target);
  const std::shared_ptr<const Skeleton>& skeleton() const { return skeleton_; }
  // The latest advance's pose; empty without a skeleton. Valid until the next advance.
  const Pose& pose() const {
    const_cast<Animator*>(this)->writeJoints();  // a cache of what the last advance asked for
    return pose_;
  }
  void writeJoints() override;

  // How fast states play: 1 as authored, 2 twice as fast. Motion is not scaled. Positive.
  float speed() const { return speed_; }
  void setSpeed(float speed);

  // When on, the current state's motion moves the object; when off it never does. Starts off.
  bool applyRootMotion() const { return applyRootMotion_; }
  void setApplyRootMotion(bool on) { applyRootMotion_ = on; }

  // The current state's name; empty without a controller. Valid until the controller changes.
  const std::string& currentState() const;
  bool isInState(std::string_view name) const { return controller_ && currentState() == name; }
  // Seconds spent in the current state, and that over its duration (passes a looping state
  // completed count in the whole part, so it grows past 1).
  float stateTime() const { return time_; }
  float normalizedTime() const;
  // Times any transition was taken, since the last controller change.
  int transitionCount() const { return transitions_; }

  void onActivate() override;
  void onDeactivate() override;

 private:
  friend class AnimatorSystem;
  void advance(float dt);
  int parameterIndex(std::string_view name, AnimParameterKind kind) const;
  void resetToDefault();

  std::shared_ptr<const AnimatorController> controller_;
  std::vector<bool> values_;  // per parameter: bool value or trigger set
  int state_ = 0;
  float time_ = 0.0f;
  int transitions_ = 0;
  bool applyRootMotion_ = false;
  float speed_ = 1.0f;
  std::shared_ptr<const Skeleton> skeleton_;
  SkinnedMeshRenderer* skinTarget_ = nullptr;
  Pose pose_, from_;          // the pose written last; the pose a blend starts from
  float blendTime_ = 0.0f;    // seconds into the running blend
  float blendLength_ = 0.0f;  // its length; 0 when none runs
  bool posePending_ = false;  // the last advance's pose is not written yet
  int pendingState_ = 0;      // its state (of controller_) and
  float pendingTime_ = 0.0f;  // its time in the state, 0..1
  void writePose(const AnimState& state, float t);
  AnimatorSystem* system_ = nullptr;  // set while registered (active)
};

// The per-scene system that advances every active animator at the end of each frame.
class AnimatorSystem : public SceneSystem {
 public:
  explicit AnimatorSystem(Scene& scene) : scene_(&scene) {}
  void endFrame() override;

 private:
  friend class Animator;
  Scene* scene_;
  std::vector<Animator*> animators_;
  std::vector<Animator*> scratch_;  // the list being advanced, kept to reuse its memory
};

}  // namespace engine
