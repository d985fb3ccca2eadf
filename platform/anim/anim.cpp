/*
 * Runs state machines that animate objects. AnimatorController::make checks a description and
 * resolves its names to indices, giving an immutable controller that animators can share; each
 * Animator keeps its own parameter values, state and time. Once a frame AnimatorSystem::endFrame
 * calls advance on the registered animators, which takes at most one transition, moves time on,
 * calls the state's pose function and applies root motion. Skeletal poses are only noted there:
 * writeJoints samples and blends them later, when the joint matrices are wanted.
 */
#include "platform/anim/anim.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"

namespace engine {

namespace {

const char* kindName(AnimParameterKind kind) {
  return kind == AnimParameterKind::Bool ? "bool" : "trigger";
}

}  // namespace

std::shared_ptr<const AnimatorController> AnimatorController::make(
    AnimatorControllerSettings settings) {
  const std::string where = "animator controller \"" + settings.name + "\": ";
  KV_CHECK(!settings.states.empty(), where + "has no states");
  std::shared_ptr<AnimatorController> c(new AnimatorController(std::move(settings)));
  // Refers to the settings inside the controller, as the parameter has been moved from by now.
  const auto& s = c->settings_;

  for (size_t i = 0; i < s.parameters.size(); ++i) {
    KV_CHECK(!s.parameters[i].name.empty(), where + "a parameter has no name");
    // The search returns the first match, so a repeated name gives itself away: in a, b, a the
    // entry at index 2 is found at 0.
    KV_CHECK(c->findParameter(s.parameters[i].name) == static_cast<int>(i),
             where + "parameter \"" + s.parameters[i].name + "\" is declared twice");
  }
  for (size_t i = 0; i < s.states.size(); ++i) {
    const AnimState& st = s.states[i];
    KV_CHECK(!st.name.empty(), where + "a state has no name");
    KV_CHECK(c->findState(st.name) == static_cast<int>(i),
             where + "state \"" + st.name + "\" is declared twice");
    // normalizedTime and advance divide by the duration.
    KV_CHECK(st.duration > 0.0f && std::isfinite(st.duration),
             where + "state \"" + st.name + "\" needs a positive duration");
  }
  // With no default state named, the first one is used.
  c->default_ = 0;
  if (!s.defaultState.empty()) {
    c->default_ = c->findState(s.defaultState);
    KV_CHECK(c->default_ >= 0, where + "default state \"" + s.defaultState + "\" does not exist");
  }

  // Grouped by source state, in the order declared. That order is the priority, because advance
  // takes the first transition whose conditions hold.
  c->outgoing_.resize(s.states.size());
  for (const AnimTransition& t : s.transitions) {
    const std::string arrow = "transition \"" + t.from + "\" -> \"" + t.to + "\"";
    const int from = c->findState(t.from);
    const int to = c->findState(t.to);
    KV_CHECK(from >= 0 && to >= 0, where + arrow + " names a state that does not exist");
    // Without either it would fire on every frame, and the machine would never rest.
    KV_CHECK(!t.conditions.empty() || t.exitTime >= 0.0f,
             where + arrow + " needs a condition or an exit time");
    KV_CHECK(t.blend >= 0.0f && std::isfinite(t.blend), where + arrow + " needs a blend of 0 or more");
    // A negative exit time means none, so the transition can fire at any point of the state.
    Transition out{to, t.exitTime, t.blend, {}};
    for (const AnimCondition& cond : t.conditions) {
      const int p = c->findParameter(cond.parameter);
      KV_CHECK(p >= 0, where + arrow + " tests \"" + cond.parameter + "\", which is not declared");
      out.conditions.push_back(
          {p, s.parameters[static_cast<size_t>(p)].kind == AnimParameterKind::Trigger, cond.value});
    }
    c->outgoing_[static_cast<size_t>(from)].push_back(std::move(out));
  }
  return c;
}

// Builds two states that swap on one trigger. Since advance takes one transition per call and
// clears the trigger with it, setting the trigger once flips the state once and not straight back.
std::shared_ptr<const AnimatorController> AnimatorController::makeToggle(std::string name,
                                                                         std::string trigger,
                                                                         AnimState off,
                                                                         AnimState on) {
  AnimatorControllerSettings s;
  s.name = std::move(name);
  s.parameters = {{trigger, AnimParameterKind::Trigger, false}};
  // The names must be read here, before the states are moved into the settings below.
  s.transitions = {{off.name, on.name, {{trigger, true}}, -1.0f},
                   {on.name, off.name, {{trigger, true}}, -1.0f}};
  s.defaultState = off.name;
  s.states = {std::move(off), std::move(on)};
  return make(std::move(s));
}

int AnimatorController::findParameter(std::string_view name) const {
  for (size_t i = 0; i < settings_.parameters.size(); ++i)
    if (settings_.parameters[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::findState(std::string_view name) const {
  for (size_t i = 0; i < settings_.states.size(); ++i)
    if (settings_.states[i].name == name) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------

Animator::Animator(std::shared_ptr<const AnimatorController> controller)
    : controller_(std::move(controller)) {
  resetToDefault();
}

// Covers an animator destroyed while still registered, so the system keeps no pointer to it. After
// onDeactivate system_ is null and there is nothing to do.
Animator::~Animator() {
  if (system_) std::erase(system_->animators_, this);
}

void Animator::setController(std::shared_ptr<const AnimatorController> controller) {
  // Setting the same controller again changes nothing: state, time and parameters carry on.
  if (controller == controller_) return;
  writeJoints();  // the pending pose is of the old controller's states
  controller_ = std::move(controller);
  resetToDefault();
}

// Rebuilds values_ with one entry per controller parameter, in the same order, so that an index
// from findParameter fits both. Triggers start unset even if their default value is true. Without
// a controller values_ stays empty.
void Animator::resetToDefault() {
  values_.clear();
  state_ = 0;
  time_ = 0.0f;
  transitions_ = 0;
  if (!controller_) return;
  for (const AnimParameter& p : controller_->parameters())
    values_.push_back(p.kind == AnimParameterKind::Bool && p.defaultValue);
  state_ = controller_->defaultState();
}

// Returns an index valid in values_, or fails a check when there is no controller, the name is
// unknown or the kind differs. The setters and getters rely on this and do no range check of their
// own.
int Animator::parameterIndex(std::string_view name, AnimParameterKind kind) const {
  // Named only when a promise is broken: a parameter is set by walkers every frame.
  auto who = [this] { return "animator on \"" + object().path() + "\""; };
  KV_CHECK(controller_ != nullptr,
           who() + " has no controller; cannot use parameter \"" + std::string(name) + "\"");
  const int i = controller_->findParameter(name);
  KV_CHECK(i >= 0, who() + ": controller \"" + controller_->name() + "\" has no parameter \"" +
                       std::string(name) + "\"");
  const AnimParameterKind actual = controller_->parameters()[static_cast<size_t>(i)].kind;
  KV_CHECK(actual == kind, who() + ": parameter \"" + std::string(name) + "\" is a " +
                               kindName(actual) + ", not a " + kindName(kind));
  return i;
}

void Animator::setBool(std::string_view name, bool value) {
  values_[static_cast<size_t>(parameterIndex(name, AnimParameterKind::Bool))] = value;
}

bool Animator::getBool(std::string_view name) const {
  return values_[static_cast<size_t>(parameterIndex(name, AnimParameterKind::Bool))];
}

void Animator::setTrigger(std::string_view name) {
  values_[static_cast<size_t>(parameterIndex(name, AnimParameterKind::Trigger))] = true;
}

void Animator::resetTrigger(std::string_view name) {
  values_[static_cast<size_t>(parameterIndex(name, AnimParameterKind::Trigger))] = false;
}

bool Animator::isTriggerSet(std::string_view name) const {
  return values_[static_cast<size_t>(parameterIndex(name, AnimParameterKind::Trigger))];
}

const std::string& Animator::currentState() const {
  // Static because a reference is returned and must outlive the call.
  static const std::string none;
  return controller_ ? controller_->states()[static_cast<size_t>(state_)].name : none;
}

// Not wrapped for looping states: 5 s into a state of 2 s gives 2.5. An exit time of 1.5 therefore
// means halfway through the second round.
float Animator::normalizedTime() const {
  if (!controller_) return 0.0f;
  return time_ / controller_->states()[static_cast<size_t>(state_)].duration;
}

void Animator::onActivate() {
  system_ = &scene().system<AnimatorSystem>();
  system_->animators_.push_back(this);
}

// Only unregisters; state, time and parameters are kept, so the animator resumes where it stopped
// when activated again.
void Animator::onDeactivate() {
  if (system_) std::erase(system_->animators_, this);
  system_ = nullptr;
}

// Transitions are tested first, against the time reached by the previous call, and the state then
// current is advanced by dt. A state just entered thus already moves on in the same frame.
void Animator::advance(float dt) {
  if (!controller_) return;
  const AnimatorController& c = *controller_;

  for (const auto& t : c.outgoing_[static_cast<size_t>(state_)]) {
    if (t.exitTime >= 0.0f && normalizedTime() < t.exitTime) continue;
    bool holds = true;
    for (const auto& cond : t.conditions) {
      const bool v = values_[static_cast<size_t>(cond.parameter)];
      // A trigger condition only asks whether the trigger is set and ignores cond.value; a bool
      // has to equal it.
      if (cond.trigger ? !v : v != cond.value) {
        holds = false;
        break;
      }
    }
    if (!holds) continue;
    // Triggers are cleared only once the whole transition holds. One that still waits for another
    // condition or the exit time stays set for later frames.
    for (const auto& cond : t.conditions)
      if (cond.trigger) values_[static_cast<size_t>(cond.parameter)] = false;
    state_ = t.to;
    time_ = 0.0f;
    ++transitions_;
    if (skeleton_ && t.blend > 0.0f) {
      // Brings pose_ up to date with the last noted pose. It works from pendingState_, so the
      // change of state_ above does not matter, but it must run before the blend fields are reset:
      // if a blend is still under way, the new one then starts from the mixed pose and not from a
      // jump.
      writeJoints();
      from_ = pose_;
      blendTime_ = 0.0f;
      blendLength_ = t.blend;
    } else {
      blendLength_ = 0.0f;
    }
    break;
  }

  const AnimState& st = c.states()[static_cast<size_t>(state_)];
  time_ += dt * speed_;
  const float n = time_ / st.duration;
  // With 5 s on a 2 s state, n is 2.5: a looping state is posed at 0.5, any other holds its end at
  // 1.
  const float t = st.loop ? n - std::floor(n) : std::min(n, 1.0f);
  if (st.pose) st.pose(transform(), t);
  if (skeleton_) {
    // Uses dt without speed_, so a blend lasts its stated seconds however fast the state plays.
    blendTime_ += dt;
    // Only the latest pose is kept. If advance runs several times before writeJoints, the earlier
    // ones are never sampled.
    posePending_ = true;
    pendingState_ = state_;
    pendingTime_ = t;
  }
  if (applyRootMotion_ && dt > 0.0f) {
    // The velocity is in the object's own axes and is turned by the rotation held before this
    // step's turn is applied. At 2 units a second a dt of 0.5 moves it 1 unit.
    Transform& tr = transform();
    if (st.motionVelocity != Vec3(0.0f))
      tr.setPosition(tr.position() + tr.rotation() * st.motionVelocity * dt);
    if (st.motionTurnRate != 0.0f)
      tr.setRotation(tr.rotation() * fromEuler(Vec3(0.0f, st.motionTurnRate * dt, 0.0f)));
  }
}

void Animator::setSpeed(float speed) {
  KV_CHECK(speed > 0.0f && std::isfinite(speed), "an animator's speed must be positive");
  speed_ = speed;
}

// Hands the mesh to this animator, or lets go of it if either argument is null. skeleton_ and
// skinTarget_ are set or cleared together, which is why writePose can use the target without a
// test.
void Animator::setSkeleton(std::shared_ptr<const Skeleton> skeleton, SkinnedMeshRenderer* target) {
  // The old mesh is released only if this animator still poses it; another may have taken it over
  // since.
  if (skinTarget_ && skinTarget_->poser == this) skinTarget_->poser = nullptr;
  skeleton_ = target ? std::move(skeleton) : nullptr;
  skinTarget_ = skeleton_ ? target : nullptr;
  blendLength_ = 0.0f;
  posePending_ = false;
  pose_.clear();
  if (!skeleton_) return;
  KV_CHECK(&skinTarget_->object().scene() == &object().scene(),
           "animator on \"" + object().path() + "\": the skinned mesh it poses is in another scene");
  skinTarget_->poser = this;
  pose_ = skeleton_->rest();
  // Fills the matrices with the rest pose at once, so the mesh has a valid set before the first
  // advance.
  skeleton_->jointMatrices(pose_, skinTarget_->jointMatrices);
}

// Does its work once per noted pose; further calls return at the flag until advance notes another.
void Animator::writeJoints() {
  if (!posePending_) return;
  posePending_ = false;
  if (!skeleton_ || !controller_) return;
  writePose(controller_->states()[static_cast<size_t>(pendingState_)], pendingTime_);
}

void Animator::writePose(const AnimState& st, float t) {
  // Starting from rest also gives a state without a clip its pose.
  pose_ = skeleton_->rest();
  if (st.clip) {
    KV_CHECK(st.clip->skeleton() == skeleton_, "animator on \"" + object().path() + "\": clip \"" +
                                                   st.clip->name() + "\" is bound to another skeleton");
    // t is a share of the state, scaled to the clip: 0.25 of a 2 s clip samples it at 0.5 s. The
    // state's duration, not the clip's, sets the pace.
    st.clip->sample(t * st.clip->duration(), pose_);
  }
  if (blendLength_ > 0.0f) {
    // At 0.05 s into a blend of 0.2 s the weight is 0.25. When the time is up, or from_ has
    // another joint count, the blend ends and the state's pose is used unmixed.
    if (blendTime_ < blendLength_ && from_.size() == pose_.size())
      blendPoses(from_, pose_, blendTime_ / blendLength_, pose_);
    else
      blendLength_ = 0.0f;
  }
  skeleton_->jointMatrices(pose_, skinTarget_->jointMatrices);
}

void AnimatorSystem::endFrame() {
  const float dt = scene_->engine().clock().deltaTime;
  // A pose function may switch objects off (and so unregister animators): walk a copy.
  scratch_ = animators_;
  for (Animator* a : scratch_)
    if (a->system_ == this) a->advance(dt);
}

}  // namespace engine
