/*
 * Owns a scene's objects and systems and drives their behaviours from building to teardown.
 * goLive() settles the active flags and fires the first activation hooks. From then on
 * componentActivated() and componentDeactivated() keep the per-type registries and the per-hook
 * lists in step with what is active; activation also queues a first start, and forEachStarted()
 * passes over a behaviour until runStarts() has started it. Poses moved by physics take a separate
 * path: they are recorded around the steps, blended while a DrawnPoses lives, and put back when it
 * goes.
 */
#include "platform/core/scene.h"

#include <algorithm>
#include <typeinfo>

#include "platform/core/engine.h"

namespace engine {

Scene::Scene(Engine& engine, int buildIndex, std::string name)
    : engine_(&engine), buildIndex_(buildIndex), name_(std::move(name)) {}

Scene::~Scene() {
  // From here active<T>() returns an empty list, also to the teardown callbacks below, which run
  // while the objects and systems still exist.
  state_ = State::TearingDown;
  // Components go without deactivating: the lists of active ones would dangle.
  registryIndex_.clear();
  registries_.clear();
  for (auto& fn : teardown_) fn();
  // Objects go before systems, newest first, so components can still detach from systems.
  roots_.clear();
  while (!objects_.empty()) objects_.pop_back();
  while (!systems_.empty()) systems_.pop_back();
}

SceneObject& Scene::createObject(std::string name, SceneObject* parent) {
  objects_.push_back(std::make_unique<SceneObject>(*this, std::move(name)));
  SceneObject& obj = *objects_.back();
  // The serial equals the index in objects_, so it follows creation order; sortRegistry() relies
  // on that.
  obj.serial_ = static_cast<uint32_t>(objects_.size() - 1);
  ++structure_;
  if (parent) {
    KV_CHECK(&parent->scene() == this, "createObject with a parent from another scene");
    obj.transform_.parent_ = &parent->transform_;
    parent->transform_.children_.push_back(&obj.transform_);
  } else {
    roots_.push_back(&obj.transform_);
  }
  obj.refreshActivation();
  return obj;
}

namespace {

// Fills `to` from the top down: tag and components first, then each child, recursively. The caller
// sets the pose and final active flag of `to` itself.
void copyInto(const SceneObject& from, SceneObject& to) {
  to.setTag(from.tag());
  for (const auto& c : from.components()) {
    std::unique_ptr<Component> copy = c->clone();
    KV_CHECK(copy != nullptr, "instantiate: a " + std::string(typeid(*c).name()) + " on " +
                                  from.path() + " cannot be copied");
    to.attachCopy(std::move(copy));
  }
  const Transform& ft = from.transform();
  for (int i = 0; i < ft.childCount(); ++i) {
    const SceneObject& fc = ft.child(i).object();
    SceneObject& tc = to.scene().createObject(fc.name(), &to);
    // Off until its own subtree is filled; the original's flag is put back after the recursion.
    tc.setActive(false);
    tc.transform().setLocalPosition(fc.transform().localPosition());
    tc.transform().setLocalRotation(fc.transform().localRotation());
    tc.transform().setLocalScale(fc.transform().localScale());
    copyInto(fc, tc);
    tc.setActive(fc.activeSelf());
  }
}

}  // namespace

SceneObject& Scene::instantiate(const SceneObject& original, Vec3 position, Quat rotation,
                                SceneObject* parent) {
  KV_CHECK(&original.scene() == this, "instantiate of an object from another scene");
  SceneObject& copy = createObject(original.name() + " (copy)", parent);
  // Built switched off, so nothing activates half-made.
  copy.setActive(false);
  copy.transform().setLocalScale(original.transform().localScale());
  copy.transform().setPositionAndRotation(position, rotation);
  copyInto(original, copy);
  copy.setActive(original.activeSelf());
  return copy;
}

// Takes the first match at each level and never goes back: with two roots named A, of which only
// the second has a child B, "A/B" gives nullptr. An empty path also gives nullptr.
SceneObject* Scene::find(std::string_view path) const {
  const Transform* at = nullptr;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const auto& list = at ? at->children_ : roots_;
    const Transform* next = nullptr;
    for (const Transform* t : list)
      if (t->object().name() == part) {
        next = t;
        break;
      }
    if (!next) return nullptr;
    at = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return at ? &at->object() : nullptr;
}

void Scene::goLive() {
  KV_CHECK(state_ == State::Building, "scene " + name_ + " went live twice");
  state_ = State::Live;
  // Flags first, hooks second: an early behaviour may activate objects anywhere in the tree.
  std::vector<SceneObject*> order;
  order.reserve(objects_.size());
  for (const auto& o : objects_) order.push_back(o.get());
  // From each object's own ancestry, not creation order: a part moved during the build under
  // an object made after it (a bus's rear section) must not read its new parent's flag unset.
  for (SceneObject* o : order) {
    bool active = true;
    // Stops at the first ancestor that is switched off, since nothing above it can change the
    // answer.
    for (SceneObject* p = o; p && active; p = p->parent()) active = p->activeSelf_;
    o->activeInHierarchy_ = active;
  }
  for (SceneObject* o : order) {
    // Size and flag are read again on each pass: onActivate() may add components or switch this
    // object off.
    for (size_t i = 0; i < o->components_.size() && o->activeInHierarchy_; ++i) {
      Component& c = *o->components_[i];
      auto* b = dynamic_cast<Behaviour*>(&c);
      if (!b || !b->activatesEarly() || !c.enabled_ || c.active_) continue;
      // Marked and listed before its hook runs, so code called from onActivate() already finds it
      // through active<T>().
      c.active_ = true;
      componentActivated(c);
      c.onActivate();
    }
  }
  for (SceneObject* o : order)
    if (o->activeInHierarchy_) o->activateComponents();
}

// Walks objects and components in creation order, so the members come out sorted and `unsorted`
// can stay false.
void Scene::fillRegistry(Registry& r) {
  for (const auto& o : objects_)
    for (const auto& c : o->components_)
      if (c->active_ && r.matches(*c)) r.members.push_back(c.get());
}

void Scene::sortRegistry(Registry& r) {
  // By object, then by place on the object: what a walk of the scene would meet first.
  auto place = [](const Component* c) {
    const SceneObject& o = *c->object_;
    size_t i = 0;
    while (i < o.components_.size() && o.components_[i].get() != c) ++i;
    // Serial in the high half, place in the low half: object 2, component 1 gives 2 * 2^32 + 1,
    // after every component of object 1.
    return (static_cast<uint64_t>(o.serial_) << 32) | static_cast<uint64_t>(i);
  };
  std::vector<std::pair<uint64_t, Component*>> keyed;
  // Keys are worked out once per member, as place() searches the object's components and would be
  // costly inside the comparison.
  keyed.reserve(r.members.size());
  for (Component* c : r.members) keyed.emplace_back(place(c), c);
  std::sort(keyed.begin(), keyed.end());
  for (size_t i = 0; i < keyed.size(); ++i) r.members[i] = keyed[i].second;
  r.unsorted = false;
}

void Scene::componentActivated(Component& c) {
  ++structure_;
  for (const auto& r : registries_)
    if (r->matches(c)) {
      r->members.push_back(&c);
      r->unsorted = r->viewStale = true;
    }
  auto* b = dynamic_cast<Behaviour*>(&c);
  if (!b) return;
  for (int k = 0; k < Behaviour::kHookCount; ++k) {
    if (b->unusedHooks_ & (1u << k)) continue;
    // The remembered slot lets deactivation clear the entry without a search.
    b->hookSlot_[k] = static_cast<int>(hooks_[k].members.size());
    hooks_[k].members.push_back(b);
  }
  // Switching off and on again before the first start must not queue it twice.
  if (!b->started_ && !b->queuedForStart_) {
    b->queuedForStart_ = true;
    startQueue_.push_back(b->weak<Behaviour>());
  }
}

void Scene::componentDeactivated(Component& c) {
  ++structure_;
  for (const auto& r : registries_) {
    auto at = std::find(r->members.begin(), r->members.end(), &c);
    if (at == r->members.end()) continue;
    // Erasing keeps the remaining order, so only the view needs rebuilding, not the sort.
    r->members.erase(at);
    r->viewStale = true;
  }
  auto* b = dynamic_cast<Behaviour*>(&c);
  if (!b) return;
  for (int k = 0; k < Behaviour::kHookCount; ++k) {
    if (b->hookSlot_[k] < 0) continue;
    // Emptied rather than erased: forEachStarted() may be walking this list by index, and erasing
    // would shift the slots other behaviours remember.
    hooks_[k].members[static_cast<size_t>(b->hookSlot_[k])] = nullptr;
    hooks_[k].holes = true;
    b->hookSlot_[k] = -1;
  }
}

// Closes the gaps in place and renumbers: [A, null, C] becomes [A, C], and C's slot goes from 2 to
// 1. It runs after a walk, since moving entries during one would make the walk skip some.
void Scene::compactHook(int hook) {
  HookList& h = hooks_[hook];
  if (!h.holes) return;
  h.holes = false;
  size_t out = 0;
  for (Behaviour* b : h.members) {
    if (!b) continue;
    b->hookSlot_[hook] = static_cast<int>(out);
    h.members[out++] = b;
  }
  h.members.resize(out);
}

template <class Fn>
void Scene::forEachStarted(int hook, Fn&& fn) {
  // Index loop: hooks may activate behaviours (appended, not yet started) or deactivate them.
  std::vector<Behaviour*>& members = hooks_[hook].members;
  for (size_t i = 0; i < members.size(); ++i) {
    Behaviour* b = members[i];
    if (!b || !b->started_) continue;
    // The hook may deactivate b and even activate it again in a new slot, so the slot is compared
    // with b before it is cleared.
    fn(*b);
    // Found to be the empty hook: not called again while it stays active.
    if (members[i] == b && (b->unusedHooks_ & (1u << hook))) {
      members[i] = nullptr;
      b->hookSlot_[hook] = -1;
      hooks_[hook].holes = true;
    }
  }
  compactHook(hook);
}

void Scene::runStarts() {
  // Behaviours activated by these start-ups wait for the next frame.
  std::vector<WeakRef<Behaviour>> queue;
  queue.swap(startQueue_);
  for (const auto& ref : queue) {
    Behaviour* b = ref.get();
    if (!b) continue;
    // Cleared even if the behaviour is inactive now, so that its next activation can queue it
    // again.
    b->queuedForStart_ = false;
    if (b->started_ || !b->isActive()) continue;
    // Set before the hook, so a behaviour that toggles itself in onStart() is not queued for a
    // second start.
    b->started_ = true;
    b->onStart();
  }
}

void Scene::runInput() {
  // Walked by index because a system may create another through system<T>(), which grows the
  // vector.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->processInput();
}

void Scene::runPhysicsStep(float step) {
  forEachStarted(Behaviour::kPhysicsStepHook, [](Behaviour& b) { b.onPhysicsStep(); });
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->simulate(step);
  // A separate loop, so every system has finished simulating before the first notification goes
  // out.
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->deliver();
}

void Scene::runFrame() {
  forEachStarted(Behaviour::kFrameHook, [](Behaviour& b) { b.onFrame(); });
}

void Scene::runAfterFrame() {
  forEachStarted(Behaviour::kAfterFrameHook, [](Behaviour& b) { b.afterFrame(); });
}

void Scene::runEndFrame() {
  for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->endFrame();
}

// --- drawn poses

void Scene::interpolatePose(Transform& t) {
  for (const Smoothed& e : smoothed_)
    if (e.t == &t) return;
  const Vec3 p = t.localPosition();
  const Quat q = t.localRotation();
  // All poses start equal, so it is drawn where it stands until a step moves it.
  smoothed_.push_back({&t, p, p, p, q, q, q});
}

// Overwritten before each step, so after several steps in a frame it holds the pose before the
// last one.
void Scene::beforePhysicsStep() {
  for (Smoothed& e : smoothed_) {
    e.prevPos = e.t->localPosition();
    e.prevRot = e.t->localRotation();
  }
}

void Scene::afterPhysicsSteps(float unspent, bool stepped) {
  // Updated even when no step ran: between x = 0 and x = 1, a share of 0.25 draws 0.25 and the
  // next frame's 0.75 draws 0.75.
  unspent_ = clamp01(unspent);
  if (!stepped) return;
  for (Smoothed& e : smoothed_) {
    e.pos = e.t->localPosition();
    e.rot = e.t->localRotation();
  }
}

Scene::DrawnPoses::DrawnPoses(Scene& scene) : scene_(&scene) {
  scene.applyDrawnPoses();
}

Scene::DrawnPoses::~DrawnPoses() {
  scene_->restorePoses();
}

void Scene::applyDrawnPoses() {
  // A second pass would save drawn poses as the real ones and lose the real ones.
  KV_CHECK(!drawing_, "drawn poses of scene " + name_ + " applied twice");
  drawing_ = true;
  // Runs before the real poses are saved, so what a callback moves is kept by restorePoses().
  for (const auto& fn : beforeDrawing_) fn();
  for (Smoothed& e : smoothed_) {
    Transform& t = *e.t;
    // Saved for every entry, also those skipped below, because restorePoses() writes all of them
    // back.
    e.realPos = t.localPosition_;
    e.realRot = t.localRotation_;
    if (e.realPos != e.pos || e.realRot != e.rot) {
      // Placed by hand (a teleport, a change of parent): no step to ease from.
      e.prevPos = e.pos = e.realPos;
      e.prevRot = e.rot = e.realRot;
      continue;
    }
    t.localPosition_ = glm::mix(e.prevPos, e.pos, unspent_);
    t.localRotation_ = glm::normalize(glm::slerp(e.prevRot, e.rot, unspent_));
    t.changed();
  }
}

void Scene::restorePoses() {
  // Straight into the fields: the setters would normalise, and a body compares bits to tell
  // whether its object was moved by hand.
  for (Smoothed& e : smoothed_) {
    e.t->localPosition_ = e.realPos;
    e.t->localRotation_ = e.realRot;
    e.t->changed();
  }
  drawing_ = false;
}

}  // namespace engine
